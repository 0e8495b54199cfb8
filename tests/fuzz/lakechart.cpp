// A lake-chart card from the input (tests/fuzz/card_folder.h): opened, drawn
// at each level north-up and turned, its object texts listed round the
// centre, and closed again on a heap of its own.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "card_folder.h"
#include "lakechart/chart_lib.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

namespace {

// These are the file names fuzzcard::Write creates in the card's Shoalbk folder from the input;
// the renderer looks for them under these names.
const char* const kNames[] = {
    "setup.bin",   "mngrddef.bin", "mn10A.bin",   "mn10S.bin",   "mn10X.bin",   "mn11A.bin",   "mn11S.bin",
    "mn11X.bin",   "mn12A.bin",    "mn12S.bin",   "mn12X.bin",   "mnctextA.bin", "mnctextX.bin", "mntext.bin",
    "mnlnames.bin", "mncities.bin", "mnpnts.bin", "mnsymlst.bin", "mnsymls2.bin", "mnobjlst.txt", "fonts.txt",
    "font12.fnt",  "font14.fnt",   "font16.fnt",  "font18.fnt",  "mn7.bmp",     "mn8.bmp",     "mn90.bmp",
    "mn91.bmp",    "mn92.bmp",     "sh12a.bmp",   "mnminfo.txt", "lakelist.txt", "CVLParm.txt",
};

// The bitmap below has one byte per pixel, so it needs W * H = 19200 bytes.
constexpr int W = 160, H = 120;

// Parameters, symbol table and render switches as at start: a card's
// parameter file changes them.
void ResetModule()
{
    AllowDbug = 0;
    // The read buffer goes back to its default size, since a previous card may have changed it.
    db_SetReadBufferSize(DB_DEFAULT_READ_BUFFER);
    MAXBUFFEREDIMAGETILES = 0;
    SameDepthFilterBase = 300;
    DiffDepthFilterBase = 48;
    ChartTextSize = 14;
    CityTextSize = 16;
    LakeTextSize = 14;
    ChartTextColor = 0x000000;
    CityTextColor = 0x707070;
    LakeTextColor = 0xFF0000;
    HazardDepthColor = {5, 0, 236, 0};
    DepthOffsetColor = {99, 165, 178, 0};
    StandardResColor = {229, 196, 106, 0};
    VellunaColor = {255, 128, 0, 0};
    MAX_CHARTOBJECT_SCALE = 10;
    MAX_CHARTTEXT_SCALE = 20;
    MIN_LAKENAME_TEXT_SCALE = 10;
    MIN_CITY_TEXT_SCALE = 20;
    MAX_CONTOURLINE_SCALE = 10;
    MAX_CONTOURTEXT_SCALE = 5;
    minsym = 0;
    maxsym = 0;
    // The symbol depth table is cleared along with its minsym and maxsym bounds, so no symbol
    // range from an earlier card survives.
    memset(SymDep, 0, sizeof SymDep);
    g_bRenderingOverlay = 0;
    g_eLayerType = 0;
    Dbug = 0;
    DepthOffset = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& root = fuzzcard::Root("lakefuzz");
    // Without a card folder there is nothing to open, so the run ends at once.
    if (root.empty())
        return 0;
    fuzzcard::Write(root + "/Shoalbk", kNames, sizeof kNames / sizeof kNames[0], data, size);
    ResetModule();
    // A 3 MiB heap is kept across runs; ClSetHeap must return 1, or nothing is opened on it.
    static std::vector<unsigned char> heap(3u << 20);
    if (ClSetHeap(heap.data(), (unsigned)heap.size()) != 1)
        return 0;
    const std::string card = root + "/";
    // A card that fails to open skips only the drawing; the teardown after the block still runs.
    if (ClInstanceHandle inst = ClCreateInstance(card.c_str())) {
        char name[32];
        ClChartCardName(card.c_str(), name, (int)sizeof name);
        // The writer's lakes lie round UTM 32 N, 501000 E 5501000 N.
        DPOINT centre = {501000.0, 5501000.0};
        // The conversion works in place: afterwards centre.y holds the latitude and centre.x the
        // longitude, as the render parameters below read them.
        ConvertUTMtoLatLon(&centre, 32, 1);
        std::vector<unsigned char> pixels((size_t)W * H);
        ClBitmap bitmap{W, H, pixels.data()};
        // Each scale is a quarter of the one before: 62.5 / 4 = 15.625 and 15.625 / 4 = 3.90625.
        const double scales[] = {62.5, 15.625, 3.90625};
        for (int i = 0; i < 3; ++i) {
            ClRenderChartParams p{};
            p.dblLatitude = centre.y;
            p.dblLongitude = centre.x;
            p.dblScale = scales[i];
            // Only the middle pass (i = 1) is turned by the 37° heading. Contour settings run 1 to
            // 3, and safety depths show only on the last pass.
            p.bIsNorthUp = i != 1;
            p.iHeadingRotation = 37;
            p.iWantDepthColors = 4;
            p.iWantContourLines = 1 + i;
            p.iHighlightDepth = 20;
            p.iHighlightDepthRange = 5;
            p.bShowSafetyDepths = i == 2;
            p.iSafetyDepth = 10;
            ClRenderChart(inst, &p, &bitmap, nullptr, nullptr);
        }
        ClEnumTextHandle texts = nullptr;
        if (ClBeginEnumObjectsText(inst, centre.y, centre.x, 2000.0, 15.625, &texts)) {
            char text[256];
            // At most 64 texts are taken, so a list that never ends still finishes; the loop body
            // is empty because the call itself is what is exercised.
            for (int n = 0; n < 64 && ClEnumNextObjectText(texts, text, (int)sizeof text); ++n) {
            }
            ClEndEnumObjectsText(texts);
        }
        ClDestroyInstance(inst);
    }
    InitReadBuffer(1);
    cl_OpenCardFiles(nullptr);
    // The card's init flag is cleared, so the next input's card does not start out marked as
    // initialised.
    g_clCard.InitCalled = 0;
    void* back = nullptr;
    // The pointer handed back is not used; the same static heap is given again on the next run.
    ClReleaseHeap(&back);
    return 0;
}
