#include "widgets/chat/message_list.h"

#include "models/chat_message.h"
#include "widgets/common/focus_trap.h"
#include "widgets/common/icons.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kFollowDistance = 200;
constexpr int kOverscan = 400;  // pixels of rows kept above and below the view
// The jump button lies over the rows, this far from the view's right and bottom edges; the rows
// go on under it to the bottom edge, so the view neither shrinks nor moves when it comes and goes.
constexpr int kJumpRight = 20;
constexpr int kJumpBottom = 12;

class JumpButton : public QToolButton {
public:
    explicit JumpButton(QWidget* parent) : QToolButton(parent)
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setPlainToolTip(this, QStringLiteral("Jump to latest"));
        setAccessibleName(QStringLiteral("Jump to latest"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const LumaqTokens& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(3, 2, -3, -4);
        QColor shadow(0, 0, 0, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(circle.translated(0, 1.5));
        p.setPen(QPen(t.border, 1));
        p.setBrush(underMouse() ? blendOver(QColor(t.text.red(), t.text.green(), t.text.blue(), 12), t.surface)
                                : t.surface);
        p.drawEllipse(circle);
        Icons::paint(p, Icon::ArrowDown, QRectF(circle.center().x() - 10, circle.center().y() - 10, 20, 20), t.text);
    }
};

}  // namespace

MessageList::MessageList(RowEnv env, QWidget* parent) : QAbstractScrollArea(parent), m_env(std::move(env))
{
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Conversation"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An opaque viewport lets Qt move what is on screen by a blit when the view scrolls (a
    // streaming answer pulls it along a line at a time): only the strip that comes into view and
    // what changed are painted, not the whole conversation. It paints the window's own colour.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    // Only the reader's own moves trigger the bar's actions (the wheel, a drag of the handle or a
    // click on the track, the keys); the list's own moves set its value. A move up, however small,
    // means the reader wants to look back: the end stops pulling the view until they return to it.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        const QScrollBar* bar = verticalScrollBar();
        if (bar->sliderPosition() < bar->value())
            m_readerAway = true;
    });
    // A click on a message gives the list the keyboard, so that Page Up/Down, Home and End move it.
    setFocusPolicy(Qt::StrongFocus);
    styleScrollBar();
    if (ThemeManager::instance())
        connect(ThemeManager::instance(), &ThemeManager::changed, this, &MessageList::styleScrollBar);
    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, qOverload<>(&MessageList::flush));
    // In the viewport, among the rows it lies over: a screen reader finds it there (the scroll
    // area's own accessible children are only its viewport and scroll bars). The viewport's
    // scrolls move it with the rows; every layout puts it back in its corner.
    m_jump = new JumpButton(viewport());
    KeyboardFeel::setLiesOverView(m_jump);
    m_jump->hide();
    connect(m_jump, &QToolButton::clicked, this, [this] {
        // Hidden before the animation starts. The view keeps its place meanwhile: once the
        // button no longer says the reader is away, the rows laid out before the start would
        // follow the end at once, leaving the animation nothing to run over.
        const QScopedValueRollback hold(m_holdPlace, true);
        // Pressed with a key, it leaves the keyboard on the conversation it moves (hidden with
        // the keyboard, it would hand it to whatever follows).
        if (m_jump->hasFocus())
            setFocus(Qt::OtherFocusReason);
        setJumpShown(false);
        scrollToEnd(false);
    });
    m_scrollAnim = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scrollAnim->setDuration(300);
    m_scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnim, &QPropertyAnimation::finished, this, [this] {
        updateShowJump();
        layoutRows(Follow::IfNearEnd);
    });
}

MessageList::~MessageList() = default;

