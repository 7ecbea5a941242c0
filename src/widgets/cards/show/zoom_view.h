#pragma once
// A picture from an address shown whole (scaled to fit, never blown up beyond its own size) in a
// view the user can zoom with the wheel and pan by dragging. A picture that fails shows the
// broken-picture icon.

#include <QGraphicsView>

class QGraphicsPixmapItem;

namespace ShowCards {

class ZoomView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ZoomView(const QString& url, QWidget* parent = nullptr);
    // The zoom relative to the fitted picture (1 = fitted); 0.2 to 20.
    double zoom() const { return m_zoom; }
    bool hasPicture() const { return m_item != nullptr; }
    bool failed() const { return m_failed; }

signals:
    void settled();  // the picture arrived or failed

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QGraphicsPixmapItem* m_item = nullptr;
    double m_zoom = 1.0;
    bool m_failed = false;
};

}  // namespace ShowCards
