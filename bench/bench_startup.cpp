// Start-up cost of the client.
//
//   build/bench/bench_startup
//
// With no arguments this is the driver: it starts the development back end on a free loopback
// port, signs the demo account in, then starts, one after the other, two programs as separate
// processes and reports the median wall time (fork to exit) and peak resident size of each, and
// how many shared objects each had mapped when it painted:
//   bench_bare_window                  a plain Qt Widgets program (a label in a window of the
//                                      client's size) that links Qt Widgets only: the yardstick
//   bench_bare_window small            the same with the window at the label's own size
//   app <baseUrl> <access> <refresh>   this program as the client starts with a stored session:
//                                      the Linux desktop services (D-Bus notifications, the
//                                      device services' stand-ins) with in-memory credential
//                                      and preference stores holding the tokens and the
//                                      address, BrowserServices::boot, AppState, LumaqApp shown
// Each child quits right after its window's first paint (for the client: the first paint that
// shows the frame). Finally, in this process, it times AppState::restore() on a stored session
// up to the end of the eight first loads.
//
// The children run under QT_QPA_PLATFORM=offscreen unless the variable is already set (run it
// under Xvfb with QT_QPA_PLATFORM=xcb for a real X server). The tokens travel on the command
// line only between this program's own processes, against a throw-away back end on 127.0.0.1;
// they are never printed. Figures go to stdout, progress to stderr.
//
// Peak RSS is wait4()'s ru_maxrss. Linux carries the resident size of the address space an exec
// replaces into that figure, so every child is forked while the driver is still small: the
// driver builds no Qt object (and talks to the back end over a plain socket) until the children
// are done.

#include "app/lumaq_app.h"
#include "bare/child_process.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <boost/json.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 9;
// A child that has not painted by then is stuck: it quits with this code.
constexpr int kChildWatchdogMs = 20'000;
constexpr int kChildStuck = 3;
// The kernel ends a child that ignores its own watchdog.
constexpr unsigned kChildHardLimitS = 60;
constexpr int kIoTimeoutMs = 10'000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------------------------------------
// The child modes

// Quits the application right after the first paint of a widget of the watched window, once
// ready() agrees. It watches the whole application: a top-level window whose children cover it
// opaquely gets no paint event of its own.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(QWidget*)> ready) : m_ready(std::move(ready)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            m_ready(static_cast<QWidget*>(watched)->window())) {
            m_seen = true;
            // Runs once this paint (and the rest of its frame) has been processed.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_ready;
    bool m_seen = false;
};

void armWatchdog(QApplication& app)
{
    QTimer::singleShot(kChildWatchdogMs, &app, [] { QCoreApplication::exit(kChildStuck); });
}

// What src/app/main.cpp does at start, with in-memory stores that hold a stored session.
QCoro::Task<> startClient(QString baseUrl, QString access, QString refresh, std::unique_ptr<LumaqApp>& root)
{
    QTemporaryDir scratch;
    DesktopServices platform =
        ServicesFactory::makeLinux(std::make_unique<FakeFileDialogs>(), std::make_unique<FakeLinkOpener>(),
                                   scratch.filePath(QStringLiteral("unused.ini")));
    auto credentials = std::make_unique<MemoryCredentialStore>();
    co_await credentials->write(QStringLiteral("lumaq.token"), access);
    co_await credentials->write(QStringLiteral("lumaq.refresh"), refresh);
    auto preferences = std::make_unique<MemoryPreferenceStore>();
    preferences->setText(QStringLiteral("lumaq.baseUrl"), baseUrl);
    platform.credentials = std::move(credentials);
    platform.preferences = std::move(preferences);
    co_await BrowserServices::boot(*platform.browser.notifier);
    auto state = std::make_unique<AppState>(AppServices::from(std::move(platform), std::make_unique<Speech>()));
    root = std::make_unique<LumaqApp>(std::move(state));
    root->show();
}

