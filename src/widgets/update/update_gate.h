#pragma once
// The layer around the window's page stack. It shows the pages unchanged; while the offered
// update is required it covers the whole window (pages, dialogs and messages, the sign-in page
// included) with a panel whose only way on is "Update now".

#include <QWidget>

class AppState;
class PageStack;

class UpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit UpdateGate(AppState& state, QWidget* parent = nullptr);

    // The home page of the stack (the sign-in page or the frame); pushed pages close.
    void setPage(QWidget* page);
    QWidget* page() const;
    PageStack* pages() const { return m_stack; }

private:
    AppState& m_state;
    PageStack* m_stack;
};
