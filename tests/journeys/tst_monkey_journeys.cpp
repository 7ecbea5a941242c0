#include "journey_client.h"
#include "test_registry.h"

#include "widgets/common/page_stack.h"
#include "widgets/common/bottom_sheet.h"
#include "widgets/common/in_window_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>

using namespace Journey;

// Presses whatever a user can reach, in an order drawn from a seeded generator, closing part of
// what opens: the process must survive every press and the window still answer afterwards. The
// seed is fixed so that a failure can be replayed; ORIVEL_MONKEY_SEED picks another one, and
// every failure names the seed and the presses that led to it.
class MonkeyJourney : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        bool given = false;
        const quint32 fromEnv = qEnvironmentVariable("ORIVEL_MONKEY_SEED").toUInt(&given);
        chosenSeed = given ? fromEnv : 0;
        QVERIFY(server.start());
        server.offerNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        server.seedNetwork();
        // A draft and an active campaign whose messages wait in Review.
        server.request("POST", QStringLiteral("/__dev/campaigns"), boost::json::parse(R"({"campaigns":[
            {"name":"Draft outreach","status":"draft","mode":"copilot","steps":[{"brief":"Say hello"}],
             "enrollments":[{"contact_id":"c1"},{"contact_id":"c2"}]},
            {"name":"Live outreach","status":"active","mode":"manual","steps":[{"brief":"Ask for a call"}],
             "enrollments":[{"contact_id":"c3","state":"review"},{"contact_id":"c4","state":"ready"}]}]})"));
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(client.waitForAnswer());
    }

    void pressEverything_data()
    {
        // clang-format off
        QTest::addColumn<quint32>("seed");     // the generator starts again from it (0: goes on)
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("startAt");  // the control pressed first ("": wherever the last round left off)
        QTest::addColumn<int>("tab");          // then the tab of the page it opened (-1: none)
        QTest::addColumn<int>("stay");         // presses kept on that page and what it opens, before roaming
        // A few seeds, each for two rounds: orders one seed never draws are met by another.
        for (const quint32 seed : {20'261'215u, 51u, 7'919u})
            for (int round = 1; round <= 2; ++round)
                QTest::newRow(qPrintable(QStringLiteral("seed %1, round %2").arg(seed).arg(round)))
                    << (round == 1 ? seed : 0u) << 40 << QString() << -1 << 0;
        QTest::newRow("the workspace computer") << 0u << 40 << QString::fromUtf8("Computer \u2014 what the agent ran, its files") << -1 << 0;
        QTest::newRow("the network page") << 0u << 40 << QString::fromUtf8("Network \u2014 people, who to message today, outreach") << -1 << 0;
        QTest::newRow("the network's campaigns") << 0u << 40 << QString::fromUtf8("Network \u2014 people, who to message today, outreach") << 2 << 25;
        QTest::newRow("the network's review") << 0u << 40 << QString::fromUtf8("Network \u2014 people, who to message today, outreach") << 3 << 25;
        // clang-format on
    }

    void pressEverything()
    {
        QFETCH(quint32, seed);
        QFETCH(int, presses);
        // ORIVEL_MONKEY_SEED replays one seed in every round that starts one.
        if (seed != 0) {
            this->seed = chosenSeed != 0 ? chosenSeed : seed;
            random.seed(this->seed);
            qInfo("monkey seed %u", this->seed);
        }
        QFETCH(QString, startAt);
        QFETCH(int, tab);
        QFETCH(int, stay);
        if (!startAt.isEmpty()) {
            J_DO(client.closeEverything());
            J_DO(closeDialogsAndGoBack());
            J_CLICK(startAt);
        }
        if (tab >= 0)
            J_DO(openPageTab(tab));
        PageStack* stack = PageStack::of(client.window());
        const QPointer<Page> opened = stack && !startAt.isEmpty() ? stack->topPage() : nullptr;
        for (int i = 0; i < presses; ++i) {
            QList<QWidget*> reachable = pressable(i < stay ? opened.data() : nullptr);
            if (reachable.isEmpty())
                reachable = pressable(nullptr);  // the page was left (a chat it started, say)
            if (reachable.isEmpty())
                break;
            QWidget* target = reachable.at(int(random.bounded(quint32(reachable.size()))));
            log(describe(target));
            click(target);
            QCoreApplication::processEvents();
            QVERIFY2(client.window()->isVisible(), failure("the window is gone"));
            J_DO(closeSome());
        }
        // Whatever was pressed, the window answers: the chat comes back and takes typing.
        J_DO(client.closeEverything());
        J_DO(closeDialogsAndGoBack());
        // The person clicks the field and types until what they typed ends up at its end: a chat
        // opened by the last presses may still be loading and lay the page out anew, and the reply
        // to an earlier press may open a dialog that takes a few keys before it is closed.
        QWidget* field = nullptr;
        QPointer<QPlainTextEdit> edit;
        const auto typingReachesIt = [&] {
            closeDialogs();
            field = find(QStringLiteral("Message"));
            edit = qobject_cast<QPlainTextEdit*>(field);
            if (!edit || !whyNotReachable(field).isEmpty())
                return false;
            // A window manager gives the window the activation back when it is clicked, which a
            // window opened and closed meanwhile (a popup, a file dialog) took away; this platform
            // does not.
            if (!QApplication::activeWindow())
                client.window()->activateWindow();
            if (focused() != field)
                click(field);
            if (focused() != field)
                return false;
            // A click on a field that holds a draft puts the cursor where it lands.
            key(Qt::Key_End, Qt::ControlModifier);
            type(QStringLiteral("still here"));
            return edit && edit->toPlainText().endsWith(QStringLiteral("still here"));
        };
        J_WAIT(typingReachesIt(),
               QString::fromUtf8(failure("typing does not reach the composer")) +
                   QStringLiteral(" (the field %1; the keyboard is on %2 in %3; the field holds \"%4\")")
                       .arg(field ? whyNotReachable(field) : QStringLiteral("is not shown"), describe(focused()),
                            describe(QApplication::activeWindow()),
                            edit ? edit->toPlainText() : QStringLiteral("<nothing>")));
        edit->selectAll();
        key(Qt::Key_Backspace);
    }

private:
    // What a person can press now: buttons and anything that shows the hand pointer, shown,
    // enabled and not covered; the entries of an open menu when one is open. With `stayOn`, only
    // what lies on that page (but its Back), on a page opened over it, or in a dialog or sheet.
    QList<QWidget*> pressable(Page* stayOn) const
    {
        PageStack* stack = PageStack::of(client.window());
        Page* top = stack ? stack->topPage() : nullptr;
        const auto keeps = [&](QWidget* w) {
            if (!stayOn)
                return true;
            for (QWidget* p = w; p; p = p->parentWidget())
                if (qobject_cast<ModalLayer*>(p))
                    return true;
            const bool onTop = top && top->isAncestorOf(w);
            return onTop && !(top == stayOn && w->objectName() == u"pageBack");
        };
        QList<QWidget*> out;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->inherits("QTipLabel") || qobject_cast<QMenu*>(window))
                continue;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                const bool pressLike =
                    qobject_cast<QAbstractButton*>(w) ||
                    (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
                if (!pressLike || !w->isVisible() || excluded(nameOf(w)) || !whyNotReachable(w).isEmpty() ||
                    !keeps(w))
                    continue;
                out << w;
            }
        }
        return out;
    }

    static bool excluded(const QString& name)
    {
        // Signing out (here, everywhere, or this device's session from the sessions list) would
        // end the journey, not test it.
        return name == QLatin1String("Log out") || name == QLatin1String("Log out all") ||
               name.startsWith(QLatin1String("Sign out "));
    }

    // An open menu gets an entry picked or is dismissed; a dismissible dialog is closed half the time.
    void closeSome()
    {
        for (int guard = 0; guard < 5; ++guard) {
            QMenu* menu = openMenu();
            if (!menu)
                break;
            QList<QAction*> entries;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->isVisible() && a->isEnabled() && !excluded(QString(a->text()).remove(u'&')))
                    entries << a;
            if (entries.isEmpty() || random.bounded(2u) == 0) {
                log(QStringLiteral("Escape on a menu"));
                key(Qt::Key_Escape);
            } else {
                QAction* entry = entries.at(int(random.bounded(quint32(entries.size()))));
                log(QStringLiteral("menu entry \"%1\"").arg(entry->text()));
                click(menu, menu->actionGeometry(entry).center());
            }
            QCoreApplication::processEvents();
        }
        if (BottomSheet::topmost(client.window()) && random.bounded(2u) == 0) {
            log(QStringLiteral("Escape on a sheet"));
            key(Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        InWindowDialog* dialog = client.openDialog();
        if (dialog && dialog->dismissible() && random.bounded(2u) == 0) {
            log(QStringLiteral("Escape on a dialog"));
            key(Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
    }

    void closeDialogsAndGoBack()
    {
        closeDialogs();
        J_DO(Journey::backToChat());
    }

    void closeDialogs()
    {
        // A dialog that only its own buttons close (a sign-in to an app, say) is closed with them.
        for (int guard = 0; guard < 6 && client.openDialog(); ++guard) {
            QWidget* close = nullptr;
            for (const char* name : {"Cancel", "Close", "Done", "Not now"})
                if (QWidget* w = find(QString::fromLatin1(name), client.openDialog());
                    w && whyNotReachable(w).isEmpty())
                    close = w;
            if (!close)
                break;
            log(QStringLiteral("closing a dialog with \"%1\"").arg(nameOf(close)));
            click(close);
            QCoreApplication::processEvents();
        }
    }

    void log(const QString& press)
    {
        // Each press is printed as it happens: a crash leaves no failure message to hold them.
        qInfo("press: %s", qPrintable(press));
        presses << press;
        if (presses.size() > 12)
            presses.removeFirst();
    }

    const char* failure(const char* what)
    {
        message = QStringLiteral("%1 (seed %2; last presses: %3)")
                      .arg(QString::fromUtf8(what))
                      .arg(seed)
                      .arg(presses.join(QStringLiteral(", ")))
                      .toUtf8();
        return message.constData();
    }

    DevServer server;
    Client client;
    QRandomGenerator random;
    quint32 seed = 0;
    quint32 chosenSeed = 0;  // ORIVEL_MONKEY_SEED, 0 when not given
    QStringList presses;
    QByteArray message;
};

LUMAQ_TEST(MonkeyJourney)
#include "tst_monkey_journeys.moc"
