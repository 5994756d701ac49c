/*
 * Runs on a worker thread. It reports the start and the file count, then fetches each archive and
 * its signature into the update folder through a single HttpFetch, whose callbacks re-emit
 * progress as signals and poll the stop flag. The outcome lands in m_succeeded, which is read
 * after the thread has finished.
 */
#include "update/download_thread.h"

#include "base/lang.h"
#include "base/log.h"
#include "base/thread_handover.h"
#include "update/http_fetch.h"
#include "update/update_files.h"
#include "update/update_signature.h"

#include <QDir>

namespace vantor {

TDownloadThread::TDownloadThread(QStringList files, QObject *parent) : QThread(parent), m_files(std::move(files)) {}

TDownloadThread::~TDownloadThread()
{
    // The flag makes any running transfer abort, and wait holds the destructor until run has
    // returned, before the members go.
    m_stop = true;
    wait();
    HandOverAcquire(this);
}

void TDownloadThread::run()
{
    const THandOverOnExit ended(this);
    Q_EMIT StatusLine(UpdateMessage(QStringLiteral("DownloadingUpdateMessage")));
    Q_EMIT StatusLine(ReplacePlaceholder(UpdateMessage(QStringLiteral("TotalFilesMessage")),
                                         QStringLiteral("%%FILECOUNT%%"), QString::number(m_files.size())));
    HttpFetch fetch;
    fetch.started = [this](qint64 total) { Q_EMIT TransferStarted(total); };
    fetch.progress = [this](qint64 received, qint64 total) { Q_EMIT TransferProgress(received, total); };
    fetch.stopRequested = [this] { return m_stop.load(); };

    // If the folder cannot be created, every download is skipped and why holds the reason that is
    // logged.
    bool ok = QDir().mkpath(UpdateFolder());
    QString why = ok ? QString() : QStringLiteral("cannot create ") + UpdateFolder();
    for (const QString &name : std::as_const(m_files)) {
        if (!ok)
            break;
        // The names come from the server's version file: anything but a bare
        // file name could write outside the update folder.
        if (!IsAcceptableArchiveName(name)) {
            why = QStringLiteral("refused archive name \"") + name + u'"';
            ok = false;
            break;
        }
        // The archive comes first, then its signature; a failure of either stops all the remaining
        // files.
        for (const QString &file : {name, SignatureName(name)}) {
            if (!fetch.Get(UpdateUrl(file), UpdateFolder() + file, &why)) {
                why = file + QStringLiteral(": ") + why;
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        WriteLog(QStringLiteral("Update download failed: ") + why);
        Q_EMIT StatusLine(UpdateMessage(QStringLiteral("UnableToDownloadUpdateMessage")));
    }
    // Set last, so it is true only when no step failed; an empty list with a creatable folder
    // counts as success.
    m_succeeded = ok;
}

} // namespace vantor
