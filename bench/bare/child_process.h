#pragma once
// What both start-up children share: the driver reads their stdout, so Qt's notes about a
// headless environment (no XDG_RUNTIME_DIR, no window manager under the offscreen platform) are
// dropped and every other message goes through; each reports the shared objects it had mapped
// at its first paint. Header only: the plain program links nothing but Qt Widgets.

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace StartupChild {

inline QtMessageHandler& defaultHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
                                 message == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    defaultHandler()(type, context, message);
}

inline void quietEnvironmentNotes()
{
    defaultHandler() = qInstallMessageHandler(quietHandler);
}

// The shared objects this process has mapped.
inline int mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.indexOf(".so", at) >= 0)
            paths.insert(line.mid(at));
    }
    return int(paths.size());
}

}  // namespace StartupChild
