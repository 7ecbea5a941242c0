/*
 * Draws one fixed, made-up account state and saves pictures of the widgets showing it, once per
 * theme row. A local server is started once and reset before a row signs in; the row then
 * overwrites parts of the loaded state, builds the window from it and takes the pictures in order.
 * That order matters, because the same window and bar are resized, restored and finally covered by
 * the dialog. The checks cover setup, layout widths, saving and one error text, not how the
 * pictures look.
 */
#include "screenshots.h"
#include "test_registry.h"
#include "topbar_test_support.h"

#include "widgets/common/in_window_dialog.h"
#include "widgets/location/location_views.h"
#include "widgets/topbar/pickers.h"
#include "widgets/topbar/rail.h"
#include "widgets/topbar/top_bar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

// With ORIVEL_SCREENSHOTS set, renders the top bar, the rail, the pickers' menus and the location
// dialog offscreen, light and dark, to build/screenshots/.
class TopBarScreenshots : public QObject {
    Q_OBJECT
private slots:
    // With ORIVEL_SCREENSHOTS=0 nothing runs.
    void initTestCase()
    {
        // A plain return counts as a pass, not a skip, so Qt Test still goes on to render(), which
        // has to ask the same question itself. The server is then not started and dir stays empty.
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }

    // Qt Test calls render() once for each row added here, and the row supplies the "dark" value
    // fetched there.
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // Kept in a named local so that it lives until the row ends; an unnamed temporary would be
        // destroyed on this very line.
        const Screenshots::Theme theme(dark);

        server.reset();
        StateFixture f(server);
        f.signIn(server);
        // Runs the event loop until the sign-in data has arrived. The lines below dereference me,
        // and loading that finished later could overwrite the values they set.
        QTRY_VERIFY(f.state->me && f.state->settingsLoaded && f.state->newIdeas() > 0);
        (*f.state->me)["features_hidden"] = boost::json::array{};
        (*f.state->me)["languages"] = boost::json::parse(
            R"([{"code":"en","label":"English"},{"code":"hi","label":"हिन्दी"},{"code":"de","label":"Deutsch"}])");
        f.state->currentThread =
            Thread{QStringLiteral("t1"), QStringLiteral("Weekend trip to the hills with the family"), {}};
        f.state->dashboards = {
            boost::json::object{{"category", "wealth"},
                                {"has_data", true},
                                {"icon", "💰"},
                                {"title", "Money"},
                                {"headline", "Two bills due this week, one card over its usual spend"},
                                {"high", 2}},
            boost::json::object{{"category", "inbox"},
                                {"has_data", true},
                                {"icon", "📬"},
                                {"title", "Inbox"},
                                {"headline", "Nothing urgent"}},
            boost::json::object{{"category", "health"},
                                {"has_data", true},
                                {"icon", "❤️"},
                                {"title", "Health"},
                                {"headline", "Connect a fitness tracker to see your week."}},
        };
        // The notifications are created on the server, so they must be posted before
        // loadNotifications() fetches them into the state.
        for (int i = 0; i < 3; ++i)
            server.request("POST", QStringLiteral("/__dev/notifications"),
                           boost::json::parse(R"({"kind":"announcement","title":"Hello"})"));
        awaitTask(f.state->loadNotifications());
        savePrefs(*f.state,
                  {{"data_controls",
                    boost::json::object{
                        {"location", boost::json::object{{"enabled", true}, {"city", "Pune, Maharashtra, India"}}}}}});
        // Assigning to the state's fields directly announces nothing, so the change signals are
        // sent by hand.
        emit f.state->meChanged();
        emit f.state->threadsChanged();
        emit f.state->dashboardsChanged();

        FrameHooks hooks;
        // Declared after f and hooks, so it is destroyed first and takes the rail and bar, its
        // children, with it while the objects they were given still exist.
        QWidget window;
        window.resize(1280, 560);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* rail = new Rail(*f.state, hooks);
        row->addWidget(rail);
        auto* main = new QWidget;
        auto* column = new QVBoxLayout(main);
        column->setContentsMargins(0, 0, 0, 0);
        auto* bar = new TopBar(*f.state, hooks, true);
        column->addWidget(bar);
        column->addStretch();
        row->addWidget(main, 1);
        window.setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Screenshots::save(*bar, dir, QStringLiteral("topbar"), dark));
        QVERIFY(Screenshots::save(*rail, dir, QStringLiteral("rail"), dark));
        // A narrow window, 700 wide: the pickers fold to their icons before the title gives up
        // its first words.
        rail->hide();
        bar->setWide(false);
        window.resize(700, 560);
        // With the rail hidden and no margins or spacing, the bar fills the window: 700 wide. Once
        // the rail is back it gets 1280 less the rail's width. Waiting for these widths keeps a
        // picture from being taken before the layout settles.
        QTRY_COMPARE(bar->width(), 700);
        QVERIFY(Screenshots::save(*bar, dir, QStringLiteral("topbar-narrow"), dark));
        rail->show();
        bar->setWide(true);
        window.resize(1280, 560);
        QTRY_COMPARE(bar->width(), 1280 - rail->width());

        // Opens the menu at the button's bottom left corner. popup() returns at once, where exec()
        // would block until the menu closed. A failing QVERIFY leaves only this lambda, so the row
        // is marked failed but the remaining scenes still run.
        auto shootMenu = [&](QWidget* button, QMenu* menu, const QString& name) {
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QVERIFY(Screenshots::save(*menu, dir, name, dark));
            menu->hide();
        };
        shootMenu(bar->languagePicker(), bar->languagePicker()->pickerMenu(), QStringLiteral("language-menu"));
        shootMenu(bar->mindPicker(), bar->mindPicker()->pickerMenu(), QStringLiteral("mind-menu"));
        shootMenu(bar->dashboardsMenu(), bar->dashboardsMenu()->pickerMenu(), QStringLiteral("dashboards-menu"));
        shootMenu(bar->locationPill(), bar->locationPill()->pillMenu(), QStringLiteral("location-menu"));

        // The dialog, once idle and once with its error line.
        auto* content = new LocationGateDialog(*f.state);
        InWindowDialog::open(bar, content, false);
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("location-dialog"), dark));
        // A single letter sent with Return brings up the error line for the second picture.
        content->cityField()->setText(QStringLiteral("a"));
        QTest::keyClick(content->cityField(), Qt::Key_Return);
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("location-dialog-error"), dark));
        // The longest error line: the computer gave no position.
        f.position->reading.reset();
        content->deviceButton()->click();
        // The earlier error may still be showing, so the wait is for this message's opening words,
        // not just for some text.
        QTRY_VERIFY(content->error().startsWith(QStringLiteral("Your computer")));
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("location-dialog-device-error"), dark));
    }

private:
    // Shared by the rows, which is why render() resets it before signing in.
    DevServer server;
    QString dir;
};

LUMAQ_TEST(TopBarScreenshots)
#include "tst_topbar_screenshots.moc"
