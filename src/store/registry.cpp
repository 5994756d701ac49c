#include "store/registry.h"

#include "base/log.h"
#include "base/paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QThread>

namespace vantor {

IniDocument LoadIniFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return IniDocument::parse(file.readAll());
}

bool SaveIniFile(const QString &path, const IniDocument &doc, IniAccess access)
{
    const QByteArray data = doc.serialize();
    QSaveFile file(path);
    // No direct-write fallback: a file that cannot be replaced by rename is
    // reported as a failure rather than rewritten in place.
    file.setDirectWriteFallback(false);
    // Unbuffered, so a failing write is seen here: a write that fails only
    // when the buffer is flushed at commit is not noticed by every Qt
    // version, which would then rename a cut-off file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Set on the temporary file, so the file is never readable by others,
    // not even for a moment (and an older, readable one becomes private).
    if (access == IniAccess::Private && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QMutex &IniFileLock()
{
    static QMutex lock;
    return lock;
}

namespace {

// Polled often: a write holds the lock for milliseconds, and the lock file's
// own wait backs off to seconds between tries.
bool lockWithin(QLockFile &lock, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

bool ModifyIniFile(const QString &path, const std::function<bool(IniDocument &)> &change, IniAccess access,
                   const std::function<void()> &saved)
{
    QMutexLocker lock(&IniFileLock());
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo(dir).isDir() && !(access == IniAccess::Private ? CreatePrivateDir(dir) : QDir().mkpath(dir)))
        return false;
    // The lock file keeps a second process from writing between our read
    // and our rename; a lock left by a crashed process goes stale.
    QLockFile fileLock(path + QStringLiteral(".lock"));
    if (!lockWithin(fileLock, 5000)) {
        WriteLog(QStringLiteral("INI file locked for too long: ") + path);
        return false;
    }
    IniDocument doc = LoadIniFile(path);
    if (!change(doc))
        return false;
    if (!SaveIniFile(path, doc, access))
        return false;
    if (saved)
        saved();
    return true;
}

namespace {

QString normalisedKey(const QString &key)
{
    qsizetype from = 0;
    qsizetype to = key.size();
    while (from < to && key.at(from) == u'\\')
        ++from;
    while (to > from && key.at(to - 1) == u'\\')
        --to;
    return key.mid(from, to - from);
}

std::optional<bool> readLogical(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    if (ok)
        return n != 0;
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

} // namespace

RegistryStore::RegistryStore(const QString &filePath, IniAccess access) : m_path(filePath), m_access(access) {}

RegistryStore RegistryStore::User()
{
    return RegistryStore(DataRoot() + QStringLiteral("registry.ini"), IniAccess::Private);
}

RegistryStore RegistryStore::Machine()
{
    return RegistryStore(ProgramDir() + QStringLiteral("machine.ini"));
}

bool RegistryStore::modify(const std::function<bool(IniDocument &)> &change)
{
    return ModifyIniFile(m_path, change, m_access);
}

std::optional<QString> RegistryStore::Read(const QString &key, const QString &name) const
{
    return LoadIniFile(m_path).value(normalisedKey(key), name);
}

std::optional<bool> RegistryStore::ReadBool(const QString &key, const QString &name) const
{
    const auto text = Read(key, name);
    if (!text)
        return std::nullopt;
    return readLogical(*text);
}

bool RegistryStore::Write(const QString &key, const QString &name, const QString &value)
{
    const QString section = normalisedKey(key);
    return modify([&](IniDocument &doc) {
        doc.setValue(section, name, value);
        return true;
    });
}

bool RegistryStore::WriteBool(const QString &key, const QString &name, bool value)
{
    return Write(key, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RegistryStore::DeleteValue(const QString &key, const QString &name)
{
    const QString section = normalisedKey(key);
    if (!Read(section, name))
        return false;
    return modify([&](IniDocument &doc) { return doc.removeKey(section, name); });
}

std::optional<QString> RegistryStore::Take(const QString &key, const QString &name)
{
    const QString section = normalisedKey(key);
    if (!Read(section, name))
        return std::nullopt;
    std::optional<QString> taken;
    const bool written = modify([&](IniDocument &doc) {
        taken = doc.value(section, name);
        return taken.has_value() && doc.removeKey(section, name);
    });
    // A value that cannot be deleted would be delivered again and again.
    if (!written)
        return std::nullopt;
    return taken;
}

bool RegistryStore::KeyExists(const QString &key) const
{
    return LoadIniFile(m_path).hasSection(normalisedKey(key));
}

QStringList RegistryStore::ValueNames(const QString &key) const
{
    return LoadIniFile(m_path).sectionKeys(normalisedKey(key));
}

bool RegistryStore::DeleteKey(const QString &key)
{
    const QString section = normalisedKey(key);
    if (!KeyExists(section))
        return false;
    return modify([&](IniDocument &doc) {
        doc.removeSection(section);
        return true;
    });
}

std::optional<QString> ReadPassedURL()
{
    return RegistryStore::User().Read(VantorRegistryKey(), QStringLiteral("PassedURL"));
}

bool WritePassedURL(const QString &url)
{
    return RegistryStore::User().Write(VantorRegistryKey(), QStringLiteral("PassedURL"), url);
}

std::optional<QString> TakePassedURL()
{
    return RegistryStore::User().Take(VantorRegistryKey(), QStringLiteral("PassedURL"));
}

bool TakeIgnoreDefaultCheck()
{
    RegistryStore machine = RegistryStore::Machine();
    const QString name = QStringLiteral("IgnoreDefaultCheck");
    if (machine.ReadBool(VantorRegistryKey(), name).value_or(false) != true)
        return false;
    // Skipped once even when the program folder is read-only and the mark
    // cannot be removed.
    if (!machine.DeleteValue(VantorRegistryKey(), name))
        WriteLog(QStringLiteral("Unable to remove IgnoreDefaultCheck from ") + machine.FilePath());
    return true;
}

bool WriteIgnoreDefaultCheck(bool value)
{
    return RegistryStore::Machine().WriteBool(VantorRegistryKey(), QStringLiteral("IgnoreDefaultCheck"), value);
}

} // namespace vantor
