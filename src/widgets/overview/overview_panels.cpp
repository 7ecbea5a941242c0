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
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/focus_visible.h"
#include "widgets/theme/theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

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
    pill->setCounterLook();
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
    setCursor(Qt::PointingHandCursor);
    setAction([this, &state] { openDashboard(state, m_card.id); });
    setFocusPolicy(Qt::TabFocus);
    setOwnFocusMark(this);  // the card is ringed where it is drawn, lifted or not

    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    // Room for the disc painted at the top left: as wide as the disc and its gap, and as tall as
    // the disc, so a card without a second line still holds it. No layout spacing follows a spacer.
    row->addItem(new QSpacerItem(kDisc + 12, kDisc, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(6);
    m_title = new ElidedLabel(QString(), 1, &LumaqTokens::text, 13.5, QFont::DemiBold, this);
    m_titleRow->addWidget(m_title, 1);
    column->addLayout(m_titleRow);
    m_line = new ElidedLabel(QString(), 2, &LumaqTokens::mutedText, 12, QFont::Normal, this);
    m_line->setLineHeight(1.35);
    column->addWidget(m_line);
    column->addStretch(1);
    row->addLayout(column, 1);

    m_liftAnimation = new QVariantAnimation(this);
    m_liftAnimation->setDuration(Timings::current().overviewHoverMs);
    connect(m_liftAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyLift(v.toReal()); });
    setCard(m_card);
    applyLift(0);
}

void SectionCard::setCard(Card card)
{
    m_card = std::move(card);
    setAccessibleName(m_card.title);
    setAccessibleDescription(m_card.line);
    m_title->setText(m_card.title);
    m_line->setText(m_card.line);
    delete m_pill;
    m_pill = nullptr;
    if (m_card.high > 0)
        m_pill = makePill(QString::number(m_card.high), &LumaqTokens::danger);
    else if (m_card.actions > 0)
        m_pill = makePill(QString::number(m_card.actions), &LumaqTokens::warning);
    if (m_pill) {
        m_pill->setParent(this);
        m_titleRow->addWidget(m_pill, 0, Qt::AlignVCenter);
        m_pill->show();
    }
    update();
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

    if (FocusVisible::shows(this)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.accent, 2));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    }
}

// ---- Cards in a grid

QList<SectionCard*> cardsOf(const TileGrid* grid)
{
    QList<SectionCard*> cards;
    for (int i = 0; i < grid->count(); ++i)
        if (auto* card = qobject_cast<SectionCard*>(grid->itemAt(i)->widget()))
            cards << card;
    return cards;
}

void showCards(AppState& state, QWidget* box, TileGrid* grid, const std::vector<Card>& cards)
{
    QList<SectionCard*> old = cardsOf(grid);
    while (QLayoutItem* item = grid->takeAt(0))
        delete item;
    for (size_t i = 0; i < cards.size(); ++i) {
        SectionCard* card = nullptr;
        if (qsizetype(i) < old.size() && old[qsizetype(i)]->card().id == cards[i].id) {
            card = std::exchange(old[qsizetype(i)], nullptr);
            card->setCard(cards[i]);
        } else {
            card = new SectionCard(state, cards[i], box);
        }
        grid->addWidget(card);
    }
    // Later, not now: a card's own tap may be what asked for the redraw.
    for (SectionCard* gone : old) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
}

// ---- OverviewPanel

OverviewPanel::OverviewPanel(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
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
    m_title = new ToneLabel(QString(), &LumaqTokens::text, 15, QFont::Bold, this);
    m_title->setObjectName(QStringLiteral("overviewPanelTitle"));
    header->addWidget(m_title, 1);
    m_close = new IconButton(Icon::Close, QStringLiteral("Back to what needs you"), &LumaqTokens::subtleText, 18, this);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // A copy: the call shows new content, which replaces the callback.
        if (auto onClose = m_onClose)
            onClose();
    });
    m_close->hide();
    header->addWidget(m_close);
    column->addLayout(header);
    m_subtitle = new ToneLabel(QString(), &LumaqTokens::mutedText, 12.5, QFont::Normal, this);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addSpacing(6);
    m_cardsBox = new QWidget(this);
    m_grid = new TileGrid(m_cardsBox, panelColumns, 10, 10);
    column->addWidget(m_cardsBox);
}

void OverviewPanel::setContent(PanelContent content)
{
    m_title->setText(content.title);
    m_subtitle->setText(content.subtitle);
    m_color = content.color;
    m_onClose = std::move(content.onClose);
    m_close->setVisible(bool(m_onClose));
    showCards(m_state, m_cardsBox, m_grid, content.cards);
    update();
}

QString OverviewPanel::title() const
{
    return m_title->text();
}

