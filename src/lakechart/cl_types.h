// Types shared by the whole lake-chart library: result codes, colours,
// palettes and the caller's 8-bit bitmap, plane points, and the records of
// the card's setup and grid files (little-endian on the card).
#pragma once
#include <stdint.h>

typedef int32_t CL_BOOL;

typedef enum ClError : int32_t {
    clError_Success = 0,
    clError_InvalidLatLon = 1,
    clError_ChartMemAlloc = 2,
    clError_ChartDbAccess = 3,
    clError_ChartFileIo = 4,
    clError_IconMemAlloc = 5,
    clError_TextMemAlloc = 6,
    clError_FontFileIo = 7,
    clError_FontFileMissing = 8,
    clError_FontFileEmpty = 9,
    clError_FontFileInvalid = 10,
    clError_FileIo = 11,
    clError_MemAlloc = 12,
    clError_ChartRenderAbort = 13,
} ClError;

typedef struct ClColor {
    unsigned char ucRed;
    unsigned char ucGreen;
    unsigned char ucBlue;
} ClColor;

constexpr int CL_PALETTE_SIZE = 256;

// Entries at and beyond nColorCount are unspecified.
typedef struct ClPalette {
    int nColorCount;
    ClColor colors[CL_PALETTE_SIZE];
} ClPalette;

// Caller-owned 8-bit image, rows packed, row 0 at the bottom edge.
typedef struct ClBitmap {
    int iWidth;
    int iHeight;
    unsigned char* pData;
} ClBitmap;

// The colour order of BMP palettes and tile palettes.
typedef struct CL_RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} CL_RGBQUAD;
static_assert(sizeof(CL_RGBQUAD) == 4);

// Plane point: UTM easting/northing in metres, or longitude/latitude in
// degrees for the WGS-84 wrappers.
typedef struct DPOINT {
    double x;
    double y;
} DPOINT;

typedef struct CL_POINT {
    int32_t x;
    int32_t y;
} CL_POINT;

// A grid rectangle in grid metres.
typedef struct MNMXCORL {
    int32_t xmn;
    int32_t ymn;
    int32_t xmx;
    int32_t ymx;
} MNMXCORL;
static_assert(sizeof(MNMXCORL) == 16);

// "setup.bin": 24 bytes, then an optional tail that may carry the hemisphere.
typedef struct SETUPDATA {
    int32_t iUTMZone;        // 1..60; 0 makes the card unusable
    int32_t iMaxDepthLayer;  // first level for depth readouts at a point
    char cMapPrefix[4];      // [0..1] file prefix, [2] highest subfile letter, [3] unused
    char cCardName[12];      // zero-padded
} SETUPDATA;
static_assert(sizeof(SETUPDATA) == 24);

constexpr int CL_SETUP_SIZE = 24;
constexpr int CL_MAX_GRIDS = 18;
constexpr int CL_GRID_RECORD_SIZE = 44; // on the card: nine int32, then the double
constexpr int CL_MAX_SUBFILES = 32;     // records of a subfile bounds file ("%iX.bin")

// Markers after the grid records of "grddef.bin".
constexpr uint32_t CL_MARKER_METRIC = 0x7F73E4C3;  // depths in quarter metres
constexpr uint32_t CL_MARKER_CONTOUR = 0x008C1B3C; // fit for contour following

// One level of "grddef.bin" in memory: the nine int32 of the card in file
// order, a gap, then the metres per pixel of the level's tiles.
typedef struct GRIDDEF {
    int32_t lGridId; // the "%i" of the level's file names
    MNMXCORL bounds; // the level's extent, grid metres
    int32_t lCellWidth;
    int32_t lCellHeight;
    int32_t lNumCols;
    int32_t lNumRows;
    int32_t lGap;
    double dblMetersPerPixel;
} GRIDDEF;
static_assert(sizeof(GRIDDEF) == 48);
