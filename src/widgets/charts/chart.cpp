/*
 * Turns chart data into painted bars, lines or a ring, and supplies the number texts, colours,
 * axis limits and hover bubble that go with them. Painting starts from the scale and the category
 * count, which fix one mapping from value to height and one slot width per category; grid, series
 * and category texts all use these. Values are tamed on the way in, so NaN and infinities cannot
 * reach the geometry. Dense lines take a separate path through per-column spans, which the widget
 * keeps between paints.
 */
#include "widgets/charts/chart.h"

#include "widgets/theme/theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <climits>
#include <functional>
#include <numbers>

namespace Charts {

namespace {
// Values beyond this are drawn at it, so that spans and positions stay finite.
constexpr double valueLimit = 1e300;

// NaN becomes 0 and an infinity becomes the limit with its sign kept. Two values at opposite
// limits are 2e300 apart, which a double still holds, so a span computed from tamed values cannot
// overflow.
double tame(double v)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? 0 : std::copysign(valueLimit, v);
    return std::clamp(v, -valueLimit, valueLimit);
}

QString oneDecimal(double x)
{
    const QString s = QString::number(roundOne(x), 'f', 1);
    // A small negative such as -0.04 rounds to negative zero, which would print with a minus sign.
    return s == QLatin1String("-0.0") ? QStringLiteral("0.0") : s;
}

bool isWhole(double x)
{
    // Infinity equals its own truncation, so the finite check is what keeps it from counting as
    // whole.
    return std::isfinite(x) && x == std::trunc(x);
}

QString wholeText(double x)
{
    // Below this bound the cast to a 64-bit integer is in range and exact; larger values are
    // printed from the double, as the cast could overflow.
    if (std::fabs(x) < 1e15)
        return QString::number(qint64(x));
    return QString::number(x, 'f', 0);
}
}  // namespace

double roundOne(double x)
{
    return std::round(x * 10) / 10;  // std::round takes halves away from zero
}

