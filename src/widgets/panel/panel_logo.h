#pragma once
// The logo tile of a connector row: the picture at the connector's logo address, loaded without
// the API's headers, over a fallback tile (the name's initial, or a sparkle for built-in apps).

#include <QString>

class AppState;
class QWidget;
class QUrl;

QWidget* makeConnectorLogo(AppState& state, const QString& name, const QString& logo, int size, int radius,
                           bool sparkle);
// The address of a logo: itself when it starts with "http", else the back end's base address
// followed directly by it; empty for an empty logo.
QUrl connectorLogoUrl(const QString& baseUrl, const QString& logo);
