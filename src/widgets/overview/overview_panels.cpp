#include "widgets/overview/overview_panels.h"

#include "api/timings.h"
#include "state/app_state.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/labels.h"
#include "widgets/common/tile_grid.h"
#include "widgets/overview/orbit_geometry.h"
#include "widgets/theme/theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace davi {

namespace {

// Room around a card's painted shape for its hover shadow and lift.
constexpr QMargins kCardPad(2, 4, 2, 8);
constexpr int kCardInner = 12;
constexpr int kDisc = 36;

}  // namespace

void openDashboard(AppState& state, const QString& category)
{
    state.navigate(QStringLiteral("dashboard"), category);
}

void paintEmoji(QPainter& p, const QRectF& box, const QString& emoji, qreal pixelSize, qreal opacity)
{
    p.save();
    QFont f = p.font();
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    p.setFont(f);
    p.setOpacity(p.opacity() * opacity);
    p.setPen(tokens().text);
    p.drawText(box, Qt::AlignCenter, emoji);
    p.restore();
}

Chip* makePill(const QString& text, ColorRole tone)
{
    auto* pill = new Chip(text);
    pill->setTone(tone);
    pill->setCompact(true);
    pill->setInteractive(false);
    pill->setFocusPolicy(Qt::NoFocus);
    return pill;
}

void addSummaryPills(QWidget* row, QLayout* layout, const Summary& summary)
{
    if (summary.needs > 0) {
        Chip* needs = makePill(QStringLiteral("%1 need you").arg(summary.needs), &LumaqTokens::danger);
        needs->setParent(row);
        layout->addWidget(needs);
    }
    Chip* active =
        makePill(QStringLiteral("%1 of %2 active").arg(summary.lit).arg(summary.total), &LumaqTokens::success);
    active->setParent(row);
    layout->addWidget(active);
}

QString areaStatus(const Area& area)
{
    return area.high() < 1 ? activeText(area.lit(), area.count()) : QStringLiteral("%1 need you").arg(area.high());
}

ColorRole areaStatusTone(const Area& area)
{
    return area.high() < 1 ? &LumaqTokens::subtleText : &LumaqTokens::danger;
}

// ---- SectionCard

SectionCard::SectionCard(AppState& state, Card card, QWidget* parent)
    : ClickableSurface(ThemeMetrics::cardRadius, parent), m_card(std::move(card))
{
    setAccessibleName(m_card.title);
    setAccessibleDescription(m_card.line);
    setCursor(Qt::PointingHandCursor);
    setAction([&state, id = m_card.id] { openDashboard(state, id); });
    setFocusPolicy(Qt::TabFocus);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    // Room for the disc painted at the top left: as wide as the disc and its gap, and as tall as
    // the disc, so a card without a second line still holds it. No layout spacing follows a spacer.
    row->addItem(new QSpacerItem(kDisc + 12, kDisc, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new ElidedLabel(m_card.title, 1, &LumaqTokens::text, 13.5, QFont::DemiBold, this);
    titleRow->addWidget(title, 1);
    if (m_card.high > 0)
        m_pill = makePill(QString::number(m_card.high), &LumaqTokens::danger);
    else if (m_card.actions > 0)
        m_pill = makePill(QString::number(m_card.actions), &LumaqTokens::warning);
    if (m_pill) {
        m_pill->setParent(this);
        titleRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    column->addLayout(titleRow);
    auto* line = new ElidedLabel(m_card.line, 2, &LumaqTokens::mutedText, 12, QFont::Normal, this);
    line->setLineHeight(1.35);
    column->addWidget(line);
    column->addStretch(1);
    row->addLayout(column, 1);

    m_liftAnimation = new QVariantAnimation(this);
    m_liftAnimation->setDuration(Timings::current().overviewHoverMs);
    connect(m_liftAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyLift(v.toReal()); });
    applyLift(0);
}

QRectF SectionCard::cardRect() const
{
    const qreal shift = m_lift * 0.03 * (height() - kCardPad.top() - kCardPad.bottom());
    return QRectF(rect().marginsRemoved(kCardPad)).translated(0, -shift).adjusted(0.5, 0.5, -0.5, -0.5);
}

void SectionCard::applyLift(qreal lift)
{
    m_lift = lift;
    const int shift = qRound(lift * 0.03 * (height() - kCardPad.top() - kCardPad.bottom()));
    layout()->setContentsMargins(kCardPad.left() + kCardInner, kCardPad.top() + kCardInner - shift,
                                 kCardPad.right() + kCardInner, kCardPad.bottom() + kCardInner + shift);
    update();
}

void SectionCard::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_liftAnimation->stop();
    m_liftAnimation->setStartValue(m_lift);
    m_liftAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_liftAnimation->start();
}

void SectionCard::enterEvent(QEnterEvent* event)
{
    ClickableSurface::enterEvent(event);
    setHovered(true);
}

void SectionCard::leaveEvent(QEvent* event)
{
    ClickableSurface::leaveEvent(event);
    setHovered(false);
}

void SectionCard::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    const QColor c = m_card.color;
    const qreal radius = ThemeMetrics::cardRadius;
    const QRectF r = cardRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_lift > 0) {
        // A soft shadow below the card: a few widening rounded outlines, faint to fainter.
        p.setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            p.setBrush(withAlpha(c, 0.18 * m_lift / 4));
            p.drawRoundedRect(r.translated(0, 6 * m_lift).adjusted(-i, -i + 2, i, i), radius + i, radius + i);
        }
    }
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, blendOver(withAlpha(c, m_card.has ? 0.12 : 0.04), t.surface));
    fill.setColorAt(1, t.surface);
    p.setBrush(fill);
    p.setPen(QPen(m_lift > 0.5 ? withAlpha(c, 0.7) : t.border, 1));
    p.drawRoundedRect(r, radius, radius);

    const QRectF disc(r.left() + kCardInner, r.top() + kCardInner, kDisc, kDisc);
    p.setBrush(withAlpha(c, 0.16));
    p.setPen(QPen(withAlpha(c, 0.5), 1));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    paintEmoji(p, disc, m_card.icon, 17);

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.accent, 2));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    }
}

