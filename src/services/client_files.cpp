#include "services/client_files.h"

#include <QDateTime>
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
// Inside each folder: the process that made it, as "<pid> <start time>", so that a later process
// that happens to get the same id is not taken for it.
const QLatin1String kOwnerNote(".owner");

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

// When the process started, in clock ticks after boot (field 22 of /proc/<pid>/stat); empty
// when there is no such process.
QByteArray processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold spaces: count after its end.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

QByteArray ownerNote()
{
    const qint64 pid = ::getpid();
    return QByteArray::number(pid) + ' ' + processStart(pid);
}

bool ownerGone(const QString& dir)
{
    QFile note(dir + u'/' + kOwnerNote);
    if (!note.open(QIODevice::ReadOnly)) {
        // A folder is made before its note is written: only one that stayed without a note for
        // a while was left behind.
        return QFileInfo(dir).lastModified().msecsTo(QDateTime::currentDateTimeUtc()) > 60'000;
    }
    const QList<QByteArray> parts = note.read(64).trimmed().split(' ');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (!ok || pid <= 0 || parts.size() != 2)
        return true;
    const QByteArray start = processStart(pid);
    return start.isEmpty() || start != parts[1];
}

}  // namespace

QString folder()
{
    std::lock_guard lock(folderMutex());
    QString& path = folderPath();
    if (!path.isEmpty())
        return path;
    // QTemporaryDir makes a new folder with an unguessable name and mode 0700; it is removed by
    // removeFolder at exit (a browser started just before has read its page by then).
    QTemporaryDir dir(QDir::tempPath() + u'/' + kPrefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    QFile note(dir.path() + u'/' + kOwnerNote);
    if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        note.write(ownerNote()) < 0) {
        QDir(dir.path()).removeRecursively();
        return {};
    }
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
    const QString own = [] {
        std::lock_guard lock(folderMutex());
        return folderPath();
    }();
    int removed = 0;
    const QFileInfoList entries =
        QDir(parent).entryInfoList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != ::getuid())
            continue;
        const QString dir = entry.absoluteFilePath();
        if (dir == own || entry.canonicalFilePath() == own || !ownerGone(dir))
            continue;
        if (QDir(dir).removeRecursively())
            ++removed;
    }
    return removed;
}

QString writeNew(const QString& name, const QByteArray& bytes)
{
    const QString dir = folder();
    if (dir.isEmpty() || name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return {};
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString file = dir + u'/' + (attempt == 1 ? name : base + u'-' + QString::number(attempt) + suffix);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo::exists(file))
                continue;
            return {};
        }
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
    if (!canonical.startsWith(dir + u'/') || canonical.mid(dir.size() + 1).contains(u'/'))
        return {};
    return canonical;
}

}  // namespace ClientFiles
