/*
 * Drives the Trips tab through real key presses and clicks against a development server, then
 * checks the request log, the widgets or the chat that results. Replies come either from the
 * server's sample network or from bodies queued for the next request. Opening the tab sends a
 * request by itself, so a test queues its first reply before opening the page and a second one
 * only after the first has been shown. The server is shared by the whole class and reset before
 * each test and data row.
 */
#include "network_page_fixture.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "widgets/common/spinner.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
// The query of each trips request in the back end's log, in order ("" for none).
QStringList tripQueries(DevServer& server)
{
    // Each matching request adds one entry, even without a query, so the list also counts
    // requests. A target of "/api/network/trips?destination=Pune" gives "destination=Pune"; with
    // no "?" the index is -1 and an empty string is added.
    QStringList out;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("path").as_string() != "/api/network/trips")
            continue;
        const QString target = QString::fromStdString(std::string(o.at("target").as_string()));
        const qsizetype mark = target.indexOf(u'?');
        out << (mark < 0 ? QString() : target.mid(mark + 1));
    }
    return out;
}

// Queues a chosen body through failNext with status 200, so the tab reads it as a successful
// reply. Call it before the request it is meant to answer.
void nextTrips(DevServer& server, const char* json)
{
    server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/trips"), 200, QString::fromUtf8(json));
}
}  // namespace

