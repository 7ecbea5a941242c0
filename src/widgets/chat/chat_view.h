#pragma once
// The conversation pane: the messages of the open chat as a virtual list (or the empty state),
// the "Jump to latest" button while the reader is away from the end, and the composer below in
// the same centred column. It follows scroll requests and tells AppState the window size and
// the text the user selected.

#include "widgets/chat/message_row.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppState;
class MessageList;
#include <QScrollArea>
class QStackedLayout;

// Keeps its one child in the conversation's centred column.
class ColumnHolder : public QWidget {
    Q_OBJECT
public:
    explicit ColumnHolder(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The column for this holder's width (tests).
    QRect columnRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_child;
};

class ChatView : public QWidget {
    Q_OBJECT
public:
    explicit ChatView(AppState* state, QWidget* parent = nullptr);
    ~ChatView() override;

    // The composer goes below the list, in the same column.
    void setComposer(QWidget* composer);

    MessageList* list() const { return m_list; }
    QWidget* emptyState() const { return m_emptyScroll; }
    // "space", "overview" or "hint": what the empty state shows now.
    QString emptyKind() const { return m_emptyKind; }
    bool showingList() const;
    ChatUiStates& uiStates() { return m_ui; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Shift+Tab from the composer into the conversation reaches its latest control, not the
    // last one the list happens to have built.
    bool focusNextPrevChild(bool next) override;

private:
    void syncMessages();
    void rebuildEmptyState();
    // The empty state's column: at most kEmptyColumnMax wide, centred, with the side margins
    // of the window's width.
    void placeEmptyColumn();
    void reportViewport();

    static constexpr int kEmptyColumnMax = 1240;

    AppState* m_state;
    ChatUiStates m_ui;
    MessageList* m_list;
    QScrollArea* m_emptyScroll;
    QWidget* m_emptyInner = nullptr;
    QString m_emptyKind;
    QStackedLayout* m_stack;
    ColumnHolder* m_composerHolder;
    QMetaObject::Connection m_scrollConnection;
};
