/*
 * Reads a depth card's shoal data from its "Shoalbk" folder and turns it into lat/long points of
 * zero depth, plus a band of pixels around them. All state lives in the one file-level
 * SbkSLWrapper record, so calls go in order: U_SBKSLWRAPPER_bLoadDwvBrimtraceCardSbk reads setup,
 * grids, level and symbols; U_SBKSLWRAPPER_bPrepareSLTiling projects a lat/long box into the
 * card's UTM zone and lists the grid cells and sub-file bounds it covers; U_SBKSLWRAPPER_s32GetSL
 * then fetches each cell's tile through an index walk, LZO and run-length decoding, classifies its
 * BMP pixels through the palette and symbol table, and writes the chosen pixels out as points.
 * Invalidating clears the load flag and both lists.
 */
#include "chart/u_sbkslwrapper.h"

#include <ctype.h>
#include <limits.h>
#include <lzo/lzo1x.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "kernel/l_log.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_tiles.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

// Grid records beyond this count are not read; ReadGrids clips the count to it.
constexpr int kMaxGrids = 18;
// Size of the SETUPDATA read from setup.bin; an optional tail carrying the zone hemisphere may
// follow it.
constexpr int kSetupBytes = 24;
// The nine S32 fields of a grid record; the double is read apart so that any padding the struct
// has before it takes no file bytes, giving 44 file bytes per record.
constexpr int kGridBytes = 36;
// Bounds on a sub-file trailer's values; TileInFile's index block holds kMaxIndexPerRec + 1
// entries.
constexpr int kMaxIndexPerRec = 64;
constexpr int kMaxIndexLevels = 8;
constexpr int kBmpPixels = 1078; // headers and palette before the pixels
// Pixels per tile side, one byte per pixel; pixels are addressed as y * kSide + x.
constexpr int kSide = 256;

// Cell id = row * nGridCol + col, and the cell's box starts at GridMinX + col * GridWidth and
// GridMinY + row * GridHeight.
struct GridDefRec {
    S32 GridID, GridMinX, GridMinY, GridMaxX, GridMaxY, GridWidth, GridHeight, nGridCol, nGridRow;
    double MetersPerPixel;
};

// pTileCompressed holds a tile's record as read, pTileTemp takes the LZO output and is then reused
// by Classify as the class map, and pTile holds the decoded BMP.
struct SbkSLWrapper_Struct {
    BOOLEAN bHasSbkDwv;
    char strShoalbkPath[256];
    SETUPDATA SetupData;
    S32 nUTMZoneHemisphere;
    GridDefRec GridDefs[kMaxGrids];
    S32 nNumGrids;
    // One row per symbol from minsym up; a symbol whose two values are both 0 marks a zero-depth
    // colour.
    S16 SymDep[U_SBKSLWRAPPER_MAX_SYMBOLS][2];
    S16 minsym, maxsym;
    S32 s32ZoomSL;
    S32 s32ZoomSLIndex;
    double dResPixSL;
    MNMXCORL shoreExtractGridBounds;
    // The query box in degrees; U_SBKSLWRAPPER_s32GetSL drops each point outside it.
    double dLoadLatMax, dLoadLatMin, dLoadLongMax, dLoadLongMin;
    S32 s32NumSLTiles;
    S32 s32CellIDArraySL[U_SBKSLWRAPPER_MAX_CELLS];
    S32 NumIndexBounds;
    // Entry i bounds the sub-file named with the letter 'A' + i.
    MNMXCORL IndexBounds[U_SBKSLWRAPPER_MAX_SUBFILES];
    U8 pTile[U_SBKSLWRAPPER_BUFFER_BYTES];
    U8 pTileTemp[U_SBKSLWRAPPER_BUFFER_BYTES];
    U8 pTileCompressed[U_SBKSLWRAPPER_BUFFER_BYTES];
    // Compressed length of the last record found, and the output capacity handed to the run-length
    // decoder (set on load).
    S32 nLengthTileC;
    S32 nLengthTileDC;
};

