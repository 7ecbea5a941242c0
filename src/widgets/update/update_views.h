#pragma once
// The texts and styles the update banner and the update gate share.

#include <QFont>
#include <QIcon>
#include <QWidget>
#include <QString>

class AppState;
struct AppUpdate;

namespace UpdateText {
// "Orivel AI " + the version and a space when there is one + "is ready."
QString label(const AppUpdate& offer);
// "Update now".
QString action();
// The percentage shown while downloading: progress × 100 rounded (0 without progress).
int percent(const AppState& state);
// "This version of Orivel AI is no longer supported. Version 2.0 takes a minute to install."
QString gateBody(const AppUpdate& offer);
}  // namespace UpdateText

namespace UpdateStyle {
// `f` at a pixel size and weight.
QFont sized(QFont f, qreal pixels, QFont::Weight weight = QFont::Normal);
}  // namespace UpdateStyle
