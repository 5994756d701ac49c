#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace vantor {

// The value of a hex digit (either letter case), -1 for any other byte.
int HexDigitValue(char c);

// Quoted-printable (RFC 2045), one line at a time. "=" and two hex digits
// (either letter case) give the byte; an "=" that starts no such pair stays as
// it is. A "=" at the very end of the line is a soft line break: it is removed
// and *softBreak is set, telling the caller that the line continues on the
// next one.
QByteArray DecodeQuotedPrintableLine(QByteArrayView line, bool *softBreak = nullptr);

// Lines (without their line breaks) decoded and joined, each hard line end
// written as CR LF; soft line breaks join a line to the next.
QByteArray DecodeQuotedPrintableLines(const QList<QByteArrayView> &lines);

// One line encoded the way outgoing articles need it: every "=" and every byte
// below 32 or of 127 and above becomes "=" and two upper-case hex digits; no
// soft line breaks are added.
QByteArray EncodeQuotedPrintableLine(QByteArrayView line);

} // namespace vantor
