/*
 * Opens a lake card for a heap-allocated instance record, reopens or closes it, and maps a
 * geographic position onto a rendered chart image. Opening builds the card folder from the root
 * and the folder name found on disk, and keeps the result of SBKToCVLInit in lUTMZone, where 0
 * marks the instance closed. ClCalcPixelCoord reads the instance's bImageValid and dblImageScale
 * with the open card's zone and hemisphere, so it answers only for an open card with a valid
 * image. The last three setters only store their argument in module-wide globals.
 */
#include "lakechart/chart_lib.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "kernel/l_log.h"
#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

constexpr const char* kCardFolder = "Shoalbk/";
constexpr int kMaxRootChars = CL_PATH_LENGTH - 1;
constexpr int kPixelClamp = 65536;

// The card folder's name as the root holds it. Cards are FAT and match
// names whatever their case ("shoalbk" on chart-select cards); this host
// does not, so the root is searched, the exact spelling first and a link
// never; "Shoalbk/" when nothing matches.
std::string FolderName(const char* root)
{
    // The folder name without its trailing slash, since the search matches a bare folder name; the
    // slash is put back on what is found.
    const std::string bare(kCardFolder, strlen(kCardFolder) - 1);
    std::string found;
    if (!U_FILE_bFindNameIn(P_HOST_DevicePath(root[0] != 0 ? root : ".").c_str(), bare.c_str(), U_FILE_KIND_FOLDER,
                            &found))
        return kCardFolder;
    return found + "/";
}

// root (cut to 127 characters) + its card folder; false when that does not fit.
bool CardFolder(char* out, const char* root)
{
    char cut[CL_PATH_LENGTH];
    snprintf(cut, sizeof cut, "%.*s", kMaxRootChars, root ? root : "");
    const int n = snprintf(out, CL_PATH_LENGTH, "%s%s", cut, FolderName(cut).c_str());
    // "%.*s" keeps at most 127 characters of root, and a null root counts as empty. snprintf
    // reports the length it wanted, so a cut path fails: a root of 125 characters plus "Shoalbk/"
    // needs 133 bytes of 128 and gives false.
    return n > 0 && n < CL_PATH_LENGTH;
}

// Opens the card of root for the instance; the card's zone, 0 on failure.
int OpenCard(ClInstance* inst, const char* root)
{
    if (!CardFolder(inst->szCardPath, root)) {
        log_me("lake chart: card path of %zu characters does not fit", strlen(root ? root : ""));
        inst->szCardPath[0] = 0;
        return 0;
    }
    return SBKToCVLInit(inst->szCardPath);
}

int Clamp(int64_t v)
{
    // Keeps the result within plus or minus 65536 so the int conversion cannot overflow; 100000
    // becomes 65536.
    return int(v < -kPixelClamp ? -kPixelClamp : (v > kPixelClamp ? kPixelClamp : v));
}

} // namespace

ClInstanceHandle ClCreateInstance(const char* root)
{
    ClInstance* inst = static_cast<ClInstance*>(cl_malloc(sizeof(ClInstance)));
    if (!inst)
        return nullptr;
    memset(inst, 0, sizeof *inst);
    BmInit(&inst->bmWork);
    inst->lUTMZone = OpenCard(inst, root);
    if (!inst->lUTMZone) {
        // Each failure undoes the steps in reverse: the card state is closed, the work bitmap's
        // pixels freed, then the record, and the caller gets null.
        SBKToCVLClose();
        BmDestroy(&inst->bmWork);
        cl_free(inst);
        return nullptr;
    }
    return inst;
}

void ClCreatePath(ClInstanceHandle inst, const char* root)
{
    if (!inst)
        return;
    inst->lUTMZone = OpenCard(inst, root);
    if (!inst->lUTMZone) {
        // The caller still holds the handle: keep the record, closed.
        SBKToCVLClose();
        // Clearing bImageValid makes ClCalcPixelCoord return 0 for this instance.
        inst->bImageValid = 0;
        log_me("lake chart: card %s could not be opened; the instance is closed", root ? root : "(null)");
    }
}

