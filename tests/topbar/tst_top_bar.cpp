/*
 * Tests the top bar, its language, model and dashboards pickers, and the rail, by what a user
 * would see: which controls show, their labels and badges, drawn pixels, focus and geometry. The
 * widgets read the shared AppState and redraw on its change signals, so a test that writes a field
 * directly emits the matching signal itself. Clicks leave through FrameHooks callbacks, which the
 * tests record as texts, or go into the state and on to the development server. The server is
 * shared by the class and reset before each test; the theme tests set the application's look for
 * their own duration.
 */
#include "test_registry.h"
#include "topbar_test_support.h"
#include "accent_pixels.h"
#include "app_look.h"
#include "screenshots.h"

#include "widgets/location/location_views.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/topbar/pickers.h"
#include "widgets/topbar/rail.h"
#include "widgets/topbar/top_bar.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QMenu>
#include <QWidgetAction>

// Lets the table of languageOptions carry whole option lists as a column.
Q_DECLARE_METATYPE(std::vector<LanguagePicker::Option>)

namespace {
// The bar's controls with their names, left to right.
std::vector<std::pair<QWidget*, const char*>> controlsOf(TopBar& bar)
{
    // The order here is the order the tests expect on the bar: shownControls keeps it, so a
    // control moved on the bar has to move here too.
    return {{bar.menuButton(), "menu"},
            {bar.locationPill(), "location"},
            {bar.languagePicker(), "language"},
            {bar.mindPicker(), "model"},
            {bar.ideasButton(), "ideas"},
            {bar.networkButton(), "network"},
            {bar.computerButton(), "computer"},
            {bar.dashboardsMenu(), "dashboards"},
            {bar.shareButton(), "share"},
            {bar.tasksButton(), "tasks"},
            {bar.notificationsButton(), "notifications"},
            {bar.activityButton(), "activity"},
            {bar.settingsButton(), "settings"}};
}

// The names of the bar's controls that are shown, left to right.
QStringList shownControls(TopBar& bar)
{
    // isVisibleTo asks whether a control would show if the bar did. Several tests do not show the
    // bar, and there isVisible would be false for everything.
    QStringList names;
    for (const auto& [w, name] : controlsOf(bar))
        if (w->isVisibleTo(&bar))
            names << QString::fromUtf8(name);
    return names;
}

QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Compares the whole text and returns null when no entry has it.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Two dashboards with data, in the order the menu lists them: Health, then Money.
std::vector<boost::json::object> twoDashboards()
{
    // The two records differ on purpose: Health has a headline and no count, Money has a count and
    // no headline. Only Money's row therefore gets the count pill.
    return {boost::json::object{{"category", "health"},
                                {"has_data", true},
                                {"icon", "❤"},
                                {"title", "Health"},
                                {"headline", "Two check-ups due"}},
            boost::json::object{
                {"category", "wealth"}, {"has_data", true}, {"icon", "💰"}, {"title", "Money"}, {"high", 1}}};
}

// Expects every entry to be a QWidgetAction, as the dashboard rows are, so the callers fill the
// dashboards first.
QList<QWidget*> dashboardRows(QMenu* popup)
{
    QList<QWidget*> out;
    for (QAction* a : popup->actions())
        out << qobject_cast<QWidgetAction*>(a)->defaultWidget();
    return out;
}

// The titles of the rows drawn lit: a row is lit when its edge shows the accent's outline.
QStringList litRows(QMenu* popup)
{
    QStringList out;
    for (QWidget* row : dashboardRows(popup)) {
        const QImage image = row->grab().toImage();
        // An outline has two upright sides, each as tall as the row, so a lit row shows at least
        // twice its height in accent pixels. A row 50 high needs 100; smaller touches of the
        // accent, such as a badge, are meant to stay below that.
        if (accentPixels(image, QRect(QPoint(0, 0), image.size())) >= image.height() * 2)
            out << row->findChild<QLabel*>(QStringLiteral("dashboardTitle"))->text();
    }
    return out;
}
}  // namespace

