/*
 * Holds the user's shortcut records in a list loaded from the shortcuts table in ID order. Find
 * and Add work only on that list; Save replaces the whole table with it.
 */
#include "model/shortcuts.h"

#include "store/database.h"

namespace vantor {

namespace {
const QString kTable = QStringLiteral("shortcuts");
} // namespace

TShortcuts::TShortcuts()
{
    Load();
}

void TShortcuts::Load()
{
    // Cleared first, so a second Load replaces the list rather than appending to it.
    m_items.clear();
    Query q(kTable, QStringLiteral("select FormID, ActionID, Shortcut from shortcuts order by ID"));
    while (q.Next())
        m_items.append(TShortcut{int(q.AsInteger(0)), int(q.AsInteger(1)), int(q.AsInteger(2))});
}

const TShortcut *TShortcuts::Find(int formId, int actionId) const
{
    // A linear scan, so for two records with the same IDs only the first is ever found.
    for (const TShortcut &s : m_items) {
        if (s.FormID == formId && s.ActionID == actionId)
            return &s;
    }
    return nullptr;
}

void TShortcuts::Add(int formId, int actionId, int shortcut)
{
    m_items.append(TShortcut{formId, actionId, shortcut});
}

void TShortcuts::Save()
{
    // The delete and every insert go into one transaction and take effect together at Commit.
    Transaction t(kTable);
    {
        Query q(kTable, QStringLiteral("delete from shortcuts"));
        q.Exec();
    }
    // One insert statement serves every record: each pass binds its values, runs it and resets it.
    Query q(kTable, QStringLiteral("insert into shortcuts(ActionID, FormID, Shortcut) values(:ActionID, :FormID, :Shortcut)"));
    for (const TShortcut &s : std::as_const(m_items)) {
        q.Bind(QStringLiteral(":ActionID"), s.ActionID);
        q.Bind(QStringLiteral(":FormID"), s.FormID);
        q.Bind(QStringLiteral(":Shortcut"), s.Shortcut);
        q.Exec();
        q.Reset();
    }
    t.Commit();
}

} // namespace vantor
