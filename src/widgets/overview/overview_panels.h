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
class QToolButton;
class QVariantAnimation;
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
    Chip* m_pill = nullptr;
    bool m_hovered = false;
    qreal m_lift = 0;  // 0 … 1 of the hover lift
    QVariantAnimation* m_liftAnimation;
};

// The panel under the orbit.
class OverviewPanel : public QWidget {
    Q_OBJECT
public:
    // `onClose` adds the "Back to what needs you" button.
    OverviewPanel(AppState& state, const QString& title, const QString& subtitle, const QColor& color,
                  const std::vector<Card>& cards, std::function<void()> onClose, QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;
    QColor color() const { return m_color; }
    QToolButton* closeButton() const { return m_close; }
    QList<SectionCard*> cards() const;
    TileGrid* grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    ToneLabel* m_title;
    ToneLabel* m_subtitle;
    QToolButton* m_close = nullptr;
    TileGrid* m_grid;
    QWidget* m_bar;
};

// Which panel the orbit shows: the selected area's, else "Needs you", else "All clear".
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

// One area in the compact layout: its dot, icon and title, its status, and its dashboards' cards.
class CompactArea : public QWidget {
    Q_OBJECT
public:
    CompactArea(AppState& state, const Area& area, QWidget* parent = nullptr);
    ToneLabel* status() const { return m_status; }
    TileGrid* grid() const { return m_grid; }

private:
    ToneLabel* m_status;
    TileGrid* m_grid;
};

// The status line of an area: "N need you" in danger, else "lit/n active" in the subtle colour.
QString areaStatus(const Area& area);
ColorRole areaStatusTone(const Area& area);

}  // namespace davi
