/*
 * Mirrors the identities table. Each TIdentity reads its row once in its constructor, and each
 * setter writes its value both to memory and to its column at once. TIdentities owns the objects:
 * it rebuilds them all on Load, and frees them on Load, Remove and destruction.
 */
#include "model/identities.h"

#include "store/database.h"

#include <algorithm>

namespace vantor {

namespace {
const QString kTable = QStringLiteral("identities");
} // namespace

TIdentity::TIdentity(qint64 id) : m_id(id)
{
    // A missing row leaves every field at its default and the ID as given.
    Query q(kTable, QStringLiteral("select * from identities where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        return;
    m_name = q.AsString(QStringLiteral("Name"));
    m_text = q.AsString(QStringLiteral("Text"));
    m_displayName = q.AsString(QStringLiteral("DisplayName"));
    m_email = q.AsString(QStringLiteral("EMail"));
    m_default = q.AsBoolean(QStringLiteral("DefaultID"));
    // ReadFromFile and Filename are read only when the row has those columns; otherwise they keep
    // their defaults.
    if (q.HasField(QStringLiteral("ReadFromFile")))
        m_readFromFile = q.AsBoolean(QStringLiteral("ReadFromFile"));
    if (q.HasField(QStringLiteral("Filename")))
        m_filename = q.AsString(QStringLiteral("Filename"));
}

void TIdentity::update(const char *column, const QVariant &value)
{
    // Writes one column of this identity's row, found by m_id.
    UpdateColumn(kTable, column, m_id, value);
}

void TIdentity::SetName(const QString &value)
{
    m_name = value;
    update("Name", value);
}

void TIdentity::SetText(const QString &value)
{
    m_text = value;
    update("Text", value);
}

void TIdentity::SetDisplayName(const QString &value)
{
    m_displayName = value;
    update("DisplayName", value);
}

void TIdentity::SetEMail(const QString &value)
{
    m_email = value;
    update("EMail", value);
}

void TIdentity::SetDefaultID(bool value)
{
    m_default = value;
    update("DefaultID", value);
}

void TIdentity::SetReadFromFile(bool value)
{
    m_readFromFile = value;
    update("ReadFromFile", value);
}

void TIdentity::SetFilename(const QString &value)
{
    m_filename = value;
    update("Filename", value);
}

TIdentities::TIdentities()
{
    Load();
}

TIdentities::~TIdentities()
{
    qDeleteAll(m_items);
}

void TIdentities::Load()
{
    qDeleteAll(m_items);
    m_items.clear();
    // IDs are gathered first, and the listing query is closed before each TIdentity runs its own
    // select on the same table.
    QList<qint64> ids;
    {
        Query q(kTable, QStringLiteral("select * from identities order by ID"));
        while (q.Next())
            ids.append(q.AsInteger(QStringLiteral("ID")));
    }
    for (qint64 id : std::as_const(ids))
        m_items.append(new TIdentity(id));
    // A stable sort, so identities whose names differ only in letter case stay in ID order.
    std::stable_sort(m_items.begin(), m_items.end(), [](const TIdentity *a, const TIdentity *b) {
        return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
    });
}

TIdentity *TIdentities::Add(const QString &name)
{
    qint64 id = 0;
    {
        // New rows start as non-default, and the new object is appended without sorting.
        Query q(kTable, QStringLiteral("insert into identities(Name, DefaultID) values(:Name, :DefaultID)"));
        q.Bind(QStringLiteral(":Name"), name);
        q.Bind(QStringLiteral(":DefaultID"), false);
        q.Exec();
        // The row this statement inserted, not merely the last one by ID.
        id = q.LastInsertId();
    }
    auto *identity = new TIdentity(id);
    m_items.append(identity);
    return identity;
}

void TIdentities::Remove(TIdentity *identity)
{
    // Only an identity found in the list is freed; any other pointer is left alone.
    if (m_items.removeOne(identity))
        delete identity;
}

TIdentity *TIdentities::DefaultIdentity() const
{
    TIdentity *found = nullptr;
    for (TIdentity *i : m_items) {
        if (i->DefaultID())
            found = i;
    }
    return found;
}

TIdentity *TIdentities::FindByID(qint64 id) const
{
    // With duplicate IDs the last match wins; null when none matches.
    TIdentity *found = nullptr;
    for (TIdentity *i : m_items) {
        if (i->ID() == id)
            found = i;
    }
    return found;
}

} // namespace vantor
