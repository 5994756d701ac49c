#pragma once

#include <QString>

namespace vantor {

// ROT-13: every ASCII letter moved 13 places in its alphabet, everything else
// unchanged. Scrambling and unscrambling are the same operation; both names
// stay because the editor and the message window offer them as two commands.
class TRot13 {
public:
    explicit TRot13(QString text) : m_text(std::move(text)) {}
    QString Scramble() const;
    QString Unscramble() const { return Scramble(); }

private:
    QString m_text;
};

} // namespace vantor
