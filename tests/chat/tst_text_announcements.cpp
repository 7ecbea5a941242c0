// A streaming answer tells assistive technology what it says as it grows. Accessibility events
// flow only while the platform's accessibility is active, which takes a real desktop: an X
// display and the desktop's accessibility bus with accessibility switched on. The suite runs
// off screen, so the test runs itself again on a private X server (Xvfb) with the session's
// accessibility bus switched on, and the events are caught there.

#include "test_registry.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/text_block.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

namespace {

struct HeardEvent {
    QAccessible::Event type;
    QObject* object;
    int position;
    QString text;  // what was inserted, or the whole new text
};

QList<HeardEvent>& heard()
{
    static QList<HeardEvent> events;
    return events;
}

void hear(QAccessibleEvent* event)
{
    HeardEvent e{event->type(), event->object(), -1, {}};
    if (event->type() == QAccessible::TextInserted) {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        e.position = inserted->changePosition();
        e.text = inserted->textInserted();
    } else if (event->type() == QAccessible::TextUpdated) {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        e.position = updated->changePosition();
        e.text = updated->textInserted();
    }
    heard().append(e);
}

// What the events say happened to `block`'s text, one line each.
QStringList heardOf(QObject* block)
{
    QStringList out;
    for (const HeardEvent& e : heard()) {
        if (e.object != block)
            continue;
        if (e.type == QAccessible::TextInserted)
            out << QStringLiteral("inserted at %1: %2").arg(e.position).arg(e.text);
        else if (e.type == QAccessible::TextUpdated)
            out << QStringLiteral("now: %1").arg(e.text);
        else if (e.type == QAccessible::NameChanged)
            out << QStringLiteral("renamed");
    }
    return out;
}

}  // namespace

class TextAnnouncementTest : public QObject {
    Q_OBJECT
private slots:
    void streamingAnswerIsAnnounced()
    {
        if (QGuiApplication::platformName() != u"xcb") {
            runOnADesktop();
            return;
        }
        // On the desktop: accessibility comes on once the bridge has read the bus's state.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10'000);
        QAccessible::installUpdateHandler(hear);

        QWidget window;
        window.resize(600, 400);
        auto* view = new MarkdownView(&window);
        view->resize(560, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setMarkdown(QStringLiteral("The answer"));
        QCoreApplication::sendPostedEvents();
        TextBlock* block = qobject_cast<TextBlock*>(view->unitWidget(0));
        QVERIFY(block);
        heard().clear();

        // Tokens that add to the paragraph: only what came is told, and the new name.
        view->setMarkdown(QStringLiteral("The answer grows"));
        view->setMarkdown(QStringLiteral("The answer grows, token by token."));
        block = qobject_cast<TextBlock*>(view->unitWidget(0));
        QCOMPARE(heardOf(block),
                 (QStringList{QStringLiteral("inserted at 10:  grows"), QStringLiteral("renamed"),
                              QStringLiteral("inserted at 16: , token by token."), QStringLiteral("renamed")}));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(block);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("The answer grows, token by token."));

        // A paragraph whose text changed otherwise (emphasis closed) is told whole.
        heard().clear();
        view->setMarkdown(QStringLiteral("The answer grows, token by token.\n\nSee *this"));
        view->setMarkdown(QStringLiteral("The answer grows, token by token.\n\nSee *this*"));
        TextBlock* second = qobject_cast<TextBlock*>(view->unitWidget(1));
        QVERIFY(second);
        QCOMPARE(heardOf(view->unitWidget(0)), QStringList());
        QCOMPARE(heardOf(second).last(), QStringLiteral("renamed"));
        QVERIFY2(heardOf(second).join(u'\n').contains(QStringLiteral("this")), qPrintable(heardOf(second).join(u'\n')));
        QAccessible::installUpdateHandler(nullptr);
    }

private:
    // Starts a private X server, switches the session's accessibility on, and runs this test
    // there; it passes when the run there passes.
    void runOnADesktop()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        QVERIFY2(!xvfb.isEmpty(), "Xvfb is not installed (the tests' packages include xvfb)");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus (run the tests in a desktop session)");
        // A bare message: a QDBusInterface here leaves an allocation of Qt's D-Bus module unfreed
        // at exit, which the checking build reports as a leak.
        QDBusMessage enable =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const QDBusReply<void> enabled = QDBusConnection::sessionBus().call(enable);
        QVERIFY2(enabled.isValid(),
                 qPrintable(QStringLiteral("the accessibility bus did not answer: ") + enabled.error().message()));

        // Xvfb writes the display it took on the descriptor named by -displayfd.
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("800x600x24")});
        QVERIFY(server.waitForStarted());
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10'000);
        const QString display = QString::fromLatin1(server.readLine()).trimmed();
        QVERIFY(!display.isEmpty());

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), u':' + display);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("-only"), QStringLiteral("TextAnnouncementTest"),
                   QStringLiteral("streamingAnswerIsAnnounced")});
        QVERIFY(run.waitForStarted());
        QVERIFY(run.waitForFinished(60'000));
        const QString output = QString::fromLocal8Bit(run.readAll());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : TextAnnouncementTest::streamingAnswerIsAnnounced()")),
                 qPrintable(output));
    }
};

LUMAQ_TEST(TextAnnouncementTest)
#include "tst_text_announcements.moc"
