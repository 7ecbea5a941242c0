// One dashboard document per category (GET /api/dashboards/{category}) and the rewrite of its
// written overview (POST /api/dashboards/{category}/refresh), with a test control that stores a
// document as given. The seeded "shopping" dashboard is a realistic one in rupees with every
// section kind and an overview the server marks stale, so a client rewrites it once by itself.
#include "http_util.h"
#include "router.h"

#include <ctime>

namespace devserver {

namespace {

// "yyyy-MM" of the month `back` months before this one, in local time.
std::string monthKey(int back)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0, so the sum is done on 0 to 11 and the 1 is added when the text is
    // written. In March 2026 with back = 5, month is 2 - 5 = -3; one turn of the loop below makes
    // it 9 and the year 2025, giving "2025-10".
    int month = local.tm_mon - back;
    int year = local.tm_year + 1900;
    // A loop and not a single test, so that a back of more than a year borrows as many years as it
    // needs. It corrects downwards only, so back must be zero or more.
    while (month < 0) {
        month += 12;
        --year;
    }
    char buffer[16];
    // The zero padding keeps the month at offset 5 with two digits. monthName and the "-01" date
    // built in shoppingDashboard both rely on that shape.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d", year, month + 1);
    return buffer;
}

// Takes a key in the "yyyy-MM" form that monthKey makes; a shorter text would be read past its
// end. The result points at a static literal, so it stays valid after the key is gone, which lets
// callers pass a temporary.
const char* monthName(const std::string& key)
{
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Skips "yyyy-" and reads the rest in base 10, so "08" is eight. Adding 11 before the
    // remainder turns 1 to 12 into 0 to 11 without going negative: "2026-03" gives 3, then 14 % 12
    // = 2, "Mar". A month that reads as 0 gives index 11 and not an access before the table.
    const int month = std::atoi(key.c_str() + 5);
    return names[(month + 11) % 12];
}

// The shopping dashboard: purchases read from the user's mail, every section kind.
json::object shoppingDashboard(const App& app)
{
    // Parsed again on each call, so every account gets a document of its own to change. The "json"
    // delimiter is needed because the text itself holds a parenthesis followed by a quote, as in
    // "(refund asked)", which would end a plain raw string. The empty "months" and month labels of
    // the "monthly" section are placeholders filled in below, as are the fields that depend on
    // today's date.
    json::object doc = json::parse(R"json({
      "icon": "🛒", "title": "Shopping", "has_data": true,
      "headline": "₹18,420 spent so far this month across 23 orders — a little ahead of last month.",
      "empty_hint": "Connect your mail and the dashboard fills itself in from your order mails.",
      "prompts": [
        {"label": "Where can I save?", "prompt": "Where can I save on my shopping this month?"},
        {"label": "Compare Blinkit and Zepto", "prompt": "Compare what I pay on Blinkit and Zepto for the same things."},
        {"label": "Monthly grocery budget"}
      ],
      "actions": [
        {"text": "Reorder detergent before Saturday", "prompt": "Add detergent to my shopping list", "severity": "high", "due": "2026-12-19"},
        {"text": "Return the unused phone case", "severity": "medium"}
      ],
      "narrative": {
        "overview": "You spent ₹18,420 this month so far, 12% more than by this day last month. Groceries on Blinkit and Zepto make up most of it; eating out fell by a third. At this pace the month ends near ₹31,000.",
        "stale": true,
        "actions": [
          {"text": "Check the Amazon refund of ₹1,299", "prompt": "Has my Amazon refund of ₹1,299 come through?", "severity": "high"},
          {"text": "Milk and eggs are due in two days", "prompt": "Make a list for milk and eggs", "severity": "medium"},
          {"text": "Cancel the unused Swiggy One trial", "severity": "low"}
        ]
      },
      "sections": [
        {"kind": "source", "title": "Where this comes from", "payload": {
          "mailboxes": [{"email": "priya.sharma@gmail.com"}, {"email": "orders.priya@gmail.com"}],
          "months": 6, "purchases": 248,
          "note": "Only order, delivery and refund mails are read; nothing else leaves your mailbox.",
          "more_prompt": "Read 12 more months of my purchase mails"}},
        {"kind": "hero", "title": "This month", "payload": {
          "spent": "₹18,420", "orders": 23, "avg_order": "₹801", "vs_last_month_pct": 12.4,
          "vs_typical_pct": -6.0, "forecast": "₹31,050", "days_left": 16, "top_merchant": "Blinkit",
          "journey": {"days": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15],
                      "this": [640,1210,2480,2480,3900,5120,6010,7450,8800,9630,11240,12900,14310,16750,18420],
                      "last": [420,980,1900,2750,3100,4400,5300,6600,7200,8150,9900,11050,12600,13800,16400]},
          "sentence": "Weekends carry most of it: two big grocery runs on Saturdays."}},
        {"kind": "compare", "title": "Against last month", "payload": {
          "rows": [
            {"label": "Spent", "this": "₹18,420", "last": "₹16,390", "delta_pct": 12.4, "good_when": "down"},
            {"label": "Orders", "this": "23", "last": "19", "delta_pct": 21.1, "good_when": "down"},
            {"label": "Average order", "this": "₹801", "last": "₹863", "delta_pct": -7.2, "good_when": "down"},
            {"label": "Refunds", "this": "₹1,299", "last": "₹0", "delta_pct": "n/a"}],
          "sentence": "More, smaller orders: quick-commerce top-ups add up."}},
        {"kind": "monthly", "title": "Month by month", "payload": {
          "months": [],
          "best_month_label": "", "worst_month_label": "",
          "sentence": "Festive months are the heaviest; the summer is light."}},
        {"kind": "breakdown", "title": "Where it went", "payload": {
          "slices": [
            {"name": "Blinkit", "amount": "₹6,120", "paise": 612000, "share_pct": 33.2, "orders": 9},
            {"name": "Zepto", "amount": "₹3,870", "paise": 387000, "share_pct": 21.0, "orders": 6},
            {"name": "Amazon", "amount": "₹3,240", "paise": 324000, "share_pct": 17.6, "orders": 3},
            {"name": "Swiggy", "amount": "₹2,150", "paise": 215000, "share_pct": 11.7, "orders": 3},
            {"name": "Myntra", "amount": "₹1,499", "paise": 149900, "share_pct": 8.1, "orders": 1}],
          "others": {"amount": "₹1,541", "paise": 154100, "share_pct": 8.4, "orders": 1},
          "window": "this month",
          "sentence": "Two grocery apps take more than half."}},
        {"kind": "items", "title": "What you buy again", "payload": {
          "items": [
            {"name": "Amul Taaza toned milk 1 L", "times": 14, "qty": 28, "spent": "₹1,512", "avg_price": "₹54", "price_trend_pct": 3.8, "status": "soon"},
            {"name": "Farm eggs, 12", "times": 8, "qty": 8, "spent": "₹768", "avg_price": "₹96", "price_trend_pct": 0, "status": "ok"},
            {"name": "Surf Excel Matic 2 kg", "times": 4, "qty": 4, "spent": "₹1,796", "avg_price": "₹449", "price_trend_pct": -5.1, "status": "overdue"},
            {"name": "Aashirvaad atta 5 kg", "times": 4, "qty": 4, "spent": "₹1,156", "avg_price": "₹289", "status": "ok"},
            {"name": "Bananas, 6", "times": 9, "qty": 9, "spent": "₹432", "avg_price": "₹48"},
            {"name": "Tata Tea Gold 500 g", "times": 3, "qty": 3, "spent": "₹870", "avg_price": "₹290", "price_trend_pct": 7.5}],
          "unit_note": "Prices are per pack as ordered.",
          "sentence": "Milk and eggs are the steadiest; detergent is the one you forget."}},
        {"kind": "reorder", "title": "Running out", "payload": {
          "items": [
            {"name": "Surf Excel Matic 2 kg", "days_left": -2, "every_days": 30, "confidence": "high", "sentence": "Last bought 32 days ago."},
            {"name": "Amul Taaza toned milk 1 L", "days_left": 2, "every_days": 4, "confidence": "high"},
            {"name": "Aashirvaad atta 5 kg", "days_left": 9, "every_days": 21, "confidence": "low"}],
          "merchants": [
            {"merchant": "Blinkit", "next_on": "2026-12-19", "every_days": 4, "avg": "₹680", "sentence": "Usually on Saturday mornings."},
            {"merchant": "Amazon", "next_on": "2026-12-28", "every_days": 14, "avg_paise": 108000}],
          "order_prompt": "Make me a shopping list of what is running out",
          "sentence": "Three things will run out before the weekend."}},
        {"kind": "pattern", "title": "When you shop", "payload": {
          "weekdays": [
            {"label": "Mon", "orders": 3, "spent": "₹1,940"}, {"label": "Tue", "orders": 2, "spent": "₹1,210"},
            {"label": "Wed", "orders": 4, "spent": "₹2,300"}, {"label": "Thu", "orders": 2, "spent": "₹980"},
            {"label": "Fri", "orders": 5, "spent": "₹3,450"}, {"label": "Sat", "orders": 6, "spent": "₹5,870"},
            {"label": "Sun", "orders": 1, "spent": "₹2,670"}],
          "hours": [{"label": "Morning", "orders": 7}, {"label": "Afternoon", "orders": 4},
                    {"label": "7–10 pm", "orders": 9}, {"label": "Late night", "orders": 3}],
          "peak_day": "Saturday",
          "sentence": "Saturday evenings are when the basket fills."}},
        {"kind": "quality", "title": "How the shops did", "payload": {
          "merchants": [
            {"merchant": "Blinkit", "orders": 9, "refunds": 0, "cancelled": 0, "failed": 0, "rate_pct": 0, "rating": "Reliable"},
            {"merchant": "Amazon", "orders": 3, "refunds": 1, "cancelled": 0, "failed": 0, "rate_pct": 33.3, "rating": "Watch"},
            {"merchant": "Swiggy", "orders": 3, "refunds": 0, "cancelled": 1, "failed": 1, "rate_pct": 66.7, "rating": "Poor"},
            {"merchant": "Myntra", "orders": 1}],
          "sentence": "Swiggy cancelled one of three orders this month."}},
        {"kind": "insights", "title": "Worth knowing", "payload": {
          "items": [
            {"icon": "💸", "title": "Quick-commerce costs ₹38 more per order", "body": "Delivery and handling fees on Blinkit and Zepto came to ₹570 this month.", "tone": "money"},
            {"icon": "✅", "title": "Eating out fell by a third", "body": "₹2,150 against ₹3,300 last month.", "tone": "good"},
            {"icon": "⚠️", "title": "Tea is 7% dearer", "body": "Tata Tea Gold went from ₹270 to ₹290.", "tone": "warn"},
            {"icon": "📦", "title": "248 orders found", "body": "From six months of order mails."}]}},
        {"kind": "list", "title": "Recent orders", "payload": {
          "title": "Recent orders",
          "items": [
            {"title": "Blinkit · ₹642", "subtitle": "Milk, eggs, bread"},
            {"title": "Zepto · ₹418", "subtitle": "Bananas, curd"},
            {"title": "Amazon · ₹1,299", "subtitle": "Phone case (refund asked)"},
            {"title": "Swiggy · ₹560", "subtitle": "Dinner"},
            {"title": "Myntra · ₹1,499", "subtitle": "Cotton kurta"},
            {"title": "Blinkit · ₹1,120", "subtitle": "Atta, dal, oil"},
            {"title": "Zepto · ₹289", "subtitle": "Detergent"},
            {"title": "Blinkit · ₹380", "subtitle": "Fruit"}]}}
      ]
    })json")
                           .as_object();
    // Thirty hours old, to agree with the "stale" flag set in the text above. as_object throws
    // when the value is of another kind, so renaming "narrative" in the text makes the seeding
    // fail and not pass quietly.
    doc["narrative"].as_object()["generated_at"] = app.isoFromNow(std::chrono::hours(-30));
    // The sections are reached by position from here on: 0 is "source", 1 is "hero" and 3 is
    // "monthly". Adding or moving a section in the text before one of these means changing the
    // indexes too.
    auto& sections = doc["sections"].as_array();
    sections[0].as_object()["payload"].as_object()["last_synced_at"] = app.isoFromNow(std::chrono::minutes(-5));
    // The first day of the month five back, so that with the current month the span covers the six
    // that "months" states. In March 2026 this is "2025-10-01".
    sections[0].as_object()["payload"].as_object()["from"] = monthKey(5) + "-01";
    // The first ten characters of an ISO time are its "yyyy-MM-dd" date, the same form as "from".
    sections[0].as_object()["payload"].as_object()["to"] = app.nowIso().substr(0, 10);
    // A lambda called on the spot, so the table of full names stays local to the one field that
    // uses it. The index is worked out as in monthName.
    sections[1].as_object()["payload"].as_object()["month_label"] = [] {
        static const char* full[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
        return full[(std::atoi(monthKey(0).c_str() + 5) + 11) % 12];
    }();
    // Six months ending with this one; paise and server texts both appear, as they do live.
    static const int64_t spentPaise[] = {2210000, 1980000, 2650000, 3120000, 1639000, 1842000};
    // Runs in parallel with the amounts above and the changes below: index 0 is the oldest month
    // and 5 the current one, and each table needs six entries for the loop. The last column agrees
    // with the "hero" and "compare" sections: 1842000 paise is ₹18,420 over 23 orders, and against
    // 1639000 it is 12.4% more.
    static const int orders[] = {26, 22, 31, 35, 19, 23};
    static const double deltas[] = {4.2, -10.4, 33.8, 17.7, -47.5, 12.4};
    json::array months;
    for (int i = 0; i < 6; ++i) {
        // Counts back from five to zero, so the months are listed oldest first.
        const std::string key = monthKey(5 - i);
        // The average is an integer division that drops the fraction: 1842000 / 23 gives 80086
        // paise, shown as ₹801 in the "hero" section. The odd indexes get Blinkit, so the current
        // month (5) has the same top merchant as "hero".
        json::object m{{"ym", key},
                       {"label", monthName(key)},
                       {"spent_paise", spentPaise[i]},
                       {"orders", orders[i]},
                       {"avg_order_paise", spentPaise[i] / orders[i]},
                       {"top_merchant", i % 2 ? "Blinkit" : "Amazon"},
                       {"delta_pct", deltas[i]}};
        months.push_back(std::move(m));
    }
    // A reference into doc, so the assignments below change the document that is returned.
    auto& monthly = sections[3].as_object()["payload"].as_object();
    // Best means the least spent: one month back is index 4 of the table, 1639000, the lowest
    // amount. Two months back is index 3, 3120000, the highest, hence the worst. The labels are
    // not computed from the amounts, so a change to the table has to be carried over here.
    monthly["best_month_label"] = monthName(monthKey(1));
    monthly["worst_month_label"] = monthName(monthKey(2));
    monthly["months"] = std::move(months);
    return doc;
}

