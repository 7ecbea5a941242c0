#pragma once
// What every tab and sheet of the network page shares: the application state, the page (the
// anchor of its messages and sheets) and its overview reload; the way every prompt of the
// network reaches the agent; and how the page's actions word a failure.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppState;

struct NetworkContext {
    AppState* state = nullptr;
    QPointer<QWidget> page;
    // Loads the page's overview again (its summary chips and the Review count). Safe to call at
    // any time: it does nothing once the page is gone.
    std::function<void()> reloadOverview;
};

// Hands `prompt` to the agent in a new chat: every page and dialog above the conversation closes
// (the network page too), then a new chat starts (a reply still streaming moves to the
// background) and, once it has, the prompt is sent. Returns at once.
void askAgentDefault(AppState& state, QWidget* context, const QString& prompt);

// The text the network page's actions show for a failure: the failure's own text with one
// leading "HTTP <digits>: " removed, so a refused request shows only the server's detail.
QString networkErrorText(const QString& failure);

// The page's short message: the plain message bar for 4 seconds. Nothing without a window.
void sayOnNetworkPage(QWidget* anchor, const QString& text);
