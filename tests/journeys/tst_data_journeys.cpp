/*
 * Drives the settings dialog against a local test server and compares what the rows and dialogs
 * show with the client's state and the server's request log. The test functions share one
 * signed-in client and one log that nothing here empties, so init closes whatever the one before
 * left open. Each test opens the settings with Ctrl+, itself and closes them with Escape. Controls
 * further down a section go through reach before the click, and a refusal is set up with failNext
 * before the click that sends the request.
 */
#include "journey_client.h"
#include "test_registry.h"

#include "api/timings.h"
#include "state/app_state.h"
#include "state/pref_keys.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/settings_blocks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

using namespace Journey;

// The data, plugins and figures sections as a person uses them: the settings opened from the
// chat with Ctrl+,, each section reached by its row, a choice saved and a refused one seen, the
// dialogs opened and cancelled (nothing sent), the figures and the period chart looked at; every
// step through real input on the real window.
class DataJourneys : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of the test functions, and skips them if a check here fails.
    // The client is started on the running server, so the server comes first.
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void init() { J_DO(client.closeEverything()); }

    void dataControlsSaveAChoiceAndCancelTheirDialogs()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_CLICK("Data controls");
        J_WAIT_SHOWN("Model improvement");

        // Saved: the row reads "Off" once the server took it.
        J_CLICK("Model improvement");
        J_WAIT_SHOWN("Off");
        J_CLICK("Off");
        // Two waits, because the state and the label are separate results: first the stored
        // preference has to be false, then the row has to show it.
        J_WAIT(!client.state().prefValue(Prefs::improveModel), QStringLiteral("the choice was not saved"));
        J_WAIT(linkText("Model improvement") == QStringLiteral("Off"), QStringLiteral("the row does not show \"Off\""));

        // Refused: the row stays "Off" and the reason is told.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                        QStringLiteral(R"({"detail":"choices are frozen"})"));
        // The refusal is already set up here, so the PATCH that choosing "On" sends is the one
        // that gets the 500.
        J_CLICK("Model improvement");
        J_WAIT_SHOWN("On");
        J_CLICK("On");
        J_WAIT(client.message().contains(QStringLiteral("choices are frozen")),
               QStringLiteral("the refusal was not told; the message is \"%1\"").arg(client.message()));
        // Compared without waiting: once the refusal is told, the row must already read "Off", not
        // the "On" that was just chosen.
        QCOMPARE(linkText("Model improvement"), QStringLiteral("Off"));
        // The same choice again, this time with no refusal set up. It has to go through, which
        // shows that the refused attempt did not leave the row stuck.
        J_CLICK("Model improvement");
        J_WAIT_SHOWN("On");
        J_CLICK("On");
        J_WAIT(linkText("Model improvement") == QStringLiteral("On"), QStringLiteral("the row does not show \"On\""));

        // The location off and on again: where this computer gives no position, the desktop's words
        // say so (that it has no location service at all, where it has none).
        J_DO(reach("Turn off location"));
        J_CLICK("Turn off location");
        J_WAIT_SHOWN("Turn on location");
        // A copy by value, so that the timings can be put back after the location step.
        const Timings before = Timings::current();
        Timings::current().positionTimeoutMs = 2'000;
        J_CLICK("Turn on location");
        // What comes of this depends on the computer running the test, so three endings pass: the
        // button turns back to "Turn off location", or the message starts with one of two
        // explanations.
        J_WAIT(find(QStringLiteral("Turn off location")) ||
                   client.message().startsWith(QStringLiteral("Your computer did not share its location.")) ||
                   client.message().startsWith(QStringLiteral("This computer has no location service")),
               QStringLiteral("turning the location on ended in \"%1\"").arg(client.message()));
        // Timings::current() gives access to shared settings, so without this the shortened
        // timeout would stay in force for the tests that follow.
        Timings::current() = before;

        // Delete all, cancelled: nothing is sent.
        J_DO(reach("Delete all"));
        J_CLICK("Delete all");
        J_WAIT_SHOWN("Cancel");
        J_CLICK("Cancel");
        J_WAIT_GONE("Cancel");
        // Checked after the dialog has gone, so that the click on "Cancel" has had its effect. The
        // log goes back to the start of the run, so no earlier step may have sent this request
        // either.
        QVERIFY(!sent("POST", "/api/threads/delete-all"));

        // The lists open and close.
        J_DO(reach("Manage archived chats"));
        J_CLICK("Manage archived chats");
        J_WAIT(find(QStringLiteral("Done")), QStringLiteral("the archived chats did not open"));
        J_CLICK("Done");
        J_WAIT_GONE("Done");
        J_DO(reach("Marketing privacy"));
        J_CLICK("Marketing privacy");
        J_WAIT_SHOWN("Product news by email");
        J_CLICK("Done");
        J_WAIT_GONE("Product news by email");
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

    void pluginsKeepARefusedTokenAndCancelTheServerDialog()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_CLICK("Plugins");
        J_WAIT_SHOWN("Permission mode");

        // A refused token stays in its masked field with the reason; Cancel sends nothing more.
        J_DO(reach("Connect Zapier"));
        J_CLICK("Connect Zapier");
        J_WAIT_SHOWN("Connection token");
        J_TYPE("Connection token", "zap-journey");
        // Set up before "Connect" is pressed. The detail is the text the form has to show word for
        // word.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/me/zapier"), 422,
                        QStringLiteral(R"({"detail":"that token has expired"})"));
        J_CLICK("Connect");
        // The tests run from left to right, each guarding the next: a dialog is open, it holds a
        // form, and the form's error is the server's detail. If the dialog closed on the refusal,
        // the wait fails with its message and no null pointer is followed.
        J_WAIT(client.openDialog() && client.openDialog()->findChild<FormDialog*>() &&
                   client.openDialog()->findChild<FormDialog*>()->error() == QStringLiteral("that token has expired"),
               QStringLiteral("the refusal is not shown in the dialog"));
        // QLineEdit::text() returns what was typed even when the field masks it on screen, so the
        // token can be compared directly.
        QCOMPARE(qobject_cast<QLineEdit*>(find(QStringLiteral("Connection token")))->text(),
                 QStringLiteral("zap-journey"));
        J_CLICK("Cancel");
        J_WAIT_GONE("Connection token");

        J_DO(reach("Add MCP server"));
        J_CLICK("Add MCP server");
        J_WAIT_SHOWN("Streamable HTTP URL");
        J_TYPE("Streamable HTTP URL", "https://crm.example/mcp");
        J_CLICK("Cancel");
        J_WAIT_GONE("Streamable HTTP URL");
        QVERIFY(!sent("POST", "/api/me/mcp"));

        // The mode picker: a choice saved.
        J_DO(reach("Permission mode"));
        J_CLICK("Permission mode");
        J_WAIT_SHOWN("Always ask");
        J_CLICK("Always ask");
        // The row's own label is read, since the words "Always ask" alone could also be found in
        // the picker's list.
        J_WAIT(linkText("Permission mode") == QStringLiteral("Always ask"), QStringLiteral("the mode was not saved"));
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

    void theFiguresLoadAndThePeriodSwitches()
    {
        J_KEY(Qt::Key_Comma, Qt::ControlModifier);
        J_WAIT_SHOWN("Search settings");
        J_CLICK("Usage");
        J_WAIT(find(QStringLiteral("Turns left today")), QStringLiteral("the usage did not load"));

        J_CLICK("Storage");
        J_WAIT_SHOWN("Files");
        J_CLICK("Files");
        J_WAIT_SHOWN("Budget 2026.xlsx");
        J_CLICK("Done");
        J_WAIT_GONE("Budget 2026.xlsx");

        J_CLICK("Analytics");
        J_WAIT_SHOWN("Period");
        J_WAIT(find(QStringLiteral("Turns per day")), QStringLiteral("the chart did not show"));
        auto* period = qobject_cast<SegmentedControl*>(find(QStringLiteral("Period")));
        QVERIFY(period);
        // The segments are painted parts of one control and have no names to click by, so the
        // click goes to the middle of a segment's rectangle. Segments count from 0: index 1 is the
        // second, whose value is 30.
        click(period, period->segmentRect(1).center());
        // The control is looked up again at each check and not read through `period`, so the wait
        // still holds if the section builds a new one for the new period.
        J_WAIT(qobject_cast<SegmentedControl*>(find(QStringLiteral("Period"))) &&
                   qobject_cast<SegmentedControl*>(find(QStringLiteral("Period")))->value() == 30,
               QStringLiteral("the period did not switch"));
        // Needs sentTarget, because the number of days stands in the query and sent compares the
        // path.
        J_WAIT(sentTarget("/api/me/analytics?days=30"), QStringLiteral("the 30 days were not asked for"));
        J_KEY(Qt::Key_Escape);
        J_WAIT(!client.openDialog(), QStringLiteral("Escape did not close the settings"));
    }

