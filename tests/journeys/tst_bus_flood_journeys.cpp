#include "atspi_listener.h"
#include "bus_witness.h"
#include "journey_client.h"
#include "test_registry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

using namespace Journey;

namespace {

// A screen reader drops what it cannot speak in time and falls behind on the rest: while an
// answer streams and rows are built, the whole bus carries no more than this in any one second
// (the text that arrives, a notice, a part that opens).
constexpr int kFewPerSecond = 12;

}  // namespace

// How busy the accessibility bus is, heard from a process of its own, while answers stream and
// the rows of a conversation are built: every event kind a screen reader asks for, from every
// object. Scripts play at their real pace.
class BusFloodJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start({QStringLiteral("--delay-scale"), QStringLiteral("1")}));
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        QVERIFY2(witness.start(), qPrintable(witness.problem()));
    }

    void init() { J_DO(client.closeEverything()); }

    void answersStreamQuietly_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("a long answer with its reasoning") << QStringLiteral("Plan my week");
        QTest::newRow("the showcase") << QStringLiteral("showcase");
        QTest::newRow("a card of every kind") << QStringLiteral("card kinds");
    }
    void answersStreamQuietly()
    {
        QFETCH(QString, message);
        J_DO(client.newChat());
        J_DO(client.send(message));
        // From the moment the answer starts: the message's own keys are told as typed, as they
        // should be.
        J_WAIT_SHOWN("Stop");
        QVERIFY(witness.clear());
        J_DO(streamedToTheEnd());
        J_DO(heardFew(QStringLiteral("while \"%1\" was answered").arg(message)));
    }

    // The rows of a conversation full of cards are built as it is paged through.
    void pagingBuildsRowsQuietly()
    {
        J_DO(conversationWithCards());
        J_FIND(list, "Conversation");
        auto* area = qobject_cast<QAbstractScrollArea*>(list);
        QVERIFY2(area, "the conversation is no scroll area");
        QScrollBar* bar = area->verticalScrollBar();
        click(list, QPoint(8, list->height() / 2));
        J_WAIT(list->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == list,
               QStringLiteral("the conversation did not take the keyboard"));
        QVERIFY(witness.clear());
        J_KEY(Qt::Key_Home);
        J_WAIT(bar->value() == 0, QStringLiteral("Home did not reach the top"));
        for (int press = 0; press < 60 && bar->value() < bar->maximum(); ++press) {
            const int before = bar->value();
            J_KEY(Qt::Key_PageDown);
            J_WAIT(bar->value() > before, QStringLiteral("Page Down did not move the conversation"));
        }
        J_DO(heardFew(QStringLiteral("while the conversation was paged through")));
    }

    // Controls whose tooltip or hint says their name: a screen reader reads the name once, with
    // no description that says it again. Read on the bus, after the answers above (a code block, a
    // form) and with the conversation scrolled up ("Jump to latest").
    void noDescriptionRepeatsTheName_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Dictate", "Send", "Add photos & files", "Refresh", "Chat options", "Close sidebar",
                                 "Menu", "Ideas", "Share chat", "Tasks & goals", "Notifications", "Activity",
                                 "Settings", "Copy code", "Jump to latest", "What can I do for you",
                                 "Statement password"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void noDescriptionRepeatsTheName()
    {
        QFETCH(QString, name);
        J_DO(conversationWithCards());
        if (!find(QStringLiteral("Jump to latest"))) {
            J_FIND(list, "Conversation");
            click(list, QPoint(8, list->height() / 2));
            J_KEY(Qt::Key_Home);
            J_WAIT_SHOWN("Jump to latest");
        }
        QWidget* control = controlNamed(name);
        QVERIFY2(control, qPrintable(name + QStringLiteral(" is nowhere in the window")));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        const AtSpiObject read = reader.waitForObject(AtSpiListener::pathOf(control));
        QVERIFY2(read.read, qPrintable(name + QStringLiteral(" was not read on the bus")));
        QCOMPARE(read.name, name);
        QVERIFY2(read.description != read.name, qPrintable(read.toString() + QStringLiteral(" is described by its name")));
    }

private:
    // A conversation with a card of every kind, a form among them, and a code block.
    void conversationWithCards()
    {
        if (controlNamed(QStringLiteral("Statement password")) && controlNamed(QStringLiteral("Copy code")))
            return;
        J_DO(client.newChat());
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(streamedToTheEnd());
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(streamedToTheEnd());
    }

    // Shown or not (a row's menu button shows under the pointer): the bus reads it either way.
    QWidget* controlNamed(const QString& name) const
    {
        QWidget* control = nullptr;
        for (QWidget* w : client.window()->findChildren<QWidget*>())
            if (nameOf(w) == name)
                control = w;
        return control;
    }

    void streamedToTheEnd()
    {
        J_WAIT_SHOWN("Stop");
        J_DO(client.waitForAnswer());
    }

    void heardFew(const QString& when)
    {
        const std::optional<BusWitness::Heard> heard = witness.report();
        QVERIFY2(heard, "the listener did not report");
        qInfo("%s the accessibility bus carried at most %d events in a second (%d in all)", qPrintable(when),
              heard->mostInASecond, heard->total);
        QVERIFY2(heard->mostInASecond <= kFewPerSecond, qPrintable(when + u'\n' + heard->busiest));
    }

    DevServer server;
    Client client;
    BusWitness witness;
};

LUMAQ_DESKTOP_TEST(BusFloodJourneys)
#include "tst_bus_flood_journeys.moc"
