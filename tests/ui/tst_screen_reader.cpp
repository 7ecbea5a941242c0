/*
 * Reads the kit's widgets through Qt's accessibility interfaces, with no screen reader running,
 * and compares what they report with what is expected. Test rows name a widget by a kind string;
 * makeKitWidget() builds it already in the state in question, and faceOf() gives the interface
 * that the test reads or acts on. The tests of roles, press actions, tooltips, segments and
 * dialogs share these kinds, so a change to how one is built can reach several of them. The kind
 * strings have to match exactly, as nothing but the text ties a row to its widget.
 */
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/icons.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Qt keeps the interface and owns it, so callers must not delete it or use it once the widget is
// gone. It is null where Qt has no interface for the object.
QAccessibleInterface* faceOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// The state flags a row of the table names ("-selected": that flag must be off).
bool stateHas(const QAccessible::State& s, const QString& flag)
{
    // The states are bit-fields, which no pointer to member can reach, so each name is paired with
    // a small function that reads its bit. The table is built once, on the first call.
    static const QHash<QString, std::function<bool(const QAccessible::State&)>> flags = {
        {QStringLiteral("selectable"), [](const QAccessible::State& s) { return bool(s.selectable); }},
        {QStringLiteral("selected"), [](const QAccessible::State& s) { return bool(s.selected); }},
        {QStringLiteral("expandable"), [](const QAccessible::State& s) { return bool(s.expandable); }},
        {QStringLiteral("expanded"), [](const QAccessible::State& s) { return bool(s.expanded); }},
        {QStringLiteral("collapsed"), [](const QAccessible::State& s) { return bool(s.collapsed); }},
        {QStringLiteral("checkable"), [](const QAccessible::State& s) { return bool(s.checkable); }},
        {QStringLiteral("checked"), [](const QAccessible::State& s) { return bool(s.checked); }},
        {QStringLiteral("pressed"), [](const QAccessible::State& s) { return bool(s.pressed); }},
        {QStringLiteral("hasPopup"), [](const QAccessible::State& s) { return bool(s.hasPopup); }},
        {QStringLiteral("focusable"), [](const QAccessible::State& s) { return bool(s.focusable); }},
        {QStringLiteral("editable"), [](const QAccessible::State& s) { return bool(s.editable); }},
    };
    // The caller strips the leading minus first. A name that is not in the table yields an empty
    // function, and calling that throws, so a new flag in a test row needs an entry here too.
    return flags.value(flag)(s);
}

