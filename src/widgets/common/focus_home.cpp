#include "widgets/common/focus_home.h"

#include "widgets/common/modal_layer.h"
#include "widgets/common/page_stack.h"

#include <QPointer>
#include <QVariant>

namespace {
const char* const kFocusHomeProperty = "lumaqFocusHome";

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
    page->setProperty(kFocusHomeProperty, QVariant::fromValue(QPointer<QWidget>(target)));
}

QWidget* onPage(QWidget* page)
{
    if (!page)
        return nullptr;
    const QPointer<QWidget> home = page->property(kFocusHomeProperty).value<QPointer<QWidget>>();
    if (!home || !home->isVisibleTo(page) || !home->isEnabled() || home->focusPolicy() == Qt::NoFocus)
        return nullptr;
    return home;
}

QWidget* of(QWidget* anywhere)
{
    PageStack* stack = PageStack::of(anywhere);
    QWidget* page = stack ? stack->currentWidget() : nullptr;
    QWidget* home = onPage(page);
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

}  // namespace FocusHome
