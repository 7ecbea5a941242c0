// The sign-in flow's state and operations; its views are in auth_steps.cpp.
#include "screens/signin/auth_flow.h"

#include "api/async.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "screens/signin/code_boxes.h"
#include "screens/signin/confetti.h"
#include "screens/signin/signin_controls.h"
#include "screens/signin/text_controller.h"
#include "state/app_state.h"

#include <QDate>
#include <QPointer>

namespace {
// Shown by run() when an action throws something other than an ApiException, which carries no
// server detail to display.
const QString kGenericFailure = QStringLiteral("Something went wrong. Check your connection and try again.");
// An error reply's detail may be a whole HTML page; the error line shows its start only.
constexpr qsizetype kMaxErrorLength = 300;

boost::json::string js(const QString& text)
{
    return JsonRead::toJsonString(text);
}
}  // namespace

AuthFlow::AuthFlow(AppState& state, const QString& productName, const QString& inviteCode, QWidget* parent)
    : QWidget(parent), m_state(state), m_productName(productName), m_id(new TextController(this)),
      m_password(new TextController(this)), m_code(new TextController(this)), m_firstName(new TextController(this)),
      m_lastName(new TextController(this)), m_invite(new TextController(this))
{
    // The text is set before the signal is connected, so a prefilled code starts no check here;
    // the constructor asks for that check itself once the page is built. The controllers belong to
    // the flow and not to a step's view, so typed text outlives a change of step.
    m_invite->setText(inviteCode.trimmed().toUpper());
    // At least 1 ms: an interval of 0 would make the timer fire on each pass of the event loop.
    m_resendTimer.setInterval(std::max(1, Timings::current().codeResendTickMs));
    connect(&m_resendTimer, &QTimer::timeout, this, &AuthFlow::resendTick);
    m_inviteTimer.setSingleShot(true);
    connect(m_invite, &TextController::changed, this, &AuthFlow::checkInvite);
    connect(m_firstName, &TextController::changed, this, &AuthFlow::refresh);
    connect(m_code, &TextController::changed, this, &AuthFlow::refresh);
    // The error line stays while the person types: it goes when the next request starts (run())
    // and on every change of step (go()).

    // The one thing of the state the page follows: whether the stored session could be read,
    // which the credential store may decide long after the page is shown.
    connect(&m_state, &AppState::sessionChanged, this, &AuthFlow::refresh);
    rebuild();
    detach(probe(), "asking which sign-in methods are offered");
    if (!m_invite->text().isEmpty())
        checkInvite();
}

AuthFlow::~AuthFlow() = default;

// ---- steps

void AuthFlow::go(SignInStep step)
{
    // Only a real change of step rebuilds the view and emits stepChanged(). Going to the step
    // already shown, as a resent code does, just refreshes it.
    const bool changed = step != m_step;
    m_step = step;
    m_errorText.reset();
    if (changed) {
        rebuild();
        emit stepChanged(step);
    } else {
        refresh();
    }
}

void AuthFlow::submit(Action action)
{
    if (m_busy)
        return;  // one request at a time: a code is never spent twice
    detach(run(action), "a sign-in request");
}

// Runs one action with the busy flag held around it. An action reports failure by throwing, and
// the exception ends here, so the actions themselves need no error handling.
QCoro::Task<> AuthFlow::run(Action action)
{
    if (m_busy)
        co_return;
    // The page can be destroyed while the request is out, for instance when signing in succeeds.
    // The failure is therefore kept in a local, and no member is touched until the guard has been
    // tested.
    QPointer<AuthFlow> self(this);
    m_busy = true;
    m_errorText.reset();
    refresh();
    std::optional<QString> failure;
    try {
        co_await (this->*action)();
    } catch (const ApiException& e) {
        failure = e.detail().left(kMaxErrorLength);
    } catch (...) {
        failure = kGenericFailure;
    }
    if (!self)
        co_return;
    // The error is written only on failure, so a text the action set itself, as secondFactor()
    // does, survives. It also comes after the action's own go(), which would have cleared it.
    if (failure)
        m_errorText = failure;
    m_busy = false;
    refresh();
}

