/*
 * Checks how the record types read JSON: which values are refused and under which key, which are
 * tolerated, and which defaults fill the gaps. It also checks what records derive from their
 * fields, such as a reminder's snoozed state and status line. Table rows carry JSON text that obj
 * parses and a record's fromJson reads. The clock is pinned to kNow around each run, since missing
 * dates and snoozing depend on the current time.
 */
#include "api/clock.h"
#include "api/json_read.h"
#include "models/records.h"
#include "test_registry.h"

#include <QTest>

namespace {

// Has no fraction of a second, so it survives the trip through ISO text that the snooze rows put
// it through.
const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);

// Throws when the text is not a JSON object at the top level, so a slip in a row's JSON shows up
// as an error of its own.
boost::json::object obj(const QString& json)
{
    return JsonRead::parse(json).as_object();
}

// Builds the named record from JSON text, so that one table can cover every record.
void build(const QString& record, const QString& json)
{
    // The records built below are dropped: callers only learn whether fromJson threw.
    const auto o = obj(json);
    if (record == u"thread")
        Thread::fromJson(o);
    else if (record == u"notification")
        AppNotification::fromJson(o);
    else if (record == u"reminder")
        Reminder::fromJson(o);
    else if (record == u"phone")
        PhoneInfo::fromJson(o);
    else if (record == u"category")
        CategoryInfo::fromJson(o);
    else if (record == u"topic")
        TopicChip::fromJson(o);
    else if (record == u"connector")
        ConnectorInfo::fromJson(o);
    else if (record == u"account")
        ConnectedAccount::fromJson(o);
    else
        QFAIL("unknown record");
}

// Turns a time to UTC and drops fractions of a second, so times given in different zones compare
// as equal text. It also serves as the formatter handed to statusLine.
QString fmt(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

}  // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row, not just once per slot. The _data slots
    // run outside that pair, so they must use kNow and not the pinned clock.
    void init() { Clock::set(kNow); }
    void cleanup() { Clock::reset(); }

    void malformed_data();
    void malformed();
    void lenientValuesAreAccepted_data();
    void lenientValuesAreAccepted();
    void datesFallBack_data();
    void datesFallBack();
    void reminderFields();
    void reminderSnoozed_data();
    void reminderSnoozed();
    void reminderStatusLine_data();
    void reminderStatusLine();
    void categoryNested();
    void categoryMoreAndGroupOfOtherTypes();
    void connectorDefaultsAndStatus();
};

// Each row breaks one field and leaves the rest acceptable, so the key in the error can only come
// from that field.
void RecordsTest::malformed_data()
{
    // clang-format off
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    // The innermost key expected in the error, not a path: a fault in more.query is reported as
    // "query".
    QTest::addColumn<QString>("key");

    QTest::newRow("thread without id") << "thread" << R"({"title":"x"})" << "id";
    QTest::newRow("thread id number") << "thread" << R"({"id":5})" << "id";
    QTest::newRow("thread title number") << "thread" << R"({"id":"t","title":3})" << "title";
    // An optional field may be left out, but once present it must have the right type.
    QTest::newRow("thread kind tested") << "thread" << R"({"id":"t","kind":1})" << "kind";
    QTest::newRow("notification without title") << "notification" << R"({"id":"n","kind":"k"})" << "title";
    QTest::newRow("notification data list") << "notification" << R"({"id":"n","kind":"k","title":"t","data":[]})"
                                            << "data";
    QTest::newRow("reminder text number") << "reminder" << R"({"id":1,"text":2})" << "text";
    // Numbers in quotes are not converted.
    QTest::newRow("reminder attempts text") << "reminder" << R"({"id":1,"attempts":"2"})" << "attempts";
    QTest::newRow("reminder repeat tested") << "reminder" << R"({"id":1,"repeat":true})" << "repeat";
    QTest::newRow("reminder thread_id tested") << "reminder" << R"({"id":1,"thread_id":9})" << "thread_id";
    QTest::newRow("phone number") << "phone" << R"({"phone":4155550100})" << "phone";
    // A connector's flag must be a real boolean, while a phone's flags take any type, as the
    // lenient rows show.
    QTest::newRow("connector connected text") << "connector" << R"({"id":"c","name":"n","connected":"true"})"
                                              << "connected";
    QTest::newRow("connector without name") << "connector" << R"({"id":"c"})" << "name";
    // When an element of the list has the wrong type, the error names the list.
    QTest::newRow("connector account not object") << "connector" << R"({"id":"c","name":"n","accounts":["a"]})"
                                                  << "accounts";
    QTest::newRow("account status tested") << "account" << R"({"status":0})" << "status";
    QTest::newRow("topic label number") << "topic" << R"({"label":1})" << "label";
    QTest::newRow("category without title") << "category" << R"({"id":"c"})" << "title";
    QTest::newRow("category prompt number") << "category" << R"({"id":"c","title":"t","prompts":["a",1]})"
                                            << "prompts";
    QTest::newRow("category connectors object") << "category" << R"({"id":"c","title":"t","connectors":{}})"
                                                 << "connectors";
    // Here the element is an object, so the connector's own error comes through unchanged and
    // names "connected", not "connectors".
    QTest::newRow("category bad nested connector")
        << "category" << R"({"id":"c","title":"t","connectors":[{"id":"x","name":"y","connected":1}]})"
        << "connected";
    QTest::newRow("category more.query number") << "category" << R"({"id":"c","title":"t","more":{"query":1}})"
                                                << "query";
    QTest::newRow("category group.order text") << "category" << R"({"id":"c","title":"t","group":{"order":"1"}})"
                                               << "order";
    // clang-format on
}

