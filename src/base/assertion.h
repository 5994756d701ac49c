#pragma once

#include <QString>
#include <stdexcept>

namespace vantor {

// A programming fault named by a fixed text ("Cannot delete a NULL server").
// Callers do not catch these; tests assert on text().
class AssertionFailure : public std::logic_error {
public:
    AssertionFailure(const QString &text, const char *file, int line);
    const QString &text() const { return m_text; }
    const char *file() const { return m_file; }
    int line() const { return m_line; }

private:
    QString m_text;
    const char *m_file;
    int m_line;
};

[[noreturn]] void assertionFailed(const QString &text, const char *file, int line);

} // namespace vantor

#define VANTOR_FAIL(text) ::vantor::assertionFailed((text), __FILE__, __LINE__)
