#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantor {

// A plain INI document: "[Section]" lines, "key=value" lines. Section and key
// names compare without regard to letter case; the value is everything after
// the first "=" of the line, so values may themselves contain "=". Line order
// is kept, which the list sections rely on.
class IniDocument {
public:
    static IniDocument parse(const QByteArray &utf8);
    QByteArray serialize() const;

    std::optional<QString> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    bool removeKey(const QString &section, const QString &key);
    // Values of every key line of the section in file order.
    QStringList sectionValues(const QString &section) const;
    QStringList sectionKeys(const QString &section) const;
    // Empties the section (it stays, without entries).
    void clearSection(const QString &section);
    void removeSection(const QString &section);
    bool hasSection(const QString &section) const;
    QStringList sections() const;

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; QList<Entry> entries; };
    Section *find(const QString &name);
    const Section *find(const QString &name) const;
    QList<Section> m_sections;
};

} // namespace vantor
