/*
 * Checks what the window shows for an app update that is offered, put off, downloading, failed or
 * required. The update state is driven in two ways: some tests write its fields and emit
 * updateChanged() by hand, others post an offer to the dev server and run checkForUpdate() to
 * bring it in. After each change the tests read texts and visibility back from the banner or the
 * gate's cover. One server serves the whole class, while each test builds its own state and
 * widgets.
 */
#include "frame_fixture.h"
#include "test_registry.h"

#include "screens/login_screen.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/common/labels.h"
#include "widgets/update/update_banner.h"
#include "widgets/update/update_gate.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Changes only what the server answers; a test sees the offer after its next checkForUpdate(). A
// failed QCOMPARE in here returns from this helper alone, so the calling test runs on.
void offer(DevServer& server, const char* version, bool required, const char* notes = "")
{
    boost::json::object body{{"version", version}, {"required", required}, {"notes", notes}};
    QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), body).status, 200);
}

// Sets what the updater would hold and announces it, as a check or an install would.
void hold(AppState& s, std::optional<AppUpdate> update, std::optional<double> progress = std::nullopt,
          std::optional<QString> error = std::nullopt, bool dismissed = false)
{
    // All four fields are written before the single signal, so a view that refreshes on it never
    // sees a mix of old and new. Arguments left out clear their field: hold(s, u) also ends a
    // download and drops an error.
    s.update = std::move(update);
    s.updateProgress = progress;
    s.updateError = std::move(error);
    s.updateDismissed = dismissed;
    emit s.updateChanged();
}

AppUpdate anOffer(const QString& version, bool required, const QString& notes = QString())
{
    AppUpdate u;
    u.version = version;
    // Build and address are fixed fillers; no check in these tests reads them.
    u.build = 42;
    u.url = QStringLiteral("https://example.test/Orivel-Setup.exe");
    u.notes = notes;
    u.required = required;
    return u;
}
}  // namespace

