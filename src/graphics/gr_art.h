// The art of the chart raster layer: the six bitmap fonts, the chart symbol sets and
// their hot spots, the chart fill and line patterns, the navigation overlay art and
// the palettes. The pixels are made at build time by tools/gen_chart_art from the table
// tools/chart_art.tsv (fonts from the installed DejaVu Sans Mono); the names, slots and
// geometry are the ones the chart engine expects.
//
// Drawn symbols: buoys and beacons by shape and colour pattern with their topmarks,
// lights with their flares, wrecks, rocks and obstructions, landmarks and marks, the
// anchorage, fishing, pilot and rescue places, coastguard and signal stations,
// annotation name plates, tracks and routes, panoramic photos and port services are
// vector figures in chart colours on a transparent (7) ground, after the usual chart
// conventions; black parts are drawn in the symbol ink (1), which stays visible at
// night. Every symbol is drawn; GR_ART_bIsDrawn tells which are (a symbol no table row
// drew would be its placeholder below), and GR_ART_asChartBitmapIds holds the
// placeholder of every symbol, for installing in place of the drawn sets where a test
// reads back which symbol was printed.
//
// Fonts: each glyph is rendered in one bit at the largest size at which every printable
// ASCII glyph fits the cell, centred on its advance with its baseline on the row above
// the descender rows; the few Latin-1 glyphs taller than that (accented capitals) are cut
// at the cell's top. Codes 0x00-0x1F and 0x7F-0x9F are blank.
//
// Placeholder symbols identify themselves, so a printed image says what was printed
// (x right, y up from the bitmap's bottom-left corner, w x h pixels):
// - A one-pixel frame in the set's colour (see chart_art.tsv; never 0, 7, 9, 12 or 15),
//   transparent (index 7) inside.
// - An identification strip from (1, 1): 15 bits, slot in bits 0-6 and index in bits
//   7-14, least significant first, one pixel per bit, colour 0 for 1 and 15 for 0.
//   Bit n is at x = 1 + n % (w - 2), y = 1 + n / (w - 2): it wraps to the next row up
//   in sets narrower than 17 pixels.
// - The hot spot of the set's main hot-spot table in colour 9, the only pixel of that
//   colour. Main tables use the centre (w / 2, h / 2), or the bottom centre (w / 2, 0)
//   for buoys, beacons and light flares (lights and navaid sets). Pivot_Table_Point_ObjInfo
//   differs from Pivot_Table_Point_PLTK at symbols 3, 35, 38, 39 and 40, where it takes
//   the bottom centre; those pixels are marked in colour 12, used nowhere else.
//
// Patterns (1 bit per pixel):
// - Line patterns (slot 0): the 64 bits read row by row from the first stored row are
//   the on/off sequence. Index 0 is solid; 1-7 are a dash of i steps and a gap of 8 - i;
//   8-15 repeat every 16 steps: a dash of i - 6, a gap, one dot, a gap (the dot in the
//   middle of the 16 - (i - 6) steps left, the extra step after it).
// - Fill patterns (slots 1, 3, 4, 5): one-pixel hatch lines; index i runs them
//   horizontally, vertically, along x = y and along x = -y for i % 4 = 0, 1, 2, 3, spaced
//   3 + i / 4 pixels apart: a pixel is set when y, x, x - y or x + y is a multiple of
//   the spacing (at 2 both diagonals would be the same checkerboard). Tile sides are not
//   all multiples of the spacing: seams are accepted.
// - Navigation lines (slot 49): dotted, dashed, long dash, dash-dot.
//
// Navigation bitmaps, each a set of one under its own slot, printed as (slot, 0): track
// point 4, saved-track point 5, boat 6, stationary boat 7, port 10, tide 11, current 12.
// They are simple shapes on a transparent (7) ground: track points a
// filled 3 x 3, the boat a triangle pointing up, the stationary boat a ring, the port an
// anchor, tide arrows up and down, current an arrow up.
#pragma once
#include "graphics/gr_font.h"
#include "graphics/gr_symbol.h"

// One generated set, as the store takes it.
typedef struct gr_art_set_tag {
    const char* pszName;
    const U8* pData;
    SINT nSlot;
    SINT nWidth;
    SINT nHeight;
    SINT nBytesPer;
    SINT nCount;
} GR_ART_SET;

// The chart symbol sets and patterns in the order they are installed.
extern const GR_ART_SET GR_ART_asChartBitmaps[];
extern const SINT GR_ART_nChartBitmaps;
// The same sets, every symbol its self-identifying placeholder.
extern const GR_ART_SET GR_ART_asChartBitmapIds[];
extern const SINT GR_ART_nChartBitmapIds;
// Whether symbol nIndex of the set in bitmap slot nSlot is drawn (else a placeholder).
bool GR_ART_bIsDrawn(SINT nSlot, SINT nIndex);
extern const GR_ART_SET GR_ART_asChartPatterns[];
extern const SINT GR_ART_nChartPatterns;
// The navigation patterns and one-bitmap sets in the order they are installed.
extern const GR_ART_SET GR_ART_asNavPatterns[];
extern const SINT GR_ART_nNavPatterns;
extern const GR_ART_SET GR_ART_asNavBitmaps[];
extern const SINT GR_ART_nNavBitmaps;

