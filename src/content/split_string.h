#pragma once

#include <QString>
#include <QStringList>

namespace vantor {

// Word wrap for outgoing article bodies: each input line is wrapped at
// blanks into lines of at most `width` characters; a word longer than the
// width is cut. Blanks that end a word stay at the end of its line.
class TSplitString {
public:
    TSplitString(const QStringList &lines, int width);
    int Count() const { return int(m_lines.size()); }
    const QString &Items(int i) const { return m_lines.at(i); }
    const QStringList &Lines() const { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace vantor
