#include "api/base_address.h"
#include "app/placeholder_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orivel AI"));
    QApplication::setOrganizationName(QStringLiteral("Talvorinexa"));
    QApplication::setDesktopFileName(QStringLiteral("Talvorinexa.Orivel.Desktop"));

    const BaseAddress base = BaseAddress::resolve(app.arguments(), qEnvironmentVariable("ORIVEL_BASE_URL"));
    PlaceholderWindow window(base.url, base.error);
    window.show();
    return app.exec();
}