private:
    // Wheels the section until the control is where a person can press it.
    static void reach(const char* name)
    {
        // The name must already be found before any wheeling; a missing control fails here under
        // its own name. The QVERIFY2 returns from reach alone, which is why callers wrap it in
        // J_DO.
        QWidget* target = find(QString::fromUtf8(name));
        QVERIFY2(target, name);
        QScrollArea* area = nullptr;
        for (QWidget* w = target; w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
        // An empty answer from whyNotReachable ends the loop. The wheel turns one way only, so a
        // test has to visit the controls in the order they stand in the section. After 40 turns,
        // or with no scroll area around the control, reach returns without failing and leaves it
        // to the next click to tell.
        for (int i = 0; area && i < 40 && !whyNotReachable(find(QString::fromUtf8(name))).isEmpty(); ++i)
            wheel(area->viewport(), -3);
    }
    static QString linkText(const char* name)
    {
        // Reads the first label inside the named control, such as "Off" in the "Model improvement"
        // row. A missing control or label gives an empty string, so a wait on the text goes on
        // until the row is there.
        QWidget* link = find(QString::fromUtf8(name));
        const auto labels = link ? link->findChildren<QLabel*>() : QList<QLabel*>();
        return labels.isEmpty() ? QString() : labels.front()->text();
    }
    // True if any request since the server started has exactly this method and path. For a request
    // that must not happen that is the strict reading; to show that a step sent one again, it
    // would have to be counted.
    bool sent(const char* method, const char* path)
    {
        for (const auto& e : server.requestLog())
            if (e.as_object().at("method").as_string() == method && e.as_object().at("path").as_string() == path)
                return true;
        return false;
    }
    // Compares the whole target, query included, and takes any method.
    bool sentTarget(const char* target)
    {
        for (const auto& e : server.requestLog())
            if (e.as_object().at("target").as_string() == target)
                return true;
        return false;
    }

    // Declared before the client, so it is destroyed after it and outlives the client that talks
    // to it.
    DevServer server;
    Client client;
};

LUMAQ_TEST(DataJourneys)
#include "tst_data_journeys.moc"