ConfettiOverlay* AuthFlow::confetti() const
{
    return m_confetti;
}

// Shared by the requests that need a JSON object back; an empty reply or another kind of value
// becomes an exception for the caller. No member is used after the await, so it needs no guard of
// its own, but callers must test theirs.
QCoro::Task<boost::json::object> AuthFlow::postAuth(QString path, boost::json::object body)
{
    const auto reply = co_await m_state.api().post(path, boost::json::value(std::move(body)));
    if (!reply || !reply->is_object())
        throw MalformedJson(path.toStdString(), "object");
    co_return reply->get_object();
}

// An identifier without "@", such as a phone number, yields nothing, so it is not passed on as the
// session's e-mail.
std::optional<QString> AuthFlow::emailForSession() const
{
    if (m_identifier.contains(QLatin1Char('@')))
        return m_identifier;
    return std::nullopt;
}

// ---- identify, password, code

QCoro::Task<> AuthFlow::continueWithIdentifier()
{
    QPointer<AuthFlow> self(this);
    boost::json::object request{{"identifier", js(m_id->text().trimmed())}};
    const auto reply = co_await postAuth(QStringLiteral("/api/auth/start"), std::move(request));
    if (!self)
        co_return;
    // Later requests send m_identifier, not the field's text, so they use the server's form of it
    // when the reply has one. The masked form falls back to that identifier.
    m_identifier = JsonRead::optAsText(reply, "identifier").value_or(m_id->text().trimmed());
    m_masked = JsonRead::optAsText(reply, "masked").value_or(m_identifier);
    // Any method other than "password" is taken to mean that a code has been sent.
    if (JsonRead::textEquals(reply, "method", "password")) {
        m_password->clear();
        go(SignInStep::Password);
        co_return;
    }
    codeSent(reply);
    m_codeForLogin = false;
    go(SignInStep::Code);
}

QCoro::Task<> AuthFlow::login()
{
    QPointer<AuthFlow> self(this);
    // The password goes exactly as typed: blanks may belong to it.
    boost::json::object request{{"identifier", js(m_identifier)}, {"password", js(m_password->text())}};
    auto reply = co_await postAuth(QStringLiteral("/api/auth/login"), std::move(request));
    if (!self)
        co_return;
    co_await signedIn(std::move(reply));
}

// Unlike the code sent from the identify step, this one marks m_codeForLogin. resendCode() passes
// the mark on unchanged, so a resend keeps the purpose of the first code.
QCoro::Task<> AuthFlow::sendCodeForLogin()
{
    return sendCode(true);
}

QCoro::Task<> AuthFlow::resendCode()
{
    return sendCode(m_codeForLogin);
}

QCoro::Task<> AuthFlow::sendCode(bool forLogin)
{
    QPointer<AuthFlow> self(this);
    boost::json::object request{{"identifier", js(m_identifier)}};
    const auto reply = co_await postAuth(QStringLiteral("/api/auth/code"), std::move(request));
    if (!self)
        co_return;
    codeSent(reply);
    m_codeForLogin = forLogin;
    m_notice = QStringLiteral("We sent a new code.");
    go(SignInStep::Code);
}

// Common to each way a code is sent. The field is emptied, because what was typed belongs to the
// previous code, and the wait before the next resend starts over.
void AuthFlow::codeSent(const boost::json::object& reply)
{
    m_masked = JsonRead::optAsText(reply, "masked").value_or(m_identifier);
    m_channel = JsonRead::optAsText(reply, "channel").value_or(QStringLiteral("email"));
    m_code->clear();
    startResendTimer();
}

void AuthFlow::startResendTimer()
{
    // Stopping first gives the new countdown a full first tick, even when an earlier one was still
    // running.
    m_resendTimer.stop();
    m_resendIn = kResendWaitSeconds;
    m_resendTimer.start();
    refresh();
}

void AuthFlow::resendTick()
{
    // The count steps down and stops at 0: from 2 it goes to 1, then to 0, where the timer ends.
    m_resendIn = std::max(0, m_resendIn - 1);
    if (m_resendIn <= 0)
        m_resendTimer.stop();
    refresh();
}

