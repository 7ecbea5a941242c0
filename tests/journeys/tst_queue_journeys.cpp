#include "journey_client.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/composer/queue_strip.h"

#include <QPlainTextEdit>

using namespace Journey;

// A text that reaches the conversation while a reply is still live waits in the composer's queue
// strip and goes out by itself once that reply ends; Enter in the field during the reply leaves
// the typed text where it is and queues nothing.
class QueueJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void promptPressedDuringAReplyWaitsForIt()
    {
        // The agent works until the test lets it finish.
        server.nextEvents(boost::json::array{
            boost::json::object{{"event", "token"}, {"data", {{"content", "Let me check a few things."}}}},
            boost::json::object{{"hold", "queue-journey"}},
            boost::json::object{{"event", "token"}, {"data", {{"content", " Done."}}}}});
        J_DO(client.send(QStringLiteral("plan a trip")));
        J_WAIT_SHOWN("Stop");
        // The chat is made first; the run starts right after.
        J_WAIT(runsStarted() == 1, QStringLiteral("the first text never started a run"));

        // Enter while the reply is live: the text stays in the field, nothing is queued.
        J_TYPE("Message", QStringLiteral("and a hotel"));
        J_KEY(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(composerText(), QStringLiteral("and a hotel"));
        QVERIFY2(!strip()->isVisible(), "Enter alone queued the text");
        QVERIFY(client.state().queue.isEmpty());

        // A prompt of the side panel is a text for the conversation: it waits in the strip.
        if (!find(prompt()))
            J_CLICK("Inbox");
        J_WAIT_SHOWN(prompt());
        J_CLICK(prompt());
        J_WAIT(strip()->isVisible(), QStringLiteral("the queue strip did not show the waiting text"));
        QCOMPARE(strip()->headerText(), QStringLiteral("Queued \u00B7 sends when this reply finishes"));
        QCOMPARE(strip()->rows(), 1);
        QCOMPARE(client.state().queue, QStringList{prompt()});
        QCOMPARE(runsStarted(), 1);

        // The reply ends: the queued text goes out as the next run, and the strip empties.
        server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", "queue-journey"}});
        J_WAIT(runsStarted() == 2, QStringLiteral("the queued text was not sent when the reply ended"));
        QCOMPARE(lastRunInput(), prompt());
        J_WAIT(!strip()->isVisible(), QStringLiteral("the queue strip stayed after its text was sent"));
        J_DO(client.waitForAnswer());
        // What was typed meanwhile is still there, to be sent when the person wants.
        QCOMPARE(composerText(), QStringLiteral("and a hotel"));
        J_CLICK("Message");
        J_KEY(Qt::Key_Return);
        J_WAIT(runsStarted() == 3, QStringLiteral("Enter after the replies did not send the typed text"));
        QCOMPARE(lastRunInput(), QStringLiteral("and a hotel"));
        J_DO(client.waitForAnswer());
    }

private:
    static QString prompt() { return QStringLiteral("What needs my reply today?"); }

    QueueStrip* strip() const { return client.window()->findChild<QueueStrip*>(); }

    QString composerText() const
    {
        auto* edit = qobject_cast<QPlainTextEdit*>(find(QStringLiteral("Message")));
        return edit ? edit->toPlainText() : QStringLiteral("<no composer>");
    }

    // The runs the client started, from the back end's request log.
    QList<boost::json::object> runs()
    {
        QList<boost::json::object> out;
        for (const auto& entry : server.requestLog()) {
            const auto& o = entry.as_object();
            if (o.at("method").as_string() == "POST" && o.at("path").as_string().ends_with("/runs/stream"))
                out << o;
        }
        return out;
    }
    int runsStarted() { return int(runs().size()); }
    QString lastRunInput()
    {
        const auto all = runs();
        if (all.isEmpty())
            return {};
        boost::system::error_code ec;
        const auto body = boost::json::parse(all.back().at("body").as_string(), ec);
        if (ec || !body.is_object())
            return {};
        const auto* input = body.as_object().if_contains("input");
        return input && input->is_string()
                   ? QString::fromUtf8(input->as_string().data(), int(input->as_string().size()))
                   : QString();
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(QueueJourneys)
#include "tst_queue_journeys.moc"
