#pragma once
// The page of one outreach campaign, pushed over the network page: its goal, figures and steps,
// the actions its status allows (preview the messages, add people, launch or resume, pause,
// cancel), a preview of what the writer would send, and everyone enrolled with where their
// sequence stands. Every change is made by the back end; the page asks for it and loads the
// campaign again. One action runs at a time: every action button is disabled while one runs.

#include "screens/network/campaign_text.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/page_scaffold.h"

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QPushButton;
class QVBoxLayout;

class CampaignScreen : public PageScaffold {
    Q_OBJECT
public:
    CampaignScreen(AppState& state, QString campaignId, QWidget* parent = nullptr);

    const QString& campaignId() const { return m_id; }
    bool isBusy() const { return m_busy; }
    const std::optional<boost::json::object>& record() const { return m_record; }
    // The action buttons shown now, in order (tests press them).
    QList<QPushButton*> actionButtons() const;
    QPushButton* actionButton(const QString& label) const;

private:
    using Action = std::function<QCoro::Task<std::optional<boost::json::value>>()>;
    // The message said after an action, from its reply.
    using DoneMessage = std::function<QString(const boost::json::object&)>;

    QCoro::Task<> load();
    QCoro::Task<> reloadAfterAction();
    // Runs a request with the busy flag, reports its note (or the done text) and loads again.
    QCoro::Task<> run(Action action, QString doneText, DoneMessage message = {});
    QCoro::Task<> launch();
    QCoro::Task<> addPeople();
    QCoro::Task<> preview();
    void setBusy(bool busy);
    void redraw();
    QWidget* buildBody();
    QWidget* buildButtons();
    QWidget* buildPreview();
    QWidget* buildPeople();
    void say(const QString& text);
    QString path(const QString& tail = {}) const;

    AppState& m_state;
    QString m_id;
    LatestLoad m_load;
    std::optional<boost::json::object> m_record;
    std::optional<boost::json::array> m_previews;
    std::optional<QString> m_loadError;
    bool m_busy = false;
    QWidget* m_holder;
    QVBoxLayout* m_holderLayout;
    QWidget* m_body = nullptr;
    int m_scrollValue = 0;
};
