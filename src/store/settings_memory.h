#pragma once

// The inside of TSettings that its two source files share: the memory of
// the file and how a get reads it. Not for other users.

#include "store/settings.h"

#include <QMutexLocker>
#include <array>
#include <optional>
#include <utility>

namespace vantor {

// What tells one version of the file from the next without reading it. The
// program replaces the file by renaming a new one over it, which gives a new
// inode each time; size and times catch an editor that writes in place (as
// finely as the file system keeps times).
struct SettingsFileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSec = 0;
    qint64 modifiedNsec = 0;
    qint64 changedSec = 0;
    qint64 changedNsec = 0;

    bool operator==(const SettingsFileStamp &) const = default;
};

constexpr int kStateFontCount = 8;

// The file as last read or written, with every table key already parsed.
struct SettingsMemory {
    QString path;
    QByteArray nativePath;
    bool loaded = false;
    std::optional<SettingsFileStamp> stamp; // none: read the file at the next look
    IniDocument doc;
    std::array<std::optional<QString>, size_t(SettingId::Count)> stored; // the "Settings" section
    std::array<int, size_t(SettingId::Count)> number{}; // effective integer, logical and colour values
    std::array<SettingFont, kStateFontCount> stateFonts;

    SettingsMemory();
    // Takes the document in; the keys whose value differs are appended to changed.
    void takeIn(const IniDocument &document, QList<SettingId> *changed);
    QString text(SettingId id) const;
};

// A stored integer as the settings read it: decimal, blanks around allowed.
std::optional<int> ParseSettingInteger(const QString &text);

// The seven keys of a font group; nullopt for an unknown group.
struct SettingsFontKeys {
    SettingId name, size, colour, bold, italic, underline, strikeout;
};
std::optional<SettingsFontKeys> FontKeysOf(const QString &group);
SettingFont FontOf(const SettingsMemory &memory, const SettingsFontKeys &keys);

template <typename Read> auto TSettings::read(Read read) const
{
    Changes changes;
    QMutexLocker lock(&m_lock);
    syncLocked(changes);
    auto result = read(std::as_const(*m_memory));
    lock.unlock();
    announce(changes);
    return result;
}

} // namespace vantor
