#pragma once
// The network page's "Today" tab: the people the back end picks for the user to write to today,
// each with the reason to write now and an opening line. A goal typed above the picks steers
// them; "Pick again" (the sparkle in the goal field, submitting the field, or F5 on the tab: the
// desktop's refresh gesture) asks for new picks. A pick's row opens the person's sheet; "Write it"
// hands the message to the agent in a new chat and "Copy" copies the opening line.
//
// The tab keeps its last reply while it lives: a refresh leaves the picks on screen until its
// reply replaces them, and a failure shows its whole text above whatever was shown.

#include "api/lumaq_api.h"
#include "screens/network/network_context.h"
#include "screens/network/network_tabs.h"

#include <QWidget>

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class IconButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class Spinner;
class ToneLabel;

class TodayTab : public QWidget {
    Q_OBJECT
public:
    // Fills `handle` so the page can ask for new picks (after an import); starts the first load.
    TodayTab(NetworkContext context, std::shared_ptr<TodayHandle> handle, QWidget* parent = nullptr);

    // GET /api/network/today: "refresh" when asked, the trimmed goal when one is typed.
    QCoro::Task<> load(bool refresh);
    static LumaqApi::Query query(bool refresh, const QString& goal);
    // What "Write it" asks the agent for one pick.
    static QString writePrompt(const boost::json::object& pick);

    QLineEdit* goalField() const { return m_goal; }
    IconButton* pickAgainButton() const { return m_pickAgain; }
    // The text of the last failure while it shows; empty otherwise.
    QString errorText() const { return m_error.value_or(QString()); }
    bool showsProgress() const;
    bool showsNobody() const;
    // One card per pick shown, in the reply's order.
    QList<QWidget*> cards() const;

signals:
    // The tab was drawn again from a reply or a failure (tests wait on it).
    void redrawn();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void redrawStatus();
    QWidget* makeCard(const boost::json::object& pick);
    void copyOpener(const QString& opener);

    NetworkContext m_context;
    std::optional<boost::json::object> m_data;
    std::optional<QString> m_error;
    quint64 m_serial = 0;
    QLineEdit* m_goal;
    IconButton* m_pickAgain;
    ToneLabel* m_errorLine;
    Spinner* m_spinner;
    ToneLabel* m_nobody;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
};
