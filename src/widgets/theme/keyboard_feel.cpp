#include "widgets/theme/keyboard_feel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Room kept around a control scrolled into view, where the view has it: its focus ring and a
// little of what stands beside it.
constexpr int kViewMargin = 24;
const char* const kLiesOverView = "lumaqLiesOverView";

bool isEnterPress(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isMenuKeyPress(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// A button Enter presses: every kind but the check box and the radio button, whose key stays
// Space alone.
QAbstractButton* enterPresses(QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) || !button->isEnabled())
        return nullptr;
    return button;
}

// How far to move a view of `view` (one axis) so that [lo, hi] shows with `margin` around it
// where there is room; a span longer than the view shows its start.
int shiftToShow(int lo, int hi, int viewLo, int viewHi, int margin)
{
    const int span = hi - lo;
    const int room = viewHi - viewLo;
    if (span >= room)
        return lo - viewLo;
    const int m = std::min(margin, (room - span) / 2);
    if (lo - m < viewLo)
        return lo - m - viewLo;
    if (hi + m > viewHi)
        return hi + m - viewHi;
    return 0;
}

bool isTabKey(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Ctrl+Tab or Ctrl+Shift+Tab: the keys that leave a field which types tabs; true for the first.
std::optional<bool> ctrlTabForward(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (mods & Qt::ShiftModifier)))
        return false;
    if (key->key() == Qt::Key_Tab)
        return true;
    return std::nullopt;
}

// A multi-line field that keeps Tab for a tab character.
bool typesTab(const QWidget* w)
{
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(w))
        return !edit->tabChangesFocus() && !edit->isReadOnly();
    return false;
}

// Where Tab stops: what Qt's own Tab would stop at (a widget with a focus proxy hands it on, and
// its proxy is counted where that stands).
bool isTabStop(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// Whether `w`, or anything under it that is not hidden, takes the keyboard from Tab.
bool holdsTabStop(const QWidget* w)
{
    if (isTabStop(w) && w->isEnabled())
        return true;
    for (const QObject* o : w->children())
        if (const auto* child = qobject_cast<const QWidget*>(o); child && !child->isWindow() && !child->isHidden())
            if (holdsTabStop(child))
                return true;
    return false;
}

bool canScroll(const QScrollBar* bar)
{
    return bar && bar->maximum() > bar->minimum();
}

// Inner areas first: an inner area that becomes a stop is a control of the area around it.
void settleStops(QWidget* w)
{
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow() && !child->isHidden())
            settleStops(child);
    auto* area = qobject_cast<QScrollArea*>(w);
    // An area its owner keeps off the keyboard altogether stays so.
    if (!area || area->focusPolicy() == Qt::NoFocus)
        return;
    const bool textOnly = !area->widget() || !holdsTabStop(area->widget());
    const bool scrolls = canScroll(area->verticalScrollBar()) || canScroll(area->horizontalScrollBar());
    const Qt::FocusPolicy was = area->focusPolicy();
    const Qt::FocusPolicy now =
        textOnly && scrolls ? Qt::FocusPolicy(was | Qt::TabFocus) : Qt::FocusPolicy(was & ~Qt::TabFocus);
    if (now != was)
        area->setFocusPolicy(now);
}

// `parent`'s child widgets in the order a person reads them: those its layout places, in the
// layout's order, then those placed by hand, top to bottom and left to right.
QList<QWidget*> childrenInLayoutOrder(const QWidget* parent)
{
    QList<QWidget*> placed;
    QSet<const QWidget*> inLayout;
    const auto walk = [&](const auto& self, const QLayout* layout) -> void {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* w = item->widget(); w && w->parentWidget() == parent) {
                placed << w;
                inLayout.insert(w);
            } else if (const QLayout* inner = item->layout()) {
                self(self, inner);
            }
        }
    };
    if (const QLayout* layout = parent->layout())
        walk(walk, layout);
    QList<QWidget*> loose;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !inLayout.contains(w))
            loose << w;
    std::stable_sort(loose.begin(), loose.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return placed + loose;
}

