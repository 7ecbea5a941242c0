/*
 * Shows the conversation as a stack of two pages, the message list and an empty-state page, above
 * a composer kept in a centred column. Signals from AppState drive it: a change of the messages
 * runs syncMessages, which refills the list and picks the page, while a change inside one message
 * goes straight to the list. In the other direction the view writes the selected text and the
 * window size back to the state. ColumnHolder has no layout, so it places and measures its child
 * by hand.
 */
#include "widgets/chat/chat_view.h"

#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/chat/chat_engine.h"
#include "widgets/chat/chat_style.h"
#include "widgets/chat/message_list.h"
#include "widgets/chat/reply_announcer.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/centred_column.h"
#include "widgets/common/focus_trap.h"
#include "widgets/overview/davi360.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

// ---- ColumnHolder

ColumnHolder::ColumnHolder(QWidget* parent) : QWidget(parent)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Box layouts ask for heightForWidth only when the size policy says so; without this flag the
    // composer's height would not follow its width.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void ColumnHolder::setChild(QWidget* child)
{
    if (m_child)
        m_child->removeEventFilter(this);
    m_child = child;
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
        // setParent hides a widget, so it has to be shown again.
        child->show();
    }
    updateGeometry();
    // Places the new child at once, since the holder's own size may not change. The handler
    // ignores its argument, so null is fine here.
    resizeEvent(nullptr);
}

QRect ColumnHolder::columnRect() const
{
    const ColumnGeometry col = ColumnGeometry::of(width(), window() ? window()->width() : width());
    return QRect(col.x, 0, col.width, height());
}

int ColumnHolder::heightForWidth(int width) const
{
    if (!m_child)
        return 0;
    const ColumnGeometry col = ColumnGeometry::of(width, window() ? window()->width() : width);
    // A child without height-for-width yields -1, and its size hint is used instead. The width
    // asked about is the column's, which can differ from the holder's.
    const int h = m_child->hasHeightForWidth() ? m_child->heightForWidth(col.width) : -1;
    return h >= 0 ? h : m_child->sizeHint().height();
}

QSize ColumnHolder::sizeHint() const
{
    // Before the holder has a width, 800 stands in for it so that a height can be worked out.
    return QSize(m_child ? m_child->sizeHint().width() : 0, heightForWidth(width() > 0 ? width() : 800));
}

QSize ColumnHolder::minimumSizeHint() const
{
    // The width may shrink to nothing, but the minimum height is the child's full height, so the
    // layout does not squeeze the composer.
    return QSize(0, m_child ? heightForWidth(width() > 0 ? width() : 800) : 0);
}

void ColumnHolder::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(columnRect());
}

