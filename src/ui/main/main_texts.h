#pragma once

#include <QList>
#include <QString>

namespace vantor {

// The main window's message texts (section Main of lang.ini) with their
// English defaults.
struct TLangDefault {
    const char *key;
    const char *text;
};
const QList<TLangDefault> &MainMessageDefaults();

// Reads every message text of the main window once (the window's creation
// does this); MainText then answers from memory.
void LoadMainTexts();
// The loaded text of a key of the table above (loads them when needed).
QString MainText(const char *key);

} // namespace vantor
