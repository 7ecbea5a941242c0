#include "widgets/common/screen_reader.h"
#include "widgets/common/screen_reader_changes.h"

#include "api/timings.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/line_edit_accessible.h"
#include "widgets/common/part_walk.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <functional>

namespace {

const char* const kValueProperty = "lumaqReaderValue";
const char* const kExpandedProperty = "lumaqReaderExpanded";
const char* const kRoleProperty = "lumaqReaderRole";
const char* const kPressedProperty = "lumaqReaderPressed";
const char* const kSelectedProperty = "lumaqReaderSelected";
const char* const kTabListProperty = "lumaqReaderTabList";
// What a control's value read when a change of it was last told (valueChanged).
const char* const kToldValueProperty = "lumaqReaderToldValue";
// A stock drop-down whose changes of value are followed.
const char* const kFollowedProperty = "lumaqReaderFollowed";
// A QTabBar's current tab when it last changed: the tab that stops being selected.
const char* const kCurrentTabProperty = "lumaqReaderCurrentTab";

bool isMarked(const QObject* object)
{
    for (const char* property : {kRoleProperty, kValueProperty, kExpandedProperty, kPressedProperty, kSelectedProperty})
        if (object->property(property).isValid())
            return true;
    return false;
}

// A button's label as it reads: "&&" shows one "&" (labels of outside text are written so), a
// lone "&" would mark a shortcut letter and is not read.
QString readableLabel(const QString& label)
{
    QString out;
    out.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) != u'&') {
            out += label.at(i);
        } else if (i + 1 < label.size() && label.at(i + 1) == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

// Roles a person acts on: they offer the "press" action.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::RadioButton: return true;
    default: return false;
    }
}

