#pragma once
// The layer around the window's page stack. It shows the pages unchanged; while the offered
// update is required it covers the whole window (pages, in-window dialogs and floating
// messages, the sign-in page included) with a panel whose only way on is "Update now". The
// cover takes every click and keeps the keyboard focus inside itself.

#include "widgets/common/modal_layer.h"

#include <QPointer>
#include <QWidget>

class AppState;
class PageStack;
class UpdateGateCover;

class UpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit UpdateGate(AppState& state, QWidget* parent = nullptr);
    ~UpdateGate() override;

    // The home page of the stack (the sign-in page or the frame); pushed pages close.
    void setPage(QWidget* page);
    QWidget* page() const;
    PageStack* pages() const { return m_stack; }

    // The cover while a required update blocks the window, else null.
    UpdateGateCover* cover() const;

private:
    void refresh();

    AppState& m_state;
    PageStack* m_stack;
    QPointer<UpdateGateCover> m_cover;
};

// The blocking panel: "Update required", what it is, the notes, then "Update now" or the
// download's progress, then the failure of the last attempt. A modal layer that cannot be
// dismissed: the surface at 97 % over everything, every click and key stops here.
class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;

class UpdateGateCover : public ModalLayer {
    Q_OBJECT
public:
    UpdateGateCover(AppState& state, QWidget* window);
    ~UpdateGateCover() override;
    void refresh();

    // Read by tests.
    ElidedLabel* body() const { return m_body; }
    ElidedLabel* notes() const { return m_notes; }
    QPushButton* updateButton() const { return m_update; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* downloadLine() const { return m_download; }
    QLabel* error() const { return m_error; }

protected:
    void placeContent() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintColours();
    void keepFocus(QWidget* now);

    AppState& m_state;
    QWidget* m_panel;
    QLabel* m_badge;
    QLabel* m_title;
    ElidedLabel* m_body;
    QWidget* m_notesBox;
    ElidedLabel* m_notes;
    QPushButton* m_update;
    QWidget* m_downloadBox;
    QProgressBar* m_progress;
    QLabel* m_download;
    QLabel* m_error;
    QMetaObject::Connection m_focusWatch;
};
