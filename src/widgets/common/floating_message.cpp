/*
 * Shows one message at a time in a box laid over a window, with the rest waiting in a queue.
 * post() queues a message and shows it at once if the box is free; a button, the timer or close()
 * ends it through finishShown(), which moves on to the next. place() works out the box's size and
 * position again whenever the message, the window or the widget to keep clear of changes.
 */
#include "widgets/common/floating_message.h"

#include "api/timings.h"
#include "widgets/common/fitted_size.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/window_layers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

FloatingMessageHost* FloatingMessageHost::of(QWidget* anchor)
{
    if (!anchor)
        return nullptr;
    QWidget* window = anchor->window();
    if (!window)
        return nullptr;
    // One host serves the whole window, so messages from different anchors share a queue. It is
    // made on first use as a child of the window, which owns it.
    if (auto* host = window->findChild<FloatingMessageHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new FloatingMessageHost(window);
}

FloatingMessageHost::FloatingMessageHost(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("floatingMessageHost"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Screen readers speak a notification as it shows.
    ScreenReader::setRole(this, QAccessible::Notification);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(8);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    // The box is drawn in the text colour: its buttons take the inverse look, the surface colour
    // on the text colour, or they would be drawn in the box's own colour.
    m_action = new QPushButton(this);  // no text: set through literalAmpersands when a message shows
    m_action->setFlat(true);
    setButtonTone(m_action, ButtonTone::Inverse);
    m_dismiss = new QPushButton(QStringLiteral("\u2715"), this);
    m_dismiss->setFlat(true);
    setButtonTone(m_dismiss, ButtonTone::Inverse);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    row->addWidget(m_label, 1);
    row->addWidget(m_action);
    row->addWidget(m_dismiss);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (!m_shown)
            return;
        // onAction is optional, and it runs before the message's onClosed.
        if (auto act = m_shown->message.onAction)
            act();
        finishShown();
    });
    connect(m_dismiss, &QPushButton::clicked, this, &FloatingMessageHost::finishShown);
    // The box is in no layout, so it has to hear of the window's resizes itself.
    window->installEventFilter(this);
    hide();
    WindowLayers::setLayer(this, WindowLayers::Message);
}

quint64 FloatingMessageHost::post(FloatingMessage message)
{
    // The serial identifies the message for close(), whether it is shown or still waiting.
    const quint64 serial = m_nextSerial++;
    m_queue.push_back({serial, std::move(message)});
    if (!m_shown)
        showNext();
    return serial;
}

void FloatingMessageHost::close(quint64 serial)
{
    if (m_shown && m_shown->serial == serial) {
        finishShown();
        return;
    }
    // A waiting message leaves the queue without ever showing, and its onClosed still runs. A
    // serial that is neither shown nor waiting is ignored.
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->serial == serial) {
            auto closed = std::move(it->message.onClosed);
            m_queue.erase(it);
            if (closed)
                closed();
            return;
        }
    }
}

void FloatingMessageHost::closeAll()
{
    // The waiting ones first, so none of them shows as the shown one goes.
    for (auto waiting = std::exchange(m_queue, {}); auto& entry : waiting)
        if (entry.message.onClosed)
            entry.message.onClosed();
    finishShown();
}

QString FloatingMessageHost::shownText() const
{
    return m_shown ? m_shown->message.text : QString();
}

QStringList FloatingMessageHost::pendingTexts() const
{
    QStringList texts;
    for (const auto& e : m_queue)
        texts << e.message.text;
    return texts;
}

int FloatingMessageHost::shownWidth() const
{
    // The width the message asked for, possibly kFullWidth, not the width place() gave the box.
    return m_shown ? m_shown->message.width : 0;
}

