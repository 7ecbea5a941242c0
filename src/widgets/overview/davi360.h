#pragma once
// The life overview ("Your life, 360°") that the empty conversation shows once dashboards have
// loaded: the orbit of life areas with the panel under it, or, on a narrow column or with fewer
// than three areas, the compact layout. It sends nothing: every redraw derives its records from
// what AppState holds. It keeps the selected area and what the pointer is over; a tap on a
// satellite or a card asks the state to open that dashboard.
//
// The loop animation runs only while the orbit is shown: hidden, or in the compact layout, the
// overview takes no time at all.

#include "widgets/overview/life_areas.h"
#include "widgets/overview/orbit_view.h"
#include "widgets/overview/overview_panels.h"

#include <QPointer>
#include <QWidget>

class AppState;
class QVariantAnimation;
class QVBoxLayout;

class Davi360 : public QWidget {
    Q_OBJECT
public:
    explicit Davi360(AppState& state, QWidget* parent = nullptr);
    ~Davi360() override;

    bool compact() const { return m_compact; }
    QString selectedArea() const { return m_selected; }
    davi::HoverKey hovered() const { return m_hovered; }
    davi::OrbitView* orbit() const { return m_orbit; }
    davi::OverviewPanel* panel() const { return m_panel; }
    // The animation clocks: the entrance exists once the orbit was first laid out.
    QVariantAnimation* loopClock() const { return m_loop; }
    QVariantAnimation* introClock() const { return m_intro; }
    bool animating() const;

    // Selection and hover as the hubs, satellites and the panel change them.
    void tapHub(const QString& areaId);
    void clearSelection();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    // Not settled: called from within a layout pass (a resize), so the work waits for the next turn.
    void relayoutIfNeeded(bool settled = false);
    void showPanel(const davi::Records& records);
    void centreOrbit();
    void setHovered(davi::HoverKey key);
    void updateLoop();
    int windowHeight() const;
    // The size of what holds the overview from outside: the scroll area it stands in (whose
    // viewport, and with it the overview, narrows while its scroll bar shows), else the window.
    QSize holderSize() const;

    AppState& m_state;
    QVBoxLayout* m_column;
    QPointer<davi::OrbitView> m_orbit;
    QPointer<davi::OverviewPanel> m_panel;
    // Both layouts are kept once made, the one not in use hidden: what stays in place across a
    // redraw or a switch of layout keeps its state (the hover of the item under the pointer).
    davi::CompactOverview* m_compactBox = nullptr;
    QWidget* m_orbitBox = nullptr;
    QVariantAnimation* m_loop;
    QVariantAnimation* m_intro = nullptr;
    bool m_compact = true;
    bool m_built = false;
    bool m_introPlayed = false;
    bool m_themeRedrawQueued = false;
    bool m_relayoutQueued = false;
    QSize m_builtFor;  // the column width and window height the layout was made for
    QSize m_builtBefore;  // the size of the build before the present one
    QSize m_builtHolder;  // the holder's size at the present build
    QString m_selected;
    davi::HoverKey m_hovered;
    QPointer<QWidget> m_window;
};
