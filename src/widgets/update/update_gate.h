#pragma once
// The layer over every page of the window. It shows its page unchanged; it will cover the window
// when an offered update is required, once the updater exists.

#include <QWidget>

class UpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit UpdateGate(QWidget* parent = nullptr);
    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }

private:
    QWidget* m_page = nullptr;
};