void MessageList::setMessages(const std::vector<std::shared_ptr<ChatMessage>>& messages)
{
    std::unordered_map<const ChatMessage*, Item> old;
    for (Item& it : m_items)
        old.emplace(it.message.get(), std::move(it));
    const size_t before = old.size();
    // Measured before the list changes: where the reader is as the new message arrives.
    const bool nearEnd = distanceFromEnd() <= kFollowDistance;
    bool arrived = false;
    m_items.clear();
    m_items.reserve(messages.size());
    m_index.clear();
    for (const auto& m : messages) {
        auto found = old.find(m.get());
        if (found != old.end()) {
            m_items.push_back(std::move(found->second));
            old.erase(found);
        } else {
            m_items.push_back({m, 0, -1, m->revision});
            m_items.back().height = estimate(*m, qMax(1, viewport()->width()));
            arrived = true;
        }
        m_index.emplace(m.get(), int(m_items.size()) - 1);
    }
    for (const auto& [ptr, item] : old)
        dropRow(ptr);
    // Rows that stay learn whether they are last now.
    for (auto& [ptr, row] : m_rows)
        m_dirty.insert(ptr);
    m_topsDirty = true;
    // Another conversation (nothing of the old list stays) opens at its end.
    const bool another = old.size() == before;
    if (m_items.empty() || another)
        setJumpShown(false);
    // A new message (a send, a queued one, a resend, a regenerated answer, the reply after an
    // approval) is a new turn: whether the view follows it and its answer is decided again by
    // where the reader is as it arrives, whatever an earlier scroll of theirs said about the
    // answer that was streaming then.
    if (arrived && !another && nearEnd)
        m_readerAway = false;
    m_contentChanged = true;
    if (another)
        m_scrollAnim->stop();
    flush(another ? Follow::End : Follow::IfNearEnd);
}

void MessageList::messageChanged(const ChatMessage* message)
{
    m_dirty.insert(message);
    m_contentChanged = true;
    scheduleLayout();
}

void MessageList::recheckRows()
{
    for (auto& [ptr, row] : m_rows)
        if (row->shownRevision() != ptr->revision)
            m_dirty.insert(ptr);
    if (!m_items.empty() && m_items.back().revision != m_items.back().message->revision)
        m_dirty.insert(m_items.back().message.get());
    for (auto& [ptr, row] : m_rows)
        m_dirty.insert(ptr);  // the live state may have changed (edit buttons, regenerate)
    if (!m_dirty.empty()) {
        m_contentChanged = true;
        scheduleLayout();
    }
}

void MessageList::scheduleLayout()
{
    if (!m_frame.isActive())
        m_frame.start();
}

void MessageList::flush()
{
    // Changed content pulls a reader near the end along; a row that only laid itself out again
    // (a picture arrived, a part opened) keeps a reader at the very end there and everyone else
    // where they are.
    flush(m_contentChanged ? Follow::IfNearEnd : distanceFromEnd() == 0 ? Follow::End : Follow::Never);
}

void MessageList::flush(Follow mode)
{
    m_frame.stop();
    m_contentChanged = false;
    const int width = viewport()->width();
    // Taken before the rows refresh: a refresh can come back here (a control it hides hands the
    // keyboard on, and Tab's search flushes), and what it marks dirty waits for the next frame.
    const std::unordered_set<const ChatMessage*> dirty = std::exchange(m_dirty, {});
    for (const ChatMessage* ptr : dirty) {
        auto idx = m_index.find(ptr);
        if (idx == m_index.end())
            continue;
        Item& item = m_items[size_t(idx->second)];
        const bool last = idx->second == int(m_items.size()) - 1;
        if (MessageRow* row = rowFor(ptr)) {
            row->refresh(last);
        } else if (item.revision != ptr->revision) {
            item.height = estimate(*ptr, qMax(1, width));
            item.measuredWidth = -1;
            m_topsDirty = true;
        }
        item.revision = ptr->revision;
    }
    layoutRows(mode);
}

void MessageList::rebuildAll()
{
    std::vector<const ChatMessage*> ptrs;
    for (auto& [ptr, row] : m_rows)
        ptrs.push_back(ptr);
    for (auto& [ptr, kept] : m_kept)
        ptrs.push_back(ptr);
    for (const ChatMessage* p : ptrs)
        dropRow(p);
    for (Item& it : m_items)
        it.measuredWidth = -1;
    layoutRows(Follow::IfNearEnd);
}

MessageRow* MessageList::rowFor(const ChatMessage* message) const
{
    auto it = m_rows.find(message);
    return it == m_rows.end() ? nullptr : it->second;
}

