/*
 * Reads a message's stored row through Query and builds its display body with TArticle, falling
 * back from RawMessage to Body.
 */
#include "model/message_text.h"

#include "store/database.h"

namespace vantor {

QString StoredBodyText(qint64 messageId, const TDisplayOptions &options)
{
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("select Downloaded, RawMessage, Body, Subject, \"From\" from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), messageId);
    // No row, or a Downloaded value of 0, gives an empty string.
    if (!q.Next() || q.AsInteger(0) == 0)
        return QString();
    // Long articles live only in RawMessage; short ones may have only Body.
    QByteArray raw = q.AsBytes(1);
    if (raw.isEmpty())
        raw = q.AsBytes(2);
    if (raw.isEmpty())
        return QString();
    TArticle article(std::move(raw), options);
    article.SetHeaderFieldBytes(q.AsBytes(3), q.AsBytes(4));
    return article.BodyText();
}

} // namespace vantor
