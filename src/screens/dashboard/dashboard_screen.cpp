/*
 * Fetches one category's dashboard document and turns it into a page: a spinner, an error line, an
 * empty page or a scrolling grid. load() replaces the held document and calls redraw(), which
 * saves scroll position, section choices and section bodies before makeBody() picks the new
 * content. planCells() fixes the cell order; makeGrid() queues one builder per cell, runs the
 * first few at once and leaves the rest to buildNextCell(), one per turn of the event loop. A
 * generation counter, raised by each redraw, makes timers of an earlier drawing do nothing. Kept
 * state is matched by cell position and kind.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/centred_column.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/spinner.h"
#include "widgets/dashboard/dash_dates.h"
#include "widgets/dashboard/dash_format.h"
#include "widgets/dashboard/dash_sections.h"
#include "widgets/dashboard/dashboard_layout.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Cells that makeGrid() builds before it returns; the others follow one by one, so a long
// dashboard does not hold up the first paint.
constexpr int kFirstScreenCells = 4;

using dash::columnOf;

// The actions of the to-do card: the document's own while its overview is stale (the
// narrative's would be out of date), else the narrative's when it has any.
std::vector<boost::json::object> actionsOf(const boost::json::object& doc)
{
    const auto own = Dash::maps(doc.if_contains("actions"));
    if (isStale(doc))
        return own;
    if (const auto* narrative = JsonRead::objectOrNone(doc, "narrative")) {
        auto told = Dash::maps(narrative->if_contains("actions"));
        // The choice rests on the raw array having entries, not on what was read from it into
        // `told`. A missing, non-array or empty list falls back to the document's own actions.
        const auto* list = narrative->if_contains("actions");
        if (list && list->is_array() && !list->get_array().empty())
            return told;
    }
    return own;
}

// One cell of the page before any widget exists for it. The kind doubles as the key by which a
// later drawing recognises the same cell.
struct CellPlan {
    QString kind;
    std::optional<boost::json::object> section;  // none for "todo" and "overview"
};

std::vector<CellPlan> planCells(const boost::json::object& doc)
{
    const auto sections = Dash::maps(doc.if_contains("sections"));
    std::vector<boost::json::object> head;
    std::vector<boost::json::object> rest;
    for (const auto& s : sections) {
        const QString kind = Dash::text(s.if_contains("kind"));
        (kind == u"source" || kind == u"hero" ? head : rest).push_back(s);
    }
    std::vector<CellPlan> cells;
    for (const auto& s : head) {
        const QString kind = Dash::text(s.if_contains("kind"));
        cells.push_back({kind, s});
        if (kind != u"hero")
            continue;
        // Each hero is followed by the next comparison, taken out of the rest.
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if (Dash::text(it->if_contains("kind")) == u"compare") {
                cells.push_back({QStringLiteral("compare"), *it});
                // Erasing invalidates the iterator, so the loop has to end right here. It also
                // keeps this comparison from being given to a second hero or shown again among the
                // rest.
                rest.erase(it);
                break;
            }
    }
    if (!actionsOf(doc).empty())
        cells.push_back({QStringLiteral("todo"), std::nullopt});
    cells.push_back({QStringLiteral("overview"), std::nullopt});
    for (const auto& s : rest)
        cells.push_back({Dash::text(s.if_contains("kind")), s});
    return cells;
}

// Only "has_data" true shows the grid (and offers a reload and a rewrite).
bool hasData(const std::optional<boost::json::object>& document)
{
    // A missing document, a missing flag and a flag that is not a boolean all count as no data.
    const auto* flag = document ? document->if_contains("has_data") : nullptr;
    return flag && flag->is_bool() && flag->get_bool();
}

// A date or date-time as "Dec 19", in the fields it carries; none when it is no date.
std::optional<QString> dueText(const QString& text)
{
    QString t = text.trimmed();
    // The ISO parser gets a "T" between date and time, so "2024-12-19 08:30:00" is read like
    // "2024-12-19T08:30:00".
    t.replace(u' ', u'T');
    QDate date;
    // Ten characters are the length of a bare date such as "2024-12-19"; any other length has to
    // parse as a date-time, of which only the date is used. No time zone conversion is made, so
    // the day stays the one written in the text.
    if (t.size() == 10)
        date = QDate::fromString(t, Qt::ISODate);
    else if (const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs); at.isValid())
        date = at.date();
    if (!date.isValid())
        return std::nullopt;
    // The locale is fixed so that the month name matches the English text of the page whatever the
    // system language is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("MMM d"));
}

}  // namespace

// True only for a narrative whose "stale" is the boolean true; anything missing or of another type
// is not stale. The answer decides which actions are shown, whether the overview reads as being
// rewritten, and whether load() starts a rewrite by itself.
bool isStale(const std::optional<boost::json::object>& document)
{
    if (!document)
        return false;
    const auto* narrative = JsonRead::objectOrNone(*document, "narrative");
    if (!narrative)
        return false;
    const auto* stale = narrative->if_contains("stale");
    return stale && stale->is_bool() && stale->get_bool();
}

// Uses the same plan as makeGrid(), so the kinds come in the order of the drawn cells, without any
// widget being made.
QStringList dashboardCellKinds(const boost::json::object& document)
{
    QStringList kinds;
    for (const CellPlan& c : planCells(document))
        kinds << c.kind;
    return kinds;
}

// ---- the cells of the page

// "In short": the written overview, or a line saying it is being written or comes later.
class OverviewCard : public DashSection {
public:
    // `expanded` and `onExpanded`: the page holds whether the text is shown whole, so that a
    // card drawn for a newer document (a rewrite, F5) opens as the user left it.
    OverviewCard(boost::json::object narrative, bool hasNarrative, bool rewriting, bool expanded,
                 std::function<void(bool)> onExpanded)
        : DashSection(std::move(narrative)), m_hasNarrative(hasNarrative), m_rewriting(rewriting), m_expanded(expanded),
          m_onExpanded(std::move(onExpanded))
    {
        setObjectName(QStringLiteral("overviewCard"));
        // Done here, once the members are initialised, because build() is overridden in this class
        // and reads them.
        rebuild();
    }
    // redrawChrome() calls this on each pass, so an unchanged value must not cost a rebuild of the
    // card.
    void setRewriting(bool rewriting)
    {
        if (rewriting == m_rewriting)
            return;
        m_rewriting = rewriting;
        rebuild();
    }
    bool rewriting() const { return m_rewriting; }

protected:
    // Draws one of three states, tested in this order: a rewrite in progress hides even an
    // existing text, then comes the written overview, and last the note that it will be written
    // later.
    QWidget* build(bool dense) override
    {
        auto* cell = new QWidget;
        auto* column = columnOf(cell, 8);
        column->addWidget(new SectionHeader(QStringLiteral("In short")));
        auto* box = new DashCard(nullptr, QMargins(16, 14, 16, 14));
        box->setObjectName(QStringLiteral("overviewBox"));
        box->setRadius(14);
        const QString overview = m_hasNarrative ? Dash::text(payload().if_contains("overview")) : QString();
        auto muted = [box] { box->setFill(&LumaqTokens::secondSurface); };
        if (m_rewriting) {
            muted();
            auto* line = new QHBoxLayout;
            line->setSpacing(10);
            line->addWidget(new Spinner(14, [] { return tokens().subtleText; }));
            auto* text = new ToneLabel(QStringLiteral("Rewriting the overview with today's numbers…"),
                                       &LumaqTokens::subtleText, 13);
            text->setObjectName(QStringLiteral("overviewRewriting"));
            text->setWordWrap(true);
            line->addWidget(text, 1);
            box->body()->addLayout(line);
        } else if (!overview.isEmpty()) {
            box->setFillColor([](const LumaqTokens& t) { return withAlpha(t.accent, 0.08); });
            box->setBorderColor([](const LumaqTokens& t) { return withAlpha(t.accent, 0.25); });
            // Only a dense card that was not expanded is limited to four lines; otherwise 0 is
            // passed as the line count.
            const bool cut = dense && !m_expanded;
            auto* text = new ElidedLabel(overview, cut ? 4 : 0, &LumaqTokens::text, dense ? 14 : 15.5);
            text->setObjectName(QStringLiteral("overviewText"));
            text->setLineHeight(1.5);
            box->body()->addWidget(text);
            auto* footer = new QHBoxLayout;
            footer->setContentsMargins(0, 8, 0, 0);
            QString written = Dash::text(payload().if_contains("generated_at"));
            written.replace(u' ', u'T');
            // A missing or unreadable time just leaves the label out; the overview itself is still
            // shown.
            if (const QDateTime at = QDateTime::fromString(written, Qt::ISODateWithMs); at.isValid()) {
                auto* when = new ToneLabel(QStringLiteral("Overview written ") + Dash::agoText(at.toLocalTime()),
                                           &LumaqTokens::subtleText, 11.5);
                when->setObjectName(QStringLiteral("overviewWritten"));
                footer->addWidget(when);
            }
            footer->addStretch(1);
            // The button depends on text length, not on whether the label really elided anything:
            // a dense card with 220 characters gets none, one with 221 does. It stays after
            // expanding, so the text can be folded again.
            if (dense && overview.size() > 220) {
                auto* more = toneButton(m_expanded ? QStringLiteral("less") : QStringLiteral("more"), ButtonTone::Text,
                                        m_expanded ? QStringLiteral("Show less of the overview")
                                                   : QStringLiteral("Show all of the overview"));
                more->setObjectName(QStringLiteral("overviewMore"));
                connect(more, &QPushButton::clicked, this, [this] {
                    m_expanded = !m_expanded;
                    // The page is told as well as this card, because a redraw replaces the card
                    // and the next one starts from the page's value.
                    if (m_onExpanded)
                        m_onExpanded(m_expanded);
                    rebuild();
                });
                footer->addWidget(more);
            }
            box->body()->addLayout(footer);
        } else {
            muted();
            auto* text = new ToneLabel(QStringLiteral("The overview is written after your next chat in this section — "
                                                      "the numbers are live."),
                                       &LumaqTokens::subtleText, 13);
            text->setObjectName(QStringLiteral("overviewLater"));
            text->setWordWrap(true);
            box->body()->addWidget(text);
        }
        column->addWidget(box);
        return cell;
    }

private:
    // Needed apart from the payload, since makeGrid() passes an empty object when the document has
    // no narrative.
    bool m_hasNarrative;
    bool m_rewriting;
    // Starts from the page's value and is then flipped by the more/less button.
    bool m_expanded;
    std::function<void(bool)> m_onExpanded;
};

namespace {

// One thing to do: a severity dot, the text, its due date, an arrow; the whole row asks.
QWidget* actionRow(const boost::json::object& action, const DashAsk& ask)
{
    auto* row = new ClickableSurface(10);
    row->setObjectName(QStringLiteral("actionRow"));
    const QString text = Dash::text(action.if_contains("text"));
    // The prompt is what gets asked and the text is what gets shown. An action with the text "Book
    // a visit" and no prompt asks "Book a visit".
    QString question = Dash::text(action.if_contains("prompt"));
    if (question.isEmpty())
        question = text;
    row->setAccessibleName(text.isEmpty() ? question : text);
    row->setAction([ask, question] { ask(question); });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(0);
    const QString severity = Dash::text(action.if_contains("severity"));
    // A missing or null severity is drawn like "medium". A value that is present but neither
    // "high" nor "medium", such as "low", gets the subtle colour.
    const bool hasSeverity = action.if_contains("severity") && !action.at("severity").is_null();
    const ColorRole dotRole = severity == u"high"                       ? &LumaqTokens::danger
                              : (severity == u"medium" || !hasSeverity) ? &LumaqTokens::warning
                                                                        : &LumaqTokens::subtleText;
    auto* dot = new IconView(Icon::Dot, 8, dotRole);
    dot->setObjectName(QStringLiteral("severityDot"));
    line->addWidget(dot, 0, Qt::AlignVCenter);
    line->addSpacing(10);
    auto* label = new ToneLabel(text, &LumaqTokens::text, 14.5);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    // A due value that does not parse as a date shows no label rather than the raw text.
    if (const auto due = dueText(Dash::text(action.if_contains("due")))) {
        line->addSpacing(8);
        auto* when = new ToneLabel(*due, &LumaqTokens::subtleText, 12);
        when->setObjectName(QStringLiteral("actionDue"));
        line->addWidget(when);
    }
    line->addSpacing(6);
    line->addWidget(new IconView(Icon::NorthEast, 16, &LumaqTokens::subtleText), 0, Qt::AlignVCenter);
    return row;
}

// The header shows the number of actions. Dividers go only between rows, so three actions get two,
// and planCells() leaves the card out when there are none.
QWidget* todoCard(const std::vector<boost::json::object>& actions, const DashAsk& ask)
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("todoCard"));
    auto* column = columnOf(cell, 8);
    column->addWidget(new SectionHeader(QStringLiteral("To do"), {}, QString::number(actions.size())));
    auto* box = new DashCard(nullptr, QMargins());
    box->setRadius(14);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i > 0)
            box->body()->addWidget(new Divider);
        box->body()->addWidget(actionRow(actions[i], ask));
    }
    column->addWidget(box);
    return cell;
}

// One section: its header (but for the source banner) and its body; `kept` is the body of the
// same section in the document drawn before, which takes the new payload.
QWidget* sectionCell(const boost::json::object& section, const DashAsk& ask, AppState* state,
                     std::unique_ptr<DashSection> kept)
{
    const QString kind = Dash::text(section.if_contains("kind"));
    const auto* payloadValue = section.if_contains("payload");
    // A payload that is missing or not an object becomes an empty one, so the section body is
    // still made and the cell keeps its place in the grid.
    const boost::json::object payload =
        payloadValue && payloadValue->is_object() ? payloadValue->get_object() : boost::json::object();
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("sectionCell"));
    // Holds the section's own kind. The separate "cellKind" property, set in addCell(), is the one
    // redraw() reads.
    cell->setProperty("sectionKind", kind);
    auto* column = columnOf(cell, 0);
    const QString title = Dash::text(section.if_contains("title"));
    if (kind != u"source" && !title.isEmpty()) {
        column->addWidget(new SectionHeader(title, Dash::text(payload.if_contains("subtitle"))));
        column->addSpacing(6);
    }
    if (kept) {
        // Ownership passes from the unique_ptr to the widget tree: once released, the body belongs
        // to the cell whose layout takes it in.
        DashSection* body = kept.release();
        body->setPayload(payload);
        column->addWidget(body);
        // redraw() detached this body with setParent(nullptr), which hides a widget in Qt, and a
        // new parent does not show it again. Without this call the reused section would stay
        // invisible.
        body->show();
    } else {
        column->addWidget(makeSectionBody(kind, payload, ask, state));
    }
    return cell;
}

}  // namespace

// ---- the page

DashboardScreen::DashboardScreen(AppState& state, QString category, QWidget* parent)
    : PageScaffold(QStringLiteral("Dashboard"), parent), m_state(state), m_category(std::move(category))
{
    setObjectName(QStringLiteral("dashboardPage"));
    m_rewrite = addAction(Icon::Refresh, QStringLiteral("Rewrite the overview now"),
                          [this] { detach(load(true), "dashboard rewrite"); });
    m_holder = new QWidget;
    m_holderLayout = columnOf(m_holder);
    setBody(m_holder);
    // A desktop has no pull-to-refresh: F5 loads the document again.
    auto* reload = new QShortcut(QKeySequence::Refresh, this);
    // The shortcut works wherever the focus is in the window, which is why the handler has to
    // check for itself that this page is visible.
    reload->setContext(Qt::WindowShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        // Only while this page is the one shown (a page pushed over it hides it), and only on a
        // dashboard with data: the empty dashboard offers no reload.
        if (isVisible() && hasData(m_document) && !m_loading)
            detach(load(false), "dashboard reload");
    });
    // Draws a body before the request starts, so the page has content while the reply is awaited.
    redraw();
    detach(load(false), "dashboard load");
}

// Defined here, where DashSection is a complete type, as the unique_ptrs to kept sections need
// that to delete them.
DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::ask(const QString& text)
{
    // The reference is taken before back(), because leaving the page may end its life; after that
    // call nothing here reads a member.
    AppState& state = m_state;
    back();
    state.askFromDashboard(text);
}

// A stale overview counts as being rewritten even before the request is sent, so the outdated text
// does not flash up first. After a failed rewrite the stale text is shown again, unless another
// rewrite is running.
bool DashboardScreen::overviewRewriting() const
{
    return m_rewriting || (isStale(m_document) && !m_rewriteFailed);
}

// With `refresh` the server is asked to rewrite the overview; without it the document is only
// read. Both replies are handled as a whole new document, and failures end in the catch block
// instead of reaching the caller.
QCoro::Task<> DashboardScreen::load(bool refresh)
{
    // The page can be destroyed while a request is under way. This guard is checked after the
    // await and in the catch block, before any member is touched.
    const Alive alive(this);
    AppState& state = m_state;
    if (refresh) {
        m_rewriting = true;
        redrawChrome();
    }
    bool startRewrite = false;
    bool replaced = false;
    try {
        const QString path = QStringLiteral("/api/dashboards/") + pathSegment(m_category);
        std::optional<boost::json::value> reply;
        if (refresh) {
            auto call = state.api().post(path + QStringLiteral("/refresh"), boost::json::value(boost::json::object()));
            reply = co_await std::move(call);
        } else {
            auto call = state.api().get(path);
            reply = co_await std::move(call);
        }
        if (!alive)
            co_return;
        // An answer that is not an object takes the same path as a failed request, so the document
        // held so far is not overwritten.
        if (!reply || !reply->is_object())
            throw std::runtime_error("the dashboard reply is not a document");
        m_document = std::move(reply->get_object());
        m_error.clear();
        m_rewriteFailed = false;
        replaced = true;
        // A rewrite also reloads the list of dashboards, in a task of its own that this page does
        // not wait for.
        if (refresh) {
            detach(state.loadDashboards(), "dashboards after a rewrite");
        } else if (!m_autoRewrite && isStale(m_document)) {
            // A stale overview is rewritten once in the page's life, by itself.
            m_autoRewrite = true;
            // Only noted here; the rewrite starts after the new document has been drawn.
            startRewrite = true;
        }
    } catch (...) {
        if (!alive)
            co_return;
        // The message is only needed when there is nothing to show: makeBody() reads it only while
        // no document is held.
        if (!m_document)
            m_error = QStringLiteral("Could not load this dashboard.");
        // Lets overviewRewriting() stop treating a stale overview as being rewritten. The next
        // successful load clears it.
        if (refresh)
            m_rewriteFailed = true;
    }
    if (!alive)
        co_return;
    m_loading = false;
    // A failure while a document is held keeps it as shown; anything else is drawn anew.
    if (replaced || !m_document)
        redraw();
    if (startRewrite)
        detach(load(true), "dashboard rewrite");
    m_rewriting = false;
    redrawChrome();
}

void DashboardScreen::showDocument(boost::json::object document)
{
    m_document = std::move(document);
    // Has to be cleared before redraw(), since makeBody() tests it first and would draw the
    // spinner in spite of the document.
    m_loading = false;
    m_error.clear();
    redraw();
}

// Updates the title, the action, the busy mark and the overview card without touching the grid, so
// a rewrite can begin or end without a full redraw.
void DashboardScreen::redrawChrome()
{
    const bool held = m_document.has_value();
    const QString icon = held ? Dash::text(m_document->if_contains("icon")) : QString();
    QString title = held ? Dash::text(m_document->if_contains("title")) : QString();
    if (title.isEmpty() || !held)
        title = QStringLiteral("Dashboard");
    setTitle(title, icon);
    const bool withData = hasData(m_document);
    // The action is hidden while a rewrite runs, so it cannot be started twice from here, and on a
    // page without data.
    m_rewrite->setVisible(withData && !m_rewriting);
    setBusy(withData && m_rewriting);
    // The overview cell may not be built yet; its builder asks overviewRewriting() itself when it
    // runs.
    if (m_overview)
        m_overview->setRewriting(overviewRewriting());
}

// Order matters here: everything worth keeping is read from the old body before makeBody()
// replaces the grid and starts to consume it.
void DashboardScreen::redraw()
{
    redrawChrome();
    // Timers already posted carry the earlier number and see that they are out of date. The
    // builders they would have run are dropped with the queue.
    ++m_buildGeneration;
    m_pending.clear();
    // A document drawn again (after a rewrite or F5) keeps the place the user had scrolled to.
    int keep = 0;
    if (auto* old = qobject_cast<QScrollArea*>(m_body))
        keep = old->verticalScrollBar()->value();
    // The choices made in the sections drawn now go to the same sections of the new drawing;
    // cells not built yet keep what they were handed.
    if (m_grid) {
        std::vector<std::pair<QString, QVariant>> kept;
        for (int i = 0; i < m_grid->cellCount(); ++i) {
            QWidget* cell = m_grid->cell(i);
            // The overview card is itself a section, while other section cells hold theirs as a
            // direct child. A to-do cell has neither and gets an empty QVariant, which keeps the
            // positions in step.
            auto* section = qobject_cast<DashSection*>(cell);
            if (!section)
                section = cell->findChild<DashSection*>(QString(), Qt::FindDirectChildrenOnly);
            kept.emplace_back(cell->property("cellKind").toString(), section ? section->keptState() : QVariant());
        }
        // If a redraw comes after 6 of 10 cells were built, entries 0 to 5 come from the live
        // widgets and 6 to 9 are carried over from the previous list.
        for (std::size_t i = kept.size(); i < m_kept.size(); ++i)
            kept.push_back(m_kept[i]);
        m_kept = std::move(kept);
        // The sections themselves go to the same place in the new drawing: their charts move to
        // the new data instead of being drawn anew.
        std::vector<std::pair<QString, std::unique_ptr<DashSection>>> bodies;
        for (int i = 0; i < m_grid->cellCount(); ++i) {
            QWidget* cell = m_grid->cell(i);
            // Only the body inside a section cell can move. Other cells add a null entry, so an
            // index here still equals the cell's position.
            auto* section = cell->objectName() == u"sectionCell"
                                ? cell->findChild<DashSection*>(QString(), Qt::FindDirectChildrenOnly)
                                : nullptr;
            // Detached so that deleting the old body does not take the section with it; from here
            // the unique_ptr owns it. Bodies that nobody takes are deleted when the list is next
            // replaced.
            if (section)
                section->setParent(nullptr);
            bodies.emplace_back(cell->property("cellKind").toString(), std::unique_ptr<DashSection>(section));
        }
        m_keptSections = std::move(bodies);
    }
    m_built = 0;
    if (m_body) {
        m_body->hide();
        m_holderLayout->removeWidget(m_body);
        m_body->setParent(nullptr);
        // Deletion waits for the event loop, because the redraw may have been triggered from code
        // still running inside the old widgets.
        m_body->deleteLater();
    }
    m_body = makeBody();
    m_holderLayout->addWidget(m_body);
    // The position can only be restored once all cells exist: before that the content is too short
    // and the scroll bar would clamp the value. With `area` as context, the connection goes away
    // if this body is replaced first.
    if (auto* area = qobject_cast<QScrollArea*>(m_body); area && keep > 0)
        connect(
            this, &DashboardScreen::cellsBuilt, area,
            [area, keep] {
                // Pending layout requests are handled now, so that the scroll range already covers
                // the new cells when the value is set.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                area->verticalScrollBar()->setValue(keep);
            },
            Qt::SingleShotConnection);
}

// Loading is tested first, then the lack of a document, so the two makers called below can rely on
// m_document being set. The widget returned has no parent; redraw() puts it into the layout.
QWidget* DashboardScreen::makeBody()
{
    if (m_loading) {
        auto* centre = new QWidget;
        auto* column = columnOf(centre);
        auto* spinner = new Spinner(28, [] { return tokens().accent; });
        spinner->setObjectName(QStringLiteral("dashboardLoading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        return centre;
    }
    if (!m_document) {
        auto* text = new ToneLabel(m_error, &LumaqTokens::subtleText, 14);
        text->setObjectName(QStringLiteral("dashboardError"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        return text;
    }
    if (hasData(m_document))
        return makeGrid();
    return makeEmpty();
}

// Needs a held document. Returns null when there are no prompts, so that callers can leave out the
// heading or spacing too.
QWidget* DashboardScreen::promptChips(Qt::Alignment alignment)
{
    const auto prompts = Dash::maps(m_document->if_contains("prompts"));
    if (prompts.empty())
        return nullptr;
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("promptChips"));
    auto* flow = new FlowLayout(chips, 8, 8, alignment);
    for (const auto& p : prompts) {
        const QString text = Dash::text(p.if_contains("label"));
        QString question = Dash::text(p.if_contains("prompt"));
        if (question.isEmpty())
            question = text;
        auto* chip = new Chip(text);
        chip->setAccessibleName(text.isEmpty() ? question : text);
        connect(chip, &Chip::clicked, this, [this, question] { ask(question); });
        flow->addWidget(chip);
    }
    return chips;
}

QWidget* DashboardScreen::makeGrid()
{
    const boost::json::object& doc = *m_document;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QWidget;
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(16, 12, 16, 24);
    auto* columnWidget = new QWidget;
    columnWidget->setMaximumWidth(int(DashGrid::maxBodyWidth));
    centring->addWidget(columnWidget, 1);
    auto* column = columnOf(columnWidget, 0);

    if (const QString headline = Dash::text(doc.if_contains("headline")); !headline.isEmpty()) {
        auto* line = new ToneLabel(headline, &LumaqTokens::mutedText, 13.5);
        line->setObjectName(QStringLiteral("dashboardHeadline"));
        line->setWordWrap(true);
        column->addWidget(line);
        column->addSpacing(12);
    }
    m_grid = new DashGrid;
    m_grid->setSpacing(14);
    // Sized as it will be shown, so the first cells are built for the right column count once.
    m_grid->resize(std::max(1, width() - 32), 10);
    column->addWidget(m_grid);
    if (QWidget* chips = promptChips(Qt::AlignLeft)) {
        column->addSpacing(18);
        column->addWidget(new SectionHeader(QStringLiteral("Ask about this")));
        column->addSpacing(8);
        column->addWidget(chips);
    }
    column->addStretch(1);
    scroll->setWidget(outer);

    const DashAsk askHere = [this](const QString& text) { ask(text); };
    AppState* state = &m_state;
    const auto actions = actionsOf(doc);
    const auto* narrativeValue = JsonRead::objectOrNone(doc, "narrative");
    const boost::json::object narrative = narrativeValue ? *narrativeValue : boost::json::object();
    const bool hasNarrative = narrativeValue != nullptr;
    // Counts every planned cell, including to-do and overview, so that it equals the index under
    // which redraw() stored the old section.
    int at = -1;
    for (CellPlan& plan : planCells(doc)) {
        ++at;
        const QString kind = plan.kind;
        if (kind == u"todo") {
            // The builders hold copies of what they draw, as they may run long after this method
            // has returned.
            m_pending.push_back([actions, askHere, kind] { return std::pair{kind, todoCard(actions, askHere)}; });
        } else if (kind == u"overview") {
            m_pending.push_back([this, narrative, hasNarrative, kind] {
                // Both flags are read when the cell is built, not when it is queued, so a rewrite
                // that began or ended in between is shown correctly.
                auto* card = new OverviewCard(narrative, hasNarrative, overviewRewriting(), m_overviewExpanded,
                                              [this](bool expanded) { m_overviewExpanded = expanded; });
                m_overview = card;
                return std::pair<QString, QWidget*>{kind, card};
            });
        } else {
            // Dereferencing is allowed because planCells() leaves the section empty only for the
            // two kinds handled above.
            m_pending.push_back([this, section = std::move(*plan.section), askHere, state, kind, at] {
                return std::pair{kind, sectionCell(section, askHere, state, takeKeptSection(at, kind))};
            });
        }
    }
    std::reverse(m_pending.begin(), m_pending.end());  // taken from the back
    for (int i = 0; i < kFirstScreenCells && !m_pending.empty(); ++i) {
        auto make = std::move(m_pending.back());
        m_pending.pop_back();
        addCell(make);
    }
    // Even when all cells are ready the signal waits one turn: redraw() connects its scroll
    // restoration only after this method has returned.
    if (m_pending.empty())
        QTimer::singleShot(0, this, [this, generation = m_buildGeneration] {
            if (generation == m_buildGeneration)
                emit cellsBuilt();
        });
    else
        QTimer::singleShot(0, this, [this, generation = m_buildGeneration] {
            if (generation == m_buildGeneration)
                buildNextCell();
        });
    return scroll;
}

// Runs one builder and hands its cell to the grid. The "cellKind" set here is what the next
// redraw() stores as the cell's kind.
void DashboardScreen::addCell(const std::function<std::pair<QString, QWidget*>()>& make)
{
    auto [kind, cell] = make();
    cell->setProperty("cellKind", kind);
    const int at = m_built++;
    // Position and kind must both match. If a chart at index 3 is now at index 4, its saved choice
    // is dropped rather than given to another section.
    if (at < int(m_kept.size()) && m_kept[std::size_t(at)].first == kind && m_kept[std::size_t(at)].second.isValid()) {
        auto* section = qobject_cast<DashSection*>(cell);
        if (!section)
            section = cell->findChild<DashSection*>(QString(), Qt::FindDirectChildrenOnly);
        if (section)
            section->keepState(m_kept[std::size_t(at)].second);
    }
    m_grid->addCell(kind, cell);
}

std::unique_ptr<DashSection> DashboardScreen::takeKeptSection(int at, const QString& kind)
{
    if (at < 0 || at >= int(m_keptSections.size()) || m_keptSections[std::size_t(at)].first != kind)
        return nullptr;
    // Moving out leaves a null entry, so a body can be handed out only once. For a null result
    // sectionCell() makes a new body.
    return std::move(m_keptSections[std::size_t(at)].second);
}

// Builds one cell and posts the next step, so input and painting get their turn in between. With 7
// cells, 4 are built at once, 3 follow in one turn each, and cellsBuilt() comes in the turn after.
void DashboardScreen::buildNextCell()
{
    if (m_pending.empty() || !m_grid)
        return;
    auto make = std::move(m_pending.back());
    m_pending.pop_back();
    addCell(make);
    const quint64 generation = m_buildGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_buildGeneration)
            return;
        if (m_pending.empty())
            emit cellsBuilt();
        else
            buildNextCell();
    });
}

QWidget* DashboardScreen::makeEmpty()
{
    const boost::json::object& doc = *m_document;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dashboardEmpty"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    // One part of the free height goes above the column and two below, which sets the text
    // somewhat higher than the middle.
    outer->addStretch(1);
    auto* box = new CentredColumn(520);
    box->setObjectName(QStringLiteral("dashboardEmptyColumn"));
    QVBoxLayout* column = box->column();
    column->setSpacing(10);
    if (const QString icon = Dash::text(doc.if_contains("icon")); !icon.isEmpty()) {
        auto* big = new ToneLabel(icon, &LumaqTokens::text, 44);
        big->setAlignment(Qt::AlignCenter);
        column->addWidget(big);
    }
    auto* title = new ToneLabel(QStringLiteral("Nothing here yet"), &LumaqTokens::text, 20, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QString hint = Dash::text(doc.if_contains("empty_hint"));
    if (hint.isEmpty())
        hint = QStringLiteral("Start a chat in this section and the dashboard fills itself in.");
    auto* hintLabel = new ToneLabel(hint, &LumaqTokens::mutedText, 14);
    hintLabel->setObjectName(QStringLiteral("dashboardEmptyHint"));
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);
    if (QWidget* chips = promptChips(Qt::AlignHCenter)) {
        column->addSpacing(6);
        column->addWidget(chips);
    }
    outer->addWidget(box);
    outer->addStretch(2);
    // There are no cells to wait for, but whoever listens for cellsBuilt() still gets it, one turn
    // later and only if this drawing is still the current one.
    QTimer::singleShot(0, this, [this, generation = m_buildGeneration] {
        if (generation == m_buildGeneration)
            emit cellsBuilt();
    });
    return page;
}
