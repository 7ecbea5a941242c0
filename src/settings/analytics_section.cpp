/*
 * Draws the user's activity over a chosen period as a column of cards. load() puts a SectionLoader
 * on the page that requests the reply for m_period and calls build() to turn it into widgets; the
 * period picker is part of what build() makes. Choosing another period therefore starts load()
 * again, which replaces the loader together with the picker that was clicked.
 */
#include "settings/analytics_section.h"

#include "settings/section_loaders.h"
#include "settings/usage_section.h"
#include "state/app_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/focus_home.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/settings_blocks.h"

#include <QVBoxLayout>

QString AnalyticsSection::mindLabel(const QString& mind)
{
    static const std::pair<const char*, const char*> table[] = {
        {"auto", "Auto"}, {"fast", "Fast"}, {"smart", "Smart"}, {"deep", "Deep"}};
    for (const auto& [id, label] : table)
        if (mind == QLatin1String(id))
            return QString::fromLatin1(label);
    return mind;
}

CountPairs AnalyticsSection::pairs(const boost::json::object& reply, const char* listKey, const char* labelKey,
                                   bool underscoresAsSpaces)
{
    // Keeps the order of the reply. With underscoresAsSpaces, an entry labelled "read_file" with n
    // = 3 becomes ("read file", 3).
    CountPairs out;
    for (const auto& item : SettingsValues::objects(reply, listKey)) {
        QString label = SettingsValues::text(item, labelKey);
        if (underscoresAsSpaces)
            label.replace(QLatin1Char('_'), QLatin1Char(' '));
        out.emplace_back(label, SettingsValues::whole(item, "n"));
    }
    return out;
}

AnalyticsSection::AnalyticsSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Analytics"), {}, parent)
{
    load();
}

void AnalyticsSection::load()
{
    // A new loader for each period: the old one and its reply go with it, the keyboard (on the
    // period picker) passing to the new one.
    SectionLoader* before = m_loader;
    // The period is fixed in the address when the loader is made, so changing m_period has no
    // effect until load() runs again.
    m_loader = new SectionLoader(
        state(), QStringLiteral("/api/me/analytics?days=") + QString::number(m_period),
        [this](const std::optional<boost::json::object>& reply, std::function<void()>) { return build(reply); });
    add(m_loader);
    // Null on the first load, when there is nothing to replace.
    if (before) {
        FocusHome::carryOver(before, m_loader);
        before->hide();
        // Deletion is deferred because load() can be running inside a signal of the period picker,
        // which sits in the old loader; deleting that at once would destroy the sender in the
        // middle of its own signal.
        before->deleteLater();
    }
}

// Called with no reply while the request is still running, so every block below has to cope with
// an empty object.
QWidget* AnalyticsSection::build(const std::optional<boost::json::object>& reply)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsSubHeader(QStringLiteral("Usage history"),
                                            QStringLiteral("How your turns were spread over the period, in chat and "
                                                           "background work.")));
    auto* period = new SegmentedControl({{7, QStringLiteral("7d")}, {30, QStringLiteral("30d")}});
    period->setAccessibleName(QStringLiteral("Period"));
    period->setValue(m_period);
    connect(period, &SegmentedControl::requested, this, [this](int days) {
        // Choosing the period already shown sends no second request.
        if (days == m_period)
            return;
        m_period = days;
        load();
    });
    column->addWidget(period, 0, Qt::AlignLeft);
    column->addSpacing(12);

    // Gives r something to refer to when there is no reply. It is a named local because r is a
    // reference and must not outlive its object.
    const boost::json::object none;
    const boost::json::object& r = reply ? *reply : none;
    if (!reply)
        column->addWidget(new EmptyBox(QStringLiteral("Loading\u2026")));
    else if (SettingsValues::whole(r, "turns") == 0)
        column->addWidget(new EmptyBox(QStringLiteral("No turns during this period")));
    else
        column->addWidget(settingsCard(new DayBars(pairs(r, "turns_by_day", "day"))));

    column->addWidget(
        new SettingsSubHeader(QStringLiteral("Product activity"), QStringLiteral("Turns by model mode.")));
    const CountPairs minds = pairs(r, "by_mind", "mind");
    if (minds.empty()) {
        column->addWidget(new EmptyBox(QStringLiteral("No turns during this period")));
    } else {
        auto* stats = new FlowBox(24, 10);
        for (const auto& [mind, n] : minds)
            stats->add(UsageSection::stat(mindLabel(mind), QString::number(n)));
        column->addWidget(settingsCard(stats));
    }

    column->addWidget(
        new SettingsSubHeader(QStringLiteral("Category activity"), QStringLiteral("Where the agent did its work.")));
    const CountPairs categories = pairs(r, "category_activity", "category");
    if (categories.empty())
        column->addWidget(new EmptyBox(QStringLiteral("No activity during this period")));
    else
        column->addWidget(settingsCard(new LabelBars(categories)));

    column->addWidget(
        new SettingsSubHeader(QStringLiteral("Tool activity"), QStringLiteral("The tools called most often.")));
    // The one list whose labels have underscores replaced, as the tool names are shown without a
    // table of labels.
    const CountPairs tools = pairs(r, "tool_activity", "tool", true);
    if (tools.empty())
        column->addWidget(new EmptyBox(QStringLiteral("No tool calls during this period")));
    else
        column->addWidget(settingsCard(new LabelBars(tools)));
    return body;
}
