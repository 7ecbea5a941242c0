#include "accent_pixels.h"
#include "screenshots.h"
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// The controls whose focus must show, as the kit and the stock widgets make them.
QWidget* makeControl(const QString& kind)
{
    if (kind == u"outlined button")
        return new QPushButton(QStringLiteral("Cancel"));
    if (kind == u"picker") {
        auto* picker = new ChoiceButton({{QStringLiteral("a"), QStringLiteral("Appearance")}});
        picker->setValue(QStringLiteral("a"));
        return picker;
    }
    if (kind == u"clickable row") {
        auto* row = new ClickableRow(QStringLiteral("Change password"), QStringLiteral("Last changed in May"));
        row->setFixedWidth(260);
        return row;
    }
    if (kind == u"icon button")
        return new IconButton(Icon::Refresh, QStringLiteral("Refresh"));
    if (kind == u"chip")
        return new Chip(QStringLiteral("Explain the code"));
    if (kind == u"switch")
        return new Switch;  // off: its track is not in the accent colour
    if (kind == u"segmented control")
        return new SegmentedControl({{7, QStringLiteral("7 days")}, {30, QStringLiteral("30 days")}});
    if (kind == u"text field")
        return new QLineEdit(QStringLiteral("Pune"));
    if (kind == u"filled field") {
        auto* field = new QLineEdit(QStringLiteral("What can I do for you"));
        setFilledField(field);
        return field;
    }
    return nullptr;
}