int MessageList::estimate(const ChatMessage& m, int width) const
{
    const int col = qMax(200, qMin(780, width - 48));
    if (m.role == Role::User) {
        const int perLine = qMax(20, qMin(560, col) / 8);
        const int lines = 1 + int(m.text.size()) / perLine + int(m.text.count(u'\n'));
        return 20 + 20 + lines * 23;
    }
    const int perLine = qMax(20, col / 9);
    const int lines = 1 + int(m.text.size()) / perLine + int(m.text.count(u'\n'));
    int h = 20 + lines * 26;
    h += int(m.cards.size()) * 140;
    if (!m.streaming && (!m.text.isEmpty() || !m.cards.empty()))
        h += 34;
    return qMax(h, 64);
}

void MessageList::ensureTops()
{
    if (!m_topsDirty && m_tops.size() == m_items.size() + 1)
        return;
    m_tops.resize(m_items.size() + 1);
    int y = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        m_tops[i] = y;
        y += m_items[i].height;
    }
    m_tops[m_items.size()] = y;
    m_topsDirty = false;
}

int MessageList::topOf(int index)
{
    ensureTops();
    return m_tops[size_t(index)];
}

int MessageList::contentHeight() const
{
    return m_tops.empty() ? 0 : m_tops.back();
}

int MessageList::indexAt(int y)
{
    ensureTops();
    if (m_items.empty())
        return -1;
    auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return qBound(0, int(it - m_tops.begin()) - 1, int(m_items.size()) - 1);
}

MessageRow* MessageList::ensureRow(int index)
{
    Item& item = m_items[size_t(index)];
    if (MessageRow* row = rowFor(item.message.get()))
        return row;
    const bool last = index == int(m_items.size()) - 1;
    if (auto kept = m_kept.find(item.message.get()); kept != m_kept.end()) {
        // Back into view: the row keeps its widgets and layouts unless its message, its place
        // or the live state changed since it left.
        MessageRow* row = kept->second.row;
        m_kept.erase(kept);
        m_rows.emplace(item.message.get(), row);
        row->refresh(last);
        item.revision = item.message->revision;
        return row;
    }
    auto* row = new MessageRow(item.message, last, m_env, viewport());
    ++m_rowsBuilt;
    connect(row, &MessageRow::heightChanged, this, [this](MessageRow*) { scheduleLayout(); });
    m_rows.emplace(item.message.get(), row);
    item.revision = item.message->revision;
    return row;
}

void MessageList::keepRow(const ChatMessage* message)
{
    auto it = m_rows.find(message);
    if (it == m_rows.end())
        return;
    MessageRow* row = it->second;
    m_rows.erase(it);
    row->hide();
    m_kept[message] = {row, ++m_keptClock};
    if (m_kept.size() <= size_t(kKeptRows))
        return;
    // One over the limit: the row that left the view longest ago goes.
    auto oldest = m_kept.begin();
    for (auto k = m_kept.begin(); k != m_kept.end(); ++k)
        if (k->second.left < oldest->second.left)
            oldest = k;
    destroyRow(oldest->second.row);
    m_kept.erase(oldest);
}

void MessageList::dropRow(const ChatMessage* message)
{
    if (auto it = m_rows.find(message); it != m_rows.end()) {
        MessageRow* row = it->second;
        m_rows.erase(it);
        destroyRow(row);
    }
    if (auto it = m_kept.find(message); it != m_kept.end()) {
        MessageRow* row = it->second.row;
        m_kept.erase(it);
        destroyRow(row);
    }
}

void MessageList::destroyRow(MessageRow* row)
{
    row->hide();
    row->disconnect(this);
    row->deleteLater();
}

