#include "app_look.h"
#include "atspi_listener.h"
#include "desktop_run.h"
#include "test_registry.h"

#include "widgets/charts/dash_charts.h"
#include "widgets/common/chip.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/theme.h"
#include "widgets/common/controls.h"
#include "widgets/topbar/bar_buttons.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QCalendarWidget>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a control between two buttons, shown and active, the control focused.
struct BusScene {
    explicit BusScene(QWidget* control)
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QPushButton(QStringLiteral("Before")));
        column->addWidget(control, 0, Qt::AlignLeft);
        column->addWidget(new QPushButton(QStringLiteral("After")));
        column->addStretch();
        window.resize(360, 300);
        window.show();
        window.activateWindow();
    }
    QWidget window;
};

ChoiceButton* namedAppearancePicker()
{
    auto* picker = new ChoiceButton({{QStringLiteral("system"), QStringLiteral("System")},
                                     {QStringLiteral("light"), QStringLiteral("Light")},
                                     {QStringLiteral("dark"), QStringLiteral("Dark")}});
    picker->setAccessibleName(QStringLiteral("Appearance"));
    picker->setValue(QStringLiteral("light"));
    // As its owner does once the choice is saved.
    QObject::connect(picker, &ChoiceButton::requested, picker, &ChoiceButton::setValue);
    return picker;
}

// A control whose context menu (the Menu key, Shift+F10) is a popup menu, as a chat row's is.
class RowWithContextMenu : public QPushButton {
public:
    RowWithContextMenu() : QPushButton(QStringLiteral("A chat")) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Rename"));
        menu->addAction(QStringLiteral("Delete"));
        menu->popup(event->globalPos());
    }
};

// A top-bar picker: a button whose menu lives as long as it does, its current entry checked.
QWidget* barPicker()
{
    auto* picker = new PickerButton(Icon::Head, QStringLiteral("Model"));
    picker->setLabel(QStringLiteral("Smart"));
    QMenu* menu = themedMenu(picker);
    auto* group = new QActionGroup(menu);
    for (const char* label : {"Auto", "Fast", "Smart"}) {
        QAction* entry = menu->addAction(QString::fromLatin1(label));
        entry->setCheckable(true);
        entry->setChecked(entry->text() == u"Smart");
        group->addAction(entry);
    }
    openMenuOnClick(picker, menu);
    return picker;
}

// Every kind of menu the kit opens, named as the test rows name it; `opener` names its control.
QWidget* menuControl(const QString& kind)
{
    if (kind == u"picker")
        return namedAppearancePicker();
    if (kind == u"chip" || kind == u"chip with a level") {
        auto* chip = new Chip(QStringLiteral("Normal"));
        chip->setAccessibleName(QStringLiteral("Chase"));
        chip->setMenu({{QStringLiteral("gentle"), QStringLiteral("Gentle")},
                       {QStringLiteral("normal"), QStringLiteral("Normal")},
                       {QStringLiteral("hard"), QStringLiteral("Hard")}});
        if (kind == u"chip with a level")
            chip->setMenuCurrent(QStringLiteral("normal"));
        return chip;
    }
    if (kind == u"row menu")
        return new MenuIconButton(Icon::More, QStringLiteral("More"),
                                  {{QStringLiteral("rename"), QStringLiteral("Rename")},
                                   {QStringLiteral("delete"), QStringLiteral("Delete")}});
    if (kind == u"bar picker")
        return barPicker();
    return new RowWithContextMenu;
}

// The focus events heard (detail1 1: the keyboard arrived), one a line, read or by path.
QStringList focusesHeard(const AtSpiListener& reader)
{
    QStringList heard;
    for (const AtSpiEvent& e : reader.events(QStringLiteral("object:state-changed:focused")))
        if (e.detail1 == 1)
            heard << (e.source.read ? e.source.toString() : e.path);
    return heard;
}