// The top bar, its pickers and the rail, on a state over the development back end.
class TopBarTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // Walks the bar from signed out to signed in, then opens a chat and changes the hidden
    // features, checking after each step which controls are left.
    void featuresShowOnceTheAccountIsKnown()
    {
        StateFixture f(server);
        FrameHooks hooks;
        // The last argument says whether the bar is in its wide form; false brings the menu
        // button.
        TopBar bar(*f.state, hooks, false);
        // Before the account is known only the two controls that need no account are there.
        QCOMPARE(shownControls(bar), QStringList({"menu", "settings"}));
        QCOMPARE(bar.title(), QStringLiteral("New chat"));

        f.signIn(server);  // the back end hides "network" for the demo account
        QTRY_VERIFY(f.state->me.has_value());
        // "share" is missing because no chat is open, and "network" because the account hides it.
        QCOMPARE(shownControls(bar), QStringList({"menu", "location", "language", "model", "ideas", "computer",
                                                  "dashboards", "tasks", "notifications", "activity", "settings"}));
        bar.setWide(true);
        QVERIFY(!bar.menuButton()->isVisibleTo(&bar));

        // An open chat brings "Share chat" and its title; a hidden "share" keeps it away.
        f.state->currentThread = Thread{QStringLiteral("t1"), QStringLiteral("Trip to Goa"), {}};
        // The fixture's field was written directly, so the bar learns of the chat only through
        // this signal.
        emit f.state->threadsChanged();
        QVERIFY(shownControls(bar).contains(QStringLiteral("share")));
        QCOMPARE(bar.title(), QStringLiteral("Trip to Goa"));
        (*f.state->me)["features_hidden"] = boost::json::array{"share", "ideas"};
        emit f.state->meChanged();
        QVERIFY(!shownControls(bar).contains(QStringLiteral("share")));
        QVERIFY(!shownControls(bar).contains(QStringLiteral("ideas")));
        // The new list replaces the old one and does not name "network", so that button now
        // appears for the first time.
        QVERIFY(shownControls(bar).contains(QStringLiteral("network")));
        f.state->currentThread = Thread{QStringLiteral("t2"), std::nullopt, {}};
        emit f.state->threadsChanged();
        // A chat that has no title yet is shown like no chat at all.
        QCOMPARE(bar.title(), QStringLiteral("New chat"));
    }

    void badgesShowCounts()
    {
        StateFixture f(server);
        f.signIn(server);
        FrameHooks hooks;
        TopBar bar(*f.state, hooks);
        // With nothing unread the badge is an empty text, not "0".
        QCOMPARE(bar.notificationsButton()->badgeText(), QString());
        for (int i = 0; i < 9; ++i)
            server.request("POST", QStringLiteral("/__dev/notifications"),
                           boost::json::parse(R"({"kind":"announcement","title":"Hello"})"));
        // The notifications were posted straight to the server; loading them is what brings the
        // count into the state and onto the button.
        awaitTask(f.state->loadNotifications());
        QCOMPARE(f.state->unread(), 9);
        QCOMPARE(bar.notificationsButton()->badgeText(), QStringLiteral("9"));
        // The pill stands 8 from the button's top and right edges, over the icon's corner.
        BadgeButton* bell = bar.notificationsButton();
        // Samples the drawn button to fix the pill's place. For a button 40 wide, "right" is 32:
        // the pixel at (20, 15) must have the accent, and the one at (34, 6), just past the pill's
        // corner, must not.
        const QImage drawn = bell->grab().toImage();
        const int right = bell->width() - 8;
        QCOMPARE(drawn.pixelColor(right - 12, 8 + 7), tokens().accent);
        QVERIFY(drawn.pixelColor(right + 2, 8 - 2) != tokens().accent);

        // The back end's ideas (loaded after sign-in) hold new ones.
        QTRY_VERIFY(f.state->newIdeas() > 0);
        QCOMPARE(bar.ideasButton()->badgeText(), QString::number(f.state->newIdeas()));
        f.state->ideas.clear();
        emit f.state->ideasChanged();
        QCOMPARE(bar.ideasButton()->badgeText(), QString());
    }

    // Clicks the buttons one after another and compares the full list of calls, so a button wired
    // to the wrong hook or firing twice shows up.
    void buttonsAskTheFrame()
    {
        StateFixture f(server);
        f.signIn(server);
        QTRY_VERIFY(f.state->me.has_value());
        QStringList asked;
        FrameHooks hooks;
        hooks.goTo = [&](const QString& to, const std::optional<QString>& id) {
            asked << to + u'/' + id.value_or(QString());
        };
        hooks.openIdeas = [&] { asked << QStringLiteral("ideas page"); };
        hooks.openComputer = [&] { asked << QStringLiteral("computer page"); };
        hooks.shareChat = [&](const Thread& t) { asked << QStringLiteral("share ") + t.id; };
        hooks.openDrawer = [&] { asked << QStringLiteral("drawer"); };
        TopBar bar(*f.state, hooks, false);
        // "Share chat" needs an open chat: the hook gets the thread, and its id ends up in the
        // expected "share t9".
        f.state->currentThread = Thread{QStringLiteral("t9"), QStringLiteral("x"), {}};
        emit f.state->threadsChanged();
        for (BadgeButton* b :
             {bar.menuButton(), bar.ideasButton(), bar.computerButton(), bar.shareButton(), bar.tasksButton(),
              bar.notificationsButton(), bar.activityButton(), bar.settingsButton()})
            b->click();
        // Tasks and notifications both lead to "work"; only the id tells them apart.
        QCOMPARE(asked, QStringList({"drawer", "ideas page", "computer page", "share t9", "work/", "work/notifications",
                                     "activity/", "settings/"}));
    }

    // Covers which languages the picker offers for different shapes of the account's list. A value
    // that is missing, null, empty or not a list gives the built-in three.
    void languageOptions_data()
    {
        // clang-format off
        using Options = std::vector<LanguagePicker::Option>;
        QTest::addColumn<QString>("languages");
        QTest::addColumn<Options>("expected");
        const Options builtIn{{"en", "English"}, {"hi", QString::fromUtf8("\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80")}, {"hinglish", "Hinglish"}};
        QTest::newRow("empty list") << "[]" << builtIn;
        QTest::newRow("absent") << "" << builtIn;
        QTest::newRow("null") << "null" << builtIn;
        QTest::newRow("not a list") << R"({"en":"English"})" << builtIn;
        // The list is there and not empty but has no usable entry. The result is then no options,
        // not the built-in ones.
        QTest::newRow("texts only") << R"(["en","hi"])" << Options{};
        // The shown text is the label, else the name, else the code itself. The number 7 is no
        // entry and is skipped.
        QTest::newRow("label, name, code") << R"([{"code":"de","label":"Deutsch","name":"German"},{"code":"fr","name":"French"},{"code":"es"},7])"
                                            << Options{{"de", "Deutsch"}, {"fr", "French"}, {"es", "es"}};
        // A numeric code is kept as its text, "12".
        QTest::newRow("numeric code") << R"([{"code":12,"label":"Twelve"}])" << Options{{"12", "Twelve"}};
        // clang-format on
    }
    void languageOptions()
    {
        QFETCH(QString, languages);
        QFETCH(std::vector<LanguagePicker::Option>, expected);
        StateFixture f(server);
        // A bare account record is enough, since optionsOf reads only the state and needs no
        // sign-in.
        f.state->me = boost::json::object{{"id", "u"}};
        if (!languages.isEmpty())
            (*f.state->me)["languages"] = boost::json::parse(languages.toStdString());
        QVERIFY(LanguagePicker::optionsOf(*f.state) == expected);
        // Without an account record the cached list is the source.
        if (!languages.isEmpty() && languages != u"null") {
            // The same lists must give the same options when they come from the cache. A value
            // that is not a list is not put there, so the built-in options are expected again.
            f.state->me.reset();
            const auto cached = boost::json::parse(languages.toStdString());
            if (cached.is_array())
                f.state->languagesCache = cached.as_array();
            QVERIFY(LanguagePicker::optionsOf(*f.state) == expected);
        }
    }

    // Picks a language and follows it to the message, the label and the stored setting, then does
    // the same with an unknown stored code and a failed save.
    void languagePickerSaves()
    {
        StateFixture f(server);
        f.signIn(server);
        // Both loads must be over before the test puts in its own languages, or a late answer
        // could replace them.
        QTRY_VERIFY(f.state->settingsLoaded && f.state->me);
        (*f.state->me)["languages"] =
            boost::json::parse(R"([{"code":"en","label":"English"},{"code":"de","label":"Deutsch"}])");
        emit f.state->meChanged();
        FrameWindow w;
        auto* picker = new LanguagePicker(*f.state);
        // The picker has to sit inside the window: its messages appear in the host of the window
        // it belongs to.
        w.frame->layout()->addWidget(picker);
        QVERIFY(w.showActive());
        QCOMPARE(picker->label(), QStringLiteral("English"));
        QCOMPARE(actionTexts(picker->pickerMenu()), QStringList({"English", "Deutsch"}));
        QVERIFY(actionNamed(picker->pickerMenu(), "English")->isChecked());

        actionNamed(picker->pickerMenu(), "Deutsch")->trigger();
        // The message comes once the save has gone through, so the label and the setting after it
        // are compared without waiting.
        QTRY_COMPARE(w.shownMessage(), QStringLiteral("Replies will be in Deutsch from now on"));
        QCOMPARE(FloatingMessageHost::of(&w.window)->shownWidth(), 300);
        QCOMPARE(picker->label(), QStringLiteral("Deutsch"));
        QCOMPARE(f.state->pref("general.language")->as_string(), "de");

        // A stored code that is not an option: "Language", nothing marked.
        savePrefs(*f.state, {{"general", boost::json::object{{"language", "ta"}}}});
        QCOMPARE(picker->label(), QStringLiteral("Language"));
        for (QAction* a : picker->pickerMenu()->actions())
            QVERIFY(!a->isChecked());

        // A failed save (shown in a second window: each window has its own message queue).
        FrameWindow other;
        auto* second = new LanguagePicker(*f.state);
        other.frame->layout()->addWidget(second);
        QVERIFY(other.showActive());
        // Ordered right before the click, so that no other settings request uses up the failure.
        server.failNext("PATCH", "/api/settings", 500);
        actionNamed(second->pickerMenu(), "English")->trigger();
        QTRY_COMPARE(other.shownMessage(), QStringLiteral("Could not save the language"));
        // The picker shows the stored language, not the one clicked. That is still "ta", which is
        // not on offer, so the label stays "Language".
        QCOMPARE(second->label(), QStringLiteral("Language"));
        QCOMPARE(f.state->pref("general.language")->as_string(), "ta");
    }

    // The model is plain state and not a saved setting here, so the picker works without a sign-in
    // and shows each change at once.
    void mindPicker()
    {
        StateFixture f(server);
        MindPicker picker(*f.state);
        QCOMPARE(picker.toolTip(), QStringLiteral("Model"));
        QCOMPARE(actionTexts(picker.pickerMenu()), QStringList({"Auto", "Fast", "Smart", "Deep"}));
        QCOMPARE(picker.label(), QStringLiteral("Auto"));
        QVERIFY(actionNamed(picker.pickerMenu(), "Auto")->isChecked());
        actionNamed(picker.pickerMenu(), "Smart")->trigger();
        QCOMPARE(f.state->mind, QStringLiteral("smart"));
        QCOMPARE(picker.label(), QStringLiteral("Smart"));
        QVERIFY(actionNamed(picker.pickerMenu(), "Smart")->isChecked());
        // An unknown value is labelled "Auto" but no entry is ticked, which sets it apart from a
        // real choice of Auto.
        f.state->setMind(QStringLiteral("weird"));
        QCOMPARE(picker.label(), QStringLiteral("Auto"));
        for (QAction* a : picker.pickerMenu()->actions())
            QVERIFY(!a->isChecked());
    }

    void dashboardsMenu()
    {
        StateFixture f(server);
        QStringList opened;
        FrameHooks hooks;
        hooks.openDashboard = [&](const QString& c) { opened << c; };
        DashboardsMenu menu(*f.state, hooks.openDashboard);
        QCOMPARE(menu.toolTip(), QString::fromUtf8("Dashboards \xe2\x80\x94 none yet"));
        // An empty menu still has one entry, disabled, so that opening it shows something that
        // cannot be chosen.
        QCOMPARE(menu.pickerMenu()->actions().size(), 1);
        QVERIFY(!menu.pickerMenu()->actions().first()->isEnabled());

        // Three records, one for each case: a full one, one without data that must be left out,
        // and one with a count of zero and no headline.
        f.state->dashboards = {
            boost::json::object{{"category", "wealth"},
                                {"has_data", true},
                                {"icon", "💰"},
                                {"title", "Money"},
                                {"headline", "Two bills due"},
                                {"high", 2.7}},
            boost::json::object{{"category", "health"}, {"has_data", false}, {"title", "Health"}},
            boost::json::object{{"category", "inbox"}, {"has_data", true}, {"title", "Inbox & mail"}, {"high", 0}},
        };
        emit f.state->dashboardsChanged();
        QCOMPARE(menu.toolTip(), QStringLiteral("Dashboards"));
        const auto actions = menu.pickerMenu()->actions();
        // Health has no data and gets no row, so the actions are Money at index 0 and Inbox at
        // index 1.
        QCOMPARE(actions.size(), 2);
        auto* first = qobject_cast<QWidgetAction*>(actions.at(0))->defaultWidget();
        auto* second = qobject_cast<QWidgetAction*>(actions.at(1))->defaultWidget();
        // The count is cut to a whole number, not rounded: 2.7 shows as "2".
        QCOMPARE(first->findChild<QLabel*>("dashboardHigh")->text(), QStringLiteral("2"));
        // For a count of zero the pill is not created at all, so there is no label to find.
        QVERIFY(!second->findChild<QLabel*>("dashboardHigh"));
        QCOMPARE(second->findChild<QLabel*>("dashboardTitle")->text(), QStringLiteral("Inbox & mail"));
        // Plain text keeps a title from being read as markup, and the "&" in it stays as written.
        QCOMPARE(second->findChild<QLabel*>("dashboardTitle")->textFormat(), Qt::PlainText);
        QCOMPARE(second->findChild<QLabel*>("dashboardHeadline")->text(), QString());
        QCOMPARE(first->width(), 300);
        // Triggers the second row. The callback must get "inbox", which shows that the skipped
        // record did not shift the rows against their categories.
        actions.at(1)->trigger();
        QCOMPARE(opened, QStringList({"inbox"}));
    }

    // The menu lives across theme changes: its rows take the colours of the theme shown; one row is
    // lit at a time, the one under the pointer, and a row picked (the menu closing under the
    // pointer) is not still lit when the menu opens again on its first row.
    void dashboardsMenuFollowsTheThemeAndLightsOneRow()
    {
        // Declared before the theme manager, so it is destroyed after it and has the last word on
        // the application's look.
        TestLook::Restore look;
        ThemeManager theme;
        // Without a transition the new colours are in place as soon as select returns, and the
        // checks below need not wait.
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        // The menu and its rows are built under the light theme. Any colour fixed at that moment
        // would show up after the switch to dark.
        theme.select(Brightness::Light, QStringLiteral("default"), false);
        StateFixture f(server);
        QStringList opened;
        QWidget window;
        window.resize(600, 500);
        auto* menu = new DashboardsMenu(*f.state, [&](const QString& c) { opened << c; }, &window);
        menu->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        f.state->dashboards = twoDashboards();
        emit f.state->dashboardsChanged();
        QMenu* popup = menu->pickerMenu();
        const auto textColour = [](QWidget* row, const char* name) {
            return row->findChild<QLabel*>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
        };

        theme.select(Brightness::Dark, QStringLiteral("default"), false);
        // Read after the switch, so these are the dark theme's values.
        const LumaqTokens& dark = tokens();
        // The popup is still closed here: the colours must already be right before it is first
        // shown.
        QCOMPARE(popup->palette().color(QPalette::Window), dark.surface);
        QCOMPARE(popup->palette().color(QPalette::WindowText), dark.text);
        for (QWidget* row : dashboardRows(popup)) {
            QCOMPARE(textColour(row, "dashboardIcon"), dark.text);
            QCOMPARE(textColour(row, "dashboardTitle"), dark.text);
            QCOMPARE(textColour(row, "dashboardHeadline"), dark.subtleText);
        }

        QTest::mouseClick(menu, Qt::LeftButton);
        QTRY_VERIFY(popup->isVisible());
        const QList<QWidget*> rows = dashboardRows(popup);
        // The rows must be laid out before their geometry is measured or the pointer is moved over
        // them.
        QTRY_VERIFY(rows.last()->isVisible());
        // The count's pill hugs its number, centred on the row's height.
        auto* pill = rows.last()->findChild<QLabel*>("dashboardHigh");
        QCOMPARE(pill->height(), pill->sizeHint().height());
        // One pixel is allowed, because the centre of a rectangle in whole pixels is rounded.
        QVERIFY(std::abs(pill->geometry().center().y() - rows.last()->rect().center().y()) <= 1);
        // Its corners are round: the corner shows what is under the pill, the middle of its side
        // the pill's fill.
        const QImage pillShot = pill->grab().toImage();
        QVERIFY(pillShot.pixelColor(0, 0) != pillShot.pixelColor(0, pillShot.height() / 2));
        // The first row is lit on opening, although the pointer is still over the button.
        QCOMPARE(litRows(popup), QStringList{"Health"});
        QTest::mouseMove(rows.last(), rows.last()->rect().center());
        // Comparing the whole list also checks that the first row's light has gone out.
        QTRY_COMPARE(litRows(popup), QStringList{"Money"});
        QTest::mouseClick(rows.last(), Qt::LeftButton, {}, rows.last()->rect().center());
        QCOMPARE(opened, QStringList({"wealth"}));
        QTRY_VERIFY(!popup->isVisible());
        // Moves the pointer away from the rows first, so that a light on Money after reopening
        // could only be left over from the pick.
        QTest::mouseMove(&window, QPoint(500, 400));
        QTest::mouseClick(menu, Qt::LeftButton);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(litRows(popup), QStringList{"Health"});
        // Closed here so that no popup is left open when its window goes away.
        popup->close();
    }

    void dashboardsMenuLightsTheRowTheKeysMoveTo_data() { Screenshots::addThemeRows(); }
    // Opened with Enter, the menu lights its first row, Down and Up move the light from row to
    // row as the menu's focused entry moves, and Enter opens the lit row's dashboard.
    void dashboardsMenuLightsTheRowTheKeysMoveTo()
    {
        QFETCH(bool, dark);
        // Holds the row's theme, dark or light, until the test ends.
        Screenshots::Theme look(dark);
        StateFixture f(server);
        QStringList opened;
        QWidget window;
        window.resize(600, 500);
        auto* menu = new DashboardsMenu(
            *f.state, [&](const QString& c) { opened << c; }, &window);
        menu->move(20, 20);
        window.show();
        window.activateWindow();
        // Key presses and focus need the window to be active, not just exposed.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.state->dashboards = twoDashboards();
        emit f.state->dashboardsChanged();
        QMenu* popup = menu->pickerMenu();
        // Focus is given as if by Tab, so the menu is opened the way a keyboard user would do it.
        menu->setFocus(Qt::TabFocusReason);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(popup->isVisible());
        // Asks the accessibility interface which entry has the focus and returns its name, or an
        // empty text when none has. This is what a screen reader would announce.
        const auto focusedEntry = [popup] {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(popup);
            for (int i = 0; i < face->childCount(); ++i)
                if (face->child(i)->state().focused)
                    return face->child(i)->text(QAccessible::Name);
            return QString();
        };
        // From here on the drawn light and the focused entry are compared side by side, since one
        // could move without the other.
        QCOMPARE(litRows(popup), QStringList{"Health"});
        QCOMPARE(focusedEntry(), QStringLiteral("Health"));
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(litRows(popup), QStringList{"Money"});
        QCOMPARE(focusedEntry(), QStringLiteral("Money"));
        QTest::keyClick(popup, Qt::Key_Up);
        QCOMPARE(litRows(popup), QStringList{"Health"});
        QTest::keyClick(popup, Qt::Key_Return);
        // Enter opens the row that is lit now, Health, and not the one that the Down key passed
        // through.
        QCOMPARE(opened, QStringList({"health"}));
    }

    // The bar in a window that stands in for the frame: beside a panel 300 wide and its divider at
    // 960 and more, with the menu button below. Every shown control is whole and pressable at
    // each width the window can take, and the title shows its start wherever any of it fits.
    void everyControlFitsAtEachWidth_data()
    {
        // clang-format off
        QTest::addColumn<int>("width");  // 0: the least width the window takes
        QTest::addColumn<QString>("city");  // "": no location, the pill reads "Set location"
        QTest::addColumn<QString>("title");  // "": no chat open, "New chat"
        const QString longTitle = QStringLiteral("Plan a weekend trip to the hills with the whole family and the dog");
        const QString longCity = QStringLiteral("Thiruvananthapuram, Kerala, India");
        QTest::newRow("least, no location") << 0 << QString() << longTitle;
        QTest::newRow("664, no location") << 664 << QString() << longTitle;
        QTest::newRow("700, no location") << 700 << QString() << longTitle;
        QTest::newRow("700, a long city") << 700 << longCity << longTitle;
        QTest::newRow("800, a long city") << 800 << longCity << longTitle;
        QTest::newRow("959, no location") << 959 << QString() << longTitle;
        QTest::newRow("960 by the panel, no location") << 960 << QString() << longTitle;
        QTest::newRow("960 by the panel, a city") << 960 << QStringLiteral("Pune, Maharashtra") << longTitle;
        QTest::newRow("1280 by the panel, a long city") << 1280 << longCity << longTitle;
        QTest::newRow("least, no chat") << 0 << QStringLiteral("Pune") << QString();
        QTest::newRow("700, no chat") << 700 << QStringLiteral("Pune") << QString();
        // clang-format on
    }
    // Builds the bar at one width and checks it from outside: position, size, what lies on top,
    // the title's text and the folded pickers. At the end it changes the city and the chat and
    // expects the window's size to stay as it was.
    void everyControlFitsAtEachWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, city);
        QFETCH(QString, title);
        StateFixture f(server);
        f.signIn(server);
        // Waits for both loads so that neither can overwrite the account and location set below.
        QTRY_VERIFY(f.state->me && f.state->settingsLoaded);
        (*f.state->me)["features_hidden"] = boost::json::array{};  // every control of the bar
        // Stores a location by name only, with null coordinates. An empty place switches the
        // location off and stores a null city.
        const auto placeAt = [&](const QString& place) {
            boost::json::object location{{"enabled", !place.isEmpty()}, {"lat", nullptr}, {"lon", nullptr}};
            location["city"] = place.isEmpty() ? boost::json::value() : boost::json::value(place.toStdString());
            savePrefs(*f.state, {{"data_controls", boost::json::object{{"location", location}}}});
        };
        placeAt(city);
        if (!title.isEmpty())
            f.state->currentThread = Thread{QStringLiteral("t1"), title, {}};
        emit f.state->meChanged();
        emit f.state->threadsChanged();

        const bool wide = width >= 960;
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (wide) {
            auto* panel = new QWidget;  // the panel, 300 wide, and its divider
            // 300 for the panel and 1 for its divider, the same 301 that is taken off the bar's
            // expected width below.
            panel->setFixedWidth(301);
            row->addWidget(panel);
        }
        auto* column = new QVBoxLayout;
        auto* bar = new TopBar(*f.state, FrameHooks{}, wide);
        column->addWidget(bar);
        column->addStretch();
        row->addLayout(column, 1);
        // For the row "least" the window is asked to be 1 wide, and the layout's minimum then
        // widens it to the smallest size it can take.
        window.resize(std::max(width, 1), 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The layout widens a window that is smaller than its content needs, so a different width
        // here means that the bar asks for too much room.
        if (width > 0)
            QVERIFY2(
                window.width() == width,
                qPrintable(QStringLiteral("the bar holds the window %1 wide, not %2").arg(window.width()).arg(width)));
        QTRY_COMPARE(bar->width(), window.width() - (wide ? 301 : 0));

        // Of the 13 controls the menu button goes when the bar is wide and "share" goes when no
        // chat is open: 13 narrow with a chat, 12 wide with one, 12 narrow without, 11 wide
        // without.
        QCOMPARE(shownControls(*bar).size(), (wide ? 11 : 12) + (title.isEmpty() ? 0 : 1));
        for (const auto& [control, name] : controlsOf(*bar)) {
            if (!control->isVisibleTo(bar))
                continue;
            // Taken to the window's coordinates, as a control may lie inside the bar and still
            // pass the window's edge.
            const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
            const QString what = QString::fromUtf8(name);
            QVERIFY2(window.rect().contains(at), qPrintable(what + QStringLiteral(" passes the window's edge")));
            QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                     qPrintable(what + QStringLiteral(" is squeezed: its icon and arrow do not fit")));
            // childAt gives the deepest widget at the point, which may be a part inside the
            // control. The control itself or anything inside it is accepted; another widget means
            // that it is covered.
            QWidget* hit = window.childAt(at.center());
            QVERIFY2(hit == control || control->isAncestorOf(hit),
                     qPrintable(what + QStringLiteral(" is covered at its centre")));
        }

        // The title: whole when it fits, else its start and an ellipsis; never the ellipsis alone.
        auto* titleLabel = bar->findChild<ElidedLabel*>(QStringLiteral("chatTitle"));
        QVERIFY(titleLabel);
        const QString full = title.isEmpty() ? QStringLiteral("New chat") : title;
        const QString shown = titleLabel->shownText();
        // "New chat" is short and must be shown whole in every row without a chat.
        if (title.isEmpty())
            QCOMPARE(shown, full);
        // 0x2026 is the ellipsis. More than 4 characters means at least 4 of the title before it,
        // and what is left without the ellipsis must be the title's beginning.
        if (shown != full)
            QVERIFY2(
                shown.endsWith(QChar(0x2026)) && shown.size() > 4 && full.startsWith(shown.chopped(1)),
                qPrintable(QStringLiteral("the title shows \"%1\" in %2 pixels").arg(shown).arg(titleLabel->width())));

        // Each picker shows its whole label or folds to its icon; it folds only when the title is
        // down to its first words and the label has no room beside them.
        const int titleNeed = std::min(titleLabel->sizeHint().width(), TopBar::titleRoom);
        for (PickerButton* picker :
             std::initializer_list<PickerButton*>{bar->locationPill(), bar->languagePicker(), bar->mindPicker()}) {
            const QString label = picker->shownLabel();
            QVERIFY2(label == picker->label() || (label.isEmpty() && picker->isFolded()),
                     qPrintable(QStringLiteral("\"%1\" shows as \"%2\"").arg(picker->label(), label)));
            // A folded picker is right only while its label would not fit. If the title needs 100
            // and the label 60, a title that is 160 wide or more proves the fold needless.
            if (picker->isFolded())
                QVERIFY2(titleLabel->width() < titleNeed + picker->labelRoom(),
                         qPrintable(QStringLiteral("\"%1\" is folded beside a title %2 wide")
                                        .arg(picker->label())
                                        .arg(titleLabel->width())));
        }

        // The least width follows neither the labels nor an open chat: the window keeps its size.
        const QSize before = window.size();
        // The layout keeps the window's minimum width up to date from its content, so any
        // influence of a label or the title would show in this number.
        const int least = window.minimumSize().width();
        // Turns both things round: a row without a city gets a long one and the others lose
        // theirs, and an open chat is closed or a missing one opened.
        placeAt(city.isEmpty() ? QStringLiteral("Thiruvananthapuram, Kerala, India") : QString());
        f.state->currentThread = title.isEmpty()
                                     ? std::optional<Thread>(Thread{QStringLiteral("t2"), QStringLiteral("Other"), {}})
                                     : std::nullopt;
        emit f.state->threadsChanged();
        // Layout changes are posted as events. They are delivered here, so that the comparison
        // does not look at the old minimum.
        QCoreApplication::sendPostedEvents();  // the layouts settle
        QCOMPARE(window.minimumSize().width(), least);
        QCOMPARE(window.size(), before);
    }

    // Checks the rail in a low window, the hooks behind its buttons, the place of the account menu
    // and the letter on the avatar.
    void railAtNarrowSizes()
    {
        StateFixture f(server);
        FrameHooks hooks;
        QStringList asked;
        hooks.expandPanel = [&] { asked << QStringLiteral("expand"); };
        hooks.showChatSearch = [&] { asked << QStringLiteral("search"); };
        // Stays empty until the hook is called, so the test can tell "not asked" from margins that
        // are all zero.
        std::optional<QMargins> menuAt;
        hooks.showAccountMenu = [&](const QMargins& m) { menuAt = m; };
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* rail = new Rail(*f.state, hooks);
        layout->addWidget(rail);
        layout->addStretch();
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(rail->width(), 56);
        // With no name or email known the avatar falls back to "U".
        QCOMPARE(rail->initial(), QStringLiteral("U"));
        // Every control stays inside the rail, the avatar 12 above the bottom.
        for (QWidget* w : std::initializer_list<QWidget*>{rail->openSidebarButton(), rail->newChatButton(),
                                                          rail->searchButton(), rail->avatarButton()})
            QVERIFY(rail->rect().contains(w->geometry()));
        // QRect::bottom is the last row inside the rectangle, hence the extra 1: in a rail 300
        // high the avatar's bottom is 287, and 300 - 287 - 1 = 12.
        QCOMPARE(rail->height() - rail->avatarButton()->geometry().bottom() - 1, 12);

        rail->openSidebarButton()->click();
        rail->searchButton()->click();
        rail->avatarButton()->click();
        QCOMPARE(asked, QStringList({"expand", "search"}));
        QVERIFY(menuAt);
        // The margins leave the menu 312 wide: 400 - 8 - 80.
        QCOMPARE(*menuAt, QMargins(8, 0, 80, 20));  // a low window keeps the menu at the top
        // Again 312 wide (1200 - 8 - 880), and 420 high (800 - 360 - 20). In the window 300 high
        // the same height would put the top at -140, so it is held at 0.
        QCOMPARE(Rail::accountMenuEdges(QSize(1200, 800)), QMargins(8, 360, 880, 20));

        f.state->email = QStringLiteral("zed@example.com");
        emit f.state->meChanged();
        // The email's first letter is used when there is no account name, and it is put in upper
        // case.
        QCOMPARE(rail->initial(), QStringLiteral("Z"));
        f.state->me = boost::json::object{{"display_name", "émile"}};
        emit f.state->meChanged();
        // The display name wins over the email, which is still set. Upper case must also work
        // beyond ASCII, and on the whole character, not its first byte.
        QCOMPARE(rail->initial(), QStringLiteral("É"));
        f.state->me = boost::json::object{{"display_name", ""}};
        f.state->email.reset();
        f.state->userId = QStringLiteral("");
        emit f.state->meChanged();
        QCOMPARE(rail->initial(), QStringLiteral("U"));

        // The rail's own button for a new chat uses no hook in this test: it leaves the open chat
        // through the state, which may take a turn of the event loop.
        f.state->currentThread = Thread{QStringLiteral("t1"), QStringLiteral("x"), {}};
        rail->newChatButton()->click();
        QTRY_VERIFY(!f.state->currentThread);
    }

private:
    // One server for the whole class: started once in initTestCase, and put back to its first
    // state before each test and data row.
    DevServer server;
};

LUMAQ_TEST(TopBarTest)
#include "tst_top_bar.moc"
