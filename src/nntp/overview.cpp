/*
 * Parses one TAB-separated overview line into a TOverviewRow whose text fields are views into the
 * caller's bytes, so the line must outlive the row. Two local helpers turn a trimmed field into an
 * integer and report failure when the field is empty or not a number.
 */
#include "nntp/overview.h"

namespace vantor {

namespace {

bool toInt64(QByteArrayView text, qint64 &value)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

bool toInt32(QByteArrayView text, qint32 &value)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

qint64 SplitOverviewLine(QByteArrayView line, TOverviewRow &row, QString *error)
{
    // The row is reset first, so a line whose first field is not a number leaves only the defaults
    // behind.
    row = TOverviewRow();
    const qsizetype firstTab = line.indexOf('\t');
    qint64 number = -1;
    if (firstTab < 0 || !toInt64(line.first(firstTab), number)) {
        if (error) {
            // The quoted token is cut to 64 characters, so a long line cannot flood the error
            // text.
            const QByteArrayView token = firstTab < 0 ? QByteArrayView() : line.first(firstTab).trimmed();
            *error = QStringLiteral("EConvertError : '%1' is not a valid integer value")
                         .arg(QString::fromLatin1(token.first(qMin<qsizetype>(token.size(), 64))));
        }
        return -1;
    }
    row.articleNumber = number;
    qsizetype pos = firstTab + 1;
    bool exhausted = false;
    // The fields are filled in order, and the loop stops at the first one not followed by a TAB.
    // For example, "12\tHi\tme" gives subject "Hi", while from, date, message-id and references
    // stay empty and lines stays 1.
    QByteArrayView *fields[] = {&row.subject, &row.from, &row.date, &row.messageId, &row.references};
    for (QByteArrayView *field : fields) {
        if (exhausted)
            break;
        const qsizetype tab = line.indexOf('\t', pos);
        if (tab < 0) {
            exhausted = true;
            break;
        }
        *field = line.sliced(pos, tab - pos);
        pos = tab + 1;
    }
    if (!exhausted) {
        // Field 7, the byte count, is not kept.
        const qsizetype tab = line.indexOf('\t', pos);
        if (tab < 0)
            exhausted = true;
        else
            pos = tab + 1;
    }
    if (!exhausted) {
        const qsizetype tab = line.indexOf('\t', pos);
        qint32 lines = 1;
        // The lines field is taken up to the next TAB, or else as the rest of the line.
        // "…\t3000\t42\tXref" and "…\t3000\t42" both give 42, and a non-number keeps 1.
        if (tab >= 0 && toInt32(line.sliced(pos, tab - pos), lines))
            row.lines = lines;
        else if (toInt32(line.sliced(pos), lines))
            row.lines = lines;
    }
    return number;
}

} // namespace vantor
