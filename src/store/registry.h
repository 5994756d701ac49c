#pragma once

#include "base/ini_file.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMutex;

namespace vantor {

// Reads an INI file; a missing or unreadable file is an empty document.
IniDocument LoadIniFile(const QString &path);
// Replaces the file atomically (temporary file in the same folder, flushed,
// renamed over the old one): readers see the old or the new file, never a
// part of either. False when any step fails; the old file is then untouched.
// A private file is written readable by its owner only.
enum class IniAccess { Shared, Private };
bool SaveIniFile(const QString &path, const IniDocument &doc, IniAccess access = IniAccess::Shared);
// Serialises read-modify-write of the program's INI files within the process.
QMutex &IniFileLock();
// One read-modify-write of an INI file, serialised within the process and,
// through a lock file beside it, between processes, so that two writers of
// different keys both keep their value. change returns false to write
// nothing. False when the lock was not had within a few seconds, when
// change refused, or when the file could not be written. saved runs after
// a successful write with both locks still held, so nobody has written
// after it yet.
bool ModifyIniFile(const QString &path, const std::function<bool(IniDocument &)> &change,
                   IniAccess access = IniAccess::Shared, const std::function<void()> &saved = {});

// The key of the program's own records, as the section of the store files.
inline QString VantorRegistryKey() { return QStringLiteral("Software\\Brackwell\\Vantor2"); }

// A registry-like store of named text values under keys such as
// "Software\Brackwell\Vantor2\Dock\FindBar"; each key is a section of an INI
// file. Key names compare without regard to letter case, leading and
// trailing backslashes are ignored. Writes are atomic and, for the same file,
// serialised also between processes (a lock file beside it), so a second
// launch handing over a URL cannot lose or resurrect a value.
class RegistryStore {
public:
    explicit RegistryStore(const QString &filePath, IniAccess access = IniAccess::Shared);
    // Per-user values: registry.ini in the data root.
    static RegistryStore User();
    // Machine-wide values: machine.ini in the program folder.
    static RegistryStore Machine();

    const QString &FilePath() const { return m_path; }

    std::optional<QString> Read(const QString &key, const QString &name) const;
    // A logical value: any non-zero integer or "true" reads true.
    std::optional<bool> ReadBool(const QString &key, const QString &name) const;
    bool Write(const QString &key, const QString &name, const QString &value);
    bool WriteBool(const QString &key, const QString &name, bool value);
    // False when the value was not there or the file could not be written.
    bool DeleteValue(const QString &key, const QString &name);
    // Reads the value and deletes it in one step.
    std::optional<QString> Take(const QString &key, const QString &name);
    bool KeyExists(const QString &key) const;
    QStringList ValueNames(const QString &key) const;
    bool DeleteKey(const QString &key);

private:
    bool modify(const std::function<bool(IniDocument &)> &change);
    QString m_path;
    IniAccess m_access;
};

// The URL a later launch hands to the running instance (per-user store).
std::optional<QString> ReadPassedURL();
bool WritePassedURL(const QString &url);
// Reads and deletes it; nullopt when none is waiting.
std::optional<QString> TakePassedURL();

// The machine-wide "skip the default-newsreader check once" mark. Take gives
// true and deletes the value when it is present and true; a false value stays.
bool TakeIgnoreDefaultCheck();
bool WriteIgnoreDefaultCheck(bool value);

} // namespace vantor
