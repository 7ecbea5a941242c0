// LinkedIn imports: build/bench/bench_network_import
// First the development back end alone, over plain HTTP: imports of 2k, 4k, 8k and 16k
// connections; the latency of the overview request while an 8k import runs; and hostile uploads,
// each to a back end of its own so that its peak resident set is theirs (a ZIP whose directory
// lists one 32 MB member 20 times, 10 MB and 60 MB of commas as Connections.csv, an upload past
// the 60 MB limit). BENCH_DEVSERVER_BIN runs these against another build of the back end.
// Then the network page's import of a 50 MB LinkedIn export, offscreen: the export is the shipped
// Connections.csv with 50 MB of stored media beside it in one ZIP (as LinkedIn's full archive
// carries). The page is shown, its import runs through the open-file dialog; a 2 ms heartbeat
// measures the longest stall of the event loop (no frame can be drawn while it is held) and the
// resident set is sampled at every beat.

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
#include <httplib.h>
#include <qcoro/qcorotask.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

// Resident set of this process in kB, read from Linux's /proc, or 0 when it cannot be read. The
// second number in statm counts pages: with 4,096-byte pages, 25,600 of them give 102,400 kB.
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

// Appends the low 16 bits, low byte first, as ZIP stores its numbers; higher bits are dropped.
// 0x21 becomes the bytes 21 00.
void le16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
// Low half first, so 0x04034b50 is written as 50 4b 03 04.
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
    // The directory comes after all entries in a ZIP, so its records are gathered here while the
    // entries are being written.
    QByteArray central;
    quint16 count = 0;
    // Writes one entry and adds its directory record. The header precedes the data and carries the
    // checksum and size, so the caller must know both beforehand, and body must write exactly size
    // bytes. Because body writes straight to the file, a large entry never has to be held in
    // memory.
    const auto entry = [&](const QByteArray& name, qint64 size, quint32 crc, const std::function<void()>& body) {
        // Taken before the header is written, since the directory record has to point at the start
        // of that header. Offsets and sizes have 32 bits here, so the archive must stay below 4
        // GB.
        const quint32 offset = quint32(file.pos());
        QByteArray local;
        le32(local, 0x04034b50);
        le16(local, 10);
        le16(local, 0);
        le16(local, 0);  // stored
        le16(local, 0);
        le16(local, 0x21);
        le32(local, crc);
        // The packed and the unpacked size are the same number, because stored data is not
        // compressed.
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
    // Fills the block with a fixed pattern that is the same on every run. The product wraps at 32
    // bits and its top byte is kept: i = 1 gives 0x9e and i = 2 gives 0x3c.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 24);
    // The checksum is needed before the entry is written, so the media is walked twice, once here
    // and once in the body. Both loops must cut it into the same pieces: 2.5 MB would be 1, 1 and
    // 0.5 MB, and 50 MB is 50 whole blocks.
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 left = mediaBytes; left > 0; left -= block.size())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), uInt(std::min<qint64>(left, block.size())));
    entry("Rich_Media/recordings.bin", mediaBytes, quint32(crc), [&] {
        for (qint64 left = mediaBytes; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
    });
    // Position of the directory, which the closing record needs, so it is read before the
    // directory is written.
    const quint32 start = quint32(file.pos());
    file.write(central);
    QByteArray end;
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    // The format asks for the number of entries on this disk and in the whole archive; with a
    // single file they are equal.
    le16(end, count);
    le16(end, count);
    le32(end, quint32(central.size()));
    le32(end, start);
    le16(end, 0);
    file.write(end);
    return file.error() == QFile::NoError;
}

// ---- the back end alone ---------------------------------------------------------------------

using Steady = std::chrono::steady_clock;

// Uses the steady clock, so a correction of the system time during a run cannot distort a figure.
double msSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// A field of /proc/<pid>/status in kB (VmHWM: the peak resident set so far).
long statusKb(qint64 pid, const char* field)
{
    // A process that has already gone has no status file and gives 0, the same as a field that is
    // not found.
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const std::size_t length = std::strlen(field);
    // The colon check makes the whole field name match and not just its beginning. atol skips the
    // blanks before the number and stops at the unit behind it.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::atol(line + length + 1);
    std::fclose(f);
    return kb;
}

