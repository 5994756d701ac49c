/*
 * Pure text rules for starting a follow-up, sharing only three limits: the subject prefix, the
 * quote cut at the last signature separator, the attribution and starting text, the References
 * value, the groups to answer, and the quoting test. Header lookups go line by line through
 * SplitLines and take values as they stand.
 */
#include "content/reply_rules.h"

#include "content/article_lines.h"

namespace vantor {

namespace {

constexpr qsizetype kMaxReferences = 500;
constexpr int kQuotedLinesAllowed = 10;
constexpr int kQuotedPercentAllowed = 74;

QString trimmed(const QString &text)
{
    return TrimmedLine(QStringView(text)).toString();
}

} // namespace

QString ReplySubject(const QString &displaySubject)
{
    // Only the first three characters are compared: "re: x" and "RE:x" stay as they are, "Reply"
    // gets the prefix.
    if (displaySubject.left(3).toUpper() == QStringLiteral("RE:"))
        return displaySubject;
    return QStringLiteral("Re: ") + displaySubject;
}

QStringList QuoteBody(const QStringList &bodyLines)
{
    QStringList lines = bodyLines;
    // Only the last separator counts: a "--" quoted inside the body stays.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (TrimmedLine(QStringView(lines.at(i))) == u"--") {
            // The separator and every line after it go; with no such line the whole body is
            // quoted.
            lines.resize(i);
            break;
        }
    }
    for (QString &line : lines)
        line.prepend(u'>');
    return lines;
}

QString Attribution(const QString &pattern, const QString &date, const QString &sender)
{
    QString text = pattern;
    text.replace(QStringLiteral("%%DATE%%"), date);
    text.replace(QStringLiteral("%%SENDER%%"), sender);
    return text;
}

TReplyText ReplyText(const QString &attribution, const QStringList &quoted, bool topPost)
{
    QStringList lines{attribution};
    lines += quoted;
    if (topPost) {
        // Two empty lines before the attribution, so the joined text starts with "\n\n", leaving
        // room above the quote.
        lines.prepend(QString());
        lines.prepend(QString());
    } else {
        lines.append(QString());
    }
    return {lines.join(u'\n'), topPost};
}

QString ReplyReferences(const QStringList &parentReferences, const QString &parentMessageId)
{
    if (parentMessageId.isEmpty())
        return {};
    QString text;
    for (const QString &entry : parentReferences)
        text += u' ' + entry;
    // Example: entries "<a@x>" and "<b@y>" with ID "<c@z>" give "<a@x> <b@y> <c@z>"; each pass
    // below cuts up to the first ">" and trims, and a text without ">" ends the loop as it is.
    text = trimmed(text) + u' ' + parentMessageId;
    // Oldest first: dropping from the left keeps the parent, which is last.
    while (text.size() > kMaxReferences) {
        const qsizetype end = text.indexOf(u'>');
        if (end < 0)
            break;
        text = trimmed(text.mid(end + 1));
    }
    return trimmed(text);
}

QString FollowupGroups(const QString &headerText, const QString &fallback)
{
    QString groups = fallback;
    for (const QStringView line : SplitLines(QStringView(headerText))) {
        // Any line whose first 11 characters read followup-to matches; the value starts at offset
        // 13, past "Followup-To: ", and a later match replaces an earlier one.
        if (line.left(11).compare(u"followup-to", Qt::CaseInsensitive) == 0)
            groups = line.mid(13).toString();
    }
    return groups;
}

QString NewsgroupsLine(const QString &displayHeaderBlock)
{
    for (const QStringView line : SplitLines(QStringView(displayHeaderBlock))) {
        if (line.startsWith(u"newsgroups:", Qt::CaseInsensitive))
            return line.mid(12).toString();
    }
    return {};
}

bool ExcessiveQuoting(const QStringList &displayLines)
{
    qint64 quoted = 0;
    for (const QString &line : displayLines) {
        if (line.startsWith(u'>'))
            ++quoted;
    }
    // Ten quoted lines or fewer are never excessive. Example: 15 of 20 gives 1500 / 20 = 75, above
    // 74, so true; 11 of 15 gives 73, so false.
    if (quoted <= kQuotedLinesAllowed)
        return false;
    // The share in whole percent, as quoted / (all / 100) truncated.
    return quoted * 100 / displayLines.size() > kQuotedPercentAllowed;
}

QStringList TextLines(const QString &text)
{
    QStringList lines;
    for (const QStringView line : SplitLines(QStringView(text)))
        lines.append(line.toString());
    return lines;
}

} // namespace vantor
