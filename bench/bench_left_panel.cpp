// Figures of the left panel on a large account: 20 categories of 6 connectors each, dashboards
// for half of them, 100 chats over several dates.
//
//   build/bench/bench_left_panel [rounds]
//
// It starts the development back end on a free loopback port (only the logo files are fetched
// from it), builds a state on fake desktop services, fills the panel's inputs in-process, shows
// the panel offscreen and prints:
//   - the time from a change of each input (connectors, active category, chats, filter) to the
//     panel being updated, laid out and painted: median and 95th percentile over the rounds;
//   - how many times the panel updated or asked for a layout during 1,000 stream-like state
//     changes (messages and the coalesced change notification), which must be 0;
//   - the number of logo fetches for 120 connectors using 30 distinct logo addresses, before and
//     after every tile is built again.

#include "bench/support/bench_support.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/common/image_loader.h"
#include "widgets/panel/category_tile.h"
#include "widgets/panel/left_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <qcoro/qcorotask.h>
#include <vector>

namespace {

// Builds the same 20 categories on each call: ids, titles and logo addresses depend only on the
// positions c and k, and round changes nothing but which connectors are connected. A reload with
// the next round therefore looks like the same account whose connections have moved.
std::vector<CategoryInfo> makeCategories(int round)
{
    std::vector<CategoryInfo> out;
    for (int c = 0; c < 20; ++c) {
        CategoryInfo cat;
        cat.id = QStringLiteral("cat%1").arg(c);
        cat.title = QStringLiteral("Category %1").arg(c);
        cat.icon = QStringLiteral("\u2605");
        cat.prompts = {QStringLiteral("What is new in category %1?").arg(c), QStringLiteral("Plan my week")};
        cat.hasMore = true;
        cat.moreQuery = cat.id;
        for (int k = 0; k < 6; ++k) {
            ConnectorInfo con;
            con.id = QStringLiteral("app%1_%2").arg(c).arg(k);
            con.name = QStringLiteral("App %1.%2").arg(c).arg(k);
            // The three sign-in kinds repeat along k, so each category has two connectors of each
            // kind.
            con.auth = k % 3 == 0   ? QStringLiteral("composio")
                       : k % 3 == 1 ? QStringLiteral("token")
                                    : QStringLiteral("oauth");
            // Successive rounds connect different connectors in every category, because six values
            // of k cover all four remainders. For c = 0, round 0 connects k = 0 and 4, and round 1
            // connects only k = 3. The pattern repeats after four rounds.
            con.connected = (c + k + round) % 4 == 0;
            if (con.connected)
                con.accounts.push_back({QStringLiteral("acc%1").arg(k), QStringLiteral("me@example.org")});
            // 120 connectors share 30 addresses, four connectors to each: category 0 uses logos 0
            // to 5, and category 5 starts at 30 % 30 = 0 and uses the same six.
            con.logo = QStringLiteral("/dev/logos/logo%1.svg").arg((c * 6 + k) % 30);
            cat.connectors.push_back(con);
        }
        for (int t = 0; t < 3; ++t) {
            TopicChip topic;
            topic.label = QStringLiteral("Topic %1").arg(t);
            topic.prompt = QStringLiteral("Tell me about topic %1 of category %2").arg(t).arg(c);
            cat.topics.push_back(topic);
        }
        out.push_back(std::move(cat));
    }
    return out;
}

// Builds 100 chats, newest first. The ids stay the same from round to round while the round number
// in the titles changes, so a reload brings known chats with new text.
std::vector<Thread> makeThreads(int round)
{
    std::vector<Thread> out;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 100; ++i) {
        Thread t;
        t.id = QStringLiteral("thr_%1").arg(i);
        // Every tenth chat (i = 9, 19, up to 99) keeps an empty title, so untitled rows are part
        // of the measured list.
        if (i % 10 != 9)
            t.title = QStringLiteral("Chat %1 (%2)").arg(i).arg(round);
        // Steps of 14 hours put one or two chats on a day; the last one, i = 99, lies 1,386 hours
        // back, nearly 58 days.
        t.updatedAt = now.addSecs(-qint64(i) * 14 * 3600);
        out.push_back(std::move(t));
    }
    return out;
}

