#include "screenshots.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"
#include "app/lumaq_app.h"
#include "screens/login_screen.h"
#include "screens/signin/auth_flow.h"
#include "screens/signin/saved_sign_in.h"
#include "screens/signin/signin_controls.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QtTest>

namespace {
const QString kRefusedLine =
    QStringLiteral("Your saved sign-in couldn't be read: the keyring stayed locked or refused access.");
const QString kUnansweredLine = QStringLiteral("Your saved sign-in couldn't be read: the keyring did not answer.");
const QString kNotRemovedLine =
    QStringLiteral("Your saved sign-in couldn't be removed: the keyring did not answer. It will be removed next time.");
using Page = LumaqApp::Page;

// A start with a session stored behind a credential store whose unlock prompt is open.
struct LockedStart {
    explicit LockedStart(DevServer& server) : fixture(server)
    {
        fixture.storeSession(server.signInDemo());
        fixture.preferences->setText(QStringLiteral("lumaq.email"), server.demoIdentifier);
        store = fixture.credentials;
        store->holdAnswers(true);
        asked = store->asked();
        app = std::make_unique<LumaqApp>(std::move(fixture.state));
        QObject::connect(app.get(), &LumaqApp::pageChanged, app.get(), [this](Page page) { pages << page; });
        app->resize(1100, 760);
        app->show();
    }

    AuthFlow* flow() const
    {
        auto* screen = app->findChild<LoginScreen*>();
        return screen ? screen->flow() : nullptr;
    }
    QLabel* storeNote() const { return flow() ? flow()->findChild<QLabel*>(QStringLiteral("storeNote")) : nullptr; }
    FieldEdit* identifier() const
    {
        return flow() ? flow()->findChild<FieldEdit*>(QStringLiteral("identifier")) : nullptr;
    }
    SavedSignInOffer* offer() const { return app->findChild<SavedSignInOffer*>(); }
    bool offerShown() const { return offer() && offer()->isVisible(); }
    template <typename T = QWidget>
    T* shown(const char* name) const
    {
        auto* widget = app->findChild<T*>(QLatin1String(name));
        return widget && widget->isVisible() ? widget : nullptr;
    }

    // The person presses a button of the window.
    void press(const char* name)
    {
        QPushButton* button = nullptr;
        QTRY_VERIFY((button = shown<QPushButton>(name)));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The person goes on from the address typed on the sign-in page to the one-time code, and
    // types the code the back end sent; `onCodeStep` runs when the code step shows.
    void continueWithCode(DevServer& server, const std::function<void()>& onCodeStep = {})
    {
        QTest::keyClick(identifier(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(int(flow()->step()), int(SignInStep::Code), 10'000);
        if (onCodeStep)
            onCodeStep();
        QTest::keyClicks(flow()->findChild<QWidget*>(QStringLiteral("codeBoxes")), server.demoCode);
    }

    // The person answers the prompt.
    void answer(MemoryCredentialStore::Behaviour behaviour)
    {
        store->setBehaviour(behaviour);
        store->holdAnswers(false);
        store->answerHeld();
    }

    StateFixture fixture;
    MemoryCredentialStore* store = nullptr;
    int asked = 0;
    std::unique_ptr<LumaqApp> app;
    QList<Page> pages;  // every page the window showed, in order
};
}  // namespace

// The start of a person whose stored session sits behind a locked (or slow) keyring: the window
// says it is opening the saved sign-in until the keyring answers, the sign-in page shows only
// when the person asks for it or the keyring refused, and what is typed there is never swept
// away by the saved sign-in arriving later.
class StoredSessionStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        saved = Timings::current();
        Timings::current().stepFadeMs = 0;
    }
    void cleanupTestCase() { Timings::current() = saved; }
    void init()
    {
        server.reset();
        Timings::current().storedSessionGraceMs = 20;
        Timings::current().credentialStoreCheckMs = 50;
    }

    void theSavedSignInIsWaitedFor_data()
    {
        // clang-format off
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<Page>>("pages");
        QTest::newRow("unlocked, or a keyring slow to start")
            << 20 << int(MemoryCredentialStore::Behaviour::Answers) << QList<Page>{Page::SavedSignInWait, Page::Frame};
        QTest::newRow("answered at once")
            << 60'000 << int(MemoryCredentialStore::Behaviour::Answers) << QList<Page>{Page::Frame};
        QTest::newRow("cancelled")
            << 20 << int(MemoryCredentialStore::Behaviour::Refuses) << QList<Page>{Page::SavedSignInWait, Page::SignIn};
        // clang-format on
    }
    void theSavedSignInIsWaitedFor()
    {
        QFETCH(int, graceMs);
        QFETCH(int, answer);
        QFETCH(QList<Page>, pages);
        Timings::current().storedSessionGraceMs = graceMs;
        LockedStart start(server);
        QCOMPARE(start.store->waiting(), 1);
        if (pages.first() == Page::SavedSignInWait) {
            QTRY_COMPARE(start.app->page(), Page::SavedSignInWait);
            QVERIFY(start.shown("savedSignInWait"));
            QVERIFY(!start.flow());
        }

        start.answer(MemoryCredentialStore::Behaviour(answer));
        QTRY_COMPARE(start.app->page(), pages.last());
        QCOMPARE(start.pages, pages);
        if (pages.last() == Page::Frame) {
            QTRY_VERIFY(start.app->state().settingsLoaded);
            return;
        }
        // Cancelled: one line says why; both stored secrets were asked for with one prompt.
        QVERIFY(start.storeNote() && start.storeNote()->isVisible());
        QCOMPARE(start.storeNote()->text(), kRefusedLine);
        QCOMPARE(start.storeNote()->textFormat(), Qt::PlainText);
        QVERIFY(!start.offerShown());
        QCOMPARE(start.store->asked() - start.asked, 1);
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);
    }