int runApp(int argc, char** argv)
{
    StartupChild::quietEnvironmentNotes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orivel AI"));
    QApplication::setOrganizationName(QStringLiteral("Talvorinexa"));
    QApplication::setDesktopFileName(QStringLiteral("Talvorinexa.Orivel.Desktop"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QString baseUrl = QString::fromLocal8Bit(argv[2]);
    const QString access = QString::fromLocal8Bit(argv[3]);
    const QString refresh = QString::fromLocal8Bit(argv[4]);
    std::unique_ptr<LumaqApp> root;
    FirstPaint firstPaint([&root](QWidget* painted) { return root && painted == root.get() && root->showsFrame(); });
    app.installEventFilter(&firstPaint);
    armWatchdog(app);
    QTimer::singleShot(0, &app, [&] { detach(startClient(baseUrl, access, refresh, root), "starting the client"); });
    const int code = app.exec();
    std::printf("libraries %d\n", StartupChild::mappedLibraries());
    std::fflush(stdout);
    root.reset();
    return code;
}

// ---------------------------------------------------------------------------------------------
// The driver: processes and the back end, without Qt

// Forks and execs path with args; the child gets `stdoutFd` as its stdout when it is not -1.
// Everything the child runs between fork and exec is async-signal-safe.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, int stdoutFd, bool dieWithParent,
            unsigned hardLimitS)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd != -1 && dup2(stdoutFd, STDOUT_FILENO) == -1)
            _exit(127);
        if (dieWithParent)
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (hardLimitS)
            alarm(hardLimitS);  // survives the exec
        execve(path.c_str(), argv.data(), environ);
        _exit(127);
    }
    return pid;
}

class DevServerProcess {
public:
    ~DevServerProcess() { stop(); }

    bool start()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid =
            spawn(ORIVEL_DEVSERVER_BIN,
                  {"--port", "0", "--delay-scale", "0", "--scripts", ORIVEL_DEVSERVER_SCRIPTS_DIR}, fds[1], true, 0);
        close(fds[1]);
        m_out = fds[0];
        if (m_pid <= 0)
            return false;
        // The start-up lines end with "READY port=N"; the demo account's line comes before it.
        std::string pending;
        for (int reads = 0; reads < 256 && port == 0; ++reads) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, kIoTimeoutMs) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                return false;
            pending.append(buf, size_t(n));
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (line.rfind("demo account:", 0) == 0) {
                    demoIdentifier = field(line, "identifier");
                    demoCode = field(line, "code");
                } else if (line.rfind("READY", 0) == 0) {
                    port = std::atoi(field(line, "port").c_str());
                }
            }
        }
        return port > 0 && !demoIdentifier.empty() && !demoCode.empty();
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_out != -1) {
            close(m_out);
            m_out = -1;
        }
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    int port = 0;
    std::string demoIdentifier, demoCode;

private:
    static std::string field(const std::string& line, const std::string& key)
    {
        const std::string tag = key + "=";
        size_t at = line.find(" " + tag);
        if (at == std::string::npos)
            return {};
        at += 1 + tag.size();
        const size_t end = line.find(' ', at);
        return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    pid_t m_pid = -1;
    int m_out = -1;
};

// One JSON POST to the back end on loopback (the connection closes after the reply). Gives the
// decoded body of a 200 reply.
std::optional<boost::json::object> postJson(int port, const std::string& path, const boost::json::object& body)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        close(*f);
        delete f;
    });
    timeval timeout{kIoTimeoutMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return std::nullopt;
    const std::string payload = boost::json::serialize(body);
    const std::string request =
        "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) +
        "\r\nConnection: close\r\n\r\n" + payload;
    size_t sent = 0;
    for (int writes = 0; writes < 64 && sent < request.size(); ++writes) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return std::nullopt;
        sent += size_t(n);
    }
    if (sent < request.size())
        return std::nullopt;
    std::string reply;
    for (int reads = 0; reads < 1024; ++reads) {
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        reply.append(buf, size_t(n));
    }
    if (reply.rfind("HTTP/1.1 200", 0) != 0)
        return std::nullopt;
    const size_t headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return std::nullopt;
    boost::system::error_code ec;
    boost::json::value decoded = boost::json::parse(std::string_view(reply).substr(headerEnd + 4), ec);
    if (ec || !decoded.is_object())
        return std::nullopt;
    return std::move(decoded.get_object());
}

