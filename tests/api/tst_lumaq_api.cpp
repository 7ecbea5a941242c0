// LumaqApi against the development back end over loopback: replies and their errors, the one
// shared token refresh, headers per kind of request, ids in paths, time-outs and redirects.

#include <QTemporaryDir>
#include <QFile>
#include "api/api_path.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "api_test_support.h"
#include "dev_server.h"
#include "test_registry.h"

#include <QTest>

using namespace ApiTest;

namespace {

QString str(const boost::json::object& o, const char* key)
{
    return JsonRead::text(o, key);
}

// Lives in a caller's coroutine frame: the count says how many such frames exist, so a frame left
// suspended for good (never resumed, never freed) shows as one that stays.
struct FrameProbe {
    // A plain int is enough, because the callers run on the test's own thread. The count is shared
    // by the whole process, so a test that uses it first checks that it starts at 0.
    static inline int live = 0;
    FrameProbe() { ++live; }
    ~FrameProbe() { --live; }
    // An implicit copy would not raise the count, but its destructor would still lower it, so
    // copying is ruled out.
    FrameProbe(const FrameProbe&) = delete;
    FrameProbe& operator=(const FrameProbe&) = delete;
};

// A caller nobody awaits, as the views and the state start them: it notes how its call ended.
QCoro::Task<> callAndNote(LumaqApi* api, std::shared_ptr<std::exception_ptr> outcome)
{
    // A local of the coroutine lives as long as its body has not finished, so the count drops when
    // the call returns or throws, and stays up while it is suspended.
    FrameProbe probe;
    // Success is noted as an error as well, so a null outcome means one thing: the call has not
    // ended yet.
    try {
        co_await api->get(QStringLiteral("/api/threads"));
        *outcome = std::make_exception_ptr(std::runtime_error("the call went through"));
    } catch (...) {
        *outcome = std::current_exception();
    }
}

// False for a null pointer, for other network errors and for every other exception type, so a
// caller that is still suspended is not mistaken for a cancelled one.
bool cancelledCall(const std::exception_ptr& e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const NetworkError& n) {
        return n.code() == QNetworkReply::OperationCanceledError;
    } catch (...) {
    }
    return false;
}

}  // namespace

// The server runs for the whole class, while each test gets a reset server, a new client signed in
// with a fresh pair, counters at 0 and an empty request log. Tests can therefore compare exact
// request counts. Most of them queue a special answer with failNext, delayNext or redirectNext,
// make the call and then read the log.
class LumaqApiTest : public QObject {
    Q_OBJECT

private:
    // Declared before the client, so it is destroyed after it and still exists while the client
    // shuts down.
    DevServer server;
    std::unique_ptr<LumaqApi> api;
    // Installed from initTestCase() to cleanupTestCase(), so the final check covers the log lines
    // of all tests in the class.
    std::unique_ptr<LogCapture> capture;
    // The time-out lives in the shared Timings object, where a test's change would reach the
    // following tests; this is the value to put back.
    int defaultTimeoutMs = 0;
    QStringList secrets;  // every token this test class held; none may reach the log
    // How often the client handed over a renewed pair through onTokens.
    int tokensCalls = 0;
    // How often the client reported through onAuthLost that the session is gone.
    int authLostCalls = 0;

    // The pair comes straight from the server and is written into the client, so onTokens does not
    // run and tokensCalls stays at 0. Both tokens are noted for the final log check.
    void signIn(LumaqApi& client)
    {
        const auto reply = server.signInDemo();
        client.accessToken = str(reply, "access_token");
        client.refreshToken = str(reply, "refresh_token");
        secrets << *client.accessToken << *client.refreshToken;
    }

    // Asks the server anew on each call, so tests that make several checks on one state keep the
    // result in a local.
    std::vector<LoggedRequest> log() { return parseLog(server.requestLog()); }

    // Gives an empty id when the call failed or its reply is not an object. It also leaves a POST
    // in the request log, so tests that count whole logs clear it afterwards.
    QString createThread(const QString& title)
    {
        auto r = await(
            api->post(QStringLiteral("/api/threads"), boost::json::object{{"title", JsonRead::toJsonString(title)}}));
        if (!r.value || !*r.value || !(*r.value)->is_object())
            return {};
        return str((*r.value)->get_object(), "id");
    }

private slots:
    void initTestCase()
    {
        // Read before the first test runs, as some tests lower it.
        defaultTimeoutMs = Timings::current().requestTimeoutMs;
        // Installed before the server starts and before the first sign-in, so no token exists yet
        // when the capture begins.
        capture = std::make_unique<LogCapture>();
        QVERIFY(server.start());
    }

    // The order matters: the server is reset before the sign-in, which would otherwise be lost,
    // and the log is cleared last so that the sign-in does not show up in the counts.
    void init()
    {
        server.reset();
        api = std::make_unique<LumaqApi>(server.baseUrl());
        tokensCalls = authLostCalls = 0;
        // Tokens from a refresh are secrets as well, and they are known here first.
        api->onTokens = [this](const QString& access, const QString& refresh) {
            ++tokensCalls;
            secrets << access << refresh;
        };
        api->onAuthLost = [this] { ++authLostCalls; };
        signIn(*api);
        server.clearLog();
    }

    // QTest runs this after a failed test too, so a lowered time-out does not leak into the next
    // one.
    void cleanup()
    {
        Timings::current().requestTimeoutMs = defaultTimeoutMs;
        // Destroying the client ends any calls that a failed test left waiting, before init()
        // resets the server under them.
        api.reset();
    }

    void cleanupTestCase()
    {
        // Taken before the capture goes, then checked with the previous message handler back in
        // place.
        const QStringList lines = LogCapture::lines();
        capture.reset();
        // With an empty list the check below would pass without having compared anything.
        QVERIFY(!secrets.isEmpty());
        verifyNoSecretIn(lines, secrets);
    }

