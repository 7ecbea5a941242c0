#pragma once
// Recording a new key combination for one shortcut: a small dialog whose capture area takes the
// keyboard at once and turns every key press into a shortcut text (shortcutFromEvent). Every key
// press is consumed there, Tab, Escape and Enter included, so a bare Escape or Enter is recorded
// like any other combination instead of closing the dialog or moving the focus; only "Cancel", a
// click outside and "Save" end it.
//
// Any combination may be saved, also one that another action holds: both actions then run on
// it (the frame runs every action bound to a key), and two actions can swap their keys without
// a third combination in between.
//
// Usage:
//   const auto keys = co_await captureShortcut(anchor);
//   if (keys) ...save *keys...

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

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

// Opens the capture dialog over the window of `anchor`; gives the recorded text, or none when it
// was cancelled or dismissed.
QCoro::Task<std::optional<QString>> captureShortcut(QWidget* anchor);
