/*
 * Copies the current display, style and compose choices out of the global settings into plain
 * value structs for the content layer. Each call reads the settings again, so a held result does
 * not follow later changes.
 */
#include "model/content_options.h"

#include "store/settings.h"

namespace vantor {

TDisplayOptions DisplayOptionsFromSettings()
{
    const TSettings &s = Settings();
    TDisplayOptions o;
    o.DisplayEncoding = s.DisplayEncoding();
    o.ViewHTML = s.ViewHTML();
    return o;
}

TDisplayStyle DisplayStyleFromSettings()
{
    const TSettings &s = Settings();
    TDisplayStyle style;
    // Each font is looked up by its role name.
    style.Hyperlink = s.Font(QStringLiteral("Hyperlink"));
    style.Body = s.Font(QStringLiteral("Body"));
    style.Headers = s.Font(QStringLiteral("Headers"));
    style.Signature = s.Font(QStringLiteral("Signature"));
    style.BackgroundColour = s.BackgroundColour();
    return style;
}

TComposeSettings ComposeSettingsFromSettings()
{
    const TSettings &s = Settings();
    TComposeSettings c;
    c.DefaultEncoding = s.DefaultEncoding();
    c.AttachmentType = s.AttachmentType();
    c.SplitAttachments = s.SplitAttachments();
    c.SplitSize = s.SplitSize();
    c.ZeroPartAttachment = s.ZeroPartAttachment();
    return c;
}

} // namespace vantor
