#pragma once
// The dashboard charts: the month's running spending against last month (JourneyLineChart), one
// bar per month (MonthBarChart), a row of counted columns (WeekdayBars), a donut of shares
// (ShareDonut) and the percentage-change badge (DeltaPill), with the eight slice colours of the
// donut (dashPalette). They draw only what they are given, in the theme's roles, and take the
// width their parent gives them. Line, bar and donut move to new data over a short linear
// transition (Timings::dashChartMs, dashDonutMs); the line and bar charts and the columns show a
// bubble for the day, month or column under the mouse. Each is one Tab stop whose days, bars or
// slices the arrow keys walk (PartWalk): the part under the keys shows as the part under the mouse
// does, and a screen reader reads it with its label and value.
//
// Usage:
//   auto* journey = new JourneyLineChart({days, thisMonth, lastMonth}, 180);
//   auto* months = new MonthBarChart({labels, values, tooltips, highlighted}, 160);
//   auto* week = new WeekdayBars({labels, counts, tooltips, std::nullopt}, 64);
//   auto* donut = new ShareDonut({values, dashPalette()}, 180);
//   donut->setCentre(centreView);
//   connect(donut, &ShareDonut::selectRequested, this, [=](std::optional<int> i) { donut->setSelected(i); });
//   auto* pill = new DeltaPill(12.5, QStringLiteral("vs March"), /*fallIsGood*/ true, /*large*/ true);

#include "widgets/common/labels.h"
#include "widgets/common/part_walk.h"
#include "widgets/theme/lumaq_tokens.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

class QVariantAnimation;

// The eight slice colours for a brightness; dashPalette() for the current theme's.
std::array<QColor, 8> dashPalette(Brightness brightness);
std::array<QColor, 8> dashPalette();

// ---- JourneyLineChart

struct JourneyData {
    std::vector<int> days;          // day of the month of each point, rising
    std::vector<double> thisMonth;  // running total in rupees, one per day
    std::vector<double> lastMonth;  // last month's running total on the same days
    bool operator==(const JourneyData&) const = default;
};

class JourneyLineChart : public PartWalk {
    Q_OBJECT
public:
    JourneyLineChart(JourneyData data, int height, QWidget* parent = nullptr);
    // New data: the lines move from the old drawing to the new one.
    void setData(JourneyData data);
    // The height for another density (the same chart keeps its data and its transition).
    void setChartHeight(int height);
    const JourneyData& data() const { return m_data; }
    bool isBlank() const;

