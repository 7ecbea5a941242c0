#pragma once
// Dialogs drawn inside the main window: a scrim over the whole window, the content centred on
// it, focus kept inside, Escape closing it when allowed. Nothing here runs a nested event loop:
// callers connect to finished() (or co_await it with awaitEmission(dialog, &InWindowDialog::finished),
// widgets/common/await_emission.h, which also resumes when the window goes away under it).

#include <QWidget>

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
    // The topmost open dialog of the window that holds `anchor`, or null.
    static InWindowDialog* topmost(QWidget* anchor);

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

    QWidget* m_content;
    bool m_dismissible;
    bool m_finished = false;
    qreal m_verticalAlignment = 0;
};
