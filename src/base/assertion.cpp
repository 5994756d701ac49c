/*
 * Builds and throws the exception that names a programming fault, together with the source file
 * and line it came from.
 */
#include "base/assertion.h"

namespace vantor {

AssertionFailure::AssertionFailure(const QString &text, const char *file, int line)
    : std::logic_error(QStringLiteral("%1 (%2, line %3)").arg(text, QString::fromUtf8(file)).arg(line).toStdString()),
      m_text(text), m_file(file), m_line(line)
{
}

void assertionFailed(const QString &text, const char *file, int line)
{
    throw AssertionFailure(text, file, line);
}

} // namespace vantor
