/*
 * Runs two table-driven tests over the in-window dialogs: one on where the keyboard is after a
 * dialog closes, one on whether typed text survives the ways out that are easy to hit by accident.
 * The _data functions supply the rows, and each row opens its dialog afresh after init has closed
 * the previous one's. In the second test a route of small text steps leads to the dialog, and its
 * last step is run apart from the others, so that the new dialog can be told from one already open
 * beneath it.
 */
#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include "widgets/common/in_window_dialog.h"
#include "widgets/common/typed_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>

using namespace Journey;

// Every in-window dialog the frame's keys open, closed the ways a person closes it; the frame's
// key bindings must work at once afterwards, without a click to bring the keyboard back.
class DialogJourneys : public QObject {
    Q_OBJECT
private slots:
    // The network is offered before the client starts and filled after the sign-in. The "new
    // campaign" row goes through the Network page and relies on this setup.
    void initTestCase()
    {
        QVERIFY(server.start());
        server.offerNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        server.seedNetwork();
    }

    // Qt Test calls this before every data row as well as every test function, so a row that
    // failed with its dialog open does not spoil the next.
    void init() { J_DO(client.closeEverything()); }

    void keysWorkRightAfterADialogCloses_data()
    {
        // clang-format off
        QTest::addColumn<int>("openKey");
        QTest::addColumn<QString>("shown");
        // Empty means Escape, "outside" means a click beside the dialog, and anything else is the
        // name of the button to click.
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
        // The outside click lands 6 pixels in from the window's left and bottom edges, a corner
        // that the dialog must leave uncovered.
        if (closeBy.isEmpty())
            J_KEY(Qt::Key_Escape);
        else if (closeBy == QLatin1String("outside"))
            click(client.window(), QPoint(6, client.window()->height() - 6));
        else
            J_CLICK(closeBy);
        J_WAIT(!InWindowDialogOpen(), QStringLiteral("the dialog did not close"));
        // Checked before the next key is sent, so that a lost keyboard is reported with the name
        // of the widget that has it, and not as a search that failed to open.
        QVERIFY2(focused() && focused()->window() == client.window(),
                 qPrintable(QStringLiteral("after the dialog closed the keyboard is on %1").arg(describe(focused()))));
        // A frame key binding, pressed right away, without a click.
        J_KEY(Qt::Key_K, Qt::ControlModifier);
        J_WAIT_SHOWN("Search chats");
        J_KEY(Qt::Key_Escape);
        J_WAIT_GONE("Search chats");
    }