// The Trips tab: what it asks the back end, how it shows trips, and that a failure keeps what
// was shown.
class NetworkTripsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test runs this before every data row too. destinationQuery compares the whole request
    // log, so it depends on starting without earlier entries.
    void init() { server.reset(); }

    // The first request names no place; a submitted place goes trimmed; blanks name none.
    void destinationQuery()
    {
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::parse(R"({"sample":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        TripsTab* tab = f.trips();
        QVERIFY(tab);
        QSignalSpy ended(tab, &TripsTab::loadEnded);
        // One empty string means exactly one request, sent without a query. Waiting for the tab to
        // be idle next keeps the end of this load from satisfying the first wait on the spy.
        QTRY_COMPARE(tripQueries(server), QStringList{QString()});
        QTRY_VERIFY(!tab->isLoading());
        QTest::keyClicks(tab->destinationField(), QStringLiteral("  Pune "));
        QTest::keyClick(tab->destinationField(), Qt::Key_Return);
        QVERIFY(ended.wait(10'000));
        // Selects the old text so that the blanks replace "Pune"; without this they would be added
        // to it and the place would still be sent.
        QTest::keyClick(tab->destinationField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(tab->destinationField(), QStringLiteral("   "));
        QTest::keyClick(tab->destinationField(), Qt::Key_Return);
        QVERIFY(ended.wait(10'000));
        // The exact list also shows that typing sends nothing: three requests in all, one from
        // opening and one for each Return.
        QCOMPARE(tripQueries(server), (QStringList{QString(), QStringLiteral("destination=Pune"), QString()}));
    }

    // While a request runs, the small progress ring stands inside the field, at its end.
    void theRingStandsInsideTheFieldAtItsEnd()
    {
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::parse(R"({"sample":true})"));
        // Must be set before the page opens, because the delayed request is the one that opening
        // sends. The delay leaves time to see the ring while the tab is loading.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/network/trips"), 400);
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        TripsTab* tab = f.trips();
        QVERIFY(tab);
        QTRY_VERIFY(tab->isLoading());
        QLineEdit* field = tab->destinationField();
        auto* ring = field->findChild<Spinner*>();
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        const QRect box = ring->geometry();
        // QRect::right() is the last pixel inside the box, so it must be below the width. In a
        // field 300 wide, 277 to 299 pass.
        QVERIFY2(box.right() < field->width() && box.right() > field->width() - 24,
                 qPrintable(QString::number(box.right())));
        QVERIFY(box.top() >= 0 && box.bottom() < field->height());
        // The typed text keeps clear of it.
        QVERIFY(field->textMargins().right() >= box.width());
        QTRY_VERIFY(!tab->isLoading());
        QVERIFY(!ring->isVisible());
    }

    // Headings, the "Plan meetings" button (only with people there) and the back end's note.
    void shown_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<int>("planButtons");
        // The date part appears only when from_on is there, so Goa's heading goes straight from
        // name to count. The wording stays "people" even for 1.
        QTest::newRow("with and without a date")
            << R"({"trips":[{"destination":"Pune","from_on":"Mar 3","total":2,"contacts":[{"id":"c1","name":"Asha Rao"},{"id":"c2","name":"Ravi Iyer"}]},
                            {"destination":"Goa","total":1,"contacts":[{"id":"c3","name":"Meera Das"}]}]})"
            << QString()
            << QStringList{QString::fromUtf8("Pune · Mar 3 — 2 people"), QString::fromUtf8("Goa — 1 people")} << 2;
        // Riga has no total at all and is shown as 0, the same as Oslo's explicit 0; neither gets
        // a button.
        QTest::newRow("nobody there") << R"({"trips":[{"destination":"Oslo","total":0},{"destination":"Riga"}]})"
                                      << QString()
                                      << QStringList{QString::fromUtf8("Oslo — 0 people"),
                                                     QString::fromUtf8("Riga — 0 people")}
                                      << 0;
        // The entry whose destination is the number 7 is left out alone, and its neighbours on
        // both sides stay. The two buttons also show that a total above 0 is enough, since no
        // contacts are listed here.
        QTest::newRow("a place that is not text")
            << R"({"trips":[{"destination":"Pune","total":1},{"destination":7,"total":1},{"destination":"Goa","total":2}]})"
            << QString() << QStringList{QString::fromUtf8("Pune — 1 people"), QString::fromUtf8("Goa — 2 people")} << 2;
        QTest::newRow("only a note") << R"({"note":"Add a trip under Travel, or type a place."})"
                                     << "Add a trip under Travel, or type a place." << QStringList{} << 0;
    }
    void shown()
    {
        QFETCH(QString, reply);
        QFETCH(QString, note);
        QFETCH(QStringList, headings);
        QFETCH(int, planButtons);
        nextOverview(server, R"({"contacts":3})");
        nextTrips(server, reply.toUtf8().constData());
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        TripsTab* tab = f.trips();
        QVERIFY(tab);
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(tab->note(), note);
        QCOMPARE(tab->headings(), headings);
        QCOMPARE(tab->planButtons().size(), planButtons);
    }

    // A failed request (an error, or a reply that is no object) keeps the trips shown.
    void failureKeepsTrips_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("server error") << 500 << R"({"detail":"down"})";
        // Status 200 with valid JSON: the tab has to check the shape of the reply, not just the
        // status.
        QTest::newRow("not an object") << 200 << "[1,2]";
    }
    void failureKeepsTrips()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        nextOverview(server, R"({"contacts":3})");
        nextTrips(server, R"({"trips":[{"destination":"Pune","total":1,"contacts":[{"id":"c1","name":"Asha Rao"}]}]})");
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        TripsTab* tab = f.trips();
        // The first list must be on screen before the failing reply is queued, or there would be
        // nothing to keep and the opening request could take the failure.
        QTRY_COMPARE(tab->headings().size(), 1);
        QSignalSpy ended(tab, &TripsTab::loadEnded);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/trips"), status, body);
        QTest::keyClicks(tab->destinationField(), QStringLiteral("Goa"));
        QTest::keyClick(tab->destinationField(), Qt::Key_Return);
        QVERIFY(ended.wait(10'000));
        // The field now says Goa, but the heading is still the one from the first reply. The
        // failure also leaves the fixture's message empty.
        QCOMPARE(tab->headings(), QStringList{QString::fromUtf8("Pune — 1 people")});
        QVERIFY(f.message().isEmpty());
    }

    // A total past what a whole number holds is read with a range check, the whole reply before
    // anything is redrawn: the new list shows complete, with "Plan meetings", in place of the old.
    void totalsPastTheRange_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("headings");
        // 1e300 is far outside any 64-bit integer, so the heading shows the real number's own
        // form, "1e+300".
        QTest::newRow("a huge real") << R"({"trips":[{"destination":"Goa","total":1e300},{"destination":"Riga","total":2}]})"
                                     << QStringList{QString::fromUtf8("Goa — 1e+300 people"),
                                                    QString::fromUtf8("Riga — 2 people")};
        // This is 2^64 - 1, above the signed 64-bit limit of 9223372036854775807 but still an
        // unsigned value, so its digits appear in full. Riga comes after it to show that the rest
        // of the list is still drawn.
        QTest::newRow("an unsigned past the signed range")
            << R"({"trips":[{"destination":"Goa","total":18446744073709551615,"contacts":[{"id":"c3","name":"Meera Das"}]},{"destination":"Riga","total":2}]})"
            << QStringList{QString::fromUtf8("Goa — 18446744073709551615 people"), QString::fromUtf8("Riga — 2 people")};
    }
    void totalsPastTheRange()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, headings);
        nextOverview(server, R"({"contacts":3})");
        nextTrips(server, R"({"trips":[{"destination":"Pune","total":1,"contacts":[{"id":"c1","name":"Asha Rao"}]}]})");
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        TripsTab* tab = f.trips();
        QTRY_COMPARE(tab->headings().size(), 1);
        QSignalSpy ended(tab, &TripsTab::loadEnded);
        nextTrips(server, reply.toUtf8().constData());
        // Return in the untouched, empty field is enough to load again, and this request receives
        // the reply queued just above.
        QTest::keyClick(tab->destinationField(), Qt::Key_Return);
        QVERIFY(ended.wait(10'000));
        QCOMPARE(tab->headings(), headings);
        // Both new trips count as having people, so an oversized total must not be taken for zero
        // or less.
        QCOMPARE(tab->planButtons().size(), 2);
    }

    // The back end finds the contacts in a typed city; "Plan meetings" closes the page and asks
    // the agent in a new chat.
    void planMeetings()
    {
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::parse(R"({"sample":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open(NetworkScreen::Trips));
        TripsTab* tab = f.trips();
        QTRY_VERIFY(!tab->isLoading());
        QSignalSpy ended(tab, &TripsTab::loadEnded);
        QTest::keyClicks(tab->destinationField(), QStringLiteral("Bengaluru"));
        QTest::keyClick(tab->destinationField(), Qt::Key_Return);
        QVERIFY(ended.wait(10'000));
        QCOMPARE(tab->headings().size(), 1);
        // Only the start is compared, since the rest of the heading comes from the sample data.
        QVERIFY(tab->headings().first().startsWith(QStringLiteral("Bengaluru")));
        QCOMPARE(tab->planButtons().size(), 1);
        tab->planButtons().first()->click();
        // The message arrives some time after the click, so the test polls for up to 10 seconds.
        // If none comes, the macro leaves the function before front() is called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!f.state.state->messages.empty(), 10'000);
        QVERIFY(f.state.state->messages.front()->text.startsWith(QStringLiteral("I'm travelling to Bengaluru")));
    }

private:
    DevServer server;
};

LUMAQ_TEST(NetworkTripsTest)
#include "tst_network_trips.moc"
