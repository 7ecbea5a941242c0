#pragma once
// The card of one idea of the agent: a dot in the colour of its severity, the title and the life
// area, the reason, the hints it was drawn from, and the buttons that take it up ("Ask" for a
// question to the agent, "Do it" for a task) or dismiss it.

#include "widgets/common/icons.h"

#include "widgets/cards/card_frame.h"
#include <QString>

#include <boost/json/object.hpp>

class QPushButton;

namespace IdeaText {
// "prompt" for a question to ask the agent; any other value, and none, is a task.
bool isPrompt(const boost::json::object& idea);
// The dot's colour: danger for "high", subtle for "low" and unknown values, warning otherwise.
ColorRole severityRole(const boost::json::object& idea);
// One chip per evidence entry that is an object: "source", then " · label" when there is a label.
QStringList evidenceChips(const boost::json::object& idea);
}  // namespace IdeaText

class IdeaCard : public CardFrame {
    Q_OBJECT
public:
    explicit IdeaCard(const boost::json::object& idea, QWidget* parent = nullptr);

    QString ideaId() const { return m_id; }
    // The idea as the card shows it.
    const boost::json::object& idea() const { return m_idea; }
    QPushButton* takeUpButton() const { return m_takeUp; }
    QPushButton* dismissButton() const { return m_dismiss; }

signals:
    void takeUp();
    void dismiss();

private:
    boost::json::object m_idea;
    QString m_id;
    QPushButton* m_takeUp;
    QPushButton* m_dismiss;
};
