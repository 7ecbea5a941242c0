#include "widgets/common/clickable_row.h"

#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// ---- ClickableSurface ---------------------------------------------------------------------------

ClickableSurface::ClickableSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    ScreenReader::install();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void ClickableSurface::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setClickable(bool(m_action));
}

void ClickableSurface::trigger()
{
    emit clicked();
    if (m_action)
        m_action();
}

void ClickableSurface::setClickable(bool clickable)
{
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ClickableSurface::setSelected(bool selected)
{
    m_selectable = true;
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ClickableSurface::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

// ---- ClickableRow -------------------------------------------------------------------------------

ClickableRow::ClickableRow(const QString& title, const QString& subtitle, QWidget* parent)
    : ClickableSurface(10, parent)
{
    setClickable(true);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 10, 12, 10);
    m_row->setSpacing(12);
    m_texts = new QVBoxLayout;
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_texts->setSpacing(2);
    m_title = new ToneLabel(title, &LumaqTokens::text, 14.5, QFont::Medium);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    m_title->setWordWrap(true);
    m_subtitle = new ElidedLabel(subtitle, 2, &LumaqTokens::mutedText, 13);
    m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    m_row->addLayout(m_texts, 1);
    m_trailingAt = m_row->count();
    setAccessibleName(title);
}

void ClickableRow::setTitle(const QString& title)
{
    m_title->setText(title);
    setAccessibleName(title);
}

QString ClickableRow::title() const
{
    return m_title->text();
}

void ClickableRow::setSubtitle(const QString& subtitle, int maxLines)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setMaxLines(maxLines);
    m_subtitle->setVisible(!subtitle.isEmpty());
    alignLeading();
}

QString ClickableRow::subtitle() const
{
    return m_subtitle->text();
}

void ClickableRow::setGlyph(std::optional<Icon> icon, ColorRole role, int size)
{
    if (!icon) {
        setLeading(nullptr);
        return;
    }
    auto* view = new IconView(*icon, size, role);
    setLeading(view);
    m_glyph = view;
}

void ClickableRow::setLeading(QWidget* widget)
{
    if (m_leading) {
        m_row->removeWidget(m_leading);
        m_leading->deleteLater();
        --m_trailingAt;
    }
    m_leading = widget;
    m_glyph = nullptr;
    if (widget) {
        m_row->insertWidget(0, widget, 0, Qt::AlignTop);
        ++m_trailingAt;
        alignLeading();
    }
}

void ClickableRow::alignLeading()
{
    // Beside a title alone the leading part shares the row's middle with the title and the
    // trailing widgets (a tall button would otherwise leave it above the title); with lines
    // under the title it stays at the top, beside the title.
    if (!m_leading)
        return;
    const bool titleAlone = m_subtitle->text().isEmpty() && !m_below;
    m_row->setAlignment(m_leading, titleAlone ? Qt::AlignVCenter : Qt::AlignTop);
}

void ClickableRow::addTrailing(QWidget* widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ClickableRow::setBelow(QWidget* widget)
{
    if (m_below) {
        m_texts->removeWidget(m_below);
        m_below->deleteLater();
    }
    m_below = widget;
    if (widget)
        m_texts->addWidget(widget);
    alignLeading();
}

void ClickableRow::setPadding(int left, int top, int right, int bottom)
{
    m_row->setContentsMargins(left, top, right, bottom);
}

void ClickableSurface::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QColor fill;
    if (m_selected) {
        fill = t.secondSurface;
    } else if (m_clickable && (m_pressed || underMouse())) {
        // Half the selected tint, over whatever the surface stands on (a card, the side panel).
        fill = t.secondSurface;
        fill.setAlpha(m_pressed ? 255 : 150);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    if (m_clickable && hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(t.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}

void ClickableSurface::mousePressEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ClickableSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = m_pressed;
    m_pressed = false;
    update();
    if (m_clickable && was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        trigger();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ClickableSurface::keyPressEvent(QKeyEvent* event)
{
    if (m_clickable &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClickableSurface::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void ClickableSurface::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}
