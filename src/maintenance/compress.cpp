/*
 * Reads and writes zip archives with libzip on behalf of TCompress. Compress expands its items
 * into absolute paths, drops duplicates, and adds each file under its bare name with a Unix mode.
 * The archive is written when zip_close runs, with progress passed through a thunk. extract stats
 * every entry, keeps the wanted bare names and writes each through QSaveFile, then restores
 * execute bits and reports progress by bytes. Each operation first resets the file list, the error
 * and the last reported percent, and report passes on only changed percents.
 */
#include "maintenance/compress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <zip.h>

namespace vantor {

namespace {

// Extraction reads every entry through one reused buffer of this size.
constexpr qint64 kReadChunk = 64 * 1024;

QString zipErrorText(zip_t *za)
{
    // zip_strerror needs an archive, so a null handle gets a fixed text.
    return za ? QString::fromUtf8(zip_strerror(za)) : QStringLiteral("cannot open the archive");
}

// A failed zip_open gives only an error code; it is turned into text through a temporary
// zip_error_t.
QString openErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool hasWildcard(const QString &name)
{
    // These are the QDir name-filter wildcards; "[" opens a character set.
    return name.contains(u'*') || name.contains(u'?') || name.contains(u'[');
}

// Files named by one item of a compression list, in name order for patterns.
QStringList expandItem(const QString &item)
{
    const QFileInfo info(item);
    const QString name = info.fileName();
    // A plain name gives the file as an absolute path. A missing file or a folder gives nothing,
    // so it is skipped.
    if (!hasWildcard(name))
        return info.isFile() ? QStringList{info.absoluteFilePath()} : QStringList{};
    QDir dir = info.absoluteDir();
    QStringList out;
    // QDir matches name filters ignoring letter case by default.
    const QStringList names = dir.entryList(QStringList{name}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &n : names)
        out << dir.absoluteFilePath(n);
    return out;
}

// libzip hands back the state pointer given at registration: the std::function in Compress, which
// must outlive zip_close.
void progressThunk(zip_t *, double done, void *state)
{
    (*static_cast<std::function<void(double)> *>(state))(done);
}

// Execute bits stored by a Unix zip tool are kept: an update carries
// programs, and a program without them cannot be started.
void applyUnixMode(zip_t *za, zip_uint64_t index, const QString &path)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Only entries made on Unix carry a mode, in the upper 16 bits. A regular 0755 file stores
    // 0x81ED0000, so mode is 0x81ED.
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return;
    const zip_uint32_t mode = attributes >> 16;
    // Without owner execute nothing changes, even when group or others have it.
    if (!(mode & S_IXUSR))
        return;
    QFile::Permissions p = QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser;
    if (mode & S_IXGRP)
        p |= QFile::ExeGroup;
    if (mode & S_IXOTH)
        p |= QFile::ExeOther;
    QFile::setPermissions(path, p);
}

} // namespace

QString BareEntryName(const QString &entryName)
{
    // lastIndexOf gives -1 when there is no separator, so the whole name is kept. "a/b\\c" gives
    // "c", "../x" gives "x", and "dir/" gives "".
    const qsizetype cut = std::max(entryName.lastIndexOf(u'/'), entryName.lastIndexOf(u'\\'));
    const QString bare = entryName.mid(cut + 1);
    if (bare.isEmpty() || bare == u"." || bare == u"..")
        return QString();
    return bare;
}

TCompress::TCompress(const QString &archivePath) : m_path(archivePath) {}

void TCompress::report(int percent)
{
    // Extraction reports after every chunk; equal percents are dropped here.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_lastPercent || !m_progress)
        return;
    m_lastPercent = percent;
    m_progress(percent);
}

