/*
 * Checks how accounts get connected, noticed and removed, and what a signed-out session's late
 * answers may still do. Each test signs in through signInSettled, which clears the request log
 * once the sign-in loads are out, so later comparisons see only the test's own requests. Replies
 * meant for sign-in itself are queued before it, the others after it. Watches poll the
 * integration's status until an account appears, the limit is reached or the user signs out, at a
 * pace that init() shortens for every test. The phone tests follow the same pattern for the user's
 * phone record.
 */
#include "feeds_support.h"
#include "test_registry.h"

#include "api/api_exception.h"
#include "models/chat_message.h"

#include <QNetworkReply>

namespace {
// Returns the first connector with this id, or null when there is none. The pointer leads into the
// state's own list, so look the connector up again after anything that reloads the connectors, and
// copy what must outlive that.
const ConnectorInfo* connectorOf(const AppState& state, const QString& id)
{
    for (const auto& category : state.categories)
        for (const auto& connector : category.connectors)
            if (connector.id == id)
                return &connector;
    return nullptr;
}

// Collects the first argument of every recorded emission in order, so a whole run of notices can
// be compared as one list.
QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

// The common end of the message sent to the chat after a connection. It starts with a space
// because tests put "My " and the connector's name before it, as in "My Gmail" followed by "
// account is connected now.".
const QString firstLook = QStringLiteral(
    " account is connected now. Take a quick first look and tell me what is there and what needs my attention "
    "today. Keep it short.");
}  // namespace

