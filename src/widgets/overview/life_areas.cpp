/*
 * Turns the dashboards that AppState holds into the records the overview draws. Records::of runs
 * the steps in order: areas() groups and sorts the dashboards, then summary() and needsYou() both
 * read that list. A Section keeps only a pointer into the state's dashboards and reads their JSON
 * at each call, so a list of areas is good only as long as those objects stay where they are,
 * while Card and Summary hold copies. Missing fields fall back to defaults instead of failing.
 */
#include "widgets/overview/life_areas.h"

#include "api/json_read.h"
#include "state/app_state.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace davi {

namespace {

using boost::json::object;
using boost::json::value;

struct TableRow {
    const char16_t* title;
    const char16_t* emoji;
    QRgb color;
};

// The built-in look of the areas the back end's groups are known to use.
const TableRow* tableRow(const QString& id)
{
    // Built once, on the first call, and constant from then on, so the row pointers handed out
    // stay good.
    static const QHash<QString, TableRow> table{
        {QStringLiteral("money"), {u"Money", u"\U0001F4B0", 0xFF10B981}},
        {QStringLiteral("spending"), {u"Spending", u"\U0001F6D2", 0xFFF59E0B}},
        {QStringLiteral("home"), {u"Home & Family", u"\U0001F3E0", 0xFF3B82F6}},
        {QStringLiteral("health"), {u"Health", u"\u2764\uFE0F", 0xFFF43F5E}},
        {QStringLiteral("learning"), {u"Learning & Career", u"\U0001F393", 0xFF8B5CF6}},
        {QStringLiteral("work"), {u"Work", u"\U0001F4BC", 0xFF06B6D4}},
        {QStringLiteral("life"), {u"Life & Services", u"\U0001F9ED", 0xFFF97316}},
    };
    auto it = table.constFind(id);
    return it == table.constEnd() ? nullptr : &*it;
}

// A value's text form; missing and null give none.
std::optional<QString> textOf(const object& o, std::string_view key)
{
    const value* v = JsonRead::present(o, key);
    if (!v)
        return std::nullopt;
    return JsonRead::asText(*v);
}

// Beyond this a count (of items that need the user, of actions) is no count anybody means.
constexpr double kLifeCountLimit = 1'000'000;

// A number truncated toward zero; anything that is not a number, or is out of range, counts as
// missing (0).
int wholeOf(const object& o, std::string_view key)
{
    const value* v = JsonRead::present(o, key);
    if (!v)
        return 0;
    // Boost.JSON keeps a number as one of three kinds, so 3 and 3.0 arrive differently; both are
    // brought to double for one common range check.
    double d = 0;
    if (v->is_int64())
        d = double(v->get_int64());
    else if (v->is_uint64())
        d = double(v->get_uint64());
    else if (v->is_double())
        d = v->get_double();
    else
        return 0;
    // This has to come before the cast: converting a double that int cannot hold is undefined. 2.9
    // gives 2, -2.9 gives -2, and 1000001 gives 0.
    if (!std::isfinite(d) || std::fabs(d) > kLifeCountLimit)
        return 0;
    return int(std::trunc(d));
}

}  // namespace

QString Section::id() const
{
    return textOf(*m_doc, "category").value_or(QString());
}

QString Section::title() const
{
    return textOf(*m_doc, "title").value_or(id());
}

QString Section::icon() const
{
    return textOf(*m_doc, "icon").value_or(QStringLiteral("\u2022"));
}

bool Section::has() const
{
    // Only a real boolean true counts as having data; the number 1 or the text "true" does not.
    const value* v = m_doc->if_contains("has_data");
    return v && v->is_bool() && v->get_bool();
}

int Section::high() const
{
    return wholeOf(*m_doc, "high");
}

int Section::actions() const
{
    return wholeOf(*m_doc, "actions");
}

QString Section::line() const
{
    // The first entry of "top" wins even when the section has no data; after it comes the headline
    // of a section with data, else the invitation to start. Once a first entry is found, a missing
    // "text" in it gives an empty line and the headline is not tried.
    QString chosen;
    const value* top = m_doc->if_contains("top");
    if (top && top->is_array() && !top->get_array().empty() && top->get_array().front().is_object()) {
        chosen = textOf(top->get_array().front().get_object(), "text").value_or(QString());
    } else if (has()) {
        chosen = textOf(*m_doc, "headline").value_or(QString());
    } else {
        chosen = QStringLiteral("Start now \u2014 ") +
                 textOf(*m_doc, "empty_hint").value_or(QStringLiteral("nothing here yet"));
    }
    return plain(std::move(chosen));
}

Card Card::of(const Section& section, const QColor& color)
{
    // The values are positional, so their order must follow the fields of Card.
    return Card{section.id(),   section.title(),   section.icon(), section.has(),
                section.high(), section.actions(), section.line(), color};
}

int Area::lit() const
{
    return int(std::count_if(sections.begin(), sections.end(), [](const Section& s) { return s.has(); }));
}

