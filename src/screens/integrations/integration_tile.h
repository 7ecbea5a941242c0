#pragma once
// One app of the integrations catalogue: its logo, its name (with a shield when it signs in with
// OAuth2) and, at the right, a spinner while an operation on it runs, its status with the account
// menu when it is connected, else "Connect". Resting the pointer on it shows its details.

#include "screens/integrations/integrations_catalog.h"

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
    QString m_slug;
    QString m_details;
    Trailing m_trailing;
    Chip* m_status = nullptr;
    QPushButton* m_connect = nullptr;
    QTimer m_hover;
};
