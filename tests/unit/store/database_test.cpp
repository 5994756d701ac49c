/*
 * Tests the per-table SQLite store. Each test builds a fresh temporary root and constructs TDM,
 * which checks or creates every schema table. The test then drives Table, Query, Transaction,
 * ReadTransaction and BulkInsert against the .adt table files in the home directory. Several tests
 * drop TDM, change table files on disk with raw sqlite3 or QFile calls, and build TDM again. This
 * covers file lookup that ignores letter case, the identities upgrade, and files that are not
 * databases. The StoreCheck tests make their own root and TDM so they can vary the shortcuts file
 * and logging.
 */
#include "base/log.h"
#include "base/paths.h"
#include "base/thread_handover.h"
#include "store/data_module.h"
#include "store/database.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vantor;

namespace {

class StoreTest : public ::testing::Test {
protected:
    // The shortcuts program file is written before TDM is built, because building TDM imports it.
    // The FixedRows test reads these rows back as ActionID, FormID and Shortcut, so the first row
    // yields 3 and 116, and the third row yields FormID 2.
    void SetUp() override
    {
        root = std::make_unique<test::TempRoot>();
        root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n4,1,77\n13,2,16462\n");
        dm = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        // The data module is released before the temporary root, so the store is gone before its
        // directory is.
        dm.reset();
        root.reset();
    }
    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
};

// Opens a Table on the named table and returns its column names in stored order. Tests use it to
// compare against the schema definitions and to count a column that must appear only once.
QStringList columnsOf(const QString &table)
{
    Table t(table);
    return t.ColumnNames();
}

} // namespace

TEST_F(StoreTest, FreshHomeGetsEveryTableWithColumnsInOrder)
{
    for (const TableDef &def : SchemaTables()) {
        EXPECT_TRUE(QFile::exists(Store::HomeDir() + def.name + QStringLiteral(".adt"))) << def.name.toStdString();
        QStringList expected;
        for (const ColumnDef &c : def.columns)
            expected << c.name;
        // identities carries two columns beyond its definition list, appended after the defined
        // ones.
        if (def.name == u"identities")
            expected << QStringLiteral("ReadFromFile") << QStringLiteral("Filename");
        EXPECT_EQ(columnsOf(def.name), expected) << def.name.toStdString();
    }
    EXPECT_EQ(SchemaTables().size(), 15);
    // On a fresh home everything is created, so the flag is set and every LastCheck entry is true.
    // The next test shows both turn false when a rerun creates nothing.
    EXPECT_TRUE(dm->IndexTablesCreated);
    for (const auto &entry : dm->LastCheck)
        EXPECT_TRUE(entry.second) << entry.first.toStdString();
}

TEST_F(StoreTest, FixedRowsAndShortcutsImportedOnce)
{
    // Four fixed folder rows in ID order. Only Deleted has a display name that differs from its
    // folder name.
    Query folders(QStringLiteral("folders"), QStringLiteral("select FolderName, DisplayName from folders order by ID"));
    QStringList got;
    while (folders.Next())
        got << folders.AsString(0) + u'|' + folders.AsString(1);
    EXPECT_EQ(got, (QStringList{QStringLiteral("Sent Items|Sent Items"), QStringLiteral("Outbox|Outbox"),
                                QStringLiteral("Drafts|Drafts"), QStringLiteral("Deleted|Deleted Items")}));

    Query sc(QStringLiteral("shortcuts"), QStringLiteral("select ActionID, FormID, Shortcut from shortcuts order by ID"));
    ASSERT_TRUE(sc.Next());
    EXPECT_EQ(sc.AsInteger(0), 3);
    EXPECT_EQ(sc.AsInteger(2), 116);
    ASSERT_TRUE(sc.Next());
    ASSERT_TRUE(sc.Next());
    EXPECT_EQ(sc.AsInteger(1), 2);
    EXPECT_FALSE(sc.Next());

    // Deleting rows and checking again brings nothing back.
    Query(QStringLiteral("folders"), QStringLiteral("delete from folders where FolderName = 'Drafts'")).Exec();
    Query(QStringLiteral("shortcuts"), QStringLiteral("delete from shortcuts")).Exec();
    // A rerun on existing tables neither restores fixed rows nor re-imports shortcuts. With Drafts
    // deleted, folders stays at 3 rows, and shortcuts stays at 0.
    dm->CheckTables();
    EXPECT_EQ(Query(QStringLiteral("folders"), QStringLiteral("select count(*) from folders")).Scalar(), 3);
    EXPECT_EQ(Query(QStringLiteral("shortcuts"), QStringLiteral("select count(*) from shortcuts")).Scalar(), 0);
    EXPECT_FALSE(dm->IndexTablesCreated);
    for (const auto &entry : dm->LastCheck)
        EXPECT_FALSE(entry.second) << entry.first.toStdString();
}

