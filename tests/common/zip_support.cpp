/*
 * Builds and reads zip archives for tests through libzip. WriteZip turns name and data pairs into
 * ZipItems for WriteZipItems. WriteZipItems adds each entry with an optional Unix mode and
 * compression method, then rewrites names that contain NUL bytes in the finished file. ReadZip and
 * ZipEntryNames open an archive read-only and return every entry's content or name, and all of
 * them throw std::runtime_error on failure.
 */
#include "zip_support.h"

#include "test_support.h"

#include <QFile>
#include <stdexcept>
#include <zip.h>

namespace vantor::test {

void WriteZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    QList<ZipItem> items;
    for (const auto &[name, data] : entries)
        items.append({name.toUtf8(), data});
    WriteZipItems(path, items);
}

void WriteZipItems(const QString &path, const QList<ZipItem> &items)
{
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at path.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("cannot create test zip");
    // The zip layer takes names as C strings: a name with a NUL byte is
    // written with a stand-in byte and patched in the file afterwards.
    QList<QPair<QByteArray, QByteArray>> patches;
    for (const ZipItem &item : items) {
        QByteArray name = item.name;
        if (name.contains('\0')) {
            name.replace('\0', '\x7f');
            // Every match in the raw file is replaced later, which covers the name both in its
            // local header and in the central directory.
            patches.append({name, item.name});
        }
        // libzip copies nothing here: the buffer must live until zip_close,
        // and it frees it then (an empty one it neither needs nor frees).
        char *copy = nullptr;
        if (!item.data.isEmpty()) {
            copy = static_cast<char *>(malloc(size_t(item.data.size())));
            memcpy(copy, item.data.constData(), size_t(item.data.size()));
        }
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(item.data.size()), copy ? 1 : 0);
        const zip_int64_t index = src ? zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_discard drops the unwritten archive and frees the handle before the throw.
            zip_discard(za);
            throw std::runtime_error("cannot add to test zip");
        }
        if (item.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, item.unixMode << 16);
        if (item.method >= 0)
            zip_set_file_compression(za, zip_uint64_t(index), item.method, 9);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("cannot write test zip");
    }
    if (!patches.isEmpty()) {
        QByteArray raw = ReadFile(path);
        for (const auto &[stand, real] : patches)
            raw.replace(stand, real);
        WriteFile(path, raw);
    }
}

QList<ZipItem> ReadZip(const QString &path)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        throw std::runtime_error("cannot open test zip");
    QList<ZipItem> items;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // Sized from the entry's stat and left uninitialized, since zip_fread must fill every byte
        // or the check below throws.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        const zip_int64_t got = f ? zip_fread(f, data.data(), st.size) : -1;
        if (f)
            zip_fclose(f);
        if (got != zip_int64_t(st.size)) {
            zip_discard(za);
            throw std::runtime_error("cannot read test zip");
        }
        items.append({QByteArray(st.name), data});
    }
    zip_discard(za);
    return items;
}

QStringList ZipEntryNames(const QString &path)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        throw std::runtime_error("cannot open test zip");
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    return names;
}

} // namespace vantor::test
