#pragma once

#include "base/setting_font.h"
#include "store/settings_keys.h"

#include <QMutex>
#include <QString>
#include <QStringList>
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

// A list kept in its own section of settings.ini as numbered keys "0", "1",
// ... The entries live in memory; Load and Save move them to and from the
// file explicitly. Safe to use from several threads.
class SettingsList {
public:
    SettingsList(const QString &section, const QStringList &defaults);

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
    QString m_section;
    QStringList m_defaults;
    mutable QMutex m_lock;
    QStringList m_items;
};

// The user's preferences in settings.ini in the home folder, section
// "Settings". No scalar value is cached: every getter reads the file and every
// setter rewrites it at once (atomically), so a value set on any thread is
// what the next get on any thread sees. Getters are named after the key,
// setters "Set" + key; a missing key or a value that does not read as its
// type gives the default. Setters throw SettingsError when the file cannot
// be written.
class TSettings {
public:
    TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // The file, computed on every access from the current data root.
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

    // Loads CustomHeaders again (after the data root changed or a restore).
    void Reload();

private:
    std::optional<QString> stored(SettingId id) const;
    void store(SettingId id, const QString &text);

    SettingsList m_customHeaders;
    SettingsList m_mainToolbar;
    SettingsList m_viewToolbar;
    SettingsList m_editToolbar;
};

// The process-wide settings object.
TSettings &Settings();

} // namespace vantor
