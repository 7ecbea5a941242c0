#pragma once
// The texts waiting to be sent while a reply is live, above the composer: a header that says
// whether the queue is paused (with "Send queued" then) and one removable row per text.

#include <QFrame>

class AppState;
class QLabel;
class QPushButton;
class QVBoxLayout;

class QueueStrip : public QFrame {
    Q_OBJECT
public:
    explicit QueueStrip(AppState& state, QWidget* parent = nullptr);
    // Reads the queue again; the composer calls it when the queue changes.
    void refresh();
    QString headerText() const;
    int rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& m_state;
    QLabel* m_icon;
    QLabel* m_header;
    QPushButton* m_resume;
    QVBoxLayout* m_rows;
};
