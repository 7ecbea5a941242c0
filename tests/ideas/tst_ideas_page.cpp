/*
 * Puts a real ideas page in front of a development back end and checks both what its cards show
 * and which requests reach the back end's log. Each test seeds the feed with setIdeas, builds an
 * IdeasFixture, which signs in, and then calls open, which pushes the page and waits for its load.
 * The seeding comes first because signing in already loads the ideas. Results arrive through the
 * event loop, so the tests wait for a condition with a time limit instead of sleeping. The last
 * class uses the same helpers to save pictures of the page.
 */
#include "state_fixture.h"
#include "screenshots.h"
#include "api/async.h"
#include "test_registry.h"

#include "widgets/common/page_stack.h"
#include "screens/ideas/idea_card.h"
#include "screens/ideas/ideas_screen.h"
#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Items is the text of a JSON array. boost::json::parse throws on malformed text before a request
// is made. The reply is not looked at, so a feed that was not taken shows up later, as a wrong
// card count in open().
void setIdeas(DevServer& server, const char* items)
{
    server.request("POST", QStringLiteral("/__dev/feed"),
                   boost::json::object{{"kind", "ideas"}, {"items", boost::json::parse(items)}});
}

// The ideas page on a signed-in state, pushed on a page stack of its own.
struct IdeasFixture {
    // Signing in loads the ideas once by itself. That request has to be in the log before open()
    // takes its count, or it could arrive later and pass for the load of the page.
    explicit IdeasFixture(DevServer& server) : state(server)
    {
        state.signIn(server);
        // The state's own first load of the ideas has been served.
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/ideas") >= 1; }, 10'000));
    }
    // Opens the page and waits for the fresh load it asks for once shown.
    bool open(DevServer& server, int expectedCards)
    {
        // Taken before the page exists, so that one more request than this is the page's own. With
        // 1 load logged by the sign-in, open() waits until the log holds 2.
        const int loads = countRequests(server, "GET", "/api/ideas");
        stack = std::make_unique<PageStack>();
        stack->resize(800, 700);
        stack->setHome(new QWidget);
        page = new IdeasScreen(*state.state);
        stack->push(page);
        stack->show();
        // Both waits are needed. The card count alone proves nothing when expectedCards is 0,
        // because a page that has loaded nothing matches too, and the request alone does not mean
        // that its cards are there.
        return QTest::qWaitFor([&] { return countRequests(server, "GET", "/api/ideas") > loads; }, 10'000) &&
               QTest::qWaitFor([&] { return page->cards().size() == expectedCards; }, 10'000);
    }
    // A stack without a message host and a host with nothing to show both give an empty text, so
    // callers can poll this from the start. It asks the stack, not the page, and so still works
    // once the page has closed.
    QString shownMessage()
    {
        auto* host = FloatingMessageHost::of(stack.get());
        return host ? host->shownText() : QString();
    }

    // Declared before the stack because members are destroyed in reverse order: the page built on
    // this state goes first, the state after it.
    StateFixture state;
    std::unique_ptr<PageStack> stack;
    // A QPointer turns null when the page is deleted, so a test can ask whether the page is still
    // there without touching a dead object.
    QPointer<IdeasScreen> page;
};

}  // namespace

// The ideas page against the development back end: each card as its idea reads, taking an idea
// up, dismissing it, and "Look again".
class IdeasPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test runs this before each data row as well as before each plain test, so the rows of one
    // table start from a reset back end too.
    void init() { server.reset(); }