void collectTabStops(QWidget* w, QList<QWidget*>& stops)
{
    if (isTabStop(w))
        stops << w;
    for (QWidget* child : childrenInLayoutOrder(w))
        if (!child->isHidden())
            collectTabStops(child, stops);
}

}  // namespace

KeyboardFeel::KeyboardFeel(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { ++m_focusMoves; });
}

KeyboardFeel::~KeyboardFeel()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyboardFeel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ContextMenu:
        if (event->spontaneous() && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
            m_systemMenuEvent = true;
        break;
    case QEvent::ShortcutOverride:
        // A shortcut on Enter elsewhere in the window (a dialog's action) must not take the
        // press from the focused button.
        if (watched == QApplication::focusWidget() && isEnterPress(static_cast<QKeyEvent*>(event)) &&
            enterPresses(watched)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Key presses pass here again for each parent they are handed on to: only the first
        // receiver, the focused control, counts.
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || target != QApplication::focusWidget())
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool systemMenuEvent = std::exchange(m_systemMenuEvent, false);
        if (isTabKey(key))
            orderTabsByLayout(target->window());  // then Qt moves the focus along the chain
        if (const std::optional<bool> forward = ctrlTabForward(key); forward && typesTab(target)) {
            // Qt's own Tab, asked of the field's parent, moves on from the field (a dialog's trap
            // included): the field itself would type the tab.
            orderTabsByLayout(target->window());
            if (QWidget* parent = target->parentWidget()) {
                QKeyEvent tab(QEvent::KeyPress, *forward ? Qt::Key_Tab : Qt::Key_Backtab,
                              *forward ? Qt::NoModifier : Qt::ShiftModifier);
                QCoreApplication::sendEvent(parent, &tab);
            }
            return true;
        }
        if (pageSideways(target, key))
            return true;
        if (isEnterPress(key))
            return pressFocusedButton(target, key);
        if (isMenuKeyPress(key) && !key->isAutoRepeat() && !(key->key() == Qt::Key_Menu && systemMenuEvent))
            askForContextMenu(target);
        break;
    }
    case QEvent::Show:
        // A popup is shown before Qt counts it among the open ones: none open means it is the first.
        if (auto* popup = qobject_cast<QWidget*>(watched);
            popup && popup->windowType() == Qt::Popup && !QApplication::activePopupWidget())
            m_focusMovesAtPopup = m_focusMoves;
        if (auto* menu = qobject_cast<QMenu*>(watched))
            activateCurrentEntry(menu);
        break;
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The last popup closed and Qt hands the keyboard back to the control that had it.
        if (widget && reason == Qt::PopupFocusReason && widget == QApplication::focusWidget() &&
            !QApplication::activePopupWidget())
            tellKeyboardBack(widget);
        if (widget && widget == QApplication::focusWidget() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
             reason == Qt::OtherFocusReason))
            showFocused(widget);
        break;
    }
    default: break;
    }
    return false;
}

bool KeyboardFeel::pageSideways(QWidget* target, const QKeyEvent* key)
{
    // A focused area that scrolls only sideways (a wide table, a strip of tiles) pages sideways:
    // its own Page keys would move the vertical bar, which has nowhere to go.
    auto* area = qobject_cast<QScrollArea*>(target);
    if (!area || canScroll(area->verticalScrollBar()) || !canScroll(area->horizontalScrollBar()))
        return false;
    if (key->matches(QKeySequence::MoveToNextPage))
        area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (key->matches(QKeySequence::MoveToPreviousPage))
        area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    else
        return false;
    return true;
}

bool KeyboardFeel::pressFocusedButton(QWidget* target, QEvent* event)
{
    QAbstractButton* button = enterPresses(target);
    if (!button)
        return false;
    // Held down, the key presses once, as a click does.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
        button->click();
    return true;
}

void KeyboardFeel::askForContextMenu(QWidget* target)
{
    // Where the window system would put it: at the text cursor of a field, else mid-control.
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent ask(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), QApplication::keyboardModifiers());
    QCoreApplication::sendEvent(target, &ask);
}

bool KeyboardFeel::isPickerArrow(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
           (mods == Qt::NoModifier || mods == Qt::AltModifier);
}

