/*
 * Builds the small widgets that dashboard sections are put together from and keeps their spacing
 * and text limits in step with the grid's density. The card, the caption and the sentence each ask
 * DashDensity::of() while being built, and again whenever their event handler sees a density or
 * parent change. They then adjust margins, font size or line limit and pass the event on to the
 * base class. Colours are looked up from the theme tokens at paint time instead of being stored,
 * so a repaint is enough after a theme change.
 */
#include "widgets/dashboard/dash_blocks.h"

#include "widgets/dashboard/dashboard_layout.h"
#include "widgets/theme/theme.h"

#include <QBoxLayout>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {
// A new parent counts as news because density comes from the surrounding grid: a block built on
// its own takes the roomy form and has to ask again once it is placed.
bool densityNews(const QEvent* event)
{
    return event->type() == DashDensity::changedEvent() || event->type() == QEvent::ParentChange;
}
}  // namespace

QColor overSurface(const LumaqTokens& t, QColor color, double alpha)
{
    return blendOver(withAlpha(color, alpha), t.surface);
}

// The default padding of 16 on all sides becomes 12, 10, 12, 10; a side of 8 stays 8, and one of
// -4 becomes 0.
QMargins denseCardPadding(const QMargins& p)
{
    return QMargins(std::clamp(p.left(), 0, 12), std::clamp(p.top(), 0, 10), std::clamp(p.right(), 0, 12),
                    std::clamp(p.bottom(), 0, 10));
}

SectionHeader::SectionHeader(const QString& title, const QString& subtitle, const QString& trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The fixed locale makes the capitals the same on every system; under a Turkish locale, for
    // one, "i" would become a dotted capital.
    m_title = new ElidedLabel(QLocale(QLocale::English, QLocale::UnitedStates).toUpper(title), 1,
                              &LumaqTokens::mutedText, 12, QFont::DemiBold);
    // Starts from the label's own font, so its size and weight survive and only the letter spacing
    // is added.
    QFont f = m_title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title->setFont(f);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Screen readers get the title as it was written, not the capitals.
    m_title->setAccessibleName(title);
    line->addWidget(m_title, 1);
    if (!trailing.isEmpty()) {
        m_trailing = new ToneLabel(trailing, &LumaqTokens::subtleText, 12, QFont::Medium);
        line->addWidget(m_trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addLayout(line);
    if (!subtitle.isEmpty()) {
        m_subtitle = new ToneLabel(subtitle, &LumaqTokens::subtleText, 12.5);
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
    }
}

ToneChip::ToneChip(const QString& label, ColorRole role, std::optional<Icon> icon, QWidget* parent)
    : Chip(label, parent)
{
    setCompact(true);
    setTone(role);
    setGlyph(icon);
    setInteractive(false);
}

DashCard::DashCard(QWidget* child, QMargins padding, QWidget* parent) : QWidget(parent), m_padding(padding)
{
    m_body = new QVBoxLayout(this);
    m_body->setSpacing(0);
    if (child)
        m_body->addWidget(child);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    // Has to come after the body layout exists, as the margins are set on it.
    applyDensity();
}

// Shows only while no fill colour function is set, since that one takes precedence in shownFill().
// An empty optional brings back the surface colour.
void DashCard::setFill(std::optional<ColorRole> fill)
{
    m_fill = fill;
    update();
}

void DashCard::setBorder(std::optional<ColorRole> border)
{
    m_border = border;
    update();
}

// Passing an empty function hands the fill back to the role from setFill().
void DashCard::setFillColor(TokenColor fill)
{
    m_fillColor = std::move(fill);
    update();
}

void DashCard::setBorderColor(TokenColor border)
{
    m_borderColor = std::move(border);
    update();
}

void DashCard::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

QColor DashCard::shownFill() const
{
    const LumaqTokens& t = tokens();
    // The order is the colour function, then the role, then the plain surface. A role is a pointer
    // to a token member, so it is resolved against the current theme here.
    return m_fillColor ? m_fillColor(t) : m_fill ? t.*(*m_fill) : t.surface;
}

QMargins DashCard::shownPadding() const
{
    // The layout's margins are the only record of the padding in effect. Margins set directly on
    // body() last only until applyDensity() next runs.
    return m_body->contentsMargins();
}

void DashCard::setDensePadding(QMargins padding)
{
    m_densePadding = padding;
    applyDensity();
}

void DashCard::applyDensity()
{
    // A dense padding given by the caller is used as it is, without the clamp.
    const QMargins dense = m_densePadding ? *m_densePadding : denseCardPadding(m_padding);
    const QMargins shown = DashDensity::of(this) ? dense : m_padding;
    if (m_body->contentsMargins() != shown)
        m_body->setContentsMargins(shown);
}

bool DashCard::event(QEvent* event)
{
    if (densityNews(event))
        applyDensity();
    return QWidget::event(event);
}

void DashCard::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_borderColor ? m_borderColor(t) : m_border ? t.*(*m_border) : t.border, 1));
    p.setBrush(shownFill());
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside the
    // widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

DashCaption::DashCaption(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    m_label = new ElidedLabel(text, 0, &LumaqTokens::subtleText, 11.5);
    column->addWidget(m_label);
    // 0 means no limit. The caption listens for density news itself and passes the limit on to its
    // label.
    m_label->setMaxLines(DashDensity::of(this) ? 1 : 0);
}

bool DashCaption::event(QEvent* event)
{
    if (densityNews(event))
        m_label->setMaxLines(DashDensity::of(this) ? 1 : 0);
    return QWidget::event(event);
}

DashSentence::DashSentence(const QString& text, QWidget* parent)
    : ElidedLabel(text, 0, &LumaqTokens::text, 14, QFont::Normal, parent)
{
    setLineHeight(1.4);
    // An empty sentence leaves no gap under its section.
    if (text.isEmpty())
        setVisible(false);
    applyDensity();
}

// Dense text is cut at three lines of 13 px; back in the roomy form, both the size and the limit
// are restored.
void DashSentence::applyDensity()
{
    const bool dense = DashDensity::of(this);
    QFont f = font();
    f.setPixelSize(dense ? 13 : 14);
    if (f != font())
        setFont(f);
    setMaxLines(dense ? 3 : 0);
}

bool DashSentence::event(QEvent* event)
{
    if (densityNews(event))
        applyDensity();
    return ElidedLabel::event(event);
}

// The card starts without a child because the label is made afterwards and added to the body.
// Padding and density handling come from DashCard.
DashEmpty::DashEmpty(const QString& text, QWidget* parent) : DashCard(nullptr, QMargins(16, 16, 16, 16), parent)
{
    m_label = new ToneLabel(text, &LumaqTokens::subtleText, 13);
    m_label->setWordWrap(true);
    body()->addWidget(m_label);
}
