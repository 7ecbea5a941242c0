#pragma once
// One contact in full, in a sheet over the network page.

#include <QString>

class AppState;
class QWidget;

// Opens the sheet of the contact `contactId` over the window of `context`.
void showPerson(AppState& state, QWidget* context, const QString& contactId);
