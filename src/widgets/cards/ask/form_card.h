#pragma once
// A form a run asks the user to fill in: typed fields checked when the button is pressed, the
// answers sent back as one chat message, then shown read-only. Answers are remembered per form
// for the session, so a form drawn again keeps what was typed and stays answered.

#include <boost/json.hpp>
#include <QDate>
#include <QHash>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace AskCards {

struct FormAnswer {
    QHash<QString, QVariant> values;  // QString, bool or QDate
    bool submitted = false;
};

// The answers of every form seen in this session; emptied at sign-out.
QHash<QString, FormAnswer>& formMemory();
std::vector<std::pair<QString, QString>> formOptions(const boost::json::object& field);
QString formValueText(const boost::json::object& field, const QVariant& value);
QString formMessage(const QString& title, const std::vector<const boost::json::object*>& fields,
                    const QHash<QString, QVariant>& values);

class FormCard : public QWidget {
    Q_OBJECT
public:
    // onSubmit hands the message over and gives true once it was really sent.
    using Submit = std::function<QCoro::Task<bool>(QString)>;
    FormCard(boost::json::object payload, bool live, Submit onSubmit, QString key, QWidget* parent = nullptr);
    bool sending() const { return m_sending; }
    void submit();

private:
    void rebuild();
    QWidget* fieldView(const boost::json::object& field, bool enabled, QWidget* parent);
    bool validate();
    QCoro::Task<> send(QString message);

    boost::json::object m_payload;
    bool m_live;
    Submit m_onSubmit;
    QString m_key;
    bool m_sending = false;
    std::vector<const boost::json::object*> m_fields;
    QWidget* m_content = nullptr;
    // Validation messages per field position, shown under each input.
    QHash<int, QString> m_errors;
};

}  // namespace AskCards