// A document for a category with nothing to show yet. It has no "narrative" and no "sections", so
// refreshDashboard sends it back unchanged.
json::object emptyDashboard(const char* icon, const char* title, const char* hint, json::array prompts)
{
    return json::object{
        {"icon", icon}, {"title", title}, {"has_data", false}, {"empty_hint", hint}, {"prompts", std::move(prompts)}};
}

void getDashboard(Ctx& c)
{
    // Held until the reply is written, because doc points into the account's stored documents and
    // setDashboard may replace or erase them under the same mutex.
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // Looks in the full documents, not in the summaries of a->dashboards, so a category that is
    // listed there but whose document was removed gets a 404.
    const auto* doc = a->dashboardDocs.if_contains(c.params.at(0));
    if (!doc)
        return replyDetail(c.res, 404, "Not found");
    // Sent as stored, whatever kind of JSON value it is; a test may have put an array or a plain
    // string there.
    replyJson(c.res, 200, *doc);
}

// The rewrite: the overview is written again with today's numbers and is no longer stale.
void refreshDashboard(Ctx& c)
{
    // Covers the reading and the changing of the document as one step, so two refreshes at once
    // cannot mix their changes.
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    auto* doc = a->dashboardDocs.if_contains(c.params.at(0));
    if (!doc)
        return replyDetail(c.res, 404, "Not found");
    // A stored document may be any JSON value, and its narrative may be missing or of another
    // kind. In those cases nothing is rewritten and the document still goes back with a 200.
    if (doc->is_object()) {
        auto& o = doc->get_object();
        if (auto* narrative = o.if_contains("narrative"); narrative && narrative->is_object()) {
            // A reference into the stored document, so the rewrite lasts and a later getDashboard
            // shows it.
            auto& n = narrative->get_object();
            // A test control may keep the rewrite stale, to see a client rewrite only once.
            if (!a->dashboardRewriteStaysStale)
                n["stale"] = false;
            // Moves forward even when the overview is kept stale, so a client can still tell that
            // a rewrite took place.
            n["generated_at"] = c.app.nowIso();
            // Looked up only after "stale" and "generated_at" are set: either may be a new key,
            // and inserting into the object can move its elements and leave an earlier pointer
            // dangling.
            const auto* overview = n.if_contains("overview");
            // The prefix test keeps repeated refreshes from piling up prefixes: "You spent..."
            // becomes "Rewritten today: You spent...", and the next refresh finds "Rewritten" and
            // leaves it. An overview that is missing or not a string stays as it is.
            if (overview && overview->is_string() && !std::string_view(overview->get_string()).starts_with("Rewritten"))
                n["overview"] = "Rewritten today: " + std::string(overview->get_string());
        }
    }
    // The whole document is returned, not just the narrative, so a client can replace what it
    // shows without a second request.
    replyJson(c.res, 200, *doc);
}

