#pragma once
// A form a run asks the user to fill in: typed fields checked when the button is pressed, the
// answers sent back as one chat message, then shown read-only. Answers are remembered per form
// for the session, so a form drawn again keeps what was typed and stays answered.

#include "widgets/cards/card_kinds.h"

#include <boost/json.hpp>
#include <QDate>
#include <QHash>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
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
// The answers a sent form message holds, read back from its text; none when the text is not a
// message of this form (another title, a line no field wrote, a toggle without its line).
std::optional<FormAnswer> formAnswerFromMessage(const QString& title,
                                                const std::vector<const boost::json::object*>& fields,
                                                const QString& message);

class FormCard : public QWidget, public LiveInput {
    Q_OBJECT
public:
    // onSubmit hands the message over and gives true once it was really sent.
    using Submit = std::function<QCoro::Task<bool>(QString)>;
    FormCard(boost::json::object payload, bool live, Submit onSubmit, QString key, QWidget* parent = nullptr);
    bool sending() const { return m_sending; }
    bool live() const { return m_live; }
    void setLive(bool live) override;
    void submit();

private:
    void rebuild();
    QWidget* fieldView(const boost::json::object& field, bool enabled, QWidget* parent);
    bool validate();
    // The answer of field `index` as validation reads it (a select's value only when among its
    // options; a date as text).
    QString answerOf(size_t index) const;
    // A "Required" under a field goes once the field holds an answer.
    void dropRequiredWhenFilled(int index, QWidget* fieldBox, QLabel* error);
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
