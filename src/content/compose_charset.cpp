/*
 * Picks an outgoing charset by trial. The text is encoded into each of ISO-8859-1 to ISO-8859-10
 * and decoded back, and LostCharacters counts how far that round trip differs from the original
 * code points. Any nonzero minimum gives UTF-8. Ties at zero are settled by ICU's detector in
 * DetectAmong.
 */
#include "content/compose_charset.h"

#include "content/charset.h"

#include <QList>
#include <unicode/ucsdet.h>

namespace vantor {

namespace {

// Adds the difference in length to the number of positions where the round-tripped code point
// differs. A character the charset lacks comes back as another one and counts once.
qsizetype LostCharacters(const QString &text, const QList<uint> &original, int charset)
{
    const QString back = ToUnicode(FromUnicode(text, charset), charset);
    const QList<uint> round = back.toUcs4();
    qsizetype lost = std::abs(round.size() - original.size());
    const qsizetype n = std::min(round.size(), original.size());
    for (qsizetype i = 0; i < n; ++i)
        if (round.at(i) != original.at(i))
            ++lost;
    return lost;
}

bool IsAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

// ICU's verdict among the candidates for the text written in the first one.
int DetectAmong(const QString &text, const QList<int> &candidates)
{
    // DetectAmong is called only when every candidate loses nothing, so encoding in the first one
    // alone is enough.
    const QByteArray bytes = FromUnicode(text, candidates.first());
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return candidates.first();
    int result = candidates.first();
    ucsdet_setText(detector, bytes.constData(), int32_t(std::min<qsizetype>(bytes.size(), INT32_MAX)), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = U_SUCCESS(status) ? ucsdet_detectAll(detector, &count, &status) : nullptr;
    if (U_SUCCESS(status) && matches) {
        // ICU orders the matches by confidence, so the first one that names a candidate wins. If
        // none does, the first candidate is kept.
        for (int32_t i = 0; i < count; ++i) {
            UErrorCode nameStatus = U_ZERO_ERROR;
            const char *name = ucsdet_getName(matches[i], &nameStatus);
            if (U_FAILURE(nameStatus) || !name)
                continue;
            const int id = CharsetFromName(QByteArrayView(name));
            if (candidates.contains(id)) {
                result = id;
                break;
            }
        }
    }
    ucsdet_close(detector);
    return result;
}

} // namespace

int BestFitCharset(const QString &text)
{
    if (text.isEmpty() || IsAscii(text))
        return CharsetISO8859_1;
    const QList<uint> original = text.toUcs4();
    qsizetype best = -1;
    QList<int> candidates;
    // Ids 0 to 9 are ISO-8859-1 to ISO-8859-10. For example, if only ids 1 and 3 lose nothing, the
    // loop ends with best 0 and candidates {1, 3}.
    for (int id = CharsetISO8859_1; id <= CharsetISO8859_10; ++id) {
        const qsizetype lost = LostCharacters(text, original, id);
        if (best < 0 || lost < best) {
            best = lost;
            candidates = {id};
        } else if (lost == best) {
            candidates.append(id);
        }
    }
    if (best > 0)
        return CharsetUTF8;
    return candidates.size() == 1 ? candidates.first() : DetectAmong(text, candidates);
}

} // namespace vantor
