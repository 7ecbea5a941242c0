/*
 * Drives the plugins section with simulated clicks and key strokes, then checks the widgets, the
 * application state and the requests counted by the fixture's server. Replies arrive through the
 * event loop, so a result that depends on one is polled with the QTRY macros, and plain
 * comparisons follow once the awaited change is there. A refusal is queued with failNext before
 * the click that should meet it, and the same click is then repeated to show that the section
 * recovers. The tests share one fixture, which is made fresh before each of them, so none relies
 * on what another left behind.
 */
#include "account_fixture.h"
#include "test_registry.h"

#include "screens/activity/activity_screen.h"
#include "screens/integrations/integrations_screen.h"
#include "settings/plugins_section.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QLineEdit>

// The plugins section over the real back end: the permission mode picked (saved even when it
// is the current one, a refusal leaving the label), the pages it opens, the Zapier link made and
// undone (a blank token sends nothing, a refused one stays in the masked field), and the user's
// MCP servers listed, added (the token only when typed, never shown) and removed.
class PluginsSectionTest : public QObject {
    Q_OBJECT

    PluginsSection* open() { return f.openSection<PluginsSection>(QStringLiteral("plugins")); }
    // Finds a row by its exact title and skips hidden ones. isVisibleTo asks about visibility
    // relative to the given widget, so the window itself need not be on screen. Null means that no
    // such row is shown, which the removal test uses as its proof.
    static SettingsRow* row(QWidget* within, const QString& title)
    {
        for (auto* r : within->findChildren<SettingsRow*>())
            if (r->title() == title && r->isVisibleTo(within))
                return r;
        return nullptr;
    }
    // A row that is not there gives "<no row>" rather than a crash, so QTRY_COMPARE can keep
    // polling while the list is being rebuilt, and a failure prints something readable.
    static QString description(QWidget* within, const QString& title)
    {
        SettingsRow* r = row(within, title);
        return r ? r->findChild<ElidedLabel*>(QStringLiteral("settingsRowDescription"))->text()
                 : QStringLiteral("<no row>");
    }
    static QString modeShown(QWidget* section)
    {
        return SettingsFixture::control<ValueLink>(section, QStringLiteral("Permission mode"))->text();
    }
    // QVERIFY2 returns from this helper only: a button that is not found marks the test as failed,
    // but the caller goes on to its next line. The click does not wait for a reply, so callers
    // poll for the effect themselves.
    void press(QWidget* within, const QString& name)
    {
        auto* b = SettingsFixture::control<QAbstractButton>(within, name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Goes through the picker as a user would: opens it, clicks the row with the title and waits
    // for the dialog to close. On return only the closing is certain. The PATCH may still be under
    // way, so callers have to poll for its outcome.
    void pickMode(QWidget* section, const QString& title)
    {
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Permission mode")),
                          Qt::LeftButton);
        // The dialog is tested first so that the search for the row does not start from a null
        // pointer while the picker is still opening.
        QTRY_VERIFY(f.dialog() && SettingsFixture::control<ClickableRow>(f.dialog(), title));
        QTest::mouseClick(SettingsFixture::control<ClickableRow>(f.dialog(), title), Qt::LeftButton);
        QTRY_VERIFY(f.onlySettings());
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Runs before each test function. If the fixture cannot be made fresh, Qt Test skips that
    // function instead of running it on old state.
    void init()
    {
        QVERIFY(f.fresh());
        Timings::current().toastMs = 60;
    }
    // Timings::current() is shared state, so the shortened toast time has to be undone after each
    // test, or it would carry over to whatever runs next in the same process.
    void cleanup() { Timings::current() = timings.saved; }
    void cleanupTestCase() { f.restore(); }

    // Needs no window, since both functions under test are static. The name and the address are
    // trimmed, and a token that is blank after trimming leaves its key out of the body altogether.
    void theMcpBodyCarriesATokenOnlyWhenTyped()
    {
        QCOMPARE(PluginsSection::mcpBody(QStringLiteral(" CRM "), QStringLiteral(" https://crm.example/mcp "),
                                         QStringLiteral("  ")),
                 (boost::json::object{{"name", "CRM"}, {"url", "https://crm.example/mcp"}}));
        // An empty name is still sent as "", unlike an empty token, and " t " is trimmed to "t".
        // Comparing parsed objects makes the order of the keys irrelevant.
        QCOMPARE(PluginsSection::mcpBody(QString(), QStringLiteral("x"), QStringLiteral(" t ")),
                 boost::json::parse(R"({"name":"","url":"x","token":"t"})").as_object());
        const std::vector<boost::json::object> modes{boost::json::parse(R"({"id":"a","title":"A"})").as_object()};
        QCOMPARE(PluginsSection::modeTitle(modes, QStringLiteral("a")), QStringLiteral("A"));
        // The list holds only the id "a", so "b" finds no match and gets the title of the default
        // mode instead of an empty label.
        QCOMPARE(PluginsSection::modeTitle(modes, QStringLiteral("b")), QStringLiteral("Allow low-risk actions"));
    }

    void theModeIsPickedAndSavedEvenWhenUnchanged()
    {
        auto* section = open();
        QVERIFY(section);
        QCOMPARE(modeShown(section), QStringLiteral("Allow low-risk actions"));  // absent: the default's title
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Permission mode")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.dialog() &&
                    SettingsFixture::control<ClickableRow>(f.dialog(), QStringLiteral("Allow low-risk actions")));
        // The picker marks the default as selected although the settings hold no mode, so it
        // agrees with the label on the page.
        QVERIFY(
            SettingsFixture::control<ClickableRow>(f.dialog(), QStringLiteral("Allow low-risk actions"))->isSelected());
        QVERIFY(!SettingsFixture::control<ClickableRow>(f.dialog(), QStringLiteral("Always ask"))->isSelected());
        f.top()->reject();
        QTRY_VERIFY(f.onlySettings());

        // Later counts are compared with this number, not with zero.
        const int before = f.count("PATCH", "/api/settings");  // the place set before signing in
        pickMode(section, QStringLiteral("Allow low-risk actions"));
        QTRY_COMPARE(f.count("PATCH", "/api/settings"), before + 1);
        // The body carries only the changed field, nested under its group, and not the whole
        // settings object.
        QCOMPARE(f.bodies("PATCH", "/api/settings").last(),
                 boost::json::parse(R"({"plugins":{"permission_mode":"allow_low_risk"}})").as_object());

        // Queued before the pick, because the request leaves as soon as a row is chosen. It is
        // used up by that one PATCH, so the same pick succeeds further down.
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                          QStringLiteral(R"({"detail":"modes are fixed"})"));
        pickMode(section, QStringLiteral("Always ask"));
        // The reason given in the reply's "detail" goes to the application banner. value_or turns
        // an unset banner into an empty string, so polling can start before it is set.
        QTRY_COMPARE(f.w.state().banner.value_or(QString()), QStringLiteral("modes are fixed"));
        // Read once the banner is up, when the refusal has been handled: the label must still name
        // the mode that was in force before.
        QCOMPARE(modeShown(section), QStringLiteral("Allow low-risk actions"));

        pickMode(section, QStringLiteral("Always ask"));
        QTRY_COMPARE(modeShown(section), QStringLiteral("Always ask"));

        // Without modes in the catalogue: the default label and a picker with its title alone.
        f.setSettings("{}", R"({"permission_modes":null})");
        // "Always ask" was saved just before, but the settings are now empty and the list of modes
        // is null, so the label goes back to the default title.
        QTRY_COMPARE(modeShown(section), QStringLiteral("Allow low-risk actions"));
        // pickMode is no use here, as it waits for a row and this picker has none.
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Permission mode")),
                          Qt::LeftButton);
        // The settings window can itself be what f.dialog() returns, so a non-null result is not
        // enough. The picker is open only when the dialog found is something else.
        QTRY_VERIFY(f.dialog() && !qobject_cast<SettingsWindow*>(f.dialog()));
        QVERIFY(f.dialog()->findChildren<ClickableRow*>().isEmpty());
    }

    // Each page is closed again before the next row is clicked, because the checks look at the
    // topmost dialog and would otherwise find the earlier page.
    void theRowsOpenTheirPagesAboveTheSettings()
    {
        auto* section = open();
        QVERIFY(section);
        QCOMPARE(description(section, QStringLiteral("Plugin Management")), QStringLiteral("No apps connected yet"));
        QTest::mouseClick(row(section, QStringLiteral("Standing permissions")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ActivityScreen*>(f.dialog()));
        auto* activity = qobject_cast<ActivityScreen*>(f.dialog());
        QVERIFY(activity);
        QCOMPARE(activity->currentTab(), 1);
        f.top()->reject();
        QTRY_VERIFY(f.onlySettings());
        QTest::mouseClick(row(section, QStringLiteral("Browse plugins")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<IntegrationsScreen*>(f.dialog()));
        // This row and "Plugin Management" lead to the same screen and differ only in the tab it
        // starts on: "all" here, "connected" there.
        QCOMPARE(qobject_cast<IntegrationsScreen*>(f.dialog())->tab(), QStringLiteral("all"));
        f.top()->reject();
        QTRY_VERIFY(f.onlySettings());
        QTest::mouseClick(row(section, QStringLiteral("Plugin Management")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<IntegrationsScreen*>(f.dialog()));
        QCOMPARE(qobject_cast<IntegrationsScreen*>(f.dialog())->tab(), QStringLiteral("connected"));

        // The count sums the connected connectors of every category, one listed twice counting twice.
        auto& categories = f.w.state().categories;
        // Guards the two indexes used below.
        QVERIFY(categories.size() >= 2);
        categories[0].connectors.at(0).connected = true;
        // The copy is taken after the flag was set, so it is connected too. One from the first
        // category plus its copy in the second gives 2, which also relies on no other connector
        // being connected.
        categories[1].connectors.push_back(categories[0].connectors.at(0));
        QCOMPARE(PluginsSection::connectedCount(f.w.state()), 2);
    }

    // Walks the link through its states: blank token, refused token, accepted token, refused
    // removal, removal. The description of the row and the name of its button show which state the
    // section is in.
    void zapierIsLinkedAndUnlinked()
    {
        auto* section = open();
        QVERIFY(section);
        QCOMPARE(description(section, QStringLiteral("Zapier")),
                 QStringLiteral("Paste a connection token from mcp.zapier.com"));
        press(section, QStringLiteral("Connect Zapier"));
        QTRY_VERIFY(f.field(QStringLiteral("Connection token")));
        // Valid only while this dialog is open. Each reopened dialog has a new field, which is why
        // the later steps look it up again.
        QLineEdit* token = f.field(QStringLiteral("Connection token"));
        QCOMPARE(token->echoMode(), QLineEdit::Password);

        // Blanks send nothing.
        QTest::keyClicks(token, QStringLiteral("   "));
        press(f.dialog(), QStringLiteral("Connect"));
        QTRY_VERIFY(f.onlySettings());
        // Checked after the dialog has closed, since a count of zero taken earlier would prove
        // little.
        QCOMPARE(f.count("POST", "/api/me/zapier"), 0);

        // Refused: the dialog stays with the token and says why; the token never reaches the log.
        press(section, QStringLiteral("Connect Zapier"));
        QTRY_VERIFY(f.field(QStringLiteral("Connection token")));
        QTest::keyClicks(f.field(QStringLiteral("Connection token")), QStringLiteral(" zap-secret-1 "));
        f.server.failNext(QStringLiteral("POST"), QStringLiteral("/api/me/zapier"), 422,
                          QStringLiteral(R"({"detail":"that token has expired"})"));
        press(f.dialog(), QStringLiteral("Connect"));
        QTRY_COMPARE(qobject_cast<FormDialog*>(f.dialog())->error(), QStringLiteral("that token has expired"));
        // The field keeps the blanks as typed: any trimming is done on what is sent, not on what
        // the user sees.
        QCOMPARE(f.field(QStringLiteral("Connection token"))->text(), QStringLiteral(" zap-secret-1 "));
        // Nothing is typed again. The queued refusal is spent, so the kept token is accepted on
        // this second try.
        press(f.dialog(), QStringLiteral("Connect"));
        QTRY_VERIFY(f.onlySettings());
        QTRY_COMPARE(description(section, QStringLiteral("Zapier")),
                     QStringLiteral("Connected: your Zaps are available as tools"));
        // Searches the whole log as text for a piece of the token, so it would be found in any
        // field, trimmed or not.
        QVERIFY(!QString::fromStdString(boost::json::serialize(f.server.requestLog()))
                     .contains(QStringLiteral("zap-secret")));

        // Disconnect: refused is told and changes nothing; then done.
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/zapier"), 500,
                          QStringLiteral(R"({"detail":"zapier is away"})"));
        // Taken before the click, so that an unchanged count after the toast shows that the
        // refused removal did not load the account again.
        const int meLoads = f.count("GET", "/api/me");
        press(section, QStringLiteral("Disconnect Zapier"));
        QTRY_COMPARE(f.toastText(), QStringLiteral("zapier is away"));
        QCOMPARE(f.count("GET", "/api/me"), meLoads);
        press(section, QStringLiteral("Disconnect Zapier"));
        // The button changes its name with the state, so finding "Connect Zapier" proves that the
        // section now counts as unlinked.
        QTRY_VERIFY(SettingsFixture::control<QAbstractButton>(section, QStringLiteral("Connect Zapier")));
    }

    void mcpServersAreAddedListedAndRemoved()
    {
        auto* section = open();
        QVERIFY(section);
        // The list is also empty before the first reply, so the check below means something only
        // once loading has ended.
        QTRY_VERIFY(section->isLoaded());
        QVERIFY(section->servers().empty());

        // Without a token the body has name and address only; the back end judges the address.
        press(section, QStringLiteral("Add MCP server"));
        QTRY_VERIFY(f.field(QStringLiteral("Streamable HTTP URL")));
        QCOMPARE(f.field(QStringLiteral("Name"))->placeholderText(), QStringLiteral("My CRM"));
        QCOMPARE(f.field(QStringLiteral("Bearer token (optional)"))->echoMode(), QLineEdit::Password);
        QTest::keyClicks(f.field(QStringLiteral("Name")), QStringLiteral(" CRM "));
        // The form lets this address through. It is the back end that turns it down, and its
        // answer has to appear in the form.
        QTest::keyClicks(f.field(QStringLiteral("Streamable HTTP URL")), QStringLiteral("ftp://crm.example/mcp"));
        press(f.dialog(), QStringLiteral("Add"));
        QTRY_VERIFY(!qobject_cast<FormDialog*>(f.dialog())->error().isEmpty());  // refused, still open
        QLineEdit* url = f.field(QStringLiteral("Streamable HTTP URL"));
        // Only the address is replaced. The name typed before the refusal is still in its field
        // and goes out with the second try.
        url->clear();
        QTest::keyClicks(url, QStringLiteral(" https://crm.example/mcp "));
        press(f.dialog(), QStringLiteral("Add"));
        QTRY_VERIFY(f.onlySettings());
        QTRY_COMPARE(section->servers().size(), size_t(1));
        for (const auto& body : f.bodies("POST", "/api/me/mcp"))
            QVERIFY(body.empty());  // the back end never logs these bodies
        // The row is found under "CRM" although " CRM " was typed, so the name was trimmed on its
        // way.
        QTRY_COMPARE(description(section, QStringLiteral("CRM")), QStringLiteral("https://crm.example/mcp"));

        // Unnamed, with a token: titled by its id, " · bearer token", the token never shown.
        press(section, QStringLiteral("Add MCP server"));
        QTRY_VERIFY(f.field(QStringLiteral("Streamable HTTP URL")));
        QTest::keyClicks(f.field(QStringLiteral("Streamable HTTP URL")), QStringLiteral("https://tools.example/mcp"));
        QTest::keyClicks(f.field(QStringLiteral("Bearer token (optional)")), QStringLiteral("tok-123"));
        press(f.dialog(), QStringLiteral("Add"));
        QTRY_COMPARE(section->servers().size(), size_t(2));
        // The id is made by the back end, so it is read from the list, where the newest server
        // stands last.
        const QString id = SettingsValues::text(section->servers().back(), "id");
        QTRY_COMPARE(description(section, id), QStringLiteral("https://tools.example/mcp \u00b7 bearer token"));
        QVERIFY(
            !QString::fromStdString(boost::json::serialize(f.server.requestLog())).contains(QStringLiteral("tok-123")));

        // Removed; a refused removal is told and reloads nothing.
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/mcp/") + id, 500,
                          QStringLiteral(R"({"detail":"server is pinned"})"));
        const int loads = f.count("GET", "/api/me/mcp");
        // The button is named after the title of the row, which for an unnamed server is its id.
        press(section, QStringLiteral("Remove ") + id);
        QTRY_COMPARE(f.toastText(), QStringLiteral("server is pinned"));
        QCOMPARE(f.count("GET", "/api/me/mcp"), loads);
        press(section, QStringLiteral("Remove ") + id);
        QTRY_COMPARE(section->servers().size(), size_t(1));
        // The row may go slightly later than the entry in the list, hence a second wait.
        QTRY_VERIFY(!row(section, id));
    }

    // isLoaded turns true after a failed request as well: it says that the wait is over, not that
    // a list arrived.
    void aFailedListLoadHidesLoading()
    {
        // Has to be queued before the section opens, because opening it sends the request.
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/mcp"), 500);
        auto* section = open();
        QVERIFY(section);
        QTRY_VERIFY(section->isLoaded());
        // Any visible EmptyBox in the section counts as the loading notice. Hidden ones are passed
        // over, so the box may be hidden or deleted.
        const auto loadingShown = [section] {
            for (EmptyBox* box : section->findChildren<EmptyBox*>())
                if (box->isVisibleTo(section))
                    return true;
            return false;
        };
        QTRY_VERIFY(!loadingShown());
        // Adding a server stays possible even though the list could not be read.
        QVERIFY(SettingsFixture::control<QAbstractButton>(section, QStringLiteral("Add MCP server")));
    }

private:
    AccountFixture f;
    // Holds the timings that cleanup puts back after each test.
    TimingsScope timings;
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below, after the definition.
LUMAQ_TEST(PluginsSectionTest)
#include "tst_plugins_section.moc"
