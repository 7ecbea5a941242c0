/*
 * Drives the settings pages with mouse and keyboard and checks each step twice: in what the
 * widgets show, and in the requests or stored values on the server side. The tests share one
 * fixture, and init() calls its fresh() before each of them. Documents and injected failures are
 * put in place before the page or click that will meet them. The second account has no window
 * here: it acts through HTTP requests with its own token, so an open page has to load again to
 * show what it did. Since pages and dialogs update through the event loop, most checks after a
 * click retry until they hold.
 */
#include "account_fixture.h"
#include "test_registry.h"

#include "settings/parental_section.h"
#include "settings/safety_section.h"
#include "settings/trusted_contact_section.h"
#include "widgets/common/avatar.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QCheckBox>
#include <QLineEdit>

// The trusted contact, the safety switch and the parental controls over the real back end: the
// contact added, edited (the age box asked afresh, a cleared address sent as null), refused and
// removed; the switch forced on only by a locked account's parent; a family linked from both
// sides (an invitation sent from this account, one accepted here that locks it), a teen's
// controls set on the dialog's own copy, and the read-only view of a controlled account.
class FamilySectionsTest : public QObject {
    Q_OBJECT

    void press(const char* name)
    {
        // Looks in the dialog open at this moment, so with one dialog over another the name is
        // matched in the one f.dialog() returns. A failed check leaves just this helper; the
        // calling test runs on to its next check.
        QPushButton* b = f.inDialog<QPushButton>(QString::fromUtf8(name));
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString formError()
    {
        // Gives an empty text when no form dialog is open, so a retrying comparison can poll it
        // while a dialog is still coming or going.
        return qobject_cast<FormDialog*>(f.dialog()) ? qobject_cast<FormDialog*>(f.dialog())->error() : QString();
    }
    static QPushButton* button(QWidget* within, const QString& name)
    {
        // Yields null when there is no match. Callers wait for a button with QTRY_VERIFY before
        // clicking it, and use the null to prove that a button is absent.
        return SettingsFixture::control<QPushButton>(within, name);
    }
    static QString rowDescription(QWidget* within, const QString& title)
    {
        // Rows that are hidden are passed over, so a row with the same title that isn't shown
        // can't answer for the visible one. A matching row must own a label named
        // settingsRowDescription, since the result of findChild is used directly.
        for (auto* row : within->findChildren<SettingsRow*>())
            if (row->title() == title && row->isVisibleTo(within))
                return row->findChild<ElidedLabel*>(QStringLiteral("settingsRowDescription"))->text();
        // A marker that differs from an empty description: one test expects a row with no
        // description, another expects the row itself to be gone.
        return QStringLiteral("<no row>");
    }
    static Avatar* shownInitial(QWidget* within, const char* name)
    {
        // Several circles may carry the same object name; the first one visible within the section
        // counts, and null means none is shown yet.
        for (auto* circle : within->findChildren<Avatar*>(QString::fromUtf8(name)))
            if (circle->isVisibleTo(within))
                return circle;
        return nullptr;
    }
    // A person's circle: `radius`, on the second surface, holding `letter`.
    static void checkInitial(Avatar* circle, int radius, const QString& letter)
    {
        // A failed check here returns from this helper alone, which is why callers look at
        // QTest::currentTestFailed() afterwards.
        QVERIFY(circle);
        QCOMPARE(circle->size(), QSize(2 * radius, 2 * radius));
        QCOMPARE(circle->initial(), letter);
        // Samples the fill at mid height, 4 pixels in from the left edge. With radius 22 the
        // circle is 44 by 44 and the pixel is (4, 22), 18 from the centre: inside the circle, yet
        // well to the left of the letter.
        QCOMPARE(circle->grab().toImage().pixelColor(4, radius), tokens().secondSurface);
    }
    // Signs in as the second account and returns its token for asAccount(). Despite the name, the
    // account plays the parent in acceptingAParentsInvitationLocksThisAccount().
    QByteArray teenToken() { return f.signIn(QStringLiteral("password@orivel.dev"), f.server.demoPassword); }

private slots:
    // Qt Test runs this once before the first test and skips the tests if it fails.
    void initTestCase() { QVERIFY(f.start()); }
    // Runs before each test function and again before each data row, so rows don't build on one
    // another.
    void init() { QVERIFY(f.fresh()); }

    // Follows one contact through its whole life in a single open section, so each stage relies on
    // the one before it: refused, saved, edited, kept after a failed removal, removed.
    void aContactIsAddedEditedAndRemoved()
    {
        auto* section = f.openSection<TrustedContactSection>(QStringLiteral("trusted"));
        // The contact arrives by a request, and the buttons offered depend on whether there is
        // one, so nothing is clicked before the load has ended.
        QTRY_VERIFY(section->isLoaded());
        // Rows drawn anew show once the event loop has run.
        QTRY_VERIFY(button(section, QStringLiteral("Add contact")));
        QTest::mouseClick(button(section, QStringLiteral("Add contact")), Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Name")));
        QCOMPARE(f.field(QStringLiteral("Relationship"))->placeholderText(), QStringLiteral("Sister, friend, partner"));
        // The surrounding spaces and the tags are deliberate input: the saved name must come back
        // trimmed, and must be shown as typed characters rather than as italics.
        QTest::keyClicks(f.field(QStringLiteral("Name")), QStringLiteral(" <i>Ana</i> "));
        QTest::keyClicks(f.field(QStringLiteral("Relationship")), QStringLiteral("Sister"));
        QTest::keyClicks(f.field(QStringLiteral("Email")), QStringLiteral("ana@example.org"));
        QTest::keyClicks(f.field(QStringLiteral("Phone (optional)")), QStringLiteral("+351 912 345 678"));
        // Unticked, the back end refuses: the dialog stays with what was typed.
        auto* adult = f.inDialog<QCheckBox>(QStringLiteral("They are 18 or older"));
        // The box starts ticked, so it has to be cleared by hand to reach the refusal.
        QVERIFY(adult && adult->isChecked());
        adult->setChecked(false);
        press("Save");
        // The text comes from the refused save and appears in the form itself; the email is then
        // read back to show that the form was not emptied.
        QTRY_COMPARE(formError(), QStringLiteral("Your trusted contact must be 18 or older"));
        QCOMPARE(f.field(QStringLiteral("Email"))->text(), QStringLiteral("ana@example.org"));
        adult->setChecked(true);
        press("Save");
        // The dialog goes once the save has succeeded, so its closing is waited for before the
        // section is read.
        QTRY_VERIFY(f.onlySettings());
        QTRY_VERIFY(section->contact().has_value());
        auto* name = section->findChild<QLabel*>(QStringLiteral("contactName"));
        QCOMPARE(name->text(), QStringLiteral("<i>Ana</i>"));
        // The text alone would be equal under rich text too; the format is what proves that the
        // tags are not interpreted.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(section->findChild<QLabel*>(QStringLiteral("contactDetails"))->text(),
                 QStringLiteral("Sister \u00b7 ana@example.org \u00b7 +351 912 345 678"));
        // The rows are drawn anew a turn of the event loop after the record.
        QTRY_VERIFY(shownInitial(section, "contactInitial"));
        // Radius 22 means a 44 by 44 circle. The letter is "<", the first character of the trimmed
        // name "<i>Ana</i>".
        checkInitial(shownInitial(section, "contactInitial"), 22, QStringLiteral("<"));
        if (QTest::currentTestFailed())
            return;

        // Editing: the box is asked afresh; a cleared address goes as null.
        QTRY_VERIFY(button(section, QStringLiteral("Edit")));
        QTest::mouseClick(button(section, QStringLiteral("Edit")), Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Email")));
        QVERIFY(f.inDialog<QCheckBox>(QStringLiteral("They are 18 or older"))->isChecked());
        QCOMPARE(f.field(QStringLiteral("Name"))->text(), QStringLiteral("<i>Ana</i>"));
        f.field(QStringLiteral("Email"))->clear();
        press("Save");
        QTRY_VERIFY(f.onlySettings());
        QTRY_COMPARE(section->findChild<QLabel*>(QStringLiteral("contactDetails"))->text(),
                     QStringLiteral("Sister \u00b7 +351 912 345 678"));
        // at() throws when the key is missing, so this asks for an email key that is present and
        // null, not for one left out of the body.
        QVERIFY(f.bodies("PUT", "/api/me/trusted-contact").last().at("email").is_null());

        // A refused removal keeps the contact; then it goes.
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/trusted-contact"), 500,
                          QStringLiteral(R"({"detail":"Could not remove it"})"));
        // The edit redraws the rows, so the button is looked up again here instead of keeping a
        // pointer from before.
        QTRY_VERIFY(button(section, QStringLiteral("Remove")));
        QTest::mouseClick(button(section, QStringLiteral("Remove")), Qt::LeftButton);
        // The toast shows the "detail" of the failed answer, and the record in the section is
        // untouched.
        QTRY_COMPARE(f.toastText(), QStringLiteral("Could not remove it"));
        QVERIFY(section->contact().has_value());
        // The injected failure was spent on the first click, so the same button now gets through
        // to the back end.
        QTest::mouseClick(button(section, QStringLiteral("Remove")), Qt::LeftButton);
        QTRY_VERIFY(button(section, QStringLiteral("Add contact")));
        QVERIFY(!section->contact().has_value());
    }

    // A load that fails must still count as finished: isLoaded() turns true and the page behaves
    // as if there were no contact, instead of staying without a button.
    void aFailedLoadStillOffersToAdd()
    {
        // Armed before the section opens, because opening it is what sends the GET.
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/trusted-contact"), 500);
        auto* section = f.openSection<TrustedContactSection>(QStringLiteral("trusted"));
        QTRY_VERIFY(section->isLoaded());
        QTRY_VERIFY(button(section, QStringLiteral("Add contact")));
    }

    void theSafetySwitchFollowsTheLock_data()
    {
        // clang-format off
        QTest::addColumn<bool>("locked");
        // Kept as text to allow three cases: "true" and "false" write the parent's value into the
        // settings, while "null" leaves the parental part unset.
        QTest::addColumn<QString>("parental");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        // The account's own value is off in every row, so a switch shown as on can come from the
        // parent alone. It takes both the lock and a parent's true to force it.
        QTest::newRow("locked, parent true: forced") << true << "true" << true << false;
        QTest::newRow("locked, parent false: own") << true << "false" << false << true;
        QTest::newRow("locked, parent absent: own") << true << "null" << false << true;
        QTest::newRow("not locked, parent true: ignored") << false << "true" << false << true;
        // clang-format on
    }
    void theSafetySwitchFollowsTheLock()
    {
        QFETCH(bool, locked);
        QFETCH(QString, parental);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        // A copy of the seeded document, so the edits below stay within this row.
        boost::json::object doc = f.seeded;
        auto& settings = doc["settings"].as_object();
        settings["safety"] = boost::json::object{{"reduce_sensitive", false}};
        if (parental != u"null")
            settings["parental"] = boost::json::object{{"reduce_sensitive", parental == u"true"}};
        doc["locked"] = locked;
        // The document has to be in place before the section opens, as the switch is checked right
        // after opening without a retry.
        f.setDocument(doc);
        auto* section = f.openSection<SafetySection>(QStringLiteral("safety"));
        auto* sw = SettingsFixture::control<Switch>(section, QStringLiteral("Reduce sensitive content"));
        QCOMPARE(sw->isChecked(), shown);
        QCOMPARE(sw->isEnabled(), enabled);
        // Compares two truths, so it works both ways: a disabled switch must carry this sentence,
        // and an enabled one must not.
        QCOMPARE(rowDescription(section, QStringLiteral("Reduce sensitive content")) ==
                     QStringLiteral("Turned on by your linked parent account."),
                 !enabled);
        if (!enabled) {
            // Emptying the log first makes the count of PATCH requests below cover this click
            // alone. The stored value staying "false" shows that the forced state is a matter of
            // display and isn't written over the account's own choice.
            f.server.clearLog();
            QTest::mouseClick(sw, Qt::LeftButton);
            QCOMPARE(f.count("PATCH", "/api/settings"), 0);
            QCOMPARE(f.stored(QStringLiteral("safety.reduce_sensitive")), QStringLiteral("false"));
            return;
        }
        // In the rows that get here the switch starts off, so one click must turn it on and store
        // "true".
        QTest::mouseClick(sw, Qt::LeftButton);
        QTRY_VERIFY(sw->isChecked());
        QCOMPARE(f.stored(QStringLiteral("safety.reduce_sensitive")), QStringLiteral("true"));
    }

    void invitationTitles_data()
    {
        // clang-format off
        QTest::addColumn<QString>("invitation");
        QTest::addColumn<QString>("title");
        // The role in an invitation is the one offered to the person invited. "teen" therefore
        // means that the sender is the parent, and "parent" that the sender is the teen.
        QTest::newRow("parent invites") << R"({"from_name":"Maya","from_email":"m@x.org","role":"teen"})"
                                        << "Maya wants to link as your parent";
        QTest::newRow("teen invites") << R"({"from_name":"Leo","role":"parent"})" << "Leo wants to link as your teen";
        // An empty name falls back to the address, so the title doesn't start with a blank.
        QTest::newRow("no name") << R"({"from_name":"","from_email":"m@x.org","role":"teen"})"
                                 << "m@x.org wants to link as your parent";
        // clang-format on
    }
    void invitationTitles()
    {
        QFETCH(QString, invitation);
        QFETCH(QString, title);
        // Builds the title straight from the JSON, with no section open and no request involved.
        QCOMPARE(ParentalSection::invitationTitle(boost::json::parse(invitation.toStdString()).as_object()), title);
    }

    void controlDefaults_data()
    {
        // clang-format off
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("shown");  // quiet, reduce, voice, image, memory
        // With nothing set there are no quiet hours and no reduced content, while voice, image
        // search and memory are on.
        QTest::newRow("none set") << "{}" << "Off 0 1 1 1";
        QTest::newRow("voice false only") << R"({"voice":false})" << "Off 0 0 1 1";
        QTest::newRow("all set") << R"({"quiet_hours":"21:30-07:00","reduce_sensitive":true,"voice":true,"image_search":false,"memory":false})"
                                 << "21:30-07:00 1 1 0 0";
        // Values of the wrong type count as unset, not as true or false: "yes" leaves reduce at 0,
        // and the number 0 leaves memory at its default of 1.
        QTest::newRow("null hours, odd values") << R"({"quiet_hours":null,"reduce_sensitive":"yes","memory":0})"
                                                << "Off 0 1 1 1";
        // clang-format on
    }
    void controlDefaults()
    {
        QFETCH(QString, controls);
        QFETCH(QString, shown);
        const auto c = FamilyControls::from(boost::json::parse(controls.toStdString()).as_object());
        // Folds the five values into one text so that a failure shows them all at once; the casts
        // print the booleans as 0 and 1.
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c.quietHoursText())
                     .arg(int(c.reduceSensitive))
                     .arg(int(c.voice))
                     .arg(int(c.imageSearch))
                     .arg(int(c.memory)),
                 shown);
    }

    // Plays the parent in the window and the teen over HTTP. The invitation's id ties the two
    // together: the same id serves to accept, to change the controls and to remove the link.
    void aParentInvitesATeenAndSetsItsControls()
    {
        auto* section = f.openSection<ParentalSection>(QStringLiteral("parental"));
        QTRY_COMPARE(f.count("GET", "/api/me/family"), 1);
        // With nobody linked or invited, the page has no sub header.
        QVERIFY(!section->findChild<SettingsSubHeader*>());

        // A refused invitation keeps what was typed.
        QTest::mouseClick(button(section, QStringLiteral("Add family member")), Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Their email")));
        QTest::keyClicks(f.field(QStringLiteral("Name")), QStringLiteral("Pat"));
        QTest::keyClicks(f.field(QStringLiteral("Their email")), QStringLiteral("pat"));
        press("Send invitation");
        QTRY_COMPARE(formError(), QStringLiteral("Enter their email address"));
        QCOMPARE(f.field(QStringLiteral("Name"))->text(), QStringLiteral("Pat"));
        // The spaces around the address must be gone from the request, which is checked on the
        // logged body below.
        f.field(QStringLiteral("Their email"))->setText(QStringLiteral(" password@orivel.dev "));
        press("Send invitation");
        QTRY_VERIFY(f.onlySettings());
        QTRY_COMPARE(f.toastText(), QStringLiteral("Invitation emailed"));
        const auto sent = f.bodies("POST", "/api/me/family").last();
        // The form has sent the role of the person invited, so the teen's side reads "teen" as
        // well.
        QCOMPARE(QString::fromUtf8(sent.at("role").as_string().c_str()), QStringLiteral("teen"));
        QCOMPARE(QString::fromUtf8(sent.at("email").as_string().c_str()), QStringLiteral("password@orivel.dev"));
        QTRY_COMPARE(rowDescription(section, QStringLiteral("Pat")),
                     QStringLiteral("password@orivel.dev \u00b7 teen \u00b7 invited, waiting"));

        // The teen accepts on their own device; the page shows it after its next load.
        const QByteArray teen = teenToken();
        // The response is kept in a variable because the invitations below are a reference into
        // its body.
        const auto family = f.asAccount(teen, "GET", QStringLiteral("/api/me/family"));
        const auto& invitations = family.body.as_object().at("invitations").as_array();
        QCOMPARE(invitations.size(), size_t(1));
        QCOMPARE(QString::fromUtf8(invitations[0].as_object().at("role").as_string().c_str()), QStringLiteral("teen"));
        const QString invitationId = QString::fromUtf8(invitations[0].as_object().at("id").as_string().c_str());
        QCOMPARE(f.asAccount(teen, "POST", QStringLiteral("/api/me/family/") + invitationId + QStringLiteral("/accept"))
                     .status,
                 200);
        // The acceptance happened outside the window, so the section is told to load again; until
        // then its row would still say "invited, waiting".
        awaitTask(section->load());
        QTRY_COMPARE(rowDescription(section, QStringLiteral("Pat")),
                     QStringLiteral("password@orivel.dev \u00b7 teen \u00b7 linked"));

        // The controls dialog works on its own copy: defaults first, each change as stored.
        QTRY_VERIFY(button(section, QStringLiteral("Controls for Pat")));
        QTest::mouseClick(button(section, QStringLiteral("Controls for Pat")), Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<Switch>(QStringLiteral("Voice")));
        QCOMPARE(rowDescription(f.dialog(), QStringLiteral("Quiet hours")), QStringLiteral("Off"));
        auto* voice = f.inDialog<Switch>(QStringLiteral("Voice"));
        QVERIFY(voice->isChecked());
        QVERIFY(!f.inDialog<Switch>(QStringLiteral("Reduce sensitive content"))->isChecked());
        // The failure hits the first click on the voice switch: after the toast the switch must be
        // back on, matching what the back end still holds. The second click goes through and
        // leaves it off.
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/me/family/") + invitationId, 500,
                          QStringLiteral(R"({"detail":"Controls are busy"})"));
        QTest::mouseClick(voice, Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Controls are busy"));
        QVERIFY(voice->isChecked());
        QTest::mouseClick(voice, Qt::LeftButton);
        QTRY_VERIFY(!voice->isChecked());

        // The quiet-hours form opens over this dialog, and f.dialog() then returns the form.
        // Keeping the pointer lets the test tell the two apart and see when the first is on top
        // again.
        QWidget* controls = f.dialog();
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Set quiet hours")), Qt::LeftButton);
        QTRY_VERIFY(f.dialog() != controls && f.field(QStringLiteral("Quiet hours")));
        // The field suggests a range although the row still says "Off"; pressing Save without
        // typing accepts it.
        QCOMPARE(f.field(QStringLiteral("Quiet hours"))->text(), QStringLiteral("22:00-06:00"));
        press("Save");
        QTRY_COMPARE(f.dialog(), controls);
        QTRY_COMPARE(rowDescription(controls, QStringLiteral("Quiet hours")), QStringLiteral("22:00-06:00"));

        // The teen's account is locked with what the parent set.
        const auto teenSettings = f.asAccount(teen, "GET", QStringLiteral("/api/settings")).body.as_object();
        QVERIFY(teenSettings.at("locked").as_bool());
        // Holds just the two controls that were set, in the order they were set, with no defaults
        // filled in. The voice change that failed left no trace.
        QCOMPARE(QString::fromStdString(boost::json::serialize(teenSettings.at("settings").as_object().at("parental"))),
                 QStringLiteral(R"({"voice":false,"quiet_hours":"22:00-06:00"})"));

        // Cleared quiet hours go as the empty text and show "Off".
        QTest::mouseClick(f.inDialog<QPushButton>(QStringLiteral("Set quiet hours")), Qt::LeftButton);
        QTRY_VERIFY(f.dialog() != controls && f.field(QStringLiteral("Quiet hours")));
        f.field(QStringLiteral("Quiet hours"))->clear();
        press("Save");
        QTRY_COMPARE(f.dialog(), controls);
        // The change is sent once the quiet-hours dialog has gone.
        const std::string patchPath = "/api/me/family/" + invitationId.toStdString();
        // Four changes have been sent by now: voice refused, voice accepted, quiet hours set,
        // quiet hours cleared. Waiting for the fourth keeps last() from returning the one before
        // it.
        QTRY_COMPARE(f.bodies("PATCH", patchPath.c_str()).size(), 4);
        // A change carries the one control that was altered, not the whole set.
        QCOMPARE(QString::fromStdString(boost::json::serialize(f.bodies("PATCH", patchPath.c_str()).last())),
                 QStringLiteral(R"({"quiet_hours":""})"));
        QTRY_COMPARE(rowDescription(controls, QStringLiteral("Quiet hours")), QStringLiteral("Off"));
        press("Done");
        QTRY_VERIFY(f.onlySettings());

        // Removing asks first; cancelled, nothing goes.
        QTRY_VERIFY(SettingsFixture::control<QAbstractButton>(section, QStringLiteral("Remove Pat")));
        QTest::mouseClick(SettingsFixture::control<QAbstractButton>(section, QStringLiteral("Remove Pat")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Remove")));
        press("Cancel");
        QTRY_VERIFY(f.onlySettings());
        // Cancelling must send nothing; the next round goes through the same question and confirms
        // it.
        QCOMPARE(f.count("DELETE", ("/api/me/family/" + invitationId.toStdString()).c_str()), 0);
        QTest::mouseClick(SettingsFixture::control<QAbstractButton>(section, QStringLiteral("Remove Pat")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Remove")));
        press("Remove");
        QTRY_COMPARE(rowDescription(section, QStringLiteral("Pat")), QStringLiteral("<no row>"));
        // Removing the link from the parent's side has also lifted the teen's lock.
        QVERIFY(!f.asAccount(teen, "GET", QStringLiteral("/api/settings")).body.as_object().at("locked").as_bool());
    }

    // The reverse of the test above: here the window belongs to the teen, and the second account
    // sends the invitation over HTTP.
    void acceptingAParentsInvitationLocksThisAccount()
    {
        // The other account invites this one as its teen.
        const QByteArray parent = teenToken();
        QCOMPARE(f.asAccount(parent, "POST", QStringLiteral("/api/me/family"),
                             boost::json::object{
                                 {"email", f.server.demoIdentifier.toStdString()}, {"name", "Kid"}, {"role", "teen"}})
                     .status,
                 200);
        auto* section = f.openSection<ParentalSection>(QStringLiteral("parental"));
        QTRY_VERIFY(button(section, QStringLiteral("Accept")));
        QCOMPARE(int(buttonTone(button(section, QStringLiteral("Accept")))), int(ButtonTone::Inverse));
        // The title uses the sender's own account name. "Kid" is what the sender called this
        // account, so it must not appear here.
        QTRY_COMPARE(rowDescription(section, QStringLiteral("Pass Word wants to link as your parent")),
                     QStringLiteral("password@orivel.dev"));
        // The read-only values belong to a locked account, so they must be absent while the
        // invitation is still unanswered.
        QVERIFY(!SettingsFixture::control<QLabel>(section, QStringLiteral("Voice: On")));

        // The path to fail contains the invitation's id, which isn't known beforehand, so it is
        // read from the back end with this account's own token.
        f.server.failNext(QStringLiteral("POST"),
                          QStringLiteral("/api/me/family/") +
                              QString::fromUtf8(f.asAccount(f.bearer(), "GET", QStringLiteral("/api/me/family"))
                                                    .body.as_object()
                                                    .at("invitations")
                                                    .as_array()[0]
                                                    .as_object()
                                                    .at("id")
                                                    .as_string()
                                                    .c_str()) +
                              QStringLiteral("/accept"),
                          500, QStringLiteral(R"({"detail":"Link failed"})"));
        QTest::mouseClick(button(section, QStringLiteral("Accept")), Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Link failed"));
        // A failed acceptance must not lock the account ahead of the back end.
        QVERIFY(!f.w.state().locked);

        QTest::mouseClick(button(section, QStringLiteral("Accept")), Qt::LeftButton);
        // The app's state takes up the lock after the acceptance, and the page then swaps the
        // invitation for the parent's values.
        QTRY_VERIFY(f.w.state().locked);
        QTRY_VERIFY(!button(section, QStringLiteral("Accept")));
        // The parent has set nothing yet, so these are the defaults that controlDefaults() lists
        // for an empty object.
        for (const char* value :
             {"Quiet hours: Off", "Reduce sensitive content: Off", "Voice: On", "Image search: On", "Memory: On"})
            QTRY_VERIFY2(SettingsFixture::control<QLabel>(section, QString::fromUtf8(value)), value);
        QTRY_COMPARE(rowDescription(section, QStringLiteral("Pass Word")),
                     QStringLiteral("password@orivel.dev \u00b7 parent \u00b7 linked"));
        // The rows are drawn anew a turn of the event loop after the record.
        QTRY_VERIFY(shownInitial(section, "memberInitial"));
        // A member's circle is smaller than the contact's: radius 18 gives 36 by 36. The letter is
        // the first of "Pass Word".
        checkInitial(shownInitial(section, "memberInitial"), 18, QStringLiteral("P"));
        if (QTest::currentTestFailed())
            return;
        // A parent member has no controls.
        QVERIFY(!button(section, QStringLiteral("Controls for Pass Word")));
    }

    // A family link joins two accounts, whatever their addresses become; the teen it locks never
    // writes the parent's part of their settings; the lock lasts exactly as long as a link to a
    // parent does (the link removed from either side, or either account deleted, lifts it).
    void familyLinkTransitions_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("locked");     // the teen's settings afterwards
        QTest::addColumn<int>("parentSees");  // members the parent lists (-1: the parent is gone)
        QTest::addColumn<int>("teenSees");    // members the teen lists (-1: the teen is gone)
        QTest::newRow("nothing else") << "none" << true << 1 << 1;
        QTest::newRow("the teen's new address") << "teen address" << true << 1 << 1;
        QTest::newRow("the parent's new address") << "parent address" << true << 1 << 1;
        QTest::newRow("removed by the parent") << "parent removes" << false << 0 << 0;
        QTest::newRow("removed by the teen") << "teen removes" << false << 0 << 0;
        // Two rows use -1, each for the account that was deleted; the one left behind must list no
        // members.
        QTest::newRow("the parent's account deleted") << "parent deleted" << false << -1 << 0;
        QTest::newRow("the teen's account deleted") << "teen deleted" << false << 0 << -1;
    }
    // Works on the back end alone, with no page open: links the two accounts, tries a forbidden
    // save, applies the row's change and then reads both sides. Here the app's own account is the
    // parent.
    void familyLinkTransitions()
    {
        QFETCH(QString, change);
        QFETCH(bool, locked);
        QFETCH(int, parentSees);
        QFETCH(int, teenSees);
        const QByteArray parent = f.bearer();
        const QByteArray teen = teenToken();
        const auto text = [](const boost::json::value& v, const char* key) {
            return QString::fromUtf8(v.as_object().at(key).as_string().c_str());
        };
        // Asks the back end afresh on each call and returns a copy, so it can be used before and
        // after a change.
        const auto members = [&](const QByteArray& who) {
            return f.asAccount(who, "GET", QStringLiteral("/api/me/family")).body.as_object().at("members").as_array();
        };
        const auto teenSettings = [&] {
            return f.asAccount(teen, "GET", QStringLiteral("/api/settings")).body.as_object();
        };
        // An address moves in two requests, one to ask for the change and one to confirm it with a
        // code. The checks inside return from this lambda only, not from the test. The token
        // obtained earlier keeps being used afterwards, so it must outlast the new address.
        const auto moveTo = [&](const QByteArray& who, const char* address) {
            QCOMPARE(f.asAccount(who, "POST", QStringLiteral("/api/me/email/change"), {{"email", address}}).status,
                     200);
            QCOMPARE(f.asAccount(who, "POST", QStringLiteral("/api/me/email/verify"),
                                 {{"email", address}, {"code", "135790"}})
                         .status,
                     200);
        };

        QCOMPARE(f.asAccount(parent, "POST", QStringLiteral("/api/me/family"),
                             {{"email", "password@orivel.dev"}, {"name", "Pat"}, {"role", "teen"}})
                     .status,
                 200);
        const auto invitations =
            f.asAccount(teen, "GET", QStringLiteral("/api/me/family")).body.as_object().at("invitations").as_array();
        QCOMPARE(invitations.size(), size_t(1));
        // Both accounts use this one path: the teen to accept, the parent to change controls, and
        // either of them to remove the link.
        const QString link = QStringLiteral("/api/me/family/") + text(invitations[0], "id");
        QCOMPARE(f.asAccount(teen, "POST", link + QStringLiteral("/accept")).status, 200);
        QCOMPARE(f.asAccount(parent, "PATCH", link, {{"voice", false}}).status, 200);

        // The teen's own save carrying the parent's part is refused whole, with a reason.
        const auto refused = f.asAccount(teen, "PATCH", QStringLiteral("/api/settings"),
                                         {{"parental", {{"voice", true}}}, {"general", {{"appearance", "dark"}}}});
        QCOMPARE(refused.status, 403);
        QCOMPARE(text(refused.body, "detail"), QStringLiteral("Parental controls are set by your linked parent"));
        auto settings = teenSettings();
        QVERIFY(settings.at("locked").as_bool());
        QCOMPARE(boost::json::serialize(settings.at("settings").at("parental")), std::string(R"({"voice":false})"));
        // The same request also asked for a dark appearance, which the teen may change on their
        // own. It is still "system", so no part of a refused save is applied.
        QCOMPARE(text(settings.at("settings").at("general"), "appearance"), QStringLiteral("system"));

        // "none" matches no branch, which leaves the link as it was set up and serves as the
        // baseline for the other rows.
        if (change == u"teen address")
            moveTo(teen, "pat.new@orivel.dev");
        else if (change == u"parent address")
            moveTo(parent, "parent.new@orivel.dev");
        else if (change == u"parent removes")
            QCOMPARE(f.asAccount(parent, "DELETE", link).status, 200);
        else if (change == u"teen removes")
            QCOMPARE(f.asAccount(teen, "DELETE", link).status, 200);
        else if (change == u"parent deleted")
            QCOMPARE(f.asAccount(parent, "DELETE", QStringLiteral("/api/me")).status, 200);
        else if (change == u"teen deleted")
            QCOMPARE(f.asAccount(teen, "DELETE", QStringLiteral("/api/me")).status, 200);

        // A negative count marks an account that no longer exists, so its list isn't requested.
        if (parentSees >= 0)
            QCOMPARE(int(members(parent).size()), parentSees);
        if (teenSees >= 0)
            QCOMPARE(int(members(teen).size()), teenSees);
        // The other side's list shows the new address, so the link follows the account and not the
        // address it was made with.
        if (change == u"teen address")
            QCOMPARE(text(members(parent).at(0), "email"), QStringLiteral("pat.new@orivel.dev"));
        if (change == u"parent address")
            QCOMPARE(text(members(teen).at(0), "email"), QStringLiteral("parent.new@orivel.dev"));
        // A deleted teen has no settings left to read, so that row ends here.
        if (teenSees < 0)
            return;
        settings = teenSettings();
        QCOMPARE(settings.at("locked").as_bool(), locked);
        // The parental part exists just as long as the lock: it is taken out of the settings when
        // the link ends, not merely ignored.
        QCOMPARE(settings.at("settings").as_object().contains("parental"), locked);
        if (!locked) {
            // Unlocked, the teen's saves are theirs again; the parent's part is still not theirs.
            QCOMPARE(
                f.asAccount(teen, "PATCH", QStringLiteral("/api/settings"), {{"general", {{"appearance", "dark"}}}})
                    .status,
                200);
            // The refusal doesn't depend on the lock: even without a parent, the account can't
            // write this part itself.
            QCOMPARE(
                f.asAccount(teen, "PATCH", QStringLiteral("/api/settings"), {{"parental", {{"voice", true}}}}).status,
                403);
            return;
        }
        // Still linked: the parent's changes reach the teen, and removing the link lifts the lock.
        QCOMPARE(f.asAccount(parent, "PATCH", link, {{"memory", false}}).status, 200);
        // The new control is added to the one set before the change of address, so earlier values
        // survive a later PATCH.
        QCOMPARE(boost::json::serialize(teenSettings().at("settings").at("parental")),
                 std::string(R"({"voice":false,"memory":false})"));
        // The rows that kept their link end it here from the teen's side, and the parent's list
        // must empty as well.
        QCOMPARE(f.asAccount(teen, "DELETE", link).status, 200);
        settings = teenSettings();
        QVERIFY(!settings.at("locked").as_bool());
        QVERIFY(!settings.at("settings").as_object().contains("parental"));
        QCOMPARE(int(members(parent).size()), 0);
    }

    void theLockedViewShowsTheParentsValues()
    {
        // No family link is set up in this test; the lock and the parent's part are written
        // directly into the settings document, which is enough for the read-only view.
        boost::json::object doc = f.seeded;
        doc["settings"].as_object()["parental"] = boost::json::object{{"voice", false}};
        doc["locked"] = true;
        f.setDocument(doc);
        auto* section = f.openSection<ParentalSection>(QStringLiteral("parental"));
        // Voice is off because the document says so; the other four are unset and show their
        // defaults.
        for (const char* value :
             {"Quiet hours: Off", "Reduce sensitive content: Off", "Voice: Off", "Image search: On", "Memory: On"})
            QTRY_VERIFY2(SettingsFixture::control<QLabel>(section, QString::fromUtf8(value)), value);
        // An empty text, not "<no row>", so the Voice row is there and simply has no description
        // under it.
        QTRY_COMPARE(rowDescription(section, QStringLiteral("Voice")), QString());
    }

private:
    // One fixture for the whole class; start() and fresh() above must have succeeded before a test
    // touches it.
    AccountFixture f;
};

// The moc file is included after the class because Q_OBJECT is used in this source file and not in
// a header, so its meta-object code has to be compiled here.
LUMAQ_TEST(FamilySectionsTest)
#include "tst_family_sections.moc"