// Every painted control of the kit, and every widget a screen marked, reads through this one
// interface: its role, states, name, value and the action that runs it. A painted text entry
// (marked EditableText) also offers its value as text.
class KitControlAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit KitControlAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override
    {
        QWidget* w = widget();
        if (const QVariant marked = w->property(kRoleProperty); marked.isValid())
            return QAccessible::Role(marked.toInt());
        if (auto* surface = qobject_cast<ClickableSurface*>(w)) {
            if (!surface->isClickable())
                return QAccessibleWidget::role();
            return surface->isSelectable() ? QAccessible::ListItem : QAccessible::Button;
        }
        if (auto* row = qobject_cast<SettingsRow*>(w))
            return row->isTappable() ? QAccessible::Button : QAccessibleWidget::role();
        if (qobject_cast<ChoiceButton*>(w) || qobject_cast<QComboBox*>(w))
            return QAccessible::ComboBox;
        if (auto* chip = qobject_cast<Chip*>(w); chip && !chip->isInteractive())
            return QAccessible::StaticText;  // a tag: it names a state, nobody presses it
        // A toggle (checkable, or pressed by its owner) reads as Qt reads a checkable button: the
        // bridge to the accessibility bus has no toggle-button role and drops the checkable
        // state, so a push button would not say it can be chosen until it is.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->isCheckable() || w->property(kPressedProperty).isValid() ? QAccessible::CheckBox
                                                                                    : QAccessible::Button;
        return QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        QWidget* w = widget();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->isCheckable()) {
                s.checkable = true;
                s.checked = button->isChecked();
            }
            s.pressed = button->isDown();
        }
        if (const QVariant pressed = w->property(kPressedProperty); pressed.isValid()) {
            s.checkable = true;
            s.checked = pressed.toBool();
            s.pressed = s.pressed || pressed.toBool();
        }
        if (auto* surface = qobject_cast<ClickableSurface*>(w); surface && surface->isSelectable()) {
            s.selectable = true;
            s.selected = surface->isSelected();
        }
        if (const QVariant selected = w->property(kSelectedProperty); selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        if (const QVariant expanded = w->property(kExpandedProperty); expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        switch (role()) {
        case QAccessible::ComboBox: s.hasPopup = true; break;
        case QAccessible::EditableText:
            s.editable = true;
            s.selectableText = true;
            break;
        default: break;
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            QString name = QAccessibleWidget::text(t);
            if (name.isEmpty()) {
                if (auto* chip = qobject_cast<Chip*>(widget()))
                    name = chip->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                    name = readableLabel(button->text());
            }
            return name;
        }
        case QAccessible::Value: return value();
        case QAccessible::Description: {
            // A description that repeats the name would only have it read twice.
            const QString described = description();
            return described != text(QAccessible::Name) ? described : QString();
        }
        default: return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        QStringList names;
        const QAccessible::Role r = role();
        if (isControlRole(r) && widget()->isEnabled() && pressable()) {
            names << pressAction();
            if (r == QAccessible::ComboBox)
                names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if ((action == pressAction() || action == showMenuAction()) && isControlRole(role()) && widget()->isEnabled() &&
            pressable()) {
            press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && role() == QAccessible::EditableText)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text of a painted entry is its value; the caret stands at its end, nothing is selected.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return value().mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return int(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QString description() const
    {
        // Where the value has no place of its own (some platforms read only the name and the
        // description), the description carries it.
        if (const QString own = widget()->accessibleDescription(); !own.isEmpty())
            return own;
        if (const QString shown = value(); !shown.isEmpty())
            return shown;
        // The kit's icon button's tooltip is its label, which its name says already.
        if (const auto* button = qobject_cast<IconButton*>(widget()); button && button->text().isEmpty())
            return QString();
        return QAccessibleWidget::text(QAccessible::Description);
    }

    // What the control shows besides its name; nothing when it shows its name (a link named by
    // its text), which would only be read twice.
    QString value() const
    {
        QWidget* w = widget();
        QString shown;
        if (const QVariant marked = w->property(kValueProperty); marked.isValid())
            shown = marked.toString();
        else if (auto* choice = qobject_cast<ChoiceButton*>(w))
            shown = readableLabel(choice->text());  // a drop-down shows its choice
        else if (auto* chip = qobject_cast<Chip*>(w))
            shown = chip->text();  // a key combination, a status with a menu; drawn as it is, "&" and all
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            shown = combo->isEditable() && combo->lineEdit() ? combo->lineEdit()->text() : combo->currentText();
        if (role() == QAccessible::EditableText)
            return shown;  // a text entry's text is its value, whatever its name
        return shown != QAccessibleWidget::text(QAccessible::Name) ? shown : QString();
    }

    // Whether press() does something: a list item that only shows (a receipt) offers nothing.
    bool pressable() const
    {
        QWidget* w = widget();
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<ClickableSurface*>(w) ||
               qobject_cast<SettingsRow*>(w) || qobject_cast<QComboBox*>(w);
    }

    void press()
    {
        QWidget* w = widget();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->click();
        else if (auto* surface = qobject_cast<ClickableSurface*>(w))
            surface->trigger();
        else if (auto* row = qobject_cast<SettingsRow*>(w))
            row->tap();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->showPopup();
    }
};

// A painted part of a control that has no widget of its own (a segment, a day, a bar), read as a
// child of its owner: no object, no children, a text that only the owner changes.
class PaintedPartAccessible : public QAccessibleInterface {
public:
    explicit PaintedPartAccessible(QWidget* owner) : m_owner(owner) {}
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* owner = parent();
        return owner ? owner->window() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

private:
    QPointer<QWidget> m_owner;
};

// The painted parts of one control, each made when first asked for and registered with Qt (which
// hands them out by id), and dropped with the control's interface.
class PaintedParts {
public:
    PaintedParts() = default;
    PaintedParts(const PaintedParts&) = delete;
    PaintedParts& operator=(const PaintedParts&) = delete;
    ~PaintedParts()
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }
    QAccessibleInterface* at(int index, const std::function<QAccessibleInterface*()>& make)
    {
        if (const auto it = m_ids.constFind(index); it != m_ids.cend())
            return QAccessible::accessibleInterface(it.value());
        QAccessibleInterface* part = make();
        m_ids.insert(index, QAccessible::registerAccessibleInterface(part));
        return part;
    }
    int indexOf(const QAccessibleInterface* part) const
    {
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == part)
                return it.key();
        return -1;
    }

private:
    QHash<int, QAccessible::Id> m_ids;
};

// The tabs of a tab list of the kit: a page's tab bar (marked with setTabList) or a segmented
// control, read the same way whichever it is.
int tabCount(const QWidget* list)
{
    if (const auto* bar = qobject_cast<const QTabBar*>(list))
        return bar->count();
    return int(static_cast<const SegmentedControl*>(list)->options().size());
}

QString tabLabel(const QWidget* list, int index)
{
    if (const auto* bar = qobject_cast<const QTabBar*>(list)) {
        const QString own = bar->accessibleTabName(index);
        return own.isEmpty() ? readableLabel(bar->tabText(index)) : own;
    }
    return static_cast<const SegmentedControl*>(list)->options().at(size_t(index)).second;
}

// The current tab; -1 when none is (a segmented control whose value no segment has).
int currentTab(const QWidget* list)
{
    if (const auto* bar = qobject_cast<const QTabBar*>(list))
        return bar->currentIndex();
    const auto* control = static_cast<const SegmentedControl*>(list);
    return control->indexOf(control->value());
}

QRect tabBox(const QWidget* list, int index)
{
    if (const auto* bar = qobject_cast<const QTabBar*>(list))
        return bar->tabRect(index);
    return static_cast<const SegmentedControl*>(list)->segmentRect(index);
}

bool tabEnabled(const QWidget* list, int index)
{
    const auto* bar = qobject_cast<const QTabBar*>(list);
    return list->isEnabled() && (!bar || bar->isTabEnabled(index));
}

void chooseTab(QWidget* list, int index)
{
    if (auto* bar = qobject_cast<QTabBar*>(list))
        bar->setCurrentIndex(index);
    else
        static_cast<SegmentedControl*>(list)->request(index);
}

// One tab of a tab list. The current tab is selected; it is focused only while the list has the
// keyboard, which is then on it (Left and Right move both together).
class TabAccessible : public PaintedPartAccessible, public QAccessibleActionInterface {
public:
    TabAccessible(QWidget* list, int index) : PaintedPartAccessible(list), m_list(list), m_index(index) {}

    bool isValid() const override { return m_list && m_index < tabCount(m_list); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? tabLabel(m_list, m_index) : QString();
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect box = tabBox(m_list, m_index);
        return {m_list->mapToGlobal(box.topLeft()), box.size()};
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool current = currentTab(m_list) == m_index;
        s.selectable = true;
        s.selected = current;
        s.focusable = true;
        s.focused = current && m_list->hasFocus();
        s.disabled = !tabEnabled(m_list, m_index);
        s.invisible = !m_list->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && isValid() && tabEnabled(m_list, m_index))
            chooseTab(m_list, m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_list;
    int m_index;
};

// A tab list of the kit: named by what it switches (its accessible name: the page's title, the
// picker's own name), the current tab as its value, one tab per tab. While it has the keyboard the
// focus stands on its current tab, not on the list.
class TabListAccessible : public QAccessibleWidget {
public:
    explicit TabListAccessible(QWidget* list) : QAccessibleWidget(list, QAccessible::PageTabList) {}

    int childCount() const override { return tabCount(widget()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return m_tabs.at(index, [&] { return new TabAccessible(widget(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_tabs.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (tabBox(widget(), i).contains(at))
                return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int current = currentTab(widget());
        return widget()->hasFocus() && current >= 0 ? child(current) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (currentTab(widget()) >= 0)
            s.focused = false;  // its current tab is
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        const int current = currentTab(widget());
        const QString value = current >= 0 ? tabLabel(widget(), current) : QString();
        if (t == QAccessible::Value)
            return value;
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty() && !value.isEmpty())
            return value;
        return QAccessibleWidget::text(t);
    }

private:
    mutable PaintedParts m_tabs;
};

// Moves a screen reader's focus from a tab list that took the keyboard on to its current tab.
// Qt says the list took it only after the list has heard so, hence a turn of the event loop later.
class TabListFocus : public QObject {
public:
    static TabListFocus* instance()
    {
        static auto* filter = new TabListFocus(qApp);
        return filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* list = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                list,
                [list] {
                    const int current = currentTab(list);
                    if (!list->hasFocus() || current < 0)
                        return;
                    QAccessibleEvent focus(list, QAccessible::Focus);
                    focus.setChild(current);
                    QAccessible::updateAccessibility(&focus);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    using QObject::QObject;
};

// Keeps the tab a QTabBar showed as current when last drawn: the one a screen reader may have read
// as selected, which stops being so when the current tab changes. Its currentChanged alone does not
// tell it: a page rebuilds its tabs with the bar's signals blocked.
class ShownTab : public QObject {
public:
    static ShownTab* instance()
    {
        static auto* filter = new ShownTab(qApp);
        return filter;
    }
    static int of(const QTabBar* bar) { return bar->property(kCurrentTabProperty).toInt(); }
    static void keep(QTabBar* bar)
    {
        if (const QVariant kept = bar->property(kCurrentTabProperty);
            !kept.isValid() || kept.toInt() != bar->currentIndex())
            bar->setProperty(kCurrentTabProperty, bar->currentIndex());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* bar = qobject_cast<QTabBar*>(watched))
                keep(bar);
        return false;
    }

private:
    using QObject::QObject;
};

// The days of a calendar (QCalendarWidget's grid). The stock table names each day by the number
// it shows ("16"); here each is named by its whole date ("Tuesday 16 June 2026"), also the days of
// the months before and after that the grid shows around the month. The children are numbered as
// the table view numbers them when it tells which cell took the focus: row by row, a header row
// and a header column first.
class CalendarDayAccessible : public PaintedPartAccessible {
public:
    CalendarDayAccessible(QTableView* view, int row, int column)
        : PaintedPartAccessible(view), m_view(view), m_row(row), m_column(column)
    {
    }

    bool isValid() const override { return m_view && m_view->model(); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid() || !index().isValid())
            return {};
        if (const QDate day = date(); day.isValid())
            return QLocale().toString(day, QStringLiteral("dddd d MMMM yyyy"));
        return index().data(Qt::DisplayRole).toString();  // a weekday's name over its column
    }
    QRect rect() const override
    {
        if (!isValid() || !index().isValid())
            return {};
        const QRect box = m_view->visualRect(index());
        return {m_view->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }
    QAccessible::Role role() const override
    {
        // The view's own header row and column are hidden: their places stay numbered, unseen.
        if (!isValid() || !index().isValid())
            return QAccessible::RowHeader;
        if (date().isValid())
            return QAccessible::Cell;
        // The weekdays' names head the columns; a week's number heads its row.
        auto* calendar = qobject_cast<QCalendarWidget*>(m_view->parentWidget());
        const bool namesRow =
            m_row == 0 && calendar && calendar->horizontalHeaderFormat() != QCalendarWidget::NoHorizontalHeader;
        return namesRow ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !index().isValid()) {
            s.invisible = true;
            return s;
        }
        const bool isDay = date().isValid();
        s.selectable = isDay;
        s.focusable = isDay;
        s.selected = isDay && m_view->selectionModel() && m_view->selectionModel()->isSelected(index());
        s.focused = isDay && m_view->hasFocus() && m_view->currentIndex() == index();
        s.disabled = !(index().flags() & Qt::ItemIsEnabled);
        return s;
    }

private:
    QModelIndex index() const
    {
        return m_row >= 0 && m_column >= 0 ? m_view->model()->index(m_row, m_column) : QModelIndex();
    }
    // The date of a day's cell; invalid for the row of weekday names.
    QDate date() const
    {
        auto* calendar = qobject_cast<QCalendarWidget*>(m_view->parentWidget());
        if (!calendar)
            return {};
        // The week numbers stand in the first column where they are shown.
        const int firstColumn = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
        bool number = false;
        const int day = index().data(Qt::DisplayRole).toInt(&number);
        if (m_column < firstColumn || !number || day < 1)
            return {};
        // The first row of days (after the names) holds at most the month's first seven days, the
        // last two rows at least its 22nd: a number outside those is the month before or after.
        const int firstRow = calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
        const int week = m_row - firstRow;
        QDate month(calendar->yearShown(), calendar->monthShown(), 1);
        if (week == 0 && day > 7)
            month = month.addMonths(-1);
        else if (week >= 4 && day < 15)
            month = month.addMonths(1);
        return QDate(month.year(), month.month(), day);
    }

    QPointer<QTableView> m_view;
    int m_row;
    int m_column;
};

// A screen reader is on a day of the calendar, never on the grid as a whole: as the grid takes
// the keyboard it is told of the current day once, in place of the grid. Qt also tells of the
// current day each time it moves, shown or not (the grid is set to today, then to the field's
// day, before it shows): only the moves of a grid that shows are told.
class CalendarDayFocus : public QObject {
public:
    static constexpr const char* kTelling = "lumaqTellingDay";
    explicit CalendarDayFocus(QTableView* view) : QObject(view), m_view(view) { view->installEventFilter(this); }

    // The grid took the keyboard: Qt tells of the grid right after, which stays unheard; the
    // current day is told once Qt is done.
    void tellDay()
    {
        m_view->setProperty(kTelling, true);
        QPointer<QTableView> view(m_view);
        QMetaObject::invokeMethod(
            this,
            [view] {
                if (!view)
                    return;
                view->setProperty(kTelling, QVariant());
                const QModelIndex current = view->currentIndex();
                if (!view->hasFocus() || !current.isValid() || !view->model())
                    return;
                QAccessibleEvent focus(view.data(), QAccessible::Focus);
                focus.setChild((current.row() + 1) * (view->model()->columnCount() + 1) + current.column() + 1);
                QAccessible::updateAccessibility(&focus);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            tellDay();
        return false;
    }

private:
    QTableView* m_view;
};

class CalendarDaysAccessible : public QAccessibleWidget {
public:
    explicit CalendarDaysAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table)
    {
        auto* days = new CalendarDayFocus(view);
        // Made as Qt tells of the grid taking the keyboard (nobody asked about it before): that
        // telling is the one to leave unheard.
        if (view->hasFocus())
            days->tellDay();
    }
    bool isValid() const override
    {
        return QAccessibleWidget::isValid() && view()->isVisible() &&
               !view()->property(CalendarDayFocus::kTelling).toBool();
    }
    int childCount() const override
    {
        const QAbstractItemModel* model = view()->model();
        return model ? (model->rowCount() + 1) * columns() : 0;
    }
    QAccessibleInterface* child(int at) const override
    {
        if (at < 0 || at >= childCount())
            return nullptr;
        return m_cells.at(at, [&] { return new CalendarDayAccessible(view(), at / columns() - 1, at % columns() - 1); });
    }
    int indexOfChild(const QAccessibleInterface* cell) const override { return m_cells.indexOf(cell); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(childIndex(at)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(childIndex(current)) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty() && view()->parentWidget())
            own = view()->parentWidget()->accessibleName();  // the calendar's: the field it answers
        return own;
    }

private:
    QTableView* view() const { return static_cast<QTableView*>(widget()); }
    // The columns as the view counts them: the model's and a header column.
    int columns() const { return view()->model() ? view()->model()->columnCount() + 1 : 1; }
    int childIndex(const QModelIndex& index) const { return (index.row() + 1) * columns() + index.column() + 1; }

    mutable PaintedParts m_cells;
};

// A kit label that paints its own text (cut to lines): static text whose name is the whole text,
// also where the label shows it cut.
class PaintedTextAccessible : public QAccessibleWidget {
public:
    explicit PaintedTextAccessible(ElidedLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            own = static_cast<ElidedLabel*>(widget())->text();
        return own;
    }
};

// One part of a PartWalk control (a bar, a slice): named by its text, focused while the keys are
// on it.
class WalkedPartAccessible : public PaintedPartAccessible {
public:
    WalkedPartAccessible(PartWalk* control, int index)
        : PaintedPartAccessible(control), m_control(control), m_index(index)
    {
    }

    bool isValid() const override { return m_control && m_index < m_control->partCount(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->partText(m_index) : QString();
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect box = m_control->partRect(m_index);
        return {m_control->mapToGlobal(box.topLeft()), box.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const bool current = m_control->currentPart() == m_index;
        s.focusable = true;
        s.selectable = true;
        s.selected = current;
        s.focused = current && m_control->hasFocus();
        s.invisible = !m_control->isVisible();
        return s;
    }

private:
    QPointer<PartWalk> m_control;
    int m_index;
};

// A PartWalk control: a chart whose children are its parts.
class PartWalkAccessible : public QAccessibleWidget {
public:
    explicit PartWalkAccessible(PartWalk* control) : QAccessibleWidget(control, QAccessible::Chart) {}
    int childCount() const override { return control()->partCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return m_parts.at(index, [&] { return new WalkedPartAccessible(control(), index); });
    }
    int indexOfChild(const QAccessibleInterface* part) const override { return m_parts.indexOf(part); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = control()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (control()->partRect(i).contains(at))
                return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return control()->hasFocus() ? child(control()->currentPart()) : nullptr;
    }

private:
    PartWalk* control() const { return static_cast<PartWalk*>(widget()); }

    mutable PaintedParts m_parts;
};

// A named stock drop-down reads its choice as its value (above): each change of it is told as the
// kit's own drop-down tells it. The drop-down's own value event reaches the bus only as a name
// change that names nothing new.
void followValue(QComboBox* combo)
{
    if (combo->property(kFollowedProperty).toBool())
        return;
    combo->setProperty(kFollowedProperty, true);
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo] { ScreenReader::valueChanged(combo); });
}

QAccessibleInterface* kitInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    ScreenReader::noteNewInterface(object);
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(kTabListProperty).toBool() &&
        (qobject_cast<QTabBar*>(widget) || qobject_cast<SegmentedControl*>(widget)))
        return new TabListAccessible(widget);
    if (className == QLatin1String("PartWalk"))
        return new PartWalkAccessible(static_cast<PartWalk*>(widget));
    if (className == QLatin1String("ElidedLabel"))
        return new PaintedTextAccessible(static_cast<ElidedLabel*>(widget));
    if (className == QLatin1String("QCalendarView") && qobject_cast<QTableView*>(widget))
        return new CalendarDaysAccessible(static_cast<QTableView*>(widget));
    if (className == QLatin1String("ClickableSurface") || className == QLatin1String("SettingsRow") ||
        className == QLatin1String("ChoiceButton") || className == QLatin1String("Chip") ||
        className == QLatin1String("IconButton") || className == QLatin1String("QToolButton") || isMarked(widget))
        return new KitControlAccessible(widget);
    if (className == QLatin1String("QLineEdit"))
        return lineEditInterface(static_cast<QLineEdit*>(widget));
    // A drop-down its owner named keeps that name once a choice is made (the stock one reads its
    // choice as its name on this platform, and the field's label is lost); the choice is its value.
    if (className == QLatin1String("QComboBox") && !widget->accessibleName().isEmpty()) {
        followValue(static_cast<QComboBox*>(widget));
        return new KitControlAccessible(widget);
    }
    return nullptr;
}

// Sets a mark; an interface Qt made before the widget's first mark would go on reading it the
// stock way, so it is dropped and made again.
void mark(QWidget* widget, const char* property, const QVariant& value)
{
    ScreenReader::install();
    const bool first = !isMarked(widget);
    widget->setProperty(property, value);
    if (!first)
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face && !dynamic_cast<KitControlAccessible*>(face))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

const QString kNoticeName = QStringLiteral("spokenNotice");

// The notice announce() speaks through: a widget of one pixel under everything else in its
// window, that paints nothing and takes no input, shown as a notification while it speaks. It
// speaks once the window has settled, so that the notice does not drown in the events of the
// widgets that show with what it announces (a reply's cards), and a polite one once the keys
// have rested too.
class SpokenNotice : public QWidget {
public:
    static SpokenNotice* of(QWidget* anchor)
    {
        QWidget* window = anchor->window();
        // Found by its name: it has no meta-object of its own for findChild to tell it by.
        for (QWidget* child : window->findChildren<QWidget*>(kNoticeName, Qt::FindDirectChildrenOnly))
            if (auto* notice = dynamic_cast<SpokenNotice*>(child))
                return notice;
        return new SpokenNotice(window);
    }

    void say(const QString& text, ScreenReader::Manner manner)
    {
        if (m_pending.isEmpty())
            m_limit.start(Timings::current().announceWaitLimitMs);
        m_pending << text;
        if (manner == ScreenReader::Manner::AtOnce)
            m_atOnce = true;
        // The texts of this turn go together.
        m_check.start(0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: m_typing.start(Timings::current().politeQuietMs); break;
        case QEvent::Show:
        case QEvent::Hide:
            if (watched != this && watched->isWidgetType())
                m_settling.start(Timings::current().announceSettleMs);
            break;
        default: break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    explicit SpokenNotice(QWidget* window) : QWidget(window)
    {
        setObjectName(kNoticeName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
        for (QTimer* timer : {&m_check, &m_typing, &m_settling, &m_limit, &m_linger}) {
            timer->setSingleShot(true);
            if (timer != &m_linger)
                connect(timer, &QTimer::timeout, this, &SpokenNotice::speakWhenDue);
        }
        connect(&m_linger, &QTimer::timeout, this, &QWidget::hide);
        qApp->installEventFilter(this);
    }

    void speakWhenDue()
    {
        if (m_pending.isEmpty() || m_check.isActive())
            return;
        const bool waited = !m_limit.isActive();
        if (!waited && (m_settling.isActive() || (!m_atOnce && m_typing.isActive())))
            return;  // the timer that holds it calls again
        QString text;
        for (const QString& part : std::exchange(m_pending, {})) {
            if (!text.isEmpty())
                text += QStringView(u".!?:").contains(text.back()) ? QStringLiteral(" ") : QStringLiteral(". ");
            text += part;
        }
        m_atOnce = false;
        m_limit.stop();
        setAccessibleName(text);
        lower();
        ScreenReader::alert(this);
        m_linger.start(Timings::current().noticeMs);
    }

    QStringList m_pending;
    bool m_atOnce = false;
    QTimer m_check;     // a turn after a text came
    QTimer m_typing;    // runs while the keys have not rested
    QTimer m_settling;  // runs while widgets show or hide
    QTimer m_limit;     // the longest a text waits
    QTimer m_linger;    // hides the notice again
};

}  // namespace

namespace ScreenReader {

void install()
{
    // After the application's own widget interfaces, so that for a stock class a screen marked
    // (a push button with a value) the kit's is asked first.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitInterface);
    sendOnlyChanges();
    nameMenusByOpener();
}

void setTabList(QWidget* list)
{
    install();
    if (list->property(kTabListProperty).toBool())
        return;
    list->setProperty(kTabListProperty, true);
    list->installEventFilter(TabListFocus::instance());
    if (auto* bar = qobject_cast<QTabBar*>(list)) {
        // The bar tells the new tab's selection itself; the rest is told here.
        ShownTab::keep(bar);
        bar->installEventFilter(ShownTab::instance());
        QObject::connect(bar, &QTabBar::currentChanged, bar, [bar] {
            const int before = ShownTab::of(bar);
            ShownTab::keep(bar);
            currentTabChanged(bar, before);
        });
    }
    // An interface Qt made before would go on reading the list the stock way.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    if (face && !dynamic_cast<TabListAccessible*>(face))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

bool focusGoesToCurrentTab(const QWidget* list)
{
    return list->property(kTabListProperty).toBool() && currentTab(list) >= 0;
}

void setValue(QWidget* control, const QString& value)
{
    const QVariant before = control->property(kValueProperty);
    if (before.isValid() && before.toString() == value)
        return;
    mark(control, kValueProperty, value);
    if (QAccessible::Role(control->property(kRoleProperty).toInt()) == QAccessible::EditableText) {
        // A text entry's value is its text: the change is text replaced.
        QAccessibleTextUpdateEvent event(control, 0, before.toString(), value);
        QAccessible::updateAccessibility(&event);
        return;
    }
    valueChanged(control);
}

void valueChanged(QWidget* control)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (!face)
        return;
    const QString now = face->text(QAccessible::Value);
    const QVariant told = control->property(kToldValueProperty);
    if (told.isValid() && told.toString() == now)
        return;
    control->setProperty(kToldValueProperty, now);
    // A control being built or out of sight changes nothing anyone hears: a screen reader reads
    // its value when it shows.
    if (!control->isVisible())
        return;
    // The value is read in the description (unless the control has a description of its own),
    // and a screen reader speaks the description a change of the focused control's carries. Qt's
    // value event is not raised: for a drop-down, this bridge makes it a name change with the
    // same name and a selection change with nothing selected, which tell nothing.
    if (control->accessibleDescription().isEmpty())
        Bus::descriptionChanged(face);
}

void setExpanded(QWidget* control, bool expanded)
{
    const QVariant before = control->property(kExpandedProperty);
    if (before.isValid() && before.toBool() == expanded)
        return;
    mark(control, kExpandedProperty, expanded);
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
    // Qt 6.4's bridge to the accessibility bus drops the expanded state change; a screen reader
    // speaks "expanded" or "collapsed" for the focused control on hearing it. The first mark is
    // the control's state as it is made, no change.
    if (before.isValid())
        Bus::stateChanged(QAccessible::queryAccessibleInterface(control), QStringLiteral("expanded"), expanded);
}

void currentTabChanged(QWidget* list, int before)
{
    const int now = currentTab(list);
    if (before == now)
        return;
    // Qt 6.4's bridge forwards a selection event of a tab as its selected state; the list's own
    // selection change and its description's change (the current tab) it drops.
    if (before >= 0 && before < tabCount(list))
        selectionChanged(list, false, before);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    Bus::selectionChanged(face);
    if (list->accessibleDescription().isEmpty())
        Bus::descriptionChanged(face);
}

void selectionChanged(QObject* item, bool selected, int child)
{
    // The bridge drops a selected state change but turns a selection event into one, with the
    // item's selected state as it reads.
    QAccessibleEvent event(item, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void setSelected(QWidget* control, bool selected)
{
    const QVariant before = control->property(kSelectedProperty);
    if (before.isValid() && before.toBool() == selected)
        return;
    mark(control, kSelectedProperty, selected);
    selectionChanged(control, selected);
}

void setPressed(QWidget* control, bool pressed)
{
    const QVariant before = control->property(kPressedProperty);
    if (before.isValid() && before.toBool() == pressed)
        return;
    mark(control, kPressedProperty, pressed);
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void setRole(QWidget* widget, QAccessible::Role role)
{
    mark(widget, kRoleProperty, int(role));
}

void alert(QWidget* notice)
{
    // The bridge to the accessibility bus drops QAccessible::Alert; a screen reader speaks a
    // notification as it becomes shown (its role and its name). show() says so; a notice that
    // shows already says it again.
    if (!notice->property(kRoleProperty).isValid())
        setRole(notice, QAccessible::Notification);
    if (notice->isVisible()) {
        QAccessibleEvent shown(notice, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    } else {
        notice->show();
    }
}

namespace Bus {
namespace {

// The bridge's own connection to the accessibility bus and its names for objects.
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kObjectPath = QStringLiteral("/org/a11y/atspi/accessible/");

// Raises an event of the "Object" kind as the bridge raises it: (minor, detail1, detail2, data,
// the application's reference), from the object's path.
void send(QAccessibleInterface* source, const QString& member, const QString& minor, int detail1, const QVariant& data)
{
    if (!source || !source->isValid() || !QAccessible::isActive())
        return;
    const QDBusConnection bridge(kBridgeConnection);
    if (!bridge.isConnected())
        return;
    const QString path = source->role() == QAccessible::Application
                             ? kObjectPath + QStringLiteral("root")
                             : kObjectPath + QString::number(QAccessible::uniqueId(source));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    QDBusArgument application;
    application.beginStructure();
    application << bridge.baseService() << QDBusObjectPath(kObjectPath + QStringLiteral("root"));
    application.endStructure();
    signal << minor << detail1 << 0 << QVariant::fromValue(QDBusVariant(data)) << QVariant::fromValue(application);
    bridge.send(signal);
}

}  // namespace

void stateChanged(QAccessibleInterface* source, const QString& state, bool on)
{
    send(source, QStringLiteral("StateChanged"), state, on ? 1 : 0, 0);
}

void descriptionChanged(QAccessibleInterface* source)
{
    if (source)
        send(source, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0,
             source->text(QAccessible::Description));
}

void selectionChanged(QAccessibleInterface* list)
{
    send(list, QStringLiteral("SelectionChanged"), QString(), 0, 0);
}

}  // namespace Bus

void announce(QWidget* anchor, const QString& text, Manner manner)
{
    if (!anchor || text.isEmpty() || !QAccessible::isActive())
        return;
    SpokenNotice::of(anchor)->say(text, manner);
}

}  // namespace ScreenReader
