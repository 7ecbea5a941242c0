/*
 * Shows the queued texts of AppState as a header above a column of rows. Data goes one way:
 * refresh() reads the paused flag and the queue and rebuilds the rows, while the buttons only call
 * resumeQueue() or removeQueued() on the state. Nothing here subscribes to the state, so a change
 * shows only after refresh() is called again.
 */
#include "widgets/composer/queue_strip.h"

#include "state/app_state.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A label that elides its one line to the width it is given.
class QueuedTextLabel : public QLabel {
public:
    QueuedTextLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // The Ignored policy keeps a long text from widening the strip, and keeps setText() during
        // a resize from asking for another width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setPlainToolTip(this, text);
    }

protected:
    // The constructor sets no text; it is first set here and cut afresh from m_full at each
    // resize, so widening brings words back. Line breaks become spaces first, since the row has
    // one line.
    void resizeEvent(QResizeEvent* event) override
    {
        QString oneLine = m_full;
        oneLine.replace(u'\n', u' ');
        setText(fontMetrics().elidedText(oneLine, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};
}  // namespace

QueueStrip::QueueStrip(AppState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("queueStrip"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 8, 8);
    outer->setSpacing(4);
    auto* header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setTextFormat(Qt::PlainText);
    m_header = new QLabel(this);
    m_header->setTextFormat(Qt::PlainText);
    m_resume = new QPushButton(QStringLiteral("Send queued"), this);
    setButtonTone(m_resume, ButtonTone::Text);
    m_resume->setCursor(Qt::PointingHandCursor);
    connect(m_resume, &QPushButton::clicked, this, [this] { m_state.resumeQueue(); });
    header->addWidget(m_icon);
    header->addWidget(m_header, 1);
    header->addWidget(m_resume);
    outer->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    outer->addLayout(m_rows);
    refresh();
}

QString QueueStrip::headerText() const
{
    return m_header->text();
}

int QueueStrip::rows() const
{
    return m_rows->count();
}

void QueueStrip::refresh()
{
    const bool paused = m_state.queuePaused;
    m_icon->setText(paused ? QStringLiteral("\u23F8") : QStringLiteral("\u23F1"));
    m_header->setText(paused ? QStringLiteral("Queue paused \u00B7 %1 waiting").arg(m_state.queue.size())
                             : QStringLiteral("Queued \u00B7 sends when this reply finishes"));
    m_resume->setVisible(paused);
    // takeAt() only detaches the item, so the row widget and its layout item are both deleted by
    // hand.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_state.queue.size(); ++i) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QueuedTextLabel(m_state.queue.at(i), row), 1);
        auto* remove = new QToolButton(row);
        remove->setText(QStringLiteral("\u2715"));
        setPlainToolTip(remove, QStringLiteral("Remove"));
        remove->setAutoRaise(true);
        // The index is fixed when the row is built: with three texts, removing the first moves the
        // others to 0 and 1, so the rows must be rebuilt to match.
        connect(remove, &QToolButton::clicked, this, [this, i] { m_state.removeQueued(i); });
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
}

void QueueStrip::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.secondSurface);
    // The half-pixel inset keeps the 1-pixel outline inside the widget: at a width of 100 its
    // sides cover 0 to 1 and 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