SbkSLWrapper_Struct SbkSLWrapper;
// lzo_init is tried on the first decode and tried again while it fails.
bool s_lzoReady;

// A file of the card folder, through the device root; its reads are given
// up once the card is seen going.
FILE* OpenCardFile(const char* name)
{
    // Every card name is taken relative to the folder stored by the load call.
    const std::string path = P_HOST_DevicePath(std::string(SbkSLWrapper.strShoalbkPath) + "/" + name);
    return U_FILE_pfOpenInPlaceWithin(path.c_str());
}

bool CardFileExists(const char* name)
{
    // Presence is tested by opening the file.
    FILE* f = OpenCardFile(name);
    if (f)
        fclose(f);
    return f != nullptr;
}

// "%c%c" + rest with the map prefix; the prefix must be two letters or digits
// so that the name stays in the folder.
bool PrefixedName(char* out, size_t size, const char* rest)
{
    const char a = SbkSLWrapper.SetupData.cMapPrefix[0], b = SbkSLWrapper.SetupData.cMapPrefix[1];
    if (!isalnum((unsigned char)a) || !isalnum((unsigned char)b))
        return false;
    const int n = snprintf(out, size, "%c%c%s", a, b, rest);
    // snprintf returns the length it needed, so a result that does not fit the buffer is refused
    // rather than used cut short.
    return n > 0 && size_t(n) < size;
}

bool ReadSetup()
{
    FILE* f = OpenCardFile("setup.bin");
    if (!f)
        return false;
    // Up to five bytes after the setup are read, only when the setup itself came whole.
    U8 tail[6];
    const size_t got = fread(&SbkSLWrapper.SetupData, 1, kSetupBytes, f);
    const size_t more = got == size_t(kSetupBytes) ? fread(tail, 1, 5, f) : 0;
    fclose(f);
    if (got != size_t(kSetupBytes))
        return false;
    // Hemisphere defaults to 1. A 28-byte file leaves four tail bytes, taken as they are; 29 or
    // more leave five, and the first of them is skipped.
    SbkSLWrapper.nUTMZoneHemisphere = 1;
    if (more == 4)
        memcpy(&SbkSLWrapper.nUTMZoneHemisphere, tail, 4);
    else if (more == 5)
        memcpy(&SbkSLWrapper.nUTMZoneHemisphere, tail + 1, 4);
    // UTM has zones 1 to 60; any other zone fails the load.
    const S32 zone = SbkSLWrapper.SetupData.iUTMZone;
    return zone >= 1 && zone <= 60;
}

bool ReadGrids()
{
    char name[32];
    if (!PrefixedName(name, sizeof name, "grddef.bin"))
        return false;
    FILE* f = OpenCardFile(name);
    if (!f)
        return false;
    S32 count = 0;
    // The count must read and be at least 1; a larger count than kMaxGrids is clipped and the
    // extra records stay unread.
    bool ok = fread(&count, 1, 4, f) == 4 && count >= 1;
    if (count > kMaxGrids)
        count = kMaxGrids;
    for (S32 i = 0; ok && i < count; ++i) {
        GridDefRec& g = SbkSLWrapper.GridDefs[i];
        ok = fread(&g, 1, kGridBytes, f) == size_t(kGridBytes) &&
             fread(&g.MetersPerPixel, 1, 8, f) == 8;
    }
    fclose(f);
    // On failure no grid counts, so LevelGridUsable refuses any level.
    SbkSLWrapper.nNumGrids = ok ? count : 0;
    return ok;
}

