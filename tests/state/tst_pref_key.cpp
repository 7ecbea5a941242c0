#include "state_fixture.h"
#include "test_registry.h"

#include "state/pref_keys.h"

#include <QSignalSpy>

namespace {
const PrefKey<bool> kFlag{"general.test_flag", true};
const PrefKey<QString> kDeep{"personalization.profile.nickname", QStringLiteral("none")};
const PrefKey<qint64> kCount{"usage.test_count", 7};
}  // namespace

// Typed settings over the development back end: the fallback while a key is absent or of another
// type, and a save that changes the client's copy only with the server's reply.
class PrefKeyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void partialMapNestsTheDottedKey()
    {
        QCOMPARE(boost::json::serialize(PrefValue::partial("voice.auto_read", true)),
                 R"({"voice":{"auto_read":true}})");
        QCOMPARE(boost::json::serialize(PrefValue::partial(kDeep.key, PrefValue::write(QStringLiteral("Ana")))),
                 R"({"personalization":{"profile":{"nickname":"Ana"}}})");
    }

    void fallbackStandsForAbsentOrWrongTypes()
    {
        StateFixture f(server);
        f.signIn(server);
        awaitTask(f.state->loadPrefs());
        QCOMPARE(f.state->prefValue(kFlag), true);
        QCOMPARE(f.state->prefValue(kDeep), QStringLiteral("none"));
        // A text where a flag belongs, a real where a whole number belongs: the fallbacks stand.
        QVERIFY(
            awaitTask(f.state->savePrefs(boost::json::object{{"general", boost::json::object{{"test_flag", "yes"}}},
                                                             {"usage", boost::json::object{{"test_count", 2.5}}}})));
        QCOMPARE(f.state->prefValue(kFlag), true);
        QCOMPARE(f.state->prefValue(kCount), qint64(7));
        QVERIFY(
            awaitTask(f.state->savePrefs(boost::json::object{{"usage", boost::json::object{{"test_count", 4.0}}}})));
        QCOMPARE(f.state->prefValue(kCount), qint64(4));
    }

    void saveShowsTheValueOnlyOnceTheServerTookIt()
    {
        StateFixture f(server);
        f.signIn(server);
        awaitTask(f.state->loadPrefs());
        QSignalSpy changed(f.state.get(), &AppState::settingsChanged);
        auto saving = f.state->savePref(kDeep, QStringLiteral("Ana"));
        // Nothing changes before the reply.
        QCOMPARE(f.state->prefValue(kDeep), QStringLiteral("none"));
        QVERIFY(awaitTask(std::move(saving)));
        QCOMPARE(f.state->prefValue(kDeep), QStringLiteral("Ana"));
        QCOMPARE(changed.count(), 1);
        // The server kept the rest of the section.
        QVERIFY(awaitTask(f.state->savePref(kFlag, false)));
        QCOMPARE(f.state->prefValue(kFlag), false);
        QCOMPARE(f.state->prefValue(kDeep), QStringLiteral("Ana"));
    }

    void refusedSaveLeavesTheOldValue()
    {
        StateFixture f(server);
        f.signIn(server);
        awaitTask(f.state->loadPrefs());
        QVERIFY(awaitTask(f.state->savePref(Prefs::dictation, true)));
        server.failNext("PATCH", QStringLiteral("/api/settings"), 500,
                        QStringLiteral(R"({"detail":"storage is full"})"));
        QVERIFY(!awaitTask(f.state->savePref(Prefs::dictation, false)));
        QCOMPARE(f.state->prefValue(Prefs::dictation), true);
        QVERIFY(f.state->banner.has_value());
    }

private:
    DevServer server;
};

LUMAQ_TEST(PrefKeyTest)
#include "tst_pref_key.moc"