// The size is tested on the absolute value, so negatives get the same suffixes: -15000 becomes
// -15.0k. Only values under 1000 can appear without decimals, and a non-finite value gives an
// empty string.
QString shortNumber(double x)
{
    if (!std::isfinite(x))
        return {};
    const double a = std::fabs(x);
    if (a >= 10'000'000)
        return oneDecimal(x / 10'000'000) + QStringLiteral("Cr");
    if (a >= 100'000)
        return oneDecimal(x / 100'000) + QStringLiteral("L");
    if (a >= 1'000)
        return oneDecimal(x / 1'000) + QStringLiteral("k");
    return isWhole(x) ? wholeText(x) : oneDecimal(x);
}

QString formatValue(double value, const QString& unit)
{
    if (!std::isfinite(value))
        value = 0;
    return unit + (isWhole(value) ? wholeText(value) : oneDecimal(value));
}

std::array<QColor, 8> palette(const LumaqTokens& t)
{
    return {t.accent,
            t.success,
            t.warning,
            t.danger,
            QColor::fromRgba(0xFF0EA5E9),
            QColor::fromRgba(0xFFEC4899),
            QColor::fromRgba(0xFF14B8A6),
            QColor::fromRgba(0xFFF97316)};
}

QColor seriesColor(const LumaqTokens& t, int index)
{
    // Indexes past the eighth colour wrap round, so series 9 has the colour of series 1.
    return palette(t)[std::size_t(std::abs(index) % 8)];
}

Style Style::fromTokens(const LumaqTokens& t)
{
    return Style{Charts::palette(t), t.subtleText, t.border};
}

// The top is the true maximum even when it is negative: -5 and -3 give top -3 and bottom -5, so
// zero then lies above the plot. No values at all give 0 to 1.
Scale scaleFor(const ChartData& data)
{
    bool any = false;
    double top = 0;
    double bottom = 0;
    for (const auto& s : data.series)
        for (double raw : s.values) {
            const double v = tame(raw);
            // The first value replaces the starting 0 rather than being compared with it;
            // otherwise an all-negative chart would get a top of 0.
            top = any ? std::max(top, v) : v;
            bottom = any ? std::min(bottom, v) : v;
            any = true;
        }
    Scale scale;
    scale.top = any ? top : 1;
    scale.bottom = any ? std::min(bottom, 0.0) : 0;
    // Keeps the span above zero for the later division: values that are all 0 give 0 to 1, and a
    // lone -3 gives -3 to -2.
    if (scale.top == scale.bottom)
        scale.top = scale.bottom + 1;
    return scale;
}

int categoryCount(const ChartData& data)
{
    if (!data.labels.isEmpty())
        return int(data.labels.size());
    return data.series.empty() ? 0 : int(data.series.front().values.size());
}

// For 30, b grows to 10 and the candidates 10, 20 and 25 are too small, so the result is 50. For 7
// even 5 is too small and 10 is returned. Since b starts at 1, anything between 0 and 1 gives 1.
double niceMax(double x)
{
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(x > 0))
        return 100;
    // Must come before the loop, which would never end for infinity.
    if (!std::isfinite(x))
        return valueLimit;
    double b = 1;
    while (b * 10 <= x)
        b *= 10;
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * b >= x)
            return m * b;
    return 10 * b;
}

namespace {
constexpr double kBubblePadX = 16;
constexpr double kBubblePadY = 8;
constexpr double kBubbleGap = 16;
constexpr double kBubbleTextMax = 120;

QFont bubbleFont()
{
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Measures with the font that paintBubble draws with; the two must match or the text would not fit
// its bubble. The height of 10000 only leaves room for wrapped lines.
QRectF bubbleTextRect(const QString& text)
{
    const QFontMetricsF fm(bubbleFont());
    return fm.boundingRect(QRectF(0, 0, kBubbleTextMax, 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
}
}  // namespace

QRectF bubbleRect(const QRectF& bounds, const QPointF& anchor, const QString& text)
{
    const QRectF content = bubbleTextRect(text);
    const double w = std::min(content.width(), kBubbleTextMax) + 2 * kBubblePadX;
    const double h = content.height() + 2 * kBubblePadY;
    // Centred over the anchor with its bottom edge one gap above it, before being moved inside the
    // bounds.
    QRectF r(anchor.x() - w / 2, anchor.y() - kBubbleGap - h, w, h);
    // Inside the chart on both axes; a bubble larger than the chart keeps its top-left corner in.
    r.moveLeft(std::max(bounds.left(), std::min(r.left(), bounds.right() - w)));
    // The inner min pulls the bubble back from the far edge and the outer max is applied last, so
    // the near edge wins when both cannot be met.
    r.moveTop(std::max(bounds.top(), std::min(r.top(), bounds.bottom() - h)));
    return r;
}

void paintBubble(QPainter& p, const QRectF& bounds, const QPointF& anchor, const QString& text, const LumaqTokens& t)
{
    const QRectF r = bubbleRect(bounds, anchor, text);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.text);
    p.drawRoundedRect(r, 4, 4);
    p.setFont(bubbleFont());
    p.setPen(t.surface);
    p.drawText(r.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY), Qt::AlignCenter | Qt::TextWordWrap,
               text);
    p.restore();
}

int labelStep(int n)
{
    // Integer form of rounding n / 8 up: 30 categories give 37 / 8 = 4, so every fourth label is
    // written. The lower clamp matters because the label loop advances by this step and would not
    // move with 0.
    const int d = (n + 7) / 8;
    return std::clamp(d, 1, 100);
}

namespace {

QFont axisFont()
{
    QFont f;
    f.setPixelSize(10);
    return f;
}

// Draws only the first series, as a ring of slices clockwise from the top. Values 1 and 3 sweep
// -90 and -270 degrees, so the first slice ends at three o'clock. Nothing is drawn when no value
// is positive or the area leaves no radius.
void paintPie(QPainter& p, const QRectF& area, const ChartData& data, const Style& style)
{
    if (data.series.empty())
        return;
    const auto& values = data.series.front().values;
    // A negative slice has no meaning on a pie; it is drawn as nothing.
    double sum = 0;
    for (double v : values)
        sum += std::max(0.0, tame(v));
    if (!(sum > 0) || !std::isfinite(sum))
        return;
    const double r = std::min(area.width(), area.height()) / 2 - 6;
    if (r <= 0)
        return;
    const QPointF c = area.center();
    const QRectF outer(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const double ri = 0.55 * r;
    const QRectF inner(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri);
    // Qt angles run counter-clockwise from three o'clock in degrees; twelve o'clock is 90 and a
    // clockwise sweep is negative.
    double start = 90;
    p.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = std::max(0.0, tame(values[i]));
        const double sweep = -v / sum * 360.0;
        if (sweep != 0) {
            // The wedge without the disc in the middle: along the outer arc, back along the
            // inner one. Nothing is painted over the hole, so what lies below shows through.
            QPainterPath segment;
            segment.arcMoveTo(outer, start);
            segment.arcTo(outer, start, sweep);
            // Starts where the outer arc ended and sweeps the opposite way; arcTo joins the two
            // arcs with a straight edge, and closing the path adds the other one.
            segment.arcTo(inner, start + sweep, -sweep);
            segment.closeSubpath();
            p.setBrush(style.palette[i % 8]);
            p.drawPath(segment);
        }
        start += sweep;
    }
}

// One series dot (radius 3.5, antialiased) drawn once, to be stamped at every point of a dense
// line; its centre is the image's centre, on a pixel corner.
QImage dotImage(const QColor& color, qreal dpr)
{
    // Eight logical pixels each way, scaled to device pixels and rounded up so a fractional ratio
    // does not cut the dot.
    const int side = int(std::ceil(8 * dpr));
    QImage dot(side, side, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setDevicePixelRatio(dpr);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(4, 4), 3.5, 3.5);
    return dot;
}

// A line too dense for its points to be told apart. In each pixel column the stroke (2.5 wide)
// runs through every value from the lowest to the highest, and in from the last value of the
// column before: one box of whole pixels per column, filled plainly, draws it. Then each point's
// dot is stamped from one drawn dot, once per pixel it lands on. Both cost a few plain fills and
// copies per column or point, where stroking the polyline through them costs a hundred times more.
void paintDenseLine(QPainter& p, const std::vector<ColumnSpan>& spans, const std::vector<double>& values, int count,
                    double x0, double slot, const std::function<double(double)>& yOf, const QColor& color)
{
    constexpr double halfStroke = 1.25;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const ColumnSpan& c = spans[k];
        double low = c.low, high = c.high;
        if (k > 0) {
            // Widening the box to the previous column's last value joins neighbouring columns;
            // without it a jump between them would leave a vertical gap in the line.
            low = std::min(low, spans[k - 1].last);
            high = std::max(high, spans[k - 1].last);
        }
        const double x = x0 + c.column + 0.5;
        // Larger values have smaller y, so the high value gives the top edge. With x0 at 44,
        // column 10 is centred on 54.5 and its box covers pixels 53 to 55; the -1 on the other
        // corner is there because QRect includes its bottom-right pixel.
        const QPoint topLeft(int(std::floor(x - halfStroke)), int(std::floor(yOf(high) - halfStroke)));
        const QPoint bottomRight(int(std::ceil(x + halfStroke)) - 1, int(std::ceil(yOf(low) + halfStroke)) - 1);
        p.fillRect(QRect(topLeft, bottomRight), color);
    }
    const QImage dot = dotImage(color, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // A starting position no real point takes, so the first dot is not skipped.
    QPoint last(INT_MIN, INT_MIN);
    for (int j = 0; j < std::min<int>(count, int(values.size())); ++j) {
        const QPoint at(int(std::lround(x0 + (j + 0.5) * slot)), int(std::lround(yOf(values[std::size_t(j)]))));
        // Compares with the previous dot only, which is enough to drop runs of points that round
        // to the same pixel.
        if (at == last)
            continue;
        last = at;
        p.drawImage(at - QPoint(4, 4), dot);
    }
    p.restore();
}

}  // namespace

std::vector<ColumnSpan> columnSpans(const std::vector<double>& values, int count, double slot)
{
    std::vector<ColumnSpan> spans;
    count = std::min<int>(count, int(values.size()));
    for (int j = 0; j < count; ++j) {
        const double v = tame(values[std::size_t(j)]);
        // With a slot of 0.5, points 0 and 1 fall in column 0 and point 2 in column 1. Columns
        // never decrease as j grows, so checking the last span is enough to find an open one.
        // Columns without a point get no span.
        const int column = int(std::floor((j + 0.5) * slot));
        if (spans.empty() || spans.back().column != column) {
            spans.push_back({column, v, v, v, v});
            continue;
        }
        ColumnSpan& c = spans.back();
        c.low = std::min(c.low, v);
        c.high = std::max(c.high, v);
        c.last = v;
    }
    return spans;
}

// The painter's state is restored on every way out. An area too small for the gutters draws
// nothing, and a chart without categories stops after the grid and axis numbers.
void paint(QPainter& p, const QRectF& area, const ChartData& data, const Style& style, LineReduction* reduction)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (data.type == ChartData::Type::Pie) {
        paintPie(p, area, data, style);
        p.restore();
        return;
    }
    const double x0 = area.left() + plotLeft;
    const double x1 = area.right() - plotRight;
    const double W = x1 - x0;
    const double H = area.height() - plotTop - plotBottom;
    const double B = area.top() + area.height() - plotBottom;
    if (W <= 0 || H <= 0) {
        p.restore();
        return;
    }
    const Scale scale = scaleFor(data);
    const double span = scale.span();
    // Maps the scale's bottom to the baseline B and its top to H above it. With a scale of 0 to 10
    // and H of 100, a value of 4 lies 40 above B.
    auto yOf = [&](double v) {
        const double y = B - (tame(v) - scale.bottom) / span * H;
        return std::isfinite(y) ? y : B;
    };

    // Grid and axis numbers.
    const QFont font = axisFont();
    p.setFont(font);
    const QFontMetricsF fm(font);
    for (int i = 0; i <= 4; ++i) {
        const double y = B - H * i / 4;
        p.setPen(QPen(style.grid, 1));
        p.drawLine(QPointF(x0, y), QPointF(x1, y));
        const QString text = data.unit + shortNumber(scale.bottom + span * i / 4);
        const double w = fm.horizontalAdvance(text);
        p.setPen(style.axisText);
        p.drawText(QRectF(x0 - 6 - w, y - fm.height() / 2, w, fm.height()), Qt::AlignRight | Qt::AlignVCenter, text);
    }

    const int n = categoryCount(data);
    if (n == 0) {
        p.restore();
        return;
    }
    const double s = W / n;
    const QRectF plot(x0, area.top() + plotTop, W, H);

    p.save();
    p.setClipRect(plot.adjusted(-4, -4, 4, 0));  // dots at the edges may stick out a little
    if (data.type == ChartData::Type::Line) {
        LineReduction local;
        LineReduction& reduced = reduction ? *reduction : local;
        // Width is the only key, so a reduction kept between calls must belong to the same data;
        // new data needs a fresh one. The local fallback starts at -1, which differs from any
        // width that gets here, so it is always filled.
        if (s < kDenseSlot && reduced.plotWidth != W) {
            reduced.plotWidth = W;
            reduced.series.clear();
            // Empty series get an entry too, which keeps the spans at the same index as their
            // series below.
            for (const ChartSeries& series : data.series)
                reduced.series.push_back(columnSpans(series.values, n, s));
        }
        for (std::size_t i = 0; i < data.series.size(); ++i) {
            const auto& values = data.series[i].values;
            // Values beyond the category count are left out, and a shorter series simply ends
            // early.
            const int count = std::min<int>(int(values.size()), n);
            if (count == 0)
                continue;
            if (s < kDenseSlot) {
                paintDenseLine(p, reduced.series[i], values, count, x0, s, yOf, style.palette[i % 8]);
                continue;
            }
            QPolygonF points;
            points.reserve(count);
            for (int j = 0; j < count; ++j)
                points << QPointF(x0 + (j + 0.5) * s, yOf(values[std::size_t(j)]));
            const QColor color = style.palette[i % 8];
            p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(points);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            for (const QPointF& pt : points)
                p.drawEllipse(pt, 3.5, 3.5);
        }
    } else {
        // Clips bars exactly to the plot. When all values are negative the zero line lies above
        // it, and bars starting there are cut at the plot's top.
        p.setClipRect(plot);
        const double groups = double(std::max<std::size_t>(data.series.size(), 1));
        // The bars of a category share 70 percent of its slot, with 15 percent free on each side.
        // A slot of 100 with two series gives b = 35 and o = 15, so bars start at 15 and 50 and
        // are drawn 33 wide.
        const double b = 0.7 * s / groups;
        const double o = (s - 0.7 * s) / 2;
        // Each bar leaves a gap of 2 after it; a bar too thin for that keeps a hairline.
        const double drawn = b - 2 > 0 ? b - 2 : std::min(b, 0.5);
        const double zero = yOf(0);
        p.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < data.series.size(); ++i) {
            const auto& values = data.series[i].values;
            const int count = std::min<int>(int(values.size()), n);
            p.setBrush(style.palette[i % 8]);
            for (int j = 0; j < count; ++j) {
                const double left = x0 + j * s + o + double(i) * b;
                const double yv = yOf(values[std::size_t(j)]);
                const double topEdge = std::min(yv, zero);
                const double height = std::fabs(zero - yv);
                if (height <= 0)
                    continue;
                const QRectF bar(left, topEdge, drawn, height);
                // Never more than half the width or the full height, so thin or very low bars
                // still get a valid shape.
                const double radius = std::min({3.0, drawn / 2, height});
                // Rounded top corners, square bottom corners: a rounded rectangle with its lower
                // half covered by a square one.
                QPainterPath path;
                // The two shapes overlap, and the default odd-even rule would leave the overlap
                // unpainted.
                path.setFillRule(Qt::WindingFill);
                path.addRoundedRect(bar, radius, radius);
                if (height > radius)
                    path.addRect(QRectF(left, topEdge + radius, drawn, height - radius));
                p.drawPath(path);
            }
        }
    }
    p.restore();

    // Category texts under the plot.
    const int d = labelStep(n);
    p.setPen(style.axisText);
    // A 64-bit counter cannot overflow when the step is added near the largest int. Without
    // labels, the categories are numbered from 1.
    for (qint64 k = 0; k < n; k += d) {
        const QString text = k < data.labels.size() ? data.labels[k] : QString::number(k + 1);
        const double cx = x0 + (double(k) + 0.5) * s;
        const double w = fm.horizontalAdvance(text);
        p.drawText(QRectF(cx - w / 2, B + 6, w, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    p.restore();
}

}  // namespace Charts

ChartWidget::ChartWidget(ChartData data, int height, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)), m_height(height)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a theme manager the chart still works but does not repaint on theme changes. A plain
    // update is enough, since colours are read again at each paint.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize ChartWidget::sizeHint() const
{
    return {320, m_height};
}

// A zero minimum width lets a layout shrink the chart freely; painting copes with areas too narrow
// to hold a plot.
QSize ChartWidget::minimumSizeHint() const
{
    return {0, m_height};
}

void ChartWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Passing the member reduction lets repaints at an unchanged width reuse the column spans.
    // That holds because the widget's data is set only in the constructor.
    Charts::paint(p, QRectF(rect()), m_data, Charts::Style::fromTokens(tokens()), &m_reduction);
}
