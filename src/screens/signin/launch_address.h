#pragma once
// The address the client was started with (an "orivel:" link opened from the desktop, or any
// address that carries a "code" query), as the sign-in flow needs it: only its invite code,
// trimmed and upper-cased. Nothing else of the address is used.

#include <QString>
#include <QStringList>

// The invite code of the first such address among the command-line arguments (the program name
// and the value of "--base-url" are skipped); empty when there is none.
QString launchInviteCode(const QStringList& arguments);
