/*
 * Walks Qt's focus chain, a ring of widgets, to the nearest one that takes Tab; moveFocusWithin
 * focuses it, tabStopBeside only returns it.
 */
#include "widgets/common/focus_trap.h"

#include <QWidget>

bool moveFocusWithin(QWidget* scope, QWidget* current, bool next)
{
    QWidget* w = current;
    for (int guard = 0; guard < 1000; ++guard) {
        // Without a current widget the walk starts at the scope and has no start to come back to,
        // so the step limit ends it.
        w = next ? (w ? w->nextInFocusChain() : scope) : (w ? w->previousInFocusChain() : scope);
        if (!w || w == current)
            break;
        if (scope->isAncestorOf(w) && w->isVisibleTo(scope) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

QWidget* tabStopBeside(QWidget* from, bool next, const QWidget* passingOver)
{
    QWidget* window = from->window();
    QWidget* w = from;
    for (int guard = 0; guard < 100'000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (passingOver && (w == passingOver || passingOver->isAncestorOf(w)))
            continue;
        // Focus given to a widget with a proxy would land on the proxy instead.
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            return w;
    }
    return nullptr;
}
