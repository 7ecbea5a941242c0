#include "app_look.h"
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The contrast ratio of two colours as the accessibility guidelines count it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A window with a control between two buttons, shown and active.
struct MenuScene {
    explicit MenuScene(QWidget* control) : control(control)
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(control, 0, Qt::AlignLeft);
        column->addWidget(after);
        column->addStretch();
        window.resize(360, 300);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    QWidget* control;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    QPushButton* after = new QPushButton(QStringLiteral("After"));
};

ChoiceButton* appearancePicker()
{
    auto* picker = new ChoiceButton({{QStringLiteral("system"), QStringLiteral("System")},
                                     {QStringLiteral("light"), QStringLiteral("Light")},
                                     {QStringLiteral("dark"), QStringLiteral("Dark")}});
    picker->setValue(QStringLiteral("light"));
    return picker;
}

Chip* menuChip()
{
    auto* chip = new Chip(QStringLiteral("Status"));
    chip->setMenu({{QStringLiteral("open"), QStringLiteral("Open")}, {QStringLiteral("done"), QStringLiteral("Done")}});
    return chip;
}

MenuIconButton* rowMenu()
{
    return new MenuIconButton(
        Icon::More, QStringLiteral("More"),
        {{QStringLiteral("rename"), QStringLiteral("Rename")}, {QStringLiteral("delete"), QStringLiteral("Delete")}});
}

QComboBox* dropDown()
{
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("just this once"), QStringLiteral("always")});
    return combo;
}

QMenu* openMenuOf(QWidget* control)
{
    if (auto* picker = qobject_cast<ChoiceButton*>(control))
        return picker->openMenu();
    if (auto* chip = qobject_cast<Chip*>(control))
        return chip->openMenu();
    if (auto* more = qobject_cast<MenuIconButton*>(control))
        return more->openMenu();
    return nullptr;
}

// The entry of an open menu the keyboard is on, as a screen reader finds it: the menu's child in
// the focused state.
QString focusedEntry(QMenu* menu)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; face && i < face->childCount(); ++i)
        if (QAccessibleInterface* entry = face->child(i); entry && entry->state().focused)
            return entry->text(QAccessible::Name);
    return {};
}

}  // namespace

