#pragma once
// Dialogs drawn inside the main window: a scrim over the whole window, the content centred on
// it, focus kept inside, Escape closing it when allowed. Nothing here runs a nested event loop:
// callers connect to finished() (or co_await it with awaitEmission(dialog, &InWindowDialog::finished),
// widgets/common/await_emission.h, which also resumes when the window goes away under it).

#include <QPointer>
#include <QWidget>
#include <functional>

class InWindowDialog : public QWidget {
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };

    // Opens `content` over the window that holds `anchor`; the dialog owns the content and
    // deletes itself once finished. `dismissible` allows Escape and a click on the scrim.
    static InWindowDialog* open(QWidget* anchor, QWidget* content, bool dismissible = true);
    // A dialog removed with its window still finishes (Rejected), so nobody awaits it forever.
    ~InWindowDialog() override;

    QWidget* content() const { return m_content; }
    // Where the content sits between the top (-1) and the bottom (1) of the window; 0 centres it.
    void setVerticalAlignment(qreal alignment);
    bool dismissible() const { return m_dismissible; }
    // The content's size for a window size (the settings box follows the window); without one
    // the content keeps its own size, within the window less 16 on each side.
    void setContentSizer(std::function<QSize(QSize window)> sizer);
    // The topmost open dialog of the window that holds `anchor`, or null.
    static InWindowDialog* topmost(QWidget* anchor);
    // The open dialogs of that window, bottom to top.
    static QList<InWindowDialog*> shown(QWidget* anchor);

public slots:
    // Ends the dialog with a result; a second call does nothing.
    void done(int result);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    InWindowDialog(QWidget* window, QWidget* content, bool dismissible);
    void place();
    // Gives the keyboard back to what had it before the dialog opened, else to the dialog now on
    // top, else to the page underneath, so the frame's key bindings work at once.
    void returnFocus();

    QWidget* m_content;
    QPointer<QWidget> m_returnFocus;
    std::function<QSize(QSize)> m_sizer;
    bool m_dismissible;
    bool m_finished = false;
    qreal m_verticalAlignment = 0;
};