// The extraction level's grid must exist and have cells whose ids fit.
bool LevelGridUsable()
{
    // ChooseLevel picks index 10, 11 or 12; with 12 grids read, index 12 is refused and 11
    // accepted.
    if (SbkSLWrapper.s32ZoomSLIndex >= SbkSLWrapper.nNumGrids)
        return false;
    const GridDefRec& g = SbkSLWrapper.GridDefs[SbkSLWrapper.s32ZoomSLIndex];
    // Keeping col * row within INT_MAX keeps every cell id, and row * nGridCol + col in the
    // tiling, inside an S32.
    return g.GridWidth > 0 && g.GridHeight > 0 && g.nGridCol > 0 && g.nGridRow > 0 &&
           int64_t(g.nGridCol) * g.nGridRow <= INT_MAX;
}

bool ChooseLevel()
{
    // The first marker file present wins, so the 20 level is preferred over 40 and 80; zoom goes
    // into the sub-file names and sets the band width of the points.
    static const struct {
        const char* marker;
        S32 zoom, index;
        double res;
    } levels[] = {{"dwv20A.bin", 20, 12, 0.78125}, {"dwv40A.bin", 40, 11, 1.5625}, {"dwv80A.bin", 80, 10, 3.125}};
    for (const auto& l : levels) {
        if (CardFileExists(l.marker)) {
            SbkSLWrapper.s32ZoomSL = l.zoom;
            SbkSLWrapper.s32ZoomSLIndex = l.index;
            SbkSLWrapper.dResPixSL = l.res;
            return true;
        }
    }
    return false;
}

bool ReadSymbols()
{
    char name[32];
    if (!PrefixedName(name, sizeof name, "symls2.bin"))
        return false;
    FILE* f = OpenCardFile(name);
    if (!f)
        return false;
    // The file starts with the lowest and highest symbol numbers; 10 and 25 give n = 16 rows of
    // four bytes to read.
    S16 range[2];
    bool ok = fread(range, 1, 4, f) == 4;
    const S32 n = ok ? S32(range[1]) - range[0] + 1 : 0;
    ok = ok && n >= 1 && n <= U_SBKSLWRAPPER_MAX_SYMBOLS;
    if (ok)
        ok = fread(SbkSLWrapper.SymDep, 1, size_t(n) * 4, f) == size_t(n) * 4;
    fclose(f);
    if (ok) {
        SbkSLWrapper.minsym = range[0];
        SbkSLWrapper.maxsym = range[1];
    }
    return ok;
}

