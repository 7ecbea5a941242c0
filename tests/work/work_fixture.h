#pragma once
// The work page on a signed-in application state over the development back end, in a window of
// its own, and the steps its tests repeat.

#include "menu_choice.h"
#include "state_fixture.h"

#include "screens/work/notifications_tab.h"
#include "screens/work/work_model.h"
#include "screens/work/work_screen.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/list_state_view.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

struct WorkPageFixture {
    // Signs in and waits until the state's own first loads have been served, so that a failure a
    // test injects next meets the page's request and not one of those.
    explicit WorkPageFixture(DevServer& server) : state(server)
    {
        state.signIn(server);
        // The waiting tasks are the second task list asked for.
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/tasks") >= 2; }, 10'000));
    }

    // The page in a window of its own, opened on `tab`; its load starts at once.
    void open(int tab)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new WorkScreen(*state.state, tab);
        layout->addWidget(page);
        // Every load after the first, as the page shows it: counted when its spinner comes.
        QObject::connect(&page->model(), &WorkModel::changed, page, [this] {
            if (page->model().loading())
                ++reloads;
        });
        window->show();
    }

    // Waits for the page's load (started when it was made, or by an action) to end.
    bool settled()
    {
        return QTest::qWaitFor([this] { return page && !page->model().loading(); }, 10'000);
    }

    ListStateView* list(int tab)
    {
        page->setCurrentTab(tab);
        return page->itemList(tab);
    }
    NotificationsTab* notifications()
    {
        page->setCurrentTab(WorkScreen::Notifications);
        return page->notificationsTab();
    }
    ClickableRow* row(int tab, int index) { return qobject_cast<ClickableRow*>(list(tab)->row(index)); }
    QString tabLabel(int tab) const { return page->tabBar()->tabText(tab); }

    StateFixture state;
    std::unique_ptr<QWidget> window;
    QPointer<WorkScreen> page;
    int reloads = 0;
};

// Replaces one of the account's lists on the back end (records stored as given).
inline void setFeed(DevServer& server, const char* kind, const char* items)
{
    boost::json::object body{{"kind", kind}, {"items", boost::json::parse(items)}};
    server.request("POST", QStringLiteral("/__dev/feed"), body);
}

// Opens a menu chip and picks the entry shown as `label`; false when there is none.
inline bool choose(Chip* chip, const QString& label)
{
    return chooseFromMenu(chip, label);
}

inline QStringList menuLabels(Chip* chip)
{
    chip->click();
    QStringList labels;
    if (QMenu* menu = chip->openMenu()) {
        for (QAction* action : menu->actions())
            labels << action->text();
        menu->close();
    }
    return labels;
}

// The bodies of the requests with that method and path, oldest first, parsed (null when empty).
inline std::vector<boost::json::value> bodiesOf(DevServer& server, const char* method, const char* path)
{
    std::vector<boost::json::value> bodies;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && o.at("path").as_string() == path) {
            const auto& text = o.at("body").as_string();
            bodies.push_back(text.empty() ? boost::json::value() : boost::json::parse(text));
        }
    }
    return bodies;
}

// The trailing control of a row that has this accessible name, or null.
template <typename T>
T* control(QWidget* row, const QString& name)
{
    for (T* w : row->findChildren<T*>())
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}
