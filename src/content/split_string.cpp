/*
 * Wraps each line into pieces of at most width characters, width below 1 counting as 1: an empty
 * line stays one empty line, a piece with no blank in its first width characters is cut hard, and
 * otherwise words are gathered with their trailing blanks. Example, width 10: "aaa bbbbb ccc"
 * gives "aaa " and "bbbbb ccc".
 */
#include "content/split_string.h"

namespace vantor {

TSplitString::TSplitString(const QStringList &lines, int width)
{
    const qsizetype w = width < 1 ? 1 : width;
    for (const QString &line : lines) {
        if (line.isEmpty()) {
            m_lines.append(QString());
            continue;
        }
        QStringView rest(line);
        while (!rest.isEmpty()) {
            // Look no further than one output line: a long line without blanks
            // must not make every step scan the rest of it.
            const qsizetype blank = rest.left(w).indexOf(u' ');
            if (blank < 0 || blank >= w) {
                m_lines.append(rest.left(w).toString());
                rest = rest.mid(std::min(w, rest.size()));
                continue;
            }
            QString out = rest.left(blank + 1).toString();
            rest = rest.mid(blank + 1);
            for (;;) {
                const qsizetype next = rest.left(w).indexOf(u' ');
                if (next < 0) {
                    if (out.size() + rest.size() <= w) {
                        out += rest;
                        rest = QStringView();
                    }
                    break;
                }
                // The >= keeps a line from reaching width with a word plus its blank: in the
                // example 4 + 6 = 10 breaks.
                if (out.size() + next + 1 >= w)
                    break;
                out += rest.left(next + 1);
                rest = rest.mid(next + 1);
            }
            m_lines.append(out);
        }
    }
}

} // namespace vantor
