// A chart file of arbitrary bytes through the record walk, the map directory and the map
// geometry of every map it lists. Every walk must end (with a status), nothing may read
// outside the file, and no arithmetic may overflow.
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_record.h"
#include "chartengine/ch2_types.h"
#include "chart_bytes_port.h"
#include "chartengine/ch2_zoom.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Each directory header from the file is run through a map context built from scratch: cleared,
// given the header, then zoomed and viewed at six powers. The powers include the header's own
// iMaxScale and iMaxScale - 1, so the edge the header itself claims is tried, as well as negative
// and very large powers.
void Geometry(const MAPHEADER2& h)
{
    MAPCONTEXT2 m;
    // Zeroing first means the context starts all-zero before the clear calls run, whatever they
    // leave untouched.
    std::memset(&m, 0, sizeof m);
    ch2_ClearMapHeader(&m);
    ch2_ClearMapZoom(&m);
    ch2_ClearMapView(&m);
    ch2_ClearChartView(&m);
    ch2_SetMapHeader(&m, &h);
    for (SINT power : {-3, 0, 5, h.iMaxScale - 1, h.iMaxScale, 40}) {
        // A power the zoom refuses skips the view and conversion steps, since later steps would
        // read a zoom that was never set.
        if (CH2_bIsError(ch2_CalcMapZoom(&m, power, 800, 480)))
            continue;
        // The centre comes from the file's resolution fields, so it can be zero, negative or near
        // the int limits.
        POINT centre{h.slResolutionX / 2, h.slResolutionY / 2};
        BOOL centred = FALSE;
        ch2_CalcMapView(&m, &centre, 10, &centred);
        ch2_CalcChartView(&m);
        // The last corner sits at both limits of a 32-bit int, so each conversion below meets its
        // most extreme inputs.
        const POINT corners[] = {{0, 0}, {h.slResolutionX, h.slResolutionY}, {INT32_MIN, INT32_MAX}};
        for (POINT p : corners) {
            POINT metres{}, back{}, image{};
            ch2_PixelToMeter(&m, &p, &metres);
            ch2_MeterToPixel(&m, &metres, &back);
            ch2_RelativePixels(&m, &p, &image);
            ch2_AbsolutePixels(&m, &image, &back);
        }
        SINT scale = 0;
        ch2_CalcScale(&m, 1.0, &scale);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Until Uninstall below, the chart byte reads draw on this input.
    chartfuzz::Install(data, size);

    ch2_ChartPresence(0);
    // Each search gets a fresh context at offset 0, so one failed search can't leave another
    // mid-file.
    for (SINT type : {4, 5, 6, 17, 63}) {
        RECORDCONTEXT2 r{};
        SetRecordContext(&r, 0, 0);
        SINT found = 0;
        FindRecord(&r, type, &found);
    }
    RECORDCONTEXT2 r{};
    SetRecordContext(&r, 0, 0);
    SINT type = 0;
    // The cap of 256 steps ends the walk even if NextRecord never reaches an error status.
    for (int i = 0; i < 256 && !CH2_bIsError(GetRecordTypeAndLength(&r, &type)); i++)
        NextRecord(&r);

    CHARTCONFIG2 chart{0, FALSE, 1};
    SINT count = 0;
    if (ch2_GetMapDirectoryCount(&chart, &count) == CH2_STATUS_SUCCESS) {
        // At most 16 header slots are made, whatever count the file reports.
        std::vector<MAPHEADER2> headers((size_t)(count < 16 ? count : 16));
        MAPDIRECTORY2 dir{0, (SINT)headers.size(), headers.data()};
        ch2_ClearMapDirectory(&dir);
        ch2_LoadMapDirectory(&chart, &dir, &count);
        for (SINT i = 0; i < dir.iNumOfMaps; i++)
            Geometry(headers[(size_t)i]);
    }
    chartfuzz::Uninstall();
    return 0;
}
