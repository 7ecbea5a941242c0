#pragma once
// The composer's icons, drawn here in the colour asked for (no image files).

#include <QColor>
#include <QIcon>

namespace ComposerIcons {
QIcon plus(const QColor& color);
QIcon microphone(const QColor& color, bool filled);
QIcon arrowUp(const QColor& color, const QColor& disc);
QIcon stop(const QColor& color, const QColor& disc);
}  // namespace ComposerIcons