    void cardReadsItsIdea_data()
    {
        // clang-format off
        QTest::addColumn<QString>("idea");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dot");  // the severity colour's role
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("why");  // empty: no reason line
        QTest::newRow("no kind, no severity")
            << R"({"id":"i1","title":"Pay the bill","why":"Due Friday"})" << "Do it" << "warning" << QStringList()
            << "Due Friday";
        QTest::newRow("prompt, high")
            << R"({"id":"i1","title":"Exam prep","kind":"prompt","severity":"high","why":""})" << "Ask" << "danger"
            << QStringList() << "";
        // Four entries give three chips. A source alone reads "Mail", a source with a label is
        // joined to it by a middle dot, and of the last two, neither of which names a source, one
        // leaves a chip with empty text.
        QTest::newRow("low, evidence of three shapes")
            << R"({"id":"i1","title":"Habit","severity":"low","evidence":[{"source":"Mail"},{"source":"Calendar","label":"3 exams"},{},"x"]})"
            << "Do it" << "subtle" << QStringList{"Mail", QString::fromUtf8("Calendar \u00B7 3 exams"), ""} << "";
        // A missing severity and an unknown one differ: the first row has no severity and gets the
        // warning dot, while "urgent" falls back to the subtle dot, as "low" does.
        QTest::newRow("unknown severity, markup stays text")
            << R"({"id":"i1","title":"<b>Renew</b>","severity":"urgent","why":"<i>soon</i>"})" << "Do it" << "subtle"
            << QStringList() << "<i>soon</i>";
        // clang-format on
    }
    void cardReadsItsIdea()
    {
        QFETCH(QString, idea);
        QFETCH(QString, button);
        QFETCH(QString, dot);
        QFETCH(QStringList, chips);
        QFETCH(QString, why);
        auto record = boost::json::parse(idea.toStdString()).as_object();
        record["status"] = "new";  // the page shows the new ideas only
        // The serialized string is a temporary that lives until the end of this statement, which
        // is long enough because setIdeas parses the text before it returns.
        setIdeas(server, boost::json::serialize(boost::json::array{record}).c_str());
        IdeasFixture f(server);
        QVERIFY(f.open(server, 1));
        IdeaCard* card = f.page->cards().at(0);
        QCOMPARE(card->takeUpButton()->text(), button);
        const ColorRole role = card->findChild<IconView*>(QStringLiteral("severityDot"))->role();
        // The role is compared and not a painted colour, so the outcome does not depend on the
        // theme in use. A word in the column other than "danger" or "warning" stands for the
        // subtle role.
        const ColorRole expected = dot == "danger"    ? &LumaqTokens::danger
                                   : dot == "warning" ? &LumaqTokens::warning
                                                      : &LumaqTokens::subtleText;
        QVERIFY(role == expected);
        // A card without the evidence widget leaves this list empty, which is what the rows
        // without evidence expect.
        QStringList shown;
        if (auto* evidence = card->findChild<QWidget*>(QStringLiteral("evidence")))
            for (Chip* chip : evidence->findChildren<Chip*>())
                shown << chip->text();
        QCOMPARE(shown, chips);
        auto* reason = card->findChild<ToneLabel*>(QStringLiteral("ideaWhy"));
        // A card may have no reason label at all. That counts as an empty text here, and a null
        // QString equals the "" of the data row.
        QCOMPARE(reason ? reason->text() : QString(), why);
        if (reason)
            QCOMPARE(reason->textFormat(), Qt::PlainText);
        // The text of a label is the same string whether or not its tags are interpreted, so
        // comparing texts would not notice a bold title. The format has to be checked by itself.
        QCOMPARE(card->findChild<ToneLabel*>(QStringLiteral("ideaTitle"))->textFormat(), Qt::PlainText);
    }

