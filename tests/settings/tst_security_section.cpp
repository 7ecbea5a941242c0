/*
 * Takes the security section through whole account changes and confirms them on the server as well
 * as on the page, for example by signing in with the old and the new password or by using a token
 * after logging out. Controls carry names that follow the account's state, such as "Add password"
 * and "Change password", so finding one by name also tells which state the page shows. Forms are
 * filled by key strokes, which add to what a field already holds, and several steps build on that.
 * Refusals are queued before the click that should meet them, and the retry runs against the real
 * back end.
 */
#include "account_fixture.h"
#include "test_registry.h"

#include "settings/security_section.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

// The security section over the real back end, which checks real time-based codes: the password
// added, changed and removed (exactly as typed, a mismatch caught before sending, a refusal kept
// in its dialog), the authenticator set up and turned off with codes computed here from the key
// the set-up returns, the sessions ended one by one, and "Log out all" signing out silently.
class SecuritySectionTest : public QObject {
    Q_OBJECT

    SecuritySection* open() { return f.openSection<SecuritySection>(QStringLiteral("security")); }
    static ValueLink* link(QWidget* section, const char* name)
    {
        return SettingsFixture::control<ValueLink>(section, QString::fromUtf8(name));
    }
    // Looks only in the open dialog, not in the section below it. When the button is not found,
    // the test is marked as failed but the caller carries on, since QVERIFY2 returns from this
    // helper alone.
    void press(const char* name)
    {
        QPushButton* b = f.inDialog<QPushButton>(QString::fromUtf8(name));
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Gives an empty text when the topmost dialog is not a form, so it can be polled while dialogs
    // open and close.
    QString formError()
    {
        return qobject_cast<FormDialog*>(f.dialog()) ? qobject_cast<FormDialog*>(f.dialog())->error() : QString();
    }
    // Asks the server itself whether the password works, independently of what the page shows. An
    // empty result from signIn means that it was refused.
    bool signsIn(const QString& password) { return !f.signIn(f.server.demoIdentifier, password).isEmpty(); }
    // Needs the set-up dialog to be open and on top, because the label with the key exists only
    // there.
    QString secretShown() { return f.dialog()->findChild<QLabel*>(QStringLiteral("totpSecret"))->text(); }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { QVERIFY(f.fresh()); }

    // The order in which names are looked for matters, because agents mention other browsers and
    // systems besides their own. Most rows hold one such clash and the answer that should win.
    void deviceLabels_data()
    {
        // clang-format off
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("phone");
        QTest::newRow("edge names chrome and safari too")
            << "Mozilla/5.0 (Windows NT 10.0) AppleWebKit Chrome/120 Safari/537 Edg/120" << "Edge on Windows" << false;
        // Contains "Mac OS X" as well, so testing for Mac first would give "Safari on Mac".
        QTest::newRow("iphone before mac") << "Mozilla/5.0 (iPhone; like Mac OS X) Safari/604" << "Safari on iPhone" << true;
        QTest::newRow("android before linux") << "Mozilla/5.0 (Linux; Android 14) Chrome/120" << "Chrome on Android" << true;
        // No known system is named, so the " on ..." part is left out. The next row names Linux
        // and gets it.
        QTest::newRow("curl alone") << "curl/8.4.0" << "API client" << false;
        QTest::newRow("python on linux") << "python-requests/2.31 (Linux)" << "API client on Linux" << false;
        QTest::newRow("absent") << "" << "Browser" << false;
        QTest::newRow("firefox on mac") << "Mozilla/5.0 (Macintosh) Gecko Firefox/121" << "Firefox on Mac" << false;
        // clang-format on
    }
    void deviceLabels()
    {
        QFETCH(QString, agent);
        QFETCH(QString, label);
        QFETCH(bool, phone);
        QCOMPARE(SecuritySection::deviceLabel(agent), label);
        QCOMPARE(SecuritySection::isPhone(agent), phone);
    }

    // Starts from an account without a password, adds one through the form and then signs in with
    // it.
    void withoutAPasswordThePageOffersToAddOne()
    {
        f.server.request("POST", QStringLiteral("/__dev/account-facts"), boost::json::parse(R"({"password":null})"));
        // The account is loaded again before the section opens, so that the page is built from the
        // changed facts.
        awaitTask(f.w.state().loadMe());
        SecuritySection* section = open();
        QCOMPARE(link(section, "Add password")->text(), QStringLiteral("Add"));
        QVERIFY(!SettingsFixture::control<QPushButton>(section, QStringLiteral("Remove password")));
        // The labels for "set" and "not set" are both looked up, and only their visibility
        // relative to the section tells which one applies.
        QVERIFY(section->findChild<QLabel*>(QStringLiteral("passwordMethodNotSet"))->isVisibleTo(section));
        QVERIFY(!section->findChild<QWidget*>(QStringLiteral("passwordMethodSet"))->isVisibleTo(section));

        QTest::mouseClick(link(section, "Add password"), Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("New password")));
        // There is no password to confirm, so the form does not ask for one.
        QVERIFY(!f.field(QStringLiteral("Current password")));
        QCOMPARE(f.field(QStringLiteral("New password"))->echoMode(), QLineEdit::Password);
        // A repetition that differs by a trailing blank is caught here and nothing is sent.
        QTest::keyClicks(f.field(QStringLiteral("New password")), QStringLiteral(" open sesame 7 "));
        QTest::keyClicks(f.field(QStringLiteral("Repeat new password")), QStringLiteral(" open sesame 7"));
        press("Save");
        QTRY_COMPARE(formError(), QStringLiteral("The two passwords differ"));
        // Read after the error has appeared, when the click has been dealt with: the form stopped
        // it without a request.
        QCOMPARE(f.count("POST", "/api/me/password"), 0);
        // Sent exactly as typed: the blanks around it are part of the password.
        QTest::keyClicks(f.field(QStringLiteral("Repeat new password")), QStringLiteral(" "));
        press("Save");
        QTRY_VERIFY(f.onlySettings());
        // The same link is now found under its other name, which shows that the page has taken up
        // the new state.
        QTRY_COMPARE(link(section, "Change password")->text(), QStringLiteral("Change"));
        QVERIFY(section->findChild<QWidget*>(QStringLiteral("passwordMethodSet"))->isVisibleTo(section));
        // The password never reaches the request log.
        QCOMPARE(f.bodies("POST", "/api/me/password").size(), 1);
        for (const auto& e : f.server.requestLog())
            QVERIFY(!QString::fromStdString(boost::json::serialize(e)).contains(QStringLiteral("sesame")));
        QVERIFY(signsIn(QStringLiteral(" open sesame 7 ")));
        // The trimmed form must be refused. Otherwise blanks would have been cut off somewhere on
        // the way to the server.
        QVERIFY(!signsIn(QStringLiteral("open sesame 7")));
    }

