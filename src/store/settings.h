#pragma once

#include "base/ini_file.h"
#include "base/setting_font.h"
#include "store/settings_keys.h"

#include <QFileSystemWatcher>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantor {

// A settings write that did not reach the disk; the text is
// "Unable to write to " followed by the file's path. The old file stays whole.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

enum class SettingKind { Integer, Logical, Text, Colour, Secret };

// Every scalar key, in table order (SettingId::Count is the number of keys).
enum class SettingId : int {
#define VANTOR_SETTING_ID(name, ...) name,
#define VANTOR_SETTING_ID_SECRET(name) name,
    VANTOR_SETTINGS_KEYS(VANTOR_SETTING_ID, VANTOR_SETTING_ID, VANTOR_SETTING_ID, VANTOR_SETTING_ID,
                         VANTOR_SETTING_ID_SECRET)
#undef VANTOR_SETTING_ID
#undef VANTOR_SETTING_ID_SECRET
    Count
};

struct SettingKey {
    QString name;
    SettingKind kind;
    int defaultNumber;          // integers, logicals (0/1) and colours
    QString (*defaultText)();   // texts; the default is computed at each read
};

// The key table in order, and lookup by name without regard to letter case.
const SettingKey &SettingKeyOf(SettingId id);
std::optional<SettingId> FindSettingKey(const QString &name);

class TSettings;
struct SettingsMemory;

// A list kept in its own section of settings.ini as numbered keys "0", "1",
// ... The entries live in memory; Load and Save move them to and from the
// settings' file explicitly. Safe to use from several threads.
class SettingsList {
public:
    SettingsList(TSettings &owner, const QString &section, const QStringList &defaults);

    const QString &Section() const { return m_section; }
    void Clear();
    void Add(const QString &text);
    int Count() const;
    // Throws AssertionFailure for a position outside the list.
    QString Get(int index) const;
    QStringList Items() const;
    // Replaces the whole list (the toolbar setup dialog refills it this way).
    void SetItems(const QStringList &items);
    // Clears the list, then takes the text after the first "=" of every line
    // of the section in file order. A missing or empty section gives an empty
    // list.
    void Load();
    // Erases the section, then writes every entry under its position. Throws
    // SettingsError.
    void Save() const;
    // Clears the list and fills it with the default entries.
    void Reset();
    const QStringList &Defaults() const { return m_defaults; }

private:
    TSettings &m_owner;
    QString m_section;
    QStringList m_defaults;
    mutable QMutex m_lock;
    QStringList m_items;
};

// The user's preferences in settings.ini in the home folder, section
// "Settings". The values live in memory under the object's lock; every
// setter rewrites the file at once (atomically: a temporary file renamed
// over the old one, so no reader ever meets half a file), and a getter takes
// the file in again when it changed on disk (one stat per get), so a value
// set by another object or process is what the next get sees. Getters are
// named after the key, setters "Set" + key; a missing key, a value that does
// not read as its type, or a file that cannot be read gives the default.
// Setters throw SettingsError when the file cannot be written. Any thread
// may get and set.
//
// SettingChanged tells which key changed value, whoever changed it: it is
// emitted on the thread that wrote or noticed the change, after the lock is
// released, so connect with a receiver object on your own thread.
class TSettings : public QObject {
    Q_OBJECT
public:
    // Follows the data root: the file is settings.ini in the home folder.
    TSettings();
    // A fixed file, whatever the data root (a second view of a file in tests
    // and tools).
    explicit TSettings(const QString &filePath);
    ~TSettings() override;
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // The file of the home folder (created), computed from the current data root.
    static QString FilePath();

#define VANTOR_SETTING_INT(name, def) \
    int name() const; \
    void Set##name(int value);
#define VANTOR_SETTING_BOOL(name, def) \
    bool name() const; \
    void Set##name(bool value);
#define VANTOR_SETTING_TEXT(name, def) \
    QString name() const; \
    void Set##name(const QString &value);
    // The secret getter gives the clear text; the setter stores it protected.
#define VANTOR_SETTING_SECRET(name) \
    QString name() const; \
    void Set##name(const QString &value);
    VANTOR_SETTINGS_KEYS(VANTOR_SETTING_INT, VANTOR_SETTING_BOOL, VANTOR_SETTING_TEXT, VANTOR_SETTING_INT,
                         VANTOR_SETTING_SECRET)
#undef VANTOR_SETTING_INT
#undef VANTOR_SETTING_BOOL
#undef VANTOR_SETTING_TEXT
#undef VANTOR_SETTING_SECRET