TEST_F(StoreTest, TableFileInOtherLetterCaseCountsAsPresent)
{
    dm.reset();
    const QString home = CreateHomeDir();
    // The WAL and SHM side files under the lowercase name are removed too, so only the mixed-case
    // file is left for TDM to find.
    ASSERT_TRUE(QFile::rename(home + QStringLiteral("servers.adt"), home + QStringLiteral("Servers.ADT")));
    QFile::remove(home + QStringLiteral("servers.adt-wal"));
    QFile::remove(home + QStringLiteral("servers.adt-shm"));
    dm = std::make_unique<TDM>();
    // Reopening must not have created a lowercase file beside Servers.ADT. The row written next
    // has to land in the mixed-case file that TableFilePath reports.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("servers.adt")));
    Table t(QStringLiteral("servers"));
    t.Append();
    t.SetValue(QStringLiteral("NNTP"), QStringLiteral("news.example.com"));
    t.Post();
    EXPECT_EQ(Store::TableFilePath(QStringLiteral("servers")), home + QStringLiteral("Servers.ADT"));
}

TEST_F(StoreTest, IdentitiesUpgradeAddsColumnsAndKeepsRows)
{
    dm.reset();
    const QString home = CreateHomeDir();
    QFile::remove(home + QStringLiteral("identities.adt"));
    QFile::remove(home + QStringLiteral("identities.adt-wal"));
    QFile::remove(home + QStringLiteral("identities.adt-shm"));
    // An old identities table without the two later columns, holding one row.
    sqlite3 *db = nullptr;
    // Builds an identities file by hand with the six older columns and one row. This lets the next
    // TDM find a table that lacks ReadFromFile and Filename.
    ASSERT_EQ(sqlite3_open((home + QStringLiteral("identities.adt")).toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table identities (ID integer primary key autoincrement, Name memo, Text memo, "
                           "EMail memo, DisplayName memo, DefaultID logical);"
                           "insert into identities (Name, EMail, DefaultID) values ('Me', 'me@example.com', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Reopening adds the two columns and keeps the existing row, whose new fields read back as
    // null.
    dm = std::make_unique<TDM>();
    Table t(QStringLiteral("identities"));
    t.First();
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.AsString(QStringLiteral("EMail")), u"me@example.com");
    EXPECT_TRUE(t.IsNull(QStringLiteral("ReadFromFile")));
    EXPECT_TRUE(t.IsNull(QStringLiteral("Filename")));
    dm->CheckTables(); // never added twice
    // After the second CheckTables, Filename still occurs exactly once in the column list.
    EXPECT_EQ(columnsOf(QStringLiteral("identities")).count(QStringLiteral("Filename")), 1);
}

TEST_F(StoreTest, FileThatIsNotADatabaseIsNamedAndLeftAlone)
{
    dm.reset();
    const QString home = CreateHomeDir();
    const QString path = home + QStringLiteral("views.adt");
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    // 4096 bytes of 'Z' with no SQLite header, written where views.adt is expected.
    const QByteArray garbage(4096, 'Z');
    test::WriteFile(path, garbage);
    // Either building TDM or opening the table may throw, since both are inside the try. The error
    // message must name the file's path.
    try {
        TDM broken;
        (void)broken;
        Table t(QStringLiteral("views"));
        FAIL() << "expected an error";
    } catch (const StoreError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
    // The bad file must be left byte for byte as written.
    EXPECT_EQ(test::ReadFile(path), garbage);
}

TEST_F(StoreTest, MissingColumnIsAnError)
{
    Table t(QStringLiteral("servers"));
    // FieldIndex throws on an unknown name rather than returning a sentinel, while HasField
    // matches names regardless of case.
    EXPECT_THROW(t.FieldIndex(QStringLiteral("NoSuchColumn")), StoreError);
    EXPECT_TRUE(t.HasField(QStringLiteral("nntp"))); // names ignore letter case
}

TEST_F(StoreTest, AppendEditPostDeleteWithNewIdAtOnce)
{
    Table t(QStringLiteral("servers"));
    t.Append();
    t.SetValue(QStringLiteral("NNTP"), QStringLiteral("a.example"));
    t.SetValue(QStringLiteral("NNTPPort"), 119);
    t.SetValue(QStringLiteral("Secure"), true);
    // LastUpdate is a date-time field kept as a double. The value -1.0 is read back unchanged by
    // AsDateTime.
    t.SetValue(QStringLiteral("LastUpdate"), -1.0);
    t.SetLines(QStringLiteral("AllGroups"), {QStringLiteral("alt.one"), QStringLiteral("alt.two")});
    t.Post();
    // Id() is available right after Post, without a fresh lookup.
    const qint64 first = t.Id();
    EXPECT_GT(first, 0);
    t.Append();
    t.SetValue(QStringLiteral("NNTP"), QStringLiteral("b.example"));
    t.Post();
    EXPECT_EQ(t.Id(), first + 1);

    ASSERT_TRUE(t.FindKey({first}));
    EXPECT_EQ(t.AsString(QStringLiteral("NNTP")), u"a.example");
    EXPECT_TRUE(t.AsBoolean(QStringLiteral("Secure")));
    EXPECT_DOUBLE_EQ(t.AsDateTime(QStringLiteral("LastUpdate")), -1.0);
    EXPECT_EQ(t.Lines(QStringLiteral("AllGroups")), (QStringList{QStringLiteral("alt.one"), QStringLiteral("alt.two")}));
    // SetLines stores each line followed by CRLF, so the two groups become
    // "alt.one\r\nalt.two\r\n".
    EXPECT_EQ(t.AsBytes(QStringLiteral("AllGroups")), QByteArray("alt.one\r\nalt.two\r\n"));
    t.Edit();
    t.SetValue(QStringLiteral("NNTPPort"), 563);
    t.Post();
    ASSERT_TRUE(t.FindKey({first}));
    EXPECT_EQ(t.AsInteger(QStringLiteral("NNTPPort")), 563);
    // Delete moves the cursor to the following row, here the one with ID first + 1.
    t.Delete();
    EXPECT_FALSE(t.Eof()); // the next row is current
    EXPECT_EQ(t.Id(), first + 1);
    EXPECT_FALSE(t.FindKey({first}));
    // Autoincrement IDs are never reused.
    t.Append();
    t.SetValue(QStringLiteral("NNTP"), QStringLiteral("c.example"));
    t.Post();
    // The deleted ID first is not handed out again, so the third row gets first + 2.
    EXPECT_EQ(t.Id(), first + 2);
}

TEST_F(StoreTest, IndexSeekNearestRangeAndIdFilter)
{
    // One prepared insert is reused. Each row is bound, executed, then Reset before the next. The
    // rows get IDs 1 to 5 in list order, and the 5000000000 value needs more than 32 bits.
    Query ins(QStringLiteral("newsgroups"),
              QStringLiteral("insert into newsgroups (ServerID, GroupName, LastMessage) values (:S, :G, :L)"));
    const struct { int server; const char *group; qint64 last; } rows[] = {
        {2, "comp.lang.c", 5000000000LL}, {1, "alt.test", -1}, {1, "Comp.Os", 7}, {1, "comp.arch", 3}, {2, "alt.x", 1}};
    for (const auto &r : rows) {
        ins.Bind(QStringLiteral(":S"), r.server);
        ins.Bind(QStringLiteral(":G"), QString::fromLatin1(r.group));
        ins.Bind(QStringLiteral(":L"), r.last);
        ins.Exec();
        ins.Reset();
    }
    // Opened on NNTPIndex, whose keys are ServerID then GroupName.
    Table t(QStringLiteral("newsgroups"), QStringLiteral("NNTPIndex"));
    // Exact key, case-insensitive on the group name.
    ASSERT_TRUE(t.FindKey({1, QStringLiteral("comp.os")}));
    EXPECT_EQ(t.AsString(QStringLiteral("GroupName")), u"Comp.Os");
    EXPECT_FALSE(t.FindKey({1, QStringLiteral("comp.lang.c")}));
    // Nearest key, then index order onwards.
    ASSERT_TRUE(t.FindNearest({1, QStringLiteral("b")}));
    QStringList order;
    for (; !t.Eof(); t.Next())
        order << t.AsString(QStringLiteral("GroupName"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("comp.arch"), QStringLiteral("Comp.Os"), QStringLiteral("alt.x"),
                                  QStringLiteral("comp.lang.c")}));
    // 64-bit values survive.
    ASSERT_TRUE(t.FindKey({2, QStringLiteral("COMP.LANG.C")}));
    EXPECT_EQ(t.AsInteger(QStringLiteral("LastMessage")), 5000000000LL);
    // Range over the index prefix with an ID filter.
    t.SetRange({1});
    t.SetFilterIdAbove(2);
    t.First();
    order.clear();
    for (; !t.Eof(); t.Next())
        order << t.AsString(QStringLiteral("GroupName"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("comp.arch"), QStringLiteral("Comp.Os")}));
}

TEST_F(StoreTest, GroupLookupsUseTheGroupIndex)
{
    // The plan's detail column must name GroupIndex, showing that a lookup by GroupID goes through
    // that index rather than a table scan.
    Query plan(QStringLiteral("newsmessages"),
               QStringLiteral("explain query plan select ID from newsmessages where GroupID = :G order by ID"));
    plan.Bind(QStringLiteral(":G"), 1);
    QString detail;
    while (plan.Next())
        detail += plan.AsString(QStringLiteral("detail")) + u'\n';
    EXPECT_TRUE(detail.contains(u"GroupIndex")) << detail.toStdString();
}

TEST_F(StoreTest, UniqueIndexRefusesDuplicatesIgnoringCase)
{
    Query ins(QStringLiteral("newsgroups"), QStringLiteral("insert into newsgroups (ServerID, GroupName) values (:S, :G)"));
    // Parameter names are given here without the leading colon that other tests use.
    ins.Bind(QStringLiteral("S"), 1);
    ins.Bind(QStringLiteral("G"), QStringLiteral("alt.Test"));
    ins.Exec();
    ins.Reset();
    // Only G is rebound. The insert must fail because the unique index compares group names
    // without regard to case.
    ins.Bind(QStringLiteral("G"), QStringLiteral("ALT.test"));
    EXPECT_THROW(ins.Exec(), StoreError);
}

TEST_F(StoreTest, BoundParametersCarryHostileTextVerbatim)
{
    // The quote and statement separator in this text must be stored as plain text when bound, so
    // servers is never touched.
    const QString evil = QStringLiteral("x'); drop table servers; --");
    Query ins(QStringLiteral("blockedsenders"), QStringLiteral("insert into blockedsenders (Sender) values (:Sender)"));
    ins.Bind(QStringLiteral(":Sender"), evil);
    ins.Exec();
    Query sel(QStringLiteral("blockedsenders"), QStringLiteral("select Sender from blockedsenders where Sender = :Sender"));
    sel.Bind(QStringLiteral(":Sender"), evil);
    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.AsString(0), evil);
    // Binding a name the statement does not contain throws rather than being ignored.
    EXPECT_THROW(sel.Bind(QStringLiteral(":Missing"), 1), StoreError);
}

