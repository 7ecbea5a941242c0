#pragma once
// The dialog that enters, verifies or removes the phone number WhatsApp messages and calls go to.
// Two stages: the number, then (once a code was sent) the code; the number cannot change after
// the code was sent. A failed request shows its text in the dialog, which stays open where it was.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class BusyButton;
class QLineEdit;
class QPushButton;
class ToneLabel;

class PhoneDialog : public QWidget {
    Q_OBJECT
public:
    explicit PhoneDialog(AppState& state, QWidget* parent = nullptr);

    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* codeField() const { return m_code; }
    QString error() const;
    QString info() const;
    bool codeSent() const { return m_codeSent; }
    bool isBusy() const { return m_busy; }

signals:
    // True once the number was verified here; false when removed.
    void done(bool verified);

private:
    QCoro::Task<> sendCode(QString phone);
    QCoro::Task<> verify(QString code);
    QCoro::Task<> remove();
    void setBusy(bool busy);
    void failed(const QString& text);
    void refresh();

    AppState& m_state;
    QLineEdit* m_phone;
    QWidget* m_codeBox;
    QLineEdit* m_code;
    ToneLabel* m_info;
    ToneLabel* m_error;
    QPushButton* m_remove;
    QPushButton* m_cancel;
    BusyButton* m_send;
    BusyButton* m_verify;
    bool m_codeSent = false;
    bool m_busy = false;
};

// Opens the dialog over the window of `anchor`; true only when the number was verified in it
// (then "Phone verified" is told while the anchor is still shown).
QCoro::Task<bool> showPhoneDialog(QWidget* anchor, AppState& state);
// The info line after a code was sent: none when the reply says it was not sent.
QString phoneCodeSentText(const boost::json::object& reply);
