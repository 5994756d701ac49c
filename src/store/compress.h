#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct zip;

namespace vantor {

// One zip archive, written or read as a whole. Every failure of the zip layer
// is caught here and becomes a false result; nothing throws.
//
// Entries are stored under their bare file names and extracted under their
// bare file names only: a folder part in an entry name ("../x", "a/b\\c") is
// dropped, so an archive cannot place a file outside the target folder.
class TCompress {
public:
    // Percent done over the whole operation, 0 to 100.
    using ProgressCallback = std::function<void(int percent)>;

    // One entry as the archive's directory describes it, before anything of
    // it is extracted.
    struct Entry {
        qint64 index = 0;
        QString name;           // as stored, folder parts and all
        qint64 size = 0;        // uncompressed, as the directory says
        qint64 packedSize = 0;  // as stored in the archive
        // The stored name holds a NUL byte (the zip layer shows a blank there).
        bool nulInName = false;
        // A link, a folder or a device by its stored mode or name: never a
        // plain file.
        bool special = false;
    };

    explicit TCompress(const QString &archivePath);

    const QString &ArchivePath() const { return m_path; }
    void SetProgress(ProgressCallback callback) { m_progress = std::move(callback); }

    // Writes the archive anew from the listed files. An item whose file name
    // holds "*", "?" or "[" is a pattern over its folder (letter case
    // ignored) and stands for every matching file; a listed file that does
    // not exist is skipped. The old archive is replaced only when the new one
    // was written completely. True when at least one file was stored.
    bool Compress(const QStringList &filesOrPatterns);

    // Extracts every entry into the folder, overwriting existing files. True
    // when at least one file was extracted and no entry failed.
    bool ExtractAll(const QString &folder);
    // Extracts only the entries whose bare name is fileName (letter case
    // ignored). True when one was extracted.
    bool ExtractFile(const QString &fileName, const QString &folder);
    // The backup marker "backup.ini".
    bool ExtractMarker(const QString &folder);

    // Every entry of the archive, in archive order; nothing is extracted.
    // False when the archive or its directory cannot be read.
    bool ListEntries(QList<Entry> *entries);
    // The first bytes of an entry's data (fewer when it is shorter); empty
    // when it cannot be read.
    QByteArray ReadStart(const Entry &entry, qint64 bytes);
    // Extracts the listed entries into the folder under their bare names. An
    // entry whose data runs past its listed size fails the extraction.
    bool ExtractEntries(const QList<Entry> &entries, const QString &folder);

    // Bare names of the files the last extraction wrote, in archive order
    // (each name once), or stored by the last compression.
    const QStringList &Files() const { return m_files; }
    // What went wrong in the last operation (for the debug log).
    const QString &ErrorText() const { return m_error; }
    // The last extraction failed because the device of the target folder
    // is full (or the user's quota is used up).
    bool DiskFull() const { return m_diskFull; }

private:
    struct Item;
    bool extract(const QString &folder, const QString &onlyName);
    bool extractItems(zip *archive, const QList<Item> &items, const QString &folder);
    void begin();
    void report(int percent);

    QString m_path;
    ProgressCallback m_progress;
    QStringList m_files;
    QString m_error;
    bool m_diskFull = false;
    int m_lastPercent = -1;
};

// The file name an entry is extracted under: the part after the last "/" or
// "\"; empty when nothing usable is left ("dir/", "..").
QString BareEntryName(const QString &entryName);

} // namespace vantor
