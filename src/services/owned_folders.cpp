#include "services/owned_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <unistd.h>

namespace OwnedFolders {

namespace {

const QLatin1String kOwnerNote(".owner");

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

bool claim(const QString& dir)
{
    const qint64 pid = ::getpid();
    // Written whole under another name and then renamed: a look from another start sees no note
    // (a folder being made) or all of it, never a note half written.
    QSaveFile note(dir + u'/' + kOwnerNote);
    return note.open(QIODevice::WriteOnly) && note.write(QByteArray::number(pid) + ' ' + processStart(pid)) > 0 &&
           note.commit();
}

int removeLeftovers(const QString& parent, const QString& prefix)
{
    // Without the process table no owner can be told from another: nothing goes.
    if (processStart(::getpid()).isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList entries =
        QDir(parent).entryInfoList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != ::getuid())
            continue;
        const QString dir = entry.absoluteFilePath();
        if (ownerGone(dir) && QDir(dir).removeRecursively())
            ++removed;
    }
    return removed;
}

}  // namespace OwnedFolders
