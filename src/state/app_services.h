#pragma once
// What AppState is given of the desktop: the two stores of the session, the desktop services
// (notifications, alarm sound, files, links, position) and read-aloud. The entry point makes
// the Linux set; tests make one from fakes.

#include "services/browser_services.h"
#include "services/credential_store.h"
#include "services/desktop_services.h"
#include "services/preference_store.h"
#include "services/speech.h"

#include <memory>

struct AppServices {
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<BrowserServices> desktop;
    std::unique_ptr<Speech> speech;
    std::unique_ptr<Installer> installer;            // installs offered updates
    std::unique_ptr<ColorSchemeSource> colorScheme;  // may be null: the palette then decides "system"

    static AppServices from(DesktopServices platform, std::unique_ptr<Speech> speech)
    {
        AppServices s;
        s.credentials = std::move(platform.credentials);
        s.preferences = std::move(platform.preferences);
        s.desktop = std::make_unique<BrowserServices>(std::move(platform.browser));
        s.speech = std::move(speech);
        s.installer = std::move(platform.installer);
        s.colorScheme = std::move(platform.colorScheme);
        return s;
    }
};