// Waits until every event raised so far has been heard: a name change raised now comes after them.
bool allHeard(AtSpiListener& reader, QWidget* window, const QString& fence)
{
    window->setAccessibleName(fence);
    return reader.waitFor(QStringLiteral("object:property-change:accessible-name"), fence).has_value();
}

}  // namespace

// Menus and pickers as a screen reader hears them on the accessibility bus: a menu that opens is
// heard on its current entry and Down moves what is heard; Up and Down on a closed picker change
// its value and leave the focus where it is.
class MenuKeysBusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_theme.setTransitionMs(0);
        m_theme.apply(*qApp);
    }
    void cleanup()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    void aMenuIsHeardFromItsCurrentEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        // clang-format off
        QTest::newRow("picker: its value") << "picker" << "Light" << "Dark";
        QTest::newRow("menu chip: the first") << "chip" << "Open" << "Done";
        QTest::newRow("row menu: the first") << "row menu" << "Rename" << "Delete";
        // clang-format on
    }
    void aMenuIsHeardFromItsCurrentEntry()
    {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, next);
        QWidget* control = nullptr;
        if (kind == u"picker") {
            control = namedAppearancePicker();
        } else if (kind == u"chip") {
            auto* chip = new Chip(QStringLiteral("Status"));
            chip->setMenu(
                {{QStringLiteral("open"), QStringLiteral("Open")}, {QStringLiteral("done"), QStringLiteral("Done")}});
            control = chip;
        } else {
            control = new MenuIconButton(Icon::More, QStringLiteral("More"),
                                         {{QStringLiteral("rename"), QStringLiteral("Rename")},
                                          {QStringLiteral("delete"), QStringLiteral("Delete")}});
        }
        BusScene scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        control->setFocus(Qt::TabFocusReason);
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        keyClickThroughTheBridge(control, Qt::Key_Space);
        QVERIFY2(reader.waitForFocus(first), qPrintable(reader.heard()));
        QCOMPARE(reader.focused().role, QStringLiteral("menu item"));
        keyClickThroughTheBridge(QApplication::activePopupWidget(), Qt::Key_Down);
        QVERIFY2(reader.waitForFocus(next), qPrintable(reader.heard()));
    }

    // Every menu is heard once on the entry it opens at (the current one where it has one,
    // marked so), and once it closes with Escape the keyboard is heard back on what opened it,
    // once: a screen reader that stayed on the closed menu's entry would read a menu that is gone.
    void aMenuIsHeardOnceEachWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("checked");
        const int none = int(Qt::NoModifier);
        // clang-format off
        QTest::newRow("picker") << "picker" << "Appearance" << int(Qt::Key_Space) << none << "Light" << true;
        QTest::newRow("menu chip") << "chip" << "Chase" << int(Qt::Key_Space) << none << "Gentle" << false;
        QTest::newRow("chip with a level") << "chip with a level" << "Chase" << int(Qt::Key_Space) << none << "Normal" << true;
        QTest::newRow("row menu") << "row menu" << "More" << int(Qt::Key_Space) << none << "Rename" << false;
        QTest::newRow("top-bar picker") << "bar picker" << "Model" << int(Qt::Key_Space) << none << "Smart" << true;
        QTest::newRow("context menu") << "context menu" << "A chat" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "Rename" << false;
        // clang-format on
    }
    void aMenuIsHeardOnceEachWay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, opener);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, entry);
        QFETCH(bool, checked);
        QWidget* control = menuControl(kind);
        BusScene scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        control->setFocus(Qt::TabFocusReason);
        QVERIFY2(reader.waitForFocus(opener), qPrintable(reader.heard()));
        const QString openerPath = reader.focused().path;

        reader.clear();
        keyClickThroughTheBridge(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY2(reader.waitForFocus(entry), qPrintable(reader.heard()));
        QVERIFY2(reader.focused().has(QStringLiteral("checked")) == checked, qPrintable(reader.focused().toString()));
        QVERIFY2(allHeard(reader, &scene.window, QStringLiteral("Opened")), qPrintable(reader.heard()));
        QCOMPARE(focusesHeard(reader).size(), 1);

        reader.clear();
        keyClickThroughTheBridge(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY2(reader.waitForFocus(opener), qPrintable(reader.heard()));
        QCOMPARE(reader.focused().path, openerPath);
        QVERIFY2(allHeard(reader, &scene.window, QStringLiteral("Closed")), qPrintable(reader.heard()));
        QCOMPARE(focusesHeard(reader), QStringList{reader.focused().toString()});
    }

    // Down on the closed picker asks for the next value, which it then shows: the picker is
    // read anew with it, and no other control is heard taking the focus.
    void aClosedPickerStepsAndKeepsTheFocus()
    {
        ChoiceButton* picker = namedAppearancePicker();
        BusScene scene(picker);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        picker->setFocus(Qt::TabFocusReason);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Appearance")), qPrintable(reader.heard()));
        const QString path = reader.focused().path;
        reader.clear();
        keyClickThroughTheBridge(picker, Qt::Key_Down);
        // The bridge hands every key to the screen reader first and delivers it when it answers.
        QTRY_COMPARE(picker->value(), QStringLiteral("dark"));
        // A name change after the key, to know that every event the key raised has arrived.
        scene.window.setAccessibleName(QStringLiteral("Keys done"));
        QVERIFY2(reader.waitFor(QStringLiteral("object:property-change:accessible-name"), QStringLiteral("Keys done")),
                 qPrintable(reader.heard()));
        for (const AtSpiEvent& e : reader.events(QStringLiteral("object:state-changed:focused")))
            QVERIFY2(e.detail1 == 0 || e.path == path, qPrintable(reader.heard()));
        const AtSpiObject now = reader.waitForObject(path);
        QVERIFY2(now.has(QStringLiteral("focused")), qPrintable(now.toString()));
    }

private:
    TestLook::Restore m_look;
    ThemeManager m_theme;
};

