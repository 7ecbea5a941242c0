// The yardstick of bench_startup: a plain Qt Widgets window (a label in a layout) that quits
// right after its first paint. It links Qt Widgets only, so its start-up is what any Qt Widgets
// program pays before its own work.

#include "child_process.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

// Quits after the first paint of the window (or of a widget that covers it).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv)
{
    StartupChild::quietEnvironmentNotes();
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello")));
    FirstPaint firstPaint(&window);
    app.installEventFilter(&firstPaint);
    // A window that never paints is stuck: quit with a code the driver reports.
    QTimer::singleShot(20'000, &app, [] { QCoreApplication::exit(3); });
    // By default the window opens at the client's size, so that both first frames paint (and
    // first touch) as many pixels; "small" leaves it at the label's own size.
    if (argc < 2 || std::strcmp(argv[1], "small") != 0)
        window.resize(1100, 760);
    window.show();
    const int code = app.exec();
    std::printf("libraries %d\n", StartupChild::mappedLibraries());
    return code;
}