    // ---- replies and errors ----------------------------------------------------------------

    void replies_data()
    {
        // clang-format off
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");          // null: the server's default failure body
        QTest::addColumn<qint64>("expectedStatus");  // 0: the call succeeds
        QTest::addColumn<QString>("expected");       // the detail, or the value as compact JSON ("" = none)

        // A null body makes the server send its own failure body, whose detail is the expected
        // text.
        QTest::newRow("404 detail") << 404 << QString() << qint64(404) << "Injected failure";
        QTest::newRow("502 plain text") << 502 << "Bad gateway: upstream closed" << qint64(502)
                                        << "Bad gateway: upstream closed";
        // The rows from here on show how the detail is chosen. An object with a non-null "detail"
        // gives that value, printed as compact JSON when it is not text, so 42 becomes "42". Any
        // other body, be it a list, plain text or an object whose detail is null, is used whole.
        QTest::newRow("422 list: whole body") << 422 << R"([{"loc":["body","title"],"msg":"field required"}])"
                                              << qint64(422) << R"([{"loc":["body","title"],"msg":"field required"}])";
        QTest::newRow("422 detail list printed") << 422 << R"({"detail":[{"msg":"too long"}]})" << qint64(422)
                                                 << R"([{"msg":"too long"}])";
        QTest::newRow("500 detail null: whole body") << 500 << R"({"detail":null,"error":"x"})" << qint64(500)
                                                     << R"({"detail":null,"error":"x"})";
        QTest::newRow("409 numeric detail") << 409 << R"({"detail":42})" << qint64(409) << "42";
        // This body is empty but not null, so the server sends an empty reply and not its default
        // failure body.
        QTest::newRow("200 empty") << 200 << "" << qint64(0) << "";
        QTest::newRow("204") << 204 << "" << qint64(0) << "";
        QTest::newRow("200 json keeps order") << 200 << R"({"b":1,"a":[true,null]})" << qint64(0)
                                              << R"({"b":1,"a":[true,null]})";
        // clang-format on
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(qint64, expectedStatus);
        QFETCH(QString, expected);
        // Despite its name, failNext sets any answer for the next matching request, 200 and 204
        // included.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), status, body);
        const auto r = await(api->get(QStringLiteral("/api/threads")));
        QVERIFY(r.done);
        // statusOf() gives -1 when there is no error and 0 for a network error, so a row that
        // expects success (0) has to be compared with -1.
        QCOMPARE(statusOf(r.error), expectedStatus ? expectedStatus : -1);
        if (expectedStatus) {
            try {
                std::rethrow_exception(r.error);
            } catch (const ApiException& e) {
                QCOMPARE(e.detail(), expected);
                // The text shown for an error is fixed as well: status 409 with detail 42 reads
                // "HTTP 409: 42".
                QCOMPARE(e.text(), QStringLiteral("HTTP %1: %2").arg(expectedStatus).arg(expected));
            }
            return;
        }
        // There are two layers here: the outer value says that the call returned, the inner one
        // whether the reply had a body. An empty 200 has the first but not the second.
        QVERIFY(r.value);
        if (expected.isEmpty())
            QVERIFY(!r.value->has_value());
        else
            QCOMPARE(QString::fromStdString(boost::json::serialize(**r.value)), expected);
    }

    void realErrorsAndOddReplies()
    {
        // An unknown thread: the back end's own 404.
        auto missing = await(api->get(QStringLiteral("/api/threads/t_missing/history")));
        // No answer is queued for this path, so the 404 and its detail come from the server's
        // normal handling.
        QCOMPARE(statusOf(missing.error), qint64(404));
        QCOMPARE(textOf(missing.error), QStringLiteral("HTTP 404: Not found"));

        // A 2xx body that is not JSON fails the call, but not as an HTTP error.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 200, QStringLiteral("<html>hi</html>"));
        auto notJson = await(api->get(QStringLiteral("/api/threads")));
        // Checked on its own, because statusOf() also gives -1 when there is no error at all.
        QVERIFY(notJson.error);
        QCOMPARE(statusOf(notJson.error), qint64(-1));

        // A reply that must be an object and is a list.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/auth/methods"), 200, QStringLiteral("[1,2]"));
        auto methods = await(api->authMethods());
        QVERIFY(methods.error);
        // The status was 200, so a reply of the wrong shape must not look like a refusal by the
        // server.
        QVERIFY(!holds<ApiException>(methods.error));

        // Nothing listens on this port: a failure below HTTP.
        LumaqApi offline(QStringLiteral("http://127.0.0.1:1"));
        auto refused = await(offline.get(QStringLiteral("/api/threads")));
        // No HTTP status exists for such a failure, so it has its own type, and it must still
        // carry a text to show.
        QVERIFY(holds<NetworkError>(refused.error));
        QVERIFY(!textOf(refused.error).isEmpty());
    }

