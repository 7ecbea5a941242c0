// libFuzzer target: dashboard documents. The input, taken as a JSON document, is planned into
// cells as the dashboard page does, and each section is built by its kind (the fallback card for
// kinds no section knows), laid out in the grid at a width and density picked by the input and
// painted offscreen. See tests/fuzz/CMakeLists.txt for a longer run by hand.

#include "fuzz_support.h"
#include "api/json_read.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/dashboard/dash_format.h"
#include "widgets/dashboard/dash_sections.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = fuzzObject(data, size);
    if (!read)
        return 0;
    const int width = 200 + (data[0] >> 1) * 8;  // 200 to 1216
    const bool dense = (data[0] & 1) != 0;
    const boost::json::object& document = *read;
    (void)dashboardCellKinds(document);
    (void)isStale(document);
    QWidget window;
    DashDensity::set(&window, dense);
    auto* column = new QVBoxLayout(&window);
    int sections = 0;
    for (const boost::json::object& section : Dash::maps(document.if_contains("sections"))) {
        if (++sections > 24)
            break;
        const QString kind = Dash::text(section.if_contains("kind"));
        const boost::json::value* payload = section.if_contains("payload");
        const boost::json::object body = payload && payload->is_object() ? payload->get_object() : section;
        column->addWidget(makeSectionBody(kind, body, [](const QString&) {}));
    }
    window.resize(width, 400);
    const int height = std::clamp(window.sizeHint().height(), 1, 6000);
    window.resize(width, height);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
    return 0;
}