void KeyboardFeel::activateCurrentEntry(QMenu* menu)
{
    if (menu->activeAction())
        return;  // opened at an entry (a submenu entered from the keyboard, popup's own choice)
    QAction* current = nullptr;
    for (QAction* action : menu->actions()) {
        // An entry with a submenu would open it at once.
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator() || action->menu())
            continue;
        if (action->isChecked()) {
            current = action;
            break;
        }
        if (!current)
            current = action;
    }
    if (!current)
        return;
    // The menu tells a screen reader of its active entry as it sets it: the one focus event the
    // menu's opening raises.
    menu->setActiveAction(current);
}

void KeyboardFeel::tellKeyboardBack(QWidget* opener)
{
    // When the keyboard moved while the popups were open (into a menu that took it, or to what a
    // click beside the menu landed on), Qt's own move was heard. Otherwise the opener had the
    // keyboard all along and a screen reader still stands on the closed menu's entry. It is told
    // once the entry chosen (if any) has run: an action that moves the keyboard is heard alone.
    if (m_focusMoves != m_focusMovesAtPopup || !QAccessible::isActive())
        return;
    const quint64 moves = m_focusMoves;
    QPointer<QWidget> back(opener);
    QMetaObject::invokeMethod(
        this,
        [this, back, moves] {
            if (!back || back != QApplication::focusWidget() || moves != m_focusMoves || !back->isVisible() ||
                QApplication::activePopupWidget())
                return;
            QAccessibleEvent focus(back.data(), QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

void KeyboardFeel::setLiesOverView(QWidget* control)
{
    control->setProperty(kLiesOverView, true);
}

void KeyboardFeel::showFocused(QWidget* widget)
{
    if (widget->property(kLiesOverView).toBool())
        return;
    for (QWidget* p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(p);
        // Lists keep their current entry in view themselves; a text field's scroll area holds
        // no controls.
        if (area && !qobject_cast<QAbstractItemView*>(area) && area->viewport()->isAncestorOf(widget))
            bringIntoView(area, widget, kViewMargin);
    }
}

void KeyboardFeel::settleScrollAreaStops(QWidget* root)
{
    settleStops(root);
}

QList<QWidget*> KeyboardFeel::tabStopsInLayoutOrder(QWidget* root)
{
    settleStops(root);
    QList<QWidget*> stops;
    collectTabStops(root, stops);
    return stops;
}

void KeyboardFeel::orderTabsByLayout(QWidget* root)
{
    const QList<QWidget*> stops = tabStopsInLayoutOrder(root);
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (stops[i - 1]->nextInFocusChain() != stops[i])
            QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void KeyboardFeel::bringIntoView(QAbstractScrollArea* area, QWidget* widget, int margin)
{
    auto* scroll = qobject_cast<QScrollArea*>(area);
    if (scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget)) {
        scroll->ensureWidgetVisible(widget, margin, margin);
        return;
    }
    // Any other view whose scroll bars count pixels (the conversation, long card lists).
    const QRect at(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    QRect view = area->viewport()->rect();
    // What lies over the view beside the control (a floating button in its corner) hides what is
    // under it: the control is shown above (or below) it.
    for (QWidget* over : area->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect covers = over->geometry();
        if (!over->property(kLiesOverView).toBool() || !over->isVisible() || over->isAncestorOf(widget) ||
            covers.right() < at.left() || covers.left() > at.right())
            continue;
        if (covers.center().y() > view.center().y())
            view.setBottom(std::min(view.bottom(), covers.top() - 1));
        else
            view.setTop(std::max(view.top(), covers.bottom() + 1));
    }
    if (QScrollBar* bar = area->verticalScrollBar(); bar && bar->maximum() > bar->minimum())
        bar->setValue(bar->value() + shiftToShow(at.top(), at.bottom() + 1, view.top(), view.bottom() + 1, margin));
    if (QScrollBar* bar = area->horizontalScrollBar(); bar && bar->maximum() > bar->minimum())
        bar->setValue(bar->value() + shiftToShow(at.left(), at.right() + 1, view.left(), view.right() + 1, margin));
}
