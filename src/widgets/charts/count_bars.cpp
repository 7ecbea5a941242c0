/*
 * Draws two fixed-height bar charts from a list of text and count pairs that is handed over at
 * construction. The geometry sits in small const functions that paintEvent calls afresh, so a
 * resize or a new theme needs no more than a repaint. Both widgets scale against largestOf, whose
 * floor of 1 lets them divide without a check of their own.
 */
#include "widgets/charts/count_bars.h"

#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kColumnMargin = 2;
constexpr double kCountGap = 2;
constexpr double kLabelGap = 4;
constexpr double kRadius = 3;
constexpr int kLabelWidth = 170;
constexpr int kCountWidth = 40;
constexpr int kLinePad = 4;
constexpr int kBarThickness = 8;

// Starting at 1 keeps the result usable as a divisor for an empty list and for counts that are all
// zero or negative: {0, 0} gives 1, {3, 21} gives 21.
qint64 largestOf(const CountPairs& pairs)
{
    qint64 largest = 1;
    for (const auto& [label, n] : pairs)
        largest = std::max(largest, n);
    return largest;
}

// The widget is the context object of the connection, so the connection ends when the widget is
// destroyed.
void followTheme(QWidget* w)
{
    if (auto* theme = ThemeManager::instance())
        QObject::connect(theme, &ThemeManager::changed, w, qOverload<>(&QWidget::update));
}

}  // namespace

// ---- DayBars ------------------------------------------------------------------------------------

DayBars::DayBars(CountPairs days, QWidget* parent) : QWidget(parent), m_days(std::move(days))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(160);
    setAccessibleName(QStringLiteral("Turns per day"));
    followTheme(this);
}

// Both arguments are clamped: a negative count draws like 0, and a largest below 1 cannot cause a
// division by zero. For 4 against 8 the height is 50 + 2 = 52; a count of 0 leaves a stub of 2.
double DayBars::barHeight(qint64 n, qint64 largest)
{
    return 100.0 * double(std::max<qint64>(n, 0)) / double(std::max<qint64>(largest, 1)) + 2;
}

QString DayBars::dayLabel(const QString& day)
{
    return day.mid(8);
}

qint64 DayBars::largest() const
{
    return largestOf(m_days);
}

QRectF DayBars::barRect(int i) const
{
    const int n = int(m_days.size());
    // This return also keeps the division below away from n = 0. With 7 days in a width of 350 a
    // column is 50, so bar 3 starts at 152 and is 46 wide.
    if (i < 0 || i >= n)
        return {};
    const double column = width() / double(n);
    const double labelHeight = QFontMetricsF(Tone::font(10)).height();
    const double bottom = height() - labelHeight - kLabelGap;
    const double h = barHeight(m_days[size_t(i)].second, largest());
    return QRectF(i * column + kColumnMargin, bottom - h, std::max(0.0, column - 2 * kColumnMargin), h);
}

QSize DayBars::sizeHint() const
{
    return {300, 160};
}

QSize DayBars::minimumSizeHint() const
{
    return {0, 160};
}

void DayBars::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont small = Tone::font(10);
    const QFontMetricsF metrics(small);
    p.setFont(small);
    const double column = m_days.empty() ? 0 : width() / double(m_days.size());
    for (int i = 0; i < int(m_days.size()); ++i) {
        const QRectF bar = barRect(i);
        const QRectF cell(i * column, 0, column, height());
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        // The radius is capped at half of either side, so the stub of a zero count, 2 high, is
        // rounded by 1 and not by 3.
        p.drawRoundedRect(bar, std::min(kRadius, bar.width() / 2), std::min(kRadius, bar.height() / 2));
        p.setPen(t.subtleText);
        p.drawText(QRectF(cell.left(), bar.top() - kCountGap - metrics.height(), cell.width(), metrics.height()),
                   Qt::AlignHCenter | Qt::AlignBottom, QString::number(m_days[size_t(i)].second));
        p.drawText(QRectF(cell.left(), bar.bottom() + kLabelGap, cell.width(), metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop,
                   metrics.elidedText(dayLabel(m_days[size_t(i)].first), Qt::ElideRight, cell.width()));
    }
}

// ---- LabelBars ----------------------------------------------------------------------------------

LabelBars::LabelBars(CountPairs pairs, QWidget* parent) : QWidget(parent), m_pairs(std::move(pairs))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height grows with the number of pairs, so m_pairs must be filled before this; the
    // initializer list does that.
    setFixedHeight(sizeHint().height());
    followTheme(this);
}

qint64 LabelBars::largest() const
{
    return largestOf(m_pairs);
}

// The clamp turns a negative count into an empty bar. With counts 21 and 3 the fractions are 1 and
// about 0.14.
double LabelBars::fraction(int i) const
{
    if (i < 0 || i >= int(m_pairs.size()))
        return 0;
    return std::clamp(double(m_pairs[size_t(i)].second) / double(largest()), 0.0, 1.0);
}

// The taller of text and bar decides, rounded up to whole pixels, plus the pad above and below: a
// text height of 17.2 gives 18 + 8 = 26.
int LabelBars::lineHeight() const
{
    return int(std::ceil(std::max<double>(QFontMetricsF(Tone::font(13)).height(), kBarThickness))) + 2 * kLinePad;
}

QSize LabelBars::sizeHint() const
{
    return {kLabelWidth + kCountWidth + 120, lineHeight() * int(m_pairs.size())};
}

QSize LabelBars::minimumSizeHint() const
{
    return {kLabelWidth + kCountWidth + 40, sizeHint().height()};
}

void LabelBars::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = Tone::font(13);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const int line = lineHeight();
    const double barLeft = kLabelWidth + 8;
    // What is left between the label and the count, with 8 of air on both sides: 400 − 178 − 40 −
    // 8 = 174. A widget too narrow for that gets 0 and not a negative width.
    const double barWidth = std::max(0.0, double(width()) - barLeft - kCountWidth - 8);
    for (int i = 0; i < int(m_pairs.size()); ++i) {
        const QRectF box(0, i * line + kLinePad, width(), line - 2 * kLinePad);
        p.setPen(t.text);
        p.drawText(QRectF(0, box.top(), kLabelWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_pairs[size_t(i)].first, Qt::ElideRight, kLabelWidth));
        const QRectF track(barLeft, box.center().y() - kBarThickness / 2.0, barWidth, kBarThickness);
        p.setPen(Qt::NoPen);
        p.setBrush(t.secondSurface);
        p.drawRoundedRect(track, kRadius, kRadius);
        const double filled = track.width() * fraction(i);
        if (filled > 0) {
            p.setBrush(t.accent);
            p.drawRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), kRadius, kRadius);
        }
        p.setPen(t.mutedText);
        p.drawText(QRectF(width() - kCountWidth, box.top(), kCountWidth, box.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(m_pairs[size_t(i)].second));
    }
}
