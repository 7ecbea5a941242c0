// The Tasks, Goals and Watches tabs of the work page.

#include "screens/work/work_model.h"
#include "screens/work/work_rows.h"
#include "screens/work/work_text.h"

#include "api/async.h"
#include "api/json_read.h"
#include "widgets/cards/ask/input_request_card.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/theme/lumaq_style.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace WorkRows {

namespace {

using WorkText::textOf;

// A compact row: the title, the subtitle and one control at its end; it takes no clicks itself.
ClickableRow* compactRow(const QString& title, const QString& subtitle, QWidget* trailing)
{
    // The row is made without a parent, so whoever receives the finished vector has to place it in
    // a layout or delete it.
    auto* row = new ClickableRow(title, subtitle);
    row->setClickable(false);
    if (trailing)
        row->addTrailing(trailing);
    return row;
}

// The chip of a record's status; choosing an entry (the current status included) sends it.
Chip* statusChip(WorkModel& model, const QString& kind, const boost::json::object& record,
                 const std::vector<QString>& offered, const QString& itemName)
{
    // The chip shows the record's own status even when that is not one of the offered values; the
    // menu holds just the offered ones.
    auto* chip = new Chip(textOf(record, "status"));
    chip->setTone(&LumaqTokens::accent);
    // Each pair is the value passed to the chosen handler and the text shown for it; here both are
    // the same word.
    std::vector<std::pair<QString, QString>> entries;
    for (const QString& status : offered)
        entries.emplace_back(status, status);
    chip->setMenu(std::move(entries), QStringLiteral("Change status"));
    chip->setMenuCurrent(textOf(record, "status"));
    chip->setAccessibleName(QStringLiteral("Change status of ") + itemName);
    // The id is copied out because the record lives in the model's lists, which the next load()
    // replaces while this chip may still exist.
    const QString id = textOf(record, "id");
    QPointer<WorkModel> target(&model);
    // Choosing "done" on the task with id 42 sends a PATCH to /api/tasks/42 with {"status":
    // "done"} and, if that succeeds, loads the page again. setStatus() takes its strings by value,
    // so the request does not depend on this chip or its closure surviving until the reply.
    QObject::connect(chip, &Chip::chosen, chip, [target, kind, id](const QString& status) {
        if (target)
            detach(target->setStatus(kind, id, status), "work item status");
    });
    return chip;
}

// A task that waits for an answer gets a whole card instead of a compact row. The card's callback
// loads the model again, so the task is then drawn from whatever status the server reports.
QWidget* answerCard(WorkModel& model, AppState& state, const boost::json::object& task)
{
    const QString title = JsonRead::optAsText(task, "title").value_or(QStringLiteral("Task"));
    QPointer<WorkModel> target(&model);
    auto* card =
        new AskCards::InputRequestCard(&state, textOf(task, "id"), title, textOf(task, "question"), false, [target] {
            if (target)
                detach(target->load(), "work page load");
        });
    // The layout makes the card a child of the holder, so the vector carries one widget and
    // deleting it deletes the card too.
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(card);
    return holder;
}

}  // namespace

// The status picks the form of the row: "waiting_input" gives an answer card, "failed" a Retry
// button, and any other value a status chip. Rows keep the order of the model's list.
std::vector<QWidget*> tasks(WorkModel& model, AppState& state)
{
    std::vector<QWidget*> rows;
    for (const auto& task : model.items(QStringLiteral("tasks"))) {
        const QString status = textOf(task, "status");
        if (status == QLatin1String("waiting_input")) {
            rows.push_back(answerCard(model, state, task));
            continue;
        }
        const QString title = textOf(task, "title");
        QWidget* control = nullptr;
        if (status == QLatin1String("failed")) {
            auto* retry = new QPushButton(QStringLiteral("Retry"));
            setButtonTone(retry, ButtonTone::Text);
            retry->setAccessibleName(QStringLiteral("Retry ") + title);
            const QString id = textOf(task, "id");
            QPointer<WorkModel> target(&model);
            // The button is the context of the connection, so the connection ends with it; the
            // QPointer covers the other case, a model that is destroyed first.
            QObject::connect(retry, &QPushButton::clicked, retry, [target, id] {
                if (target)
                    detach(target->retryTask(id), "task retry");
            });
            control = retry;
        } else {
            // "waiting" is a status that can be set by hand and is not the same as
            // "waiting_input", which was handled above and is not offered.
            control = statusChip(model, QStringLiteral("tasks"), task,
                                 {QStringLiteral("running"), QStringLiteral("waiting"), QStringLiteral("done"),
                                  QStringLiteral("cancelled")},
                                 title);
        }
        rows.push_back(compactRow(title, WorkText::taskSubtitle(task), control));
    }
    return rows;
}

std::vector<QWidget*> goals(WorkModel& model)
{
    std::vector<QWidget*> rows;
    for (const auto& goal : model.items(QStringLiteral("goals"))) {
        const QString title = textOf(goal, "title");
        rows.push_back(compactRow(
            title, WorkText::goalSubtitle(goal),
            statusChip(model, QStringLiteral("goals"), goal,
                       {QStringLiteral("active"), QStringLiteral("paused"), QStringLiteral("done")}, title)));
    }
    return rows;
}

// A watch has its name under "target", not "title"; that text also goes into the chip's accessible
// name.
std::vector<QWidget*> watches(WorkModel& model)
{
    std::vector<QWidget*> rows;
    for (const auto& watch : model.items(QStringLiteral("watches"))) {
        const QString title = textOf(watch, "target");
        rows.push_back(compactRow(
            title, WorkText::watchSubtitle(watch),
            statusChip(model, QStringLiteral("watches"), watch,
                       {QStringLiteral("active"), QStringLiteral("paused"), QStringLiteral("done")}, title)));
    }
    return rows;
}

}  // namespace WorkRows
