#include "widgets/common/clickable_row.h"

#include "api/timings.h"
#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

// ---- BackgroundFade -----------------------------------------------------------------------------

namespace {
// The colour a share `t` of the way from `from` to `to`. Mixed with premultiplied alpha, so that a
// fade from transparent passes through fainter tints of the colour, never through a grey.
QColor mixPremultiplied(const QColor& from, const QColor& to, qreal t)
{
    const auto channel = [t](qreal a, qreal b) { return a + (b - a) * t; };
    const qreal alpha = channel(from.alphaF(), to.alphaF());
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    const auto mixed = [&](qreal a, qreal b) {
        return std::clamp(channel(a * from.alphaF(), b * to.alphaF()) / alpha, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(mixed(from.redF(), to.redF())), float(mixed(from.greenF(), to.greenF())),
                            float(mixed(from.blueF(), to.blueF())), float(alpha));
}
}  // namespace

BackgroundFade::BackgroundFade(QWidget* widget)
    // A child of the widget it colours, so that whatever settles a window's animations (a
    // picture of it) finds this one too.
    : QObject(widget), m_widget(widget), m_animation(new QVariantAnimation(this)), m_from(Qt::transparent),
      m_to(Qt::transparent)
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, m_widget, qOverload<>(&QWidget::update));
    widget->installEventFilter(this);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, [this] { m_settled = false; });
}

void BackgroundFade::setTarget(const QColor& color)
{
    const int duration = Timings::current().rowFadeMs;
    if (!m_settled || duration <= 0 || !m_widget->isVisible()) {
        m_animation->stop();
        m_from = m_to = color;
        m_settled = m_widget->isVisible();
        return;
    }
    if (color == m_to)
        return;
    m_from = current();
    m_to = color;
    m_animation->stop();
    m_animation->setDuration(duration);
    m_animation->start();
    m_widget->update();
}

QColor BackgroundFade::current() const
{
    if (m_animation->state() != QAbstractAnimation::Running)
        return m_to;
    return mixPremultiplied(m_from, m_to, m_animation->currentValue().toReal());
}

bool BackgroundFade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Hide) {
        m_animation->stop();
        m_settled = false;
    }
    return QObject::eventFilter(watched, event);
}

namespace {
// A row's trailing text: it asks for the width of its one line and settles for less only when
// the row runs short. A word-wrapped label asks for a width of its own choosing instead, and
// breaks a short text onto two lines beside an empty row.
class RowTrailingText : public ToneLabel {
public:
    RowTrailingText(const QString& text, ColorRole role, qreal pixelSize) : ToneLabel(text, role, pixelSize)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setObjectName(QStringLiteral("rowTail"));
    }
    QSize sizeHint() const override
    {
        const int width = oneLineWidth();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        // Never stacked a word to a line: at least a reading width, or the whole line when shorter.
        const int width = std::min(oneLineWidth(), kNarrowest);
        return {width, heightForWidth(width)};
    }

private:
    static constexpr int kNarrowest = 160;
    int oneLineWidth() const
    {
        const QMargins m = contentsMargins();
        return fontMetrics().horizontalAdvance(text()) + 2 * margin() + m.left() + m.right() + 1;
    }
};
}  // namespace

// ---- ClickableSurface ---------------------------------------------------------------------------

ClickableSurface::ClickableSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    ScreenReader::install();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setFocusMarkRadius(this, radius);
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
    ScreenReader::selectionChanged(this, selected);
}

void ClickableSurface::setRadius(qreal radius)
{
    m_radius = radius;
    setFocusMarkRadius(this, radius);
    update();
}

QColor ClickableSurface::shownBackground() const
{
    return m_fade.current();
}

QColor ClickableSurface::backgroundFor(const LumaqTokens& t) const
{
    if (m_selected)
        return t.secondSurface;
    if (m_clickable && (m_pressed || underMouse())) {
        // Half the selected tint, over whatever the surface stands on (a card, the side panel).
        QColor fill = t.secondSurface;
        fill.setAlpha(m_pressed ? 255 : 150);
        return fill;
    }
    return QColor(Qt::transparent);
}

void ClickableSurface::setMenuButton(QAbstractButton* button)
{
    m_menuButton = button;
}

void ClickableSurface::contextMenuEvent(QContextMenuEvent* event)
{
    // The pointer has the button itself; the keyboard asks from the surface it is on.
    if (event->reason() == QContextMenuEvent::Keyboard && m_menuButton && m_menuButton->isVisible() &&
        m_menuButton->isEnabled()) {
        event->accept();
        m_menuButton->click();
        return;
    }
    QWidget::contextMenuEvent(event);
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
    if (auto* more = qobject_cast<MenuIconButton*>(widget))
        setMenuButton(more);
}

ToneLabel* ClickableRow::addTrailingText(const QString& text, ColorRole role, qreal pixelSize)
{
    auto* tail = new RowTrailingText(text, role, pixelSize);
    addTrailing(tail);
    return tail;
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
    m_fade.setTarget(backgroundFor(t));
    const QColor fill = m_fade.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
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
