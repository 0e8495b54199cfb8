/*
 * Keeps the one open lake card in g_clCard and fills it from the card folder's setup and
 * grid-definition files. cl_OpenCardFiles clears the record, stores the folder, then runs
 * ReadSetup before ReadGrids, because the grid file's name uses the map prefix the setup record
 * supplies; any refusal clears the card again. Every path built from card data goes through
 * cl_CardPath, which refuses unsafe names and prefixes and paths that would not fit.
 */
#include "lakechart/cl_files.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/ls_fs.h"
#include "lakechart/db_file.h"

// The same values ForgetCard restores: no zone, prefix "mn", northern hemisphere.
CL_CARD g_clCard = {0, 0, "", "mn", "", 0, 0, 0, "", 1, 0, {}, {}, 0, 0};

namespace {

CL_CARD& k = g_clCard;
constexpr int kSiteBounds = 2;

bool ReadExact(FILE* f, void* out, size_t n)
{
    return fread(out, 1, n, f) == n;
}

int32_t LeS32(const unsigned char* b)
{
    return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}

// Length of an open file, -1 when it cannot be measured; leaves it at the start.
long Measure(FILE* f)
{
    if (fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long n = ftell(f);
    if (n < 0 || fseek(f, 0, SEEK_SET) != 0)
        return -1;
    return n;
}

bool ReadSetup(void)
{
    char path[CL_PATH_LENGTH];
    // Not prefixed: the map prefix is only known after this record is read.
    if (!cl_CardPath(path, sizeof path, "setup.bin", 0))
        return false;
    FILE* f = db_fopen(path, "rb");
    if (f == nullptr)
        return false;
    const long length = Measure(f);
    unsigned char rec[CL_SETUP_SIZE];
    bool ok = length >= CL_SETUP_SIZE && ReadExact(f, rec, sizeof rec);
    int32_t hemisphere = 1;
    if (ok && length - CL_SETUP_SIZE >= 4) {
        unsigned char tail[5];
        // Up to five bytes after the record are read and the hemisphere is their last four: 4
        // extra bytes give bytes 0..3, 6 extra give bytes 1..4; fewer than 4, or a failed read,
        // leave 1.
        const size_t n = length - CL_SETUP_SIZE == 4 ? 4 : 5;
        if (ReadExact(f, tail, n))
            hemisphere = LeS32(tail + n - 4);
    }
    if (db_fclose(f) != 0 || !ok)
        return false;

    // Zone at byte 0, deepest layer at 4, prefix at 8 and 9, highest subfile letter at 10, name at
    // 12 to 23; nothing is stored until zone and prefix pass.
    const int32_t zone = LeS32(rec);
    const char prefix[3] = {(char)rec[8], (char)rec[9], '\0'};
    if (zone < 1 || zone > 60 || !cl_IsSafePrefix(prefix))
        return false;
    k.UTMZone = zone;
    k.MaxDepthLayer = LeS32(rec + 4);
    memcpy(k.MapPrefix, prefix, sizeof prefix);
    k.MaxSubFileID = (char)rec[10];
    memcpy(k.cCardName, rec + 12, 12);
    k.cCardName[12] = '\0';
    k.s_lUTMZoneHemisphere = hemisphere;
    return true;
}

// Grid metres the drawing can hold: it works in 1/64 metre in 32 bits. Any
// UTM grid lies well inside.
constexpr int64_t kMaxGridMetres = INT32_MAX / 64;

// A level's scale: from a micrometre a pixel to twenty kilometres; the
// drawing keeps it in 1/100000 metre in 32 bits.
constexpr double kMinMetresPerPixel = 1e-6;
constexpr double kMaxMetresPerPixel = 20000;

bool WithinGrid(int64_t v)
{
    return v >= -kMaxGridMetres && v <= kMaxGridMetres;
}

bool LevelIsSound(const GRIDDEF& g)
{
    // Products are formed in 64 bits so they cannot wrap: a level starting at 0 with 1000 columns
    // of 40000 m ends at 40000000, beyond 33554431, and is refused.
    return g.lCellWidth > 0 && g.lCellHeight > 0 && g.lNumCols >= 0 && g.lNumRows >= 0 &&
           (int64_t)g.lNumCols * g.lNumRows <= INT32_MAX && isfinite(g.dblMetersPerPixel) &&
           g.dblMetersPerPixel >= kMinMetresPerPixel && g.dblMetersPerPixel <= kMaxMetresPerPixel &&
           WithinGrid(g.bounds.xmn) && WithinGrid(g.bounds.ymn) && WithinGrid(g.bounds.xmx) && WithinGrid(g.bounds.ymx) &&
           WithinGrid(g.bounds.xmn + (int64_t)g.lNumCols * g.lCellWidth) &&
           WithinGrid(g.bounds.ymn + (int64_t)g.lNumRows * g.lCellHeight);
}

bool ReadGrids(void)
{
    char path[CL_PATH_LENGTH];
    if (!cl_CardPath(path, sizeof path, "grddef.bin", 1))
        return false;
    FILE* f = db_fopen(path, "rb");
    if (f == nullptr)
        return false;
    unsigned char b[CL_GRID_RECORD_SIZE];
    bool ok = ReadExact(f, b, 4);
    const int32_t count = ok ? LeS32(b) : 0;
    ok = ok && count >= 1 && count <= CL_MAX_GRIDS;
    for (int i = 0; ok && i < count; i++) {
        ok = ReadExact(f, b, CL_GRID_RECORD_SIZE);
        if (!ok)
            break;
        // Records are written into g_clCard as they are read, so a refused level leaves earlier
        // ones in place until the caller's ForgetCard clears them.
        GRIDDEF& g = k.GridDefs[i];
        g.lGridId = LeS32(b);
        g.bounds = {LeS32(b + 4), LeS32(b + 8), LeS32(b + 12), LeS32(b + 16)};
        g.lCellWidth = LeS32(b + 20);
        g.lCellHeight = LeS32(b + 24);
        g.lNumCols = LeS32(b + 28);
        g.lNumRows = LeS32(b + 32);
        g.lGap = 0;
        memcpy(&g.dblMetersPerPixel, b + 36, sizeof(double));
        ok = LevelIsSound(g);
    }
    if (ok) {
        // Either marker may carry either flag; a missing marker sets neither.
        for (int m = 0; m < 2 && ReadExact(f, b, 4); m++) {
            const uint32_t v = (uint32_t)LeS32(b);
            if (v == CL_MARKER_METRIC)
                k.isMetricEncoded = 1;
            else if (v == CL_MARKER_CONTOUR)
                k.isContourCompatible = 1;
        }
    }
    db_fclose(f);
    if (!ok)
        return false;
    k.NumGrids = count;
    for (int i = 0; i < count; i++) {
        char name[24];
        // For a level id of 7 and prefix "mn" the probe opens the folder + "mn7A.bin"; a missing
        // file marks the level invalid but does not refuse the card.
        snprintf(name, sizeof name, "%dA.bin", (int)k.GridDefs[i].lGridId);
        FILE* t = cl_CardPath(path, sizeof path, name, 1) ? db_fopen(path, "rb") : nullptr;
        k.GridDefsValid[i] = t != nullptr;
        if (t != nullptr)
            db_fclose(t);
    }
    return true;
}

void ForgetCard(void)
{
    k.UTMZone = 0;
    k.MaxDepthLayer = 0;
    k.MaxSubFileID = 0;
    memcpy(k.MapPrefix, "mn", 3);
    k.cCardName[0] = '\0';
    k.s_lUTMZoneHemisphere = 1;
    k.NumGrids = 0;
    memset(k.GridDefs, 0, sizeof k.GridDefs);
    memset(k.GridDefsValid, 0, sizeof k.GridDefsValid);
    k.isMetricEncoded = 0;
    k.isContourCompatible = 0;
}

} // namespace

int cl_OpenCardFiles(const char* folder)
{
    k.InitCalled = 1;
    k.ByteSwapNeeded = 0;
    InitReadBuffer(1);
    // The record is cleared and the folder emptied before any check, so a refused open leaves no
    // earlier card behind.
    ForgetCard();
    k.SBKPath[0] = '\0';
    // A folder of 128 characters or more would not fit SBKPath with its terminator.
    if (folder == nullptr || strlen(folder) >= sizeof k.SBKPath)
        return 0;
    memcpy(k.SBKPath, folder, strlen(folder) + 1);
    if (!ReadSetup() || !ReadGrids()) {
        ForgetCard();
        return 0;
    }
    // Only a zone of 1 to 60 reaches here, so a successful open never returns 0.
    return k.UTMZone;
}

int SBKGetCardName(const char* folder, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0)
        return 0;
    buffer[0] = '\0';
    char path[CL_PATH_LENGTH];
    // The path is built directly rather than through cl_CardPath, so no open card or prefix is
    // needed.
    const int n = snprintf(path, sizeof path, "%s%s", folder != nullptr ? folder : "", "setup.bin");
    if (n < 0 || n >= (int)sizeof path)
        return 0;
    FILE* f = cl_fopen(path, "rb");
    if (f == nullptr)
        return 0;
    SETUPDATA rec;
    const bool ok = ReadExact(f, &rec, sizeof rec);
    LS_fclose(f);
    if (!ok)
        return 0;
    // At most length - 1 characters are copied: with length 8, seven name bytes and a terminator;
    // a longer buffer takes the whole name field.
    const int copy = length - 1 < (int)sizeof rec.cCardName ? length - 1 : (int)sizeof rec.cCardName;
    memcpy(buffer, rec.cCardName, (size_t)copy);
    buffer[copy] = '\0';
    buffer[length - 1] = '\0';
    return 1;
}

