/*
 * Drives the sign-in page from typed identifier to signed-in frame, using simulated keys and
 * clicks against a local development server. Each test builds a SignIn window, waits for its flow
 * to exist, then alternates between entering something and waiting for the step that follows.
 * Checks read three places: the widgets, the application state and the server's request log. The
 * server and the shared timings outlive the windows, so init() puts the server back before each
 * test and data row, while a window and its state last for one scope.
 */
#include "app_look.h"
#include "popup_checks.h"
#include "screenshots.h"
#include "slow_build.h"
#include "state_fixture.h"
#include "build_paths.h"
#include "test_registry.h"

#include "api/timings.h"
#include "app/lumaq_app.h"
#include "screens/login_screen.h"
#include "screens/signin/auth_flow.h"
#include "screens/signin/code_boxes.h"
#include "screens/signin/confetti.h"
#include "screens/signin/signin_controls.h"
#include "screens/signin/text_controller.h"
#include "widgets/chat/text_block.h"
#include "widgets/theme/theme.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
// The root window on a real AppState over the development back end, showing the sign-in page.
struct SignIn {
    // Members are initialised in declaration order, whatever the order of this list. Both raw
    // pointers have to be taken from the fixture before app moves the state out of it; with app
    // declared earlier, state would be read from a pointer already given away.
    SignIn(DevServer& server, const QString& inviteCode = {})
        : fixture(server), links(fixture.links), state(fixture.state.get()),
          app(std::move(fixture.state), nullptr, inviteCode)
    {
        app.resize(1280, 800);
        app.show();
    }

    // Null until the root has created its login screen, which is why tests start with
    // QTRY_VERIFY(s.flow()) before touching anything else. The lookup is repeated on each call, so
    // no pointer to a replaced screen is kept.
    AuthFlow* flow()
    {
        auto* screen = app.findChild<LoginScreen*>();
        return screen ? screen->flow() : nullptr;
    }
    // Needs a non-null flow(). The search goes through all descendants and matches both type and
    // object name, so asking for the right name with the wrong type also gives null.
    template <typename T>
    T* part(const char* name)
    {
        return flow()->findChild<T*>(QLatin1String(name));
    }
    QString text(const char* name)
    {
        auto* label = part<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(QLatin1String(name));
    }
    PillButton* primary() { return part<PillButton>("primary"); }

    // Replaces whatever the field holds, then submits with Return. A QVERIFY failing in this
    // helper leaves only the helper; the test function goes on, with the failure recorded.
    void enterIdentifier(const QString& identifier)
    {
        auto* field = part<FieldEdit>("identifier");
        QVERIFY(field);
        field->clear();
        QTest::keyClicks(field, identifier);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Unlike enterIdentifier(), this does not clear first, so a second call would add to a
    // password still in the field.
    void enterPassword(const QString& password)
    {
        auto* field = part<FieldEdit>("password");
        QVERIFY(field);
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Adds digits to those already in the boxes, so a code can be typed in parts. No Return is
    // sent: the sixth digit submits by itself.
    void typeCode(const QString& code)
    {
        auto* boxes = part<CodeBoxes>("codeBoxes");
        QVERIFY(boxes);
        QTest::keyClicks(boxes, code);
    }
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user. It is emitted by hand so that code listening for a user's choice runs as well.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Month and year come before day because they decide how many days the list holds. Choosing
    // the day first could lose it: 31 is dropped once February 2001 is selected, as
    // dateOfBirthFollowsTheMonth() shows.
    void fillProfile(const QString& first, const QString& day, const QString& month, const QString& year)
    {
        QTest::keyClicks(part<FieldEdit>("firstName"), first);
        choose(part<FieldCombo>("month"), month);
        choose(part<FieldCombo>("year"), year);
        choose(part<FieldCombo>("day"), day);
    }

    // Keep these four in this order. It fixes the initialisation described at the constructor, and
    // destruction runs in reverse, so the window goes before the fixture it was built from.
    StateFixture fixture;
    // Both raw pointers are borrowed. The state belongs to app once the constructor has moved it
    // there, so neither is deleted here.
    FakeLinkOpener* links;
    AppState* state;
    LumaqApp app;
};

// A macro rather than a function, so that a timeout returns from the test itself and is reported
// at the caller's line. The steps are compared as int so a failure prints their values. The flow
// must already exist, since it is dereferenced on each poll.
#define WAIT_STEP(harness, wanted) QTRY_COMPARE_WITH_TIMEOUT(int((harness).flow()->step()), int(wanted), 10'000)

// Each match overwrites the one before, so the newest request to the path wins, whatever its
// method. With no match the result is an empty object, and a caller's at() then throws. A matching
// request whose body is not a JSON object throws here.
boost::json::object lastBody(DevServer& server, const char* path)
{
    boost::json::object body;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("path").as_string() == path)
            body = boost::json::parse(std::string(o.at("body").as_string())).as_object();
    }
    return body;
}
}  // namespace

