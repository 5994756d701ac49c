/*
 * Turns Internet date headers into UTC seconds, and UTC seconds into local date-time values. The
 * parser splits the text into tokens and classifies each one by its first character: a sign starts
 * a numeric zone, a colon marks the time, digits give the day and then the year, and letters give
 * the month, a day name or a zone name. Missing parts make it fail. The converter floors the
 * instant to a quarter hour, takes that quarter's local offset from a per-thread cache filled
 * through the C library, and splits the shifted seconds into whole days and a fraction.
 */
#include "model/internet_date.h"

#include <QDateTime>
#include <array>
#include <ctime>
#include <limits>
#include <mutex>

namespace vantor {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// 1970-01-01 is day 25569 of the stored date-time values.
constexpr qint64 kUnixEpochDay = 25569;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Compares without letter case on the token's side only, so word must already be lower case.
bool sameWord(QByteArrayView token, const char *word, qsizetype length)
{
    if (token.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (lower(token[i]) != word[i])
            return false;
    }
    return true;
}

// Month 1-12 from the token's first three letters, so "March" and "Mar." both give 3; 0 when
// nothing matches.
int monthOf(QByteArrayView token)
{
    if (token.size() < 3)
        return 0;
    static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int m = 0; m < 12; ++m) {
        if (sameWord(token.first(3), names[m], 3))
            return m + 1;
    }
    return 0;
}

// Offset in minutes of a named zone; nullopt when the word is no zone name.
std::optional<int> namedZone(QByteArrayView token)
{
    struct Zone {
        const char *name;
        int minutes;
    };
    static const Zone zones[] = {{"ut", 0},       {"utc", 0},      {"gmt", 0},      {"z", 0},
                                 {"est", -300},   {"edt", -240},   {"cst", -360},   {"cdt", -300},
                                 {"mst", -420},   {"mdt", -360},   {"pst", -480},   {"pdt", -420},
                                 {"bst", 60},     {"cet", 60},     {"cest", 120},   {"met", 60},
                                 {"mest", 120},   {"eet", 120},    {"eest", 180},   {"wet", 0},
                                 {"west", 60},    {"ist", 330},    {"jst", 540},    {"aest", 600},
                                 {"aedt", 660}};
    for (const Zone &z : zones) {
        if (sameWord(token, z.name, qsizetype(qstrlen(z.name))))
            return z.minutes;
    }
    // Military single letters: their signs were defined the wrong way round in
    // RFC 822, so RFC 5322 says to read them as UTC.
    if (token.size() == 1 && isAlpha(token[0]))
        return 0;
    return std::nullopt;
}

// Like monthOf, only the first three letters are compared.
bool isDayName(QByteArrayView token)
{
    static const char *const names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    if (token.size() < 3)
        return false;
    for (const char *n : names) {
        if (sameWord(token.first(3), n, 3))
            return true;
    }
    return false;
}

// Days from 1970-01-01 to a Gregorian date, counting years from March so the leap day falls last.
// For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
// 719468 = 0.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// month must be 1-12; February is a leap month by the Gregorian rule.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

// "HH:MM" or "HH:MM:SS"; false when the token is not a time.
bool parseTime(QByteArrayView token, int &h, int &m, int &s)
{
    int parts[3] = {0, 0, 0};
    int count = 0;
    int digits = 0;
    // Each part takes at most two digits, and there are at most three parts. "09:05" gives 9, 5,
    // 0, while "9:" or ":05" fails on its empty part.
    for (char c : token) {
        if (isDigit(c)) {
            if (++digits > 2)
                return false;
            parts[count] = parts[count] * 10 + (c - '0');
        } else if (c == ':') {
            if (digits == 0 || ++count > 2)
                return false;
            digits = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || count < 1)
        return false;
    h = parts[0];
    m = parts[1];
    s = count == 2 ? parts[2] : 0;
    // A second of 60 passes, for a leap second.
    return h <= 23 && m <= 59 && s <= 60;
}

} // namespace