int32_t SbkCvl_lGetUtmZoneHemisphere(void)
{
    return k.s_lUTMZoneHemisphere;
}

int IsDepthweaveMetric(void)
{
    return k.isMetricEncoded;
}

// Card data is read as stored: these three report no swap and return values unchanged.
int IsByteSwapNeeded(void)
{
    return 0;
}

uint16_t swap16(uint16_t v)
{
    return v;
}

uint32_t swap32(uint32_t v)
{
    return v;
}

int cl_IsSafeName(const char* name)
{
    // Any ".." substring is refused, even inside a name such as "a..b".
    return name != nullptr && name[0] != '\0' && name[0] != '/' && strstr(name, "..") == nullptr;
}

int cl_IsSafePrefix(const char* prefix)
{
    auto ok = [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    };
    // Only the first two characters are checked; whatever follows is not looked at.
    return prefix != nullptr && ok(prefix[0]) && ok(prefix[1]);
}

int cl_CardPath(char* out, size_t size, const char* name, int prefixed)
{
    if (out == nullptr || size == 0)
        return 0;
    out[0] = '\0';
    if (!cl_IsSafeName(name) || (prefixed && !cl_IsSafePrefix(k.MapPrefix)))
        return 0;
    const int n = snprintf(out, size, "%s%s%s", k.SBKPath, prefixed ? k.MapPrefix : "", name);
    // A cut path is refused and out emptied, so callers never open a truncated name.
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

int cl_ReadSubFileBounds(const char* name, MNMXCORL* out, int max)
{
    if (out == nullptr || max <= 0)
        return 0;
    char path[CL_PATH_LENGTH];
    if (!cl_CardPath(path, sizeof path, name, 1))
        return 0;
    FILE* f = db_fopen2(path);
    if (f == nullptr)
        return 0;
    unsigned char b[CL_MAX_SUBFILES * sizeof(MNMXCORL)];
    const int got = db_fread(b, kSiteBounds, (int)sizeof b, f);
    db_fclose(f);
    // A trailing part record is dropped: 40 bytes read give 2 records of 16 bytes, then the count
    // is cut to max.
    int count = got > 0 ? got / (int)sizeof(MNMXCORL) : 0;
    if (count > max)
        count = max;
    for (int i = 0; i < count; i++) {
        const unsigned char* r = b + i * sizeof(MNMXCORL);
        out[i] = {LeS32(r), LeS32(r + 4), LeS32(r + 8), LeS32(r + 12)};
    }
    return count;
}
