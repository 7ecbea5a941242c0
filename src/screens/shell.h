#pragma once
// The signed-in frame until the real one arrives: the banner line with "Dismiss", who is signed
// in, what has loaded, the floating messages of the state's streams, and a sign-out button.

#include <QWidget>

class AppState;
struct AppNotification;
class QLabel;
class QPushButton;

class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(AppState& state, QWidget* parent = nullptr);

private:
    void showBanner();
    void showSummary();
    void showMessage(const QString& text, int msecs);
    void showAlarm(const AppNotification& notification);
    void closeAlarm();

    AppState& m_state;
    QWidget* m_bannerRow;
    QLabel* m_banner;
    QLabel* m_summary;
    QLabel* m_floating;
    QWidget* m_alarmRow;
    QLabel* m_alarmText;
    QPushButton* m_alarmDone;
    QString m_alarmReminderId;
    quint64 m_alarmSerial = 0;
};
