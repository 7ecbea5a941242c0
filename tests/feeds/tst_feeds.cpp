/*
 * Drives an AppState against a DevServer and checks how work items, ideas and dashboards are
 * loaded, filtered, changed and cleared. A typical test queues feeds or failures on the server,
 * signs in through a StateFixture, runs an operation, then compares the state, its signals and the
 * server's request log. Order matters: a feed is posted before the load that should see it, and
 * spies are made after sign-in so that its signals are not counted. Several tests hold a reply
 * back with delayNext, change the list or the session meanwhile, and check that the late reply
 * does not undo that change.
 */
#include "feeds_support.h"
#include "test_registry.h"

#include "models/chat_message.h"

namespace {
// Keeps the order of the items, so callers check order as well as content. A record whose id is
// missing or not a string throws here instead of giving an empty entry.
QStringList idsOf(const std::vector<boost::json::object>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << QString::fromStdString(std::string(item.at("id").as_string()));
    return out;
}

// The result refers into state.work, so fetch it again after a reload instead of keeping it. A
// kind that is absent throws, which keeps it distinct from a kind that is present with an empty
// list.
const std::vector<boost::json::object>& kind(AppState& state, const char* name)
{
    for (const auto& [k, items] : state.work)
        if (k == QLatin1String(name))
            return items;
    throw std::runtime_error("no such kind");
}
}  // namespace

