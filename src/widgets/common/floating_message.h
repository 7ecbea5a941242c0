#pragma once
// Short messages at the bottom of the window. Every message of a window goes through one host
// (made on first use, a child of the top-level window), which shows them one after the other in
// the order they were asked for.

#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

inline constexpr int kFullWidth = -1;

struct FloatingMessage {
    QString text;
    int width = 380;  // kFullWidth: the window's width less its margins (the plain message bar)
    // How long it stays; 0 keeps it until it is dismissed or closed by its owner.
    int durationMs = 2000;
    // An action button at the message's end ("Done", "Undo", …).
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
    // Called however the message goes away (timeout, dismissal, action, replaced by close()).
    std::function<void()> onClosed;
    // Stands at the top of the window rather than at its bottom: a message about what the person
    // is typing, whose field (and the dialog's buttons) may stand anywhere lower down.
    bool atTop = false;
};

class FloatingMessageHost : public QWidget {
    Q_OBJECT
public:
    // The host of the window that holds `anchor` (made when missing); null without a window.
    static FloatingMessageHost* of(QWidget* anchor);

    // Queues a message; the returned serial closes it with close() while it waits or shows.
    quint64 post(FloatingMessage message);
    void close(quint64 serial);
    // Closes the shown message and every one waiting (each one's onClosed runs).
    void closeAll();
    // The message shown now (tests read it); empty when none.
    QString shownText() const;
    int shownWidth() const;
    // The whole message shown now, or null; its duration and action are what tests check.
    const FloatingMessage* shown() const { return m_shown ? &m_shown->message : nullptr; }
    int pending() const { return int(m_queue.size()); }
    // The texts waiting behind the shown one, in the order they will show.
    QStringList pendingTexts() const;
    // Closes the shown message as its × does (its onClosed runs; the next one shows).
    void dismissShown() { finishShown(); }
    // Messages stand above `widget` (the composer) while it is shown, so they never cover it.
    void keepClearOf(QWidget* widget);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FloatingMessageHost(QWidget* window);
    void showNext();
    void finishShown();
    void place();

    struct Entry {
        quint64 serial;
        FloatingMessage message;
    };
    std::vector<Entry> m_queue;
    std::optional<Entry> m_shown;
    quint64 m_nextSerial = 1;
    quint64 m_timerSerial = 0;
    QLabel* m_label;
    QPushButton* m_action;
    QPushButton* m_dismiss;
    QPointer<QWidget> m_clearOf;
};

// A plain message that closes by itself: 380 wide, for Timings::toastMs (2 seconds) unless a
// duration is given. Without a window to show it in, nothing happens.
void toast(QWidget* anchor, const QString& text, int width = 380, int durationMs = -1);
// The pages' plain message bar: the window's whole width, 4 seconds.
void plainMessage(QWidget* anchor, const QString& text, int durationMs = 4000);
