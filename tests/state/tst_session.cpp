#include "slow_build.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/json_read.h"
#include "api/timings.h"

#include <QSignalSpy>

class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        saved = Timings::current();
        Timings::current().credentialStoreCheckMs = 50;
    }
    void cleanupTestCase() { Timings::current() = saved; }
    void init() { server.reset(); }

    void signInStoresTheSessionAndLoadsTheFeeds()
    {
        StateFixture f(server);
        QSignalSpy session(f.state.get(), &AppState::sessionChanged);
        auto reply = server.signInDemo();
        reply.erase("email");
        QVERIFY(awaitTask(f.state->adoptAuthResponse(reply, QStringLiteral("  Demo@Orivel.DEV "))));
        QVERIFY(f.state->signedIn());
        QVERIFY(!session.isEmpty());
        // No e-mail in the reply: the typed identifier, trimmed and lower-cased.
        QCOMPARE(f.state->email.value_or(QString()), QStringLiteral("demo@orivel.dev"));
        // The two tokens in one entry of the store.
        QCOMPARE(storedTokens(*f.credentials),
                 std::optional(SessionEntry::Tokens{*f.state->api().accessToken, f.state->api().refreshToken}));
        QCOMPARE(f.preferences->text(QStringLiteral("lumaq.baseUrl")), std::optional(server.baseUrl()));
        QVERIFY(f.preferences->text(QStringLiteral("lumaq.userId")).has_value());
        // Tokens never reach the plain preferences.
        QVERIFY(!f.preferences->text(QStringLiteral("lumaq.token")));
        // The eight first loads have run.
        QVERIFY(f.state->settingsLoaded);
        QVERIFY(f.state->dashboardsLoaded);
        QVERIFY(f.state->phoneLoaded);
        QVERIFY(f.state->me.has_value());
        QVERIFY(!f.state->categories.empty());
        QVERIFY(f.state->seenNotificationIds.has_value());
        for (const char* path :
             {"/api/threads", "/api/connectors", "/api/notifications", "/api/me", "/api/goals", "/api/reminders",
              "/api/watches", "/api/tasks", "/api/settings", "/api/dashboards", "/api/me/phone"})
            QVERIFY2(countRequests(server, "GET", path) >= 1, path);
    }

    void secondFactor()
    {
        StateFixture f(server);
        QVERIFY(!awaitTask(f.state->mfaLogin(QStringLiteral("123456"))));  // nothing pending: nothing sent
        QCOMPARE(countRequests(server, "POST", "/api/auth/mfa"), 0);

        const auto login = server.request("POST", QStringLiteral("/api/auth/login"),
                                          boost::json::object{{"identifier", server.mfaIdentifier.toStdString()},
                                                              {"password", server.mfaPassword.toStdString()}});
        QVERIFY(!awaitTask(f.state->adoptAuthResponse(login.body.as_object(), server.mfaIdentifier)));
        QVERIFY(f.state->mfaToken.has_value());
        QVERIFY(!f.state->signedIn());

        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(f.state->mfaLogin(QStringLiteral("000000"))));
        QVERIFY(f.state->mfaToken.has_value());  // a wrong code can be tried again

        QVERIFY(awaitTask(f.state->mfaLogin(QStringLiteral("  ") + server.mfaCode + QStringLiteral(" "))));
        QVERIFY(f.state->signedIn());
        QVERIFY(!f.state->mfaToken.has_value());
        const auto log = server.requestLog();
        bool sentTrimmed = false;
        for (const auto& e : log)
            if (e.at("path").as_string() == "/api/auth/mfa")
                sentTrimmed = sentTrimmed || JsonRead::toQString(e.at("body").as_string())
                                                 .contains(QStringLiteral("\"code\":\"%1\"").arg(server.mfaCode));
        QVERIFY(sentTrimmed);
    }

    void unauthorizedGuardedCallSignsOutSilently()
    {
        StateFixture f(server);
        f.signIn(server);
        // Refusal first: loads of the sign-in still in flight must not renew the session between
        // the two controls.
        server.refuseRefresh(true);
        server.expireTokens();
        awaitTask(f.state->loadThreads());
        QVERIFY(!f.state->signedIn());
        QVERIFY(!f.state->banner.has_value());
        QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), 0);
        QVERIFY(!storedTokens(*f.credentials));
    }

    void bannerPolicy()
    {
        StateFixture f(server);
        f.signIn(server);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 500,
                        QStringLiteral("{\"detail\":\"Internal error\"}"));
        awaitTask(f.state->loadThreads());
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Internal error"));
        awaitTask(f.state->loadThreads());  // a success keeps a back-end error
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Internal error"));

        f.state->clearBanner();
        const QString reachable = f.state->api().baseUrl;
        f.state->api().baseUrl = QStringLiteral("http://127.0.0.1:1");  // nothing listens there
        awaitTask(f.state->loadThreads());
        QCOMPARE(f.state->banner.value_or(QString()), AppState::networkText());
        f.state->api().baseUrl = reachable;
        awaitTask(f.state->loadThreads());
        QVERIFY(!f.state->banner.has_value());
    }

    void signOutForgetsTheAccount()
    {
        StateFixture f(server);
        f.signIn(server);
        QVERIFY(!f.state->categories.empty());
        f.preferences->setText(QStringLiteral("lumaq.languages"), QStringLiteral("[\"en\"]"));
        awaitTask(f.state->logout(true));
        QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), 1);
        QVERIFY(!f.state->signedIn());
        QVERIFY(f.state->categories.empty());
        QVERIFY(f.state->settings.empty());
        QVERIFY(!f.state->me);
        QVERIFY(!f.state->dashboardsLoaded);
        QVERIFY(!f.state->phoneLoaded);
        QCOMPARE(f.state->workCount(), 0);
        QVERIFY(!f.state->feature(QStringLiteral("anything")));
        // The address and the user id stay; the rest of the account goes.
        QVERIFY(f.preferences->text(QStringLiteral("lumaq.baseUrl")).has_value());
        QVERIFY(f.preferences->text(QStringLiteral("lumaq.userId")).has_value());
        for (const char* key : {"lumaq.email", "lumaq.featuresHidden", "lumaq.languages"})
            QVERIFY2(!f.preferences->text(QString::fromLatin1(key)) &&
                         !f.preferences->textList(QString::fromLatin1(key)),
                     key);
        QVERIFY(!storedTokens(*f.credentials));
    }

    // Sign-out acts at once, whatever the credential store does: the back end is told and the
    // account is gone before the store answers. The tokens leave the store whenever it answers;
    // a store that cannot take them out says so, and no later start takes the session up: not
    // even one made from what was on the computer the moment the sign-out was announced.
    void signOutActsAtOnceWhateverTheStore_data()
    {
        // clang-format off
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("note");  // empty: none, the tokens are out at once
        QTest::newRow("answers") << "answers" << QString();
        QTest::newRow("hangs") << "hangs"
            << "Your saved sign-in couldn't be removed: the keyring did not answer. It will be removed next time.";
        QTest::newRow("locked") << "locked"
            << "Your saved sign-in couldn't be removed: the keyring stayed locked or refused access. "
               "It will be removed next time.";
        QTest::newRow("gone") << "gone"
            << "Your saved sign-in couldn't be removed: no credential store answered. It will be removed next time.";
        // clang-format on
    }
    void signOutActsAtOnceWhateverTheStore()
    {
        QFETCH(QString, store);
        QFETCH(QString, note);
        StateFixture f(server);
        signInSettled(f);
        const auto stored = storedTokens(*f.credentials);
        QVERIFY(stored);
        if (store == u"hangs")
            f.credentials->hang(true);
        else if (store == u"locked")
            f.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Refuses);
        else if (store == u"gone")
            f.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Missing);
        std::optional<LeftOnComputer> atAnnouncement;
        QObject::connect(f.state.get(), &AppState::sessionChanged, f.state.get(), [&] {
            if (!f.state->signedIn() && !atAnnouncement)
                atAnnouncement = f.leftBehind();
        });

        awaitTask(f.state->logout(true));
        QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), 1);
        QVERIFY(!f.state->signedIn());
        QVERIFY(f.state->categories.empty());
        QVERIFY(!f.state->me);
        QVERIFY(atAnnouncement);
        if (note.isEmpty()) {
            QVERIFY(!storedTokens(*f.credentials));
            QVERIFY(!f.state->savedSignInNote);
        } else {
            QTRY_COMPARE(f.state->savedSignInNote, std::optional(note));
            QCOMPARE(storedTokens(*f.credentials), stored);
        }

        // The next start on this computer, as the client left it when the sign-out was announced.
        server.clearLog();
        StateFixture next(server, *atAnnouncement);
        awaitTask(next.state->restore());
        QVERIFY(!next.state->signedIn());
        QVERIFY(!storedTokens(*next.credentials));
        QVERIFY(!next.state->savedSignInNote);
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);

        if (store == u"hangs") {
            // The keyring goes on: the tokens leave it, and the line goes.
            f.credentials->hang(false);
            QTRY_VERIFY(!storedTokens(*f.credentials));
            QTRY_VERIFY(!f.state->savedSignInNote);
            StateFixture after(server, f.leftBehind());
            awaitTask(after.state->restore());
            QVERIFY(!after.state->signedIn());
        }
    }

    // The two tokens are stored as one entry: a keyring that goes away while a renewed session is
    // stored leaves one session's pair, never an access token beside another session's refresh
    // token, and the next start stays signed in when the session is renewed again.
    void aRenewedSessionIsStoredWhole()
    {
        StateFixture f(server);
        signInSettled(f);
        const auto before = f.credentials->entries();
        f.credentials->dieAfterWrites(1);
        server.expireTokens();
        awaitTask(f.state->loadThreads());  // renews the session, which stores the new pair
        QVERIFY(f.state->signedIn());
        QTRY_VERIFY(f.credentials->entries() != before);

        StateFixture next(server, f.leftBehind());
        awaitTask(next.state->restore());
        QVERIFY(next.state->signedIn());
        server.expireTokens();
        awaitTask(next.state->loadThreads());
        QVERIFY(next.state->signedIn());
        QVERIFY(!next.state->banner);
        QCOMPARE(storedTokens(*f.credentials),
                 std::optional(SessionEntry::Tokens{*f.state->api().accessToken, f.state->api().refreshToken}));
    }

    // Only the back end's refusal of the session signs out. A refresh that failed for the
    // server's or the network's sake keeps the session and its stored tokens, tells why in the
    // banner, and the next call renews the session.
    void aRefreshTheServerCouldNotDoKeepsTheSession_data()
    {
        // clang-format off
        QTest::addColumn<int>("status");  // 0: no answer in time
        QTest::addColumn<QString>("banner");
        QTest::newRow("server error") << 500 << "Injected failure";
        QTest::newRow("throttled") << 429 << "Injected failure";
        QTest::newRow("no answer") << 0 << AppState::networkText();
        // clang-format on
    }
    void aRefreshTheServerCouldNotDoKeepsTheSession()
    {
        QFETCH(int, status);
        QFETCH(QString, banner);
        StateFixture f(server);
        signInSettled(f);
        const auto stored = storedTokens(*f.credentials);
        QVERIFY(stored);
        server.expireTokens();
        const Timings saved = Timings::current();
        if (status) {
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), status);
        } else {
            // The threads request that meets the expired token runs under this limit too and must
            // never reach it (else no renewal is tried), also in the slow build.
            Timings::current().requestTimeoutMs = 300 * kSlowBuildFactor;
            server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), 3'000);
        }
        awaitTask(f.state->loadThreads());
        Timings::current() = saved;
        QVERIFY(f.state->signedIn());
        QCOMPARE(f.state->banner.value_or(QString()), banner);
        QCOMPARE(storedTokens(*f.credentials), stored);
        QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), 0);

        // A later call tries again, and the renewed pair is stored.
        const auto threadsBefore = countRequests(server, "GET", "/api/threads");
        awaitTask(f.state->loadThreads());
        QVERIFY(f.state->signedIn());
        QCOMPARE(countRequests(server, "POST", "/api/auth/refresh"), 2);
        QCOMPARE(countRequests(server, "GET", "/api/threads"), threadsBefore + 2);  // 401, then with the new token
        QTRY_VERIFY(storedTokens(*f.credentials) != stored);
    }

    // A session renewed while the keyring hangs: the renewal reads the stored pair, which is
    // given up within seconds, so the request goes on; storing the new pair is given up too, and
    // the banner says the sign-in is not remembered. The keyring that goes on stores it still.
    void aRenewalDoesNotWaitForAKeyringThatHangs()
    {
        StateFixture f(server);
        signInSettled(f);
        f.credentials->hang(true);
        server.expireTokens();
        awaitTask(f.state->loadThreads(), 10'000);
        QVERIFY(f.state->signedIn());
        QCOMPARE(countRequests(server, "POST", "/api/auth/refresh"), 1);
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 2);  // 401, then with the new token
        QTRY_COMPARE(f.state->banner, std::optional(QStringLiteral("Your sign-in can't be remembered on this computer: "
                                                                   "the keyring did not answer. You stay signed in "
                                                                   "until Orivel AI closes.")));
        f.credentials->hang(false);
        QTRY_COMPARE(storedTokens(*f.credentials),
                     std::optional(SessionEntry::Tokens{*f.state->api().accessToken, f.state->api().refreshToken}));
    }

    void replyAfterSignOutIsDropped()
    {
        StateFixture f(server);
        f.signIn(server);
        server.request("POST", QStringLiteral("/__dev/delay-next"),
                       boost::json::object{{"method", "GET"}, {"path", "/api/connectors"}, {"ms", 300}});
        auto late = f.state->loadConnectors();
        awaitTask(f.state->logout(false));
        awaitTask(std::move(late));
        QVERIFY(f.state->categories.empty());
        QVERIFY(!f.state->banner.has_value());
    }

    void withoutCredentialStoreTheSessionLivesInMemory()
    {
        StateFixture f(server);
        f.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Missing);
        f.signIn(server);
        QVERIFY(f.state->signedIn());
        QVERIFY(f.state->banner.value_or(QString()).contains(QStringLiteral("can't be remembered")));
        QVERIFY(!f.preferences->text(QStringLiteral("lumaq.token")));
        QVERIFY(!f.preferences->text(QStringLiteral("lumaq.refresh")));
    }

    // Signing in while the store waits for its unlock prompt: the frame's first loads go out
    // before the store answers, and the banner then tells what the store said.
    void firstLoadsDoNotWaitForTheStore_data()
    {
        // clang-format off
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("banner");  // a part of it; empty: no banner
        QTest::addColumn<bool>("stored");
        QTest::newRow("unlocked") << int(MemoryCredentialStore::Behaviour::Answers) << QString() << true;
        QTest::newRow("unlock cancelled")
            << int(MemoryCredentialStore::Behaviour::Refuses)
            << QStringLiteral("the keyring stayed locked or refused access") << false;
        QTest::newRow("no store")
            << int(MemoryCredentialStore::Behaviour::Missing)
            << QStringLiteral("(no credential store answered)") << false;
        // clang-format on
    }
    void firstLoadsDoNotWaitForTheStore()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, banner);
        QFETCH(bool, stored);
        StateFixture f(server);
        f.credentials->holdAnswers(true);
        auto signingIn = f.state->adoptAuthResponse(server.signInDemo(), server.demoIdentifier);
        QVERIFY(f.state->signedIn());
        QTRY_VERIFY_WITH_TIMEOUT(f.state->settingsLoaded && f.state->dashboardsLoaded && f.state->me.has_value(),
                                 20000);
        QVERIFY(countRequests(server, "GET", "/api/threads") >= 1);
        QCOMPARE(f.credentials->waiting(), 1);  // the store still has its prompt open
        QVERIFY(!f.state->banner.has_value());

        f.credentials->setBehaviour(MemoryCredentialStore::Behaviour(behaviour));
        f.credentials->holdAnswers(false);
        f.credentials->answerHeld();
        QVERIFY(awaitTask(std::move(signingIn)));
        QVERIFY(f.state->signedIn());
        if (banner.isEmpty())
            QVERIFY(!f.state->banner.has_value());
        else
            QVERIFY2(f.state->banner.value_or(QString()).contains(banner),
                     qPrintable(f.state->banner.value_or(QString())));
        QCOMPARE(storedTokens(*f.credentials).has_value(), stored);
    }

    // The window closes while the keyring's prompt is open: the store goes with the state, and
    // the sign-in's storing ends without touching the state that is gone (the checking build
    // reports the use after free this once was).
    void aStateEndingWhileTheStoreAsksLeavesNothingRunning_data()
    {
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("prompt still open") << false;
        QTest::newRow("prompt answered, nobody resumed yet") << true;
    }
    void aStateEndingWhileTheStoreAsksLeavesNothingRunning()
    {
        QFETCH(bool, answeredFirst);
        StateFixture f(server);
        f.credentials->holdAnswers(true);
        auto signingIn = f.state->adoptAuthResponse(server.signInDemo(), server.demoIdentifier);
        QTRY_VERIFY_WITH_TIMEOUT(f.state->settingsLoaded && f.state->me.has_value(), 20000);
        QCOMPARE(f.credentials->waiting(), 1);
        if (answeredFirst)
            f.credentials->answerHeld();
        f.state.reset();
        QVERIFY(awaitTask(std::move(signingIn)));
    }

    // A locked store asks once in a run: after the person cancelled, storing refreshed tokens and
    // signing out refuse at once, without a prompt of their own.
    void aRefusingStoreIsAskedOnce()
    {
        StateFixture f(server);
        f.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Refuses);
        f.signIn(server);
        QCOMPARE(f.credentials->asked(), 1);  // the access token's write; the refresh token's was not asked
        const QString told = f.state->banner.value_or(QString());
        QVERIFY2(told.contains(QStringLiteral("stayed locked or refused access")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("the next start asks you to log in again")), qPrintable(told));

        server.expireTokens();
        awaitTask(f.state->loadThreads());  // renews the session, which stores the new pair
        QVERIFY(f.state->signedIn());
        QCOMPARE(countRequests(server, "POST", "/api/auth/refresh"), 1);
        awaitTask(f.state->logout(false));
        QCOMPARE(f.credentials->asked(), 1);
    }

private:
    Timings saved;

    // Signs in and waits for the loads that sign-in leaves running, so that none of them takes a
    // control the test sets afterwards.
    void signInSettled(StateFixture& f)
    {
        f.signIn(server);
        // At least: a timer may already have asked again on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(countRequests(server, "GET", "/api/me/announcements") >= 1 &&
                                     countRequests(server, "GET", "/api/mail/status") >= 1 &&
                                     countRequests(server, "GET", "/api/ideas") >= 1 &&
                                     countRequests(server, "GET", "/api/tasks") >= 2,
                                 20000);
        server.clearLog();
    }

    DevServer server;
};

LUMAQ_TEST(SessionTest)
#include "tst_session.moc"
