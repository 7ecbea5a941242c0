#pragma once
// The first line of the frame while an optional update is offered and not put off: what is
// ready, then the failure of the last attempt, the download's progress or the notes, with
// "Later" and "Update now". Takes no room otherwise (no offer, a required one, put off).

#include <QWidget>

class AppState;
class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(AppState& state, QWidget* parent = nullptr);

    // Read by tests.
    QLabel* label() const { return m_label; }
    QLabel* error() const { return m_error; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* percent() const { return m_percent; }
    ElidedLabel* notes() const { return m_notes; }
    QPushButton* laterButton() const { return m_later; }
    QPushButton* updateButton() const { return m_update; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void paintColours();
    void showError();

    AppState& m_state;
    QLabel* m_icon;
    QLabel* m_label;
    QLabel* m_error;
    QWidget* m_progressRow;
    QProgressBar* m_progress;
    QLabel* m_percent;
    ElidedLabel* m_notes;
    QPushButton* m_later;
    QPushButton* m_update;
    QString m_errorText;
};
