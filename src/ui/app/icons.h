#pragma once

namespace vantor {

// Pictures come from the desktop's icon theme; where the desktop names none
// (or one without the pictures we use), the Breeze theme that the scripts
// install fills in. It has full-colour pictures under the freedesktop names
// (Adwaita keeps only symbolic ones) and needs Qt's SVG icon plugin.
void UseFallbackIconTheme();

} // namespace vantor
