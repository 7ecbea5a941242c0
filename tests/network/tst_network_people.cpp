/*
 * Runs the Today tab, the People tab and the person sheet against a DevServer and checks both what
 * the widgets show and which requests they sent. A class starts its server once and resets it
 * before each test function, so contacts, queued replies and the request log must be set up within
 * the test or its init. A reply or failure is queued before the action whose request should meet
 * it; then a fixture opens the widget, the test waits for a signal or a visible state, and only
 * then compares. The helpers at the top find buttons by accessible name and build the JSON that
 * the queued replies carry.
 */
#include "people_fixture.h"
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/labels.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Matches on the accessible name, not the button's text, and returns the first visible match, or
// null if there is none. Names can repeat between picks, so callers pass a single card or the
// sheet to keep the search inside it. isVisibleTo asks about visibility relative to that widget,
// not whether the window is on screen.
QPushButton* buttonNamed(QWidget* in, const QString& name)
{
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->accessibleName() == name && b->isVisibleTo(in))
            return b;
    return nullptr;
}

// Keeps the order in which findChildren meets the buttons, so comparing the list with an expected
// one checks their order as well as their presence.
QStringList buttonNames(QWidget* in)
{
    QStringList names;
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->isVisibleTo(in))
            names << b->accessibleName();
    return names;
}

// A JSON null for the reason or the opener leaves the key out of the pick altogether, while an
// empty string is kept as "". Tests rely on this to tell an absent opener from an empty one.
boost::json::object pick(const std::string& id, const std::string& name, boost::json::value why,
                         boost::json::value opener)
{
    boost::json::object p{{"id", id}, {"contact", contactRecord(id, name)}};
    if (!why.is_null())
        p["why"] = why;
    if (!opener.is_null())
        p["opener"] = opener;
    return p;
}

// Numbers the messages from 1 and lists them oldest first: odd ones come in, even ones go out. So
// threadOf(20) ends with "Message 20", sent by the user, and threadOf(0) is an empty array.
boost::json::array threadOf(int messages)
{
    boost::json::array thread;
    for (int i = 1; i <= messages; ++i)
        thread.push_back(
            boost::json::object{{"direction", i % 2 ? "in" : "out"}, {"text", "Message " + std::to_string(i)}});
    return thread;
}

}  // namespace

