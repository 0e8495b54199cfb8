#include "graphics/gr_art.h"

#include <array>

// The pixels, hot spots and set tables are generated (tools/gen_chart_art); this file
// holds the names the chart engine reads, the fonts' records and the palettes.

void fnt_INIT_Rudiraras06x09(GR_FONT* pFont) { *pFont = GR_ART_sFontRudiraras06x09; }
void fnt_INIT_Rudiraras06x11(GR_FONT* pFont) { *pFont = GR_ART_sFontRudiraras06x11; }
void fnt_INIT_Rudiraras09x15(GR_FONT* pFont) { *pFont = GR_ART_sFontRudiraras09x15; }
void fnt_INIT_Rudiraras12x17_OldEy(GR_FONT* pFont) { *pFont = GR_ART_sFontRudiraras12x17_OldEy; }
void fnt_INIT_Rudiraras12x21_OldEy(GR_FONT* pFont) { *pFont = GR_ART_sFontRudiraras12x21_OldEy; }
void fnt_INIT_Rudiraras18x29_OldEy(GR_FONT* pFont) { *pFont = GR_ART_sFontRudiraras18x29_OldEy; }

const PIXELPOS* Pivot_Table_Point = Pivot_Table_Point_PLTK;
const U8* OE_Icon_Table_TrackRoute = OE_Icon_Table_TrackRoute_CO;
const PIXELPOS* OE_Pivot_Table_TrackRoute = OE_Pivot_Table_TrackRoute_CO;
const U8* OE_Icon_Table_Navaids = OE_Icon_Table_Navaids_CO;
const PIXELPOS* OE_Pivot_Table_Navaids = OE_Pivot_Table_Navaids_CO;
const U8* OE_Icon_Table_Point = OE_Icon_Table_Point_CO;
const PIXELPOS* OE_Pivot_Table_Point = OE_Pivot_Table_Point_CO;

