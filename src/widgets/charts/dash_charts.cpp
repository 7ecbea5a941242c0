/*
 * Paints the dashboard's spending lines, month bars, weekday columns, share donut and change pill.
 * The line chart, month bars and donut keep a copy of the last drawn state, a progress from 0 to 1
 * and an animation; their setData first freezes what is on screen as the new starting state, then
 * swaps the data and restarts the progress. The charts' hit tests and painting share the same
 * geometry functions, so what the pointer finds matches what is laid out. Pointer and current-part
 * changes feed the same highlight. The donut does not select by itself: it emits a request and
 * waits for setSelected.
 */
#include "widgets/charts/dash_charts.h"

#include "api/timings.h"
#include "widgets/charts/chart.h"
#include "widgets/dashboard/dash_format.h"
#include "widgets/theme/theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Gutters of the line and bar charts: money labels right-aligned 6 away from the plot in 46 on
// the left, day or month labels under it; a little room above and to the right so that the top
// label and the last day label are not cut.
constexpr double kLeftGutter = 46;
constexpr double kAxisLabelGap = 6;
constexpr double kTopRoom = 8;
constexpr double kRightRoom = 12;
constexpr double kLineBottom = 22;
constexpr double kBarBottom = 24;
constexpr double kTouchSlack = 10;  // how far from a line's point the pointer still touches it
constexpr double kBarSlack = 4;

QFont tickFont()
{
    return Tone::font(10.5);
}

// The grid of the line and bar charts: lines every quarter of the axis maximum, 1 wide in the
// border colour, with their money texts in the tick style; no vertical lines, no frame.
void paintValueGrid(QPainter& p, const QRectF& plot, double axisMax, const LumaqTokens& t)
{
    // The font stays set on the painter after the return, and the line chart measures and draws
    // its day numbers with it.
    const QFont font = tickFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    for (int i = 0; i <= 4; ++i) {
        // Counts up from the bottom, so i = 0 is the zero line. An axis maximum of 2000 gives
        // lines at 0, 500, 1000, 1500 and 2000.
        const double y = plot.bottom() - plot.height() * i / 4;
        p.setPen(QPen(t.border, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(t.subtleText);
        // The box is centred on its grid line and ends at 46 − 6 = 40, so the text lies half above
        // and half below the line. That is why the plot needs some room above it.
        const QRectF box(0, y - fm.height() / 2, plot.left() - kAxisLabelGap, fm.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, Dash::rupeesShort(axisMax * i / 4));
    }
}

// Gives the texts that paintValueGrid draws, from the bottom up. The two loops must keep the same
// steps, or the reported labels differ from the painted ones.
QStringList gridTexts(double axisMax)
{
    QStringList out;
    for (int i = 0; i <= 4; ++i)
        out << Dash::rupeesShort(axisMax * i / 4);
    return out;
}

// Skips NaN and infinities, which would otherwise spoil the axis, and starts at 0, so the peak is
// never negative: {NaN, 3, −2} gives 3 and empty lists give 0.
double peakOf(std::initializer_list<const std::vector<double>*> lists)
{
    double peak = 0;
    for (const auto* list : lists)
        for (double v : *list)
            if (std::isfinite(v))
                peak = std::max(peak, v);
    return peak;
}

double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0;
}

// A value on its way from `from` (when the old drawing had it) to `to`.
double between(const std::vector<double>& from, const std::vector<double>& to, std::size_t i, double t)
{
    // Entries are matched by index. One that has no earlier counterpart stands at its target from
    // the first frame; from 10 to 30 at t = 0.25 the result is 15. Non-finite values count as 0 at
    // both ends.
    const double target = finiteOr0(to[i]);
    if (i >= from.size() || t >= 1)
        return target;
    return finiteOr0(from[i]) + (target - finiteOr0(from[i])) * t;
}

// Runs `step` with the progress from 0 to 1 over `ms`, linearly; at once when ms is 0.
QVariantAnimation* restart(QVariantAnimation* animation, QWidget* owner, int ms, double& progress)
{
    // Stopping comes first, so that a running animation no longer writes to progress while it is
    // reset below.
    if (animation)
        animation->stop();
    // No animation is created here, so the returned pointer is still null if there was none
    // before. Callers store the result either way.
    if (ms <= 0) {
        progress = 1;
        owner->update();
        return animation;
    }
    if (!animation) {
        animation = new QVariantAnimation(owner);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::Linear);
        // The lambda keeps a reference to progress, which therefore has to live as long as the
        // owner; the callers pass a member of that same widget. With the owner as context the
        // connection ends with it. The connection is made once, on creation, so restarts do not
        // stack up further handlers.
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, &progress](const QVariant& v) {
            progress = v.toDouble();
            owner->update();
        });
    }
    animation->setDuration(ms);
    progress = 0;
    animation->start();
    return animation;
}

// A rectangle with rounded top corners and square bottom corners.
QPainterPath roundedTop(const QRectF& r, double radius)
{
    QPainterPath path;
    if (r.height() <= 0 || r.width() <= 0)
        return path;
    // Limits the radius to half the width, so that the two corners cannot overlap, and to the full
    // height, so that a curve cannot reach below the base. A bar 22 wide and 3 high asked for 4
    // gets 3.
    const double rad = std::min({radius, r.width() / 2, r.height()});
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rad);
    path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
    path.lineTo(r.right() - rad, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

}  // namespace

// ---- palette ------------------------------------------------------------------------------------

