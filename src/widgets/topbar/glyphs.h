#pragma once
// The line icons of the top bar, the rail, the pickers and the location views, drawn with
// QPainter in a 24-unit box so they scale to any size and take any colour.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

enum class Glyph {
    Menu, Bulb, Hub, Terminal, Chart, Share, Checklist, Bell, History, Gear, Head, Translate, ChevronDown,
    PinOutline, PinFilled, Target, Sparkle, Pen, Magnifier, Sidebar,
};

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
// A crisp icon at the screen's pixel ratio.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 20);

// The panel glyph: a rounded rectangle with a line a little left of its middle. Used by the
// panel's "Close sidebar" and the rail's "Open sidebar".
class SidebarIcon : public QWidget {
    Q_OBJECT
public:
    explicit SidebarIcon(qreal size = 20, QColor color = {}, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    static void paintSidebar(QPainter& painter, const QRectF& box, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    QColor m_color;
};
