/*
 * Downloads one URL to a file synchronously by running a local event loop until the reply
 * finishes. Data is written into a QSaveFile as it arrives, so the target appears only when commit
 * succeeds. The callbacks report the first progress as started and then every progress. Stopping
 * is checked on each progress and every 100 ms.
 */
#include "update/http_fetch.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace vantor {

bool HttpFetch::Get(const QUrl &url, const QString &targetPath, QString *error) const
{
    const auto failWith = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // Only http and https URLs are fetched; anything else fails before the file is touched.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return failWith(QStringLiteral("not an HTTP address: ") + url.toString());

    // Any earlier file at the path is removed first, so a failure leaves no old copy behind.
    QFile::remove(targetPath);
    QSaveFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly))
        return failWith(QStringLiteral("cannot write ") + targetPath + QStringLiteral(": ") + out.errorString());

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Always goes to the network and never to the cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = manager.get(request);

    QEventLoop loop;
    bool writeFailed = false;
    bool stopped = false;
    bool begun = false;
    const auto checkStop = [&] {
        if (!stopped && stopRequested && stopRequested()) {
            stopped = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        // The first short write aborts the transfer and records the failure once.
        if (out.write(chunk) != chunk.size() && !writeFailed) {
            writeFailed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (!begun) {
            begun = true;
            if (started)
                started(total);
        }
        if (progress)
            progress(received, total);
        checkStop();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    // The timer lets a stop request take effect even when no progress arrives, for example while
    // waiting on the server.
    QObject::connect(&poll, &QTimer::timeout, &loop, checkStop);
    poll.start(100);
    // A reply that has already finished would never deliver finished to the loop, so exec is
    // skipped.
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    // Data still unread after finished is written before the file is judged.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty() && out.write(rest) != rest.size())
        writeFailed = true;
    const QNetworkReply::NetworkError netError = reply->error();
    const QString netText = reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;

    // Checks run in the order stop, write failure, network error, status and commit; the first
    // that applies gives the reason, for example "HTTP status 404". Returning before commit lets
    // QSaveFile discard its temporary file, so the target stays absent.
    if (stopped)
        return failWith(QStringLiteral("stopped"));
    if (writeFailed)
        return failWith(QStringLiteral("cannot write ") + targetPath + QStringLiteral(": ") + out.errorString());
    if (netError != QNetworkReply::NoError)
        return failWith(netText);
    if (status != 200)
        return failWith(QStringLiteral("HTTP status %1").arg(status));
    if (!out.commit())
        return failWith(QStringLiteral("cannot write ") + targetPath + QStringLiteral(": ") + out.errorString());
    return true;
}

} // namespace vantor