    void aRefusedChangeStaysOpenAndARemovalNeedsTheCurrentPassword()
    {
        SecuritySection* section = open();
        QTest::mouseClick(link(section, "Change password"), Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Current password")));
        QTest::keyClicks(f.field(QStringLiteral("Current password")), QStringLiteral("wrong one"));
        QTest::keyClicks(f.field(QStringLiteral("New password")), QStringLiteral("brandnew99"));
        QTest::keyClicks(f.field(QStringLiteral("Repeat new password")), QStringLiteral("brandnew99"));
        press("Save");
        QTRY_COMPARE(formError(), QStringLiteral("Current password is wrong"));
        // The refusal leaves what was typed in place, so only the wrong field has to be corrected
        // below.
        QCOMPARE(f.field(QStringLiteral("New password"))->text(), QStringLiteral("brandnew99"));
        // Cleared first, because keyClicks would otherwise add the right password to the wrong
        // one.
        f.field(QStringLiteral("Current password"))->clear();
        QTest::keyClicks(f.field(QStringLiteral("Current password")), f.server.demoPassword);
        press("Save");
        QTRY_VERIFY(f.onlySettings());
        QVERIFY(signsIn(QStringLiteral("brandnew99")));

        QTest::mouseClick(SettingsFixture::control<QPushButton>(section, QStringLiteral("Remove password")),
                          Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Current password")));
        // One character short of the password set above, so it is refused. The single "9" typed
        // later completes it to "brandnew99" and also shows that the field kept its text.
        QTest::keyClicks(f.field(QStringLiteral("Current password")), QStringLiteral("brandnew9"));
        press("Remove");
        QTRY_COMPARE(formError(), QStringLiteral("Current password is wrong"));
        QTest::keyClicks(f.field(QStringLiteral("Current password")), QStringLiteral("9"));
        press("Remove");
        QTRY_VERIFY(f.onlySettings());
        QTRY_COMPARE(link(section, "Add password")->text(), QStringLiteral("Add"));
        QVERIFY(!SettingsFixture::control<QPushButton>(section, QStringLiteral("Remove password")));
        // The page could change without the server doing so, hence this last attempt to sign in
        // with the removed password.
        QVERIFY(!signsIn(QStringLiteral("brandnew99")));
    }

    // Codes are computed from the key in the dialog and checked by the back end against its clock,
    // so this test depends on the real time.
    void theAuthenticatorIsSetUpAndTurnedOffWithRealCodes()
    {
        SecuritySection* section = open();
        auto* sw = SettingsFixture::control<Switch>(section, QStringLiteral("Authenticator app"));
        QVERIFY(sw && !sw->isChecked());
        QTest::mouseClick(sw, Qt::LeftButton);
        QTRY_VERIFY(f.dialog() && f.dialog()->objectName() == QStringLiteral("totpSetupDialog"));
        // The click alone must not flip the switch. It shows whether the authenticator is on for
        // the account, and that changes only after a code has been accepted.
        QVERIFY(!sw->isChecked());
        // Copied while the dialog is open, since the key cannot be read from the page afterwards
        // and is needed again to turn the authenticator off.
        const QString secret = secretShown();
        QCOMPARE(secret.size(), 32);

        press("Copy key");
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        // KDE's clipboard manager reads this hint and keeps the entry out of its history.
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
                 QByteArray("secret"));
        // Waited for before the second copy, so that each toast is checked against its own button.
        QTRY_COMPARE(f.toastText(), QStringLiteral("Key copied"));
        press("Copy setup link");
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("otpauth://totp/")));
        // The link holds the same key as the text above, so either way of setting up leads to the
        // same codes.
        QVERIFY(QGuiApplication::clipboard()->text().contains(secret));
        QTRY_COMPARE(f.toastText(), QStringLiteral("otpauth link copied"));