    void commandsShapes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");  // -1: the call fails
        // Entries that are not objects are skipped and do not fail the call: of the three here,
        // the 7 is dropped and 2 remain.
        QTest::newRow("object") << R"({"commands":[{"name":"a"},7,{"name":"b"}]})" << 2;
        QTest::newRow("list") << R"([{"name":"a"},"x"])" << 1;
        // A null list counts as an empty one, whereas a value of another type under the same key,
        // as in the next row, is malformed.
        QTest::newRow("commands null") << R"({"commands":null})" << 0;
        QTest::newRow("commands not a list") << R"({"commands":"a"})" << -1;
        // A reply that is neither an object nor a list gives no commands and no error.
        QTest::newRow("number") << "5" << 0;
        // clang-format on
    }
    void commandsShapes()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/commands"), 200, body);
        const auto r = await(api->commands());
        if (count < 0) {
            // The error type is checked too, so that a network failure cannot pass for the
            // expected complaint about the shape.
            QVERIFY(holds<MalformedJson>(r.error));
        } else {
            QVERIFY(!r.error);
            QCOMPARE(int(r.value->size()), count);
        }
    }

    // A reply nests as deep as a real one may (far past the JSON parser's own default of 32);
    // past the limit the call fails with a clear reason.
    void deepReplies_data()
    {
        // clang-format off
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("read");
        // One level past the parser's default, so this row fails if the client stops raising that
        // limit. The other two rows stand on either side of the client's own limit.
        QTest::newRow("33 levels") << 33 << true;
        QTest::newRow("1000 levels") << 1000 << true;
        QTest::newRow("1001 levels") << 1001 << false;
        // clang-format on
    }
    void deepReplies()
    {
        QFETCH(int, depth);
        QFETCH(bool, read);
        // Each bracket pair is one level, the empty innermost list included: depth 3 gives [[[]]].
        const QString body = QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 200, body);
        const auto r = await(api->get(QStringLiteral("/api/threads")));
        if (!read) {
            // The exact sentence is compared, because the parser's own message would not tell the
            // reader what went wrong.
            QCOMPARE(textOf(r.error), QStringLiteral("The reply is nested deeper than 1000 levels"));
            return;
        }
        QVERIFY2(!r.error, qPrintable(textOf(r.error)));
        // The body holds no spaces, so the compact output must equal it character for character.
        QCOMPARE(QString::fromStdString(boost::json::serialize(**r.value)), body);
    }

    // ---- the 401 rule and the shared refresh ------------------------------------------------

    void signInRefusalIsNeverRefreshed()
    {
        // The client is signed in and holds a refresh token, so a refresh would be possible. But a
        // 401 from the login concerns the password that was sent, and renewing the session would
        // not change the answer.
        const auto r = await(api->post(QStringLiteral("/api/auth/login"),
                                       boost::json::object{{"identifier", "demo@orivel.dev"}, {"password", "wrong"}}));
        QCOMPARE(statusOf(r.error), qint64(401));
        const auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 0);
        // A single login request also shows that the refused one was not sent again.
        QCOMPARE(countRequests(entries, "POST", "/api/auth/login"), 1);
    }

    void withoutRefreshTokenFailsAtOnce()
    {
        // Without a refresh token nothing can be renewed, so the 401 goes straight to the caller
        // after a single request, even though the access token has merely expired.
        api->refreshToken.reset();
        server.expireTokens();
        const auto r = await(api->get(QStringLiteral("/api/threads")));
        QCOMPARE(statusOf(r.error), qint64(401));
        const auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 0);
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 1);
    }

    void refreshThenRetryOnce()
    {
        server.expireTokens();
        // A copy, since the refresh replaces the client's token.
        const QString oldAccess = *api->accessToken;
        const auto ok = await(api->get(QStringLiteral("/api/threads")));
        QVERIFY2(!ok.error, qPrintable(textOf(ok.error)));
        QCOMPARE(tokensCalls, 1);
        QVERIFY(api->accessToken && *api->accessToken != oldAccess);
        auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        // Two requests for one call: the refused one and its repeat after the refresh.
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 2);
        // The repeat must be built with the new token; sending the old header again would just
        // bring the next 401.
        QVERIFY(lastOf(entries).header("authorization") == QStringLiteral("Bearer ") + *api->accessToken);

        // A 401 again after a successful refresh ends the call: no second refresh for it.
        server.clearLog();
        server.expireTokens();
        // Queued twice, so that both the first request and its repeat after the refresh are
        // answered with 401.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 401);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 401);
        const auto again = await(api->get(QStringLiteral("/api/threads")));
        QCOMPARE(statusOf(again.error), qint64(401));
        entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 2);
        // The refresh itself went through, so the session is still valid and just this call fails.
        QCOMPARE(authLostCalls, 0);
    }

    // Only the back end's refusal (401 or 403) drops the session. A refresh that failed for any
    // other reason keeps it, the call fails with that reason instead of its 401 (so nobody signs
    // out on it), and the next call tries the refresh again.
    void refreshFailures_data()
    {
        // clang-format off
        QTest::addColumn<int>("refreshStatus");  // 0: the back end refuses the token itself; -1: no answer in time
        QTest::addColumn<QString>("refreshBody");
        QTest::addColumn<int>("authLost");
        QTest::addColumn<qint64>("callStatus");  // as statusOf gives it: 0 below HTTP, -1 for a reason of its own
        // For the two refusals the caller gets its own 401 back, while the other rows report what
        // went wrong with the refresh.
        QTest::newRow("refused") << 0 << QString() << 1 << qint64(401);
        QTest::newRow("forbidden") << 403 << QString() << 1 << qint64(401);
        QTest::newRow("server error keeps the session") << 503 << QString() << 0 << qint64(503);
        QTest::newRow("throttled keeps the session") << 429 << QString() << 0 << qint64(429);
        // The refresh times out, which is a network error and therefore 0 in statusOf().
        QTest::newRow("no answer keeps the session") << -1 << QString() << 0 << qint64(0);
        QTest::newRow("reply not an object") << 200 << "[]" << 0 << qint64(-1);
        // Half a pair is not usable: the access token "a" must not be adopted without its refresh
        // token.
        QTest::newRow("token missing") << 200 << R"({"access_token":"a"})" << 0 << qint64(-1);
        QTest::newRow("token not text") << 200 << R"({"access_token":1,"refresh_token":"r"})" << 0 << qint64(-1);
        // clang-format on
    }
    void refreshFailures()
    {
        QFETCH(int, refreshStatus);
        QFETCH(QString, refreshBody);
        QFETCH(int, authLost);
        QFETCH(qint64, callStatus);
        // A copy of both tokens, to show later that a failed refresh touched neither.
        const auto before = std::make_pair(api->accessToken, api->refreshToken);
        server.expireTokens();
        if (refreshStatus == 0) {
            server.refuseRefresh(true);
        } else if (refreshStatus < 0) {
            // The refresh gives up after 300 ms, long before the server answers at 3 s.
            Timings::current().requestTimeoutMs = 300;
            server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), 3'000);
        } else {
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), refreshStatus, refreshBody);
        }
        const auto r = await(api->get(QStringLiteral("/api/threads")));
        // Both settings are put back before the checks, since the second call further down needs a
        // server that renews and the normal time-out.
        server.refuseRefresh(false);
        Timings::current().requestTimeoutMs = defaultTimeoutMs;
        QVERIFY(r.error);
        QCOMPARE(statusOf(r.error), callStatus);
        QCOMPARE(authLostCalls, authLost);
        QCOMPARE(tokensCalls, 0);
        // Holds for the refusals too: the client reports the lost session through onAuthLost and
        // leaves its token fields as they were.
        QVERIFY(std::make_pair(api->accessToken, api->refreshToken) == before);
        auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        // One request, as there is no point in repeating it without a new token.
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 1);
        if (authLost)
            return;

        // The session was kept: the next call refreshes it and goes through.
        server.clearLog();
        const auto again = await(api->get(QStringLiteral("/api/threads")));
        QVERIFY2(!again.error, qPrintable(textOf(again.error)));
        QCOMPARE(tokensCalls, 1);
        entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        // The access token is still the expired one, so the new call goes through the whole cycle:
        // refused, refreshed, repeated.
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 2);
    }

    void storedPairIsAdoptedWithoutRequest()
    {
        server.expireTokens();
        // Another window signed in (or refreshed) after the expiry and stored its pair.
        const auto other = server.signInDemo();
        const QString access = str(other, "access_token"), refresh = str(other, "refresh_token");
        secrets << access << refresh;
        int reads = 0;
        // A coroutine lambda reaches its captures through the lambda object, so that object must
        // outlive the call; here it stays in the client. The locals captured by reference live
        // until the end of this test.
        api->readStoredTokens = [&]() -> QCoro::Task<LumaqApi::TokenPair> {
            ++reads;
            co_return LumaqApi::TokenPair{access, refresh};
        };
        // The other window's sign-in went through the same server and would otherwise be in the
        // log.
        server.clearLog();
        const auto r = await(api->get(QStringLiteral("/api/threads")));
        QVERIFY2(!r.error, qPrintable(textOf(r.error)));
        QCOMPARE(reads, 1);
        // onTokens announces pairs that the client obtained itself. This one came from the store,
        // so there is nothing to announce.
        QCOMPARE(tokensCalls, 0);
        QVERIFY(api->accessToken == access && api->refreshToken == refresh);
        const auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 0);
        // The first request is refused with the old token, the second goes out with the stored
        // one.
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 2);
        QVERIFY(lastOf(entries).header("authorization") == QStringLiteral("Bearer ") + access);

        // The same pair in the store as in memory: the refresh goes to the back end.
        api->readStoredTokens = [this]() -> QCoro::Task<LumaqApi::TokenPair> {
            // The store offers just what was refused, so adopting it would repeat the same 401.
            co_return LumaqApi::TokenPair{api->accessToken, api->refreshToken};
        };
        server.expireTokens();
        server.clearLog();
        QVERIFY(!await(api->get(QStringLiteral("/api/threads"))).error);
        QCOMPARE(countRequests(log(), "POST", "/api/auth/refresh"), 1);
        QCOMPARE(tokensCalls, 1);
    }

    void concurrent401sShareOneRefresh()
    {
        // All calls below start with this expired token, and each of them gets a 401 of its own.
        server.expireTokens();
        constexpr int kCalls = 50;
        using State = AwaitDetail::State<std::optional<LumaqApi::Json>>;
        // Shared with the coroutines, which may outlive this function if the wait runs out. The
        // QPointer turns null once the loop is destroyed, so a late finisher does not touch it.
        struct Progress {
            int finished = 0;
            QPointer<QEventLoop> loop;
        };
        std::vector<std::shared_ptr<State>> states;
        auto progress = std::make_shared<Progress>();
        QEventLoop loop;
        progress->loop = &loop;
        // All calls are started before the event loop runs, so they are under way together.
        for (int i = 0; i < kCalls; ++i) {
            auto state = std::make_shared<State>();
            states.push_back(state);
            // The lambda captures nothing and takes all it needs as parameters, which are copied
            // into the coroutine's frame; the lambda object itself is gone once this statement
            // ends. Dropping the returned task is fine, since a QCoro task starts at once and
            // keeps running without its handle.
            [](LumaqApi* a, std::shared_ptr<State> s, std::shared_ptr<Progress> p) -> QCoro::Task<> {
                try {
                    s->outcome.value.emplace(co_await a->get(QStringLiteral("/api/threads")));
                } catch (...) {
                    s->outcome.error = std::current_exception();
                }
                s->outcome.done = true;
                // The call that brings the count to 50 ends the wait.
                if (++p->finished == kCalls && p->loop)
                    p->loop->quit();
            }(api.get(), state, progress);
        }
        // quit() has no effect on a loop that is not running yet, so if everything had finished
        // already, exec() would sit out the full 30 seconds.
        if (progress->finished < kCalls) {
            QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const int finished = progress->finished;
        QCOMPARE(finished, kCalls);
        for (const auto& s : states) {
            QVERIFY2(!s->outcome.error, qPrintable(textOf(s->outcome.error)));
            // The back end answers this path with a list, so each caller must have received a real
            // reply and not an empty one.
            QVERIFY(s->outcome.value && *s->outcome.value && (*s->outcome.value)->is_array());
        }
        QCOMPARE(tokensCalls, 1);
        const auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        // 100 requests: each of the 50 calls is refused once and repeated once.
        QCOMPARE(countRequests(entries, "GET", "/api/threads"), 2 * kCalls);
        // Counts the requests that carried the renewed token. Exactly 50 means that every repeat
        // used it and no first attempt did.
        int withNewToken = 0;
        for (const auto& e : entries)
            withNewToken += (e.path == "/api/threads" &&
                             e.header("authorization") == QStringLiteral("Bearer ") + *api->accessToken);
        QCOMPARE(withNewToken, kCalls);
    }

    // ---- headers per kind of request --------------------------------------------------------

    void headersOfEachRequest()
    {
        // One of each kind, read back from the request log.
        const QString thread = createThread(QStringLiteral("Kinds"));
        QVERIFY(!lastOf(log()).has("x-lumaq-client"));  // not known yet
        // Set after the thread was created, so the check above sees a request without the header
        // and those below one with it.
        api->clientHeader = QStringLiteral("linux-x64/0.1.0");
        QVERIFY(!await(api->getText(QStringLiteral("/api/threads/") + thread + QStringLiteral("/export.md"))).error);
        QVERIFY(!await(api->uploadFile(thread, QStringLiteral("a.txt"), "abc")).error);
        auto stream = api->streamRun(thread, QStringLiteral("hi"), {}, {}, QStringLiteral("auto"), std::nullopt);
        QCOMPARE(follow(stream.get()).failures, 0);
        // value_or(false) makes a call that threw count as a refresh that did not succeed.
        QVERIFY(await(api->tryRefresh()).value.value_or(false));
        // Comes last, so that the other requests are made while the session still stands.
        QVERIFY(!await(api->logout()).error);

        const auto entries = log();
        // Returns the first match as a pointer into entries, which therefore has to stay unchanged
        // while the pointers are in use. Paths are matched by their ending because the thread's id
        // differs from run to run.
        auto find = [&](const QString& method, const QString& suffix) -> const LoggedRequest* {
            for (const auto& e : entries)
                if (e.method == method && e.path.endsWith(suffix))
                    return &e;
            return nullptr;
        };
        const auto* json = find("GET", "/export.md");
        const auto* upload = find("POST", "/files");
        const auto* run = find("POST", "/runs/stream");
        const auto* refresh = find("POST", "/api/auth/refresh");
        const auto* logout = find("POST", "/api/auth/logout");
        // find() gives null for a request that was not sent, so this has to precede the reads
        // below.
        QVERIFY(json && upload && run && refresh && logout);

        // The header is set even on a GET, which has no body.
        QCOMPARE(json->header("content-type"), QStringLiteral("application/json"));
        QVERIFY(json->header("authorization").startsWith(QStringLiteral("Bearer ")));
        QCOMPARE(json->header("x-lumaq-client"), QStringLiteral("linux-x64/0.1.0"));

        // The boundary is chosen per request, so just the part before it can be compared.
        QVERIFY(upload->header("content-type").startsWith(QStringLiteral("multipart/form-data; boundary=")));
        QVERIFY(upload->header("authorization").startsWith(QStringLiteral("Bearer ")));
        // Uploads go without the client header, although it was set before this one was made.
        QVERIFY(!upload->has("x-lumaq-client"));

        QCOMPARE(run->header("accept"), QStringLiteral("text/event-stream"));
        QCOMPARE(run->header("content-type"), QStringLiteral("application/json"));
        QVERIFY(run->header("authorization").startsWith(QStringLiteral("Bearer ")));
        QCOMPARE(run->header("x-lumaq-client"), QStringLiteral("linux-x64/0.1.0"));

        // Refresh and logout identify themselves by the refresh token in the body, so neither an
        // access token nor a cookie may go along.
        for (const auto* session : {refresh, logout}) {
            QCOMPARE(session->header("content-type"), QStringLiteral("application/json"));
            QVERIFY(!session->has("authorization"));
            QVERIFY(!session->has("x-lumaq-client"));
            QVERIFY(!session->has("cookie"));
            QVERIFY(session->body.contains(QStringLiteral("\"refresh_token\"")));
        }
    }

    // ---- paths, queries and bodies ----------------------------------------------------------

    void idsStayInOneSegment_data()
    {
        // clang-format off
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");  // empty: refused before sending
        // With its slashes encoded, the id cannot climb out of its place in the path; left as they
        // are, they would lead to a different endpoint.
        QTest::newRow("slash") << "../../me/sessions" << "..%2F..%2Fme%2Fsessions";
        QTest::newRow("query") << "t1?all=true" << "t1%3Fall%3Dtrue";
        QTest::newRow("fragment") << "t1#x" << "t1%23x";
        // The percent sign is encoded as well, so the server decodes the segment to the very id
        // that was given and not to a/b.
        QTest::newRow("percent") << "a%2Fb" << "a%252Fb";
        // The accented letter is two bytes in UTF-8, C3 A9, and each is encoded by itself.
        QTest::newRow("space and unicode") << "a b\u00e9" << "a%20b%C3%A9";
        // Three dots are an ordinary name. One or two are path steps, which URL handling resolves
        // even when they are encoded, so they have to be refused.
        QTest::newRow("three dots") << "..." << "...";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
        // An empty id would leave two slashes in a row and so a different path.
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void idsStayInOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        if (segment.isEmpty()) {
            // The calls that return a stream check the id at once and throw from the call itself;
            // the ones that return a task deliver the same error through the task.
            QVERIFY_THROWS_EXCEPTION(InvalidPathId, api->streamRun(id, {}, {}, {}, QStringLiteral("auto"), {}));
            QVERIFY_THROWS_EXCEPTION(InvalidPathId, api->replayRun(QStringLiteral("t"), id, 0));
            QVERIFY_THROWS_EXCEPTION(InvalidPathId, api->resumeRun(id, QStringLiteral("r"), {}));
            QVERIFY(holds<InvalidPathId>(await(api->cancelRun(QStringLiteral("t"), id)).error));
            QVERIFY(holds<InvalidPathId>(await(api->sendFeedback(id, QStringLiteral("r"), "up", {})).error));
            QVERIFY(holds<InvalidPathId>(await(api->shareThread(id)).error));
            QVERIFY(holds<InvalidPathId>(await(api->uploadFile(id, "a", "b")).error));
            // The refusal comes before anything is sent, so no request may have arrived.
            QCOMPARE(int(log().size()), 0);
            return;
        }
        const auto share = await(api->shareThread(id));
        // No such thread exists, so a 404 is expected; what matters is the path under which the
        // request arrived.
        QCOMPARE(statusOf(share.error), qint64(404));
        const auto feedback = await(api->sendFeedback(QStringLiteral("t1"), id, QStringLiteral("up"), {}));
        QCOMPARE(statusOf(feedback.error), qint64(404));
        auto replay = api->replayRun(id, QStringLiteral("r1"), 3);
        QCOMPARE(statusOf(follow(replay.get()).error), qint64(404));
        const auto entries = log();
        QCOMPARE(int(entries.size()), 3);
        // The log keeps the path as it was sent, still encoded, so it can be compared with the
        // segment directly. The order is certain because each request was awaited before the next.
        QCOMPARE(entries[0].path, QStringLiteral("/api/threads/%1/share").arg(segment));
        QCOMPARE(entries[1].path, QStringLiteral("/api/threads/t1/runs/%1/feedback").arg(segment));
        QCOMPARE(entries[2].target, QStringLiteral("/api/threads/%1/runs/r1/events?after=3").arg(segment));
    }

    void queryItemsStayData()
    {
        // The path brings a query of its own. The given items replace it, so "ignored" must not
        // arrive.
        const auto r = await(api->get(QStringLiteral("/api/threads?ignored=1"),
                                      LumaqApi::Query{{QStringLiteral("limit"), QStringLiteral("100")},
                                                      {QStringLiteral("q"), QStringLiteral("a+b&c=d#e f")}}));
        QVERIFY2(!r.error, qPrintable(textOf(r.error)));
        const auto entries = log();
        // In the value, the plus, ampersand, equals sign, hash and space are all encoded. A bare
        // plus would be read as a space by many servers, and a bare ampersand would start a new
        // item.
        QCOMPARE(lastOf(entries).target, QStringLiteral("/api/threads?limit=100&q=a%2Bb%26c%3Dd%23e%20f"));
    }

    void feedbackComment_data()
    {
        // clang-format off
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("body");
        // A comment that is blank after trimming is left out altogether, not sent as an empty
        // text.
        QTest::newRow("spaces only") << "   \t " << R"({"rating":"down"})";
        QTest::newRow("trimmed") << "  too slow " << R"({"rating":"down","comment":"too slow"})";
        // clang-format on
    }
    void feedbackComment()
    {
        QFETCH(QString, comment);
        QFETCH(QString, body);
        // Neither t1 nor r1 was created, so the success has to be injected; this test is about the
        // body that was sent.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads/t1/runs/r1/feedback"), 200, "{}");
        QVERIFY(!await(api->sendFeedback(QStringLiteral("t1"), QStringLiteral("r1"), QStringLiteral("down"), comment))
                     .error);
        QCOMPARE(lastOf(log()).body, body);
    }

    void runBody_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<QString>("tz");  // null: unknown
        QTest::addColumn<bool>("regenerate");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QStringList>("keys");
        // The keys that are present in every body. Attachments and tz appear when there is a
        // value, regenerate and edited when they are true.
        const QStringList base{"input", "mind", "context", "client_tools"};
        QTest::newRow("plain") << QStringList{} << QString() << false << false << base;
        // The order is part of the expectation: attachments and tz stand between mind and context,
        // the two flags at the end.
        QTest::newRow("everything") << QStringList{"f1", "f2"} << "Europe/Paris" << true << true
                                    << QStringList{"input",   "mind",         "attachments", "tz",
                                                   "context", "client_tools", "regenerate",  "edited"};
        QTest::newRow("edited only") << QStringList{} << QString() << false << true
                                     << QStringList{"input", "mind", "context", "client_tools", "edited"};
        // clang-format on
    }
    void runBody()
    {
        QFETCH(QStringList, attachments);
        QFETCH(QString, tz);
        QFETCH(bool, regenerate);
        QFETCH(bool, edited);
        QFETCH(QStringList, keys);
        const boost::json::object context{{"app", "web"}, {"screen", "chat"}};
        // runBody() is static and sends nothing, so this test needs neither the server nor the
        // client.
        const auto body =
            LumaqApi::runBody(QStringLiteral("hello"), context, QStringLiteral("deep"),
                              tz.isNull() ? std::nullopt : std::optional<QString>(tz), attachments, regenerate, edited);
        // A boost::json object iterates in the order of insertion, so this list shows the order in
        // which the body was built.
        QStringList got;
        for (const auto& kv : body)
            got << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
        QCOMPARE(got, keys);
        QCOMPARE(body.at("context"), boost::json::value(context));
        // The full list is compared, order included, so a tool that is added or renamed has to be
        // changed here as well.
        QCOMPARE(QString::fromStdString(boost::json::serialize(body.at("client_tools"))),
                 QStringLiteral(R"(["open_url","navigate","set_appearance","copy_text","download_text",)"
                                R"("highlight_category","read_aloud","scroll_to","show_toast"])"));
        if (regenerate)
            QCOMPARE(body.at("regenerate"), boost::json::value(true));
    }

    // ---- uploads and text -------------------------------------------------------------------

    void uploads_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");  // null: none given
        QTest::addColumn<QString>("expectedMime");
        // The name has accented letters, which must come back unchanged from the multipart header.
        QTest::newRow("typed") << QStringLiteral("notes \u00e9t\u00e9.txt") << "text/plain; charset=utf-8"
                               << "text/plain; charset=utf-8";
        // Without a type the upload is sent as plain bytes, application/octet-stream.
        QTest::newRow("untyped") << "blob.bin" << QString() << "application/octet-stream";
        QTest::newRow("quote in name") << "a\"b.txt" << "text/plain" << "text/plain";
        // clang-format on
    }
    void uploads()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, expectedMime);
        const QString thread = createThread(QStringLiteral("Files"));
        // The length is given because the data starts with a zero byte, at which a plain string
        // would end. The 12 bytes are the 11 written ones and the literal's closing zero.
        const QByteArray bytes("\x00\x01 binary \xff", 12);
        const auto r =
            await(api->uploadFile(thread, name, bytes, mime.isNull() ? std::nullopt : std::optional<QString>(mime)));
        QVERIFY2(!r.error, qPrintable(textOf(r.error)));
        // An equal size shows that the zero bytes did not cut the upload short.
        QCOMPARE(JsonRead::whole(*r.value, "size", -1), qint64(bytes.size()));
        QCOMPARE(str(*r.value, "mime"), expectedMime);
        // How a name with a quote comes back is left open; for that row it is enough that the
        // upload is accepted with the right type and size.
        if (!name.contains(QLatin1Char('"')))
            QCOMPARE(str(*r.value, "name"), name);
        QVERIFY(!str(*r.value, "id").isEmpty());
    }

    void uploadRefusals()
    {
        const QString thread = createThread(QStringLiteral("Files"));
        server.clearLog();
        // The line break would end the part's header and start another one, so the type is refused
        // before anything is sent.
        const auto badMime = await(api->uploadFile(thread, "a", "b", QStringLiteral("text plain\r\nX: y")));
        QVERIFY(holds<std::invalid_argument>(badMime.error));
        QCOMPARE(int(log().size()), 0);

        // A 401 is renewed for uploads too, then the same upload goes once more.
        server.expireTokens();
        const auto renewed = await(api->uploadTo(QStringLiteral("/api/threads/") + thread + QStringLiteral("/files"),
                                                 "a.txt", "abc", QStringLiteral("text/plain")));
        QVERIFY2(!renewed.error, qPrintable(textOf(renewed.error)));
        const auto entries = log();
        QCOMPARE(countRequests(entries, "POST", "/api/auth/refresh"), 1);
        // The refused upload and its repeat.
        QCOMPARE(countRequests(entries, "POST", "/api/threads/" + thread + "/files"), 2);

        server.failNext(QStringLiteral("POST"), "/api/threads/" + thread + "/files", 413,
                        QStringLiteral(R"({"detail":"File too large"})"));
        // The server's own detail must reach the caller, as it does for JSON calls.
        const auto tooLarge = await(api->uploadFile(thread, "a", "b"));
        QCOMPARE(textOf(tooLarge.error), QStringLiteral("HTTP 413: File too large"));
    }

    void uploadFromDisk()
    {
        // The file's bytes are read while they are sent; a renewal after a 401 reads it again.
        const QString thread = createThread(QStringLiteral("Files"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        // 3145745 bytes: too many to pass in one small read, and not a multiple of a round buffer
        // size, so the last piece is a partial one.
        QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 31 % 251);
        {
            // The inner block closes the file before the upload starts, so that all bytes are on
            // disk by then.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // Forces the upload to be sent twice. The second time has to begin at the start of the
        // file again; continuing where the first stopped would give a smaller size below.
        server.expireTokens();
        const auto r = await(api->uploadFileFrom(thread, path, QStringLiteral("big.bin")));
        QVERIFY2(!r.error, qPrintable(textOf(r.error)));
        QCOMPARE(JsonRead::whole(*r.value, "size", -1), qint64(bytes.size()));
        QCOMPARE(str(*r.value, "mime"), QStringLiteral("application/octet-stream"));

        const auto missing = await(api->uploadFileFrom(thread, dir.filePath(QStringLiteral("gone.txt")), "gone.txt"));
        // A file that cannot be read has its own error type and is not reported as a network
        // failure.
        QVERIFY(holds<FileReadError>(missing.error));
    }

    void getTextIsUtf8()
    {
        // The title covers characters of two, three and four bytes in UTF-8; the last is also a
        // surrogate pair in a QString. Decoding the reply in any other encoding would break at
        // least one of them.
        const QString title = QStringLiteral("R\u00e9sum\u00e9 \u6771\u4eac \U0001F600");
        const QString thread = createThread(title);
        // createThread() reports failure by an empty id, which would make the path below point
        // elsewhere.
        QVERIFY(!thread.isEmpty());
        const auto r = await(api->getText(QStringLiteral("/api/threads/") + thread + QStringLiteral("/export.md")));
        QVERIFY2(!r.error, qPrintable(textOf(r.error)));
        QVERIFY2(r.value->contains(title), qPrintable(*r.value));

        const auto missing = await(api->getText(QStringLiteral("/api/threads/nope/export.md")));
        // A failed text request reads its error body in the same way as a JSON one.
        QCOMPARE(textOf(missing.error), QStringLiteral("HTTP 404: Not found"));
    }

    // ---- time-outs and redirects ------------------------------------------------------------

    void transferTimeout()
    {
        // Well below the 3 s delay on the next line, so the client gives up first.
        Timings::current().requestTimeoutMs = 300;
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 3'000);
        const auto r = await(api->get(QStringLiteral("/api/threads")));
        // Also guards the rethrow below, which must not be given a null pointer.
        QVERIFY(holds<NetworkError>(r.error));
        try {
            std::rethrow_exception(r.error);
        } catch (const NetworkError& e) {
            // The code tells a time-out apart from a shutdown, which ends calls with
            // OperationCanceledError.
            QCOMPARE(e.code(), QNetworkReply::TimeoutError);
        }
        // The next call on the same client is not disturbed.
        Timings::current().requestTimeoutMs = defaultTimeoutMs;
        QVERIFY(!await(api->get(QStringLiteral("/api/threads"))).error);
    }

    // ---- shutting down ------------------------------------------------------------------------

    // A client that goes away while callers wait for its replies ends their calls: each caller
    // resumes with a cancellation and its frame is freed (Qt deletes the replies of a manager
    // without finishing them, which would leave the callers suspended and their frames leaked).
    void shutDownEndsWaitingCalls_data()
    {
        // clang-format off
        QTest::addColumn<bool>("destroy");   // the client is destroyed instead of shut down
        QTest::addColumn<bool>("renewing");  // the calls wait behind the shared token refresh
        QTest::newRow("shut down") << false << false;
        QTest::newRow("destroyed") << true << false;
        QTest::newRow("shut down during the refresh") << false << true;
        QTest::newRow("destroyed during the refresh") << true << true;
        // clang-format on
    }
    void shutDownEndsWaitingCalls()
    {
        QFETCH(bool, destroy);
        QFETCH(bool, renewing);
        // A frame left over from an earlier row would spoil the counts below.
        QCOMPARE(FrameProbe::live, 0);
        if (renewing) {
            server.expireTokens();
            // Ten seconds is far longer than the test takes, so no call can end by getting its
            // answer.
            server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), 10'000);
        } else {
            server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 10'000);
        }
        auto first = std::make_shared<std::exception_ptr>();
        auto second = std::make_shared<std::exception_ptr>();
        detach(callAndNote(api.get(), first));
        // Waits until the refresh has reached the server, so that it is in flight when the second
        // call starts.
        if (renewing)
            QTRY_COMPARE(countRequests(log(), "POST", "/api/auth/refresh"), 1);
        // Without the refresh no event loop runs between the two starts and the shutdown, so this
        // call cannot be answered either, although just one answer was delayed.
        detach(callAndNote(api.get(), second));
        // Both callers are suspended at this point; if one had ended early, the checks after the
        // shutdown would prove nothing.
        QCOMPARE(FrameProbe::live, 2);

        if (destroy)
            api.reset();
        else
            api->shutDown();
        // Every caller resumes inside the shutdown, the one waiting behind the shared refresh
        // too: resumed on a later turn of the event loop, it would come back into a client (and
        // an owner) that may be gone by then.
        QCOMPARE(FrameProbe::live, 0);
        QVERIFY2(cancelledCall(*first), qPrintable(textOf(*first)));
        QVERIFY2(cancelledCall(*second), qPrintable(textOf(*second)));
        // A refresh that was cut off has neither renewed the session nor lost it.
        QCOMPARE(tokensCalls, 0);
        QCOMPARE(authLostCalls, 0);
        // The client no longer exists in these rows, so there is nothing left to call.
        if (destroy)
            return;

        // Nothing more is sent once it is shut down: a call fails at once, a stream ends failed.
        // (Paths of their own: a cancelled call may still reach the server's log late.)
        const auto late = await(api->get(QStringLiteral("/api/commands")));
        QVERIFY(cancelledCall(late.error));
        // The stream object is still handed out; the failure arrives through its signals once
        // follow() starts it.
        auto run = api->replayRun(QStringLiteral("t1"), QStringLiteral("r1"), 0);
        QVERIFY(holds<NetworkError>(follow(run.get()).error));
        const auto entries = log();
        QCOMPARE(countRequests(entries, "GET", "/api/commands"), 0);
        QCOMPARE(countRequests(entries, "GET", "/api/threads/t1/runs/r1/events"), 0);
    }

    void redirects_data()
    {
        // clang-format off
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<bool>("stream");
        QTest::newRow("other origin is refused") << false << false;
        QTest::newRow("same origin is followed") << true << false;
        QTest::newRow("stream: other origin is refused") << false << true;
        QTest::newRow("stream: same origin is followed") << true << true;
        // clang-format on
    }
    void redirects()
    {
        QFETCH(bool, sameOrigin);
        QFETCH(bool, stream);
        // The second server listens on a port of its own, and a different port is already a
        // different origin.
        DevServer other;
        QVERIFY(other.start());
        const QString thread = stream ? createThread(QStringLiteral("Redirected")) : QString();
        const QString from =
            stream ? QStringLiteral("/api/threads/%1/runs/stream").arg(thread) : QStringLiteral("/api/threads");
        // The stream is sent back to the path it came from. The redirect applies to one request,
        // so the second arrival there is served normally.
        const QString to = stream ? from : QStringLiteral("/api/commands");
        server.redirectNext(stream ? QStringLiteral("POST") : QStringLiteral("GET"), from,
                            (sameOrigin ? server.baseUrl() : other.baseUrl()) + to, 307);
        std::exception_ptr error;
        if (stream) {
            auto run = api->streamRun(thread, QStringLiteral("hi"), {}, {}, QStringLiteral("auto"), std::nullopt);
            const Followed f = follow(run.get());
            error = f.error;
            // A refused redirect must not deliver a single event, so the last type is then empty;
            // a followed one runs through to "end".
            QCOMPARE(lastType(f), sameOrigin ? QStringLiteral("end") : QString());
        } else {
            error = await(api->get(QStringLiteral("/api/threads"))).error;
        }
        // Read from the other server: had the client followed the redirect there, its request
        // would be in this log.
        const auto reached = parseLog(other.requestLog());
        QCOMPARE(int(reached.size()), 0);  // the bearer token never left the origin
        if (sameOrigin) {
            QVERIFY2(!error, qPrintable(textOf(error)));
            const auto entries = log();
            QCOMPARE(lastOf(entries).path, to);
            // Within the same origin the token has to go along, or the redirected request would be
            // refused.
            QVERIFY(lastOf(entries).header("authorization").startsWith(QStringLiteral("Bearer ")));
            if (stream)  // a 307 keeps the method and the body
                QVERIFY(lastOf(entries).body.contains(QStringLiteral("\"client_tools\"")));
        } else {
            // Reported as a failure below HTTP and not as a reply with status 307.
            QVERIFY(holds<NetworkError>(error));
        }
    }
};

LUMAQ_TEST(LumaqApiTest)
#include "tst_lumaq_api.moc"