namespace {
// Sums of counts held within int: many sections can each count up to the limit.
int addCounts(int a, qint64 b)
{
    // Added in 64 bits first, since overflow of an int is undefined. 2147 sections of 1,000,000
    // still fit; one more would make 2,148,000,000 and is held at 2,147,483,647.
    return int(std::clamp<qint64>(qint64(a) + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

int Area::high() const
{
    int sum = 0;
    for (const Section& s : sections)
        sum = addCounts(sum, s.high());
    return sum;
}

QString plain(QString text)
{
    // "&amp;" first: a doubly escaped sign ends as the sign itself, as the back end means it.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // With the ampersand already decoded, "&amp;lt;" has become "&lt;" and ends here as "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text;
}

std::vector<Area> areas(const AppState& state, const QColor& fallback)
{
    // Pointers into the state's list, used only during this call. Of two categories with the same
    // id the later one counts.
    QHash<QString, const CategoryInfo*> categories;
    for (const CategoryInfo& c : state.categories)
        categories.insert(c.id, &c);

    std::vector<Area> list;
    // The loop variable must stay a reference: the Section made below keeps its address, and a
    // copy would be gone after the step.
    for (const object& dashboard : state.dashboards) {
        const value* category = dashboard.if_contains("category");
        // A dashboard without a text category joins no area, so it is missing from the totals as
        // well.
        if (!category || !category->is_string())
            continue;
        const CategoryInfo* info = categories.value(JsonRead::toQString(category->get_string()), nullptr);
        const QString areaId = info && !info->groupId.isEmpty() ? info->groupId : QStringLiteral("life");
        auto area = std::find_if(list.begin(), list.end(), [&](const Area& a) { return a.id == areaId; });
        if (area == list.end()) {
            // The dashboard that first reaches an area fixes its look: the title and icon of its
            // category's group, then the table's, then "More" and a bullet. The colour comes from
            // the table or the fallback alone. Later dashboards of the area only add their
            // section.
            const TableRow* row = tableRow(areaId);
            Area made;
            made.id = areaId;
            made.title = info && !info->groupTitle.isEmpty() ? info->groupTitle
                         : row                               ? QString::fromUtf16(row->title)
                                                             : QStringLiteral("More");
            made.icon = info && !info->groupIcon.isEmpty() ? info->groupIcon
                        : row                              ? QString::fromUtf16(row->emoji)
                                                           : QStringLiteral("\u2022");
            made.color = row ? QColor::fromRgba(row->color) : fallback;
            made.order = info ? info->groupOrder : 99;
            list.push_back(std::move(made));
            // push_back may have moved the elements, so the iterator from the search is no longer
            // usable.
            area = list.end() - 1;
        }
        area->sections.emplace_back(&dashboard);
    }

    // Stable, so areas of equal order stay as the dashboards first brought them up.
    std::stable_sort(list.begin(), list.end(), [](const Area& a, const Area& b) { return a.order < b.order; });
    for (Area& area : list) {
        std::stable_sort(area.sections.begin(), area.sections.end(), [](const Section& a, const Section& b) {
            // Having data outweighs urgency: a section with data and high 0 stands before one
            // without data and high 5.
            if (a.has() != b.has())
                return a.has();
            return a.high() > b.high();
        });
    }
    return list;
}

Summary summary(const AppState& state, const std::vector<Area>& areas)
{
    Summary s;
    const object* me = state.me ? &*state.me : nullptr;
    const QString display = me ? textOf(*me, "display_name").value_or(QString()).trimmed() : QString();
    if (!display.isEmpty()) {
        s.name = display;
    } else {
        const std::optional<QString> taken = state.email ? state.email : state.userId;
        s.name = taken && !taken->isEmpty() ? *taken : QStringLiteral("You");
    }
    if (me) {
        const value* avatar = me->if_contains("avatar");
        if (avatar && avatar->is_string())
            s.avatar = JsonRead::toQString(avatar->get_string());
    }
    for (const Area& area : areas) {
        s.lit += area.lit();
        s.total += area.count();
        s.needs = addCounts(s.needs, area.high());
    }
    return s;
}

std::vector<Card> needsYou(const std::vector<Area>& areas)
{
    std::vector<Card> list;
    for (const Area& area : areas) {
        for (const Section& section : area.sections) {
            if (section.high() >= 1 || section.actions() >= 1)
                list.push_back(Card::of(section, area.color));
        }
    }
    // Urgent items outweigh actions: a card with high 2 and no actions stands before one with high
    // 1 and 9 actions. Ties keep the order of the areas and of their sections.
    std::stable_sort(list.begin(), list.end(), [](const Card& a, const Card& b) {
        if (a.high != b.high)
            return a.high > b.high;
        return a.actions > b.actions;
    });
    return list;
}

Records Records::of(const AppState& state, const QColor& fallback)
{
    Records r;
    // The areas come first because both other steps read them. The davi:: prefix is needed: inside
    // the struct the bare names areas and summary mean its fields.
    r.areas = davi::areas(state, fallback);
    r.summary = davi::summary(state, r.areas);
    r.needs = davi::needsYou(r.areas);
    return r;
}

const Area* Records::area(const QString& id) const
{
    // The result points into this record's own vector and is good only while that vector stays
    // unchanged.
    auto it = std::find_if(areas.begin(), areas.end(), [&](const Area& a) { return a.id == id; });
    return it == areas.end() ? nullptr : &*it;
}

QString activeText(int lit, int total)
{
    return QStringLiteral("%1/%2 active").arg(lit).arg(total);
}

}  // namespace davi
