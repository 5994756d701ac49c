#pragma once

#include <QString>
#include <optional>

namespace vantor {

// Texts from lang.ini in the program folder, read once on first use. A missing
// file, section or key yields the default.
QString LangString(const QString &section, const QString &key, const QString &defaultText);
// The raw value when present (TranslateForm needs to tell a missing key from an empty one).
std::optional<QString> LangValue(const QString &section, const QString &key);

// Every occurrence of placeholder (exact letter case) replaced by value.
QString ReplacePlaceholder(const QString &text, const QString &placeholder, const QString &value);

// Backslash-r and backslash-n become CR and LF (labels and memos).
QString UnescapeLangText(const QString &text);

// Tests: read this file instead (empty path: the program folder's) on the next lookup.
void ResetLanguageFile(const QString &path = QString());

} // namespace vantor
