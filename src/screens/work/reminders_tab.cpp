// The Reminders tab of the work page: how hard each active reminder is chased, and Done,
// Snooze and Cancel.

#include "screens/work/work_model.h"
#include "screens/work/work_rows.h"
#include "screens/work/work_text.h"

#include "api/async.h"
#include "api/clock.h"
#include "models/records.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/theme/lumaq_style.h"

#include <QPointer>
#include <QPushButton>

namespace WorkRows {

namespace {

// The dot takes two bytes in UTF-8, so it has to be decoded with fromUtf8; read as Latin-1 it
// would become two characters.
const QString kDot = QString::fromUtf8(" \u00B7 ");

// Takes the raw chase value, not its label. Every path returns a colour, with the subtle one for
// an unknown level.
std::optional<ColorRole> chaseTone(const QString& chase)
{
    if (chase == QLatin1String("gentle"))
        return &LumaqTokens::success;
    if (chase == QLatin1String("normal"))
        return &LumaqTokens::accent;
    if (chase == QLatin1String("hard"))
        return &LumaqTokens::danger;
    return &LumaqTokens::subtleText;
}

// Joins up to three parts: the time, the status line and the deadline. With all of them the line
// reads "<time> · <status> · until <deadline>"; without a time it starts at the status. The
// deadline is left out once the reminder is no longer active.
QString subtitle(const Reminder& r)
{
    QString line;
    if (r.at)
        line = WorkText::time(*r.at) + kDot;
    line += r.statusLine([](const QDateTime& when) { return WorkText::time(when); });
    if (r.deadlineAt && r.active())
        line += kDot + QStringLiteral("until ") + WorkText::time(*r.deadlineAt);
    return line;
}

// The chase chip and Cancel are on every row, Done and Snooze just on an active one. The trailing
// controls are added in the order chase, Done, Snooze, Cancel.
QWidget* reminderRow(WorkModel& model, const Reminder& r)
{
    auto* row = new ClickableRow(r.text, subtitle(r));
    row->setClickable(false);
    QPointer<WorkModel> target(&model);
    // The handlers capture this copy and not r, which is a local of the loop in reminders() and is
    // gone long before a click.
    const QString id = r.id;

    auto* chase = new Chip(r.chaseLabel());
    chase->setTone(chaseTone(r.chase));
    chase->setLabelType(12, QFont::DemiBold);
    chase->setMenu({{QStringLiteral("gentle"), QStringLiteral("Gentle")},
                    {QStringLiteral("normal"), QStringLiteral("Normal")},
                    {QStringLiteral("hard"), QStringLiteral("Hard")}},
                   QStringLiteral("Chase"));
    // The current entry is marked by the raw value, such as "hard", which matches the first half
    // of a menu pair; the chip's own text is the label.
    chase->setMenuCurrent(r.chase);
    chase->setAccessibleName(QStringLiteral("Chase ") + r.text);
    QObject::connect(chase, &Chip::chosen, chase, [target, id](const QString& level) {
        if (target)
            detach(target->setReminderChase(id, level), "reminder chase");
    });
    row->addTrailing(chase);

    if (r.active()) {
        auto* done = new QPushButton(QStringLiteral("Done"));
        setButtonTone(done, ButtonTone::Text);
        done->setAccessibleName(QStringLiteral("Done ") + r.text);
        // Marks the reminder as done through the model, which then loads the lists again, so the
        // row is not changed here.
        QObject::connect(done, &QPushButton::clicked, done, [target, id] {
            if (target)
                detach(target->ackReminder(id), "reminder done");
        });
        row->addTrailing(done);

        auto* snooze = new Chip(QStringLiteral("Snooze"));
        // The first half of each pair is what the handler receives: minutes as text, or the word
        // "tomorrow".
        snooze->setMenu({{QStringLiteral("10"), QStringLiteral("10 min")},
                         {QStringLiteral("30"), QStringLiteral("30 min")},
                         {QStringLiteral("60"), QStringLiteral("1 h")},
                         {QStringLiteral("tomorrow"), QStringLiteral("Tomorrow 9:00")}},
                        QStringLiteral("Snooze"));
        snooze->setTextLook(&LumaqTokens::mutedText);
        snooze->setAccessibleName(QStringLiteral("Snooze ") + r.text);
        QObject::connect(snooze, &Chip::chosen, snooze, [target, id](const QString& choice) {
            if (!target)
                return;
            // "Tomorrow 9:00" is counted when it is chosen, not when the row was made.
            const int minutes =
                choice == QLatin1String("tomorrow") ? WorkText::minutesUntilTomorrowNine(Clock::now()) : choice.toInt();
            detach(target->snoozeReminder(id, minutes), "reminder snooze");
        });
        row->addTrailing(snooze);
    }

    auto* cancel = new IconButton(Icon::Close, QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel ") + r.text);
    // Cancelling sends a DELETE for this id at once, with no question asked first.
    QObject::connect(cancel, &QToolButton::clicked, cancel, [target, id] {
        if (target)
            detach(target->cancelReminder(id), "reminder cancel");
    });
    row->addTrailing(cancel);
    return row;
}

}  // namespace

std::vector<QWidget*> reminders(WorkModel& model)
{
    std::vector<QWidget*> rows;
    for (const auto& record : model.items(QStringLiteral("reminders"))) {
        // A fresh Reminder for each record, so no field of the previous one carries over.
        Reminder reminder;
        try {
            reminder = Reminder::fromJson(record);
        } catch (const std::exception&) {
            continue;  // a record of the wrong shape hides itself, not the tab
        }
        rows.push_back(reminderRow(model, reminder));
    }
    return rows;
}

}  // namespace WorkRows
