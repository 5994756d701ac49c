#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantor {

// RFC 2047 encoded words ("=?charset?Q?...?=" and "=?charset?B?...?=") in a
// header value. Each word is decoded from its own charset (a charset that is
// not known reads as ISO-8859-1); whitespace between two adjacent words is
// dropped, and the bytes of adjacent words in the same charset are joined
// before conversion so a character split across two words survives. A word
// that does not decode (bad base64, broken syntax) is kept as it stands.
// Words are also recognised when text touches them ("Re:=?...?="), as
// newsreaders commonly write them.
//
// The text form is for values that are Unicode already (stored header
// fields); it returns the input itself when it holds no "=?", which is the
// common case and costs one scan.
QString DecodeHeaderText(QStringView text);
// The same; a value without encoded words comes back as the very same string
// (shared, not copied), which keeps a million cached list subjects small.
QString DecodeHeaderText(const QString &text);
// The byte form is for raw header bytes: text outside encoded words is read in
// the given charset (as unlabelled bytes when that charset is not a superset
// of ASCII).
QString DecodeHeaderBytes(QByteArrayView raw, int charset);

// Q-encoded words of at most 75 characters each, separated by one blank, for
// an outgoing header value in the given charset.
QByteArray EncodeHeaderQ(QStringView text, int charset);

} // namespace vantor