bool ColumnHolder::eventFilter(QObject* watched, QEvent* event)
{
    // No layout watches the child, so a change inside it has to be passed on by hand for the outer
    // layout to measure the holder again. The event itself still reaches the child.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// ---- ChatView

ChatView::ChatView(AppState* state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("ChatView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* area = new QWidget(this);
    m_stack = new QStackedLayout(area);
    // The rows get a pointer to m_ui, not a copy. The width is a callback because the view can end
    // up in another window after construction.
    RowEnv env{state, &m_ui, [this] { return window() ? window()->width() : width(); }};
    m_list = new MessageList(env, area);
    m_emptyScroll = new QScrollArea(area);
    m_emptyScroll->setFrameShape(QFrame::NoFrame);
    m_emptyScroll->setWidgetResizable(true);
    m_emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_emptyScroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_emptyScroll);
    v->addWidget(area, 1);
    m_composerHolder = new ColumnHolder(this);
    m_composerHolder->hide();
    v->addWidget(m_composerHolder);

    connect(state, &AppState::messagesChanged, this, &ChatView::syncMessages);
    new ReplyAnnouncer(state, this);
    connect(state, &AppState::dashboardsChanged, this, &ChatView::rebuildEmptyState);
    chatops::connectUpdates(
        state, this, [this](const std::shared_ptr<ChatMessage>& m) { m_list->messageChanged(m.get()); },
        [this] {
            m_list->recheckRows();
            reportViewport();
        });
    // The connection is kept so that the destructor can cut it before the list goes. Requests are
    // ignored while there are no messages, and a target other than "top" passes false.
    m_scrollConnection = connect(state, &AppState::scrollRequested, this, [this](const QString& target) {
        if (!m_state->messages.empty())
            m_list->scrollToEnd(target == u"top");
    });
    // The whole list is one selection: a drag runs over user messages, answers, reasoning and
    // errors alike, and what it covers is the selected text of the next run's context.
    SelectionHub::markRegion(m_list);
    connect(&SelectionHub::instance(), &SelectionHub::textChanged, this, [this](const QString& text) {
        // An empty selection is stored as no value, not as an empty string.
        m_state->selectedText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    if (ThemeManager::instance()) {
        // Each theme signal restarts the timer, so a burst of changes leads to one rebuild, 250 ms
        // after the last.
        auto* debounce = new QTimer(this);
        debounce->setSingleShot(true);
        debounce->setInterval(250);
        connect(debounce, &QTimer::timeout, this, [this] {
            m_list->rebuildAll();
            rebuildEmptyState();
        });
        connect(ThemeManager::instance(), &ThemeManager::changed, debounce, qOverload<>(&QTimer::start));
    }
    // Takes in messages that the state already held before the signals were connected. It needs
    // the list, the stack and the scroll area, so it comes last.
    syncMessages();
}

ChatView::~ChatView()
{
    disconnect(m_scrollConnection);
    // The text blocks are deleted after this body, by ~QWidget, and each one leaving the selection
    // makes the hub announce it: that must not reach a view that is already half gone.
    disconnect(&SelectionHub::instance(), nullptr, this, nullptr);
    // The rows read what the user did to them from m_ui, which goes before ~QWidget deletes the
    // children: a row that hears of the focus or the pointer leaving it while the window closes
    // (a focused "Edit message") must find it still there. The list and its rows go first.
    delete m_list;
    m_list = nullptr;
}

void ChatView::setComposer(QWidget* composer)
{
    // The holder becomes the composer's parent. Passing null detaches the event filter from the
    // old one and hides the holder.
    m_composerHolder->setChild(composer);
    m_composerHolder->setVisible(composer != nullptr);
}

bool ChatView::showingList() const
{
    return m_stack->currentWidget() == m_list;
}

void ChatView::syncMessages()
{
    m_ui.prune(m_state->messages);
    m_list->setMessages(m_state->messages);
    if (m_state->messages.empty()) {
        m_stack->setCurrentWidget(m_emptyScroll);
        rebuildEmptyState();
    } else {
        m_stack->setCurrentWidget(m_list);
    }
    reportViewport();
}

void ChatView::rebuildEmptyState()
{
    // Once built, the page is not refreshed behind a running conversation; syncMessages comes here
    // again when the messages are empty.
    if (!m_state->messages.empty() && m_emptyInner)
        return;
    // Blank space until the dashboards are loaded, the hint when there turn out to be none,
    // otherwise the overview.
    const QString kind = !m_state->dashboardsLoaded    ? QStringLiteral("space")
                         : m_state->dashboards.empty() ? QStringLiteral("hint")
                                                       : QStringLiteral("overview");
    // The page is replaced only when its kind changes: going from one dashboard to two keeps the
    // same overview widget, while going from none to one swaps the hint for it.
    if (kind == m_emptyKind && m_emptyInner)
        return;
    m_emptyKind = kind;
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* centred = new CentredColumn(kEmptyColumnMax, inner);
    QWidget* column = centred->body();
    QVBoxLayout* cv = centred->column();
    if (kind == u"space") {
        cv->addSpacing(240);
    } else if (kind == u"overview") {
        cv->addWidget(new Davi360(*m_state, column));
    } else {
        auto* hint = chatLabel(QStringLiteral("Your dashboards appear here as soon as the first record lands — upload "
                                              "a statement or a policy, or just ask in the chat."),
                               14, &LumaqTokens::subtleText, column);
        hint->setObjectName(QStringLiteral("emptyHint"));
        hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        cv->addSpacing(24);
        cv->addWidget(hint);
    }
    v->addWidget(centred);
    v->addStretch(1);
    m_emptyScroll->setWidget(inner);  // deletes the previous one
    // Has to be set before placeEmptyColumn, which finds the column through it.
    m_emptyInner = inner;
    placeEmptyColumn();
}

void ChatView::placeEmptyColumn()
{
    if (!m_emptyInner)
        return;
    // The window's width decides, not the view's: at 600 the side margin is 24, at 599 it is 16.
    if (auto* centred = m_emptyInner->findChild<CentredColumn*>(QString(), Qt::FindDirectChildrenOnly))
        centred->setSideMargin((window() ? window()->width() : width()) >= 600 ? 24 : 16);
}

void ChatView::reportViewport()
{
    // Reports the size of the whole window rather than of this view.
    chatops::setViewport(m_state, window() ? window()->size() : size());
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportViewport();
    placeEmptyColumn();
}

bool ChatView::focusNextPrevChild(bool next)
{
    QWidget* from = QApplication::focusWidget();
    // Going backwards out of the composer into the list is handled by the list itself, through
    // focusFromBelow. Forward moves, moves that start elsewhere and moves that would not land in
    // the list keep Qt's usual order.
    if (!next && from && showingList() && m_composerHolder->isAncestorOf(from)) {
        QWidget* before = tabStopBeside(from, false);
        // There may be no tab stop before this one, hence the null test.
        if (before && (before == m_list || m_list->isAncestorOf(before))) {
            m_list->focusFromBelow();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}
