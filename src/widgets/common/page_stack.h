#pragma once
// The bottom layer of the main window: the home page (the sign-in page or the frame) and the
// full pages pushed over it (work, activity, settings, …). A pushed page is a Page: it closes
// with back() (its back button, or Escape anywhere on it that nothing else took) and announces
// it with closed(), which openers await. The keyboard then goes back to the control that opened
// the page, while that still shows, else to the focus home of the page shown again.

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
    QPointer<QWidget> m_opener;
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
    // Closes every pushed page and every in-window dialog of the window that can be dismissed:
    // back to the home page.
    void popToHome();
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
