// Chats opened again from the back end's history, by another client that never saw them live: a
// form that was sent shows the answers it sent, an approval shows the decision taken on it.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "widgets/cards/ask/form_card.h"
#include "widgets/cards/card_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

using namespace engine;

namespace {

// The reopening tests play a conversation through one Engine, the writer, then open the same
// thread in a second Engine, the reader, whose cards must be rebuilt from the server's history.
// Scripted server events supply the form or approval, turn() waits for the reply to settle,
// holding() finds the message and Shown builds its card in a window. Both engines live in one
// process and share the form memory, so the form tests clear it before the reader starts;
// otherwise remembered answers could stand in for ones read from history. A separate data test
// checks the parsing of a sent form's message without a server.
const char* const kFormEvents = R"([{"event":"card","data":{"kind":"form","payload":{
    "title":"Trip details",
    "fields":[{"name":"city","label":"City","required":true},
              {"name":"nights","label":"Nights","type":"number"},
              {"name":"notes","label":"Notes","type":"textarea"},
              {"name":"room","label":"Room","type":"select","options":[{"label":"Double room","value":"double"},
                                                                       {"label":"Suite","value":"suite"}]},
              {"name":"pets","label":"Pets","type":"toggle"}]}}}])";

// Sends one message and waits up to ten seconds for its reply to settle. Null means that the send
// failed or the reply never settled, so callers can check the result directly.
std::shared_ptr<ChatMessage> turn(Engine& f, const QString& text)
{
    if (!awaitTask(f.state->send(text)))
        return nullptr;
    const auto reply = f.last();
    return QTest::qWaitFor([&] { return f.settled(reply); }, 10'000) ? reply : nullptr;
}

// The first message holding a card of this kind (or an approval, for "approval").
std::shared_ptr<ChatMessage> holding(Engine& f, const QString& kind)
{
    // An approval sits in a member of its own on the message, not among the cards, hence the
    // separate test for that kind.
    for (const auto& m : f.state->messages) {
        if (kind == u"approval"
                ? bool(m->approval)
                : std::any_of(m->cards.begin(), m->cards.end(), [&](const CardData& c) { return c.kind == kind; }))
            return m;
    }
    return nullptr;
}

bool isLast(Engine& f, const std::shared_ptr<ChatMessage>& m)
{
    return !f.state->messages.empty() && f.state->messages.back() == m;
}

// The card of a message as the message row builds it, in a window of its own.
struct Shown {
    // Needs a message that is not null. card_ stays null when the message has no card of the kind,
    // so tests check it before reading from it.
    Shown(Engine& f, const std::shared_ptr<ChatMessage>& m, const QString& kind)
    {
        window.resize(700, 600);
        const bool last = isLast(f, m);
        if (kind == u"approval") {
            CardData card{QStringLiteral("approval"), {}, std::nullopt, true};
            // An approval stays live while undecided even if later messages follow it; once
            // decided, it is live only in the last message. The index is -1 because it has no
            // place in the cards list.
            card_ = makeAskCard(card, CardEnv{f.state.get(), m, -1, last || !m->approval->decision}, &window);
        } else {
            for (size_t i = 0; i < m->cards.size(); ++i)
                if (m->cards[i].kind == kind) {
                    // This writes to the message itself, not to a copy. A form is live only in the
                    // last message and only once that message has stopped streaming; otherwise its
                    // fields are disabled.
                    m->cards[i].live = last && !m->streaming;
                    card_ = new CardView(m->cards[i], CardEnv{f.state.get(), m, int(i), m->cards[i].live}, &window);
                }
        }
        if (card_)
            card_->setGeometry(10, 10, 680, 580);
        window.show();
        QCoreApplication::processEvents();
    }
    QStringList texts(const QString& name) const
    {
        QStringList out;
        for (auto* l : card_->findChildren<QLabel*>(name))
            out << l->text();
        return out;
    }
    // Only a visible button with exactly this text counts, so a hidden one is reported as absent.
    // That is what lets the tests treat null as "not offered".
    QPushButton* button(const QString& text) const
    {
        for (auto* b : card_->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    QWidget window;
    // Owned by the window as its child and gone with it.
    QWidget* card_ = nullptr;
};

}  // namespace

class ReopenedCardsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        // The memory outlives a single test, so without this the answers of one test could show up
        // in the form of the next.
        AskCards::formMemory().clear();
    }

    void sentFormShowsItsAnswers()
    {
        Engine writer(server);
        server.nextEvents(events(kFormEvents));
        QVERIFY(turn(writer, QStringLiteral("Book me a hotel")));
        {
            Shown form(writer, holding(writer, QStringLiteral("form")), QStringLiteral("form"));
            QVERIFY(form.card_);
            form.card_->findChild<QLineEdit*>(QStringLiteral("text-city"))->setText(QStringLiteral("Pune"));
            form.card_->findChild<QLineEdit*>(QStringLiteral("text-nights"))->setText(QStringLiteral("3"));
            form.card_->findChild<QPlainTextEdit*>(QStringLiteral("text-notes"))
                ->setPlainText(QStringLiteral("Late arrival\nNear the station"));
            auto* room = form.card_->findChild<QComboBox*>(QStringLiteral("select-room"));
            room->setCurrentIndex(1);
            // Setting the index from code does not send activated, which Qt keeps for a choice
            // made by the user, so the signal is sent by hand. Index 1 is the second option,
            // "Suite".
            emit room->activated(1);
            QTest::mouseClick(form.button(QStringLiteral("Send")), Qt::LeftButton);
            // Two messages come from the first turn and two from sending the form: the answers, at
            // index 2, and the reply to them.
            QTRY_COMPARE(writer.state->messages.size(), size_t(4));
            QVERIFY(QTest::qWaitFor([&] { return writer.settled(writer.last()); }, 10'000));
        }
        // The select is written with its label, "Suite", not its value "suite". The untouched
        // toggle still writes a line, "No", and the line break in the notes is kept, so one answer
        // can span two lines of the message.
        QCOMPARE(writer.state->messages[2]->text,
                 QStringLiteral("Trip details\n- City: Pune\n- Nights: 3\n- Notes: Late arrival\nNear the station\n"
                                "- Room: Suite\n- Pets: No"));
        const Thread thread = *writer.state->currentThread;

        // Another client (nothing remembered) opens the chat.
        AskCards::formMemory().clear();
        Engine reader(server);
        awaitTask(reader.state->openThread(thread));
        QCOMPARE(reader.state->messages.size(), size_t(4));
        Shown reopened(reader, holding(reader, QStringLiteral("form")), QStringLiteral("form"));
        QVERIFY(reopened.card_);
        QVERIFY(reopened.card_->findChild<QLabel*>(QStringLiteral("formAnswered")));
        // The answers come back in field order, and the two lines of notes are joined into one
        // answer again.
        QCOMPARE(reopened.texts(QStringLiteral("answer")),
                 (QStringList{"Pune", "3", "Late arrival\nNear the station", "Suite", "No"}));
        QVERIFY(!reopened.card_->findChild<QLineEdit*>());
        QVERIFY(!reopened.button(QStringLiteral("Send")));
    }

    void formFollowedByAnotherMessageStaysUnanswered()
    {
        Engine writer(server);
        server.nextEvents(events(kFormEvents));
        QVERIFY(turn(writer, QStringLiteral("Book me a hotel")));
        // The user typed something else instead of sending the form, starting with its title.
        QVERIFY(turn(writer, QStringLiteral("Trip details\n- City: Pune\nwait, one more thing")));
        const Thread thread = *writer.state->currentThread;
        AskCards::formMemory().clear();
        Engine reader(server);
        awaitTask(reader.state->openThread(thread));
        Shown reopened(reader, holding(reader, QStringLiteral("form")), QStringLiteral("form"));
        // The second message has the form's title and a proper City line but no Pets line, which a
        // sent form writes even for an untouched toggle, so it must not pass for the form's
        // answers.
        QVERIFY(!reopened.card_->findChild<QLabel*>(QStringLiteral("formAnswered")));
        // An earlier message's form takes no input.
        auto* city = reopened.card_->findChild<QLineEdit*>(QStringLiteral("text-city"));
        QVERIFY(city);
        QVERIFY(!city->isEnabled());
    }

    void formAnswerFromMessage_data()
    {
        // clang-format off
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("city");
        // The "When" field has no line here, yet the message is still read: an empty answer is
        // simply left out. Only the toggle's line is required.
        QTest::newRow("every line") << "Trip details\n- City: Pune\n- Pets: Yes" << true << "Pune";
        QTest::newRow("empty answers left out") << "Trip details\n- Pets: No" << true << "";
        QTest::newRow("another title") << "Other form\n- City: Pune\n- Pets: No" << false << "";
        QTest::newRow("toggle missing") << "Trip details\n- City: Pune" << false << "";
        QTest::newRow("a line no field wrote") << "Trip details\n- Budget: 5\n- Pets: No" << false << "";
        // Both lines are valid on their own, but City comes before Pets in the form, and a sent
        // form writes its lines in field order.
        QTest::newRow("out of order") << "Trip details\n- Pets: No\n- City: Pune" << false << "";
        // clang-format on
    }
    void formAnswerFromMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, read);
        QFETCH(QString, city);
        const auto payload = boost::json::parse(R"({"fields":[{"name":"city","label":"City"},
            {"name":"when","label":"When","type":"date"},{"name":"pets","label":"Pets","type":"toggle"}]})");
        // These point into payload, which therefore has to stay alive and unchanged for as long as
        // fields is used.
        std::vector<const boost::json::object*> fields;
        for (const auto& f : payload.at("fields").as_array())
            fields.push_back(&f.as_object());
        const auto answer = AskCards::formAnswerFromMessage(QStringLiteral("Trip details"), fields, message);
        QCOMPARE(bool(answer), read);
        if (!answer)
            return;
        QVERIFY(answer->submitted);
        QCOMPARE(answer->values.value(QStringLiteral("city")).toString(), city);
        // The toggle has to come back as a bool, not as the text "Yes" or "No", to be the kind of
        // value a toggle holds.
        QCOMPARE(answer->values.value(QStringLiteral("pets")).typeId(), QMetaType::Bool);
        // Sending the answers read back writes the same message.
        QCOMPARE(AskCards::formMessage(QStringLiteral("Trip details"), fields, answer->values), message);
    }

    void approvalKeepsItsDecision_data()
    {
        // clang-format off
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("heading");
        QTest::newRow("approved once") << "approved" << "approve" << "" << "You approved this";
        // The grant is stored as a key, but the heading has to name it by its readable label,
        // "Always allow emails to Anna".
        QTest::newRow("approved with a grant")
            << "approved" << "approve" << "GMAIL_SEND_EMAIL:anna@example.com"
            << "You approved this · allowed Always allow emails to Anna";
        QTest::newRow("rejected") << "rejected" << "reject" << "" << "You rejected this";
        // clang-format on
    }
    void approvalKeepsItsDecision()
    {
        QFETCH(QString, decision);
        QFETCH(QString, type);
        QFETCH(QString, grant);
        QFETCH(QString, heading);
        Engine writer(server);
        server.nextScript(QStringLiteral("approval"));
        const auto asking = turn(writer, QStringLiteral("Please send an email to Anna"));
        QVERIFY(asking && asking->approval);
        // The server is sent the verb, "approve", while the message records the outcome,
        // "approved"; the two columns keep them apart.
        boost::json::array decisions{boost::json::object{{"type", type.toStdString()}}};
        // An empty column means that no grant was given, which is passed as nullopt rather than as
        // a grant with empty text.
        auto deciding = writer.state->decide(asking, decisions, decision,
                                             grant.isEmpty() ? std::nullopt : std::optional<QString>(grant));
        awaitTask(std::move(deciding));
        // Deciding lets the run go on. The thread is opened by the reader only after that reply
        // has settled, so the history read is that of a finished turn.
        QVERIFY(QTest::qWaitFor([&] { return writer.settled(writer.last()); }, 10'000));
        const Thread thread = *writer.state->currentThread;

        Engine reader(server);
        awaitTask(reader.state->openThread(thread));
        const auto reopened = holding(reader, QStringLiteral("approval"));
        QVERIFY(reopened);
        QCOMPARE(reopened->approval->decision, std::optional<QString>(decision));
        // A missing grant is turned into an empty string so that it matches the empty column.
        QCOMPARE(reopened->approval->grant.value_or(QString()), grant);
        Shown card(reader, reopened, QStringLiteral("approval"));
        QVERIFY(card.card_);
        QCOMPARE(card.texts(QStringLiteral("approvalHeading")), QStringList{heading});
        // None of the buttons may be offered once a decision exists. The word is passed as the
        // message so that a failure names the button found.
        for (const char* word : {"Approve", "Approve and allow", "Reject", "Edit"})
            QVERIFY2(!card.button(QString::fromLatin1(word)), word);
    }

    void undecidedApprovalStillAsks()
    {
        Engine writer(server);
        server.nextScript(QStringLiteral("approval"));
        QVERIFY(turn(writer, QStringLiteral("Please send an email to Anna")));
        const Thread thread = *writer.state->currentThread;
        Engine reader(server);
        awaitTask(reader.state->openThread(thread));
        const auto reopened = holding(reader, QStringLiteral("approval"));
        QVERIFY(reopened && !reopened->approval->decision);
        Shown card(reader, reopened, QStringLiteral("approval"));
        QCOMPARE(card.texts(QStringLiteral("approvalHeading")), QStringList{QStringLiteral("Needs your approval")});
        QVERIFY(card.button(QStringLiteral("Approve")));
    }

private:
    DevServer server;
};

LUMAQ_TEST(ReopenedCardsTest)

#include "tst_reopened_cards.moc"
