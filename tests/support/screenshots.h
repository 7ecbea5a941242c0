#pragma once
// Rendering views offscreen for looking at them. Every scene is built in every run and looked
// over by the scene check (scene_check.h) as it is saved; the pictures are written only when
// ORIVEL_SCREENSHOTS is set, to build/screenshots/<name>-light.png, -dark.png and -contrast.png
// (high contrast, light). ORIVEL_SCREENSHOTS=0 leaves the scenes out of a quick run.
// (A class that is not wanted returns early rather than QSKIP in initTestCase: with Qt 6.4 that
// skip also empties the classes run after it in the same executable.)

#include "app_look.h"
#include "scene_check.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace Screenshots {

// Whether the scenes are built: in every run unless ORIVEL_SCREENSHOTS is 0.
inline bool wanted()
{
    return qEnvironmentVariable("ORIVEL_SCREENSHOTS") != QLatin1String("0");
}

// Whether the pictures are written to files.
inline bool writing()
{
    return wanted() && !qEnvironmentVariableIsEmpty("ORIVEL_SCREENSHOTS");
}

// build/screenshots, made when missing while pictures are written; empty when it cannot be made.
inline QString folder()
{
    // Test executables live in build/tests.
    const QString dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    return !writing() || QDir().mkpath(dir) ? dir : QString();
}

// The rows of a render_data(): a bool column "dark", "light", "dark" then "high contrast" (light,
// told apart by its row name).
inline void addThemeRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
    QTest::newRow("high contrast") << false;
}

// The row being run is the high-contrast one.
inline bool highContrastRow()
{
    const char* tag = QTest::currentDataTag();
    return tag && qstrcmp(tag, "high contrast") == 0;
}

inline QString suffix(bool dark)
{
    if (highContrastRow())
        return QStringLiteral("-contrast.png");
    return dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
}

// While it lives the application shows the default theme, light or dark (high contrast in the
// high-contrast row), with no transition; afterwards the look it found comes back, so that writing
// pictures changes nothing the other tests measure.
class Theme {
public:
    explicit Theme(bool dark)
    {
        m_manager.setTransitionMs(0);
        m_manager.apply(*qApp);
        m_manager.select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), highContrastRow());
    }

private:
    TestLook::Restore m_restore;
    ThemeManager m_manager;
};

// Looks `scene` over and writes `picture` to `path`. Without a picture the scene is taken as it
// is once its animations have finished (one that loops for ever at its start), so every run and
// every look shows the same moment. False when the check finds a fault (each is printed) or the
// file cannot be written.
inline bool write(QWidget& scene, const QString& path, QPixmap picture = {})
{
    if (picture.isNull()) {
        SceneCheck::finishAnimations(scene);
        SceneCheck::settleLayouts();
        picture = scene.grab();
    }
    const QStringList faults = SceneCheck::faults(scene, picture.toImage());
    for (const QString& fault : faults)
        qWarning().noquote() << QDir(path).dirName() + QStringLiteral(": ") + fault;
    const bool written = !writing() || picture.save(path);
    return faults.isEmpty() && written;
}

// Writes `widget` as it is now to <dir>/<name>-light.png, -dark.png or -contrast.png.
inline bool save(QWidget& widget, const QString& dir, const QString& name, bool dark)
{
    return write(widget, dir + u'/' + name + suffix(dark));
}

}  // namespace Screenshots
