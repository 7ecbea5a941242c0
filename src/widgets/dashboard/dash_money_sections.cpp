// The section base, the dispatch by kind, the card fallback and the money sections: hero,
// monthly, breakdown and compare.
#include "widgets/dashboard/dash_sections.h"

#include "api/clock.h"
#include "widgets/cards/card_view.h"
#include "widgets/charts/dash_charts.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/line_height.h"
#include "widgets/common/screen_reader.h"
#include "widgets/dashboard/dash_format.h"
#include "widgets/dashboard/dashboard_layout.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dash {

// Made without a parent: the layout it is added to gives it one. Word wrap is on, so a long text
// grows downward instead of widening the section.
ToneLabel* label(const QString& text, ColorRole role, qreal size, QFont::Weight weight)
{
    auto* l = new ToneLabel(text, role, size, weight);
    l->setWordWrap(true);
    return l;
}

// Installs the column as the widget's own layout, so the widget must not have one yet: Qt refuses
// a second layout on the same widget.
QVBoxLayout* columnOf(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

}  // namespace dash

namespace {

using dash::columnOf;
using dash::label;

// A whole number rounded half away from zero, as the legend and the centre show shares.
// One entry of the journey legend: a swatch 18 × 3 (solid, or three dashes) and its label.
class LegendLine : public QWidget {
public:
    LegendLine(std::function<QColor()> colour, const QString& text, bool dashed)
        : m_colour(std::move(colour)), m_dashed(dashed)
    {
        auto* row = new QHBoxLayout(this);
        // The swatch's 18 and a gap of 6 make the left margin of 24. The swatch is painted into
        // that margin and is unknown to the layout, so a wider swatch needs a wider margin.
        row->setContentsMargins(24, 0, 0, 0);
        row->addWidget(new ToneLabel(text, &LumaqTokens::mutedText, 12));
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is asked for at each paint, so a repaint after a theme change shows the new
        // one without building the legend again.
        const QColor c = m_colour();
        const qreal y = height() / 2.0 - 1.5;
        if (m_dashed) {
            // Gives dashes of (18 - 6) / 3 = 4, painted at 0, 6 and 12 with gaps of 2 between
            // them.
            const qreal segment = (18 - 3 * 2) / 3.0;
            for (int i = 0; i < 3; ++i)
                p.fillRect(QRectF(i * (segment + 2), y, segment, 3), c);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(0, y, 18, 3), 2, 2);
        }
    }

private:
    std::function<QColor()> m_colour;
    bool m_dashed;
};

std::vector<double> numbers(const boost::json::value* list)
{
    // An entry that cannot be read as a number becomes 0 instead of being skipped, so the amounts
    // keep their positions and stay in step with the days. Anything but a list gives an empty
    // vector.
    std::vector<double> out;
    if (list && list->is_array())
        for (const auto& v : list->get_array())
            out.push_back(Dash::num(&v).value_or(0));
    return out;
}

std::vector<int> days(const boost::json::value* list)
{
    // Dash::count keeps a value within a thousand million either way, so the cast to int cannot
    // overflow. As in numbers(), an unreadable entry becomes 0 and keeps its place.
    std::vector<int> out;
    if (list && list->is_array())
        for (const auto& v : list->get_array())
            out.push_back(int(Dash::count(&v).value_or(0)));
    return out;
}

void spaceLetters(QWidget* label, qreal pixels)
{
    // Starts from the font the label already carries, so its size and weight stay as they were; a
    // negative number of pixels draws the letters closer.
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    label->setFont(f);
}

// Puts a chart (new, or kept from the content built before) into the content being built; a
// kept one was hidden when it left its old parent and shows again with the new content.
void adoptChart(QBoxLayout* layout, QWidget* chart, Qt::Alignment alignment = {})
{
    layout->addWidget(chart, 0, alignment);
    // Qt hides a widget when its parent changes, hence the show(). A chart put into a layout that
    // belongs to no widget yet has no parent, and show() would open it as a window of its own.
    if (chart->parentWidget())
        chart->show();
}

}  // namespace

// ---- the base

