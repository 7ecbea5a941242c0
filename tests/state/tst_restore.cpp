#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"

#include <QSignalSpy>

// What a start finds on the device decides whether the user is signed in.
class RestoreTest : public QObject {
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

    void outcomes_data()
    {
        // clang-format off
        QTest::addColumn<bool>("storeAccess");
        QTest::addColumn<bool>("storeRefresh");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("remoteLogouts");
        QTest::addColumn<bool>("tokensKept");

        QTest::newRow("nothing stored") << false << false << QString() << false << 0 << false;
        QTest::newRow("both tokens") << true << true << QStringLiteral("u_demo") << true << 0 << true;
        QTest::newRow("access without refresh") << true << false << QStringLiteral("u_demo") << false << 0 << false;
        QTest::newRow("e-mail stored as id") << true << true << QStringLiteral("demo@orivel.dev") << false << 1 << false;
        QTest::newRow("dotted id") << true << true << QStringLiteral("u.demo") << false << 1 << false;
        // clang-format on
    }

    void outcomes()
    {
        QFETCH(bool, storeAccess);
        QFETCH(bool, storeRefresh);
        QFETCH(QString, userId);
        QFETCH(bool, signedIn);
        QFETCH(int, remoteLogouts);
        QFETCH(bool, tokensKept);

        const auto tokens = server.signInDemo();
        StateFixture f(server);
        if (storeAccess) {
            SessionEntry::Tokens pair{StateFixture::tokenText(tokens, "access_token"), std::nullopt};
            if (storeRefresh)
                pair.refresh = StateFixture::tokenText(tokens, "refresh_token");
            awaitTask(f.credentials->write(SessionEntry::name, SessionEntry::encode(pair)));
        }
        if (!userId.isNull())
            f.preferences->setText(QStringLiteral("lumaq.userId"), userId);
        server.request("DELETE", QStringLiteral("/__dev/requests"));

        awaitTask(f.state->restore());
        QCOMPARE(f.state->signedIn(), signedIn);
        QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), remoteLogouts);
        QCOMPARE(storedTokens(*f.credentials).has_value(), tokensKept);
        QCOMPARE(f.state->settingsLoaded, signedIn);
        QCOMPARE(countRequests(server, "GET", "/api/threads") > 0, signedIn);
    }

    void storedChoicesAndDamagedValues()
    {
        StateFixture f(server);
        f.preferences->setText(QStringLiteral("lumaq.theme"), QStringLiteral("dark"));
        f.preferences->setRaw(QStringLiteral("lumaq.accent"), QVariant(42));  // damaged: reads as absent
        f.preferences->setText(QStringLiteral("lumaq.languages"), QStringLiteral("not json"));
        f.preferences->setTextList(QStringLiteral("lumaq.categoryUse"),
                                   {QStringLiteral("travel=3"), QStringLiteral("bad"), QStringLiteral("food=x"),
                                    QStringLiteral("travel=5"), QStringLiteral("art=2")});
        awaitTask(f.state->restore());
        QVERIFY(!f.state->signedIn());
        QCOMPARE(f.state->appearance(), QStringLiteral("dark"));
        QCOMPARE(f.state->accent(), QStringLiteral("default"));
        QCOMPARE(f.state->contrast(), QStringLiteral("system"));
        QVERIFY(!f.state->languagesCache.has_value());
        // The stored order (that of first use) is kept.
        QCOMPARE(f.state->categoryUse.size(), size_t(2));
        QCOMPARE(f.state->categoryUse.begin()->first, QStringLiteral("travel"));
        QCOMPARE(f.state->categoryUse.at(QStringLiteral("travel")), 5);
        QCOMPARE(f.state->categoryUse.at(QStringLiteral("art")), 2);
    }

    void plainTokenMovesToTheProtectedStore()
    {
        const auto tokens = server.signInDemo();
        StateFixture f(server);
        // An earlier client left both tokens in the clear.
        f.preferences->setRaw(QStringLiteral("lumaq.token"), StateFixture::tokenText(tokens, "access_token"));
        f.preferences->setRaw(QStringLiteral("lumaq.refresh"), StateFixture::tokenText(tokens, "refresh_token"));
        awaitTask(f.state->restore());
        QVERIFY(f.state->signedIn());
        QCOMPARE(storedTokens(*f.credentials),
                 std::optional(SessionEntry::Tokens{StateFixture::tokenText(tokens, "access_token"),
                                                    StateFixture::tokenText(tokens, "refresh_token")}));
        QVERIFY(!f.preferences->raw(QStringLiteral("lumaq.token")).isValid());
        QVERIFY(!f.preferences->raw(QStringLiteral("lumaq.refresh")).isValid());
    }

    // Earlier versions stored each token in an entry of its own: a start takes that session up
    // and moves it into the one pair, and the old entries go.
    void twoEntriesOfAnEarlierVersionBecomeOnePair()
    {
        const auto tokens = server.signInDemo();
        const SessionEntry::Tokens pair{StateFixture::tokenText(tokens, "access_token"),
                                        StateFixture::tokenText(tokens, "refresh_token")};
        StateFixture f(server);
        awaitTask(f.credentials->write(SessionEntry::oldAccessName, pair.access));
        awaitTask(f.credentials->write(SessionEntry::oldRefreshName, *pair.refresh));
        awaitTask(f.state->restore());
        QVERIFY(f.state->signedIn());
        QCOMPARE(storedTokens(*f.credentials), std::optional(pair));
        QCOMPARE(f.credentials->entries().size(), 1);
    }

    // A keyring whose process hangs is given up within seconds, and the sign-in page says why;
    // should it go on, the saved sign-in it gives is offered there (and with none, there is
    // nothing left to say). A keyring that waits for the person at its unlock prompt still
    // answers when asked, and is waited for.
    void aKeyringThatDoesNotAnswerIsGivenUp_data()
    {
        // clang-format off
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("its process hangs") << true << true;
        QTest::newRow("its process hangs, nothing saved") << true << false;
        QTest::newRow("its unlock prompt is open") << false << true;
        // clang-format on
    }
    void aKeyringThatDoesNotAnswerIsGivenUp()
    {
        QFETCH(bool, hangs);
        QFETCH(bool, saved);
        StateFixture f(server);
        if (saved)
            f.storeSession(server.signInDemo());
        server.clearLog();
        if (hangs)
            f.credentials->hang(true);
        else
            f.credentials->holdAnswers(true);
        auto restoring = f.state->restore();
        if (!hangs) {
            QTRY_VERIFY(f.credentials->serviceChecks() >= 3);
            QVERIFY(!restoring.isReady());
            QVERIFY(f.state->readingStoredSession);
            f.credentials->holdAnswers(false);
            f.credentials->answerHeld();
            awaitTask(std::move(restoring));
            QVERIFY(f.state->signedIn());
            return;
        }
        awaitTask(std::move(restoring));
        QVERIFY(!f.state->readingStoredSession);
        QVERIFY(!f.state->signedIn());
        QCOMPARE(f.state->savedSignInNote,
                 std::optional(QStringLiteral("Your saved sign-in couldn't be read: the keyring did not answer.")));
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);

        f.credentials->hang(false);
        QTRY_VERIFY(!f.state->savedSignInNote);
        QCOMPARE(f.state->storedSessionOffered(), saved);
        QVERIFY(!f.state->signedIn());
        if (!saved)
            return;
        awaitTask(f.state->continueWithStoredSession());
        QVERIFY(f.state->signedIn());
    }

    // A start after a sign-out whose tokens the store could not take out takes nothing up, at
    // once, and tries again; a store that still cannot is told about, and the start after it
    // takes nothing up either.
    void aStartAfterAnUnfinishedSignOutTakesNothingUp_data()
    {
        // clang-format off
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<QString>("note");
        QTest::newRow("still locked") << false
            << "Your saved sign-in couldn't be removed: the keyring stayed locked or refused access. "
               "It will be removed next time.";
        QTest::newRow("hangs") << true
            << "Your saved sign-in couldn't be removed: the keyring did not answer. It will be removed next time.";
        // clang-format on
    }
    void aStartAfterAnUnfinishedSignOutTakesNothingUp()
    {
        QFETCH(bool, hangs);
        QFETCH(QString, note);
        StateFixture signedOut(server);
        signedOut.signIn(server);
        signedOut.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Refuses);
        awaitTask(signedOut.state->logout(false));
        QVERIFY(storedTokens(*signedOut.credentials));

        StateFixture f(server, signedOut.leftBehind());
        server.clearLog();
        if (hangs)
            f.credentials->hang(true);
        else
            f.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Refuses);
        auto restoring = f.state->restore();
        QVERIFY(!f.state->readingStoredSession);  // the sign-in page shows at once
        awaitTask(std::move(restoring));
        QVERIFY(!f.state->signedIn());
        QCOMPARE(f.state->savedSignInNote, std::optional(note));
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);

        StateFixture third(server, f.leftBehind());
        awaitTask(third.state->restore());
        QVERIFY(!third.state->signedIn());
        QVERIFY(!storedTokens(*third.credentials));
        if (hangs)
            f.credentials->hang(false);
    }

    // A stored session behind a locked store: the store's prompt may stay open for long (held)
    // or be answered at once. When the person cancels it, the start asks once for both secrets,
    // stays signed out, and says why; the next sign-in asks no more either.
    void aLockedStoreIsAskedOnce_data()
    {
        // clang-format off
        QTest::addColumn<bool>("held");
        QTest::newRow("cancelled at once") << false;
        QTest::newRow("prompt left open, then cancelled") << true;
        // clang-format on
    }
    void aLockedStoreIsAskedOnce()
    {
        QFETCH(bool, held);
        StateFixture f(server);
        f.storeSession(server.signInDemo());
        server.clearLog();
        f.preferences->setText(QStringLiteral("lumaq.theme"), QStringLiteral("dark"));
        f.credentials->setBehaviour(MemoryCredentialStore::Behaviour::Refuses);
        f.credentials->holdAnswers(held);
        const int askedBefore = f.credentials->asked();
        auto restoring = f.state->restore();
        if (held) {
            QCOMPARE(f.credentials->waiting(), 1);
            // What the plain preferences hold is in use while the store decides.
            QCOMPARE(f.state->appearance(), QStringLiteral("dark"));
            QVERIFY(!f.state->savedSignInNote);
            f.credentials->holdAnswers(false);
            f.credentials->answerHeld();
        }
        awaitTask(std::move(restoring));
        QVERIFY(!f.state->signedIn());
        QCOMPARE(f.state->savedSignInNote,
                 QStringLiteral("Your saved sign-in couldn't be read: the keyring stayed locked or refused access."));
        QCOMPARE(f.credentials->asked() - askedBefore, 1);
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);

        f.signIn(server);
        QVERIFY(f.state->signedIn());
        QVERIFY(!f.state->savedSignInNote);
        QCOMPARE(f.credentials->asked() - askedBefore, 1);
    }

    // A sign-in while the store decides (its prompt open for the start's read) wins over the
    // stored session the store gives afterwards. Storing its tokens waits for the person's answer
    // to that prompt: unlocked, they are stored; cancelled, they are refused without a second
    // prompt, and the banner says the sign-in is not remembered.
    void aSignInWhileTheStoreDecidesWins_data()
    {
        // clang-format off
        QTest::addColumn<int>("answer");
        QTest::newRow("unlocked") << int(MemoryCredentialStore::Behaviour::Answers);
        QTest::newRow("cancelled") << int(MemoryCredentialStore::Behaviour::Refuses);
        // clang-format on
    }
    void aSignInWhileTheStoreDecidesWins()
    {
        QFETCH(int, answer);
        StateFixture f(server);
        f.storeSession(server.signInDemo());
        const std::optional<QString> storedBefore = storedAccess(*f.credentials);
        f.credentials->holdAnswers(true);
        const int askedBefore = f.credentials->asked();
        auto restoring = f.state->restore();
        QVERIFY(f.state->readingStoredSession);
        auto signingIn = f.state->adoptAuthResponse(server.signInDemo(), server.demoIdentifier);
        QVERIFY(f.state->signedIn());
        const std::optional<QString> adopted = f.state->api().accessToken;
        QVERIFY(adopted != storedBefore);
        f.credentials->setBehaviour(MemoryCredentialStore::Behaviour(answer));
        f.credentials->holdAnswers(false);
        f.credentials->answerHeld();
        awaitTask(std::move(restoring));
        QVERIFY(awaitTask(std::move(signingIn)));
        QVERIFY(!f.state->readingStoredSession);
        QVERIFY(f.state->signedIn());
        QCOMPARE(f.state->api().accessToken, adopted);
        if (MemoryCredentialStore::Behaviour(answer) == MemoryCredentialStore::Behaviour::Answers) {
            QCOMPARE(storedAccess(*f.credentials), adopted);
            return;
        }
        QCOMPARE(f.credentials->asked() - askedBefore, 1);
        QCOMPARE(storedAccess(*f.credentials), storedBefore);
        QVERIFY(f.state->banner.value_or(QString()).contains(QStringLiteral("stayed locked or refused access")));
    }

private:
    DevServer server;
    Timings saved;
};

LUMAQ_TEST(RestoreTest)
#include "tst_restore.moc"
