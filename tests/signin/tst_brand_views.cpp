/*
 * Checks date labels, logo addresses and pictures, the themed lockup and the invite code taken
 * from the program's arguments, mostly from tables of inputs and expected results. The label,
 * address and invite code functions are called directly, while the picture test fetches from a
 * local server that is started once for the whole class. The image loader is a shared instance and
 * is given its back end before the first test runs. Its cache and that of the SVG source outlive a
 * single test, so the picture test empties both for each row.
 */
#include "dev_server.h"
#include "test_registry.h"

#include "api/lumaq_api.h"
#include "screens/signin/launch_address.h"
#include "widgets/brand/brand_logo.h"
#include "widgets/brand/date_labels.h"
#include "widgets/brand/orivel_lockup.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

// The logo tile, the product lockup, the chat date labels and the launch address's invite code.
class BrandViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // If the server does not start, QVERIFY leaves the function here and Qt Test runs none of
        // the tests, so the address below is always that of a running server.
        QVERIFY(server.start());
        // The pictures are on the back end, on loopback, as the application window allows them.
        backend = std::make_unique<LumaqApi>(server.baseUrl());
        // The loader receives a plain pointer. Ownership stays with the member, which lives as
        // long as the test object.
        ImageLoader::instance().setBackend(backend.get());
    }

    void ordinals_data()
    {
        // clang-format off
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("text");
        // 11, 12 and 13 take "th" although they end in 1, 2 and 3. The row for 111 shows that the
        // last two digits decide, not the whole number: 111 leaves 11.
        const QList<std::pair<int, const char*>> cases{{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                      {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                      {22, "22nd"}, {23, "23rd"}, {31, "31st"}, {111, "111th"}};
        for (const auto& [day, text] : cases)
            QTest::newRow(text) << day << QString::fromLatin1(text);
        // clang-format on
    }
    void ordinals()
    {
        QFETCH(int, day);
        QFETCH(QString, text);
        QCOMPARE(ordinalDay(day), text);
    }

    void sectionLabels_data()
    {
        // clang-format off
        QTest::addColumn<QDateTime>("updated");
        // The current time is an input of the function, so the expected labels hold on whatever
        // day the tests run.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        const QDateTime now(QDate(2026, 3, 14), QTime(15, 0));
        QTest::newRow("earlier today") << QDateTime(QDate(2026, 3, 14), QTime(0, 5)) << now << "Today";
        // A date after now counts as today, so a clock that runs ahead puts no future date in the
        // list.
        QTest::newRow("tomorrow (clock ahead)") << QDateTime(QDate(2026, 3, 15), QTime(9, 0)) << now << "Today";
        // Only 15 hours and 1 minute before now, yet not today: the calendar day decides, not the
        // elapsed time.
        QTest::newRow("yesterday gets its date") << QDateTime(QDate(2026, 3, 13), QTime(23, 59)) << now << "13th Mar";
        // Needs its own now in October. Seen from 14 March, a September date would lie ahead and
        // give "Today".
        QTest::newRow("four-letter month") << QDateTime(QDate(2026, 9, 2), QTime(8, 0))
                                           << QDateTime(QDate(2026, 10, 1), QTime(8, 0)) << "2nd Sept";
        // Four months after 14 March is 14 July 2026, so the June date lies in the past of the
        // same year and gets no year.
        QTest::newRow("june") << QDateTime(QDate(2026, 6, 21), QTime(8, 0)) << now.addMonths(4) << "21st June";
        QTest::newRow("earlier year") << QDateTime(QDate(2024, 7, 3), QTime(8, 0)) << now << "3rd July 2024";
        // Two hours and ten minutes apart, but the years differ, and that alone adds the year to
        // the label.
        QTest::newRow("new year's eve seen on 1 Jan") << QDateTime(QDate(2025, 12, 31), QTime(22, 0))
                                                      << QDateTime(QDate(2026, 1, 1), QTime(0, 10)) << "31st Dec 2025";
        // clang-format on
    }
    void sectionLabels()
    {
        QFETCH(QDateTime, updated);
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        QCOMPARE(threadSectionLabel(updated, now), label);
    }

    void sectionLabelUsesTheLocalDate()
    {
        // 23:30 UTC is already the next day in India.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library read TZ again. Changing the variable alone may leave the old zone in
        // use.
        tzset();
        // India is five and a half hours ahead, so this is 05:00 on 13 March there. A label made
        // from the UTC date would say 12th.
        const QDateTime updated(QDate(2026, 3, 12), QTime(23, 30), Qt::UTC);
        const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
        // The label is kept and compared only after the zone is put back, because a failing
        // QCOMPARE returns at once and would leave later tests in the wrong zone.
        const QString label = threadSectionLabel(updated, now);
        // An unset variable also reads as empty, so in that case it is removed again and not set
        // to an empty value.
        if (saved.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
        QCOMPARE(label, QStringLiteral("13th Mar"));
    }

    void logoAddress_data()
    {
        // clang-format off
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("address");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("") << QString();
        // Only a path gets the back end's address in front. The two rows after it have a scheme
        // already and must come through unchanged.
        QTest::newRow("path on the back end") << "/static/logos/gmail.svg" << "https://api.example/static/logos/gmail.svg";
        QTest::newRow("https address unchanged") << "https://cdn.example/a.png" << "https://cdn.example/a.png";
        QTest::newRow("http address unchanged") << "http://cdn.example/a.png" << "http://cdn.example/a.png";
        // clang-format on
    }
    void logoAddress()
    {
        QFETCH(QString, logo);
        QFETCH(QString, address);
        // A null string in the table stands for no logo and becomes nullopt. Any other string is
        // passed on as it is.
        const auto url = BrandLogo::address(logo.isNull() ? std::nullopt : std::optional<QString>(logo),
                                            QStringLiteral("https://api.example"));
        QCOMPARE(url ? url->toString() : QString(), address);
    }

    void fallbackLetter_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("slack") << "slack" << "S";
        QTest::newRow("empty") << "" << "?";
        // This emoji takes four bytes in UTF-8 and two units in a QString, so taking just the
        // first QChar would cut it in half.
        QTest::newRow("emoji stays whole") << QString::fromUtf8("\xF0\x9F\x8F\xA6 Bank") << QString::fromUtf8("\xF0\x9F\x8F\xA6");
        // clang-format on
    }
    void fallbackLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        BrandLogo logo(server.baseUrl(), name, std::nullopt, 40, 10);
        QCOMPARE(logo.initial(), letter);
        // Without a logo there is nothing to load, so the letter tile shows straight after
        // construction, with no wait for settled.
        QCOMPARE(logo.shows(), BrandLogo::Shows::Fallback);
        QCOMPARE(logo.size(), QSize(40, 40));
    }

    // SVG first, then a raster picture, then the tile; never with the API's headers.
    void pictureFallbacks_data()
    {
        // clang-format off
        QTest::addColumn<QString>("logo");
        // The enum travels as an int, so it needs no metatype of its own for the table.
        QTest::addColumn<int>("shows");
        QTest::newRow("svg") << "/dev/logos/mark.svg" << int(BrandLogo::Shows::Svg);
        QTest::newRow("raster") << "/dev/logos/bank.png" << int(BrandLogo::Shows::Raster);
        QTest::newRow("nothing served") << "/dev/logos/missing.gif" << int(BrandLogo::Shows::Fallback);
        // clang-format on
    }
    void pictureFallbacks()
    {
        QFETCH(QString, logo);
        QFETCH(int, shows);
        server.clearLog();
        // Without emptying both caches a picture from an earlier run could be shown with no
        // request made, and the header checks below would have nothing to look at.
        SvgSource::instance().clear();
        ImageLoader::instance().clear();
        BrandLogo tile(server.baseUrl(), QStringLiteral("Bank"), logo, 48, 12);
        // Attached before control returns to the event loop, so an answer from the server cannot
        // arrive unseen.
        QSignalSpy settled(&tile, &BrandLogo::settled);
        QVERIFY(settled.wait(10'000));
        QCOMPARE(int(tile.shows()), shows);
        // grab() measures in device pixels, so this size holds at a scale factor of 1.
        QCOMPARE(tile.grab().size(), QSize(48, 48));
        for (const auto& entry : server.requestLog()) {
            const auto& headers = entry.as_object().at("headers").as_object();
            QVERIFY(!headers.contains("authorization"));
            QVERIFY(!headers.contains("x-lumaq-client"));
        }
    }

    void lockupFollowsTheTheme()
    {
        // The lockup is not handed the manager, so the manager is built first. It is also
        // destroyed last, after the widget that follows it.
        ThemeManager manager;
        // With no transition time the theme change is complete when select() returns, and the
        // checks need no waiting.
        manager.setTransitionMs(0);
        manager.select(Brightness::Light, QStringLiteral("default"), false);
        OrivelLockup lockup(60);
        QCOMPARE(lockup.height(), 60);
        QCOMPARE(lockup.accessibleName(), QStringLiteral("Orivel AI"));
        QVERIFY(!lockup.showsDarkVariant());
        QVERIFY(lockup.sizeHint().width() > 2 * 60);
        // An image that is missing from the built-in resources loads as null, so this also guards
        // the resource list.
        QVERIFY(!QImage(OrivelLockup::resourceFor(false)).isNull());
        QVERIFY(!QImage(OrivelLockup::resourceFor(true)).isNull());
        manager.select(Brightness::Dark, QStringLiteral("default"), false);
        QVERIFY(lockup.showsDarkVariant());
        // The dark variant uses the file with "light" in its name, so the argument and the file
        // name must not be matched by word.
        QCOMPARE(OrivelLockup::resourceFor(true), QStringLiteral(":/assets/orivel-ai-lockup-light.png"));
    }

    void launchInviteCodes_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("code");
        QTest::newRow("no address") << QStringList{"orivel"} << "";
        // The code is decoded, trimmed and put in capitals: "%20abc1%20" becomes " abc1 ", then
        // "abc1", then "ABC1".
        QTest::newRow("orivel link") << QStringList{"orivel", "orivel://join?code=%20abc1%20"} << "ABC1";
        QTest::newRow("orivel link without code") << QStringList{"orivel", "orivel://open"} << "";
        QTest::newRow("web address with code") << QStringList{"orivel", "https://orivel.ai/invite?code=team-7"}
                                               << "TEAM-7";
        QTest::newRow("web address without code") << QStringList{"orivel", "https://orivel.ai/"} << "";
        // The address has a code in its query but belongs to the --base-url option, so it must be
        // passed over.
        QTest::newRow("base address is not a launch address")
            << QStringList{"orivel", "--base-url", "http://127.0.0.1:9/?code=NOPE"} << "";
        // clang-format on
    }
    void launchInviteCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, code);
        QCOMPARE(launchInviteCode(arguments), code);
    }

private:
    // Declared before the back end that uses its address, so it is destroyed after it.
    DevServer server;
    std::unique_ptr<LumaqApi> backend;
};

LUMAQ_TEST(BrandViewsTest)
#include "tst_brand_views.moc"
