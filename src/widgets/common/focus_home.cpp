/*
 * Keeps each page's focus target as a property on the page and moves the keyboard there on
 * request, unless an open modal layer covers the window. Controls that may have been rebuilt are
 * matched by accessible role and name instead of by pointer. carryOver takes the first match in
 * the new view, while Opener accepts a replacement only when it is the sole match.
 */
#include "widgets/common/focus_home.h"

#include "widgets/common/modal_layer.h"
#include "widgets/common/page_stack.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QVariant>

namespace {
const char* const kFocusHomeProperty = "lumaqFocusHome";

// What a screen reader reads a control as: its role and name.
std::pair<QAccessible::Role, QString> readAs(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? std::pair{face->role(), face->text(QAccessible::Name)} : std::pair{QAccessible::NoRole, QString()};
}

// Hidden on purpose within `root`: a new view's parts are not shown yet, but will be with it.
bool hiddenWithin(const QWidget* w, const QWidget* root)
{
    // A child that was never shown is also marked hidden, so only an explicit hide counts. The
    // state of `root` itself is not looked at.
    for (; w && w != root; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden))
            return true;
    return false;
}

bool coveredByLayer(QWidget* window)
{
    for (auto* layer : window->findChildren<ModalLayer*>())
        if (!layer->isFinished() && layer->isVisible())
            return true;
    return false;
}
}  // namespace

namespace FocusHome {

void set(QWidget* page, QWidget* target)
{
    // The QPointer turns null when the target is destroyed, so a page may outlive it.
    page->setProperty(kFocusHomeProperty, QVariant::fromValue(QPointer<QWidget>(target)));
}

QWidget* onPage(QWidget* page)
{
    if (!page)
        return nullptr;
    const QPointer<QWidget> home = page->property(kFocusHomeProperty).value<QPointer<QWidget>>();
    // isVisibleTo leaves the page's own hidden state out, so this also answers for a page that is
    // about to show.
    if (!home || !home->isVisibleTo(page) || !home->isEnabled() || home->focusPolicy() == Qt::NoFocus)
        return nullptr;
    return home;
}

QWidget* of(QWidget* anywhere)
{
    PageStack* stack = PageStack::of(anywhere);
    QWidget* page = stack ? stack->currentWidget() : nullptr;
    QWidget* home = onPage(page);
    // Unlike onPage, this needs the target on screen now.
    return home && home->isVisible() ? home : nullptr;
}

bool restore(QWidget* anywhere)
{
    if (!anywhere || coveredByLayer(anywhere->window()))
        return false;
    QWidget* home = of(anywhere);
    if (!home)
        return false;
    home->setFocus(Qt::OtherFocusReason);
    return true;
}

bool carryOver(QWidget* before, QWidget* after)
{
    QWidget* focused = QApplication::focusWidget();
    // Call this while `before` still holds the keyboard; once it is hidden or deleted, the focus
    // has moved on and there is nothing to match.
    if (!before || !after || !focused || !before->isAncestorOf(focused))
        return false;
    const auto wanted = readAs(focused);
    // Controls without a name would all read alike, so none is matched.
    if (wanted.second.isEmpty())
        return false;
    for (QWidget* w : after->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !hiddenWithin(w, after) && readAs(w) == wanted) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

Opener::Opener(QWidget* control) : m_control(control)
{
    if (control) {
        // Read now, because the control may be gone by the time find() needs its role and name.
        const auto [role, name] = readAs(control);
        m_role = int(role);
        m_name = name;
    }
}

QWidget* Opener::find(QWidget* within) const
{
    // Shown as far as `within` goes: a page under the one on top is hidden by its stack only.
    const auto shownIn = [within](const QWidget* w) {
        const bool inside = within && within->isAncestorOf(w);
        return (inside ? w->isVisibleTo(within) : w->isVisible()) && w->isEnabled();
    };
    if (m_control && shownIn(m_control))
        return m_control;
    if (!within || m_name.isEmpty())
        return nullptr;
    QWidget* found = nullptr;
    for (QWidget* w : within->findChildren<QWidget*>()) {
        // Reaching this loop means the original is gone, hidden or disabled, so it is no candidate
        // for its own replacement.
        if (w == m_control || !(w->focusPolicy() & Qt::TabFocus) || !shownIn(w) ||
            readAs(w) != std::pair{QAccessible::Role(m_role), m_name})
            continue;
        if (found)
            return nullptr;  // which of them it was, nobody can tell
        found = w;
    }
    return found;
}

}  // namespace FocusHome
