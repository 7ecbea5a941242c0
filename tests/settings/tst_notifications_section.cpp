/*
 * Drives the notifications section with simulated clicks and keys, then compares what the widgets
 * show with what the server holds, read back through f.stored(). The tests share one fixture, so
 * init() puts the settings and the phone number back before a test or data row starts. A widget
 * test sets up settings or a forced failure first, calls open() and then acts on the section it
 * gets back. Saves travel to the server and back, so checks that depend on a reply use the QTRY
 * macros, which run the event loop until the value appears or time runs out.
 */
#include "settings_fixture.h"
#include "test_registry.h"

#include "settings/notifications_section.h"
#include "settings/phone_dialog.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"

#include <QLineEdit>

// The notifications section over the real back end: the channels of each topic (a channel that
// reaches the phone only once it is verified), the proactive level, the phone row and its
// dialog, and the fallbacks of a catalogue without lists.
class NotificationsSectionTest : public QObject {
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip the test functions of the class, so none of them runs
    // without a started fixture.
    void initTestCase() { QVERIFY(f.start()); }
    // Qt Test runs this before each test function and each data row. The number is deleted on the
    // server first and the client's phone state loaded afterwards; in the other order the client
    // could still hold a number verified by an earlier test, and picking WhatsApp would then open
    // no dialog.
    void init()
    {
        f.restore();
        f.server.request("DELETE", QStringLiteral("/api/me/phone"), nullptr, f.bearer());
        awaitTask(f.w.state().loadPhone(true));
    }
    void cleanupTestCase() { f.restore(); }

    // Picking a channel toggles it. A topic with no stored list shows Push, while a stored empty
    // list means off, so the first pick of Push has to write "[]" rather than remove the key.
    void aTopicWithoutChoiceCarriesPushAndCanBeTurnedOff()
    {
        NotificationsSection* section = open();
        ChoiceButton* reminders = section->channelPicker(QStringLiteral("reminders"));
        QVERIFY(reminders);
        QCOMPARE(reminders->text(), QStringLiteral("Push"));
        QVERIFY(SettingsFixture::pick(reminders, QStringLiteral("Push")));
        QTRY_COMPARE(f.stored(QStringLiteral("notifications.reminders")), QStringLiteral("[]"));
        QCOMPARE(reminders->text(), QStringLiteral("Off"));
        QVERIFY(SettingsFixture::pick(reminders, QStringLiteral("Email")));
        QTRY_COMPARE(f.stored(QStringLiteral("notifications.reminders")), QStringLiteral(R"(["email"])"));
        QVERIFY(SettingsFixture::pick(reminders, QStringLiteral("Push")));
        // Channels are listed in the order they were picked: Push was removed and added again
        // after Email, so it now comes second.
        QTRY_COMPARE(reminders->text(), QStringLiteral("Email, Push"));
        // The other topics keep their own lists.
        QCOMPARE(f.stored(QStringLiteral("notifications.tasks")), QStringLiteral("<absent>"));
    }

