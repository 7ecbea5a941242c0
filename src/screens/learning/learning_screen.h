#pragma once
// The learning page: what the back end learned from the user's finished conversations. Proposals
// wait for review (published with edited instructions, or dismissed), published skills are read,
// edited and removed, and a pass can be started at once. The page loads the learning record
// itself and again after every change it makes (a skill's save excepted: the page shows only the
// skill's name). A failed load shows the empty texts; only a failed pass is reported (in the
// message bar); the publish and skill dialogs stay open with the text when their save fails.

#include "widgets/common/latest_load.h"
#include "widgets/common/page_scaffold.h"

#include <QPointer>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class FormDialog;
class QPushButton;
class QScrollArea;
class Spinner;

class LearningScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit LearningScreen(AppState& state, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> runPass();
    QCoro::Task<> publish(boost::json::object proposal);
    QCoro::Task<> dismiss(QString id);
    QCoro::Task<> viewSkill(QString name);
    QCoro::Task<> removeSkill(QString name);

    // None until the first load has answered.
    const std::optional<boost::json::object>& record() const { return m_record; }
    bool passRunning() const { return m_busy; }
    QPushButton* learnButton() const { return m_learn; }
    // The dialog open now (publish or skill), or null.
    FormDialog* dialog() const;
    QWidget* content() const { return m_content; }

signals:
    // A load has put its record on screen.
    void loaded();

private:
    void redraw();
    void setPassRunning(bool busy);

    AppState& m_state;
    LatestLoad m_load;
    std::optional<boost::json::object> m_record;
    bool m_busy = false;
    QPushButton* m_learn;
    Spinner* m_spinner;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QPointer<FormDialog> m_dialog;
};
