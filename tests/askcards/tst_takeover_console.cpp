// The take-over console over a session of the development back end: where a click on the picture
// lands on the page, every other input as the session received it, the screenshot replies it
// cannot use, and "I'm done — continue" handing the browser back to the run.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/chat/message_row.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace engine;

namespace {

// Drives the take-over console by clicks and keys and compares what it does with the requests the
// server logged for the session. Most tests open it directly in a ConsoleWindow, wait for the
// first picture and only then act, so that prepared replies hit the intended request. Polling is
// slowed so far that only the console's own refreshes ask for pictures, except in the test of
// polling itself. The last test starts from a whole chat turn instead: it opens the console from
// the message row and follows "done" back to the strip, the task or the chat.
const QString kSession = QStringLiteral("s1");
const QString kShotPath = QStringLiteral("/api/browser/sessions/s1/screenshot");
const QString kInputPath = QStringLiteral("/api/browser/sessions/s1/input");

// A screenshot reply: a small picture (not the page's size: the picture is stretched to the page)
// and the page size when given.
QString shotReply(int pageWidth, int pageHeight)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    boost::json::object o{{"png_base64", png.toBase64().toStdString()}, {"url", "https://shop.example/checkout"}};
    // A size of 0 leaves the key out of the reply, which is how a test reaches the console's own
    // page size of 1280 × 900.
    if (pageWidth > 0)
        o["width"] = pageWidth;
    if (pageHeight > 0)
        o["height"] = pageHeight;
    return QString::fromStdString(boost::json::serialize(o));
}

// Computes, bit by bit, the CRC-32 that closes each PNG chunk. A decoder may reject a chunk whose
// checksum is wrong, so the made-up pictures need real ones to be judged by their size.
quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // Where char is signed, a byte above 127 would be widened with ones in the upper bits and
        // spoil the sum; the cast keeps it to eight bits.
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A PNG of a few bytes whose header names a picture of width × height.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // PNG stores its numbers with the highest byte first: 40,000 is 0x9C40 and becomes 00 00 9C
    // 40.
    auto be = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // The length counts the data alone, while the checksum covers the type and the data.
    auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        return be(quint32(data.size())) + type + data + be(crc32(type + data));
    };
    // The length 5 is given because the bytes include zeros, at the first of which a plain C
    // string would end.
    const QByteArray header = be(width) + be(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = QByteArray::fromHex("789c636000000001000100");  // a tiny deflate stream
    // Only the header speaks of a large picture; the data is a few bytes. At four bytes a pixel,
    // 40,000 × 40,000 would take 6.4 GB, so the console has to refuse by the claimed size, before
    // decoding.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", {});
}

QString serialized(const boost::json::object& o)
{
    return QString::fromStdString(boost::json::serialize(o));
}

struct ConsoleWindow {
    // The default width of 676 leaves the picture 640 wide, which the rows of the click test count
    // on and the test itself checks.
    ConsoleWindow(AppState* state, std::shared_ptr<ChatMessage> m, int width = 676)
    {
        window.resize(width + 40, 1000);
        console = new AskCards::TakeoverConsole(state, std::move(m), &window);
        console->setGeometry(0, 0, width, 980);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget* screen() const { return console->findChild<QWidget*>(QStringLiteral("takeoverScreen")); }
    // Matches the label or the object name, so data rows can name a button either way: "Tab" by
    // its text, "scrollDown" by its name.
    QPushButton* button(const QString& text) const
    {
        for (auto* b : console->findChildren<QPushButton*>())
            if (b->text() == text || b->objectName() == text)
                return b;
        return nullptr;
    }
    // A press and release at a point of the picture, fractions kept as a pointer would give them.
    void tap(QPointF at) const
    {
        // The events are built by hand because QTest's mouse functions take whole-number points,
        // and a click at (0.25, 0.75) could not be made with them.
        QWidget* s = screen();
        const QPointF global = s->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s, &press);
        QApplication::sendEvent(s, &release);
    }
    QWidget window;
    AskCards::TakeoverConsole* console = nullptr;
};

std::shared_ptr<ChatMessage> takeoverMessage()
{
    auto m = ChatMessage::assistant();
    m->takeover = boost::json::object{{"session_id", kSession.toStdString()}, {"reason", "a captcha"}};
    return m;
}

}  // namespace

class TakeoverConsoleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        // The timings are shared by the whole process. The copy taken here is put back in
        // cleanup(), which QTest runs after each test and data row, also when one has failed.
        saved = Timings::current();
        // Only the console's own refreshes: no poll fires during a test.
        Timings::current().takeoverPollMs = 600'000;
    }
    void cleanup() { Timings::current() = saved; }

    void clickLandsOnThePagePoint_data()
    {
        // clang-format off
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QPoint>("page");  // (-1, -1): nothing is sent
        // The picture is always 640 wide here.
        QTest::newRow("no page size: 1280 × 900") << 0 << 0 << QPointF(100.5, 50.2) << QPoint(201, 100);
        // One point of the picture is two of the page, so 0.25 becomes 0.5 and 0.75 becomes 1.5.
        // Halves go up to 1 and 2; cutting off would give (0, 1) and rounding to even (0, 2).
        QTest::newRow("halves away from zero") << 1280 << 900 << QPointF(0.25, 0.75) << QPoint(1, 2);
        QTest::newRow("wide page") << 1920 << 1080 << QPointF(320, 180) << QPoint(960, 540);
        // The page is half as wide as the picture: 101 becomes 50.5 and then 51, and 51 becomes
        // 25.5 and then 26.
        QTest::newRow("small page scaled up") << 320 << 200 << QPointF(101, 51) << QPoint(51, 26);
        // A 1280 × 900 page drawn 640 wide is 450 high, so 449 is its last row: 639 and 449 double
        // to 1278 and 898.
        QTest::newRow("bottom right of the picture") << 1280 << 900 << QPointF(639, 449) << QPoint(1278, 898);
        // The view is made at least 500 high further down, so 470 is inside the widget but 20
        // below the end of the picture.
        QTest::newRow("below the picture") << 1280 << 900 << QPointF(320, 470) << QPoint(-1, -1);
        // clang-format on
    }
    void clickLandsOnThePagePoint()
    {
        QFETCH(int, pageWidth);
        QFETCH(int, pageHeight);
        QFETCH(QPointF, at);
        QFETCH(QPoint, page);
        Engine f(server);
        // With status 200 this does not fail the request but puts a chosen reply in place of the
        // server's. It has to be set before the window exists, since the console asks for its
        // first picture on its own.
        server.failNext(QStringLiteral("GET"), kShotPath, 200, shotReply(pageWidth, pageHeight));
        ConsoleWindow w(f.state.get(), takeoverMessage());
        QTRY_VERIFY(!w.console->image().isNull());
        QCOMPARE(w.console->pageSize(), QSize(pageWidth ? pageWidth : 1280, pageHeight ? pageHeight : 900));
        QCOMPARE(w.screen()->width(), 640);
        // The view may be given more height than the picture; a tap there is not on the page.
        w.screen()->setMinimumHeight(std::max(w.screen()->height(), 500));
        QCoreApplication::processEvents();
        w.tap(at);
        if (page == QPoint(-1, -1)) {
            // Busy is set as soon as an input is sent, so a console that is not busy right after
            // the tap has started nothing.
            QVERIFY(!w.console->busy());
            QCoreApplication::processEvents();
            QVERIFY(requests(server, "POST", kInputPath).empty());
            return;
        }
        QVERIFY(w.console->busy());
        QTRY_VERIFY(!w.console->busy());
        const auto inputs = requests(server, "POST", kInputPath);
        QCOMPARE(inputs.size(), size_t(1));
        // The body is compared as text, so the order of the keys counts too; Boost.JSON keeps the
        // order in which they were inserted.
        QCOMPARE(serialized(bodyOf(inputs.front())),
                 QStringLiteral(R"({"kind":"click","x":%1,"y":%2})").arg(page.x()).arg(page.y()));
    }

    void inputsReachTheSession_data()
    {
        // clang-format off
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("sent");  // empty: nothing is sent
        // Blanks are part of what the page should receive, so this text goes out as typed.
        QTest::newRow("Type button, untrimmed") << "Type" << " a b " << false << R"({"kind":"text","text":" a b "})";
        QTest::newRow("Enter in the type field") << "typeField" << "abc" << false << R"({"kind":"text","text":"abc"})";
        QTest::newRow("Type with nothing typed") << "Type" << "" << false << "";
        QTest::newRow("Enter key") << "Enter" << "" << false << R"({"kind":"keys","keys":"Enter"})";
        QTest::newRow("Tab key") << "Tab" << "" << false << R"({"kind":"keys","keys":"Tab"})";
        QTest::newRow("scroll down") << "scrollDown" << "" << false << R"({"kind":"scroll","dy":600})";
        QTest::newRow("go to an address") << "urlField" << "https://example.com/next?q=1" << false
                                          << R"({"kind":"navigate","url":"https://example.com/next?q=1"})";
        // Without a scheme nothing is sent, and the address stays in its field to be completed.
        QTest::newRow("address without a scheme") << "urlField" << "example.com" << false << "";
        QTest::newRow("refused") << "Tab" << "" << true << R"({"kind":"keys","keys":"Tab"})";
        // clang-format on
    }
    void inputsReachTheSession()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, sent);
        Engine f(server);
        ConsoleWindow w(f.state.get(), takeoverMessage());
        // The first picture has to be in before the count and the image are recorded; otherwise
        // its arrival could pass for the refresh that follows the input.
        QTRY_VERIFY(!w.console->image().isNull());
        const QImage before = w.console->image();
        const size_t shotsBefore = requests(server, "GET", kShotPath).size();
        if (refused)
            server.failNext(QStringLiteral("POST"), kInputPath, 500);
        auto* typeField = w.console->findChild<QLineEdit*>(QStringLiteral("typeField"));
        auto* urlField = w.console->findChild<QLineEdit*>(QStringLiteral("urlField"));
        if (how == u"typeField" || how == u"urlField") {
            QLineEdit* field = how == u"typeField" ? typeField : urlField;
            field->setText(typed);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            typeField->setText(typed);
            QTest::mouseClick(w.button(how), Qt::LeftButton);
        }
        if (sent.isEmpty()) {
            QVERIFY(!w.console->busy());
            QCoreApplication::processEvents();
            QVERIFY(requests(server, "POST", kInputPath).empty());
            // Only the address row leaves text in this field; in the other rows where nothing is
            // sent it was never filled and must still be empty.
            QCOMPARE(urlField->text(), how == u"urlField" ? typed : QString());
            return;
        }
        QVERIFY(w.console->busy());
        // The done button waits while an input is on its way.
        QVERIFY(!w.button(QStringLiteral("takeoverDone"))->isEnabled());
        QTRY_VERIFY(!w.console->busy());
        QVERIFY(w.button(QStringLiteral("takeoverDone"))->isEnabled());
        // The typed text is cleared once it has been sent. In rows that use another control the
        // field was empty from the start.
        QVERIFY(typeField->text().isEmpty());
        const auto inputs = requests(server, "POST", kInputPath);
        QCOMPARE(inputs.size(), size_t(1));
        QCOMPARE(serialized(bodyOf(inputs.front())), sent);
        // The picture is asked again at once, whatever the answer, without waiting for the poll.
        QTRY_VERIFY(requests(server, "GET", kShotPath).size() > shotsBefore);
        auto* host = FloatingMessageHost::of(w.console);
        if (refused) {
            QTRY_COMPARE(host->shownText(), QStringLiteral("The browser did not take that action"));
            QCOMPARE(host->shownWidth(), 320);
            QCOMPARE(host->shown()->durationMs, 4000);
        } else {
            QTRY_VERIFY(w.console->image() != before);  // the session's picture follows its inputs
            QCOMPARE(host->shownText(), QString());
        }
    }

    void unusableScreenshots_data()
    {
        // clang-format off
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        const QString gone = QStringLiteral("The browser session is not reachable any more (it closes after 10 idle "
                                            "minutes). Ask the agent to run the task again.");
        const QString bad = QStringLiteral("The browser sent a picture that could not be shown.");
        const QString big = QStringLiteral("The browser sent a picture too large to show.");
        // The reply carries a normal page size, so only the picture itself can be the reason for
        // refusing it.
        auto b64 = [](const QByteArray& bytes) {
            return QStringLiteral(R"({"png_base64":"%1","width":1280,"height":900})").arg(QString::fromLatin1(bytes.toBase64()));
        };
        QTest::newRow("session closed") << 404 << "" << gone;
        // A reply that is not an object counts as a lost session even with status 200, whereas an
        // object without a usable picture gets the message about a bad picture.
        QTest::newRow("reply not an object") << 200 << "[1,2]" << gone;
        QTest::newRow("no picture") << 200 << R"({"url":"https://a.example"})" << bad;
        QTest::newRow("not Base64") << 200 << R"({"png_base64":"%%% not base64 %%%"})" << bad;
        QTest::newRow("not a picture") << 200 << b64("<html>hello</html>") << bad;
        QTest::newRow("keys of the wrong type") << 200 << R"({"png_base64":5,"width":"wide","height":[900]})" << bad;
        QTest::newRow("huge picture") << 200 << b64(pngClaiming(40'000, 40'000)) << big;
        // The sides are far shorter than in the row above, but 16,000 × 16,000 is still 256
        // million pixels and must be refused as well.
        QTest::newRow("too many pixels") << 200 << b64(pngClaiming(16'000, 16'000)) << big;
        // clang-format on
    }
    void unusableScreenshots()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        Engine f(server);
        ConsoleWindow w(f.state.get(), takeoverMessage());
        QTRY_VERIFY(!w.console->image().isNull());
        // Set only after the first good picture, and used up by the refresh that follows. With
        // polling put off, no other request can take this reply in between.
        server.failNext(QStringLiteral("GET"), kShotPath, status, reply);
        w.console->refresh();
        QTRY_COMPARE(w.console->error(), shown);
        // The page size holds through each failure, also when width and height arrive with the
        // wrong types.
        QCOMPARE(w.console->pageSize(), QSize(1280, 900));
        // The message stands in place of the picture, which takes no clicks meanwhile.
        w.tap(QPointF(10, 10));
        QVERIFY(!w.console->busy());
        // Polling goes on, and the next good reply brings the picture back.
        w.console->refresh();
        QTRY_VERIFY(w.console->error().isEmpty());
        QVERIFY(!w.console->image().isNull());
    }

    // The console keeps polling on its own: a session that stops answering shows the message
    // at the next poll, and the picture comes back at the one after.
    void pollingFollowsTheSession()
    {
        // Overrides the long interval set in init() and has to come before the console is made;
        // cleanup() restores it.
        Timings::current().takeoverPollMs = 20;
        Engine f(server);
        ConsoleWindow w(f.state.get(), takeoverMessage());
        QTRY_VERIFY(!w.console->image().isNull());
        QStringList shown;  // the message after each reply, as the view drew it
        // With a poll every 20 ms the message may be gone again before the test looks, so it is
        // recorded after each reply instead of being read from the console.
        QObject::connect(w.console, &AskCards::TakeoverConsole::screenshotApplied, w.console,
                         [&] { shown << w.console->error(); });
        server.failNext(QStringLiteral("GET"), kShotPath, 404);
        // The message after the failed poll, then the picture again after a later one.
        auto gone = [&] {
            // Gives the place of the first lost-session message, or -1 while there is none. The
            // wait below then needs at least one more reply after it.
            for (qsizetype i = 0; i < shown.size(); ++i)
                if (shown[i].startsWith(u"The browser session is not reachable any more"))
                    return i;
            return qsizetype(-1);
        };
        QTRY_VERIFY(gone() >= 0 && shown.size() > gone() + 1);
        QVERIFY(shown.back().isEmpty());
        QVERIFY(!w.console->image().isNull());
    }

    void doneHandsTheBrowserBack_data()
    {
        // clang-format off
        QTest::addColumn<QString>("taskId");
        QTest::newRow("no task: a chat message") << "";
        QTest::newRow("the task is answered") << "task_1";
        // clang-format on
    }
    void doneHandsTheBrowserBack()
    {
        QFETCH(QString, taskId);
        Engine f(server);
        // The session id contains a space, which cannot stand in a URL path as it is, so the
        // picture loads only if the console encodes the id.
        boost::json::object takeover{
            {"session_id", "bs 1"}, {"url", "https://example.com/verify"}, {"reason", "a captcha"}};
        // A missing task is sent as an explicit null, not as an empty string, and selects the path
        // through the chat.
        takeover["task_id"] = taskId.isEmpty() ? boost::json::value(nullptr) : boost::json::value(taskId.toStdString());
        boost::json::array script{
            boost::json::object{
                {"event", "browser_step"},
                {"data", {{"step", 1}, {"url", "https://example.com/"}, {"summary", "Opened the site"}}}},
            boost::json::object{{"event", "browser_takeover"}, {"data", takeover}},
            boost::json::object{{"event", "browser_done"}, {"data", {{"ok", true}}}},
        };
        server.nextEvents(script);
        awaitTask(f.state->send(QStringLiteral("Book a table")));
        const auto m = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(m), 10'000);
        QVERIFY(m->takeover);

        // The message row, redrawn whenever the message changes, as in the chat.
        QWidget window;
        window.resize(900, 1000);
        ChatUiStates ui;
        auto* row = new MessageRow(m, true, RowEnv{f.state.get(), &ui, [] { return 900; }}, &window);
        row->setGeometry(0, 0, 900, 600);
        // Naming row as the receiver ends the connection when the row is destroyed, so the lambda
        // is not called with a dead pointer.
        QObject::connect(f.state.get(), &AppState::messageUpdated, row, [row] { row->refresh(true); });
        window.show();
        QCoreApplication::processEvents();
        // The strip now shown (a replaced one may linger until it is deleted).
        auto strip = [&]() -> AskCards::BrowserStrip* {
            for (auto* s : window.findChildren<AskCards::BrowserStrip*>())
                if (s->isVisible())
                    return s;
            return nullptr;
        };
        // An empty text can mean no strip, no label or a label without text, so the test makes
        // sure that there is a strip before it compares.
        auto status = [&] {
            auto* l = strip() ? strip()->findChild<QLabel*>(QStringLiteral("browserStatus")) : nullptr;
            return l ? l->text() : QString();
        };
        QVERIFY(strip());
        QCOMPARE(status(), QString());
        QTest::mouseClick(strip()->findChild<QPushButton*>(QStringLiteral("takeOver")), Qt::LeftButton);
        // The guarded pointer turns null when the dialog is deleted, which is how the test later
        // sees it close.
        QPointer<InWindowDialog> dialog = InWindowDialog::topmost(&window);
        QVERIFY(dialog);
        auto* console = dialog->findChild<AskCards::TakeoverConsole*>();
        QVERIFY(console);
        QCOMPARE(console->sessionId(), QStringLiteral("bs 1"));
        QTRY_VERIFY(!console->image().isNull());
        QPushButton* done = nullptr;
        for (auto* b : console->findChildren<QPushButton*>(QStringLiteral("takeoverDone")))
            done = b;
        QCOMPARE(done->text(), QStringLiteral("I'm done — continue"));
        QTest::mouseClick(done, Qt::LeftButton);
        // Cleared at once; the console stays until the agent was told.
        QCOMPARE(done->text(), QStringLiteral("Continued"));
        QVERIFY(!done->isEnabled());
        // The mark is set on the message itself before the agent has been told, so a redrawn strip
        // can already stop offering the take-over.
        QVERIFY(JsonRead::flag(*m->takeover, "cleared"));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(status(), QStringLiteral("Finished"));
        QVERIFY(!strip()->findChild<QPushButton*>(QStringLiteral("takeOver")));
        if (taskId.isEmpty()) {
            // A new turn asks the agent to carry on.
            QTRY_COMPARE(f.state->messages.size(), size_t(4));
            // The first turn left two messages, so index 2 is the request sent on the user's
            // behalf and index 3 the reply to it.
            QCOMPARE(f.state->messages[2]->text,
                     QStringLiteral("I cleared the check in the browser. Run the same browser task again."));
            QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
            QVERIFY(!f.last()->text.isEmpty());
        } else {
            // With a task the waiting run is answered directly: one POST goes out and the chat
            // stays at its two messages, with no new turn.
            const auto answers = requests(server, "POST", QStringLiteral("/api/tasks/%1/answer").arg(taskId));
            QCOMPARE(answers.size(), size_t(1));
            QCOMPARE(text(bodyOf(answers.front()), "answer"),
                     QStringLiteral("done \u2014 I cleared the browser check, continue"));
            QCOMPARE(f.state->messages.size(), size_t(2));
        }
    }

private:
    DevServer server;
    // The timings as they were before the test, held from init() to cleanup().
    Timings saved;
};

LUMAQ_TEST(TakeoverConsoleTest)

#include "tst_takeover_console.moc"
