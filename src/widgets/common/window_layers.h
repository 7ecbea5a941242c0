#pragma once
// The stacking of the main window's layers. The page stack lies at the bottom; above it, in this
// order, the in-window dialogs, the floating-message host and the update gate. Each overlay
// names its layer once; whenever one of them is raised (a dialog opening, a message showing),
// the window's overlays are put back in layer order, so a later dialog never covers a message
// and nothing ever covers the update gate.

#include <QWidget>

namespace WindowLayers {
enum Layer { Dialog = 1, Message = 2, Gate = 3 };

// Marks `overlay` (a direct child of its window) as one of the layers and restacks the window.
void setLayer(QWidget* overlay, Layer layer);
// Raises the overlays of `window` in layer order (the order of creation within one layer).
void restack(QWidget* window);
}  // namespace WindowLayers
