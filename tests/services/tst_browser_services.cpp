#include "app/desktop_link_opener.h"
#include "api/timings.h"
#include "services/browser_services.h"
#include "services/device_modules.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ServicesTest::await;

Q_DECLARE_METATYPE(LocationPermission)

class BrowserServicesTest : public QObject {
    Q_OBJECT

    struct Rig {
        FakeDesktopServices fakes = ServicesFactory::makeFakes();
        std::unique_ptr<BrowserServices> services =
            std::make_unique<BrowserServices>(std::move(fakes.services.browser));
    };

private slots:
    // Only http and https addresses with a host reach the platform; everything else gives false
    // and opens nothing.
    void openUrlTakesWebAddressesOnly_data()
    {
        // clang-format off
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QStringLiteral("https://example.com/a?b=c#d") << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080/x") << true;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://Example.com") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:someone@example.com") << false;
        QTest::newRow("smb") << QStringLiteral("smb://host/share") << false;
        QTest::newRow("custom handler") << QStringLiteral("steam://run/1") << false;
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("scheme-relative") << QStringLiteral("//example.com/x") << false;
        QTest::newRow("relative path") << QStringLiteral("notes/today") << false;
        QTest::newRow("does not parse") << QStringLiteral("http://exa mple.com") << false;
        QTest::newRow("empty") << QString() << false;
        // clang-format on
    }
    void openUrlTakesWebAddressesOnly()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        Rig r;
        QCOMPARE(r.services->openUrl(url), opens);
        QCOMPARE(r.fakes.links->opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(r.fakes.links->opened.first().host().toLower(), QUrl(url).host().toLower());
        // The desktop opener refuses the same addresses whoever calls it.
        if (!opens)
            QVERIFY(!DesktopLinkOpener().open(QUrl(url)));
    }

    // The dialog is titled "Save " and the name, proposes the name, and the chosen file holds
    // the text as UTF-8 (replacing what was there).
    void downloadTextWritesThroughTheDialog()
    {
        QTemporaryDir dir;
        Rig r;
        const QString path = dir.filePath(QStringLiteral("chosen.md"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older and longer content that must disappear");
        }
        r.fakes.fileDialogs->answer = path;
        const QString text = QStringLiteral("# Notes\n\u00e9t\u00e9 \u23F0 \U0001F600\n");
        const auto outcome = await(r.services->saveText(QStringLiteral("notes.md"), text));
        QVERIFY(outcome);
        QCOMPARE(outcome->kind, SaveOutcome::Saved);
        QCOMPARE(r.fakes.fileDialogs->lastTitle, QStringLiteral("Save notes.md"));
        QCOMPARE(r.fakes.fileDialogs->lastSuggestedName, QStringLiteral("notes.md"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), text.toUtf8());

        // downloadText returns at once and does the same.
        r.fakes.fileDialogs->answer = dir.filePath(QStringLiteral("second.txt"));
        r.services->downloadText(QStringLiteral("second.txt"), QStringLiteral("two"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("second.txt"))), 2'000);
    }

    void cancelledDialogWritesNothing()
    {
        QTemporaryDir dir;
        Rig r;
        r.fakes.fileDialogs->answer = std::nullopt;
        QSignalSpy failed(r.services.get(), &BrowserServices::saveFailed);
        const auto outcome = await(r.services->saveText(QStringLiteral("notes.md"), QStringLiteral("text")));
        QVERIFY(outcome);
        QCOMPARE(outcome->kind, SaveOutcome::Cancelled);
        QCOMPARE(r.fakes.fileDialogs->asked, 1);
        QVERIFY(QDir(dir.path()).isEmpty());
        QCOMPARE(failed.count(), 0);
    }

    // A path that cannot be written gives a clear message (announced by saveFailed) and leaves
    // an existing file as it was.
    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        Rig r;
        r.fakes.fileDialogs->answer = dir.filePath(QStringLiteral("missing-folder/notes.md"));
        QSignalSpy failed(r.services.get(), &BrowserServices::saveFailed);
        const auto outcome = await(r.services->saveText(QStringLiteral("notes.md"), QStringLiteral("text")));
        QVERIFY(outcome);
        QCOMPARE(outcome->kind, SaveOutcome::Failed);
        QVERIFY2(outcome->error.startsWith(QStringLiteral("Could not save notes.md: ")), qPrintable(outcome->error));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), outcome->error);
    }

    // Names come from the server or the agent: the dialog never proposes a folder, a hidden file
    // or a name disguised with control or direction characters.
    void proposedNamesAreSafe_data()
    {
        // clang-format off
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("plain") << QStringLiteral("chat export.md") << QStringLiteral("chat export.md");
        QTest::newRow("parent folders") << QStringLiteral("../../.bashrc") << QStringLiteral("bashrc");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
        QTest::newRow("windows folders") << QStringLiteral("C:\\Users\\x\\a.txt") << QStringLiteral("a.txt");
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Etxt.exe") << QStringLiteral("invoicetxt.exe");
        QTest::newRow("newline") << QStringLiteral("a\nb.txt") << QStringLiteral("ab.txt");
        QTest::newRow("nothing left") << QStringLiteral("../") << QStringLiteral("download");
        // clang-format on
    }
    void proposedNamesAreSafe()
    {
        QFETCH(QString, given);
        QFETCH(QString, proposed);
        Rig r;
        r.fakes.fileDialogs->answer = std::nullopt;
        QVERIFY(await(r.services->saveText(given, QString())));
        QCOMPARE(r.fakes.fileDialogs->lastSuggestedName, proposed);
        QCOMPARE(r.fakes.fileDialogs->lastTitle, QStringLiteral("Save ") + proposed);
    }

    // The device position: service off → none without asking; a denial is asked about once; a
    // permanent refusal gives none without asking; a failed reading gives none.
    void position_data()
    {
        // clang-format off
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<LocationPermission>("permission");
        QTest::addColumn<LocationPermission>("answer");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("gives");
        QTest::addColumn<int>("asks");
        QTest::addColumn<int>("readings");
        using P = LocationPermission;
        QTest::newRow("granted") << true << P::Granted << P::Granted << true << true << 0 << 1;
        QTest::newRow("service off") << false << P::Granted << P::Granted << true << false << 0 << 0;
        QTest::newRow("denied, then granted") << true << P::Denied << P::Granted << true << true << 1 << 1;
        QTest::newRow("denied twice") << true << P::Denied << P::Denied << true << false << 1 << 0;
        QTest::newRow("denied, then for good") << true << P::Denied << P::DeniedForever << true << false << 1 << 0;
        QTest::newRow("denied for good") << true << P::DeniedForever << P::Granted << true << false << 0 << 0;
        QTest::newRow("no reading") << true << P::Granted << P::Granted << false << false << 0 << 1;
        // clang-format on
    }
    void position()
    {
        QFETCH(bool, serviceOn);
        QFETCH(LocationPermission, permission);
        QFETCH(LocationPermission, answer);
        QFETCH(bool, reads);
        QFETCH(bool, gives);
        QFETCH(int, asks);
        QFETCH(int, readings);
        Rig r;
        FakePositionSource& source = *r.fakes.position;
        source.serviceOn = serviceOn;
        source.currentPermission = permission;
        source.answerToRequest = answer;
        if (!reads)
            source.reading = std::nullopt;
        const auto result = await(r.services->currentPosition());
        QVERIFY(result);
        QCOMPARE(result->place.has_value(), gives);
        // Only a computer without the service says so; a refusal or an empty reading does not.
        QCOMPARE(result->noService, !serviceOn);
        if (gives) {
            QCOMPARE(result->place->latitude, 48.137);
            QCOMPARE(result->place->longitude, 11.575);
        }
        QCOMPARE(source.permissionRequests, asks);
        QCOMPARE(source.readings, readings);
    }

    // This machine's QtPositioning: whatever source there is (or none), a reading ends within its
    // time-out and gives none rather than hanging or failing.
    void platformPositionFailsCleanly()
    {
        const Timings saved = Timings::current();
        Timings::current().positionTimeoutMs = 1'000;
        BrowserPlatform platform;
        platform.position = DeviceModules::positionSource();
        BrowserServices services(std::move(platform));
        const auto result = await(services.currentPosition(), 10'000);
        Timings::current() = saved;
        QVERIFY2(result, "the reading did not end");
        if (result->place.has_value())
            QSKIP("this machine has a working position source");
        QVERIFY(!result->place.has_value());
    }
};

LUMAQ_TEST(BrowserServicesTest)
#include "tst_browser_services.moc"