// Glyphs of the six fonts (slots 0 to 5 in this order).
extern const GR_FONT GR_ART_sFontRudiraras06x09;
extern const GR_FONT GR_ART_sFontRudiraras06x11;
extern const GR_FONT GR_ART_sFontRudiraras09x15;
extern const GR_FONT GR_ART_sFontRudiraras12x17_OldEy;
extern const GR_FONT GR_ART_sFontRudiraras12x21_OldEy;
extern const GR_FONT GR_ART_sFontRudiraras18x29_OldEy;

// Chart symbol sets (slot, size and count in chart_art.tsv).
extern const U8 Icon_Table_Lights[];
extern const U8 Icon_Table_Small_Lights[];
extern const U8 Icon_Table_Navaids[];
extern const U8 Icon_Table_Point[];
extern const U8 Icon_Table_SmallWRO[];
extern const U8 Icon_Table_SMNavaids[];
extern const U8 Icon_Table_TrackRoute[];
extern const U8 Icon_Table_WRO[];
extern const U8 OE_Icon_Table_WRO[];
extern const U8 OE_Icon_Table_TrackRoute_CO[];
extern const U8 OE_Icon_Table_Lights[];
extern const U8 OE_Icon_Table_New_Lights[];
extern const U8 OE_Icon_Table_Navaids_CO[];
extern const U8 OE_Icon_Table_Point_CO[];
extern const U8 Icon_Table_Panoromic[];
extern const U8 Icon_Table_PSGII[];
extern const U8 OE_Icon_Table_Panoromic[];
extern const U8 OE_Icon_Table_PSGII[];

// Chart patterns: line patterns (slot 0) and fill patterns (slots 1, 3, 4, 5).
extern const U8 PL_Pattern_Table8x8[];
extern const U8 PL_Pattern_Table16x16[];
extern const U8 PL_Pattern_Table64x64[];
extern const U8 PL_Pattern_Table104x104[];
extern const U8 PL_Pattern_Table105x105[];

// Hot spots, one per symbol of the set named alike.
extern const PIXELPOS OE_Pivot_Table_Point_CO[];
extern const PIXELPOS OE_Pivot_Table_Lights[];
extern const PIXELPOS OE_Pivot_Table_Navaids_CO[];
extern const PIXELPOS Pivot_Table_Navaids[];
extern const PIXELPOS Pivot_Table_Point_PLTK[];
extern const PIXELPOS Pivot_Table_Point_ObjInfo[];
extern const PIXELPOS Pivot_Table_SmallWRO[];
extern const PIXELPOS Pivot_Table_Lights[];
extern const PIXELPOS Pivot_Table_WRO[];
extern const PIXELPOS Pivot_Table_TrackRoute[];
extern const PIXELPOS Pivot_Table_SMNavaids[];
extern const PIXELPOS OE_Pivot_Table_WRO[];
extern const PIXELPOS OE_Pivot_Table_TrackRoute_CO[];
extern const PIXELPOS OE_Pivot_Table_New_Lights[];
extern const PIXELPOS Pivot_Table_Small_Lights[];
extern const PIXELPOS Pivot_Table_Panoromic[];
extern const PIXELPOS OE_Pivot_Table_Panoromic[];
extern const PIXELPOS Pivot_Table_PSGII[];
extern const PIXELPOS OE_Pivot_Table_PSGII[];

// The tables the chart engine reads through a name that may be switched: the point hot
// spots (plotter or object-information view) and the large-symbol sets.
extern const PIXELPOS* Pivot_Table_Point;
extern const U8* OE_Icon_Table_TrackRoute;
extern const PIXELPOS* OE_Pivot_Table_TrackRoute;
extern const U8* OE_Icon_Table_Navaids;
extern const PIXELPOS* OE_Pivot_Table_Navaids;
extern const U8* OE_Icon_Table_Point;
extern const PIXELPOS* OE_Pivot_Table_Point;

// Palettes (RGB565), day (white background) and night (black background). Chart indices
// that keep their meaning in both: 1 the grey of symbol lines, 2 drying, 3 land, 6
// shallow water, 8 depth contours, 9 red, 10 green, 11 yellow, 12 rivers, 13 magenta,
// 14 medium water; 16-47 further colours, every entry distinct. By day 0 is lines and
// text and 15 the paper (deep water); the engine swaps the two at night, so the night
// table has 0 dark, 15 light. Text keeps 4.5:1 and symbol lines 3:1 against the water
// and land under them in both. 1 is the symbols' ink, their lines and black parts:
// dark by day, light at night, where 0 is the paper; at night the land and the
// symbols' colours (red, green, yellow, magenta) keep 3:1 against the paper.
constexpr SINT GR_ART_CHART_PALETTE_SIZE = 48;
constexpr SINT GR_ART_NAV_PALETTE_SIZE = 16;
extern const COLOR acCartographyPaletteWhiteBackground[GR_ART_CHART_PALETTE_SIZE];
extern const COLOR acCartographyPaletteBlackBackground[GR_ART_CHART_PALETTE_SIZE];
extern const COLOR acNavPaletteWhiteBackground[GR_ART_NAV_PALETTE_SIZE];
extern const COLOR acNavPaletteBlackBackground[GR_ART_NAV_PALETTE_SIZE];

// Registers n generated sets as bitmap sets or as pattern sets, in order; the first
// failing status ends it and is returned, else GR_SUCCESS.
ERRORCODE GR_ART_eInstallSets(const GR_ART_SET* pasSets, SINT n, bool bBitmaps);

// Registers the navigation patterns and bitmaps in the order above; the first failing
// status, or GR_SUCCESS.
ERRORCODE GR_ART_eInstallNavigationArt(void);
