/*
 * Checks how the state reads account settings, falls back to defaults, saves changes and reloads
 * them, along with the shortcut table, channels, hidden features and time zone built on the same
 * data. Some tests write JSON straight into the state's settings or catalogue and call the getters
 * without signing in. The others sign in against the running server and compare the state, the
 * stored preferences and the number of requests sent. The server is shared by the whole class,
 * while each test builds its own fixture.
 */
#include "state_fixture.h"
#include "json_literal.h"
#include "test_registry.h"

#include "api/json_read.h"

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip every test of the class, so none runs against a
    // server that did not start.
    void initTestCase() { QVERIFY(server.start()); }
    // Runs before each test and each data row. The request counts below are absolute (0 or 1), so
    // they rely on starting from a fresh server.
    void init() { server.reset(); }

    void dottedRead_data()
    {
        // clang-format off
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // serialized JSON, or "none"
        // Compared as text, so the key order matters: it has to match the document set in the
        // test.
        QTest::newRow("whole section") << "general" << R"({"appearance":"dark","language":"hi"})";
        // The quotes belong to the expected value, because a JSON string is serialized with them.
        QTest::newRow("one key") << "general.language" << R"("hi")";
        QTest::newRow("past a text") << "general.language.code" << "none";
        QTest::newRow("absent section") << "nothing.here" << "none";
        // A stored null has to read as no value at all; if it were returned as a value, the text
        // would be "null" and the row would fail.
        QTest::newRow("present null") << "voice.voice" << "none";
        // clang-format on
    }
    void dottedRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        StateFixture f(server);
        f.state->settings = jsonObject(R"({"general":{"appearance":"dark","language":"hi"},"voice":{"voice":null}})");
        const auto v = f.state->pref(key);
        QCOMPARE(v ? QString::fromStdString(boost::json::serialize(*v)) : QStringLiteral("none"), expected);
    }

    void gettersFallBackOnWrongShapes()
    {
        StateFixture f(server);
        // A document of the wrong shape gives the defaults, never a crash.
        f.state->settings = jsonObject(R"({"general":{"appearance":7,"dictation":"yes","avatars":false},"voice":[1]})");
        // The number 7 is no text and "yes" is no boolean, so both give way to the defaults, while
        // the well-formed false for avatars is honoured. The voice section is an array instead of
        // an object, so each voice getter falls back.
        QCOMPARE(f.state->appearance(), QStringLiteral("system"));
        QVERIFY(f.state->dictationEnabled());
        QVERIFY(!f.state->avatarsEnabled());
        QVERIFY(!f.state->avatars3dEnabled());
        QCOMPARE(f.state->voiceId(), QStringLiteral("soleth"));
        QCOMPARE(f.state->voiceLanguage(), QStringLiteral("auto"));
        QVERIFY(!f.state->autoRead());
        QCOMPARE(f.state->themeMode(), AppState::ThemeMode::System);
    }

    void shortcutTable()
    {
        StateFixture f(server);
        f.state->catalogue = jsonObject(R"({"shortcuts":[
            {"id":"send","title":"Send","group":"chat","default_keys":"Enter"},
            {"id":"search","title":"Search","group":"app","default_keys":"Meta+K"}]})");
        f.state->settings = jsonObject(R"({"keyboard":{"shortcuts":{
            "send":{"enabled":false},
            "search":{"keys":""},
            "custom":{"keys":"Alt+X"}}}})");
        const auto table = f.state->shortcuts();
        // Two entries from the catalogue plus one known only to the settings. For "send" the
        // settings override just the enabled flag, so its keys still come from default_keys.
        QCOMPARE(table.size(), size_t(3));
        QCOMPARE(table.at("send").at("enabled").as_bool(), false);
        QCOMPARE(table.at("send").at("keys").as_string(), "Enter");
        QCOMPARE(table.at("search").at("enabled").as_bool(), true);
        QCOMPARE(table.at("search").at("keys").as_string(), "Meta+K");  // empty keys fall back
        const auto& custom = table.at("custom").as_object();
        // With no catalogue entry to describe it, the shortcut takes its id as title and "app" as
        // group.
        QCOMPARE(custom.at("title").as_string(), "custom");
        QCOMPARE(custom.at("group").as_string(), "app");
        QCOMPARE(custom.at("keys").as_string(), "Alt+X");
        QCOMPARE(std::string((table.end() - 1)->key()), std::string("custom"));  // added at the end
    }

    void channelsFallBackToTheBuiltInList()
    {
        StateFixture f(server);
        f.state->catalogue = jsonObject(R"({"notification_channels":[]})");
        // An empty list in the catalogue counts as no list. Index 2 also pins the order of the
        // built-in channels.
        const auto channels = f.state->notificationChannels();
        QCOMPARE(channels.size(), size_t(4));
        QCOMPARE(channels[2].at("id").as_string(), "whatsapp");
        QCOMPARE(channels[2].at("needs_phone").as_bool(), true);
    }

    void featuresNeedTheAccount()
    {
        StateFixture f(server);
        QVERIFY(!f.state->feature(QStringLiteral("network")));  // account unknown yet
        f.signIn(server);
        QVERIFY(f.state->me.has_value());
        const QSet<QString> hidden = f.state->hiddenFeatures();
        for (const QString& name : hidden)
            QVERIFY(!f.state->feature(name));
        // A name the account does not hide counts as available, even one nobody has declared.
        QVERIFY(f.state->feature(QStringLiteral("some-visible-feature")));
        // An absent preference counts as an empty list, so the check also holds for an account
        // that hides nothing.
        QCOMPARE(f.preferences->textList(QStringLiteral("lumaq.featuresHidden")).value_or(QStringList()).size(),
                 hidden.size());
    }

    void saveMergesOnTheServerAndCachesTheTheme()
    {
        StateFixture f(server);
        f.signIn(server);
        // Read before the save and reduced to an empty string when absent, so the later comparison
        // works whether or not the account has a language.
        const QString languageBefore = f.state->pref(QStringLiteral("general.language"))
                                           ? JsonRead::asText(*f.state->pref(QStringLiteral("general.language")))
                                           : QString();
        QVERIFY(awaitTask(f.state->savePrefs(jsonObject(R"({"general":{"appearance":"dark","accent":"teal"}})"))));
        QCOMPARE(f.state->appearance(), QStringLiteral("dark"));
        QCOMPARE(f.state->accent(), QStringLiteral("teal"));
        // The server merged: the other keys of the section are still there.
        const auto language = f.state->pref(QStringLiteral("general.language"));
        QCOMPARE(language ? JsonRead::asText(*language) : QString(), languageBefore);
        QCOMPARE(f.preferences->text(QStringLiteral("lumaq.theme")), std::optional(QStringLiteral("dark")));
        QCOMPARE(f.preferences->text(QStringLiteral("lumaq.accent")), std::optional(QStringLiteral("teal")));

        // A failed save leaves the local copy as it was.
        server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500);
        // A refused save comes back as false instead of an exception.
        QVERIFY(!awaitTask(f.state->savePrefs(jsonObject(R"({"general":{"appearance":"light"}})"))));
        QCOMPARE(f.state->appearance(), QStringLiteral("dark"));
    }

    void lockedOnlyForTrue()
    {
        StateFixture f(server);
        f.signIn(server);
        // Here "locked" is the text "true", not the boolean, and must not lock the settings.
        server.request("POST", QStringLiteral("/__dev/settings"),
                       jsonObject(R"({"settings":{"general":{"appearance":"light"}},"locked":"true"})"));
        awaitTask(f.state->loadPrefs());
        QVERIFY(!f.state->locked);
        QCOMPARE(f.state->appearance(), QStringLiteral("light"));
        QVERIFY(f.state->catalogue.empty());  // a reply without a catalogue empties it
    }

    void appearanceWhileSignedOutIsNotKept()
    {
        StateFixture f(server);
        awaitTask(f.state->setAppearance(QStringLiteral("dark")));
        // The choice applies in memory, yet it reaches neither the preferences nor the server.
        QCOMPARE(f.state->appearance(), QStringLiteral("dark"));
        QVERIFY(!f.preferences->text(QStringLiteral("lumaq.theme")));
        QCOMPARE(countRequests(server, "PATCH", "/api/settings"), 0);
    }

    void timeZoneSync()
    {
        StateFixture f(server);
        // Without a device zone there is nothing to send, and the counts below would not hold.
        const auto device = BrowserServices::deviceTimeZone();
        if (!device)
            QSKIP("this machine reports no time zone");
        f.signIn(server);
        // The account had no zone: one PATCH with the device's zone; the next load sends none.
        QCOMPARE(countRequests(server, "PATCH", "/api/me/profile"), 1);
        awaitTask(f.state->loadMe());
        // The count runs on from the sign-in, so still 1 means the second load sent nothing.
        QCOMPARE(countRequests(server, "PATCH", "/api/me/profile"), 1);
        QCOMPARE(JsonRead::text(*f.state->me, "tz"), *device);
    }

private:
    // Outlives the fixtures, which are locals of the tests and talk to it.
    DevServer server;
};

// The .moc include has to follow the class: Q_OBJECT is used in a .cpp file, and the generated
// code needs the full definition.
LUMAQ_TEST(SettingsTest)
#include "tst_settings.moc"