void RecordsTest::malformed()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(QString, key);
    // Only MalformedJson counts as a refusal; another exception type would escape and fail the
    // run.
    try {
        build(record, json);
        // QFAIL returns from the slot, so a record that was wrongly accepted never reaches the key
        // check.
        QFAIL("no error");
    } catch (const MalformedJson& e) {
        QCOMPARE(QString::fromStdString(e.key()), key);
    }
}

void RecordsTest::lenientValuesAreAccepted_data()
{
    // clang-format off
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");

    // An explicit null is treated like a missing key, even for fields whose type is otherwise
    // checked.
    QTest::newRow("nulls take defaults") << "connector"
                                         << R"({"id":"c","name":"n","auth":null,"connected":null,"accounts":null})";
    // Accepted does not mean true: connectorDefaultsAndStatus shows that "true" in quotes reads as
    // false.
    QTest::newRow("flags of any type") << "phone" << R"({"verified":"true","whatsapp_enabled":1})";
    QTest::newRow("reminder id of any type") << "reminder" << R"({"id":{"a":1}})";
    QTest::newRow("dates of any type") << "notification"
                                       << R"({"id":"n","kind":"k","title":"t","read_at":5,"created_at":[]})";
    QTest::newRow("category flag text") << "category" << R"({"id":"c","title":"t","coming_soon":"yes"})";
    // clang-format on
}

void RecordsTest::lenientValuesAreAccepted()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    // There is nothing to compare: the row passes if no exception leaves build.
    build(record, json);
}

void RecordsTest::datesFallBack_data()
{
    // clang-format off
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("updated");  // Thread.updatedAt, UTC

    // A missing, unreadable or empty time becomes the pinned current time.
    QTest::newRow("absent") << R"({"id":"t"})" << fmt(kNow);
    QTest::newRow("unreadable") << R"({"id":"t","updated_at":"yesterday"})" << fmt(kNow);
    QTest::newRow("empty") << R"({"id":"t","updated_at":""})" << fmt(kNow);
    QTest::newRow("zone Z") << R"({"id":"t","updated_at":"2024-03-02T10:20:30Z"})" << "2024-03-02T10:20:30Z";
    // 10:20:30 at two hours ahead of UTC is 08:20:30 in UTC.
    QTest::newRow("offset") << R"({"id":"t","updated_at":"2024-03-02T10:20:30+02:00"})" << "2024-03-02T08:20:30Z";
    // Shows only that six fraction digits can be read; fmt drops them before the comparison.
    QTest::newRow("microseconds") << R"({"id":"t","updated_at":"2024-03-02T10:20:30.123456+00:00"})"
                                  << "2024-03-02T10:20:30Z";
    // The expected value is built from local time as well, so the row holds in whatever zone the
    // machine uses.
    QTest::newRow("no zone is local")
        << R"({"id":"t","updated_at":"2024-03-02T10:20:30"})"
        << fmt(QDateTime(QDate(2024, 3, 2), QTime(10, 20, 30), Qt::LocalTime));
    // clang-format on
}

void RecordsTest::datesFallBack()
{
    QFETCH(QString, json);
    QFETCH(QString, updated);
    QCOMPARE(fmt(Thread::fromJson(obj(json)).updatedAt), updated);
}

