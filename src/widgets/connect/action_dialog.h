#pragma once
// A small in-window dialog: a title, a body the caller fills, and the kit's footer with actions
// each of which closes it with its value, drawn in its style: Text, a way out; Filled, the action
// that goes ahead; Tonal, a choice offered with a soft fill; Danger, a text button in the danger
// colour that goes ahead. run() opens it and completes with the chosen value, or none when it was
// dismissed (Escape, a click beside it).

#include "widgets/common/in_window_dialog.h"

#include <QFrame>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;
class DialogFooter;
class QLabel;

class ActionDialog : public QFrame {
    Q_OBJECT
public:
    enum class Style { Text, Filled, Tonal, Danger };

    // Its content, inside the dialog's padding, is at most (or exactly) `contentWidth` wide.
    explicit ActionDialog(const QString& title, int contentWidth = 420,
                          InWindowDialog::Width rule = InWindowDialog::Width::AtMost, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_body; }
    // A muted paragraph of plain text in the body.
    QLabel* addText(const QString& text);
    QPushButton* addAction(const QString& label, const QString& value, Style style = Style::Text);
    // Closes the dialog with this value (an action does this; so may Enter in a field).
    void choose(const QString& value);

    // Opens the dialog over the window of `anchor`; the dialog owns itself from here on.
    QCoro::Task<std::optional<QString>> run(QWidget* anchor, bool dismissible = true);

    DialogFooter* footer() const { return m_footer; }
    // The button of an action (tests and focus handling).
    QPushButton* action(const QString& value) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_body;
    DialogFooter* m_footer;
    std::shared_ptr<std::optional<QString>> m_result = std::make_shared<std::optional<QString>>();
    QPointer<class InWindowDialog> m_dialog;
};

#include <QPushButton>

// A pill-shaped button painted in the theme's colours: text, filled, tonal or danger.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& text, ActionDialog::Style style, int height = 36, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ActionDialog::Style m_style;
    int m_height;
};
