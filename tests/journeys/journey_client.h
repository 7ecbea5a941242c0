#pragma once
// The client as main() starts it — the same root window (LumaqApp) on the same Linux desktop
// services (credential store, notifications, alarm sound, position, read-aloud) — pointed at the
// development back end. Only what this machine cannot offer is a fake: the browser (links are
// recorded, and can be made to fail as on a desktop without one) and the file dialogs.
//
//     Journey::Client client;
//     QVERIFY(client.start(server));
//     J_DO(client.signIn(server));        // the sign-in page and the location question, by hand
//     J_DO(client.send("showcase"));      // types into the composer and presses Enter
//     J_DO(client.waitForAnswer());
//
// Each journey class starts its own client; start() also clears what an earlier one left in the
// credential store, so the sign-in page shows.

#include "dev_server.h"
#include "journey.h"

#include "app/lumaq_app.h"

#include <QTemporaryDir>
#include <memory>

class AppState;
class InWindowDialog;
class FakeFileDialogs;
class FakeLinkOpener;

namespace Journey {

class Client {
public:
    Client();
    ~Client();

    // Makes the window at `size` and shows it; false when that failed.
    bool start(DevServer& server, QSize size = {1280, 820});
    // Signs the demo account in through the sign-in page (address, then the one-time code) and
    // answers the location question with a typed city.
    void signIn(DevServer& server);
    // The same from the code step on: the one-time code, then the location question.
    void enterCode(DevServer& server);
    // Types `text` into the composer and sends it with Enter.
    void send(const QString& text);
    // Waits until no reply is live any more and the last answer shows its actions.
    void waitForAnswer();
    // Asks the agent for an appearance ("dark", "light"); its reply carries the appearance action,
    // as the agent sends it, then `answer`. Waits for the reply and for the theme to be in force.
    void askForAppearance(DevServer& server, const QString& appearance, const std::string& answer = "Done.");
    // Starts a new, empty chat with the panel's "New chat".
    void newChat();
    // Presses Escape until no popup menu or dismissible dialog is open.
    void closeEverything();

    // The topmost in-window dialog open now, or null.
    InWindowDialog* openDialog() const;
    // The floating message the window shows now ("" when none).
    QString message() const;

    LumaqApp* window() const { return m_window.get(); }
    // Read only: what the window shows comes from here.
    AppState& state() const;
    FakeLinkOpener* links() const { return m_links; }
    FakeFileDialogs* files() const { return m_files; }

private:
    QTemporaryDir m_home;
    std::unique_ptr<LumaqApp> m_window;
    FakeLinkOpener* m_links = nullptr;
    FakeFileDialogs* m_files = nullptr;
};

}  // namespace Journey
