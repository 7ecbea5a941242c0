#include "screens/network/person_sheet.h"

void showPerson(AppState&, QWidget*, const QString&) {}
