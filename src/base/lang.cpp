/*
 * Looks up texts in one INI file, loaded lazily into a process-wide document under a mutex so any
 * thread may ask; ResetLanguageFile makes the next lookup reload it.
 */
#include "base/lang.h"

#include "base/ini_file.h"
#include "base/paths.h"

#include <QFile>
#include <QMutex>

namespace vantor {

namespace {
QMutex g_langLock;
bool g_loaded = false;
QString g_overridePath;
IniDocument g_lang;

// The caller holds g_langLock. The flag is set before reading, so a missing or unreadable file
// leaves an empty document and is not retried until a reset.
void ensureLoaded()
{
    if (g_loaded)
        return;
    g_loaded = true;
    const QString path = g_overridePath.isEmpty() ? ProgramDir() + QStringLiteral("lang.ini") : g_overridePath;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        g_lang = IniDocument::parse(f.readAll());
    else
        g_lang = IniDocument();
}
} // namespace

std::optional<QString> LangValue(const QString &section, const QString &key)
{
    QMutexLocker lock(&g_langLock);
    ensureLoaded();
    return g_lang.value(section, key);
}

QString LangString(const QString &section, const QString &key, const QString &defaultText)
{
    return LangValue(section, key).value_or(defaultText);
}

QString ReplacePlaceholder(const QString &text, const QString &placeholder, const QString &value)
{
    QString out = text;
    return out.replace(placeholder, value, Qt::CaseSensitive);
}

// Other backslash pairs, such as a backslash followed by t, and a trailing backslash pass through
// unchanged.
QString UnescapeLangText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            if (text[i + 1] == u'r') { out += u'\r'; ++i; continue; }
            if (text[i + 1] == u'n') { out += u'\n'; ++i; continue; }
        }
        out += text[i];
    }
    return out;
}

void ResetLanguageFile(const QString &path)
{
    QMutexLocker lock(&g_langLock);
    g_overridePath = path;
    g_loaded = false;
}

} // namespace vantor
