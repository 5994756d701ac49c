/*
 * Copies the stored text and moves each ASCII letter 13 places within its case, wrapping past z:
 * "n" becomes "a", "N" becomes "A".
 */
#include "content/rot13.h"

namespace vantor {

QString TRot13::Scramble() const
{
    QString out = m_text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u'a' + (u - u'a' + 13) % 26));
        else if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u'A' + (u - u'A' + 13) % 26));
    }
    return out;
}

} // namespace vantor