struct ChildRun {
    double wallMs = 0;
    double peakRssMb = 0;  // MiB
    int libraries = -1;    // shared objects mapped at the first paint, as the child reports
};

std::optional<ChildRun> runChild(const std::string& program, const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    rusage usage{};
    int status = 0;
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, args, fds[1], true, kChildHardLimitS);
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return std::nullopt;
    }
    const pid_t done = wait4(pid, &status, 0, &usage);
    const Clock::time_point end = Clock::now();
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    const char* name = args.empty() ? program.c_str() : args.front().c_str();
    if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: the %s child failed (%s %d)\n", name,
                     WIFSIGNALED(status) ? "signal" : "exit code",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return std::nullopt;
    }
    ChildRun run{msSince(start, end), double(usage.ru_maxrss) / 1024.0};
    if (const size_t at = out.find("libraries "); at != std::string::npos)
        run.libraries = std::atoi(out.c_str() + at + 10);
    return run;
}

// ---------------------------------------------------------------------------------------------
// The driver: restore() in this process

// Runs a task on a local event loop until it ends or timeoutMs pass. False when it threw or did
// not end in time. (QCoro::waitFor never returns for a task that throws.)
template <typename T>
bool awaitTask(QCoro::Task<T> task, int timeoutMs = kIoTimeoutMs)
{
    struct Outcome {
        bool done = false;
        bool failed = false;
        QPointer<QEventLoop> loop;
    };
    auto outcome = std::make_shared<Outcome>();
    auto run = [](QCoro::Task<T> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            o->failed = true;
        }
        o->done = true;
        if (o->loop)
            o->loop->quit();
    };
    QEventLoop loop;
    outcome->loop = &loop;
    run(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    return outcome->done && !outcome->failed;
}

// Lets queued work (the loads refreshAll starts without waiting) run for a while.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Times restore() on a fresh AppState with a stored session, kRuns times. Empty on failure.
std::vector<double> timeRestore(const std::string& baseUrl, const std::string& access, const std::string& refresh)
{
    // Once per process, as in the client; this notifier outlives every AppState below.
    FakeDesktopNotifier bootNotifier;
    if (!awaitTask(BrowserServices::boot(bootNotifier)))
        return {};
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        std::fprintf(stderr, "restore %d/%d\n", i + 1, kRuns);
        FakeDesktopServices fakes = ServicesFactory::makeFakes();
        if (!awaitTask(fakes.credentials->write(QStringLiteral("lumaq.token"), QString::fromStdString(access))) ||
            !awaitTask(fakes.credentials->write(QStringLiteral("lumaq.refresh"), QString::fromStdString(refresh))))
            return {};
        fakes.preferences->setText(QStringLiteral("lumaq.baseUrl"), QString::fromStdString(baseUrl));
        auto state = std::make_unique<AppState>(AppServices::from(
            std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));

        const Clock::time_point start = Clock::now();
        const bool ok = awaitTask(state->restore());
        const Clock::time_point end = Clock::now();
        // The session must have been restored and the loads must have answered.
        if (!ok || !state->signedIn() || !state->settingsLoaded || !state->dashboardsLoaded || !state->phoneLoaded ||
            state->banner) {
            std::fprintf(stderr, "bench_startup: restore did not complete its loads\n");
            return {};
        }
        times.push_back(msSince(start, end));
        // The follow-up loads (ideas, waiting tasks, announcement, inbox status) end before the
        // next run starts and before this state goes.
        settle(150);
        state->dispose();
        state.reset();
        settle(10);
    }
    return times;
}

