#pragma once
// The sign-in page until the full sign-in flow arrives: an e-mail address, then a one-time code
// or a password, then the second factor when the account asks for one. Every token reply goes to
// AppState, which swaps this page for the frame once it holds a session.

#include <QWidget>
#include <qcoro/qcorotask.h>

class AppState;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AppState& state, QWidget* parent = nullptr);

private:
    QCoro::Task<> sendCode();
    QCoro::Task<> verifyCode();
    QCoro::Task<> signInWithPassword();
    QCoro::Task<> verifySecondFactor();
    void showError(const QString& text);
    void setBusy(bool busy);
    void showSecondFactorWhenAsked();

    AppState& m_state;
    QString m_identifier;
    QStackedWidget* m_steps;
    QLineEdit* m_email;
    QLineEdit* m_code;
    QLineEdit* m_password;
    QLineEdit* m_mfaCode;
    QLabel* m_error;
    QList<QPushButton*> m_buttons;
};
