#include "journey_client.h"
#include "test_registry.h"

using namespace Journey;

// Every in-window dialog the frame's keys open, closed the ways a person closes it; the frame's
// key bindings must work at once afterwards, without a click to bring the keyboard back.
class DialogJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init() { J_DO(client.closeEverything()); }

    void keysWorkRightAfterADialogCloses_data()
    {
        // clang-format off
        QTest::addColumn<int>("openKey");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("closeBy");
        QTest::newRow("search, Escape") << int(Qt::Key_K) << QStringLiteral("Search chats") << QString();
        QTest::newRow("search, click outside") << int(Qt::Key_K) << QStringLiteral("Search chats") << QStringLiteral("outside");
        QTest::newRow("shortcuts, Close") << int(Qt::Key_Slash) << QStringLiteral("Close") << QStringLiteral("Close");
        QTest::newRow("shortcuts, Escape") << int(Qt::Key_Slash) << QStringLiteral("Close") << QString();
        QTest::newRow("settings, Escape") << int(Qt::Key_Comma) << QStringLiteral("Settings") << QString();
        QTest::newRow("settings, Close") << int(Qt::Key_Comma) << QStringLiteral("Settings") << QStringLiteral("Close");
        // clang-format on
    }

    void keysWorkRightAfterADialogCloses()
    {
        QFETCH(int, openKey);
        QFETCH(QString, shown);
        QFETCH(QString, closeBy);
        J_KEY(openKey, Qt::ControlModifier);
        J_WAIT_SHOWN(shown);
        QVERIFY(InWindowDialogOpen());
        if (closeBy.isEmpty())
            J_KEY(Qt::Key_Escape);
        else if (closeBy == QLatin1String("outside"))
            click(client.window(), QPoint(6, client.window()->height() - 6));
        else
            J_CLICK(closeBy);
        J_WAIT(!InWindowDialogOpen(), QStringLiteral("the dialog did not close"));
        QVERIFY2(focused() && focused()->window() == client.window(),
                 qPrintable(QStringLiteral("after the dialog closed the keyboard is on %1").arg(describe(focused()))));
        // A frame key binding, pressed right away, without a click.
        J_KEY(Qt::Key_K, Qt::ControlModifier);
        J_WAIT_SHOWN("Search chats");
        J_KEY(Qt::Key_Escape);
        J_WAIT_GONE("Search chats");
    }

private:
    bool InWindowDialogOpen() const { return client.openDialog() != nullptr; }

    DevServer server;
    Client client;
};

LUMAQ_TEST(DialogJourneys)
#include "tst_dialog_journeys.moc"
