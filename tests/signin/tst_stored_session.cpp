#include "screenshots.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"
#include "app/lumaq_app.h"
#include "screens/login_screen.h"
#include "screens/signin/auth_flow.h"
#include "screens/signin/signin_controls.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QtTest>

namespace {
const QString kRefusedLine =
    QStringLiteral("Your saved sign-in couldn't be read: the keyring stayed locked or refused access.");

// A start with a session stored behind a credential store whose unlock prompt is open.
struct LockedStart {
    explicit LockedStart(DevServer& server) : fixture(server)
    {
        fixture.storeSession(server.signInDemo());
        store = fixture.credentials;
        store->holdAnswers(true);
        asked = store->asked();
        app = std::make_unique<LumaqApp>(std::move(fixture.state));
        app->resize(1100, 760);
        app->show();
    }

    AuthFlow* flow() const
    {
        auto* screen = app->findChild<LoginScreen*>();
        return screen ? screen->flow() : nullptr;
    }
    QLabel* storeNote() const { return flow() ? flow()->findChild<QLabel*>(QStringLiteral("storeNote")) : nullptr; }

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
};
}  // namespace

// The start of a person whose stored session sits behind a locked keyring: the window is usable
// while the keyring's prompt is open, and what the person answers there decides the page.
class StoredSessionStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        saved = Timings::current();
        Timings::current().stepFadeMs = 0;
        Timings::current().storedSessionGraceMs = 20;
    }
    void cleanupTestCase() { Timings::current() = saved; }
    void init() { server.reset(); }

    void theWindowIsUsableWhileTheStoreDecides_data()
    {
        // clang-format off
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("frame");
        QTest::newRow("unlocked") << int(MemoryCredentialStore::Behaviour::Answers) << true;
        QTest::newRow("cancelled") << int(MemoryCredentialStore::Behaviour::Refuses) << false;
        // clang-format on
    }
    void theWindowIsUsableWhileTheStoreDecides()
    {
        QFETCH(int, answer);
        QFETCH(bool, frame);
        LockedStart start(server);
        // The sign-in page shows while the prompt is open, and takes what is typed.
        QTRY_VERIFY(start.flow());
        QCOMPARE(start.store->waiting(), 1);
        auto* field = start.flow()->findChild<FieldEdit*>(QStringLiteral("identifier"));
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("asha@orivel.dev"));
        QCOMPARE(field->text(), QStringLiteral("asha@orivel.dev"));
        QVERIFY(start.storeNote());
        QVERIFY(!start.storeNote()->isVisible());

        start.answer(MemoryCredentialStore::Behaviour(answer));
        if (frame) {
            QTRY_VERIFY(start.app->showsFrame());
            QTRY_VERIFY(start.app->state().settingsLoaded);
            return;
        }
        // Cancelled: one line says why, on the same page, with what was typed kept; both stored
        // secrets were asked for with one prompt.
        QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
        QCOMPARE(start.storeNote()->text(), kRefusedLine);
        QCOMPARE(start.storeNote()->textFormat(), Qt::PlainText);
        QCOMPARE(field->text(), QStringLiteral("asha@orivel.dev"));
        QVERIFY(!start.app->showsFrame());
        QCOMPARE(start.store->asked() - start.asked, 1);
        QCOMPARE(countRequests(server, "GET", "/api/threads"), 0);
    }

    // Signing in on that page: the line goes with the page, and the store is not asked again.
    void signingInAfterACancelledPrompt()
    {
        LockedStart start(server);
        QTRY_VERIFY(start.flow());
        start.answer(MemoryCredentialStore::Behaviour::Refuses);
        QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
        auto* field = start.flow()->findChild<FieldEdit*>(QStringLiteral("identifier"));
        QTest::keyClicks(field, server.demoIdentifier);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(int(start.flow()->step()), int(SignInStep::Code), 10'000);
        QTest::keyClicks(start.flow()->findChild<QWidget*>(QStringLiteral("codeBoxes")), server.demoCode);
        QTRY_VERIFY_WITH_TIMEOUT(start.app->showsFrame(), 10'000);
        QTRY_VERIFY(start.app->state().banner.has_value());
        QVERIFY(start.app->state().banner->contains(QStringLiteral("the keyring stayed locked or refused access")));
        QCOMPARE(start.store->asked() - start.asked, 1);
    }

    void screenshots_data() { Screenshots::addThemeRows(); }
    void screenshots()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        const QString dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        LockedStart start(server);
        QTRY_VERIFY(start.flow());
        start.answer(MemoryCredentialStore::Behaviour::Refuses);
        QTRY_VERIFY(start.storeNote() && start.storeNote()->isVisible());
        ThemeManager::instance()->setTransitionMs(0);
        ThemeManager::instance()->select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"),
                                         Screenshots::highContrastRow());
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::write(*start.app,
                                   dir + QStringLiteral("/signin-keyring-refused") + Screenshots::suffix(dark)));
    }

private:
    DevServer server;
    Timings saved;
};

LUMAQ_TEST(StoredSessionStartTest)
#include "tst_stored_session.moc"
