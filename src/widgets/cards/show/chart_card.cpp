// The chart card: the payload read into ChartData, the painted chart and its legend.

#include "api/content_limits.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/charts/chart.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ShowCards {

namespace {

// A 10 by 10 rounded square in a series colour, then the legend text.
class LegendEntry : public QWidget {
public:
    LegendEntry(int colorIndex, const QString& text, QWidget* parent) : QWidget(parent), m_index(colorIndex)
    {
        auto* row = new QHBoxLayout(this);
        // The 16 pixels on the left hold the painted square, 10 wide, and a gap of 6.
        row->setContentsMargins(16, 0, 0, 0);
        row->setSpacing(0);
        auto* label = new ToneLabel(text, &LumaqTokens::mutedText, 12, QFont::Normal, this);
        label->setObjectName(QStringLiteral("legend"));
        row->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up at each paint, so a repaint after a theme change uses the new
        // tokens.
        p.setBrush(Charts::seriesColor(tokens(), m_index));
        p.drawRoundedRect(QRectF(0, (height() - 10) / 2.0, 10, 10), 2, 2);
    }

private:
    int m_index;
};

// What a chart leaves out: it draws at most chartPoints categories and cardTiles series.
struct LeftOut {
    qsizetype points = 0, shownPoints = 0;
    qsizetype series = 0, shownSeries = 0;
};

// Stores no more than the limits allow but counts the full lengths in leftOut, from which the card
// writes its notes.
ChartData readChart(const object& payload, LeftOut& leftOut)
{
    ChartData data;
    const QString type = textOr(payload, "type", QStringLiteral("bar"));
    // A missing or unknown type is drawn as bars.
    data.type = type == u"pie" ? ChartData::Type::Pie : type == u"line" ? ChartData::Type::Line : ChartData::Type::Bar;
    // The longest list (the labels or any series' values) decides how many values were left out.
    const qsizetype points = ContentLimits::current().chartPoints;
    if (const array* labels = list(payload, "labels")) {
        leftOut.points = qsizetype(labels->size());
        for (const value& l : *labels) {
            if (data.labels.size() == points)
                break;
            data.labels << text(l);
        }
    }
    const auto all = objects(payload, "series");
    leftOut.series = qsizetype(all.size());
    leftOut.shownSeries = std::min(leftOut.series, tileLimit());
    for (const object* s : all) {
        if (qsizetype(data.series.size()) == leftOut.shownSeries)
            break;
        ChartSeries series;
        // An unnamed series is numbered by its place among those read, so the third becomes
        // "Series 3".
        series.name = optText(*s, "name").value_or(QStringLiteral("Series %1").arg(data.series.size() + 1));
        if (const array* values = list(*s, "values")) {
            // With 3 labels and series of 5 and 4 values, the count ends at 5. The full length is
            // taken before the loop stops at the limit.
            leftOut.points = std::max(leftOut.points, qsizetype(values->size()));
            for (const value& v : *values) {
                if (qsizetype(series.values.size()) == points)
                    break;
                // A null counts as 0; so does anything that is not a number.
                series.values.push_back(v.is_number() ? v.to_number<double>() : 0.0);
            }
        }
        data.series.push_back(std::move(series));
    }
    // For example, 120 values under a limit of 100 give 100 shown; below the limit both numbers
    // are equal and nothing was left out.
    leftOut.shownPoints = std::min(leftOut.points, points);
    // A unit that is not a text is ignored, and data.unit keeps its default.
    if (const value* unit = payload.if_contains("unit"); unit && unit->is_string())
        data.unit = text(*unit);
    return data;
}

}  // namespace

QWidget* makeChartCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::BarChart, parent);
    LeftOut leftOut;
    ChartData data = readChart(card.payload, leftOut);
    // Labels without any series also end here, before a chart, legend or note is made.
    if (data.series.empty()) {
        frame->body()->addWidget(
            new ToneLabel(QStringLiteral("No data"), &LumaqTokens::subtleText, 14, QFont::Normal, frame));
        return frame;
    }
    auto* legend = new FlowBox(12, 4, frame);
    legend->setObjectName(QStringLiteral("legend"));
    if (data.type == ChartData::Type::Pie) {
        // A pie takes its legend from the labels and the first series; further series do not
        // appear in it. The other types get one entry per series.
        const auto& first = data.series.front().values;
        for (int i = 0; i < std::min(data.labels.size(), tileLimit()); ++i) {
            // A label past the first series' values pairs with 0.
            const double v = std::size_t(i) < first.size() ? first[std::size_t(i)] : 0.0;
            legend->add(
                new LegendEntry(i, data.labels[i] + QStringLiteral(" · ") + Charts::formatValue(v, data.unit), legend));
        }
    } else {
        // The position in the list picks the square's colour, so it must match the order in
        // data.series.
        for (std::size_t i = 0; i < data.series.size(); ++i)
            legend->add(new LegendEntry(int(i), data.series[i].name, legend));
    }
    const int height = data.type == ChartData::Type::Pie ? 200 : 220;
    // The data is moved into the chart, so the legend had to be filled before this, and later code
    // reads it through chart->data().
    auto* chart = new ChartWidget(std::move(data), height, frame);
    chart->setObjectName(QStringLiteral("chart"));
    frame->body()->addWidget(chart);
    frame->body()->addSpacing(2);
    frame->body()->addWidget(legend);
    // leftOutNote() can give null, and then no line is added.
    if (auto* note = leftOutNote(leftOut.points, leftOut.shownPoints, QStringLiteral("values"), frame))
        frame->body()->addWidget(note);
    if (auto* note = leftOutNote(leftOut.series, leftOut.shownSeries, QStringLiteral("series"), frame))
        frame->body()->addWidget(note);
    // A pie's legend stops at tileLimit() while its labels were read up to chartPoints, so this
    // cut needs a note of its own. The number counts labels that were read, not those in the
    // payload.
    if (chart->data().type == ChartData::Type::Pie)
        if (auto* note =
                leftOutNote(chart->data().labels.size(), tileLimit(), QStringLiteral("labels in the legend"), frame))
            frame->body()->addWidget(note);
    return frame;
}

}  // namespace ShowCards
