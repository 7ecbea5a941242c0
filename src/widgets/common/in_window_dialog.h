#pragma once
// Dialogs drawn inside the main window: a modal layer (scrim, focus kept inside, Escape and a
// click outside closing it when allowed, the keyboard given back when it closes) with the content
// centred on a rounded card. Nothing here runs a nested event loop: callers connect to finished()
// (or co_await it with awaitEmission(dialog, &InWindowDialog::finished),
// widgets/common/await_emission.h, which also resumes when the window goes away under it).
//
// Usage:
//   auto* dialog = InWindowDialog::open(this, content);          // the dialog owns the content
//   const int result = co_await awaitEmission(dialog, &InWindowDialog::finished);
// Most dialogs are a FormDialog or confirmDialog(); build on this only for content of your own.
//
// A dialog's width is always stated as its content's, the column inside the dialog's padding:
//   InWindowDialog::setContentWidth(content, 420);                       // once its layout is set
//   InWindowDialog::setContentWidth(content, 460, InWindowDialog::Width::AtMost);

#include "widgets/common/modal_layer.h"

#include <QPointer>

#include <functional>

class InWindowDialog : public ModalLayer {
    Q_OBJECT
public:
    // Opens `content` over the window that holds `anchor`; the dialog owns the content and
    // deletes itself once finished. `dismissible` allows Escape and a click on the scrim.
    static InWindowDialog* open(QWidget* anchor, QWidget* content, bool dismissible = true);

    // Where the content sits between the top (-1) and the bottom (1) of the window; 0 centres it.
    void setVerticalAlignment(qreal alignment);
    // Places the content at `field` (a picker that drops down from it): just under it, or just
    // over it where the window has no room below, beginning where it begins, within the window.
    void placeAt(QWidget* field);
    // The content's size for a window size (the settings box follows the window); without one
    // the content keeps its own size, within the window less 16 on each side.
    void setContentSizer(std::function<QSize(QSize window)> sizer);
    // How a dialog's stated width holds: exactly (wherever the window holds it; a narrower window
    // makes it narrower, down to what its content needs), or at most (a shorter content makes it
    // narrower too).
    enum class Width { Exactly, AtMost };
    // Makes the column of `content` (inside its layout's margins, the dialog's padding) `width`
    // wide, so the dialog is that much wider than its column. Call it once the layout is set.
    static void setContentWidth(QWidget* content, int width, Width rule = Width::Exactly);

    // The topmost open dialog of the window that holds `anchor`, or null.
    static InWindowDialog* topmost(QWidget* anchor);
    // The open dialogs of that window, bottom to top.
    static QList<InWindowDialog*> shown(QWidget* anchor);

protected:
    void placeContent() override;
    void paintUnderContent(QPainter& painter) override;

private:
    InWindowDialog(QWidget* window, QWidget* content, bool dismissible);

    std::function<QSize(QSize)> m_sizer;
    qreal m_verticalAlignment = 0;
    QPointer<QWidget> m_field;
};
