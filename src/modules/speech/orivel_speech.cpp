// orivel-speech: reads aloud through the desktop's speech service, in a process of its own.
//
// Qt 6.4's speechd engine keeps one connection to speech-dispatcher for its whole life. Once the
// service has gone, libspeechd reads the answers of the dead connection as null strings and the
// next call into it can end the process; a service that hangs blocks the caller for as long as it
// hangs. The client therefore never calls it: it runs this program, which connects once and reads
// every reading it is given on that connection. Connecting costs a lot (the service lists its
// thousands of voices, which Qt reads a byte at a time), a reading on a connection made costs
// next to nothing, and a process at rest between readings waits without using the processor.
// Whatever goes wrong in here costs this process only: it ends as soon as the service closes its
// connection, the client ends it (SIGKILL) when it stops answering, and the system ends it with
// the client. The next reading then starts a new one, which finds a service started again (or
// spawns one).
//
//   orivel-speech ENGINE
//
// ENGINE is QTextToSpeech's engine name ("speechd"). The program connects at once (the service
// lists its voices, which takes a while), then reads the readings on stdin, one after the other:
// each a line "LOCALE PITCH RATE" (a BCP 47 tag, read by the service's voice for it, else by one
// of the same language, else by its current voice; pitch and rate on QTextToSpeech's scales,
// [-1, 1] with 0 the voice's own) and the text on the next. A line "stop" stops the reading under
// way; stdin closing stops it too and ends the program.
//
// On stdout, a line each:
//   answering                                  while connecting: it got on since the last
//                                              such line (the service sent more of its voices)
//   ready                                      connected: it takes readings from here
// and for each reading:
//   engine NAME, locale TAG, pitch P, rate R   what was set for it
//   speaking                                   the service began to speak it
//   done                                       it was read to its end (or had nothing to read)
//   stopped                                    it was stopped as asked, and the service is at rest
//   error WORDS                                the service's own words for failing it
// The exit status is one of ExitStatus below.

#include "modules/leak_check.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTextToSpeech>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

enum ExitStatus : int {
    kDone = 0,  // stdin closed between readings
    kUsage = 1,
    kNoService = 2,    // no such engine, or the speech service could not be reached
    kStopped = 3,      // stdin closed during a reading, which was stopped
    kServiceLost = 4,  // the service closed its connection
};

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The engine of a connection the service left: never told anything again, nor torn down (its
// teardown cancels a reading under way on the connection, where libspeechd would wait for an
// answer for good, or read a null one).
QTextToSpeech* abandonedEngine = nullptr;

// The next line of stdin, without its line break; nothing when stdin closes first.
std::optional<std::string> readLine()
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

// The sockets this process has open.
std::set<int> openSockets()
{
    std::set<int> sockets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat st {};
        if (end && *end == '\0' && fd != ::dirfd(dir) && ::fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode))
            sockets.insert(int(fd));
    }
    ::closedir(dir);
    return sockets;
}

// Waits until the service closes one of `connections` (it was ended, or crashed), during a reading
// or between two, then writes a byte to `told`, which the main thread watches: QTextToSpeech is
// never told, and would wait for the end of a reading for good. The thread makes no Qt call, so it
// may outlive everything the main thread ends.
void watchConnections(std::vector<int> connections, int told)
{
    std::thread([connections = std::move(connections), told] {
        std::vector<pollfd> fds;
        for (const int fd : connections)
            fds.push_back({fd, POLLRDHUP, 0});
        for (;;) {
            const int n = ::poll(fds.data(), fds.size(), -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return;
            const char byte = 1;
            while (::write(told, &byte, 1) < 0 && errno == EINTR) {
            }
            return;
        }
    }).detach();
}

// While the engine connects, says "answering" whenever it got on since the last look: it read
// more (the service's voices come in a long answer, read a byte at a time) or it worked on what it
// read. Whoever waits for the reading can tell a slow service (or a loaded machine) from one that
// hangs, which leaves the engine waiting with nothing to read and nothing to do.
class Answering {
public:
    Answering()
        : m_thread([this] {
              Progress last = look();
              std::unique_lock lock(m_mutex);
              while (!m_done.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_connected; })) {
                  const Progress now = look();
                  // (Less what the last look itself read.)
                  const bool read = now.bytesRead - last.ownBytes > last.bytesRead;
                  if (read || now.ticks > last.ticks)
                      report("answering");
                  last = now;
              }
          })
    {
    }
    ~Answering()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_connected = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    struct Progress {
        long long bytesRead = 0;  // by the process, sockets included, before this look...
        long long ownBytes = 0;   // ...which itself read this much
        long long ticks = 0;      // of processor time the engine's thread (the main one) used
    };

    static Progress look()
    {
        Progress p;
        char text[1024];
        const ssize_t io = readFile("/proc/self/io", text, sizeof text);
        if (io > 0) {
            p.ownBytes = io;
            if (std::sscanf(text, "rchar: %lld", &p.bytesRead) != 1)
                p.bytesRead = 0;
        }
        const std::string stat = "/proc/self/task/" + std::to_string(::getpid()) + "/stat";
        const ssize_t n = readFile(stat.c_str(), text, sizeof text);
        p.ownBytes += std::max<ssize_t>(n, 0);
        // The fields after the command's closing parenthesis: state first, utime and stime 12th
        // and 13th.
        const char* rest = n > 0 ? std::strrchr(text, ')') : nullptr;
        long long user = 0;
        long long system = 0;
        if (rest && std::sscanf(rest + 2, "%*c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lld %lld", &user, &system) == 2)
            p.ticks = user + system;
        return p;
    }

    static ssize_t readFile(const char* path, char* text, size_t size)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        const ssize_t n = ::read(fd, text, size - 1);
        ::close(fd);
        text[std::max<ssize_t>(n, 0)] = '\0';
        return n;
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_connected = false;
    std::thread m_thread;
};

