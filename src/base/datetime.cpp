#include "base/datetime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace vantor {

namespace {
const QDate kEpoch(1899, 12, 30);
}

double ToDateTimeValue(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    const double days = double(kEpoch.daysTo(local.date()));
    const double frac = double(local.time().msecsSinceStartOfDay()) / 86400000.0;
    // Before the epoch the fraction still counts forward from midnight, as the
    // stored format has it (-1.25 is 29 Dec 1899 06:00).
    return days < 0 ? days - frac : days + frac;
}

QDateTime FromDateTimeValue(double value)
{
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    const QDate date = kEpoch.addDays(qint64(whole));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(std::llround(frac * 86400000.0)) % 86400000);
    return QDateTime(date, time);
}

QString DateTimeDisplayFormat()
{
    static const QString format = [] {
        const QLocale locale;
        QString time = locale.timeFormat(QLocale::LongFormat);
        // The list shows local times; the zone name would only add noise.
        time.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
        return locale.dateFormat(QLocale::ShortFormat) + u' ' + time.trimmed();
    }();
    return format;
}

} // namespace vantor
