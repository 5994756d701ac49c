#pragma once

#include "base/setting_font.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vantor {

// The look of the display page: the four font groups and the background.
// The caller fills it from the user's settings; the initial values are the
// program's own look (what an empty settings file gives).
struct TDisplayStyle {
    SettingFont Hyperlink{QStringLiteral("Tahoma"), 8, 16711680, false, false, true, false};
    SettingFont Body{QStringLiteral("Tahoma"), 8, 0, false, false, false, false};
    SettingFont Headers{QStringLiteral("Tahoma"), 8, 32768, false, false, false, false};
    SettingFont Signature{QStringLiteral("Tahoma"), 8, 8421504, false, false, false, false};
    int BackgroundColour = 16777215;

    bool operator==(const TDisplayStyle &) const = default;
};

// Builds the HTML page a message is shown in (preview, message window, "Save
// as HTML"). Fill it, ask for the page once (GetHTML changes Body, Header and
// Signature on the way), then drop it.
class TTextToHTML {
public:
    TTextToHTML() = default;

    QString Body;
    QString Header;
    QString Signature;
    bool FormatText = true;          // split off the signature, escape header and signature, add links
    bool ShowAttachmentIcon = false; // the paperclip link that starts binary decoding
    bool BodyIsHTML = false;         // the body is HTML already and is not escaped
    QStringList Images;              // image files shown below the signature

    void SetHeader(const QString &text) { Header = text; }
    void SetBody(const QString &text) { Body = text; }
    void SetImages(const QStringList &paths) { Images = paths; }
    // The style to use; without one the page has the program's own look.
    void SetStyle(const TDisplayStyle &style) { m_style = style; }

    QString GetHTML();

    // Bodies longer than this (after escaping) get no links: the expressions
    // are too slow on huge texts.
    static constexpr qsizetype LinkLimit = 80000;

private:
    TDisplayStyle m_style;
};

// The six replacements that make plain text safe to show: "<", ">", LF
// (dropped), CR ("<BR>"), TAB and pairs of blanks. "&" is left alone.
QString EscapeDisplayText(const QString &text);

// Every match of the expression wrapped in a link to itself.
QString AddLinks(const QString &text, const QRegularExpression &expression);
const QRegularExpression &UrlExpression();
const QRegularExpression &EmailExpression();

// One rule of the page's style sheet, e.g. StyleRule("a { font-family:", " font-size:", font).
QString StyleRule(const QString &start, const QString &sizePrefix, const SettingFont &font);

} // namespace vantor