// The service's voice for `wanted`: its own locale, else one of the same language, else the one
// it has.
void chooseLocale(QTextToSpeech& tts, const QLocale& wanted)
{
    const QList<QLocale> offered = tts.availableLocales();
    if (offered.contains(wanted)) {
        tts.setLocale(wanted);
        return;
    }
    for (const QLocale& l : offered) {
        if (l.language() == wanted.language()) {
            tts.setLocale(l);
            return;
        }
    }
}

// One reading: the voice's line and the text's.
struct Reading {
    std::string voice;
    std::string text;
};

// Reads the readings given on stdin one after the other on the engine's one connection, and
// says how each went.
class Reader : public QObject {
public:
    explicit Reader(QTextToSpeech& tts) : m_tts(tts)
    {
        // (The engine reports from the thread that reads the service's answers: queued to this
        // one, in the order they came.)
        connect(&m_tts, &QTextToSpeech::stateChanged, this, &Reader::stateChanged);
        connect(&m_tts, &QTextToSpeech::errorOccurred, this,
                [this](QTextToSpeech::ErrorReason, const QString& words) {
                    if (m_phase != Phase::AtRest)
                        end("error " + words.simplified().toUtf8());
                });
    }

    // A reading given while another is under way waits for its end.
    void take(Reading reading)
    {
        m_waiting.push_back(std::move(reading));
        if (m_phase == Phase::AtRest)
            next();
    }

    // The service closed its connection (it was ended, or crashed): whatever was being read is
    // over, and the engine is never called again (libspeechd answers a call on a dead connection
    // with a null string, or waits for good). The client starts another process for the next
    // reading.
    void lost()
    {
        if (m_lost)
            return;
        m_lost = true;
        std::fputs("orivel-speech: the speech service closed its connection\n", stderr);
        QCoreApplication::exit(kServiceLost);
    }
    bool serviceLost() const { return m_lost; }

    // Stops the reading under way (the service reads on what a client that went away had
    // queued, so it is told), and says so once the service is at rest.
    void stop()
    {
        if (m_phase != Phase::Reading || m_lost)
            return;
        m_tts.stop();
        // The engine heard the service begin: the reading's end is on its way (the engine's own
        // state is ahead of what was queued to this thread).
        if (m_tts.state() == QTextToSpeech::Speaking || m_serviceSpeaking) {
            m_phase = Phase::Stopping;
            return;
        }
        end("stopped");
    }

    // stdin closed: the client has gone, or wants this process to end. The engine's teardown
    // closes the connection; a service that hangs meanwhile is outwaited by the client, which
    // ends this process after its grace.
    void closed()
    {
        if (m_lost)
            return;
        if (m_phase == Phase::Reading)
            m_tts.stop();
        QCoreApplication::exit(m_phase == Phase::AtRest ? kDone : kStopped);
    }

private:
    enum class Phase { AtRest, Reading, Stopping };

    void next()
    {
        if (m_waiting.empty() || m_lost)
            return;
        const Reading reading = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_phase = Phase::Reading;
        m_spoke = false;
        const QStringList shape = QString::fromStdString(reading.voice).split(u' ', Qt::SkipEmptyParts);
        bool pitchOk = false;
        bool rateOk = false;
        const double pitch = shape.size() == 3 ? shape.at(1).toDouble(&pitchOk) : 0;
        const double rate = shape.size() == 3 ? shape.at(2).toDouble(&rateOk) : 0;
        if (!pitchOk || !rateOk) {
            end("error the reading's first line is LOCALE PITCH RATE");
            return;
        }
        // One line is one reading: any other white space the text may carry is read as a pause.
        const QString text = QString::fromStdString(reading.text).simplified();
        if (text.isEmpty()) {
            end("done");
            return;
        }
        chooseLocale(m_tts, QLocale(shape.at(0)));
        m_tts.setPitch(pitch);
        m_tts.setRate(rate);
        if (m_phase != Phase::Reading)
            return;  // the service refused what was set, and said why
        report("engine " + m_tts.engine().toUtf8());
        report("locale " + m_tts.locale().bcp47Name().toUtf8());
        report("pitch " + QByteArray::number(m_tts.pitch()));
        report("rate " + QByteArray::number(m_tts.rate()));
        m_tts.say(text);
    }

