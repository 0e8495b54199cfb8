// Reference pictures of whole layers (golden/*.png, looked at by a person;
// TARROW_UPDATE_GOLDEN=1 rewrites them): the column of five boxes over the
// chart view, and the chart-instrument view with its column while navigating.
#include <gtest/gtest.h>
#include <png.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "info/t_info_install.h"
#include "info/t_info_instrument.h"
#include "info/t_info_layer.h"
#include "info_scene.h"
#include "navigation/ibrf_render.h"
#include "support/t_golden.h"
#include "support/t_support.h"

namespace {

using namespace infoscene;

// Builds the reference path from this source file's directory, so the name "column" becomes "<that
// directory>/golden/column.png".
std::string Reference(const std::string& name)
{
    const std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

void ExpectReference(const Page& page, const std::string& name)
{
    const std::string path = Reference(name);
    // With TARROW_UPDATE_GOLDEN set to any value, the page is saved as the new reference and
    // nothing is compared; a failed save still fails the test.
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(page.Save(path)) << path;
        return;
    }
    tsupport::ExpectMatchesGolden(*page.bm, path, name);
}

class Pictures : public ::testing::Test {
protected:
    Page page{0x865F}; // a light chart blue under the boxes
    WINDOW_SPECIFICATION ws{};
    void SetUp() override
    {
        Reset();
        T_INFO_vInstallDrawingHooks();
        Setting(FCID_SDBO, DATA_BOXES_ON);
        Setting(FCID_SUSP, U_KNOTS);
        Setting(FCID_SUDS, U_NAUT_MILES);
        Setting(FCID_SUTE, U_CELSIUS);
        Setting(FCID_SIPF, 1);
        Descriptor(FCID_BHDG, FCID_IHDG);
        Descriptor(FCID_BSOG, FCID_ISOG);
        Descriptor(FCID_BTMP, FCID_ITMP);
        Descriptor(FCID_BTAW, FCID_ITAW);
        // The position box is a pointer descriptor: it draws only when the function stored under
        // FCID_BPOS is also the one registered for that key, so both steps are needed for the
        // third slot to show anything.
        H_DATABASE_bUpdateEverythingVoidPointer(FCID_BPOS, reinterpret_cast<void*>(IBRF_vRenderPositionInfoBox),
                                                P_NORMAL, D_POINTER, nullptr, DB_NEVER_EXPIRES);
        T_INFO_bRegisterBoxRenderer(FCID_BPOS, reinterpret_cast<const void*>(IBRF_vRenderPositionInfoBox));
        Item(FCID_IHDG, 123.4f, D_HEADING);
        Item(FCID_ISOG, 6.42f, D_SPEED);
        Item(FCID_ITMP, 17.3f, D_TEMPERATURE);
        H_DATABASE_bUpdateEverythingS32(FCID_ITAW, 754, P_NORMAL, D_TIME, nullptr, 60);
        Item(FCID_ILTD, 47.5f, D_POSITION_LAT);
        Item(FCID_ILND, -122.25f, D_POSITION_LON);
        ws.activeWindow = SPLIT_FULL_WINDOW;
    }
};

TEST_F(Pictures, ColumnOfFiveBoxes)
{
    View(CHART_VIEW_PRIORITY);
    ws.currentLayer = CHART_VIEW_PRIORITY;
    const FOURCHARID boxes[] = {FCID_BHDG, FCID_BSOG, FCID_BPOS, FCID_BTAW, FCID_BTMP};
    // Slot k gets boxes[k], filling the column top to bottom with heading, speed, position, the
    // S32 time item and temperature.
    for (int k = 0; k < 5; k++)
        Select(fcidSelectionTrackChart[k], boxes[k]);
    T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(page.bm, &ws);
    ExpectReference(page, "column");
}

TEST_F(Pictures, InstrumentViewWhileNavigating)
{
    View(CHART_INSTRUMENT_VIEW_PRIORITY);
    ws.currentLayer = CHART_INSTRUMENT_VIEW_PRIORITY;
    Navigating(true);
    ItemU32(FCID_IDWP, 0xFFFF, D_WAYPOINT);
    Item(FCID_IBRG, 140.0f, D_HEADING);
    // With the 100 scale set below, -30 is under a third of the scale to the negative side, so the
    // boat sits left of the band's centre and within range, not at an end.
    Item(FCID_IXTE, -30.0f, D_DISTANCE);
    Item(FCID_SNAO, 100.0f, D_DISTANCE);
    // Only the first two chart-instrument slots are filled, so the column shows two boxes beside
    // the bands.
    Select(FCID_SC50, FCID_BHDG);
    Select(FCID_SC51, FCID_BSOG);
    T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(page.bm, &ws);
    ExpectReference(page, "instrument_view");
}

} // namespace
