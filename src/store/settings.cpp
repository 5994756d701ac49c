/*
 * Holds the program's settings. A key table generated from VANTOR_SETTINGS_KEYS gives each
 * SettingId its name, kind and defaults, and TSettings exposes typed getters and setters over it.
 * Reads go through read() or fromMemory() on a SettingsMemory, while scalar and font writes go
 * through modify() into the "Settings" section of an INI document. SettingsList keeps ordered text
 * lists in their own sections, numbered from 0, and is loaded and saved explicitly. Passwords are
 * encrypted on write and decrypted only in their named getters.
 */
#include "store/settings.h"

#include "base/assertion.h"
#include "base/paths.h"
#include "store/secret.h"
#include "store/settings_memory.h"

#include <QHash>
#include <QMutexLocker>
#include <array>

namespace vantor {

namespace {

// Every scalar setting, font key and IntegerValue key shares this one section.
const QString kSection = QStringLiteral("Settings");

// The default text of every key that is not a text key.
QString noText()
{
    return {};
}

using KeyTable = std::array<SettingKey, size_t(SettingId::Count)>;

// Each macro turns one key into a table entry in the order VANTOR_SETTINGS_KEYS lists them. The
// entry at index i is the one SettingKeyOf returns for SettingId(i), so the order of that list
// decides which id gets which name. A logical default becomes 1 or 0 in the number field; text and
// secret keys keep 0 there.
const KeyTable &keyTable()
{
    // Built once; the text defaults are functions so that a default such as
    // the program folder follows the current one.
    static const KeyTable table = {{
#define VANTOR_KEY_INT(name, def) {QStringLiteral(#name), SettingKind::Integer, (def), &noText},
#define VANTOR_KEY_BOOL(name, def) {QStringLiteral(#name), SettingKind::Logical, (def) ? 1 : 0, &noText},
#define VANTOR_KEY_TEXT(name, def) {QStringLiteral(#name), SettingKind::Text, 0, [] { return QString(def); }},
#define VANTOR_KEY_COLOUR(name, def) {QStringLiteral(#name), SettingKind::Colour, (def), &noText},
#define VANTOR_KEY_SECRET(name) {QStringLiteral(#name), SettingKind::Secret, 0, &noText},
        VANTOR_SETTINGS_KEYS(VANTOR_KEY_INT, VANTOR_KEY_BOOL, VANTOR_KEY_TEXT, VANTOR_KEY_COLOUR, VANTOR_KEY_SECRET)
#undef VANTOR_KEY_INT
#undef VANTOR_KEY_BOOL
#undef VANTOR_KEY_TEXT
#undef VANTOR_KEY_COLOUR
#undef VANTOR_KEY_SECRET
    }};
    return table;
}

QString logicalText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Indexes the table by the id's numeric value; an id at or beyond the table size goes to
// VANTOR_FAIL.
const SettingKey &SettingKeyOf(SettingId id)
{
    const auto index = size_t(id);
    if (index >= keyTable().size())
        VANTOR_FAIL(QStringLiteral("Unknown settings key"));
    return keyTable()[index];
}

// Names are lower-cased both when the map is built and when looked up, so "Foo" and "FOO" find the
// same id. The map is built once, from the key table, on first use.
std::optional<SettingId> FindSettingKey(const QString &name)
{
    static const QHash<QString, SettingId> byName = [] {
        QHash<QString, SettingId> map;
        for (size_t i = 0; i < keyTable().size(); ++i)
            map.insert(keyTable()[i].name.toLower(), SettingId(i));
        return map;
    }();
    const auto it = byName.constFind(name.toLower());
    if (it == byName.constEnd())
        return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------- lists

SettingsList::SettingsList(TSettings &owner, const QString &section, const QStringList &defaults)
    : m_owner(owner), m_section(section), m_defaults(defaults)
{
}

// Each list method takes m_lock, so the items can be used from several threads; changes stay in
// memory until Save.
void SettingsList::Clear()
{
    QMutexLocker lock(&m_lock);
    m_items.clear();
}

void SettingsList::Add(const QString &text)
{
    QMutexLocker lock(&m_lock);
    m_items.append(text);
}

int SettingsList::Count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_items.size());
}

QString SettingsList::Get(int index) const
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_items.size())
        VANTOR_FAIL(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items.at(index);
}

