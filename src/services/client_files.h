#pragma once
// Files the client writes for other programs to open (an agent's web page for the browser): one
// private folder per process under the system's temporary directory, readable only by this user
// (0700), files created new with mode 0600. Only files inside that folder may be handed to the
// desktop as local files (see LinkOpener::openLocalFile). The folder goes when the client exits
// (removeFolder); one left behind by a client that crashed goes at the next start
// (removeLeftovers), told apart from a running client's by the owner note inside it.

#include <QByteArray>
#include <QString>

namespace ClientFiles {

// The folder, made on first use; empty when it cannot be made.
QString folder();
// Writes the bytes into a new file of that name in the folder (never over an existing one: a
// taken name gets "-2", "-3"… before its extension), flushed to disk. Gives the path, or empty
// on failure. The name must be a plain file name.
QString writeNew(const QString& name, const QByteArray& bytes);
// The canonical path when `path` is a regular file (not a link) inside the folder; else empty.
QString checked(const QString& path);
// Removes the folder and everything in it; a later folder() makes a new one.
void removeFolder();
// Removes the folders that clients of this user left in `parent` when they ended without
// removeFolder (a crash): those whose owner process is gone. The folders of running clients stay.
// Gives how many were removed.
int removeLeftovers(const QString& parent);

}  // namespace ClientFiles
