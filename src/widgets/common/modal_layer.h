#pragma once
// What every overlay of the main window shares: a scrim over its whole parent, content placed on
// it by the subclass, the focus kept among the content's widgets (Tab and Backtab wrap), Escape
// and a click on the scrim closing it when it is dismissible, and one `finished` signal, sent
// once, also when the layer is deleted with its window (so nobody awaits it forever).
// Escape and a click on the scrim never throw typed text away: while a field of the content holds
// text the person typed (typed_text.h) the layer stays and says how to leave; its Cancel (or
// Close) still closes it.
// InWindowDialog (a centred card), FrameDrawer (a panel along the left edge) and the update
// gate's cover (the whole window, not dismissible) are modal layers.
//
// Usage (a new kind of overlay):
//   class Sheet : public ModalLayer {
//       Sheet(QWidget* window, QWidget* content) : ModalLayer(window, content, true) { ... }
//       void placeContent() override { content()->setGeometry(...); }
//   };
//   int result = co_await awaitEmission(layer, &ModalLayer::finished);

#include "widgets/common/focus_home.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class ModalLayer : public QWidget {
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };

    // Covers `parent` (a window or a part of one); takes `content` as its child (or later,
    // through setContent, for a layer that builds its content itself).
    ModalLayer(QWidget* parent, QWidget* content, bool dismissible);
    ~ModalLayer() override;

    QWidget* content() const { return m_content; }
    bool dismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isFinished() const { return m_finished; }
    // The scrim's colour (black at 43 % unless set).
    void setScrim(const QColor& color);
    // Gives the focus to the content's first focusable widget (the layer itself when none).
    void focusFirst();
    // Places the content again at once. A content that changes size while it is being built
    // calls it, so that it is never shown, or clicked, where it sat a moment before.
    void relayout();

    // Closes the layer as Escape and a click on the scrim do: when it is dismissible and no field
    // of its content holds typed text; else it stays (saying so when only the typed text kept it).
    // Gives whether it closed.
    bool dismiss();

public slots:
    // Ends the layer with a result and deletes it later; a second call does nothing.
    void done(int result);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }

signals:
    void finished(int result);

protected:
    void setContent(QWidget* content);
    // Places the content inside rect(); called whenever the parent or the content changes size.
    virtual void placeContent() = 0;
    // Paints over the scrim, under the content (a card's rounded background, say).
    virtual void paintUnderContent(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Gives the keyboard back to what had it before the layer opened (the control that opened
    // it) while that is still shown, else to the layer now on top, else to the focus home of the
    // page underneath (focus_home.h), else to the page's first control, so the window's key
    // bindings work at once.
    void returnFocus();

    QWidget* m_content;
    FocusHome::Opener m_returnFocus;
    bool m_dismissible;
    bool m_finished = false;
    bool m_placing = false;
    QColor m_scrim = QColor(0, 0, 0, 110);
};