// Every way through the sign-in page, driven with clicks and keys against the development back
// end up to the point where the root shows the frame.
class SignInFlowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test. The timings are copied before they are changed so that
    // cleanupTestCase() can put them back; they are shared state, not part of this object.
    void initTestCase()
    {
        QVERIFY(server.start());
        saved = Timings::current();
        Timings::current().stepFadeMs = 0;
        Timings::current().inviteCheckDelayMs = 10;
        Timings::current().confettiMs = 50;
    }
    void cleanupTestCase() { Timings::current() = saved; }
    // Runs before each test function and each data row. The tick is set again here because
    // resendCountdown() lowers it to 5 ms, while resendCountStartsAtThirty() needs a first tick
    // that is a full second away.
    void init()
    {
        server.reset();
        Timings::current().codeResendTickMs = 1000;
    }

    void passwordPath()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        // The spaces and the capital are deliberate: the spaces must go before sending, while the
        // case is left as typed. The checks at the end look at both.
        s.enterIdentifier(QStringLiteral("  Password@Orivel.dev "));
        WAIT_STEP(s, SignInStep::Password);
        QCOMPARE(s.text("subtitle"), QStringLiteral("To log in, enter the password for p***@orivel.dev."));
        s.enterPassword(server.demoPassword);
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
        // The state holds the address in lower case, although the request just below carried it
        // with its capital letter.
        QCOMPARE(s.state->email.value_or(QString()), QStringLiteral("password@orivel.dev"));
        QCOMPARE(QString::fromStdString(std::string(lastBody(server, "/api/auth/start").at("identifier").as_string())),
                 QStringLiteral("Password@Orivel.dev"));
    }

    void codePath()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(server.demoIdentifier);
        WAIT_STEP(s, SignInStep::Code);
        QCOMPARE(s.text("subtitle"),
                 QStringLiteral("To confirm it's you, enter the 6-digit code we sent by email to d***@orivel.dev."));
        // The notice stays hidden for the first code. It appears when a code is asked for through
        // the forgotten-password link, which resendCountdown() covers.
        QVERIFY(!s.part<QLabel>("notice")->isVisibleTo(s.flow()));
        s.typeCode(server.demoCode.left(5));
        QVERIFY(!s.primary()->isEnabled());  // five digits
        s.typeCode(server.demoCode.mid(5));  // the sixth submits by itself
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
        // One request shows that the sixth digit submitted the code, and that it did so a single
        // time.
        QCOMPARE(countRequests(server, "POST", "/api/auth/verify"), 1);
    }

    // The password alone must not sign in here: the flow keeps a token and asks for a second code.
    // A wrong code is tried first, to show that the step survives a refusal.
    void secondFactorPath()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(server.mfaIdentifier);
        WAIT_STEP(s, SignInStep::Password);
        s.enterPassword(server.mfaPassword);
        WAIT_STEP(s, SignInStep::Mfa);
        QCOMPARE(s.text("title"), QStringLiteral("Two-step verification"));
        QVERIFY(s.state->mfaToken.has_value());
        // The second step has to start with empty boxes, since typeCode() adds to what is there
        // and the sixth digit submits.
        QCOMPARE(s.flow()->codeController()->text(), QString());
        s.typeCode(QStringLiteral("000000"));
        QTRY_COMPARE(s.flow()->errorText().value_or(QString()), QStringLiteral("Invalid code"));
        QVERIFY(!s.app.showsFrame());
        // The boxes keep the refused code; clearing and typing the right one signs in.
        QCOMPARE(s.flow()->codeController()->text(), QStringLiteral("000000"));
        // One Backspace for each of the six refused digits. Without this the boxes would still be
        // full when the right code is typed.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(s.part<CodeBoxes>("codeBoxes"), Qt::Key_Backspace);
        s.typeCode(server.mfaCode);
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
    }

    // An unknown address goes from code to profile to frame with no invite code. The request body
    // is then checked for what was trimmed, what was sent empty and what was left out.
    void newAccountPath()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(QStringLiteral("new.person@example.com"));
        WAIT_STEP(s, SignInStep::Code);
        s.typeCode(server.demoCode);
        WAIT_STEP(s, SignInStep::Profile);
        QCOMPARE(s.flow()->gate(), QStringLiteral("open"));  // the reply carried no gate
        QCOMPARE(s.part<FieldEdit>("invite")->hint(), QStringLiteral("Invite code (optional)"));
        // Nothing is filled in yet, so the form cannot be sent. It can be once the first name and
        // the three date lists are set, with the last name still empty.
        QVERIFY(!s.primary()->isEnabled());
        s.fillProfile(QStringLiteral("  Asha "), QStringLiteral("9"), QStringLiteral("February"),
                      QStringLiteral("1990"));
        // Spaces alone count as no invite code: the button stays usable, and the field is missing
        // from the request instead of being sent blank.
        QTest::keyClicks(s.part<FieldEdit>("invite"), QStringLiteral("   "));
        QVERIFY(s.primary()->isEnabled());
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
        const auto body = lastBody(server, "/api/auth/signup");
        QCOMPARE(body.at("first_name").as_string(), "Asha");
        // An empty last name is still sent as an empty string, whereas the blank invite code is
        // omitted altogether.
        QCOMPARE(body.at("last_name").as_string(), "");
        // Day 9 and "February" become 1990-02-09: year first, the month as a number, both parts
        // padded to two digits.
        QCOMPARE(body.at("dob").as_string(), "1990-02-09");
        QVERIFY(!body.contains("invite_code"));
    }

    // The start of the address selects the server's answer for the first three rows. The last row
    // uses an ordinary address and has the gate removed from the reply instead. The step travels
    // as an int and is cast back in signupGates().
    void signupGates_data()
    {
        // clang-format off
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("noGate");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("title");
        QTest::newRow("waitlist") << "waitlist.one@example.com" << false << int(SignInStep::Waitlist)
                                  << "Join the waitlist for Orivel AI";
        QTest::newRow("invite only") << "invite.one@example.com" << false << int(SignInStep::Closed)
                                     << "Orivel AI is invite-only for now";
        QTest::newRow("closed") << "closed.one@example.com" << false << int(SignInStep::Closed)
                                << "Sign-ups are closed right now";
        QTest::newRow("no gate in the reply") << "someone@example.com" << true << int(SignInStep::Closed)
                                              << "Sign-ups are closed right now";
        // clang-format on
    }
    // All rows share the way through code and profile; they part only after the form is sent. The
    // Closed rows finish inside the if below, and the waitlist row carries on to the thank-you
    // page.
    void signupGates()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, noGate);
        QFETCH(int, step);
        QFETCH(QString, title);
        if (noGate)
            server.request("POST", QStringLiteral("/__dev/signup-gate"), boost::json::object{{"gate", nullptr}});
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(identifier);
        WAIT_STEP(s, SignInStep::Code);
        s.typeCode(server.demoCode);
        WAIT_STEP(s, SignInStep::Profile);
        // Without a gate in the reply the field reads as optional; the sign-up reply decides.
        QCOMPARE(s.part<FieldEdit>("invite")->hint(), noGate
                                                          ? QStringLiteral("Invite code (optional)")
                                                          : QStringLiteral("Have an invite code? Skip the waitlist"));
        s.fillProfile(QStringLiteral("Ravi"), QStringLiteral("1"), QStringLiteral("May"), QStringLiteral("2001"));
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        WAIT_STEP(s, SignInStep(step));
        QCOMPARE(s.text("title"), title);
        // Back is offered on the waitlist and closed pages alike; it is gone once the user has
        // joined.
        QVERIFY(s.part<QToolButton>("back")->isVisible());
        if (SignInStep(step) == SignInStep::Closed) {
            QTest::mouseClick(s.primary(), Qt::LeftButton);  // "Use a different account"
            WAIT_STEP(s, SignInStep::Identify);
            // Starting over keeps the address, so the user can correct it rather than type it
            // again.
            QCOMPARE(s.part<FieldEdit>("identifier")->text(), identifier);
            return;
        }
        // Waitlist: join, be thanked by name under the confetti, and start over.
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        WAIT_STEP(s, SignInStep::Joined);
        QCOMPARE(s.text("subtitle"),
                 QStringLiteral("Thanks, Ravi! We're letting people in a few at a time. We'll message "
                                "w***@example.com as soon as it's your turn."));
        QVERIFY(!s.primary()->isEnabled());
        QCOMPARE(s.primary()->text(), QStringLiteral("Joined!"));
        QVERIFY(!s.part<QToolButton>("back")->isVisible());
        QVERIFY(s.flow()->confetti());
        // The confetti lies over the page, so it must let mouse events through or the link beneath
        // it could not be clicked by a user.
        QVERIFY(s.flow()->confetti()->testAttribute(Qt::WA_TransparentForMouseEvents));
        const auto waitlist = lastBody(server, "/api/auth/waitlist");
        // The waitlist request repeats the date of birth from the profile: 1 May 2001 is sent as
        // 2001-05-01.
        QCOMPARE(waitlist.at("dob").as_string(), "2001-05-01");
        QTest::mouseClick(s.part<TextButton>("differentAccount"), Qt::LeftButton);
        WAIT_STEP(s, SignInStep::Identify);
        QVERIFY(!s.flow()->confetti());
    }

    // Goes to the waitlist page first and returns to the profile through the invite link. That
    // tests that the form survives the detour and that a valid code then leads straight to the
    // frame.
    void waitlistWithInviteCode()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(QStringLiteral("waitlist.two@example.com"));
        WAIT_STEP(s, SignInStep::Code);
        s.typeCode(server.demoCode);
        WAIT_STEP(s, SignInStep::Profile);
        s.fillProfile(QStringLiteral("Mina"), QStringLiteral("12"), QStringLiteral("March"), QStringLiteral("1999"));
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        WAIT_STEP(s, SignInStep::Waitlist);
        QTest::mouseClick(s.part<TextButton>("haveInvite"), Qt::LeftButton);
        WAIT_STEP(s, SignInStep::Profile);
        QCOMPARE(s.part<FieldEdit>("firstName")->text(), QStringLiteral("Mina"));  // nothing typed is lost
        auto* invite = s.part<FieldEdit>("invite");
        QCOMPARE(invite->hint(), QStringLiteral("Have an invite code? Skip the waitlist"));
        QTest::keyClicks(invite, QStringLiteral("orivel-dev"));
        // The check is started by typing, after a short delay that initTestCase() cuts to 10 ms,
        // so the result has to be waited for.
        QTRY_VERIFY(s.flow()->inviteValid());
        QCOMPARE(s.text("inviteMessage"), QStringLiteral("Invite code accepted"));
        // The same label also carries refusals, so its colour is checked along with its words.
        QCOMPARE(s.part<QLabel>("inviteMessage")->palette().color(QPalette::WindowText), tokens().success);
        QVERIFY(invite->findChild<QAction*>(QStringLiteral("inviteStatus"))->isVisible());
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
        // Two sign-up requests are in the log by now, one without a code and one with it;
        // lastBody() returns the second. The code goes out in the case it was typed.
        QCOMPARE(lastBody(server, "/api/auth/signup").at("invite_code").as_string(), "orivel-dev");
    }

    // The sign-in methods are set before the window exists because the page asks for them when it
    // starts.
    void phonePath()
    {
        server.request("POST", QStringLiteral("/__dev/auth-methods"), boost::json::object{{"whatsapp", true}});
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        // The hint changes only when the reply about the methods has arrived, so it is polled, not
        // read once.
        QTRY_COMPARE(s.part<FieldEdit>("identifier")->hint(), QStringLiteral("Mobile number or email address"));
        QVERIFY(s.part<QLabel>("whatsappNote")->isVisibleTo(s.flow()));
        s.enterIdentifier(QStringLiteral("+91 98765 43210"));
        WAIT_STEP(s, SignInStep::Code);
        // The spaces used for grouping are dropped, leaving the plus sign and the digits.
        QCOMPARE(s.flow()->identifier(), QStringLiteral("+919876543210"));
        QVERIFY(s.text("subtitle").contains(QStringLiteral("we sent on WhatsApp to ")));
        s.typeCode(server.demoCode);
        WAIT_STEP(s, SignInStep::Profile);
        s.fillProfile(QStringLiteral("Dev"), QStringLiteral("3"), QStringLiteral("April"), QStringLiteral("1980"));
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
    }

    // A failed request for the sign-in methods must not block the page: it falls back to email
    // only, with no message about phones.
    void emailOnlyWhenThereIsNoPhoneSignIn()
    {
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/auth/methods"), 500);
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        // Wait until the request has reached the server, so the fallback is checked after the
        // question was asked and not before.
        QTRY_COMPARE(countRequests(server, "GET", "/api/auth/methods"), 1);
        QCOMPARE(s.part<FieldEdit>("identifier")->hint(), QStringLiteral("Email address"));
        QVERIFY(!s.part<QLabel>("whatsappNote")->isVisibleTo(s.flow()));
        // A number is refused by the back end and the typed text stays.
        s.enterIdentifier(QStringLiteral("98765 43210"));
        QTRY_COMPARE(s.text("error"),
                     QStringLiteral("Sign-in with a mobile number isn't available yet. Use your email address."));
        QCOMPARE(s.part<FieldEdit>("identifier")->text(), QStringLiteral("98765 43210"));
    }

    // Bad input: the back end's message (or the flow's own), the step stays, nothing typed is lost.
    void badInput_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        // This text is compared in full with the error label. The HTML row also uses it as the
        // body of the server's reply.
        QTest::addColumn<QString>("error");
        QTest::newRow("unusable identifier") << "identifier" << "Enter a valid email address";
        QTest::newRow("wrong password") << "password" << "Wrong email or password";
        QTest::newRow("unknown account, wrong code") << "unknown" << "Invalid code";
        QTest::newRow("wrong code") << "code" << "Invalid code";
        QTest::newRow("expired code") << "expired" << "That code has expired. Ask for a new one.";
        QTest::newRow("reply without tokens") << "tokenless"
                                              << "Something went wrong. Check your connection and try again.";
        QTest::newRow("no connection") << "offline" << "Something went wrong. Check your connection and try again.";
        QTest::newRow("invalid invite code") << "invite" << "That invite code is not valid";
        QTest::newRow("raw HTML detail") << "html" << "<html><body><h1>502 Bad Gateway</h1></body></html>";
        // clang-format on
    }
    // Each branch makes one kind of mistake and sets three things: the step that must remain, the
    // input that must survive, and a function that reads that input back. The shared checks after
    // the branches then apply to all nine rows.
    void badInput()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        // Code is the default because six of the nine rows fail at that step; the identifier,
        // password and invite rows override it.
        SignInStep expected = SignInStep::Code;
        QString kept;
        // The lambdas capture s and the other locals by reference, which is fine only because they
        // are called before this function ends.
        std::function<QString()> now;
        if (kind == QLatin1String("identifier")) {
            s.enterIdentifier(QStringLiteral("not-an-address"));
            expected = SignInStep::Identify;
            kept = QStringLiteral("not-an-address");
            now = [&] { return s.part<FieldEdit>("identifier")->text(); };
        } else if (kind == QLatin1String("password")) {
            s.enterIdentifier(QStringLiteral("password@orivel.dev"));
            WAIT_STEP(s, SignInStep::Password);
            // The surrounding spaces belong to the password and must still be in the field
            // afterwards, unlike those around an identifier, which are trimmed for the request.
            s.enterPassword(QStringLiteral(" nope "));
            expected = SignInStep::Password;
            kept = QStringLiteral(" nope ");
            now = [&] { return s.part<FieldEdit>("password")->text(); };
        } else if (kind == QLatin1String("invite")) {
            s.enterIdentifier(QStringLiteral("fresh@example.com"));
            WAIT_STEP(s, SignInStep::Code);
            s.typeCode(server.demoCode);
            WAIT_STEP(s, SignInStep::Profile);
            s.fillProfile(QStringLiteral("Ira"), QStringLiteral("5"), QStringLiteral("June"), QStringLiteral("1995"));
            // Accented letters and text that looks like markup have to come back from the field
            // exactly as entered. The text goes in as one piece, not key by key.
            s.part<FieldEdit>("invite")->insert(QStringLiteral("\u00e9\u00e9 <b>x</b>"));
            QTest::mouseClick(s.primary(), Qt::LeftButton);
            expected = SignInStep::Profile;
            kept = QStringLiteral("\u00e9\u00e9 <b>x</b>");
            now = [&] { return s.part<FieldEdit>("invite")->text(); };
        } else {
            // The unknown address still reaches the Code step, so the page does not reveal at this
            // point whether an account exists.
            s.enterIdentifier(kind == QLatin1String("unknown") ? QStringLiteral("nobody@example.com")
                                                               : server.demoIdentifier);
            WAIT_STEP(s, SignInStep::Code);
            QString code = server.demoCode;
            // Picks a code sure to differ from the right one: 000000 normally, or 111111 if the
            // server's own code happens to be 000000.
            if (kind == QLatin1String("unknown") || kind == QLatin1String("code"))
                code = server.demoCode == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
            // Must come after the Code step is reached, when a code has been issued. The right
            // digits are then typed, so age is the only reason to refuse them.
            if (kind == QLatin1String("expired"))
                server.request("POST", QStringLiteral("/__dev/expire-codes"));
            // A reply with status 200 and an empty object: success by status, yet with nothing to
            // sign in with. The flow must treat it as a failure.
            if (kind == QLatin1String("tokenless"))
                server.failNext(QStringLiteral("POST"), QStringLiteral("/api/auth/verify"), 200, QStringLiteral("{}"));
            if (kind == QLatin1String("html"))
                server.failNext(QStringLiteral("POST"), QStringLiteral("/api/auth/verify"), 502, error);
            // Redirected only now, so that the identifier request has succeeded and the connection
            // fails on the code alone.
            if (kind == QLatin1String("offline"))
                s.state->api().baseUrl = QStringLiteral("http://127.0.0.1:1");
            s.typeCode(code);
            kept = code;
            now = [&] { return s.flow()->codeController()->text(); };
        }
        // The text is polled because the reply arrives later. The step and the busy flag are read
        // only after the message is there.
        QTRY_COMPARE_WITH_TIMEOUT(s.text("error"), error, 10'000);
        QVERIFY(s.part<QLabel>("error")->isVisibleTo(s.flow()));
        // Server text is shown as plain text, so the HTML row displays its tags literally instead
        // of being rendered.
        QCOMPARE(s.part<QLabel>("error")->textFormat(), Qt::PlainText);
        QCOMPARE(int(s.flow()->step()), int(expected));
        QVERIFY(!s.flow()->busy());
        QCOMPARE(now(), kept);
        QVERIFY(!s.app.showsFrame());
        QVERIFY(!s.state->signedIn());
        // Typing leaves the message where it is; the next request takes it away as it starts.
        QWidget* field = nullptr;
        // The rows that fail in the password field or on a wrong code go on to the typing check.
        // The others leave field null and skip it.
        if (kind == QLatin1String("password"))
            field = s.part<FieldEdit>("password");
        else if (kind == QLatin1String("code") || kind == QLatin1String("unknown"))
            field = s.part<CodeBoxes>("codeBoxes");
        if (field) {
            // This changes the input, so it has to come after the comparison with kept above.
            QTest::keyClick(field, Qt::Key_Backspace);
            QCoreApplication::processEvents();
            QVERIFY(s.part<QLabel>("error")->isVisibleTo(s.flow()));
            QCOMPARE(s.text("error"), error);
            QCOMPARE(int(s.flow()->step()), int(expected));
        }
        // The Backspace above left " nope", which is still wrong. The 300 ms delay keeps the
        // request open long enough to see the busy flag set and the old message hidden right after
        // Return.
        if (kind == QLatin1String("password")) {
            server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), 300);
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(s.flow()->busy());
            QVERIFY(!s.part<QLabel>("error")->isVisibleTo(s.flow()));
            QTRY_VERIFY_WITH_TIMEOUT(!s.flow()->busy(), 10'000);
        }
    }

    // While a request is in flight every further submit is ignored: the code goes out once.
    void doubleSubmitIsIgnored()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(server.demoIdentifier);
        WAIT_STEP(s, SignInStep::Code);
        // Empties the log so that the count at the end covers only what follows.
        server.clearLog();
        // Holds the reply for 400 ms so that the extra submits below happen while the first is
        // still open.
        server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/auth/verify"), 400);
        s.typeCode(server.demoCode);
        QVERIFY(s.flow()->busy());
        QCOMPARE(s.primary()->text(), QStringLiteral("Checking\u2026"));
        QVERIFY(!s.primary()->isEnabled());
        QVERIFY(!s.part<QToolButton>("back")->isEnabled());
        // The sixth digit again, Enter in the boxes and a click on the (disabled) button.
        auto* boxes = s.part<CodeBoxes>("codeBoxes");
        // Removing and retyping the last digit fills the boxes a second time, the event that
        // normally submits.
        QTest::keyClick(boxes, Qt::Key_Backspace);
        QTest::keyClicks(boxes, server.demoCode.right(1));
        QTest::keyClick(boxes, Qt::Key_Return);
        QTest::mouseClick(s.primary(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.app.showsFrame(), 10'000);
        // Four ways of submitting were used: the first full code, the retyped digit, Return and
        // the click. Only the first may reach the server.
        QCOMPARE(countRequests(server, "POST", "/api/auth/verify"), 1);
    }

    // Follows the resend link from hidden to usable, through one resend and then Back. It starts
    // from a password account, so the page must keep its log-in wording throughout.
    void resendCountdown()
    {
        // Thirty counts at 5 ms pass in about 150 ms instead of half a minute. init() restores the
        // normal tick for the next test.
        Timings::current().codeResendTickMs = 5;
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(QStringLiteral("password@orivel.dev"));
        WAIT_STEP(s, SignInStep::Password);
        // This link itself requests a code, the first of the two requests counted further down.
        QTest::mouseClick(s.part<TextButton>("forgotPassword"), Qt::LeftButton);
        WAIT_STEP(s, SignInStep::Code);
        QVERIFY(s.text("subtitle").startsWith(QStringLiteral("To log in, enter the 6-digit code")));
        QCOMPARE(s.text("notice"), QStringLiteral("We sent a new code."));
        QVERIFY(s.part<QLabel>("notice")->isVisibleTo(s.flow()));
        auto* link = s.part<TextButton>("resend");
        // The link and the counter take turns: while the seconds run the link is hidden, and it
        // appears when they reach zero.
        QVERIFY(!link->isVisibleTo(s.flow()));
        QVERIFY(s.text("resendCount").startsWith(QStringLiteral("Resend in ")));
        QTRY_VERIFY(link->isVisibleTo(s.flow()));
        QCOMPARE(s.flow()->resendIn(), 0);
        // This time the code goes by another channel, to another address: the subtitle says so.
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/auth/code"), 200,
                        QStringLiteral(R"({"masked":"+91 ••••• 43210","channel":"whatsapp"})"));
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE(countRequests(server, "POST", "/api/auth/code"), 2);
        QTRY_VERIFY(!s.flow()->busy());
        QVERIFY(s.flow()->codeForLogin());  // the resend keeps the wording
        QCOMPARE(s.text("subtitle"),
                 QStringLiteral("To log in, enter the 6-digit code we sent on WhatsApp to +91 ••••• 43210."));
        // A successful resend starts the countdown again, so the link cannot be used repeatedly
        // without a wait.
        QVERIFY(s.flow()->resendIn() > 0);

        // Back: the countdown stops, code and password are cleared, the identifier stays.
        s.typeCode(QStringLiteral("12"));
        // Two digits are in the boxes at this point, so the empty controller checked below shows
        // that Back really cleared them.
        QTest::mouseClick(s.part<QToolButton>("back"), Qt::LeftButton);
        WAIT_STEP(s, SignInStep::Identify);
        QVERIFY(!s.flow()->resendCounting());
        QCOMPARE(s.flow()->codeController()->text(), QString());
        QCOMPARE(s.part<FieldEdit>("identifier")->text(), QStringLiteral("password@orivel.dev"));
    }

    // The tick is a full second here, so the label can be read before the first count takes it to
    // 29.
    void resendCountStartsAtThirty()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(server.demoIdentifier);
        WAIT_STEP(s, SignInStep::Code);
        QCOMPARE(s.text("resendCount"), QStringLiteral("Resend in 30s"));
        QVERIFY(s.part<QLabel>("resendCount")->isVisibleTo(s.flow()));
    }

    // A code handed over at launch is trimmed and put in capitals before it reaches the field, and
    // the check starts without typing. Compare waitlistWithInviteCode(), where a typed code keeps
    // its case.
    void launchInviteCodeIsCheckedAfterStart()
    {
        SignIn s(server, QStringLiteral(" orivel-dev "));
        QTRY_VERIFY(s.flow());
        QCOMPARE(s.flow()->inviteController()->text(), QStringLiteral("ORIVEL-DEV"));
        QTRY_VERIFY(s.flow()->inviteValid());
        QCOMPARE(lastBody(server, "/api/auth/invite-code").at("code").as_string(), "ORIVEL-DEV");
    }

    // Makes two checks overlap so that the older answer arrives last, and shows that it cannot
    // overwrite the newer result.
    void staleInviteReplyIsDropped()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        auto* invite = s.flow()->inviteController();
        // Connected before any text is set, so both answers are caught, in order of arrival.
        QSignalSpy answered(s.flow(), &AuthFlow::inviteChecked);
        // Held longer than the second check takes from start to answer, even on a busy machine or
        // in the slow build: the replies must cross.
        server.delayNext(QStringLiteral("POST"), QStringLiteral("/api/auth/invite-code"), 1'000 * kSlowBuildFactor);
        invite->setText(QStringLiteral("ORIVEL-DEV"));
        // The first request must be at the server before the text changes. Changed earlier, the
        // text could be replaced during the delay before a check, and only one request would go
        // out.
        QTRY_COMPARE(countRequests(server, "POST", "/api/auth/invite-code"), 1);  // held by the back end
        invite->setText(QStringLiteral("NOT-IT"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 10'000 * kSlowBuildFactor);
        // The answers are expected in reverse: the second text was not held up, so it is reported
        // first.
        QCOMPARE(answered.at(0).at(0).toString(), QStringLiteral("NOT-IT"));
        QCOMPARE(answered.at(1).at(0).toString(), QStringLiteral("ORIVEL-DEV"));
        QCOMPARE(answered.at(1).at(1).toBool(), false);  // the late "valid" for the older text is dropped
        QVERIFY(!s.flow()->inviteValid());
        QCOMPARE(s.flow()->inviteMessage().value_or(QString()), QStringLiteral("That invite code is not valid"));
        // Clearing removes the message at once, without a request.
        invite->setText(QStringLiteral("  "));
        // Read directly, with no waiting, because the removal must not depend on a reply. The
        // request count stays at two for the same reason.
        QVERIFY(!s.flow()->inviteMessage());
        QCOMPARE(countRequests(server, "POST", "/api/auth/invite-code"), 2);
    }

    // Day, month and year open as lists whose entries can be read, in the application's style.
    void dateOfBirthListsShowTheirEntries()
    {
        // Declared before the theme and the window, so it is destroyed after both of them.
        TestLook::Restore look;
        ThemeManager theme;
        // Set before the theme is applied, so that the lists are not examined halfway through a
        // colour change.
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(QStringLiteral("lists@example.com"));
        WAIT_STEP(s, SignInStep::Code);
        s.typeCode(server.demoCode);
        WAIT_STEP(s, SignInStep::Profile);
        for (const char* part : {"day", "month", "year"}) {
            const QString problem = PopupChecks::comboListProblem(s.part<FieldCombo>(part));
            QVERIFY2(problem.isEmpty(), qPrintable(QString::fromLatin1(part) + QStringLiteral(": ") + problem));
        }
    }

    // Checks how many days and years are offered, and what happens to a chosen day that the new
    // month does not have.
    void dateOfBirthFollowsTheMonth()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        s.enterIdentifier(QStringLiteral("dates@example.com"));
        WAIT_STEP(s, SignInStep::Code);
        s.typeCode(server.demoCode);
        WAIT_STEP(s, SignInStep::Profile);
        auto* day = s.part<FieldCombo>("day");
        auto* year = s.part<FieldCombo>("year");
        // With no month or year chosen, all 31 days are offered.
        QCOMPARE(day->count(), 31);
        const int thisYear = QDate::currentDate().year();
        // Ages 13 to 100 inclusive make 100 - 13 + 1 = 88 years. The youngest comes first, so
        // index 87 is the oldest.
        QCOMPARE(year->count(), 88);
        QCOMPARE(year->itemText(0), QString::number(thisYear - 13));
        QCOMPARE(year->itemText(87), QString::number(thisYear - 100));
        QTest::keyClicks(s.part<FieldEdit>("firstName"), QStringLiteral("Lee"));
        SignIn::choose(day, QStringLiteral("31"));
        SignIn::choose(year, QStringLiteral("2001"));
        SignIn::choose(s.part<FieldCombo>("month"), QStringLiteral("February"));
        QCOMPARE(day->count(), 28);
        // The 31st is dropped, not moved to the 28th, so the user has to choose again and the
        // button stays disabled until then.
        QCOMPARE(day->currentIndex(), -1);
        QVERIFY(!s.primary()->isEnabled());
        SignIn::choose(day, QStringLiteral("28"));
        QVERIFY(s.primary()->isEnabled());
        // Without a year February has 29 days, so that a leap-day birthday can be chosen before
        // the year. Without a month the length is 31, whatever the year.
        QCOMPARE(AuthFlow::monthLength(2, std::nullopt), 29);
        QCOMPARE(AuthFlow::monthLength(std::nullopt, 2001), 31);
        // For 2026 the list runs from 2026 - 13 = 2013 down to 2026 - 100 = 1926.
        QCOMPARE(AuthFlow::birthYears(2026).first(), 2013);
        QCOMPARE(AuthFlow::birthYears(2026).last(), 1926);
    }

    // The legal text's links are Tab stops of their own, named by their words; Enter opens each
    // through the state's opener.
    void linksGoThroughTheStateOpener()
    {
        SignIn s(server);
        QTRY_VERIFY(s.flow());
        auto* terms = s.part<TextBlock>("terms");
        QVERIFY(terms);
        QVERIFY(terms->plainText().contains(QStringLiteral("By continuing, you agree to our")));
        // Names are gathered from the children that accept Tab focus, in child order. The
        // comparison below therefore catches a missing link, an extra one and a changed order.
        QStringList named;
        for (QWidget* stop : terms->findChildren<QWidget*>())
            if (stop->focusPolicy() & Qt::TabFocus) {
                named << stop->accessibleName();
                stop->setFocus(Qt::TabFocusReason);
                QTest::keyClick(stop, Qt::Key_Return);
            }
        QCOMPARE(named, (QStringList{QStringLiteral("Terms"), QStringLiteral("Privacy Policy")}));
        // The fixture's opener records the addresses, so the test can compare them exactly.
        QCOMPARE(s.links->opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://orivel.ai/terms")), QUrl(QStringLiteral("https://orivel.ai/privacy"))}));
    }

    // Writes pictures of the main steps in three looks. It checks little beyond reaching each step
    // and saving the file.
    void screenshots()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        const QString dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
        for (const int look : {0, 1, 2}) {  // light, dark, high contrast (light)
            const bool dark = look == 1;
            const QString suffix = look == 2 ? QStringLiteral("-contrast.png")
                                   : dark    ? QStringLiteral("-dark.png")
                                             : QStringLiteral("-light.png");
            // Call this only while a window exists, because the theme manager is reached through
            // instance(). The look is chosen again for each picture, since a new window starts
            // light. A failed write leaves the lambda, not the test.
            auto shoot = [&](SignIn& s, const QString& name) {
                ThemeManager::instance()->setTransitionMs(0);
                ThemeManager::instance()->select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"),
                                                 look == 2);
                // Lets the change of theme reach the widgets before the picture is taken.
                QCoreApplication::processEvents();
                QVERIFY(Screenshots::write(s.app, dir + QStringLiteral("/signin-") + name + suffix));
            };
            // init() ran once for the whole test, so each of the three looks resets the server for
            // itself. The phone method has to be switched on after that.
            server.reset();
            server.request("POST", QStringLiteral("/__dev/auth-methods"), boost::json::object{{"whatsapp", true}});
            {
                SignIn s(server);
                QTRY_VERIFY(s.flow());
                // Without this wait the picture could show the email-only page that is up before
                // the methods reply.
                QTRY_VERIFY(s.flow()->phoneEnabled());
                shoot(s, QStringLiteral("identify"));
                s.enterIdentifier(QStringLiteral("password@orivel.dev"));
                WAIT_STEP(s, SignInStep::Password);
                QTest::keyClicks(s.part<FieldEdit>("password"), QStringLiteral("wrong"));
                QTest::keyClick(s.part<FieldEdit>("password"), Qt::Key_Return);
                // The password scene is meant to include the error message, so it waits for the
                // refusal.
                QTRY_VERIFY(s.flow()->errorText());
                shoot(s, QStringLiteral("password"));
                QTest::mouseClick(s.part<TextButton>("forgotPassword"), Qt::LeftButton);
                WAIT_STEP(s, SignInStep::Code);
                // Four digits leave the boxes partly filled and submit nothing, so the page holds
                // still.
                s.typeCode(QStringLiteral("4821"));
                shoot(s, QStringLiteral("code"));
            }
            {
                SignIn s(server);
                QTRY_VERIFY(s.flow());
                s.enterIdentifier(server.mfaIdentifier);
                WAIT_STEP(s, SignInStep::Password);
                s.enterPassword(server.mfaPassword);
                WAIT_STEP(s, SignInStep::Mfa);
                shoot(s, QStringLiteral("mfa"));
            }
            for (const QString& who :
                 {QStringLiteral("waitlist"), QStringLiteral("invite"), QStringLiteral("closed")}) {
                SignIn s(server);
                QTRY_VERIFY(s.flow());
                // The word before the dot selects the server's answer, as in signupGates().
                s.enterIdentifier(who + QStringLiteral(".shot@example.com"));
                WAIT_STEP(s, SignInStep::Code);
                s.typeCode(server.demoCode);
                WAIT_STEP(s, SignInStep::Profile);
                s.fillProfile(QStringLiteral("Ravi"), QStringLiteral("14"), QStringLiteral("August"),
                              QStringLiteral("1994"));
                if (who == QLatin1String("waitlist")) {
                    QTest::keyClicks(s.part<FieldEdit>("invite"), QStringLiteral("FRIEND-42"));
                    // Waits for the result of the check, so that the message under the field is in
                    // the picture.
                    QTRY_VERIFY(s.flow()->inviteMessage());
                    shoot(s, QStringLiteral("profile"));
                    // The code served only the picture. It is removed so that the form is sent
                    // without one and leads to the waitlist.
                    s.part<FieldEdit>("invite")->clear();
                }
                QTest::mouseClick(s.primary(), Qt::LeftButton);
                // One condition serves both outcomes, Waitlist and Closed: the request is finished
                // and the profile page has been left.
                QTRY_VERIFY(!s.flow()->busy() && s.flow()->step() != SignInStep::Profile);
                if (who == QLatin1String("waitlist")) {
                    shoot(s, QStringLiteral("waitlist"));
                    // This local hides the member of the same name, which holds the full set of
                    // timings for cleanupTestCase().
                    const int saved = Timings::current().confettiMs;
                    // Raised before the click that leads to the confetti. At the usual 50 ms the
                    // fall would be over too soon to be photographed. The short value returns once
                    // the page is up.
                    Timings::current().confettiMs = 3'200;
                    QTest::mouseClick(s.primary(), Qt::LeftButton);
                    WAIT_STEP(s, SignInStep::Joined);
                    Timings::current().confettiMs = saved;
                    // The picture shows the confetti mid-fall.
                    QTRY_VERIFY(s.flow()->confetti() && s.flow()->confetti()->progress() >= 0.25);
                    shoot(s, QStringLiteral("joined"));
                } else {
                    shoot(s, QStringLiteral("closed-") + who);
                }
            }
        }
        // The theme manager went with the last window; the next one starts light again.
    }

private:
    // Shared by all the tests and longer-lived than their windows, which are locals. That is why
    // leftovers have to be cleared by init().
    DevServer server;
    Timings saved;
};

// The generated file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
LUMAQ_TEST(SignInFlowTest)
#include "tst_signin_flow.moc"
