/*
 * Small file and number helpers, each standing alone: finding a free file name, reading a size,
 * testing for an image extension, working out a percentage and turning a colour value into hex.
 */
#include "base/utils.h"

#include <QFileInfo>

namespace vantor {

QString UniqueFileName(const QString &path, int *next)
{
    const int from = next ? *next : 0;
    if (from == 0 && !QFileInfo::exists(path)) {
        if (next)
            *next = 1;
        return path;
    }
    const QFileInfo info(path);
    // A bare name such as "a.txt" has the path "." and gets no folder prefix, so candidates stay
    // as relative as the input; "./a.txt" starts with '.' and keeps its "./".
    const QString dir = info.path() == u"." && !path.startsWith(u'.') ? QString() : info.path() + u'/';
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // With from at 0 or 1 the search starts at 1, so a taken "a.txt" yields "a1.txt", then
    // "a2.txt".
    for (int n = qMax(from, 1);; ++n) {
        const QString candidate = dir + base + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate)) {
            if (next)
                *next = n + 1;
            return candidate;
        }
    }
}

qint64 FileSizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

bool IsImageFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == u"jpg" || ext == u"gif" || ext == u"bmp" || ext == u"png";
}

int PercentOf(qint64 total, qint64 current)
{
    // Example: total 250 gives 2 per percent, so current 125 gives 62; any total below 100 reports
    // 100, and a current above total goes past 100.
    const qint64 hundredth = total / 100;
    if (hundredth == 0)
        return 100;
    return int(current / hundredth);
}

QString ColourToHex(int colour)
{
    // Red is the lowest byte, so 0x0000FF gives "FF0000" and 0xFF0000 gives "0000FF".
    const int red = colour & 0xFF;
    const int green = (colour >> 8) & 0xFF;
    const int blue = (colour >> 16) & 0xFF;
    return QStringLiteral("%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace vantor
