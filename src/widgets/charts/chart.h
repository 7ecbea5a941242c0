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

struct Style {
    std::array<QColor, 8> palette;
    QColor axisText;
    QColor grid;
    static Style fromTokens(const LumaqTokens& t);
};

// Paints the chart into `area` (its top-left is the chart's origin).
void paint(QPainter& p, const QRectF& area, const ChartData& data, const Style& style);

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
};
