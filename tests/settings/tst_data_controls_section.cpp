#include "account_fixture.h"
#include "test_registry.h"

#include "api/clock.h"
#include "services/fakes.h"
#include "settings/data_controls_section.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/location/location_views.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

// The data controls over the real back end: the two settings and their dialogs, the location
// row, the shared-link and archived-chat lists, archiving and deleting every chat, and the
// account export written to the file the user picked (two-space JSON, owner-only, failures
// told); each flow also when the back end or the disk refuses it.
class DataControlsTest : public QObject {
    Q_OBJECT

    DataControlsSection* open() { return f.openSection<DataControlsSection>(QStringLiteral("data")); }
    // Returns null when there is no such button, which the tests also use to wait for a button to
    // appear.
    static QPushButton* button(QWidget* within, const QString& name)
    {
        return SettingsFixture::control<QPushButton>(within, name);
    }
    // Clicks a button of any kind by name, after checking that it exists and is enabled, as a
    // disabled one would ignore the click and the test would fail later for no clear reason. A
    // failed check returns from this helper only, so the caller carries on with its next line.
    void press(QWidget* within, const char* name)
    {
        QAbstractButton* b = SettingsFixture::control<QAbstractButton>(within, QString::fromUtf8(name));
        QVERIFY2(b, name);
        QVERIFY2(b->isEnabled(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Gives the description of the visible row with this title. A missing row yields "<no row>",
    // so a comparison fails with a readable text instead of a null pointer. A row that is found
    // must have a description label, as its result is used directly.
    static QString description(QWidget* within, const QString& title)
    {
        for (auto* row : within->findChildren<SettingsRow*>())
            if (row->title() == title && row->isVisibleTo(within))
                return row->findChild<ElidedLabel*>(QStringLiteral("settingsRowDescription"))->text();
        return QStringLiteral("<no row>");
    }
    // Visibility is asked relative to the given widget, so a row counts when it would show with
    // that widget, even if the window itself is not on the screen.
    static QStringList rowTitles(QWidget* within)
    {
        QStringList titles;
        for (auto* row : within->findChildren<SettingsRow*>())
            if (row->isVisibleTo(within))
                titles << row->title();
        return titles;
    }
    // Creates a chat straight on the server and returns its id. A null title leaves the field out
    // of the request altogether. The app does not know the chat until it loads its list.
    QString newThread(const char* title)
    {
        const auto r =
            f.server.request("POST", QStringLiteral("/api/threads"),
                             title ? boost::json::object{{"title", title}} : boost::json::object{}, f.bearer());
        return QString::fromUtf8(r.body.as_object().at("id").as_string().c_str());
    }
    // Creates a chat that is archived from the start. Unlike in newThread(), a null title is sent
    // as an explicit JSON null, which the page lists as "Untitled".
    QString archivedThread(const char* title)
    {
        const auto r =
            f.server.request("POST", QStringLiteral("/__dev/archive"),
                             title ? boost::json::object{{"title", title}} : boost::json::object{{"title", nullptr}});
        return QString::fromUtf8(r.body.as_object().at("id").as_string().c_str());
    }
    // Returns the text of the first visible empty-list box, or an empty string while there is
    // none, so it can be polled until the list has emptied.
    static QString emptyText(QWidget* within)
    {
        for (auto* box : within->findChildren<EmptyBox*>())
            if (box->isVisibleTo(within))
                return box->text();
        return {};
    }
    // Two rows with the same title cannot be told apart here; the first visible one is taken.
    static SettingsRow* rowNamed(QWidget* within, const QString& title)
    {
        for (auto* row : within->findChildren<SettingsRow*>())
            if (row->title() == title && row->isVisibleTo(within))
                return row;
        return nullptr;
    }
    // The button of that name in the row of that title.
    static QAbstractButton* rowButton(QWidget* within, const QString& title, const QString& name)
    {
        // Searching inside one row matters in lists, where the same button name, such as "Delete
        // forever", can occur once per row.
        SettingsRow* row = rowNamed(within, title);
        return row ? SettingsFixture::control<QAbstractButton>(row, name) : nullptr;
    }
    // Looks the link up anew at each call, so it does not hold on to a widget that the page may
    // have replaced after a save.
    QString improveShown(QWidget* section)
    {
        return SettingsFixture::control<ValueLink>(section, QStringLiteral("Model improvement"))->text();
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Shortens the toast time after the fixture is fresh, so that a message from one step does not
    // linger into the next. The timings are global to the process, so cleanup() has to undo this.
    void init()
    {
        QVERIFY(f.fresh());
        Timings::current().toastMs = 60;
    }
    // Runs after each test function whether it passed or failed, so the short toast time does not
    // reach other test classes.
    void cleanup() { Timings::current() = timings.saved; }

    // ---- what the page shows and writes

    void theExportIsNamedForTheDayAndIndentedWithTwoSpaces()
    {
        // Month and day are padded to two digits: 5 March 2026 gives 2026-03-05, and such names
        // sort by date.
        QCOMPARE(DataControlsSection::exportFileName(QDate(2026, 3, 5)),
                 QStringLiteral("velmotide-export-2026-03-05.json"));
        // The sample puts b before a to show that keys keep their order instead of being sorted,
        // and adds nested, escaped, non-ASCII and empty values.
        const auto value =
            boost::json::parse("{\"b\":1,\"a\":[true,null,{\"x\":\"\\\"q\\\" \u00fc\"}],\"e\":{},\"f\":[]}");
        const QString text = DataControlsSection::exportText(value);
        // Each level adds two blanks, so x, three levels deep, starts after six. Empty objects and
        // arrays stay on one line, quotes stay escaped, and the ü is written as itself.
        QCOMPARE(text, QStringLiteral(
                           "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null,\n    {\n      \"x\": \"\\\"q\\\" ü\"\n"
                           "    }\n  ],\n  \"e\": {},\n  \"f\": []\n}"));
        // Parsing the text back must give an equal value, so the indentation changes nothing in
        // the data.
        QCOMPARE(boost::json::parse(text.toStdString()), value);
    }

    void theLocationTextFollowsTheStoredPlace_data()
    {
        // clang-format off
        QTest::addColumn<QString>("stored");
        // The expected texts end in a blank, which is part of the comparison.
        QTest::addColumn<QString>("text");
        const QString off =
            QStringLiteral("When enabled, your location helps Orivel AI provide more relevant information, "
                           "like local recommendations, news, and weather. ");
        // A null string stands for a setting that was never stored; the test turns it into a null
        // pointer.
        QTest::newRow("absent") << QString() << off;
        // A city left in a record that is switched off must not be shown.
        QTest::newRow("off with a city") << R"({"enabled":false,"city":"Porto"})" << off;
        // Only a JSON true switches the location on; the text "true" counts as off.
        QTest::newRow("enabled as a text") << R"({"enabled":"true","city":"Porto"})" << off;
        // Sharing can be on without a known city, and the sentence then speaks of "your location"
        // instead of printing a null or an empty name.
        QTest::newRow("no city") << R"({"enabled":true,"city":null})"
                                 << "Using your location for local recommendations, news and weather. ";
        QTest::newRow("city") << R"({"enabled":true,"city":"Porto"})"
                              << "Using Porto for local recommendations, news and weather. ";
        // clang-format on
    }
    void theLocationTextFollowsTheStoredPlace()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        // The value is kept in a local because the function is handed a pointer to it, which must
        // stay valid during the call.
        const boost::json::value v = stored.isEmpty() ? boost::json::value() : boost::json::parse(stored.toStdString());
        QCOMPARE(DataControlsSection::locationText(stored.isEmpty() ? nullptr : &v), text);
    }

    // Takes the same dialog through four endings: the current choice picked again, a refused
    // change, an accepted change, and a dismissal. The order matters, as the accepted change turns
    // the value to Off, so the dismissal then starts from that.
    void modelImprovementIsAskedAndSavedOnlyWhenItChanges()
    {
        auto* section = open();
        QVERIFY(section);
        // Later counts are compared with this number and not with zero.
        const int signInPatches = f.count("PATCH", "/api/settings");  // the place set before signing in
        QCOMPARE(improveShown(section), QStringLiteral("On"));        // absent reads as on
        // "On" again writes nothing.
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Model improvement")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("On")));
        press(f.dialog(), "On");
        QTRY_VERIFY(f.onlySettings());
        // Gives a request queued by the closing dialog the chance to go out before the count is
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(f.count("PATCH", "/api/settings"), signInPatches);

        // Refused: the old value stays and the reason is told.
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Model improvement")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Off")));
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500,
                          QStringLiteral(R"({"detail":"settings are resting"})"));
        press(f.dialog(), "Off");
        // A refused setting is reported in the app's banner, not in a toast as for the other
        // actions on this page. value_or keeps the comparison valid while no banner is set.
        QTRY_COMPARE(f.w.state().banner.value_or(QString()), QStringLiteral("settings are resting"));
        QCOMPARE(improveShown(section), QStringLiteral("On"));

