/*
 * Shows a panel in a modal layer at the left edge of the frame, first closing one that is still
 * open. close only rejects the layer; the layer's finished signal then clears m_layer and reports
 * the change.
 */
#include "screens/frame/frame_drawer.h"

#include "widgets/common/modal_layer.h"
#include "widgets/theme/theme.h"

#include <QPainter>

class DrawerLayer : public ModalLayer {
public:
    DrawerLayer(int panelWidth, QWidget* frame, QWidget* panel)
        : ModalLayer(frame, panel, true), m_panelWidth(panelWidth)
    {
        setObjectName(QStringLiteral("frameDrawer"));
        setScrim(QColor(0, 0, 0, 90));
        panel->setAutoFillBackground(true);
        relayout();
    }

protected:
    // The panel never exceeds the frame: a 300 wide panel in a 240 wide frame gets 240.
    void placeContent() override { content()->setGeometry(0, 0, std::min(m_panelWidth, width()), height()); }
    void paintUnderContent(QPainter& p) override { p.fillRect(content()->geometry(), tokens().sidePanel); }

private:
    int m_panelWidth;
};

FrameDrawer::FrameDrawer(int panelWidth, QWidget* frame) : QObject(frame), m_panelWidth(panelWidth), m_frame(frame) {}

void FrameDrawer::open(QWidget* panel)
{
    if (isOpen())
        close();
    auto* layer = new DrawerLayer(m_panelWidth, m_frame, panel);
    m_layer = layer;
    // A layer that finishes after a newer one took its place must not clear m_layer or report the
    // drawer closed.
    connect(layer, &ModalLayer::finished, this, [this, layer] {
        if (m_layer == layer || !m_layer) {
            m_layer = nullptr;
            emit openChanged(false);
        }
    });
    layer->show();
    layer->raise();
    layer->focusFirst();
    emit openChanged(true);
}

void FrameDrawer::close()
{
    if (m_layer)
        m_layer->reject();
}

// A finished layer may still exist for a while, so the pointer alone does not tell.
bool FrameDrawer::isOpen() const
{
    return m_layer && !m_layer->isFinished();
}

QWidget* FrameDrawer::panel() const
{
    return isOpen() ? m_layer->content() : nullptr;
}
