/*
 * Sends HTTP requests to a development server started for this class and checks status codes and
 * JSON bodies. The server starts and the demo account signs in once; every test then uses that one
 * server and token. What a test changes therefore stays for the next one: the phone and the added
 * fact are deleted again, while the patched settings and the notes text are left in place.
 */
#include "test_registry.h"

#include "dev_server.h"

#include <QTest>

// The development back end's side of the settings: the deep merge of a settings change, the
// phone verification, the memory facts and the notes file, as the sections rely on them.
class SettingsServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure in here makes Qt Test skip the tests of the class, so they can rely on a
        // running server and a token.
        QVERIFY(server.start());
        const auto tokens = server.signInDemo();
        bearer = QByteArray(tokens.at("access_token").as_string().c_str());
    }

    void settingsChangesMergeObjectsAndReplaceEverythingElse()
    {
        // Takes JSON text rather than an object so that a body of the wrong shape, such as [1]
        // below, can be sent too.
        auto patch = [this](const char* json) {
            return server.request("PATCH", QStringLiteral("/api/settings"), boost::json::parse(json), bearer);
        };
        // Sets both keys to known values first, so the result of the second change does not hang
        // on the defaults.
        QCOMPARE(patch(R"({"notifications":{"reminders":["push","email"],"proactivity":"quiet"}})").status, 200);
        const auto reply = patch(R"({"notifications":{"reminders":["call"]},"general":{"accent":null}})");
        QCOMPARE(reply.status, 200);
        const auto& settings = reply.body.at("settings").as_object();
        // The array is replaced, not joined: push and email give way to call, while proactivity
        // stays because the second change does not name it. Comparing the serialized text also
        // pins the key order and rules out further keys.
        QCOMPARE(boost::json::serialize(settings.at("notifications")),
                 std::string(R"({"reminders":["call"],"proactivity":"quiet"})"));
        // A null is stored as a value; it does not remove the key as it would in a JSON Merge
        // Patch.
        QVERIFY(settings.at("general").at("accent").is_null());
        QCOMPARE(settings.at("general").at("appearance").as_string(), "system");  // untouched keys stay
        QVERIFY(!reply.body.as_object().contains("catalogue"));
        QCOMPARE(patch("[1]").status, 422);
    }

    void phoneCodesVerifyOnlyTheRightCode()
    {
        const auto sent = server.request("POST", QStringLiteral("/api/me/phone"),
                                         boost::json::parse(R"({"phone":"+91 98765 43210"})"), bearer);
        QCOMPARE(sent.status, 200);
        QVERIFY(sent.body.at("sent").as_bool());
        QCOMPARE(sent.body.at("expires_in_minutes").as_int64(), 10);
        auto verify = [this](const char* code) {
            return server.request("POST", QStringLiteral("/api/me/phone/verify"), boost::json::object{{"code", code}},
                                  bearer);
        };
        // The wrong codes go first on purpose: the right one must still be accepted after two
        // failed tries.
        QCOMPARE(verify("").status, 400);
        QCOMPARE(verify("111111").status, 400);
        QCOMPARE(verify("246810").status, 200);
        QVERIFY(server.request("GET", QStringLiteral("/api/me/phone"), nullptr, bearer).body.at("verified").as_bool());
        QCOMPARE(server.request("DELETE", QStringLiteral("/api/me/phone"), nullptr, bearer).status, 200);
        QVERIFY(server.request("GET", QStringLiteral("/api/me/phone"), nullptr, bearer).body.at("phone").is_null());
    }

    void factsAreAddedListedAndForgotten()
    {
        auto list = [this] {
            return server.request("GET", QStringLiteral("/api/memories"), nullptr, bearer).body.as_array();
        };
        // Counting from what is there already keeps the test independent of the facts the server
        // starts with.
        const size_t before = list().size();
        // Only three characters remain of " abc " without its blanks. The refused text must not be
        // stored either, or the count of before + 1 below would be off.
        QCOMPARE(
            server.request("POST", QStringLiteral("/api/memories"), boost::json::parse(R"({"text":" abc "})"), bearer)
                .status,
            422);
        const auto added = server.request("POST", QStringLiteral("/api/memories"),
                                          boost::json::parse(R"({"text":"  I drive a Swift  "})"), bearer);
        QCOMPARE(added.status, 200);
        const std::string id(added.body.at("id").as_string());
        const auto facts = list();
        QCOMPARE(facts.size(), before + 1);
        // A new fact goes to the end of the list, with the blanks around it removed and no recalls
        // yet.
        QCOMPARE(facts.back().at("text").as_string(), "I drive a Swift");
        QCOMPARE(facts.back().at("recalls").as_int64(), 0);
        const QString path = QStringLiteral("/api/memories/") + QString::fromStdString(id);
        QCOMPARE(server.request("DELETE", path, nullptr, bearer).status, 200);
        // Deleting the same id again answers 404, so a caller can tell a fact that is already gone
        // from one just removed.
        QCOMPARE(server.request("DELETE", path, nullptr, bearer).status, 404);
        QCOMPARE(list().size(), before);
    }

    void theNotesFileIsReadAndReplaced()
    {
        const QString path = QStringLiteral("/api/memory/files/AGENTS.md");
        QVERIFY(server.request("GET", path, nullptr, bearer).body.at("content").is_string());
        QCOMPARE(
            server.request("PUT", path, boost::json::parse(R"({"content":"2026-02-01 likes tea\n"})"), bearer).status,
            200);
        // The text comes back exactly as sent, final line break included; unlike a fact, it is not
        // trimmed.
        QCOMPARE(server.request("GET", path, nullptr, bearer).body.at("content").as_string(), "2026-02-01 likes tea\n");
        QCOMPARE(server.request("PUT", path, boost::json::parse(R"({"content":5})"), bearer).status, 422);
        // No other file exists, and no name reaches the disk.
        QCOMPARE(server.request("GET", QStringLiteral("/api/memory/files/..%2Fetc%2Fpasswd"), nullptr, bearer).status,
                 404);
        // A PUT to an unknown name creates nothing; it is refused just like a read.
        QCOMPARE(server
                     .request("PUT", QStringLiteral("/api/memory/files/other.md"),
                              boost::json::parse(R"({"content":"x"})"), bearer)
                     .status,
                 404);
    }

private:
    DevServer server;
    QByteArray bearer;
};

LUMAQ_TEST(SettingsServerTest)
#include "tst_settings_server.moc"
