#include "atspi_listener.h"
#include "desktop_run.h"
#include "page_frame.h"
#include "test_registry.h"

#include "widgets/common/page_scaffold.h"
#include "widgets/common/settings_blocks.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // On a loaded display a late focus event of an earlier window can take the activation away
    // for a moment; a key sent then reaches no control, as it would reach none of a person's.
    QVERIFY(QTest::qWaitForWindowActive(window));
    keyClickThroughTheBridge(window->windowHandle(), Qt::Key(key), modifiers);
}

// Runs a check written as a lambda and ends the test when it failed.
#define STEP(...)                                                                                                      \
    do {                                                                                                               \
        __VA_ARGS__;                                                                                                   \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// The app's window with a page with tabs opened from its opener, as a press on it does.
PageScaffold* openPage(PageFrame& frame)
{
    frame.opener->setFocus(Qt::TabFocusReason);
    auto* page = new PageScaffold(QStringLiteral("Network"));
    std::vector<PageScaffold::Tab> tabs;
    for (const char* label : {"Today", "People", "Campaigns"})
        tabs.push_back({QString::fromLatin1(label), [label] { return new QLabel(QString::fromLatin1(label)); }});
    page->setTabs(std::move(tabs));
    frame.stack->push(page);
    return page;
}

// A settings section's picker after a button, its owner setting what it asks for.
struct Picker {
    QWidget window;
    SegmentedControl* control = nullptr;

    Picker()
    {
        auto* column = new QVBoxLayout(&window);
        auto* done = new QPushButton(QStringLiteral("Done"));
        done->setAccessibleName(QStringLiteral("Done"));
        column->addWidget(done);
        control =
            new SegmentedControl({{7, QStringLiteral("7d")}, {30, QStringLiteral("30d")}, {90, QStringLiteral("90d")}});
        control->setAccessibleName(QStringLiteral("Period"));
        QObject::connect(control, &SegmentedControl::requested, control, &SegmentedControl::setValue);
        column->addWidget(control);
        column->addStretch();
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        done->setFocus(Qt::TabFocusReason);
    }
};

}  // namespace

