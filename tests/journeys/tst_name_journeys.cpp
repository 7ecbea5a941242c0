#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

using namespace Journey;

// Every control a person can press, type into or reach with Tab carries a name a screen reader
// reads (and that says what an icon-only control does), on the sign-in page, on the frame with
// answers and every card kind shown, and on every page, tab, settings section and dialog. The
// journeys find controls by these names too.
class NameJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        server.offerNetwork();
        QVERIFY(client.start(server));
    }

    void signInPage()
    {
        J_WAIT_SHOWN("Email address");
        const QStringList missing = unnamedControls();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    void frameWithAnswers()
    {
        J_DO(client.signIn(server));
        server.seedNetwork();
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(client.waitForAnswer());
        // The conversation builds only the rows near the view: every part of both answers is
        // looked at on the way up.
        QStringList missing = unnamedControls();
        J_FIND(list, "Conversation");
        QScrollBar* bar = scrollBarOf(list);
        QVERIFY(bar);
        for (int turn = 0; turn < 200 && bar->value() > bar->minimum(); ++turn) {
            wheel(list, 3);
            QCoreApplication::processEvents();
            missing << unnamedControls();
        }
        QCOMPARE(bar->value(), bar->minimum());
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    void everyPage_data()
    {
        QTest::addColumn<QStringList>("route");
        for (const PageRoute& page : PageRoute::all())
            QTest::newRow(qPrintable(page.name)) << page.steps;
    }

    void everyPage()
    {
        QFETCH(QStringList, route);
        J_DO(PageRoute::open(client, route));
        J_DO(settle());
        const QStringList missing = unnamedControls();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    void cleanupTestCase() { J_DO(client.closeEverything()); }

private:
    // Waits until the page has loaded what it shows: no busy indicator left.
    void settle()
    {
        J_WAIT(!anyBusyIndicator(), QStringLiteral("the page still shows a busy indicator"));
        QCoreApplication::processEvents();
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(NameJourneys)
#include "tst_name_journeys.moc"
