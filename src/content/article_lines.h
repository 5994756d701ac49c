#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace vantor {

// Line handling shared by the article parser and the display page builder.
// A line ends at CR LF, at a lone LF or at a lone CR; a line break at the very
// end of the text adds no empty line. Views point into the caller's text.
QList<QByteArrayView> SplitLines(QByteArrayView text);
QList<QStringView> SplitLines(QStringView text);

// Trimming removes leading and trailing characters of code 32 or less.
QByteArrayView TrimmedLine(QByteArrayView line);
QStringView TrimmedLine(QStringView line);
inline bool IsBlankLine(QByteArrayView line) { return TrimmedLine(line).isEmpty(); }
inline bool IsBlankLine(QStringView line) { return TrimmedLine(line).isEmpty(); }

// Index of the first line after the header block: the block runs up to and
// including the first blank line. 0 when no line is blank (nothing is a header).
qsizetype BodyStartLine(const QList<QByteArrayView> &lines);
// Index of the first blank line, or lines.size() when there is none.
qsizetype HeaderEndLine(const QList<QByteArrayView> &lines);

// lines[from, to) each followed by CR LF.
QByteArray JoinLines(const QList<QByteArrayView> &lines, qsizetype from, qsizetype to);
inline QByteArray JoinLines(const QList<QByteArrayView> &lines) { return JoinLines(lines, 0, lines.size()); }

// ASCII-only letter case helpers: header names and keywords are ASCII, so
// these never allocate.
bool StartsWithNoCase(QByteArrayView text, QByteArrayView prefix);
qsizetype IndexOfNoCase(QByteArrayView text, QByteArrayView needle, qsizetype from = 0);
inline bool ContainsNoCase(QByteArrayView text, QByteArrayView needle) { return IndexOfNoCase(text, needle) >= 0; }

// True when the text holds a byte of 0x80 or more or a NUL byte, the bytes
// that make a charset matter.
bool HasEightBitOrNul(QByteArrayView text);

} // namespace vantor