// A tab list as a screen reader reads it on the accessibility bus, with the keyboard alone: the
// page's tabs and a settings section's segmented picker read the same way. The list is named by
// what it switches (the page, the picker's own name); the current tab is selected whether or not
// the keyboard is on it, and focused only while it is; each change of the current tab is heard as
// a selection of the list that leaves one tab selected. Leaving a page gives the keyboard straight
// back to what opened it.
class TabListsBusTest : public QObject {
    Q_OBJECT
private slots:
    void theCurrentTabIsSelectedAndFocusedOnlyWithTheKeyboard_data()
    {
        QTest::addColumn<bool>("page");  // the page's tabs, else the segmented picker
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QString>("before");  // the control before the list, where the keyboard starts
        QTest::addColumn<QStringList>("tabs");
        // clang-format off
        QTest::newRow("a page's tabs") << true << "Network" << "Back" << QStringList{"Today", "People", "Campaigns"};
        QTest::newRow("a segmented picker") << false << "Period" << "Done" << QStringList{"7d", "30d", "90d"};
        // clang-format on
    }
    void theCurrentTabIsSelectedAndFocusedOnlyWithTheKeyboard()
    {
        QFETCH(bool, page);
        QFETCH(QString, listName);
        QFETCH(QString, before);
        QFETCH(QStringList, tabs);
        PageFrame frame;
        std::unique_ptr<Picker> picker;
        QWidget* window = nullptr;
        QWidget* list = nullptr;
        std::function<void(int)> setCurrent;
        if (page) {
            QVERIFY(frame.show());
            PageScaffold* scaffold = openPage(frame);
            window = &frame.window;
            list = scaffold->tabBar();
            setCurrent = [scaffold](int index) { scaffold->setCurrentTab(index); };
        } else {
            picker = std::make_unique<Picker>();
            QVERIFY(QTest::qWaitForWindowActive(&picker->window));
            window = &picker->window;
            list = picker->control;
            setCurrent = [control = picker->control](int index) { control->setValue(control->options()[index].first); };
        }
        QCOMPARE(QApplication::focusWidget()->accessibleName(), before);
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
        QVERIFY(face);
        QVERIFY(face->childCount() >= int(tabs.size()));
        const auto readTab = [&](int index) { return reader.waitForObject(AtSpiListener::pathOf(face->child(index))); };
        const auto check = [&](int index, bool selected, bool focused) {
            const AtSpiObject tab = readTab(index);
            QVERIFY2(tab.read, qPrintable(tab.toString()));
            QCOMPARE(tab.name, tabs.at(index));
            QCOMPARE(tab.role, QStringLiteral("page tab"));
            QVERIFY2(tab.has(QStringLiteral("selectable")), qPrintable(tab.toString()));
            QVERIFY2(tab.has(QStringLiteral("selected")) == selected, qPrintable(tab.toString()));
            QVERIFY2(tab.has(QStringLiteral("focused")) == focused, qPrintable(tab.toString()));
        };
        const auto focusedTab = [&](int index) {
            QVERIFY2(reader.waitForFocus(tabs.at(index)), qPrintable(reader.heard(QStringLiteral("focus:"))));
            const AtSpiObject now = reader.focused();
            QCOMPARE(now.role, QStringLiteral("page tab"));
            QVERIFY2(now.has(QStringLiteral("selected")) && now.has(QStringLiteral("focused")),
                     qPrintable(now.toString()));
        };
        // A switch from `before` to `index` as a screen reader that keeps what it read hears it:
        // the new tab selected, the old one no longer, the list's selection changed and its
        // description (the current tab) with it; so it holds exactly one tab selected.
        const QString listPath = AtSpiListener::pathOf(face);
        const auto selectionHeard = [&](int index, int before) {
            const std::optional<AtSpiEvent> heard =
                reader.waitFor(QStringLiteral("object:state-changed:selected"), tabs.at(index));
            QVERIFY2(heard, qPrintable(reader.heard(QStringLiteral("object:state-changed"))));
            QCOMPARE(heard->detail1, 1);
            QCOMPARE(heard->source.role, QStringLiteral("page tab"));
            const std::optional<AtSpiEvent> left = reader.waitFor([&](const AtSpiEvent& e) {
                return e.kind == u"object:state-changed:selected" && e.source.read && e.source.name == tabs.at(before);
            });
            QVERIFY2(left, qPrintable(reader.heard(QStringLiteral("object:state-changed"))));
            QCOMPARE(left->detail1, 0);
            const std::optional<AtSpiEvent> list = reader.waitFor(
                [&](const AtSpiEvent& e) { return e.kind == u"object:selection-changed" && e.path == listPath; });
            QVERIFY2(list, qPrintable(reader.heard()));
            // (Read again: the event's own reading of its source may not have come back yet.)
            QCOMPARE(reader.waitForObject(listPath).name, listName);
            const std::optional<AtSpiEvent> described = reader.waitFor([&](const AtSpiEvent& e) {
                return e.kind == u"object:property-change:accessible-description" && e.path == listPath;
            });
            QVERIFY2(described, qPrintable(reader.heard()));
            QCOMPARE(described->text, tabs.at(index));
            QCOMPARE(reader.waitForObject(listPath).description, tabs.at(index));
            int selected = 0;
            for (int i = 0; i < int(tabs.size()); ++i)
                selected += readTab(i).has(QStringLiteral("selected")) ? 1 : 0;
            QCOMPARE(selected, 1);
        };

        // The keyboard before the list: its current tab selected but not focused, the list named
        // by what it switches.
        STEP(check(0, true, false));
        STEP(check(1, false, false));
        const AtSpiObject read = reader.waitForObject(AtSpiListener::pathOf(face));
        QVERIFY2(read.read, qPrintable(read.toString()));
        QCOMPARE(read.role, QStringLiteral("page tab list"));
        QCOMPARE(read.name, listName);

        // Tab: the keyboard, and a screen reader's focus, land on the current tab, heard once
        // (not first on the list).
        reader.clear();
        pressKey(window, Qt::Key_Tab);
        STEP(focusedTab(0));
        QVERIFY2(reader.events(QStringLiteral("focus:")).size() == 1, qPrintable(reader.heard(QStringLiteral("focus:"))));
        STEP(check(0, true, true));

        // Right: the next tab is current, heard as a selection, and has the keyboard.
        reader.clear();
        pressKey(window, Qt::Key_Right);
        STEP(focusedTab(1));
        STEP(selectionHeard(1, 0));
        STEP(check(0, false, false));
        STEP(check(1, true, true));

        // Shift+Tab: the keyboard leaves; the tab stays selected, no longer focused.
        reader.clear();
        pressKey(window, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(reader.waitForFocus(before), qPrintable(reader.heard(QStringLiteral("focus:"))));
        STEP(check(1, true, false));
        QCOMPARE(reader.waitForObject(AtSpiListener::pathOf(face)).name, listName);

        // The owner switches while the keyboard is elsewhere: heard as a selection too.
        reader.clear();
        setCurrent(2);
        STEP(selectionHeard(2, 1));
        STEP(check(1, false, false));
        STEP(check(2, true, false));
    }

    // Leaving a page gives the keyboard straight back, with one focus event on the bus: to the
    // control that opened it, else (that control went) to the composer; never first to another
    // control of the page shown again.
    void leavingAPageMovesTheFocusOnce_data()
    {
        QTest::addColumn<bool>("fromTabs");  // the keyboard on the tabs, else on Back
        QTest::addColumn<bool>("openerStays");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("from Back to the opener") << false << true << "Network";
        QTest::newRow("from the tabs to the opener") << true << true << "Network";
        QTest::newRow("from Back to the composer") << false << false << "Message";
        // clang-format on
    }
    void leavingAPageMovesTheFocusOnce()
    {
        QFETCH(bool, fromTabs);
        QFETCH(bool, openerStays);
        QFETCH(QString, expected);
        PageFrame frame;
        QVERIFY(frame.show());
        QPointer<PageScaffold> page = openPage(frame);
        // (Put there as Tab puts it: how the keyboard got there is another test's matter.)
        if (fromTabs)
            page->tabBar()->setFocus(Qt::TabFocusReason);
        QWidget* at = QApplication::focusWidget();
        QVERIFY2((at == page->tabBar()) == fromTabs,
                 qPrintable(QStringLiteral("the keyboard is on %1 \"%2\"")
                                .arg(at ? QString::fromLatin1(at->metaObject()->className()) : QStringLiteral("nothing"),
                                     at ? at->accessibleName() : QString())));
        if (!openerStays)
            delete frame.opener.data();
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        pressKey(&frame.window, Qt::Key_Escape);
        QTRY_VERIFY(!page);
        QVERIFY2(reader.waitForFocus(expected), qPrintable(reader.heard(QStringLiteral("focus:"))));
        QVERIFY2(reader.events(QStringLiteral("focus:")).size() == 1,
                 qPrintable(reader.heard(QStringLiteral("focus:"))));
    }
};

LUMAQ_DESKTOP_TEST(TabListsBusTest)

#include "tst_tab_lists_bus.moc"