int MessageList::distanceFromEnd() const
{
    return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

void MessageList::updateRange()
{
    ensureTops();
    const int max = qMax(0, contentHeight() - viewport()->height());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    if (bar->maximum() != max)
        bar->setRange(0, max);
}

void MessageList::layoutRows(Follow mode)
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    ++m_layoutCount;
    QScrollBar* bar = verticalScrollBar();
    const int width = viewport()->width();
    const int viewH = viewport()->height();
    // The end pulls the view only when the content changed (a streamed token, a new message, a
    // new width) and the reader is near it; a scroll of the reader's own is never undone.
    const bool follow = mode == Follow::End || (mode == Follow::IfNearEnd && !m_showJump && !m_readerAway &&
                                                !m_holdPlace && m_scrollAnim->state() != QAbstractAnimation::Running);
    if (width != m_lastWidth) {
        for (Item& it : m_items)
            if (it.measuredWidth != width && it.measuredWidth != -1)
                it.measuredWidth = -1;
        m_lastWidth = width;
    }
    ensureTops();
    updateRange();
    if (follow)
        bar->setValue(bar->maximum());
    int first = -1, last = -1;
    for (int pass = 0; pass < 6 && !m_items.empty(); ++pass) {
        // The anchor: the first row whose bottom is below the view's top.
        const int y = bar->value();
        const int anchor = indexAt(y);
        const int anchorOffset = y - topOf(anchor);
        first = indexAt(qMax(0, y - kOverscan));
        last = indexAt(y + viewH + kOverscan);
        bool changed = false;
        int shift = 0;
        for (int i = first; i <= last; ++i) {
            MessageRow* row = ensureRow(i);
            // A long answer lays out only the part of it in sight; what that moved inside the
            // anchor row is taken into the anchor's offset, so that what the reader sees stays.
            const int top = topOf(i);
            row->setShownBand(y - top, y + viewH - top);
            const int h = row->heightForWidth(width);
            if (i == anchor)
                shift += row->takeShift();
            else
                row->takeShift();
            Item& item = m_items[size_t(i)];
            item.measuredWidth = width;
            if (h != item.height) {
                item.height = h;
                changed = true;
            }
        }
        if (!changed && shift == 0)
            break;
        m_topsDirty = true;
        updateRange();
        if (follow)
            bar->setValue(bar->maximum());
        else
            bar->setValue(topOf(anchor) + anchorOffset + shift);
    }
    // Rows out of range are kept for coming back; those in range are placed. The row that holds
    // the keyboard stays where it belongs even out of range: a control hidden with the keyboard
    // would hand it on to another, and Tab goes on from where it is.
    const ChatMessage* held = heldByFocus();
    std::vector<const ChatMessage*> gone;
    for (auto& [ptr, row] : m_rows) {
        auto idx = m_index.find(ptr);
        if (idx == m_index.end() || ((idx->second < first || idx->second > last) && ptr != held))
            gone.push_back(ptr);
    }
    for (const ChatMessage* p : gone) {
        if (m_index.count(p))
            keepRow(p);
        else
            dropRow(p);
    }
    const int y = bar->value();
    // The shown rows move with the view in one scroll of the viewport (a blit where Qt can), so
    // the placing below finds them where they belong and repaints only rows that changed size.
    if (m_placedAt && *m_placedAt != y && std::abs(*m_placedAt - y) < viewH)
        viewport()->scroll(0, *m_placedAt - y);
    m_placedAt = y;
    // Back at the end (the reader scrolled there, pressed End or "Jump to latest", or another
    // chat opened): what arrives is followed again.
    if (distanceFromEnd() == 0)
        m_readerAway = false;
    const auto place = [&](int i) {
        MessageRow* row = rowFor(m_items[size_t(i)].message.get());
        const QRect geo(0, topOf(i) - y, width, m_items[size_t(i)].height);
        if (row->geometry() != geo)
            row->setGeometry(geo);
        if (!row->isVisible())
            row->show();
    };
    for (int i = first; i >= 0 && i <= last; ++i)
        place(i);
    if (const auto idx = held ? m_index.find(held) : m_index.end();
        idx != m_index.end() && (idx->second < first || idx->second > last))
        place(idx->second);
    m_inLayout = false;
    // Rows measured on the way (or content that arrived) move the end: an animation to the end
    // aims at where it is now.
    if (m_scrollAnim->state() == QAbstractAnimation::Running && m_animToEnd &&
        m_scrollAnim->endValue().toInt() != bar->maximum())
        m_scrollAnim->setEndValue(bar->maximum());
    updateShowJump();
    placeJump();
}

