#include "atspi_listener.h"
#include "journey_client.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/chat/message_list.h"
#include "widgets/chat/text_block.h"

#include <algorithm>

using namespace Journey;

namespace {

const QString kShowing = QStringLiteral("object:state-changed:showing");
const QString kTextChanged = QStringLiteral("object:text-changed");

bool isNotice(const AtSpiEvent& e)
{
    return e.kind == kShowing && e.detail1 == 1 && e.source.role == u"notification";
}

// The notices spoken so far, in order.
QStringList notices(const AtSpiListener& reader)
{
    QStringList spoken;
    for (const AtSpiEvent& e : reader.events(kShowing))
        if (isNotice(e))
            spoken << e.source.name;
    return spoken;
}

// The text changes heard from everything but `except` (the message field, whose typing is told
// key by key as it should be).
std::vector<AtSpiEvent> textChanges(const AtSpiListener& reader, const QString& except)
{
    std::vector<AtSpiEvent> out;
    for (const AtSpiEvent& e : reader.events(kTextChanged))
        if (e.path != except)
            out.push_back(e);
    return out;
}

// The most of `events` that arrived within any one second.
int mostInASecond(const std::vector<AtSpiEvent>& events)
{
    int most = 0;
    for (size_t first = 0, last = 0; last < events.size(); ++last) {
        while (events[last].atMs - events[first].atMs >= 1000)
            ++first;
        most = std::max(most, int(last - first + 1));
    }
    return most;
}

QString lines(const std::vector<AtSpiEvent>& events)
{
    QStringList out;
    for (const AtSpiEvent& e : events)
        out << QStringLiteral("%1 ms %2 %3 \"%4\" %5").arg(e.atMs).arg(e.kind).arg(e.detail1).arg(e.text, e.path);
    return out.join(u'\n');
}

}  // namespace

// What a screen reader hears while the person stays in the message field: a streamed answer
// grows quietly and is announced once when it ends, a question the reply asks is announced as
// it appears, and a chat opened or scrolled announces nothing. Heard on the accessibility bus,
// with the back end's scripts played at half their real pace.
class SpokenReplyJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start({QStringLiteral("--delay-scale"), QStringLiteral("0.5")}));
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init() { J_DO(client.closeEverything()); }

    void aStreamedAnswerIsQuietAndToldOnceDone()
    {
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        J_FIND(field, "Message");
        const QString fieldPath = AtSpiListener::pathOf(field);
        J_DO(client.send(QStringLiteral("Plan my week")));
        const auto ready = reader.waitFor(
            [](const AtSpiEvent& e) { return isNotice(e) && e.source.name == u"Answer ready"; }, kWaitMs);
        QVERIFY2(ready, qPrintable(reader.heard(kShowing)));
        J_DO(client.waitForAnswer());

        const std::vector<AtSpiEvent> changes = textChanges(reader, fieldPath);
        qInfo("while the answer streamed the bus carried at most %d text changes in a second (%d events of "
              "every kind, with the parts that showed)",
              mostInASecond(changes), mostInASecond(reader.events()));
        QVERIFY2(mostInASecond(changes) <= 4, qPrintable(lines(changes)));
        // No text of the answer is renamed as it grows: a screen reader reads a name again.
        for (const AtSpiEvent& renamed : reader.events(QStringLiteral("object:property-change:accessible-name")))
            QVERIFY2(std::none_of(changes.begin(), changes.end(),
                                  [&](const AtSpiEvent& e) { return e.path == renamed.path; }),
                     qPrintable(QStringLiteral("renamed as its text grew: ") + renamed.source.toString()));

        // Told once: a later notice follows it alone.
        J_CLICK("Copy");
        QVERIFY2(reader.waitFor([](const AtSpiEvent& e) { return isNotice(e) && e.source.name == u"Copied"; }, kWaitMs),
                 qPrintable(reader.heard(kShowing)));
        QCOMPARE(notices(reader).count(QStringLiteral("Answer ready")), 1);
    }

    // Each script of the back end that asks the person something, and what is spoken as it asks.
    void whatAReplyAsksIsAnnounced_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("spoken");
        // clang-format off
        QTest::newRow("an approval") << "send an email to Anna" << QStringList{"Needs your approval: Send an email from your Gmail account"};
        QTest::newRow("a take-over and a question") << "book a table on a website" << QStringList{"Needs you to take over the browser: The site wants to be sure you are human", "Needs your input: Which evening suits you?"};
        QTest::newRow("a form and a password") << "show me every card" << QStringList{"Needs your input: Budget preferences", "Needs a password: ICICI Bank statement password"};
        // clang-format on
    }
    void whatAReplyAsksIsAnnounced()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, spoken);
        J_DO(client.newChat());
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        J_DO(client.send(message));
        // Asks that come close together may be spoken as one notice.
        const auto heard = [&] {
            const QString all = notices(reader).join(QStringLiteral(" | "));
            qsizetype from = 0;
            for (const QString& ask : spoken) {
                from = all.indexOf(ask, from);
                if (from < 0)
                    return false;
            }
            return true;
        };
        QVERIFY2(QTest::qWaitFor(heard, kWaitMs), qPrintable(reader.heard(kShowing)));
        J_DO(client.waitForAnswer());
        // A reply that ends asking has said what it needs: it is not "ready".
        QVERIFY2(!notices(reader).contains(QStringLiteral("Answer ready")), qPrintable(notices(reader).join(u'\n')));
    }

    // The chat of the first journey opened again, and scrolled to its top: every row and text
    // that appears is no news.
    void anOpenedChatSaysNothing()
    {
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        J_FIND(field, "Message");
        const QString fieldPath = AtSpiListener::pathOf(field);
        J_CLICK("Plan my week");
        J_WAIT(client.state().messages.size() == 2 && client.state().messages.front()->text == u"Plan my week",
               QStringLiteral("the first chat did not open"));
        J_WAIT_SHOWN("Good response");
        auto* list = client.window()->findChild<MessageList*>();
        QVERIFY(list);
        wheel(list, 30);
        // Texts that appeared are taken as they are at the teller's next turn: that turn now.
        TextBlock::tellWaitingChanges();
        J_CLICK("Copy");
        QVERIFY2(reader.waitFor([](const AtSpiEvent& e) { return isNotice(e) && e.source.name == u"Copied"; }, kWaitMs),
                 qPrintable(reader.heard(kShowing)));
        QCOMPARE(notices(reader), QStringList{QStringLiteral("Copied")});
        const std::vector<AtSpiEvent> changes = textChanges(reader, fieldPath);
        QVERIFY2(changes.empty(), qPrintable(lines(changes)));
    }

private:
    DevServer server;
    Client client;
};

LUMAQ_DESKTOP_TEST(SpokenReplyJourneys)

#include "tst_spoken_reply_journeys.moc"
