#pragma once
// A small painted chart (bars, lines, a ring-shaped pie) shared by the chat's chart card and the
// dashboards. Painting never divides by zero: empty data, one value, equal values, all-negative
// values and areas narrower than the axis gutter all draw inside the plot or draw nothing.

#include "widgets/theme/lumaq_tokens.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <vector>

class QPainter;

struct ChartSeries {
    QString name;
    std::vector<double> values;
};

struct ChartData {
    enum class Type { Bar, Line, Pie };
    Type type = Type::Bar;
    QStringList labels;
    std::vector<ChartSeries> series;
    QString unit;  // written in front of every axis number and pie legend value
};

namespace Charts {

inline constexpr double plotLeft = 44;
inline constexpr double plotRight = 8;
inline constexpr double plotTop = 8;
inline constexpr double plotBottom = 26;

// "999", "1.0k", "1.5L", "2.5Cr", "-15.0k", "2.3" for 2.25 (halves away from zero).
QString shortNumber(double x);
// The unit and the value: a whole value without decimals, any other with one decimal.
QString formatValue(double value, const QString& unit);
// A value rounded to one decimal, halves away from zero.
double roundOne(double x);

// The eight series colours: accent, success, warning and danger, then four fixed ones.
std::array<QColor, 8> palette(const LumaqTokens& t);
QColor seriesColor(const LumaqTokens& t, int index);

struct Scale {
    double bottom = 0;
    double top = 1;
    double span() const { return top - bottom; }
};
// Largest and smallest of every value (the bottom never above 0); top = bottom + 1 when equal.
Scale scaleFor(const ChartData& data);
// Number of categories: the labels, else the first series' values.
int categoryCount(const ChartData& data);
// Every how many categories a label is written: ceil(n / 8) kept in 1..100.
int labelStep(int n);

// The top of a value axis: 100 for nothing above 0, else the first of b, 2b, 2.5b, 5b and 10b
// (b the largest power of ten not above x, at least 1) that is not below x.
double niceMax(double x);

// The hover bubble of the charts: the text colour behind centred 12-pixel semi-bold text in the
// surface colour, radius 4, padding 16 across and 8 down, text at most 120 wide (longer text
// wraps), its bottom 16 above `anchor`, moved to stay inside `bounds`.
QRectF bubbleRect(const QRectF& bounds, const QPointF& anchor, const QString& text);
void paintBubble(QPainter& p, const QRectF& bounds, const QPointF& anchor, const QString& text, const LumaqTokens& t);

struct Style {
    std::array<QColor, 8> palette;
    QColor axisText;
    QColor grid;
    static Style fromTokens(const LumaqTokens& t);
};

// The points of a line that fall in one pixel column of the plot (column c spans x0 + c to
// x0 + c + 1): the first and last value in order, and the smallest and largest between them.
struct ColumnSpan {
    int column = 0;
    double first = 0, low = 0, high = 0, last = 0;
};
// The first `count` values of a line whose points sit `slot` apart (point j at (j + 0.5) * slot),
// one span per column that holds a point, left to right. Values are tamed as they are drawn.
std::vector<ColumnSpan> columnSpans(const std::vector<double>& values, int count, double slot);

// What a line chart keeps from one paint to the next: its series reduced to pixel columns for
// one plot width, made again only when that width changes.
struct LineReduction {
    double plotWidth = -1;
    std::vector<std::vector<ColumnSpan>> series;
};

// Paints the chart into `area` (its top-left is the chart's origin). A line whose points sit
// closer than kDenseSlot pixels is drawn from its column spans: the stroke through a column
// covers its lowest to its highest value, so one plain box per column draws it, peaks and troughs
// kept, and each point's dot is stamped from one drawn dot. Stroking the whole polyline instead
// held the window for a tenth of a second at 2,000 values. `reduction` (optional) keeps the spans
// between paints.
inline constexpr double kDenseSlot = 2;
void paint(QPainter& p, const QRectF& area, const ChartData& data, const Style& style,
           LineReduction* reduction = nullptr);

}  // namespace Charts

// The chart as a widget of fixed height, repainting on theme changes.
class ChartWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChartWidget(ChartData data, int height, QWidget* parent = nullptr);
    const ChartData& data() const { return m_data; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartData m_data;
    int m_height;
    Charts::LineReduction m_reduction;
};
