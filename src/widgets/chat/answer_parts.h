#pragma once
// The small views under and inside an answer: the action row (copy, read aloud, regenerate,
// rating with an optional comment), the connect card and the safety notice.

#include "models/chat_message.h"
#include "widgets/common/clickable_row.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AppState;
class QLabel;
class QLineEdit;
class QToolButton;
struct RowUiState;

// "Open example.com", or "Open link" for an address that does not parse.
QString linkButtonLabel(const QString& address);
// The line of the safety notice for these flags.
QString sentinelLine(const std::vector<boost::json::object>& flags);
// The slug a connect card watches when no connector with a slug matched.
QString connectSlug(const QString& app);

class AnswerActions : public QWidget {
    Q_OBJECT
public:
    AnswerActions(AppState* state, std::shared_ptr<ChatMessage> message, RowUiState* ui, QWidget* parent = nullptr);
    // Reads the message, the live reply and the speech state again.
    void refresh();

    QToolButton* copyButton() const { return m_copy; }
    QToolButton* speakButton() const { return m_speak; }
    QToolButton* regenerateButton() const { return m_regen; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    // The comment field is made the first time it is needed.
    QLineEdit* commentField();
    QWidget* commentRow();
    QString statusText() const;

private:
    void setCommentOpen(bool open);
    void makeCommentRow();
    void sendComment();

    AppState* m_state;
    std::shared_ptr<ChatMessage> m_message;
    RowUiState* m_ui;
    QToolButton *m_copy, *m_speak, *m_regen, *m_up, *m_down;
    QLabel* m_status;
    QWidget* m_commentRow = nullptr;
    QLineEdit* m_field = nullptr;
};

class ConnectCardView : public QWidget {
    Q_OBJECT
public:
    ConnectCardView(AppState* state, ConnectCard card, QWidget* parent = nullptr);
    QString title() const;
    class QPushButton* connectButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void press();
    AppState* m_state;
    ConnectCard m_card;
    QLabel* m_title;
    class QPushButton* m_button;
};

// The line under an answer that says what a safety check removed; a click, Enter or Space opens
// the removed passages in a dialog.
class SentinelNotice : public ClickableSurface {
    Q_OBJECT
public:
    explicit SentinelNotice(std::vector<boost::json::object> flags, QWidget* parent = nullptr);
    QString text() const;
    // Opens the details dialog (what a press does).
    QWidget* openDetails();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<boost::json::object> m_flags;
    QLabel* m_label;
};
