/*
 * Runs Qt tests on the pieces behind the network page against one local back end, which is started
 * once and reset before each test run, data rows included. The first tests need no page: they feed
 * texts and JSON contacts to a function or a row widget and read the result back. The last two set
 * up the server's data or a failure first and then build a NetworkFixture and open the page,
 * because the page's first request must already meet that setup.
 */
#include "network_fixture.h"
#include "json_literal.h"
#include "test_registry.h"

#include "screens/network/person_row.h"
#include "widgets/common/avatar.h"
#include "widgets/common/chip.h"
#include "widgets/common/labels.h"

#include <QSignalSpy>

// What every part of the network page shares: the failure text of its actions, the row of one
// person, the way a prompt reaches the agent, and the overview the page loads.
class NetworkBasicsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // A prefix is "HTTP ", digits, a colon and a blank, at the very start. "HTTP 409: Already
    // linked" becomes "Already linked"; the rows that miss one of these parts come back unchanged.
    void errorTextDropsOneLeadingStatus_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("api failure") << "HTTP 409: Already linked" << "Already linked";
        QTest::newRow("only once") << "HTTP 500: HTTP 502: Bad gateway" << "HTTP 502: Bad gateway";
        QTest::newRow("not at the start") << "Upload: HTTP 413: Too big" << "Upload: HTTP 413: Too big";
        QTest::newRow("case matters") << "http 409: x" << "http 409: x";
        QTest::newRow("no digits") << "HTTP : x" << "HTTP : x";
        QTest::newRow("needs the blank") << "HTTP 409:x" << "HTTP 409:x";
        QTest::newRow("transport") << "Connection refused" << "Connection refused";
        // clang-format on
    }
    void errorTextDropsOneLeadingStatus()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        QCOMPARE(networkErrorText(failure), shown);
    }

    // Each contact goes in as JSON text and comes out as name, initial, second line, level and
    // unread mark. Title and company are joined by a dot, the place follows after a dash, and a
    // part that is absent or empty takes its separator with it: title "" with company "Wise" gives
    // just "Wise".
    void personRowLines_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("unread");
        // clang-format off
        QTest::newRow("whole") << R"({"name":"priya Raman","title":"CTO","company":"Cred","city":"Pune","country":"India",
                                     "seniority_label":"C-level","facts":{"they_wrote_last":true}})"
                               << "priya Raman" << "P" << "CTO · Cred — Pune, India" << "C-level" << true;
        // A missing name shows as "?", while an empty one stays empty; the initial is "?" in both
        // cases.
        QTest::newRow("no name") << R"({"title":"CTO"})" << "?" << "?" << "CTO" << "" << false;
        QTest::newRow("empty name") << R"({"name":""})" << "" << "?" << "" << "" << false;
        QTest::newRow("empty title, a company") << R"({"name":"A","title":"","company":"Wise"})" << "A" << "A"
                                                << "Wise" << "" << false;
        QTest::newRow("city alone") << R"({"name":"A","city":"Berlin"})" << "A" << "A" << "Berlin" << "" << false;
        QTest::newRow("wrote last false") << R"({"name":"A","facts":{"they_wrote_last":false}})" << "A" << "A" << ""
                                          << "" << false;
        // The mark needs facts to be an object holding they_wrote_last as true; a bare true in its
        // place must not raise it or break the row.
        QTest::newRow("facts not an object") << R"({"name":"A","facts":true})" << "A" << "A" << "" << "" << false;
        // clang-format on
    }
    void personRowLines()
    {
        QFETCH(QString, contact);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, line);
        QFETCH(QString, level);
        QFETCH(bool, unread);
        PersonRow row(jsonObject(contact.toUtf8().constData()));
        QCOMPARE(row.name(), name);
        QCOMPARE(row.avatar()->initial(), initial);
        QCOMPARE(row.secondLine(), line);
        QCOMPARE(row.level(), level);
        // The badge exists exactly when there is a level, so a contact without one gets no empty
        // chip.
        QCOMPARE(bool(row.findChild<Chip*>(QStringLiteral("personLevel"))), !level.isEmpty());
        if (auto* badge = row.findChild<Chip*>(QStringLiteral("personLevel")))
            QCOMPARE(badge->font().weight(), QFont::DemiBold);
        QCOMPARE(row.showsUnreadMark(), unread);
        QCOMPARE(bool(row.findChild<QWidget*>(QStringLiteral("personUnread"))), unread);
    }

    void personRowTakesClicksOnlyWithAnAction()
    {
        int clicks = 0;
        PersonRow plain(jsonObject(R"({"name":"A"})"));
        // The text given replaces the line built from the contact, so the title "CTO" does not
        // appear.
        PersonRow given(jsonObject(R"({"name":"B","title":"CTO"})"), QStringLiteral("Why now: they changed jobs"),
                        nullptr, [&] { ++clicks; });
        QVERIFY(!plain.isClickable());
        QCOMPARE(given.secondLine(), QStringLiteral("Why now: they changed jobs"));
        // mouseClick aims at the widget's centre, so the row gets a size and is shown first.
        given.resize(300, 60);
        given.show();
        QTest::mouseClick(&given, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    void personRowPhotoCoversTheInitial()
    {
        NetworkFixture f(server);  // the image loader may fetch from the loopback back end
        const std::string url = server.baseUrl().toStdString() + "/static/img/person-1.png";
        PersonRow row(boost::json::object{{"name", "A"}, {"picture_url", url}});
        QSignalSpy settled(row.avatar(), &Avatar::photoSettled);
        // wait() counts signals from its own start on. A photo that is already there has to be
        // tested first, or the test would wait the full ten seconds for a signal that has passed.
        QVERIFY(row.avatar()->hasPhoto() || settled.wait(10'000));
        QVERIFY(row.avatar()->hasPhoto());
        // A photo that cannot load leaves the initial.
        PersonRow broken(boost::json::object{{"name", "B"}, {"picture_url", "ftp://example.com/b.png"}});
        QVERIFY(!broken.avatar()->hasPhoto());
    }

    void askAgentClosesThePagesAndSendsInANewChat()
    {
        setNetwork(server, {{"sample", 3}});
        NetworkFixture f(server);
        f.open();
        QVERIFY(f.loaded());
        QSignalSpy closed(f.page.data(), &Page::closed);
        askAgentDefault(*f.state.state, f.page, QStringLiteral("Who should I meet in Pune?"));
        // Closing the page happens within the call, so it is checked at once; the prompt travels
        // over the network and is waited for.
        QCOMPARE(closed.count(), 1);
        QVERIFY(f.stack->pages().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return anyBodyMentions(server, QStringLiteral("Who should I meet in Pune?")); },
                                10'000));
        QVERIFY(!loggedRequests(server, "POST", "/api/threads").empty());
    }

    void overviewLoadsOrBecomesTheErrorObject()
    {
        {
            setNetwork(server, {{"sample", 5}, {"linked", true}});
            NetworkFixture f(server);
            f.open(NetworkScreen::Review);
            QVERIFY(f.loaded());
            QCOMPARE(f.page->currentTab(), int(NetworkScreen::Review));
            const auto& o = *f.page->overview();
            QCOMPARE(o.at("contacts").to_number<int>(), 5);
            QVERIFY(o.at("linkedin").at("linked").as_bool());
        }
        {
            server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/overview"), 503,
                            QStringLiteral(R"({"detail":"Down"})"));
            NetworkFixture f(server);
            f.open();
            QVERIFY(f.loaded());
            // loaded() holds after a failure too. The overview is then an object with the single
            // key "error", and its text keeps the status that networkErrorText would drop.
            QCOMPARE(f.page->overview()->size(), 1u);
            QCOMPARE(QString::fromUtf8(f.page->overview()->at("error").as_string().c_str()),
                     QStringLiteral("HTTP 503: Down"));
        }
    }

private:
    DevServer server;
};

LUMAQ_TEST(NetworkBasicsTest)
#include "tst_network_basics.moc"