int runDriver(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char selfPath[4096];
    const ssize_t selfLen = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (selfLen <= 0)
        return 1;
    const std::string self(selfPath, size_t(selfLen));

    std::fprintf(stderr, "starting the development back end\n");
    DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_startup: the development back end did not start (%s)\n", ORIVEL_DEVSERVER_BIN);
        return 1;
    }
    const std::string baseUrl = server.baseUrl();
    std::fprintf(stderr, "signing in the demo account\n");
    const boost::json::object identifier{{"identifier", server.demoIdentifier}};
    const auto started = postJson(server.port, "/api/auth/start", identifier);
    const auto tokens =
        started ? postJson(server.port, "/api/auth/verify",
                           boost::json::object{{"identifier", server.demoIdentifier}, {"code", server.demoCode}})
                : std::nullopt;
    if (!tokens || !tokens->contains("access_token") || !tokens->at("access_token").is_string() ||
        !tokens->contains("refresh_token") || !tokens->at("refresh_token").is_string()) {
        std::fprintf(stderr, "bench_startup: signing in the demo account failed\n");
        return 1;
    }
    const std::string access(tokens->at("access_token").get_string());
    const std::string refresh(tokens->at("refresh_token").get_string());

    const std::string bare = ORIVEL_BARE_WINDOW_BIN;
    const std::vector<std::string> appArgs{"app", baseUrl, access, refresh};
    // One untimed start of each first, so the timed ones all find the files in the page cache.
    std::fprintf(stderr, "warm-up\n");
    if (!runChild(bare, {}) || !runChild(bare, {"small"}) || !runChild(self, appArgs))
        return 1;
    std::vector<double> bareWall, bareRss, smallWall, smallRss, appWall, appRss;
    int bareLibraries = -1, appLibraries = -1;
    for (int i = 0; i < kRuns; ++i) {
        std::fprintf(stderr, "cold start %d/%d\n", i + 1, kRuns);
        const auto plain = runChild(bare, {});
        const auto small = plain ? runChild(bare, {"small"}) : std::nullopt;
        const auto app = small ? runChild(self, appArgs) : std::nullopt;
        if (!app)
            return 1;
        bareWall.push_back(plain->wallMs);
        bareRss.push_back(plain->peakRssMb);
        smallWall.push_back(small->wallMs);
        smallRss.push_back(small->peakRssMb);
        appWall.push_back(app->wallMs);
        appRss.push_back(app->peakRssMb);
        bareLibraries = plain->libraries;
        appLibraries = app->libraries;
    }
    const double bw = median(bareWall), br = median(bareRss), aw = median(appWall), ar = median(appRss);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform %s\n", platform ? platform : "(default)");
    const double sw = median(smallWall), sr = median(smallRss);
    std::printf("cold start, plain Qt Widgets program: wall %.1f ms, peak RSS %.1f MB (median of %d)\n", bw, br, kRuns);
    std::printf("cold start, plain Qt Widgets program, label-sized window: wall %.1f ms, peak RSS %.1f MB\n", sw, sr);
    std::printf("cold start, Orivel with a stored session: wall %.1f ms, peak RSS %.1f MB (median of %d), "
                "%d shared objects mapped (plain program: %d)\n",
                aw, ar, kRuns, appLibraries, bareLibraries);
    std::printf("ratio: wall %.2fx, peak RSS %.2fx (against the label-sized window: %.2fx, %.2fx)\n", aw / bw, ar / br,
                aw / sw, ar / sr);
    std::fflush(stdout);

    // From here on the driver may grow: no more children.
    std::vector<double> restoreMs;
    {
        StartupChild::quietEnvironmentNotes();
        QApplication app(argc, argv);
        restoreMs = timeRestore(baseUrl, access, refresh);
    }
    if (restoreMs.size() != size_t(kRuns))
        return 1;
    std::printf("restore \u2192 eight loads done: median %.1f ms, max %.1f ms (%d runs)\n", median(restoreMs),
                *std::max_element(restoreMs.begin(), restoreMs.end()), kRuns);
    std::fflush(stdout);
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "app") == 0)
        return runApp(argc, argv);
    if (argc == 1)
        return runDriver(argc, argv);
    std::fprintf(stderr, "usage: bench_startup [app <baseUrl> <accessToken> <refreshToken>]\n");
    return 2;
}
