#pragma once
// The objects the main window is given besides the container: what the settings page and its
// account and credits tabs need of it. Made once in main (and by the window's tests), owned by
// the container.

#include "app/Settings/Account/AccountTabServices.h"
#include "app/Settings/SettingsHooks.h"
#include "app/Shell/AppContainer.h"

namespace kelvara {

/// The General tab's language and update hooks over the shell's language rules and the
/// container's updater.
SettingsHooks* makeSettingsHooks(AppContainer& container);

/// The account and credits tabs' view of the container, kept in step with its signed-in flag.
AccountTabServices* makeAccountTabServices(AppContainer& container);

}  // namespace kelvara
