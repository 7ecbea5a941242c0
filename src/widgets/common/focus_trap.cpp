#include "widgets/common/focus_trap.h"

#include <QWidget>

bool moveFocusWithin(QWidget* scope, QWidget* current, bool next)
{
    QWidget* w = current;
    for (int guard = 0; guard < 1000; ++guard) {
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