void FloatingMessageHost::showNext()
{
    if (m_queue.empty()) {
        m_shown.reset();
        hide();
        return;
    }
    m_shown = std::move(m_queue.front());
    m_queue.erase(m_queue.begin());
    const auto& t = tokens();
    // The colours are read from the theme anew for each message.
    setStyleSheet(QStringLiteral("#floatingMessageHost{background:%1;border:1px solid %2;border-radius:12px;}"
                                 "QLabel{color:%3;}")
                      .arg(t.text.name(), t.border.name(), t.surface.name()));
    m_label->setText(m_shown->message.text);
    m_action->setVisible(m_shown->message.actionLabel.has_value());
    m_action->setText(literalAmpersands(m_shown->message.actionLabel.value_or(QString())));
    // Without a duration no timer ends the message, so it needs the dismiss button; one with an
    // action gets it too. The check below uses isVisibleTo because the box itself may still be
    // hidden here, and isVisible would then be false for both buttons.
    m_dismiss->setVisible(m_shown->message.durationMs == 0 || m_shown->message.actionLabel.has_value());
    // A message with nothing to press lets clicks through: it must not block the composer or
    // whatever else lies under it while it shows.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_action->isVisibleTo(this) && !m_dismiss->isVisibleTo(this));
    setAccessibleName(m_shown->message.text);
    place();
    // Shown, or announced anew when a message follows another in the same box.
    ScreenReader::alert(this);
    raise();
    if (m_shown->message.durationMs > 0) {
        // Timers are not cancelled when a message ends early, so each one checks its serial. If
        // message 7 is dismissed after one second and 8 takes its place, the timer of 7 finds 8
        // and leaves it alone.
        const quint64 serial = m_shown->serial;
        m_timerSerial = serial;
        QTimer::singleShot(m_shown->message.durationMs, this, [this, serial] {
            if (m_shown && m_shown->serial == serial)
                finishShown();
        });
    }
}

void FloatingMessageHost::finishShown()
{
    if (!m_shown)
        return;
    // Moved out first, because the reset destroys the message that holds the callback.
    auto closed = std::move(m_shown->message.onClosed);
    m_shown.reset();
    if (closed)
        closed();
    showNext();
}

void FloatingMessageHost::place()
{
    auto* window = parentWidget();
    if (!window || !m_shown)
        return;
    // Leaves 16 at each side, but never goes below 120. In a window 400 wide the room is 368, so a
    // message asking for 420 gets 368.
    const int room = std::max(120, window->width() - 32);
    const int width = m_shown->message.width == kFullWidth ? room : std::min(m_shown->message.width, room);
    // Fixing the width first makes fittedSize return exactly this width; otherwise a short text
    // would shrink the box to its size hint.
    setFixedWidth(width);
    // As tall as the text wraps at this width (adjustSize would measure it at its preferred width).
    resize(fittedSize(this, width));
    if (m_shown->message.atTop) {
        move((window->width() - width) / 2, 24);
        return;
    }
    int bottom = window->height() - 24;
    // In a window 600 high the lower edge is at 576. With the widget to keep clear of at y 520 it
    // moves up to 508, so a box 44 high starts at 464. A hidden widget, or one in another window,
    // does not count. The top edge stays at 8 or lower, however tall the box is.
    if (m_clearOf && m_clearOf->isVisible() && m_clearOf->window() == window)
        bottom = std::min(bottom, m_clearOf->mapTo(window, QPoint(0, 0)).y() - 12);
    move((window->width() - width) / 2, std::max(8, bottom - height()));
}

void FloatingMessageHost::keepClearOf(QWidget* widget)
{
    // Stops watching the previous widget before taking the new one. Null brings the box back to
    // the window's bottom margin.
    if (m_clearOf)
        m_clearOf->removeEventFilter(this);
    m_clearOf = widget;
    if (widget)
        widget->installEventFilter(this);
    place();
}

bool FloatingMessageHost::event(QEvent* event)
{
    // What it shows asked for another size (a font or theme change): it is placed again.
    if (event->type() == QEvent::LayoutRequest) {
        const bool handled = QWidget::event(event);
        place();
        return handled;
    }
    return QWidget::event(event);
}

bool FloatingMessageHost::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize)
        place();
    // Show and Hide count as well, because place() ignores the widget while it is hidden.
    if (watched == m_clearOf &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide))
        place();
    return QWidget::eventFilter(watched, event);
}

void toast(QWidget* anchor, const QString& text, int width, int durationMs)
{
    // A negative duration takes the default from Timings, while 0 keeps the message until it is
    // dismissed. With no anchor there is no host, and the text is dropped.
    if (auto* host = FloatingMessageHost::of(anchor))
        host->post({text, width, durationMs < 0 ? Timings::current().toastMs : durationMs, std::nullopt, {}, {}});
}

void plainMessage(QWidget* anchor, const QString& text, int durationMs)
{
    toast(anchor, text, kFullWidth, durationMs);
}