std::array<QColor, 8> dashPalette(Brightness brightness)
{
    // An index keeps its slot in both sets, so a slice or series keeps its place in the palette
    // when the brightness changes.
    static const std::array<QRgb, 8> light{0xFF2A78D6, 0xFFEB6834, 0xFF1BAF7A, 0xFFEDA100,
                                           0xFFE87BA4, 0xFF008300, 0xFF4A3AA7, 0xFFE34948};
    static const std::array<QRgb, 8> dark{0xFF3987E5, 0xFFD95926, 0xFF199E70, 0xFFC98500,
                                          0xFFD55181, 0xFF008300, 0xFF9085E9, 0xFFE66767};
    const auto& set = brightness == Brightness::Dark ? dark : light;
    std::array<QColor, 8> out;
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = QColor::fromRgba(set[i]);
    return out;
}

// Reads the brightness at the time of the call and hands out copies. Colours taken earlier do not
// follow a later theme change; the palette has to be fetched again for that. Without a theme
// manager the light set is used.
std::array<QColor, 8> dashPalette()
{
    const ThemeManager* theme = ThemeManager::instance();
    return dashPalette(theme ? theme->current().brightness : Brightness::Light);
}

// ---- JourneyLineChart ---------------------------------------------------------------------------

JourneyLineChart::JourneyLineChart(JourneyData data, int height, QWidget* parent)
    : PartWalk(parent), m_data(std::move(data)), m_height(height)
{
    // Without tracking, move events arrive only while a button is held, and hovering would not
    // show a tip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A blank chart gets height 0, so it takes no vertical room in its layout. Every change of
    // data or height has to apply the same rule again.
    setFixedHeight(isBlank() ? 0 : m_height);
    setAccessibleName(QStringLiteral("Spending this month against last month"));
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

// Days are required, but one of the two series is enough: a month with no spending list yet still
// shows the earlier one.
bool JourneyLineChart::isBlank() const
{
    return m_data.days.empty() || (m_data.thisMonth.empty() && m_data.lastMonth.empty());
}

void JourneyLineChart::setData(JourneyData data)
{
    // Equal data returns early, so refreshing with the same values neither restarts the animation
    // nor drops the tip on show.
    if (data == m_data)
        return;
    const JourneyData old = std::move(m_data);
    m_data = std::move(data);
    setFixedHeight(isBlank() ? 0 : m_height);
    // The touches hold values copied from the old data, and the current part is an index into the
    // old days, so both are dropped before the new data is shown.
    m_touched.clear();
    m_tip.clear();
    setCurrentPart(-1);
    startTransition(old);
}

void JourneyLineChart::setChartHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    setFixedHeight(isBlank() ? 0 : m_height);
}

// Must run before m_progress is reset, because it uses the old progress to work out what is on
// screen. If a value was halfway from 10 to 30 when new data came, the next run starts at 20 and
// the line does not jump.
void JourneyLineChart::startTransition(const JourneyData& from)
{
    // The drawing as it stands now is where the lines start from, also in mid-transition.
    JourneyData shown = from;
    if (m_progress < 1) {
        for (std::size_t i = 0; i < shown.thisMonth.size(); ++i)
            shown.thisMonth[i] = between(m_from.thisMonth, from.thisMonth, i, m_progress);
        for (std::size_t i = 0; i < shown.lastMonth.size(); ++i)
            shown.lastMonth[i] = between(m_from.lastMonth, from.lastMonth, i, m_progress);
    }
    m_from = std::move(shown);
    // Sets the progress back to 0, so m_from has to be complete by now.
    m_animation = restart(m_animation, this, Timings::current().dashChartMs, m_progress);
}

QRectF JourneyLineChart::plotRect() const
{
    // The clamps give an empty plot, not a negative one, when the widget is smaller than its
    // gutters; paintEvent then stops early. At a width of 400 the plot is 400 − 46 − 12 = 342
    // wide.
    return QRectF(kLeftGutter, kTopRoom, std::max(0.0, width() - kLeftGutter - kRightRoom),
                  std::max(0.0, height() - kTopRoom - kLineBottom));
}

// Goes by the new data and not by the values in transition, so the axis takes its final scale at
// once and only the lines move. The 8 percent on top leaves air above the highest point.
double JourneyLineChart::axisMax() const
{
    return Charts::niceMax(peakOf({&m_data.thisMonth, &m_data.lastMonth}) * 1.08);
}

QStringList JourneyLineChart::valueLabels() const
{
    return gridTexts(axisMax());
}

// Lists the multiples of the step from the first day on. For days 1 to 31 the step is 5 and the
// offset is 4, which gives 5, 10 … 30; a first day of 10 has offset 0 and is itself listed. When
// the last day is 20 or less the step is 2, so 1 to 9 gives 2, 4, 6, 8.
std::vector<int> JourneyLineChart::dayLabels() const
{
    std::vector<int> out;
    if (m_data.days.empty())
        return out;
    const int first = m_data.days.front();
    const int last = m_data.days.back();
    const int step = last > 20 ? 5 : 2;
    // Whole multiples of the step: 5, 10, 15 … reads as a calendar does.
    for (int d = first + ((step - first % step) % step + step) % step; d <= last; d += step)
        out.push_back(d);
    return out;
}

