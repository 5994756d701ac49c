#pragma once

#include <QString>

namespace vantor {

// The charset an outgoing body goes out in when DefaultEncoding is automatic:
// the one of ISO-8859-1 to ISO-8859-10 that carries the text with the fewest
// lost characters. Where several carry it equally well, ICU's charset
// detector, run over the text in the first of them, picks among them; without
// a verdict the lowest wins. Empty or ASCII text gives ISO-8859-1. A text
// that none of the ten carries whole (a euro sign, Greek mixed with Czech,
// Chinese) goes out in UTF-8 rather than losing characters.
int BestFitCharset(const QString &text);

} // namespace vantor