// POST /__dev/dashboard {category?, document?, rewrite_stays_stale?}: stores a category's document
// as given (any JSON value, so tests can send malformed ones; null removes it) and sets whether a
// rewrite leaves the overview stale.
void setDashboard(Ctx& c)
{
    // The body is read and checked before the lock is taken, so a malformed request does not hold
    // up the others.
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    const std::string category = textField(*body, "category");
    // The pointer separates two cases: no "document" at all leaves the stored ones alone, while a
    // "document" of null is present and removes one.
    const auto* document = body->if_contains("document");
    // Also keeps an empty string from becoming a key. A body that only sets "rewrite_stays_stale"
    // needs no category and passes.
    if (document && category.empty())
        return replyDetail(c.res, 400, "a \"document\" needs its \"category\"");
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    // After this getDashboard and refreshDashboard answer 404 for the category. Erasing one that
    // has no document does nothing and still replies ok.
    if (document && document->is_null())
        a->dashboardDocs.erase(category);
    else if (document)
        a->dashboardDocs[category] = *document;
    // Independent of the document above, so one request can do both. A value that is not a boolean
    // is ignored, and the setting then holds for all categories of the account until it is set
    // again or the account is seeded.
    if (const auto* stays = body->if_contains("rewrite_stays_stale"); stays && stays->is_bool())
        a->dashboardRewriteStaysStale = stays->get_bool();
    replyJson(c.res, 200, json::object{{"ok", true}});
}

}  // namespace

