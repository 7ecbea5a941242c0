#pragma once
// The user's place: the dialog that asks for it once (the device position or a typed city; only
// a successful save closes it) and the top bar's pill that shows it and sets, refreshes or turns
// it off later. Both read "data_controls.location" through AppState.

#include "widgets/topbar/bar_buttons.h"

#include <qcoro/qcorotask.h>

class AppState;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVariantAnimation;
class Spinner;

// What every place that asks for the device position says when the computer gave none (the
// dialog, the pill, the data controls): one wording. Where a city can be typed instead, it says so;
// a computer without any location service is told so, as there is nothing there to turn on.
enum class LocationFallback { None, TypeCity };
QString locationNotSharedText(LocationFallback fallback, bool noService);
// The same for the state's last word on the location service.
QString locationNotSharedText(LocationFallback fallback, const AppState& state);

// Opens the dialog over the window of `anchor` when the state needs a location and waits until a
// save closes it; otherwise does nothing.
QCoro::Task<> showLocationGate(QWidget* anchor, AppState& state);

class LocationGateDialog : public QWidget {
    Q_OBJECT
public:
    explicit LocationGateDialog(AppState& state, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    QString error() const;
    QLineEdit* cityField() const { return m_city; }
    QPushButton* deviceButton() const { return m_device; }
    QPushButton* saveButton() const { return m_save; }
    // The line shown when this computer has no position source (hidden otherwise).
    QLabel* noSourceNote() const { return m_noSource; }

signals:
    // A save succeeded: the dialog holding this content closes.
    void saved();

private:
    QCoro::Task<> useCity();
    QCoro::Task<> useDevice();
    // After a save: closes on success, else back to idle with the failure's text.
    void finish(bool saved, const QString& failure);
    void setBusy(bool busy);
    void setError(const QString& text);
    void refresh();

    AppState& m_state;
    bool m_busy = false;  // a save runs: the typed city's, or the device position's
    QPushButton* m_device;
    Spinner* m_spinner;
    QLineEdit* m_city;
    QLabel* m_error;
    QLabel* m_noSource;
    QPushButton* m_save;
};

class LocationPill : public PickerButton {
    Q_OBJECT
public:
    explicit LocationPill(AppState& state, QWidget* parent = nullptr);
    QMenu* pillMenu() const { return m_menu; }
    // The label of a stored city: up to its first comma, trimmed; "Located" when that is empty.
    static QString cityLabel(const std::optional<QString>& city);

private:
    void refresh();
    QCoro::Task<> useCurrent();
    void turnOff();

    AppState& m_state;
    QMenu* m_menu;
    QVariantAnimation* m_turn;
    int m_shown = -1;  // the state the menu was built for: 0 off, 1 on
};
