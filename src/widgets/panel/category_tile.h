#pragma once
// One category of the left panel. Closed it is one row (icon, title, chips, count, chevron);
// open it shows the category's dashboard, its connectors with their state and menu, its topics
// and "TRY" prompts (each sends a prepared text to the chat), the link to more apps and, for
// goals, the schedule of work items. The panel decides which tile is open and feeds each tile
// its inputs; a tile redraws only what those inputs changed.

#include "models/records.h"
#include "widgets/common/clickable_row.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QImage>
#include <QPushButton>
#include <QFont>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <boost/json.hpp>
#include <functional>
#include <optional>

class AppState;
class QLabel;
class QMenu;
class QVBoxLayout;
class LeftPanel;

// A small rounded status label.
class PanelChip : public QWidget {
    Q_OBJECT
public:
    PanelChip(const QString& label, const QColor& color, bool checkIcon = false, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // White text on the full colour (a count badge) instead of the colour on its tint.
    void setSolid(bool solid)
    {
        m_solid = solid;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
    bool m_check;
    bool m_solid = false;
};

// A row the user taps: painted background (hover, highlight), a click signal.
class PanelRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit PanelRow(QWidget* parent = nullptr);
    void setBackground(const QColor& color)
    {
        m_background = color;
        update();
    }
    void setHoverBackground(const QColor& color)
    {
        m_hoverBackground = color;
        update();
    }
    void setRadius(int radius) { m_radius = radius; }
    void setLeftBar(const QColor& color)
    {
        m_leftBar = color;
        update();
    }
    bool hovered() const { return m_hover; }
    // The background shown now: a change of background moves there over a short while.
    QColor shownBackground() const { return m_fade.current(); }
    QSize sizeHint() const override;

signals:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_background = Qt::transparent;
    QColor m_hoverBackground = Qt::transparent;
    QColor m_leftBar = Qt::transparent;
    int m_radius = 10;
    bool m_hover = false;
    BackgroundFade m_fade{this};
};

// A painted row of an open tile: a leading glyph or icon, one line of text, an optional chip and
// a trailing icon. One widget per row keeps opening a tile cheap.
class PaintedRow : public PanelRow {
    Q_OBJECT
public:
    struct Look {
        QString glyph;              // a short text such as an emoji, or
        std::optional<int> icon;    // an Icon
        bool iconInSquare = false;  // the icon in a 24 by 24 rounded square
        QColor iconColor, squareFill;
        QString text;
        QColor textColor;
        QFont::Weight weight = QFont::Normal;
        QString chip;  // a count badge before the trailing icon
        QColor chipColor;
        std::optional<int> trailingIcon;
        QColor trailingColor;
        bool trailingOnHover = false;  // the trailing icon shows only under the pointer
        int height = 30;
    };
    explicit PaintedRow(Look look, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override { return {120, m_look.height}; }
    QSize minimumSizeHint() const override { return {60, m_look.height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// A chip the user can tap.
class TapChip : public PanelChip {
    Q_OBJECT
public:
    using PanelChip::PanelChip;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The closed tile's row: icon, title, status chips, count badge and chevron, painted.
class TileHeader : public PanelRow {
    Q_OBJECT
public:
    struct Look {
        QString icon, title, count;
        bool soon = false, admin = false, strong = false, expanded = false;
        bool operator==(const Look&) const = default;
    };
    using PanelRow::PanelRow;
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override { return {120, 36}; }
    QSize minimumSizeHint() const override { return {60, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// Draws a chip (the PanelChip look) into a box.
void paintChip(QPainter& p, const QRect& box, const QString& label, const QColor& color, bool check, bool solid);

// A connector of a category: logo, name and the control its state calls for, painted as one
// widget (only the "Connect" button is a child).
class ConnectorRow : public QWidget {
    Q_OBJECT
public:
    ConnectorRow(AppState& state, const ConnectorInfo& connector, QWidget* parent = nullptr);
    const ConnectorInfo& connector() const { return m_connector; }
    // The trailing control's text ("Built in", "Coming soon", "Connected", "2 accounts",
    // "Awaiting approval" or "Connect").
    QString stateText() const;
    // The account menu of a connected connector: (label, value) in order.
    std::vector<std::pair<QString, QString>> menuEntries() const;
    // Acts on a menu value: "add", "off" or "off:<account id>".
    void choose(const QString& value);
    // The menu last opened by the connected chip (tests read and trigger it).
    QMenu* menu() const { return m_menu; }
    // Taps the trailing control as the user would.
    void activate();
    // Everything of the connector the row shows, as one text.
    static QString fingerprintOf(const ConnectorInfo& connector);
    const QString& fingerprint() const { return m_fingerprint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openMenu();
    bool chipTappable() const;
    QRect trailingRect() const;
    AppState& m_state;
    ConnectorInfo m_connector;
    QString m_fingerprint;
    QPushButton* m_button = nullptr;
    QImage m_logo;
    QPointer<QMenu> m_menu;
};

class CategoryTile : public QWidget {
    Q_OBJECT
public:
    // What the panel hands a tile; revisions tell the tile whether the lists it reads changed.
    struct Inputs {
        bool active = false;
        std::optional<QString> activeTopic;
        bool expanded = false;
        QString query;
        quint64 categoriesRevision = 0;
        quint64 dashboardsRevision = 0;
        quint64 workRevision = 0;
        bool operator==(const Inputs&) const = default;
    };

    CategoryTile(AppState& state, LeftPanel* panel, QString tileKey, QWidget* parent = nullptr);

    // Takes the category and the inputs; redraws the header and (when open) the body only when
    // something they show changed.
    void setInputs(const CategoryInfo& category, const Inputs& inputs);

    QString tileKey() const { return m_key; }
    const CategoryInfo& category() const { return m_category; }
    bool expanded() const { return m_inputs.expanded; }
    // The header's count badge text ("3 on", "2 active"), empty when none.
    QString countText() const;
    QAbstractButton* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    // How many times the body was built (benchmarks and tests).
    int bodyBuilds() const { return m_bodyBuilds; }

    // The count shown in the badge: work items for goals, else connected apps that are not built in.
    static int countFor(const CategoryInfo& category, int workCount);
    // Everything of a category the tile shows, as one text; equal texts draw the same.
    static QString fingerprint(const CategoryInfo& category);

signals:
    void toggled(const QString& tileKey);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void updateHeader();
    void buildBody();
    void addDashboardRow(const boost::json::object& dashboard);
    void addWorkList();
    void addLinkRow(const QString& text, int iconKind, std::function<void()> onTap);
    PaintedRow* addRow(const QString& name, PaintedRow::Look look, std::function<void()> onTap);
    void sendPrompt(const QString& text);

    AppState& m_state;
    LeftPanel* m_panel;
    QString m_key;
    CategoryInfo m_category;
    Inputs m_inputs;
    bool m_hasInputs = false;

    TileHeader* m_header;
    QString m_fingerprint;
    std::optional<boost::json::object> m_dashboard;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    int m_bodyBuilds = 0;
};
