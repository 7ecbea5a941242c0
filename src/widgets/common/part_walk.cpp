#include "widgets/common/part_walk.h"

#include "widgets/common/screen_reader.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>

#include <algorithm>

PartWalk::PartWalk(QWidget* parent) : QWidget(parent)
{
    ScreenReader::install();
    setFocusPolicy(Qt::StrongFocus);
}

void PartWalk::setCurrentPart(int index)
{
    const int count = partCount();
    const int next = index < 0 || count == 0 ? -1 : std::min(index, count - 1);
    if (next == m_current)
        return;
    m_current = next;
    currentPartChanged(m_current);
    tell();
}

void PartWalk::tell()
{
    if (m_current < 0 || !hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

void PartWalk::keyPressEvent(QKeyEvent* event)
{
    const int count = partCount();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (count == 0 || mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int at = m_current < 0 ? firstPart() : m_current;
    int next = at;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: next = m_current < 0 ? at : at - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: next = m_current < 0 ? at : at + 1; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    setCurrentPart(std::clamp(next, 0, count - 1));
}

void PartWalk::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A part is put under the keys when they bring the focus here, not when a click, a popup
    // closing or the window coming back does (the pointer shows a part of its own).
    const Qt::FocusReason reason = event->reason();
    const bool byKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                        reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    if (partCount() == 0 || (!byKeys && m_current < 0))
        return;
    if (m_current < 0) {
        m_current = std::min(firstPart(), partCount() - 1);
        currentPartChanged(m_current);
    }
    // After the control itself was told focused, so that the part is what is read.
    QMetaObject::invokeMethod(this, &PartWalk::tell, Qt::QueuedConnection);
}

void PartWalk::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The part under the keys shows only while they are here.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        setCurrentPart(-1);
}
