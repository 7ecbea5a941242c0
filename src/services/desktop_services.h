#pragma once
// Every platform seam of the core in one bundle, made either for this Linux desktop or from
// fakes. AppState takes the bundle in its constructor: the credential and preference stores for
// the session, and `browser` for its BrowserServices.

#include "services/browser_services.h"
#include "services/color_scheme.h"
#include "services/credential_store.h"
#include "services/installer.h"
#include "services/preference_store.h"

#include <memory>

class FakeAlarmPlayer;
class FakeDesktopNotifier;
class FakeFileDialogs;
class FakeInstaller;
class FakeLinkOpener;
class FakePositionSource;

struct DesktopServices {
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<PreferenceStore> preferences;
    BrowserPlatform browser;
    std::unique_ptr<Installer> installer;
    std::unique_ptr<ColorSchemeSource> colorScheme;  // the desktop's light or dark preference
};

// The fakes, with plain pointers to each (owned by `services`) so a test can steer and inspect
// them after handing the bundle over.
struct FakeDesktopServices {
    DesktopServices services;
    MemoryCredentialStore* credentials = nullptr;
    MemoryPreferenceStore* preferences = nullptr;
    FakeDesktopNotifier* notifier = nullptr;
    FakeAlarmPlayer* alarm = nullptr;
    FakePositionSource* position = nullptr;
    FakeFileDialogs* fileDialogs = nullptr;
    FakeLinkOpener* links = nullptr;
    FakeInstaller* installer = nullptr;
    FakeColorScheme* colorScheme = nullptr;
};

namespace ServicesFactory {
// The Linux set: the Secret Service, an INI preference file (IniPreferenceStore::defaultFilePath()
// when preferencesFile is empty), freedesktop notifications on the session bus, and the alarm
// sound and the position through their modules (DeviceModules, loaded on first use). The file
// dialogs and the link opener need QtGui/QtWidgets and come from the user interface.
DesktopServices makeLinux(std::unique_ptr<FileDialogs> fileDialogs, std::unique_ptr<LinkOpener> links,
                          const QString& preferencesFile = {});

FakeDesktopServices makeFakes();
}  // namespace ServicesFactory