void MessageList::updateShowJump()
{
    // While an animation runs, or the jump is starting one, the button keeps what it shows.
    if (m_holdPlace || m_scrollAnim->state() == QAbstractAnimation::Running)
        return;
    setJumpShown(!m_items.empty() && distanceFromEnd() > kFollowDistance);
}

void MessageList::setJumpShown(bool shown)
{
    if (shown == m_showJump)
        return;
    m_showJump = shown;
    m_jump->setVisible(shown);
    placeJump();
    emit showJumpChanged(shown);
}

void MessageList::placeJump()
{
    const QPoint corner(viewport()->width() - kJumpRight - m_jump->width(),
                        viewport()->height() - kJumpBottom - m_jump->height());
    if (m_jump->pos() != corner)
        m_jump->move(corner);
    // Rows made since are stacked above it.
    if (viewport()->children().constLast() != m_jump)
        m_jump->raise();
}

void MessageList::scrollToEnd(bool top)
{
    if (m_items.empty())
        return;
    flush();
    QScrollBar* bar = verticalScrollBar();
    m_scrollAnim->stop();
    m_animToEnd = !top;
    m_scrollAnim->setStartValue(bar->value());
    m_scrollAnim->setEndValue(top ? 0 : bar->maximum());
    m_scrollAnim->start();
}

void MessageList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows(Follow::IfNearEnd);
}

void MessageList::scrollContentsBy(int, int)
{
    if (m_inLayout)
        return;
    // The reader moved (wheel, scroll bar, keys, an animation): rows are placed where they asked,
    // then whether they are away from the end is known again.
    layoutRows(Follow::Never);
    updateShowJump();
}

bool MessageList::viewportEvent(QEvent* event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

void MessageList::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        m_scrollAnim->stop();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        // Content that arrived since the last frame and the rows near the end are measured on
        // the way, so the end is pinned after they are.
        m_scrollAnim->stop();
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        flush(Follow::End);
        updateShowJump();
        break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

const ChatMessage* MessageList::heldByFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !viewport()->isAncestorOf(focus))
        return nullptr;
    QWidget* w = focus;
    while (w->parentWidget() != viewport())
        w = w->parentWidget();
    auto* row = qobject_cast<MessageRow*>(w);
    return row && rowFor(row->message().get()) == row ? row->message().get() : nullptr;
}

std::vector<MessageList::StopAt> MessageList::builtStops()
{
    std::vector<std::pair<int, MessageRow*>> rows;
    for (const auto& [ptr, row] : m_rows)
        if (const auto idx = m_index.find(ptr); idx != m_index.end())
            rows.emplace_back(idx->second, row);
    std::sort(rows.begin(), rows.end());
    const int y = verticalScrollBar()->value();
    std::vector<StopAt> stops;
    for (const auto& [index, row] : rows)
        for (QWidget* w : KeyboardFeel::tabStopsInLayoutOrder(row))
            if (w != row && w->isEnabled()) {
                const int top = y + w->mapTo(viewport(), QPoint(0, 0)).y();
                stops.push_back({w, top, top + w->height()});
            }
    return stops;
}