// Maps a day number, not an index, so missing days leave a proportional gap on the x axis. Between
// days 1 and 31, day 16 lies at 15 ÷ 30, the middle of the plot. Value 0 is on the bottom edge and
// axisMax on the top edge.
QPointF JourneyLineChart::pointAt(double day, double value) const
{
    const QRectF plot = plotRect();
    const double first = m_data.days.empty() ? 0 : m_data.days.front();
    const double last = m_data.days.empty() ? 0 : m_data.days.back();
    // A journey of a single day has no width to spread over: its points stand in the middle.
    const double x = last > first ? plot.left() + (day - first) / (last - first) * plot.width() : plot.center().x();
    const double y = plot.bottom() - value / axisMax() * plot.height();
    return {x, y};
}

QSize JourneyLineChart::sizeHint() const
{
    return {400, isBlank() ? 0 : m_height};
}

QSize JourneyLineChart::minimumSizeHint() const
{
    return {0, isBlank() ? 0 : m_height};
}

void JourneyLineChart::paintEvent(QPaintEvent*)
{
    if (isBlank())
        return;
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const double top = axisMax();
    paintValueGrid(p, plot, top, t);

    // Day numbers under the plot.
    const QFontMetricsF fm(p.font());
    p.setPen(t.subtleText);
    for (int d : dayLabels()) {
        const double x = pointAt(d, 0).x();
        p.drawText(QRectF(x - 20, plot.bottom() + 4, 40, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(d));
    }

    // Pairs days and values by index and stops at the shorter list, so a month that is still
    // running gives a shorter line.
    auto line = [&](const std::vector<double>& from, const std::vector<double>& to) {
        QPolygonF points;
        const std::size_t n = std::min(m_data.days.size(), to.size());
        points.reserve(qsizetype(n));
        for (std::size_t i = 0; i < n; ++i)
            points << pointAt(m_data.days[i], between(from, to, i, m_progress));
        return points;
    };

    p.save();
    // While a transition runs, old values can exceed the new axis and would be drawn above the
    // plot. The clip cuts them off, with 4 to spare so that the thick line is not shaved at the
    // edges.
    p.setClipRect(plot.adjusted(-4, -4, 4, 4));
    // Last month goes first, so that this month's area and line lie on top of it.
    if (!m_data.lastMonth.empty()) {
        QPen pen(withAlpha(t.subtleText, 0.7), 2);
        pen.setDashPattern({3.0, 2.0});  // in pen widths: 6 on, 4 off
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line(m_from.lastMonth, m_data.lastMonth));
    }
    if (!m_data.thisMonth.empty()) {
        const QPolygonF points = line(m_from.thisMonth, m_data.thisMonth);
        if (!points.isEmpty()) {
            QPainterPath area;
            // The area follows the line's points and is closed down to the zero line at both ends.
            // It is filled before the line is stroked, so the line stays at full strength.
            area.moveTo(points.front().x(), plot.bottom());
            for (const QPointF& pt : points)
                area.lineTo(pt);
            area.lineTo(points.back().x(), plot.bottom());
            area.closeSubpath();
            QLinearGradient fill(0, plot.top(), 0, plot.bottom());
            fill.setColorAt(0, withAlpha(t.accent, 0.22));
            fill.setColorAt(1, withAlpha(t.accent, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(area);
            p.setPen(QPen(t.accent, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(points);
        }
    }
    // Lifts the clip, since the touch marks and the bubble may reach outside the plot.
    p.restore();

    if (m_touched.empty())
        return;
    // Starts one below the zero line, so that a touched value of exactly 0 can still become the
    // anchor. After the loop the anchor is the highest of the touched points.
    QPointF anchor(0, plot.bottom() + 1);
    for (const Touch& touch : m_touched) {
        const QPointF pt = pointAt(touch.day, touch.value);
        QPen guide(t.subtleText, 1);
        guide.setDashPattern({3.0, 3.0});
        p.setPen(guide);
        p.drawLine(QPointF(pt.x(), plot.bottom()), pt);
        p.setPen(QPen(t.surface, 2));
        p.setBrush(touch.thisMonth ? t.accent : t.subtleText);
        p.drawEllipse(pt, 4.5, 4.5);
        if (pt.y() < anchor.y())
            anchor = pt;
    }
    Charts::paintBubble(p, QRectF(rect()), anchor, m_tip, t);
}

void JourneyLineChart::touchAt(const QPointF& pos)
{
    m_touched.clear();
    m_tip.clear();
    const QRectF plot = plotRect();
    if (!isBlank() && plot.adjusted(-kTouchSlack, -kTouchSlack, kTouchSlack, kTouchSlack).contains(pos)) {
        // Compares horizontal distance only, so the pointer may be at any height in the plot. Each
        // series is searched by itself and adds at most one touch, and then only if its nearest
        // day is within kTouchSlack. At equal distance the earlier day wins.
        auto nearest = [&](const std::vector<double>& values, bool thisMonth) {
            const std::size_t n = std::min(m_data.days.size(), values.size());
            std::optional<std::size_t> best;
            double bestDistance = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double d = std::fabs(pointAt(m_data.days[i], 0).x() - pos.x());
                if (!best || d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            if (best && bestDistance <= kTouchSlack)
                m_touched.push_back({thisMonth, double(m_data.days[*best]), finiteOr0(values[*best])});
        };
        // The order matters: the tip takes its day from the last touch, so this month decides
        // where it has a value. If this month ends at day 10 and the pointer is at day 20, last
        // month's touch supplies the day.
        nearest(m_data.lastMonth, false);
        nearest(m_data.thisMonth, true);
    }
    if (!m_touched.empty()) {
        const int day = int(m_touched.back().day);
        // The values of a day are those at its first position in the days.
        const auto pos0 = std::size_t(std::find(m_data.days.begin(), m_data.days.end(), day) - m_data.days.begin());
        m_tip = dayTip(pos0);
    }
    update();
}

// A series that does not reach this index gives a dash, which tells a missing value from a spent
// amount of 0.
QString JourneyLineChart::dayValueText(const std::vector<double>& values, std::size_t index)
{
    return index < values.size() ? Dash::rupees(values[index]) : QStringLiteral("\u2014");
}

// The index must lie within the days, as it is not checked here; both callers make sure of it.
// Either series may be shorter.
QString JourneyLineChart::dayTip(std::size_t index) const
{
    return QStringLiteral("Day %1 \u00B7 %2 vs %3")
        .arg(m_data.days[index])
        .arg(dayValueText(m_data.thisMonth, index), dayValueText(m_data.lastMonth, index));
}

int JourneyLineChart::partCount() const
{
    return isBlank() ? 0 : int(m_data.days.size());
}

QString JourneyLineChart::partText(int index) const
{
    if (index < 0 || index >= partCount())
        return {};
    const auto at = std::size_t(index);
    return QStringLiteral("Day %1: %2 this month, %3 last month")
        .arg(m_data.days[at])
        .arg(dayValueText(m_data.thisMonth, at), dayValueText(m_data.lastMonth, at));
}

// A strip 20 wide over the full plot height, centred on the day, which matches the reach the
// pointer has to either side. It is widened to whole pixels.
QRect JourneyLineChart::partRect(int index) const
{
    if (index < 0 || index >= partCount())
        return {};
    const QRectF plot = plotRect();
    const double x = pointAt(m_data.days[std::size_t(index)], 0).x();
    return QRectF(x - kTouchSlack, plot.top(), 2 * kTouchSlack, plot.height()).toAlignedRect();
}

// Shows the same marks and tip for a part as the pointer would, in the same order with last month
// first. An index of −1, as set by setData, clears them.
void JourneyLineChart::currentPartChanged(int index)
{
    m_touched.clear();
    m_tip.clear();
    if (index >= 0 && index < partCount()) {
        const auto at = std::size_t(index);
        const double day = m_data.days[at];
        if (at < m_data.lastMonth.size())
            m_touched.push_back({false, day, finiteOr0(m_data.lastMonth[at])});
        if (at < m_data.thisMonth.size())
            m_touched.push_back({true, day, finiteOr0(m_data.thisMonth[at])});
        m_tip = dayTip(at);
    }
    update();
}

void JourneyLineChart::mouseMoveEvent(QMouseEvent* event)
{
    touchAt(event->position());
}

void JourneyLineChart::mousePressEvent(QMouseEvent* event)
{
    touchAt(event->position());
}

void JourneyLineChart::leaveEvent(QEvent*)
{
    m_touched.clear();
    m_tip.clear();
    update();
}

// ---- MonthBarChart ------------------------------------------------------------------------------

MonthBarChart::MonthBarChart(MonthBarsData data, int height, QWidget* parent)
    : PartWalk(parent), m_data(std::move(data)), m_height(height)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_data.values.empty() ? 0 : m_height);
    setAccessibleName(QStringLiteral("Spending by month"));
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void MonthBarChart::setData(MonthBarsData data)
{
    if (data == m_data)
        return;
    // What is on screen now becomes the start of the next run. It has to be read before m_data and
    // m_progress change, since between needs the old values of both.
    std::vector<double> shown(m_data.values.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = between(m_fromValues, m_data.values, i, m_progress);
    // Bars are matched by position. If the new data has more bars, the extra ones stand at full
    // height from the first frame.
    m_fromValues = std::move(shown);
    m_data = std::move(data);
    m_hovered = -1;
    setCurrentPart(-1);
    setFixedHeight(m_data.values.empty() ? 0 : m_height);
    m_animation = restart(m_animation, this, Timings::current().dashChartMs, m_progress);
}

void MonthBarChart::setChartHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    setFixedHeight(m_data.values.empty() ? 0 : m_height);
}

QRectF MonthBarChart::plotRect() const
{
    return QRectF(kLeftGutter, kTopRoom, std::max(0.0, width() - kLeftGutter - kRightRoom),
                  std::max(0.0, height() - kTopRoom - kBarBottom));
}

double MonthBarChart::axisMax() const
{
    return Charts::niceMax(peakOf({&m_data.values}) * 1.1);
}

QStringList MonthBarChart::valueLabels() const
{
    return gridTexts(axisMax());
}

// Bars get thinner in steps as their number grows: up to 5 are 30 wide, 6 to 8 are 22 and more are
// 14.
double MonthBarChart::barWidth() const
{
    const std::size_t n = m_data.values.size();
    return n <= 5 ? 30 : n <= 8 ? 22 : 14;
}

// Centres the bar in an equal share of the plot. At a width of 400 with 6 values a slot is 342 ÷ 6
// = 57, so bar 0 is centred on 46 + 28.5 = 74.5 and runs from 63.5 to 85.5.
QRectF MonthBarChart::barRectAt(int i, double value) const
{
    const QRectF plot = plotRect();
    const double slot = plot.width() / double(std::max<std::size_t>(m_data.values.size(), 1));
    const double cx = plot.left() + (i + 0.5) * slot;
    // Amounts below zero have no bar: the axis starts at 0.
    const double h = std::max(0.0, value) / axisMax() * plot.height();
    const double w = barWidth();
    return QRectF(cx - w / 2, plot.bottom() - h, w, h);
}

// Gives the bar at its final height, also in mid-transition, so hover tests and the bubble do not
// chase the moving bars. An index outside the values throws std::out_of_range, so callers check it
// first.
QRectF MonthBarChart::barRect(int i) const
{
    return barRectAt(i, finiteOr0(m_data.values.at(std::size_t(i))));
}

// Falls back to the bar's label when the list of tooltips is too short, and to an empty text when
// there is no label either.
QString MonthBarChart::tooltipFor(int i) const
{
    if (i >= 0 && i < m_data.tooltips.size())
        return m_data.tooltips[i];
    return i >= 0 && i < m_data.labels.size() ? m_data.labels[i] : QString();
}

QSize MonthBarChart::sizeHint() const
{
    return {400, m_data.values.empty() ? 0 : m_height};
}

QSize MonthBarChart::minimumSizeHint() const
{
    return {0, m_data.values.empty() ? 0 : m_height};
}

void MonthBarChart::paintEvent(QPaintEvent*)
{
    if (m_data.values.empty())
        return;
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    paintValueGrid(p, plot, axisMax(), t);

    p.setPen(Qt::NoPen);
    const int n = int(m_data.values.size());
    for (int i = 0; i < n; ++i) {
        // The only place where the bars use values in transition; the paint goes through barRectAt
        // for that and not through barRect.
        const QRectF bar = barRectAt(i, between(m_fromValues, m_data.values, std::size_t(i), m_progress));
        p.setBrush(i == m_data.highlighted ? t.accent : withAlpha(t.accent, 0.38));
        p.drawPath(roundedTop(bar, 4));
    }

    QFont normal = Tone::font(11, QFont::Medium);
    QFont bold = Tone::font(11, QFont::Bold);
    const double slot = plot.width() / n;
    // Stops at the shorter of values and labels, so a bar without a label is still drawn.
    for (int i = 0; i < n && i < m_data.labels.size(); ++i) {
        const bool high = i == m_data.highlighted;
        p.setFont(high ? bold : normal);
        p.setPen(high ? t.accent : t.subtleText);
        const double cx = plot.left() + (i + 0.5) * slot;
        const QRectF box(cx - slot / 2, plot.bottom() + 6, slot, kBarBottom - 6);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(p.font()).elidedText(m_data.labels[i], Qt::ElideRight, slot));
    }

    // The upper bound keeps barRect from throwing on a stale index.
    if (m_hovered >= 0 && m_hovered < n) {
        const QRectF bar = barRect(m_hovered);
        Charts::paintBubble(p, QRectF(rect()), QPointF(bar.center().x(), bar.top()), tooltipFor(m_hovered), t);
    }
}

// The slack of 4 on every side lets a bar of value 0, which has no height, still answer in a band
// 8 high around the zero line. Where two widened bars overlap, the left one wins.
int MonthBarChart::barAt(const QPointF& pos) const
{
    for (int i = 0; i < int(m_data.values.size()); ++i)
        if (barRect(i).adjusted(-kBarSlack, -kBarSlack, kBarSlack, kBarSlack).contains(pos))
            return i;
    return -1;
}

void MonthBarChart::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = barAt(event->position());
    // Repaints only when the pointer has moved to another bar, as move events come in quick
    // succession.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void MonthBarChart::mousePressEvent(QMouseEvent* event)
{
    mouseMoveEvent(event);
}

void MonthBarChart::leaveEvent(QEvent*)
{
    // Leaving returns the highlight to the current part, where the line chart clears its touches
    // altogether.
    m_hovered = currentPart();
    update();
}

void MonthBarChart::currentPartChanged(int index)
{
    m_hovered = index;
    update();
}

// ---- WeekdayBars --------------------------------------------------------------------------------

namespace {
constexpr double kColumnPad = 4;
constexpr double kStackGap = 4;
}  // namespace

// The bar height is at least 4, because barRect gives the smallest bar that height and spreads the
// rest, m_barHeight − 4, over the counts.
WeekdayBars::WeekdayBars(WeekdayData data, int barHeight, QWidget* parent)
    : PartWalk(parent), m_data(std::move(data)), m_barHeight(std::max(barHeight, 4))
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(QStringLiteral("Counts by day"));
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

double WeekdayBars::countHeight() const
{
    return QFontMetricsF(Tone::font(11, QFont::DemiBold)).height();
}

double WeekdayBars::labelHeight() const
{
    return QFontMetricsF(Tone::font(11, QFont::Bold)).height();
}

// Adds up the same stack that paintEvent lays out: count, gap, bar, gap, label. The label is
// measured in bold, the weight of the highlighted day, and the sum is rounded up so that the last
// line is not cut.
QSize WeekdayBars::sizeHint() const
{
    return {300, int(std::ceil(countHeight() + kStackGap + m_barHeight + kStackGap + labelHeight()))};
}

QSize WeekdayBars::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// The labels decide the number of columns, not the counts, so a day without a count keeps its
// place.
QRectF WeekdayBars::columnRect(int i) const
{
    const int n = int(m_data.labels.size());
    const double w = n > 0 ? width() / double(n) : 0;
    return QRectF(i * w, 0, w, height());
}

// Bars run from 4 to m_barHeight: with a bar height of 44, a count of 3 against a peak of 6 gives
// 4 + 3 × 40 ÷ 6 = 24. If the peak is 0, all bars are 4 high, and no division takes place. A
// missing or negative count is taken as 0.
QRectF WeekdayBars::barRect(int i) const
{
    qint64 peak = 0;
    for (qint64 c : m_data.counts)
        peak = std::max(peak, c);
    const qint64 count = std::size_t(i) < m_data.counts.size() ? std::max<qint64>(0, m_data.counts[std::size_t(i)]) : 0;
    const double h = peak == 0 ? 4 : 4 + double(count) * (m_barHeight - 4) / double(peak);
    const QRectF column = columnRect(i);
    const double bottom = countHeight() + kStackGap + m_barHeight;
    return QRectF(column.left() + kColumnPad, bottom - h, std::max(0.0, column.width() - 2 * kColumnPad), h);
}

QString WeekdayBars::tooltipFor(int i) const
{
    if (i >= 0 && i < m_data.tooltips.size())
        return m_data.tooltips[i];
    return i >= 0 && i < m_data.labels.size() ? m_data.labels[i] : QString();
}

void WeekdayBars::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont countFont = Tone::font(11, QFont::DemiBold);
    const QFont plainLabel = Tone::font(11, QFont::Medium);
    const QFont boldLabel = Tone::font(11, QFont::Bold);
    for (int i = 0; i < m_data.labels.size(); ++i) {
        const bool high = m_data.highlighted && *m_data.highlighted == i;
        const QColor ink = high ? t.accent : t.subtleText;
        const QRectF column = columnRect(i);
        const QRectF bar = barRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(high ? t.accent : withAlpha(t.accent, 0.30));
        p.drawPath(roundedTop(bar, 4));
        p.setPen(ink);
        p.setFont(countFont);
        const QString count =
            std::size_t(i) < m_data.counts.size() ? QString::number(m_data.counts[std::size_t(i)]) : QString();
        // The count sits on top of its own bar and moves with its height. For the tallest bar the
        // box starts at 0, the widget's top edge, so the stack fits exactly.
        p.drawText(QRectF(column.left(), bar.top() - kStackGap - countHeight(), column.width(), countHeight()),
                   Qt::AlignHCenter | Qt::AlignBottom, count);
        p.setFont(high ? boldLabel : plainLabel);
        const double labelTop = countHeight() + kStackGap + m_barHeight + kStackGap;
        p.drawText(QRectF(column.left(), labelTop, column.width(), labelHeight()), Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(p.font()).elidedText(m_data.labels[i], Qt::ElideRight, column.width()));
    }
    if (m_hovered >= 0) {
        const QRectF bar = barRect(m_hovered);
        Charts::paintBubble(p, QRectF(rect()), QPointF(bar.center().x(), bar.top()), tooltipFor(m_hovered), t);
    }
}

// The whole column answers, from top to bottom, so a low bar is as easy to reach as a tall one.
int WeekdayBars::columnAt(const QPointF& pos) const
{
    for (int i = 0; i < m_data.labels.size(); ++i)
        if (columnRect(i).contains(pos))
            return i;
    return -1;
}

void WeekdayBars::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = columnAt(event->position());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void WeekdayBars::leaveEvent(QEvent*)
{
    m_hovered = currentPart();
    update();
}

void WeekdayBars::currentPartChanged(int index)
{
    m_hovered = index;
    update();
}

// ---- ShareDonut ---------------------------------------------------------------------------------

namespace {
// These are shares of the donut's radius. A plain slice reaches from 0.62 to 0.90, a selected one
// to 0.98.
constexpr double kHole = 0.62;
constexpr double kRing = 0.28;
constexpr double kSelectedRing = 0.36;
constexpr double kSliceGap = 2;

// Each slice's share of the total, or nothing when the total is not above 0.
std::vector<double> fractionsOf(const std::vector<double>& values)
{
    double total = 0;
    for (double v : values)
        if (std::isfinite(v) && v > 0)
            total += v;
    std::vector<double> out;
    // An empty result means there is nothing to draw, and isBlank rests on that. The finite check
    // catches a sum that overflowed.
    if (!(total > 0) || !std::isfinite(total))
        return out;
    out.reserve(values.size());
    // Negative and non-finite values keep an entry of 0, so the indexes still match labels and
    // colours: {3, −1, 1} gives 0.75, 0 and 0.25.
    for (double v : values)
        out.push_back(std::isfinite(v) && v > 0 ? v / total : 0);
    return out;
}
}  // namespace

ShareDonut::ShareDonut(DonutData data, int size, QWidget* parent)
    : PartWalk(parent), m_data(std::move(data)), m_size(std::max(size, 1))
{
    setMouseTracking(true);
    setFixedSize(m_size, m_size);
    setAccessibleName(QStringLiteral("Share of each part"));
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

bool ShareDonut::isBlank() const
{
    return fractionsOf(m_data.values).empty();
}

void ShareDonut::animate()
{
    m_animation = restart(m_animation, this, Timings::current().dashDonutMs, m_progress);
}

void ShareDonut::setData(DonutData data)
{
    if (data == m_data)
        return;
    // Both lists are collected aside first, because thicknessOf and the shares still read the old
    // data, the old start values and the running progress.
    std::vector<double> thickness;
    std::vector<double> fractions;
    const std::vector<double> now = fractionsOf(m_data.values);
    for (std::size_t i = 0; i < now.size(); ++i) {
        thickness.push_back(thicknessOf(int(i)));
        fractions.push_back(std::size_t(i) < m_fromFractions.size() && m_progress < 1
                                ? m_fromFractions[i] + (now[i] - m_fromFractions[i]) * m_progress
                                : now[i]);
    }
    m_fromThickness = std::move(thickness);
    m_fromFractions = std::move(fractions);
    m_data = std::move(data);
    animate();
}

void ShareDonut::setSize(int size)
{
    size = std::max(size, 1);
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(m_size, m_size);
    placeCentre();
    update();
}

void ShareDonut::setSelected(std::optional<int> index)
{
    if (index == m_selected)
        return;
    // Reads the thickness on screen before m_selected changes, so a slice that is still growing
    // shrinks from where it is.
    std::vector<double> thickness;
    for (std::size_t i = 0; i < m_data.values.size(); ++i)
        thickness.push_back(thicknessOf(int(i)));
    m_fromThickness = std::move(thickness);
    const std::vector<double> now = fractionsOf(m_data.values);
    // Start and target shares are made equal, so the shared progress moves only the thickness in
    // this run.
    m_fromFractions = now;
    m_selected = index;
    animate();
}

// In pixels, on its way from the stored start to the target. With a radius of 100 a slice just
// selected goes from 28 to 36 and is 32 thick at half progress. A slice without a start value is
// at its target at once.
double ShareDonut::thicknessOf(int i) const
{
    const double r = radius();
    const double target = (m_selected && *m_selected == i ? kSelectedRing : kRing) * r;
    if (m_progress >= 1 || std::size_t(i) >= m_fromThickness.size())
        return target;
    return m_fromThickness[std::size_t(i)] + (target - m_fromThickness[std::size_t(i)]) * m_progress;
}

std::pair<double, double> ShareDonut::sliceAngles(int i) const
{
    const std::vector<double> target = fractionsOf(m_data.values);
    auto shown = [&](std::size_t k) {
        // With a different number of slices the old and new shares cannot be paired, and a mix of
        // them need not add up to a full circle. The new shares are then shown at once.
        if (m_progress >= 1 || k >= m_fromFractions.size() || m_fromFractions.size() != target.size())
            return target[k];
        return m_fromFractions[k] + (target[k] - m_fromFractions[k]) * m_progress;
    };
    double start = 0;
    for (std::size_t k = 0; k < std::size_t(i) && k < target.size(); ++k)
        start += shown(k) * 360;
    const double sweep = std::size_t(i) < target.size() ? shown(std::size_t(i)) * 360 : 0;
    return {start, sweep};
}

// Starts again at the first colour when there are more slices than colours: with 8 colours, slice
// 8 looks like slice 0.
QColor ShareDonut::colourOf(int i) const
{
    if (m_data.colours.empty())
        return tokens().accent;
    return m_data.colours[std::size_t(i) % m_data.colours.size()];
}

std::optional<int> ShareDonut::sliceAt(const QPointF& pos) const
{
    if (isBlank())
        return std::nullopt;
    const double r = radius();
    const double dx = pos.x() - r;
    const double dy = pos.y() - r;
    const double d = std::hypot(dx, dy);
    const double inner = kHole * r;
    if (d < inner)
        return std::nullopt;
    // Clockwise from twelve o'clock, in degrees from 0 up to 360.
    double angle = std::atan2(dx, -dy) * 180 / std::numbers::pi;
    if (angle < 0)
        angle += 360;
    for (int i = 0; i < int(m_data.values.size()); ++i) {
        const auto [start, sweep] = sliceAngles(i);
        if (sweep <= 0 || angle < start || angle >= start + sweep)
            continue;
        // The outer edge depends on the slice, so the extra rim of a selected slice answers and
        // the same distance over a plain one does not. The thin gaps between slices count as part
        // of their slices.
        return d <= inner + thicknessOf(i) ? std::optional<int>(i) : std::nullopt;
    }
    return std::nullopt;
}

void ShareDonut::paintEvent(QPaintEvent*)
{
    if (isBlank())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = radius();
    const QPointF c(r, r);
    const double inner = kHole * r;
    // Counts the visible slices, since a lone slice must get no gap and close into a full ring.
    int drawn = 0;
    for (double f : fractionsOf(m_data.values))
        drawn += f > 0 ? 1 : 0;
    for (int i = 0; i < int(m_data.values.size()); ++i) {
        auto [start, sweep] = sliceAngles(i);
        if (sweep <= 0)
            continue;
        const double outer = inner + thicknessOf(i);
        if (drawn > 1) {
            // Half the gap off each end, measured along the ring's middle.
            const double gap = kSliceGap / ((inner + outer) / 2) * 180 / std::numbers::pi;
            start += gap / 2;
            sweep -= gap;
            if (sweep <= 0)
                continue;
        }
        const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
        const QRectF innerBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
        // Qt measures counter-clockwise from three o'clock.
        const double qtStart = 90 - start;
        QPainterPath segment;
        segment.arcMoveTo(outerBox, qtStart);
        // Runs clockwise along the outer edge, then back along the inner one; arcTo joins the two
        // with a straight side, and closing the path draws the other.
        segment.arcTo(outerBox, qtStart, -sweep);
        segment.arcTo(innerBox, qtStart - sweep, sweep);
        segment.closeSubpath();
        p.setBrush(colourOf(i));
        p.drawPath(segment);
    }
}

// Takes ownership: the view becomes a child of the donut, and a different view set before is
// scheduled for deletion. Passing null just removes the old one.
void ShareDonut::setCentre(QWidget* view)
{
    if (m_centre && m_centre != view)
        m_centre->deleteLater();
    m_centre = view;
    if (view) {
        view->setParent(this);
        // The slices under the centre view still answer the pointer.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeCentre();
        // Needed because setParent hides a widget.
        view->show();
    }
}

void ShareDonut::placeCentre()
{
    if (!m_centre)
        return;
    const double r = radius();
    // The hole is 1.24 times the radius across, so a limit of 1.1 keeps the view's width inside it
    // at mid-height.
    const int maxW = int(1.1 * r);
    const QSize hint = m_centre->sizeHint();
    const int w = std::min(maxW, std::max(hint.width(), 0));
    // The height is asked for the width after capping, as wrapped text grows taller when it is
    // squeezed.
    const int h = m_centre->hasHeightForWidth() ? m_centre->heightForWidth(w) : hint.height();
    m_centre->setGeometry(int(r - w / 2.0), int(r - h / 2.0), w, h);
}

void ShareDonut::resizeEvent(QResizeEvent* event)
{
    placeCentre();
    QWidget::resizeEvent(event);
}

// Passes on a wish to select; m_selected changes when the receiver calls setSelected. m_told is
// empty until the first call, which is different from having told "no slice", so the first call is
// always emitted.
void ShareDonut::tell(std::optional<int> index)
{
    // A repeat is skipped only while the caller's selection already follows it: the hole after
    // a legend row chose a slice must still clear that choice.
    if (m_told && *m_told == index && m_selected == index)
        return;
    m_told = index;
    emit selectRequested(index);
}

void ShareDonut::mouseMoveEvent(QMouseEvent* event)
{
    tell(sliceAt(event->position()));
}

void ShareDonut::mousePressEvent(QMouseEvent* event)
{
    tell(sliceAt(event->position()));
}

void ShareDonut::mouseReleaseEvent(QMouseEvent*)
{
    // Releasing the button ends the choice, so a press selects only while it is held. If the
    // pointer stays over the slice, its next move asks for it again.
    tell(std::nullopt);
}

void ShareDonut::leaveEvent(QEvent*)
{
    tell(std::nullopt);
}

void ShareDonut::currentPartChanged(int index)
{
    tell(index >= 0 ? std::optional<int>(index) : std::nullopt);
}

QString ShareDonut::partText(int index) const
{
    if (index < 0 || index >= partCount())
        return {};
    if (index < m_data.labels.size() && !m_data.labels[index].isEmpty())
        return m_data.labels[index];
    // Without a label the share in percent stands in, with negative values taken as 0: values 3
    // and 1 give 75 for the first. A total of 0 gives 0 and no division.
    double total = 0;
    for (const double v : m_data.values)
        total += std::max(0.0, v);
    const double share = total > 0 ? 100 * std::max(0.0, m_data.values[std::size_t(index)]) / total : 0;
    return Dash::roundedPercent(share) + u'%';
}

QRect ShareDonut::partRect(int index) const
{
    if (index < 0 || index >= partCount())
        return {};
    // Finds the middle of the slice's sweep and puts a square of 0.4 radius there, at 0.8 of the
    // radius. Sine for x and minus cosine for y undo the angle used in sliceAt: a slice from 0 to
    // 180 has its middle at 90, straight right of the centre.
    const auto [start, sweep] = sliceAngles(index);
    const double mid = qDegreesToRadians(start + sweep / 2);
    const double r = radius();
    const QPointF at(r + std::sin(mid) * 0.8 * r, r - std::cos(mid) * 0.8 * r);
    return QRectF(at.x() - 0.2 * r, at.y() - 0.2 * r, 0.4 * r, 0.4 * r).toAlignedRect();
}

// ---- DeltaPill ----------------------------------------------------------------------------------

ColorRole deltaRole(double change, std::optional<bool> fallIsGood)
{
    // No change, no stated preference and a non-finite change all stay neutral. Otherwise the sign
    // is judged against the preference: −5 is a success when a fall is good and a danger when it
    // is not.
    if (change == 0 || !fallIsGood || !std::isfinite(change))
        return &LumaqTokens::subtleText;
    const bool good = *fallIsGood ? change < 0 : change > 0;
    return good ? &LumaqTokens::success : &LumaqTokens::danger;
}

namespace {
QFont pillFont(bool large)
{
    return Tone::font(large ? 13 : 11.5, QFont::Bold);
}
}  // namespace

// Text and role are fixed here. The role is a pointer to a token member, not a colour, so
// paintEvent looks up the current theme's colour and a theme change needs only a repaint. The font
// is set on the widget so that sizeHint measures what paintEvent draws.
DeltaPill::DeltaPill(double change, const QString& label, std::optional<bool> fallIsGood, bool large, QWidget* parent)
    : QWidget(parent), m_role(deltaRole(change, fallIsGood)), m_large(large)
{
    m_text = Dash::deltaText(change);
    if (!label.isEmpty())
        m_text += u' ' + label;
    setFont(pillFont(large));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize DeltaPill::sizeHint() const
{
    const QFontMetricsF fm(font());
    const double padX = m_large ? 10 : 7;
    const double padY = m_large ? 5 : 2;
    // Rounds up so that the text is not cut: a text 30.2 wide in a small pill gives 30.2 + 14 =
    // 44.2, so 45.
    return {int(std::ceil(fm.horizontalAdvance(m_text) + 2 * padX)), int(std::ceil(fm.height() + 2 * padY))};
}

void DeltaPill::paintEvent(QPaintEvent*)
{
    const QColor ink = tokens().*m_role;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(ink, 0.14));
    const QRectF r(rect());
    // Half the height as radius makes both ends full half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, m_text);
}