// ---- OverviewPanel

OverviewPanel::OverviewPanel(AppState& state, const QString& title, const QString& subtitle, const QColor& color,
                             const std::vector<Card>& cards, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("overviewPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_bar = new QWidget(this);
    m_bar->setFixedSize(4, 18);
    header->addWidget(m_bar);
    m_title = new ToneLabel(title, &LumaqTokens::text, 15, QFont::Bold, this);
    m_title->setObjectName(QStringLiteral("overviewPanelTitle"));
    header->addWidget(m_title, 1);
    if (onClose) {
        m_close =
            new IconButton(Icon::Close, QStringLiteral("Back to what needs you"), &LumaqTokens::subtleText, 18, this);
        connect(m_close, &QToolButton::clicked, this, [onClose] { onClose(); });
        header->addWidget(m_close);
    }
    column->addLayout(header);
    m_subtitle = new ToneLabel(subtitle, &LumaqTokens::mutedText, 12.5, QFont::Normal, this);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addSpacing(6);
    auto* cardsBox = new QWidget(this);
    m_grid = new TileGrid(cardsBox, panelColumns, 10, 10);
    for (const Card& card : cards)
        m_grid->addWidget(new SectionCard(state, card, cardsBox));
    column->addWidget(cardsBox);
}

QString OverviewPanel::title() const
{
    return m_title->text();
}

QString OverviewPanel::subtitle() const
{
    return m_subtitle->text();
}

QList<SectionCard*> OverviewPanel::cards() const
{
    return findChildren<SectionCard*>();
}

void OverviewPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(m_bar->geometry()), 2, 2);
}

OverviewPanel* makePanel(AppState& state, const Records& records, const QString& selected,
                         std::function<void()> clearSelection, QWidget* parent)
{
    if (const Area* area = selected.isEmpty() ? nullptr : records.area(selected)) {
        QString subtitle = QStringLiteral("%1 of %2 sections have records").arg(area->lit()).arg(area->count());
        if (area->high() >= 1)
            subtitle += QStringLiteral(" \u00b7 %1 need you").arg(area->high());
        std::vector<Card> cards;
        for (const Section& section : area->sections)
            cards.push_back(Card::of(section, area->color));
        return new OverviewPanel(state, area->icon + QStringLiteral("  ") + area->title, subtitle, area->color, cards,
                                 std::move(clearSelection), parent);
    }
    const LumaqTokens& t = tokens();
    if (!records.needs.empty()) {
        std::vector<Card> first(records.needs.begin(),
                                records.needs.begin() + std::min<size_t>(6, records.needs.size()));
        return new OverviewPanel(state, QStringLiteral("Needs you"),
                                 QStringLiteral("The things I found in your records that want a decision or a date."),
                                 t.danger, first, {}, parent);
    }
    return new OverviewPanel(state, QStringLiteral("All clear"),
                             QStringLiteral("Nothing is waiting on you. Tap an area to see what it holds."), t.success,
                             {}, {}, parent);
}

// ---- CompactHero

CompactHero::CompactHero(const Summary& summary, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("compactHero"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* avatar = new UserAvatar(26, this);
    avatar->set(summary.avatar, summary.name.left(1).toUpper());
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new ToneLabel(QStringLiteral("Your life, 360\u00b0"), &LumaqTokens::text, 17, QFont::Bold, this));
    auto* pills = new QWidget(this);
    auto* flow = new FlowLayout(pills, 6, 4);
    addSummaryPills(pills, flow, summary);
    column->addWidget(pills);
    row->addLayout(column, 1);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void CompactHero::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.topRight());
    fill.setColorAt(0, blendOver(withAlpha(t.accent, 0.22), t.surface));
    fill.setColorAt(1, blendOver(withAlpha(QColor(0xFF06B6D4), 0.1), t.surface));
    p.setBrush(fill);
    p.setPen(QPen(withAlpha(t.accent, 0.35), 1));
    p.drawRoundedRect(r, ThemeMetrics::cardRadius, ThemeMetrics::cardRadius);
}

// ---- CompactArea

namespace {

// The area's colour dot in front of its title.
class AreaDot : public QWidget {
public:
    AreaDot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

}  // namespace

CompactArea::CompactArea(AppState& state, const Area& area, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("compactArea"));
    setAccessibleName(area.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new AreaDot(area.color, this), 0, Qt::AlignVCenter);
    auto* title = new ElidedLabel(area.icon + QStringLiteral("  ") + area.title, 1, &LumaqTokens::text, 14,
                                  QFont::DemiBold, this);
    header->addWidget(title, 1);
    m_status = new ToneLabel(areaStatus(area), areaStatusTone(area), 11.5, QFont::Medium, this);
    header->addWidget(m_status);
    column->addLayout(header);
    auto* cardsBox = new QWidget(this);
    m_grid = new TileGrid(cardsBox, compactColumns, 8, 8);
    for (const Section& section : area.sections)
        m_grid->addWidget(new SectionCard(state, Card::of(section, area.color), cardsBox));
    column->addWidget(cardsBox);
}

}  // namespace davi