bool TCompress::Compress(const QStringList &filesOrPatterns)
{
    m_files.clear();
    m_error.clear();
    // -1 lets the first report, even 0, reach the callback.
    m_lastPercent = -1;

    QStringList paths;
    // Duplicate paths are dropped and the first occurrence keeps its place.
    for (const QString &item : filesOrPatterns)
        for (const QString &p : expandItem(item))
            if (!paths.contains(p))
                paths << p;
    if (paths.isEmpty()) {
        m_error = QStringLiteral("no file to store");
        return false;
    }

    int code = 0;
    // Written to a temporary file by the zip layer and renamed on close, so a
    // failed run leaves an older archive of that name as it was.
    zip_t *za = zip_open(QFile::encodeName(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        m_error = openErrorText(code);
        return false;
    }
    // zip_source_file reads the file only when zip_close writes the archive, so the file must
    // still exist then.
    for (const QString &path : paths) {
        const QString bare = QFileInfo(path).fileName();
        zip_source_t *src = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
        if (!src) {
            m_error = zipErrorText(za);
            zip_discard(za);
            return false;
        }
        // ZIP_FL_OVERWRITE lets a later path with the same bare name replace the entry: "/a/x.ini"
        // then "/b/x.ini" store one x.ini from /b. The name is moved to the end of m_files.
        const zip_int64_t index = zip_file_add(za, bare.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            m_error = zipErrorText(za);
            // A source that zip_file_add did not accept is still ours to free.
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        // A regular file, 0755 when the owner may execute it and 0644 otherwise, in the Unix
        // layout that applyUnixMode reads back.
        const zip_uint32_t mode = S_IFREG | (QFileInfo(path).permissions() & QFile::ExeOwner ? 0755 : 0644);
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
        m_files.removeAll(bare);
        m_files << bare;
    }
    // onProgress stays on the stack until zip_close returns. libzip reports fractions from 0 to 1,
    // at steps of about 0.01.
    std::function<void(double)> onProgress = [this](double done) { report(int(done * 100.0)); };
    zip_register_progress_callback_with_state(za, 0.01, progressThunk, nullptr, &onProgress);
    // After a failed close, zip_discard frees the handle and the cleared list shows nothing
    // stored.
    if (zip_close(za) != 0) {
        m_error = zipErrorText(za);
        zip_discard(za);
        m_files.clear();
        return false;
    }
    report(100);
    return true;
}

bool TCompress::ExtractAll(const QString &folder)
{
    return extract(folder, QString());
}

bool TCompress::ExtractFile(const QString &fileName, const QString &folder)
{
    return extract(folder, fileName);
}

bool TCompress::ExtractMarker(const QString &folder)
{
    return extract(folder, QStringLiteral("backup.ini"));
}

bool TCompress::extract(const QString &folder, const QString &onlyName)
{
    m_files.clear();
    m_error.clear();
    m_lastPercent = -1;

    int code = 0;
    // Read-only, so the archive itself is never changed.
    zip_t *za = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &code);
    if (!za) {
        m_error = openErrorText(code);
        return false;
    }
    // Discards the handle on every return below.
    struct Closer {
        zip_t *za;
        ~Closer() { zip_discard(za); }
    } closer{za};

    struct Item {
        zip_uint64_t index;
        QString bare;
        zip_uint64_t size;
    };
    QList<Item> items;
    zip_uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            m_error = zipErrorText(za);
            return false;
        }
        const QString bare = BareEntryName(QString::fromUtf8(st.name));
        if (bare.isEmpty())
            continue; // a folder entry, or nothing usable
        if (!onlyName.isEmpty() && bare.compare(onlyName, Qt::CaseInsensitive) != 0)
            continue;
        // An entry of unknown size counts 0, so only known sizes make up the progress total.
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        items.append({zip_uint64_t(i), bare, size});
        total += size;
    }

    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    // The folder is made only when something matched; otherwise the "no file" error below applies.
    if (!items.isEmpty() && !QDir().mkpath(dir)) {
        m_error = QStringLiteral("cannot create ") + dir;
        return false;
    }
    zip_uint64_t done = 0;
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (const Item &item : items) {
        zip_file_t *zf = zip_fopen_index(za, item.index, 0);
        if (!zf) {
            m_error = item.bare + QStringLiteral(": ") + zipErrorText(za);
            return false;
        }
        const QString target = dir + item.bare;
        // QSaveFile writes beside the target and renames on commit, so a failed entry leaves any
        // earlier file there as it was. Entries already extracted stay.
        QSaveFile out(target);
        bool ok = out.open(QIODevice::WriteOnly);
        while (ok) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                // Damaged data shows here, a wrong checksum at the entry's end.
                m_error = item.bare + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(zf));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n) {
                m_error = item.bare + QStringLiteral(": ") + out.errorString();
                ok = false;
                break;
            }
            done += zip_uint64_t(n);
            // Percent of all bytes to extract: 30 MB done of 120 MB gives 25.
            report(total ? int(double(done) * 100.0 / double(total)) : 0);
        }
        zip_fclose(zf);
        // A failed commit, such as a full disk at close, gets its error from out when none was
        // set.
        if (!ok || !out.commit()) {
            if (m_error.isEmpty())
                m_error = item.bare + QStringLiteral(": ") + out.errorString();
            out.cancelWriting();
            return false;
        }
        applyUnixMode(za, item.index, target);
        // A repeated bare name overwrites the earlier file and moves the name to the end, so each
        // name appears once.
        m_files.removeAll(item.bare);
        m_files << item.bare;
    }
    if (m_files.isEmpty()) {
        m_error = onlyName.isEmpty() ? QStringLiteral("the archive holds no file") : onlyName + QStringLiteral(" is not in the archive");
        return false;
    }
    report(100);
    return true;
}

} // namespace vantor
