// libFuzzer target: network records. The input, taken as a JSON object, is read as a person, a
// campaign, an enrolment, an import reply and a trip by every text function of the network page,
// then shown as a person's row and as the page's summary, laid out and painted offscreen. A key of
// the wrong type is a refused record (MalformedJson), never a crash. See tests/fuzz/CMakeLists.txt
// for a longer run by hand.

#include "fuzz_support.h"
#include "api/json_read.h"
#include "screens/network/campaign_text.h"
#include "screens/network/network_summary.h"
#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"
#include "screens/network/trips_tab.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdlib>

namespace {

// A record whose keys have the wrong types is refused by the reader; anything else must not throw.
template<typename Read>
void readOrRefuse(Read read)
{
    try {
        read();
    } catch (const MalformedJson&) {
    }
}

}  // namespace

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
    const int width = 200 + data[0] * 4;  // 200 to 1220
    const boost::json::object& record = *read;
    readOrRefuse([&] { (void)factsLine(record); });
    readOrRefuse([&] { (void)roleLine(record); });
    readOrRefuse([&] { (void)personLevel(record); });
    readOrRefuse([&] { (void)CampaignText::summaryLine(record); });
    readOrRefuse([&] { (void)CampaignText::figuresLine(record); });
    readOrRefuse([&] { (void)CampaignText::stateLine(record); });
    readOrRefuse([&] { (void)CampaignText::addedText(record); });
    readOrRefuse([&] { (void)TripsTab::heading(record); });
    readOrRefuse([&] { (void)TripsTab::planPrompt(record); });

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    readOrRefuse([&] { column->addWidget(new PersonRow(record)); });
    readOrRefuse([&] { column->addWidget(new NetworkSummary(record)); });
    window.resize(width, 600);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
    return 0;
}
