// The input request card answering a waiting task of the development back end.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "widgets/cards/ask/input_request_card.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/common/spinner.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace engine;

// Puts an input request card in a real window, presses its button and checks three things against
// each other: the requests the server logged, the card's own state and the widgets still visible.
// One server serves the whole class; it is started once and reset before each test and data row,
// which the exact request counts rely on. One test holds the server's reply back to look at the
// busy state, and the last builds the card from a message payload with no application state behind
// it.
class InputRequestCardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void answering_data()
    {
        // clang-format off
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("reply");  // the back end's answer when not its own
        // The blanks around the text must not reach the server: the request body is compared with
        // the trimmed text, "Yes, book it".
        QTest::newRow("answer") << "task_2" << "  Yes, book it  " << true << 1 << "";
        QTest::newRow("only blanks") << "task_2" << "   " << false << 0 << "";
        QTest::newRow("unknown task keeps the text") << "task_404" << "Yes" << false << 1 << "";
        // The status here is 200, so success is not decided by the status alone: a body that is no
        // JSON object leaves the card unanswered and the typed text in place.
        QTest::newRow("reply not an object") << "task_2" << "Yes" << false << 1 << "[true]";
        // clang-format on
    }
    void answering()
    {
        QFETCH(QString, taskId);
        QFETCH(QString, typed);
        QFETCH(bool, answered);
        QFETCH(int, sent);
        QFETCH(QString, reply);
        Engine f(server);
        if (!reply.isEmpty())
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/tasks/%1/answer").arg(taskId), 200, reply);
        // Declared before the window because the card's callback holds a reference to it; the
        // window, destroyed first, takes the card with it.
        int callbacks = 0;
        QWidget window;
        window.resize(600, 300);
        auto* card = new AskCards::InputRequestCard(
            f.state.get(), taskId, QStringLiteral("Trip"), QStringLiteral("Which date?"), false, [&] { ++callbacks; },
            &window);
        card->setGeometry(0, 0, 600, 200);
        window.show();
        auto* field = card->findChild<QPlainTextEdit*>(QStringLiteral("answerField"));
        QVERIFY(field);
        field->setPlainText(typed);
        auto* button = card->findChild<QPushButton*>(QStringLiteral("answerButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        card->submit();  // a second press while the first is on its way sends nothing more
        QTRY_VERIFY(!card->isBusy());
        const auto path = QStringLiteral("/api/tasks/%1/answer").arg(taskId);
        QTRY_COMPARE(int(requests(server, "POST", path).size()), sent);
        QCOMPARE(card->isAnswered(), answered);
        QCOMPARE(callbacks, answered ? 1 : 0);
        if (sent)
            QCOMPARE(text(bodyOf(requests(server, "POST", path).front()), "answer"), typed.trimmed());
        const auto* headline = card->findChild<QLabel*>(QStringLiteral("inputHeadline"));
        QTRY_COMPARE(headline->text(),
                     (answered ? QStringLiteral("Answered · ") : QStringLiteral("Needs your input · ")) +
                         QStringLiteral("Trip"));
        // Looked up again rather than reusing field, since the card rebuilds its content when its
        // state changes and the old pointer may no longer be the shown field, or valid at all.
        auto* after = card->findChild<QPlainTextEdit*>(QStringLiteral("answerField"));
        QCOMPARE(after != nullptr && after->isVisibleTo(card), !answered);
        if (!answered)
            QCOMPARE(after->toPlainText(), typed);
    }

    void busyRingAndGrowingField()
    {
        Engine f(server);
        // The answer waits at the back end, so the busy state can be looked at.
        server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/tasks/task_2/answer"), 400);
        QWidget window;
        window.resize(600, 300);
        auto* card = new AskCards::InputRequestCard(f.state.get(), QStringLiteral("task_2"), QStringLiteral("Trip"),
                                                    QStringLiteral("Which date?"), false, {}, &window);
        card->setGeometry(0, 0, 600, 260);
        window.show();
        auto* field = card->findChild<QPlainTextEdit*>(QStringLiteral("answerField"));
        const int line = QFontMetrics(field->font()).lineSpacing();
        // The later heights are measured from this one, so frame and margins cancel out: two lines
        // give one + line, and five lines stop at one + 2 * line, the height of three.
        const int one = field->height();
        // One line when empty, growing with the lines typed, three at most.
        QVERIFY(one < 2 * line);
        field->setPlainText(QStringLiteral("a\nb"));
        QCOMPARE(field->height(), one + line);
        field->setPlainText(QStringLiteral("a\nb\nc\nd\ne"));
        QCOMPARE(field->height(), one + 2 * line);
        field->setPlainText(QStringLiteral("The 12th"));
        QCOMPARE(field->height(), one);

        // The content is built again on each change; the one it replaced may wait for its deletion.
        auto shown = [card](auto* type, const char* name) {
            using T = std::remove_pointer_t<decltype(type)>;
            for (T* w : card->findChildren<T*>(QString::fromLatin1(name)))
                if (w->isVisibleTo(card))
                    return w;
            return static_cast<T*>(nullptr);
        };
        // The null pointer only tells the lambda which widget type to look for; its value is never
        // read.
        auto* button = shown(static_cast<QPushButton*>(nullptr), "answerButton");
        // Kept as a number because the click replaces the button. The new one, whose label gives
        // way to the ring, must not be narrower.
        const int width = button->width();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(card->isBusy());
        button = shown(static_cast<QPushButton*>(nullptr), "answerButton");
        auto* ring = shown(static_cast<Spinner*>(nullptr), "answerBusy");
        QVERIFY(button && ring);
        QCOMPARE(ring->size(), QSize(14, 14));
        QVERIFY(ring->spinning());
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->isEnabled());
        QVERIFY(button->width() >= width);
        QTRY_VERIFY(card->isAnswered());
        QVERIFY(!shown(static_cast<Spinner*>(nullptr), "answerBusy"));
    }

    void theRowPayloadBuildsTheCard()
    {
        // The task id is a number here and the title is left out, so the headline falls back to
        // "Task". An answered payload must build no answer field.
        CardData card{QStringLiteral("input_request"),
                      boost::json::parse(R"({"task_id":7,"question":"Why?","answered":true})").as_object(),
                      std::nullopt, true};
        QWidget host;
        QWidget* w = makeAskCard(card, CardEnv{}, &host);
        QVERIFY(w);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("inputHeadline"))->text(), QStringLiteral("Answered · Task"));
        QVERIFY(!w->findChild<QPlainTextEdit*>(QStringLiteral("answerField")));
        // An unknown kind yields null rather than an empty card.
        QVERIFY(!makeAskCard(CardData{QStringLiteral("nothing"), {}, std::nullopt, true}, CardEnv{}, &host));
    }

private:
    DevServer server;
};

LUMAQ_TEST(InputRequestCardTest)

#include "tst_input_request_card.moc"