QWidget* MessageList::stopBeside(QWidget* from, bool forward)
{
    if (m_items.empty())
        return nullptr;
    // What arrived since the last frame is laid out as that frame would have: a reader at the end
    // still follows it, or a Tab pressed as an answer grows would leave the view behind.
    flush();
    m_scrollAnim->stop();
    QScrollBar* bar = verticalScrollBar();
    const int viewH = viewport()->height();
    // Without a control to go on from, the search starts at the edge of the view it goes away
    // from: Tab on the list itself reaches the first control in view, Shift+Tab from below it
    // the last one.
    const int startEdge = forward ? bar->value() : bar->value() + viewH;
    bool broughtBack = false;
    for (int page = 0; page < 100'000; ++page) {
        const int y = bar->value();
        // Everything within the overscan of the view is built and laid out, rows and the parts of
        // a long answer alike: a control found there has no unbuilt one before it.
        const int zoneTop = y - kOverscan;
        const int zoneBottom = y + viewH + kOverscan;
        const std::vector<StopAt> stops = builtStops();
        const auto self = std::find_if(stops.begin(), stops.end(), [&](const StopAt& s) { return s.widget == from; });
        if (self != stops.end() && !broughtBack && (self->bottom < zoneTop || self->top > zoneBottom)) {
            // The view went away from the control (the wheel moved it): the search starts there.
            broughtBack = true;
            bar->setValue(forward ? self->top - kOverscan / 2 : self->bottom + kOverscan / 2 - viewH);
            layoutRows(Follow::Never);
            continue;
        }
        const StopAt* found = nullptr;
        if (self != stops.end()) {
            if (forward && self + 1 != stops.end())
                found = &*(self + 1);
            else if (!forward && self != stops.begin())
                found = &*(self - 1);
        } else {
            // From the view's edge, or from what has the keyboard without being a Tab stop (a
            // text a click selected): the first control past it.
            const int edge = from ? (forward ? y + from->mapTo(viewport(), QPoint(0, 0)).y()
                                             : y + from->mapTo(viewport(), QPoint(0, from->height())).y())
                                  : startEdge;
            if (forward) {
                const auto it = std::find_if(stops.begin(), stops.end(),
                                             [&](const StopAt& s) { return from ? s.top >= edge : s.bottom > edge; });
                found = it == stops.end() ? nullptr : &*it;
            } else {
                const auto it = std::find_if(stops.rbegin(), stops.rend(),
                                             [&](const StopAt& s) { return from ? s.bottom <= edge : s.top < edge; });
                found = it == stops.rend() ? nullptr : &*it;
            }
        }
        if (found && (forward ? found->top <= zoneBottom : found->bottom >= zoneTop))
            return found->widget;
        if (forward ? zoneBottom >= contentHeight() : zoneTop <= 0)
            return found ? found->widget : nullptr;
        // Nothing in reach: the view moves a page on, building what comes (the zones overlap, so
        // nothing is passed over).
        bar->setValue(forward ? y + viewH : y - viewH);
        if (bar->value() == y)
            return found ? found->widget : nullptr;
        layoutRows(Follow::Never);
    }
    return nullptr;
}

bool MessageList::focusNextPrevChild(bool next)
{
    QWidget* from = QApplication::focusWidget();
    // A control that hides with the keyboard (its row removed, or changed by a layout under way)
    // hands it on as Qt does; so does the list itself to what stands before it.
    if (!from || !from->isVisible() || m_inLayout || (from != this && !viewport()->isAncestorOf(from)) ||
        (from == this && !next))
        return QAbstractScrollArea::focusNextPrevChild(next);
    QWidget* to = nullptr;
    if (from == m_jump) {
        to = next ? nullptr : stopBeside(nullptr, false);
        if (!next && !to)
            to = this;
    } else {
        to = stopBeside(from == this ? nullptr : from, next);
        if (!to && !next)
            to = this;
        else if (!to && m_showJump)
            to = m_jump;
    }
    if (!to) {
        // Past the last message: on to what follows the list (the composer).
        to = tabStopBeside(this, true, this);
        if (!to)
            return true;
    }
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MessageList::focusFromBelow()
{
    QWidget* to = m_showJump ? m_jump : stopBeside(nullptr, false);
    (to ? to : this)->setFocus(Qt::BacktabFocusReason);
}

void MessageList::styleScrollBar()
{
    // The handle must read as the handle: darker than the track in light themes, lighter in dark
    // ones, on a track that is the list's own background.
    const LumaqTokens& t = tokens();
    QColor handle = t.text;
    handle.setAlphaF(0.22);
    QColor hover = t.text;
    hover.setAlphaF(0.38);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;width:12px;margin:2px 2px 2px 0;}"
                       "QScrollBar::handle:vertical{background:%1;border-radius:4px;min-height:36px;margin:0 2px;}"
                       "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed{background:%2;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;border:none;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
            .arg(handle.name(QColor::HexArgb), hover.name(QColor::HexArgb)));
}
