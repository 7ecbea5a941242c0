#pragma once
// The rows of the work page's item tabs, made again from the records at every redraw. Each
// action goes through the page's model, which reloads the page as the action asks.

#include <QWidget>

#include <vector>

class AppState;
class WorkModel;

namespace WorkRows {

// Tasks: a row with the status chip, "Retry" for a failed task, or the answer card of a task
// that waits for the user's input.
std::vector<QWidget*> tasks(WorkModel& model, AppState& state);
// Goals and watches: a row with the status chip.
std::vector<QWidget*> goals(WorkModel& model);
std::vector<QWidget*> watches(WorkModel& model);
// Reminders (reminders_tab.cpp): a row with the chase chip, "Done", "Snooze" and "Cancel". A
// record that does not read as a reminder is left out, not the whole list.
std::vector<QWidget*> reminders(WorkModel& model);

}  // namespace WorkRows