// Painted parts the keys walk, heard on the bus by what they are: a calendar's days by their
// dates, a chart's bars by their labels and values.
class PaintedPartsBusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ScreenReader::install(); }

    void calendarDaysAreHeardByTheirDates()
    {
        QWidget window;
        auto* calendar = new QCalendarWidget(&window);
        calendar->setSelectedDate(QDate(2025, 3, 7));
        window.resize(400, 300);
        calendar->resize(380, 280);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* days = calendar->findChild<QTableView*>();
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        days->setFocus(Qt::TabFocusReason);
        keyClickThroughTheBridge(days, Qt::Key_Down);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Friday 14 March 2025")), qPrintable(reader.heard()));
        keyClickThroughTheBridge(days, Qt::Key_Left);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Thursday 13 March 2025")), qPrintable(reader.heard()));
    }

    void chartBarsAreHeardByTheirLabelsAndValues()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* bars = new MonthBarChart(
            {{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar")},
             {1200, 3400, 2100},
             {QStringLiteral("Jan · ₹1,200"), QStringLiteral("Feb · ₹3,400"), QStringLiteral("Mar · ₹2,100")},
             2},
            160);
        column->addWidget(new QPushButton(QStringLiteral("Before")));
        column->addWidget(bars);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        bars->setFocus(Qt::TabFocusReason);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Mar · ₹2,100")), qPrintable(reader.heard()));
        keyClickThroughTheBridge(bars, Qt::Key_Left);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Feb · ₹3,400")), qPrintable(reader.heard()));
        keyClickThroughTheBridge(bars, Qt::Key_Home);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Jan · ₹1,200")), qPrintable(reader.heard()));
    }
};

LUMAQ_DESKTOP_TEST(MenuKeysBusTest)
LUMAQ_DESKTOP_TEST(PaintedPartsBusTest)
#include "tst_menu_keys_bus.moc"