void RecordsTest::reminderFields()
{
    // A numeric id becomes text, 2.7 attempts are cut to 2, and an unreadable due time becomes
    // none. The current time must not stand in here, or the reminder would look due now.
    const auto r = Reminder::fromJson(obj(R"({"id":42,"attempts":2.7,"at":"nonsense","last_channel":null})"));
    QCOMPARE(r.id, QStringLiteral("42"));
    QCOMPARE(r.attempts, 2);
    QVERIFY(!r.at);
    QVERIFY(!r.lastChannel);
    QCOMPARE(r.status, QStringLiteral("pending"));
    QCOMPARE(r.chase, QStringLiteral("normal"));
    QVERIFY(r.active());
    QVERIFY(!r.chasing());

    // An empty read_at leaves the notification unread, while a missing created_at takes the
    // current time.
    const auto n = AppNotification::fromJson(obj(R"({"id":"n","kind":"k","title":"t","read_at":""})"));
    QVERIFY(!n.readAt);
    QCOMPARE(n.createdAt, kNow);

    // These objects have no id, which a reminder accepts although a thread does not.
    QCOMPARE(Reminder::fromJson(obj(R"({"chase":"hard"})")).chaseLabel(), QStringLiteral("Hard"));
    // A value without a label of its own is shown as it came.
    QCOMPARE(Reminder::fromJson(obj(R"({"chase":"relentless"})")).chaseLabel(), QStringLiteral("relentless"));
    QVERIFY(!Reminder::fromJson(obj(R"({"status":"sent"})")).active());
}

void RecordsTest::reminderSnoozed_data()
{
    // clang-format off
    QTest::addColumn<QString>("status");
    // Zero and negative offsets are real cases here, so INT_MIN marks a missing time.
    QTest::addColumn<int>("nextIn");  // seconds from now; INT_MIN: none
    QTest::addColumn<int>("atIn");    // seconds from now; INT_MIN: none
    QTest::addColumn<bool>("snoozed");

    const int none = INT_MIN;
    // The next attempt comes before the due time, so the reminder is just waiting for its first
    // call and is not snoozed.
    QTest::newRow("next before due") << "pending" << 3600 << 7200 << false;
    // Due a minute ago with the next attempt an hour ahead: the attempt was put off past the due
    // time, which counts as snoozed.
    QTest::newRow("due passed") << "pending" << 3600 << -60 << true;
    QTest::newRow("no due time") << "pending" << 3600 << none << true;
    // The next attempt must be strictly later than the due time; equal times do not count.
    QTest::newRow("next equals due") << "pending" << 3600 << 3600 << false;
    // It must also be strictly later than now, so an offset of 0 is not snoozed.
    QTest::newRow("next is now") << "pending" << 0 << none << false;
    QTest::newRow("next passed") << "pending" << -1 << none << false;
    QTest::newRow("no next") << "pending" << none << none << false;
    // The same times as the "no due time" row, so the status alone makes the difference.
    QTest::newRow("chasing") << "chasing" << 3600 << none << false;
    // clang-format on
}

void RecordsTest::reminderSnoozed()
{
    QFETCH(QString, status);
    QFETCH(int, nextIn);
    QFETCH(int, atIn);
    QFETCH(bool, snoozed);
    boost::json::object o{{"id", "r"}, {"status", JsonRead::toJsonString(status)}};
    // The key is left out entirely when there is no time. kNow is in UTC, so the text ends in Z
    // and is not read back as local time.
    if (nextIn != INT_MIN)
        o["next_attempt_at"] = JsonRead::toJsonString(kNow.addSecs(nextIn).toString(Qt::ISODate));
    if (atIn != INT_MIN)
        o["at"] = JsonRead::toJsonString(kNow.addSecs(atIn).toString(Qt::ISODate));
    QCOMPARE(Reminder::fromJson(o).snoozed(), snoozed);
}

void RecordsTest::reminderStatusLine_data()
{
    // clang-format off
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("line");

    // A known channel gets its display name; the next row shows that an unknown one keeps its raw
    // text.
    QTest::newRow("chasing with channel")
        << R"({"status":"chasing","attempts":3,"last_channel":"whatsapp"})"
        << QStringLiteral("Chasing · attempt 3 · last: WhatsApp");
    QTest::newRow("chasing unknown channel") << R"({"status":"chasing","attempts":1,"last_channel":"sms"})"
                                             << QStringLiteral("Chasing · attempt 1 · last: sms");
    QTest::newRow("chasing without channel") << R"({"status":"chasing","attempts":3})"
                                             << QStringLiteral("Chasing · attempt 3");
    // An hour after kNow with no due time, so the reminder counts as snoozed and the line gives
    // the time in place of "Pending".
    QTest::newRow("snoozed") << R"({"status":"pending","next_attempt_at":"2024-05-01T10:00:00Z"})"
                             << QStringLiteral("Snoozed until 2024-05-01T10:00:00Z");
    QTest::newRow("pending") << R"({})" << QStringLiteral("Pending");
    QTest::newRow("acked") << R"({"status":"acked"})" << QStringLiteral("Done");
    QTest::newRow("cancelled") << R"({"status":"cancelled"})" << QStringLiteral("Cancelled");
    // A status without a label is shown as it came.
    QTest::newRow("no label") << R"({"status":"paused"})" << QStringLiteral("paused");
    // clang-format on
}

