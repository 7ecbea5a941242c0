#include "widgets/common/page_stack.h"

#include "widgets/common/focus_home.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/keyboard_feel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace {

// Whether `widget` is inside one of the in-window dialogs shown over the window of `anchor`.
bool inShownDialog(const QWidget* widget, QWidget* anchor)
{
    const QList<InWindowDialog*> dialogs = InWindowDialog::shown(anchor);
    return std::any_of(dialogs.begin(), dialogs.end(),
                       [widget](const InWindowDialog* d) { return d == widget || d->isAncestorOf(widget); });
}

// The first control of `page` that can take the keyboard, in the order Tab goes.
QWidget* firstControl(QWidget* page)
{
    for (QWidget* w : KeyboardFeel::tabStopsInLayoutOrder(page))
        if (w != page && w->isEnabled() && w->isVisibleTo(page))
            return w;
    return nullptr;
}

}  // namespace

bool stillShown(const QObject* object)
{
    if (!object)
        return false;
    for (const QObject* o = object; o; o = o->parent())
        if (auto* page = qobject_cast<const Page*>(o); page && page->isClosed())
            return false;
    return true;
}

bool stillMounted(const QWidget* widget)
{
    if (!stillShown(widget))
        return false;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* layer = qobject_cast<const ModalLayer*>(w); layer && layer->isFinished())
            return false;
        if (w->isWindow())
            return !w->isHidden();
        // Hidden by a stack that shows another of its pages: still in place. Hidden otherwise (a
        // panel taken out of the frame, a closed drawer's panel awaiting its deletion): gone.
        if (w->isHidden()) {
            const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
            if (!stack || stack->indexOf(const_cast<QWidget*>(w)) < 0)
                return false;
        }
    }
    return false;
}

Page::Page(QWidget* parent) : QWidget(parent)
{
    ScreenReader::setRole(this, QAccessible::Pane);
}

Page::~Page()
{
    markClosed();
}

void Page::markClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

bool Page::holdsUnsavedText() const
{
    return TypedText::heldWithin(this);
}

void Page::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves the page as its back button does, once no control on it took the key (an
    // open drop-down, a field's own use of it), unless that would throw typed text away: then it
    // says how to leave. The key stops here either way: a dialog the page is shown in would
    // otherwise close with it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (holdsUnsavedText())
            TypedText::sayKept(this);
        else
            back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Page::back()
{
    if (auto* stack = qobject_cast<PageStack*>(parentWidget())) {
        stack->remove(this);
        return;
    }
    // A page shown in an in-window dialog (the settings) leaves with it.
    if (auto* dialog = qobject_cast<InWindowDialog*>(parentWidget())) {
        dialog->reject();
        return;
    }
    markClosed();
    deleteLater();
}

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pageStack"));
}

PageStack* PageStack::of(QWidget* anywhere)
{
    for (QWidget* w = anywhere; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    if (!anywhere)
        return nullptr;
    return anywhere->window()->findChild<PageStack*>();
}

void PageStack::setHome(QWidget* home)
{
    if (home == m_home)
        return;
    for (Page* page : pages())
        remove(page);
    if (m_home) {
        removeWidget(m_home);
        m_home->deleteLater();
    }
    m_home = home;
    if (home) {
        insertWidget(0, home);
        setCurrentWidget(home);
    }
}

void PageStack::push(Page* page)
{
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        page->m_opener = FocusHome::Opener(focused);
    addWidget(page);
    setCurrentWidget(page);
    // A dialog over the window keeps the keyboard: the page opens beneath it (the agent opened
    // it while the person types in the dialog), and the dialog gives the keyboard back when it goes.
    if (QWidget* focused = QApplication::focusWidget(); focused && inShownDialog(focused, this)) {
        emit pagesChanged();
        return;
    }
    // The keyboard lands where the person acts on the page, never on the page itself, which no
    // key acts on and which a screen reader would read as nothing but its title.
    if (!FocusHome::restore(page)) {
        if (QWidget* first = firstControl(page))
            first->setFocus(Qt::OtherFocusReason);
        else
            page->setFocus(Qt::OtherFocusReason);
    }
    emit pagesChanged();
}

PageStack::KeptOpen PageStack::popToHome()
{
    // Dialogs first (the newest on top), then the pages from the top down. A dialog that cannot
    // be dismissed (the location question) stays: it is answered, never navigated away.
    KeptOpen kept;
    const QList<InWindowDialog*> dialogs = InWindowDialog::shown(this);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if (!(*it)->dismissible())
            continue;
        if (TypedText::heldWithin(*it))
            kept.dialog = true;
        else
            (*it)->reject();
    }
    const QList<Page*> open = pages();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if ((*it)->holdsUnsavedText())
            kept.page = true;
        else
            remove(*it);
    }
    return kept;
}

QList<Page*> PageStack::pages() const
{
    QList<Page*> list;
    for (int i = 0; i < count(); ++i)
        if (auto* page = qobject_cast<Page*>(widget(i)); page && page != m_home && !page->isClosed())
            list << page;
    return list;
}

Page* PageStack::topPage() const
{
    const auto list = pages();
    return list.isEmpty() ? nullptr : list.last();
}

void PageStack::remove(Page* page)
{
    if (page->isClosed())
        return;
    QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = !focused || page->isAncestorOf(focused) || focused == page;
    QWidget* below = m_home;
    for (Page* other : pages())
        if (other != page)
            below = other;
    // The keyboard goes back to what shows again (the frame's key bindings act again): to the
    // control that opened the page, else to where the person acts next there. It goes there
    // before the page is taken away: a page that goes with the keyboard on it passes the keyboard
    // on to the next control of the window (the panel's first button), which a screen reader
    // would announce on the way.
    if (hadKeyboard && below) {
        QWidget* opener = page->m_opener.find(below);
        if (opener && below->isAncestorOf(opener) && opener->isVisibleTo(below) && opener->isEnabled())
            opener->setFocus(Qt::OtherFocusReason);
        else if (QWidget* home = FocusHome::onPage(below); home)
            home->setFocus(Qt::OtherFocusReason);
        else
            below->setFocus(Qt::OtherFocusReason);
    }
    removeWidget(page);
    if (below)
        setCurrentWidget(below);
    page->hide();
    page->deleteLater();
    emit pagesChanged();
    // Last: whoever awaits the page may open another one at once.
    page->markClosed();
}