QString OverviewPanel::subtitle() const
{
    return m_subtitle->text();
}

QToolButton* OverviewPanel::closeButton() const
{
    return m_onClose ? m_close : nullptr;
}

QList<SectionCard*> OverviewPanel::cards() const
{
    return cardsOf(m_grid);
}

void OverviewPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(m_bar->geometry()), 2, 2);
}

PanelContent panelContent(const Records& records, const QString& selected, std::function<void()> clearSelection)
{
    if (const Area* area = selected.isEmpty() ? nullptr : records.area(selected)) {
        QString subtitle = QStringLiteral("%1 of %2 sections have records").arg(area->lit()).arg(area->count());
        if (area->high() >= 1)
            subtitle += QStringLiteral(" \u00b7 %1 need you").arg(area->high());
        std::vector<Card> cards;
        for (const Section& section : area->sections)
            cards.push_back(Card::of(section, area->color));
        return {area->icon + QStringLiteral("  ") + area->title, subtitle, area->color, std::move(cards),
                std::move(clearSelection)};
    }
    const LumaqTokens& t = tokens();
    if (!records.needs.empty()) {
        std::vector<Card> first(records.needs.begin(),
                                records.needs.begin() + std::min<size_t>(6, records.needs.size()));
        return {QStringLiteral("Needs you"),
                QStringLiteral("The things I found in your records that want a decision or a date."), t.danger,
                std::move(first), {}};
    }
    return {QStringLiteral("All clear"), QStringLiteral("Nothing is waiting on you. Tap an area to see what it holds."),
            t.success, {}, {}};
}

OverviewPanel* makePanel(AppState& state, const Records& records, const QString& selected,
                         std::function<void()> clearSelection, QWidget* parent)
{
    auto* panel = new OverviewPanel(state, parent);
    panel->setContent(panelContent(records, selected, std::move(clearSelection)));
    return panel;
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

// The area's colour dot in front of its title.
class AreaDot : public QWidget {
public:
    explicit AreaDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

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

CompactArea::CompactArea(AppState& state, const Area& area, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("compactArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_dot = new AreaDot(this);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_title = new ElidedLabel(QString(), 1, &LumaqTokens::text, 14, QFont::DemiBold, this);
    header->addWidget(m_title, 1);
    m_status = new ToneLabel(QString(), &LumaqTokens::subtleText, 11.5, QFont::Medium, this);
    header->addWidget(m_status);
    column->addLayout(header);
    m_cardsBox = new QWidget(this);
    m_grid = new TileGrid(m_cardsBox, compactColumns, 8, 8);
    column->addWidget(m_cardsBox);
    setArea(area);
}

void CompactArea::setArea(const Area& area)
{
    m_id = area.id;
    setAccessibleName(area.title);
    m_dot->setColor(area.color);
    m_title->setText(area.icon + QStringLiteral("  ") + area.title);
    m_status->setText(areaStatus(area));
    m_status->setRole(areaStatusTone(area));
    std::vector<Card> cards;
    for (const Section& section : area.sections)
        cards.push_back(Card::of(section, area.color));
    showCards(m_state, m_cardsBox, m_grid, cards);
}

// ---- CompactOverview

CompactOverview::CompactOverview(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_areaColumn = new QVBoxLayout;
    m_areaColumn->setContentsMargins(0, 16, 0, 0);
    m_areaColumn->setSpacing(0);
    m_column->addLayout(m_areaColumn);
}

QList<CompactArea*> CompactOverview::areas() const
{
    QList<CompactArea*> list;
    for (int i = 0; i < m_areaColumn->count(); ++i)
        if (auto* area = qobject_cast<CompactArea*>(m_areaColumn->itemAt(i)->widget()))
            list << area;
    return list;
}

void CompactOverview::setRecords(const Records& records)
{
    // The header has no state of its own: it is simply made again.
    auto* hero = new CompactHero(records.summary, this);
    if (m_hero) {
        delete m_column->replaceWidget(m_hero, hero);
        delete m_hero;
    } else {
        m_column->insertWidget(0, hero);
    }
    m_hero = hero;
    m_hero->show();

    QList<CompactArea*> old = areas();
    while (QLayoutItem* item = m_areaColumn->takeAt(0))
        delete item;
    for (size_t i = 0; i < records.areas.size(); ++i) {
        const Area& area = records.areas[i];
        CompactArea* block = nullptr;
        if (qsizetype(i) < old.size() && old[qsizetype(i)]->areaId() == area.id) {
            block = std::exchange(old[qsizetype(i)], nullptr);
            block->setArea(area);
        } else {
            block = new CompactArea(m_state, area, this);
        }
        m_areaColumn->addWidget(block);
        block->show();
    }
    for (CompactArea* gone : old) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
}

}  // namespace davi
