#pragma once
// Files the client writes for other programs to open (an agent's web page for the browser): one
// private folder per process under the system's temporary directory, readable only by this user
// (0700), files created new with mode 0600. Only files inside that folder may be handed to the
// desktop as local files (see LinkOpener::openLocalFile).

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

}  // namespace ClientFiles
