#include "journey_client.h"
#include "scene_check.h"
#include "state_fixture.h"
#include "test_registry.h"

#include "api/timings.h"
#include "models/chat_message.h"
#include "services/fakes.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

using namespace Journey;

// The controls under an answer, pressed as a person presses them, one after another: the
// ratings (with a comment), copy, read-aloud, regenerate, a link chip and the connect card.
class AnswerJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(client.newChat());
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
        // The answer's own controls come with its finished row, after the composer turns back.
        J_WAIT_SHOWN("Copy");
        J_WAIT_SHOWN("Good response");
        server.clearLog();
    }

    void ratingUpThenDownWithAComment()
    {
        J_CLICK("Good response");
        J_WAIT(countRequests(server, "POST", feedbackPath()) == 1, QStringLiteral("no rating reached the back end"));
        QCOMPARE(lastFeedback("rating"), QStringLiteral("up"));

        J_CLICK("Bad response");
        // The comment field opens with the keyboard in it.
        J_WAIT_SHOWN("What went wrong?");
        QCOMPARE(nameOf(focused()), QStringLiteral("What went wrong?"));
        Journey::type(QStringLiteral("Too long for a plan"));
        J_KEY(Qt::Key_Return);
        J_WAIT(countRequests(server, "POST", feedbackPath()) == 3,
               QStringLiteral("the comment never reached the back end"));
        QCOMPARE(lastFeedback("rating"), QStringLiteral("down"));
        QCOMPARE(lastFeedback("comment"), QStringLiteral("Too long for a plan"));
        J_WAIT(shownMessage() == QStringLiteral("Thanks for the note"), QStringLiteral("no thanks after the comment"));
        J_WAIT_GONE("What went wrong?");
    }

    void everyControlOneAfterAnother()
    {
        // The order that ended the process: copy, read aloud, regenerate, then a link chip and a
        // rating of the new answer.
        QApplication::clipboard()->clear();
        J_CLICK("Copy");
        J_WAIT(QApplication::clipboard()->text().contains(QStringLiteral("reading plan")),
               QStringLiteral("\"Copy\" put nothing on the clipboard"));
        J_WAIT(shownMessage() == QStringLiteral("Copied"), QStringLiteral("\"Copy\" said nothing"));
        J_CLICK("Read aloud");
        J_CLICK("Regenerate");
        J_WAIT(countRequests(server, "POST", runsPath()) == 1, QStringLiteral("\"Regenerate\" started no run"));
        J_DO(client.waitForAnswer());
        // The composer turns back at the reply's end; the answer's rows follow at the next layout.
        J_WAIT(Journey::find(QStringLiteral("Open example.com")), QStringLiteral("the new answer shows no link chip"));
        J_CLICK("Open example.com");
        J_WAIT(!client.links()->opened.isEmpty(), QStringLiteral("the link chip opened nothing"));
        QVERIFY(client.links()->opened.last().host().endsWith(QStringLiteral("example.com")));
        J_CLICK("Copy");
        J_CLICK("Good response");
        J_CLICK("Bad response");
        J_CLICK("Read aloud");
        J_WAIT(countRequests(server, "POST", feedbackPath()) == 2,
               QStringLiteral("the ratings of the new answer were lost"));
        QVERIFY(client.window()->isVisible());
    }

    void aPageThatCannotOpenOffersItsAddress()
    {
        // This desktop has no browser: the connect card's page and a link chip cannot open.
        client.links()->refuse = true;
        J_CLICK("Connect");
        J_WAIT(shownMessage().contains(QStringLiteral("could not be opened")),
               QStringLiteral("\"Connect\" gave no sign that the page did not open"));
        QVERIFY(shownMessage().contains(QStringLiteral("https://")));
        // The whole of its text shows, and its "Copy address" and × can be read on it.
        FloatingMessageHost* host = FloatingMessageHost::of(client.window());
        QStringList faults;
        J_WAIT((faults = SceneCheck::faults(*host, host->grab().toImage())).isEmpty(), faults.join(u'\n'));
        QApplication::clipboard()->clear();
        J_CLICK("Copy address");
        J_WAIT(QApplication::clipboard()->text().startsWith(QStringLiteral("https://")),
               QStringLiteral("\"Copy address\" put nothing on the clipboard"));
        client.links()->refuse = false;
    }

private:
    QString threadPath() const { return QStringLiteral("/api/threads/") + client.state().currentThread->id; }
    const char* feedbackPath()
    {
        const auto& last = client.state().messages.back();
        m_path =
            (threadPath() + QStringLiteral("/runs/") + last->runId.value_or(QString()) + QStringLiteral("/feedback"))
                .toUtf8();
        return m_path.constData();
    }
    const char* runsPath()
    {
        m_path = (threadPath() + QStringLiteral("/runs/stream")).toUtf8();
        return m_path.constData();
    }
    // The last rating's field `key`, empty when there is none: a check that fails, never an
    // exception that ends the whole program.
    QString lastFeedback(const char* key)
    {
        boost::json::object last;
        for (const auto& entry : server.requestLog()) {
            const auto& o = entry.as_object();
            const auto* path = o.if_contains("path");
            const auto* body = o.if_contains("body");
            if (!path || !path->is_string() || !path->get_string().ends_with("/feedback") || !body || !body->is_string())
                continue;
            boost::system::error_code ec;
            const boost::json::value parsed = boost::json::parse(body->get_string(), ec);
            if (!ec && parsed.is_object())
                last = parsed.get_object();
        }
        const auto* value = last.if_contains(key);
        return value && value->is_string() ? QString::fromUtf8(value->get_string().c_str()) : QString();
    }
    QString shownMessage() const { return client.message(); }

    DevServer server;
    Client client;
    QByteArray m_path;
};

LUMAQ_TEST(AnswerJourneys)
#include "tst_answer_journeys.moc"
