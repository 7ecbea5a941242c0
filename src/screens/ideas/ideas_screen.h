#pragma once
// The ideas page: the agent's new ideas (the application state's list), each taken up or
// dismissed, and "Look again", which asks the back end for a fresh look and then reloads the
// list. The page asks for a fresh list once it is first shown and redraws whenever the
// application state's ideas change.

#include "widgets/common/page_scaffold.h"

#include <QSet>
#include <QString>

#include <boost/json/object.hpp>

#include <qcoro/qcorotask.h>

class AppState;
class IconButton;
class IdeaCard;
class QScrollArea;
class QVBoxLayout;

class IdeasScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit IdeasScreen(AppState& state, QWidget* parent = nullptr);

    // "Look again": POST /api/ideas/refresh (a failure is ignored), then the ideas are loaded again.
    QCoro::Task<> lookAgain();
    bool lookingAgain() const { return m_busy; }
    IconButton* lookAgainButton() const { return m_lookAgain; }
    QList<IdeaCard*> cards() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    IdeaCard* makeCard(const boost::json::object& idea);
    IdeaCard* cardOf(const QString& id) const;
    QCoro::Task<> takeUp(QString id, bool prompt);
    void setLookingAgain(bool busy);

    AppState& m_state;
    IconButton* m_lookAgain;
    QWidget* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    QSet<QString> m_takingUp;  // ids whose "Do it" or "Ask" is on its way
    bool m_busy = false;
    bool m_asked = false;
};
