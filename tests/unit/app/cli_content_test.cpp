// The article, show, decode and yenc commands of vantor-cli, run as separate
// processes over a private data root.
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

using test::CliRun;

// Each test gets its own fixture object from gtest, so m_root and the CLI data directory under it
// are new for every test. SetUp leaves one account, news.test, subscribed to alt.test with purging
// off. Every later command reaches that state only through the files under m_data.
class CliContent : public ::testing::Test {
protected:
    // Each step names the account or group that an earlier step set up. An ASSERT failure here
    // ends SetUp, and gtest then skips the test body, so no test runs against a half-built data
    // root.
    void SetUp() override
    {
        // root() is joined with no separator added, here and in path(), so both paths depend on
        // the string that root() returns.
        m_data = m_root.root() + QStringLiteral("cli");
        ASSERT_EQ(cli({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("news.test")}).code, 0);
        ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), QStringLiteral("news.test"),
                       QStringLiteral("alt.test")})
                      .code,
                  0);
        // Old articles stay: the group is not purged when it is loaded.
        ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("set"), QStringLiteral("news.test"),
                       QStringLiteral("alt.test"), QStringLiteral("--purge"), QStringLiteral("0")})
                      .code,
                  0);
    }

    // Every call starts a separate process over m_data. Nothing carries over between calls except
    // what that process writes under the data root.
    CliRun cli(const QStringList &args) { return test::RunCli(m_data, args); }

    // Imports the files into alt.test and returns their new IDs.
    QStringList import(const QStringList &files)
    {
        // The command prints the new IDs on stdout, one per line. SkipEmptyParts drops the empty
        // piece after the last newline, so two imported files give a list of exactly two.
        const CliRun r = cli(QStringList{QStringLiteral("article"), QStringLiteral("import"), QStringLiteral("news.test"),
                                      QStringLiteral("alt.test")}
                          + files);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only compile in
        // functions returning void. On failure the caller still gets the parsed output and checks
        // its size.
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.split(u'\n', Qt::SkipEmptyParts);
    }

    // Builds paths beside the data directory rather than inside it: inputs, output folders, and
    // names the failure cases expect to be missing.
    QString path(const QString &name) const { return m_root.root() + name; }

    test::TempRoot m_root;
    QString m_data;
};

TEST_F(CliContent, ImportedArticleShowsItsHeadersTextAndSections)
{
    // The first file is ISO-8859-2 text and the second is a uuencoded post. The checks below use
    // ids[0] for the text article and ids[1] for the uuencoded one.
    const QStringList ids = import({test::TestDataPath(QStringLiteral("articles/plain-iso8859-2.txt")),
                                    test::TestDataPath(QStringLiteral("articles/uuencoded-post.txt"))});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);

    // The header row came from the article's own headers.
    const CliRun threads = cli({QStringLiteral("threads"), QStringLiteral("news.test"), QStringLiteral("alt.test")});
    ASSERT_EQ(threads.code, 0) << threads.err.toStdString();
    // The ID followed by a tab shows that the row for ids[0] starts a tab-separated field. The
    // subject check shows the ISO-8859-2 header was decoded into Unicode before printing.
    EXPECT_TRUE(threads.out.contains(ids[0] + u'\t')) << threads.out.toStdString();
    EXPECT_TRUE(threads.out.contains(u"Zażółć gęślą test")) << threads.out.toStdString();
    EXPECT_TRUE(threads.out.contains(u"hello.txt (1/1)")) << threads.out.toStdString();

    const CliRun headers = cli({QStringLiteral("show"), ids[0], QStringLiteral("--headers")});
    ASSERT_EQ(headers.code, 0) << headers.err.toStdString();
    EXPECT_TRUE(headers.out.contains(u"Message-ID: <pl1@example.pl>"));
    EXPECT_TRUE(headers.out.contains(u"Newsgroups: pl.test,pl.comp.misc"));
    // The headers view must stop at the blank line that ends the header block.
    EXPECT_FALSE(headers.out.contains(u"Zażółć g")) << "body text leaked into the headers";

    // Plain show and show --text must print the same decoded body, with no header lines.
    for (const QStringList &args : {QStringList{QStringLiteral("show"), ids[0]},
                                    QStringList{QStringLiteral("show"), ids[0], QStringLiteral("--text")}}) {
        const CliRun text = cli(args);
        ASSERT_EQ(text.code, 0) << text.err.toStdString();
        EXPECT_TRUE(text.out.contains(u"Zażółć gęślą jaźń")) << text.out.toStdString();
        EXPECT_FALSE(text.out.contains(u"Message-ID:"));
    }

    // Raw output starts at the article's first stored header line, unlike the other views.
    const CliRun raw = cli({QStringLiteral("show"), ids[0], QStringLiteral("--raw")});
    ASSERT_EQ(raw.code, 0);
    EXPECT_TRUE(raw.out.startsWith(u"Path: news.example.net!not-for-mail"));
    EXPECT_TRUE(raw.out.contains(u"Zażółć gęślą jaźń"));

    // Text, the uuencoded block, text after it.
    const CliRun sections = cli({QStringLiteral("show"), ids[1], QStringLiteral("--sections")});
    ASSERT_EQ(sections.code, 0) << sections.err.toStdString();
    const QStringList rows = sections.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 2) << sections.out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(u"0\t"));
    EXPECT_EQ(rows[1], u"6\t6");

    // The check needs the Polish letters to appear as literal characters in the HTML, not as
    // character references.
    const CliRun html = cli({QStringLiteral("show"), ids[0], QStringLiteral("--html")});
    ASSERT_EQ(html.code, 0);
    EXPECT_TRUE(html.out.contains(u"jaźń"));
}

