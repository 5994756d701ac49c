/*
 * Builds and reads zip archives at one path through libzip. Compress stores the named or matched
 * files flat, under their bare names, with Unix permission bits. ListEntries describes each entry,
 * checking the raw central directory for NUL bytes in names. ReadStart reads the first bytes of
 * one entry. The extract methods write entries by bare name into a single folder through
 * QSaveFile. Each public call first runs begin(), which resets m_files, m_error, m_diskFull and
 * the last reported percent, and report() passes progress on only when the whole percent changes.
 */
#include "store/compress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vantor {

namespace {

// Size of the buffer that each extraction read fills.
constexpr qint64 kReadChunk = 64 * 1024;

QString zipErrorText(zip_t *za)
{
    // A null archive has no error of its own to report, so a fixed text stands in.
    return za ? QString::fromUtf8(zip_strerror(za)) : QStringLiteral("cannot open the archive");
}

QString openErrorText(int code)
{
    // zip_open gives only an error code; a zip_error_t turns it into text and has to be released
    // afterwards.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

bool hasWildcard(const QString &name)
{
    // Only the file-name part is checked, so these characters in a folder part are taken
    // literally.
    return name.contains(u'*') || name.contains(u'?') || name.contains(u'[');
}

// Files named by one item of a compression list, in name order for patterns.
QStringList expandItem(const QString &item)
{
    const QFileInfo info(item);
    const QString name = info.fileName();
    // A plain name yields its absolute path only when it exists as a regular file; otherwise the
    // item contributes nothing.
    if (!hasWildcard(name))
        return info.isFile() ? QStringList{info.absoluteFilePath()} : QStringList{};
    QDir dir = info.absoluteDir();
    QStringList out;
    // Hidden is included so that a pattern can match dot files, and the Files filter keeps folders
    // out.
    const QStringList names = dir.entryList(QStringList{name}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &n : names)
        out << dir.absoluteFilePath(n);
    return out;
}

// The state is the std::function that Compress registers, which has to stay alive until zip_close
// returns.
void progressThunk(zip_t *, double done, void *state)
{
    (*static_cast<std::function<void(double)> *>(state))(done);
}

// Execute bits stored by a Unix zip tool are kept: an update carries
// programs, and a program without them cannot be started.
void applyUnixMode(zip_t *za, zip_uint64_t index, const QString &path)
{
    // The attributes come from the central directory; entries that are not from a Unix tool, or
    // whose attributes cannot be read, keep the default permissions.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return;
    // The Unix mode sits in the upper 16 bits. For example, 0100755 is stored as 0x81ED0000, and
    // its owner execute bit passes the test below.
    const zip_uint32_t mode = attributes >> 16;
    if (!(mode & S_IXUSR))
        return;
    // Execute bits are only added to the file's current permissions and never removed. The result
    // of setPermissions is not checked.
    QFile::Permissions p = QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser;
    if (mode & S_IXGRP)
        p |= QFile::ExeGroup;
    if (mode & S_IXOTH)
        p |= QFile::ExeOther;
    QFile::setPermissions(path, p);
}

struct ZipReader {
    zip_t *za = nullptr;
    ZipReader(const QString &path, QString *error)
    {
        int code = 0;
        za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        // On failure za stays null and the error text is set; each caller checks za before going
        // on.
        if (!za)
            *error = openErrorText(code);
    }
    ~ZipReader()
    {
        // zip_discard closes without writing anything, which is all a read-only archive needs.
        if (za)
            zip_discard(za);
    }
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;
};

// A link, a folder or a device stored by a Unix tool carries its type in the
// upper half of the external attributes; a DOS tool marks folders with 0x10.
bool isPlainFile(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read is treated as special.
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys == ZIP_OPSYS_UNIX) {
        // A type of zero is accepted because some tools store permissions without a type. A
        // symbolic link, 0120777, has S_IFLNK and is refused.
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG)
            return false;
    }
    // The DOS folder bit is tested whatever tool stored the entry.
    return !(attributes & 0x10);
}