void RecordsTest::reminderStatusLine()
{
    QFETCH(QString, json);
    QFETCH(QString, line);
    // The caller supplies the time format; passing fmt keeps the expected text the same in all
    // time zones.
    QCOMPARE(Reminder::fromJson(obj(json)).statusLine(fmt), line);
}

void RecordsTest::categoryNested()
{
    // Reads a category with its nested records in one go, leaving out both icons and the rollout
    // so that their defaults show as well.
    const auto c = CategoryInfo::fromJson(obj(R"({
        "id":"finance","title":"Finance","prompts":["Budget?"],
        "connectors":[{"id":"bank","name":"Bank","status":"builtin",
                       "accounts":[{"id":"a1","label":"Main","status":"ok"}]}],
        "more":{"query":"more finance","category":"finance-x"},
        "topics":[{"label":"Taxes","prompt":"Help with taxes"}],
        "coming_soon":true,
        "group":{"id":"g","title":"Money","icon":"$","order":2.9}})"));
    QCOMPARE(c.icon, QStringLiteral("•"));
    QCOMPARE(c.prompts, QStringList{"Budget?"});
    QCOMPARE(c.connectors.size(), size_t(1));
    QVERIFY(c.connectors[0].builtin());
    QCOMPARE(c.connectors[0].accounts.size(), size_t(1));
    QCOMPARE(c.connectors[0].accounts[0].label, QStringLiteral("Main"));
    QVERIFY(c.hasMore);
    QCOMPARE(c.moreQuery, QStringLiteral("more finance"));
    QCOMPARE(c.moreCategory, QStringLiteral("finance-x"));
    QCOMPARE(c.topics.size(), size_t(1));
    QCOMPARE(c.topics[0].icon, QStringLiteral("•"));
    QCOMPARE(c.topics[0].prompt, QStringLiteral("Help with taxes"));
    QVERIFY(c.comingSoon);
    QCOMPARE(c.rollout, QStringLiteral("live"));
    QCOMPARE(c.groupTitle, QStringLiteral("Money"));
    // Cut towards zero, not rounded: 2.9 gives 2.
    QCOMPARE(c.groupOrder, 2);
}

void RecordsTest::categoryMoreAndGroupOfOtherTypes()
{
    // A "more" or "group" that is not an object is ignored as if missing, unlike "connectors",
    // where a wrong type is an error.
    const auto c = CategoryInfo::fromJson(obj(R"({"id":"c","title":"t","more":"yes","group":"g"})"));
    QVERIFY(!c.hasMore);
    QVERIFY(c.moreQuery.isEmpty());
    QVERIFY(c.groupId.isEmpty());
    // The order given to a category without a usable group, the same as for the bare one below.
    QCOMPARE(c.groupOrder, 99);
    const auto bare = CategoryInfo::fromJson(obj(R"({"id":"c","title":"t"})"));
    QVERIFY(!bare.hasMore);
    QCOMPARE(bare.groupOrder, 99);
}

void RecordsTest::connectorDefaultsAndStatus()
{
    const auto c = ConnectorInfo::fromJson(obj(R"({"id":"c","name":"n"})"));
    QCOMPARE(c.auth, QStringLiteral("oauth"));
    QVERIFY(!c.connected);
    QCOMPARE(c.status, QStringLiteral("available"));
    // The default status "available" matches none of the three status checks.
    QVERIFY(!c.builtin() && !c.awaitingApproval() && !c.comingSoon());
    QVERIFY(ConnectorInfo::fromJson(obj(R"({"id":"c","name":"n","status":"awaiting_approval"})")).awaitingApproval());
    QVERIFY(ConnectorInfo::fromJson(obj(R"({"id":"c","name":"n","status":"coming_soon"})")).comingSoon());
    QVERIFY(ConnectorInfo::fromJson(obj(R"({"id":"c","name":"n","connected":true})")).connected);

    // Text is tolerated for this flag but only a real true turns it on.
    QVERIFY(!PhoneInfo::fromJson(obj(R"({"verified":"true"})")).verified);
    const auto p = PhoneInfo::fromJson(obj(R"({"phone":"+1","verified":true,"whatsapp_enabled":true})"));
    QVERIFY(p.verified && p.whatsappEnabled);
}

// The include below brings in the moc output, which is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
LUMAQ_TEST(RecordsTest)
#include "tst_records.moc"
