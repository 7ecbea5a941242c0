#pragma once
// The virtual message list. Only the rows in view (plus a margin) exist as widgets; every
// message has a height, measured when its row was last built (per width) or estimated until
// then, and the tops are prefix sums of those heights. When heights above the view change the
// view keeps its anchor row in place; while the reader is within 200 pixels of the end the list
// follows the end as its content grows, but never pulls back a scroll of the reader's own (wheel,
// scroll bar, keys): once the reader moves up, the end pulls the view again only after they are
// back at it, or when a new message arrives while they are within those 200 pixels. Updates of
// single messages are coalesced to at most one layout per frame.
//
// A row that leaves the view is hidden and kept, laid out, instead of destroyed: the last
// kKeptRows of them stay (the least recently shown go first), so scrolling back shows them
// without building a widget or shaping a line again. A kept row catches up with its message
// (a later revision, its place, a new width) when it comes back. The row that holds the keyboard
// stays shown wherever the view goes, so the focus stays on its control.
//
// Tab and Shift+Tab go through every message's controls in order, both ways, building the rows
// (and the parts of a long answer) they reach and scrolling them into view: from "Conversation"
// (the list itself) to the first control in view, from one control to the next, over the ends of
// the rows. "Jump to latest", which lies over the rows, comes once: after the last message's
// controls, or first when Shift+Tab comes from below the list (focusFromBelow), and from it to
// the last control in view. Shift+Tab from the first message's first control reaches
// "Conversation".

#include "widgets/chat/message_row.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QKeyEvent;
class QPropertyAnimation;
class QToolButton;

class MessageList : public QAbstractScrollArea {
    Q_OBJECT
public:
    MessageList(RowEnv env, QWidget* parent = nullptr);
    ~MessageList() override;

    // Takes the list of the open chat; rows of messages that stay are kept.
    void setMessages(const std::vector<std::shared_ptr<ChatMessage>>& messages);
    // One message's content changed: its row (only) is redrawn with the next frame.
    void messageChanged(const ChatMessage* message);
    // Every row looks at its message again (after a change whose message is not known).
    void recheckRows();
    // Animates to the top or to the end (300 ms, ease-out).
    void scrollToEnd(bool top = false);
    // Shift+Tab from below the list (the composer) reaches it: "Jump to latest" while it shows,
    // else the last control in view, else the list itself.
    void focusFromBelow();
    // Lays out now instead of with the next frame (tests and benchmarks).
    void flush();
    // Drops every row and measured height (after a theme change).
    void rebuildAll();

    bool showJump() const { return m_showJump; }
    QToolButton* jumpButton() const { return m_jump; }
    // Rows shown (in view and its margin), and rows kept out of view.
    int rowWidgetCount() const { return int(m_rows.size()); }
    int keptRowCount() const { return int(m_kept.size()); }
    static constexpr int kKeptRows = 64;
    MessageRow* rowFor(const ChatMessage* message) const;
    int messageCount() const { return int(m_items.size()); }
    // Distance from the view's bottom to the end of the list.
    int distanceFromEnd() const;
    int contentHeight() const;
    int topOf(int index);
    int heightOf(int index) const { return m_items[size_t(index)].height; }
    // How many layouts and row builds happened (benchmarks).
    int layouts() const { return m_layoutCount; }
    int rowsBuilt() const { return m_rowsBuilt; }

signals:
    void showJumpChanged(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    // Home, End, Page Up/Down and the arrows move the list as in any scroll view.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Item {
        std::shared_ptr<ChatMessage> message;
        int height = 0;
        int measuredWidth = -1;  // -1: estimated
        quint64 revision = 0;
    };
    // Whether a layout brings the view to the end: always, when the reader is near it (the
    // content changed), or never (the reader scrolled).
    enum class Follow { End, IfNearEnd, Never };
    void layoutRows(Follow mode);
    void flush(Follow mode);
    void styleScrollBar();
    void ensureTops();
    int indexAt(int y);
    int estimate(const ChatMessage& m, int width) const;
    MessageRow* ensureRow(int index);
    // Out of the range shown: the row is kept. Gone from the list: it is destroyed.
    void keepRow(const ChatMessage* message);
    void dropRow(const ChatMessage* message);
    void destroyRow(MessageRow* row);
    void updateRange();
    void updateShowJump();
    // Shows or hides the jump button over the rows.
    void setJumpShown(bool shown);
    void placeJump();
    void scheduleLayout();
    // The message whose row holds the keyboard, or null.
    const ChatMessage* heldByFocus() const;
    struct StopAt {
        QWidget* widget;
        int top;  // in the list's content, like the rows' tops
        int bottom;
    };
    // The Tab stops of the rows built now, in reading order.
    std::vector<StopAt> builtStops();
    // The control Tab (or Shift+Tab) reaches from `from`, a control in a row, or from the view's
    // top (forward) or bottom (backward) when null; rows and parts of answers on the way are
    // built, the view moving over them a page at a time. Null past the first or last message.
    QWidget* stopBeside(QWidget* from, bool forward);

    RowEnv m_env;
    std::vector<Item> m_items;
    std::unordered_map<const ChatMessage*, int> m_index;
    std::unordered_map<const ChatMessage*, MessageRow*> m_rows;
    // Kept rows by message, with the moment (a use count) they left the view.
    struct Kept {
        MessageRow* row;
        quint64 left;
    };
    std::unordered_map<const ChatMessage*, Kept> m_kept;
    quint64 m_keptClock = 0;
    std::unordered_set<const ChatMessage*> m_dirty;
    std::vector<int> m_tops;
    bool m_topsDirty = true;
    bool m_inLayout = false;
    bool m_contentChanged = false;
    bool m_showJump = false;
    bool m_holdPlace = false;   // while set, a layout neither pulls the view to the end nor shows the button
    bool m_readerAway = false;  // the reader moved up and has not been back at the end since
    bool m_animToEnd = false;   // the running animation goes to the end (not the top)
    int m_lastWidth = -1;
    std::optional<int> m_placedAt;  // the scroll value the shown rows were placed for
    QTimer m_frame;
    QToolButton* m_jump;
    QPropertyAnimation* m_scrollAnim;
    int m_layoutCount = 0;
    int m_rowsBuilt = 0;
};
