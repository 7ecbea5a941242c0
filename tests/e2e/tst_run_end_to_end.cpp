// The whole road of a chat turn below the views, against the development back end: sign in with
// the one-time code, create a thread, stream a scripted run into a message, then break a second
// run's stream and replay it from the count of events already seen.

#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "dev_server.h"
#include "models/chat_message.h"
#include "models/records.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

namespace {

// Each stream is run to its end by drain(), which folds the events into a message and reports how
// many came and whether the stream failed. The test slots build on one another in the order they
// are declared, as Qt Test runs them: sign-in puts the tokens on the shared api object, the next
// slot fills thread, and the next leaves its finished reply in reference. The last slot rebuilds
// the same reply from a cut stream plus its replay, and compares the two through summary().
struct Drained {
    int events = 0;
    // Null unless the stream emitted failed.
    std::exception_ptr error;
};

// Follows one run stream into message until the stream ends, as the conversation engine does:
// every event is counted on the message and folded into it.
Drained drain(std::unique_ptr<RunStream> stream, ChatMessage& message)
{
    Drained out;
    // The lambdas hold references to locals and have no context object, so they rely on the
    // stream, which drain() owns, not outliving the call.
    QObject::connect(stream.get(), &RunStream::eventReceived, [&](const SseEvent& e) {
        ++out.events;
        ++message.eventCount;
        message.apply(e);
    });
    QObject::connect(stream.get(), &RunStream::failed, [&](std::exception_ptr error) { out.error = error; });
    // Watching begins before start(), and the count is checked before waiting, because wait() only
    // notices a new emission: an end signalled inside start() would otherwise cost the full 15
    // seconds.
    QSignalSpy ended(stream.get(), &RunStream::ended);
    stream->start();
    if (ended.isEmpty())
        ended.wait(15'000);
    return out;
}

boost::json::object context()
{
    return boost::json::object{{"app", "web"}, {"screen", "chat"}};
}

// What a reader of the finished reply sees; times and run ids differ between runs.
QStringList summary(const ChatMessage& m)
{
    // A missing status gets its own marker, so it differs from an empty one. Cards are compared by
    // number alone.
    QStringList out{m.text,
                    m.reasoning,
                    m.status.value_or(QStringLiteral("<none>")),
                    QString::number(m.streaming),
                    QString::number(m.steps.size()),
                    QString::number(m.followups.size()),
                    QString::number(m.cards.size())};
    // A finished step reads tool/label/1, an unfinished one tool/label/0.
    for (const auto& s : m.steps)
        out << s.tool + QLatin1Char('/') + s.label + QLatin1Char('/') + QString::number(s.done);
    for (const auto& f : m.followups)
        out << f.label;
    return out;
}

}  // namespace

class RunEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        api = std::make_unique<LumaqApi>(server.baseUrl());
    }

    void signInWithOneTimeCode()
    {
        const QString identifier = server.demoIdentifier;
        const auto started = QCoro::waitFor(
            api->post(QStringLiteral("/api/auth/start"),
                      boost::json::value(boost::json::object{{"identifier", identifier.toStdString()}})));
        QVERIFY(started && started->is_object());
        const auto reply =
            QCoro::waitFor(api->post(QStringLiteral("/api/auth/verify"),
                                     boost::json::value(boost::json::object{{"identifier", identifier.toStdString()},
                                                                            {"code", server.demoCode.toStdString()}})));
        QVERIFY(reply && reply->is_object());
        const auto& tokens = reply->get_object();
        api->accessToken = JsonRead::requiredText(tokens, "access_token");
        api->refreshToken = JsonRead::requiredText(tokens, "refresh_token");
        QVERIFY(!api->accessToken->isEmpty());
    }

    void createThread()
    {
        const auto reply = QCoro::waitFor(api->post(QStringLiteral("/api/threads"),
                                                    boost::json::value(boost::json::object{{"title", "End to end"}})));
        QVERIFY(reply && reply->is_object());
        thread = Thread::fromJson(reply->get_object());
        QCOMPARE(thread.title.value_or(QString()), QStringLiteral("End to end"));
    }

    void streamRunIntoMessage()
    {
        server.nextScript(QStringLiteral("default"));
        reference = ChatMessage::assistant();
        const Drained d = drain(api->streamRun(thread.id, QStringLiteral("Tell me something"), {}, context(),
                                               QStringLiteral("auto"), QStringLiteral("Asia/Kolkata")),
                                *reference);
        QVERIFY(!d.error);
        // At least seven events means that a cut after four, in the next slot, leaves three or
        // more to replay.
        QVERIFY(d.events > 6);
        QVERIFY(!reference->streaming);
        QCOMPARE(reference->status.value_or(QString()), QStringLiteral("done"));
        QVERIFY(reference->runId.has_value());
        QVERIFY(!reference->text.trimmed().isEmpty());
        QVERIFY(!reference->steps.empty());
    }

    void brokenStreamReplaysToTheSameMessage()
    {
        // Null when the previous slot has not run, for instance when this one is selected alone.
        QVERIFY(reference);
        const int breakAt = 4;
        // The same script and prompt as the reference run, so the replies can be compared.
        server.nextScript(QStringLiteral("default"));
        server.breakAfter(breakAt);
        auto message = ChatMessage::assistant();
        const Drained first = drain(api->streamRun(thread.id, QStringLiteral("Tell me something"), {}, context(),
                                                   QStringLiteral("auto"), std::nullopt),
                                    *message);
        QCOMPARE(first.events, breakAt);
        // The closing events lie beyond the cut, so the message must still be open.
        QVERIFY(message->streaming);
        // The replay is addressed by run id, so the id has to arrive within the first four events.
        QVERIFY(message->runId.has_value());

        const Drained rest = drain(api->replayRun(thread.id, *message->runId, message->eventCount), *message);
        QVERIFY(!rest.error);
        // Catches events skipped or sent twice: with a reference of 9, the replay must bring
        // exactly 5.
        QCOMPARE(qint64(first.events + rest.events), reference->eventCount);
        QCOMPARE(summary(*message), summary(*reference));
    }

private:
    // Declared before api, so it is destroyed after it.
    DevServer server;
    std::unique_ptr<LumaqApi> api;
    Thread thread;
    std::shared_ptr<ChatMessage> reference;
};

LUMAQ_TEST(RunEndToEndTest)
#include "tst_run_end_to_end.moc"