        // A code of a step long past is refused; the dialog stays for another one.
        auto* code = f.inDialog<QLineEdit>(QStringLiteral("Authenticator code"));
        // With the usual step of 30 seconds, 3600 seconds lie 120 steps back, far beyond the step
        // or so of clock drift that servers commonly allow.
        QTest::keyClicks(code, AccountFixture::totp(secret, QDateTime::currentSecsSinceEpoch() - 3600));
        press("Turn on");
        QTRY_VERIFY(f.dialog()->findChild<QLabel*>(QStringLiteral("totpError"))->isVisible());
        QVERIFY(!sw->isChecked());
        // The field still holds the refused code, and typing would add to it.
        code->clear();
        QTest::keyClicks(code, AccountFixture::totp(secret));
        press("Turn on");
        QTRY_VERIFY(f.onlySettings());
        QTRY_VERIFY(sw->isChecked());
        // Checks the account itself, as the switch is only a view of it.
        QCOMPARE(f.meText("totp_enabled"), QStringLiteral("true"));
        // The key lives only in its dialog.
        QVERIFY(!section->findChild<QLabel*>(QStringLiteral("totpSecret")));

        QTest::mouseClick(sw, Qt::LeftButton);
        QTRY_VERIFY(f.field(QStringLiteral("Current 6-digit code")));
        // Shown in the clear, unlike the password fields: a code is useful only for a short time.
        QCOMPARE(f.field(QStringLiteral("Current 6-digit code"))->echoMode(), QLineEdit::Normal);
        // Too short to be a valid code at any time, so the refusal does not depend on the clock.
        QTest::keyClicks(f.field(QStringLiteral("Current 6-digit code")), QStringLiteral("12"));
        press("Turn off");
        QTRY_VERIFY(!formError().isEmpty());
        // Still on, because a refused code must not turn the authenticator off.
        QVERIFY(sw->isChecked());
        // The refused code stays in the open dialog, to be mended rather than typed again.
        QCOMPARE(f.field(QStringLiteral("Current 6-digit code"))->text(), QStringLiteral("12"));
        f.field(QStringLiteral("Current 6-digit code"))->clear();
        QTest::keyClicks(f.field(QStringLiteral("Current 6-digit code")), AccountFixture::totp(secret));
        press("Turn off");
        QTRY_VERIFY(f.onlySettings());
        QTRY_VERIFY(!sw->isChecked());
    }

    // The key comes with the reply to this request, so after a refusal there is nothing to show:
    // the reason goes to a toast and the settings stay on top.
    void aFailedSetUpOpensNoDialog()
    {
        SecuritySection* section = open();
        f.server.failNext(QStringLiteral("POST"), QStringLiteral("/api/me/mfa/totp/setup"), 429,
                          QStringLiteral(R"({"detail":"Too many attempts"})"));
        QTest::mouseClick(SettingsFixture::control<Switch>(section, QStringLiteral("Authenticator app")),
                          Qt::LeftButton);
        QTRY_COMPARE(f.toastText(), QStringLiteral("Too many attempts"));
        QVERIFY(f.onlySettings());
    }

    void sessionsAreListedAndEndedOneByOne()
    {
        // Added before the section opens, so the first list already holds two sessions: the one of
        // this sign-in and the phone.
        const auto phone =
            f.server.request("POST", QStringLiteral("/__dev/add-session"),
                             boost::json::parse(R"({"device":"Mozilla/5.0 (iPhone) Safari/604","ip":"203.0.113.9"})"));
        SecuritySection* section = open();
        QTRY_COMPARE(link(section, "Show active sessions")->text(), QStringLiteral("2"));
        QTest::mouseClick(link(section, "Show active sessions"), Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Sign out Safari on iPhone")));
        // Stays empty when no row has the title, and the check below then fails and prints it.
        QString subtitle;
        for (auto* row : f.dialog()->findChildren<SettingsRow*>())
            if (row->title() == u"Safari on iPhone")
                subtitle = row->findChild<ElidedLabel*>(QStringLiteral("settingsRowDescription"))->text();
        // Only the start and the end are compared, since the text between them depends on the time
        // of the run.
        QVERIFY2(subtitle.startsWith(QStringLiteral("Last active ")) &&
                     subtitle.endsWith(QStringLiteral(" \u00b7 203.0.113.9")),
                 qPrintable(subtitle));

        // A refused sign-out changes nothing.
        const QString id = QString::fromUtf8(phone.body.as_object().at("session_id").as_string().c_str());
        // The failure is tied to the address of this one session, so the id returned when it was
        // added is needed.
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/sessions/") + id, 500,
                          QStringLiteral(R"({"detail":"Try again later"})"));
        press("Sign out Safari on iPhone");
        QTRY_COMPARE(f.toastText(), QStringLiteral("Try again later"));
        // The count on the page may drop only after the server has ended the session.
        QCOMPARE(link(section, "Show active sessions")->text(), QStringLiteral("2"));
        press("Sign out Safari on iPhone");
        QTRY_VERIFY(!f.inDialog<QPushButton>(QStringLiteral("Sign out Safari on iPhone")));
        // From 2 to 1: the count behind the dialog follows without the section being opened again.
        QCOMPARE(link(section, "Show active sessions")->text(), QStringLiteral("1"));
        // Ending another session must leave the user's own sign-in alone.
        QVERIFY(f.w.state().api().accessToken.has_value());
        press("Done");
        QTRY_VERIFY(f.onlySettings());
    }

    void anEmptyListSaysSo()
    {
        // A queued reply need not be an error. Status 200 with "[]" gives a list that is empty
        // even though the user is signed in.
        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/sessions"), 200, QStringLiteral("[]"));
        SecuritySection* section = open();
        // Waits until the request has reached the server, so that the count below is not read
        // before anything was asked.
        QTRY_COMPARE(f.count("GET", "/api/me/sessions"), 1);
        QCOMPARE(link(section, "Show active sessions")->text(), QStringLiteral("0"));
        QTest::mouseClick(link(section, "Show active sessions"), Qt::LeftButton);
        QTRY_VERIFY(f.dialog());
        auto* empty = f.dialog()->findChild<EmptyBox*>();
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("No other sessions"));
    }

    // Tries the refusal first, while there is still a session to keep, and then the real thing,
    // which ends it.
    void logOutAllSignsOutSilentlyAndARefusalKeepsTheUserIn()
    {
        SecuritySection* section = open();
        QTRY_COMPARE(link(section, "Show active sessions")->text(), QStringLiteral("1"));
        QTest::mouseClick(link(section, "Show active sessions"), Qt::LeftButton);
        QTRY_VERIFY(f.inDialog<QPushButton>(QStringLiteral("Log out all")));
        f.server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/me/sessions"), 503,
                          QStringLiteral(R"({"detail":"Sessions are busy"})"));
        press("Log out all");
        QTRY_COMPARE(f.toastText(), QStringLiteral("Sessions are busy"));
        // The dialog stays open with its button, so the user can try again, and the main frame is
        // still shown.
        QVERIFY(f.inDialog<QPushButton>(QStringLiteral("Log out all")));
        QVERIFY(f.w.app->showsFrame());

        // Copied now, because the application drops its token when it signs out and the last check
        // needs the old one.
        const QByteArray token = f.bearer();
        // Starts the count anew, so the check for logout requests covers only what this click
        // causes.
        f.server.clearLog();
        press("Log out all");
        QTRY_VERIFY(!f.w.app->showsFrame());
        QVERIFY(!f.w.state().api().accessToken.has_value());
        // Deleting the sessions has already ended this one, so no separate logout is sent.
        QCOMPARE(f.count("POST", "/api/auth/logout"), 0);
        // Uses the old token directly against the server. The 401 shows that the session was ended
        // there and not merely forgotten by the application.
        QCOMPARE(f.server.request("GET", QStringLiteral("/api/me"), nullptr, token).status, 401);
    }

private:
    AccountFixture f;
};

LUMAQ_TEST(SecuritySectionTest)
#include "tst_security_section.moc"
