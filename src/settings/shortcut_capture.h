#pragma once
// Recording a new key combination for one shortcut: a small dialog whose capture area takes the
// keyboard at once and turns every key press into a shortcut text (shortcutFromEvent). Every key
// press is consumed there, Tab, Escape and Enter included, so a bare Escape or Enter is recorded
// like any other combination instead of closing the dialog or moving the focus; only "Cancel", a
// click outside and "Save" end it.
//
// A combination that already belongs to another action is refused in place: the dialog names
// that action and keeps "Save" disabled until a free combination is pressed, so recording never
// leaves two actions on one key.
//
// Usage:
//   const auto keys = co_await captureShortcut(anchor, [&](const QString& keys) { return clashingTitle(keys); });
//   if (keys) ...save *keys...

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ToneLabel;

class ShortcutCaptureArea : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutCaptureArea(QWidget* parent = nullptr);

    std::optional<QString> captured() const { return m_captured; }
    QSize sizeHint() const override { return {360, 80}; }

signals:
    void capturedChanged(const QString& keys);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_captured;
};

// The title of the action that already holds a combination equal to `keys`, or an empty text.
using ShortcutClash = std::function<QString(const QString& keys)>;

// The refusal shown for a combination another action holds.
QString shortcutClashText(const QString& keys, const QString& otherTitle);

// Opens the capture dialog over the window of `anchor`; gives the recorded text, or none when it
// was cancelled or dismissed.
QCoro::Task<std::optional<QString>> captureShortcut(QWidget* anchor, ShortcutClash clash);