QCoro::Task<> AuthFlow::verify()
{
    QPointer<AuthFlow> self(this);
    boost::json::object request{{"identifier", js(m_identifier)}, {"code", js(m_code->text().trimmed())}};
    auto reply = co_await postAuth(QStringLiteral("/api/auth/verify"), std::move(request));
    if (!self)
        co_return;
    // A new person has no session yet: the token kept here is what signup() and joinWaitlist()
    // send to identify them. A missing gate counts as "open".
    if (JsonRead::flag(reply, "new")) {
        m_signupToken = JsonRead::optAsText(reply, "signup_token").value_or(QString());
        m_gate = JsonRead::optAsText(reply, "gate").value_or(QStringLiteral("open"));
        go(SignInStep::Profile);
        co_return;
    }
    co_await signedIn(std::move(reply));
}

// The common end of login(), verify() and signup(). When the reply is not adopted as a session, a
// second factor is asked for; that step reads the same m_code field, so the used code is cleared
// first.
QCoro::Task<> AuthFlow::signedIn(boost::json::object reply)
{
    QPointer<AuthFlow> self(this);
    // True once the session is held: the root has then put the frame in this page's place.
    const bool adopted = co_await m_state.adoptAuthResponse(std::move(reply), emailForSession());
    if (adopted || !self)
        co_return;
    m_code->clear();
    go(SignInStep::Mfa);
}

QCoro::Task<> AuthFlow::secondFactor()
{
    QPointer<AuthFlow> self(this);
    // On success nothing is left to do here, and the page may already be gone; the guard matters
    // only for writing the error.
    const bool accepted = co_await m_state.mfaLogin(m_code->text().trimmed());
    if (!accepted && self)
        m_errorText = QStringLiteral("That code isn't right.");
}

// ---- new accounts

QCoro::Task<> AuthFlow::signup()
{
    QPointer<AuthFlow> self(this);
    const std::optional<int> day = chosenDay();
    // An incomplete form ends quietly without a request. Past this line the date is valid, since
    // chosenDay() has checked the day against the chosen month and year.
    if (m_firstName->text().trimmed().isEmpty() || !day || !m_month || !m_year)
        co_return;
    boost::json::object body{
        {"signup_token", js(m_signupToken)},
        {"first_name", js(m_firstName->text().trimmed())},
        {"last_name", js(m_lastName->text().trimmed())},
        {"dob", js(QDate(*m_year, *m_month, *day).toString(QStringLiteral("yyyy-MM-dd")))},
    };
    const QString invite = m_invite->text().trimmed();
    if (!invite.isEmpty())
        body["invite_code"] = js(invite);
    auto reply = co_await postAuth(QStringLiteral("/api/auth/signup"), std::move(body));
    if (!self)
        co_return;
    // An account refused by the gate leads to the waitlist only when the gate says "waitlist";
    // another value, or none, leads to Closed.
    if (JsonRead::isFalse(reply, "created")) {
        const auto* gate = JsonRead::present(reply, "gate");
        m_gate = gate ? JsonRead::asText(*gate) : QString();
        go(m_gate == QLatin1String("waitlist") ? SignInStep::Waitlist : SignInStep::Closed);
        co_return;
    }
    co_await signedIn(std::move(reply));
}

QCoro::Task<> AuthFlow::joinWaitlist()
{
    QPointer<AuthFlow> self(this);
    boost::json::object body{
        {"signup_token", js(m_signupToken)},
        {"first_name", js(m_firstName->text().trimmed())},
        {"last_name", js(m_lastName->text().trimmed())},
    };
    // Unlike in signup(), the birth date is optional here and is left out unless all three parts
    // fit together.
    const std::optional<int> day = chosenDay();
    if (day && m_month && m_year)
        body["dob"] = js(QDate(*m_year, *m_month, *day).toString(QStringLiteral("yyyy-MM-dd")));
    co_await m_state.api().post(QStringLiteral("/api/auth/waitlist"), boost::json::value(std::move(body)));
    // "Have an invite code?" stays usable meanwhile: a person who went back to the profile
    // is not moved on.
    if (self && m_step == SignInStep::Waitlist)
        go(SignInStep::Joined);
}

