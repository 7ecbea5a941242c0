#pragma once
// What the network page shows while it knows no contacts: an invitation to import the LinkedIn
// export (how to get it from LinkedIn under the button) and, when the back end can link an
// account live, a second button for that. Busy, both buttons are disabled.

#include <QScrollArea>

class QPushButton;

class NetworkOnboarding : public QScrollArea {
    Q_OBJECT
public:
    explicit NetworkOnboarding(bool canLink, QWidget* parent = nullptr);

    bool canLink() const { return m_link != nullptr; }
    void setBusy(bool busy);
    QPushButton* importButton() const { return m_import; }
    QPushButton* linkButton() const { return m_link; }  // null when the account cannot be linked

signals:
    void importRequested();
    void linkRequested();

private:
    QPushButton* m_import;
    QPushButton* m_link = nullptr;
};