    // Picking a phone channel without a verified number opens the dialog and holds the choice back
    // until verification succeeds. Cancelling drops the choice; verifying applies it without a
    // second pick.
    void aPhoneChannelWaitsForAVerifiedNumber()
    {
        NotificationsSection* section = open();
        ChoiceButton* tasks = section->channelPicker(QStringLiteral("tasks"));
        // Cancelled: nothing changes.
        QVERIFY(SettingsFixture::pick(tasks, QStringLiteral("WhatsApp")));
        PhoneDialog* dialog = phoneDialog();
        QVERIFY(dialog);
        QTest::mouseClick(SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!phoneDialog());
        // "<absent>" is what stored() gives for a key without a value, so the cancelled pick did
        // not even write the default list.
        QCOMPARE(f.stored(QStringLiteral("notifications.tasks")), QStringLiteral("<absent>"));

        // Verified: WhatsApp goes at the end and "Phone verified" is told.
        QVERIFY(SettingsFixture::pick(tasks, QStringLiteral("WhatsApp")));
        // Looked up afresh, because the dialog cancelled above is closed and the second pick
        // brings up another one.
        dialog = phoneDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->phoneField(), QStringLiteral("+91 98765 43210"));
        QTest::mouseClick(SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Send code")), Qt::LeftButton);
        // The dialog moves on to the code once the server has answered, hence the wait before
        // anything about the second stage is checked.
        QTRY_VERIFY(dialog->codeSent());
        QCOMPARE(dialog->info(), QStringLiteral("Code sent on WhatsApp \u00b7 valid 10 min"));
        // The number is locked while a code is pending, so the code entered belongs to the number
        // it was sent to.
        QVERIFY(!dialog->phoneField()->isEnabled());
        QTest::keyClicks(dialog->codeField(), QStringLiteral("246810"));
        QTest::mouseClick(SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Verify")), Qt::LeftButton);
        QTRY_VERIFY(!phoneDialog());
        // The topic had no stored list, so its implied Push is written out along with the new
        // channel; storing WhatsApp alone would have turned Push off.
        QTRY_COMPARE(f.stored(QStringLiteral("notifications.tasks")), QStringLiteral(R"(["push","whatsapp"])"));
        QTRY_COMPARE(f.w.host()->shownText(), QStringLiteral("Phone verified"));
        QCOMPARE(tasks->text(), QStringLiteral("Push, WhatsApp"));
        // With a verified number the next phone channel is added at once.
        QVERIFY(SettingsFixture::pick(tasks, QStringLiteral("Call")));
        QTRY_COMPARE(f.stored(QStringLiteral("notifications.tasks")), QStringLiteral(R"(["push","whatsapp","call"])"));
        QVERIFY(!phoneDialog());
    }

    // Walks the dialog through a refused send, a successful send and a refused code. A failure
    // shows the server's own text and leaves the dialog at the stage it was in, so the user can
    // try again from there.
    void thePhoneDialogKeepsItsStageWhenARequestFails()
    {
        NotificationsSection* section = open();
        auto* button = SettingsFixture::control<QPushButton>(section, QStringLiteral("Add number"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        PhoneDialog* dialog = phoneDialog();
        QVERIFY(dialog);
        auto* send = SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Send code"));
        // Blanks do not count as a number, so the send button stays disabled. They are not cleared
        // before the number is typed after them.
        QTest::keyClicks(dialog->phoneField(), QStringLiteral("   "));
        QVERIFY(!send->isEnabled());
        QTest::keyClicks(dialog->phoneField(), QStringLiteral("+44 7700 900123"));
        // The forced failure is used up by one matching request: the first click gets the 429 and
        // the second reaches the real handler.
        f.server.failNext(QStringLiteral("POST"), QStringLiteral("/api/me/phone"), 429,
                          QStringLiteral(R"({"detail":"Too many codes, try later"})"));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(dialog->error(), QStringLiteral("Too many codes, try later"));
        QVERIFY(!dialog->codeSent());
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_VERIFY(dialog->codeSent());
        // A successful send also clears the message left by the refused one.
        QVERIFY(dialog->error().isEmpty());
        // An empty code goes to the server, which refuses it; the dialog stays at the code.
        QTest::mouseClick(SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Verify")), Qt::LeftButton);
        QTRY_COMPARE(dialog->error(), QStringLiteral("Invalid code"));
        // Comparing the pointers shows that it is still the same dialog, not one closed and opened
        // again.
        QVERIFY(dialog->codeSent() && phoneDialog() == dialog);
        // The row shows the number, not verified.
        QTest::mouseClick(SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        // Sending a code was enough to record the number, so after Cancel the button of the row
        // reads "Verify" where it read "Add number" before.
        QTRY_VERIFY(SettingsFixture::control<QPushButton>(section, QStringLiteral("Verify")));
        QVERIFY(SettingsFixture::control(section, QStringLiteral("Phone for WhatsApp & calls")));
        auto* note = section->findChild<QWidget*>(QStringLiteral("phoneNote"));
        // isVisibleTo() asks whether the note would show if the section did, so the result does
        // not depend on the window being on screen.
        QVERIFY(note && note->isVisibleTo(section));
    }

    // The minutes appear only when they come as a number, and a fraction is cut, not rounded: 7.9
    // gives 7. The row with minutes as text also has no "sent" key, which shows that a missing key
    // still yields the line, whereas an explicit false yields an empty one.
    void theCodeSentLine_data()
    {
        // clang-format off
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("with minutes") << R"({"sent":true,"expires_in_minutes":10})" << "Code sent on WhatsApp \u00b7 valid 10 min";
        QTest::newRow("fraction cut") << R"({"sent":true,"expires_in_minutes":7.9})" << "Code sent on WhatsApp \u00b7 valid 7 min";
        QTest::newRow("no minutes") << R"({"sent":true})" << "Code sent on WhatsApp";
        QTest::newRow("minutes as text") << R"({"expires_in_minutes":"10"})" << "Code sent on WhatsApp";
        QTest::newRow("not sent") << R"({"sent":false,"expires_in_minutes":10})" << "";
        // clang-format on
    }
    // Calls the text function directly on a parsed reply, so it needs neither a section nor a
    // request.
    void theCodeSentLine()
    {
        QFETCH(QString, reply);
        QFETCH(QString, line);
        QCOMPARE(phoneCodeSentText(boost::json::parse(reply.toStdString()).as_object()), line);
    }

    void storedAndCatalogueOddities()
    {
        // A channel id no channel lists shows by its id; without channels in the catalogue the
        // built-in four stand; without levels there is no proactive row.
        f.setSettings(R"({"notifications":{"reminders":["pigeon","push"]}})",
                      R"({"notification_channels":null,"proactivity_levels":null})");
        NotificationsSection* section = open();
        ChoiceButton* reminders = section->channelPicker(QStringLiteral("reminders"));
        // The stored order is kept, and the unknown id stands beside the label of a known channel.
        QCOMPARE(reminders->text(), QStringLiteral("pigeon, Push"));
        // The menu offers the built-in channels and leaves out "pigeon", although that one is
        // stored and shown on the button.
        QCOMPARE(SettingsFixture::menuLabels(reminders), QStringList({"Push", "Email", "WhatsApp", "Call"}));
        QVERIFY(!SettingsFixture::control(section, QStringLiteral("Proactive messages")));
    }

    void theProactiveLevel_data()
    {
        // clang-format off
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("description");
        QTest::newRow("none stored") << "{}" << "Normal" << "Occasional suggestions";
        QTest::newRow("a level") << R"({"notifications":{"proactivity":"quiet"}})" << "Quiet"
                                 << "Only what you asked for";
        // An id no level has: the picker falls back to "normal", the row describes nothing.
        QTest::newRow("an id no level has") << R"({"notifications":{"proactivity":"hyper"}})" << "Normal" << "";
        // clang-format on
    }
    // Checks the starting level and its description, then picks another level from that same
    // state. The row with an unknown id thus also shows that such a stored value can be replaced.
    void theProactiveLevel()
    {
        QFETCH(QString, settings);
        QFETCH(QString, shown);
        QFETCH(QString, description);
        // The bytes behind constData() belong to a temporary that lives until the end of this
        // statement, which covers the call.
        f.setSettings(settings.toUtf8().constData());
        NotificationsSection* section = open();
        auto* level = SettingsFixture::control<ChoiceButton>(section, QStringLiteral("Proactive messages"));
        QVERIFY(level);
        QCOMPARE(level->text(), shown);
        // The picker has to be a direct child of its row; with a widget in between the cast gives
        // null and the test stops here.
        auto* row = qobject_cast<SettingsRow*>(level->parentWidget());
        QVERIFY(row);
        // The label is kept and read again after the pick, so the row must update its text in
        // place instead of being rebuilt.
        auto* line = row->findChild<ElidedLabel*>(QStringLiteral("settingsRowDescription"));
        QCOMPARE(line->text(), description);
        // A pick is saved and described once the server took it.
        QVERIFY(SettingsFixture::pick(level, QStringLiteral("Eager")));
        QTRY_COMPARE(level->text(), QStringLiteral("Eager"));
        QCOMPARE(f.stored(QStringLiteral("notifications.proactivity")), QStringLiteral("\"eager\""));
        QCOMPARE(line->text(), QStringLiteral("Ideas whenever something looks useful"));
    }

    void withoutTopicsTheSectionSaysItLoads()
    {
        f.setSettings("{}", R"({"notification_topics":null})");
        NotificationsSection* section = open();
        QVERIFY(SettingsFixture::control(section, QStringLiteral("Loading\u2026")));
        // The topics arrive: their rows come, the rest of the section stays as it was.
        QPointer<QWidget> whatsapp = SettingsFixture::control<Switch>(section, QStringLiteral("Chat on WhatsApp"));
        f.setDocument(f.seeded);
        QTRY_VERIFY(section->channelPicker(QStringLiteral("digest")));
        QVERIFY(whatsapp);
        QVERIFY(!SettingsFixture::control(section, QStringLiteral("Loading\u2026")));
    }

    // The picker must go on showing the stored state when the server refuses. The banner is waited
    // for first, because before the reply an unchanged text would prove nothing.
    void aRefusedChannelChangeKeepsTheOldChannels()
    {
        NotificationsSection* section = open();
        ChoiceButton* digest = section->channelPicker(QStringLiteral("digest"));
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 503);
        QVERIFY(SettingsFixture::pick(digest, QStringLiteral("Email")));
        QTRY_VERIFY(f.w.state().banner.has_value());
        QCOMPARE(digest->text(), QStringLiteral("Push"));
        QCOMPARE(f.stored(QStringLiteral("notifications.digest")), QStringLiteral("<absent>"));
    }

private:
    // Gives null when the window did not open or shows a section of another type.
    NotificationsSection* open()
    {
        SettingsWindow* window = f.open(QStringLiteral("notifications"));
        return window ? qobject_cast<NotificationsSection*>(window->sectionView()) : nullptr;
    }
    // Pending events run first, so a dialog just requested or just closed has its new state. A
    // closed dialog can remain a child of the app for a while, which is why hidden ones are passed
    // over.
    PhoneDialog* phoneDialog()
    {
        QCoreApplication::processEvents();
        for (auto* d : f.w.app->findChildren<PhoneDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // Shared by the tests of the class, so what one of them changes stays until init() undoes it.
    SettingsFixture f;
};

// The moc output is included below the class because Q_OBJECT is used in a source file, and the
// generated code needs the full class definition.
LUMAQ_TEST(NotificationsSectionTest)
#include "tst_notifications_section.moc"