    // Typed access by key.
    int Integer(SettingId id) const;
    bool Logical(SettingId id) const;
    QString Text(SettingId id) const;
    void SetInteger(SettingId id, int value);
    void SetLogical(SettingId id, bool value);
    void SetText(SettingId id, const QString &value);

    // A font group in one read or one write: "DownloadedUnread", "Body" ...
    static QStringList StateFontGroups(); // the eight message-state groups in order
    static QStringList ViewFontGroups();  // Body, Headers, Hyperlink, Signature
    SettingFont Font(const QString &group) const;
    void SetFont(const QString &group, const SettingFont &font);

    // For painting: memory only, never a look at the file. They follow the
    // file through every other access, Refresh and the watcher of WatchFile.
    // StateFont(0..7) is a message-state font in the order of
    // StateFontGroups; a position outside, or CachedInteger of a text key,
    // throws AssertionFailure.
    SettingFont StateFont(int state) const;
    int CachedInteger(SettingId id) const;
    bool CachedLogical(SettingId id) const { return CachedInteger(id) != 0; }

    // Integer keys outside the table (window geometry of other windows).
    int IntegerValue(const QString &key, int defaultValue) const;
    void SetIntegerValue(const QString &key, int value);

    // Generic access for the command line. KeyNames lists every scalar key in
    // table order. ValueText gives the effective value as text (the default
    // when missing; logicals "1"/"0"; the secret as stored, i.e. protected),
    // nullopt for an unknown key. SetValueText is false for an unknown key or
    // a text that does not read as the key's type (the secret is protected
    // before it is stored); it throws SettingsError when the write fails.
    QStringList KeyNames() const;
    std::optional<QString> ValueText(const QString &key) const;
    bool SetValueText(const QString &key, const QString &text);

    // The four lists. CustomHeaders is loaded when the object is created and
    // on Reload(); the toolbar lists are loaded by their windows.
    SettingsList &CustomHeaders() { return m_customHeaders; }
    SettingsList &MainToolbar() { return m_mainToolbar; }
    SettingsList &ViewToolbar() { return m_viewToolbar; }
    SettingsList &EditToolbar() { return m_editToolbar; }

    // Reads the file again whatever it looks like, and loads CustomHeaders
    // again (after the data root changed or a restore).
    void Reload();
    // Takes in what changed on disk, as a get would.
    void Refresh();
    // Follows the file from the calling thread, which must run an event
    // loop: what another process writes is taken in (and announced) without
    // waiting for a get, so the painting getters stay current. The watcher
    // goes with the application object or with this object.
    void WatchFile();

Q_SIGNALS:
    void SettingChanged(vantor::SettingId id);

private:
    friend class SettingsList;
    using Changes = QList<SettingId>;

    // Runs read over the memory, in step with the file, under the lock;
    // announces what the look at the file found changed.
    template <typename Read> auto read(Read read) const;
    // The same without a look at the file, once it was read.
    template <typename Read> auto fromMemory(Read read) const;
    QString currentPath() const;
    // With m_lock held: takes the file in when its path or stamp changed.
    void syncLocked(Changes &changes) const;
    void announce(const Changes &changes) const;
    IniDocument document() const;
    // One read-modify-write of the file; the written document becomes the
    // memory. Throws SettingsError.
    void modify(const std::function<void(IniDocument &)> &change);
    void store(SettingId id, const QString &text);
    void watchCurrentFile();

    mutable QMutex m_lock;
    const std::unique_ptr<SettingsMemory> m_memory;
    const QString m_fixedPath;
    const QString m_login;
    QPointer<QFileSystemWatcher> m_watcher;

    SettingsList m_customHeaders;
    SettingsList m_mainToolbar;
    SettingsList m_viewToolbar;
    SettingsList m_editToolbar;
};

// The process-wide settings object.
TSettings &Settings();

} // namespace vantor