    // A person who signs in another way while the prompt is open, then unlocks it: the page and
    // what was typed stay, and the saved sign-in is offered in one line, until they take it up
    // or sign in as they began to.
    void typingWhileThePromptIsOpenIsKept_data()
    {
        // clang-format off
        QTest::addColumn<bool>("takeUp");
        QTest::newRow("the saved sign-in taken up") << true;
        QTest::newRow("signed in as typed") << false;
        // clang-format on
    }
    void typingWhileThePromptIsOpenIsKept()
    {
        QFETCH(bool, takeUp);
        LockedStart start(server);
        const std::optional<QString> saved = storedAccess(*start.store);
        start.press("signInAnotherWay");
        QTRY_COMPARE(start.app->page(), Page::SignIn);
        QVERIFY(!start.offerShown());
        QTest::keyClicks(start.identifier(), server.demoIdentifier);

        start.answer(MemoryCredentialStore::Behaviour::Answers);
        QTRY_VERIFY(start.offerShown());
        QCOMPARE(start.offer()->text(), QStringLiteral("Saved sign-in: ") + server.demoIdentifier);
        QCOMPARE(start.app->page(), Page::SignIn);
        QCOMPARE(start.identifier()->text(), server.demoIdentifier);
        QVERIFY(!start.app->state().signedIn());
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);

        if (takeUp) {
            start.press("useSavedSignIn");
        } else {
            bool offeredOnTheCodeStep = false;
            start.continueWithCode(server, [&] { offeredOnTheCodeStep = start.offerShown(); });
            QVERIFY(offeredOnTheCodeStep);  // on every step
        }
        QTRY_COMPARE_WITH_TIMEOUT(start.app->page(), Page::Frame, 10'000);
        QTRY_VERIFY(start.app->state().settingsLoaded);
        QCOMPARE(start.pages, (QList<Page>{Page::SavedSignInWait, Page::SignIn, Page::Frame}));
        QCOMPARE(start.app->state().api().accessToken == saved, takeUp);
        QVERIFY(!start.app->state().storedSessionOffered());
    }

