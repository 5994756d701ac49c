#pragma once

namespace vantor {

// Pictures come from the desktop's icon theme; where the desktop names none
// (or one without the pictures we use), the Adwaita theme that the scripts
// install fills in.
void UseFallbackIconTheme();

} // namespace vantor
