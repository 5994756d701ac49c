/*
 * Checks that the content layer's option structs are built from the settings as expected:
 * untouched settings give exactly the structs' initial values, and changed settings are copied
 * field by field. The second test then passes the resulting style through TTextToHTML to see the
 * body font and the background colour reach the generated page.
 */
#include "model/content_options.h"

#include "content/article_view.h"
#include "store/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// The content layer's own initial values stand in wherever nobody read the
// settings; they must be what an untouched settings file gives.
TEST(ContentOptions, InitialValuesAreTheSettingsDefaults)
{
    test::TempRoot root;
    root.home();
    // The structs are compared whole, so any field whose initial value differs from its settings
    // default fails here.
    EXPECT_TRUE(DisplayOptionsFromSettings() == TDisplayOptions());
    EXPECT_TRUE(DisplayStyleFromSettings() == TDisplayStyle());
    EXPECT_TRUE(ComposeSettingsFromSettings() == TComposeSettings());
}

TEST(ContentOptions, FilledFromTheSettings)
{
    test::TempRoot root;
    root.home();
    TSettings &s = Settings();
    s.SetDisplayEncoding(27);
    s.SetViewHTML(false);
    s.SetDefaultEncoding(12);
    s.SetAttachmentType(3);
    s.SetSplitAttachments(true);
    s.SetSplitSize(250);
    s.SetZeroPartAttachment(true);
    // A font setting holds a name, a size, a colour and four flags; only equality with what
    // DisplayStyleFromSettings returns is checked.
    const SettingFont signature{QStringLiteral("Noto Sans"), 9, 0x00102030, false, true, false, true};
    s.SetFont(QStringLiteral("Signature"), signature);
    s.SetBodyFontName(QStringLiteral("Courier New"));
    s.SetBodyFontSize(12);
    s.SetBodyFontBold(true);
    s.SetBackgroundColour(0x00112233);

    const TDisplayOptions display = DisplayOptionsFromSettings();
    EXPECT_EQ(display.DisplayEncoding, 27);
    EXPECT_FALSE(display.ViewHTML);

    const TComposeSettings compose = ComposeSettingsFromSettings();
    EXPECT_EQ(compose.DefaultEncoding, 12);
    EXPECT_EQ(compose.AttachmentType, 3);
    EXPECT_TRUE(compose.SplitAttachments);
    EXPECT_EQ(compose.SplitSize, 250);
    EXPECT_TRUE(compose.ZeroPartAttachment);

    const TDisplayStyle style = DisplayStyleFromSettings();
    EXPECT_TRUE(style.Signature == signature);
    // Fonts that were not set keep the style's initial values.
    EXPECT_TRUE(style.Hyperlink == TDisplayStyle().Hyperlink);
    EXPECT_TRUE(style.Headers == TDisplayStyle().Headers);
    EXPECT_EQ(style.BackgroundColour, 0x00112233);

    // The whole road: settings, style, page.
    TTextToHTML page;
    page.SetStyle(style);
    const QString html = page.GetHTML();
    // Name, size and bold come from the body font settings just set; the black colour is not set
    // in this test.
    EXPECT_TRUE(html.contains(QStringLiteral("body { font-family:Courier New; font-style:normal; font-weight:bold; "
                                             "font-size:12pt; color:rgb(0,0,0);text-decoration: none; }")))
        << html.toStdString();
    // The background 0x00112233 appears in the page as 332211, with its bytes in reverse order.
    EXPECT_TRUE(html.contains(QStringLiteral("<BODY bgcolor=332211>")));
}

} // namespace
