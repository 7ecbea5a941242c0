#pragma once
// Helpers for the back-end client tests: awaiting a task with a bound, following a run stream to
// its end, reading the request log, and recording every log line the process writes so that a
// test can prove no token ever reached it.

#include "api/api_exception.h"
#include "api/lumaq_api.h"
#include "api/run_stream.h"
#include "await_task.h"

#include <QEventLoop>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <boost/json.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ApiTest {

using Nothing = NoValue;

// Runs the task to its end (value or exception) on a local event loop, for at most timeoutMs.
template <typename T>
TaskOutcome<ValueOf<T>> await(QCoro::Task<T> task, int timeoutMs = 20'000)
{
    return runToEnd(std::move(task), timeoutMs);
}

// Fails the running test when any secret appears in a captured log line; the secret itself is
// never printed.
inline void verifyNoSecretIn(const QStringList& lines, const QStringList& secrets)
{
    for (const QString& secret : secrets)
        for (const QString& line : lines)
            QVERIFY2(secret.isEmpty() || !line.contains(secret), "a token reached the log");
}

// The status of an ApiException, 0 for a NetworkError, -1 for anything else (or no error).
inline qint64 statusOf(const std::exception_ptr& e)
{
    if (!e)
        return -1;
    try {
        std::rethrow_exception(e);
    } catch (const ApiException& a) {
        return a.statusCode();
    } catch (const NetworkError&) {
        return 0;
    } catch (...) {
        return -1;
    }
}

template <typename E>
bool holds(const std::exception_ptr& e)
{
    if (!e)
        return false;
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

inline QString textOf(const std::exception_ptr& e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("<unknown>");
    }
}

// What a listener of one run stream saw.
struct Followed {
    QStringList types;
    std::vector<SseEvent> events;
    std::exception_ptr error;
    int failures = 0;
    int ends = 0;
    bool errorBeforeEnd = true;
};

inline QString lastType(const Followed& f)
{
    return f.types.isEmpty() ? QString() : f.types.last();
}

// Starts the stream and follows it until ended() (or timeoutMs). onEvent may act on the stream
// from inside the handler (cancel it, drop it); it returns true to stop following.
inline Followed follow(RunStream* stream, int timeoutMs = 20'000,
                       std::function<bool(RunStream*, const SseEvent&)> onEvent = {})
{
    Followed out;
    QEventLoop loop;
    QObject::connect(stream, &RunStream::eventReceived, &loop, [&, stream](const SseEvent& e) {
        out.types << e.type;
        out.events.push_back(e);
        if (onEvent && onEvent(stream, e))
            loop.quit();
    });
    QObject::connect(stream, &RunStream::failed, &loop, [&](std::exception_ptr e) {
        out.error = e;
        ++out.failures;
        if (out.ends > 0)
            out.errorBeforeEnd = false;
    });
    QObject::connect(stream, &RunStream::ended, &loop, [&] {
        ++out.ends;
        loop.quit();
    });
    // Dropping the stream from a handler also ends the wait.
    QObject::connect(stream, &QObject::destroyed, &loop, &QEventLoop::quit);
    stream->start();
    if (out.ends == 0) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return out;
}

// Every message the process logs while it is installed, passed on to the previous handler.
class LogCapture {
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines()
    {
        QMutexLocker lock(&mutex());
        return store();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        {
            QMutexLocker lock(&mutex());
            store() << msg;
        }
        if (s_previous)
            s_previous(type, ctx, msg);
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& store()
    {
        static QStringList s;
        return s;
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// Reads the request log the way tests need it.
struct LoggedRequest {
    QString method, target, path, body;
    boost::json::object headers;
    QString header(const char* name) const
    {
        const auto* v = headers.if_contains(name);
        return v && v->is_string() ? QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()))
                                   : QString();
    }
    bool has(const char* name) const { return headers.contains(name); }
};

inline std::vector<LoggedRequest> parseLog(const boost::json::array& log)
{
    std::vector<LoggedRequest> out;
    auto text = [](const boost::json::object& o, const char* key) {
        const auto* v = o.if_contains(key);
        return v && v->is_string() ? QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()))
                                   : QString();
    };
    for (const auto& item : log) {
        if (!item.is_object())
            continue;
        const auto& o = item.get_object();
        LoggedRequest r{text(o, "method"), text(o, "target"), text(o, "path"), text(o, "body"), {}};
        if (const auto* h = o.if_contains("headers"); h && h->is_object())
            r.headers = h->get_object();
        out.push_back(std::move(r));
    }
    return out;
}

// The latest request, or an empty one when the log is empty.
inline LoggedRequest lastOf(const std::vector<LoggedRequest>& log)
{
    return log.empty() ? LoggedRequest{} : log.back();
}

inline int countRequests(const std::vector<LoggedRequest>& log, const QString& method, const QString& path)
{
    int n = 0;
    for (const auto& r : log)
        n += (r.method == method && r.path == path) ? 1 : 0;
    return n;
}

}  // namespace ApiTest
