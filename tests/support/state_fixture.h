#pragma once
// An AppState on fake desktop seams, talking to the development back end.

#include "await_task.h"
#include "dev_server.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/session_entry.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/common/image_loader.h"

#include <QTest>
#include <qcoro/qcorotask.h>

// What a run of the client leaves on the computer for the next start: the credential store's
// entries and the preference file.
struct LeftOnComputer {
    QHash<QString, QString> credentials;
    QHash<QString, QVariant> preferences;
};

struct StateFixture {
    // A start on a computer that has `left` from an earlier run.
    explicit StateFixture(DevServer& server, const LeftOnComputer& left = {})
    {
        BrowserServices::resetForTests();
        FakeDesktopServices made = ServicesFactory::makeFakes();
        for (auto it = left.credentials.constBegin(); it != left.credentials.constEnd(); ++it)
            awaitTask(made.credentials->write(it.key(), it.value()));
        for (auto it = left.preferences.constBegin(); it != left.preferences.constEnd(); ++it)
            made.preferences->setRaw(it.key(), it.value());
        credentials = made.credentials;
        preferences = made.preferences;
        notifier = made.notifier;
        alarm = made.alarm;
        links = made.links;
        fileDialogs = made.fileDialogs;
        position = made.position;
        installer = made.installer;
        colorScheme = made.colorScheme;
        awaitTask(BrowserServices::boot(*made.services.browser.notifier));
        preferences->setText(QStringLiteral("lumaq.baseUrl"), server.baseUrl());
        state = std::make_unique<AppState>(AppServices::from(
            std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
        state->api().baseUrl = server.baseUrl();
        // As the application window does: pictures on loopback only because the back end is there.
        ImageLoader::instance().setBackend(&state->api());
    }

    // Signs the demo account in through the state, as the sign-in page does.
    void signIn(DevServer& server)
    {
        QVERIFY(awaitTask(state->adoptAuthResponse(server.signInDemo(), server.demoIdentifier)));
    }

    // Puts a session the back end issued into the credential store, as a previous run would have.
    void storeSession(const boost::json::object& tokens)
    {
        awaitTask(credentials->write(SessionEntry::name, SessionEntry::encode({tokenText(tokens, "access_token"),
                                                                               tokenText(tokens, "refresh_token")})));
    }

    LeftOnComputer leftBehind() const { return {credentials->entries(), preferences->rawValues()}; }

    static QString tokenText(const boost::json::object& tokens, const char* key)
    {
        return QString::fromStdString(std::string(tokens.at(key).as_string()));
    }

    MemoryCredentialStore* credentials = nullptr;
    MemoryPreferenceStore* preferences = nullptr;
    FakeDesktopNotifier* notifier = nullptr;
    FakeAlarmPlayer* alarm = nullptr;
    FakeLinkOpener* links = nullptr;
    FakeFileDialogs* fileDialogs = nullptr;
    FakePositionSource* position = nullptr;
    FakeInstaller* installer = nullptr;
    FakeColorScheme* colorScheme = nullptr;  // the desktop's light or dark preference
    std::unique_ptr<AppState> state;
};

// The session's tokens the credential store holds, if any.
inline std::optional<SessionEntry::Tokens> storedTokens(const MemoryCredentialStore& store)
{
    const std::optional<QString> entry = store.peek(SessionEntry::name);
    return entry ? SessionEntry::decode(*entry) : std::nullopt;
}

inline std::optional<QString> storedAccess(const MemoryCredentialStore& store)
{
    const auto tokens = storedTokens(store);
    return tokens ? std::optional(tokens->access) : std::nullopt;
}

// Requests in the back end's log whose method and path match.
inline int countRequests(DevServer& server, const char* method, const char* path)
{
    int n = 0;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && o.at("path").as_string() == path)
            ++n;
    }
    return n;
}
