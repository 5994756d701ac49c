#include "store/data_module.h"

#include "base/log.h"
#include "base/paths.h"

#include <QFile>

namespace vantor {

namespace {
TDM *g_dm = nullptr;

QString creationMessage(const QString &table)
{
    static const QHash<QString, QString> special = {
        {QStringLiteral("mythreads"), QStringLiteral("MyThreads")},
        {QStringLiteral("foundmessages"), QStringLiteral("FoundMessages")},
        {QStringLiteral("blockedsenders"), QStringLiteral("Blocked Senders")},
    };
    QString name = special.value(table.toLower());
    if (name.isEmpty())
        name = table.left(1).toUpper() + table.mid(1);
    return name + QStringLiteral(" table not found - creating");
}

bool parseShortcutLine(const QString &line, int values[3])
{
    // Cut at the first comma for ActionID, the rest at its first comma for
    // FormID; the remainder is the shortcut.
    const qsizetype c1 = line.indexOf(u',');
    const qsizetype c2 = c1 < 0 ? -1 : line.indexOf(u',', c1 + 1);
    if (c1 < 0 || c2 < 0)
        return false;
    const QString parts[3] = {line.left(c1), line.mid(c1 + 1, c2 - c1 - 1), line.mid(c2 + 1)};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

TDM *DM()
{
    return g_dm;
}

TDM::TDM()
{
    Store::Open(CreateHomeDir());
    g_dm = this;
    try {
        CheckTables();
    } catch (...) {
        g_dm = nullptr;
        throw;
    }
}

TDM::~TDM()
{
    if (g_dm == this)
        g_dm = nullptr;
    Store::Close();
}

void TDM::AddColumn(const QString &table, const QString &column, const QString &type)
{
    Store::AddColumn(table, column, type);
}

void TDM::CheckTables()
{
    IndexTablesCreated = false;
    LastCheck.clear();
    WriteLog(QStringLiteral("Checking for tables"));
    try {
        for (const TableDef &def : SchemaTables()) {
            const bool present = Store::TableExists(def.name);
            if (!present) {
                WriteLog(creationMessage(def.name));
                createTable(def);
            } else {
                // Opening reads the file's header: a file that is not a table
                // fails here, named, before anything uses it.
                Store::Handle(def.name);
            }
            LastCheck.append({def.name, !present});
            if (def.name == u"identities")
                upgradeIdentities();
        }
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Exception while checking tables - "), e);
        throw;
    }
    WriteLog(QStringLiteral("Finished checking for tables"));
}

void TDM::createTable(const TableDef &def)
{
    Store::CreateTable(def);
    if (def.name == u"folders") {
        const QPair<const char *, const char *> rows[] = {
            {"Sent Items", "Sent Items"}, {"Outbox", "Outbox"}, {"Drafts", "Drafts"}, {"Deleted", "Deleted Items"}};
        Transaction tx(def.name);
        Query q(def.name, QStringLiteral("insert into folders (FolderName, DisplayName) values (:FolderName, :DisplayName)"));
        for (const auto &r : rows) {
            q.Bind(QStringLiteral(":FolderName"), QString::fromLatin1(r.first));
            q.Bind(QStringLiteral(":DisplayName"), QString::fromLatin1(r.second));
            q.Exec();
            q.Reset();
        }
        tx.Commit();
    } else if (def.name == u"shortcuts") {
        QFile file(ProgramDir() + QStringLiteral("shortcuts.dat"));
        if (!file.open(QIODevice::ReadOnly)) {
            WriteLog(QStringLiteral("No default shortcuts: cannot read ") + file.fileName());
            return;
        }
        Transaction tx(def.name);
        Query q(def.name, QStringLiteral("insert into shortcuts (ActionID, FormID, Shortcut) values (:ActionID, :FormID, :Shortcut)"));
        int lineNo = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNo;
            if (line.isEmpty())
                continue;
            int v[3];
            if (!parseShortcutLine(line, v)) {
                // One bad line must not leave the rest of the tables uncreated.
                WriteLog(QStringLiteral("Skipping shortcuts.dat line %1: not three integers").arg(lineNo));
                continue;
            }
            q.Bind(QStringLiteral(":ActionID"), v[0]);
            q.Bind(QStringLiteral(":FormID"), v[1]);
            q.Bind(QStringLiteral(":Shortcut"), v[2]);
            q.Exec();
            q.Reset();
        }
        tx.Commit();
    } else if (def.name == u"wordlist" || def.name == u"documents") {
        IndexTablesCreated = true;
    }
}

void TDM::upgradeIdentities()
{
    // Asking the table for a column it lacks is an error: that is the signal
    // that this file predates the column.
    const auto hasColumn = [](const QString &column) {
        Table t(QStringLiteral("identities"));
        try {
            t.FieldIndex(column);
            return true;
        } catch (const StoreError &) {
            return false;
        }
    };
    if (!hasColumn(QStringLiteral("ReadFromFile")))
        AddColumn(QStringLiteral("identities"), QStringLiteral("ReadFromFile"), QStringLiteral("logical"));
    if (!hasColumn(QStringLiteral("Filename")))
        AddColumn(QStringLiteral("identities"), QStringLiteral("Filename"), QStringLiteral("char(") + QString::number(260) + u')');
}

} // namespace vantor