// User plus system CPU time of a process, in milliseconds.
double cpuMs(qint64 pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return 0;
    // The buffer is zeroed and one byte less than its size is read, so the text always ends in a
    // null.
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // The command name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so the fields are counted from the last one in the line.
    const char* after = std::strrchr(text, ')');
    if (!after || n == 0)
        return 0;
    unsigned long user = 0, system = 0;
    // Fields after the command: state, then 10 more before utime and stime.
    if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks are 2,500 ms.
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A Connections.csv of `count` people, each with a profile address of their own, after LinkedIn's
// notes lines.
std::string connectionsCsv(int count)
{
    // The notes text contains a comma and is therefore quoted; an empty line separates it from the
    // header row.
    std::string csv = "Notes:\n\"When exporting your connection data, you may notice that some of the email addresses "
                      "are missing.\"\n\nFirst Name,Last Name,URL,Email Address,Company,Position,Connected On\n";
    // Person 100 gets the address ending in person-100 and Company 3, because the 97 company names
    // repeat. The email column stays empty, which is the double comma after the address.
    for (int i = 0; i < count; ++i)
        csv += "Person,Number " + std::to_string(i) + ",https://www.linkedin.com/in/person-" + std::to_string(i) +
               ",,Company " + std::to_string(i % 97) + ",Engineer,14 Mar 2019\n";
    return csv;
}

// Compresses in memory without the zlib header and trailer, which the negative window size asks
// for; members of a ZIP are stored in this bare form.
std::string rawDeflate(const std::string& bytes)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so a single call with Z_FINISH is
    // enough and no output loop is needed.
    std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer down to the bytes really produced; total_out is read while the stream still
    // exists.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The same byte order as le16, for the archives that are built in a std::string.
void put16(std::string& out, quint32 v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(std::string& out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A ZIP whose one deflated member is listed `times` times by its central directory.
std::string repeatedMemberZip(const std::string& member, const std::string& name, int times)
{
    const std::string packed = rawDeflate(member);
    // The checksum covers the unpacked bytes, not the packed ones, as the format requires.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(member.data()), uInt(member.size())));
    std::string zip;
    put32(zip, 0x04034b50);
    put16(zip, 20);
    put16(zip, 0);
    // Method 8 is deflate, matching the output of rawDeflate; the directory records below repeat
    // it.
    put16(zip, 8);
    put32(zip, 0);
    put32(zip, crc);
    put32(zip, quint32(packed.size()));
    put32(zip, quint32(member.size()));
    put16(zip, quint16(name.size()));
    put16(zip, 0);
    zip += name + packed;
    const quint32 start = quint32(zip.size());
    std::string central;
    // The data is in the archive once, but each record announces it in full: 20 records of a 32 MB
    // member promise 640 MB from one small packed copy.
    for (int i = 0; i < times; ++i) {
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 8);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(packed.size()));
        put32(central, quint32(member.size()));
        put16(central, quint16(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, 0);  // every record points at the same bytes
        central += name;
    }
    zip += central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    // The count has 16 bits here, so times must not exceed 65,535.
    put16(zip, quint16(times));
    put16(zip, quint16(times));
    put32(zip, quint32(central.size()));
    put32(zip, start);
    put16(zip, 0);
    return zip;
}

// A back end of its own, with a client signed in to its demo account.
struct BackEnd {
    // start() has to succeed before anything else is used: it fills server, from which the client
    // takes its address, and signIn() fills auth, which upload() sends. The destructor stops the
    // process on every path, also after a failed start.
    QProcess process;
    bench::DevServer server;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers auth;

    bool start(const QString& binary)
    {
        server = bench::startDevServer(process, binary);
        if (!server.ok())
            return false;
        client = makeClient();
        return signIn();
    }
    // Gives each caller a connection of its own, so an import on another thread does not share one
    // with the overview requests. The ten-minute limits keep a slow import from being reported as
    // a failed request.
    std::unique_ptr<httplib::Client> makeClient() const
    {
        auto c = std::make_unique<httplib::Client>(server.base.toStdString());
        c->set_read_timeout(600, 0);
        c->set_write_timeout(600, 0);
        return c;
    }
    bool signIn()
    {
        const boost::json::object body{{"identifier", server.identifier.toStdString()},
                                       {"code", server.code.toStdString()}};
        const auto r = client->Post("/api/auth/verify", boost::json::serialize(body), "application/json");
        // r is empty when no response arrived at all, so it is tested before the status.
        if (!r || r->status != 200)
            return false;
        auth = {{"Authorization", "Bearer " + std::string(boost::json::parse(r->body).at("access_token").as_string())}};
        return true;
    }
    // Signs in again after the reset, so the requests that follow use a fresh token and not the
    // one from before.
    bool reset()
    {
        const auto r = client->Post("/__dev/reset", "{}", "application/json");
        return r && r->status == 200 && signIn();
    }
    // The client is a parameter so that another thread can pass its own; of this object only auth
    // is read.
    httplib::Result upload(httplib::Client& c, const std::string& name, const std::string& bytes) const
    {
        const httplib::MultipartFormDataItems items{{"file", bytes, name, "application/octet-stream"}};
        return c.Post("/api/network/import", auth, items);
    }
    ~BackEnd()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// One hostile upload to a back end of its own: the reply, the time and CPU it took and how far
// the peak resident set grew.
void hostile(const QString& binary, const char* what, const std::string& name, const std::string& bytes)
{
    BackEnd b;
    if (!b.start(binary)) {
        std::printf("%-44s the back end did not start\n", what);
        return;
    }
    const qint64 pid = b.process.processId();
    // Read after start and sign-in, so their memory is not charged to the upload. The kernel's
    // peak value does not fall again by itself, which is why two uploads in one process could not
    // be told apart.
    const long peakBefore = statusKb(pid, "VmHWM");
    const double cpuBefore = cpuMs(pid);
    const auto start = Steady::now();
    const auto r = b.upload(*b.client, name, bytes);
    const double ms = msSince(start);
    // HTTP 0 stands for an upload that got no response, for example because the connection was
    // closed.
    std::printf("%-44s HTTP %d in %8.1f ms, CPU %8.1f ms, peak RSS %6.1f MB (+%.1f MB)\n", what, r ? r->status : 0, ms,
                cpuMs(pid) - cpuBefore, double(statusKb(pid, "VmHWM")) / 1024.0,
                double(statusKb(pid, "VmHWM") - peakBefore) / 1024.0);
}

bool backEndFigures(const QString& binary)
{
    BackEnd b;
    if (!b.start(binary)) {
        std::fprintf(stderr, "bench_network_import: the development back end did not start\n");
        return false;
    }
    // Every size starts from a reset back end, so earlier imports do not add to the work. The CSV
    // is built before the clock starts.
    for (const int count : {2000, 4000, 8000, 16000}) {
        const std::string csv = connectionsCsv(count);
        if (!b.reset())
            return false;
        const auto start = Steady::now();
        const auto r = b.upload(*b.client, "Connections.csv", csv);
        const double ms = msSince(start);
        std::printf("import %5d connections (%4.1f MB CSV)          HTTP %d in %8.1f ms\n", count,
                    double(csv.size()) / 1e6, r ? r->status : 0, ms);
    }

    // The overview asked again and again while an 8k import runs on another connection.
    if (!b.reset())
        return false;
    const std::string csv = connectionsCsv(8000);
    // Tells the request loop that the import has ended. importMs needs no such protection, because
    // it is read only after join().
    std::atomic<bool> done = false;
    double importMs = 0;
    // The thread reads b.auth while the main thread does too; this holds as long as nobody calls
    // reset() or signIn() before the join.
    std::thread importer([&] {
        auto c = b.makeClient();
        const auto start = Steady::now();
        b.upload(*c, "Connections.csv", csv);
        importMs = msSince(start);
        done = true;
    });
    bench::Figures overview;
    while (!done) {
        const auto start = Steady::now();
        const auto r = b.client->Get("/api/network/overview", b.auth);
        // A request during which the import ended is left out, since part of it ran without the
        // load being measured.
        if (!done)
            overview.ms.push_back(msSince(start));
        // A failed request ends the sampling, but the import still runs to its end and is joined
        // below.
        if (!r || r->status != 200)
            break;
    }
    importer.join();
    std::printf("8k import alongside the overview requests      %8.1f ms\n", importMs);
    overview.print("GET network/overview during an 8k import");

    std::string commas10(10u << 20, ',');
    std::string commas60(60u << 20, ',');
    // A run of one repeated byte packs extremely well, so the upload is tiny compared with what it
    // unpacks to.
    hostile(binary, "ZIP listing one 32 MB member 20 times", "export.zip",
            repeatedMemberZip(std::string(32u << 20, ','), "Connections.csv", 20));
    hostile(binary, "10 MB of commas as Connections.csv", "Connections.csv", commas10);
    hostile(binary, "60 MB of commas as Connections.csv", "Connections.csv", commas60);
    hostile(binary, "a 63 MB upload (past the 60 MB limit)", "Connections.csv", std::string(63u << 20, 'x'));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LUMAQ_TEST_MODE", "1");
    QApplication app(argc, argv);
    // Replaces the binary for the plain HTTP figures only; the page further down is measured
    // against the built-in path.
    const QString other = qEnvironmentVariable("BENCH_DEVSERVER_BIN");
    if (!backEndFigures(other.isEmpty() ? QStringLiteral(ORIVEL_DEVSERVER_BIN) : other))
        return 1;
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
    // Removes its directory when main returns, so the export stays readable for the whole import.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Complete_LinkedInDataExport.zip"));
    if (!writeZip(path, sample.readAll(), 50LL * 1024 * 1024)) {
        std::fprintf(stderr, "could not write the export\n");
        return 1;
    }

    FakeDesktopServices made = ServicesFactory::makeFakes();
    // The pointer is copied out before the services are moved into the state, because the dialog's
    // answer is set only later. The preference is likewise written before the move.
    FakeFileDialogs* dialogs = made.fileDialogs;
    made.preferences->setText(QStringLiteral("lumaq.baseUrl"), server.base);
    AppState state(
        AppServices::from(std::move(made.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    state.api().baseUrl = server.base;
    // Signs in over the state's own connection and hands the reply to the state, so that the page
    // runs under the demo account.
    const auto reply = QCoro::waitFor(state.api().post(
        QStringLiteral("/api/auth/verify"),
        boost::json::object{{"identifier", server.identifier.toStdString()}, {"code", server.code.toStdString()}}));
    QCoro::waitFor(state.adoptAuthResponse(reply->as_object(), server.identifier));

    // Declared after the state, so the window and its page are destroyed before the state they
    // use.
    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new NetworkScreen(state, 0);
    layout->addWidget(page);
    window.show();
    // The page's first overview must have arrived before the measurement begins; otherwise its
    // loading would count towards the stall and the memory growth.
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return page->overview().has_value(); }, 10'000)) {
        std::fprintf(stderr, "bench_network_import: the page did not show\n");
        return 1;
    }

    dialogs->openAnswer = {path};
    // A spy records only what is emitted after it was made, so it must exist before the import
    // starts.
    QSignalSpy ended(&page->actions(), &LinkedInActions::ended);
    double longest = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    const long before = rssKb();
    long highest = before;
    // Each beat measures the time since the previous one: if a handler holds the event loop for 40
    // ms, the next beat reads at least 40. An undisturbed run still shows about the 2 ms of the
    // interval.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
        highest = std::max(highest, rssKb());
        // Restarted after the memory has been sampled, so reading /proc does not count as a stall.
        beat.restart();
    });
    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start(2);
    // The import is started without waiting for it; the loop below drives both it and the
    // heartbeat, so they share one thread and a blocking step shows up as a late beat.
    detach(page->actions().importExport(), "bench import");
    // Ends with the first ended signal or after two minutes; the check below tells the two apart.
    while (ended.isEmpty() && total.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    if (ended.isEmpty()) {
        std::fprintf(stderr, "bench_network_import: the import did not end\n");
        return 1;
    }
    // highest began at the starting value, so the growth can be zero but not negative.
    std::printf("import 50 MB export: %lld ms, longest event-loop stall %.1f ms, RSS growth at most %.1f MB\n",
                total.elapsed(), longest, double(highest - before) / 1024.0);
    // Shows what the page holds after the import, or "none" when it has no overview or the
    // overview has no contacts entry.
    std::printf("contacts after the import: %s\n",
                page->overview() && page->overview()->contains("contacts")
                    ? boost::json::serialize(page->overview()->at("contacts")).c_str()
                    : "none");
    process.terminate();
    process.waitForFinished(5000);
    return 0;
}
