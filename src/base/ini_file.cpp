/*
 * Reads and writes INI text as an ordered list of sections, each an ordered list of key and value
 * entries. Every accessor finds a section through find, which compares names without regard to
 * letter case and returns the first match. Keys inside a section are matched the same way.
 * Comments, blank lines and stray lines are dropped on parsing, so serialize writes back only
 * sections and entries, each section followed by a blank line.
 */
#include "base/ini_file.h"

namespace vantor {

// Splits on LF only and walks the lines once; current is the section that later entries go to, and
// it stays null until the first header.
IniDocument IniDocument::parse(const QByteArray &utf8)
{
    IniDocument doc;
    Section *current = nullptr;
    const QString text = QString::fromUtf8(utf8);
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView raw : lines) {
        QStringView line = raw;
        // Drops the CR of a CRLF line end so it does not end up at the end of a value.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        // A header that repeats an earlier name, in any letter case, adds its entries to that
        // earlier section instead of making a second one.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            current = doc.find(name);
            if (!current) {
                doc.m_sections.append(Section{name, {}});
                current = &doc.m_sections.last();
            }
            continue;
        }
        const auto eq = line.indexOf(u'=');
        // Key lines before any header, and lines without "=", are dropped.
        if (!current || eq < 0)
            continue;
        // Only the key is trimmed: "a = b=c" gives key "a" and value " b=c", with the leading
        // blank kept. A key repeated in a section is stored twice, and lookups see the first.
        current->entries.append(Entry{line.left(eq).trimmed().toString(), line.mid(eq + 1).toString()});
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    QString out;
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Entry &e : s.entries)
            out += e.key + u'=' + e.value + u'\n';
        out += u'\n';
    }
    return out.toUtf8();
}

IniDocument::Section *IniDocument::find(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniDocument::Section *IniDocument::find(const QString &name) const
{
    return const_cast<IniDocument *>(this)->find(name);
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return std::nullopt;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *s = find(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    // Keep values on one line: a line break would split the entry on reading.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    for (Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            return;
        }
    s->entries.append(Entry{key, clean});
}

bool IniDocument::removeKey(const QString &section, const QString &key)
{
    Section *s = find(section);
    if (!s)
        return false;
    for (qsizetype i = 0; i < s->entries.size(); ++i)
        if (s->entries[i].key.compare(key, Qt::CaseInsensitive) == 0) {
            s->entries.removeAt(i);
            return true;
        }
    return false;
}

QStringList IniDocument::sectionValues(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            out << e.value;
    return out;
}

QStringList IniDocument::sectionKeys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            out << e.key;
    return out;
}

void IniDocument::clearSection(const QString &section)
{
    // Makes an empty section when none exists, so the section is still written out with no
    // entries.
    if (Section *s = find(section))
        s->entries.clear();
    else
        m_sections.append(Section{section, {}});
}

void IniDocument::removeSection(const QString &section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.removeAt(i);
            return;
        }
}

bool IniDocument::hasSection(const QString &section) const
{
    return find(section) != nullptr;
}

QStringList IniDocument::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

} // namespace vantor