TEST_F(StoreTest, TransactionRollsBackUnlessCommitted)
{
    {
        // Leaving scope without Commit rolls the insert back, so only 'kept' survives.
        Transaction tx(QStringLiteral("work"));
        Query(QStringLiteral("work"), QStringLiteral("insert into work (Subject) values ('lost')")).Exec();
    }
    {
        Transaction tx(QStringLiteral("work"));
        Query(QStringLiteral("work"), QStringLiteral("insert into work (Subject) values ('kept')")).Exec();
        tx.Commit();
    }
    Query q(QStringLiteral("work"), QStringLiteral("select Subject from work"));
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.AsString(0), u"kept");
    EXPECT_FALSE(q.Next());
}

TEST_F(StoreTest, ReadTransactionHoldsOneSnapshotAndStaysOutOfOpenTransactions)
{
    const QString table = QStringLiteral("work");
    auto count = [&] { return Query(table, QStringLiteral("select count(*) from work")).Scalar(); };
    auto insertOnOtherThread = [&] {
        QThread *t = QThread::create(
            [&] { Query(table, QStringLiteral("insert into work (Subject) values ('other')")).Exec(); });
        t->start();
        // Waiting before delete ensures the insert has finished before the count is taken again.
        t->wait();
        delete t;
    };
    {
        ReadTransaction snapshot(table);
        EXPECT_EQ(count(), 0);
        insertOnOtherThread();
        // The count stays at 0 until the ReadTransaction ends. Afterwards the other thread's row
        // shows, giving 1.
        EXPECT_EQ(count(), 0); // still the snapshot
    }
    EXPECT_EQ(count(), 1);
    {
        // Inside a write transaction it neither begins nor ends anything.
        Transaction tx(table);
        {
            // Nested inside the write transaction, the 'mine' insert is committed by tx.Commit,
            // which brings the count to 2.
            ReadTransaction inner(table);
            Query(table, QStringLiteral("insert into work (Subject) values ('mine')")).Exec();
        }
        tx.Commit();
    }
    EXPECT_EQ(count(), 2);
    // Nothing is left open: a new write transaction can begin.
    EXPECT_NO_THROW(Transaction(table).Commit());
}