// With nGridCol 100, cell 250 gives col 50 and row 2; sums run in 64 bits and are clamped into
// S32.
MNMXCORL CellBox(S32 cell)
{
    const GridDefRec& g = SbkSLWrapper.GridDefs[SbkSLWrapper.s32ZoomSLIndex];
    const int64_t col = cell % g.nGridCol, row = cell / g.nGridCol;
    auto clamp = [](int64_t v) { return S32(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    const int64_t x = g.GridMinX + col * g.GridWidth, y = g.GridMinY + row * g.GridHeight;
    return {clamp(x), clamp(y), clamp(x + g.GridWidth), clamp(y + g.GridHeight)};
}

bool Overlap(const MNMXCORL& a, const MNMXCORL& b)
{
    // Comparisons are strict, so boxes that only touch on an edge count as overlapping.
    return !(a.xmx < b.xmn || b.xmx < a.xmn || a.ymx < b.ymn || b.ymx < a.ymn);
}

// Leaves the stream at its end; ReadAt seeks before each read.
long FileSize(FILE* f)
{
    if (fseek(f, 0, SEEK_END) != 0)
        return -1;
    return ftell(f);
}

bool ReadAt(FILE* f, long at, void* buf, size_t n, long size)
{
    // A range reaching past the file's end is refused, so offsets taken from the file never read
    // outside it.
    if (at < 0 || at + long(n) > size || fseek(f, at, SEEK_SET) != 0)
        return false;
    return fread(buf, 1, n, f) == n;
}

// Looks the cell up in one open tile sub-file; its compressed length, or 0.
S32 TileInFile(FILE* f, S32 cell)
{
    // The GRIDFILEHEADER is the file's last bytes.
    const long size = FileSize(f);
    GRIDFILEHEADER h;
    if (size < long(sizeof h) || !ReadAt(f, size - long(sizeof h), &h, sizeof h, size))
        return 0;
    if (h.NumPerIndexRec < 1 || h.NumPerIndexRec > kMaxIndexPerRec || h.NumIndexLevs < 1 ||
        h.NumIndexLevs > kMaxIndexLevels)
        return 0;
    // Each index level is one block of NumPerIndexRec + 1 entries; the last entry whose GridCellID
    // is not above the cell (and whose loc is set) gives the next position. Ids 0, 100, 200 and
    // cell 150 choose entry 1; after the last level pos points into the run of tile records.
    GRIDINDEXREC block[kMaxIndexPerRec + 1];
    const int entries = h.NumPerIndexRec + 1;
    long pos = h.FirstIndexLoc;
    for (int lev = 0; lev < h.NumIndexLevs; ++lev) {
        if (!ReadAt(f, pos, block, size_t(entries) * sizeof(GRIDINDEXREC), size))
            return 0;
        // A cell before the block's first id, or an empty first entry, is not in this file.
        if (cell < block[0].GridCellID || block[0].loc < 0)
            return 0;
        int j = 0;
        while (j + 1 < entries && block[j + 1].loc >= 0 && block[j + 1].GridCellID <= cell)
            ++j;
        pos = block[j].loc;
    }
    // Records run forwards only, so the scan ends by the file's end.
    while (pos >= 0 && pos < size) {
        // Each record is an 8-byte head (ID, Length) and Length bytes; a negative Length is
        // refused so the position only grows.
        IDLength head;
        if (!ReadAt(f, pos, &head, sizeof head, size) || head.Length < 0)
            return 0;
        if (head.ID == cell) {
            // A zero length, or one larger than the buffer, counts as not found.
            if (head.Length == 0 || head.Length > U_SBKSLWRAPPER_BUFFER_BYTES ||
                !ReadAt(f, pos + 8, SbkSLWrapper.pTileCompressed, size_t(head.Length), size))
                return 0;
            SbkSLWrapper.nLengthTileC = head.Length;
            return head.Length;
        }
        pos += 8 + long(head.Length);
    }
    return 0;
}

// Unpacks the compressed tile into pTile; false for a tile that does not
// come out exactly one BMP long.
bool DecodeTile(S32 length)
{
    if (!s_lzoReady)
        s_lzoReady = lzo_init() == LZO_E_OK;
    if (!s_lzoReady)
        return false;
    memset(SbkSLWrapper.pTile, 0, sizeof SbkSLWrapper.pTile);
    // On entry got is the output room offered to the LZO decoder; on return it is the number of
    // bytes produced.
    lzo_uint got = U_SBKSLWRAPPER_TILE_BYTES;
    if (lzo1x_decompress_safe(SbkSLWrapper.pTileCompressed, lzo_uint(length), SbkSLWrapper.pTileTemp, &got,
                              nullptr) != LZO_E_OK ||
        got == 0)
        return false;
    // The LZO output is itself run-length coded; only exactly U_SBKSLWRAPPER_TILE_BYTES decoded
    // bytes count as a tile.
    const S32 n = U_SBKSLWRAPPER_s32RunLengthDecode(SbkSLWrapper.pTileTemp, S32(got), SbkSLWrapper.pTile,
                                                    SbkSLWrapper.nLengthTileDC);
    return n == U_SBKSLWRAPPER_TILE_BYTES;
}

const CL_RGBQUAD& PaletteEntry(int i)
{
    // The palette starts 54 bytes into the BMP; its 256 four-byte entries end at 54 + 1024 = 1078,
    // kBmpPixels.
    return reinterpret_cast<const CL_RGBQUAD*>(SbkSLWrapper.pTile + 54)[i];
}

bool IsZeroDepthColour(const CL_RGBQUAD& q)
{
    // Only colours passing this test carry a symbol number, green * 256 + red - 32768; green 128
    // and red 5 give symbol 5.
    if ((q.rgbBlue != 254 && q.rgbBlue != 255) || (q.rgbGreen == 255 && q.rgbRed == 255))
        return false;
    const S32 sym = S32(q.rgbGreen) * 256 + q.rgbRed - 32768;
    if (sym < SbkSLWrapper.minsym || sym > SbkSLWrapper.maxsym)
        return false;
    // The symbol's row is taken from minsym up; both values 0 make it zero depth.
    const S16* d = SbkSLWrapper.SymDep[sym - SbkSLWrapper.minsym];
    return d[0] == 0 && d[1] == 0;
}

// Pixel classes in pTileTemp: 1 zero depth, 2 water, 3 band, 0 other.
void Classify(int band)
{
    // The first palette index matching each test is used; when none matches, -1 stays and no pixel
    // byte equals it.
    int zero = -1, water = -1;
    for (int i = 0; i < 256; ++i) {
        const CL_RGBQUAD& q = PaletteEntry(i);
        if (zero < 0 && IsZeroDepthColour(q))
            zero = i;
        if (water < 0 && q.rgbBlue == 251 && q.rgbGreen == 128 && q.rgbRed == 0)
            water = i;
    }
    U8* cls = SbkSLWrapper.pTileTemp;
    const U8* px = SbkSLWrapper.pTile + kBmpPixels;
    for (int i = 0; i < kSide * kSide; ++i)
        cls[i] = px[i] == zero ? 1 : px[i] == water ? 2 : 0;
    // Each zero-depth pixel marks class-0 pixels in the square band pixels around it as class 3;
    // band 2 gives a 5 by 5 square, and zero and water pixels keep their class.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (cls[y * kSide + x] != 1)
                continue;
            for (int yy = y - band; yy <= y + band; ++yy)
                for (int xx = x - band; xx <= x + band; ++xx)
                    if (xx >= 0 && yy >= 0 && xx < kSide && yy < kSide && cls[yy * kSide + xx] == 0)
                        cls[yy * kSide + xx] = 3;
        }
    // From an edge inward, up to band + 1 class-0 pixels become class 3, stopping at the first
    // pixel of any other class.
    auto walk = [&](int x, int y, int dx, int dy) {
        for (int k = 0; k <= band; ++k, x += dx, y += dy) {
            U8& c = cls[y * kSide + x];
            if (c != 0)
                return;
            c = 3;
        }
    };
    // Each p runs the walk in from all four edges of the tile.
    for (int p = 0; p < kSide; ++p) {
        walk(p, 0, 0, 1);
        walk(0, p, 1, 0);
        walk(p, kSide - 1, 0, -1);
        walk(kSide - 1, p, -1, 0);
    }
}

} // namespace

