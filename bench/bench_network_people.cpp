// The network page's People tab with 100 people and their photos, offscreen:
//   build/bench/bench_network_people [rounds]
// - cold: the tab made, its search answered by the development back end, all 100 rows made and
//   every photo fetched (from the back end's picture route, as an outside address) and painted;
// - warm: the same with the photos in the picture cache (the tab opened again), the figure the
//   page is held to: 100 rows with photos painted within 100 ms.
// Each round paints the whole list once (every row, not only those in view) after the last photo
// has come. Median and 95th percentile of `rounds` openings (10 by default), wall time.

#include "bench/support/bench_support.h"
#include "api/async.h"
#include "screens/network/network_context.h"
#include "screens/network/people_tab.h"
#include "screens/network/person_row.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/common/avatar.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <qcoro/qcorotask.h>

namespace {

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

boost::json::array hundredContacts(const QString& base, int round)
{
    boost::json::array contacts;
    const char* seniorities[] = {"c_level", "vp", "director", "manager", "senior", "entry"};
    const char* labels[] = {"C-level", "VP", "Director", "Manager", "Senior", "Entry"};
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i);
        // A new picture address per cold round, so the cache holds none of them.
        const std::string picture =
            base.toStdString() + "/static/img/person-" + std::to_string(round) + "-" + n + ".png";
        contacts.push_back(boost::json::object{
            {"id", "p" + n},
            {"name", "Person number " + n},
            {"title", "Head of Product"},
            {"company", "Company " + n},
            {"city", "Singapore"},
            {"country", "Singapore"},
            {"seniority", seniorities[i % 6]},
            {"seniority_label", labels[i % 6]},
            {"picture_url", picture},
            {"facts",
             boost::json::object{{"messages_in", i % 4}, {"messages_out", 1}, {"they_wrote_last", i % 3 == 0}}},
            {"opted_out", false}});
    }
    return contacts;
}

bool allPhotos(PeopleTab* tab)
{
    const QList<PersonRow*> rows = tab->rows();
    if (rows.size() < 100)
        return false;
    for (PersonRow* row : rows)
        if (!row->avatar()->hasPhoto())
            return false;
    return true;
}

// Opens the tab, waits for its rows and photos, paints every row; gives the milliseconds from the
// reply to the painted list and from the tab's making to it.
std::pair<double, double> open(const NetworkContext& context, QWidget& window)
{
    QElapsedTimer timer;
    timer.start();
    auto* tab = new PeopleTab(context);
    window.layout()->addWidget(tab);
    bool searched = false;
    QObject::connect(tab, &PeopleTab::searched, [&searched] { searched = true; });
    while (!searched)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 replied = timer.nsecsElapsed();
    tab->makeRowsUpTo(100);
    while (!allPhotos(tab))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* list = tab->list()->widget();
    QImage canvas(list->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    list->render(&painter);
    painter.end();
    window.repaint();
    const qint64 painted = timer.nsecsElapsed();
    delete tab;
    return {double(painted - replied) / 1e6, double(painted) / 1e6};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ThemeManager theme;
    theme.setTransitionMs(0);
    theme.apply(app);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;

    QProcess server;
    const bench::DevServer dev = bench::startDevServer(server, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    if (!dev.ok()) {
        std::fprintf(stderr, "could not start the development back end\n");
        return 1;
    }
    FakeDesktopServices fakes = ServicesFactory::makeFakes();
    QCoro::waitFor(BrowserServices::boot(*fakes.services.browser.notifier));
    AppState state(
        AppServices::from(std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = dev.base;
    ImageLoader::instance().setBackend(&state.api());
    try {
        wait(state.api().post(QStringLiteral("/api/auth/start"),
                              boost::json::value(boost::json::object{{"identifier", dev.identifier.toStdString()}})));
        const auto tokens =
            wait(state.api().post(QStringLiteral("/api/auth/verify"),
                                  boost::json::value(boost::json::object{{"identifier", dev.identifier.toStdString()},
                                                                         {"code", dev.code.toStdString()}})));
        if (!tokens || !tokens->is_object() || !wait(state.adoptAuthResponse(tokens->get_object(), dev.identifier))) {
            std::fprintf(stderr, "could not sign in\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not prepare: %s\n", e.what());
        return 1;
    }
    QWidget window;
    window.resize(900, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    NetworkContext context;
    context.state = &state;
    context.page = &window;

    const auto setContacts = [&](int round) {
        wait(state.api().post(QStringLiteral("/__dev/network"),
                              boost::json::value(boost::json::object{{"contacts", hundredContacts(dev.base, round)}})));
    };
    bench::Figures coldAfterReply, coldTotal, warmAfterReply, warmTotal;
    for (int r = 0; r < rounds; ++r) {
        setContacts(r);
        const auto cold = open(context, window);
        coldAfterReply.ms.push_back(cold.first);
        coldTotal.ms.push_back(cold.second);
        const auto warm = open(context, window);
        warmAfterReply.ms.push_back(warm.first);
        warmTotal.ms.push_back(warm.second);
    }
    coldAfterReply.print("cold photos: reply to 100 rows painted with photos");
    coldTotal.print("cold photos: tab made to 100 rows painted");
    warmAfterReply.print("cached photos: reply to 100 rows painted with photos");
    warmTotal.print("cached photos: tab made to 100 rows painted");
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