    // What a person types into a dialog stays through Escape and through a click on the dimmed
    // window beside it, each saying how to leave; the dialog's "Cancel" (or "Close") throws it
    // away. A field opened on text takes the typing at its end.
    void typedTextStaysInEveryDialog_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("route");  // to the dialog, open
        QTest::addColumn<QString>("field");      // clicked before typing; empty: typed where the dialog put the keyboard
        // The button that must close the dialog even though text was typed.
        QTest::addColumn<QString>("leave");
        // Builds the steps to a settings section: section("Personalization") gives "key:,",
        // "wait:Search settings" and "click:Personalization". Rows append their own steps to it.
        const auto section = [](const char* name) {
            return QStringList{QStringLiteral("key:,"), QStringLiteral("wait:Search settings"),
                               QStringLiteral("click:") + QString::fromUtf8(name)};
        };
        // Shared by the two skill rows, which differ in the last click. That click has to be the
        // one that opens the dialog, because the test treats a route's last step in its own way.
        const QStringList learning = section("Personalization") + QStringList{QStringLiteral("reach:Learned skills"), QStringLiteral("click:Learned skills")};
        const QString network = QString::fromUtf8("click:Network \u2014 people, who to message today, outreach");
        const QString computer = QString::fromUtf8("click:Computer \u2014 what the agent ran, its files");
        QTest::newRow("new campaign") << QStringList{network, QStringLiteral("tab:2"), QStringLiteral("click:New campaign")} << "Name" << "Cancel";
        QTest::newRow("notes file") << section("Personalization") + QStringList{QStringLiteral("reach:Manage"), QStringLiteral("click:Manage")} << "Notes file" << "Cancel";
        QTest::newRow("publish a skill") << learning + QStringList{QStringLiteral("click:Review & publish Weekly expense summary")} << "" << "Cancel";
        QTest::newRow("learned skill") << learning + QStringList{QStringLiteral("click:View / edit trip-planner")} << "" << "Close";
        QTest::newRow("report a bug") << QStringList{QStringLiteral("click:Account"), QStringLiteral("menu:Help"), QStringLiteral("menu:Report a bug")} << "" << "Cancel";
        QTest::newRow("run a tool") << QStringList{computer, QStringLiteral("tab:2"), QStringLiteral("click:Run sum")} << "" << "Cancel";
        // clang-format on
    }
    void typedTextStaysInEveryDialog()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, field);
        QFETCH(QString, leave);
        // Goes as far as the page the dialog opens from. For "report a bug" that is the Account
        // click and the Help menu, with "menu:Report a bug" left for later.
        J_DO(PageRoute::open(client, route.mid(0, route.size() - 1)));
        J_WAIT(!anyBusyIndicator(), QStringLiteral("the page still shows a busy indicator"));
        // Routes through the settings already have a dialog open here, while others may have none.
        // Without this pointer the wait below could take the settings for the dialog just asked
        // for.
        const QPointer<InWindowDialog> below = client.openDialog();
        J_DO(PageRoute::step(route.last()));
        QPointer<InWindowDialog> dialog;
        // The assignment is part of the condition, so `dialog` is fetched anew at each check until
        // it is a dialog other than `below` and nothing is busy.
        J_WAIT((dialog = client.openDialog()) && dialog != below && !anyBusyIndicator(),
               QStringLiteral("the dialog did not open"));
        if (field == u"Notes file") {
            // The editor's second tab: a tab strip's tabs are no widgets of their own.
            auto* tabs = dialog->findChild<QTabBar*>();
            QVERIFY(tabs);
            click(tabs, tabs->tabRect(1).center());
            J_WAIT_SHOWN("Notes file");
            J_CLICK("Notes file");
            // The line goes after the notes, where the person moves to.
            J_KEY(Qt::Key_End, Qt::ControlModifier);
        } else if (!field.isEmpty()) {
            J_CLICK(field);
        }
        // A QPointer turns null if the field is destroyed. textOf then gives an empty string, and
        // the later comparisons fail instead of reading a dead widget.
        QPointer<QWidget> into = focused();
        QVERIFY2(into && dialog->isAncestorOf(into),
                 qPrintable(QStringLiteral("the keyboard is on %1, not in the dialog").arg(describe(into))));
        const QString before = textOf(into);
        // Puts the typing on a line of its own: notes "abc" become "abc", a line break, then
        // "typed here", which still starts with the old text as the check below asks.
        if (field == u"Notes file")
            J_KEY(Qt::Key_Return);
        Journey::type(QStringLiteral("typed here"));
        const QString typed = textOf(into);
        // Both ends are checked: the old text must still be in front and the new words last.
        // Typing that replaced a selection or went in at the start would fail.
        QVERIFY2(typed.endsWith(QStringLiteral("typed here")) && typed.startsWith(before),
                 qPrintable(QStringLiteral("typing opened on \"%1\" made \"%2\"").arg(before, typed)));

        key(Qt::Key_Escape);
        // That the dialog stays cannot be waited for, as it is true from the start. Pending events
        // are handled first, so that a close set off by the key shows before the check.
        QCoreApplication::processEvents();
        // A closed dialog may be deleted, finished but not yet deleted, or merely hidden, so the
        // three are tested, the pointer first.
        QVERIFY2(dialog && !dialog->isFinished() && dialog->isVisible(), "Escape threw the typing away");
        J_WAIT(client.message() == TypedText::keptNotice(),
               QStringLiteral("Escape kept the text without a word (the message is \"%1\")").arg(client.message()));
        click(client.window(), QPoint(6, client.window()->height() - 6));
        QCoreApplication::processEvents();
        QVERIFY2(dialog && !dialog->isFinished() && dialog->isVisible(), "a click beside threw the typing away");
        QCOMPARE(textOf(into), typed);
        // The keyboard must still be in the same field, so that the person can go on typing after
        // either attempt to leave.
        QCOMPARE(focused(), into.data());

        J_CLICK(leave);
        // Either sign will do, because the dialog may already be deleted by the time the wait
        // looks at it.
        J_WAIT(!dialog || dialog->isFinished(), QStringLiteral("\"%1\" did not close the dialog").arg(leave));
    }

private:
    // Knows the two kinds of field the rows type into. Any other widget gives an empty string,
    // which fails the "typed here" check, so a row with a new kind of editor needs a case here.
    static QString textOf(QWidget* w)
    {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return line->text();
        if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            return text->toPlainText();
        return {};
    }

    bool InWindowDialogOpen() const { return client.openDialog() != nullptr; }

    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to.
    DevServer server;
    Client client;
};

LUMAQ_TEST(DialogJourneys)
#include "tst_dialog_journeys.moc"
