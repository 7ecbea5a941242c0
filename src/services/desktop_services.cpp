/*
 * Assembles the bundle of platform services, once with the Linux implementations and once with
 * fakes. In both cases the bundle ends up owning each service. The fake version also keeps a plain
 * pointer of the concrete type to each one, since the bundle's own members expose just the
 * interfaces.
 */
#include "services/desktop_services.h"

#include "services/device_modules.h"
#include "services/fakes.h"
#include "services/ini_preference_store.h"
#include "services/keychain_credential_store.h"

namespace ServicesFactory {
DesktopServices makeLinux(std::unique_ptr<FileDialogs> fileDialogs, std::unique_ptr<LinkOpener> links,
                          const QString& preferencesFile)
{
    DesktopServices out;
    out.credentials = std::make_unique<KeychainCredentialStore>();
    out.preferences = std::make_unique<IniPreferenceStore>(
        preferencesFile.isEmpty() ? IniPreferenceStore::defaultFilePath() : preferencesFile);
    out.browser.notifier = std::make_unique<DBusDesktopNotifier>();
    // The sound and the position come from modules loaded on first use.
    out.browser.alarm = DeviceModules::alarmPlayer();
    out.browser.position = DeviceModules::positionSource();
    // The caller gives up ownership here; a null argument stays null in the bundle.
    out.browser.fileDialogs = std::move(fileDialogs);
    out.browser.links = std::move(links);
    out.installer = std::make_unique<LinuxInstaller>();
    // Constructing it already subscribes to the portal and sends the first read, on the session
    // bus by default.
    out.colorScheme = std::make_unique<PortalColorScheme>();
    return out;
}

FakeDesktopServices makeFakes()
{
    FakeDesktopServices out;
    auto credentials = std::make_unique<MemoryCredentialStore>();
    auto preferences = std::make_unique<MemoryPreferenceStore>();
    auto notifier = std::make_unique<FakeDesktopNotifier>();
    auto alarm = std::make_unique<FakeAlarmPlayer>();
    auto position = std::make_unique<FakePositionSource>();
    auto fileDialogs = std::make_unique<FakeFileDialogs>();
    auto links = std::make_unique<FakeLinkOpener>();
    // The plain pointers must be taken before the moves below: a moved-from unique_ptr is null,
    // and get() would then give the test a null pointer.
    out.credentials = credentials.get();
    out.preferences = preferences.get();
    out.notifier = notifier.get();
    out.alarm = alarm.get();
    out.position = position.get();
    out.fileDialogs = fileDialogs.get();
    out.links = links.get();
    out.services.credentials = std::move(credentials);
    out.services.preferences = std::move(preferences);
    out.services.browser.notifier = std::move(notifier);
    out.services.browser.alarm = std::move(alarm);
    out.services.browser.position = std::move(position);
    out.services.browser.fileDialogs = std::move(fileDialogs);
    out.services.browser.links = std::move(links);
    auto installer = std::make_unique<FakeInstaller>();
    out.installer = installer.get();
    out.services.installer = std::move(installer);
    auto scheme = std::make_unique<FakeColorScheme>();
    out.colorScheme = scheme.get();
    out.services.colorScheme = std::move(scheme);
    // Returning the bundle moves at most the owning pointers, not the objects, so the plain
    // pointers stay valid for as long as `services` keeps those objects.
    return out;
}
}  // namespace ServicesFactory
