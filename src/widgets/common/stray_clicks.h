#pragma once
// Presses that were aimed at something else. A person's double click is two presses a moment
// apart; when the first one changes what lies under the pointer (a list reloads and the next card
// moves up, a dialog opens over the window), the second lands on whatever came there and would
// act on it unseen. These guards drop such presses.
//
//   StrayClicks::holdOff(list);               // the list's rows were just replaced
//   StrayClicks::singleClicksOnly(approve);   // a double click decides once
//   if (StrayClicks::justArrived(openedAt)) return;   // a widget's own press handler

#include <QDateTime>

class QAbstractButton;
class QWidget;

namespace StrayClicks {

// The span within which a second press counts as part of the press before it: the desktop's
// double-click interval.
int intervalMs();

// True while a thing that came under the pointer at `arrivedAt` is too new to be clicked on purpose.
bool justArrived(const QDateTime& arrivedAt);

// Drops every mouse press on `area` or inside it for the double-click interval from now (by the
// client's clock, so tests move past it without waiting).
void holdOff(QWidget* area);

// The second press of a double click on `button` does nothing; single clicks and keys act as ever.
void singleClicksOnly(QAbstractButton* button);

}  // namespace StrayClicks
