#pragma once
// The foot of an in-window dialog: the error line in the danger colour (four lines at most,
// hidden while empty), then "Cancel" and the action button at the right. "Cancel" rejects the
// dialog that holds the footer. The action is a BusyButton: a send in flight takes no second
// press, and its caller runs the send through actionButton()->run().

#include "widgets/theme/lumaq_style.h"

#include <QWidget>

class BusyButton;
class ElidedLabel;
class QPushButton;

class DialogFooter : public QWidget {
    Q_OBJECT
public:
    explicit DialogFooter(const QString& action, ButtonTone tone = ButtonTone::Primary, QWidget* parent = nullptr);

    // The error shown now; empty while the line is hidden.
    QString error() const;
    void setError(const QString& error);
    ElidedLabel* errorLine() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    BusyButton* actionButton() const { return m_action; }

private:
    ElidedLabel* m_error;
    QPushButton* m_cancel;
    BusyButton* m_action;
};
