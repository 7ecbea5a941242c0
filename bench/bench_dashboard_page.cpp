// The dashboard page from opening to its first painted frame, offscreen:
//   build/bench/bench_dashboard_page [rounds]
// - the seeded shopping dashboard (every section kind, ~10 kB), loaded from the development back
//   end by the page itself: push, GET, first cells built, painted;
// - a 1 MB document (20 sections, lists of 500 entries) stored on the back end the same way.
// The page builds the cells of its first screen at once and the others in later event-loop turns;
// the figures also give the time until every cell is built. Median and 95th percentile of
// `rounds` openings (10 by default), wall time, window 1300 × 900.

#include "bench/support/bench_support.h"
#include "api/async.h"
#include "api/timings.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/common/page_stack.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QVBoxLayout>
#include <cstdio>
#include <qcoro/qcorotask.h>

namespace {

// Times how long a dashboard page takes to open against a live local back end. main starts the
// server, signs in, stores a generated document and refreshes the shopping overview, and only then
// shows a window holding a page stack. open() pushes a new page, pumps the event loop through
// loading and cell building, reads one timer at two points and goes back again. The rounds
// therefore share the signed-in state, the stack and the window, and run strictly one after
// another.
template <typename T>
T wait(QCoro::Task<T> task)
{
    // Blocks the caller in a nested event loop until the task finishes, so network replies are
    // still handled while main reads as straight-line code.
    return QCoro::waitFor(std::move(task));
}

// 20 sections of every kind, each list 500 long: about 1 MB of JSON.
boost::json::object largeDocument()
{
    boost::json::object doc{{"title", "Large"}, {"has_data", true}, {"headline", "A large document."}};
    boost::json::array sections;
    // The loop below indexes this with s up to 19, so names and section count must stay in step.
    const char* kinds[] = {"source",  "hero",     "compare",  "monthly", "breakdown", "items",    "reorder",
                           "pattern", "quality",  "insights", "list",    "compare",   "items",    "reorder",
                           "quality", "insights", "list",     "monthly", "pattern",   "breakdown"};
    for (int s = 0; s < 20; ++s) {
        const std::string kind = kinds[s];
        boost::json::array list;
        for (int i = 0; i < 500; ++i) {
            const std::string n = std::to_string(i);
            boost::json::object e;
            // Values cycle with i to vary the rows: delta_pct runs from -20 (i = 0) to 19 (i =
            // 39), and days_left from -5 to 14. The final else serves both "source" and "list".
            if (kind == "compare")
                e = {{"label", "Figure " + n}, {"this", "₹1,234"}, {"last", "₹1,111"}, {"delta_pct", i % 40 - 20}};
            else if (kind == "monthly")
                e = {{"ym", "2025-01"}, {"label", "M" + n}, {"spent_paise", 120000 + i}, {"orders", i % 30}};
            else if (kind == "breakdown")
                e = {{"name", "Shop " + n}, {"amount", "₹2,400"}, {"paise", 240000}, {"share_pct", 0.2}};
            else if (kind == "items")
                e = {{"name", "Product number " + n}, {"times", i % 9 + 1}, {"spent", "₹2,400"}, {"avg_price", "₹120"}};
            else if (kind == "reorder")
                e = {{"name", "Product number " + n}, {"days_left", i % 20 - 5}, {"every_days", 14}};
            else if (kind == "pattern")
                e = {{"label", "Band " + n}, {"orders", i % 30}};
            else if (kind == "quality")
                e = {{"merchant", "Shop " + n}, {"orders", i % 30}, {"refunds", i % 3}, {"rating", "Watch"}};
            else if (kind == "insights")
                e = {{"icon", "💡"}, {"title", "Insight number " + n}, {"body", "Something worth knowing."}};
            else
                e = {{"title", "Entry number " + n}, {"subtitle", "A second line for entry " + n}};
            // Added after the branches so that entries of every kind carry it, which makes the
            // JSON larger.
            e["note"] = "a note the page does not show, " + n;
            list.push_back(std::move(e));
        }
        // Each kind stores the entries under its own key; the final else covers "items",
        // "insights" and "list". "hero" leaves the list out altogether. "reorder" repeats the
        // first 50 entries and "pattern" the first 7, so the list must never be shorter than 50.
        boost::json::object payload;
        if (kind == "source")
            payload = {{"text", "From your mail"}, {"mailboxes", list}};
        else if (kind == "hero")
            payload = {{"spent", "₹18,420"}, {"orders", 23}};
        else if (kind == "compare")
            payload = {{"rows", list}};
        else if (kind == "monthly")
            payload = {{"months", list}};
        else if (kind == "breakdown")
            payload = {{"slices", list}};
        else if (kind == "reorder")
            payload = {{"items", list}, {"merchants", boost::json::array(list.begin(), list.begin() + 50)}};
        else if (kind == "pattern")
            payload = {{"weekdays", boost::json::array(list.begin(), list.begin() + 7)}, {"hours", list}};
        else if (kind == "quality")
            payload = {{"merchants", list}};
        else
            payload = {{"items", list}};
        sections.push_back(
            boost::json::object{{"kind", kind}, {"title", "Section " + std::to_string(s)}, {"payload", payload}});
    }
    doc["sections"] = std::move(sections);
    return doc;
}

// Both values are milliseconds from the same start, so allBuilt includes firstPaint and is not the
// time between the two.
struct Opening {
    double firstPaint;
    double allBuilt;
};

Opening open(AppState& state, PageStack* stack, QWidget& window, const QString& category)
{
    // Started before the page is constructed, so the constructor and the push count towards both
    // figures.
    QElapsedTimer timer;
    timer.start();
    auto* page = new DashboardScreen(state, category);
    stack->push(page);
    // The page loads asynchronously and needs the event loop to turn. The loop ends only when
    // isLoading() becomes false, whether or not a document arrived.
    while (page->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // A failed load is reported but still returns figures, so a message here means the printed
    // results include that opening.
    if (!page->document())
        std::fprintf(stderr, "%s did not load: %s\n", qPrintable(category), qPrintable(page->errorText()));
    // Pending layout requests are delivered first so that the paint sees the final geometry.
    // repaint() paints before it returns, unlike update(), so the clock read next includes the
    // frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
    const double first = double(timer.nsecsElapsed()) / 1e6;
    // Cells beyond the first screen are built in later event-loop turns, so turns are run until
    // none is pending.
    while (page->pendingCells() > 0)
        QCoreApplication::processEvents();
    // The cells just built have posted layout requests of their own; without this second flush and
    // repaint the figure would stop before they were laid out and painted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
    const double all = double(timer.nsecsElapsed()) / 1e6;
    page->back();
    // processEvents() does not reliably run deferred deletions at this loop level, so they are
    // requested by type. Doing it after the last clock reading keeps the clean-up out of the
    // figures and out of the next opening.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {first, all};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ThemeManager theme;
    theme.setTransitionMs(0);
    theme.apply(app);
    Timings::current().dashChartMs = 0;
    Timings::current().dashDonutMs = 0;
    // Without an argument there are 10 rounds. atoi gives 0 for text that is not a number, so both
    // "abc" and "1" end up as 3.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;

    QProcess server;
    const bench::DevServer dev = bench::startDevServer(server, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    if (!dev.ok()) {
        std::fprintf(stderr, "could not start the development back end\n");
        return 1;
    }
    FakeDesktopServices fakes = ServicesFactory::makeFakes();
    // Uses the notifier through fakes.services, so it must come before the move into AppState
    // below.
    QCoro::waitFor(BrowserServices::boot(*fakes.services.browser.notifier));
    AppState state(
        AppServices::from(std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    // Set before the first request, since the server's address is known only once it has started.
    state.api().baseUrl = dev.base;
    try {
        wait(state.api().post(QStringLiteral("/api/auth/start"),
                              boost::json::value(boost::json::object{{"identifier", dev.identifier.toStdString()}})));
        const auto tokens =
            wait(state.api().post(QStringLiteral("/api/auth/verify"),
                                  boost::json::value(boost::json::object{{"identifier", dev.identifier.toStdString()},
                                                                         {"code", dev.code.toStdString()}})));
        // The tests run left to right: the pointer and the type are checked before get_object() is
        // reached, and the session is adopted only from a real object.
        if (!tokens || !tokens->is_object() || !wait(state.adoptAuthResponse(tokens->get_object(), dev.identifier))) {
            std::fprintf(stderr, "could not sign in\n");
            return 1;
        }
        const boost::json::object large = largeDocument();
        std::printf("large document: %zu bytes of JSON\n", boost::json::serialize(large).size());
        // The category name "large" must match the one passed to open() in the measuring loop.
        wait(state.api().post(QStringLiteral("/__dev/dashboard"),
                              boost::json::value(boost::json::object{{"category", "large"}, {"document", large}})));
        // No automatic rewrite while measuring: the shopping overview is made fresh first.
        wait(state.api().post(QStringLiteral("/api/dashboards/shopping/refresh"),
                              boost::json::value(boost::json::object())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not prepare: %s\n", e.what());
        return 1;
    }
    QWidget window;
    window.resize(1300, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new PageStack;
    stack->setHome(new QWidget);
    layout->addWidget(stack);
    window.show();
    // The result is dropped. Only the shopping page is opened here, so the first opening of
    // "large" is already a counted one.
    open(state, stack, window, QStringLiteral("shopping"));  // warm the caches

    for (const QString& category : {QStringLiteral("shopping"), QStringLiteral("large")}) {
        bench::Figures first, all;
        for (int r = 0; r < rounds; ++r) {
            const Opening o = open(state, stack, window, category);
            first.ms.push_back(o.firstPaint);
            all.ms.push_back(o.allBuilt);
        }
        // The temporary string lives until the end of the full statement, so the pointer from
        // qPrintable stays valid during print().
        first.print(qPrintable(QStringLiteral("%1: open to first paint").arg(category)));
        all.print(qPrintable(QStringLiteral("%1: open to every cell built").arg(category)));
    }
    // Asks the server to exit and gives it up to five seconds before main returns and the QProcess
    // is destroyed.
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
