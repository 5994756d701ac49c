#include "store/settings_memory.h"

#include "base/assertion.h"
#include "base/paths.h"
#include "store/registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sys/stat.h>

namespace vantor {

namespace {

const QString kSection = QStringLiteral("Settings");

SettingsFileStamp stampOf(const QByteArray &nativePath)
{
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return {};
    SettingsFileStamp s;
    s.exists = true;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedSec = qint64(st.st_mtim.tv_sec);
    s.modifiedNsec = qint64(st.st_mtim.tv_nsec);
    s.changedSec = qint64(st.st_ctim.tv_sec);
    s.changedNsec = qint64(st.st_ctim.tv_nsec);
    return s;
}

bool isNumber(SettingKind kind)
{
    return kind == SettingKind::Integer || kind == SettingKind::Logical || kind == SettingKind::Colour;
}

// A change is one of the value a getter gives: "1" and "01" are the same
// number, and a text written out as its default is no change.
bool differs(const SettingKey &key, int oldNumber, int newNumber, const std::optional<QString> &oldText,
             const std::optional<QString> &newText)
{
    if (isNumber(key.kind))
        return oldNumber != newNumber;
    if (oldText.has_value() == newText.has_value())
        return oldText != newText;
    const QString byDefault = key.defaultText();
    return oldText.value_or(byDefault) != newText.value_or(byDefault);
}

} // namespace

std::optional<int> ParseSettingInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- memory

SettingsMemory::SettingsMemory()
{
    takeIn(IniDocument(), nullptr);
}

void SettingsMemory::takeIn(const IniDocument &document, QList<SettingId> *changed)
{
    doc = document;
    for (size_t i = 0; i < stored.size(); ++i) {
        const auto id = SettingId(i);
        const SettingKey &key = SettingKeyOf(id);
        std::optional<QString> value = doc.value(kSection, key.name);
        int n = key.defaultNumber;
        if (isNumber(key.kind) && value)
            n = ParseSettingInteger(*value).value_or(key.defaultNumber);
        if (changed && differs(key, number[i], n, stored[i], value))
            changed->append(id);
        stored[i] = std::move(value);
        number[i] = n;
    }
    static const QStringList groups = TSettings::StateFontGroups();
    for (int i = 0; i < kStateFontCount; ++i)
        stateFonts[size_t(i)] = FontOf(*this, *FontKeysOf(groups.at(i)));
}

QString SettingsMemory::text(SettingId id) const
{
    const auto &value = stored[size_t(id)];
    return value ? *value : SettingKeyOf(id).defaultText();
}

std::optional<SettingsFontKeys> FontKeysOf(const QString &group)
{
    const auto id = [&](const char *suffix) { return FindSettingKey(group + QLatin1StringView(suffix)); };
    const auto name = id("FontName"), size = id("FontSize"), colour = id("FontColour"), bold = id("FontBold"),
               italic = id("FontItalic"), underline = id("FontUnderline"), strikeout = id("FontStrikeout");
    if (!name || !size || !colour || !bold || !italic || !underline || !strikeout)
        return std::nullopt;
    return SettingsFontKeys{*name, *size, *colour, *bold, *italic, *underline, *strikeout};
}

SettingFont FontOf(const SettingsMemory &memory, const SettingsFontKeys &keys)
{
    const auto number = [&](SettingId id) { return memory.number[size_t(id)]; };
    SettingFont font;
    font.name = memory.text(keys.name);
    font.size = number(keys.size);
    font.colour = number(keys.colour);
    font.bold = number(keys.bold) != 0;
    font.italic = number(keys.italic) != 0;
    font.underline = number(keys.underline) != 0;
    font.strikeout = number(keys.strikeout) != 0;
    return font;
}

// ---------------------------------------------------------------- file

QString TSettings::FilePath()
{
    return CreateHomeDir() + QStringLiteral("settings.ini");
}

QString TSettings::currentPath() const
{
    if (!m_fixedPath.isEmpty())
        return m_fixedPath;
    // The home folder without creating it: a read of a missing folder gives
    // the defaults, and only a write makes the folder.
    return DataRoot() + m_login + QStringLiteral("/settings.ini");
}

void TSettings::syncLocked(Changes &changes) const
{
    SettingsMemory &m = *m_memory;
    const QString path = currentPath();
    if (path != m.path) {
        m.path = path;
        m.nativePath = QFile::encodeName(path);
        m.stamp.reset();
    }
    // The stamp is taken before the read: a file replaced in between is
    // read new with the old stamp, and read once more at the next look.
    const SettingsFileStamp now = stampOf(m.nativePath);
    if (m.stamp && *m.stamp == now)
        return;
    const bool announced = m.loaded;
    m.takeIn(now.exists ? LoadIniFile(path) : IniDocument(), announced ? &changes : nullptr);
    m.stamp = now;
    m.loaded = true;
}

void TSettings::announce(const Changes &changes) const
{
    // Signals change nothing of this object's state; the getters that find
    // a change are const.
    auto *self = const_cast<TSettings *>(this);
    for (SettingId id : changes)
        Q_EMIT self->SettingChanged(id);
}

IniDocument TSettings::document() const
{
    return read([](const SettingsMemory &m) { return m.doc; });
}

void TSettings::modify(const std::function<void(IniDocument &)> &change)
{
    // The default file's folder is made as the home folder is everywhere
    // else (private, data root too).
    const QString path = m_fixedPath.isEmpty() ? FilePath() : m_fixedPath;
    Changes changes;
    {
        // In step first, so that what the write changes is told apart from
        // what was already on disk (told as well).
        QMutexLocker lock(&m_lock);
        syncLocked(changes);
    }
    IniDocument written;
    const bool ok = ModifyIniFile(
        path,
        [&](IniDocument &doc) {
            change(doc);
            written = doc;
            return true;
        },
        IniAccess::Private,
        [&] {
            // Still under the file's lock: the stamp is that of what was written.
            QMutexLocker lock(&m_lock);
            SettingsMemory &m = *m_memory;
            if (m.path != path) {
                m.path = path;
                m.nativePath = QFile::encodeName(path);
            }
            m.takeIn(written, &changes);
            m.stamp = stampOf(m.nativePath);
            m.loaded = true;
        });
    announce(changes);
    if (!ok)
        throw SettingsError(QStringLiteral("Unable to write to ") + path);
}

void TSettings::Refresh()
{
    read([](const SettingsMemory &) { return 0; });
}

void TSettings::Reload()
{
    {
        QMutexLocker lock(&m_lock);
        m_memory->stamp.reset();
    }
    m_customHeaders.Load();
}

// ---------------------------------------------------------------- watcher

void TSettings::WatchFile()
{
    delete m_watcher.data();
    QObject *app = QCoreApplication::instance();
    // A child of the application object goes with it, before the process-wide
    // settings object is destroyed at exit.
    m_watcher = new QFileSystemWatcher(app && app->thread() == QThread::currentThread() ? app : nullptr);
    const auto changed = [this] {
        Refresh();
        watchCurrentFile();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_watcher, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, changed);
    watchCurrentFile();
    Refresh();
}

void TSettings::watchCurrentFile()
{
    // The folder tells of a new file renamed over the old one; the file of a
    // change in place. A replaced file drops out of the watch, so it is
    // added again each time.
    const QString file = currentPath();
    const QString folder = QFileInfo(file).absolutePath();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString &p : watched)
        if (p != file && p != folder)
            m_watcher->removePath(p);
    for (const QString &p : {folder, file})
        if (!watched.contains(p) && QFileInfo::exists(p))
            m_watcher->addPath(p);
}

TSettings::~TSettings()
{
    delete m_watcher.data();
}

} // namespace vantor