    // A sign-in completed while the prompt is open is the session: cancelling the prompt then
    // asks nothing more (its tokens are not stored, and the banner says so), and unlocking it
    // neither replaces that session nor offers the saved one.
    void signingInWhileThePromptIsOpen_data()
    {
        // clang-format off
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("cancelled") << int(MemoryCredentialStore::Behaviour::Refuses) << false;
        QTest::newRow("unlocked") << int(MemoryCredentialStore::Behaviour::Answers) << true;
        // clang-format on
    }
    void signingInWhileThePromptIsOpen()
    {
        QFETCH(int, answer);
        QFETCH(bool, stored);
        LockedStart start(server);
        const std::optional<QString> storedBefore = storedAccess(*start.store);
        start.press("signInAnotherWay");
        QTRY_VERIFY(start.identifier());
        QTest::keyClicks(start.identifier(), server.demoIdentifier);
        start.continueWithCode(server);
        QTRY_VERIFY_WITH_TIMEOUT(start.app->showsFrame(), 10'000);
        const std::optional<QString> adopted = start.app->state().api().accessToken;
        QCOMPARE(start.store->waiting(), 1);  // the start's read still has the prompt open

        start.answer(MemoryCredentialStore::Behaviour(answer));
        QTRY_VERIFY(!start.app->state().readingStoredSession);
        QTRY_VERIFY_WITH_TIMEOUT(start.store->waiting() == 0 && start.app->state().settingsLoaded, 10'000);
        QVERIFY(start.app->showsFrame());
        QCOMPARE(start.app->state().api().accessToken, adopted);
        QVERIFY(!start.app->state().storedSessionOffered());
        if (stored) {
            QTRY_COMPARE(storedAccess(*start.store), adopted);
            return;
        }
        QTRY_VERIFY(start.app->state().banner.has_value());
        QVERIFY(start.app->state().banner->contains(QStringLiteral("the keyring stayed locked or refused access")));
        QCOMPARE(start.store->asked() - start.asked, 1);
        QCOMPARE(storedAccess(*start.store), storedBefore);
    }

    // Signing in on the page after a cancelled prompt: the line goes with the page, and the store
    // is not asked again.
    void signingInAfterACancelledPrompt()
    {
        LockedStart start(server);
        QTRY_COMPARE(start.app->page(), Page::SavedSignInWait);
        start.answer(MemoryCredentialStore::Behaviour::Refuses);
        QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
        QTest::keyClicks(start.identifier(), server.demoIdentifier);
        start.continueWithCode(server);
        QTRY_VERIFY_WITH_TIMEOUT(start.app->showsFrame(), 10'000);
        QTRY_VERIFY(start.app->state().banner.has_value());
        QVERIFY(start.app->state().banner->contains(QStringLiteral("the keyring stayed locked or refused access")));
        QCOMPARE(start.store->asked() - start.asked, 1);
    }

    // A keyring whose process hangs is given up within seconds: the sign-in page says why, and
    // what is typed there stays when the keyring goes on and its saved sign-in is offered.
    void aKeyringThatHangsIsGivenUp()
    {
        LockedStart start(server);
        start.store->hang(true);
        QTRY_COMPARE(start.app->page(), Page::SignIn);
        QVERIFY(!start.pages.contains(Page::Frame));
        QVERIFY(start.storeNote() && start.storeNote()->isVisible());
        QCOMPARE(start.storeNote()->text(), kUnansweredLine);
        QTest::keyClicks(start.identifier(), QStringLiteral("asha@orivel.dev"));

        start.store->hang(false);
        QTRY_VERIFY(start.offerShown());
        QVERIFY(!start.storeNote()->isVisible());
        QCOMPARE(start.identifier()->text(), QStringLiteral("asha@orivel.dev"));
        QCOMPARE(start.app->page(), Page::SignIn);
    }

    // Signing out while the keyring hangs: the sign-in page comes at once, and its line says the
    // saved sign-in is not removed yet; once the keyring goes on, it is removed and the line goes.
    void signingOutWhileTheKeyringHangs()
    {
        LockedStart start(server);
        start.answer(MemoryCredentialStore::Behaviour::Answers);
        QTRY_VERIFY(start.app->showsFrame());
        start.store->hang(true);
        awaitTask(start.app->state().logout(true));
        QCOMPARE(start.app->page(), Page::SignIn);
        QCOMPARE(countRequests(server, "POST", "/api/auth/logout"), 1);
        QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
        QCOMPARE(start.storeNote()->text(), kNotRemovedLine);

        start.store->hang(false);
        QTRY_VERIFY(!start.storeNote()->isVisible());
        QVERIFY(!storedAccess(*start.store));
    }

    // The quiet page, the offer on the sign-in page, and the lines after a cancelled prompt, a
    // keyring that did not answer at start, and one that did not answer at sign-out.
    void screenshots_data() { Screenshots::addThemeRows(); }
    void screenshots()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        const QString dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        for (const QString& scene : {QStringLiteral("wait"), QStringLiteral("offer"), QStringLiteral("refused"),
                                     QStringLiteral("unanswered"), QStringLiteral("not-removed")}) {
            LockedStart start(server);
            QTRY_COMPARE(start.app->page(), Page::SavedSignInWait);
            if (scene == QLatin1String("offer")) {
                start.press("signInAnotherWay");
                QTRY_VERIFY(start.identifier());
                QTest::keyClicks(start.identifier(), QStringLiteral("asha@orivel.dev"));
                start.answer(MemoryCredentialStore::Behaviour::Answers);
                QTRY_VERIFY(start.offerShown());
            } else if (scene == QLatin1String("refused")) {
                start.answer(MemoryCredentialStore::Behaviour::Refuses);
                QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
            } else if (scene == QLatin1String("unanswered")) {
                start.store->hang(true);
                QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
            } else if (scene == QLatin1String("not-removed")) {
                start.answer(MemoryCredentialStore::Behaviour::Answers);
                QTRY_VERIFY(start.app->showsFrame());
                start.store->hang(true);
                awaitTask(start.app->state().logout(false));
                QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
            }
            ThemeManager::instance()->setTransitionMs(0);
            ThemeManager::instance()->select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"),
                                             Screenshots::highContrastRow());
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::write(*start.app,
                                       dir + QStringLiteral("/signin-keyring-") + scene + Screenshots::suffix(dark)));
            if (scene == QLatin1String("wait")) {
                // Nothing left waiting on a store that goes with this start.
                start.answer(MemoryCredentialStore::Behaviour::Refuses);
                QTRY_COMPARE(start.app->page(), Page::SignIn);
            }
        }
    }

private:
    DevServer server;
    Timings saved;
};

LUMAQ_TEST(StoredSessionStartTest)
#include "tst_stored_session.moc"
