#include "atspi_listener.h"
#include "journey_client.h"
#include "test_registry.h"

#include "api/timings.h"
#include "screens/dashboard/dashboard_screen.h"
#include "services/fakes.h"
#include "state/app_state.h"
#include "widgets/topbar/pickers.h"

#include <QHash>
#include <QLabel>

using namespace Journey;

namespace {

// Presses Tab (Shift+Tab when `backward`) until the control named `name` has the keyboard.
void tabTo(const QString& name, bool backward = false)
{
    for (int press = 0; press < 300 && focusedName() != name; ++press)
        key(Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY2(focusedName() == name, qPrintable(QStringLiteral("Tab never reached \"%1\" (the keyboard is on %2)")
                                                   .arg(name, describe(focused()))));
}

// What the reader heard of the focus, for a failure.
QString focusHeard(const AtSpiListener& reader)
{
    return reader.heard(QStringLiteral("object:state-changed:focused"));
}

}  // namespace

// What a screen reader reaches and how it reads it, heard on the accessibility bus with the
// keyboard alone: the links of the sign-in page and of an answer are Tab stops read as links and
// opened with Enter; the sign-in countdown keeps its name while it counts; every popup menu is
// named by what opened it, and the dashboards menu reads each dashboard's headline; a page is
// named by its plain title, once; a task's answer field says what it answers.
class ReachJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The countdown to "Resend code" ticks fast, so a test hears several ticks at once.
        Timings::current().codeResendTickMs = 150;
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        // One listener for the whole class, heard from the sign-in page on.
        ATSPI_LISTEN(reader);
    }

    // "Terms" and "Privacy Policy" under "Continue": each a Tab stop, both ways, that reaches the
    // bus as a link named by its words; Enter opens it through the link opener.
    void theLegalLinksAreLinks()
    {
        J_WAIT_SHOWN("Email address");
        J_WAIT(focusedName() == u"Email address", QStringLiteral("the page starts on %1").arg(describe(focused())));
        reader.clear();
        for (const QString& link : {QStringLiteral("Terms"), QStringLiteral("Privacy Policy")}) {
            J_DO(tabTo(link));
            QVERIFY2(reader.waitForFocus(link, kWaitMs), qPrintable(focusHeard(reader)));
            QCOMPARE(reader.focused().role, QStringLiteral("link"));
        }
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Terms"), kWaitMs), qPrintable(focusHeard(reader)));
        J_DO(enterOpens(QUrl(QStringLiteral("https://orivel.ai/terms"))));
    }

    // While the code step counts down to "Resend code", the countdown shows each second but its
    // name stays: a screen reader on it would otherwise read it again every second.
    void theCountdownKeepsItsName()
    {
        J_DO(tabTo(QStringLiteral("Email address"), true));
        type(server.demoIdentifier);
        reader.clear();
        key(Qt::Key_Return);
        J_WAIT_SHOWN("6-digit code");
        auto* count = client.window()->findChild<QLabel*>(QStringLiteral("resendCount"));
        QVERIFY(count);
        J_WAIT(count->isVisible(), QStringLiteral("no countdown shows"));
        const QString path = AtSpiListener::pathOf(count);
        const AtSpiObject first = reader.waitForObject(path);
        QVERIFY2(first.read, qPrintable(path));
        reader.clear();  // from its first reading on
        // Two ticks shown; a reading after them comes after all they raised.
        const QString shown = count->text();
        J_WAIT(count->text() != shown, QStringLiteral("the countdown stays at \"%1\"").arg(shown));
        const QString next = count->text();
        J_WAIT(count->text() != next, QStringLiteral("the countdown stays at \"%1\"").arg(next));
        reader.waitForObject(path);
        const AtSpiObject now = reader.waitForObject(path);
        int renamed = 0;
        for (const AtSpiEvent& e : reader.events(QStringLiteral("object:property-change:accessible-name")))
            renamed += e.path == path ? 1 : 0;
        const QString heard = reader.heard(QStringLiteral("object:property-change"));
        // Signed in before it is judged: the tests after it need it.
        J_DO(client.enterCode(server));
        QVERIFY2(renamed == 0, qPrintable(QStringLiteral("the countdown was renamed %1 times: %2").arg(renamed).arg(heard)));
        QCOMPARE(now.name, first.name);
        QVERIFY2(now.name.startsWith(QStringLiteral("Resend code")), qPrintable(now.toString()));
    }

    // A menu opened with the keys reads, on the bus, as a menu named by what opened it; its
    // entries as menu items.
    void aMenuIsNamedByItsOpener_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("the model picker") << QStringLiteral("Model");
        QTest::newRow("the reply language picker") << QStringLiteral("Reply language");
    }
    void aMenuIsNamedByItsOpener()
    {
        QFETCH(QString, opener);
        J_DO(client.closeEverything());
        J_DO(tabTo(opener));
        reader.clear();
        key(Qt::Key_Space);
        J_WAIT(openMenu(), QStringLiteral("Space on \"%1\" opened no menu").arg(opener));
        const std::optional<AtSpiEvent> entry = reader.waitFor(
            [](const AtSpiEvent& e) {
                return e.kind == u"object:state-changed:focused" && e.detail1 == 1 && e.source.role == u"menu item";
            },
            kWaitMs);
        QVERIFY2(entry, qPrintable(focusHeard(reader)));
        const std::vector<AtSpiObject> around = reader.waitForAncestors(entry->path, 1);
        QVERIFY(!around.empty());
        QCOMPARE(around.front().role, QStringLiteral("popup menu"));
        QCOMPARE(around.front().name, opener);
        key(Qt::Key_Escape);
        J_WAIT(!openMenu(), QStringLiteral("Escape left the menu open"));
    }

    // The dashboards menu reads each dashboard's headline after its title, as it shows it under
    // the title; the dashboard opened from it is named by its title alone, once, while it loads.
    void theDashboardsReadWhatTheyShow()
    {
        J_DO(client.closeEverything());
        J_DO(tabTo(QStringLiteral("Dashboards")));
        reader.clear();
        key(Qt::Key_Space);
        J_WAIT(openMenu(), QStringLiteral("Space on \"Dashboards\" opened no menu"));
        QHash<QString, QString> headlines;
        for (const auto& d : client.state().dashboardsWithData()) {
            const DashboardsMenu::Row row = DashboardsMenu::rowOf(d);
            headlines.insert(row.title, row.headline);
        }
        // Down through the entries to "Shopping", each heard with its headline (judged once the
        // page is judged too).
        QStringList misread;
        QString last;
        for (int press = 0; press < 40 && last != u"Shopping"; ++press) {
            const std::optional<AtSpiEvent> entry = reader.waitFor(
                [&](const AtSpiEvent& e) {
                    return e.kind == u"object:state-changed:focused" && e.detail1 == 1 &&
                           e.source.role == u"menu item" && e.source.name != last;
                },
                kWaitMs);
            QVERIFY2(entry, qPrintable(focusHeard(reader)));
            QVERIFY2(headlines.contains(entry->source.name), qPrintable(entry->source.toString()));
            if (entry->source.description != headlines.value(entry->source.name))
                misread << entry->source.toString() + QStringLiteral(" described \"%1\"").arg(entry->source.description);
            if (last.isEmpty()) {
                const std::vector<AtSpiObject> around = reader.waitForAncestors(entry->path, 1);
                QVERIFY(!around.empty());
                if (around.front().name != u"Dashboards")
                    misread << QStringLiteral("the menu: ") + around.front().toString();
            }
            last = entry->source.name;
            if (last != u"Shopping") {
                reader.clear();
                key(Qt::Key_Down);
            }
        }
        QCOMPARE(last, QStringLiteral("Shopping"));
        reader.clear();
        key(Qt::Key_Return);
        J_WAIT_SHOWN("Rewrite the overview now");
        auto* page = client.window()->findChild<DashboardScreen*>();
        QVERIFY(page);
        const QString path = AtSpiListener::pathOf(page);
        // Read by its title alone, not with the emoji shown before it.
        const bool titled = QTest::qWaitFor([&] { return reader.waitForObject(path).name == u"Shopping"; }, kWaitMs);
        const QString pageRead = reader.waitForObject(path).toString();
        // The name it loads with ("Dashboard"), then its title.
        int renamed = 0;
        for (const AtSpiEvent& e : reader.events(QStringLiteral("object:property-change:accessible-name")))
            renamed += e.path == path ? 1 : 0;
        J_DO(backToChat());
        QVERIFY2(titled, qPrintable(pageRead));
        QVERIFY2(renamed <= 2, qPrintable(QStringLiteral("the page was named %1 times").arg(renamed)));
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(u'\n')));
    }

    // The answer field of a task that waits for one says what it answers: the question over it.
    void aTaskAnswerSaysItsQuestion()
    {
        J_DO(client.closeEverything());
        J_DO(tabTo(QStringLiteral("Tasks & goals")));
        key(Qt::Key_Space);
        J_WAIT_SHOWN("Your answer");
        reader.clear();
        J_DO(tabTo(QStringLiteral("Your answer")));
        QVERIFY2(reader.waitForFocus(QStringLiteral("Your answer"), kWaitMs), qPrintable(focusHeard(reader)));
        const QString description = reader.focused().description;
        J_DO(backToChat());
        QCOMPARE(description, QStringLiteral("Which evening suits you?"));
    }

    // The showcase answer's link "guide" is a Tab stop between the reasoning's header and the
    // code's "Copy code", both ways, read as a link; Enter opens it through the link opener.
    void anAnswersLinkIsATabStop()
    {
        J_DO(client.closeEverything());
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
        reader.clear();
        J_DO(tabTo(QStringLiteral("guide"), true));
        QVERIFY2(reader.waitForFocus(QStringLiteral("guide"), kWaitMs), qPrintable(focusHeard(reader)));
        QCOMPARE(reader.focused().role, QStringLiteral("link"));
        // The reasoning's header before it, named by how long the thinking took.
        key(Qt::Key_Tab, Qt::ShiftModifier);
        const std::optional<AtSpiEvent> header = reader.waitFor(
            [](const AtSpiEvent& e) {
                return e.kind == u"object:state-changed:focused" && e.detail1 == 1 &&
                       e.source.name.startsWith(QStringLiteral("Thought for"));
            },
            kWaitMs);
        QVERIFY2(header, qPrintable(focusHeard(reader)));
        key(Qt::Key_Tab);
        QVERIFY2(reader.waitForFocus(QStringLiteral("guide"), kWaitMs), qPrintable(focusHeard(reader)));
        key(Qt::Key_Tab);
        QVERIFY2(reader.waitForFocus(QStringLiteral("Copy code"), kWaitMs), qPrintable(focusHeard(reader)));
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(reader.waitForFocus(QStringLiteral("guide"), kWaitMs), qPrintable(focusHeard(reader)));
        J_DO(enterOpens(QUrl(QStringLiteral("https://www.example.com/reading-guide"))));
    }

private:
    // Enter on the link the keyboard is on opens `address` through the link opener, once.
    void enterOpens(const QUrl& address)
    {
        const qsizetype opened = client.links()->opened.size();
        key(Qt::Key_Return);
        J_WAIT(client.links()->opened.size() == opened + 1,
               QStringLiteral("Enter on %1 opened nothing").arg(describe(focused())));
        QCOMPARE(client.links()->opened.last(), address);
    }

    DevServer server;
    Client client;
    AtSpiListener reader;
};

LUMAQ_DESKTOP_TEST(ReachJourneys)

#include "tst_reach_journeys.moc"
