/*
 * Drives the network page through its buttons, menu actions and dialogs against a local server,
 * then checks both sides: what the page shows and which requests the server logged. One server and
 * one temporary directory serve the whole class, while each test builds its own page fixture on
 * top of them. Server state has to be set before the page opens, and a planned failure or delay
 * before the click that is to meet it. File choices come from an answer stored beforehand, and
 * opened links are read back from a list. Results are read after actionsEnded(n), where n counts
 * from the opening of the page.
 */
#include "network_page_fixture.h"
#include "test_registry.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {
// A copy of the shipped export under another name.
QString copyAs(const QTemporaryDir& dir, const QString& from, const QString& name)
{
    const QString to = dir.filePath(name);
    // QFile::copy does not overwrite, and the directory is shared by the tests, so a copy left
    // under the same name has to go first. It does not matter if there was none.
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}
}  // namespace

// The LinkedIn actions of the network page against the development back end: the import (the
// shipped export, the name and size checks), link, sync, unlink and the booking link, each with
// its failure, whose message shows the back end's detail only.
class NetworkLinkedInTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test runs this once, and when it fails none of the tests run, so they can rely on a
        // started server and a usable directory.
        QVERIFY(server.start());
        QVERIFY(dir.isValid());
    }
    // Runs before each test and each data row. The exact request counts below depend on it:
    // without a fresh log, the loads of one row would add to those of the next.
    void init() { server.reset(); }

    // From the invitation to the figures and tabs: the shipped export, as the ZIP or as its CSV
    // (any case), goes up under its own name with its content type.
    void importShippedExport_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("zip") << sampleExport("linkedin-export.zip") << "Basic_LinkedInDataExport.zip"
                             << "application/zip";
        QTest::newRow("csv in capitals") << sampleExport("Connections.csv") << "CONNECTIONS.CSV"
                                         << "text/csv";
    }
    void importShippedExport()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, type);
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        // The invitation has to be there first, so that its absence after the import shows that
        // the import replaced it.
        QVERIFY(f.page->onboarding());
        const QString path = copyAs(dir, source, name);
        QVERIFY(!path.isEmpty());
        // The answer must be stored before the click, because the click is what asks for a file.
        f.state.fileDialogs->openAnswer = {path};
        f.page->onboarding()->importButton()->click();
        // Busy while it goes up: the ring shows and the invitation's button is disabled.
        QTRY_VERIFY(f.page->actionsBusy());
        QVERIFY(f.page->busyRing()->isVisible());
        QVERIFY(!f.page->onboarding()->importButton()->isEnabled());
        QVERIFY(f.actionsEnded(1));
        QVERIFY(!f.page->actionsBusy());
        // Only the fixed words are compared, so the figures in the message may change with the
        // sample export.
        QVERIFY(f.message().startsWith(QStringLiteral("Imported ")));
        QVERIFY(f.message().contains(QStringLiteral(" connections and ")));
        QVERIFY(!f.page->onboarding());
        QVERIFY(f.page->summary());
        QVERIFY(f.tiles().value(0) != QStringLiteral("contacts=0"));
        QVERIFY(f.page->tabView(NetworkScreen::Today));
        const auto seen = lastImport(server);
        QCOMPARE(QString::fromUtf8(seen.at("name").as_string().c_str()), name);
        QCOMPARE(QString::fromUtf8(seen.at("content_type").as_string().c_str()), type);
        // The number of bytes the server took in must equal the size of the copy on disk, so an
        // upload that is cut short fails here.
        QCOMPARE(seen.at("bytes").to_number<qint64>(), QFileInfo(path).size());
    }

    // Files the import refuses before sending anything: another ending, or too large.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        // The name holds ".zip" but does not end in it, so looking for the text anywhere in the
        // name would wrongly accept it. At 100 bytes the size cannot be the reason for the
        // refusal.
        QTest::newRow("zip then txt") << "export.zip.txt" << qint64(100)
                                      << "Pick the ZIP LinkedIn sent you (or Connections.csv).";
        // One byte over the cap is the smallest size that must be refused, and the ending is a
        // good one, so only the size counts. The size follows importCapBytes but the 60 MB in the
        // expected text is fixed: when the cap changes, check both.
        QTest::newRow("over the cap") << "huge.zip" << LinkedInActions::importCapBytes + 1
                                      << "That file is larger than 60 MB, more than a LinkedIn export holds. Pick "
                                         "the ZIP LinkedIn sent you (or Connections.csv).";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size));  // sparse: nothing this large is written
        file.close();
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        f.state.fileDialogs->openAnswer = {file.fileName()};
        QVERIFY(f.choose(QStringLiteral("Import LinkedIn export (ZIP)")));
        // A refusal made before sending still has to end the action, although there is no reply to
        // wait for.
        QVERIFY(f.actionsEnded(1));
        QCOMPARE(f.message(), message);
        QCOMPARE(countRequests(server, "POST", "/api/network/import"), 0);
        QVERIFY(!f.page->actionsBusy());
        // Reached only when the checks above passed, since a failed one returns early. A file left
        // behind then goes with the temporary directory.
        file.remove();
    }

    // A refusal by the back end shows its detail only; the page stays as it was.
    void importRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // empty: the shipped export, refused by a test control
        QTest::addColumn<QString>("message");
        QTest::newRow("busy") << "export.zip" << QByteArray() << "An import is already running";
        // Plain CSV text under a ZIP name: the name passes the page's check, so the content is
        // what gets it refused.
        QTest::newRow("not a zip") << "export.zip" << QByteArray("First Name,Last Name\nA,B\n")
                                   << "That file is not a ZIP archive.";
        QTest::newRow("no header") << "Connections.csv" << QByteArray("Name,Company\nA,B\n")
                                   << "That is not LinkedIn's Connections.csv: its header line is missing.";
    }
    void importRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        QString path;
        if (content.isEmpty()) {
            // The export itself is good here, so the planned 409 is the only cause of the refusal.
            // It must be in place before the click below.
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/network/import"), 409,
                            QStringLiteral(R"({"detail":"An import is already running"})"));
            path = copyAs(dir, sampleExport("linkedin-export.zip"), name);
        } else {
            // The file lives in this block only, so its destructor flushes and closes it before
            // the page reads it. Declared further out, it could still hold the bytes in its buffer
            // during the upload.
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
            path = file.fileName();
        }
        f.state.fileDialogs->openAnswer = {path};
        f.page->onboarding()->importButton()->click();
        QVERIFY(f.actionsEnded(1));
        QCOMPARE(f.message(), message);
        QVERIFY(!f.page->actionsBusy());
        QVERIFY(f.page->onboarding()->importButton()->isEnabled());
        // The one load is from opening the page: a refused import must not cause another.
        QCOMPARE(countRequests(server, "GET", "/api/network/overview"), 1);
    }

    // Linking: the sign-in page opens in the browser, the dialog waits for the user, and the
    // confirm decides: linked (then a sync and two loads), not yet (the back end's note), or a
    // refusal (its detail). Cancel sends no confirm.
    void link_data()
    {
        QTest::addColumn<bool>("signIn");      // the user signs in on the page that opened
        QTest::addColumn<bool>("confirm");     // "I have signed in", else "Cancel"
        QTest::addColumn<int>("confirmFail");  // a status the confirm fails with (0: none)
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("loads");  // overview loads after the first
        QTest::newRow("linked") << true << true << 0
                                << QStringList{"LinkedIn is linked. Syncing your connections and messages.", "Synced: "}
                                << 2;
        QTest::newRow("not signed in yet") << false << true << 0 << QStringList{"LinkedIn has not confirmed"} << 1;
        QTest::newRow("cancelled") << true << false << 0 << QStringList{} << 0;
        QTest::newRow("confirm refused") << true << true << 409 << QStringList{"The sign-in expired"} << 0;
    }
    void link()
    {
        QFETCH(bool, signIn);
        QFETCH(bool, confirm);
        QFETCH(int, confirmFail);
        QFETCH(QStringList, messages);
        QFETCH(int, loads);
        // Set before the page opens, so that its first load already finds linking configured.
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::parse(R"({"configured":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        QVERIFY(f.choose(QStringLiteral("Link LinkedIn")));
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.state.links->opened.size(), 1);
        const QUrl page = f.state.links->opened.first();
        // The local address shows that the sign-in page belongs to the development server and no
        // outside site was opened.
        QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
        if (signIn) {
            // Plays the user's part in the browser: the state value from the opened address is
            // posted back to the server. The page takes no part in this step.
            const auto form = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
            const auto signedIn = server.request("POST", QStringLiteral("/linkedin/signin"),
                                                 boost::json::object{{"state", form.toStdString()}});
            QCOMPARE(signedIn.status, 200);
        }
        if (confirmFail)
            server.failNext(QStringLiteral("POST"), QStringLiteral("/api/network/linkedin/confirm"), confirmFail,
                            QStringLiteral(R"({"detail":"The sign-in expired"})"));
        auto* button = f.named(confirm ? QStringLiteral("I have signed in") : QStringLiteral("Cancel"));
        QVERIFY(button);
        button->click();
        // In the "linked" row the sync that follows has to be over by this point too, because its
        // message and both loads are checked next.
        QVERIFY(f.actionsEnded(1));
        auto* host = FloatingMessageHost::of(f.window.get());
        // Messages can be waiting behind the one on show. The shown one is put in front, which
        // gives the list in the order of the expected messages.
        QStringList said = host->pendingTexts();
        if (!host->shownText().isEmpty())
            said.prepend(host->shownText());
        // The sizes must match before the loop: a mismatch returns here, so said[i] stays in
        // range.
        QCOMPARE(said.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(said[i].startsWith(messages[i]), qPrintable(said[i]));
        QCOMPARE(countRequests(server, "POST", "/api/network/linkedin/confirm"), confirm ? 1 : 0);
        // With the first load added, "linked" expects 3 loads, "not signed in yet" 2, and the
        // cancelled and refused rows 1 each.
        QCOMPARE(countRequests(server, "GET", "/api/network/overview"), 1 + loads);
        // True for the "linked" row alone: each other row fails one of the three conditions.
        QCOMPARE(f.page->syncButton()->isVisible(), confirm && signIn && !confirmFail);
    }

    // A sign-in page address that is empty does nothing: no browser, no dialog, no message.
    void linkWithoutAddress()
    {
        server.request("POST", QStringLiteral("/__dev/network"), boost::json::parse(R"({"configured":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        // Despite its name, failNext serves here to replace the answer: status 200 with an empty
        // address, so the request succeeds and the address is the only thing wrong.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/network/linkedin/link"), 200,
                        QStringLiteral(R"({"url":""})"));
        QVERIFY(f.choose(QStringLiteral("Link LinkedIn")));
        QVERIFY(f.actionsEnded(1));
        QVERIFY(f.state.links->opened.isEmpty());
        QVERIFY(!f.dialog());
        QVERIFY(f.message().isEmpty());
    }

    // Sync, unlink and their failures on a linked account.
    void linkedActions_data()
    {
        // Either "sync", which stands for the page's own button, or the label of an action to
        // choose.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("message");  // the start of the message; empty: none
        QTest::addColumn<bool>("linkedAfter");
        QTest::newRow("sync") << "sync" << QByteArray("POST") << "/api/network/sync" << false << "Synced: " << true;
        QTest::newRow("sync refused") << "sync" << QByteArray("POST") << "/api/network/sync" << true
                                      << "LinkedIn asked to wait" << true;
        QTest::newRow("unlink") << "Unlink LinkedIn" << QByteArray("DELETE") << "/api/network/linkedin" << false
                                << QString() << false;
        QTest::newRow("unlink refused") << "Unlink LinkedIn" << QByteArray("DELETE") << "/api/network/linkedin" << true
                                        << "LinkedIn asked to wait" << true;
    }
    void linkedActions()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, fail);
        QFETCH(QString, message);
        QFETCH(bool, linkedAfter);
        server.request("POST", QStringLiteral("/__dev/network"),
                       boost::json::parse(R"({"sample":true,"configured":true,"linked":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        QVERIFY(f.page->syncButton()->isVisible());
        if (fail)
            server.failNext(QString::fromLatin1(method), path, 429,
                            QStringLiteral(R"({"detail":"LinkedIn asked to wait"})"));
        // The button must be disabled directly after the click, without waiting, so that a second
        // click cannot start another sync.
        if (action == u"sync") {
            f.page->syncButton()->click();
            QVERIFY(!f.page->syncButton()->isEnabled());
        } else {
            QVERIFY(f.choose(action));
        }
        QVERIFY(f.actionsEnded(1));
        // An empty expectation needs its own check, since every string starts with the empty
        // string and startsWith would accept whatever was said.
        if (message.isEmpty())
            QVERIFY(f.message().isEmpty());
        else
            QVERIFY2(f.message().startsWith(message), qPrintable(f.message()));
        // Exactly one request, also in the refused rows: a refusal is not tried again.
        QCOMPARE(countRequests(server, method.constData(), path.toUtf8().constData()), 1);
        // A success loads the overview again, which makes 2 with the first load. After a refusal
        // it stays at 1.
        QCOMPARE(countRequests(server, "GET", "/api/network/overview"), fail ? 1 : 2);
        QCOMPARE(f.page->syncButton()->isVisible(), linkedAfter);
        // Holds after unlinking too, when the button is hidden: being enabled does not depend on
        // being visible.
        QVERIFY(f.page->syncButton()->isEnabled());
    }

    // Sync and import running together: the page stays busy until the last of them ends.
    void busyUntilTheLastActionEnds()
    {
        server.request("POST", QStringLiteral("/__dev/network"),
                       boost::json::parse(R"({"sample":true,"configured":true,"linked":true})"));
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        // Holds back the sync's answer so that the import, though started second, ends first.
        server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/network/sync"), 3000);
        f.page->syncButton()->click();
        QVERIFY(f.page->actionsBusy());
        f.state.fileDialogs->openAnswer = {sampleExport("Connections.csv")};
        QVERIFY(f.choose(QStringLiteral("Import LinkedIn export (ZIP)")));
        QVERIFY(f.actionsEnded(1));
        // The first recorded end names the import, which proves that the checks below run while
        // the sync is still going.
        QCOMPARE(f.ended->first().first().toString(), QStringLiteral("import"));
        QVERIFY(f.page->actionsBusy());
        QVERIFY(f.page->busyRing()->isVisible());
        QVERIFY(!f.page->syncButton()->isEnabled());
        // The count is a total, so this waits for the second end, not for two more.
        QVERIFY(f.actionsEnded(2));
        QVERIFY(!f.page->actionsBusy());
        QVERIFY(!f.page->busyRing()->isVisible());
        QVERIFY(f.page->syncButton()->isEnabled());
    }

    // The booking link and signature: only what was typed goes, trimmed; Cancel sends nothing;
    // a refusal shows its detail in the dialog, which keeps what was typed.
    void preferences_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        QTest::newRow("signature only") << ""
                                        << "  Asha K "
                                        << R"({"my_name":"Asha K"})";
        QTest::newRow("both") << " https://cal.com/asha/30 "
                              << "Asha"
                              << R"({"meeting_link":"https://cal.com/asha/30","my_name":"Asha"})";
        // Spaces alone count as nothing typed, so both keys are left out. The request still goes,
        // with an empty object as its body.
        QTest::newRow("neither") << "  "
                                 << ""
                                 << "{}";
    }
    void preferences()
    {
        QFETCH(QString, link);
        QFETCH(QString, name);
        QFETCH(QString, body);
        NetworkPageFixture f(server);
        QVERIFY(f.open());
        QVERIFY(f.choose(QStringLiteral("Booking link & signature")));
        QTRY_VERIFY(f.dialog());
        auto* form = f.window->findChild<FormDialog*>(QStringLiteral("networkPreferences"));
        QVERIFY(form);
        qobject_cast<QLineEdit*>(form->field(QStringLiteral("meeting_link")))->setText(link);
        qobject_cast<QLineEdit*>(form->field(QStringLiteral("my_name")))->setText(name);
        // The plan covers the next PUT only: the first click is refused, and the second sends the
        // same fields and is saved.
        server.failNext(QStringLiteral("PUT"), QStringLiteral("/api/network/prefs"), 422,
                        QStringLiteral(R"({"detail":"That booking link does not open"})"));
        form->actionButton()->click();
        QTRY_COMPARE(form->error(), QStringLiteral("That booking link does not open"));
        // Compared with the untrimmed text: in the first row the field must still read "  Asha K
        // ", as only the body that is sent gets trimmed.
        QCOMPARE(qobject_cast<QLineEdit*>(form->field(QStringLiteral("my_name")))->text(), name);
        form->actionButton()->click();
        QVERIFY(f.actionsEnded(1));
        QCOMPARE(f.message(), QStringLiteral("Saved."));
        QVERIFY(!f.dialog());
        const auto log = server.requestLog();
        QString sent;
        // Each PUT overwrites the one before, so what remains is the body of the last one in the
        // log.
        for (const auto& entry : log)
            if (entry.at("method").as_string() == "PUT")
                sent = QString::fromStdString(std::string(entry.at("body").as_string()));
        // Both sides are parsed first, so neither spacing nor the order of the keys matters.
        QCOMPARE(boost::json::parse(sent.toStdString()), boost::json::parse(body.toStdString()));

        QVERIFY(f.choose(QStringLiteral("Booking link & signature")));
        QTRY_VERIFY(f.dialog());
        f.named(QStringLiteral("Cancel"))->click();
        QVERIFY(f.actionsEnded(2));
        // The two are the refused and the saved attempt, so Cancel has added none.
        QCOMPARE(countRequests(server, "PUT", "/api/network/prefs"), 2);
    }

private:
    DevServer server;
    // Files stay here from one test to the next, so a test that reuses a name has to remove or
    // truncate the old file. The directory is deleted along with this object.
    QTemporaryDir dir;
};

// The class is declared in a .cpp file, so the moc output has to be included after it. Without
// that include the meta-object that Q_OBJECT declares would not be defined.
LUMAQ_TEST(NetworkLinkedInTest)
#include "tst_network_linkedin.moc"
