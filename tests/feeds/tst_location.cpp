/*
 * Checks how the user's place is found, saved in the account's settings and formatted for
 * requests. By position, a fake reading is turned into a city lookup and then a stored location;
 * by name, the typed text is stored without coordinates. Results are read back from the DevServer
 * instead of the client state, and the request log shows what was sent or that nothing was. The
 * default locale is switched in places, because coordinates must not follow it.
 */
#include "feeds_support.h"
#include "test_registry.h"

#include <QLocale>
#include <QUrlQuery>

namespace {
// The location setting as the back end now holds it.
boost::json::object storedLocation(DevServer& server, const QByteArray& bearer)
{
    // Asks the server directly with the session's token, so a value that changed only in the
    // client cannot satisfy a test. A missing member on the way down throws and fails the test.
    const auto reply = server.request("GET", QStringLiteral("/api/settings"), nullptr, bearer);
    return reply.body.at("settings").at("data_controls").at("location").as_object();
}

// The default locale belongs to the whole process. A failed QCOMPARE returns from the test at
// once, so the destructor has to restore it or later tests would run in German.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : saved(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};
}  // namespace

// The user's place from the device position (fake position source) or a typed city.
class LocationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void byPosition_data()
    {
        // clang-format off
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("city");  // null: none found
        QTest::newRow("munich, English") << "en_US" << 48.137 << 11.575 << "lat=48.137&lon=11.575" << "Munich";
        QTest::newRow("munich, German") << "de_DE" << 48.137 << 11.575 << "lat=48.137&lon=11.575" << "Munich";
        // German writes a decimal comma; the query must still carry 40.7128 with a point, and the
        // minus sign.
        QTest::newRow("new york, German, negative")
            << "de_DE" << 40.7128 << -74.006 << "lat=40.7128&lon=-74.006" << "New York";
        // The usual short form of the first number would be -1e-05, while the query needs
        // -0.00001. The second, 1234.5e-3, is simply 1.2345.
        QTest::newRow("tiny numbers stay plain; no city there")
            << "de_DE" << -0.00001 << 1234.5e-3 << "lat=-0.00001&lon=1.2345" << QString();
        // clang-format on
    }
    void byPosition()
    {
        QFETCH(QString, locale);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, query);
        QFETCH(QString, city);
        // Declared before the fixture, so the locale covers its whole life and is restored only
        // after it is destroyed.
        LocaleScope scope{QLocale(locale)};
        StateFixture f(server);
        signInSettled(f, server);
        QVERIFY(f.state->needsLocation());
        f.position->reading = GeoPoint{lat, lon};
        QSignalSpy locating(f.state.get(), &AppState::locationChanged);
        QVERIFY(awaitTask(f.state->useCurrentLocation()));
        // One signal for the start and one for the end of locating.
        QCOMPARE(locating.count(), 2);
        QVERIFY(!f.state->locating);
        // The city lookup has to come first, because its answer is part of what is saved.
        QCOMPARE(loggedTargets(server).first(), QStringLiteral("GET /api/map/reverse?") + query);
        const auto stored = storedLocation(server, f.state->api().accessToken->toLatin1());
        // QCOMPARE compares doubles with a small relative tolerance, not bit for bit.
        QCOMPARE(stored.at("lat").as_double(), lat);
        QCOMPARE(stored.at("lon").as_double(), lon);
        QCOMPARE(stored.at("enabled").as_bool(), true);
        // When no city is found the member is still stored, as JSON null; at() would throw if it
        // were left out.
        if (city.isNull())
            QVERIFY(stored.at("city").is_null());
        else
            QCOMPARE(QString::fromStdString(std::string(stored.at("city").as_string())), city);
        QVERIFY(!f.state->needsLocation());
    }

    void cityLookupFailureStillSaves()
    {
        StateFixture f(server);
        signInSettled(f, server);
        // The body is not JSON, so this also covers a reply that cannot be parsed. The coordinates
        // are saved without a city.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/map/reverse"), 502, QStringLiteral("bad gateway"));
        QVERIFY(awaitTask(f.state->useCurrentLocation()));
        QVERIFY(storedLocation(server, f.state->api().accessToken->toLatin1()).at("city").is_null());
        QVERIFY(!f.state->banner);  // the lookup is quiet
    }

    void noPositionSavesNothing_data()
    {
        // clang-format off
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<int>("permission");
        QTest::newRow("service off") << false << int(LocationPermission::Granted);
        QTest::newRow("refused for good") << true << int(LocationPermission::DeniedForever);
        // Here -1 means that the permission is left as the fixture set it and the reading is taken
        // away instead.
        QTest::newRow("no reading") << true << -1;
        // clang-format on
    }
    void noPositionSavesNothing()
    {
        QFETCH(bool, serviceOn);
        QFETCH(int, permission);
        StateFixture f(server);
        signInSettled(f, server);
        f.position->serviceOn = serviceOn;
        if (permission >= 0)
            f.position->currentPermission = LocationPermission(permission);
        else
            f.position->reading.reset();
        QVERIFY(!awaitTask(f.state->useCurrentLocation()));
        QVERIFY(!f.state->locating);
        // Set from the service check alone: it is true for a refused permission and for a missing
        // reading.
        QCOMPARE(f.state->hasLocationService, std::optional<bool>(serviceOn));
        // Neither a lookup nor a save may be sent without a position.
        QCOMPARE(loggedTargets(server), QStringList{});
    }

    void byTypedName()
    {
        StateFixture f(server);
        QVERIFY(!f.state->needsLocation());  // settings not loaded yet
        signInSettled(f, server);
        QVERIFY(f.state->needsLocation());
        // Blank input is refused before any request; below, the spaces around "Pune" are trimmed
        // before saving.
        QVERIFY(!awaitTask(f.state->setLocationByName(QStringLiteral("   "))));
        QCOMPARE(loggedTargets(server), QStringList{});
        QVERIFY(awaitTask(f.state->setLocationByName(QStringLiteral("  Pune "))));
        const auto stored = storedLocation(server, f.state->api().accessToken->toLatin1());
        // Compared as text, so the order of the members counts, and both coordinates must be
        // explicit nulls.
        QCOMPARE(boost::json::serialize(stored),
                 std::string(R"({"enabled":true,"lat":null,"lon":null,"city":"Pune"})"));
        QVERIFY(!f.state->needsLocation());
        // The account's settings go with it: nothing is known to be needed until the next
        // account's settings are loaded.
        awaitTask(f.state->logout(false));
        QVERIFY(!f.state->needsLocation());
    }

    void coordinatesAreCLocaleDecimals()
    {
        LocaleScope scope{QLocale(QLocale::German, QLocale::Germany)};
        QCOMPARE(AppState::coordinateText(48.137), QStringLiteral("48.137"));
        // All ten digits must survive; the common default of six significant digits would give
        // -122.419.
        QCOMPARE(AppState::coordinateText(-122.4194155), QStringLiteral("-122.4194155"));
        // Small values are written out in full, without an exponent, and whole numbers get no
        // trailing ".0".
        QCOMPARE(AppState::coordinateText(1e-7), QStringLiteral("0.0000001"));
        QCOMPARE(AppState::coordinateText(12345.0), QStringLiteral("12345"));
    }

private:
    DevServer server;
};

LUMAQ_TEST(LocationTest)
#include "tst_location.moc"