// Exit code 1 means a well-formed command failed: an unknown ID, a missing file, or a group not
// subscribed. Exit code 2 means the arguments are wrong. No article is imported here, so ID 1 does
// not exist either. "show 1 --raw --text" and "decode 1" still give 2, so argument checks come
// before the lookup.
TEST_F(CliContent, FailuresAndUsage)
{
    struct Case {
        QStringList args;
        int exitCode;
    };
    // Argument faults covered here: a non-numeric ID, two view flags at once, decode without --to,
    // import without files, and yenc decode without the --out that the round-trip test passes.
    // Nothing creates x.yenc, because the encode case before it fails on its missing input.
    const Case cases[] = {
        {{QStringLiteral("show"), QStringLiteral("999")}, 1},
        {{QStringLiteral("decode"), QStringLiteral("999"), QStringLiteral("--to"), path(QStringLiteral("d"))}, 1},
        {{QStringLiteral("show"), QStringLiteral("x")}, 2},
        {{QStringLiteral("show"), QStringLiteral("1"), QStringLiteral("--raw"), QStringLiteral("--text")}, 2},
        {{QStringLiteral("decode"), QStringLiteral("1")}, 2},
        {{QStringLiteral("article"), QStringLiteral("import"), QStringLiteral("news.test"), QStringLiteral("alt.test"),
          path(QStringLiteral("missing.txt"))},
         1},
        {{QStringLiteral("article"), QStringLiteral("import"), QStringLiteral("news.test"), QStringLiteral("alt.none"),
          test::TestDataPath(QStringLiteral("articles/yenc-post.txt"))},
         1},
        {{QStringLiteral("article"), QStringLiteral("import"), QStringLiteral("news.test"), QStringLiteral("alt.test")},
         2},
        {{QStringLiteral("yenc"), QStringLiteral("encode"), path(QStringLiteral("missing.bin")), QStringLiteral("--out"),
          path(QStringLiteral("x.yenc"))},
         1},
        {{QStringLiteral("yenc"), QStringLiteral("decode"), path(QStringLiteral("x.yenc"))}, 2},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(c.args);
        // On failure the message shows the full argument list and the process's stderr.
        EXPECT_EQ(r.code, c.exitCode) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
}

// Decode writes one file into the --to folder, named from the uuencoded block, and prints its
// path. The body holds the same line five times.
TEST_F(CliContent, DecodeWritesTheUuencodedFile)
{
    const QStringList ids = import({test::TestDataPath(QStringLiteral("articles/uuencoded-post.txt"))});
    ASSERT_EQ(ids.size(), 1);
    const QString dir = path(QStringLiteral("out"));
    const CliRun r = cli({QStringLiteral("decode"), ids[0], QStringLiteral("--to"), dir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList written = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), 1) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(written[0]).fileName(), u"hello.txt");
    // Comparing absolute paths accepts any spelling of the folder in the printed path, as long as
    // it resolves to the --to folder.
    EXPECT_EQ(QFileInfo(written[0]).absolutePath(), QDir(dir).absolutePath());
    EXPECT_EQ(test::ReadFile(written[0]), QByteArray("Hello, uuencoded world!\n").repeated(5));
}

// Makes the same bytes for the same size on every call. Each step multiplies and adds in quint32,
// wrapping modulo 2^32, and appends the top eight bits of the state.
QByteArray sampleBytes(int size)
{
    QByteArray data;
    data.reserve(size);
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data.append(char(x >> 24));
    }
    return data;
}