TEST_F(StoreTest, BulkInsertWritesEveryRowInOrderWithItsOwnId)
{
    const QString table = QStringLiteral("work");
    Query(table, QStringLiteral("insert into work (Subject) values ('before')")).Exec();
    QStringList subjects;
    for (int i = 0; i < 10; ++i) // two full statements of four and two single rows
        subjects << QStringLiteral("row %1").arg(i);
    // The UTF-8 copies outlive Write. SQLITE_STATIC binds by pointer without copying, so the bytes
    // must stay valid until each statement runs.
    QList<QByteArray> utf8;
    for (const QString &subject : subjects)
        utf8 << subject.toUtf8();
    QList<qsizetype> order;
    QList<qint64> ids;
    {
        Transaction tx(table);
        BulkInsert insert(table, "insert into work (MessageID, Subject) values ", 2, 4);
        // Each row binds two parameters starting at the index passed as first, so row r uses first
        // and first + 1.
        insert.Write(
            subjects.size(),
            [&](sqlite3_stmt *stmt, int first, qsizetype row) {
                sqlite3_bind_int64(stmt, first, row);
                sqlite3_bind_text(stmt, first + 1, utf8[row].constData(), int(utf8[row].size()), SQLITE_STATIC);
            },
            [&](qsizetype row, qint64 id) {
                order << row;
                ids << id;
            });
        tx.Commit();
    }
    ASSERT_EQ(ids.size(), subjects.size());
    for (qsizetype row = 0; row < subjects.size(); ++row) {
        EXPECT_EQ(order[row], row);
        Query q(table, QStringLiteral("select MessageID, Subject from work where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), ids[row]);
        ASSERT_TRUE(q.Next());
        EXPECT_EQ(q.AsInteger(0), row);
        EXPECT_EQ(q.AsString(1), subjects[row]);
    }
    // 11 is the 'before' row plus the ten bulk rows.
    EXPECT_EQ(Query(table, QStringLiteral("select count(*) from work")).Scalar(), 11);
}

TEST_F(StoreTest, BulkInsertReportsARefusedRow)
{
    const QString table = QStringLiteral("FoundMessages"); // GroupID may not be empty
    Transaction tx(table);
    BulkInsert insert(table, "insert into FoundMessages (GroupID, MessageID) values ", 2, 4);
    // Row 1 binds null to GroupID. The whole Write must throw StoreError instead of skipping that
    // row.
    EXPECT_THROW(insert.Write(3,
                              [](sqlite3_stmt *stmt, int first, qsizetype row) {
                                  if (row == 1)
                                      sqlite3_bind_null(stmt, first);
                                  else
                                      sqlite3_bind_int64(stmt, first, 7);
                                  sqlite3_bind_int64(stmt, first + 1, row);
                              }),
                 StoreError);
}

TEST_F(StoreTest, TextColumnsKeepTextsThatLookLikeNumbers)
{
    // Each text would change if it were stored as a number: "0123" loses its leading zero, "12.50"
    // its trailing zero, " 7" its space, and "1e5" its form.
    const QStringList texts = {QStringLiteral("1e5"), QStringLiteral("0123"), QStringLiteral(" 7"), QStringLiteral("12.50")};
    Table t(QStringLiteral("newsmessages"));
    for (const QString &subject : texts) {
        t.Append();
        t.SetValue(QStringLiteral("GroupID"), 1);
        t.SetValue(QStringLiteral("Subject"), subject);
        t.SetValue(QStringLiteral("References"), subject);
        t.Post();
        EXPECT_EQ(t.AsString(QStringLiteral("Subject")), subject);
        EXPECT_EQ(t.AsString(QStringLiteral("References")), subject);
    }
    Table f(QStringLiteral("folders"));
    f.Append();
    f.SetValue(QStringLiteral("FolderName"), QStringLiteral("007"));
    f.Post();
    EXPECT_EQ(f.AsString(QStringLiteral("FolderName")), u"007");
}

TEST_F(StoreTest, BytesStayBytes)
{
    // The explicit length keeps the embedded zero byte, which a plain C-string constructor would
    // stop at.
    const QByteArray raw("Subject: caf\xe9\r\n\r\nbody \x00\xff\r\n", 24);
    Table t(QStringLiteral("newsmessages"));
    t.Append();
    t.SetValue(QStringLiteral("GroupID"), 1);
    t.SetValue(QStringLiteral("Body"), raw);
    t.Post();
    ASSERT_TRUE(t.FindKey({t.Id()}));
    EXPECT_EQ(t.AsBytes(QStringLiteral("Body")), raw);
}

TEST_F(StoreTest, TextWrittenAsRawBytesReadsBackUnchanged)
{
    // Downloads bind article text as it came, which need not be UTF-8.
    const QByteArray raw("Subject: caf\xe9\r\n\r\n=ybegin \xff\xfe\r\n");
    Table t(QStringLiteral("newsmessages"));
    t.Append();
    t.SetValue(QStringLiteral("GroupID"), 1);
    t.Post();
    const qint64 id = t.Id();
    // Writes through the raw connection with sqlite3_bind_text, bypassing Table. This mimics how
    // downloaded article text is bound.
    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "update newsmessages set Body = ? where ID = ?", -1, &st, nullptr), SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the bytes before raw could change.
    sqlite3_bind_text(st, 1, raw.constData(), int(raw.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, id);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select Body from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.AsBytes(0), raw);
}

TEST_F(StoreTest, EachThreadHasItsOwnConnections)
{
    Query(QStringLiteral("work"), QStringLiteral("insert into work (Subject) values ('main')")).Exec();
    qint64 seen = -1;
    QString error;
    QThread *t = QThread::create([&] {
        // seen and error are written on the worker. The THandOverOnExit guard and the
        // HandOverAcquire call after wait pair up around that handover.
        const THandOverOnExit ended(&seen);
        try {
            Query(QStringLiteral("work"), QStringLiteral("insert into work (Subject) values ('worker')")).Exec();
            seen = Query(QStringLiteral("work"), QStringLiteral("select count(*) from work")).Scalar();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    });
    t->start();
    t->wait();
    HandOverAcquire(&seen);
    delete t;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The worker opens its own connection. It sees the main thread's committed row plus its own,
    // so both counts are 2.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Query(QStringLiteral("work"), QStringLiteral("select count(*) from work")).Scalar(), 2);
}

TEST_F(StoreTest, CheckpointLeavesEveryRowInTheTableFile)
{
    Query(QStringLiteral("blockedsenders"), QStringLiteral("insert into blockedsenders (Sender) values ('spam@example.com')")).Exec();
    // After the checkpoint the row must be in the .adt file itself. A copy made without its -wal
    // file, opened read-only, still shows it.
    Store::Checkpoint(QStringLiteral("blockedsenders"));
    const QString path = Store::TableFilePath(QStringLiteral("blockedsenders"));
    const QString copy = root->root() + QStringLiteral("copy.adt");
    ASSERT_TRUE(QFile::copy(path, copy));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from blockedsenders", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(StoreCheck, BadShortcutLineIsSkippedAndLaterTablesStillCreated)
{
    test::TempRoot root;
    // "not,a,line" is not numeric and "2,1" has only two fields. Both are skipped, so only
    // ActionIDs 1 and 3 are imported and table creation goes on.
    root.writeProgramFile(QStringLiteral("shortcuts.dat"), "1,1,10\nnot,a,line\n2,1\n3,1,30\n");
    TDM dm;
    Query sc(QStringLiteral("shortcuts"), QStringLiteral("select ActionID from shortcuts order by ID"));
    QList<qint64> ids;
    while (sc.Next())
        ids << sc.AsInteger(0);
    EXPECT_EQ(ids, (QList<qint64>{1, 3}));
    EXPECT_TRUE(Store::TableExists(QStringLiteral("work")));
}

TEST(StoreCheck, MissingShortcutsFileLeavesTheTableEmpty)
{
    test::TempRoot root;
    TDM dm;
    // With no shortcuts file the table is created empty, and later tables such as documents still
    // exist.
    EXPECT_EQ(Query(QStringLiteral("shortcuts"), QStringLiteral("select count(*) from shortcuts")).Scalar(), 0);
    EXPECT_TRUE(Store::TableExists(QStringLiteral("documents")));
}

TEST(StoreCheck, CreationIsLogged)
{
    test::TempRoot root;
    // With DEBUG on the command line, the creation messages are expected in vantor.log in the home
    // directory. The log is closed before it is read.
    SetCommandLineParameters({QStringLiteral("DEBUG")});
    OpenLogFile();
    {
        TDM dm;
    }
    CloseLogFile();
    // Parameters are cleared so that later tests do not run with DEBUG set.
    SetCommandLineParameters({});
    const QString log = QString::fromUtf8(test::ReadFile(CreateHomeDir() + QStringLiteral("vantor.log")));
    for (const char *line : {"Checking for tables", "Servers table not found - creating", "MyThreads table not found - creating",
                             "Blocked Senders table not found - creating", "Work table not found - creating",
                             "Finished checking for tables"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
}
