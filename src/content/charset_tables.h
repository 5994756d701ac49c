#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantor {

// The two charsets that ICU does not carry. CP895 (Kamenicky) is code page
// 437 with Czech and Slovak letters in 0x80-0xAF; modified UTF-7 is the IMAP
// folder-name form of UTF-7 ("&" opens a shift, "," replaces "/").
QString Cp895ToUnicode(QByteArrayView bytes);
QByteArray UnicodeToCp895(QStringView text);
QString ModifiedUtf7ToUnicode(QByteArrayView bytes);
QByteArray UnicodeToModifiedUtf7(QStringView text);

} // namespace vantor