// The kit's widgets of the table, each in the state the row names.
QWidget* makeKitWidget(const QString& kind)
{
    // Every widget is made without a parent and belongs to the caller, which holds it in a
    // unique_ptr.
    if (kind == u"row") {
        return new ClickableRow(QStringLiteral("Pay the rent"), QStringLiteral("running"));
    }
    // Calling setSelected(), even with false, is what sets these two apart from the plain row:
    // they are expected to be list items that can be selected, while a row never told about
    // selection is expected to be a button.
    if (kind == u"open row" || kind == u"other row") {
        auto* row = new ClickableRow(QStringLiteral("Plan my week"));
        row->setSelected(kind == u"open row");
        return row;
    }
    // The link has a name of its own, so its text "2" is left to be read as the value. The next
    // kind has no such name: its text becomes the name, and the value stays empty.
    if (kind == u"value link") {
        auto* link = new ValueLink(QStringLiteral("2"));
        link->setAccessibleName(QStringLiteral("Show active sessions"));
        return link;
    }
    if (kind == u"link named by its text") {
        return new ValueLink(QStringLiteral("Change"));
    }
    // The action does nothing, but having one is what is expected to make the row a focusable
    // button.
    if (kind == u"tappable settings row") {
        auto* row = new SettingsRow(QStringLiteral("Files"), QStringLiteral("3 files"));
        row->setOnTap([] {});
        return row;
    }
    // The switch is the control here, so the row around it must offer neither a button's role nor
    // a place for the focus.
    if (kind == u"settings row with a control") {
        auto* row = new SettingsRow(QStringLiteral("Dictation"));
        row->setTrailing(new Switch);
        return row;
    }
    // Pairs of a value and its label. With 30 chosen, the control reads "30d" and its second
    // segment is the selected one.
    if (kind == u"segmented control") {
        auto* period = new SegmentedControl({{7, QStringLiteral("7d")}, {30, QStringLiteral("30d")}});
        period->setAccessibleName(QStringLiteral("Period"));
        period->setValue(30);
        return period;
    }
    // The ampersand is there on purpose: Qt takes a single one in button text as a shortcut mark,
    // and the value read out must still contain it.
    if (kind == u"drop-down") {
        auto* pick = new ChoiceButton({{QStringLiteral("en"), QStringLiteral("English")},
                                       {QStringLiteral("pt"), QStringLiteral("Portugu\u00eas & more")}});
        pick->setAccessibleName(QStringLiteral("Reply language"));
        pick->setValue(QStringLiteral("pt"));
        return pick;
    }
    if (kind == u"key chip") {
        auto* chip = new Chip(QStringLiteral("Ctrl+Shift+O"));
        chip->setKeyLook();
        chip->setAccessibleName(QStringLiteral("Change the shortcut for New chat"));
        return chip;
    }
    // Switched off as a control, the chip has to read as static text, refuse the focus and offer
    // no press action.
    if (kind == u"tag") {
        auto* chip = new Chip(QStringLiteral("running"));
        chip->setInteractive(false);
        return chip;
    }
    // A stock Qt combo box, not a kit class. The chosen item has to appear as the value without
    // displacing the name.
    if (kind == u"named stock drop-down") {
        auto* combo = new QComboBox;
        combo->setAccessibleName(QStringLiteral("Main goal"));
        combo->addItems({QStringLiteral("Save money"), QStringLiteral("Spend less")});
        combo->setCurrentIndex(0);
        return combo;
    }
    // The button is an ordinary one; setExpanded() supplies the state. It is called for the closed
    // tile as well, since a collapsed tile must still say that it can be expanded.
    if (kind == u"open tile" || kind == u"closed tile") {
        auto* header = new QPushButton(QStringLiteral("Inbox"));
        ScreenReader::setExpanded(header, kind == u"open tile");
        return header;
    }
    // The tooltip and the name differ on purpose, so a test can tell which of them was read.
    // Passing false still marks the button as a toggle, only one that is not pressed.
    if (kind == u"rating given" || kind == u"rating not given") {
        auto* thumb = new IconButton(Icon::ThumbUp, QStringLiteral("Good answer"));
        thumb->setAccessibleName(QStringLiteral("Good response"));
        ScreenReader::setPressed(thumb, kind == u"rating given");
        return thumb;
    }
    if (kind == u"icon button") {
        return new IconButton(Icon::Copy, QStringLiteral("Copy"));
    }
    // The tooltip adds to the label here instead of standing in for it. setExpanded() is called so
    // that the button is one that a screen has marked.
    if (kind == u"marked button with a tooltip") {
        auto* button = new QPushButton(QStringLiteral("Inbox"));
        button->setToolTip(QStringLiteral("Mail that needs you"));
        ScreenReader::setExpanded(button, false);
        return button;
    }
    // A bare widget with a name and a role but nothing to run, used to show that a role alone
    // brings no press action.
    if (kind == u"list item") {
        auto* item = new QWidget;
        item->setAccessibleName(QStringLiteral("echo one, exit 0"));
        ScreenReader::setRole(item, QAccessible::ListItem);
        return item;
    }
    // A plain widget standing for an entry that paints itself: the focus policy makes it
    // focusable, and the role and value set here are what make it read as a text field holding
    // "123".
    if (kind == u"painted entry") {
        auto* boxes = new QWidget;
        boxes->setFocusPolicy(Qt::StrongFocus);
        boxes->setAccessibleName(QStringLiteral("6-digit code"));
        ScreenReader::setRole(boxes, QAccessible::EditableText);
        ScreenReader::setValue(boxes, QStringLiteral("123"));
        return boxes;
    }
    // The window is returned, not the dialog, because the window is what the caller has to own.
    // The dialog is looked up in it afterwards.
    if (kind == u"dialog") {
        auto* window = new QWidget;
        window->resize(600, 400);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new ToneLabel(QStringLiteral("Rename chat"), &LumaqTokens::text, 18));
        column->addWidget(new QLineEdit);
        InWindowDialog::open(window, content);
        return window;
    }
    // An unknown kind ends here as null, which the table test reports as a failure before it
    // touches the widget.
    return nullptr;
}

}  // namespace

