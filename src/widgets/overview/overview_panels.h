#pragma once
// The ordinary widgets of the life overview: the card of one dashboard, the panel under the orbit
// (what needs the user, one area's dashboards, or all clear), and the compact layout's header card
// and area blocks. They show copies of the records and never change them; a card's tap asks the
// state for the dashboard page.

#include "widgets/common/clickable_row.h"
#include "widgets/overview/life_areas.h"

#include <QWidget>

#include <functional>

class AppState;
class Chip;
class ElidedLabel;
class QHBoxLayout;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class TileGrid;
class ToneLabel;

namespace davi {

// Asks for the dashboard page of a category above the conversation (not waited for).
void openDashboard(AppState& state, const QString& category);

// Paints an emoji (or any short text) centred in `box` at a pixel size.
void paintEmoji(QPainter& p, const QRectF& box, const QString& emoji, qreal pixelSize, qreal opacity = 1);

// The counters: "N need you" (only when N > 0) and "lit of total active".
void addSummaryPills(QWidget* row, QLayout* layout, const Summary& summary);
Chip* makePill(const QString& text, ColorRole tone);

// One dashboard as a card: its icon on a tinted disc, title, counter pill and line. A tap opens
// the dashboard; hovering lifts it a little.
class SectionCard : public ClickableSurface {
    Q_OBJECT
public:
    SectionCard(AppState& state, Card card, QWidget* parent = nullptr);
    const Card& card() const { return m_card; }
    // The same dashboard after the data changed: shown anew in place, keeping the pointer's hover.
    void setCard(Card card);
    // The pill shown at the title's end, or null.
    Chip* pill() const { return m_pill; }
    bool hovered() const { return m_hovered; }
    qreal lift() const { return m_lift; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void applyLift(qreal lift);
    QRectF cardRect() const;

    Card m_card;
    ElidedLabel* m_title;
    ElidedLabel* m_line;
    QHBoxLayout* m_titleRow;
    Chip* m_pill = nullptr;
    bool m_hovered = false;
    qreal m_lift = 0;  // 0 … 1 of the hover lift
    QVariantAnimation* m_liftAnimation;
};

// Shows `cards` in `grid` (over `box`), in order. The card already at a place is kept when it shows
// the same dashboard, so the one under the pointer keeps its hover across a reload; the others
// are made anew or go.
void showCards(AppState& state, QWidget* box, TileGrid* grid, const std::vector<Card>& cards);
// The cards of a grid, in order.
QList<SectionCard*> cardsOf(const TileGrid* grid);

// What the panel under the orbit shows. `onClose` adds the "Back to what needs you" button.
struct PanelContent {
    QString title;
    QString subtitle;
    QColor color;
    std::vector<Card> cards;
    std::function<void()> onClose;
};

// Which panel the orbit shows: the selected area's, else "Needs you", else "All clear".
PanelContent panelContent(const Records& records, const QString& selected, std::function<void()> clearSelection);

// The panel under the orbit. It is kept across redraws and shown anew with each content.
class OverviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit OverviewPanel(AppState& state, QWidget* parent = nullptr);
    void setContent(PanelContent content);
    QString title() const;
    QString subtitle() const;
    QColor color() const { return m_color; }
    // The close button while the panel has one, else null.
    QToolButton* closeButton() const;
    QList<SectionCard*> cards() const;
    TileGrid* grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& m_state;
    QColor m_color;
    ToneLabel* m_title;
    ToneLabel* m_subtitle;
    QToolButton* m_close;
    std::function<void()> m_onClose;
    QWidget* m_cardsBox;
    TileGrid* m_grid;
    QWidget* m_bar;
};

OverviewPanel* makePanel(AppState& state, const Records& records, const QString& selected,
                         std::function<void()> clearSelection, QWidget* parent = nullptr);

// The compact layout's header: the avatar, "Your life, 360°" and the counters.
class CompactHero : public QWidget {
    Q_OBJECT
public:
    explicit CompactHero(const Summary& summary, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class AreaDot;

// One area in the compact layout: its dot, icon and title, its status, and its dashboards' cards.
class CompactArea : public QWidget {
    Q_OBJECT
public:
    CompactArea(AppState& state, const Area& area, QWidget* parent = nullptr);
    QString areaId() const { return m_id; }
    // The same area after the data changed: shown anew in place, its cards kept where they stay.
    void setArea(const Area& area);
    ToneLabel* status() const { return m_status; }
    TileGrid* grid() const { return m_grid; }

private:
    AppState& m_state;
    QString m_id;
    AreaDot* m_dot;
    ElidedLabel* m_title;
    ToneLabel* m_status;
    QWidget* m_cardsBox;
    TileGrid* m_grid;
};

// The compact layout: the header card and one block per area. Kept across redraws: a block that
// shows the same area in the same place stays, with its cards.
class CompactOverview : public QWidget {
    Q_OBJECT
public:
    CompactOverview(AppState& state, QWidget* parent = nullptr);
    void setRecords(const Records& records);
    QList<CompactArea*> areas() const;

private:
    AppState& m_state;
    QVBoxLayout* m_column;
    QVBoxLayout* m_areaColumn;
    CompactHero* m_hero = nullptr;
};

// The status line of an area: "N need you" in danger, else "lit/n active" in the subtle colour.
QString areaStatus(const Area& area);
ColorRole areaStatusTone(const Area& area);

}  // namespace davi