    void aCardFollowsItsChangedIdea_data()
    {
        // clang-format off
        QTest::addColumn<QString>("changed");  // the same idea as the back end has it on the next load
        // Each row changes one field of the idea built in the test, so the other columns repeat
        // what that idea shows: "Do it", a subtle dot, the chip "Mail" and the reason "Due
        // Friday".
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("why");
        QTest::newRow("reason") << R"({"why":"Due tomorrow"})" << "Do it" << "subtle" << QStringList{"Mail"}
                                << "Due tomorrow";
        QTest::newRow("evidence") << R"({"evidence":[{"source":"Bank","label":"2 bills"}]})" << "Do it" << "subtle"
                                  << QStringList{QString::fromUtf8("Bank \u00B7 2 bills")} << "Due Friday";
        QTest::newRow("severity") << R"({"severity":"high"})" << "Do it" << "danger" << QStringList{"Mail"}
                                  << "Due Friday";
        QTest::newRow("kind") << R"({"kind":"prompt"})" << "Ask" << "subtle" << QStringList{"Mail"} << "Due Friday";
        // clang-format on
    }
    void aCardFollowsItsChangedIdea()
    {
        QFETCH(QString, changed);
        QFETCH(QString, button);
        QFETCH(QString, dot);
        QFETCH(QStringList, chips);
        QFETCH(QString, why);
        auto idea = boost::json::parse(
                        R"({"id":"i1","status":"new","title":"Pay the bill","why":"Due Friday","severity":"low",
                            "evidence":[{"source":"Mail"}]})")
                        .as_object();
        setIdeas(server, boost::json::serialize(boost::json::array{idea}).c_str());
        IdeasFixture f(server);
        QVERIFY(f.open(server, 1));
        const boost::json::value change = boost::json::parse(changed.toStdString());
        // Whole top-level values are replaced, not merged. In the "evidence" row the list with
        // "Mail" gives way to the list with "Bank", so one chip is expected and not two.
        for (const auto& [key, value] : change.as_object())
            idea[key] = value;
        setIdeas(server, boost::json::serialize(boost::json::array{idea}).c_str());
        // The spy is in place before the load starts, so the signal cannot pass unseen. The load
        // is detached and makes progress while wait() runs the event loop.
        QSignalSpy changedIdeas(f.state.state.get(), &AppState::ideasChanged);
        detach(f.state.state->loadIdeas());
        QVERIFY(changedIdeas.wait(10'000));
        QCOMPARE(f.page->cards().size(), 1);
        // Looked up after the reload, so the checks do not depend on whether the page kept the
        // card's widget or made a new one.
        IdeaCard* card = f.page->cards().at(0);
        QCOMPARE(card->takeUpButton()->text(), button);
        // The idea starts with low severity and no row expects the warning role, so two outcomes
        // are enough here.
        const ColorRole expected = dot == "danger" ? &LumaqTokens::danger : &LumaqTokens::subtleText;
        QVERIFY(card->findChild<IconView*>(QStringLiteral("severityDot"))->role() == expected);
        QStringList shown;
        if (auto* evidence = card->findChild<QWidget*>(QStringLiteral("evidence")))
            for (Chip* chip : evidence->findChildren<Chip*>())
                shown << chip->text();
        QCOMPARE(shown, chips);
        QCOMPARE(card->findChild<ToneLabel*>(QStringLiteral("ideaWhy"))->text(), why);

        // The kind's button does what the kind says: a question closes the page once sent.
        QSignalSpy closed(f.page.data(), &Page::closed);
        card->takeUpButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.shownMessage().isEmpty(); }, 10'000));
        // Checks both directions: "Ask" needs exactly one close by the time the message shows,
        // giving true and true, and "Do it" needs none, giving false and false.
        QCOMPARE(closed.size() == 1, button == u"Ask");
    }

