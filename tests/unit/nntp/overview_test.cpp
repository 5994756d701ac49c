/*
 * Checks SplitOverviewLine, which splits one tab-separated overview line into a TOverviewRow:
 * article number, subject, from, date, message ID, references and line count. A table of cases
 * pins the return value, every field and whether an error text is set, for short lines, blanks
 * around the number, 64-bit numbers and unusable line counts. A second test shows that long fields
 * and fields holding NUL bytes come back whole.
 */
#include "nntp/overview.h"

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// A number of -1 means the whole line is rejected and all text fields stay empty. A missing or
// unusable line count is expected as 1.
struct OverviewCase {
    const char *name;
    QByteArray line;
    qint64 number;
    QByteArray subject, from, date, messageId, references;
    qint32 lines;
};

TEST(Overview, SplitsFields)
{
    const OverviewCase cases[] = {
        {"full", "123\tHello\tA <a@b>\tMon, 1 Jan 2024 10:00:00 +0000\t<1@x>\t<0@x>\t1234\t42", 123, "Hello",
         "A <a@b>", "Mon, 1 Jan 2024 10:00:00 +0000", "<1@x>", "<0@x>", 42},
        {"xref after lines", "7\tS\tF\tD\t<m>\t\t99\t17\tXref: host a.b:7", 7, "S", "F", "D", "<m>", "", 17},
        {"empty lines field", "8\tS\tF\tD\t<m>\t\t99\t", 8, "S", "F", "D", "<m>", "", 1},
        {"empty lines with xref", "8\tS\tF\tD\t<m>\t\t99\t\tXref: h a:8", 8, "S", "F", "D", "<m>", "", 1},
        {"ends after subject", "9\tOnly subject", 9, "", "", "", "", "", 1},
        {"ends after message id", "10\tS\tF\tD\t<m>", 10, "S", "F", "D", "", "", 1},
        {"blanks around number", "  11 \tS\tF\tD\t<m>\tR\t5\t3", 11, "S", "F", "D", "<m>", "R", 3},
        {"64-bit number", "9000000000123\tS\tF\tD\t<m>\tR\t5\t3", Q_INT64_C(9000000000123), "S", "F", "D", "<m>", "R", 3},
        {"absurd line count", "12\tS\tF\tD\t<m>\tR\t5\t99999999999999999", 12, "S", "F", "D", "<m>", "R", 1},
        {"text line count", "13\tS\tF\tD\t<m>\tR\t5\tmany", 13, "S", "F", "D", "<m>", "R", 1},
        {"not a number", "abc\tS\tF\tD\t<m>\tR\t5\t3", -1, "", "", "", "", "", 1},
        {"empty number", "\tS\tF", -1, "", "", "", "", "", 1},
        {"no tab", "12345", -1, "", "", "", "", "", 1},
        {"empty", "", -1, "", "", "", "", "", 1},
    };
    for (const OverviewCase &c : cases) {
        TOverviewRow row;
        QString error;
        // The return value must equal the row's article number, so callers can test the return
        // alone.
        EXPECT_EQ(SplitOverviewLine(c.line, row, &error), c.number) << c.name;
        EXPECT_EQ(row.articleNumber, c.number) << c.name;
        EXPECT_EQ(row.subject.toByteArray(), c.subject) << c.name;
        EXPECT_EQ(row.from.toByteArray(), c.from) << c.name;
        EXPECT_EQ(row.date.toByteArray(), c.date) << c.name;
        EXPECT_EQ(row.messageId.toByteArray(), c.messageId) << c.name;
        EXPECT_EQ(row.references.toByteArray(), c.references) << c.name;
        EXPECT_EQ(row.lines, c.lines) << c.name;
        // The error text is set exactly when the line is rejected.
        EXPECT_EQ(error.isEmpty(), c.number != -1) << c.name;
    }
}

TEST(Overview, LongAndBinaryFieldsAreKeptWhole)
{
    const QByteArray subject(10 * 1024, 's');
    // Built with an explicit length of 3, so the NUL byte is kept. A plain literal would end at
    // the NUL.
    QByteArray withNul("a\0b", 3);
    const QByteArray line = "5\t" + subject + "\t" + withNul + "\tD\t<m>\t\t1\t2";
    TOverviewRow row;
    // The two-argument call shows that the error pointer may be left out.
    EXPECT_EQ(SplitOverviewLine(line, row), 5);
    EXPECT_EQ(row.subject.size(), subject.size());
    EXPECT_EQ(row.from.toByteArray(), withNul);
    EXPECT_EQ(row.lines, 2);
}

} // namespace
} // namespace vantor::test
