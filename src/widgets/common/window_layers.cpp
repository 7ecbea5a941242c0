/*
 * Keeps the marked children of a window stacked by layer number. setLayer() stores the number as a
 * property of the widget and installs one shared event filter. When such a widget is shown or
 * moves in the stack, the filter calls restack() on its parent, which raises the marked children
 * again from the lowest layer to the highest if they are out of order.
 */
#include "widgets/common/window_layers.h"

#include <QEvent>
#include <algorithm>

namespace {
const char* const kLayerProperty = "lumaqWindowLayer";

// Restacks when a layered overlay is raised by its owner.
class LayerWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->parentWidget())
                WindowLayers::restack(w->parentWidget());
        }
        return false;
    }
};

LayerWatcher* watcher()
{
    static auto* instance = new LayerWatcher;
    return instance;
}

int layerOf(const QObject* o)
{
    // A widget without the property reads as 0, which restack() takes for a plain child.
    return o->property(kLayerProperty).toInt();
}
}  // namespace

namespace WindowLayers {

void setLayer(QWidget* overlay, Layer layer)
{
    overlay->setProperty(kLayerProperty, int(layer));
    overlay->installEventFilter(watcher());
    if (overlay->parentWidget())
        restack(overlay->parentWidget());
}

void restack(QWidget* window)
{
    // Each raise() below sends ZOrderChange back through the filter; without this flag restack()
    // would call itself from inside its own loop.
    static bool restacking = false;
    if (restacking || !window)
        return;
    std::vector<QWidget*> overlays;
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && layerOf(w) > 0)
            overlays.push_back(w);
    }
    // children() lists bottom to top; nothing to do when the overlays are already in order and
    // no plain child lies above the lowest of them.
    std::vector<QWidget*> ordered = overlays;
    // Stable, so overlays of one layer keep their present order; a gate (3) lying below a message
    // (2) gives message, then gate.
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget* a, QWidget* b) { return layerOf(a) < layerOf(b); });
    const QObjectList& children = window->children();
    bool inOrder = ordered == overlays;
    if (inOrder && !overlays.empty()) {
        const auto first = std::find(children.begin(), children.end(), overlays.front());
        for (auto it = first; it != children.end(); ++it) {
            auto* w = qobject_cast<QWidget*>(*it);
            if (w && layerOf(w) == 0 && !w->isWindow()) {
                inOrder = false;
                break;
            }
        }
    }
    if (inOrder)
        return;
    restacking = true;
    for (QWidget* w : ordered)
        w->raise();
    restacking = false;
}

}  // namespace WindowLayers
