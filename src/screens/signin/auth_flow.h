#pragma once
// The sign-in page's one flow: from an e-mail address or mobile number to a session. It covers
// the password, the one-time code (by e-mail or WhatsApp), the second factor, the completion of
// a new account, and the waitlist and closed gates of sign-up. It talks to /api/auth/ through
// the state's LumaqApi and hands every session reply to AppState, which then shows the frame.
//
// Every request the person starts runs through run(): while one is in flight the step's main
// buttons, the back arrow, the resend link and the date lists are disabled, and every further
// submit (Enter, the sixth digit, a click) is ignored, so a one-time code is never sent twice.
// Failures stay on the step: its error line shows them and nothing typed is lost.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class CodeBoxes;
class ConfettiOverlay;
class FieldCombo;
class FieldEdit;
class PillButton;
class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TextBlock;
class TextButton;
class TextController;

enum class SignInStep { Identify, Password, Code, Mfa, Profile, Waitlist, Joined, Closed };

class AuthFlow : public QWidget {
    Q_OBJECT
public:
    AuthFlow(AppState& state, const QString& productName, const QString& inviteCode = {}, QWidget* parent = nullptr);
    ~AuthFlow() override;

    // What the flow holds (tests and screenshots read it).
    SignInStep step() const { return m_step; }
    bool busy() const { return m_busy; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<QString> notice() const { return m_notice; }
    QString identifier() const { return m_identifier; }
    QString masked() const { return m_masked; }
    QString channel() const { return m_channel; }
    QString gate() const { return m_gate; }
    bool phoneEnabled() const { return m_phoneEnabled; }
    bool codeForLogin() const { return m_codeForLogin; }
    // Seconds from a code sent until another may be asked for.
    static constexpr int kResendWaitSeconds = 30;
    int resendIn() const { return m_resendIn; }
    bool resendCounting() const { return m_resendTimer.isActive(); }
    bool inviteValid() const { return m_inviteValid; }
    std::optional<QString> inviteMessage() const { return m_inviteMessage; }
    TextController* codeController() const { return m_code; }
    TextController* inviteController() const { return m_invite; }
    ConfettiOverlay* confetti() const;

    // The date of birth: a kept day that does not fit the chosen month counts as not chosen.
    void setBirthDate(std::optional<int> day, std::optional<int> month, std::optional<int> year);
    std::optional<int> chosenDay() const;
    // Days in the month: 31 without a month; the year 2000 stands in until a year is chosen.
    static int monthLength(std::optional<int> month, std::optional<int> year);
    // The years offered: 13 to 100 years back from the current year, newest first.
    static QList<int> birthYears(int currentYear);

    // Test seam: puts the flow on a step as its transitions would (no request).
    void showStepForTests(SignInStep step) { go(step); }

signals:
    void stepChanged(SignInStep step);
    // An invite-code check was answered; `current` is false when the field had changed meanwhile
    // and the answer was dropped.
    void inviteChecked(const QString& code, bool current);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    using Action = QCoro::Task<> (AuthFlow::*)();

    // ---- the flow's operations
    void go(SignInStep step);
    // Starts a request the person asked for, unless one is already in flight.
    void submit(Action action);
    QCoro::Task<> run(Action action);
    QCoro::Task<> continueWithIdentifier();
    QCoro::Task<> login();
    QCoro::Task<> sendCodeForLogin();
    QCoro::Task<> resendCode();
    QCoro::Task<> sendCode(bool forLogin);
    void codeSent(const boost::json::object& reply);
    void startResendTimer();
    void resendTick();
    QCoro::Task<> verify();
    QCoro::Task<> signedIn(boost::json::object reply);
    QCoro::Task<> secondFactor();
    QCoro::Task<> signup();
    QCoro::Task<> joinWaitlist();
    void restart();
    void checkInvite();
    QCoro::Task<> sendInviteCheck(QString code);
    QCoro::Task<> probe();
    QCoro::Task<boost::json::object> postAuth(QString path, boost::json::object body);
    std::optional<QString> emailForSession() const;

    // ---- the views (auth_steps.cpp)
    void rebuild();
    void refresh();
    QString codeSubtitle() const;
    void applyTheme();
    QWidget* identifyStep();
    QWidget* passwordStep();
    QWidget* codeStep();
    QWidget* mfaStep();
    QWidget* profileStep();
    QWidget* waitlistStep();
    QWidget* closedStep();
    QWidget* head(QVBoxLayout* column, const QString& title, const QString& subtitle);
    QLabel* errorLine(QVBoxLayout* column);
    PillButton* primary(QVBoxLayout* column, const QString& text, const QString& busyLabel,
                        std::function<void()> onClick);
    TextBlock* terms(QVBoxLayout* column, const QString& prefix);
    void refillDays();
    void showWhyDob();
    void fadeFrom(const QPixmap& previous);

    AppState& m_state;
    QString m_productName;

    // ---- state
    SignInStep m_step = SignInStep::Identify;
    bool m_busy = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_notice;
    QString m_identifier;
    QString m_masked;
    QString m_channel = QStringLiteral("email");
    QString m_gate = QStringLiteral("open");
    QString m_signupToken;
    bool m_phoneEnabled = false;
    bool m_showPassword = false;
    bool m_codeForLogin = false;
    int m_resendIn = 0;
    QTimer m_resendTimer;
    bool m_inviteValid = false;
    std::optional<QString> m_inviteMessage;
    QTimer m_inviteTimer;
    quint64 m_inviteSerial = 0;
    std::optional<int> m_day, m_month, m_year;
    TextController* m_id;
    TextController* m_password;
    TextController* m_code;
    TextController* m_firstName;
    TextController* m_lastName;
    TextController* m_invite;

    // ---- the page
    QScrollArea* m_scroll = nullptr;
    QWidget* m_stage = nullptr;   // what the scroll area shows: the step's holder, one at a time
    QWidget* m_column = nullptr;  // the step's view
    QToolButton* m_back = nullptr;
    QPointer<ConfettiOverlay> m_confetti;
    // Parts of the shown step that change without a new view; null when the step has none.
    struct Parts {
        QPointer<QWidget> start;  // where the keyboard starts on the step
        QPointer<QLabel> error;
        QPointer<PillButton> primary;
        QString primaryText, busyText;
        std::function<bool()> primaryAllowed;
        QList<QPointer<QWidget>> lockedWhileBusy;
        QPointer<QLabel> notice;
        // A subtitle that follows the flow's state (the code step names where the code went).
        QPointer<QLabel> subtitle;
        std::function<QString()> subtitleText;
        QPointer<QLabel> resendCount;
        QPointer<TextButton> resendLink;
        QPointer<FieldEdit> identifier;
        QPointer<QLabel> whatsappNote;
        QPointer<QLabel> storeNote;  // why the saved sign-in was not restored, or is not removed yet
        QPointer<FieldEdit> password;
        QPointer<QAction> eye;
        QPointer<FieldEdit> invite;
        QPointer<QAction> inviteIcon;
        QPointer<QLabel> inviteNote;
        QPointer<FieldCombo> day, month, year;
    } m_parts;
};
