// The chart art's sets as the chart engine expects them: the reference the generated
// tables and the installed store are checked against.
#pragma once
#include "graphics/gr_art.h"

#include <string>
#include <vector>

namespace arttest {

struct SetCase {
    const char* name;
    const U8* data;
    SINT slot, w, h, bytes, count;
    std::vector<const PIXELPOS*> pivots; // the set's main hot-spot table first
};

inline const std::vector<SetCase>& SymbolSets()
{
    static const std::vector<SetCase> sets = {
        {"Icon_Table_Lights", Icon_Table_Lights, 57, 18, 18, 216, 14, {Pivot_Table_Lights}},
        {"Icon_Table_Small_Lights", Icon_Table_Small_Lights, 64, 21, 33, 396, 25, {Pivot_Table_Small_Lights}},
        {"Icon_Table_Navaids", Icon_Table_Navaids, 53, 32, 28, 448, 179, {Pivot_Table_Navaids}},
        {"Icon_Table_Point", Icon_Table_Point, 55, 29, 33, 528, 54, {Pivot_Table_Point_PLTK, Pivot_Table_Point_ObjInfo}},
        {"Icon_Table_SmallWRO", Icon_Table_SmallWRO, 56, 14, 12, 96, 12, {Pivot_Table_SmallWRO}},
        {"Icon_Table_SMNavaids", Icon_Table_SMNavaids, 60, 24, 15, 180, 156, {Pivot_Table_SMNavaids}},
        {"Icon_Table_TrackRoute", Icon_Table_TrackRoute, 59, 30, 29, 464, 26, {Pivot_Table_TrackRoute}},
        {"Icon_Table_WRO", Icon_Table_WRO, 58, 28, 21, 336, 13, {Pivot_Table_WRO}},
        {"OE_Icon_Table_WRO", OE_Icon_Table_WRO, 61, 44, 36, 864, 13, {OE_Pivot_Table_WRO}},
        {"OE_Icon_Table_TrackRoute_CO", OE_Icon_Table_TrackRoute_CO, 62, 52, 52, 1456, 26, {OE_Pivot_Table_TrackRoute_CO}},
        {"OE_Icon_Table_Lights", OE_Icon_Table_Lights, 51, 36, 34, 680, 14, {OE_Pivot_Table_Lights}},
        {"OE_Icon_Table_New_Lights", OE_Icon_Table_New_Lights, 63, 36, 59, 1180, 6, {OE_Pivot_Table_New_Lights}},
        {"OE_Icon_Table_Navaids_CO", OE_Icon_Table_Navaids_CO, 52, 54, 54, 1512, 179, {OE_Pivot_Table_Navaids_CO}},
        {"OE_Icon_Table_Point_CO", OE_Icon_Table_Point_CO, 50, 58, 62, 1984, 54, {OE_Pivot_Table_Point_CO}},
        {"Icon_Table_Panoromic", Icon_Table_Panoromic, 65, 23, 23, 276, 16, {Pivot_Table_Panoromic}},
        {"Icon_Table_PSGII", Icon_Table_PSGII, 67, 20, 20, 240, 29, {Pivot_Table_PSGII}},
        {"OE_Icon_Table_Panoromic", OE_Icon_Table_Panoromic, 66, 46, 46, 1104, 16, {OE_Pivot_Table_Panoromic}},
        {"OE_Icon_Table_PSGII", OE_Icon_Table_PSGII, 68, 34, 34, 680, 29, {OE_Pivot_Table_PSGII}},
    };
    return sets;
}

// The placeholder data of the set named, as the generated table of placeholders holds it.
inline const U8* IdsOf(const char* name)
{
    for (SINT i = 0; i < GR_ART_nChartBitmapIds; i++)
        if (std::string(GR_ART_asChartBitmapIds[i].pszName) == name)
            return GR_ART_asChartBitmapIds[i].pData;
    return nullptr;
}

// Installs every symbol set's placeholders over the drawn sets, for tests that read
// back which symbol was printed from its identification strip.
inline ERRORCODE InstallIdentityArt() { return GR_ART_eInstallSets(GR_ART_asChartBitmapIds, GR_ART_nChartBitmapIds, true); }

inline const std::vector<SetCase>& PatternSets()
{
    static const std::vector<SetCase> sets = {
        {"PL_Pattern_Table8x8", PL_Pattern_Table8x8, 0, 8, 8, 8, 16, {}},
        {"PL_Pattern_Table16x16", PL_Pattern_Table16x16, 1, 16, 16, 32, 12, {}},
        {"PL_Pattern_Table64x64", PL_Pattern_Table64x64, 3, 64, 64, 512, 3, {}},
        {"PL_Pattern_Table104x104", PL_Pattern_Table104x104, 4, 104, 104, 1352, 3, {}},
        {"PL_Pattern_Table105x105", PL_Pattern_Table105x105, 5, 105, 105, 1470, 34, {}},
    };
    return sets;
}

// The navigation bitmaps (one per set) in the order they are installed; pattern slot 49.
struct NavCase {
    SINT slot, w, h;
};
inline const std::vector<NavCase>& NavBitmaps()
{
    static const std::vector<NavCase> sets = {
        {4, 3, 3}, {5, 3, 3}, {6, 21, 21}, {7, 16, 16}, {10, 25, 25}, {11, 20, 20}, {12, 20, 20},
    };
    return sets;
}
constexpr SINT kNavPatternSlot = 49;

} // namespace arttest
