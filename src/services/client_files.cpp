/*
 * Keeps one private folder per process and the files the client writes into it. folder() makes it
 * at first need and remembers its path, which writeNew and checked then build on. removeFolder
 * deletes it and forgets the path, and removeLeftovers finds other clients' folders by the shared
 * prefix.
 */
#include "services/client_files.h"

#include "services/owned_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace ClientFiles {

namespace {

const QLatin1String kPrefix("orivel-files-");

std::mutex& folderMutex()
{
    static std::mutex m;
    return m;
}

QString& folderPath()
{
    static QString path;
    return path;
}

}  // namespace

QString folder()
{
    // Held over both the test and the creation, so two threads cannot each make a folder. The
    // mutex is not recursive: code that holds it must not call folder().
    std::lock_guard lock(folderMutex());
    QString& path = folderPath();
    if (!path.isEmpty())
        return path;
    // QTemporaryDir makes a new folder with an unguessable name and mode 0700; it is removed by
    // removeFolder at exit (a browser started just before has read its page by then).
    QTemporaryDir dir(QDir::tempPath() + u'/' + kPrefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return {};
    if (!OwnedFolders::claim(dir.path()))
        return {};
    // Switched off only after the claim succeeded; until then a return lets QTemporaryDir delete
    // the folder.
    dir.setAutoRemove(false);
    // checked() compares canonical paths, so a temporary directory reached through a link would
    // otherwise match nothing.
    path = QFileInfo(dir.path()).canonicalFilePath();
    return path;
}

void removeFolder()
{
    std::lock_guard lock(folderMutex());
    QString& path = folderPath();
    if (path.isEmpty())
        return;
    QDir(path).removeRecursively();
    path.clear();
}

int removeLeftovers(const QString& parent)
{
    return OwnedFolders::removeLeftovers(parent, kPrefix);
}

QString writeNew(const QString& name, const QByteArray& bytes)
{
    const QString dir = folder();
    if (dir.isEmpty() || name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return {};
    const QFileInfo info(name);
    // For "report.final.pdf" the base is "report.final", so the second attempt is
    // "report.final-2.pdf".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString file = dir + u'/' + (attempt == 1 ? name : base + u'-' + QString::number(attempt) + suffix);
        QFile out(file);
        // NewOnly makes creation fail on a name already taken, so no earlier file is overwritten.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo::exists(file))
                continue;
            return {};
        }
        // A path is returned only once the bytes are synced; after a failure the partial file is
        // removed.
        if (out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0) {
            out.close();
            out.remove();
            return {};
        }
        return file;
    }
    return {};
}

QString checked(const QString& path)
{
    const QString dir = folder();
    if (dir.isEmpty() || path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return {};
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps out a sibling folder whose name merely begins like this one, and the
    // second test refuses files in subfolders.
    if (!canonical.startsWith(dir + u'/') || canonical.mid(dir.size() + 1).contains(u'/'))
        return {};
    return canonical;
}

}  // namespace ClientFiles