quint32 le32(const char *p)
{
    quint32 v = 0;
    // Bytes are read from the highest down, so 01 02 03 04 gives 0x04030201.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

quint64 le64(const char *p)
{
    // Two little-endian 32-bit halves, the low half first.
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

// For every entry of the central directory, in order, whether its stored
// name holds a NUL byte. nullopt when the directory cannot be found or read.
std::optional<QList<bool>> scanNamesForNul(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    // The end record (22 bytes) is followed by a comment of at most 65535.
    const qint64 tailSize = std::min<qint64>(fileSize, 22 + 65535);
    if (!file.seek(fileSize - tailSize))
        return std::nullopt;
    const QByteArray tail = file.read(tailSize);
    // The search starts at the last place where a whole 22-byte end record fits and walks
    // backwards, so the record closest to the end of the file is used.
    qsizetype end = tail.size() - 22;
    while (end >= 0 && std::memcmp(tail.constData() + end, "PK\5\6", 4) != 0)
        --end;
    if (end < 0)
        return std::nullopt;
    const char *eocd = tail.constData() + end;
    // The end record holds the total entry count at offset 10, the directory size at 12 and its
    // offset at 16.
    quint64 count = le16(eocd + 10);
    quint64 dirSize = le32(eocd + 12);
    quint64 dirOffset = le32(eocd + 16);
    // All-ones values mean the real figures are kept in the Zip64 end record.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        // Zip64: a locator just before the end record points at the real one.
        const qint64 locatorAt = fileSize - tailSize + end - 20;
        if (locatorAt < 0 || !file.seek(locatorAt))
            return std::nullopt;
        const QByteArray locator = file.read(20);
        if (locator.size() != 20 || std::memcmp(locator.constData(), "PK\6\7", 4) != 0)
            return std::nullopt;
        // The locator keeps the Zip64 record's offset at byte 8. That record holds the count at
        // 32, the size at 40 and the offset at 48.
        const quint64 recordAt = le64(locator.constData() + 8);
        if (recordAt > quint64(fileSize) || !file.seek(qint64(recordAt)))
            return std::nullopt;
        const QByteArray record = file.read(56);
        if (record.size() != 56 || std::memcmp(record.constData(), "PK\6\6", 4) != 0)
            return std::nullopt;
        count = le64(record.constData() + 32);
        dirSize = le64(record.constData() + 40);
        dirOffset = le64(record.constData() + 48);
    }
    // The size is compared against what is left after the offset, so the check cannot overflow the
    // way dirOffset + dirSize could.
    if (dirOffset > quint64(fileSize) || dirSize > quint64(fileSize) - dirOffset || !file.seek(qint64(dirOffset)))
        return std::nullopt;
    const QByteArray dir = file.read(qint64(dirSize));
    if (quint64(dir.size()) != dirSize)
        return std::nullopt;
    QList<bool> out;
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        // Each central header has 46 fixed bytes, followed by the name, extra field and comment,
        // whose lengths sit at offsets 28, 30 and 32.
        if (at + 46 > dir.size() || std::memcmp(dir.constData() + at, "PK\1\2", 4) != 0)
            return std::nullopt;
        const char *header = dir.constData() + at;
        const qsizetype nameLength = le16(header + 28);
        const qsizetype rest = nameLength + le16(header + 30) + le16(header + 32);
        if (at + 46 + rest > dir.size())
            return std::nullopt;
        // Only the name's own bytes are searched, not the extra field or the comment.
        out.append(std::memchr(header + 46, 0, size_t(nameLength)) != nullptr);
        at += 46 + rest;
    }
    return out;
}

} // namespace

QString BareEntryName(const QString &entryName)
{
    // Both slash kinds cut, and lastIndexOf gives -1 when neither is present, so mid(0) keeps the
    // whole name. For example, "docs/a.txt" gives "a.txt", while "docs/" and "x\\.." give an empty
    // string.
    const qsizetype cut = std::max(entryName.lastIndexOf(u'/'), entryName.lastIndexOf(u'\\'));
    const QString bare = entryName.mid(cut + 1);
    if (bare.isEmpty() || bare == u"." || bare == u"..")
        return QString();
    return bare;
}

TCompress::TCompress(const QString &archivePath) : m_path(archivePath) {}

void TCompress::report(int percent)
{
    // After begin() m_lastPercent is -1, so the first report always gets through, and later
    // repeats of the same percent are dropped.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_lastPercent || !m_progress)
        return;
    m_lastPercent = percent;
    m_progress(percent);
}

