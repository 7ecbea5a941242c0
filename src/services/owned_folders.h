#pragma once
// Private folders a client makes for itself under the system's temporary directory (pages for
// the browser, the alarm's sound file) carry a note of the process that made them, "<pid> <start
// time>", so that a later start can tell the folders of clients that ended without removing
// theirs (a crash, kill -9) from those of clients still running (several may run at once, as
// the same user), and remove only the first. A process that later gets the same id is not taken
// for the one that ended: its start time differs.

#include <QString>

namespace OwnedFolders {

// Writes this process's note into `dir`, a folder it has just made; false when it cannot.
bool claim(const QString& dir);
// Removes the folders named `prefix`… in `parent` that belong to this user and whose owner is
// gone. A folder without a note is one a client is still making, unless it has stayed without
// one for a minute. Gives how many were removed.
int removeLeftovers(const QString& parent, const QString& prefix);

}  // namespace OwnedFolders
