#pragma once
// Asks for the password of a protected bank statement: typed into a hidden field, stored on the
// server for that bank source with one PUT, never shown in the chat, never logged. The agent is
// then asked in an ordinary message to run the statement sync again.

#include <boost/json.hpp>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppState;
class QLineEdit;
class QPushButton;

namespace AskCards {

class SecretRequestCard : public QWidget {
    Q_OBJECT
public:
    SecretRequestCard(AppState* state, boost::json::object payload, QWidget* parent = nullptr);
    bool busy() const { return m_busy; }
    bool saved() const { return m_saved; }
    // Stores the typed password; nothing while saving, without a source or with an empty field.
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QCoro::Task<> store(QString sourceId, QString password);
    QString followUpName() const;

    AppState* m_state;
    boost::json::object m_payload;
    bool m_obscured = true;
    bool m_busy = false;
    bool m_saved = false;
    QString m_error;
    QWidget* m_content = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_button = nullptr;
};

}  // namespace AskCards
