// A zero-line card from the input (tests/fuzz/card_folder.h) below the
// device root: checked, then its zero-depth line extracted over the grid at
// each level the card may hold, and forgotten again.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "card_folder.h"
#include "chart/u_shorelineextractor.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "lakechart/cl_geodesy.h"

namespace {

// The card's file names, handed to fuzzcard::Write together with the input; the count at 125 is
// taken from the array size, so a name added here needs no other change.
const char* const kNames[] = {"setup.bin",  "dwvudgrid.bin", "zlgrddef.bin", "zlsymls2.bin", "dwv20A.bin",
                              "dwv40A.bin", "dwv80A.bin",    "zl20X.bin",    "zl20A.bin",    "zl20B.bin",
                              "zl40X.bin",  "zl40A.bin",     "zl40B.bin",    "zl80X.bin",    "zl80A.bin",
                              "zl80B.bin",  "zl20C.bin"};

// UTM zone 32 on WGS 84 to latitude and longitude; UTMtoLL takes the northing before the easting,
// so the two are swapped relative to this helper's arguments.
void LatLon(double e, double n, double* lat, double* lon) { UTMtoLL(CL_WGS84, n, e, 32, 1, lat, lon); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    // An empty root ends the run before any kernel setup or file is written.
    const std::string& root = fuzzcard::Root("zerofuzz");
    if (root.empty())
        return 0;
    if (!started) {
        started = true;
        L_KERNEL_vInit();
        L_CLOCK_UseManualClock(TRUE);
        // Set once, before any card path is opened, so that "/mnt/card/" below is looked up under
        // the fuzz root.
        setenv("TARROW_DEVROOT", root.c_str(), 1);
    }
    fuzzcard::Write(root + "/mnt/card/Shoalbk", kNames, sizeof kNames / sizeof kNames[0], data, size);
    if (U_SHORELINEEXTRACTOR_bVerifyDwvZeroCard("/mnt/card/", 0) && U_SHORELINEEXTRACTOR_bBrimtraceSLAviable()) {
        // The writer's grid: south-west corner E 500000, N 5500000 (zone 32).
        const double boxes[][4] = {{0, 0, 51200, 51200}, {20000, 20000, 21000, 21000}, {-5000, -5000, 300000, 300000}};
        std::vector<double> lat(20000), lon(20000);
        std::vector<float> depth(20000), bt(20000);
        for (const auto& b : boxes) {
            double la0, lo0, la1, lo1;
            LatLon(500000 + b[0], 5500000 + b[1], &la0, &lo0);
            LatLon(500000 + b[2], 5500000 + b[3], &la1, &lo1);
            // fmin and fmax order the converted corners whatever way the projection turns them;
            // extraction runs only when tiling could be prepared.
            if (U_SHORELINEEXTRACTOR_bPrepareSLTiling(fmin(la0, la1), fmax(la0, la1), fmin(lo0, lo1), fmax(lo0, lo1)))
                U_SHORELINEEXTRACTOR_s32GetSL(lat.data(), lon.data(), depth.data(), bt.data(), 0, (S32)lat.size());
        }
    }
    // Runs whether or not the card verified, so each input starts with no card held.
    U_SHORELINEEXTRACTOR_bInvalidateDwvZeroCard(nullptr, 0);
    return 0;
}