        // Taken: the row follows the stored value.
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Model improvement")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Off")));
        press(f.dialog(), "Off");
        QTRY_COMPARE(improveShown(section), QStringLiteral("Off"));
        // Reads the server's copy, so the new text on the page is known to rest on a saved value.
        QCOMPARE(f.stored(QStringLiteral("data_controls.improve_model")), QStringLiteral("false"));

        // Dismissed: nothing.
        const int patches = f.count("PATCH", "/api/settings");
        QTest::mouseClick(SettingsFixture::control<ValueLink>(section, QStringLiteral("Model improvement")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("On")));
        // Closes the dialog the way Escape does, without a choice.
        f.top()->reject();
        QTRY_VERIFY(f.onlySettings());
        QCOMPARE(f.count("PATCH", "/api/settings"), patches);
    }

    // A computer whose location service gave nothing is asked to check it; one that has no such
    // service is told so, as there is nothing to turn on.
    void everyPlaceSaysTheSameWhenTheComputerGivesNoPosition_data()
    {
        // Each case names the place to ask from, whether the computer has a location service at
        // all, and the sentence expected there.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("told");
        // Has no final full stop, because the places end the sentence differently: "." in a toast,
        // ", or type your city above." in the dialog.
        const QString told = QStringLiteral("Your computer did not share its location. Check that location services "
                                            "are on and allowed for Orivel AI, then try again");
        const QString none = QStringLiteral("This computer has no location service, so it cannot tell where you are.");
        // clang-format off
        QTest::newRow("data controls") << "data controls" << true << told + QStringLiteral(".");
        QTest::newRow("top bar pill") << "pill" << true << told + QStringLiteral(".");
        // Only the dialog has a field to type a city in.
        QTest::newRow("location dialog") << "dialog" << true << told + QStringLiteral(", or type your city above.");
        QTest::newRow("data controls, no service") << "data controls" << false << none;
        QTest::newRow("top bar pill, no service") << "pill" << false << none;
        // Here the hint says "below" and not "above": it is a note shown on opening, not an error
        // after a try.
        QTest::newRow("location dialog, no service") << "dialog" << false << none + QStringLiteral(" Type your city or town below.");
        // clang-format on
    }
    void everyPlaceSaysTheSameWhenTheComputerGivesNoPosition()
    {
        QFETCH(QString, where);
        QFETCH(bool, service);
        QFETCH(QString, told);
        // Signing in leaves a shared place behind, so it is switched off first; otherwise the page
        // would offer "Turn off location" and the button pressed below would not exist.
        f.setSettings(R"({"data_controls":{"location":{"enabled":false,"lat":null,"lon":null,"city":null}}})");
        const auto before = f.w.position->reading;
        // An empty reading means the computer gave no position. serviceOn then decides which of
        // the two explanations is due.
        f.w.position->reading.reset();
        f.w.position->serviceOn = service;
        // A failed check returns from the function at once, so the reading and the service are put
        // back by a scope guard and not by lines at the end. The guard captures the old reading by
        // value, so it holds its own copy.
        const auto restore = qScopeGuard([this, before] {
            f.w.position->reading = before;
            f.w.position->serviceOn = true;
        });
        if (where == u"data controls") {
            auto* section = open();
            QVERIFY(section);
            press(section, "Turn on location");
            QTRY_COMPARE(f.toastText(), told);
        } else if (where == u"pill") {
            auto* pill = f.w.shell->findChild<LocationPill*>();
            QVERIFY(pill && pill->pillMenu());
            QAction* use = nullptr;
            // The action is found by its text and stays null if the menu has none, which the check
            // below reports.
            for (QAction* a : pill->pillMenu()->actions())
                if (a->text() == u"Use my current location")
                    use = a;
            QVERIFY(use);
            // Triggers the action directly, so the menu need not be opened and cannot block the
            // test in its own event loop.
            use->trigger();
            QTRY_COMPARE(f.toastText(), told);
        } else if (service) {
            // The dialog is used without being executed, so the test keeps control and the dialog
            // is destroyed at the end of the block.
            LocationGateDialog gate(f.w.state());
            gate.deviceButton()->click();
            // The answer comes later than the click, so the error is awaited before its exact text
            // is compared.
            QTRY_VERIFY(!gate.error().isEmpty());
            QCOMPARE(gate.error(), told);
        } else {
            // The dialog says it as soon as it opens, with the device button off.
            LocationGateDialog gate(f.w.state());
            QTRY_VERIFY(!gate.noSourceNote()->isHidden());
            QCOMPARE(gate.noSourceNote()->text(), told);
            QVERIFY(!gate.deviceButton()->isEnabled());
            // With no service nothing has been tried yet, so the explanation belongs in the note
            // and the error must stay empty.
            QCOMPARE(gate.error(), QString());
        }
    }

    // Runs from on to off, then through a failed attempt and a successful one, with the button's
    // name telling the state each time.
    void theLocationIsTurnedOffAndOnAgain()
    {
        auto* section = open();
        QVERIFY(section);
        // Signed in with Lisbon shared.
        QCOMPARE(description(section, QStringLiteral("Location")),
                 QStringLiteral("Using Lisbon for local recommendations, news and weather. "));
        press(section, "Turn off location");
        QTRY_VERIFY(button(section, QStringLiteral("Turn on location")));
        // Switching off also sends null for the coordinates and the city, so the stored place is
        // wiped and not merely ignored.
        QCOMPARE(
            f.bodies("PATCH", "/api/settings").last(),
            boost::json::parse(R"({"data_controls":{"location":{"enabled":false,"lat":null,"lon":null,"city":null}}})")
                .as_object());
        QVERIFY(description(section, QStringLiteral("Location")).startsWith(QStringLiteral("When enabled")));

        // No position: told, and the button comes back.
        f.w.position->reading.reset();
        press(section, "Turn on location");
        QTRY_VERIFY(f.toastText().startsWith(QStringLiteral("Your computer did not share its location.")));
        // The button must be found and enabled again, as otherwise the second attempt below could
        // not be made.
        QTRY_VERIFY(button(section, QStringLiteral("Turn on location")) &&
                    button(section, QStringLiteral("Turn on location"))->isEnabled());
        QVERIFY(!section->isLocating());

        // A position: shared with its city.
        f.w.position->reading = GeoPoint{38.72, -9.14};
        // The same press now finds a position, and the button changes to "Turn off location" once
        // the place is shared.
        press(section, "Turn on location");
        QTRY_VERIFY(button(section, QStringLiteral("Turn off location")));
        // Only the start is compared, so the test does not depend on which city name the position
        // leads to.
        QVERIFY(description(section, QStringLiteral("Location")).startsWith(QStringLiteral("Using ")));
    }

    void sharedLinksAreListedCopiedAndDeleted()
    {
        // The chat has no title, and the dialog lists its link as "Shared chat".
        const QString id = newThread(nullptr);
        const auto shared = f.server.request("POST", QStringLiteral("/api/threads/") + id + QStringLiteral("/share"),
                                             nullptr, f.bearer());
        // The token is needed twice: to recognise the link in the row and to build the path of the
        // delete request.
        const QString token = QString::fromUtf8(shared.body.as_object().at("token").as_string().c_str());
        auto* section = open();
        QVERIFY(section);
        press(section, "Manage shared links");
        QTRY_VERIFY(f.dialog() && rowTitles(f.dialog()).contains(QStringLiteral("Shared chat")));
        const QString line = description(f.dialog(), QStringLiteral("Shared chat"));
        // The description starts with the link, followed by a middle dot and further text; the
        // separator shows that the token ends where it should.
        QVERIFY2(line.contains(QStringLiteral("/s/") + token + QStringLiteral(" \u00b7 ")), qPrintable(line));

        press(f.dialog(), "Copy link");
        QTRY_COMPARE(f.toastText(), QStringLiteral("Link copied"));
        // The copied text has to be the beginning of the row's line, so what is copied is the link
        // the user sees.
        QVERIFY(line.startsWith(QGuiApplication::clipboard()->text()));

        // Refused: the link stays, the list is not loaded again, the reason is told.
        const int loads = f.count("GET", "/api/me/shares");
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/shares/") + token, 500,
                          QStringLiteral(R"({"detail":"links are frozen"})"));
        press(f.dialog(), "Delete link");
        QTRY_COMPARE(f.toastText(), QStringLiteral("links are frozen"));
        QCOMPARE(f.count("GET", "/api/me/shares"), loads);
        QVERIFY(rowTitles(f.dialog()).contains(QStringLiteral("Shared chat")));

        // Deleted: the list loads again and is empty.
        press(f.dialog(), "Delete link");
        QTRY_VERIFY(emptyText(f.dialog()) ==
                    QStringLiteral("You have no shared links. Share a chat from its \u00b7\u00b7\u00b7 menu."));
        // Two, because the log also holds the refused attempt; the second press is the one that
        // removed the link.
        QCOMPARE(f.count("DELETE", qPrintable(QStringLiteral("/api/me/shares/") + token)), 2);
    }

    void archivedChatsComeBackOrGoForGood()
    {
        // Two archived chats with different ends: the titled one is restored, the untitled one is
        // deleted for good.
        const QString kept = archivedThread("Trip to Goa");
        const QString gone = archivedThread(nullptr);
        auto* section = open();
        QVERIFY(section);
        press(section, "Manage archived chats");
        QTRY_VERIFY(f.dialog() && rowTitles(f.dialog()).contains(QStringLiteral("Untitled")));
        QVERIFY(rowTitles(f.dialog()).contains(QStringLiteral("Trip to Goa")));
        QVERIFY(description(f.dialog(), QStringLiteral("Untitled")).startsWith(QStringLiteral("Archived ")));

        // Unarchived: listed again among the chats, gone from the dialog.
        QWidget* list = f.dialog();
        QAbstractButton* unarchive = rowButton(list, QStringLiteral("Trip to Goa"), QStringLiteral("Unarchive"));
        QVERIFY(unarchive);
        QTest::mouseClick(unarchive, Qt::LeftButton);
        QTRY_VERIFY(!rowTitles(list).contains(QStringLiteral("Trip to Goa")));
        // The app's own chat list is searched by id, as titles need not be unique.
        QVERIFY(std::any_of(f.w.state().threads.begin(), f.w.state().threads.end(),
                            [&](const Thread& t) { return t.id == kept; }));

        // Delete forever: cancelled sends nothing; confirmed removes it; the chats are not reloaded.
        QTest::mouseClick(rowButton(list, QStringLiteral("Untitled"), QStringLiteral("Delete forever")),
                          Qt::LeftButton);
        // The "Delete" button shows that the confirmation is open; pressing earlier would search
        // the list dialog instead.
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Delete")));
        press(f.dialog(), "Cancel");
        // Cancelling must lead back to the very same list dialog, not to a new one or to the page.
        QTRY_COMPARE(f.dialog(), list);
        QCOMPARE(f.count("DELETE", qPrintable(QStringLiteral("/api/threads/") + gone)), 0);
        // An archived chat is not in the main list, so deleting it gives no reason to load that
        // list again; the number must not change.
        const int threadLoads = f.count("GET", "/api/threads");
        QTest::mouseClick(rowButton(list, QStringLiteral("Untitled"), QStringLiteral("Delete forever")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Delete")));
        press(f.dialog(), "Delete");
        QTRY_COMPARE(emptyText(list), QStringLiteral("No archived chats."));
        QCOMPARE(f.count("GET", "/api/threads"), threadLoads);
        // Held in a local so that begin() and end() belong to the same container.
        const auto log = f.server.requestLog();
        // The query part is what makes the deletion final, so the full target is compared and not
        // just the path.
        QVERIFY(std::any_of(log.begin(), log.end(), [&](const boost::json::value& e) {
            return e.as_object().at("target").as_string() == ("/api/threads/" + gone + "?permanent=true").toStdString();
        }));
    }

    // Works on two chats from start to end: a refused archiving leaves both in place, the next one
    // archives them, and deleting everything then removes these same two from the archive.
    void archiveAllAndDeleteAllAskFirstThenReloadTheChats()
    {
        newThread("one");
        newThread("two");
        // The chats were made on the server, so the app has to load them before its list can be
        // compared.
        awaitTask(f.w.state().loadThreads());
        QCOMPARE(f.w.state().threads.size(), size_t(2));
        auto* section = open();
        QVERIFY(section);

        // Refused: told, and nothing after it runs (no reload of the chats).
        press(section, "Archive all");
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Archive all")));
        // Counted after the confirmation is open, so loads caused by opening the page are not held
        // against the refusal.
        const int loads = f.count("GET", "/api/threads");
        f.server.failNext(QStringLiteral("POST"), QStringLiteral("/api/threads/archive-all"), 503,
                          QStringLiteral(R"({"detail":"try again later"})"));
        press(f.dialog(), "Archive all");
        QTRY_COMPARE(f.toastText(), QStringLiteral("try again later"));
        QCOMPARE(f.count("GET", "/api/threads"), loads);
        QCOMPARE(f.w.state().threads.size(), size_t(2));

        press(section, "Archive all");
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Archive all")));
        press(f.dialog(), "Archive all");
        QTRY_COMPARE(f.toastText(), QStringLiteral("Archived 2 chats"));
        // The list is already empty when the toast appears, so the toast is shown only after the
        // chats were reloaded.
        QVERIFY(f.w.state().threads.empty());

        // Delete all: only the exact word lets it go (blanks around it allowed).
        press(section, "Delete all");
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Delete")));
        QLineEdit* word = f.dialog()->findChild<QLineEdit*>();
        QVERIFY(word);
        // The same button is kept and asked again after each typing, as its state has to follow
        // the text.
        QPushButton* go = f.inDialog<QPushButton>(QStringLiteral("Delete"));
        QVERIFY(go);
        // The word is case-sensitive: "delete" leaves the button off.
        QTest::keyClicks(word, QStringLiteral("delete"));
        QVERIFY(!go->isEnabled());
        word->clear();
        QTest::keyClicks(word, QStringLiteral(" DELETE "));
        QVERIFY(go->isEnabled());
        QTest::mouseClick(go, Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Deleted 2 chats"));  // the two archived ones
        // The request carries the bare word, although it was typed with blanks around it.
        QCOMPARE(f.bodies("POST", "/api/threads/delete-all").last(),
                 boost::json::parse(R"({"confirm":"DELETE"})").as_object());
    }

    // Exports three times: to a good path, into a folder that does not exist, and with the back
    // end refusing. A failure at either end must reach the user as a toast.
    void theExportIsWrittenForItsOwnerOnlyAndAFailedWriteIsTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mine.json"));
        f.w.fileDialogs->answer = path;
        auto* section = open();
        QVERIFY(section);
        press(section, "Export");
        QTRY_VERIFY(QFile::exists(path));
        // The suggested name takes the local day, which near midnight can differ from the day in
        // UTC. The same clock is read here as a source for the expected name.
        QCOMPARE(f.w.fileDialogs->lastSuggestedName,
                 DataControlsSection::exportFileName(Clock::now().toLocalTime().date()));
        QCOMPARE(f.w.fileDialogs->lastTitle, QStringLiteral("Save ") + f.w.fileDialogs->lastSuggestedName);
        // 0600: read and written by its owner, nothing for the group or others.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masks out the owner's bits, so any single right left to the group or others makes the
        // comparison fail.
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Checks the two-space indent on the real file, and that exported_at is its first key. On
        // failure the first 40 bytes are shown.
        QVERIFY2(text.startsWith("{\n  \"exported_at\": "), text.left(40).constData());
        const auto written = boost::json::parse(text.toStdString()).as_object();
        // Ties the file to the signed-in account by comparing its address with the one in the
        // app's record.
        QCOMPARE(written.at("account").as_object().at("email"), f.w.state().me->at("email"));

        // A folder that cannot be written: told, not passed over as saved.
        f.w.fileDialogs->answer = dir.filePath(QStringLiteral("missing/folder/mine.json"));
        // The toast names the file without its folders.
        press(section, "Export");
        QTRY_VERIFY(f.toastText().startsWith(QStringLiteral("Could not save mine.json")));

        // The back end refuses: told, and no file is asked for.
        const int asked = f.w.fileDialogs->asked;
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/export"), 500,
                          QStringLiteral(R"({"detail":"export is busy"})"));
        press(section, "Export");
        QTRY_COMPARE(f.toastText(), QStringLiteral("export is busy"));
        QCOMPARE(f.w.fileDialogs->asked, asked);
    }

    void marketingSwitchesSaveTheirWholeList()
    {
        f.setSettings(R"({"notifications":{"marketing":["email","whatsapp"],"tips":["push"]}})");
        auto* section = open();
        QVERIFY(section);
        // The row itself is clicked, as it opens its dialog without a separate button.
        QTest::mouseClick(rowNamed(section, QStringLiteral("Marketing privacy")), Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<Switch>(QStringLiteral("Product news by email")));
        // Both pointers are used until the dialog is closed, so a save must update the switches in
        // place and not replace them.
        auto* news = f.inDialog<Switch>(QStringLiteral("Product news by email"));
        auto* tips = f.inDialog<Switch>(QStringLiteral("Personalized tips by email"));
        QVERIFY(news->isChecked());
        // Off because the stored tips list holds only "push"; a switch is on when its own channel
        // is in the list.
        QVERIFY(!tips->isChecked());

        QTest::mouseClick(news, Qt::LeftButton);
        QTRY_COMPARE(f.stored(QStringLiteral("notifications.marketing")), QStringLiteral(R"(["push"])"));
        QTRY_VERIFY(!news->isChecked());

        // Refused: the switch shows the stored value again.
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500);
        QTest::mouseClick(tips, Qt::LeftButton);
        QTRY_VERIFY(f.w.state().banner.has_value());
        // The click had moved the switch, so this shows that it went back to the stored state
        // after the refusal.
        QVERIFY(!tips->isChecked());
        QTest::mouseClick(tips, Qt::LeftButton);
        // The new channel is added to the list that was there: "push" stays and "email" follows
        // it.
        QTRY_COMPARE(f.stored(QStringLiteral("notifications.tips")), QStringLiteral(R"(["push","email"])"));
        QTRY_VERIFY(tips->isChecked());
        press(f.dialog(), "Done");
        QTRY_VERIFY(f.onlySettings());
    }

    void cleanupTestCase() { f.restore(); }

private:
    AccountFixture f;
    // Holds the saved timings that cleanup() puts back after each test.
    TimingsScope timings;
};

// As with other Q_OBJECT classes defined in a .cpp file, the moc output is included after the
// class.
LUMAQ_TEST(DataControlsTest)
#include "tst_data_controls_section.moc"
