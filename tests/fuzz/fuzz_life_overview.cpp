// libFuzzer target: the life overview. The input, taken as a JSON object of "categories" (the
// category records), "dashboards" (the dashboards list) and "me" (the account), is grouped into
// areas, summed up and listed as the overview does, then shown by the overview view at a width
// picked by the input and painted offscreen.

#include "fuzz_support.h"
#include "api/json_read.h"
#include "models/records.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "widgets/overview/davi360.h"
#include "widgets/overview/life_areas.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdlib>
#include <qcoro/qcorotask.h>

namespace {
AppState* fuzzState = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startOffscreenApplication(argc, argv);
    // The state makes no request: nobody signs in.
    FakeDesktopServices fakes = ServicesFactory::makeFakes();
    QCoro::waitFor(BrowserServices::boot(*fakes.services.browser.notifier));
    fuzzState = new AppState(
        AppServices::from(std::move(fakes.services), std::make_unique<Speech>(std::make_unique<FakeSpeechEngine>())));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = fuzzObject(data, size);
    if (!read)
        return 0;
    const int width = 300 + data[0] * 4;  // 300 to 1320
    const boost::json::object& input = *read;
    AppState& state = *fuzzState;
    state.categories.clear();
    state.dashboards.clear();
    if (const auto* list = input.if_contains("categories"); list && list->is_array())
        for (const auto& item : list->get_array()) {
            if (!item.is_object())
                continue;
            try {
                state.categories.push_back(CategoryInfo::fromJson(item.get_object()));
            } catch (const std::exception&) {
                // A record the client refuses is left out, as a load leaves it out.
            }
        }
    if (const auto* list = input.if_contains("dashboards"); list && list->is_array())
        for (const auto& item : list->get_array())
            if (item.is_object())
                state.dashboards.push_back(item.get_object());
    state.dashboardsLoaded = true;
    const auto* me = input.if_contains("me");
    state.me = me && me->is_object() ? std::optional(me->get_object()) : std::nullopt;

    const std::vector<davi::Area> areas = davi::areas(state, Qt::blue);
    (void)davi::summary(state, areas);
    (void)davi::needsYou(areas);
    for (const davi::Area& area : areas)
        for (const davi::Section& section : area.sections)
            (void)section.line();

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new Davi360(state, &window));
    window.resize(width, 900);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
    return 0;
}