// Connectors of every sign-in kind, the watch over an integration's sign-in, the phone record.
class ConnectorsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        // Must come before any timing is changed: the constructor saves the current values, and
        // those are what cleanup() brings back.
        timings.emplace();
        // Polls every 5 ms, so that tests which need several status requests stay quick.
        Timings::current().connectionWatchMs = 5;
    }
    // Qt runs this after a failed test too, so shortened timings, including a watch limit set
    // inside a test, do not reach the next one.
    void cleanup() { timings.reset(); }

    // Checks the list that sign-in loaded: order, grouping, and the sign-in kind of each sort of
    // connector.
    void categoriesWithGroupsAndEveryKind()
    {
        StateFixture f(server);
        signInSettled(f, server);
        QStringList ids, groups;
        for (const auto& c : f.state->categories) {
            ids << c.id;
            groups << c.groupId;
        }
        // Compared as ordered lists, so categories must keep the order in which they are expected
        // to be shown here.
        QCOMPARE(ids, (QStringList{"inbox", "wealth", "health"}));
        QCOMPARE(groups, (QStringList{"daily", "life", "health"}));
        QCOMPARE(connectorOf(*f.state, "gmail")->auth, QStringLiteral("oauth"));
        QCOMPARE(connectorOf(*f.state, "bank")->auth, QStringLiteral("token"));
        QCOMPARE(connectorOf(*f.state, "composio:googlecalendar")->auth, QStringLiteral("composio"));
        QVERIFY(connectorOf(*f.state, "composio:slack")->awaitingApproval());
        // The address must be a full one on this back end, not just a path.
        QVERIFY(connectorOf(*f.state, "composio:slack")->requestUrl.startsWith(server.baseUrl()));
        QCOMPARE(connectorOf(*f.state, "fitbit")->auth, QStringLiteral("device"));  // unknown kind, kept as sent
        // The slug used in integration paths is the id without its "composio:" prefix.
        QCOMPARE(AppState::integrationSlug(*connectorOf(*f.state, "composio:googlecalendar")),
                 QStringLiteral("googlecalendar"));
    }

    // Token connectors connect at once; sign-in page kinds (oauth and kinds the client does not
    // know) give an address and connect once the sign-in completes.
    void connectEveryKind_data()
    {
        // clang-format off
        QTest::addColumn<QString>("id");
        // A null string means that no token is passed at all.
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("signInPage");
        QTest::addColumn<int>("accounts");
        // Also decides the outcome: an empty banner means that connect() must give a reply, any
        // other text that it must give none.
        QTest::addColumn<QString>("banner");
        QTest::newRow("token") << "bank" << "s3cret" << false << 1 << QString();
        QTest::newRow("token refused") << "bank" << "bad-token" << false << 0 << "The token was refused";
        QTest::newRow("oauth") << "gmail" << QString() << true << 1 << QString();
        QTest::newRow("unknown kind: as oauth") << "fitbit" << QString() << true << 1 << QString();
        // The slash has to be escaped. Left as it is, it would split the id and address a
        // different path.
        QTest::newRow("id with a slash stays one segment") << "bank/x" << "t" << false << 0 << "Not found";
        // Escaping cannot help here, since dots stay as they are in a path and ".." would step up
        // a level. The id is refused before a request is made.
        QTest::newRow("dot-dot id is never sent") << ".." << QString() << false << 0
                                                  << "Invalid id in request path: \"..\"";
        // clang-format on
    }
    // Runs one connect() per row and checks banner, reply, requests and accounts. Rows with a
    // sign-in page go through the extra steps of opening it and completing the sign-in on the back
    // end.
    void connectEveryKind()
    {
        QFETCH(QString, id);
        QFETCH(QString, token);
        QFETCH(bool, signInPage);
        QFETCH(int, accounts);
        QFETCH(QString, banner);
        StateFixture f(server);
        signInSettled(f, server);
        // isNull() rather than isEmpty(), so an empty but given token would still be passed on.
        const auto reply = awaitTask(f.state->connect(id, token.isNull() ? std::nullopt : std::optional(token)));
        QCOMPARE(f.state->banner.value_or(QString()), banner);
        QCOMPARE(reply.has_value(), banner.isEmpty());
        if (signInPage) {
            const QString address = QString::fromStdString(std::string(reply->at("authorize_url").as_string()));
            QVERIFY(address.startsWith(server.baseUrl()));
            QVERIFY(f.state->openUrl(address));
            // Opening the page connects nothing yet; the account may appear only after the sign-in
            // has been completed.
            QCOMPARE(connectorOf(*f.state, id)->accounts.size(), size_t(0));
            const auto done = server.request("POST", QStringLiteral("/__dev/complete-signin"),
                                             boost::json::object{{"id", id.toStdString()}});
            QCOMPARE(done.status, 200);
            // Nothing watches the sign-in in this test, so the list has to be reloaded to show the
            // new account.
            awaitTask(f.state->loadConnectors());
        }
        // An empty log proves that the id was stopped in the client and not turned down by the
        // back end.
        if (id == QLatin1String(".."))
            QCOMPARE(loggedTargets(server), QStringList{});
        // The single entry shows two things: the id went out as one escaped segment, and a failed
        // connect is not followed by a reload of the list.
        if (id == QLatin1String("bank/x"))
            QCOMPARE(loggedTargets(server), QStringList{"POST /api/connectors/bank%2Fx/connect"});
        // The two malformed ids match no connector, so their rows skip these checks.
        if (const ConnectorInfo* c = connectorOf(*f.state, id)) {
            QCOMPARE(int(c->accounts.size()), accounts);
            QCOMPARE(c->connected, accounts > 0);
        }
    }

    // The integration sign-in: its address, then the watch until the account appears.
    void integrationWatchFinishesWhenSignInCompletes()
    {
        // The first watch is left running while a second one is tried. The sign-in is completed
        // only after some polls have found nothing, so the watch is seen both going on and ending.
        StateFixture f(server);
        signInSettled(f, server);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        const auto address = awaitTask(f.state->startIntegration(QStringLiteral("googlecalendar")));
        QVERIFY(address && address->startsWith(server.baseUrl()));
        auto watch = f.state->watchConnection(QStringLiteral("googlecalendar"), QStringLiteral("Google Calendar"));
        // The slug is marked as soon as the watch is called, which is what lets a second call
        // notice it.
        QVERIFY(f.state->watchedSlugs.contains(QStringLiteral("googlecalendar")));
        // A second watch of the same slug returns at once.
        awaitTask(f.state->watchConnection(QStringLiteral("googlecalendar"), QStringLiteral("Google Calendar")), 1000);
        // Two polls without an account show that one negative answer does not end the watch.
        QTRY_VERIFY(countRequests(server, "GET", "/api/integrations/googlecalendar/status") >= 2);
        QCOMPARE(server
                     .request("POST", QStringLiteral("/__dev/complete-signin"),
                              boost::json::object{{"slug", "googlecalendar"}})
                     .status,
                 200);
        awaitTask(std::move(watch));
        QVERIFY(f.state->watchedSlugs.isEmpty());
        QCOMPARE(texts(notices), QStringList{"Google Calendar connected"});
        // The account counts by the time the watch ends, without a reload by the test.
        QCOMPARE(f.state->activeCount(QStringLiteral("googlecalendar")), 1);
        QVERIFY(!f.state->messages.empty());
        // A finished watch also asks for a first look, sent as the user's message.
        QCOMPARE(f.state->messages.front()->text, QStringLiteral("My Google Calendar") + firstLook);
    }

    void integrationSignInFlow_data()
    {
        // clang-format off
        QTest::addColumn<bool>("startFails");
        QTest::newRow("page opened, watched until connected") << false;
        QTest::newRow("start fails") << true;
        // clang-format on
    }
    // Runs the whole flow behind one call: start the sign-in, open its page, tell the user, and
    // leave a watch running. When the start fails, none of the later steps may happen.
    void integrationSignInFlow()
    {
        QFETCH(bool, startFails);
        StateFixture f(server);
        signInSettled(f, server);
        // Queued after signInSettled, like the other forced replies for calls that the test makes
        // itself.
        if (startFails)
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/integrations/googlecalendar/connect"), 502);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        // A copy and not a pointer, because the list it comes from can be replaced while the flow
        // runs.
        const ConnectorInfo calendar = *connectorOf(*f.state, QStringLiteral("composio:googlecalendar"));
        // The result says whether the sign-in was started. It does not wait for the account.
        QCOMPARE(awaitTask(f.state->connectIntegration(calendar)), !startFails);
        if (startFails) {
            QCOMPARE(texts(notices), QStringList{"Could not start the Google Calendar connection"});
            QVERIFY(f.links->opened.isEmpty());
            QVERIFY(f.state->watchedSlugs.isEmpty());
            // The two messages have different sources: the notice names the connector, the banner
            // carries the back end's error.
            QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Injected failure"));
            return;
        }
        QCOMPARE(f.links->opened.size(), 1);
        QVERIFY(f.links->opened.first().toString().startsWith(server.baseUrl() + "/dev/sign-in/"));
        QCOMPARE(texts(notices),
                 QStringList{QStringLiteral(
                     "Finish signing in to Google Calendar in the new tab \u2014 I will notice when it is done")});
        QVERIFY(f.state->watchedSlugs.contains(QStringLiteral("googlecalendar")));
        server.request("POST", QStringLiteral("/__dev/complete-signin"),
                       boost::json::object{{"slug", "googlecalendar"}});
        // The test holds no task for this watch, so its end is seen by the slug leaving the set.
        QTRY_VERIFY(f.state->watchedSlugs.isEmpty());
        // The last notice, since the request to finish signing in came before it.
        QCOMPARE(texts(notices).last(), QStringLiteral("Google Calendar connected"));
        QCOMPARE(f.state->activeCount(QStringLiteral("googlecalendar")), 1);
    }

    // The reply has status 200 but gives "connectors" as text instead of a list. The load must
    // fail as a whole: the three categories stay, no change is signalled, and the banner tells
    // what could not be read.
    void malformedConnectorsKeepTheList()
    {
        StateFixture f(server);
        signInSettled(f, server);
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/connectors"), 200,
                        QStringLiteral(R"({"categories":[{"id":"x","title":"X","connectors":"none"}]})"));
        // Created after sign-in, so the signal from the first good load is not counted.
        QSignalSpy connectors(f.state.get(), &AppState::connectorsChanged);
        awaitTask(f.state->loadConnectors());
        QCOMPARE(f.state->categories.size(), size_t(3));
        QCOMPARE(connectors.count(), 0);
        QVERIFY(f.state->banner && f.state->banner->contains(QStringLiteral("connectors")));
    }

    // With a limit of 4 and no sign-in, the watch asks four times, tells the user that it is still
    // waiting and ends. No first look is sent, as nothing was connected.
    void watchStopsAtItsLimit()
    {
        // Set before the watch starts; the values saved in init() undo it afterwards.
        Timings::current().connectionWatchLimit = 4;
        StateFixture f(server);
        signInSettled(f, server);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        awaitTask(f.state->watchConnection(QStringLiteral("googlecalendar"), QStringLiteral("Google Calendar")));
        QCOMPARE(texts(notices), QStringList{"Google Calendar: still waiting for the sign-in to finish"});
        QCOMPARE(countRequests(server, "GET", "/api/integrations/googlecalendar/status"), 4);
        QVERIFY(f.state->watchedSlugs.isEmpty());
        QVERIFY(f.state->messages.empty());
    }

    // Status replies the back end may give, one after the other, for a connector with accounts
    // already (Gmail has one while the mailbox is connected).
    void watchReadsTheCount_data()
    {
        // clang-format off
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QStringList>("replies");  // forced status replies, in order
        QTest::addColumn<QStringList>("notices");
        // Whether the watch's task ends with an error instead of finishing normally.
        QTest::addColumn<bool>("fails");
        // Gmail starts with one account. The count 1 is no gain, "connected": false goes on as
        // well, and 2 is more than 1, so the third reply ends the watch. The two further notices
        // come from the inbox sync that follows a new Gmail account.
        QTest::newRow("gmail: same count goes on, a new account ends it")
            << "gmail" << QStringList{R"({"connected":true,"active_count":1})", R"({"connected":false})",
                                      R"({"connected":true,"active_count":2})"}
            << QStringList{"Gmail connected", QStringLiteral("Reading your inbox for orders, bills and bookings\u2026"),
                           "Inbox sync: 3 purchases added to your dashboards"}
            << false;
        // The connector starts at zero accounts, so a reply without a count, taken as 1, is
        // already a gain and one poll is enough.
        QTest::newRow("no count for a connector without accounts counts as one")
            << "googlecalendar" << QStringList{R"({"connected":true})"} << QStringList{"Google Calendar connected"}
            << false;
        // A wrong type must not be read as zero or one. The watch stops at once, without a notice
        // or a first look.
        QTest::newRow("a count that is not a number ends the watch with an error")
            << "googlecalendar" << QStringList{R"({"connected":true,"active_count":"two"})"} << QStringList{} << true;
        // clang-format on
    }
    // Feeds the queued replies to one watch and checks that it ends exactly at the last of them.
    // runToEnd hands back the error as a value, so failing and finishing rows share the same
    // checks.
    void watchReadsTheCount()
    {
        QFETCH(QString, slug);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, notices);
        QFETCH(bool, fails);
        // A synced mailbox, so that sign-in starts no inbox sync of its own.
        server.request("POST", QStringLiteral("/__dev/mail-status"),
                       jsonObject(R"({"gmail_connected":true,"last_synced_at":"2030-01-01T09:00:00Z"})"));
        StateFixture f(server);
        signInSettled(f, server);
        // Holds in every row, as the mailbox was set to connected before sign-in. It is the count
        // that the Gmail row has to exceed.
        QCOMPARE(f.state->activeCount(QStringLiteral("gmail")), 1);
        const QString path = QStringLiteral("/api/integrations/%1/status").arg(slug);
        // Each forced reply answers one status request, in the order queued here.
        for (const QString& reply : replies)
            server.failNext(QStringLiteral("GET"), path, 200, reply);
        QSignalSpy noticeSpy(f.state.get(), &AppState::notice);
        const QString name =
            slug == QLatin1String("gmail") ? QStringLiteral("Gmail") : QStringLiteral("Google Calendar");
        auto outcome = runToEnd(f.state->watchConnection(slug, name));
        QVERIFY(outcome.done);
        QCOMPARE(bool(outcome.error), fails);
        // As many requests as replies: the watch neither stopped early nor asked again after the
        // reply that ended it.
        QCOMPARE(countRequests(server, "GET", path.toLatin1().constData()), replies.size());
        // The inbox sync outlives the watch, so its end and its notices are waited for before they
        // are compared.
        QTRY_VERIFY(!f.state->mailSyncing);
        QTRY_COMPARE(texts(noticeSpy), notices);
        QVERIFY(f.state->watchedSlugs.isEmpty());
        // The first look went to the chat as the user's message (its reply streams after it).
        QCOMPARE(f.state->messages.empty(), fails);
        if (!fails)
            QCOMPARE(f.state->messages.front()->text, QStringLiteral("My ") + name + firstLook);
    }

    // The mailbox status of an account that signed out meanwhile starts no sync in the next
    // session (the next account's own mailbox is synced).
    void aLateMailboxStatusStartsNoSync()
    {
        server.request("POST", QStringLiteral("/__dev/mail-status"),
                       jsonObject(R"({"gmail_connected":true,"last_synced_at":"2030-01-01T09:00:00Z"})"));
        // Queued before sign-in because sign-in's own status check has to take both the delay and
        // the reply.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/mail/status"), 1'000);
        // A connected mailbox that was never synced, the answer that would start a sync if its
        // session were still current.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/mail/status"), 200,
                        QStringLiteral(R"({"gmail_connected":true,"last_synced_at":null})"));
        StateFixture f(server);
        int statusAnswers = 0;
        // Counts answers as they arrive, while the back end's log only tells that the requests
        // were made.
        QObject::connect(&f.state->api().network(), &QNetworkAccessManager::finished, f.state.get(),
                         [&](QNetworkReply* reply) { statusAnswers += reply->url().path() == u"/api/mail/status"; });
        // Plain signIn, so that the session can be ended while its mailbox status is still held
        // back.
        f.signIn(server);
        // The request must be out before the sign-out, or there would be no late answer to test.
        QTRY_COMPARE(countRequests(server, "GET", "/api/mail/status"), 1);
        awaitTask(f.state->logout(false));
        // signInSettled waits for exactly one status request in the log; the old session's would
        // make it two and the wait would fail.
        server.clearLog();
        signInSettled(f, server);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        // Both answers are in: the old one, held, and the new session's own. The work after an
        // answer runs as it is delivered, so whatever the old one started has started now.
        QTRY_COMPARE(statusAnswers, 2);
        QCOMPARE(texts(notices), QStringList{});
        QVERIFY(!f.state->mailSyncing);
        QVERIFY(!f.state->banner);
    }

    // An inbox sync answered after sign-out and sign-in reloads nothing and tells nothing.
    void aLateInboxSyncTouchesNothing()
    {
        server.request("POST", QStringLiteral("/__dev/mail-status"),
                       jsonObject(R"({"gmail_connected":true,"last_synced_at":"2030-01-01T09:00:00Z"})"));
        StateFixture f(server);
        signInSettled(f, server);
        // Set after sign-in and long enough to hold the sync's answer until the next session has
        // settled.
        server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/mail/sync"), 1'000);
        // Started but not awaited, so that its session can end underneath it.
        auto late = f.state->startMailSync();
        QTRY_COMPARE(countRequests(server, "POST", "/api/mail/sync"), 1);
        awaitTask(f.state->logout(false));
        // Removes the first session's requests, so that signInSettled counts only those of the
        // second.
        server.clearLog();
        signInSettled(f, server);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        // The task must still end normally: an outdated answer is dropped, not reported as an
        // error.
        awaitTask(std::move(late));
        // signInSettled left the log empty, so any reload started by the late answer would show up
        // here.
        QCOMPARE(loggedTargets(server), QStringList{});
        QCOMPARE(texts(notices), QStringList{});
        QVERIFY(!f.state->mailSyncing);
        QVERIFY(!f.state->banner);
    }

    // Signing out has to end a running watch without a notice, an error or a banner, and leave no
    // slug marked that would block a later watch.
    void watchEndsSilentlyAfterSignOut()
    {
        StateFixture f(server);
        signInSettled(f, server);
        QSignalSpy notices(f.state.get(), &AppState::notice);
        auto watch = f.state->watchConnection(QStringLiteral("googlecalendar"), QStringLiteral("Google Calendar"));
        // At least one poll has gone out, so the sign-out meets a watch that is under way.
        QTRY_VERIFY(countRequests(server, "GET", "/api/integrations/googlecalendar/status") >= 1);
        awaitTask(f.state->logout(false));
        awaitTask(std::move(watch));
        QCOMPARE(notices.count(), 0);
        QVERIFY(f.state->watchedSlugs.isEmpty());
        QVERIFY(!f.state->banner);
    }

    // Each row gives the request that disconnecting must make and the number of accounts that
    // remain out of two.
    void disconnectPaths_data()
    {
        // clang-format off
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("accountId");  // "first": the first account's id
        // In the row for one account this ends at "account_id=", because the id is known only at
        // run time and is appended by the test.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("accountsLeft");
        QTest::newRow("one integration account") << "composio:googlecalendar" << "first"
                                                 << "DELETE /api/integrations/googlecalendar?account_id=" << 1;
        // Without an account id the query is left out, and both accounts go.
        QTest::newRow("every integration account") << "composio:googlecalendar" << QString()
                                                   << "DELETE /api/integrations/googlecalendar" << 0;
        // Connectors without the "composio:" prefix are removed under the connectors path instead.
        QTest::newRow("connector") << "gmail" << QString() << "DELETE /api/connectors/gmail" << 0;
        // clang-format on
    }
    // Gives both connectors two accounts, so that removing one can be told apart from removing
    // all, then disconnects and compares the complete log.
    void disconnectPaths()
    {
        QFETCH(QString, id);
        QFETCH(QString, accountId);
        QFETCH(QString, target);
        QFETCH(int, accountsLeft);
        // With a sync time set, sign-in starts no inbox sync whose requests could mix into the
        // compared log.
        server.request("POST", QStringLiteral("/__dev/mail-status"),
                       jsonObject(R"({"last_synced_at":"2030-01-01T09:00:00Z"})"));
        // Each id is listed twice to get its second account. This runs before sign-in, so the
        // first load already shows all of them.
        for (const char* connector : {"composio:googlecalendar", "composio:googlecalendar", "gmail", "gmail"})
            QCOMPARE(server
                         .request("POST", QStringLiteral("/__dev/complete-signin"),
                                  boost::json::object{{"id", connector}, {"force", true}, {"label", "a+b@x.org"}})
                         .status,
                     200);
        StateFixture f(server);
        signInSettled(f, server);
        const ConnectorInfo* before = connectorOf(*f.state, id);
        QCOMPARE(before->accounts.size(), size_t(2));
        std::optional<QString> account;
        QString wanted = target;
        if (accountId == QLatin1String("first")) {
            // Copied now, because the reload after the disconnect may replace the list that
            // "before" points into.
            account = before->accounts.front().id;
            wanted += *account;
        }
        awaitTask(f.state->disconnect(id, account));
        // Exactly one DELETE, then one reload of the connectors; the new count is read from that
        // reload.
        QCOMPARE(loggedTargets(server), (QStringList{wanted, "GET /api/connectors"}));
        // Looked up afresh for the same reason, not through "before".
        QCOMPARE(int(connectorOf(*f.state, id)->accounts.size()), accountsLeft);
        QVERIFY(!f.state->banner);
    }

    // Takes a number through its whole life: none, code sent, wrong code, right code, removed. The
    // request counts show which steps reload the record.
    void phoneAddVerifyRemove()
    {
        StateFixture f(server);
        signInSettled(f, server);
        QVERIFY(f.state->phoneLoaded);
        // Two levels: the record has been loaded, but it holds no number yet.
        QVERIFY(!f.state->phone->phone);
        const auto sent = awaitTask(f.state->sendPhoneCode(QStringLiteral("+49 170 1234567")));
        QCOMPARE(sent.at("verified").as_bool(), false);
        try {
            // A wrong code is reported by an exception, so reaching the next line is a failure.
            awaitTask(f.state->verifyPhone(QStringLiteral("000000")));
            QFAIL("a wrong code must fail");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 400);
        }
        QCOMPARE(countRequests(server, "GET", "/api/me/phone"), 0);  // no reload after a failure
        awaitTask(f.state->verifyPhone(QStringLiteral("246810")));
        QCOMPARE(f.state->phone->phone.value_or(QString()), QStringLiteral("+49 170 1234567"));
        // Read from the reloaded record, not assumed from the successful call.
        QVERIFY(f.state->phone->verified);
        awaitTask(f.state->removePhone());
        QVERIFY(!f.state->phone->phone);
        // One reload after the code was accepted and one after the removal; sending a code causes
        // none.
        QCOMPARE(countRequests(server, "GET", "/api/me/phone"), 2);
        // An empty number fails in the same way as a wrong code, with an exception for the caller.
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(f.state->sendPhoneCode(QString())));
    }

    // Sign-in has already loaded the record, so the first call needs true to ask again. The other
    // two are made while that request is out and must wait for it instead of sending their own.
    void phoneLoadsShareOneRequest()
    {
        StateFixture f(server);
        signInSettled(f, server);
        auto first = f.state->loadPhone(true);
        auto second = f.state->loadPhone(true);
        auto third = f.state->loadPhone();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        awaitTask(std::move(third));
        QCOMPARE(countRequests(server, "GET", "/api/me/phone"), 1);
        awaitTask(f.state->loadPhone());  // loaded: nothing is asked
        QCOMPARE(countRequests(server, "GET", "/api/me/phone"), 1);
    }

private:
    DevServer server;
    // Optional, so that the shortened timings last from init() to cleanup() and not as long as the
    // test object.
    std::optional<ShortTimings> timings;
};

LUMAQ_TEST(ConnectorsTest)
#include "tst_connectors.moc"