    // Geometry at the current size (tests and the bench read it).
    QRectF plotRect() const;
    double axisMax() const;
    // Money texts of the grid lines, bottom to top.
    QStringList valueLabels() const;
    // The days that carry a label under the plot.
    std::vector<int> dayLabels() const;
    QPointF pointAt(double day, double value) const;
    // The bubble's text while the mouse is over the plot, else empty.
    QString tooltipText() const { return m_tip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // One part a day: "Day 5: ₹3,900 this month, ₹3,100 last month".
    int partCount() const override;
    QString partText(int index) const override;
    QRect partRect(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void currentPartChanged(int index) override;

private:
    static QString dayValueText(const std::vector<double>& values, std::size_t index);
    QString dayTip(std::size_t index) const;  // the bubble of the day at `index`
    struct Touch {
        bool thisMonth = false;
        double day = 0;
        double value = 0;
    };
    void touchAt(const QPointF& pos);
    void startTransition(const JourneyData& from);

    JourneyData m_data;
    JourneyData m_from;  // the drawing the transition starts from
    int m_height;
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
    std::vector<Touch> m_touched;
    QString m_tip;
};

// ---- MonthBarChart

struct MonthBarsData {
    QStringList labels;
    std::vector<double> values;  // rupees
    QStringList tooltips;        // may be shorter than the labels
    int highlighted = -1;
    bool operator==(const MonthBarsData&) const = default;
};

class MonthBarChart : public PartWalk {
    Q_OBJECT
public:
    MonthBarChart(MonthBarsData data, int height, QWidget* parent = nullptr);
    void setData(MonthBarsData data);
    void setChartHeight(int height);
    const MonthBarsData& data() const { return m_data; }

    QRectF plotRect() const;
    double axisMax() const;
    QStringList valueLabels() const;
    // 30 up to five bars, 22 up to eight, else 14.
    double barWidth() const;
    // Bar i at its full (settled) height.
    QRectF barRect(int i) const;
    QString tooltipFor(int i) const;
    QString tooltipText() const { return m_hovered >= 0 ? tooltipFor(m_hovered) : QString(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // One part a month, read as its bubble; the keys start on the highlighted month.
    int partCount() const override { return int(m_data.values.size()); }
    QString partText(int index) const override { return tooltipFor(index); }
    QRect partRect(int index) const override { return barRect(index).toAlignedRect(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void currentPartChanged(int index) override;
    int firstPart() const override { return std::max(0, m_data.highlighted); }

private:
    QRectF barRectAt(int i, double value) const;
    int barAt(const QPointF& pos) const;

    MonthBarsData m_data;
    std::vector<double> m_fromValues;
    int m_height;
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
    int m_hovered = -1;
};

// ---- WeekdayBars

struct WeekdayData {
    QStringList labels;          // one per column
    std::vector<qint64> counts;  // may be shorter than the labels
    QStringList tooltips;        // may be shorter than the labels
    std::optional<int> highlighted;
};

class WeekdayBars : public PartWalk {
    Q_OBJECT
public:
    // `barHeight` is the height of the tallest bar.
    WeekdayBars(WeekdayData data, int barHeight, QWidget* parent = nullptr);
    const WeekdayData& data() const { return m_data; }
    QRectF columnRect(int i) const;
    QRectF barRect(int i) const;
    QString tooltipFor(int i) const;
    QString tooltipText() const { return m_hovered >= 0 ? tooltipFor(m_hovered) : QString(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // One part a column, read as its bubble; the keys start on the highlighted column.
    int partCount() const override { return int(m_data.labels.size()); }
    QString partText(int index) const override { return tooltipFor(index); }
    QRect partRect(int index) const override { return columnRect(index).toAlignedRect(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void currentPartChanged(int index) override;
    int firstPart() const override { return m_data.highlighted.value_or(0); }

private:
    int columnAt(const QPointF& pos) const;
    double countHeight() const;
    double labelHeight() const;

    WeekdayData m_data;
    int m_barHeight;
    int m_hovered = -1;
};

// ---- ShareDonut

struct DonutData {
    std::vector<double> values;
    std::vector<QColor> colours;  // slice i takes colour i modulo their number
    QStringList labels;           // what a screen reader reads of each slice ("Blinkit · ₹6,120 · 33%")
    bool operator==(const DonutData&) const = default;
};

class ShareDonut : public PartWalk {
    Q_OBJECT
public:
    ShareDonut(DonutData data, int size, QWidget* parent = nullptr);
    // New shares: the slices move to them (nothing happens for the same data).
    void setData(DonutData data);
    const DonutData& data() const { return m_data; }
    void setSize(int size);
    // The caller holds the selection; the donut never changes it itself.
    void setSelected(std::optional<int> index);
    std::optional<int> selected() const { return m_selected; }
    // Shown in the hole, at most 1.1 r wide; the donut takes the view.
    void setCentre(QWidget* view);
    QWidget* centre() const { return m_centre; }

    bool isBlank() const;
    double radius() const { return m_size / 2.0; }
    // Start and sweep of slice i in degrees, clockwise from twelve o'clock, before the gaps.
    std::pair<double, double> sliceAngles(int i) const;
    // The slice under a point, or none (the hole, outside the ring, a gap).
    std::optional<int> sliceAt(const QPointF& pos) const;
    QColor colourOf(int i) const;

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // One part a slice, read by its label (or its share); the keys on a slice ask to select it.
    int partCount() const override { return int(m_data.values.size()); }
    QString partText(int index) const override;
    QRect partRect(int index) const override;

signals:
    // The slice the pointer or the keys are on, or none when the pointer left, lifted or is over
    // no slice, or the keys left.
    void selectRequested(std::optional<int> index);

protected:
    void currentPartChanged(int index) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double thicknessOf(int i) const;  // as drawn now (moving while the transition runs)
    void tell(std::optional<int> index);
    void placeCentre();
    void animate();

    DonutData m_data;
    int m_size;
    std::optional<int> m_selected;
    std::vector<double> m_fromThickness;
    std::vector<double> m_fromFractions;
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
    QPointer<QWidget> m_centre;
    std::optional<std::optional<int>> m_told;
};

// ---- DeltaPill

// The colour of a change: subtle when it is 0 or neutral; success when it moves the good way,
// danger when it moves the bad way.
ColorRole deltaRole(double change, std::optional<bool> fallIsGood);

class DeltaPill : public QWidget {
    Q_OBJECT
public:
    DeltaPill(double change, const QString& label = {}, std::optional<bool> fallIsGood = std::nullopt,
              bool large = false, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    ColorRole role() const { return m_role; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ColorRole m_role;
    bool m_large;
};