// Fills the account's two dashboard stores: the short summaries, and the full documents that the
// routes here serve by category. Both are replaced outright, so documents stored by a test are
// lost. It takes no lock itself, so an account already being served needs the app's mutex held by
// the caller. Month names and times are worked out now and do not move on later.
void seedDashboards(const App& app, Account& a)
{
    // The summaries repeat figures of the documents by hand and nothing here keeps the two in
    // step: "high" 1 and "actions" 2 for shopping count the top-level actions of
    // shoppingDashboard, one of them of high severity. setDashboard changes the documents only.
    a.dashboards = json::array{
        json::object{{"category", "inbox"},
                     {"title", "Inbox & mail"},
                     {"icon", "📬"},
                     {"has_data", true},
                     {"headline", "12 mails need a reply."}},
        json::object{{"category", "wealth"},
                     {"title", "Money"},
                     {"icon", "💰"},
                     {"has_data", false},
                     {"headline", "Connect your bank and the dashboard fills itself in."}},
        json::object{{"category", "health"},
                     {"title", "Health"},
                     {"icon", "❤️"},
                     {"has_data", true},
                     {"headline", "Connect a fitness tracker to see your week."}},
        json::object{{"category", "shopping"},
                     {"title", "Shopping"},
                     {"icon", "🛒"},
                     {"has_data", true},
                     {"high", 1},
                     {"actions", 2},
                     {"headline", "₹18,420 spent so far this month across 23 orders."},
                     {"top", json::array{json::object{{"text", "Detergent ran out two days ago"}}}}},
    };
    a.dashboardRewriteStaysStale = false;
    // The keys are the categories used in the summaries above, and they are what the {category}
    // part of the route has to match exactly.
    a.dashboardDocs = json::object{
        {"shopping", shoppingDashboard(app)},
        {"wealth", emptyDashboard("💰", "Money", "Connect your bank and the dashboard fills itself in.",
                                  json::array{json::object{{"label", "Connect my bank"}}})},
        {"inbox",
         json::object{
             {"icon", "📬"},
             {"title", "Inbox & mail"},
             {"has_data", true},
             {"headline", "12 mails need a reply."},
             {"sections", json::array{json::object{
                              {"kind", "list"},
                              {"title", "Waiting for a reply"},
                              {"payload",
                               json::object{
                                   {"items",
                                    json::array{
                                        json::object{{"title", "Landlord"}},
                                        json::object{{"title", "Bank"}},
                                    }}}}}}}}},
        {"health", emptyDashboard("❤️", "Health", "Connect a fitness tracker to see your week.", json::array{})},
    };
}

// The {} part reaches the handlers as c.params.at(0), the category.
void addDashboardRoutes(Router& r)
{
    r.add("GET", "/api/dashboards/{}", getDashboard);
    r.add("POST", "/api/dashboards/{}/refresh", refreshDashboard);
}

// Kept apart from the client routes so the caller can register the test control on a router of its
// own.
void addDashboardDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/dashboard", setDashboard);
}

}  // namespace devserver