QStringList SettingsList::Items() const
{
    QMutexLocker lock(&m_lock);
    return m_items;
}

void SettingsList::SetItems(const QStringList &items)
{
    QMutexLocker lock(&m_lock);
    m_items = items;
}

// The section is fetched before m_lock is taken, so the list lock is never held while the owner's
// document is read.
void SettingsList::Load()
{
    const QStringList values = m_owner.document().sectionValues(m_section);
    QMutexLocker lock(&m_lock);
    m_items = values;
}

// Takes a snapshot first, then rewrites the whole section in one modify. Clearing the section
// removes entries beyond the new count, and items are written under "0", "1" and so on, e.g. the
// list A, B becomes 0=A, 1=B.
void SettingsList::Save() const
{
    const QStringList items = Items();
    m_owner.modify([&](IniDocument &doc) {
        doc.clearSection(m_section);
        for (qsizetype i = 0; i < items.size(); ++i)
            doc.setValue(m_section, QString::number(i), items.at(i));
    });
}

// Changes only the items in memory; Save writes them to the file.
void SettingsList::Reset()
{
    QMutexLocker lock(&m_lock);
    m_items = m_defaults;
}

// ---------------------------------------------------------------- settings

namespace {

// For example, {13, -1} gives "13" and "-1".
QStringList numbers(std::initializer_list<int> values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out;
}

} // namespace

// Uses an empty path, so the login name is recorded.
TSettings::TSettings() : TSettings(QString()) {}

// m_login is set only when there is no fixed path. Only the custom headers are loaded here; the
// toolbar lists start empty and hold their defaults only after Reset, or the file's content only
// after Load.
TSettings::TSettings(const QString &filePath)
    : m_memory(std::make_unique<SettingsMemory>()),
      m_fixedPath(filePath),
      m_login(filePath.isEmpty() ? LoginName() : QString()),
      m_customHeaders(*this, QStringLiteral("CustomHeaders"), {}),
      m_mainToolbar(*this, QStringLiteral("MainToolbar"), numbers({13, 14, 22, -1, 9, 8, 6, -1, 4, 5, 3, -1, 25})),
      m_viewToolbar(*this, QStringLiteral("ViewToolbar"), numbers({13, -1, 1, 2, -1, 11, 12, 8, 9, 10, -1, 7})),
      m_editToolbar(*this, QStringLiteral("EditToolbar"), numbers({1, 2, 5, -1, 7, 6, 8, -1, 11, 10, 3}))
{
    m_customHeaders.Load();
}

// Every typed setter ends here: the value's text form goes under the key's name in one modify.
void TSettings::store(SettingId id, const QString &text)
{
    const QString &name = SettingKeyOf(id).name;
    modify([&](IniDocument &doc) { doc.setValue(kSection, name, text); });
}

// Text and secret keys are parsed from their text, e.g. "42" gives 42. Text that does not parse
// gives the key's default number, which the table sets to 0 for these kinds.
int TSettings::Integer(SettingId id) const
{
    const SettingKey &key = SettingKeyOf(id);
    // Texts have no number in memory: they are parsed as they are asked for.
    if (key.kind == SettingKind::Text || key.kind == SettingKind::Secret)
        return ParseSettingInteger(Text(id)).value_or(key.defaultNumber);
    return read([id](const SettingsMemory &m) { return m.number[size_t(id)]; });
}

bool TSettings::Logical(SettingId id) const
{
    return Integer(id) != 0;
}

