#pragma once

#include "content/article.h"
#include "content/build_articles.h"
#include "content/text_to_html.h"

namespace vantor {

// The content layer takes the user's choices as values; these fill them
// from the settings. Read once per page, pass or list of articles, not per
// article.
TDisplayOptions DisplayOptionsFromSettings();
TDisplayStyle DisplayStyleFromSettings();
TComposeSettings ComposeSettingsFromSettings();

} // namespace vantor