// 10000 bytes go out once as a single file and once split. At --part-size 3000 the split gives
// 3000 + 3000 + 3000 + 1000, which is four parts.
TEST_F(CliContent, YencEncodeDecodeRoundTrips)
{
    const QByteArray data = sampleBytes(10000);
    const QString input = path(QStringLiteral("payload.bin"));
    test::WriteFile(input, data);

    struct Case {
        const char *out;
        QStringList extra;
        int parts;
    };
    const Case cases[] = {
        {"single.yenc", {}, 1},
        {"multi.%03d.yenc", {QStringLiteral("--part-size"), QStringLiteral("3000"), QStringLiteral("--line"),
                             QStringLiteral("64")},
         4},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE tags each failure with the output pattern of the case being run.
        SCOPED_TRACE(c.out);
        const CliRun enc = cli(QStringList{QStringLiteral("yenc"), QStringLiteral("encode"), input, QStringLiteral("--out"),
                                        path(QString::fromLatin1(c.out))}
                            + c.extra);
        ASSERT_EQ(enc.code, 0) << enc.err.toStdString();
        // The encoder prints one path per written part, in part order.
        const QStringList files = enc.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(files.size(), c.parts) << enc.out.toStdString();
        for (const QString &f : files)
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        if (c.parts > 1) {
            // The %03d in the pattern is filled with the part number padded to three digits, so
            // the second printed path ends in multi.002.yenc.
            EXPECT_TRUE(files[1].endsWith(u"multi.002.yenc")) << files[1].toStdString();
        }

        // Parts given out of order still land at their places.
        QStringList reversed(files.rbegin(), files.rend());
        // Takes the name before its first dot, giving single-out and multi-out, so each case
        // decodes into its own folder.
        const QString outDir = path(QString::fromLatin1(c.out).section(u'.', 0, 0) + QStringLiteral("-out"));
        const CliRun dec = cli(QStringList{QStringLiteral("yenc"), QStringLiteral("decode"), QStringLiteral("--out"), outDir}
                            + reversed);
        ASSERT_EQ(dec.code, 0) << dec.err.toStdString();
        const QStringList rows = dec.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), 1) << dec.out.toStdString();
        // Decode prints one tab-separated row per output file. The file name comes from the yEnc
        // data, not from the .yenc part names. The fourth field must equal the 10000 input bytes.
        const QStringList fields = rows[0].split(u'\t');
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(QFileInfo(fields[0]).fileName(), u"payload.bin");
        EXPECT_EQ(fields[1], u"1");
        EXPECT_EQ(fields[2], u"0");
        EXPECT_EQ(fields[3], u"10000");
        EXPECT_EQ(test::ReadFile(outDir + QStringLiteral("/payload.bin")), data);
    }
}

// 5000 bytes at --part-size 2000 give 2000 + 2000 + 1000, which is three parts. The %d pattern
// names them set.1.yenc to set.3.yenc.
TEST_F(CliContent, DecodeJoinsTheBinarySetOfAMessage)
{
    const QByteArray data = sampleBytes(5000);
    const QString input = path(QStringLiteral("set.bin"));
    test::WriteFile(input, data);
    const CliRun enc = cli({QStringLiteral("yenc"), QStringLiteral("encode"), input, QStringLiteral("--out"),
                         path(QStringLiteral("set.%d.yenc")), QStringLiteral("--part-size"), QStringLiteral("2000")});
    ASSERT_EQ(enc.code, 0) << enc.err.toStdString();
    const QStringList parts = enc.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 3);

    // Each part becomes an article; an unrelated article with a similar
    // subject sits in between and must stay out of the set.
    QStringList articles;
    for (int i = 0; i < parts.size(); ++i) {
        // CRLF headers and a blank line make each part a complete article. The Message-IDs differ,
        // and the subject counter is i + 1 of 3.
        const QByteArray head = "From: poster@example.com\r\nNewsgroups: alt.test\r\nMessage-ID: <set"
                                + QByteArray::number(i) + "@example.com>\r\nSubject: \"set.bin\" yEnc ("
                                + QByteArray::number(i + 1) + "/3)\r\n\r\n";
        const QString file = path(QStringLiteral("article%1.txt").arg(i));
        test::WriteFile(file, head + test::ReadFile(parts[i]));
        articles.append(file);
    }
    const QString other = path(QStringLiteral("other.txt"));
    // This article has the same "(2/3)" counter but names other.bin, so only the file name in the
    // subject separates it from the real second part.
    test::WriteFile(other, "From: x@example.com\r\nSubject: \"other.bin\" yEnc (2/3)\r\n\r\nnot a part\r\n");
    // After the insert, the list is part 1, other, part 2, part 3. The import below passes part 3,
    // other, part 2, part 1, so neither storage order nor neighbouring articles match part order.
    articles.insert(1, other);
    const QStringList ids = import({articles[3], articles[1], articles[2], articles[0]});
    ASSERT_EQ(ids.size(), 4);

    const QString dir = path(QStringLiteral("set-out"));
    // Decoding from the first imported ID must still give one file holding all 5000 bytes, with
    // the unrelated article left out.
    const CliRun r = cli({QStringLiteral("decode"), ids[0], QStringLiteral("--to"), dir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList written = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), 1) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(written[0]).fileName(), u"set.bin");
    EXPECT_EQ(test::ReadFile(written[0]), data);
}

} // namespace
