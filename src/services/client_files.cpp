#include "services/client_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace ClientFiles {

QString folder()
{
    static std::once_flag once;
    static QString path;
    std::call_once(once, [] {
        // QTemporaryDir makes a new folder with an unguessable name and mode 0700; it stays
        // after exit so that a browser started just before can still read the page.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orivel-files-XXXXXX"));
        if (!dir.isValid())
            return;
        dir.setAutoRemove(false);
        path = QFileInfo(dir.path()).canonicalFilePath();
    });
    return path;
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
