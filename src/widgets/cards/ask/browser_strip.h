#pragma once
// The agent's own browser under a reply: a small browser window with the current address, the
// status, the latest screenshot and step, the earlier steps on request; and the take-over
// console, where the user clears what only a person can (a human check) on the live page.

#include "widgets/cards/card_kinds.h"

#include <boost/json.hpp>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class QLineEdit;
class QPushButton;
class QTimer;
class QLabel;

namespace AskCards {

class BrowserStrip : public QWidget {
    Q_OBJECT
public:
    // `memory` keeps whether the earlier steps are open across rebuilds of the message row.
    BrowserStrip(AppState* state, std::shared_ptr<ChatMessage> message, QWidget* parent = nullptr,
                 CardMemory memory = {});
    bool expanded() const { return m_expanded; }
    void toggleExpanded();
    // Looks at the message again; redraws only when its steps, status or take-over changed.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QString signature() const;

    AppState* m_state;
    std::shared_ptr<ChatMessage> m_message;
    CardMemory m_memory;
    bool m_expanded = false;
    QString m_shown;
    QWidget* m_content = nullptr;
};

// The console over the live page of a take-over session.
class TakeoverConsole : public QWidget {
    Q_OBJECT
public:
    TakeoverConsole(AppState* state, std::shared_ptr<ChatMessage> message, QWidget* parent = nullptr);
    ~TakeoverConsole() override;

    QString sessionId() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QImage image() const { return m_image; }
    QSize pageSize() const { return {m_pageWidth, m_pageHeight}; }
    // Asks for one screenshot; while one is on its way another is only noted and asked after it.
    void refresh();
    // Takes one screenshot reply (none: the session could not be reached) and redraws.
    void applyScreenshot(const std::optional<boost::json::object>& reply);
    // Sends one input; dropped (false) while another is in flight.
    bool act(boost::json::object input);
    // Where a point of the shown picture lies on the page.
    QPoint pagePoint(QPointF shown) const;
    void clickAt(QPointF shown);
    void typeText();
    void navigate();
    void finish();

signals:
    void closeRequested();
    void screenshotApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateScreen();
    QCoro::Task<> poll();
    QCoro::Task<> send(boost::json::object input);
    QCoro::Task<> finishing();

    AppState* m_state;
    std::shared_ptr<ChatMessage> m_message;
    QString m_sessionId;
    QImage m_image;
    std::optional<QString> m_url;
    QString m_error;
    int m_pageWidth = 1280;
    int m_pageHeight = 900;
    bool m_busy = false;
    bool m_polling = false;
    bool m_pollAgain = false;
    QTimer* m_timer = nullptr;
    QLabel* m_address = nullptr;
    QWidget* m_screen = nullptr;
    QLineEdit* m_type = nullptr;
    QLineEdit* m_go = nullptr;
    QPushButton* m_done = nullptr;
};

// Opens the console in an in-window dialog over the window that holds anchor.
void showTakeoverConsole(QWidget* anchor, AppState* state, std::shared_ptr<ChatMessage> message);

}  // namespace AskCards
