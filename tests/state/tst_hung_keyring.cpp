#include "child_run.h"
#include "private_keyring.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"
#include "services/keychain_credential_store.h"

#include <QScopeGuard>
#include <QUuid>

namespace {
// An AppState on the real Secret Service (a keyring of the test's own) and fakes for the rest:
// one start of the client, on a computer that has `left` from an earlier one.
struct KeyringStart {
    KeyringStart(DevServer& server, const QString& service, const QHash<QString, QVariant>& left = {})
    {
        BrowserServices::resetForTests();
        FakeDesktopServices made = ServicesFactory::makeFakes();
        made.services.credentials = std::make_unique<KeychainCredentialStore>(service);
        preferences = made.preferences;
        for (auto it = left.constBegin(); it != left.constEnd(); ++it)
            preferences->setRaw(it.key(), it.value());
        preferences->setText(QStringLiteral("lumaq.baseUrl"), server.baseUrl());
        awaitTask(BrowserServices::boot(*made.services.browser.notifier));
        state = std::make_unique<AppState>(AppServices::from(
            std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
        state->api().baseUrl = server.baseUrl();
    }

    MemoryPreferenceStore* preferences = nullptr;
    std::unique_ptr<AppState> state;
};
}  // namespace

// gnome-keyring's process stopped (SIGSTOP) under the client, at sign-out and at start: the
// client gives it up within seconds and says why, a sign-out acts at once and is never undone by
// a later start, and what the keyring does once it goes on is taken in.
class HungKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void aKeyringThatHangs_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at sign-out") << QStringLiteral("at sign-out");
        QTest::newRow("at start") << QStringLiteral("at start");
    }
    void aKeyringThatHangs()
    {
        QFETCH(QString, when);
        if (!ChildRun::inChild()) {
            PrivateKeyring keyring;
            if (!keyring.start())
                QSKIP("needs dbus-daemon and gnome-keyring-daemon");
            const auto child =
                ChildRun::run(QStringLiteral("HungKeyringTest"), QStringLiteral("aKeyringThatHangs:") + when,
                              {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress()},
                               {PrivateKeyring::pidVariable, keyring.processId()}},
                              90'000);
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        DevServer server;
        QVERIFY(server.start());
        Timings::current().credentialStoreCheckMs = 300;
        const QString service = QStringLiteral("Orivel AI hung ") + QUuid::createUuid().toString(QUuid::Id128);
        KeyringStart first(server, service);
        QVERIFY(awaitTask(first.state->adoptAuthResponse(server.signInDemo(), server.demoIdentifier)));
        QVERIFY(!first.state->banner);  // stored
        const auto resume = qScopeGuard([] { PrivateKeyring::resumeNamed(); });

        if (when == u"at sign-out") {
            QVERIFY(PrivateKeyring::stopNamed());
            server.clearLog();
            // At once: the keyring's own time-out (25 s) is far beyond this.
            awaitTask(first.state->logout(true), 10'000);
            QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), 1);
            QVERIFY(!first.state->signedIn());
            QVERIFY(!first.state->me);
            QTRY_COMPARE_WITH_TIMEOUT(first.state->savedSignInNote,
                                      std::optional(QStringLiteral("Your saved sign-in couldn't be removed: the "
                                                                   "keyring did not answer. It will be removed next "
                                                                   "time.")),
                                      10'000);
            // A start now, the keyring still stopped, takes nothing up.
            KeyringStart meanwhile(server, service, first.preferences->rawValues());
            awaitTask(meanwhile.state->restore(), 10'000);
            QVERIFY(!meanwhile.state->signedIn());

            // The keyring goes on: the sign-out's removal ends, and the line goes.
            QVERIFY(PrivateKeyring::resumeNamed());
            QTRY_VERIFY_WITH_TIMEOUT(!first.state->savedSignInNote, 20'000);
            KeyringStart later(server, service, first.preferences->rawValues());
            awaitTask(later.state->restore());
            QVERIFY(!later.state->signedIn());
            QVERIFY(!later.state->savedSignInNote);
            QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);
            return;
        }

        // At start: the sign-in page within seconds, saying why; once the keyring goes on, the
        // saved sign-in is offered there.
        KeyringStart next(server, service, first.preferences->rawValues());
        QVERIFY(PrivateKeyring::stopNamed());
        awaitTask(next.state->restore(), 10'000);
        QVERIFY(!next.state->signedIn());
        QVERIFY(!next.state->readingStoredSession);
        QCOMPARE(next.state->savedSignInNote,
                 std::optional(QStringLiteral("Your saved sign-in couldn't be read: the keyring did not answer.")));
        QVERIFY(PrivateKeyring::resumeNamed());
        QTRY_VERIFY_WITH_TIMEOUT(next.state->storedSessionOffered(), 20'000);
        awaitTask(next.state->continueWithStoredSession());
        QVERIFY(next.state->signedIn());
    }
};

LUMAQ_TEST(HungKeyringTest)
#include "tst_hung_keyring.moc"
