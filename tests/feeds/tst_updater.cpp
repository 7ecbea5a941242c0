/*
 * Sets what the development back end will offer through its /__dev/app-update control, runs
 * AppState's update check, and compares the offer left in the state with what the reply should
 * give. The install tests then go on to installUpdate, where a fake installer records what it was
 * asked to verify and launch, so no real program starts. One server serves the whole class: it
 * starts once and is reset before each test. The tests also read its request log, which holds the
 * client's own requests but not the control calls.
 */
#include "feeds_support.h"
#include "test_registry.h"

#include "api/build_info.h"
#include "services/installer.h"

#include <QDir>
#include <QFileInfo>

namespace {
// "$HOST" in the reply stands for host (written so because the meta-object compiler takes a
// double slash inside a raw string for a comment).
void offer(DevServer& server, const char* reply, const char* host = "https://x.test")
{
    // A copy, because the replacement below edits the text in place.
    std::string text = reply;
    // Only the first "$HOST" is replaced, and a reply without one, such as null, goes out as
    // written. The 5 is the length of the marker.
    if (const auto at = text.find("$HOST"); at != std::string::npos)
        text.replace(at, 5, host);
    // A failed QCOMPARE returns from this helper only, so the calling test still runs on and is
    // marked as failed.
    QCOMPARE(server
                 .request("POST", QStringLiteral("/__dev/app-update"),
                          boost::json::object{{"reply", boost::json::parse(text)}})
                 .status,
             200);
}

// An offer of the development back end's stand-in installer at path.
void offerInstaller(DevServer& server, const QString& path, bool required = false)
{
    // The address points back at the same server, so installUpdate downloads from it and the
    // download shows up in the request log.
    boost::json::object body{{"url", (server.baseUrl() + path).toStdString()}, {"required", required}};
    QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), body).status, 200);
}
}  // namespace