// Menus and drop-downs under the keyboard: a menu opens on its current entry, its lit entry stands
// out from it, and a closed picker steps through its values with Up and Down, as a combo box does.
class MenuKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_theme.setTransitionMs(0);
        m_theme.apply(*qApp);
    }
    void init() { m_theme.select(Brightness::Light, QStringLiteral("default"), false); }

    void menuOpensOnItsCurrentEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        // clang-format off
        QTest::newRow("picker: its value") << "picker" << "Light";
        QTest::newRow("picker without a value: the first") << "picker without value" << "System";
        QTest::newRow("menu chip: the first") << "chip" << "Open";
        QTest::newRow("row menu: the first") << "row menu" << "Rename";
        // clang-format on
    }
    // Opened from the keyboard, the menu's current entry is active and read as focused; Down then
    // goes on from there.
    void menuOpensOnItsCurrentEntry()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QWidget* control = nullptr;
        if (kind.startsWith(u"picker")) {
            auto* picker = appearancePicker();
            if (kind.endsWith(u"without value"))
                picker->setValue({});
            control = picker;
        } else {
            control = kind == u"chip" ? static_cast<QWidget*>(menuChip()) : rowMenu();
        }
        MenuScene scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        QMenu* menu = openMenuOf(control);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), entry);
        QCOMPARE(focusedEntry(menu), entry);
        const QList<QAction*> entries = menu->actions();
        const qsizetype at = entries.indexOf(menu->activeAction());
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction(), entries.at((at + 1) % entries.size()));
        menu->close();
    }

    void litEntryStandsOutFromTheMenu_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<bool>("highContrast");
        for (const char* kind : {"picker", "chip", "row menu", "drop-down"})
            for (const auto& [name, brightness, high] :
                 {std::tuple{"light", Brightness::Light, false}, std::tuple{"dark", Brightness::Dark, false},
                  std::tuple{"high contrast light", Brightness::Light, true},
                  std::tuple{"high contrast dark", Brightness::Dark, true}})
                QTest::addRow("%s, %s", kind, name) << QString::fromLatin1(kind) << int(brightness) << high;
    }
    // The entry under the keyboard is drawn so that its edge stands out from the menu's surface by
    // at least 3:1, read from the pixels of the open menu.
    void litEntryStandsOutFromTheMenu()
    {
        QFETCH(QString, kind);
        QFETCH(int, brightness);
        QFETCH(bool, highContrast);
        m_theme.select(Brightness(brightness), QStringLiteral("default"), highContrast);
        QWidget* control = kind == u"picker"     ? static_cast<QWidget*>(appearancePicker())
                           : kind == u"chip"     ? static_cast<QWidget*>(menuChip())
                           : kind == u"row menu" ? static_cast<QWidget*>(rowMenu())
                                                 : static_cast<QWidget*>(dropDown());
        MenuScene scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QWidget* popup = nullptr;
        QRect entry;
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            QTRY_VERIFY(view->isVisible());
            QTest::keyClick(view, Qt::Key_Down);
            popup = view->viewport();
            entry = view->visualRect(view->currentIndex());
        } else {
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Space);
            QMenu* menu = openMenuOf(control);
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            QTest::keyClick(menu, Qt::Key_Down);
            QVERIFY(menu->activeAction());
            popup = menu;
            entry = menu->actionGeometry(menu->activeAction());
        }
        const QImage image = popup->grab().toImage();
        const double ratio = image.devicePixelRatio();
        const auto at = [&](int x, int y) { return image.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
        const QColor surface = tokens().surface;
        // The entry's edge, a few pixels in from its left end at mid-height.
        double strongest = 1;
        for (int x = entry.left(); x <= entry.left() + 4; ++x)
            strongest = std::max(strongest, contrastRatio(at(x, entry.center().y()), surface));
        QVERIFY2(strongest >= 3.0, qPrintable(QStringLiteral("the lit entry's edge stands out by %1:1 from %2")
                                                  .arg(strongest, 0, 'f', 2)
                                                  .arg(surface.name())));
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->hidePopup();
        else if (QMenu* menu = openMenuOf(control))
            menu->close();
    }

    void closedPickerStepsWithArrows_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("asked");
        // clang-format off
        QTest::newRow("down") << "light" << int(Qt::Key_Down) << "dark";
        QTest::newRow("up") << "light" << int(Qt::Key_Up) << "system";
        QTest::newRow("down on the last") << "dark" << int(Qt::Key_Down) << "";
        QTest::newRow("up on the first") << "system" << int(Qt::Key_Up) << "";
        QTest::newRow("down without a value: the first") << "" << int(Qt::Key_Down) << "system";
        // clang-format on
    }
    // Up and Down on a closed picker ask for the value before or after its own, and the keyboard
    // stays on the picker; at either end nothing is asked.
    void closedPickerStepsWithArrows()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, asked);
        ChoiceButton* picker = appearancePicker();
        picker->setValue(from);
        MenuScene scene(picker);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QSignalSpy requested(picker, &ChoiceButton::requested);
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), picker);
        QVERIFY(!picker->openMenu());
        QCOMPARE(requested.size(), asked.isEmpty() ? 0 : 1);
        if (!asked.isEmpty())
            QCOMPARE(requested.first().first().toString(), asked);
    }

    void arrowsOpenWhatCannotStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // clang-format off
        QTest::newRow("picker, Alt+Down") << "picker" << int(Qt::Key_Down) << int(Qt::AltModifier);
        QTest::newRow("picker of several values, Down") << "selection" << int(Qt::Key_Down) << int(Qt::NoModifier);
        QTest::newRow("menu chip, Down") << "chip" << int(Qt::Key_Down) << int(Qt::NoModifier);
        QTest::newRow("menu chip, Up") << "chip" << int(Qt::Key_Up) << int(Qt::NoModifier);
        // clang-format on
    }
    // Alt+Down opens a picker as it opens a combo box; a picker of several values and a menu chip,
    // which have no single value to step, open on Up and Down.
    void arrowsOpenWhatCannotStep()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QWidget* control = nullptr;
        if (kind == u"chip") {
            control = menuChip();
        } else {
            auto* picker = appearancePicker();
            if (kind == u"selection")
                picker->setSelection({QStringLiteral("light")}, QStringLiteral("1 chosen"));
            control = picker;
        }
        MenuScene scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QMenu* menu = openMenuOf(control);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    }

private:
    TestLook::Restore m_look;
    ThemeManager m_theme;
};

LUMAQ_TEST(MenuKeysTest)
#include "tst_menu_keys.moc"