// stored is empty when the file has no value, and only then does the key's default text function
// run.
QString TSettings::Text(SettingId id) const
{
    const auto stored = read([id](const SettingsMemory &m) { return m.stored[size_t(id)]; });
    // The default outside the lock: it may look at the file system.
    return stored ? *stored : SettingKeyOf(id).defaultText();
}

void TSettings::SetInteger(SettingId id, int value)
{
    store(id, QString::number(value));
}

void TSettings::SetLogical(SettingId id, bool value)
{
    store(id, logicalText(value));
}

void TSettings::SetText(SettingId id, const QString &value)
{
    store(id, value);
}

// Gives each key a getter named after it and a matching Set form.
#define VANTOR_DEFINE_INT(name, def) \
    int TSettings::name() const { return Integer(SettingId::name); } \
    void TSettings::Set##name(int value) { SetInteger(SettingId::name, value); }
#define VANTOR_DEFINE_BOOL(name, def) \
    bool TSettings::name() const { return Logical(SettingId::name); } \
    void TSettings::Set##name(bool value) { SetLogical(SettingId::name, value); }
#define VANTOR_DEFINE_TEXT(name, def) \
    QString TSettings::name() const { return Text(SettingId::name); } \
    void TSettings::Set##name(const QString &value) { SetText(SettingId::name, value); }
// The password is decrypted only when asked for; a value still stored in the
// clear reads as it is and is protected by the next write.
#define VANTOR_DEFINE_SECRET(name) \
    QString TSettings::name() const { return UnprotectSecret(Text(SettingId::name)); } \
    void TSettings::Set##name(const QString &value) { SetText(SettingId::name, ProtectSecret(value)); }
// Expanding colours with VANTOR_DEFINE_INT makes colour getters return an int and colour setters
// take one.
VANTOR_SETTINGS_KEYS(VANTOR_DEFINE_INT, VANTOR_DEFINE_BOOL, VANTOR_DEFINE_TEXT, VANTOR_DEFINE_INT, VANTOR_DEFINE_SECRET)
#undef VANTOR_DEFINE_INT
#undef VANTOR_DEFINE_BOOL
#undef VANTOR_DEFINE_TEXT
#undef VANTOR_DEFINE_SECRET

// ---------------------------------------------------------------- fonts

QStringList TSettings::StateFontGroups()
{
// Keeps only the group name, the fifth macro argument, of each font entry; the macro stays defined
// until ViewFontGroups has used it too.
#define VANTOR_GROUP_NAME(I, B, T, C, group, ...) QStringLiteral(#group),
    return {VANTOR_SETTINGS_STATE_FONTS(VANTOR_GROUP_NAME, _, _, _, _)};
}

QStringList TSettings::ViewFontGroups()
{
    return {VANTOR_SETTINGS_VIEW_FONTS(VANTOR_GROUP_NAME, _, _, _, _)};
#undef VANTOR_GROUP_NAME
}

// An unknown group goes to VANTOR_FAIL before anything is read.
SettingFont TSettings::Font(const QString &group) const
{
    const auto keys = FontKeysOf(group);
    if (!keys)
        VANTOR_FAIL(QStringLiteral("Unknown font group ") + group);
    return read([&](const SettingsMemory &m) { return FontOf(m, *keys); });
}

// All seven keys of the font are written in one modify call rather than seven.
void TSettings::SetFont(const QString &group, const SettingFont &font)
{
    const auto keys = FontKeysOf(group);
    if (!keys)
        VANTOR_FAIL(QStringLiteral("Unknown font group ") + group);
    modify([&](IniDocument &doc) {
        const auto put = [&](SettingId id, const QString &text) { doc.setValue(kSection, SettingKeyOf(id).name, text); };
        put(keys->name, font.name);
        put(keys->size, QString::number(font.size));
        put(keys->colour, QString::number(font.colour));
        put(keys->bold, logicalText(font.bold));
        put(keys->italic, logicalText(font.italic));
        put(keys->underline, logicalText(font.underline));
        put(keys->strikeout, logicalText(font.strikeout));
    });
}

