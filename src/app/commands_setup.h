#pragma once

#include <QString>

namespace vantor {

// The first run: what the store must hold before the main window may open,
// and what the first-run wizard writes when it is finished.

// True when the store holds no identity: the first-run wizard must run.
bool FirstRunNeeded();

// Sets the three toolbar layouts (main, viewer, editor) back to their
// defaults and writes them, so a first run starts from the designed bars.
// Throws SettingsError.
void ResetToolbarLayouts();

// The BodyDownload value for the kind of connection: with broadband,
// selecting a header fetches its body (2); on a dial-up line bodies are
// marked and fetched in a batch (0).
int BodyDownloadForConnection(bool broadband);

// Finishing the wizard: the identity "Default" with the name and address as
// typed (not trimmed), marked default, and BodyDownload for the connection.
// Throws StoreError or SettingsError.
void CompleteFirstRun(const QString &displayName, const QString &email, bool broadband);

} // namespace vantor
