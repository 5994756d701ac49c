#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace vantor {

// Seconds since 1970-01-01 00:00 UTC of an Internet (RFC 5322) date text:
// "[Day,] DD Mon YYYY HH:MM[:SS] [zone] [(comment)]". The parser is lenient
// the way Usenet needs it: two- and three-digit years, a missing zone (taken
// as UTC), named zones (UT, GMT, EST ... and military letters), a missing day
// name, extra blanks. nullopt when no date can be read from the text.
std::optional<qint64> ParseInternetDate(QByteArrayView text);

// A UTC instant as a stored date-time value in local time (days since 30
// December 1899, time of day as the fraction). The local offset is looked up
// once per hour of UTC time and remembered, so converting a million dates
// costs a few thousand zone lookups. Safe from any thread.
double UtcSecondsToLocalDateTime(qint64 utcSeconds);

// The current local time as a date-time value.
double NowAsDateTime();

} // namespace vantor
