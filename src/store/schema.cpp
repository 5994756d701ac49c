/*
 * Describes every table of the message store as a fixed list of table definitions. Each table
 * names its columns by kind, width and a required flag, and its indexes by column list and flags.
 * buildSchema assembles the list, SchemaTables keeps it in a function-local static for the life of
 * the program, and FindTableDef looks a table up by name without regard to case, returning
 * pointers into that same list.
 */
#include "store/data_module.h"

namespace vantor {

namespace {

// Every table starts with this column: an auto-increment ID with width 0 and the required flag
// set, which primary() indexes.
ColumnDef autoinc() { return {QStringLiteral("ID"), ColumnKind::AutoInc, 0, true}; }
// Only Char columns carry a width, e.g. chr("NNTP", 128, true) gives a required Char column of
// width 128. The other builders leave the remaining fields to ColumnDef's defaults, except
// integer, which can also be marked required.
ColumnDef chr(const char *n, int w, bool req = false) { return {QString::fromLatin1(n), ColumnKind::Char, w, req}; }
ColumnDef memo(const char *n) { return {QString::fromLatin1(n), ColumnKind::Memo}; }
ColumnDef integer(const char *n, bool req = false) { return {QString::fromLatin1(n), ColumnKind::Integer, 0, req}; }
ColumnDef logical(const char *n) { return {QString::fromLatin1(n), ColumnKind::Logical}; }
ColumnDef stamp(const char *n) { return {QString::fromLatin1(n), ColumnKind::Timestamp}; }
ColumnDef blob(const char *n) { return {QString::fromLatin1(n), ColumnKind::Blob}; }

// The primary index of each table is named PrimaryIndex and covers ID alone. Its third field is
// set, which index() always leaves false; the fourth is true and the last false.
IndexDef primary() { return {QStringLiteral("PrimaryIndex"), {QStringLiteral("ID")}, true, true, false}; }
// Column lists are split on a semicolon followed by one space, so "ServerID; GroupName" gives
// ServerID and GroupName, while "ServerID;GroupName" would stay one column name. unique and ci go
// into the last two fields unchanged.
IndexDef index(const char *name, const char *columns, bool unique, bool ci)
{
    return {QString::fromLatin1(name), QString::fromLatin1(columns).split(QStringLiteral("; ")), false, unique, ci};
}

// Table order here is the order SchemaTables gives. Index names repeat between tables
// (MessageIndex in MyThreads and FoundMessages, SecondaryIndex in wordlist and documents,
// FolderIndex in folders and messages), so an index name alone does not tell which table it
// belongs to.
QList<TableDef> buildSchema()
{
    QList<TableDef> t;
    t << TableDef{QStringLiteral("servers"),
                  {autoinc(), chr("NNTP", 128, true), memo("DisplayName"), integer("NNTPLogin"), memo("NNTPUsername"),
                   memo("NNTPPassword"), integer("NNTPPort"), integer("NNTPTimeout"), memo("SMTP"), logical("SMTPLogin"),
                   memo("SMTPUsername"), memo("SMTPPassword"), integer("SMTPPort"), integer("SMTPTimeout"),
                   integer("Identity"), logical("NeverUseQP"), stamp("LastUpdate"), blob("AllGroups"), logical("Secure")},
                  {primary()}};
    t << TableDef{QStringLiteral("newsgroups"),
                  {autoinc(), integer("ServerID", true), chr("GroupName", 128), memo("DisplayName"), integer("LastMessage"),
                   integer("DoPurge"), integer("PurgeDays"), integer("Identity"), blob("Object")},
                  {primary(), index("NNTPIndex", "ServerID; GroupName", true, true)}};
    // GroupIndex pairs GroupID with ID. Since ID alone is already unique, the pair is unique too,
    // which is why the unique flag can be set.
    t << TableDef{QStringLiteral("newsmessages"),
                  {autoinc(), integer("GroupID", true), integer("ServerID"), memo("MessageID"), integer("DownloadMessageID"),
                   memo("Subject"), memo("Date"), memo("From"), integer("Lines"), memo("References"), memo("Body"),
                   memo("Headers"), logical("Read"), logical("Downloaded"), integer("Watch"), integer("Encoding"),
                   memo("HTMLBody"), logical("SavedRaw"), logical("CustomHighlight"), integer("CustomColour"),
                   memo("DecodedAttachments"), blob("RawMessage")},
                  {primary(), index("GroupIndex", "GroupID; ID", true, true)}};
    t << TableDef{QStringLiteral("MyThreads"),
                  {autoinc(), integer("ServerID", true), integer("GroupID", true), integer("MessageID", true)},
                  {primary(), index("MessageIndex", "MessageID; ID", true, true)}};
    t << TableDef{QStringLiteral("FoundMessages"),
                  {autoinc(), integer("GroupID", true), integer("MessageID", true)},
                  {primary(), index("MessageIndex", "MessageID; ID", true, true)}};
    t << TableDef{QStringLiteral("folders"),
                  {autoinc(), chr("FolderName", 128), memo("DisplayName")},
                  {primary(), index("FolderIndex", "FolderName", true, true)}};
    t << TableDef{QStringLiteral("messages"),
                  {autoinc(), integer("MessageID"), integer("FolderID"), memo("Subject"), stamp("Date"), memo("Newsgroups"),
                   memo("Body"), memo("Attachments"), memo("Headers"), memo("Server"), memo("References"),
                   integer("Identity"), memo("CC"), integer("Encoding"), memo("FollowUpTo")},
                  {primary(), index("FolderIndex", "FolderID; ID", true, true)}};
    t << TableDef{QStringLiteral("views"),
                  {autoinc(), integer("GroupID"), memo("Name"), memo("QueryString"), memo("FilterString"),
                   logical("FullThread"), stamp("FromDate"), stamp("ToDate"), logical("FromRegex"), logical("SubjectRegex"),
                   logical("MessageRegex"), logical("DateRange"), logical("UnreadOnly"), logical("WatchedOnly"),
                   logical("BinaryOnly"), logical("DownloadedOnly")},
                  {primary()}};
    t << TableDef{QStringLiteral("filters"),
                  {autoinc(), memo("Name"), memo("QueryString"), memo("FilterString"), logical("FullThread"),
                   stamp("FromDate"), stamp("ToDate"), logical("FromRegex"), logical("SubjectRegex"),
                   logical("MessageRegex"), logical("DateRange"), integer("Priority"), logical("ActionDelete"),
                   logical("ActionIgnore"), logical("ActionMarkRead"), logical("ActionDownload"),
                   logical("ActionMarkDownload"), logical("ActionWatch"), logical("ActionHighlight"),
                   integer("HighlightColour"), integer("Scope"), integer("ServerID"), integer("GroupID")},
                  {primary()}};
    // ReadFromFile and Filename arrive through the upgrade, also on a new table.
    t << TableDef{QStringLiteral("identities"),
                  {autoinc(), memo("Name"), memo("Text"), memo("EMail"), memo("DisplayName"), logical("DefaultID")},
                  {primary()}};
    t << TableDef{QStringLiteral("blockedsenders"), {autoinc(), memo("Sender")}, {primary()}};
    t << TableDef{QStringLiteral("shortcuts"),
                  {autoinc(), integer("ActionID"), integer("FormID"), integer("Shortcut")},
                  {primary()}};
    // wordlist is the only table whose extra indexes are not unique: one document has many words
    // and one word appears in many documents. Word is a Char column capped at 25.
    t << TableDef{QStringLiteral("wordlist"),
                  {autoinc(), integer("Document"), chr("Word", 25), integer("WordCount")},
                  {primary(), index("SecondaryIndex", "Document", false, true),
                   index("TertiaryIndex", "Word", false, true)}};
    // This is the only index() call with the last flag false; it is unique over the three IDs
    // together.
    t << TableDef{QStringLiteral("documents"),
                  {autoinc(), integer("ServerID"), integer("GroupID"), integer("MessageID")},
                  {primary(), index("SecondaryIndex", "ServerID; GroupID; MessageID", true, false)}};
    t << TableDef{QStringLiteral("work"),
                  {autoinc(), integer("ServerID"), integer("GroupID"), integer("MessageID"), memo("Subject"), memo("Body")},
                  {primary()}};
    return t;
}

} // namespace

// Built on the first call; C++ runs the initialisation of a function-local static once even when
// threads race, and every later call returns the same list.
const QList<TableDef> &SchemaTables()
{
    static const QList<TableDef> tables = buildSchema();
    return tables;
}

// Linear search with names compared without regard to case, so "Servers" and "SERVERS" both find
// servers. The first match wins and nullptr means no such table. The returned pointer stays valid
// because it points into the static list.
const TableDef *FindTableDef(const QString &name)
{
    for (const TableDef &t : SchemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace vantor