CL_BOOL ClInstanceIsOpen(ClInstanceHandle inst)
{
    return inst && inst->lUTMZone != 0;
}

void ClDestroyInstance(ClInstanceHandle inst)
{
    if (!inst)
        return;
    SBKToCVLClose();
    ResetSubFileState();
    BmDestroy(&inst->bmWork);
    cl_free(inst);
}

CL_BOOL ClChartCardName(const char* root, char* buffer, int length)
{
    if (!buffer || length <= 0)
        return 0;
    // The buffer is emptied first, so every refusal after this point leaves an empty string.
    buffer[0] = 0;
    char folder[CL_PATH_LENGTH];
    if (!CardFolder(folder, root))
        return 0;
    return SBKGetCardName(folder, buffer, length) ? 1 : 0;
}

ClError ClGetChartPalette(ClInstanceHandle inst, ClPalette** palette)
{
    // A null out pointer is ignored and a null instance yields a null palette; the result is
    // success either way.
    if (!palette)
        return clError_Success;
    *palette = inst ? &inst->bmWork.clPalette : nullptr;
    return clError_Success;
}

int ClCalcPixelCoord(ClInstanceHandle inst, const ClRenderChartParams* p, const ClBitmap* bitmap, double latitude,
                     double longitude, int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (!inst || !inst->bImageValid || !p || !bitmap)
        return 0;
    int zone = 0;
    char letter = 0;
    double ce = 0, cn = 0, e = 0, n = 0;
    const int hemisphere = SbkCvl_lGetUtmZoneHemisphere();
    // Both the image centre and the point are projected into the card's own zone with its
    // hemisphere, so their eastings and northings share one grid; a non-zero result from either
    // call fails.
    if (Convert_Geodetic_To_UTM(p->dblLatitude, p->dblLongitude, g_clCard.UTMZone, &zone, &letter, &ce, &cn, hemisphere) ||
        Convert_Geodetic_To_UTM(latitude, longitude, g_clCard.UTMZone, &zone, &letter, &e, &n, hemisphere))
        return 0;
    int64_t s = int64_t(inst->dblImageScale * 256);
    // Below 1/256 m per pixel the fixed-point scale would be 0.
    if (s < 1)
        s = 1;
    const int cx = bitmap->iWidth / 2;
    const int cy = bitmap->iHeight / 2;
    // With 2 metres per pixel s is 512; a point 100 m east of the centre gives ce - e = -100, and
    // px = cx - (-25600 / 512) = cx + 50; northing works the same way, so y grows northward.
    int64_t px = cx - ((int64_t(ce) - int64_t(e)) * 256) / s;
    int64_t py = cy - ((int64_t(cn) - int64_t(n)) * 256) / s;
    if (p->iHeadingRotation != 0) {
        // A heading of 90 gives 90 * 256 / 180 = 128, then 128 * 804 / 256 = 402.
        const int angle = int(((int64_t(p->iHeadingRotation) * 256) / 180) * 804 / 256);
        const int64_t c = FxCos(angle);
        const int64_t sn = FxSin(angle);
        const int64_t dx = px - cx;
        const int64_t dy = py - cy;
        // Turns the offset about the image centre; the shift by 8 together with cx * 256 treats c
        // and sn as fractions of 256, and adding 128 rounds to the nearest pixel.
        px = (int64_t(cx) * 256 + 128 + dx * c - dy * sn) >> 8;
        py = (int64_t(cy) * 256 + 128 + dx * sn + dy * c) >> 8;
    }
    *x = Clamp(px);
    *y = Clamp(py);
    return 1;
}

double ClAdjustToClosestScale(double scale)
{
    return AdjustToClosestScale(scale);
}

void ClSetLayerType(int type)
{
    g_eLayerType = type;
}

void SetOverlayInProgressSBM(int flag)
{
    g_bRenderingOverlay = flag;
}

void ClSetUnitType(int type)
{
    g_eUnitType = type;
}