// When memory is already loaded, the value is read under m_lock alone; otherwise the member read()
// is used, written as this->read because the parameter named read hides it.
template <typename Read> auto TSettings::fromMemory(Read read) const
{
    {
        QMutexLocker lock(&m_lock);
        if (m_memory->loaded)
            return read(std::as_const(*m_memory));
    }
    // Only the very first use reads the file.
    return this->read(read);
}

// Valid states run from 0 to kStateFontCount - 1.
SettingFont TSettings::StateFont(int state) const
{
    if (state < 0 || state >= kStateFontCount)
        VANTOR_FAIL(QStringLiteral("No message state font %1").arg(state));
    return fromMemory([state](const SettingsMemory &m) { return m.stateFonts[size_t(state)]; });
}

// Text and secret keys have no cached number and go to VANTOR_FAIL; Integer handles those keys.
int TSettings::CachedInteger(SettingId id) const
{
    const SettingKind kind = SettingKeyOf(id).kind;
    if (kind == SettingKind::Text || kind == SettingKind::Secret)
        VANTOR_FAIL(QStringLiteral("No number in memory for ") + SettingKeyOf(id).name);
    return fromMemory([id](const SettingsMemory &m) { return m.number[size_t(id)]; });
}

// ---------------------------------------------------------------- generic

int TSettings::IntegerValue(const QString &key, int defaultValue) const
{
    // Accepts any key name in the Settings section, known or not; a missing or unparsable value
    // gives defaultValue.
    const auto text = read([&](const SettingsMemory &m) { return m.doc.value(kSection, key); });
    if (text)
        if (const auto value = ParseSettingInteger(*text))
            return *value;
    return defaultValue;
}

void TSettings::SetIntegerValue(const QString &key, int value)
{
    modify([&](IniDocument &doc) { doc.setValue(kSection, key, QString::number(value)); });
}

// Returns the names in table order, which is SettingId order.
QStringList TSettings::KeyNames() const
{
    QStringList names;
    names.reserve(qsizetype(keyTable().size()));
    for (const SettingKey &key : keyTable())
        names << key.name;
    return names;
}

// An unknown name gives nullopt. Logical values come out normalised to "1" or "0", and a secret
// comes out in its stored form, not decrypted.
std::optional<QString> TSettings::ValueText(const QString &key) const
{
    const auto id = FindSettingKey(key);
    if (!id)
        return std::nullopt;
    switch (SettingKeyOf(*id).kind) {
    case SettingKind::Integer:
    case SettingKind::Colour:
        return QString::number(Integer(*id));
    case SettingKind::Logical:
        return logicalText(Logical(*id));
    case SettingKind::Text:
    case SettingKind::Secret:
        return Text(*id);
    }
    // Reached only for a kind value outside the listed ones.
    return std::nullopt;
}

// The text is parsed for number and logical keys; when parsing fails, nothing is written and false
// is returned. A logical "2" is stored as "1". A secret is encrypted first, so ProtectSecret's
// SecretError can escape.
bool TSettings::SetValueText(const QString &key, const QString &text)
{
    const auto id = FindSettingKey(key);
    if (!id)
        return false;
    switch (SettingKeyOf(*id).kind) {
    case SettingKind::Integer:
    case SettingKind::Colour:
        if (const auto value = ParseSettingInteger(text)) {
            SetInteger(*id, *value);
            return true;
        }
        return false;
    case SettingKind::Logical:
        if (const auto value = ParseSettingInteger(text)) {
            SetLogical(*id, *value != 0);
            return true;
        }
        return false;
    case SettingKind::Text:
        SetText(*id, text);
        return true;
    case SettingKind::Secret:
        SetText(*id, ProtectSecret(text));
        return true;
    }
    return false;
}

TSettings &Settings()
{
    // One instance for the whole program, built with no fixed path on the first call.
    static TSettings settings;
    return settings;
}

} // namespace vantor
