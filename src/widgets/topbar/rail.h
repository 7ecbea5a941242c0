#pragma once
// The narrow column (56 wide) that stands in for the left panel when the user has collapsed it:
// the brand tile, "Open sidebar", "New chat", "Search chats" and, at the bottom, the user's
// avatar, which opens the account menu.

#include "widgets/topbar/frame_hooks.h"

#include <QWidget>

class AppState;
class BadgeButton;
class QAbstractButton;

class Rail : public QWidget {
    Q_OBJECT
public:
    // Uses the hooks expandPanel, showChatSearch and showAccountMenu.
    Rail(AppState& state, FrameHooks hooks, QWidget* parent = nullptr);

    QAbstractButton* openSidebarButton() const { return m_open; }
    BadgeButton* newChatButton() const { return m_newChat; }
    BadgeButton* searchButton() const { return m_search; }
    QAbstractButton* avatarButton() const { return m_avatar; }
    // The letter on the avatar: the shown name's first character, "U" when there is none.
    QString initial() const;
    // Where the account menu opens, as distances from the window's edges, for a window size.
    static QMargins accountMenuEdges(const QSize& window);

    QSize sizeHint() const override { return {56, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showAccount();

    AppState& m_state;
    FrameHooks m_hooks;
    QAbstractButton* m_open;
    BadgeButton* m_newChat;
    BadgeButton* m_search;
    QAbstractButton* m_avatar;
};
