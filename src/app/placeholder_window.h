#pragma once
// The main window until the application root and its pages arrive: the product name and the
// back-end address this run talks to.

#include <QMainWindow>

class PlaceholderWindow : public QMainWindow {
    Q_OBJECT
public:
    PlaceholderWindow(const QString& baseUrl, const QString& error, QWidget* parent = nullptr);
};
