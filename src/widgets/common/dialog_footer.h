#pragma once
// The foot of every in-window dialog: the error line in the danger colour (four lines at most,
// hidden while empty), then the buttons at the right, each in the kind its dialog gives it (a text
// button, a tonal or a filled one, a text button in the danger colour), the dialog's action last.
// The usual footer is "Cancel" (a text button) and a filled action: "Cancel" rejects the dialog
// that holds the footer, and the action is a BusyButton (a send in flight takes no second press;
// its caller runs the send through actionButton()->run()). A dialog with other choices (several
// ways out, a "Remove" apart at the left) starts from an empty footer and adds its buttons.

#include "widgets/theme/lumaq_style.h"

#include <QWidget>

class BusyButton;
class ElidedLabel;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class DialogFooter : public QWidget {
    Q_OBJECT
public:
    explicit DialogFooter(const QString& action, ButtonTone tone = ButtonTone::Primary, QWidget* parent = nullptr);
    // A footer without buttons: the owner adds them and says what each does.
    explicit DialogFooter(QWidget* parent = nullptr);

    // Whether a button is the dialog's action, which Enter presses, or a choice made only on purpose.
    enum class Role { Secondary, Action };
    // Adds `button` (the footer owns it) after the buttons at the right, drawn in `tone`; the
    // danger tone is a text button here (no outline), as every footer button but a filled one is.
    // Its accessible name is its label unless one is set. Gives the button.
    QPushButton* addButton(QPushButton* button, ButtonTone tone, Role role = Role::Secondary);
    QPushButton* addButton(const QString& label, ButtonTone tone, Role role = Role::Secondary);
    // A button at the left end, apart from the others (a "Remove"), in the danger text tone.
    QPushButton* addLeading(QPushButton* button);

    // The error shown now; empty while the line is hidden.
    QString error() const;
    void setError(const QString& error);
    ElidedLabel* errorLine() const { return m_error; }
    // "Cancel" and the action of the usual footer; null in a footer built by addButton.
    QPushButton* cancelButton() const { return m_cancel; }
    BusyButton* actionButton() const { return m_action; }

private:
    ElidedLabel* m_error;
    QHBoxLayout* m_buttons;
    QPushButton* m_cancel = nullptr;
    BusyButton* m_action = nullptr;
};

// The frame of an in-window dialog's content: its margins and a column for the dialog's rows,
// `spacing` apart. Gives the column; the footer goes under it with addDialogFooter, last, so that
// Tab reaches the rows before the buttons.
QVBoxLayout* dialogColumn(QWidget* content, int spacing = 12);
// Puts `footer` under the column of dialogColumn(content); it keeps its own gap above.
void addDialogFooter(QWidget* content, DialogFooter* footer);