// Work items, reminders, ideas and dashboards against the development back end.
class FeedsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test calls this before every data row as well as every plain test, so records changed by
    // one row do not reach the next. The fixed ids and counts expected below depend on that.
    void init() { server.reset(); }

    void workKindsInOrderAndTaskFilter()
    {
        // Posted before sign-in because this test starts no load of its own. Only t1, t3 and t4
        // should survive: done and failed are filtered out, and a numeric status, a bare string
        // and a record without a status must be dropped without an error or a banner.
        server.request("POST", QStringLiteral("/__dev/feed"), jsonObject(R"({"kind":"tasks","items":[
            {"id":"t1","status":"running"},{"id":"t2","status":"done"},{"id":"t3","status":"paused"},
            {"id":"t4","status":"scheduled"},{"id":"t5","status":"failed"},{"id":"t6","status":7},
            "not a record",{"id":"t7"}]})"));
        StateFixture f(server);
        signInSettled(f, server);
        QStringList kinds;
        for (const auto& [k, items] : f.state->work)
            kinds << k;
        // The kinds are compared as iterated, and this order is not alphabetical, so a container
        // that sorts its keys would fail here.
        QCOMPARE(kinds, (QStringList{"goals", "reminders", "watches", "tasks"}));
        QCOMPARE(idsOf(kind(*f.state, "tasks")), (QStringList{"t1", "t3", "t4"}));
        // One goal, two reminders, one watch and the three tasks that passed the filter: 7 in all.
        QCOMPARE(f.state->workCount(), 1 + 2 + 1 + 3);
        QVERIFY(!f.state->banner);
    }

    void oneKindFailsAlone()
    {
        StateFixture f(server);
        signInSettled(f, server);
        QSignalSpy work(f.state.get(), &AppState::workChanged);
        // The detail text of the error body, not the status, is what the banner has to show.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/watches"), 500,
                        QStringLiteral(R"({"detail":"Watches are down"})"));
        awaitTask(f.state->loadWork());
        QCOMPARE(work.count(), 1);  // one replacement, never a half-filled map
        QCOMPARE(f.state->banner.value_or(QString()), QStringLiteral("Watches are down"));
        // The failed kind must still have an entry, only an empty one, since kind() throws for an
        // absent name.
        QVERIFY(kind(*f.state, "watches").empty());
        QCOMPARE(idsOf(kind(*f.state, "goals")), QStringList{"goal_1"});
        QCOMPARE(idsOf(kind(*f.state, "reminders")), (QStringList{"rem_1", "rem_2"}));
    }

    // Each reminder operation changes the record on the back end and reloads the work items.
    void reminderChangesReload_data()
    {
        // clang-format off
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("activeAfter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Acknowledging takes rem_1 off the reloaded list. The other two operations leave it
        // active, so their rows expect both ids.
        QTest::newRow("ack") << "ack" << QStringList{"rem_2"} << "status" << "acked";
        QTest::newRow("snooze") << "snooze" << QStringList{"rem_1", "rem_2"} << "status" << "pending";
        QTest::newRow("chase") << "chase" << QStringList{"rem_1", "rem_2"} << "chase" << "gentle";
        // clang-format on
    }
    void reminderChangesReload()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, activeAfter);
        QFETCH(QString, key);
        QFETCH(QString, value);
        StateFixture f(server);
        signInSettled(f, server);
        QSignalSpy work(f.state.get(), &AppState::workChanged);
        // All three operations yield the changed record, or nothing on failure, so one set of
        // checks serves every row.
        std::optional<boost::json::object> record;
        if (operation == QLatin1String("ack"))
            record = awaitTask(f.state->ackReminder(QStringLiteral("rem_1")));
        else if (operation == QLatin1String("snooze"))
            record = awaitTask(f.state->snoozeReminder(QStringLiteral("rem_1"), 15));
        else
            record = awaitTask(f.state->setReminderChase(QStringLiteral("rem_1"), QStringLiteral("gentle")));
        QVERIFY(record);
        QCOMPARE(QString::fromStdString(std::string(record->at(key.toStdString()).as_string())), value);
        // The operation and its reload together may announce the work items only once.
        QCOMPARE(work.count(), 1);
        QCOMPARE(idsOf(kind(*f.state, "reminders")), activeAfter);
        // The log holds nothing from sign-in at this point, so the single request counted is the
        // reload that follows the change.
        QCOMPARE(countRequests(server, "GET", "/api/reminders"), 1);
    }

    void ideasAcceptAndDismiss_data()
    {
        // clang-format off
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("failWith");  // a status for the request, or empty
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("banner");
        QTest::newRow("accept: sent to the chat") << "accept" << "idea_1" << QString() << "Sent to the chat"
                                                  << QStringList{"idea_2"} << QString();
        QTest::newRow("accept: task started")
            << "accept" << "idea_2" << QString() << QStringLiteral("Task started \u2014 it runs in the background")
            << QStringList{"idea_1"} << QString();
        // The idea leaves the list although the request failed; only the result text and the
        // banner tell the user.
        QTest::newRow("accept fails: gone all the same") << "accept" << "idea_2" << "500" << "Could not accept"
                                                         << QStringList{"idea_1"} << "Injected failure";
        // No idea has this id, so the back end answers that it was not found and both ideas stay.
        // The point of the row is the target, checked below: the slash must arrive as %2F, not as
        // a path separator.
        QTest::newRow("accept: id with a slash stays one segment")
            << "accept" << "idea/1" << QString() << "Could not accept" << QStringList{"idea_1", "idea_2"}
            << "Not found";
        // Dots are ordinary characters in a URL and a ".." segment can be resolved as a step to
        // the parent, so escaping cannot protect this id. It is refused before a request is made.
        QTest::newRow("accept: dot-dot id is never sent") << "accept" << ".." << QString() << "Could not accept"
                                                          << QStringList{"idea_1", "idea_2"}
                                                          << "Invalid id in request path: \"..\"";
        QTest::newRow("dismiss") << "dismiss" << "idea_1" << QString() << QString() << QStringList{"idea_2"}
                                 << QString();
        // clang-format on
    }
    void ideasAcceptAndDismiss()
    {
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(QString, failWith);
        QFETCH(QString, result);
        QFETCH(QStringList, left);
        QFETCH(QString, banner);
        StateFixture f(server);
        signInSettled(f, server);
        QCOMPARE(f.state->newIdeas(), 2);
        // Used only to queue a failure. The id goes in unescaped, so a new row that combines
        // failWith with a special id would need the escaped path here.
        const QString path = QStringLiteral("/api/ideas/%1/%2").arg(id, operation);
        if (!failWith.isEmpty())
            server.failNext(QStringLiteral("POST"), path, failWith.toInt());
        QSignalSpy ideas(f.state.get(), &AppState::ideasChanged);
        if (operation == QLatin1String("accept"))
            QCOMPARE(awaitTask(f.state->acceptIdea(id)), result);
        else
            awaitTask(f.state->dismissIdea(id));
        QCOMPARE(idsOf(f.state->ideas), left);
        // Holds for every row, including those that leave the list as it was: one operation gives
        // exactly one signal.
        QCOMPARE(ideas.count(), 1);
        // An unset banner reads as an empty string, which lets the rows write QString() for no
        // banner.
        QCOMPARE(f.state->banner.value_or(QString()), banner);
        if (id == QLatin1String(".."))
            QCOMPARE(loggedTargets(server), QStringList{});
        if (id == QLatin1String("idea/1"))
            QCOMPARE(loggedTargets(server), QStringList{"POST /api/ideas/idea%2F1/accept"});
        if (result == QLatin1String("Sent to the chat")) {
            // The accept does not wait for the chat's send.
            QTRY_VERIFY(!f.state->messages.empty());
            // The fixture starts with no messages, so the first one is the text that accepting the
            // idea sent on the user's behalf.
            const auto& sent = *f.state->messages.front();
            QCOMPARE(sent.role, Role::User);
            QCOMPARE(sent.text, QStringLiteral("Plan a weekend trip for me"));
        }
        // The back end's record changed too: a reload agrees with the list.
        if (failWith.isEmpty() && !banner.size()) {
            // Rows with a failure are left out because the back end still holds the idea after a
            // refused accept, and a reload would list it again.
            awaitTask(f.state->loadIdeas());
            QCOMPARE(idsOf(f.state->ideas), left);
        }
        if (operation == QLatin1String("accept") && id == QLatin1String("idea_2") && failWith.isEmpty()) {
            awaitTask(f.state->loadWork());
            QCOMPARE(kind(*f.state, "tasks").size(), size_t(2));  // the new task runs
        }
    }

    // A list load asked for before an idea was dismissed or taken up (the ideas page asks for one
    // as it opens) answers with that idea still in it: it does not come back.
    void aLoadInFlightDoesNotBringBackAnIdeaThatLeft()
    {
        StateFixture f(server);
        signInSettled(f, server);
        // The reply as the back end wrote it when the request came, before either idea left.
        boost::json::array before;
        // Copies the records themselves, so the held reply stays the same after the ideas are
        // removed from the state.
        for (const auto& idea : f.state->ideas)
            before.push_back(idea);
        // Guards the test itself: with an empty list here, the later check for no ideas would pass
        // without proving anything.
        QCOMPARE(before.size(), size_t(2));
        // Despite its name, failNext is used here with status 200 to fix the body of the reply,
        // which is the list with both ideas.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/ideas"), 200,
                        QString::fromStdString(boost::json::serialize(before)));
        // The 300 ms keep the load open while the dismiss and the accept below run to their end.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/ideas"), 300);
        // A QCoro task starts running when it is called, not when it is awaited, so this load is
        // asked for before either idea leaves.
        auto load = f.state->loadIdeas();
        awaitTask(f.state->dismissIdea(QStringLiteral("idea_1")));
        // This accept fails, so idea_2 leaves the list here but remains on the back end. The final
        // reload depends on that difference.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/ideas/idea_2/accept"), 500);
        QCOMPARE(awaitTask(f.state->acceptIdea(QStringLiteral("idea_2"))), QStringLiteral("Could not accept"));
        awaitTask(std::move(load));
        // The late reply names both ideas, and both must be filtered out of it.
        QCOMPARE(idsOf(f.state->ideas), QStringList{});
        // A load asked for afterwards shows what the back end holds (the idea whose take-up failed).
        awaitTask(f.state->loadIdeas());
        // The filter applies only to loads begun before an idea left. The dismissed idea_1 is gone
        // from the back end, while idea_2 is still there and may return.
        QCOMPARE(idsOf(f.state->ideas), QStringList{"idea_2"});
    }

    void dashboards_data()
    {
        // clang-format off
        QTest::addColumn<int>("failWith");  // 0: no failure
        QTest::addColumn<QStringList>("withData");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("banner");
        QTest::newRow("loaded") << 0 << QStringList{"inbox", "health"} << true << QString();
        // A 404 counts as a successful load of an empty list: the loaded flag is set and no banner
        // appears.
        QTest::newRow("404 means none") << 404 << QStringList{} << true << QString();
        // On any other failure the flag has to stay false, so that an empty list is not taken for
        // a loaded one.
        QTest::newRow("500 changes nothing") << 500 << QStringList{} << false << "Injected failure";
        // clang-format on
    }
    void dashboards()
    {
        QFETCH(int, failWith);
        QFETCH(QStringList, withData);
        QFETCH(bool, loaded);
        QFETCH(QString, banner);
        // Only a has_data that is the boolean true counts. False, a missing member and the string
        // "true" are all left out, which leaves inbox and health, in feed order.
        server.request("POST", QStringLiteral("/__dev/feed"), jsonObject(R"({"kind":"dashboards","items":[
            {"category":"inbox","has_data":true},{"category":"wealth","has_data":false},{"category":"travel"},
            {"category":"health","has_data":true},{"category":"home","has_data":"true"}]})"));
        StateFixture f(server);
        // Signed in without the first loads, so that the dashboards start unloaded.
        f.state->api().accessToken = StateFixture::tokenText(server.signInDemo(), "access_token");
        if (failWith)
            server.failNext(QStringLiteral("GET"), QStringLiteral("/api/dashboards"), failWith);
        awaitTask(f.state->loadDashboards());
        QCOMPARE(f.state->dashboardsLoaded, loaded);
        QStringList categories;
        for (const auto& d : f.state->dashboardsWithData())
            categories << QString::fromStdString(std::string(d.at("category").as_string()));
        QCOMPARE(categories, withData);
        QCOMPARE(f.state->banner.value_or(QString()), banner);
        // Lookup by category covers dashboards without data too: wealth is found after a good load
        // although dashboardsWithData() leaves it out.
        QCOMPARE(f.state->dashboardFor(QStringLiteral("wealth")).has_value(), failWith == 0);
        QVERIFY(!f.state->dashboardFor(QStringLiteral("garden")));
    }

    // A dashboards load of one session that fails after the user signed out and in again is
    // dropped before anything: the new session gets no banner from it.
    void aFailedLoadReturningIntoTheNextSessionIsDropped()
    {
        StateFixture f(server);
        signInSettled(f, server);
        // The back end gives a request its failure when the request arrives: this one is held and
        // then fails, after the next session has loaded its own dashboards.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/dashboards"), 500);
        // Long enough for the sign-out and the whole next sign-in to finish before the failure
        // comes back.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/dashboards"), 1'500);
        auto late = f.state->loadDashboards();
        // Waiting until the request has arrived ties the queued failure and delay to it. Otherwise
        // the next session's own load could pick them up.
        QTRY_COMPARE(countRequests(server, "GET", "/api/dashboards"), 1);
        awaitTask(f.state->logout(false));
        f.signIn(server);
        QVERIFY(f.state->dashboardsLoaded);
        // Checked before the late reply as well, so that a banner found afterwards can only come
        // from that reply.
        QVERIFY2(!f.state->banner, qPrintable(f.state->banner.value_or(QString())));
        awaitTask(std::move(late));
        // The old failure must not end the new session or reset its loaded flag either.
        QVERIFY(f.state->signedIn());
        QVERIFY2(!f.state->banner, qPrintable(f.state->banner.value_or(QString())));
        QVERIFY(f.state->dashboardsLoaded);
    }

    // A reply that arrives after sign-out changes nothing and reports nothing.
    void signOutDuringALoad_data()
    {
        // clang-format off
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        // Work is loaded with one request per kind; holding back the goals is enough to keep the
        // whole load open.
        QTest::newRow("work") << "work" << "/api/goals";
        QTest::newRow("dashboards") << "dashboards" << "/api/dashboards";
        QTest::newRow("ideas") << "ideas" << "/api/ideas";
        QTest::newRow("accept idea") << "accept" << "/api/ideas/idea_2/accept";
        QTest::newRow("connectors") << "connectors" << "/api/connectors";
        QTest::newRow("connect") << "connect" << "/api/connectors/bank/connect";
        QTest::newRow("location") << "location" << "/api/map/reverse";
        // clang-format on
    }
    void signOutDuringALoad()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        StateFixture f(server);
        signInSettled(f, server);
        const QByteArray method = operation == QLatin1String("accept") || operation == QLatin1String("connect")
                                      ? QByteArrayLiteral("POST")
                                      : QByteArrayLiteral("GET");
        server.delayNext(QString::fromLatin1(method), path, 300);
        // The operations return different task types. Each optional keeps its task alive beyond
        // the branch that starts it, and the one that is filled tells which result to await.
        std::optional<QCoro::Task<>> load;
        std::optional<QCoro::Task<QString>> accept;
        std::optional<QCoro::Task<std::optional<boost::json::object>>> connect;
        std::optional<QCoro::Task<bool>> locate;
        if (operation == QLatin1String("work"))
            load = f.state->loadWork();
        else if (operation == QLatin1String("dashboards"))
            load = f.state->loadDashboards();
        else if (operation == QLatin1String("ideas"))
            load = f.state->loadIdeas();
        else if (operation == QLatin1String("connectors"))
            load = f.state->loadConnectors();
        else if (operation == QLatin1String("accept"))
            accept = f.state->acceptIdea(QStringLiteral("idea_2"));
        else if (operation == QLatin1String("connect"))
            connect = f.state->connect(QStringLiteral("bank"), QStringLiteral("secret"));
        else
            locate = f.state->useCurrentLocation();
        // Signing out before the request has reached the server would test a request not yet sent,
        // not a late reply.
        QTRY_COMPARE(countRequests(server, method.constData(), path.toLatin1().constData()), 1);
        awaitTask(f.state->logout(false));
        QCoreApplication::processEvents();  // the sign-out's own change notification
        // The spy is made after the events are drained, so it counts only what the late reply
        // causes.
        QSignalSpy changes(f.state.get(), &AppState::changed);
        if (load)
            awaitTask(std::move(*load));
        // The caller still gets its failure text, even though no banner is shown once the session
        // is over.
        if (accept)
            QCOMPARE(awaitTask(std::move(*accept)), QStringLiteral("Could not accept"));
        if (connect)
            QVERIFY(!awaitTask(std::move(*connect)));
        if (locate)
            QVERIFY(!awaitTask(std::move(*locate)));
        // The change notification goes through the event loop, so a wrong one would show up only
        // after this call.
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), operation == QLatin1String("location") ? 1 : 0);  // only `locating` cleared
        QVERIFY(!f.state->banner);
        // Every list is checked whichever operation ran, since sign-out has emptied them all and
        // the late reply must not refill one.
        QVERIFY(f.state->ideas.empty());
        QVERIFY(f.state->dashboards.empty());
        QVERIFY(!f.state->dashboardsLoaded);
        QVERIFY(f.state->categories.empty());
        QCOMPARE(f.state->workCount(), 0);
        QVERIFY(f.state->settings.empty());
        QVERIFY(!f.state->locating);
    }

private:
    // Started once and shared by all tests. Fixtures are local to a test, so they are gone before
    // init() resets the server.
    DevServer server;
};

LUMAQ_TEST(FeedsTest)
#include "tst_feeds.moc"