bool TCompress::Compress(const QStringList &filesOrPatterns)
{
    begin();

    // Duplicate paths are dropped while the first-seen order is kept; contains makes this linear
    // per item.
    QStringList paths;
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
    for (const QString &path : paths) {
        const QString bare = QFileInfo(path).fileName();
        zip_source_t *src = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
        if (!src) {
            m_error = zipErrorText(za);
            zip_discard(za);
            return false;
        }
        // ZIP_FL_OVERWRITE lets a later file with the same bare name replace the earlier entry.
        // For example, with a/x.txt and b/x.txt the archive keeps b's, and m_files lists x.txt
        // once, at the end.
        const zip_int64_t index = zip_file_add(za, bare.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            m_error = zipErrorText(za);
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        // The & binds before ?:, so an owner-executable file is stored as 0755 and any other as
        // 0644, marked as a regular file. applyUnixMode and isPlainFile read these bits back.
        const zip_uint32_t mode = S_IFREG | (QFileInfo(path).permissions() & QFile::ExeOwner ? 0755 : 0644);
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
        m_files.removeAll(bare);
        m_files << bare;
    }
    std::function<void(double)> onProgress = [this](double done) { report(int(done * 100.0)); };
    // The data is written during zip_close, which is where progress fires, at steps of one
    // percent.
    zip_register_progress_callback_with_state(za, 0.01, progressThunk, nullptr, &onProgress);
    if (zip_close(za) != 0) {
        m_error = zipErrorText(za);
        zip_discard(za);
        // When close fails nothing was written, so no names are reported as stored.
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
    // Only an entry whose bare name is backup.ini, in any letter case, is extracted.
    return extract(folder, QStringLiteral("backup.ini"));
}

void TCompress::begin()
{
    m_files.clear();
    m_error.clear();
    m_diskFull = false;
    m_lastPercent = -1;
}

// size is taken from the directory. It sets the progress total and caps how much data an entry may
// yield.
struct TCompress::Item {
    zip_uint64_t index;
    QString bare;
    zip_uint64_t size;
};

bool TCompress::ListEntries(QList<Entry> *entries)
{
    begin();
    entries->clear();
    ZipReader reader(m_path, &m_error);
    if (!reader.za)
        return false;
    const zip_int64_t count = zip_get_num_entries(reader.za, 0);
    // The zip layer shows a NUL byte in a name as a blank; only the raw
    // directory tells the two apart.
    const std::optional<QList<bool>> nulNames = scanNamesForNul(m_path);
    // When the raw scan fails or counts a different number of entries than libzip, the NUL flags
    // cannot be matched to entries, so the listing fails.
    if (!nulNames || nulNames->size() != count) {
        m_error = QStringLiteral("the archive's directory cannot be read");
        return false;
    }
    entries->reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(reader.za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            m_error = zipErrorText(reader.za);
            return false;
        }
        Entry e;
        e.index = i;
        e.name = QString::fromUtf8(st.name);
        // Sizes are capped at INT64_MAX to fit qint64, and an unknown size is reported as 0.
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, INT64_MAX)) : 0;
        e.packedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(std::min<zip_uint64_t>(st.comp_size, INT64_MAX)) : 0;
        e.nulInName = nulNames->at(i);
        // A name ending in a slash counts as a folder even when its attributes say a plain file.
        e.special = e.name.endsWith(u'/') || !isPlainFile(reader.za, zip_uint64_t(i));
        entries->append(e);
    }
    return true;
}

QByteArray TCompress::ReadStart(const Entry &entry, qint64 bytes)
{
    begin();
    ZipReader reader(m_path, &m_error);
    if (!reader.za)
        return {};
    zip_file_t *zf = zip_fopen_index(reader.za, zip_uint64_t(entry.index), 0);
    if (!zf) {
        m_error = zipErrorText(reader.za);
        return {};
    }
    QByteArray data(bytes, Qt::Uninitialized);
    qint64 got = 0;
    // Reading stops at the end of the entry or at the first failed read, and the result is cut to
    // what was read.
    while (got < bytes) {
        const zip_int64_t n = zip_fread(zf, data.data() + got, zip_uint64_t(bytes - got));
        if (n <= 0)
            break;
        got += n;
    }
    zip_fclose(zf);
    data.truncate(got);
    return data;
}

bool TCompress::ExtractEntries(const QList<Entry> &entries, const QString &folder)
{
    begin();
    ZipReader reader(m_path, &m_error);
    if (!reader.za)
        return false;
    QList<Item> items;
    // Negative sizes become 0. With no entries given, extractItems returns true without creating
    // the folder, since this path does not check m_files.
    for (const Entry &e : entries)
        items.append({zip_uint64_t(e.index), BareEntryName(e.name), zip_uint64_t(std::max<qint64>(e.size, 0))});
    return extractItems(reader.za, items, folder);
}

