#pragma once

#include <QByteArrayView>
#include <QString>

namespace vantor {

// The stored columns of one overview line (XOVER), as views into the line.
struct TOverviewRow {
    qint64 articleNumber = -1; // -1 when field 1 is not a number
    QByteArrayView subject;
    QByteArrayView from;
    QByteArrayView date;
    QByteArrayView messageId;
    QByteArrayView references;
    qint32 lines = 1;
};

// Splits a TAB-separated overview line: number, subject, from, date,
// message-id, references, bytes (skipped), lines; later fields are ignored.
// A text field not followed by a TAB reads as empty, and so do the text
// fields after it. Lines: field 8 up to the next TAB, else the rest of the
// line, else 1. Returns the article number; -1 (with the reason in error)
// when field 1 is not a number, and then only the defaults are set.
qint64 SplitOverviewLine(QByteArrayView line, TOverviewRow &row, QString *error = nullptr);

} // namespace vantor