// The typed identifier is kept, so it can be corrected instead of entered again.
void AuthFlow::restart()
{
    m_resendTimer.stop();
    m_password->clear();
    m_code->clear();
    go(SignInStep::Identify);
}

// ---- date of birth

int AuthFlow::monthLength(std::optional<int> month, std::optional<int> year)
{
    // Without a month all 31 days are on offer. Without a year the leap year 2000 stands in, so
    // February gives 29 and a leap-day birthday can be picked before its year.
    if (!month)
        return 31;
    return QDate(year.value_or(2000), *month, 1).daysInMonth();
}

QList<int> AuthFlow::birthYears(int currentYear)
{
    QList<int> years;
    // Newest first, ages 13 to 100 by year alone: for 2024 the list runs from 2011 down to 1924,
    // 88 entries.
    for (int y = currentYear - 13; y >= currentYear - 100; --y)
        years << y;
    return years;
}

// m_day itself is kept when it does not fit. A 31 chosen for May gives nothing once the month is
// April, and counts again if May comes back.
std::optional<int> AuthFlow::chosenDay() const
{
    if (m_day && *m_day <= monthLength(m_month, m_year))
        return m_day;
    return std::nullopt;
}

void AuthFlow::setBirthDate(std::optional<int> day, std::optional<int> month, std::optional<int> year)
{
    // All three are stored before anything is updated, because whether the day counts depends on
    // the month and year.
    m_day = day;
    m_month = month;
    m_year = year;
    refillDays();
    refresh();
}

// ---- invite codes and the methods probe

void AuthFlow::checkInvite()
{
    // Each edit restarts the delay, so only a pause in typing sends a request. The old connection
    // must go too: it holds the earlier text, and connections would pile up and check several
    // codes on one timeout. The new serial also outdates a request already sent, even when the
    // field is now blank.
    m_inviteTimer.stop();
    disconnect(&m_inviteTimer, &QTimer::timeout, this, nullptr);
    ++m_inviteSerial;
    const QString code = m_invite->text().trimmed();
    if (code.isEmpty()) {
        m_inviteMessage.reset();
        m_inviteValid = false;
        refresh();
        return;
    }
    m_inviteTimer.setInterval(std::max(0, Timings::current().inviteCheckDelayMs));
    connect(&m_inviteTimer, &QTimer::timeout, this,
            [this, code] { detach(sendInviteCheck(code), "checking an invite code"); });
    m_inviteTimer.start();
}

// Started outside run(), so it neither blocks the other requests nor writes to the error line. On
// failure inviteChecked() is not emitted.
QCoro::Task<> AuthFlow::sendInviteCheck(QString code)
{
    QPointer<AuthFlow> self(this);
    // The serial is noted when sending. If "AB" goes out and the field becomes "ABC" before the
    // reply, the serials differ: the reply changes nothing shown, and inviteChecked() reports "AB"
    // as not current.
    const quint64 serial = m_inviteSerial;
    boost::json::object reply;
    try {
        boost::json::object request{{"code", js(code)}};
        reply = co_await postAuth(QStringLiteral("/api/auth/invite-code"), std::move(request));
    } catch (...) {
        co_return;  // the last message and its validity stay
    }
    if (!self)
        co_return;
    // A reply for an older text is dropped.
    const bool current = serial == m_inviteSerial && m_invite->text().trimmed() == code;
    if (current) {
        m_inviteValid = JsonRead::flag(reply, "valid");
        const auto* message = JsonRead::present(reply, "message");
        m_inviteMessage = message ? JsonRead::asText(*message) : QString();
        refresh();
    }
    emit inviteChecked(code, current);
}

// The page is usable before this answers; the reply only switches the phone option and redraws.
QCoro::Task<> AuthFlow::probe()
{
    QPointer<AuthFlow> self(this);
    boost::json::object methods;
    try {
        methods = co_await m_state.api().authMethods();
    } catch (...) {
        co_return;  // e-mail only
    }
    if (!self)
        co_return;
    m_phoneEnabled = JsonRead::flag(methods, "whatsapp");
    refresh();
}
