/*
 * Loads an opened card's chart parameters and depth-symbol table into module-wide globals.
 * ApplyCVLParms walks a fixed key table and hands each value it finds to ApplyKey, which writes a
 * number or a colour through that key's target pointer. LoadCVLParms reads the folder's parameter
 * text into a heap buffer and feeds it to ApplyCVLParms. ReadSymbolTable fills a scratch array,
 * and LoadCVLSymList copies it into SymDep only after a complete read. SBKToCVLInit runs the open
 * sequence: card files, the image-tile buffer, then parameters and symbols.
 */
#include "lakechart/cl_params.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kernel/l_log.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

int AllowDbug = 0;
int MAXBUFFEREDIMAGETILES = 0;
int SameDepthFilterBase = 300;
int DiffDepthFilterBase = 48;
int ChartTextSize = 14;
int CityTextSize = 16;
int LakeTextSize = 14;
int32_t ChartTextColor = 0x000000;
int32_t CityTextColor = 0x707070;
int32_t LakeTextColor = 0xFF0000;
CL_RGBQUAD HazardDepthColor = {5, 0, 236, 0};
CL_RGBQUAD DepthOffsetColor = {99, 165, 178, 0};
CL_RGBQUAD StandardResColor = {229, 196, 106, 0};
CL_RGBQUAD VellunaColor = {255, 128, 0, 0};
int MAX_CHARTOBJECT_SCALE = 10;
int MAX_CHARTTEXT_SCALE = 20;
int MIN_LAKENAME_TEXT_SCALE = 10;
int MIN_CITY_TEXT_SCALE = 20;
int MAX_CONTOURLINE_SCALE = 10;
int MAX_CONTOURTEXT_SCALE = 5;

int16_t minsym = 0;
int16_t maxsym = 0;
int16_t SymDep[CL_MAX_SYMBOLS][2];

namespace {

// A parameter text larger than this is no parameter file.
constexpr long kMaxParmFileBytes = 65536;

enum class ParmKind { Number, ReadBuffer, TextColor, QuadColor };

// Each key includes its '=', so the value starts right after the match. target is null only for
// ReadBuffer, whose value goes to db_SetReadBufferSize instead.
struct ParmKey {
    const char* key;
    ParmKind kind;
    void* target;
};

const ParmKey kParmKeys[] = {
    {"DBUG=", ParmKind::Number, &AllowDbug},
    {"READBUF=", ParmKind::ReadBuffer, nullptr},
    {"IMAGEBUF=", ParmKind::Number, &MAXBUFFEREDIMAGETILES},
    {"SDF=", ParmKind::Number, &SameDepthFilterBase},
    {"DDF=", ParmKind::Number, &DiffDepthFilterBase},
    {"CHARTTS=", ParmKind::Number, &ChartTextSize},
    {"CITYTS=", ParmKind::Number, &CityTextSize},
    {"LAKETS=", ParmKind::Number, &LakeTextSize},
    {"CHARTTC=", ParmKind::TextColor, &ChartTextColor},
    {"CITYTC=", ParmKind::TextColor, &CityTextColor},
    {"LAKETC=", ParmKind::TextColor, &LakeTextColor},
    {"HDC=", ParmKind::QuadColor, &HazardDepthColor},
    {"DOC=", ParmKind::QuadColor, &DepthOffsetColor},
    {"SRC=", ParmKind::QuadColor, &StandardResColor},
    {"VQC=", ParmKind::QuadColor, &VellunaColor},
    {"MXCOS=", ParmKind::Number, &MAX_CHARTOBJECT_SCALE},
    {"MXCTS=", ParmKind::Number, &MAX_CHARTTEXT_SCALE},
    {"MNLTS=", ParmKind::Number, &MIN_LAKENAME_TEXT_SCALE},
    {"MNCTYTS=", ParmKind::Number, &MIN_CITY_TEXT_SCALE},
    {"MXCTLS=", ParmKind::Number, &MAX_CONTOURLINE_SCALE},
    {"MXCTTS=", ParmKind::Number, &MAX_CONTOURTEXT_SCALE},
};

void ApplyKey(const ParmKey& k, const char* value)
{
    if (k.kind == ParmKind::Number || k.kind == ParmKind::ReadBuffer) {
        const long v = strtol(value, nullptr, 10);
        // Where long is wider than int, the value is clamped to ±0x7FFFFFFF, so 5000000000 becomes
        // 2147483647.
        const int clamped = v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF ? -0x7FFFFFFF : int(v));
        if (k.kind == ParmKind::ReadBuffer)
            db_SetReadBufferSize(clamped);
        else
            *static_cast<int*>(k.target) = clamped;
        return;
    }
    int r = 0, g = 0, b = 0;
    // All three or nothing: a short colour keeps the one in force.
    if (sscanf(value, "%i %i %i", &r, &g, &b) != 3)
        return;
    // Each component keeps only its low byte, and %i also accepts hex or octal. For example, "255
    // 0 0" gives 0x0000FF, with red in the low byte.
    if (k.kind == ParmKind::TextColor) {
        *static_cast<int32_t*>(k.target) = (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
    } else {
        CL_RGBQUAD* q = static_cast<CL_RGBQUAD*>(k.target);
        q->rgbRed = uint8_t(r);
        q->rgbGreen = uint8_t(g);
        q->rgbBlue = uint8_t(b);
        q->rgbReserved = 0;
    }
}

bool CardFileName(char* out, size_t size, const char* folder, const char* name)
{
    const int n = snprintf(out, size, "%s%s", folder, name);
    // snprintf returns the length before any cut, so n at or above size means the path was
    // truncated and is refused.
    return n > 0 && size_t(n) < size;
}

// Reads a whole symbol table into the scratch pair array; false leaves the
// module's table untouched.
int16_t s_scratch[CL_MAX_SYMBOLS][2];

bool ReadSymbolTable(FILE* f, bool wide, int16_t* lo, int16_t* hi)
{
    int16_t head[2];
    if (db_fread(head, 30, 4, f) != 4)
        return false;
    // head holds the first and last symbol numbers, so 100..349 gives 250 entries.
    const int count = int(head[1]) - int(head[0]) + 1;
    const int limit = wide ? CL_MAX_SYMBOLS : CL_MAX_BYTE_SYMBOLS;
    if (count < 1 || count > limit) {
        log_me("lake chart: symbol table %d..%d refused", head[0], head[1]);
        return false;
    }
    if (wide) {
        if (db_fread(s_scratch, 31, count * 4, f) != count * 4)
            return false;
    } else {
        // The narrow file stores each depth pair as two bytes, which are widened to int16_t
        // entries of the scratch table.
        static uint8_t bytes[CL_MAX_BYTE_SYMBOLS][2];
        if (db_fread(bytes, 31, count * 2, f) != count * 2)
            return false;
        for (int i = 0; i < count; ++i) {
            s_scratch[i][0] = bytes[i][0];
            s_scratch[i][1] = bytes[i][1];
        }
    }
    *lo = head[0];
    *hi = head[1];
    return true;
}

} // namespace