// What a screen reader reads for the kit's painted widgets, read from the accessibility tree as a
// screen reader reads it (what it hears when they change: tst_screen_reader_bus.cpp).
class ScreenReaderTest : public QObject {
    Q_OBJECT
private slots:
    // ---- roles, states, names and values

    void kitWidgetsSayWhatTheyAre_data()
    {
        QTest::addColumn<QString>("kind");
        // The role travels as an int and is turned back into a QAccessible::Role for the
        // comparison.
        QTest::addColumn<int>("role");
        // The rows may fill these columns with plain literals: Qt Test turns a const char* into a
        // QString, reading it as UTF-8.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("states");
        // An empty list means that no flag is checked, not that they are all expected to be off.
        const QStringList none;
        // clang-format off
        QTest::newRow("a clickable row is a button") << "row" << int(QAccessible::Button) << "Pay the rent" << "" << QStringList{"focusable", "-selectable"};
        QTest::newRow("the open row of a list is a selected item") << "open row" << int(QAccessible::ListItem) << "Plan my week" << "" << QStringList{"selectable", "selected"};
        QTest::newRow("another row of that list is not selected") << "other row" << int(QAccessible::ListItem) << "Plan my week" << "" << QStringList{"selectable", "-selected"};
        QTest::newRow("a value link reads its value") << "value link" << int(QAccessible::Button) << "Show active sessions" << "2" << none;
        QTest::newRow("a link named by its text reads it once") << "link named by its text" << int(QAccessible::Button) << "Change" << "" << none;
        QTest::newRow("a settings row with an action is a button") << "tappable settings row" << int(QAccessible::Button) << "Files" << "" << QStringList{"focusable"};
        // Client is the role Qt gives an ordinary widget, so the row claims to be nothing in
        // particular.
        QTest::newRow("a settings row with a control is no control itself") << "settings row with a control" << int(QAccessible::Client) << "Dictation" << "" << QStringList{"-focusable"};
        QTest::newRow("a segmented control is a tab list") << "segmented control" << int(QAccessible::PageTabList) << "Period" << "30d" << QStringList{"focusable"};
        QTest::newRow("a drop-down reads its choice") << "drop-down" << int(QAccessible::ComboBox) << "Reply language" << "Portugu\u00eas & more" << QStringList{"hasPopup"};
        QTest::newRow("a key chip reads its keys") << "key chip" << int(QAccessible::Button) << "Change the shortcut for New chat" << "Ctrl+Shift+O" << none;
        QTest::newRow("a tag is text") << "tag" << int(QAccessible::StaticText) << "running" << "" << QStringList{"-focusable"};
        QTest::newRow("a named drop-down keeps its name once chosen") << "named stock drop-down" << int(QAccessible::ComboBox) << "Main goal" << "Save money" << QStringList{"hasPopup"};
        QTest::newRow("an open tile is expanded") << "open tile" << int(QAccessible::Button) << "Inbox" << "" << QStringList{"expandable", "expanded"};
        // Expanded and collapsed are separate flags, so the one being set does not prove the other
        // clear; both are checked.
        QTest::newRow("a closed tile is collapsed") << "closed tile" << int(QAccessible::Button) << "Inbox" << "" << QStringList{"expandable", "collapsed", "-expanded"};
        QTest::newRow("a rating given is a pressed toggle") << "rating given" << int(QAccessible::CheckBox) << "Good response" << "" << QStringList{"checkable", "checked", "pressed"};
        QTest::newRow("a rating not given is a toggle still") << "rating not given" << int(QAccessible::CheckBox) << "Good response" << "" << QStringList{"checkable", "-checked", "-pressed"};
        QTest::newRow("a painted entry is a text entry") << "painted entry" << int(QAccessible::EditableText) << "6-digit code" << "123" << QStringList{"editable", "focusable"};
        // clang-format on
    }
    void kitWidgetsSayWhatTheyAre()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QStringList, states);
        std::unique_ptr<QWidget> widget(makeKitWidget(kind));
        QVERIFY(widget);
        QAccessibleInterface* face = faceOf(widget.get());
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Role(role));
        QCOMPARE(face->text(QAccessible::Name), name);
        QCOMPARE(face->text(QAccessible::Value), value);
        // A copy of the flags at this moment; it does not follow later changes to the widget.
        const QAccessible::State state = face->state();
        for (const QString& flag : states) {
            // For "-selected", off is true and the name looked up is "selected"; a clear flag
            // gives false, which differs from off, and the check passes. For "selected", off is
            // false and the flag has to be set.
            const bool off = flag.startsWith(u'-');
            QVERIFY2(stateHas(state, off ? flag.mid(1) : flag) != off,
                     qPrintable(QStringLiteral("%1 is %2").arg(flag.mid(off ? 1 : 0), off ? "on" : "off")));
        }
        // A value also stands in the description, for platforms that read only names and descriptions.
        if (!value.isEmpty())
            QCOMPARE(face->text(QAccessible::Description), value);
        // A text entry is also read through the text interface, so the whole range, three
        // characters for "123", has to give the same string as the value.
        if (face->role() == QAccessible::EditableText) {
            QAccessibleTextInterface* text = face->textInterface();
            QVERIFY(text);
            QCOMPARE(text->text(0, text->characterCount()), value);
        }
    }

    // A control's "press" action runs it as a click does; what is no control offers none.
    void controlsRunFromThePressAction_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("clickable row") << QStringLiteral("row");
        QTest::newRow("settings row") << QStringLiteral("tappable settings row");
        QTest::newRow("drop-down") << QStringLiteral("drop-down");
        QTest::newRow("tag") << QStringLiteral("tag");
        QTest::newRow("list item that only shows") << QStringLiteral("list item");
    }
    void controlsRunFromThePressAction()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QWidget> widget(makeKitWidget(kind));
        widget->show();
        int runs = 0;
        // At most one signal is counted, that of the first type to match. The list item is a bare
        // widget, matches none of them and is judged by its action names alone.
        if (auto* row = qobject_cast<SettingsRow*>(widget.get()))
            connect(row, &SettingsRow::tapped, this, [&] { ++runs; });
        else if (auto* surface = qobject_cast<ClickableSurface*>(widget.get()))
            connect(surface, &ClickableSurface::clicked, this, [&] { ++runs; });
        else if (auto* button = qobject_cast<QAbstractButton*>(widget.get()))
            connect(button, &QAbstractButton::clicked, this, [&] { ++runs; });
        QAccessibleActionInterface* actions = faceOf(widget.get())->actionInterface();
        QVERIFY(actions);
        // The action interface itself must exist even for these two; what must be missing is the
        // press action in its list.
        if (kind == u"tag" || kind == u"list item") {
            QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            return;
        }
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        if (auto* pick = qobject_cast<ChoiceButton*>(widget.get())) {
            // The drop-down opens its menu without waiting in it; it is closed again at once.
            actions->doAction(QAccessibleActionInterface::pressAction());
            // The wait keeps the event loop turning, so the menu may open after doAction() has
            // already returned. This branch ends before the count of runs, as an open menu is the
            // proof here.
            QTRY_VERIFY(pick->openMenu());
            pick->openMenu()->close();
            return;
        }
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Exactly one run: none would mean that the action is not connected, two that a press gets
        // through by two ways.
        QCOMPARE(runs, 1);
    }

    // An icon button's tooltip is its label: the name says it, the description does not again.
    // A tooltip beside a label says more, and is read as the description.
    void aTooltipDescribesOnlyWhatTheNameDoesNotSay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // clang-format off
        QTest::newRow("an icon button") << "icon button" << "Copy" << "";
        // "Good answer" differs from the name "Good response", yet the description has to stay
        // empty: comparing the two strings is not enough to decide whether the tooltip is read.
        QTest::newRow("a toggle named apart from its tooltip") << "rating not given" << "Good response" << "";
        QTest::newRow("a labelled button a screen marked") << "marked button with a tooltip" << "Inbox" << "Mail that needs you";
        // clang-format on
    }
    void aTooltipDescribesOnlyWhatTheNameDoesNotSay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, description);
        std::unique_ptr<QWidget> widget(makeKitWidget(kind));
        QAccessibleInterface* face = faceOf(widget.get());
        QCOMPARE(face->text(QAccessible::Name), name);
        QCOMPARE(face->text(QAccessible::Description), description);
    }

    // Each segment is a tab; the chosen one is selected, and pressing another asks for its value.
    void segmentsAreTabsOfWhichTheChosenIsSelected()
    {
        std::unique_ptr<QWidget> widget(makeKitWidget(QStringLiteral("segmented control")));
        // The cast is unchecked and relies on this kind building a SegmentedControl.
        auto* period = static_cast<SegmentedControl*>(widget.get());
        QAccessibleInterface* face = faceOf(period);
        QCOMPARE(face->childCount(), 2);
        QAccessibleInterface* week = face->child(0);
        QAccessibleInterface* month = face->child(1);
        QVERIFY(week && month);
        QCOMPARE(week->role(), QAccessible::PageTab);
        QCOMPARE(week->text(QAccessible::Name), QStringLiteral("7d"));
        // The tree has to agree in both directions: a child found from its parent must name that
        // parent, and the parent must find the child at the same place.
        QCOMPARE(week->parent(), face);
        QCOMPARE(face->indexOfChild(month), 1);
        QVERIFY(!week->state().selected);
        QVERIFY(month->state().selected);
        QSignalSpy requested(period, &SegmentedControl::requested);
        week->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(requested.count(), 1);
        // The signal carries the segment's value, 7, and not its position, which is 0.
        QCOMPARE(requested.at(0).at(0).toInt(), 7);
        // The test now does what the control's user would do on the request and sets the value.
        // The interfaces fetched earlier are read again, so they have to report the present state
        // and not the one they were fetched in.
        period->setValue(7);
        QVERIFY(week->state().selected);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("7d"));
    }

    // A dialog in the window is a dialog to a screen reader, named by its title.
    void aDialogIsADialogNamedByItsTitle()
    {
        std::unique_ptr<QWidget> window(makeKitWidget(QStringLiteral("dialog")));
        window->show();
        // The accessible dialog is the InWindowDialog itself, not the window around it or the
        // content inside it, so it has to be fetched from the window first.
        InWindowDialog* dialog = InWindowDialog::topmost(window.get());
        QVERIFY(dialog);
        QAccessibleInterface* face = faceOf(dialog);
        QCOMPARE(face->role(), QAccessible::Dialog);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Rename chat"));
    }
};

LUMAQ_TEST(ScreenReaderTest)

#include "tst_screen_reader.moc"