// Always returns FALSE; tiling and point extraction refuse to run until a load succeeds again.
BOOLEAN U_SBKSLWRAPPER_bInvalidateDwvZeroCard(void)
{
    SbkSLWrapper.bHasSbkDwv = FALSE;
    SbkSLWrapper.s32NumSLTiles = 0;
    SbkSLWrapper.NumIndexBounds = 0;
    return FALSE;
}

BOOLEAN U_SBKSLWRAPPER_bBrimtraceSLAviable(void)
{
    return SbkSLWrapper.bHasSbkDwv;
}

BOOLEAN U_SBKSLWRAPPER_bLoadDwvBrimtraceCardSbk(const char* strPath)
{
    // Cleared first so that a failed load leaves no card in use.
    U_SBKSLWRAPPER_bInvalidateDwvZeroCard();
    if (!strPath)
        return FALSE;
    // "Shoalbk" is appended with no separator added; a path that does not fit the buffer fails the
    // load.
    const int n = snprintf(SbkSLWrapper.strShoalbkPath, sizeof SbkSLWrapper.strShoalbkPath, "%sShoalbk", strPath);
    if (n < 0 || size_t(n) >= sizeof SbkSLWrapper.strShoalbkPath)
        return FALSE;
    SbkSLWrapper.nLengthTileDC = U_SBKSLWRAPPER_TILE_BYTES;
    // Order matters: grid and symbol names use the prefix from the setup, and the level check
    // needs both the grids and the chosen level.
    if (!ReadSetup() || !ReadGrids() || !ChooseLevel() || !LevelGridUsable() || !ReadSymbols())
        return FALSE;
    // The card name field is 12 bytes without a terminator; copying into 13 zeroed bytes ends it.
    char card[13] = {};
    memcpy(card, SbkSLWrapper.SetupData.cCardName, 12);
    log_me("[%d]%s: DWV BRM card ok. %s,  m_nNumGrids: %d, Zoom: %d, Res: %f, minsym: %d, maxsym: %d, Nsym: %d \n",
           __LINE__, __func__, card, SbkSLWrapper.nNumGrids, SbkSLWrapper.s32ZoomSL, SbkSLWrapper.dResPixSL,
           SbkSLWrapper.minsym, SbkSLWrapper.maxsym, SbkSLWrapper.maxsym - SbkSLWrapper.minsym);
    SbkSLWrapper.bHasSbkDwv = TRUE;
    return TRUE;
}