// Collects one time per round and prints a summary. print needs at least one value, since it reads
// the middle and the last element; main guarantees this by running no fewer than 10 rounds.
struct Figures {
    std::vector<double> ms;
    void print(const char* what) const
    {
        // Sorting a copy keeps ms in the order of the rounds. With 200 values the median is
        // element 100 and the 95th percentile element 190; with 10 values the percentile index is
        // 9, the largest value.
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        std::printf("%-44s median %6.2f ms   p95 %6.2f ms   max %6.2f ms   (%zu rounds)\n", what, s[s.size() / 2],
                    s[std::min(s.size() - 1, s.size() * 95 / 100)], s.back(), s.size());
    }
};

// Runs the change, then whatever it posted (timers of 0 included), the layout and a paint.
double g_syncMs = 0;
// Sums over calls of timeChange until main clears them. Each entry is read from the same running
// timer, so it includes the stages before it: posted events, then the event loop pass, then the
// layout requests.
double g_steps[3] = {0, 0, 0};
// Returns the milliseconds from just before the change to the end of the paint. The stages run in
// the order in which one causes the next, so work a change has only queued is charged to that
// change and not to the following one.
double timeChange(QWidget& window, const std::function<void()>& change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    g_syncMs += double(timer.nsecsElapsed()) / 1e6;
    QCoreApplication::sendPostedEvents();
    g_steps[0] += double(timer.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    g_steps[1] += double(timer.nsecsElapsed()) / 1e6;
    // Layout requests posted during the pass above are delivered here, so that the paint below
    // sees the final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    g_steps[2] += double(timer.nsecsElapsed()) / 1e6;
    // repaint() paints at once, whereas update() would only queue the paint and leave it outside
    // the measured time.
    window.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop until done() holds or ms milliseconds have passed. It does not tell the
// caller which of the two happened. The condition is tested first, so one that already holds
// returns without handling an event.
void waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

}  // namespace

int main(int argc, char** argv)
{
    // A platform chosen in the environment is kept. The variable has to be set before QApplication
    // is constructed, which is when Qt picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // An argument below 10, or one that is not a number (atoi gives 0), runs 10 rounds.
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    QProcess server;
    const QString base = bench::startDevServer(server, QStringLiteral(ORIVEL_DEVSERVER_BIN)).base;
    if (base.isEmpty()) {
        std::fprintf(stderr, "could not start the development back end\n");
        return 1;
    }

    FakeDesktopServices fakes = ServicesFactory::makeFakes();
    // This has to come before the state is built, because the services are moved out of fakes
    // there.
    QCoro::waitFor(BrowserServices::boot(*fakes.services.browser.notifier));
    AppState state(
        AppServices::from(std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = base;
    ImageLoader::instance().setBackend(&state.api());  // the logos are on the loopback back end
    state.categories = makeCategories(0);
    state.threads = makeThreads(0);
    // Every second category gets a dashboard, ten in all; the r % 10 index in the rounds below
    // relies on that count.
    for (int c = 0; c < 20; c += 2)
        state.dashboards.push_back(boost::json::object{{"category", QStringLiteral("cat%1").arg(c).toStdString()},
                                                       {"has_data", true},
                                                       {"actions", c % 3},
                                                       {"high", c % 2}});
    state.dashboardsLoaded = true;

    // Declared after the state, so the window and the panel inside it are destroyed before the
    // state the panel was given.
    QWidget window;
    window.resize(320, 1000);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new LeftPanel(state, [] {});
    layout->addWidget(panel);
    window.show();
    QCoreApplication::processEvents();
    // With no animation time, a scroll is not spread over later rounds and ends inside the change
    // that caused it.
    LeftPanel::scrollAnimationMs = 0;
    // The inputs were assigned straight to the state's fields, so the signals are sent by hand to
    // announce them.
    emit state.connectorsChanged();
    emit state.threadsChanged();
    QCoreApplication::processEvents();

    // Read before a tile is opened, so that the logos of that tile count towards the total printed
    // at the end.
    const int fetchesAtStart = ImageLoader::instance().fetches();
    // One tile open, as in use.
    panel->tile(QStringLiteral("cat3"))->header()->click();
    QCoreApplication::processEvents();

    Figures baseline, connectors, oneConnector, sameConnectors, dashboards, category, threads, filter;
    // Starts at 1 because round 0 is already shown; the first reload would otherwise bring
    // identical data.
    for (int r = 1; r <= rounds; ++r) {
        baseline.ms.push_back(timeChange(window, [] {}));
        g_syncMs = 0;
        connectors.ms.push_back(timeChange(window, [&] {
            state.categories = makeCategories(r);
            emit state.connectorsChanged();
        }));
        // Follows directly on a full reload with the same r, so exactly one connector differs from
        // what the panel was last told. The category moves on with r, which spreads the cost over
        // open and closed tiles.
        oneConnector.ms.push_back(timeChange(window, [&] {
            auto& k = state.categories[size_t(r % 20)].connectors[1];
            k.connected = !k.connected;
            emit state.connectorsChanged();
        }));
        sameConnectors.ms.push_back(timeChange(window, [&] { emit state.connectorsChanged(); }));
        dashboards.ms.push_back(timeChange(window, [&] {
            state.dashboards[size_t(r % 10)]["actions"] = r % 5;
            emit state.dashboardsChanged();
        }));
        if (r < 4)
            std::printf("sync part of connectors: %.2f ms  %.2f %.2f %.2f\n", g_syncMs, g_steps[0], g_steps[1],
                        g_steps[2]);
        g_steps[0] = g_steps[1] = g_steps[2] = 0;
        category.ms.push_back(timeChange(
            window, [&] { state.setActiveCategory(QStringLiteral("cat%1").arg(r % 20), std::nullopt, true); }));
        threads.ms.push_back(timeChange(window, [&] {
            state.threads = makeThreads(r);
            emit state.threadsChanged();
        }));
        // Odd rounds type the text and even rounds clear it, so every round really changes the
        // field and the figure mixes both directions.
        filter.ms.push_back(
            timeChange(window, [&] { panel->filterField()->setText(r % 2 ? QStringLiteral("topic 1") : QString()); }));
    }
    panel->filterField()->clear();
    QCoreApplication::processEvents();
    std::printf("Left panel, 20 categories x 6 connectors, 100 chats, one tile open\n");
    baseline.print("nothing changed (paint of the window only)");
    connectors.print("connectors reloaded, every category changed");
    oneConnector.print("connectors reloaded, one connector changed");
    sameConnectors.print("connectors reloaded, nothing changed");
    dashboards.print("dashboards reloaded");
    category.print("active category moved (open + scroll)");
    threads.print("chat list reloaded (100 chats)");
    filter.print("filter typed / cleared (every tile opens)");

    // Streaming: messages change many times a second; the panel must not notice.
    const int updatesBefore = panel->updates();
    const int layoutsBefore = panel->layoutRequests();
    QElapsedTimer streamTimer;
    streamTimer.start();
    // The event loop runs on every 50th change, 20 times in all, so that anything the panel had
    // queued gets carried out and counted. The call after the loop handles what the last 49
    // changes left.
    for (int i = 0; i < 1000; ++i) {
        emit state.messagesChanged();
        emit state.changed();
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    std::printf("1000 stream-like changes: %d panel updates, %d layout requests (%.2f ms in all)\n",
                panel->updates() - updatesBefore, panel->layoutRequests() - layoutsBefore,
                double(streamTimer.nsecsElapsed()) / 1e6);

    // Logos: every tile open builds 120 connector rows over 30 distinct addresses.
    ImageLoader& loader = ImageLoader::instance();
    const int fetchesBefore = fetchesAtStart;
    panel->filterField()->setText(QStringLiteral(" "));
    // Logo 29 is the last of the addresses and stands for the whole set here. If it does not
    // arrive within 10 seconds, the count is printed as it is.
    waitFor([&] { return !loader.cached(QUrl(base + QStringLiteral("/dev/logos/logo29.svg"))).isNull(); }, 10'000);
    const int firstPass = loader.fetches() - fetchesBefore;
    // Round 7 has remainder 3 by 4 and the default last round, 200, has remainder 0, so the
    // connections differ in every category.
    state.categories = makeCategories(7);
    emit state.connectorsChanged();
    QCoreApplication::processEvents();
    // Counted from the same start as firstPass, so it includes those fetches; two equal numbers
    // mean that the rebuild fetched nothing.
    const int secondPass = loader.fetches() - fetchesBefore;
    std::printf("logos: 120 connectors, 30 distinct addresses: %d fetches; after every tile was rebuilt: %d fetches\n",
                firstPass, secondPass);

    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