bool TCompress::extract(const QString &folder, const QString &onlyName)
{
    begin();
    ZipReader reader(m_path, &m_error);
    if (!reader.za)
        return false;
    QList<Item> items;
    const zip_int64_t count = zip_get_num_entries(reader.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(reader.za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            m_error = zipErrorText(reader.za);
            return false;
        }
        const QString bare = BareEntryName(QString::fromUtf8(st.name));
        // Entries whose names end in a slash or reduce to "." or ".." are skipped.
        if (bare.isEmpty())
            continue; // a folder entry, or nothing usable
        if (!onlyName.isEmpty() && bare.compare(onlyName, Qt::CaseInsensitive) != 0)
            continue;
        items.append({zip_uint64_t(i), bare, (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
    }
    if (!extractItems(reader.za, items, folder))
        return false;
    // Nothing written means either an empty archive or no entry of the wanted name, and each case
    // gets its own message.
    if (m_files.isEmpty()) {
        m_error = onlyName.isEmpty() ? QStringLiteral("the archive holds no file") : onlyName + QStringLiteral(" is not in the archive");
        return false;
    }
    return true;
}

bool TCompress::extractItems(zip *za, const QList<Item> &items, const QString &folder)
{
    zip_uint64_t total = 0;
    for (const Item &item : items)
        total += item.size;
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    // The folder is created only when there is something to write.
    if (!items.isEmpty() && !QDir().mkpath(dir)) {
        m_error = QStringLiteral("cannot create ") + dir;
        return false;
    }
    // Files() lists each name once, where its last entry stands; kept by
    // position so that thousands of entries cost no more per entry than one.
    QHash<QString, qsizetype> lastAt;
    QStringList order;
    zip_uint64_t done = 0;
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (const Item &item : items) {
        zip_file_t *zf = zip_fopen_index(za, item.index, 0);
        if (!zf) {
            m_error = item.bare + QStringLiteral(": ") + zipErrorText(za);
            return false;
        }
        // Every entry lands directly in the folder under its bare name, so a later entry with the
        // same name replaces the earlier file.
        const QString target = dir + item.bare;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // entry leaves any earlier file of that name untouched.
        QSaveFile out(target);
        // Unbuffered, so a full device shows at the write that hit it.
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        // The open's errno is kept so that a full disk can be recognised even when the open itself
        // fails.
        int failure = ok ? 0 : errno;
        zip_uint64_t left = item.size;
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
            if (zip_uint64_t(n) > left) {
                // Never trust the data to stop where the directory says it does.
                m_error = item.bare + QStringLiteral(": more data than the archive's directory lists");
                ok = false;
                break;
            }
            left -= zip_uint64_t(n);
            if (out.write(buffer.constData(), n) != n) {
                failure = errno;
                m_error = item.bare + QStringLiteral(": ") + out.errorString();
                ok = false;
                break;
            }
            done += zip_uint64_t(n);
            // For example, 65536 bytes done out of a 200000-byte total reports 32.
            report(total ? int(double(done) * 100.0 / double(total)) : 0);
        }
        zip_fclose(zf);
        // commit can fail while flushing or renaming; its errno feeds the disk-full check.
        if (ok && !out.commit()) {
            failure = errno;
            ok = false;
        }
        if (!ok) {
            // Open and commit failures set no message of their own, so the save file's error text
            // is used.
            if (m_error.isEmpty())
                m_error = item.bare + QStringLiteral(": ") + out.errorString();
            // Only a write, open or commit that failed with ENOSPC or EDQUOT marks the disk as
            // full. Read errors leave failure at 0. Files finished before the failure stay on
            // disk.
            m_diskFull = failure == ENOSPC || failure == EDQUOT;
            out.cancelWriting();
            return false;
        }
        // Permissions are set only after commit, once the file exists under its final name.
        applyUnixMode(za, item.index, target);
        lastAt.insert(item.bare, order.size());
        order << item.bare;
    }
    // The names are written only after every entry has succeeded. For example, the order a, b, a
    // gives lastAt a = 2 and b = 1, so m_files becomes [b, a].
    for (qsizetype i = 0; i < order.size(); ++i)
        if (lastAt.value(order.at(i)) == i)
            m_files << order.at(i);
    report(100);
    return true;
}

} // namespace vantor
