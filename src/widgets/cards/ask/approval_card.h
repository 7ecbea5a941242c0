#pragma once
// The safety gate in front of a run's sensitive actions: every action with its arguments in
// plain text, the reach of a standing permission, and Approve / Edit / Reject, each of which
// resumes the run through AppState::decide. Once decided it only shows the outcome.

#include "widgets/cards/card_frame.h"

#include <boost/json.hpp>
#include <QPointer>
#include <memory>

class AppState;
class QComboBox;
class QPushButton;
class ChatMessage;
struct ActionRequest;
struct GrantScope;

namespace AskCards {

// A tool name made readable: the leading run of lower-case letters and underscores that ends
// with an underscore goes, the other underscores become blanks, all lower case.
QString prettyToolName(const QString& name);
// " · allowed <label>" for the decided grant, empty without one.
QString grantSuffix(const std::optional<QString>& grant, const std::vector<GrantScope>& scopes);
// The listed form of an argument value; empty for null.
QString argumentText(const boost::json::value& v);

class ApprovalCard : public CardFrame {
    Q_OBJECT
public:
    ApprovalCard(AppState* state, std::shared_ptr<ChatMessage> message, bool interactive, QWidget* parent = nullptr);
    QString scope() const { return m_scope; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* requestView(const ActionRequest& request, QWidget* parent);
    void approve();
    void edit();
    void editStep(std::shared_ptr<boost::json::array> entries, size_t index);
    void reject();
    void send(boost::json::array decisions, const QString& decision, std::optional<QString> grant);
    std::optional<QString> chosenGrant() const;
    QString approveLabel() const;

    AppState* m_state;
    std::shared_ptr<ChatMessage> m_message;
    bool m_interactive;
    QString m_scope = QStringLiteral("once");
    QWidget* m_content = nullptr;
    QPointer<QPushButton> m_approve;
    bool m_dialogOpen = false;
};

}  // namespace AskCards
