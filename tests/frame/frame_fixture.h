#pragma once
// The real root window signed in over the development back end, shown offscreen, with the parts
// the frame tests read: the frame, the page stack and the floating-message host.

#include "state_fixture.h"

#include "api/timings.h"
#include "app/lumaq_app.h"
#include "widgets/common/page_stack.h"
#include "screens/shell.h"
#include "widgets/common/floating_message.h"

#include <QTest>

struct SignedInWindow {
    // Signs in, shows the window and waits for the first loads; false when that failed.
    bool open(DevServer& server, QSize size = {1100, 760})
    {
        const auto tokens = server.signInDemo();
        // A place is known, so the frame does not ask for one (a test turns it off to see it ask).
        const auto saved =
            server.request("PATCH", QStringLiteral("/api/settings"),
                           boost::json::parse(R"({"data_controls":{"location":{"enabled":true,"city":"Lisbon"}}})"),
                           StateFixture::tokenText(tokens, "access_token").toUtf8());
        if (saved.status != 200)
            return false;
        StateFixture f(server);
        f.storeSession(tokens);
        alarm = f.alarm;
        links = f.links;
        fileDialogs = f.fileDialogs;
        position = f.position;
        app = std::make_unique<LumaqApp>(std::move(f.state));
        app->resize(size);
        app->show();
        if (!QTest::qWaitForWindowExposed(app.get()))
            return false;
        // The first loads end before a test drives the back end's controls.
        auto& s = app->state();
        if (!QTest::qWaitFor([&] {
                return app->showsFrame() && s.settingsLoaded && s.seenNotificationIds.has_value() && s.phoneLoaded &&
                       s.dashboardsLoaded;
            }))
            return false;
        shell = app->findChild<Shell*>();
        return shell != nullptr;
    }

    AppState& state() { return app->state(); }
    PageStack* stack() { return PageStack::of(shell); }
    FloatingMessageHost* host() { return FloatingMessageHost::of(shell); }

    FakeAlarmPlayer* alarm = nullptr;
    FakeLinkOpener* links = nullptr;  // every address the client handed to the browser
    FakeFileDialogs* fileDialogs = nullptr;
    FakePositionSource* position = nullptr;
    std::unique_ptr<LumaqApp> app;
    Shell* shell = nullptr;
};

// Timings restored at the end of a test that shortens them.
struct TimingsScope {
    Timings saved = Timings::current();
    ~TimingsScope() { Timings::current() = saved; }
};
