#pragma once
// The drawer of narrow windows: a panel along the left edge over a scrim that covers the rest
// of the frame. It is a modal layer (widgets/common/modal_layer.h): a click on the scrim or
// Escape closes it, and the focus stays inside while it is open.

#include <QObject>
#include <QPointer>

class QWidget;
class DrawerLayer;

class FrameDrawer : public QObject {
    Q_OBJECT
public:
    FrameDrawer(int panelWidth, QWidget* frame);

    // Opens with `panel` (the drawer owns it and deletes it when it closes).
    void open(QWidget* panel);
    void close();
    bool isOpen() const;
    QWidget* panel() const;

signals:
    void openChanged(bool open);

private:
    int m_panelWidth;
    QWidget* m_frame;
    QPointer<DrawerLayer> m_layer;
};