void ApplyCVLParms(const char* text)
{
    // Only the first occurrence of each key counts, wherever it stands in the text. Later keys in
    // kParmKeys are applied after earlier ones.
    for (const ParmKey& k : kParmKeys) {
        const char* at = strstr(text, k.key);
        if (at)
            ApplyKey(k, at + strlen(k.key));
    }
    // The tile count becomes a buffer size, so a negative value is floored at 0.
    if (MAXBUFFEREDIMAGETILES < 0)
        MAXBUFFEREDIMAGETILES = 0;
}

int LoadCVLParms(const char* folder)
{
    char path[CL_PATH_LENGTH];
    if (!CardFileName(path, sizeof path, folder, "CVLParm.txt"))
        return 0;
    FILE* f = db_fopen(path, "rb");
    if (!f)
        return 0;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    // A failed seek or tell, or a file over kMaxParmFileBytes, loads nothing and leaves every
    // value as it was.
    if (size < 0 || size > kMaxParmFileBytes || fseek(f, 0, SEEK_SET) != 0) {
        db_fclose(f);
        return 0;
    }
    char* text = static_cast<char*>(cl_malloc(unsigned(size) + 1));
    if (!text) {
        db_fclose(f);
        return 0;
    }
    // The text ends after the bytes actually read. An empty file gives an empty string and still
    // counts as loaded.
    const int got = size > 0 ? db_fread(text, 32, int(size), f) : 0;
    text[got > 0 ? got : 0] = 0;
    db_fclose(f);
    ApplyCVLParms(text);
    cl_free(text);
    return 1;
}

int LoadCVLSymList(const char* /*folder: the open card's*/)
{
    char path[CL_PATH_LENGTH];
    bool wide = true;
    FILE* f = nullptr;
    // The wide table is preferred. The narrow one is tried only when the wide file cannot be
    // opened, not when its contents are refused.
    if (cl_CardPath(path, sizeof path, "symls2.bin", 1))
        f = db_fopen2(path);
    if (!f) {
        wide = false;
        if (cl_CardPath(path, sizeof path, "symlst.bin", 1))
            f = db_fopen2(path);
    }
    if (!f)
        return 0;
    int16_t lo = 0, hi = 0;
    const bool ok = ReadSymbolTable(f, wide, &lo, &hi);
    db_fclose(f);
    if (!ok)
        return 0;
    minsym = lo;
    maxsym = hi;
    // lo and hi come from a successful read, so the pair count lies in 1..CL_MAX_SYMBOLS and fits
    // both arrays.
    memcpy(SymDep, s_scratch, size_t(hi - lo + 1) * sizeof SymDep[0]);
    return 1;
}

int SBKToCVLInit(const char* folder)
{
    ResetSubFileState();
    if (!cl_OpenCardFiles(folder))
        return 0;
    // The buffer is sized before LoadCVLParms runs, so this card's IMAGEBUF= value only takes
    // effect at the next open.
    AllocateImageTileBuffer(MAXBUFFEREDIMAGETILES);
    ClearImageTileBuffer();
    LoadCVLParms(folder);
    LoadCVLSymList(folder);
    return g_clCard.UTMZone;
}

void SBKToCVLClose(void)
{
    InitReadBuffer(1);
    FreeImageTileBuffer();
}
