#include "widgets/common/page_stack.h"

#include "widgets/common/in_window_dialog.h"
#include "widgets/common/latest_load.h"

#include <QApplication>
#include <QPointer>

bool stillShown(const QObject* object)
{
    if (!object)
        return false;
    for (const QObject* o = object; o; o = o->parent())
        if (auto* page = qobject_cast<const Page*>(o); page && page->isClosed())
            return false;
    return true;
}

Page::Page(QWidget* parent) : QWidget(parent) {}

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
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
    emit pagesChanged();
}

void PageStack::popToHome()
{
    // Dialogs first (the newest on top), then the pages from the top down. A dialog that cannot
    // be dismissed (the location question) stays: it is answered, never navigated away.
    const QList<InWindowDialog*> dialogs = InWindowDialog::shown(this);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->dismissible())
            (*it)->reject();
    const QList<Page*> open = pages();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        remove(*it);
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
    // Asked before the page leaves the stack: hiding it hands its focus on to the next Tab stop of
    // the window, wherever that is.
    const bool hadFocus = page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page;
    removeWidget(page);
    if (QWidget* shown = topPage() ? static_cast<QWidget*>(topPage()) : m_home) {
        setCurrentWidget(shown);
        // The keyboard goes back to what is shown again (the frame's key bindings act again).
        if (hadFocus)
            shown->setFocus(Qt::OtherFocusReason);
    }
    page->hide();
    page->deleteLater();
    emit pagesChanged();
    // Last: whoever awaits the page may open another one at once.
    page->markClosed();
}
