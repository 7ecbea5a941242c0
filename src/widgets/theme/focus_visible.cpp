#include "widgets/theme/focus_visible.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Keys held for a click or another key (Ctrl+click, Shift+Tab): no input of their own.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
    }
}

// Keys that move the keyboard, from control to control or inside one.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

bool isPointerPress(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press the program sends on its own is no person's input.
        return event->spontaneous();
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return true;
    default: return false;
    }
}

}  // namespace

namespace FocusVisible {

bool shows(const QWidget* widget)
{
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

Tracker::Tracker(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { settle(m_last == Input::Keys); });
}

Tracker::~Tracker()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool Tracker::eventFilter(QObject* watched, QEvent* event)
{
    if (isPointerPress(event)) {
        m_last = Input::Pointer;
        settle(false);
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (isModifierKey(key))
            break;
        m_last = Input::Keys;
        if (event->type() == QEvent::KeyPress && isNavigationKey(key))
            settle(true);
        break;
    }
    // A shortcut of the window's: its key press reaches no control.
    case QEvent::Shortcut: m_last = Input::Keys; break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void Tracker::settle(bool on)
{
    QWidget* focus = QApplication::focusWidget();
    if (on != m_on) {
        m_on = on;
        for (QWidget* window : QApplication::topLevelWidgets())
            window->setAttribute(Qt::WA_KeyboardFocusChange, on);
    } else if (focus && focus->window()->testAttribute(Qt::WA_KeyboardFocusChange) != on) {
        // A window made since, or one Qt marked itself (it does on Tab and on shortcuts).
        focus->window()->setAttribute(Qt::WA_KeyboardFocusChange, on);
    } else if (focus == m_settled) {
        return;
    }
    m_settled = focus;
    if (focus) {
        focus->update();
        // A list draws its current entry's mark in its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(focus))
            area->viewport()->update();
    }
    emit settled(focus);
}

}  // namespace FocusVisible
