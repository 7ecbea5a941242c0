/*
 * Selects FFmpeg at the first Qt plug-in folder that holds its library; a QT_MEDIA_BACKEND that is
 * already set, even to nothing, stays untouched.
 */
#include "services/media_backend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

void preferSelfContainedMediaBackend()
{
    if (qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        return;
    const QStringList roots = QCoreApplication::libraryPaths();
    for (const QString& root : roots) {
        if (QFileInfo::exists(root + QStringLiteral("/multimedia/libffmpegmediaplugin.so"))) {
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
            return;
        }
    }
}
