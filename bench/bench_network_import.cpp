// The network page's import of a 50 MB LinkedIn export, offscreen against the development back
// end: build/bench/bench_network_import
// The export is the shipped Connections.csv with 50 MB of stored media beside it in one ZIP (as
// LinkedIn's full archive carries). The page is shown, its import runs through the open-file
// dialog; a 2 ms heartbeat measures the longest stall of the event loop (no frame can be drawn
// while it is held) and the resident set is sampled at every beat.

#include "bench/support/bench_support.h"

#include "api/async.h"
#include "screens/network/linkedin_actions.h"
#include "screens/network/network_screen.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>
#include <zlib.h>

#include <unistd.h>

namespace {

long rssKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void le16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
void le32(QByteArray& out, quint32 v)
{
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

// Writes a ZIP of stored (uncompressed) entries; the large one is written in blocks.
bool writeZip(const QString& path, const QByteArray& csv, qint64 mediaBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray central;
    quint16 count = 0;
    const auto entry = [&](const QByteArray& name, qint64 size, quint32 crc, const std::function<void()>& body) {
        const quint32 offset = quint32(file.pos());
        QByteArray local;
        le32(local, 0x04034b50);
        le16(local, 10);
        le16(local, 0);
        le16(local, 0);  // stored
        le16(local, 0);
        le16(local, 0x21);
        le32(local, crc);
        le32(local, quint32(size));
        le32(local, quint32(size));
        le16(local, quint16(name.size()));
        le16(local, 0);
        file.write(local + name);
        body();
        le32(central, 0x02014b50);
        le16(central, 20);
        le16(central, 10);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0x21);
        le32(central, crc);
        le32(central, quint32(size));
        le32(central, quint32(size));
        le16(central, quint16(name.size()));
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le32(central, 0);
        le32(central, offset);
        central += name;
        ++count;
    };
    entry("Connections.csv", csv.size(),
          quint32(crc32(0, reinterpret_cast<const Bytef*>(csv.constData()), uInt(csv.size()))),
          [&] { file.write(csv); });
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 24);
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 left = mediaBytes; left > 0; left -= block.size())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), uInt(std::min<qint64>(left, block.size())));
    entry("Rich_Media/recordings.bin", mediaBytes, quint32(crc), [&] {
        for (qint64 left = mediaBytes; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
    });
    const quint32 start = quint32(file.pos());
    file.write(central);
    QByteArray end;
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    le16(end, count);
    le16(end, count);
    le32(end, quint32(central.size()));
    le32(end, start);
    le16(end, 0);
    file.write(end);
    return file.error() == QFile::NoError;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LUMAQ_TEST_MODE", "1");
    QApplication app(argc, argv);
    QProcess process;
    const bench::DevServer server = bench::startDevServer(process, QStringLiteral(ORIVEL_DEVSERVER_BIN));
    if (!server.ok()) {
        std::fprintf(stderr, "the development back end did not start\n");
        return 1;
    }
    QFile sample(QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/samples/Connections.csv"));
    if (!sample.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the shipped Connections.csv is missing\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Complete_LinkedInDataExport.zip"));
    if (!writeZip(path, sample.readAll(), 50LL * 1024 * 1024)) {
        std::fprintf(stderr, "could not write the export\n");
        return 1;
    }

    FakeDesktopServices made = ServicesFactory::makeFakes();
    FakeFileDialogs* dialogs = made.fileDialogs;
    made.preferences->setText(QStringLiteral("lumaq.baseUrl"), server.base);
    AppState state(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = server.base;
    const auto reply = QCoro::waitFor(state.api().post(
        QStringLiteral("/api/auth/verify"),
        boost::json::object{{"identifier", server.identifier.toStdString()}, {"code", server.code.toStdString()}}));
    QCoro::waitFor(state.adoptAuthResponse(reply->as_object(), server.identifier));

    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new NetworkScreen(state, 0);
    layout->addWidget(page);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return page->overview().has_value(); }, 10'000)) {
        std::fprintf(stderr, "bench_network_import: the page did not show\n");
        return 1;
    }

    dialogs->openAnswer = {path};
    QSignalSpy ended(&page->actions(), &LinkedInActions::ended);
    double longest = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    const long before = rssKb();
    long highest = before;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
        highest = std::max(highest, rssKb());
        beat.restart();
    });
    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start(2);
    detach(page->actions().importExport(), "bench import");
    while (ended.isEmpty() && total.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    if (ended.isEmpty()) {
        std::fprintf(stderr, "bench_network_import: the import did not end\n");
        return 1;
    }
    std::printf("import 50 MB export: %lld ms, longest event-loop stall %.1f ms, RSS growth at most %.1f MB\n",
                total.elapsed(), longest, double(highest - before) / 1024.0);
    std::printf("contacts after the import: %s\n",
                page->overview() && page->overview()->contains("contacts")
                    ? boost::json::serialize(page->overview()->at("contacts")).c_str()
                    : "none");
    process.terminate();
    process.waitForFinished(5000);
    return 0;
}
