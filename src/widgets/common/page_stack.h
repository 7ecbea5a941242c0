#pragma once
// The bottom layer of the main window: the home page (the sign-in page or the frame) and the
// full pages pushed over it (work, activity, settings, …). A pushed page is a Page: it opens with
// the keyboard on its focus home, else on its first control; a screen reader reads it as a pane
// named by its title. It closes with back() (its back button, or Escape anywhere on it that
// nothing else took) and announces it with closed(), which openers await. The keyboard then goes
// back to the control that opened the page, while that still shows, else to the focus home of
// the page shown again.
//
// Escape leaves only while leaving loses nothing typed: not while a field on the page (shown or
// in a tab not shown now) holds text the person typed that its owner has not kept (typed_text.h);
// it then says how to leave instead. A line field holds it while it is not empty and the typing
// can still be undone; a multi-line field while its document is modified. An owner that keeps
// the text (saved, sent) says so as Qt has it:
//   field->setModified(false);                 // a QLineEdit
//   editor->document()->setModified(false);    // a QPlainTextEdit or QTextEdit

#include "widgets/common/focus_home.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    // A page removed without back() (the stack cleared, the window gone) still says closed().
    ~Page() override;
    bool isClosed() const { return m_closed; }
    // Whether leaving now would throw away text typed on the page (see above).
    bool holdsUnsavedText() const;

public slots:
    // Leaves the page: the stack takes it off and deletes it.
    void back();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PageStack;
    void markClosed();
    bool m_closed = false;
    // What had the keyboard when the page was pushed (the button that opened it).
    FocusHome::Opener m_opener;
};

class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    // The stack of the window that holds `anywhere` (its ancestors first); null when none.
    static PageStack* of(QWidget* anywhere);

    // Replaces the home page; every pushed page closes and the old home page is deleted.
    void setHome(QWidget* home);
    QWidget* home() const { return m_home; }

    // Shows `page` over everything in the stack; the stack owns it.
    void push(Page* page);
    // What popToHome() left open because leaving it would throw typed text away.
    struct KeptOpen {
        bool dialog = false;
        bool page = false;
        bool any() const { return dialog || page; }
    };
    // Closes every pushed page and every in-window dialog of the window that can be dismissed:
    // back to the home page. A page or dialog that holds typed text stays (navigation, the
    // agent's or a button's, never throws it away): the person leaves it with Back, Cancel or
    // Close; the caller says so.
    KeptOpen popToHome();
    // The pushed pages, bottom to top.
    QList<Page*> pages() const;
    Page* topPage() const;

signals:
    void pagesChanged();

private:
    friend class Page;
    void remove(Page* page);

    QWidget* m_home = nullptr;
};
