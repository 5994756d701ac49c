#pragma once

#include <QString>
#include <QStringList>

namespace vantor {

// The text rules of the message editor: what a follow-up starts with, which
// groups it goes to, and what counts as too much quoting. Pure functions over
// texts, so the editor's window and the core share one copy of each.

// Trimming, wherever the editor names it, is TrimmedLine: blanks and
// control characters go at both ends.

// "Re: " in front of the subject unless its first three characters already
// read "RE:" in any letter case.
QString ReplySubject(const QString &displaySubject);

// The body lines of the article being answered, cut at its signature (the
// last line that is "--" once trimmed, and everything after it) and each
// line prefixed with ">" (no blank: a quote of a quote reads ">>").
QStringList QuoteBody(const QStringList &bodyLines);

// The attribution template with every %%DATE%% and %%SENDER%% filled in.
QString Attribution(const QString &pattern, const QString &date, const QString &sender);

// The starting text of a follow-up: the attribution line above the quote,
// with the room to write either above it (top posting: two empty lines
// first, caret at the start) or below it (one empty line after, caret at
// the end).
struct TReplyText {
    QString text;
    bool caretAtStart = false;
};
TReplyText ReplyText(const QString &attribution, const QStringList &quoted, bool topPost);

// The References of a follow-up: the parent's entries (oldest first) and its
// Message-ID, the oldest dropped one by one while the whole passes 500
// characters. Empty when there is no parent ID.
QString ReplyReferences(const QStringList &parentReferences, const QString &parentMessageId);

// The groups a follow-up goes to: the value of the last Followup-To line
// among the article's header lines (any letter case, taken as it stands),
// else the fallback.
QString FollowupGroups(const QString &headerText, const QString &fallback);

// The value of the "Newsgroups: " line of an article's display header block;
// empty when it has none.
QString NewsgroupsLine(const QString &displayHeaderBlock);

// True when more than 10 of the lines begin with ">" and they make more than
// 74 percent (truncated) of all lines. The lines are those the reader sees,
// so a wrapped line counts once per display line.
bool ExcessiveQuoting(const QStringList &displayLines);

// The lines of an edited text, as the user ended them (CR LF, LF or CR; a
// break at the very end adds no empty line).
QStringList TextLines(const QString &text);

} // namespace vantor
