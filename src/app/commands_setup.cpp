/*
 * Decides whether the first-run wizard must run (no identity in the store) and writes what the
 * wizard produces: an identity named "Default", marked default, plus the BodyDownload setting for
 * the chosen connection. It can also put the three toolbar layouts back to their defaults.
 */
#include "app/commands_setup.h"

#include "model/identities.h"
#include "store/settings.h"

namespace vantor {

bool FirstRunNeeded()
{
    const TIdentities identities;
    return identities.Count() == 0;
}

void ResetToolbarLayouts()
{
    TSettings &s = Settings();
    // All three are set before any is written, in the order the start-up uses.
    SettingsList *lists[] = {&s.MainToolbar(), &s.ViewToolbar(), &s.EditToolbar()};
    for (SettingsList *list : lists)
        list->Reset();
    for (const SettingsList *list : lists)
        list->Save();
}

int BodyDownloadForConnection(bool broadband)
{
    return broadband ? 2 : 0;
}

void CompleteFirstRun(const QString &displayName, const QString &email, bool broadband)
{
    TIdentities identities;
    TIdentity *identity = identities.Add(QStringLiteral("Default"));
    identity->SetDisplayName(displayName);
    identity->SetEMail(email);
    identity->SetDefaultID(true);
    Settings().SetBodyDownload(BodyDownloadForConnection(broadband));
}

} // namespace vantor
