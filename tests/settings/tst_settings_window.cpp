/*
 * Opens the settings window and drives it with clicks and typed text, then reads back its rows,
 * its section and its size. Most tests open it through the shared fixture, which is started once
 * and restored before each test. Those that need an exact or very narrow size put it over a bare
 * Root window instead, but still hand it the fixture's state. Changes that may take a few turns of
 * the event loop, such as closing, resizing and loading, are polled rather than checked at once.
 */
#include "settings_fixture.h"
#include "../frame/shot_settle.h"
#include "test_registry.h"

#include "settings/settings_sections.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"

#include <QLineEdit>
#include <QVBoxLayout>

// The settings window over the real frame: dialog or page by the window's width, the search over
// the sections, the section shown, and what it loads when it opens.
// A bare window with a page stack, as narrow as a test wants.
struct Root : QWidget {
    Root()
    {
        auto* layout = new QVBoxLayout(this);
        // Without margins the stack is as large as the window, so a page's expected size can be
        // given as the window's own.
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        stack->setHome(new QWidget);
        // Adding the stack to the layout makes it a child of this window, which then deletes it;
        // the member is a plain pointer that owns nothing.
        layout->addWidget(stack);
    }
    PageStack* stack;
};

class SettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Qt Test calls this before each data row as well. Several tests end with their window still
    // open, and one with changed settings, so they count on it.
    void init() { f.restore(); }
    // Nothing calls init() after the last test, so its leftovers are cleared here.
    void cleanupTestCase() { f.restore(); }

    void searchFiltersTheRows_data()
    {
        // clang-format off
        QTest::addColumn<QString>("query");
        // The ids are compared in order, so these lists also fix the order of the rows in the
        // window.
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty") << QString() << QStringList{"general", "notifications", "personalization", "plugins",
                                                           "voice", "usage", "analytics", "data", "storage", "safety",
                                                           "security", "parental", "trusted", "account", "keyboard"};
        // Blanks around the query and upper case are ignored.
        QTest::newRow("upper case with blanks") << "  DARK  " << QStringList{"general"};
        QTest::newRow("keyword in two sections") << "chat" << QStringList{"data", "keyboard"};
        QTest::newRow("model") << "model" << QStringList{"voice", "data", "account"};
        QTest::newRow("words in order") << "read aloud" << QStringList{"voice"};
        // The query is matched as one piece of text and not word by word: "read aloud" finds
        // voice, the same words turned round find nothing.
        QTest::newRow("words out of order") << "aloud read" << QStringList{};
        QTest::newRow("title") << "login" << QStringList{"security"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        // clang-format on
    }
    void searchFiltersTheRows()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        // Most of the queries hide the voice row, which is what gives the last two checks their
        // point: the section stays shown and its row selected even while filtered out.
        SettingsWindow* window = f.open(QStringLiteral("voice"));
        QVERIFY(window);
        QTest::keyClicks(window->searchField(), query);
        QCOMPARE(window->visibleRows(), rows);
        auto* nothing = window->findChild<ToneLabel*>(QStringLiteral("settingsNothing"));
        QCOMPARE(nothing->isVisibleTo(window), rows.isEmpty());
        if (rows.isEmpty())
            QCOMPARE(nothing->text(), QStringLiteral("Nothing matches \"") + query + QStringLiteral("\""));
        // The search filters the rows only: the section shown stays.
        QCOMPARE(window->shownSection().id, QStringLiteral("voice"));
        QVERIFY(window->row(QStringLiteral("voice"))->isSelected());
    }

    void dialogOnWideWindowsPageOnNarrowOnes_data()
    {
        // clang-format off
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QSize>("box");
        // The dialog leaves 48 px in each direction, up to 1100 x 780: 720 x 700 gives 672 x 652,
        // and 1300 x 900 would give 1252 x 852 but is capped. One pixel under 720 wide it becomes
        // a page that fills the window.
        QTest::newRow("720 wide") << QSize(720, 700) << true << QSize(672, 652);
        QTest::newRow("719 wide") << QSize(719, 700) << false << QSize(719, 700);
        QTest::newRow("large window") << QSize(1300, 900) << true << QSize(1100, 780);
        QTest::newRow("800 x 600") << QSize(800, 600) << true << QSize(752, 552);
        // clang-format on
    }
    void dialogOnWideWindowsPageOnNarrowOnes()
    {
        QFETCH(QSize, windowSize);
        QFETCH(bool, dialog);
        QFETCH(QSize, box);
        // A window of any size (the frame itself keeps a larger minimum width).
        Root root;
        root.resize(windowSize);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        detach(showSettings(root.stack, f.w.state(), QStringLiteral("general")));
        // Looked up without waiting, so the window has to exist by the time detach() returns.
        auto* window = root.findChild<SettingsWindow*>();
        QVERIFY(window);
        QCOMPARE(window->isCompact(), !dialog);
        InWindowDialog* layer = InWindowDialog::topmost(root.stack);
        if (dialog) {
            QVERIFY(layer && layer->isAncestorOf(window));
            // The dialog lies in a layer of its own and must not count as a page of the stack.
            QVERIFY(root.stack->pages().isEmpty());
            QVERIFY(!window->showsList());
        } else {
            // The page covers the window and opens on the list.
            QVERIFY(!layer);
            QCOMPARE(root.stack->topPage(), window);
            QVERIFY(window->showsList());
        }
        QTRY_COMPARE(window->size(), box);
        window->back();
        // findChild() also finds hidden widgets, so this passes only once the window is really
        // gone, not merely out of sight.
        QTRY_VERIFY(!root.findChild<SettingsWindow*>());
    }

    void anUnknownSectionShowsGeneralWithNoRowSelected()
    {
        // The section falls back to general, but the selection does not follow it. The click below
        // must therefore select the row although its section is already the one shown.
        SettingsWindow* window = f.open(QStringLiteral("foo"));
        QCOMPARE(window->shownSection().id, QStringLiteral("general"));
        for (const auto& def : SettingsSections::all())
            QVERIFY2(!window->row(def.id)->isSelected(), qPrintable(def.id));
        QTest::mouseClick(window->row(QStringLiteral("general")), Qt::LeftButton);
        QVERIFY(window->row(QStringLiteral("general"))->isSelected());
    }

    void switchingSectionsBuildsTheNewOneAtItsTop()
    {
        SettingsWindow* window = f.open(QStringLiteral("general"));
        // A QPointer turns null when its widget is deleted, which shows further down that the old
        // section was destroyed and not kept hidden behind the new one.
        QPointer<QWidget> general = window->sectionView();
        QTest::mouseClick(window->row(QStringLiteral("plugins")), Qt::LeftButton);
        QCOMPARE(window->shownSection().id, QStringLiteral("plugins"));
        QVERIFY(window->row(QStringLiteral("plugins"))->isSelected());
        QVERIFY(!window->row(QStringLiteral("general"))->isSelected());
        QTRY_VERIFY(!general);
        // Every section opens with its title.
        for (const auto& def : SettingsSections::all()) {
            window->openSection(def.id);
            // The header is looked up right after the switch, with no events processed in between,
            // so a section has to build it at once and not after its data has loaded.
            auto* header = window->sectionView()->findChild<SettingsHeader*>();
            QVERIFY2(header, qPrintable(def.id));
            QCOMPARE(header->findChild<QLabel*>(QStringLiteral("settingsHeading"))->text(), def.title);
        }
    }

    // On a narrow window every wrapped text of a section gets the height its lines need: none is
    // squeezed under the next row (the account's "Model keys" line and its key buttons were).
    void aNarrowWindowCutsNoWrappedText_data()
    {
        QTest::addColumn<QString>("section");
        // Taking the rows from the section list covers a newly added section without a change
        // here, and a failure names the section.
        for (const auto& def : SettingsSections::all())
            QTest::newRow(qPrintable(def.id)) << def.id;
    }
    void aNarrowWindowCutsNoWrappedText()
    {
        QFETCH(QString, section);
        QVERIFY(ShotSettle::resizeTo(*f.w.app, {800, 820}));
        SettingsWindow* window = f.open(section);
        QVERIFY(window);
        // Loaded data can change the texts and with them the heights, so measuring waits up to
        // five seconds for it; the events processed afterwards let the layout settle.
        QVERIFY(QTest::qWaitFor([window] { return !ShotSettle::stillLoading(window); }, 5'000));
        QCoreApplication::processEvents();
        for (QWidget* widget : window->sectionView()->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(widget);
            // Wrapping labels and flow boxes are the two kinds whose height depends on the width
            // they are given.
            const bool wraps = (label && label->wordWrap()) || qobject_cast<FlowBox*>(widget);
            if (!wraps || !widget->isVisibleTo(window) || widget->width() <= 0)
                continue;
            // The need is worked out for the width the widget really has. If its lines take 48 px
            // there, a height of 32 fails, while 48 or more passes.
            const int needed = widget->heightForWidth(widget->width());
            QVERIFY2(widget->height() >= needed,
                     qPrintable(QStringLiteral("%1 \"%2\": %3 high of the %4 its lines need")
                                    .arg(widget->metaObject()->className(), label ? label->text().left(40) : QString())
                                    .arg(widget->height())
                                    .arg(needed)));
        }
    }

    void theCompactPageGoesFromTheListToASectionAndBack()
    {
        Root root;
        root.resize(600, 800);
        root.show();
        detach(showSettings(root.stack, f.w.state(), QStringLiteral("security")));
        auto* window = root.findChild<SettingsWindow*>();
        QVERIFY(window);
        // At 600 px the window is a page, and it opens on the list even though a section was asked
        // for.
        QVERIFY(window->isCompact() && window->showsList());
        // The search text is typed before leaving the list so that the last check can show it
        // survives the way to the section and back.
        QTest::keyClicks(window->searchField(), QStringLiteral("secur"));
        QTest::mouseClick(window->row(QStringLiteral("security")), Qt::LeftButton);
        QVERIFY(!window->showsList());
        QCOMPARE(window->shownSection().id, QStringLiteral("security"));
        // No row is ever shown selected on the page.
        QVERIFY(!window->row(QStringLiteral("security"))->isSelected());
        auto* back = window->findChild<QAbstractButton*>(QStringLiteral("settingsListBack"));
        QVERIFY(back && back->isVisibleTo(window));
        back->click();
        QVERIFY(window->showsList());
        QCOMPARE(window->searchField()->text(), QStringLiteral("secur"));
    }

    void opensWithoutReloadingLoadedSettingsButReloadsTheAccount()
    {
        // The check for no settings request means something only if the settings were loaded
        // before the window opens.
        QVERIFY(f.w.state().settingsLoaded);
        // Cleared right before opening, so the requests made while the fixture started are not
        // counted.
        f.server.clearLog();
        f.open(QStringLiteral("general"));
        // Waiting for the account request first gives the window time to send its requests before
        // the count of 0 is checked.
        QTRY_COMPARE(countRequests(f.server, "GET", "/api/me"), 1);
        QCOMPARE(countRequests(f.server, "GET", "/api/settings"), 0);
    }

    void sectionsUpdateInPlaceAndIgnoreOtherTopics()
    {
        SettingsWindow* window = f.open(QStringLiteral("general"));
        QPointer<QWidget> view = window->sectionView();
        auto* appearance = SettingsFixture::control<ChoiceButton>(view, QStringLiteral("Appearance"));
        QVERIFY(appearance);
        // Turns null if the section is rebuilt, which would also lose the keyboard focus or an
        // open menu of the control.
        QPointer<ChoiceButton> kept(appearance);
        // These three signals are sent without any change of data behind them; a section that
        // rebuilt itself on one of them would fail the check below.
        emit f.w.state().threadsChanged();
        emit f.w.state().messagesChanged();
        emit f.w.state().meChanged();
        f.setSettings(R"({"general":{"appearance":"dark"}})");
        QVERIFY(kept && view && window->sectionView() == view.data());
        // Read from the same button that was found before the change, so the new value arrived in
        // place.
        QCOMPARE(appearance->text(), QStringLiteral("Dark"));
    }

private:
    // Its state also serves the windows opened over a Root, which are local to their tests and so
    // go before it does.
    SettingsFixture f;
};

LUMAQ_TEST(SettingsWindowTest)
#include "tst_settings_window.moc"
