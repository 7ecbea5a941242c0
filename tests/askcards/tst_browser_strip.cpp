// The browser strip's steps and the take-over console over a session of the development back end.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/cards/ask/browser_strip.h"

#include <QLabel>
#include <QLineEdit>

using namespace engine;

class BrowserStripTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void earlierStepsNewestFirst()
    {
        auto m = ChatMessage::assistant();
        for (int i = 1; i <= 14; ++i)
            m->browserSteps.push_back(BrowserStep{i, std::nullopt, QStringLiteral("step %1").arg(i), std::nullopt});
        QWidget host;
        auto* strip = new AskCards::BrowserStrip(nullptr, m, &host);
        host.show();
        strip->toggleExpanded();
        QTRY_COMPARE(int(strip->findChildren<QWidget*>(QStringLiteral("earlierStep")).size()), 12);
        QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("browserStatus"))->text(), QStringLiteral("LIVE"));
    }

    void consoleSendsInputsOneAtATime()
    {
        Engine f(server);
        Timings saved = Timings::current();
        Timings::current().takeoverPollMs = 600'000;
        auto m = ChatMessage::assistant();
        m->takeover = boost::json::object{{"session_id", "s 1"}, {"reason", "a captcha"}};
        QWidget window;
        window.resize(700, 900);
        auto* console = new AskCards::TakeoverConsole(f.state.get(), m, &window);
        console->setGeometry(0, 0, 660, 880);
        window.show();
        QTRY_VERIFY(!console->image().isNull());
        QCOMPARE(console->pageSize(), QSize(1280, 900));
        auto* type = console->findChild<QLineEdit*>(QStringLiteral("typeField"));
        type->setText(QStringLiteral("abc"));
        console->typeText();
        QVERIFY(console->busy());
        QVERIFY(type->text().isEmpty());
        type->setText(QStringLiteral("kept"));
        console->typeText();  // dropped while the first is in flight: the text stays
        QCOMPARE(type->text(), QStringLiteral("kept"));
        QTRY_VERIFY(!console->busy());
        auto* go = console->findChild<QLineEdit*>(QStringLiteral("urlField"));
        go->setText(QStringLiteral("example.com"));
        console->navigate();
        QVERIFY(!console->busy());
        go->setText(QStringLiteral("javascript:alert(1)"));
        console->navigate();
        QVERIFY(!console->busy());
        go->setText(QStringLiteral("https://example.com"));
        console->navigate();
        QVERIFY(console->busy());
        QTRY_VERIFY(!console->busy());
        const auto inputs = requests(server, "POST", QStringLiteral("/api/browser/sessions/s%201/input"));
        QCOMPARE(inputs.size(), size_t(2));
        QCOMPARE(text(bodyOf(inputs[0]), "text"), QStringLiteral("abc"));
        QCOMPARE(text(bodyOf(inputs[1]), "url"), QStringLiteral("https://example.com"));
        Timings::current() = saved;
    }

private:
    DevServer server;
};

LUMAQ_TEST(BrowserStripTest)

#include "tst_browser_strip.moc"
