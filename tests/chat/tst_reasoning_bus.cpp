#include "atspi_listener.h"
#include "desktop_run.h"
#include "chat_test_support.h"
#include "test_registry.h"

#include "widgets/chat/message_row.h"

#include <QTest>

using namespace chattest;

// The reasoning's header as a screen reader hears it on the accessibility bus: reached with the
// keyboard it is a button named by what it says, and Enter and Space are heard to open and close
// it: each is an expanded state's change, which is what a screen reader speaks for the focused
// control.
class ReasoningBusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void theHeaderIsHeardOpeningAndClosing()
    {
        ChatHarness h(m_server);
        auto m = reasonedAnswer(2000);
        h.setMessages({m});
        h.view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.view->window()));
        QWidget* header = h.row(m)->part(QStringLiteral("reasoning"))->findChildren<QWidget*>().first();
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        header->setFocus(Qt::TabFocusReason);
        const QString name = QStringLiteral("Thought for 2s");
        QVERIFY2(reader.waitForFocus(name), qPrintable(reader.heard()));
        QCOMPARE(reader.focused().role, QStringLiteral("push button"));
        QVERIFY2(reader.focused().has(QStringLiteral("expandable")), qPrintable(reader.focused().toString()));
        QVERIFY2(!reader.focused().has(QStringLiteral("expanded")), qPrintable(reader.focused().toString()));
        for (const auto& [key, open] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Space, false}}) {
            reader.clear();
            keyClickThroughTheBridge(header, key);
            const std::optional<AtSpiEvent> heard =
                reader.waitFor(QStringLiteral("object:state-changed:expanded"), name);
            QVERIFY2(heard, qPrintable(reader.heard()));
            QCOMPARE(heard->detail1, open ? 1 : 0);
            QCOMPARE(heard->path, AtSpiListener::pathOf(header));
            const AtSpiObject now = reader.waitForObject(heard->path);
            QVERIFY2(now.has(QStringLiteral("expanded")) == open, qPrintable(now.toString()));
            QVERIFY2(now.has(QStringLiteral("collapsed")) == !open, qPrintable(now.toString()));
        }
    }

private:
    DevServer m_server;
};

LUMAQ_DESKTOP_TEST(ReasoningBusTest)
#include "tst_reasoning_bus.moc"
