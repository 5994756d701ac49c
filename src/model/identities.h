#pragma once

#include <QList>
#include <QString>

namespace vantor {

// A sender persona: From name and address and a signature. Mirrors one row
// of identities; every setter writes at once.
class TIdentity {
public:
    // Reads the row with this ID (fields stay empty when it is gone).
    explicit TIdentity(qint64 id);

    qint64 ID() const { return m_id; }
    const QString &Name() const { return m_name; }
    const QString &Text() const { return m_text; }
    const QString &DisplayName() const { return m_displayName; }
    const QString &EMail() const { return m_email; }
    bool DefaultID() const { return m_default; }
    bool ReadFromFile() const { return m_readFromFile; }
    const QString &Filename() const { return m_filename; }

    void SetName(const QString &value);
    void SetText(const QString &value);
    void SetDisplayName(const QString &value);
    void SetEMail(const QString &value);
    void SetDefaultID(bool value);
    void SetReadFromFile(bool value);
    void SetFilename(const QString &value);

private:
    void update(const char *column, const QVariant &value);

    qint64 m_id;
    QString m_name;
    QString m_text;
    QString m_displayName;
    QString m_email;
    bool m_default = false;
    bool m_readFromFile = false;
    QString m_filename;
};

// The identities, sorted by name (letter case ignored) after Load; added
// ones are appended until the next Load.
class TIdentities {
public:
    TIdentities();
    ~TIdentities();
    TIdentities(const TIdentities &) = delete;
    TIdentities &operator=(const TIdentities &) = delete;

    void Load();
    int Count() const { return int(m_items.size()); }
    TIdentity *Items(int index) const { return m_items.at(index); }
    TIdentity *Add(const QString &name);
    // Takes the identity out of the list and frees it; its row stays.
    void Remove(TIdentity *identity);
    // The last identity in list order flagged default, or null.
    TIdentity *DefaultIdentity() const;
    TIdentity *FindByID(qint64 id) const;
    // -1 picks the default identity; null when nothing matches.
    TIdentity *Pick(qint64 id) const { return id == -1 ? DefaultIdentity() : FindByID(id); }

private:
    QList<TIdentity *> m_items;
};

} // namespace vantor