namespace {

constexpr COLOR Rgb(unsigned r, unsigned g, unsigned b)
{
    return (COLOR)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Entries 16-47: 32 hues around the wheel, two rows of lightness, so every entry of a
// palette differs; at night they are dimmed to keep the screen dark.
constexpr std::array<COLOR, GR_ART_CHART_PALETTE_SIZE> ChartPalette(const std::array<COLOR, 16>& base, bool night)
{
    std::array<COLOR, GR_ART_CHART_PALETTE_SIZE> p{};
    for (int i = 0; i < 16; i++)
        p[i] = base[i];
    for (int k = 0; k < 32; k++) {
        const int hue = (k % 16) * 6 * 256 / 16; // 0 .. 6 * 256, six sectors
        const int sector = hue / 256, f = hue % 256;
        const int hi = k < 16 ? 230 : 150, lo = k < 16 ? 60 : 20;
        const int up = lo + (hi - lo) * f / 256, down = hi - (hi - lo) * f / 256;
        int r = 0, g = 0, b = 0;
        switch (sector) {
        case 0: r = hi, g = up, b = lo; break;
        case 1: r = down, g = hi, b = lo; break;
        case 2: r = lo, g = hi, b = up; break;
        case 3: r = lo, g = down, b = hi; break;
        case 4: r = up, g = lo, b = hi; break;
        default: r = hi, g = lo, b = down; break;
        }
        if (night)
            r = r * 2 / 5, g = g * 2 / 5, b = b * 2 / 5;
        p[16 + k] = Rgb((unsigned)r, (unsigned)g, (unsigned)b);
    }
    return p;
}

constexpr std::array<COLOR, 16> kChartDay = {
    Rgb(0, 0, 0),       // 0 lines and text
    Rgb(40, 40, 40),    // 1 symbol ink: lines, outlines and black parts
    Rgb(150, 200, 120), // 2 drying
    Rgb(245, 220, 150), // 3 land
    Rgb(200, 120, 60),  // 4 brown
    Rgb(255, 150, 0),   // 5 orange
    Rgb(150, 200, 240), // 6 shallow water
    Rgb(255, 0, 255),   // 7 transparent key of 4-bit art, seldom seen
    Rgb(150, 150, 150), // 8 depth contours
    Rgb(230, 0, 0),     // 9 red
    Rgb(0, 170, 0),     // 10 green
    Rgb(250, 230, 0),   // 11 yellow
    Rgb(60, 130, 220),  // 12 rivers
    Rgb(200, 0, 160),   // 13 magenta
    Rgb(185, 220, 250), // 14 medium water
    Rgb(255, 255, 255), // 15 deep water
};

// At night the chart engine itself draws lines and text in 15 and the paper in 0,
// so the night table keeps 0 dark and 15 light.
constexpr std::array<COLOR, 16> kChartNight = {
    Rgb(0, 0, 20),      // 0 deep water (the engine's night paper)
    Rgb(185, 185, 185), // 1 symbol ink, light enough on the night water and land
    Rgb(40, 70, 30),    // 2 drying
    Rgb(115, 95, 55),   // 3 land, told from the paper and still under the night texts
    Rgb(90, 50, 20),    // 4 brown
    Rgb(130, 70, 0),    // 5 orange
    Rgb(20, 50, 90),    // 6 shallow water
    Rgb(100, 0, 100),   // 7 transparent key of 4-bit art
    Rgb(70, 70, 70),    // 8 depth contours
    Rgb(190, 20, 20),   // 9 red
    Rgb(0, 130, 0),     // 10 green
    Rgb(180, 170, 0),   // 11 yellow
    Rgb(30, 70, 140),   // 12 rivers
    Rgb(180, 40, 160),  // 13 magenta
    Rgb(10, 30, 60),    // 14 medium water
    Rgb(225, 225, 225), // 15 lines and text at night
};

constexpr auto kChartDayFull = ChartPalette(kChartDay, false);
constexpr auto kChartNightFull = ChartPalette(kChartNight, true);

} // namespace

#define GR_ART_ROW(a) a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]
const COLOR acCartographyPaletteWhiteBackground[GR_ART_CHART_PALETTE_SIZE] = {
    GR_ART_ROW(kChartDayFull), GR_ART_ROW((kChartDayFull.data() + 16)), GR_ART_ROW((kChartDayFull.data() + 32))};
const COLOR acCartographyPaletteBlackBackground[GR_ART_CHART_PALETTE_SIZE] = {
    GR_ART_ROW(kChartNightFull), GR_ART_ROW((kChartNightFull.data() + 16)), GR_ART_ROW((kChartNightFull.data() + 32))};
#undef GR_ART_ROW

// The navigation overlays: tracks, routes, the boat and marks. Loaded at colour-table
// entry 96, so 0 (entry 96) is the bird's-eye view's water, 4 (entry 100) the chart
// pane's background and that of the boxes behind names, 5 (entry 101) the text on them.
// The pane's background is the chart's paper, so what no area covers (a hole in a depth
// area) looks as the open water does, by day and at night.
const COLOR acNavPaletteWhiteBackground[GR_ART_NAV_PALETTE_SIZE] = {
    Rgb(150, 190, 230),     Rgb(0, 0, 200),     Rgb(0, 150, 0),   Rgb(0, 160, 160), Rgb(255, 255, 255), Rgb(0, 0, 0),
    Rgb(140, 90, 0),    Rgb(255, 0, 255),   Rgb(128, 128, 128), Rgb(255, 0, 0), Rgb(0, 220, 0),     Rgb(0, 220, 220),
    Rgb(255, 120, 0),   Rgb(255, 0, 160),   Rgb(240, 220, 0), Rgb(180, 0, 180),
};
const COLOR acNavPaletteBlackBackground[GR_ART_NAV_PALETTE_SIZE] = {
    Rgb(10, 30, 70),   Rgb(60, 100, 255),  Rgb(0, 200, 0),   Rgb(0, 200, 200), Rgb(0, 0, 20),      Rgb(220, 220, 220),
    Rgb(200, 140, 40),  Rgb(100, 0, 100),   Rgb(100, 100, 100), Rgb(255, 60, 60), Rgb(60, 255, 60),   Rgb(60, 255, 255),
    Rgb(255, 150, 30),  Rgb(255, 60, 190),  Rgb(255, 240, 40), Rgb(220, 60, 220),
};

ERRORCODE GR_ART_eInstallSets(const GR_ART_SET* pasSets, SINT n, bool bBitmaps)
{
    for (SINT i = 0; i < n; i++) {
        const GR_ART_SET& s = pasSets[i];
        ERRORCODE e = bBitmaps ? gr_InitBitmap(s.pData, s.nSlot, s.nWidth, s.nHeight, s.nBytesPer, s.nCount)
                               : gr_InitPattern(s.pData, s.nSlot, s.nWidth, s.nHeight, s.nBytesPer, s.nCount);
        if (GR_bIsError(e))
            return e;
    }
    return GR_SUCCESS;
}

ERRORCODE GR_ART_eInstallNavigationArt(void)
{
    ERRORCODE e = GR_ART_eInstallSets(GR_ART_asNavPatterns, GR_ART_nNavPatterns, false);
    return GR_bIsError(e) ? e : GR_ART_eInstallSets(GR_ART_asNavBitmaps, GR_ART_nNavBitmaps, true);
}