std::optional<qint64> ParseInternetDate(QByteArrayView text)
{
    int day = -1, month = 0, hour = -1, minute = 0, second = 0;
    qint64 year = -1;
    int zoneMinutes = 0;
    bool zoneSeen = false;
    int yearDigits = 0;

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char c = text[i];
        // Blanks, commas and line breaks only separate tokens.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '(')
            break; // a trailing comment, usually the zone's name once more
        qsizetype j = i + 1;
        // A sign token runs over its digits only, so "+0100(CET)" splits before the comment.
        if (c == '+' || c == '-') {
            while (j < n && isDigit(text[j]))
                ++j;
        } else {
            while (j < n && text[j] != ' ' && text[j] != '\t' && text[j] != ',' && text[j] != '(')
                ++j;
        }
        const QByteArrayView token = text.sliced(i, j - i);
        i = j;

        if ((token[0] == '+' || token[0] == '-') && token.size() > 1) {
            // Only the first zone counts. The token here is a sign and four digits, e.g. "-0530"
            // gives -(5*60+30) = -330 minutes.
            if (zoneSeen || token.size() != 5)
                continue;
            const int hh = (token[1] - '0') * 10 + (token[2] - '0');
            const int mm = (token[3] - '0') * 10 + (token[4] - '0');
            if (mm > 59)
                continue;
            zoneMinutes = (token[0] == '-' ? -1 : 1) * (hh * 60 + mm);
            zoneSeen = true;
            continue;
        }
        if (token.contains(':')) {
            // Only the first readable time is kept. A failed one resets hour so that a later token
            // can still be taken.
            if (hour < 0 && !parseTime(token, hour, minute, second))
                hour = -1;
            continue;
        }
        if (isDigit(token[0])) {
            bool allDigits = true;
            for (char d : token)
                allDigits = allDigits && isDigit(d);
            if (!allDigits || token.size() > 4)
                continue;
            int value = 0;
            for (char d : token)
                value = value * 10 + (d - '0');
            // The first number of one or two digits is the day and the next number is the year. A
            // four-digit number met first becomes the year, so "2024 5 Mar" also reads.
            if (day < 0 && token.size() <= 2) {
                day = value;
            } else if (year < 0) {
                year = value;
                yearDigits = int(token.size());
            }
            continue;
        }
        if (isAlpha(token[0])) {
            if (month == 0) {
                if (const int m = monthOf(token)) {
                    month = m;
                    continue;
                }
            }
            // A day name is skipped only before the day; otherwise the word may still be read as a
            // zone.
            if (isDayName(token) && day < 0)
                continue;
            if (!zoneSeen) {
                if (const auto z = namedZone(token)) {
                    zoneMinutes = *z;
                    zoneSeen = true;
                }
            }
        }
    }

    if (day < 1 || month == 0 || year < 0 || hour < 0)
        return std::nullopt;
    // Two-digit years pivot at 50 ("24" is 2024, "97" is 1997), and three-digit years count from
    // 1900 ("124" is 2024).
    if (yearDigits <= 2)
        year += year < 50 ? 2000 : 1900;
    else if (yearDigits == 3)
        year += 1900;
    if (year < 1601 || day > daysInMonth(int(year), month))
        return std::nullopt;
    // A leap second is folded into the second before it.
    if (second == 60)
        second = 59;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    // Subtracting the zone turns local time into UTC: 1 Jan 1970 01:00 +0100 gives 0 + 3600 - 3600
    // = 0.
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second - qint64(zoneMinutes) * 60;
}

namespace {

qint64 localOffsetSeconds(qint64 utcSeconds)
{
    static std::once_flag zoneRead;
    // The zone settings are read once per process, before the first localtime_r.
    std::call_once(zoneRead, [] { tzset(); });
    const time_t t = time_t(utcSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return 0;
    // tm_gmtoff is the offset east of UTC in seconds; 0 when the time cannot be converted.
    return qint64(local.tm_gmtoff);
}

} // namespace

double UtcSecondsToLocalDateTime(qint64 utcSeconds)
{
    // Offsets change at most on quarter hours; one slot per quarter hour.
    struct Slot {
        qint64 quarter = std::numeric_limits<qint64>::min();
        qint64 offset = 0;
    };
    thread_local std::array<Slot, 4096> cache;
    // Floor division, so -1 second falls in quarter -1, not in quarter 0.
    const qint64 quarter = utcSeconds >= 0 ? utcSeconds / 900 : (utcSeconds - 899) / 900;
    // There are 4096 slots, indexed by the low bits of the quarter. A slot holding another quarter
    // is refilled with the offset at the start of this quarter.
    Slot &slot = cache[size_t(quarter & 4095)];
    if (slot.quarter != quarter) {
        slot.quarter = quarter;
        slot.offset = localOffsetSeconds(quarter * 900);
    }
    const qint64 local = utcSeconds + slot.offset;
    // Floor again. With an offset of 3600, UTC 0 gives local 3600, whole day 0 and fraction 1/24,
    // so the result is about 25569.0417.
    const qint64 wholeDays = (local >= 0 ? local / kSecondsPerDay : (local - kSecondsPerDay + 1) / kSecondsPerDay);
    const double fraction = double(local - wholeDays * kSecondsPerDay) / double(kSecondsPerDay);
    const double days = double(wholeDays + kUnixEpochDay);
    // Before the epoch the fraction still counts forward from midnight.
    return days < 0 ? days - fraction : days + fraction;
}

double NowAsDateTime()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Whole seconds go through the cache; the milliseconds are added as a fraction of a day.
    const double whole = UtcSecondsToLocalDateTime(ms / 1000);
    return whole + double(ms % 1000) / 86400000.0;
}

} // namespace vantor
