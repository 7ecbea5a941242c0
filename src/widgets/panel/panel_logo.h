#pragma once
// The logo tile of a connector row: the picture at the connector's logo address, loaded without
// the API's headers, over a fallback tile (the name's initial, or a sparkle for built-in apps).

#include <QString>

class AppState;
class QWidget;

class QPainter;
class QRectF;
class QImage;

// Draws the tile: the picture when there is one (fitted, clipped to the radius), else the
// fallback on the raised surface.
void paintConnectorLogo(QPainter& p, const QRectF& box, const QString& name, const QImage& image, qreal radius,
                        bool sparkle);