// The update banner of the frame and the gate that covers the whole window for a required one.
class UpdateViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test runs this before each test function and each row of a data table, so an offer posted
    // by one test is not there for the next.
    void init() { server.reset(); }

    // The first six columns are the state to hold, the rest what the banner must show for it.
    void banner_data()
    {
        // clang-format off
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<double>("progress");  // < 0: no download
        QTest::addColumn<QString>("error");    // null: none
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("second");  // "notes", "error", "progress" or ""
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("later");
        QTest::addColumn<QString>("button");
        // A null string, not an empty one: banner() tells "no error" by isNull(), and a "" in this
        // column would be held as an error with an empty text.
        const QString none;
        QTest::newRow("optional") << "2.0" << "Faster replies" << false << false << -1.0 << none << true
                                  << "Orivel AI 2.0 is ready." << "notes" << "" << true << "Update now";
        // Without a version the label closes up to "Orivel AI is ready.", and empty notes leave no
        // second line.
        QTest::newRow("no version, no notes") << "" << "" << false << false << -1.0 << none << true
                                              << "Orivel AI is ready." << "" << "" << true << "Update now";
        // For a row that is not shown, banner() returns early, so the columns after "shown" are
        // just padding.
        QTest::newRow("put off") << "2.0" << "n" << false << true << -1.0 << none << false << "" << "" << "" << false << "";
        QTest::newRow("required: the gate shows it") << "2.0" << "n" << true << false << -1.0 << none << false << ""
                                                     << "" << "" << false << "";
        // 0.0 is a running download, unlike -1.0, so the button is busy and "later" is gone.
        QTest::newRow("size unknown") << "2.0" << "n" << false << false << 0.0 << none << true
                                      << "Orivel AI 2.0 is ready." << "progress" << "0%" << false << "Updating\u2026";
        // 0.456 is 45.6 percent and must be rounded to 46%, not cut to 45%.
        QTest::newRow("downloading") << "2.0" << "n" << false << false << 0.456 << none << true
                                     << "Orivel AI 2.0 is ready." << "progress" << "46%" << false << "Updating\u2026";
        // The row has notes as well, but the error takes their place. With no progress held, the
        // button is back for another try.
        QTest::newRow("failed") << "2.0" << "n" << false << false << -1.0 << "Updates cannot be installed" << true
                                << "Orivel AI 2.0 is ready." << "error" << "" << true << "Update now";
        // clang-format on
    }
    void banner()
    {
        QFETCH(QString, version);
        QFETCH(QString, notes);
        QFETCH(bool, required);
        QFETCH(bool, dismissed);
        QFETCH(double, progress);
        QFETCH(QString, error);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        QFETCH(QString, second);
        QFETCH(QString, percent);
        QFETCH(bool, later);
        QFETCH(QString, button);
        StateFixture f(server);
        QWidget frame;
        // Built before the state changes, so the banner has to pick up the update from the signal
        // and not from its constructor.
        auto* banner = new UpdateBanner(*f.state, &frame);
        frame.resize(900, 100);
        frame.show();
        QVERIFY(!banner->isVisibleTo(&frame));
        // Turns the table's markers into optionals: -1.0 becomes no progress, while 0.0 stays a
        // value.
        hold(*f.state, anOffer(version, required, notes), progress < 0 ? std::nullopt : std::optional<double>(progress),
             error.isNull() ? std::nullopt : std::optional<QString>(error), dismissed);
        QCOMPARE(banner->isVisibleTo(&frame), shown);
        if (!shown)
            return;
        QCOMPARE(banner->label()->text(), label);
        // These three checks together prove that at most one second line is visible; an empty
        // "second" requires all three to be hidden.
        QCOMPARE(banner->notes()->isVisibleTo(banner), second == u"notes");
        QCOMPARE(banner->error()->isVisibleTo(banner), second == u"error");
        QCOMPARE(banner->progress()->isVisibleTo(banner), second == u"progress");
        if (second == u"notes")
            QCOMPARE(banner->notes()->text(), notes);
        if (second == u"error")
            QCOMPARE(banner->error()->text(), error);
        if (second == u"progress") {
            // The check below works both ways: at 0.456 the maximum must not be 0, or the bar
            // would show no position.
            QCOMPARE(banner->percent()->text(), percent);
            // Exactly 0: the bar moves without a value.
            QCOMPARE(banner->progress()->maximum() == 0, progress == 0);
        }
        QCOMPARE(banner->laterButton()->isVisibleTo(banner), later);
        QCOMPARE(banner->updateButton()->text(), button);
        QCOMPARE(banner->updateButton()->isEnabled(), progress < 0);
    }

    void laterHidesTheOfferUntilAnotherComes()
    {
        StateFixture f(server);
        QWidget frame;
        auto* banner = new UpdateBanner(*f.state, &frame);
        frame.show();
        offer(server, "2.0", false, "Faster");
        awaitTask(f.state->checkForUpdate());
        QVERIFY(banner->isVisibleTo(&frame));
        banner->laterButton()->click();
        QVERIFY(f.state->updateDismissed);
        QVERIFY(!banner->isVisibleTo(&frame));
        // The server still offers 2.0, so this second check must not undo the dismissal; only the
        // new version 2.1 does.
        awaitTask(f.state->checkForUpdate());
        QVERIFY(!banner->isVisibleTo(&frame));
        offer(server, "2.1", false, "Faster");
        awaitTask(f.state->checkForUpdate());
        QVERIFY(banner->isVisibleTo(&frame));
        QCOMPARE(banner->label()->text(), QStringLiteral("Orivel AI 2.1 is ready."));
    }

    void requiredUpdateCoversTheSignInPage()
    {
        StateFixture f(server);
        // The state moves into the app here, so from now on it is reached through app.state() and
        // not through the fixture.
        LumaqApp app(std::move(f.state));
        app.resize(1000, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QTRY_VERIFY(app.findChild<LoginScreen*>());
        auto* gate = app.findChild<UpdateGate*>();
        // The gate exists from the start, but it has no cover until a required update is held.
        QVERIFY(!gate->cover());
        // A message and a dialog already open go under the cover too.
        toast(&app, QStringLiteral("Hello"), 380, 60'000);
        InWindowDialog::open(&app, new QLabel(QStringLiteral("A dialog")), true);

        // With no version the body says "The new version", and with no notes their label stays
        // hidden.
        offer(server, "", true, "");
        awaitTask(app.state().checkForUpdate());
        UpdateGateCover* cover = gate->cover();
        QVERIFY(cover);
        QVERIFY(cover->isVisible());
        QCOMPARE(cover->geometry(), app.rect());
        QCOMPARE(cover->body()->text(),
                 QStringLiteral(
                     "This version of Orivel AI is no longer supported. The new version takes a minute to install."));
        QVERIFY(!cover->notes()->isVisibleTo(cover));
        QVERIFY(cover->updateButton()->isVisibleTo(cover));
        QCOMPARE(cover->updateButton()->text(), QStringLiteral("Update now"));
        // Nothing under it can be reached: every point of the window is the cover's.
        const QPoint corner(5, 5), middle = app.rect().center(), bottom(app.width() / 2, app.height() - 30);
        // childAt() gives the topmost visible child at a point. At 1000 by 700 the points are (5,
        // 5), (499, 349) and (500, 670).
        for (const QPoint& at : {corner, middle, bottom}) {
            QWidget* hit = app.childAt(at);
            QVERIFY(hit == cover || cover->isAncestorOf(hit));
        }
        // A dialog or message that comes later stays under it as well.
        InWindowDialog::open(&app, new QLabel(QStringLiteral("Later dialog")), true);
        toast(&app, QStringLiteral("Later"));
        // Qt stacks a new child widget above its siblings, so being on top once is not enough and
        // the middle is probed again.
        QWidget* hit = app.childAt(middle);
        QVERIFY(hit == cover || cover->isAncestorOf(hit));
        // Escape does not close it; the focus stays on it.
        QTest::keyClick(cover, Qt::Key_Escape);
        QVERIFY(gate->cover());
        // focusWidget() remembers the focus within the window even while the window is not active,
        // so this does not depend on the desktop.
        QVERIFY(cover->isAncestorOf(app.focusWidget()) || app.focusWidget() == cover);

        // Downloading, then a failure.
        app.state().updateProgress = 0.0;
        emit app.state().updateChanged();
        QVERIFY(!cover->updateButton()->isVisibleTo(cover));
        QCOMPARE(cover->progress()->maximum(), 0);
        QCOMPARE(cover->downloadLine()->text(), QStringLiteral("Downloading 0% \u2014 Orivel AI restarts by itself"));
        app.state().updateProgress = 0.456;
        emit app.state().updateChanged();
        QCOMPARE(cover->downloadLine()->text(), QStringLiteral("Downloading 46% \u2014 Orivel AI restarts by itself"));
        // Progress is cleared along with setting the error and before the signal, since a held
        // progress means a download is still running.
        app.state().updateProgress.reset();
        app.state().updateError = QStringLiteral("The installer could not be checked");
        emit app.state().updateChanged();
        QVERIFY(cover->updateButton()->isVisibleTo(cover));
        QVERIFY(cover->error()->isVisibleTo(cover));
        QCOMPARE(cover->error()->text(), QStringLiteral("The installer could not be checked"));

        // An offer that is no longer required lifts it.
        offer(server, "3.0", false, "");
        awaitTask(app.state().checkForUpdate());
        // Waits for the gate to give up its cover; the cover pointer taken earlier is not used
        // after this.
        QTRY_VERIFY(!gate->cover());
    }

    void requiredUpdateInTheFrameHidesTheBanner()
    {
        SignedInWindow w;
        QVERIFY(w.open(server));
        auto* banner = w.shell->findChild<UpdateBanner*>();
        QVERIFY(banner);
        offer(server, "2.0", false, "Notes");
        awaitTask(w.state().checkForUpdate());
        QVERIFY(banner->isVisible());
        // Same version and notes as before, only the flag differs, so the switch from banner to
        // cover must follow the flag and not a new version.
        offer(server, "2.0", true, "Notes");
        awaitTask(w.state().checkForUpdate());
        QVERIFY(!banner->isVisible());
        auto* cover = w.app->findChild<UpdateGate*>()->cover();
        QVERIFY(cover && cover->isVisible());
        QCOMPARE(
            cover->body()->text(),
            QStringLiteral("This version of Orivel AI is no longer supported. Version 2.0 takes a minute to install."));
        QVERIFY(cover->notes()->isVisibleTo(cover));
        QCOMPARE(cover->notes()->text(), QStringLiteral("Notes"));
        // The frame's key bindings and pages are out of reach: the focus is on the cover.
        QVERIFY(!w.shell->isAncestorOf(w.app->focusWidget()));
    }

private:
    DevServer server;
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
LUMAQ_TEST(UpdateViewsTest)
#include "tst_update.moc"