    void takingAnIdeaUpTakesOnePress_data()
    {
        QTest::addColumn<QString>("idea");
        QTest::addColumn<QString>("message");
        QTest::newRow("Do it") << R"({"id":"i1","status":"new","title":"Track the price"})"
                               << QString::fromUtf8("Task started \u2014 it runs in the background");
        QTest::newRow("Ask")
            << R"({"id":"i1","status":"new","title":"Plan a trip","kind":"prompt","send":"Plan a weekend trip"})"
            << "Sent to the chat";
    }
    void takingAnIdeaUpTakesOnePress()
    {
        QFETCH(QString, idea);
        QFETCH(QString, message);
        setIdeas(server, ("[" + idea.toStdString() + "]").c_str());
        IdeasFixture f(server);
        QVERIFY(f.open(server, 1));
        // Holding the reply back for 300 ms leaves the first press unanswered while the second is
        // made. With an instant reply the card might be gone before the button could be seen
        // disabled.
        server.delayNext("POST", QStringLiteral("/api/ideas/i1/accept"), 300);
        QPushButton* takeUp = f.page->cards().at(0)->takeUpButton();
        QTest::mouseClick(takeUp, Qt::LeftButton);
        QVERIFY(!takeUp->isEnabled());
        // A disabled button ignores the click. The count of accept requests further down proves
        // it, as a second accept would raise it to 2.
        QTest::mouseClick(takeUp, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return f.shownMessage() == message; }, 10'000));
        QVERIFY(QTest::qWaitFor([&] { return f.state.state->ideas.empty(); }, 5'000));
        // Accepted once, so the question went to the chat once.
        QCOMPARE(countRequests(server, "POST", "/api/ideas/i1/accept"), 1);
        // The chat opens separately from the accept, so the message and the emptied list do not
        // mean that the thread exists yet. It gets a wait of its own.
        if (message == u"Sent to the chat")
            QVERIFY(QTest::qWaitFor([&] { return f.state.state->currentThread.has_value(); }, 10'000));
    }

    void askDoesNotWaitForTheChat()
    {
        // The chat is slow to open: the page says what happened and closes before it has.
        setIdeas(server,
                 R"([{"id":"i1","status":"new","title":"Plan a trip","kind":"prompt","send":"Plan a weekend trip"}])");
        IdeasFixture f(server);
        QVERIFY(f.open(server, 1));
        // The two times belong together: the thread reply takes at least 3000 ms and the page has
        // 2500 ms to close. A page that waited for the chat would miss that limit, so the delay
        // must stay the longer one.
        server.delayNext("POST", QStringLiteral("/api/threads"), 3000);
        QSignalSpy closed(f.page.data(), &Page::closed);
        f.page->cards().at(0)->takeUpButton()->click();
        QVERIFY(closed.wait(2'500));
        QCOMPARE(f.shownMessage(), QStringLiteral("Sent to the chat"));
        QVERIFY(!f.state.state->currentThread);
        // The question still reaches the chat.
        QVERIFY(QTest::qWaitFor([&] { return f.state.state->currentThread.has_value(); }, 10'000));
    }

    void askSendsTheQuestionAndClosesThePage()
    {
        setIdeas(server,
                 R"([{"id":"i1","status":"new","title":"Plan a trip","kind":"prompt","send":"Plan a weekend trip"}])");
        IdeasFixture f(server);
        QVERIFY(f.open(server, 1));
        QSignalSpy closed(f.page.data(), &Page::closed);
        f.page->cards().at(0)->takeUpButton()->click();
        QVERIFY(closed.wait(10'000));
        QVERIFY(QTest::qWaitFor([&] { return f.shownMessage() == QStringLiteral("Sent to the chat"); }, 10'000));
        QCOMPARE(countRequests(server, "POST", "/api/ideas/i1/accept"), 1);
        // The text went to the conversation as the user's message (the accept does not wait for it).
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Looks at the bodies of the logged requests whatever their path, so the test
                // depends on the question being sent and not on the address that takes it.
                for (const auto& entry : server.requestLog())
                    if (std::string_view(entry.at("body").as_string()).find("Plan a weekend trip") !=
                        std::string_view::npos)
                        return true;
                return false;
            },
            10'000));
        QVERIFY(f.state.state->ideas.empty());
    }

    void failedAcceptStillDropsTheIdea()
    {
        setIdeas(server, R"([{"id":"i1","status":"new","title":"Track the price"}])");
        IdeasFixture f(server);
        QVERIFY(f.open(server, 1));
        // The status 500 is the back end's answer to the accept. The page has to report it and
        // still take the card away, which leaves it with the view for an empty list.
        server.failNext("POST", QStringLiteral("/api/ideas/i1/accept"), 500);
        f.page->cards().at(0)->takeUpButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return f.shownMessage() == QStringLiteral("Could not accept"); }, 10'000));
        QVERIFY(f.page);  // a task idea leaves the page open
        QVERIFY(QTest::qWaitFor([&] { return f.page->cards().isEmpty(); }, 5'000));
        QVERIFY(f.page->findChild<QWidget*>(QStringLiteral("ideasEmpty"))->isVisible());
    }

    void doItStartsATaskAndDismissRemovesACard()
    {
        // The second id contains a space on purpose. It has to be percent-encoded in the request
        // path, so the dismissal of "i 2" is looked for under "i%202".
        setIdeas(server, R"([{"id":"i1","status":"new","title":"Track"},{"id":"i 2","status":"new","title":"Renew"}])");
        IdeasFixture f(server);
        QVERIFY(f.open(server, 2));
        f.page->cards().at(0)->takeUpButton()->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return f.shownMessage() == QString::fromUtf8("Task started \u2014 it runs in the background"); },
            10'000));
        QVERIFY(QTest::qWaitFor([&] { return f.page->cards().size() == 1; }, 5'000));

        // The first idea's card has gone by now, so index 0 is the card of "i 2". Without the wait
        // before this the click could dismiss the wrong idea.
        f.page->cards().at(0)->dismissButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return f.page->cards().isEmpty(); }, 5'000));
        QCOMPARE(countRequests(server, "POST", "/api/ideas/i%202/dismiss"), 1);
    }

    void lookAgainRunsOnceAtATime()
    {
        // A dismissed idea gets no card, which is why the page opens with 0. The refresh makes it
        // new again, so the count of 1 afterwards shows that the page took in the result.
        setIdeas(server, R"([{"id":"i1","status":"dismissed","title":"Back again"}])");
        IdeasFixture f(server);
        QVERIFY(f.open(server, 0));
        server.delayNext("POST", QStringLiteral("/api/ideas/refresh"), 300);
        f.page->lookAgainButton()->click();
        QVERIFY(f.page->lookingAgain());
        QVERIFY(!f.page->lookAgainButton()->isEnabled());
        f.page->lookAgainButton()->click();  // disabled: nothing
        QVERIFY(QTest::qWaitFor([&] { return !f.page->lookingAgain(); }, 10'000));
        QCOMPARE(countRequests(server, "POST", "/api/ideas/refresh"), 1);
        // The back end looked again and the idea came back.
        QCOMPARE(f.page->cards().size(), 1);
        QVERIFY(f.page->lookAgainButton()->isEnabled());

        // A failed look is not reported; the ideas are loaded again and the page is idle.
        const int loads = countRequests(server, "GET", "/api/ideas");
        server.failNext("POST", QStringLiteral("/api/ideas/refresh"), 500);
        f.page->lookAgainButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.page->lookingAgain(); }, 10'000));
        // Exactly one more load is expected: none would leave old ideas on the page after the
        // failure, and two would mean that it asks twice. The count is read once the page is idle.
        QCOMPARE(countRequests(server, "GET", "/api/ideas"), loads + 1);
        QVERIFY(f.shownMessage().isEmpty());
    }

private:
    DevServer server;
};

LUMAQ_TEST(IdeasPageTest)

// With ORIVEL_SCREENSHOTS set, renders the ideas page, light, dark and high contrast, to
// build/screenshots/.
class IdeasScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Without the request for pictures neither the back end nor the folder is set up, so render()
    // has to make the same check before it uses them.
    void initTestCase()
    {
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // Made before the fixture, so that the page is built and drawn under the theme of this
        // row, and kept until the picture has been saved.
        const Screenshots::Theme theme(dark);
        server.reset();
        setIdeas(server, R"([
          {"id":"i1","status":"new","title":"Pay the electricity bill","why":"It is due on Friday and autopay is off.",
           "severity":"high","category":"Money","evidence":[{"source":"Mail","label":"Bill for March"},{"source":"Bank"}]},
          {"id":"i2","status":"new","title":"Plan the exam week","kind":"prompt","severity":"low",
           "why":"Three exams fall in the same week."}])");
        IdeasFixture f(server);
        QVERIFY(f.open(server, 2));
        // The cards exist at this point, but layout and paint events may still be queued. Running
        // them first keeps a half-arranged page out of the picture.
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("ideas-page"), dark));
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(IdeasScreenshots)
#include "tst_ideas_page.moc"
