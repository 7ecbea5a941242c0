#pragma once
// The activity page on a signed-in application state over the development back end, pushed on a
// page stack of its own (so a planned row can push the work page over it).

#include "state_fixture.h"

#include "screens/activity/activity_screen.h"
#include "screens/activity/grants_list.h"
#include "widgets/common/page_stack.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/list_state_view.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

struct ActivityFixture {
    // Signs in and waits until the state's own first loads have been served, so that a failure a
    // test injects next meets the page's request and not one of those.
    explicit ActivityFixture(DevServer& server) : state(server)
    {
        state.signIn(server);
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/tasks") >= 2; }, 10'000));
    }

    void open(int tab)
    {
        stack = std::make_unique<PageStack>();
        stack->resize(900, 700);
        stack->setHome(new QWidget);
        page = new ActivityScreen(*state.state, tab);
        loads = std::make_unique<QSignalSpy>(page.data(), &ActivityScreen::loaded);
        stack->push(page);
        stack->show();
    }

    // Waits for the n-th load of the page (1 for the one it starts when made).
    bool loaded(int n = 1)
    {
        return QTest::qWaitFor([&] { return loads->count() >= n; }, 10'000);
    }

    // The permissions list shown now, once it has loaded. The page's first load makes the list
    // anew, so the list is taken only after it.
    GrantsList* grants()
    {
        if (!loaded())
            return nullptr;
        page->setCurrentTab(ActivityScreen::Permissions);
        GrantsList* list = page->grantsList();
        if (!list || !QTest::qWaitFor([list] { return list->grants().has_value(); }, 10'000))
            return nullptr;
        return list;
    }

    ClickableRow* row(ListStateView* list, int index) { return qobject_cast<ClickableRow*>(list->row(index)); }

    StateFixture state;
    std::unique_ptr<PageStack> stack;
    QPointer<ActivityScreen> page;
    std::unique_ptr<QSignalSpy> loads;
};

inline void setFeed(DevServer& server, const char* kind, const char* items)
{
    boost::json::object body{{"kind", kind}, {"items", boost::json::parse(items)}};
    server.request("POST", QStringLiteral("/__dev/feed"), body);
}

template <typename T>
T* control(QWidget* within, const QString& name)
{
    for (T* w : within->findChildren<T*>())
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}