BOOLEAN U_SBKSLWRAPPER_bPrepareSLTiling(double dLatMin, double dLatMax, double dLongMin, double dLongMax)
{
    SbkSLWrapper_Struct& w = SbkSLWrapper;
    w.s32NumSLTiles = 0;
    w.NumIndexBounds = 0;
    if (!w.bHasSbkDwv)
        return FALSE;
    w.dLoadLatMin = dLatMin;
    w.dLoadLatMax = dLatMax;
    w.dLoadLongMin = dLongMin;
    w.dLoadLongMax = dLongMax;
    // The box starts inverted so that the first projected corner sets all four sides.
    MNMXCORL box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // The lat/long rectangle is not a rectangle in UTM, so the box is the minimum and maximum of
    // all four projected corners.
    const double corners[4][2] = {{dLatMin, dLongMin}, {dLatMax, dLongMin}, {dLatMin, dLongMax}, {dLatMax, dLongMax}};
    for (const auto& c : corners) {
        double north = 0, east = 0;
        char zone[8];
        // Each corner is projected into the card's own zone and hemisphere, whichever zone it
        // really lies in.
        LLtoUTM(CL_WGS84, c[0], c[1], &north, &east, w.SetupData.iUTMZone, zone, w.nUTMZoneHemisphere);
        // A position far outside the zone has no cell of this card.
        if (!(east > INT_MIN && east < INT_MAX && north > INT_MIN && north < INT_MAX))
            return FALSE;
        box.xmn = box.xmn < S32(east) ? box.xmn : S32(east);
        box.xmx = box.xmx > S32(east) ? box.xmx : S32(east);
        box.ymn = box.ymn < S32(north) ? box.ymn : S32(north);
        box.ymx = box.ymx > S32(north) ? box.ymx : S32(north);
    }
    w.shoreExtractGridBounds = box;
    const GridDefRec& g = w.GridDefs[w.s32ZoomSLIndex];
    // Integer division gives the first and one-past-last column; GridMinX 0, GridWidth 1000 and x
    // 2500 to 4200 give columns 2, 3 and 4. Ranges are then clipped to the grid.
    int64_t c0 = (int64_t(box.xmn) - g.GridMinX) / g.GridWidth;
    int64_t c1 = (int64_t(box.xmx) - g.GridMinX) / g.GridWidth + 1;
    int64_t r0 = (int64_t(box.ymn) - g.GridMinY) / g.GridHeight;
    int64_t r1 = (int64_t(box.ymx) - g.GridMinY) / g.GridHeight + 1;
    c0 = c0 < 0 ? 0 : c0;
    r0 = r0 < 0 ? 0 : r0;
    c1 = c1 > g.nGridCol ? g.nGridCol : c1;
    r1 = r1 > g.nGridRow ? g.nGridRow : r1;
    // Cells are listed row by row; past U_SBKSLWRAPPER_MAX_CELLS the rest are dropped without
    // notice.
    for (int64_t r = r0; r < r1 && w.s32NumSLTiles < U_SBKSLWRAPPER_MAX_CELLS; ++r)
        for (int64_t c = c0; c < c1 && w.s32NumSLTiles < U_SBKSLWRAPPER_MAX_CELLS; ++c)
            w.s32CellIDArraySL[w.s32NumSLTiles++] = S32(r * g.nGridCol + c);
    char rest[16], name[32];
    // The "X" file is a plain run of MNMXCORL records, read until its end or
    // U_SBKSLWRAPPER_MAX_SUBFILES.
    snprintf(rest, sizeof rest, "%dX.bin", w.s32ZoomSL);
    if (PrefixedName(name, sizeof name, rest)) {
        if (FILE* f = OpenCardFile(name)) {
            while (w.NumIndexBounds < U_SBKSLWRAPPER_MAX_SUBFILES &&
                   fread(&w.IndexBounds[w.NumIndexBounds], 1, sizeof(MNMXCORL), f) == sizeof(MNMXCORL))
                ++w.NumIndexBounds;
            fclose(f);
        }
    }
    // TRUE only when there are both sub-file bounds and at least one cell.
    return w.NumIndexBounds > 0 && w.s32NumSLTiles > 0;
}

