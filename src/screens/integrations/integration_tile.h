#pragma once
// One app of the integrations catalogue: its logo, its name (with a shield when it signs in with
// OAuth2) and, at the right, a spinner while an operation on it runs, its status with the account
// menu when it is connected, else "Connect". Resting the pointer on it shows its details.
//
// A tile lives across the page's redraws: only its right end follows the app's state, so that
// the keyboard focus and the list's scroll position stay where the person left them.

#include "screens/integrations/integrations_catalog.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

class Chip;
class QPushButton;

class IntegrationTile : public QWidget {
    Q_OBJECT
public:
    enum class Trailing { Busy, Status, Connect };
    IntegrationTile(const IntegrationApp& app, const QString& baseUrl, bool busy, bool readOnly,
                    QWidget* parent = nullptr);

    // Whether the fixed part (logo, title, shield, details) draws this app as it is now; when it
    // does not, the page makes a new tile.
    bool draws(const IntegrationApp& app) const { return m_look == lookOf(app); }
    // Shows the app's state at the right end: the spinner, its status with the account menu, or
    // "Connect". A control that had the keyboard hands it to what replaces it.
    void setState(const IntegrationApp& app, bool busy, bool readOnly);

    const QString& slug() const { return m_slug; }
    Trailing trailing() const { return m_trailing; }
    QString details() const { return m_details; }
    // The status chip of a connected app, else null.
    Chip* status() const { return m_status; }
    QPushButton* connectButton() const { return m_connect; }

signals:
    // "Connect", or a choice of the account menu ("actions", "add", "disconnect", "off:<id>").
    void connectRequested();
    void menuChosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QStringList lookOf(const IntegrationApp& app);

    QString m_slug;
    QStringList m_look;
    QString m_details;
    Trailing m_trailing = Trailing::Connect;
    Chip* m_status = nullptr;
    QPushButton* m_connect = nullptr;
    QWidget* m_end = nullptr;  // what the right end shows now
    QTimer m_hover;
};
