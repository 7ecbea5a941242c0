#pragma once
// A sheet that rises from the bottom of the window over whatever page is shown: a modal layer
// (scrim, focus kept inside, Escape and a click on the scrim closing it) whose content sits on a
// card with rounded top corners, as wide as the window up to a comfortable reading width and a
// share of the window's height tall. A grab handle above the content lets the user drag the
// sheet down; let go far enough down and it closes (as a click beside it does), else it settles
// back.
//
// Usage:
//   auto* sheet = BottomSheet::open(anchor, content);          // the sheet owns the content
//   connect(sheet, &ModalLayer::finished, ...);                // or co_await awaitEmission(...)
//   sheet->reject();                                           // closes it from an action

#include "widgets/common/modal_layer.h"

#include <optional>

class BottomSheet : public ModalLayer {
    Q_OBJECT
public:
    // Opens `content` over the window that holds `anchor`, taking `heightShare` of the window's
    // height (the handle included). Null (and the content deleted) without a window.
    static BottomSheet* open(QWidget* anchor, QWidget* content, qreal heightShare = 0.85);
    // The topmost open sheet of the window that holds `anchor`, or null.
    static BottomSheet* topmost(QWidget* anchor);

    // The sheet's card (handle and content) in the layer's coordinates.
    QRect sheetRect() const;
    // How far down the handle must be dragged for the sheet to close.
    static constexpr int closeDragDistance = 96;
    static constexpr int maxWidth = 760;
    static constexpr int handleHeight = 22;

protected:
    void placeContent() override;
    void paintUnderContent(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BottomSheet(QWidget* window, QWidget* content, qreal heightShare);
    QRect restingRect() const;

    qreal m_heightShare;
    int m_dragOffset = 0;
    std::optional<int> m_dragStartY;
};
