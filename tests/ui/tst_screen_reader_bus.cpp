/*
 * Checks what a screen reader gets over the accessibility bus when a widget changes, by listening
 * to the bus instead of asking the widget. The table-driven test has makeScene build one widget in
 * its starting state together with a lambda that changes it. The window is shown and active and
 * the listener attached before that lambda runs, so the awaited event comes from the change. The
 * second test follows two floating messages posted to one host in the same way.
 */
#include "atspi_listener.h"
#include "test_registry.h"

#include "widgets/common/clickable_row.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/screen_reader.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace {

// A window with one widget of the kit's, and the change the row of the table makes to it.
struct Scene {
    QWidget* widget = nullptr;
    // Captures raw pointers to widgets the window owns, so it may run only while that window
    // lives.
    std::function<void()> change;
};

// An unknown kind matches no branch and returns a null widget and an empty change, so the caller
// must check widget before it calls change.
Scene makeScene(const QString& kind, QWidget* window)
{
    auto* column = new QVBoxLayout(window);
    Scene scene;
    if (kind == u"hidden notice" || kind == u"shown notice") {
        auto* notice = new QWidget(window);
        notice->setAccessibleName(QStringLiteral("Saved"));
        column->addWidget(notice);
        if (kind == u"hidden notice") {
            // An explicit hide keeps the notice hidden when the window is shown later, so it is
            // still out of sight when the alert comes.
            notice->hide();
            scene.change = [notice] { ScreenReader::alert(notice); };
        } else {
            scene.change = [notice] {
                // The new name is set before the alert, so the event can be matched by "Saved
                // again".
                notice->setAccessibleName(QStringLiteral("Saved again"));
                ScreenReader::alert(notice);
            };
        }
        scene.widget = notice;
    } else if (kind == u"closed tile" || kind == u"open tile") {
        auto* header = new QPushButton(QStringLiteral("Inbox"), window);
        const bool open = kind == u"open tile";
        ScreenReader::setExpanded(header, open);
        column->addWidget(header);
        // Flips the starting state: "closed tile" starts with open false and is set to true, which
        // the table expects as detail 1.
        scene.change = [header, open] { ScreenReader::setExpanded(header, !open); };
        scene.widget = header;
    } else if (kind == u"other row" || kind == u"open row") {
        auto* row = new ClickableRow(QStringLiteral("Plan my week"), QString(), window);
        const bool open = kind == u"open row";
        row->setSelected(open);
        column->addWidget(row);
        scene.change = [row, open] { row->setSelected(!open); };
        scene.widget = row;
    }
    return scene;
}

}  // namespace

// What a screen reader hears when the kit's widgets change, heard on the accessibility bus: only
// what Qt's bridge forwards there counts.
class ScreenReaderBusTest : public QObject {
    Q_OBJECT
private slots:
    // Each change reaches the bus as an event a screen reader acts on, and the object reads its
    // new state there.
    void kitChangesReachTheBus_data()
    {
        // Column names and types must match the QFETCH calls in the test below, or the fetch fails
        // at run time.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("detail");  // the event's first detail; -1: any
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("states");  // "-x": x is off
        // clang-format off
        QTest::newRow("a notice shows and is spoken") << "hidden notice" << "object:state-changed:showing" << 1 << "notification" << "Saved" << QStringList{"showing"};
        QTest::newRow("a notice that shows is spoken anew") << "shown notice" << "object:state-changed:showing" << 1 << "notification" << "Saved again" << QStringList{"showing"};
        QTest::newRow("a tile that opens is heard expanded") << "closed tile" << "object:state-changed:expanded" << 1 << "push button" << "Inbox" << QStringList{"expandable", "expanded", "-collapsed"};
        QTest::newRow("a tile that closes is heard collapsed") << "open tile" << "object:state-changed:expanded" << 0 << "push button" << "Inbox" << QStringList{"expandable", "-expanded", "collapsed"};
        QTest::newRow("a row chosen is selected") << "other row" << "object:state-changed:selected" << 1 << "list item" << "Plan my week" << QStringList{"selectable", "selected"};
        QTest::newRow("a row left is no longer") << "open row" << "object:state-changed:selected" << 0 << "list item" << "Plan my week" << QStringList{"selectable", "-selected"};
        // clang-format on
    }
    void kitChangesReachTheBus()
    {
        QFETCH(QString, kind);
        QFETCH(QString, event);
        QFETCH(int, detail);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QStringList, states);
        QWidget window;
        window.resize(400, 300);
        const Scene scene = makeScene(kind, &window);
        // Catches a kind in the table that makeScene doesn't know, before the empty change could
        // be called.
        QVERIFY(scene.widget);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);

        scene.change();
        const std::optional<AtSpiEvent> heard = reader.waitFor(event, name);
        QVERIFY2(heard, qPrintable(reader.heard()));
        if (detail >= 0)
            QCOMPARE(heard->detail1, detail);
        // The event tells only that something changed; the object is read again by its path to
        // check the role and states it now reports.
        const AtSpiObject now = reader.waitForObject(heard->path);
        QVERIFY2(now.read, qPrintable(now.toString()));
        QCOMPARE(now.role, role);
        for (const QString& flag : states) {
            const bool off = flag.startsWith(u'-');
            // For "-collapsed", off is true and the state looked up is "collapsed"; if it is
            // absent, false != true passes. For "expanded", off is false, so the state must be
            // present.
            QVERIFY2(now.has(off ? flag.mid(1) : flag) != off, qPrintable(now.toString()));
        }
    }

    // Every floating message is spoken as a notification named by its text, also the one that
    // follows another in the same box.
    void aFloatingMessageIsSpokenAsANotification()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        FloatingMessageHost* host = FloatingMessageHost::of(&window);
        host->post(FloatingMessage{QStringLiteral("Copied"), 380, 0, std::nullopt, {}, {}});
        host->post(FloatingMessage{QStringLiteral("Thinking on (Deep)"), 260, 0, std::nullopt, {}, {}});
        QVERIFY2(reader.waitFor(QStringLiteral("object:state-changed:showing"), QStringLiteral("Copied")),
                 qPrintable(reader.heard()));
        // Only after "Copied" was heard is it dismissed, so that the second message's event is
        // awaited with the first one gone.
        host->dismissShown();
        QVERIFY2(reader.waitFor(QStringLiteral("object:state-changed:showing"), QStringLiteral("Thinking on (Deep)")),
                 qPrintable(reader.heard()));
        QStringList spoken;
        // Counts only notifications that began to show, since detail 0 means the state went off.
        // Comparing the whole list also fails on a message spoken twice or in the wrong order,
        // which the waits above would let through.
        for (const AtSpiEvent& e : reader.events(QStringLiteral("object:state-changed:showing")))
            if (e.detail1 == 1 && e.source.role == u"notification")
                spoken << e.source.name;
        QCOMPARE(spoken, (QStringList{QStringLiteral("Copied"), QStringLiteral("Thinking on (Deep)")}));
    }
};

LUMAQ_DESKTOP_TEST(ScreenReaderBusTest)

#include "tst_screen_reader_bus.moc"
