#pragma once
// The network page's "Campaigns" tab: "New campaign" and "Plan with the agent", then the user's
// campaigns, each opening its page. The list loads when the tab is first shown, again on the
// refresh button or F5 (a desktop's pull-to-refresh), after the editor made a campaign and after
// a campaign page opened from here has closed; a reload keeps the list shown until its reply.

#include "screens/network/network_context.h"

#include <QWidget>

#include <boost/json/array.hpp>
#include <memory>
#include <qcoro/qcorotask.h>

class IconButton;
class ListStateView;
class QPushButton;
class TabListLoader;

class CampaignsTab : public QWidget {
    Q_OBJECT
public:
    static QString planPrompt();

    explicit CampaignsTab(NetworkContext ctx, QWidget* parent = nullptr);
    ~CampaignsTab() override;

    // Loads the list again (the first load, a refresh, after a change).
    void reload();
    bool loading() const;
    ListStateView* list() const { return m_list; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* planButton() const { return m_plan; }
    IconButton* refreshButton() const { return m_refresh; }
    // Opens the page of a campaign over the network page.
    void openCampaign(const QString& id);

private:
    QCoro::Task<> load();
    QCoro::Task<> newCampaign();
    void showCampaigns(const boost::json::array& campaigns);
    void changed();

    NetworkContext m_ctx;
    std::unique_ptr<TabListLoader> m_loader;
    bool m_shownOnce = false;
    ListStateView* m_list;
    QPushButton* m_new;
    QPushButton* m_plan;
    IconButton* m_refresh;
};
