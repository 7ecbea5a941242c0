/*
 * Builds a window around one centred label: the error if there is one, otherwise the base URL.
 */
#include "app/placeholder_window.h"

#include <QLabel>

PlaceholderWindow::PlaceholderWindow(const QString& baseUrl, const QString& error, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Orivel AI"));
    auto* label = new QLabel(QStringLiteral("Orivel AI\n%1").arg(error.isEmpty() ? baseUrl : error), this);
    // Markup in either text stays literal.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(1100, 760);
}