// The update offer, its refresh, and installing it through the installer seam.
class UpdaterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    // Replies in turn, each checked against the offer the one before left.
    void offerRefresh()
    {
        // The steps share one state, so their order matters: each expected signal count depends on
        // the offer left by the step before. Required going from false to true counts as one
        // change, while null after the offer has already gone counts as none.
        StateFixture f(server);
        QSignalSpy changes(f.state.get(), &AppState::updateChanged);
        struct Step {
            const char* reply;
            bool offered;
            bool required;
            int notifications;  // update signals this step
        };
        // In the later rows, an offer without an address is no offer, and "required" given as the
        // text "true" leaves required false, since only a real boolean sets it.
        const std::vector<Step> steps = {
            {R"({"update":true,"url":"$HOST/a.exe","build":42,"version":"2.0","required":false})", true, false, 1},
            {R"({"update":true,"url":"$HOST/a.exe","build":42,"version":"2.0","required":false})", true, false, 0},
            // A new address or notes alone is not a new offer.
            {R"({"update":true,"url":"$HOST/b.exe","build":42,"version":"2.0","notes":"n"})", true, false, 0},
            {R"({"update":true,"url":"$HOST/a.exe","build":42,"version":"2.0","required":true})", true, true, 1},
            // A build given as text: the check fails quietly and the offer stays.
            {R"({"update":true,"url":"$HOST/a.exe","build":"43","version":"2.1"})", true, true, 0},
            {R"({"update":true})", false, false, 1},
            {R"({"update":true,"url":"$HOST/a.exe","build":42,"required":"true"})", true, false, 1},
            {R"({"update":false,"url":"$HOST/a.exe"})", false, false, 1},
            {R"(null)", false, false, 0},
        };
        // Dismissed ahead of the first step, whose new offer must leave updateDismissed false. The
        // spy is cleared so that a signal from the dismissal is not counted in that step.
        f.state->dismissUpdate();
        changes.clear();
        for (const Step& step : steps) {
            offer(server, step.reply);
            awaitTask(f.state->checkForUpdate());
            QCOMPARE(f.state->update.has_value(), step.offered);
            if (step.offered)
                QCOMPARE(f.state->update->required, step.required);
            // An exact count, so a repeated signal for one change fails just as a lost one does.
            QCOMPARE(changes.count(), step.notifications);
            if (step.notifications)
                QVERIFY(!f.state->updateDismissed);
            // Without this the counts would add up over the steps.
            changes.clear();
        }
        QCOMPARE(loggedTargets(server).first(),
                 QStringLiteral("GET /api/public/app-update?build=%1&platform=linux").arg(AppState::buildNumber()));
    }

    // Loosely typed fields are converted rather than refused: build 42.9 is cut to 42, where
    // rounding would give 43, and the number 3 as version becomes the text "3".
    void offerFields()
    {
        StateFixture f(server);
        offer(server,
              R"({"update":true,"url":"$HOST/a.exe","build":42.9,"version":3,"notes":"Faster","required":true})");
        awaitTask(f.state->checkForUpdate());
        QVERIFY(f.state->update);
        QCOMPARE(f.state->update->build, 42);
        QCOMPARE(f.state->update->version, QStringLiteral("3"));
        QCOMPARE(f.state->update->notes, QStringLiteral("Faster"));
        QCOMPARE(f.state->update->url, QStringLiteral("https:/") + QStringLiteral("/x.test/a.exe"));
        QVERIFY(f.state->update->required);
        f.state->dismissUpdate();
        QVERIFY(f.state->updateDismissed);
    }

    // The build number comes from the build: the check sends it and the client tag ends with it,
    // so the back end offers only newer builds. An offer of this very build (just installed) or
    // an older one is gone, even a required one that would otherwise lock the window for good.
    void theBuildNumberComesFromTheBuild_data()
    {
        // clang-format off
        QTest::addColumn<int>("offeredAbove");  // the offer's build minus this client's
        // With a client of build 100 the rows offer 99, 100 and 101, and only 101 may remain as an
        // offer.
        QTest::addColumn<bool>("offered");
        QTest::newRow("an older build") << -1 << false;
        QTest::newRow("this build, installed") << 0 << false;
        QTest::newRow("a newer build") << 1 << true;
        // clang-format on
    }
    void theBuildNumberComesFromTheBuild()
    {
        QFETCH(int, offeredAbove);
        QFETCH(bool, offered);
        const QString build = BuildInfo::buildNumber();
        // toLongLong clears this flag when the text is not entirely a number, so a build such as
        // "12a" stops the test here, before the sums below use it.
        bool whole = false;
        const qint64 number = build.toLongLong(&whole);
        QVERIFY2(whole && number > 0, qPrintable(build));
        QCOMPARE(AppState::buildNumber(), build);
        QCOMPARE(AppState::clientTag(), QStringLiteral("linux/%1+%2").arg(BuildInfo::version(), build));

        StateFixture f(server);
        // Planted directly in the state. The older and equal rows must remove it, and the newer
        // row must replace it, which the build comparison below tells apart from simply keeping
        // it.
        AppUpdate earlier;  // what the last check offered, before this build was installed
        earlier.build = 1;
        earlier.url = QStringLiteral("https:/") + QStringLiteral("/x.test/a.exe");
        earlier.required = true;
        f.state->update = earlier;
        // The sum keeps the test independent of the build it runs in; no address is given, yet the
        // newer row must still come through as an offer.
        boost::json::object body{{"build", number + offeredAbove}, {"required", true}};
        QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), body).status, 200);
        awaitTask(f.state->checkForUpdate());
        QCOMPARE(f.state->update.has_value(), offered);
        if (offered)
            QCOMPARE(qint64(f.state->update->build), number + offeredAbove);
        const auto log = server.requestLog();
        // Exactly one entry: the check sends a single request, so front() is that check.
        QCOMPARE(log.size(), size_t(1));
        const auto& check = log.front().as_object();
        QCOMPARE(QString::fromStdString(std::string(check.at("target").as_string())),
                 QStringLiteral("/api/public/app-update?build=%1&platform=linux").arg(build));
        QCOMPARE(QString::fromStdString(std::string(check.at("headers").as_object().at("x-lumaq-client").as_string())),
                 AppState::clientTag());
    }

    void install_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("signatureValid");
        // One flag covers both launching the installer and asking the client to quit, because the
        // two must happen together or not at all.
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("error");  // the end of updateError; empty: none
        QTest::addColumn<bool>("progressShown");
        QTest::newRow("verified: started, then the client ends")
            << "/downloads/Orivel-Setup.exe" << true << true << QString() << true;
        // Without a length there is no total to measure against, so 0.0 is the only progress
        // announced although the download succeeds.
        QTest::newRow("no length: progress stays 0") << "/downloads/Orivel-Setup.exe?chunked=1" << true << true
                                                     << QString() << false;
        // Progress still reaches 1.0 here, because the signature is looked at only after the whole
        // file has arrived.
        QTest::newRow("signature fails: never started")
            << "/downloads/Orivel-Setup.exe" << false << false << "The installer failed verification: its signature is not valid"
            << true;
        QTest::newRow("404") << "/downloads/missing.exe" << true << false << "download failed (404)" << false;
        // clang-format on
    }
    void install()
    {
        QFETCH(QString, path);
        QFETCH(bool, signatureValid);
        QFETCH(bool, started);
        QFETCH(QString, error);
        QFETCH(bool, progressShown);
        StateFixture f(server);
        f.installer->signatureValid = signatureValid;
        offerInstaller(server, path, true);
        awaitTask(f.state->checkForUpdate());
        QList<double> progress;
        // Collects the value at each signal, as updateProgress is empty again once the install
        // ends and could not be examined afterwards.
        QObject::connect(f.state.get(), &AppState::updateChanged, f.state.get(), [&] {
            if (f.state->updateProgress)
                progress << *f.state->updateProgress;
        });
        awaitTask(f.state->installUpdate());
        // Cleared on success and on failure alike; a value left behind would make the next
        // installUpdate count as already running.
        QVERIFY(!f.state->updateProgress);
        QCOMPARE(f.state->updateError.has_value(), !error.isEmpty());
        if (!error.isEmpty())
            QVERIFY2(f.state->updateError->endsWith(error), qPrintable(*f.state->updateError));
        QCOMPARE(f.installer->launched.size(), started ? 1 : 0);
        QCOMPARE(f.installer->quits, started ? 1 : 0);
        QVERIFY(f.state->update);  // the client keeps running with the offer
        // The start is announced as 0.0 in every row, even when the download then fails with 404.
        QVERIFY(!progress.isEmpty() && progress.first() == 0.0);
        QCOMPARE(progress.last() == 1.0, progressShown);
        if (!progressShown)
            QCOMPARE(progress, QList<double>{0.0});
        // 0 to 100 percent makes 101 values, which leaves room for one repeat.
        QVERIFY(progress.size() <= 102);  // at most once per percent
        // A download that fails hands no file to the installer, so there may be nothing to look
        // at.
        if (!f.installer->verified.isEmpty()) {
            const QFileInfo file(f.installer->verified.first());
            // The name comes from the path alone: the row ending in "?chunked=1" must give the
            // same file name.
            QCOMPARE(file.fileName(), QStringLiteral("Orivel-Setup.exe"));
            QCOMPARE(file.size(), 64 * 1024);
            QVERIFY(file.dir().dirName().startsWith(QStringLiteral("velmotide-update")));
            // The mask keeps the read and write bits of group and others, and none may be set:
            // other accounts must not be able to swap the installer between its verification and
            // its launch.
            QCOMPARE(QFileInfo(file.absolutePath()).permissions() &
                         (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                     QFile::Permissions());
            // The client leaves the folder in place for the started installer, so the test removes
            // it.
            QDir(file.absolutePath()).removeRecursively();
        }
        // The download carries none of the back end's headers.
        for (const auto& entry : server.requestLog()) {
            const auto& o = entry.as_object();
            if (o.at("path").as_string().starts_with("/downloads/"))
                QVERIFY(!o.at("headers").as_object().contains("authorization"));
        }
    }

    void oneInstallAtATimeAndOnlyOverHttps()
    {
        StateFixture f(server);
        offerInstaller(server, QStringLiteral("/downloads/Orivel-Setup.exe"));
        awaitTask(f.state->checkForUpdate());
        server.clearLog();
        // A value in updateProgress is what marks an install as running. With 0.4 planted,
        // installUpdate must return without a request and without touching the value.
        f.state->updateProgress = 0.4;
        awaitTask(f.state->installUpdate());
        QCOMPARE(loggedTargets(server), QStringList{});
        QCOMPARE(*f.state->updateProgress, 0.4);
        // Ends the pretended install, or the next call would be turned away before it looked at
        // the address.
        f.state->updateProgress.reset();

        offer(server, R"({"update":true,"url":"$HOST/Orivel-Setup.exe","build":50})", "http://downloads.example.com");
        awaitTask(f.state->checkForUpdate());
        awaitTask(f.state->installUpdate());
        QCOMPARE(f.state->updateError.value_or(QString()),
                 QStringLiteral("The update address is not a secure (https) address"));
        // The refusal comes before any file reaches the installer.
        QVERIFY(f.installer->verified.isEmpty());
    }

    void linuxRefusesToInstall()
    {
        StateFixture f(server);
        // Swapped in before installUpdate runs, so the refusal tested is that of the real Linux
        // class.
        f.state->services().installer = std::make_unique<LinuxInstaller>();
        offerInstaller(server, QStringLiteral("/downloads/Orivel-Setup.exe"), true);
        awaitTask(f.state->checkForUpdate());
        server.clearLog();
        awaitTask(f.state->installUpdate());
        QCOMPARE(f.state->updateError.value_or(QString()), LinuxInstaller::refusal());
        QVERIFY(f.state->updateError->contains(QStringLiteral("keeps running")));
        QVERIFY(!f.state->updateProgress);
        // A refused install must not drop the offer or its required flag.
        QVERIFY(f.state->update && f.state->update->required);
        QCOMPARE(loggedTargets(server), QStringList{});  // nothing downloaded
        // A second try is allowed and refused the same way.
        awaitTask(f.state->installUpdate());
        QCOMPARE(f.state->updateError.value_or(QString()), LinuxInstaller::refusal());
    }

    void checksRepeat()
    {
        ShortTimings timings;
        // At 20 ms apart, three checks fit easily into the five seconds QTRY_VERIFY waits by
        // default.
        Timings::current().updateCheckMs = 20;
        StateFixture f(server);
        offerInstaller(server, QStringLiteral("/downloads/Orivel-Setup.exe"));
        f.state->startUpdateChecks();
        QVERIFY(f.state->updateChecksRunning());
        QTRY_VERIFY(f.state->update.has_value());
        // One request could be the check made at the start; three show that the timer repeats.
        QTRY_VERIFY(countRequests(server, "GET", "/api/public/app-update") >= 3);
        // The checks belong to the installation, not to the account: sign-out keeps them.
        awaitTask(f.state->logout(false));
        QVERIFY(f.state->updateChecksRunning());
        // Emptied after the sign-out, so the request awaited next must come from a check made
        // since then.
        server.clearLog();
        QTRY_VERIFY(countRequests(server, "GET", "/api/public/app-update") >= 1);
        f.state->dispose();
        QVERIFY(!f.state->updateChecksRunning());
    }

private:
    DevServer server;
};

LUMAQ_TEST(UpdaterTest)
#include "tst_updater.moc"