// A window holding `middle` between two buttons, shown and active.
struct ButtonsAround {
    explicit ButtonsAround(QWidget* middle)
    {
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(14);
        column->addWidget(before);
        column->addWidget(middle, 0, Qt::AlignLeft);
        column->addWidget(after);
        column->addStretch();
        window.resize(360, 260);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    QPushButton* after = new QPushButton(QStringLiteral("After"));
};

bool isFocused(QWidget* w)
{
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

}  // namespace

// How the keyboard feels in every window under the application style: the focus shows as one
// accent mark on whatever takes it, Enter and the Menu key do what a desktop person expects, Tab
// leaves multi-line fields and follows the layout, and what takes the focus is scrolled into view.
class KeyboardFeelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_theme.setTransitionMs(0);
        m_theme.apply(*qApp);
        QVERIFY(qobject_cast<LumaqStyle*>(qApp->style()));
    }
    void init() { m_theme.select(Brightness::Light, QStringLiteral("default"), false); }

    void focusShowsAsOneAccentMark_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        for (const char* kind : {"outlined button", "picker", "clickable row", "icon button", "chip", "switch",
                                 "segmented control", "text field", "filled field"})
            for (bool dark : {false, true})
                QTest::addRow("%s %s", kind, dark ? "dark" : "light") << QString::fromLatin1(kind) << dark;
    }
    // Reached with Tab, the control shows accent pixels around (a field: on) its edge that it
    // does not show once Tab has moved on; the scene is looked over (and written) as any other.
    void focusShowsAsOneAccentMark()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        m_theme.select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), false);
        QWidget* control = makeControl(kind);
        ButtonsAround scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        scene.before->setFocus();
        QTest::keyClick(scene.before, Qt::Key_Tab);
        QTRY_VERIFY2(isFocused(control), qPrintable(QApplication::focusWidget()->objectName()));
        // The mark stands a few pixels around the control.
        const QRect around = control->geometry().adjusted(-5, -5, 5, 5);
        SceneCheck::settleLayouts();
        const QImage focused = scene.window.grab().toImage();
        if (Screenshots::wanted()) {
            const QString name = QStringLiteral("focus-") + QString(kind).replace(u' ', u'-');
            QVERIFY(Screenshots::write(scene.window,
                                       Screenshots::folder() + u'/' + name +
                                           (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(scene.after->hasFocus());
        const QImage unfocused = scene.window.grab().toImage();
        const int marked = accentPixels(focused, around);
        // A ring drawn the whole way round, however round, has at least half the control's
        // perimeter in pixels of the pure accent colour.
        const int wanted = control->width() + control->height();
        QVERIFY2(marked >= wanted, qPrintable(QStringLiteral("%1 accent pixels, %2 wanted").arg(marked).arg(wanted)));
        QCOMPARE(accentPixels(unfocused, around), 0);
    }

    void aClickShowsNoRing_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"outlined button", "picker", "clickable row", "icon button", "chip", "switch",
                                 "segmented control", "text field"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // With the keyboard in use before (Tab rang the control), a click on the control shows no
    // ring, around it or wherever the focus is; a field shows its own focused border, as after
    // Tab. The next Tab rings again, and a click on nothing takes that ring away.
    void aClickShowsNoRing()
    {
        QFETCH(QString, kind);
        const bool field = kind == u"text field";
        QWidget* control = makeControl(kind);
        ButtonsAround scene(control);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        const auto focusedLook = [&] {
            const QRect box = control->geometry();
            return field ? accentPixels(scene.window.grab().toImage(), box) >= box.width() + box.height()
                         : ringShown(&scene.window, control);
        };
        scene.before->setFocus();
        QTest::keyClick(scene.before, Qt::Key_Tab);
        QTRY_VERIFY(isFocused(control));
        QVERIFY(focusedLook());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(scene.after->hasFocus());

        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
        if (auto* picker = qobject_cast<ChoiceButton*>(control)) {
            QTRY_VERIFY(picker->openMenu() && picker->openMenu()->isVisible());
            picker->openMenu()->close();
        }
        QWidget* clicked = QApplication::focusWidget();
        QVERIFY(clicked);
        QVERIFY2(!ringShown(&scene.window, clicked),
                 qPrintable(QStringLiteral("a ring around %1").arg(clicked->metaObject()->className())));
        QVERIFY(!ringShown(&scene.window, control));
        if (field)
            QVERIFY(control->hasFocus() && focusedLook());

        QTest::keyClick(clicked, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != clicked);
        QWidget* next = QApplication::focusWidget();
        QVERIFY(ringShown(&scene.window, next));
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, QPoint(4, scene.window.height() - 4));
        QCOMPARE(QApplication::focusWidget(), next);
        QVERIFY(!ringShown(&scene.window, next));
    }

    void focusTheProgramMovesFollowsTheInput_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("later");
        QTest::addColumn<bool>("rings");
        // clang-format off
        QTest::newRow("a click")          << "click" << false << false;
        QTest::newRow("a click, later")   << "click" << true  << false;
        QTest::newRow("Space")            << "Space" << false << true;
        QTest::newRow("Enter, later")     << "Enter" << true  << true;
        // clang-format on
    }
    // A button that gives the keyboard to another control, at once or once something has loaded
    // (a page or a dialog that opens): the control shows the ring when a key pressed the button,
    // and none when a click did, however much the keyboard was used before.
    void focusTheProgramMovesFollowsTheInput()
    {
        QFETCH(QString, press);
        QFETCH(bool, later);
        QFETCH(bool, rings);
        auto* opener = new QPushButton(QStringLiteral("Open"));
        ButtonsAround scene(opener);
        QPushButton* target = scene.after;
        connect(opener, &QPushButton::clicked, target, [target, later] {
            if (later)
                QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
            else
                target->setFocus(Qt::OtherFocusReason);
        });
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        scene.before->setFocus();
        QTest::keyClick(scene.before, Qt::Key_Tab);
        QTRY_VERIFY(opener->hasFocus());
        if (press == u"click") {
            QTest::mouseClick(opener, Qt::LeftButton);
        } else {
            // The mouse was in use since: a click elsewhere.
            QTest::mouseClick(&scene.window, Qt::LeftButton, {}, QPoint(4, scene.window.height() - 4));
            QTest::keyClick(opener, press == u"Space" ? Qt::Key_Space : Qt::Key_Return);
        }
        QTRY_VERIFY(target->hasFocus());
        QCOMPARE(ringShown(&scene.window, target), rings);
    }

    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("presses");
        // clang-format off
        QTest::newRow("push button, Return")       << "push button" << int(Qt::Key_Return) << true;
        QTest::newRow("push button, keypad Enter") << "push button" << int(Qt::Key_Enter) << true;
        QTest::newRow("icon button")               << "icon button" << int(Qt::Key_Return) << true;
        QTest::newRow("picker")                    << "picker" << int(Qt::Key_Return) << true;
        QTest::newRow("chip")                      << "chip" << int(Qt::Key_Return) << true;
        QTest::newRow("switch")                    << "switch" << int(Qt::Key_Return) << true;
        QTest::newRow("check box keeps Space")     << "check box" << int(Qt::Key_Return) << false;
        // clang-format on
    }
    // Enter does what Space does on a focused button; a shortcut on Enter elsewhere in the
    // window (a dialog's action) does not take the press from it.
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(bool, presses);
        QAbstractButton* button = nullptr;
        if (kind == u"push button")
            button = new QPushButton(QStringLiteral("Cancel"));
        else if (kind == u"check box")
            button = new QCheckBox(QStringLiteral("Remember me"));
        else
            button = qobject_cast<QAbstractButton*>(makeControl(kind));
        QVERIFY(button);
        ButtonsAround scene(button);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        int shortcutRan = 0;
        auto* onEnter = new QShortcut(QKeySequence(Qt::Key(key)), &scene.window);
        connect(onEnter, &QShortcut::activated, this, [&] { ++shortcutRan; });
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(clicked.size(), presses ? 1 : 0);
        QCOMPARE(shortcutRan, presses ? 0 : 1);
        if (auto* picker = qobject_cast<ChoiceButton*>(button)) {
            QVERIFY(picker->openMenu());
            picker->openMenu()->close();
        }
    }

    void menuKeysOpenTheRowsMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    // A row with a menu (its "more" button) opens it from the keyboard where the row has the
    // focus; a control that takes every key still gets the key itself.
    void menuKeysOpenTheRowsMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto* row = new ClickableRow(QStringLiteral("notes.md"));
        row->setFixedWidth(260);
        auto* more = new MenuIconButton(Icon::More, QStringLiteral("Actions for notes.md"),
                                        {{QStringLiteral("delete"), QStringLiteral("Delete")}});
        row->addTrailing(more);
        ButtonsAround scene(row);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(more->openMenu() && more->openMenu()->isVisible());
        QCOMPARE(more->openMenu()->actions().value(0)->text(), QStringLiteral("Delete"));
        more->openMenu()->close();
        QTRY_VERIFY(!more->openMenu());

        // A recorder of keys (as the shortcut capture is) still receives the press.
        class Recorder : public QWidget {
        public:
            Recorder() { setFocusPolicy(Qt::StrongFocus); }
            QList<int> keys;

        protected:
            void keyPressEvent(QKeyEvent* event) override
            {
                if (event->key() != Qt::Key_Shift)
                    keys << event->key();
                event->accept();
            }
        };
        auto* recorder = new Recorder;
        recorder->setParent(&scene.window);
        recorder->show();
        recorder->setFocus(Qt::TabFocusReason);
        QTest::keyClick(recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(recorder->keys, QList<int>{key});
    }

    void multiLineFieldsPassTabOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text edit") << "plain";
        QTest::newRow("growing field of a form") << "growing";
        QTest::newRow("rich text edit") << "rich";
    }
    // Tab and Shift+Tab move on from a multi-line field as from any control; no tab character is
    // typed.
    void multiLineFieldsPassTabOn()
    {
        QFETCH(QString, kind);
        QWidget* field = nullptr;
        if (kind == u"rich") {
            field = new QTextEdit;
        } else {
            auto* plain = new QPlainTextEdit;
            if (kind == u"growing")
                growAsField(plain, 8);
            field = plain;
        }
        ButtonsAround scene(field);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QStringLiteral("note"));
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(scene.after->hasFocus());
        QTest::keyClick(scene.after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(scene.before->hasFocus());
        const QString text = kind == u"rich" ? static_cast<QTextEdit*>(field)->toPlainText()
                                             : static_cast<QPlainTextEdit*>(field)->toPlainText();
        QCOMPARE(text, QStringLiteral("note"));
    }

    // Tab follows the layout, whenever its controls were made: one made later and put at the
    // top of the column comes first; controls placed by hand go top to bottom; a scroll area is
    // passed over for what it holds.
    void tabFollowsTheLayout()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* second = new QPushButton(QStringLiteral("Second"));
        auto* third = new QPushButton(QStringLiteral("Third"));
        column->addWidget(second);
        column->addWidget(third);
        auto* area = new QScrollArea;
        auto* board = new QWidget;  // placed by hand, the lower one made first
        board->setFixedSize(200, 120);
        auto* lower = new QPushButton(QStringLiteral("Lower"), board);
        lower->move(10, 70);
        auto* upper = new QPushButton(QStringLiteral("Upper"), board);
        upper->move(10, 10);
        area->setWidget(board);
        column->addWidget(area);
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* first = new QPushButton(QStringLiteral("First"));
        column->insertWidget(0, first);
        first->show();

        first->setFocus(Qt::TabFocusReason);
        QStringList walked{first->text()};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            walked << (button ? button->text() : QApplication::focusWidget()->metaObject()->className());
        }
        QCOMPARE(walked, (QStringList{"First", "Second", "Third", "Upper", "Lower"}));
    }

    void focusedControlIsScrolledIntoView_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Shift+Tab into the view from below") << "backtab";
        QTest::newRow("Tab on from above") << "tab";
        QTest::newRow("given by the program") << "program";
    }
    // Whatever takes the focus inside a scrolled view is brought into it, the nearest view first.
    void focusedControlIsScrolledIntoView()
    {
        QFETCH(QString, how);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* above = new QPushButton(QStringLiteral("Above"));
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        QList<QPushButton*> buttons;
        for (int i = 0; i < 30; ++i)
            rows->addWidget(buttons.emplace_back(new QPushButton(QStringLiteral("Row %1").arg(i))));
        area->setWidget(list);
        area->setFixedHeight(160);
        auto* below = new QPushButton(QStringLiteral("Below"));
        column->addWidget(above);
        column->addWidget(area);
        column->addWidget(below);
        window.resize(300, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton* target = nullptr;
        if (how == u"backtab") {
            below->setFocus(Qt::TabFocusReason);
            QTest::keyClick(below, Qt::Key_Backtab, Qt::ShiftModifier);
            target = buttons.last();
        } else if (how == u"tab") {
            buttons[3]->setFocus(Qt::TabFocusReason);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QTest::keyClick(buttons[3], Qt::Key_Tab);
            target = buttons[4];
        } else {
            buttons[20]->setFocus(Qt::OtherFocusReason);
            target = buttons[20];
        }
        QTRY_VERIFY(target->hasFocus());
        const QRect shown(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
        QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(QStringLiteral("at %1,%2 in a view %3 high")
                                                                          .arg(shown.x())
                                                                          .arg(shown.y())
                                                                          .arg(area->viewport()->height())));
    }

    // A container the program gave the keyboard (a page that holds no control yet) shows no ring:
    // the ring marks the control a key acts on, and a ring round a whole page marks nothing.
    void aContainerShowsNoFocusMark()
    {
        auto* container = new QFrame;
        container->setFixedSize(220, 90);
        (new QVBoxLayout(container))->addWidget(new QLabel(QStringLiteral("Nothing here yet")));
        ButtonsAround scene(container);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        scene.before->setFocus();
        QTest::keyClick(scene.before, Qt::Key_Tab);  // the keyboard is in use in this window
        QTRY_VERIFY(scene.after->hasFocus());
        container->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(container->hasFocus());
        SceneCheck::settleLayouts();
        QCOMPARE(accentPixels(scene.window.grab().toImage(), container->geometry().adjusted(-5, -5, 5, 5)), 0);
    }

    void textThatOnlyScrollsTakesTheKeyboard_data()
    {
        // clang-format off
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("stops");
        QTest::newRow("a column of text taller than its view") << "tall text"   << true;
        QTest::newRow("a table wider than its view")           << "wide table"  << true;
        QTest::newRow("text that fits")                        << "short text"  << false;
        QTest::newRow("text under a control of its own")       << "tall button" << false;
        // clang-format on
    }
    // A scroll area whose content takes no keyboard focus, and which has something to scroll, is a
    // Tab stop of its own: it shows the ring, and its arrow and Page keys scroll it (sideways when
    // it scrolls only sideways). One whose text fits, or that holds a control, is passed over for
    // what it holds.
    void textThatOnlyScrollsTakesTheKeyboard()
    {
        QFETCH(QString, content);
        QFETCH(bool, stops);
        const bool wide = content == u"wide table";
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setFixedSize(240, 120);
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        QPushButton* button = nullptr;
        if (content == u"tall button")
            column->addWidget(button = new QPushButton(QStringLiteral("Show more")));
        const int lines = content == u"short text" ? 2 : wide ? 3 : 30;
        for (int i = 0; i < lines; ++i)
            column->addWidget(new QLabel(wide ? QStringLiteral("Plan %1 \u00b7 20 GB \u00b7 15 \u20ac a month, "
                                                               "calls and texts without limit, roaming in the EU")
                                                    .arg(i)
                                              : QStringLiteral("Passage %1").arg(i)));
        area->setWidgetResizable(!wide);
        area->setWidget(inner);
        if (wide)
            inner->adjustSize();
        ButtonsAround scene(area);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        scene.before->setFocus();
        QTest::keyClick(scene.before, Qt::Key_Tab);
        if (!stops) {
            QTRY_VERIFY(QApplication::focusWidget() != scene.before);
            QCOMPARE(QApplication::focusWidget(), button ? static_cast<QWidget*>(button) : scene.after);
            return;
        }
        QTRY_VERIFY2(area->hasFocus(), qPrintable(QStringLiteral("Tab went to ") +
                                                  QApplication::focusWidget()->metaObject()->className()));
        SceneCheck::settleLayouts();
        const int marked = accentPixels(scene.window.grab().toImage(), area->geometry().adjusted(-5, -5, 5, 5));
        QVERIFY2(marked >= area->width() + area->height(), qPrintable(QStringLiteral("%1 accent pixels").arg(marked)));

        QScrollBar* bar = wide ? area->horizontalScrollBar() : area->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(area, wide ? Qt::Key_Right : Qt::Key_Down);
        QVERIFY(bar->value() > 0);
        const int stepped = bar->value();
        QTest::keyClick(area, Qt::Key_PageDown);
        QVERIFY2(bar->value() > stepped + bar->singleStep(), qPrintable(QString::number(bar->value())));
        QTest::keyClick(area, Qt::Key_PageUp);
        QCOMPARE(bar->value(), stepped);
        QTest::keyClick(area, Qt::Key_Tab);
        QTRY_VERIFY(scene.after->hasFocus());
    }

private:
    TestLook::Restore m_look;
    ThemeManager m_theme;
};

LUMAQ_TEST(KeyboardFeelTest)
#include "tst_keyboard_feel.moc"
