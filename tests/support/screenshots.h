#pragma once
// Rendering views offscreen to PNG for looking at them. Nothing is written unless
// ORIVEL_SCREENSHOTS is set; the files go to build/screenshots/<name>-light.png, -dark.png and
// -contrast.png (high contrast, light).
// (A class that is not wanted returns early rather than QSKIP in initTestCase: with Qt 6.4 that
// skip also empties the classes run after it in the same executable.)

#include "app_look.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace Screenshots {

inline bool wanted()
{
    return !qEnvironmentVariableIsEmpty("ORIVEL_SCREENSHOTS");
}

// build/screenshots, made when missing; empty when it cannot be made.
inline QString folder()
{
    // Test executables live in build/tests.
    const QString dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    return QDir().mkpath(dir) ? dir : QString();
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

// Writes `widget` as it is now to <dir>/<name>-light.png or -dark.png.
inline bool save(QWidget& widget, const QString& dir, const QString& name, bool dark)
{
    return widget.grab().save(dir + u'/' + name + suffix(dark));
}

}  // namespace Screenshots