// The Today tab against the development back end: the first load, the goal and "Pick again",
// a failed refresh over earlier picks, and each pick's actions.
class TodayTabTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test function. If the server does not start, Qt Test runs none of
    // the others in this class.
    void initTestCase() { QVERIFY(server.start()); }
    // These two contacts are what the back end picks from when no reply is queued, which is why
    // many tests below wait for exactly two cards before they act.
    void init()
    {
        server.reset();
        setContacts(server, boost::json::array{contactRecord("c1", "Asha Rao"), contactRecord("c2", "Ben Carter")});
    }

    void firstLoadShowsPicksWithTheirReasonAndOpener()
    {
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        // Read before this test waits for anything, while the first reply is still outstanding;
        // after the wait the same call must say the opposite.
        QVERIFY(tab->showsProgress());
        QVERIFY(QTest::qWaitFor([&] { return tab->cards().size() == 2; }, 10'000));
        QVERIFY(!tab->showsProgress());
        QVERIFY(!tab->showsNobody());
        // The first load asks for no refresh and no goal.
        QCOMPARE(targetsOf(server, "GET", "/api/network/today"), QStringList{"/api/network/today"});
        auto* row = tab->cards().at(0)->findChild<PersonRow*>();
        QVERIFY(row);
        // Only the presence of a reason is checked, because its wording comes from the back end
        // and not from a reply set by this test.
        QVERIFY(!row->secondLine().isEmpty());
        auto* quote = tab->cards().at(0)->findChild<QWidget*>(QStringLiteral("todayOpener"));
        QVERIFY(quote);
        const QString shown = quote->findChild<ElidedLabel*>()->text();
        // The opener must stand between curly quotes. Only its "Hi " start and the closing quote
        // are fixed, since the back end writes the rest.
        QVERIFY(shown.startsWith(QString::fromUtf8("\u201CHi ")) && shown.endsWith(QString::fromUtf8("\u201D")));
    }

    // Four ways to ask again must all end in the same kind of request: refresh=true, with the goal
    // added only if something is left after trimming. "  hiring a CTO " goes out as "hiring a
    // CTO", while three blanks send no goal key at all rather than an empty one.
    void goalAndPickAgainAsk_data()
    {
        QTest::addColumn<QString>("goal");
        QTest::addColumn<int>("how");  // 0: the sparkle, 1: Enter in the field, 2: F5, 3: the page's handle
        QTest::addColumn<QString>("target");
        QTest::newRow("goal trimmed, sparkle")
            << "  hiring a CTO " << 0 << "/api/network/today?goal=hiring a CTO&refresh=true";
        QTest::newRow("blanks send no goal, Enter") << "   " << 1 << "/api/network/today?refresh=true";
        QTest::newRow("F5 on the tab") << "seed round" << 2 << "/api/network/today?goal=seed round&refresh=true";
        QTest::newRow("the page after an import") << "" << 3 << "/api/network/today?refresh=true";
    }
    void goalAndPickAgainAsk()
    {
        QFETCH(QString, goal);
        QFETCH(int, how);
        QFETCH(QString, target);
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        // The first load must be over before the spy below is made; otherwise its redraw could
        // satisfy the later wait and the refresh would not have been seen.
        QVERIFY(QTest::qWaitFor([&] { return tab->cards().size() == 2; }, 10'000));
        QSignalSpy redrawn(tab, &TodayTab::redrawn);
        tab->goalField()->setText(goal);
        if (how == 0) {
            QTest::mouseClick(tab->pickAgainButton(), Qt::LeftButton);
        } else if (how == 1) {
            tab->goalField()->setFocus();
            QTest::keyClick(tab->goalField(), Qt::Key_Return);
        } else if (how == 2) {
            tab->goalField()->setFocus();
            QTest::keyClick(tab->goalField(), Qt::Key_F5);
        } else {
            // The handle must hold a load function once the tab is open. Passing true is what has
            // to put refresh=true into the request, just as the button and the keys do.
            QVERIFY(f.handle->load);
            f.handle->load(true);
        }
        QVERIFY(redrawn.wait(10'000));
        const QStringList targets = targetsOf(server, "GET", "/api/network/today");
        // One request from opening and one from the action. A key press that reached two handlers
        // would show up here as a third.
        QCOMPARE(targets.size(), 2);
        // The query's keys in either order.
        const QUrl sent(targets.at(1)), expected(target);
        // Both texts go through QUrl, whose default tolerant parsing accepts the bare spaces in a
        // goal such as "hiring a CTO", so path and query can be compared apart.
        QCOMPARE(sent.path(), expected.path());
        QCOMPARE(QUrlQuery(sent).queryItems(), QUrlQuery(expected).queryItems());
    }

    // A reply without the picks key and one with an empty list must look the same to the user:
    // nobody to show, and no error.
    void emptyReplyOrNoPicksShowNobody_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("no picks key") << "{}";
        QTest::newRow("empty picks") << R"({"picks":[]})";
    }
    void emptyReplyOrNoPicksShowNobody()
    {
        QFETCH(QString, reply);
        // Queued before the fixture opens the tab, because opening it already sends the first
        // load.
        answerNext(server, QStringLiteral("/api/network/today"), boost::json::parse(reply.toStdString()));
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        QVERIFY(QTest::qWaitFor([&] { return tab->showsNobody(); }, 10'000));
        QVERIFY(!tab->showsProgress());
        QVERIFY(tab->cards().isEmpty());
    }

    void failedRefreshKeepsThePicksUnderTheError()
    {
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        QVERIFY(QTest::qWaitFor([&] { return tab->cards().size() == 2; }, 10'000));
        // Queued only now, after the first load has filled the tab, so that the failure meets the
        // refresh and there are earlier picks to keep.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/today"), 503);
        QTest::mouseClick(tab->pickAgainButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !tab->errorText().isEmpty(); }, 10'000));
        // "Injected failure" is the text the server gives when failNext is called without a body;
        // the tab puts the status in front of it.
        QCOMPARE(tab->errorText(), QStringLiteral("HTTP 503: Injected failure"));
        QCOMPARE(tab->cards().size(), 2);
        QVERIFY(!tab->showsProgress());
        // The next load takes the line away.
        QSignalSpy redrawn(tab, &TodayTab::redrawn);
        QTest::mouseClick(tab->pickAgainButton(), Qt::LeftButton);
        QVERIFY(redrawn.wait(10'000));
        QVERIFY(tab->errorText().isEmpty());
        QCOMPARE(tab->cards().size(), 2);
    }

    void firstLoadFailingShowsOnlyTheError()
    {
        // The status is 200 and the body is valid JSON, but an array where the tab needs an
        // object. This must count as a failed load, not as an empty reply.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/today"), 200, QStringLiteral("[1,2]"));
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        QVERIFY(QTest::qWaitFor([&] { return !tab->errorText().isEmpty(); }, 10'000));
        QVERIFY(!tab->showsProgress());
        // A failure must not read as "nobody today": that state is kept for replies which arrived
        // and held no picks.
        QVERIFY(!tab->showsNobody());
    }

    // The prompt is built from parts that drop out singly. With a reason it gains "Why now: They
    // wrote last." and with an opener "Start from:" and the quoted text; with neither, only the
    // first sentence naming the person and the contact id remains.
    void writeItStartsANewChatWithThePrompt_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("reason and opener")
            << "They wrote last"
            << "Hi Asha, thanks!"
            << R"(Write a LinkedIn message to Asha Rao (contact c1). Why now: They wrote last. Start from: "Hi Asha, thanks!")";
        QTest::newRow("neither") << QString() << QString() << "Write a LinkedIn message to Asha Rao (contact c1).";
    }
    void writeItStartsANewChatWithThePrompt()
    {
        QFETCH(QString, why);
        QFETCH(QString, opener);
        QFETCH(QString, prompt);
        // Tests for null, not for empty: the QString() rows become JSON null, which pick then
        // leaves out of the record, while "" would be sent as an empty string.
        const auto text = [](const QString& s) {
            return s.isNull() ? boost::json::value() : boost::json::value(s.toStdString());
        };
        answerNext(server, QStringLiteral("/api/network/today"),
                   boost::json::object{{"picks", boost::json::array{pick("c1", "Asha Rao", text(why), text(opener))}}});
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        QVERIFY(QTest::qWaitFor([&] { return tab->cards().size() == 1; }, 10'000));
        // Counted before the click, so that threads made earlier do not matter. The count taken
        // after the prompt has gone out must be exactly one higher, which shows that a new chat
        // was started instead of an open one being used.
        const int threads = countRequests(server, "POST", "/api/threads");
        QTest::mouseClick(buttonNamed(tab->cards().at(0), QStringLiteral("Write it")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.sentTexts().contains(prompt); }, 10'000));
        QCOMPARE(countRequests(server, "POST", "/api/threads"), threads + 1);
    }

    // The box column says whether the quoted opener is drawn. An absent and an empty opener both
    // leave it out, yet the Copy button is there in all three rows and copies an empty text in the
    // last two.
    void copyPutsTheOpenerOnTheClipboard_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("box");
        QTest::newRow("opener") << "Hi Asha, long time!" << true;
        QTest::newRow("no opener") << QString() << false;
        QTest::newRow("empty opener") << "" << false;
    }
    void copyPutsTheOpenerOnTheClipboard()
    {
        QFETCH(QString, opener);
        QFETCH(bool, box);
        answerNext(server, QStringLiteral("/api/network/today"),
                   boost::json::object{{"picks", boost::json::array{pick(
                                                     "c1", "Asha Rao", "Quiet for a while",
                                                     opener.isNull() ? boost::json::value()
                                                                     : boost::json::value(opener.toStdString()))}}});
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        QVERIFY(QTest::qWaitFor([&] { return tab->cards().size() == 1; }, 10'000));
        QCOMPARE(tab->cards().at(0)->findChild<QWidget*>(QStringLiteral("todayOpener")) != nullptr, box);
        // Gives the clipboard a known other text first. Without it, the rows with no opener could
        // pass on a clipboard that was empty already, even if Copy did nothing.
        QApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::mouseClick(buttonNamed(tab->cards().at(0), QStringLiteral("Copy")), Qt::LeftButton);
        // A null QString equals an empty one in Qt, so the row without an opener is met by an
        // empty clipboard.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == opener; }, 5'000));
        QCOMPARE(f.shownMessage(), QStringLiteral("Copied"));
        QCOMPARE(FloatingMessageHost::of(f.window.get())->shown()->durationMs, 1000);
    }

    void clickingAPickOpensTheSheet()
    {
        PeopleFixture f(server);
        TodayTab* tab = f.openToday();
        QVERIFY(QTest::qWaitFor([&] { return tab->cards().size() == 2; }, 10'000));
        auto* row = tab->cards().at(0)->findChild<PersonRow*>();
        // The id is taken from the row itself, since this test does not fix which of the two
        // contacts is picked first.
        const QString id = QString::fromStdString(std::string(row->contact().at("id").as_string()));
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(f.sheet());
        // The sheet is there straight after the click and then fetches the person itself; exactly
        // one request for that id is expected.
        QVERIFY(QTest::qWaitFor(
            [&] { return countRequests(server, "GET", ("/api/network/contacts/" + id).toUtf8().constData()) == 1; },
            10'000));
    }

private:
    // Shared by the test functions of this class. The fixtures are locals of those functions, so
    // they are gone before the server is.
    DevServer server;
};

// The People tab: the question read back, the chips, the count and rows made as they scroll,
// and a failed search.
class PeopleTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // The expected row counts below rest on these three: one C-level and two VPs, and of the VPs
    // only Chen Wei wrote last. No filter therefore gives 3 rows, "vp" gives 2, and "vp" with
    // "reply_owed" gives 1. Ben Carter is placed in London so that a question about Singapore does
    // not find him.
    void init()
    {
        server.reset();
        boost::json::array contacts;
        contacts.push_back(contactRecord("c1", "Asha Rao", {{"title", "Founder"}, {"seniority", "c_level"}}));
        contacts.push_back(contactRecord("c2", "Ben Carter", {{"seniority", "vp"}, {"city", "London"}}));
        contacts.push_back(contactRecord(
            "c3", "Chen Wei",
            {{"seniority", "vp"},
             {"facts", boost::json::object{{"messages_in", 3}, {"messages_out", 1}, {"they_wrote_last", true}}}}));
        setContacts(server, contacts);
    }

    void firstSearchAsksForAHundredAndCounts()
    {
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QVERIFY(tab->showsProgress());
        // Until the first reply the count already reads zero, next to the progress display.
        QCOMPARE(tab->countText(), QStringLiteral("0 people"));
        // The spy can be made after opening because the search is still under way, as just
        // checked, and its signal comes while the wait runs the event loop.
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        QVERIFY(!tab->showsProgress());
        QCOMPARE(targetsOf(server, "GET", "/api/network/contacts"), QStringList{"/api/network/contacts?limit=100"});
        QCOMPARE(tab->rows().size(), 3);
        QCOMPARE(tab->rows().at(0)->name(), QStringLiteral("Asha Rao"));
        QCOMPARE(tab->countText(), QStringLiteral("3 people"));
        QVERIFY(tab->readAsLine().isEmpty());
    }

    // The seniority chips exclude one another, so "vp" after "c_level" leaves only "vp" on, and
    // clicking the chosen chip again clears it. "reply_owed" stands apart from them and can be
    // combined with a seniority.
    void chipsNarrowTheSearch_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("query");  // of the last search
        QTest::addColumn<int>("rows");
        QTest::newRow("VP after C-level")
            << QStringList{"c_level", "vp"} << QStringList{"vp"} << "limit=100&seniority=vp" << 2;
        QTest::newRow("a selected chip again clears") << QStringList{"vp", "vp"} << QStringList{} << "limit=100" << 3;
        QTest::newRow("waiting with a seniority") << QStringList{"vp", "reply_owed"} << QStringList{"vp", "reply_owed"}
                                                  << "limit=100&reply_owed=true&seniority=vp" << 1;
    }
    void chipsNarrowTheSearch()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, checked);
        QFETCH(QString, query);
        QFETCH(int, rows);
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        for (const QString& key : clicks) {
            QTest::mouseClick(tab->chip(key), Qt::LeftButton);
            // Each click has to finish its search before the next one. Two quick clicks could
            // otherwise be covered by a single signal, and the last request read below might not
            // belong to the last click.
            QVERIFY(searched.wait(10'000));
        }
        // The chips are read in this fixed order, not in the order they were clicked, so the
        // "checked" column has to list its keys the same way.
        QStringList on;
        for (const char* key : {"c_level", "vp", "director", "manager", "reply_owed"})
            if (tab->chip(QString::fromLatin1(key))->isChecked())
                on << QString::fromLatin1(key);
        QCOMPARE(on, checked);
        const QStringList targets = targetsOf(server, "GET", "/api/network/contacts");
        // The opening search plus one for each click: two clicks make three requests.
        QCOMPARE(targets.size(), clicks.size() + 1);
        QCOMPARE(QUrlQuery(QUrl(targets.last()).query()).queryItems(), QUrlQuery(query).queryItems());
        QCOMPARE(tab->rows().size(), rows);
    }

    void questionIsReadBackWhileItStands()
    {
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        tab->questionField()->setFocus();
        // The blanks at both ends are typed on purpose; the request below must carry the question
        // without them.
        QTest::keyClicks(tab->questionField(), QStringLiteral(" founders I know in Singapore "));
        QTest::keyClick(tab->questionField(), Qt::Key_Return);
        QVERIFY(searched.wait(10'000));
        QCOMPARE(targetsOf(server, "GET", "/api/network/contacts").last(),
                 QStringLiteral("/api/network/contacts?limit=100&q=founders I know in Singapore"));
        // The line shows how the back end understood the words, so it reads "role founder"
        // although "founders" was typed. Filters are set apart by a middle dot.
        QCOMPARE(tab->readAsLine(), QString::fromUtf8("Read as: city Singapore \u00B7 role founder"));
        QCOMPARE(tab->rows().size(), 1);
        // The count line uses the same word for any number, so a single match reads "1 people".
        QCOMPARE(tab->countText(), QStringLiteral("1 people"));
        // Clearing the field hides the line before any new search.
        tab->questionField()->clear();
        QVERIFY(tab->readAsLine().isEmpty());
    }

    void aListFilterIsJoinedBySlashes()
    {
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        // Queued after the opening search has finished, so that this reply answers the question
        // and not the first load. Its industry filter holds two values, which must read as one
        // entry, "fintech/AI", beside the plain "vp".
        answerNext(server, QStringLiteral("/api/network/contacts"),
                   boost::json::parse(
                       R"({"contacts":[],"total":0,"filters":{"industry":["fintech","AI"],"seniority":"vp"}})"));
        tab->questionField()->setText(QStringLiteral("fintech or AI VPs"));
        QTest::keyClick(tab->questionField(), Qt::Key_Return);
        QVERIFY(searched.wait(10'000));
        QCOMPARE(tab->readAsLine(), QString::fromUtf8("Read as: industry fintech/AI \u00B7 seniority vp"));
    }

    void aHundredRowsAreMadeAsTheyScrollAndTheCountIsTheTotal()
    {
        boost::json::array contacts;
        for (int i = 0; i < 100; ++i)
            contacts.push_back(contactRecord("p" + std::to_string(i), "Person " + std::to_string(i)));
        // The total is set well above the contacts sent, so that the count line can only be right
        // if it shows 250 and not the length of the list.
        answerNext(server, QStringLiteral("/api/network/contacts"),
                   boost::json::object{{"contacts", contacts}, {"total", 250}, {"filters", boost::json::object{}}});
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        // Counts the contacts held from the reply, all 100 of them, whether or not their rows have
        // been made. The rows themselves must still be fewer.
        QCOMPARE(tab->contactCount(), 100);
        QCOMPARE(tab->countText(), QStringLiteral("250 people"));
        QVERIFY(tab->rows().size() < 100);
        // Scrolling to the end makes the rest, in the reply's order, with the count row last.
        QScrollBar* bar = tab->list()->verticalScrollBar();
        // Rows made on the way can lengthen the list and move its maximum, so the bar is sent to
        // the current end again on each try until all 100 rows exist.
        QVERIFY(QTest::qWaitFor(
            [&] {
                bar->setValue(bar->maximum());
                return tab->rows().size() == 100;
            },
            10'000));
        QCOMPARE(tab->rows().last()->name(), QStringLiteral("Person 99"));
    }

    void aFailedSearchReplacesTheListUntilTheNextOne()
    {
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/contacts"), 500);
        QTest::mouseClick(tab->chip(QStringLiteral("vp")), Qt::LeftButton);
        // The signal also comes when a search fails, so waiting for it says only that the search
        // is over, not that it found anything.
        QVERIFY(searched.wait(10'000));
        QCOMPARE(tab->errorText(), QStringLiteral("HTTP 500: Injected failure"));
        QVERIFY(!tab->list()->isVisibleTo(tab));
        // The chip keeps the user's choice although the search failed. The next click therefore
        // switches it off, and the search that follows has no filter and brings back all three
        // contacts.
        QVERIFY(tab->chip(QStringLiteral("vp"))->isChecked());
        QTest::mouseClick(tab->chip(QStringLiteral("vp")), Qt::LeftButton);
        QVERIFY(searched.wait(10'000));
        QVERIFY(tab->errorText().isEmpty());
        QCOMPARE(tab->rows().size(), 3);
    }

    void everyControlHasAName()
    {
        PeopleFixture f(server);
        PeopleTab* tab = f.openPeople();
        QSignalSpy searched(tab, &PeopleTab::searched);
        QVERIFY(searched.wait(10'000));
        // Runs after the first search so that the person rows are among the widgets checked.
        // Whatever can take focus and is visible must have a name; scroll areas and scroll bars
        // are exempt. A failure prints the class of the widget concerned.
        for (QWidget* w : tab->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(tab) && !qobject_cast<QScrollArea*>(w) &&
                !qobject_cast<QScrollBar*>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
    }

private:
    DevServer server;
};

// The person sheet: the record as it reads, the last 15 messages, the actions, the switch and
// its failure.
class PersonSheetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // No contacts are set here: a test that needs one puts its own record on the server before it
    // opens the sheet.
    void init() { server.reset(); }

    // The line adds both message counts, then gives the age of the last contact, then says who
    // wrote last if it was them. With 2 in and 3 out on day 0 it reads 5 messages, last today. A
    // missing age shows as "?", and without any messages the age is ignored.
    void factsLineReadsTheConversation_data()
    {
        QTest::addColumn<QString>("facts");  // empty: no "facts" key
        QTest::addColumn<QString>("line");
        QTest::newRow("absent") << ""
                                << "No messages yet";
        QTest::newRow("both counts 0 or absent") << R"({"messages_in":0,"days_since_contact":3})"
                                                 << "No messages yet";
        QTest::newRow("today, they wrote last")
            << R"({"messages_in":2,"messages_out":3,"days_since_contact":0,"they_wrote_last":true})"
            << QString::fromUtf8("5 messages \u00B7 last today \u00B7 they wrote last");
        QTest::newRow("no day count") << R"({"messages_in":2,"messages_out":3,"they_wrote_last":true})"
                                      << QString::fromUtf8("5 messages \u00B7 last ? \u00B7 they wrote last");
        QTest::newRow("one message, days ago") << R"({"messages_out":1,"days_since_contact":12})"
                                               << QString::fromUtf8("1 messages \u00B7 last 12 days ago");
        // Counts out of range or of the wrong type count as missing.
        QTest::newRow("1e300 messages") << R"({"messages_in":1e300,"messages_out":2,"days_since_contact":1e300})"
                                        << QString::fromUtf8("2 messages \u00B7 last ?");
        // Each count is 2^63 - 1 and fits a signed 64-bit integer, but their sum, 2^64 - 2, does
        // not. The expected line is the one for no messages, so such counts must not be added up
        // as they stand.
        QTest::newRow("two halves of 2^64")
            << R"({"messages_in":9223372036854775807,"messages_out":9223372036854775807})"
            << "No messages yet";
        // 2^64 - 1 fits only an unsigned integer and is dropped, which leaves the one message
        // sent. The day count lies below -2^63, about -9.22e18, so it is unknown as well.
        QTest::newRow("largest uint64")
            << R"({"messages_in":18446744073709551615,"messages_out":1,"days_since_contact":-9.3e18})"
            << QString::fromUtf8("1 messages \u00B7 last ?");
        // A number written as text is not converted: "5" in and 1 out make 1 message, not 6.
        QTest::newRow("texts") << R"({"messages_in":"5","messages_out":1,"days_since_contact":"NaN"})"
                               << QString::fromUtf8("1 messages \u00B7 last ?");
    }
    void factsLineReadsTheConversation()
    {
        QFETCH(QString, facts);
        QFETCH(QString, line);
        boost::json::object record{{"name", "Asha"}};
        // An empty column means a record with no "facts" key at all, which is a different case
        // from an empty object.
        if (!facts.isEmpty())
            record["facts"] = boost::json::parse(facts.toStdString());
        QCOMPARE(factsLine(record), line);
    }

    // The "extra" column is a set of changes to the standard record: a null removes the key and
    // any other value replaces or adds it. A removed title takes its separator with it, whereas an
    // empty title is still joined, so the role line then begins with the dot. Without a profile
    // address the Profile button is missing.
    void sheetShowsTheRecord_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("bubbles");
        QTest::newRow("full") << "{}" << QString::fromUtf8("Head of Product \u00B7 PayLane \u00B7 Singapore")
                              << QStringList{"Write to them", "Profile", "Intros"} << 0;
        QTest::newRow("no title, no profile, a short thread")
            << R"({"title":null,"profile_url":null,"thread":[{"direction":"out","text":"Hi"},{"direction":"in","text":"Hello"}]})"
            << QString::fromUtf8("PayLane \u00B7 Singapore") << QStringList{"Write to them", "Intros"} << 2;
        QTest::newRow("empty title keeps its separator")
            << R"({"title":""})" << QString::fromUtf8(" \u00B7 PayLane \u00B7 Singapore")
            << QStringList{"Write to them", "Profile", "Intros"} << 0;
    }
    void sheetShowsTheRecord()
    {
        QFETCH(QString, extra);
        QFETCH(QString, role);
        QFETCH(QStringList, buttons);
        QFETCH(int, bubbles);
        boost::json::object record = contactRecord("c1", "Asha Rao");
        // Kept in a named variable because the loop below refers into it; looping over the parsed
        // temporary directly would leave the references dangling.
        const boost::json::value changes = boost::json::parse(extra.toStdString());
        for (const auto& [key, value] : changes.as_object()) {
            // The standard record already has these keys, so absence has to be made by erasing.
            // Storing the null would test a different reply.
            if (value.is_null())
                record.erase(key);
            else
                record[key] = value;
        }
        setContacts(server, boost::json::array{record});
        PeopleFixture f(server);
        // The sheet needs only a window to lie over, so a bare widget stands in the page's place.
        f.open([](const NetworkContext&) { return new QWidget; });
        showPerson(*f.state.state, f.window.get(), QStringLiteral("c1"));
        PersonSheet* sheet = f.sheetContent();
        QVERIFY(sheet);
        // Made after the sheet was opened, which works because the record arrives later, through
        // the event loop that wait runs.
        QVERIFY(QSignalSpy(sheet, &PersonSheet::loaded).wait(10'000));
        QCOMPARE(sheet->findChild<ToneLabel*>(QStringLiteral("personName"))->text(), QStringLiteral("Asha Rao"));
        QCOMPARE(sheet->findChild<ToneLabel*>(QStringLiteral("personRole"))->text(), role);
        // These facts come from the standard record, which no row changes, so the line is the same
        // in all of them.
        QCOMPARE(sheet->findChild<ToneLabel*>(QStringLiteral("personFacts"))->text(),
                 QString::fromUtf8("2 messages \u00B7 last 40 days ago"));
        QCOMPARE(buttonNames(sheet), buttons);
        QCOMPARE(sheet->bubbles().size(), bubbles);
        // The conversation heading exists only when there are messages below it.
        QCOMPARE(sheet->findChild<ToneLabel*>(QStringLiteral("personConversation")) != nullptr, bubbles > 0);
        // Three quarters and more of the window, from its bottom edge.
        const QRect card = f.sheet()->sheetRect();
        // QRect's bottom is top + height - 1, so a card that touches the lower edge of a window
        // 800 high has its bottom at 799.
        QCOMPARE(card.bottom(), f.window->height() - 1);
        QVERIFY(card.height() >= f.window->height() * 0.8);
    }

    void theLastFifteenMessagesShowNewestFirst()
    {
        setContacts(server, boost::json::array{contactRecord("c1", "Asha Rao", {{"thread", threadOf(20)}})});
        PeopleFixture f(server);
        f.open([](const NetworkContext&) { return new QWidget; });
        showPerson(*f.state.state, f.window.get(), QStringLiteral("c1"));
        PersonSheet* sheet = f.sheetContent();
        QVERIFY(QSignalSpy(sheet, &PersonSheet::loaded).wait(10'000));
        const QList<QWidget*> bubbles = sheet->bubbles();
        // Of 20 messages the last 15 are kept, numbers 6 to 20, and then turned round so that 20
        // comes first and 6 last.
        QCOMPARE(bubbles.size(), 15);
        QCOMPARE(bubbles.first()->findChild<ElidedLabel*>()->text(), QStringLiteral("Message 20"));
        QCOMPARE(bubbles.last()->findChild<ElidedLabel*>()->text(), QStringLiteral("Message 6"));
        // The user's messages (even numbers) sit at the right, the others at the left.
        const int mid = sheet->width() / 2;
        // The first bubble is Message 20, sent by the user, so its right edge is measured; the
        // second is Message 19, received, so its left edge is. Both checks are retried because the
        // layout may settle only after the record has loaded.
        QTRY_VERIFY(bubbles.at(0)->mapTo(sheet, QPoint(bubbles.at(0)->width(), 0)).x() > mid);
        QTRY_VERIFY(bubbles.at(1)->mapTo(sheet, QPoint(0, 0)).x() < mid);
    }

    void aFailedLoadShowsTheWholeText()
    {
        // Here the failure brings its own detail, which must take the place of the default text
        // after the status.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/contacts/c9"), 404,
                        QStringLiteral(R"({"detail":"No such contact"})"));
        PeopleFixture f(server);
        f.open([](const NetworkContext&) { return new QWidget; });
        showPerson(*f.state.state, f.window.get(), QStringLiteral("c9"));
        PersonSheet* sheet = f.sheetContent();
        QVERIFY(QSignalSpy(sheet, &PersonSheet::loaded).wait(10'000));
        QCOMPARE(sheet->failureShown(), QStringLiteral("HTTP 404: No such contact"));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");  // empty: no chat, the sheet stays
        QTest::newRow("Write to them") << "Write to them"
                                       << "Write a LinkedIn message to Asha Rao (contact c/1). Read our conversation "
                                          "first and suggest what to say.";
        QTest::newRow("Intros") << "Intros"
                                << "Who in my network can introduce me to people like Asha Rao, or who does Asha Rao "
                                   "know that I should meet?";
        QTest::newRow("Profile") << "Profile" << QString();
    }
    void actions()
    {
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        // An id with a slash stays one path segment.
        setContacts(server, boost::json::array{contactRecord("c/1", "Asha Rao")});
        PeopleFixture f(server);
        f.open([](const NetworkContext&) { return new QWidget; });
        showPerson(*f.state.state, f.window.get(), QStringLiteral("c/1"));
        PersonSheet* sheet = f.sheetContent();
        QVERIFY(QSignalSpy(sheet, &PersonSheet::loaded).wait(10'000));
        // The loaded signal also follows a failed load, so this is what shows that the contact was
        // found. An id split at its slash would have asked for another path.
        QVERIFY(sheet->failureShown().isEmpty());
        QTest::mouseClick(buttonNamed(sheet, button), Qt::LeftButton);
        // Profile opens the person's page in the browser and leaves the sheet where it is. The
        // fixture records the link, and the id appears in it with its slash.
        if (prompt.isEmpty()) {
            QCOMPARE(f.state.links->opened, QList<QUrl>{QUrl(QStringLiteral("https://www.linkedin.com/in/c/1"))});
            QVERIFY(f.sheet());
            return;
        }
        // The other two actions close the sheet and send their prompt to a chat.
        QVERIFY(QTest::qWaitFor([&] { return !f.sheet(); }, 5'000));
        QVERIFY(QTest::qWaitFor([&] { return f.sentTexts().contains(prompt); }, 10'000));
    }

    void theSwitchSavesAndClosesOrSaysItFailed_data()
    {
        QTest::addColumn<int>("status");  // 0: saved
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << 0 << QString();
        // The floating message carries the server's text alone, without the "HTTP 500: " that
        // stands before it where a failed load is shown.
        QTest::newRow("refused") << 500 << "Injected failure";
    }
    void theSwitchSavesAndClosesOrSaysItFailed()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        setContacts(server, boost::json::array{contactRecord("c1", "Asha Rao")});
        PeopleFixture f(server);
        f.open([](const NetworkContext&) { return new QWidget; });
        showPerson(*f.state.state, f.window.get(), QStringLiteral("c1"));
        PersonSheet* sheet = f.sheetContent();
        QVERIFY(QSignalSpy(sheet, &PersonSheet::loaded).wait(10'000));
        Switch* optOut = sheet->optOutSwitch();
        QVERIFY(!optOut->isChecked());
        // Set after the record has loaded and for PATCH only, so it is the save that fails and not
        // the load.
        if (status)
            server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/network/contacts/c1"), status);
        QSignalSpy failed(sheet, &PersonSheet::saveFailed);
        // Turns null by itself when the sheet is deleted, which is how closing is noticed below. A
        // plain pointer would dangle there.
        QPointer<BottomSheet> layer = f.sheet();
        QTest::mouseClick(optOut, Qt::LeftButton);
        // The switch shows the record's value until the sheet closes.
        QVERIFY(!optOut->isChecked());
        if (!status) {
            QVERIFY(QTest::qWaitFor([&] { return !layer; }, 10'000));
            // Asks the server directly, with the app's own token, so the check sees what was
            // stored and not what the sheet believes. After closing, the sheet and its switch are
            // no longer touched on this path.
            const auto record = server.request("GET", QStringLiteral("/api/network/contacts/c1"), nullptr,
                                               f.state.state->api().accessToken->toUtf8());
            QCOMPARE(record.body.as_object().at("opted_out").as_bool(), true);
        } else {
            QVERIFY(failed.wait(10'000));
            // After a refused save the sheet stays open, so the user can try again, and the switch
            // still shows the stored value.
            QVERIFY(layer && layer->isVisible());
            QVERIFY(!optOut->isChecked());
            QCOMPARE(f.shownMessage(), message);
        }
        const auto bodies = server.requestLog();
        QString sent;
        // Keeps the body of the last PATCH in the log. It must hold the changed field alone, in
        // both rows, because the request is logged whether or not it was refused.
        for (const auto& entry : bodies)
            if (entry.as_object().at("method").as_string() == "PATCH")
                sent = QString::fromStdString(std::string(entry.as_object().at("body").as_string()));
        QCOMPARE(sent, QStringLiteral(R"({"opted_out":true})"));
    }

private:
    DevServer server;
};

// These classes are declared in a .cpp file with Q_OBJECT, so the moc output has to be included at
// the end, after their definitions.
LUMAQ_TEST(TodayTabTest)
LUMAQ_TEST(PeopleTabTest)
LUMAQ_TEST(PersonSheetTest)
#include "tst_network_people.moc"
