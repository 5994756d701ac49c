#pragma once

#include <QDateTime>
#include <QString>

namespace vantor {

// Timestamp columns hold days since 30 December 1899 with the time of day as
// the fraction, in local time.
double ToDateTimeValue(const QDateTime &dt);
QDateTime FromDateTimeValue(double value);

// Locale short date, a blank, locale long time; computed once.
QString DateTimeDisplayFormat();

} // namespace vantor