    void stateChanged(QTextToSpeech::State state)
    {
        m_serviceSpeaking = state == QTextToSpeech::Speaking;
        if (state == QTextToSpeech::Speaking && m_phase == Phase::Reading && !std::exchange(m_spoke, true))
            report("speaking");
        else if (state == QTextToSpeech::Ready && m_phase == Phase::Stopping)
            end("stopped");
        else if (state == QTextToSpeech::Ready && m_phase == Phase::Reading && m_spoke)
            end("done");
    }

    void end(const QByteArray& how)
    {
        report(how);
        m_phase = Phase::AtRest;
        next();
    }

    QTextToSpeech& m_tts;
    Phase m_phase = Phase::AtRest;
    bool m_spoke = false;            // the service began to speak the reading under way
    bool m_serviceSpeaking = false;  // what the service said last, as queued to this thread
    std::deque<Reading> m_waiting;
    bool m_lost = false;  // the service closed the connection
};

// Hands the readings on stdin to the reader, and tells it of a "stop" and of stdin closing. The
// thread waits on stdin for as long as the process lives, so it hands a line on only while main
// still holds the reader (the program may end for another reason, the service gone).
class InputWatch {
public:
    explicit InputWatch(Reader* reader) : m_target(std::make_shared<Target>())
    {
        m_target->reader = reader;
        std::thread([target = m_target] {
            const auto hand = [&target](auto call) {
                const std::lock_guard lock(target->mutex);
                if (Reader* r = target->reader)
                    QMetaObject::invokeMethod(
                        r, [r, call = std::move(call)]() mutable { call(r); }, Qt::QueuedConnection);
            };
            for (;;) {
                const std::optional<std::string> line = readLine();
                if (line && *line == "stop") {
                    hand([](Reader* r) { r->stop(); });
                    continue;
                }
                const std::optional<std::string> text = line ? readLine() : std::nullopt;
                if (!text)
                    break;
                hand([reading = Reading{*line, *text}](Reader* r) mutable { r->take(std::move(reading)); });
            }
            hand([](Reader* r) { r->closed(); });
        }).detach();
    }
    ~InputWatch()
    {
        const std::lock_guard lock(m_target->mutex);
        m_target->reader = nullptr;
    }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

private:
    struct Target {
        std::mutex mutex;
        Reader* reader = nullptr;  // null once main let it go
    };
    std::shared_ptr<Target> m_target;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: orivel-speech ENGINE (the readings on stdin)\n", stderr);
        return kUsage;
    }
    const QString engine = args.at(1);
    if (!QTextToSpeech::availableEngines().contains(engine)) {
        std::fprintf(stderr, "orivel-speech: no %s engine\n", qPrintable(engine));
        return kNoService;
    }
    // The engine's connection is the socket its making opens.
    const std::set<int> before = openSockets();
    std::optional<Answering> answering(std::in_place);
    std::unique_ptr<QTextToSpeech> tts;
    {
        // When the service cannot be reached, libspeechd keeps the texts of the failed attempt
        // (its autospawn report) for good.
        const LeftOutOfLeakCheck libraryKeeps;
        tts = std::make_unique<QTextToSpeech>(engine);
    }
    answering.reset();
    if (tts->state() == QTextToSpeech::Error) {
        std::fprintf(stderr, "orivel-speech: the speech service did not start: %s\n", qPrintable(tts->errorString()));
        // The teardown of an engine without a connection tries to connect once more.
        const LeftOutOfLeakCheck libraryKeeps;
        tts.reset();
        return kNoService;
    }
    int lostPipe[2];
    if (::pipe2(lostPipe, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "orivel-speech: no pipe: %s\n", std::strerror(errno));
        return kNoService;
    }
    std::vector<int> connections;
    for (const int fd : openSockets())
        if (!before.count(fd))
            connections.push_back(fd);
    watchConnections(std::move(connections), lostPipe[1]);
    Reader reader(*tts);
    QSocketNotifier lostNotice(lostPipe[0], QSocketNotifier::Read);
    QObject::connect(&lostNotice, &QSocketNotifier::activated, &reader, [&reader] { reader.lost(); });
    // Until here it has said nothing to the service that a stop would have to take back.
    report("ready");
    const InputWatch input(&reader);
    const int status = app.exec();
    if (reader.serviceLost())
        abandonedEngine = tts.release();
    return status;
}
