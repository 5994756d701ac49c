#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantor {

// Charset identifiers. 0 to 28 are the encoding numbers of the settings
// (DefaultEncoding, DisplayEncoding) and of local messages; 29 is internal.
// Names of other charsets that ICU knows (Shift_JIS, Big5 ...) get identifiers
// from CharsetFirstDynamicId on, handed out on first lookup for the life of
// the process; they are never stored.
enum CharsetId : int {
    CharsetISO8859_1 = 0,
    CharsetISO8859_2 = 1,
    CharsetISO8859_3 = 2,
    CharsetISO8859_4 = 3,
    CharsetISO8859_5 = 4,
    CharsetISO8859_6 = 5,
    CharsetISO8859_7 = 6,
    CharsetISO8859_8 = 7,
    CharsetISO8859_9 = 8,
    CharsetISO8859_10 = 9,
    CharsetISO8859_13 = 10,
    CharsetISO8859_14 = 11,
    CharsetISO8859_15 = 12,
    CharsetCP1250 = 13,
    CharsetCP1251 = 14,
    CharsetCP1252 = 15,
    CharsetCP1253 = 16,
    CharsetCP1254 = 17,
    CharsetCP1255 = 18,
    CharsetCP1256 = 19,
    CharsetCP1257 = 20,
    CharsetCP1258 = 21,
    CharsetKOI8R = 22,
    CharsetCP895 = 23,
    CharsetCP852 = 24,
    CharsetUCS2 = 25,
    CharsetUCS4 = 26,
    CharsetUTF8 = 27,
    CharsetUTF7 = 28,
    CharsetModifiedUTF7 = 29,
    CharsetLastSettingId = 28,
    CharsetFirstDynamicId = 100,
};

// Name to identifier, case-insensitive: a name containing "KAMENICKY" or
// "895" is CP895, one containing "MUTF-7" is modified UTF-7, otherwise ICU's
// alias table decides; a name ICU does not know gives ISO-8859-1.
int CharsetFromName(QStringView name);
int CharsetFromName(QByteArrayView name);

// A charset label found in an incoming article (a Content-Type charset, the
// charset of an encoded word or of an RFC 2231 parameter), read as browsers
// and mail readers read it (the WHATWG Encoding Standard): ISO-8859-1,
// US-ASCII and Latin-1 are Windows-1252, GB2312 is GBK, ISO-8859-9 is
// Windows-1254, EUC-KR is Windows-949 and so on; other labels as
// CharsetFromName. Writers label Windows text by the ISO name it extends, so
// reading it the wider way loses nothing and shows their quotes and dashes.
int CharsetFromLabel(QByteArrayView label);

// Identifier to name: "CP-895", "mUTF-7", else the charset's preferred name
// ("ISO-8859-2", "WINDOWS-1250", "KOI8-R", "UTF-8" ...). An identifier that
// was never handed out gives "ISO-8859-1".
QString CharsetName(int id);

// An encoding number from the settings: -1 is automatic (here
// DefaultDisplayCharset), anything outside 0 to 28 counts as ISO-8859-1.
int CharsetFromSetting(int encodingNumber);

// The platform charsets. Everything shown is Unicode on this platform, so both
// are UTF-8; DefaultDisplayCharset writes its choice to the debug log.
int SystemCharset();
int DefaultDisplayCharset();

// Bytes in a charset to Unicode, and back. Bytes that do not form a character
// become U+FFFD; characters the charset lacks become its substitute byte.
QString ToUnicode(QByteArrayView bytes, int charset);
QString ToUnicode(QByteArrayView bytes, QStringView charsetName);
QByteArray FromUnicode(QStringView text, int charset);

// Byte-to-byte conversion between charsets: when the identifier of fromName
// differs from target and the text holds a byte of 0x80 or more or a NUL,
// the converted text; otherwise the text unchanged.
QByteArray ConvertCharset(QByteArrayView text, QStringView fromName, int target);

// Header bytes that carry no charset label (overview lines, stored header
// fields): UTF-8 when they are valid UTF-8, else ISO-8859-1.
QString DecodeUnlabelled(QByteArrayView bytes);

// True for charsets in which ASCII text is itself (needed to decide whether
// raw header bytes can be read in the article's charset).
bool IsAsciiCompatible(int charset);

} // namespace vantor