DashSection::DashSection(boost::json::object payload, QWidget* parent) : QWidget(parent), m_payload(std::move(payload))
{
    // Nothing is built here: build is virtual, and a call from the base constructor would not
    // reach the derived class. The sections below call rebuild in their own constructors instead,
    // once their members are set; a new section has to do the same.
    columnOf(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DashSection::setPayload(boost::json::object payload)
{
    // The same payload sent again leaves the content alone, and with it the keyboard focus and the
    // scroll position. Boost.JSON compares objects by their keys and values, so another order of
    // the keys is no change.
    if (payload == m_payload)
        return;
    m_payload = std::move(payload);
    rebuild();
}

void DashSection::rebuild()
{
    // Remembered for event(), which compares the current density with the one the content was
    // built for.
    m_dense = DashDensity::of(this);
    QWidget* old = m_content;
    // The new content is built while the old one still stands. The hero, monthly and breakdown
    // sections move their kept chart out of the old content during build; were the old content
    // deleted first, the chart would be deleted with it as its child.
    m_content = build(m_dense);
    m_content->setParent(this);
    layout()->addWidget(m_content);
    if (old) {
        // Taken out now (finders no longer see it) and deleted once the control that asked for
        // the rebuild has returned.
        old->hide();
        layout()->removeWidget(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
}

bool DashSection::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A new parent may bring another density, so a move is checked like a change of the density
    // itself. Before the first build there is no content and nothing to replace, and an unchanged
    // density keeps the content as it is.
    if ((event->type() == DashDensity::changedEvent() || event->type() == QEvent::ParentChange) && m_content &&
        DashDensity::of(this) != m_dense)
        rebuild();
    return handled;
}

// ---- dispatch

DashSection* makeSectionBody(const QString& kind, const boost::json::object& payload, const DashAsk& ask,
                             AppState* state)
{
    // Kinds are matched exactly, case included. A kind with no section of its own goes to the card
    // fallback, which takes the kind along and is the one section given the application state. The
    // section is returned without a parent, so the caller has to place it.
    if (kind == u"source")
        return new SourceBanner(payload, ask);
    if (kind == u"hero")
        return new HeroCard(payload);
    if (kind == u"monthly")
        return new MonthlySection(payload);
    if (kind == u"breakdown")
        return new BreakdownSection(payload);
    if (kind == u"items")
        return new ItemsSection(payload, ask);
    if (kind == u"reorder")
        return new ReorderSection(payload, ask);
    if (kind == u"pattern")
        return new PatternSection(payload);
    if (kind == u"quality")
        return new QualitySection(payload);
    if (kind == u"insights")
        return new InsightsSection(payload);
    if (kind == u"compare")
        return new CompareSection(payload);
    return new CardSection(kind, payload, state);
}

// ---- card fallback

CardSection::CardSection(QString kind, boost::json::object payload, AppState* state, QWidget* parent)
    : DashSection(std::move(payload), parent), m_kind(std::move(kind)), m_state(state)
{
    // Has to come after the kind and the state are set in the initialiser list, as build reads
    // both.
    rebuild();
}

// Works on a copy, so the section's own payload keeps its title, subtitle and full list. When the
// density changes back, the rebuild starts from that payload and shows the items left out here.
boost::json::object CardSection::cardPayload(const boost::json::object& payload, bool dense)
{
    boost::json::object copy = payload;
    copy.erase("title");
    copy.erase("subtitle");
    if (dense)
        if (auto* items = copy.if_contains("items"); items && items->is_array() && items->get_array().size() > 6) {
            // Seven items are cut to the first six; six or fewer stay as they are. The reference
            // points into the value about to be replaced, which holds because the shorter array is
            // complete before it is assigned.
            const auto& all = items->get_array();
            *items = boost::json::array(all.begin(), all.begin() + 6);
        }
    return copy;
}

QWidget* CardSection::build(bool dense)
{
    CardData card;
    card.kind = m_kind;
    card.payload = cardPayload(payload(), dense);
    card.live = true;
    CardEnv env;
    env.state = m_state;
    env.allowInput = true;
    return new CardView(card, env);
}

// ---- hero

std::optional<QString> previousMonthName(const QString& label)
{
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    // The whole label has to be a month, in full or as its first three letters, in either case: "
    // jan " gives "December", "Sept" and "March 2024" give nothing.
    const QString wanted = label.trimmed().toLower();
    for (int i = 0; i < 12; ++i) {
        const QString name = QString::fromLatin1(names[i]).toLower();
        // Eleven steps forward in a ring of twelve is one step back: January, index 0, gives (0 +
        // 11) % 12 = 11, December. Adding 11 avoids the negative index that subtracting 1 would
        // give.
        if (wanted == name || wanted == name.left(3))
            return QString::fromLatin1(names[(i + 11) % 12]);
    }
    return std::nullopt;
}

HeroCard::HeroCard(boost::json::object payload, QWidget* parent) : DashSection(std::move(payload), parent)
{
    rebuild();
}

QString HeroCard::facts(const boost::json::object& p)
{
    // A fact that is missing or out of range is left out together with its words, so the line has
    // no gaps. A zero is a value and stays: 0 orders and 1 day left give "0 orders · 1 day left".
    QStringList facts;
    if (const auto orders = Dash::count(p.if_contains("orders")))
        facts << Dash::plural(*orders, QStringLiteral("order"));
    if (const QString avg = Dash::moneyText(p, "avg_order"); !avg.isEmpty())
        facts << QStringLiteral("avg ") + avg + QStringLiteral(" per order");
    if (const QString top = Dash::text(p.if_contains("top_merchant")); !top.isEmpty())
        facts << QStringLiteral("most at ") + top;
    if (const auto left = Dash::count(p.if_contains("days_left")))
        facts << Dash::plural(*left, QStringLiteral("day")) + QStringLiteral(" left");
    return facts.join(QStringLiteral(" · "));
}

// Builds the card from top to bottom: heading, amount with its pills, facts, forecast, journey
// chart with legend, sentence. The parts in between appear when the payload has something for
// them; with an empty payload the heading reads "This month so far" and the amount is a dash. The
// card has no parent until rebuild gives it one.
QWidget* HeroCard::build(bool dense)
{
    const auto& p = payload();
    const QString month = Dash::text(p.if_contains("month_label"));
    const QString lastName = previousMonthName(month).value_or(QStringLiteral("last month"));

    auto* card = new DashCard;
    card->setFillColor([](const LumaqTokens& t) { return overSurface(t, t.accent, 0.10); });
    card->setBorderColor([](const LumaqTokens& t) { return withAlpha(t.accent, 0.30); });
    QVBoxLayout* column = card->body();

    auto* heading = label(month.isEmpty() ? QStringLiteral("This month so far") : month + QStringLiteral(" so far"),
                          &LumaqTokens::mutedText, 12.5, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("heroHeading"));
    spaceLetters(heading, 0.2);
    column->addWidget(heading);
    column->addSpacing(4);

    auto* row = new FlowBox(10, 6);
    const QString spent = Dash::moneyText(p, "spent");
    const int amountSize = dense ? 32 : 40;
    auto* amount =
        new ToneLabel(spent.isEmpty() ? QStringLiteral("—") : spent, &LumaqTokens::text, amountSize, QFont::ExtraBold);
    amount->setObjectName(QStringLiteral("hero-amount"));
    // Tight figures: the digits drawn closer and the line only 1.1 times the size.
    spaceLetters(amount, -1);
    amount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    amount->setFixedHeight(qRound(LineHeight{qreal(amountSize), 1.1}.pixels()));
    row->add(amount);
    // The first true marks a fall as good, the argument that the compare section fills from
    // "good_when": spending less than last month is good news.
    if (const auto vsLast = Dash::percent(p.if_contains("vs_last_month_pct"))) {
        auto* pill = new DeltaPill(*vsLast, QStringLiteral("vs ") + lastName, true, true);
        pill->setObjectName(QStringLiteral("hero-delta"));
        row->add(pill);
    }
    if (const auto vsUsual = Dash::percent(p.if_contains("vs_typical_pct")))
        row->add(new DeltaPill(*vsUsual, QStringLiteral("vs your usual"), true, true));
    column->addWidget(row);

    if (const QString shown = facts(p); !shown.isEmpty()) {
        column->addSpacing(6);
        auto* line = label(shown, &LumaqTokens::mutedText, 13);
        line->setObjectName(QStringLiteral("heroFacts"));
        column->addWidget(line);
    }
    if (const QString forecast = Dash::moneyText(p, "forecast"); !forecast.isEmpty()) {
        column->addSpacing(10);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new IconView(Icon::TrendingFlat, 18, &LumaqTokens::accent));
        line->addWidget(new ToneLabel(QStringLiteral("Likely by month end "), &LumaqTokens::mutedText, 13.5));
        auto* value = new ToneLabel(forecast, &LumaqTokens::text, 15, QFont::Bold);
        value->setObjectName(QStringLiteral("heroForecast"));
        line->addWidget(value);
        line->addStretch(1);
        column->addLayout(line);
    }

    // Anything but an object under "journey" counts as no journey, and the data below stays empty.
    const auto* journeyValue = p.if_contains("journey");
    const boost::json::object* journey =
        journeyValue && journeyValue->is_object() ? &journeyValue->get_object() : nullptr;
    JourneyData data;
    if (journey) {
        data.days = days(journey->if_contains("days"));
        data.thisMonth = numbers(journey->if_contains("this"));
        data.lastMonth = numbers(journey->if_contains("last"));
    }
    // The chart needs the days and at least one of the two series; days alone draw nothing. A
    // first month with no "last" series still gets its chart.
    if (!data.days.empty() && (!data.thisMonth.empty() || !data.lastMonth.empty())) {
        column->addSpacing(dense ? 8 : 14);
        const int height = dense ? 130 : 180;
        // The chart lives across rebuilds: it gets the new height and data and moves into the new
        // card. It must be moved during build, as rebuild drops the old content right after.
        if (m_journey) {
            m_journey->setChartHeight(height);
            m_journey->setData(data);
        } else {
            m_journey = new JourneyLineChart(data, height);
            m_journey->setObjectName(QStringLiteral("heroJourney"));
        }
        adoptChart(column, m_journey);
        column->addSpacing(6);
        auto* legend = new FlowBox(12, 4);
        legend->setObjectName(QStringLiteral("heroLegend"));
        legend->add(new LegendLine([] { return tokens().accent; },
                                   month.isEmpty() ? QStringLiteral("This month") : month, false));
        // The fallback name is written in lower case for the pill, "vs last month", and needs a
        // capital when it stands alone in the legend. A change to the fallback text has to be made
        // in this comparison too.
        legend->add(new LegendLine([] { return tokens().subtleText; },
                                   lastName == u"last month" ? QStringLiteral("Last month") : lastName, true));
        column->addWidget(legend);
        column->addWidget(new DashCaption(QStringLiteral("Money spent, added up day by day — this month against the "
                                                         "same days last month. Touch the line for a day.")));
    }
    column->addWidget(new DashSentence(Dash::text(p.if_contains("sentence"))));
    return card;
}

// ---- monthly

MonthlySection::MonthlySection(boost::json::object payload, QWidget* parent) : DashSection(std::move(payload), parent)
{
    rebuild();
}

int MonthlySection::highlightedIndex(const std::vector<boost::json::object>& months)
{
    // The month is taken in local time, as "2024-03" for March 2024, and compared with the text
    // under "ym". Near midnight at a month's end, UTC could name the neighbouring month.
    const QString current = Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM"));
    for (std::size_t i = 0; i < months.size(); ++i)
        if (const auto* ym = months[i].if_contains("ym"); ym && ym->is_string() && Dash::text(ym) == current)
            return int(i);
    // With no entry for the current month the last one is highlighted, so the list is expected to
    // run from old to new. An empty list would give -1; build returns before calling this for no
    // months.
    return int(months.size()) - 1;
}

namespace {

// One month's chip: 118 wide, tinted when it is the highlighted month.
QWidget* monthChip(const boost::json::object& month, bool selected)
{
    auto* chip = new DashCard(nullptr, QMargins(12, 10, 12, 10));
    chip->setObjectName(QStringLiteral("month-chip"));
    chip->setRadius(12);
    chip->setFixedWidth(118);
    if (selected) {
        chip->setFillColor([](const LumaqTokens& t) { return withAlpha(t.accent, 0.12); });
        chip->setBorderColor([](const LumaqTokens& t) { return withAlpha(t.accent, 0.5); });
    } else {
        chip->setFill(&LumaqTokens::secondSurface);
        chip->setBorderColor([](const LumaqTokens&) { return QColor(Qt::transparent); });
    }
    QVBoxLayout* column = chip->body();
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    auto* title = new ElidedLabel(Dash::text(month.if_contains("label")), 1,
                                  selected ? &LumaqTokens::accent : &LumaqTokens::subtleText, 11.5, QFont::Bold);
    top->addWidget(title, 1);
    if (const auto delta = Dash::percent(month.if_contains("delta_pct"))) {
        // More spending is the bad direction here, so a rise is red and a fall green. Colour and
        // arrow both follow the unrounded change: 0.3 shows "▲ 0%" in the danger colour, while an
        // exact 0 is grey.
        const ColorRole role = *delta > 0   ? &LumaqTokens::danger
                               : *delta < 0 ? &LumaqTokens::success
                                            : &LumaqTokens::subtleText;
        auto* change = new ToneLabel(Dash::deltaText(*delta), role, 11, QFont::Bold);
        change->setObjectName(QStringLiteral("monthChipDelta"));
        top->addWidget(change);
    }
    column->addLayout(top);
    column->addSpacing(2);
    column->addWidget(new ToneLabel(Dash::moneyText(month, "spent"), &LumaqTokens::text, 16, QFont::Bold));
    if (const auto orders = Dash::count(month.if_contains("orders")))
        column->addWidget(
            new ToneLabel(Dash::plural(*orders, QStringLiteral("order")), &LumaqTokens::subtleText, 11.5));
    // A tab of the months' tab list, read with its figures; the highlighted month is the selected tab.
    QStringList told{Dash::text(month.if_contains("label")), Dash::moneyText(month, "spent")};
    if (const auto orders = Dash::count(month.if_contains("orders")))
        told << Dash::plural(*orders, QStringLiteral("order"));
    if (const auto delta = Dash::percent(month.if_contains("delta_pct")))
        told << Dash::deltaText(*delta);
    // An empty QString equals a null one, so this drops the parts the month does not have, and the
    // spoken name has no bare commas in it.
    told.removeAll(QString());
    chip->setAccessibleName(told.join(QStringLiteral(", ")));
    ScreenReader::setRole(chip, QAccessible::PageTab);
    ScreenReader::setSelected(chip, selected);
    setFocusMarkRadius(chip, 12);
    return chip;
}

// The months' strip as a tab list: one Tab stop, the tab of the highlighted month at first, and
// the arrow keys (Home and End too) move the keyboard from month to month.
class MonthTabs : public QObject {
public:
    // The strip is the parent, so the filter lives as long as the tabs it watches and nobody has
    // to hold a pointer to it.
    MonthTabs(QWidget* strip, QList<QWidget*> tabs, int current) : QObject(strip), m_tabs(std::move(tabs))
    {
        ScreenReader::setRole(strip, QAccessible::PageTabList);
        strip->setAccessibleName(QStringLiteral("Months"));
        for (QWidget* tab : m_tabs)
            tab->installEventFilter(this);
        // There must be at least one tab: for an empty list the upper bound would be -1, below the
        // lower one, which std::clamp does not allow. The false keeps a rebuild from pulling the
        // keyboard into the strip.
        moveTo(std::clamp(current, 0, int(m_tabs.size()) - 1), false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const int at = int(m_tabs.indexOf(static_cast<QWidget*>(watched)));
        // Combinations with Ctrl, Alt, Shift or Meta pass through to whoever else handles them.
        // The keypad flag is ignored because Qt sets it for arrow keys on macOS.
        if (at < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        int next = at;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: next = at - 1; break;
        case Qt::Key_Right:
        case Qt::Key_Down: next = at + 1; break;
        case Qt::Key_Home: next = 0; break;
        case Qt::Key_End: next = int(m_tabs.size()) - 1; break;
        default: return false;
        }
        // The ends do not wrap: Left on the first month stays there. The key still counts as
        // handled, so it does not travel on to the scroll area around the strip.
        moveTo(std::clamp(next, 0, int(m_tabs.size()) - 1), true);
        return true;
    }

private:
    // One tab takes part in the Tab order and the others can be focused by mouse or arrow key
    // alone, which makes the strip a single Tab stop. The selected state is not touched: it stays
    // with the highlighted month while the keyboard moves.
    void moveTo(int index, bool focus)
    {
        for (int i = 0; i < m_tabs.size(); ++i)
            m_tabs[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
        if (focus)
            m_tabs[index]->setFocus(Qt::OtherFocusReason);
    }

    QList<QWidget*> m_tabs;
};

}  // namespace

// One pass over the months prepares the chart's labels, values and tooltips, then the card takes
// the chart, the strip of chips and the tags. Months without objects in the list leave a short
// notice, and a chart from an earlier build goes with the old content.
QWidget* MonthlySection::build(bool dense)
{
    const auto& p = payload();
    const auto months = Dash::maps(p.if_contains("months"));
    if (months.empty())
        return new DashEmpty(QStringLiteral("No monthly numbers yet."));
    // Worked out once and handed to the chart, the chips and the tab list, so that the three mark
    // the same month.
    const int highlighted = highlightedIndex(months);

    MonthBarsData bars;
    bars.highlighted = highlighted;
    for (const auto& m : months) {
        const QString name = Dash::text(m.if_contains("label"));
        bars.labels << (name.isEmpty() ? Dash::text(m.if_contains("ym")) : name);
        // The height comes from the paise when they are sent as a number, else from the shown
        // text: "₹1,23,456" gives 123456. A month with neither keeps a bar of height 0, so bars,
        // labels and tooltips stay matched by index.
        double value = 0;
        if (const auto rupees = Dash::paiseToRupees(m.if_contains("spent_paise")))
            value = *rupees;
        else if (const auto parsed = Dash::parseMoney(Dash::moneyText(m, "spent")))
            value = *parsed;
        bars.values.push_back(value);
        // Missing parts drop out before joining. The tooltip uses the label alone, while the axis
        // falls back to the "ym" text for a month without one.
        QStringList tip;
        tip << name << Dash::moneyText(m, "spent");
        if (const auto orders = Dash::count(m.if_contains("orders")))
            tip << Dash::plural(*orders, QStringLiteral("order"));
        if (const QString avg = Dash::moneyText(m, "avg_order"); !avg.isEmpty())
            tip << QStringLiteral("avg ") + avg;
        if (const QString top = Dash::text(m.if_contains("top_merchant")); !top.isEmpty())
            tip << QStringLiteral("most at ") + top;
        tip.removeAll(QString());
        bars.tooltips << tip.join(QStringLiteral(" · "));
    }

    auto* card = new DashCard;
    QVBoxLayout* column = card->body();
    const int height = dense ? 130 : 190;
    if (m_bars) {
        m_bars->setChartHeight(height);
        m_bars->setData(bars);
    } else {
        m_bars = new MonthBarChart(bars, height);
        m_bars->setObjectName(QStringLiteral("monthBars"));
    }
    adoptChart(column, m_bars);
    column->addWidget(new DashCaption(QStringLiteral(
        "How much you spent each month. The coloured bar is the current month; touch a bar for details.")));
    column->addSpacing(10);

    auto* strip = new QWidget;
    auto* chips = new QHBoxLayout(strip);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    QList<QWidget*> tabs;
    // A chip's place in the list is its month's index, which is what makes the highlighted index
    // valid for the tab list below.
    for (std::size_t i = 0; i < months.size(); ++i) {
        tabs << monthChip(months[i], int(i) == highlighted);
        chips->addWidget(tabs.last());
    }
    chips->addStretch(1);
    new MonthTabs(strip, tabs, highlighted);
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("monthChips"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(strip);
    // The vertical bar is off, so the height has to hold the whole strip, and room for the
    // horizontal bar is added so that it does not cover the chips. The size hint is right only
    // after the chips are in the layout, hence this late place.
    scroller->setFixedHeight(strip->sizeHint().height() + scroller->horizontalScrollBar()->sizeHint().height() + 2);
    scroller->setAccessibleName(QStringLiteral("Months"));
    column->addWidget(scroller);

    // Either tag may appear without the other; with neither, the row and the space above it are
    // left out.
    const QString best = Dash::text(p.if_contains("best_month_label"));
    const QString worst = Dash::text(p.if_contains("worst_month_label"));
    if (!best.isEmpty() || !worst.isEmpty()) {
        column->addSpacing(10);
        auto* tags = new FlowBox(6, 6);
        if (!best.isEmpty())
            tags->add(new ToneChip(QStringLiteral("Lightest month: ") + best, &LumaqTokens::success, Icon::ThumbUp));
        if (!worst.isEmpty())
            tags->add(new ToneChip(QStringLiteral("Heaviest month: ") + worst, &LumaqTokens::warning, Icon::Flame));
        column->addWidget(tags);
    }
    column->addWidget(new DashSentence(Dash::text(p.if_contains("sentence"))));
    return card;
}

// ---- breakdown

namespace {

// The donut beside its legend when the content is wide enough, above it otherwise.
class SideBySide : public QWidget {
public:
    explicit SideBySide(int threshold) : m_threshold(threshold)
    {
        // Starts stacked, which matches the centred alignment the donut is given when it is added;
        // the first resize turns the box if there is room.
        m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(20);
    }
    // The donut has to be added first: resizeEvent realigns the item at position 0, whichever
    // widget that is.
    QBoxLayout* box() const { return m_box; }
    bool sideBySide() const { return m_box->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The threshold itself counts as wide: with 560, a width of 559 stacks the two and 560
        // sets them side by side. The direction is changed only when it differs, which keeps
        // ordinary resizes from laying everything out anew.
        const auto wanted = width() >= m_threshold ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_box->direction() != wanted) {
            m_box->setDirection(wanted);
            // Stacked, the donut stands centred; beside the legend it keeps to the top.
            if (auto* item = m_box->itemAt(0))
                item->setAlignment(wanted == QBoxLayout::LeftToRight ? Qt::AlignTop : Qt::AlignHCenter);
        }
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout* m_box;
    int m_threshold;
};

}  // namespace

BreakdownSection::BreakdownSection(boost::json::object payload, QWidget* parent)
    : DashSection(std::move(payload), parent)
{
    // The slice colours are stored and copied into the legend's fill functions at build time, so a
    // theme change needs a full rebuild, not just a repaint. The selection is kept through it, as
    // build does not reset the selected index.
    rebuild();
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, [this] { rebuild(); });
}

void BreakdownSection::keepState(const QVariant& state)
{
    // An index beyond the new rows selects nothing until the user picks again.
    select(state.isValid() ? std::optional<int>(state.toInt()) : std::nullopt);
}

// The donut, the legend rows and keepState all change the selection through here. The index is
// stored unchecked, and showSelection decides whether it fits the rows; an unchanged one returns
// early, so the centre is not rebuilt for nothing.
void BreakdownSection::select(std::optional<int> index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    showSelection();
}

// Gathers the rows first, then derives values, colours and labels from them, and only then makes
// the widgets. Index i means the same shop in the rows, the colours, the donut's slices and the
// legend, and the selection is such an index, so nothing may be skipped or reordered in one of
// them alone.
QWidget* BreakdownSection::build(bool dense)
{
    const auto& p = payload();
    const auto slices = Dash::maps(p.if_contains("slices"));
    m_rows.clear();
    m_colours.clear();
    // These boxes belong to the old content, which is deleted soon after. Left in the list, they
    // would be updated by showSelection when they no longer exist.
    m_legend.clear();
    // Kept aside: an empty breakdown shows no donut, and the donut goes with the old content.
    const QPointer<ShareDonut> kept = std::exchange(m_donut, nullptr);
    if (slices.empty())
        return new DashEmpty(QStringLiteral("No spending to break down yet."));
    // At most eight slices get a row of their own, nine rows with the one added below. Slices past
    // the eighth are not added up here; the payload's "others" entry stands on its own.
    for (std::size_t i = 0; i < slices.size() && i < 8; ++i)
        m_rows.push_back(slices[i]);
    if (const auto* others = p.if_contains("others"); others && others->is_object()) {
        const auto& o = others->get_object();
        std::optional<double> amount = Dash::paiseToRupees(o.if_contains("paise"));
        if (!amount)
            amount = Dash::parseMoney(Dash::text(o.if_contains("amount")));
        // An amount above zero or a readable share is enough for the extra row. An entry of 0
        // paise with no share adds none.
        if ((amount && *amount > 0) || Dash::percent(o.if_contains("share_pct"))) {
            // The name and the marker go into a copy, so the payload stays as it was received and
            // setPayload can still compare a new one with it. The marker is what gives this row
            // its grey colour further down.
            boost::json::object rest = o;
            rest["name"] = "Everything else";
            rest["_others"] = true;
            m_rows.push_back(std::move(rest));
        }
    }
    const auto palette = dashPalette();
    const LumaqTokens& t = tokens();
    std::vector<double> values;
    QStringList labels;
    double total = 0;
    bool money = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& row = m_rows[i];
        // Paise come before the amount's text, and the share is the last resort: 20000 paise count
        // as 200, "₹300" as 300. A row with none of them counts as 0 but keeps its place.
        double value = 0;
        const auto paise = Dash::paiseToRupees(row.if_contains("paise"));
        const auto parsed = Dash::parseMoney(Dash::text(row.if_contains("amount")));
        if (paise)
            value = *paise;
        else if (parsed)
            value = *parsed;
        else
            value = Dash::percent(row.if_contains("share_pct")).value_or(0);
        money = money || paise || parsed;
        values.push_back(value);
        total += value;
        QStringList told{Dash::text(row.if_contains("name")), Dash::moneyText(row, "amount")};
        if (const auto share = Dash::percent(row.if_contains("share_pct")))
            told << Dash::roundedPercent(*share) + u'%';
        told.removeAll(QString());
        labels << told.join(QStringLiteral(" \u00B7 "));
        const bool others = row.if_contains("_others") != nullptr;
        // More rows than colours start the palette again from its first colour. The collected rest
        // stays outside the palette, so it does not look like one more shop.
        m_colours.push_back(others ? withAlpha(t.subtleText, 0.55) : palette[i % palette.size()]);
    }
    const QString window = Dash::text(p.if_contains("window"));
    // With an amount in at least one row the centre shows the rupee total: 200 and 300 give
    // "₹500". With shares alone a sum of money would mean nothing, so the number of rows stands
    // there.
    m_total = money ? Dash::rupees(total) : QString::number(m_rows.size());
    m_totalNote = money ? (window.isEmpty() ? QStringLiteral("in total") : window) : QStringLiteral("shops");

    auto* card = new DashCard;
    QVBoxLayout* column = card->body();
    auto* both = new SideBySide(dense ? 330 : 560);
    both->setObjectName(QStringLiteral("breakdownBody"));
    const int size = dense ? 150 : 200;
    // A donut from the last build takes the new size and data. It was connected to select when it
    // was made, so the connection is not repeated here; doing so would add one more with each
    // rebuild.
    if (kept) {
        m_donut = kept;
        m_donut->setSize(size);
        m_donut->setData({values, m_colours, labels});
    } else {
        m_donut = new ShareDonut({values, m_colours, labels}, size);
        m_donut->setObjectName(QStringLiteral("breakdownDonut"));
        m_donut->setAccessibleName(QStringLiteral("Share of spending by shop"));
        connect(m_donut, &ShareDonut::selectRequested, this, [this](std::optional<int> index) { select(index); });
    }
    // Added before the legend, because SideBySide aligns its first item as the donut.
    adoptChart(both->box(), m_donut, Qt::AlignHCenter);

    auto* legend = new QWidget;
    auto* rows = columnOf(legend, 0);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& row = m_rows[i];
        auto* tap = new ClickableSurface(8);
        tap->setObjectName(QStringLiteral("legend-row"));
        const QString name = Dash::text(row.if_contains("name"));
        tap->setAccessibleName(name);
        auto* tapColumn = columnOf(tap);
        auto* box = new DashCard(nullptr, QMargins(6, 6, 6, 6));
        box->setRadius(8);
        const int index = int(i);
        const QColor colour = m_colours[i];
        // The tint depends on the selection at the time it is asked for, so a new selection needs
        // no new box, just an update() from showSelection. With nothing selected, an empty
        // optional equals no index and the row stays clear.
        box->setFillColor([this, index, colour](const LumaqTokens&) {
            return m_selected == index ? withAlpha(colour, 0.10) : QColor(Qt::transparent);
        });
        box->setBorderColor([](const LumaqTokens&) { return QColor(Qt::transparent); });
        // The name shares its line with the amount alone; the details stand under the amount and
        // may reach in under the name, so a longer detail line never takes the name's room.
        auto* line = new QGridLayout;
        line->setHorizontalSpacing(8);
        line->setVerticalSpacing(0);
        line->setColumnStretch(1, 1);
        auto* dot = new DashCard(nullptr, QMargins());
        dot->setFixedSize(10, 10);
        dot->setRadius(5);
        dot->setFillColor([colour](const LumaqTokens&) { return colour; });
        dot->setBorderColor([colour](const LumaqTokens&) { return colour; });
        line->addWidget(dot, 0, 0, Qt::AlignVCenter);
        auto* shownName = new ElidedLabel(name, 1, &LumaqTokens::text, 13.5, QFont::Medium);
        shownName->setObjectName(QStringLiteral("legendName"));
        line->addWidget(shownName, 0, 1);
        auto* amount = new ToneLabel(Dash::moneyText(row, "amount"), &LumaqTokens::text, 13.5, QFont::Bold);
        amount->setAlignment(Qt::AlignRight);
        line->addWidget(amount, 0, 2);
        QStringList details;
        // Share and orders are each left out when missing; with neither, the second line of the
        // grid is not made and the row is one line high.
        if (const auto share = Dash::percent(row.if_contains("share_pct")))
            details << Dash::roundedPercent(*share) + u'%';
        if (const auto orders = Dash::count(row.if_contains("orders")))
            details << Dash::plural(*orders, QStringLiteral("order"));
        if (!details.isEmpty()) {
            auto* more = new ToneLabel(details.join(QStringLiteral(" · ")), &LumaqTokens::subtleText, 11.5);
            more->setObjectName(QStringLiteral("legendDetails"));
            more->setAlignment(Qt::AlignRight);
            line->addWidget(more, 1, 1, 1, 2);
        }
        box->body()->addLayout(line);
        tapColumn->addWidget(box);
        // The selection is read at the moment of the tap: a second tap on the selected row clears
        // it and brings the total back to the centre.
        tap->setAction([this, index] { select(m_selected == index ? std::nullopt : std::optional<int>(index)); });
        rows->addWidget(tap);
        // Kept for repainting only; the boxes are owned by the content they stand in.
        m_legend << box;
    }
    both->box()->addWidget(legend, 1);
    column->addWidget(both);
    column->addWidget(new DashCaption(QStringLiteral("Share of your spending by shop") +
                                      (window.isEmpty() ? QString() : u' ' + window) +
                                      QStringLiteral(", from every purchase mail we have. Touch a slice or a row "
                                                     "to see it.")));
    column->addWidget(new DashSentence(Dash::text(p.if_contains("sentence"))));
    // Comes last because it needs the rows, the total, the donut and the legend of this build. It
    // also carries an earlier selection over to the new rows.
    showSelection();
    return card;
}

// Brings the donut, its centre and the legend in line with the selected index. After an empty
// breakdown there is no donut and nothing to show.
void BreakdownSection::showSelection()
{
    if (!m_donut)
        return;
    // With four rows, 0 to 3 are valid; 6 or -1 is shown as no selection, with the total in the
    // centre. The check also guards the row lookup below.
    const bool valid = m_selected && *m_selected >= 0 && *m_selected < int(m_rows.size());
    m_donut->setSelected(valid ? m_selected : std::nullopt);
    auto* centre = new QWidget;
    centre->setObjectName(QStringLiteral("donutCentre"));
    auto* column = columnOf(centre);
    auto centred = [](ToneLabel* l) {
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    if (!valid) {
        column->addWidget(centred(new ToneLabel(m_total, &LumaqTokens::text, 18, QFont::ExtraBold)));
        column->addWidget(centred(new ToneLabel(m_totalNote, &LumaqTokens::subtleText, 11)));
    } else {
        const auto& row = m_rows[std::size_t(*m_selected)];
        auto* name = new ElidedLabel(Dash::text(row.if_contains("name")), 2, &LumaqTokens::text, 12.5, QFont::Bold);
        name->setObjectName(QStringLiteral("donutName"));
        name->setHorizontalAlignment(Qt::AlignHCenter);
        column->addWidget(name);
        column->addWidget(
            centred(new ToneLabel(Dash::moneyText(row, "amount"), &LumaqTokens::text, 16, QFont::ExtraBold)));
        if (const auto share = Dash::percent(row.if_contains("share_pct"))) {
            // The smaller donut's hole holds "% of the total" on one line only at short shares:
            // where it does not fit, the share stands over "of the total", which holds together.
            auto* line =
                centred(new ToneLabel(Dash::roundedPercent(*share) + QStringLiteral("% of\u00A0the\u00A0total"),
                                      &LumaqTokens::subtleText, 11));
            line->setObjectName(QStringLiteral("donutShare"));
            // The one ordinary space stands right after the percent sign, so "45% of the total"
            // can break there and nowhere else.
            line->setWordWrap(true);
            column->addWidget(line);
        }
    }
    m_donut->setCentre(centre);
    // The donut was told of the selection above; the legend boxes work out their tint from the
    // selected index themselves and just need repainting.
    for (DashCard* box : m_legend)
        box->update();
}

// ---- compare

CompareSection::CompareSection(boost::json::object payload, QWidget* parent) : DashSection(std::move(payload), parent)
{
    rebuild();
}

// Lays the rows into a grid of four columns: name, this period, last period, change. The density
// is ignored, so the table is the same in both layouts.
QWidget* CompareSection::build(bool)
{
    const auto& p = payload();
    const auto rows = Dash::maps(p.if_contains("rows"));
    if (rows.empty())
        return new DashEmpty(QStringLiteral("Nothing to compare yet."));
    auto* card = new DashCard(nullptr, QMargins(16, 10, 16, 12));
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    // Spare width is shared 5 : 3 : 3 : 3, which gives the names more room than the figures.
    const int stretch[] = {5, 3, 3, 3};
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, stretch[c]);
    // Every row stands as high as one with a change pill, with or without its pill.
    const int rowHeight = DeltaPill(0, {}, std::nullopt, false).sizeHint().height();
    // Upper case follows a fixed locale: under the rules of Turkish, for instance, the i in "this
    // month" would become a dotted capital.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    auto heading = [&](const QString& text) {
        auto* l = new ToneLabel(text, &LumaqTokens::subtleText, 11, QFont::Bold);
        QFont f = l->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        l->setFont(f);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    const QString thisLabel = Dash::text(p.if_contains("this_label"));
    const QString lastLabel = Dash::text(p.if_contains("last_label"));
    auto* thisHead = heading(thisLabel.isEmpty() ? QStringLiteral("THIS MONTH") : english.toUpper(thisLabel));
    thisHead->setObjectName(QStringLiteral("compareThis"));
    auto* lastHead = heading(lastLabel.isEmpty() ? QStringLiteral("LAST MONTH") : english.toUpper(lastLabel));
    lastHead->setObjectName(QStringLiteral("compareLast"));
    grid->addWidget(thisHead, 0, 1);
    grid->addWidget(lastHead, 0, 2);
    grid->addWidget(heading(QStringLiteral("CHANGE")), 0, 3);
    // Row 0 holds the headings, then each payload row takes two grid rows, a rule and its figures:
    // the first uses 1 and 2, the second 3 and 4. The counter moves on once after the rule and
    // once after the figures.
    int r = 1;
    for (const auto& row : rows) {
        auto* rule = new QWidget;
        rule->setFixedHeight(14);
        auto* ruleColumn = columnOf(rule);
        ruleColumn->addStretch(1);
        ruleColumn->addWidget(new Divider);
        ruleColumn->addStretch(1);
        grid->addWidget(rule, r++, 0, 1, 4);
        auto* name = label(Dash::text(row.if_contains("label")), &LumaqTokens::text, 13.5, QFont::Medium);
        name->setObjectName(QStringLiteral("compareLabel"));
        grid->addWidget(name, r, 0);
        // Both figures are shown as they were sent, without parsing, so a row may compare money,
        // counts or plain words.
        auto* now = new ToneLabel(Dash::text(row.if_contains("this")), &LumaqTokens::text, 14, QFont::Bold);
        now->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(now, r, 1);
        auto* before = new ToneLabel(Dash::text(row.if_contains("last")), &LumaqTokens::subtleText, 13.5);
        before->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(before, r, 2);
        QWidget* change;
        if (const auto delta = Dash::percent(row.if_contains("delta_pct"))) {
            // "down" means a fall is good, "up" means a rise is good. A missing or different word
            // leaves the question open, and the pill gets no verdict instead of a guessed one.
            const QString goodWhen = Dash::text(row.if_contains("good_when"));
            const std::optional<bool> fallIsGood = goodWhen == u"down" ? std::optional<bool>(true)
                                                   : goodWhen == u"up" ? std::optional<bool>(false)
                                                                       : std::nullopt;
            change = new DeltaPill(*delta, {}, fallIsGood, false);
        } else {
            change = new ToneLabel(QStringLiteral("—"), &LumaqTokens::subtleText, 12);
        }
        change->setObjectName(QStringLiteral("compareChange"));
        grid->addWidget(change, r, 3, Qt::AlignRight | Qt::AlignVCenter);
        // A minimum, not a fixed height: a long name that wraps onto more lines can still make its
        // row taller.
        grid->setRowMinimumHeight(r, rowHeight);
        ++r;
    }
    card->body()->addWidget(table);
    const QString sentence = Dash::text(p.if_contains("sentence"));
    if (!sentence.isEmpty())
        card->body()->addSpacing(8);  // the table's last line is a row, not a rule: the sentence keeps off it
    card->body()->addWidget(new DashSentence(sentence));
    return card;
}