S32 U_SBKSLWRAPPER_s32GetSbkTile(S32 nCellID)
{
    SbkSLWrapper_Struct& w = SbkSLWrapper;
    // Reset so that a miss leaves 0 behind.
    w.nLengthTileC = 0;
    if (!w.bHasSbkDwv || nCellID < 0)
        return 0;
    const GridDefRec& g = w.GridDefs[w.s32ZoomSLIndex];
    // Ids beyond the grid are refused before CellBox uses them.
    if (int64_t(nCellID) >= int64_t(g.nGridCol) * g.nGridRow)
        return 0;
    const MNMXCORL cell = CellBox(nCellID);
    // Sub-file i is named zoom plus letter, e.g. zoom 20 and i 1 give "<prefix>20B.bin"; only
    // those whose bounds overlap the cell are opened, and the first that holds the record wins.
    for (S32 i = 0; i < w.NumIndexBounds; ++i) {
        if (!Overlap(w.IndexBounds[i], cell))
            continue;
        char rest[16], name[32];
        snprintf(rest, sizeof rest, "%d%c.bin", w.s32ZoomSL, char('A' + i));
        FILE* f = PrefixedName(name, sizeof name, rest) ? OpenCardFile(name) : nullptr;
        if (!f)
            continue;
        const S32 length = TileInFile(f, nCellID);
        fclose(f);
        if (length > 0)
            return length;
    }
    return 0;
}

// Each signed control byte n either copies the next n bytes (n > 0) or repeats the next byte -n
// times; 03 a b c FD x decodes to a b c x x x. Returns the output length, or -1 when input or
// capacity runs out.
S32 U_SBKSLWRAPPER_s32RunLengthDecode(const U8* in, S32 length, U8* out, S32 capacity)
{
    S32 o = 0;
    for (S32 i = 0; i < length;) {
        const int n = int(int8_t(in[i++]));
        if (n > 0) {
            if (i + n > length || o + n > capacity)
                return -1;
            memcpy(out + o, in + i, size_t(n));
            i += n;
            o += n;
        } else {
            if (i >= length || o - n > capacity)
                return -1;
            memset(out + o, in[i++], size_t(-n));
            o -= n;
        }
    }
    return o;
}

// The array's contents change with each U_SBKSLWRAPPER_bPrepareSLTiling and are cleared by
// invalidation.
S32 U_SBKSLWRAPPER_s32ListedCells(const S32** ps32Cells)
{
    if (ps32Cells)
        *ps32Cells = SbkSLWrapper.s32CellIDArraySL;
    return SbkSLWrapper.s32NumSLTiles;
}

