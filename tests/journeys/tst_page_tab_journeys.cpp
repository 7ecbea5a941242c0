#include "atspi_listener.h"
#include "journey_client.h"
#include "test_registry.h"

#include "settings/analytics_section.h"
#include "widgets/charts/count_bars.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/page_stack.h"
#include "widgets/common/settings_blocks.h"

#include <QAccessible>
#include <QTabBar>
#include <QToolTip>

using namespace Journey;

namespace pagetabs {

// A key press that moves the focus, once it has: while a screen reader listens, the program
// hands each key to it over the bus first and handles it when the answer comes.
void press(AtSpiListener& reader, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const size_t heard = reader.events(QStringLiteral("focus:")).size();
    key(k, modifiers);
    QTRY_VERIFY2_WITH_TIMEOUT(reader.events(QStringLiteral("focus:")).size() > heard,
                              qPrintable(QStringLiteral("the key moved no focus from %1").arg(describe(focused()))),
                              kWaitMs);
}

// Presses Tab (Shift+Tab when `backward`) until `reached` holds; fails saying where the keyboard
// went.
template <typename Reached>
void tabUntil(AtSpiListener& reader, Reached reached, const QString& what, bool backward = false)
{
    QStringList walked;
    for (int presses = 0; presses < 100 && !reached(); ++presses) {
        // Tab also moves the keyboard off the control that had it: a focus event still under way
        // from before (a dialog placing its first focus) would otherwise pass for this key's, and
        // the key, handled later, would move the keyboard on once more.
        const QWidget* before = focused();
        press(reader, Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(focused() != before,
                                  qPrintable(QStringLiteral("Tab left the keyboard on %1").arg(describe(focused()))),
                                  kWaitMs);
        if (walked.size() < 40)
            walked << describe(focused());
    }
    QVERIFY2(reached(),
             qPrintable(
                 QStringLiteral("Tab never reached %1; it went to: %2").arg(what, walked.join(QStringLiteral(", ")))));
}

}  // namespace pagetabs

using namespace pagetabs;

// A page's tabs with the keyboard alone, as a screen reader hears them on the accessibility bus
// in the real window: the page opens on Back with its tab list named by the page and its current
// tab selected, not focused; Tab lands on the current tab, Right makes the next one current
// (heard as a selection) with the keyboard on it; leaving the page gives the keyboard straight
// back to the top bar button that opened it, one focus event and no other control on the way.
class PageTabJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        server.offerNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        server.seedNetwork();
    }

    void aPagesTabsWithKeys_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("tabs");  // the first two
        // clang-format off
        QTest::newRow("network") << QString::fromUtf8("Network \u2014 people, who to message today, outreach") << "Network" << QStringList{"Today", "People"};
        QTest::newRow("computer") << QString::fromUtf8("Computer \u2014 what the agent ran, its files") << "Computer" << QStringList{"Terminal", "Files"};
        // clang-format on
    }
    void aPagesTabsWithKeys()
    {
        QFETCH(QString, opener);
        QFETCH(QString, title);
        QFETCH(QStringList, tabs);
        J_DO(client.closeEverything());
        J_DO(backToChat());
        QToolTip::hideText();
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        J_DO(tabUntil(
            reader, [&] { return focusedName() == opener; }, opener));

        reader.clear();
        J_DO(press(reader, Qt::Key_Return));
        QVERIFY2(reader.waitForFocus(QStringLiteral("Back"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("focus:"))));
        auto* stack = client.window()->findChild<PageStack*>();
        J_WAIT(stack->topPage() && stack->topPage()->findChild<QTabBar*>(QStringLiteral("pageTabs")),
               QStringLiteral("the page has no tabs"));
        auto* bar = stack->topPage()->findChild<QTabBar*>(QStringLiteral("pageTabs"));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar);
        const auto read = [&](int tab) {
            return reader.waitForObject(AtSpiListener::pathOf(list->child(tab)), kWaitMs);
        };
        const auto is = [](const AtSpiObject& object, const QString& name, bool selected, bool focused) {
            return object.read && object.role == u"page tab" && object.name == name &&
                   object.has(QStringLiteral("selected")) == selected &&
                   object.has(QStringLiteral("focused")) == focused;
        };
        AtSpiObject tab = read(0);
        QVERIFY2(is(tab, tabs.at(0), true, false), qPrintable(tab.toString()));
        const AtSpiObject named = reader.waitForObject(AtSpiListener::pathOf(list), kWaitMs);
        QCOMPARE(named.role, QStringLiteral("page tab list"));
        QCOMPARE(named.name, title);

        J_DO(tabUntil(
            reader, [&] { return focused() == bar; }, QStringLiteral("the tabs")));
        QVERIFY2(reader.waitForFocus(tabs.at(0), kWaitMs), qPrintable(reader.heard(QStringLiteral("focus:"))));
        QVERIFY2(is(reader.focused(), tabs.at(0), true, true), qPrintable(reader.focused().toString()));

        reader.clear();
        J_DO(press(reader, Qt::Key_Right));
        QVERIFY2(reader.waitForFocus(tabs.at(1), kWaitMs), qPrintable(reader.heard(QStringLiteral("focus:"))));
        QVERIFY2(is(reader.focused(), tabs.at(1), true, true), qPrintable(reader.focused().toString()));
        const std::optional<AtSpiEvent> selected =
            reader.waitFor(QStringLiteral("object:state-changed:selected"), tabs.at(1), kWaitMs);
        QVERIFY2(selected && selected->detail1 == 1, qPrintable(reader.heard(QStringLiteral("object:state-changed"))));
        tab = read(0);
        QVERIFY2(is(tab, tabs.at(0), false, false), qPrintable(tab.toString()));

        J_DO(tabUntil(
            reader, [&] { return focusedName() == u"Back"; }, QStringLiteral("Back"), true));
        QVERIFY2(reader.waitForFocus(QStringLiteral("Back"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("focus:"))));
        tab = read(1);
        QVERIFY2(is(tab, tabs.at(1), true, false), qPrintable(tab.toString()));

        reader.clear();
        J_DO(press(reader, Qt::Key_Escape));
        J_WAIT(!stack->topPage(), QStringLiteral("Escape did not leave the page"));
        QVERIFY2(reader.waitForFocus(opener, kWaitMs), qPrintable(reader.heard(QStringLiteral("focus:"))));
        QVERIFY2(reader.events(QStringLiteral("focus:")).size() == 1,
                 qPrintable(reader.heard(QStringLiteral("focus:"))));
    }

    // A settings section's period picker keeps the keyboard while the section loads the period
    // chosen and builds itself anew: Right makes the next period current, with the keyboard and a
    // screen reader's focus on it, also once the figures are there.
    void aPeriodPickerKeepsTheKeyboard()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
        client.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client.window()));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        key(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        // The settings take the keyboard as they open; Tab counts from there.
        J_WAIT(focused() && focused()->window() == client.window() && client.openDialog() &&
                   client.openDialog()->isAncestorOf(focused()),
               QStringLiteral("the settings did not take the keyboard (it is on %1)").arg(describe(focused())));
        J_DO(tabUntil(
            reader, [] { return focusedName() == u"Analytics"; }, QStringLiteral("Analytics")));
        key(Qt::Key_Return);
        J_WAIT(find(QStringLiteral("Period")),
               QStringLiteral("Enter on %1 showed no period picker").arg(describe(focused())));
        const auto onPicker = [] {
            auto* picker = qobject_cast<SegmentedControl*>(focused());
            return picker && picker->accessibleName() == u"Period";
        };
        J_DO(tabUntil(reader, onPicker, QStringLiteral("the period picker")));
        QVERIFY2(reader.waitForFocus(QStringLiteral("7d"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("focus:"))));

        reader.clear();
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/me/analytics"), 300);
        J_DO(press(reader, Qt::Key_Right));
        QVERIFY2(reader.waitForFocus(QStringLiteral("30d"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("focus:"))));
        const auto thirtyDays = [&] {
            for (auto* section : client.window()->findChildren<AnalyticsSection*>())
                for (auto* bars : section->findChildren<DayBars*>())
                    if (bars->isVisible() && bars->days().size() == 30)
                        return true;
            return false;
        };
        J_WAIT(thirtyDays(), QStringLiteral("the figures of 30 days did not come"));
        J_WAIT(onPicker() && static_cast<SegmentedControl*>(focused())->value() == 30,
               QStringLiteral("once the figures came the keyboard is on %1").arg(describe(focused())));
        QVERIFY2(reader.waitForFocus(QStringLiteral("30d"), kWaitMs),
                 qPrintable(reader.heard(QStringLiteral("focus:"))));
        const AtSpiObject now = reader.focused();
        QVERIFY2(now.role == u"page tab" && now.has(QStringLiteral("selected")) && now.has(QStringLiteral("focused")),
                 qPrintable(now.toString()));
        // Handled before the test ends: a key still on its way through the screen reader's bus
        // when the program quits is never freed.
        key(Qt::Key_Escape);
        J_WAIT_GONE("Search settings");
    }

private:
    DevServer server;
    Client client;
};

LUMAQ_DESKTOP_TEST(PageTabJourneys)

#include "tst_page_tab_journeys.moc"