S32 U_SBKSLWRAPPER_s32GetSL(double* pdAddLat, double* pdAddLong, float* pfAddDpt, float* pfAddBT, S32 s32AddIndex,
                            S32 s32AddBufferSize)
{
    SbkSLWrapper_Struct& w = SbkSLWrapper;
    S32 added = 0;
    // Points go from s32AddIndex on; room is how many slots remain before s32AddBufferSize.
    const S32 room = s32AddBufferSize - s32AddIndex;
    if (!w.bHasSbkDwv || !pdAddLat || !pdAddLong || !pfAddDpt || !pfAddBT || s32AddIndex < 0 || room <= 0)
        return 0;
    // Band width in pixels: 1 at zoom 20, 2 at zoom 40, 3 otherwise.
    const int band = w.s32ZoomSL == 20 ? 1 : w.s32ZoomSL == 40 ? 2 : 3;
    for (S32 k = 0; k < w.s32NumSLTiles; ++k) {
        const S32 cell = w.s32CellIDArraySL[k];
        const S32 length = U_SBKSLWRAPPER_s32GetSbkTile(cell);
        if (length <= 0 || !DecodeTile(length))
            continue;
        const MNMXCORL b = CellBox(cell);
        // Corners UL, UR, LR, LL.
        const double xs[4] = {double(b.xmn), double(b.xmx), double(b.xmx), double(b.xmn)};
        const double ys[4] = {double(b.ymx), double(b.ymx), double(b.ymn), double(b.ymn)};
        double lat[4], lon[4];
        for (int i = 0; i < 4; ++i)
            UTMtoLL(CL_WGS84, ys[i], xs[i], w.SetupData.iUTMZone, w.nUTMZoneHemisphere, &lat[i], &lon[i]);
        // Centre of the four corners, and per-pixel steps: the right-edge sum minus the left-edge
        // sum over 512 is the mean edge difference over 256 pixels; the same holds top to bottom.
        const double latM = (lat[0] + lat[1] + lat[2] + lat[3]) / 4, lonM = (lon[0] + lon[1] + lon[2] + lon[3]) / 4;
        const double kLatX = (lat[1] + lat[2] - lat[0] - lat[3]) / 512, kLatY = (lat[3] + lat[2] - lat[0] - lat[1]) / 512;
        const double kLonX = (lon[1] + lon[2] - lon[0] - lon[3]) / 512, kLonY = (lon[3] + lon[2] - lon[0] - lon[1]) / 512;
        Classify(band);
        const U8* cls = w.pTileTemp;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const U8 c = cls[y * kSide + x];
                if (c != 1 && c != 3)
                    continue;
                // ky = 255 - y places pixel row 0 at the cell's lower corners and row 255 at its
                // upper ones.
                const double ky = 255 - y;
                // Pixel centres lie 127.5 pixels either side of the cell's centre.
                const double la = latM + (x - 127.5) * kLatX + (ky - 127.5) * kLatY;
                if (la < w.dLoadLatMin || la > w.dLoadLatMax)
                    continue;
                const double lo = lonM + (x - 127.5) * kLonX + (ky - 127.5) * kLonY;
                if (lo < w.dLoadLongMin || lo > w.dLoadLongMax)
                    continue;
                // Zero-depth and band pixels are both written with depth 0 and -1 in the last
                // array.
                pdAddLat[s32AddIndex + added] = la;
                pdAddLong[s32AddIndex + added] = lo;
                pfAddDpt[s32AddIndex + added] = 0.0f;
                pfAddBT[s32AddIndex + added] = -1.0f;
                // Once the buffer is full the count is returned and the remaining pixels and cells
                // are dropped.
                if (++added >= room) {
                    log_me("[%d]%s:max no points reached! exiting! \n", __LINE__, __func__);
                    return added;
                }
            }
    }
    return added;
}
