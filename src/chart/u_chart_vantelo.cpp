// The built-in base map on the chart: the switch's instance, the installed
// set's check and numbers, and the vector-tile render adapter.
#include "chart/u_chart_vantelo.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "basemap/zuz_quillon_render.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "chartengine/ch2_types.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_wstring.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_color.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_utils.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace {

// Matched with or without a trailing slash by FolderPath.
const char* const kApplicationRoot = "/usr/tarrow/";
const char* const kBaseName = "zadadar";
constexpr U32 kThemeNameLen = 128;
// Pixels past the band are filled with this colour-table entry by
// U_CHART_VANTELO_bClearPastTheBand.
constexpr U32 kChartBackground = 100; // colour-table entry of the chart where nothing is drawn

// Single base-map instance shared by every function here; its zuzFile is opened lazily by
// U_CHART_VANTELO_bOpenInstalled and closed by U_CHART_VANTELO_vBeginUpdate.
U_CHART_GENERIC_ChartInstance_VBTestChartData s_ChartInstance_VBTestChartData;
// Fallback pixel block given to the instance before any open of the source;
// U_CHART_VANTELO_bOpenForSource fills it with one colour.
COLOR uBitmap[U_CHART_VANTELO_BITMAP_WIDTH * U_CHART_VANTELO_BITMAP_HEIGHT];
char s_themeName[kThemeNameLen];
// Set between U_CHART_VANTELO_vBeginUpdate and U_CHART_VANTELO_vEndUpdate, both under the
// RES_CHART_GENERIC lock; renders in that span return aborted.
BOOLEAN bUpdatingData = FALSE;

// The installed set lives in the application root ("/usr/tarrow" on the
// unit, $TARROW_CWD here); a card's folder goes through the device root.
std::string FolderPath(const char* pcFolder)
{
    const std::string folder = pcFolder != nullptr ? pcFolder : "";
    const std::string app = L_UTILS_cpGetPathnamePtr();
    // The application root in any of three spellings (with or without slash, or the running path)
    // maps to the set beside the application; every other folder goes through P_HOST_DevicePath.
    if (folder == kApplicationRoot || folder + "/" == kApplicationRoot || folder == app)
        return app + "/" + kBaseName + ".zuz";
    char name[100];
    snprintf(name, sizeof name, "%s/%s.zuz", folder.c_str(), kBaseName);
    return P_HOST_DevicePath(name);
}

std::string InstalledPath(void) { return FolderPath(kApplicationRoot); }

BOOLEAN Check(const std::string& path)
{
    // Only a check result of exactly 1 counts as passing.
    return ZuzFile_Check(const_cast<char*>(path.c_str())) == 1;
}

// A number of the set in a folder, through a handle of its own: the
// instance's handle is not touched. 0 when the set fails its check.
U32 FolderNumber(const char* pcFolder, U32 (*pfnNumber)(ZuzFileH))
{
    const std::string path = FolderPath(pcFolder);
    if (!Check(path))
        return 0;
    ZuzFileH h = ZuzFile_Open(const_cast<char*>(path.c_str()));
    if (h == nullptr)
        return 0;
    // The handle is closed before returning, so the instance's own handle is never involved.
    const U32 n = pfnNumber(h);
    ZuzFile_Close(h);
    return n;
}

BOOLEAN Setting(FOURCHARID id)
{
    BOOLEAN v = FALSE, valid = FALSE;
    // TRUE only when the fetch succeeds, the value is marked valid and it is set; anything else
    // reads as FALSE.
    return H_DATABASE_bFetchBoolean(id, &v, &valid, nullptr) && valid && v;
}

U32 SettingU32(FOURCHARID id)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    // A failed fetch or invalid value reads as 0, which vThemeName treats as the day palette.
    return H_DATABASE_bFetchU32(id, &v, &valid, nullptr) && valid ? v : 0;
}

// One face per point size: regular, bold, wide-text.
struct Face {
    int point;
    const FONT_DEF* const* regular;
    const FONT_DEF* const* bold;
    const FONT_DEF* const* wide;
};

#define FACE(n) {n, &myriad_pro_size##n##_font_def_ptr, &myriad_pro_bold_size##n##_font_def_ptr, &arialuni_size##n##_font_def_ptr}
// Point size 9 has no regular face, so FaceOf answers NULL for a regular 9-point request outside
// Unicode languages.
const Face kFaces[] = {
    {9, nullptr, &myriad_pro_bold_size9_font_def_ptr, &arialuni_size9_font_def_ptr},
    FACE(14), FACE(16), FACE(17), FACE(19), FACE(21), FACE(26), FACE(32),
    FACE(38), FACE(44), FACE(62), FACE(71), FACE(76), FACE(100), FACE(133),
};
#undef FACE

// Size class to point size and line height.
struct SizeRow {
    U8 uSize;
    int point;
    int height;
};
// Size classes 11, 13 and 15 are absent: FindSize answers NULL for them and
// U_CHART_VANTELO_vChooseFont falls back.
const SizeRow kSizes[] = {
    {1, 9, 12},   {2, 14, 19},  {3, 16, 21},  {4, 17, 23},   {5, 19, 25},   {6, 21, 28},    {7, 26, 35},   {8, 32, 43},
    {9, 38, 51},  {10, 44, 60}, {12, 62, 84}, {14, 71, 96},  {16, 76, 103}, {17, 100, 136}, {18, 133, 181},
};

const SizeRow* FindSize(U8 uSize)
{
    for (const SizeRow& r : kSizes)
        if (r.uSize == uSize)
            return &r;
    return nullptr;
}

const FONT_DEF* FaceOf(int point, BOOLEAN bBold)
{
    for (const Face& f : kFaces) {
        if (f.point != point)
            continue;
        // In a Unicode language the wide-text face is chosen whatever bBold says.
        const FONT_DEF* const* p = U_WSTRING_bIsUnicodeLanguage() ? f.wide : bBold ? f.bold : f.regular;
        return p != nullptr ? *p : nullptr;
    }
    return nullptr;
}

// The view of the pane and the settings, into the instance.
void PrepareInstance(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, const NAV_VIEW_INFO* pNVI)
{
    // Example: small icons, large text and palette 3 give "Small-Icons_Large-Text_Night"; any
    // palette but 3 gives "Day".
    U_CHART_VANTELO_vThemeName(Setting(FCID_SCYS), Setting(FCID_SCTS), SettingU32(FCID_SPAL), s_themeName,
                               sizeof s_themeName);
    // The instance keeps a pointer to the module buffer, so the name stays valid until the next
    // render rewrites it.
    inst->themeName = s_themeName;
    // A render before any open of the source still needs the view's size.
    if (inst->Bitmap.pData == nullptr)
        inst->Bitmap = U_CHART_GENERIC_Bitmap_VBTestChartData{U_CHART_VANTELO_BITMAP_WIDTH,
                                                              U_CHART_VANTELO_BITMAP_HEIGHT, uBitmap};
    inst->bSpotSoundingVisible = Setting(FCID_SCSS);
    // Rotation, scale, centre offset and centre are copied so ZuzFile_FindBoundaries and
    // U_CHART_VANTELO_bClearPastTheBand see the same view.
    inst->RotContext = pNVI->RotContext;
    inst->nPixelsPerMMM = pNVI->nPixelsPerMMM;
    inst->CenterOffset = pNVI->CenterOffset;
    inst->ptCenterMM = pNVI->ptCenterMM;
}

} // namespace

U_CHART_GENERIC_ChartInstance_VBTestChartData* U_CHART_VANTELO_pInstance(void) { return &s_ChartInstance_VBTestChartData; }

BOOLEAN U_CHART_GENERIC_bIsChartCardValid_VxTestChartData(void) { return Check(InstalledPath()); }

BOOLEAN U_CHART_VANTELO_bInstalledUsable(void)
{
    T_CHART_STATE* st = T_CHART_pState();
    // The check of the installed set runs once and is cached in the chart state until
    // U_CHART_VANTELO_vEndUpdate clears bBaseMapChecked.
    if (!st->bBaseMapChecked) {
        st->bBaseMapUsable = U_CHART_GENERIC_bIsChartCardValid_VxTestChartData();
        st->bBaseMapChecked = TRUE;
    }
    return st->bBaseMapUsable;
}

BOOLEAN U_CHART_VANTELO_bOpenInstalled(void)
{
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = &s_ChartInstance_VBTestChartData;
    if (inst->zuzFile == nullptr) {
        // The temporary path string lives until the end of this statement, long enough for the
        // open.
        inst->zuzFile = ZuzFile_Open(const_cast<char*>(InstalledPath().c_str()));
        // A set the check let through but that will not open is not tried
        // again on every render; the next card event or update checks anew.
        if (inst->zuzFile == nullptr)
            T_CHART_pState()->bBaseMapUsable = FALSE;
    }
    return inst->zuzFile != nullptr;
}

BOOLEAN U_CHART_VANTELO_bOpenForSource(void)
{
    if (!U_CHART_VANTELO_bInstalledUsable())
        return FALSE;
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = &s_ChartInstance_VBTestChartData;
    // Its result is not checked; the version numbers are read from whatever handle the instance
    // holds.
    U_CHART_VANTELO_bOpenInstalled();
    fprintf(stderr, "part number is %d-%d\n", (int)ZuzFile_PartNumberMajor(inst->zuzFile),
            (int)ZuzFile_PartNumberMinor(inst->zuzFile));
    const char* build = ZuzFile_BuildNumber(inst->zuzFile);
    fprintf(stderr, "build number is %s\n", build != nullptr ? build : "** not defined **");
    inst->Bitmap.iWidth = U_CHART_VANTELO_BITMAP_WIDTH;
    inst->Bitmap.iHeight = U_CHART_VANTELO_BITMAP_HEIGHT;
    inst->Bitmap.pData = uBitmap;
    // With no colour table loaded the block is cleared to 0.
    const COLOR fill = gCOLOR_pcolColorTable != nullptr ? gCOLOR_pcolColorTable[34] : 0;
    for (COLOR& c : uBitmap)
        c = fill;
    return TRUE;
}

void U_CHART_VANTELO_vBeginUpdate(void)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    bUpdatingData = TRUE;
    // The handle is closed and forgotten so the files can be replaced; the next render or number
    // request reopens through U_CHART_VANTELO_bOpenInstalled once the update ends.
    ZuzFile_Close(s_ChartInstance_VBTestChartData.zuzFile);
    s_ChartInstance_VBTestChartData.zuzFile = nullptr;
}

void U_CHART_VANTELO_vEndUpdate(void)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    bUpdatingData = FALSE;
    // Forces the installed set to be checked again on the next usability query, because the files
    // may have changed.
    T_CHART_pState()->bBaseMapChecked = FALSE;
}

BOOLEAN U_CHART_VANTELO_bUpdatingData(void) { return bUpdatingData; }

BOOLEAN U_CHART_GENERIC_bHasVanteloData(void) { return U_CHART_VANTELO_bInstalledUsable(); }

// Gives 0 both when the set is unusable and when it will not open.
U32 U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber(void)
{
    if (!U_CHART_VANTELO_bInstalledUsable())
        return 0;
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    // An open handle answers too: a 0 here would offer the same map again.
    if (!U_CHART_VANTELO_bOpenInstalled())
        return 0;
    return ZuzFile_PartNumberMajor(s_ChartInstance_VBTestChartData.zuzFile);
}

char* U_CHART_GENERIC_pcGetVanteloDataCurrentSoftwareNumber(void)
{
    if (!U_CHART_VANTELO_bInstalledUsable())
        return nullptr;
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (!U_CHART_VANTELO_bOpenInstalled())
        return nullptr;
    // Pointer straight from the open handle; NULL when the set is unusable or fails to open.
    return ZuzFile_BuildNumber(s_ChartInstance_VBTestChartData.zuzFile);
}

U32 U_CHART_GENERIC_u32GetVanteloDataPartNumber(const char* pcFolder)
{
    return FolderNumber(pcFolder, ZuzFile_PartNumberMajor);
}

U32 U_CHART_GENERIC_u32GetVanteloDataVersionNumber(const char* pcFolder)
{
    return FolderNumber(pcFolder, ZuzFile_PartNumberMinor);
}

U32 U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber(const char* pcFolder)
{
    // Each folder number opens its own handle via FolderNumber and answers 0 for a set that fails
    // its check.
    return FolderNumber(pcFolder, ZuzFile_BuildNumberTimes1000);
}

BOOLEAN U_CHART_GENERIC_bVanteloDataDamaged(const char* pcFolder)
{
    const std::string path = FolderPath(pcFolder);
    // Looked at where it lies: a link there is no usable set.
    const U_FILE_KIND kind = U_FILE_eKindInPlace(path.c_str(), nullptr);
    if (kind == U_FILE_KIND_NONE)
        return FALSE;
    if (kind != U_FILE_KIND_FILE || !Check(path))
        return TRUE;
    ZuzFileH h = ZuzFile_Open(const_cast<char*>(path.c_str()));
    if (h == nullptr)
        return TRUE;
    ZuzFile_Close(h);
    return FALSE;
}

U32 U_CHART_GENERIC_u32InitVanteloLibrary(void)
{
    // Forgets the handle without closing it; always answers 0.
    s_ChartInstance_VBTestChartData.zuzFile = nullptr;
    return 0;
}

void U_CHART_VANTELO_vThemeName(BOOLEAN bLargeIcons, BOOLEAN bLargeText, U32 u32Palette, char* pcName, U32 u32Len)
{
    snprintf(pcName, u32Len, "%s_%s_%s", bLargeIcons ? "Large-Icons" : "Small-Icons",
             bLargeText ? "Large-Text" : "Small-Text", u32Palette == 3 ? "Night" : "Day");
}

void U_CHART_VANTELO_vChooseFont(const VanteloTextStyle* pStyle, VanteloQuillonTextStyle* pOut)
{
    pOut->font = nullptr;
    pOut->s32FontHeight = 0;
    const SizeRow* row = FindSize(pStyle->uSize);
    if (pStyle->fontFamily == VanteloFontFamilyType_MyriadProRegular) {
        // Regular text at size class 1, or at an unknown class, falls back to class 2 (14 pt, line
        // height 19), which avoids the missing regular 9-point face.
        if (row == nullptr || row->uSize == 1) {
            printf("no font %d\n", (int)pStyle->uSize);
            row = FindSize(2);
        }
    } else if (pStyle->fontFamily == VanteloFontFamilyType_MyriadProBold) {
        // Bold text at an unknown class falls back to class 1 (9 pt, line height 12).
        if (row == nullptr) {
            printf("no font size %d\n", (int)pStyle->uSize);
            row = FindSize(1);
        }
    } else {
        printf("no font no family %d\n", (int)pStyle->fontFamily);
        // Unknown families keep a NULL font and a height of 0.
        return;
    }
    pOut->font = FaceOf(row->point, pStyle->fontFamily == VanteloFontFamilyType_MyriadProBold);
    pOut->s32FontHeight = row->height;
}

void U_CHART_VANTELO_vDrawItems(NAV_VIEW_INFO* pNVI, UNIT_TYPE eDepthUnit)
{
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = &s_ChartInstance_VBTestChartData;
    // ASCII mode is switched on only for the label drawing and switched off again whether or not
    // the font array could be allocated.
    G_TRUETYPE_vSetASCIIMode(TRUE);
    fprintf(stderr, "nTextStyleCount = %d\n", (int)inst->nTextStyleCount);
    if (inst->nTextStyleCount >= 1 && inst->textStyles != nullptr)
        fprintf(stderr, "textstyle[0].uSize = %d\n", (int)inst->textStyles[0].uSize);
    // A NULL style array counts as no styles, just as a NULL item list counts as no items below.
    const U32 nStyles = inst->textStyles != nullptr ? inst->nTextStyleCount : 0;
    // At least one element is allocated so a set without styles still gets a buffer and still
    // places its items; if calloc fails, no labels are drawn.
    auto* fonts = static_cast<VanteloQuillonTextStyle*>(calloc(nStyles ? nStyles : 1, sizeof(VanteloQuillonTextStyle)));
    if (fonts != nullptr) {
        for (U32 i = 0; i < nStyles; ++i)
            U_CHART_VANTELO_vChooseFont(&inst->textStyles[i], &fonts[i]);
        const VANTELO_LABEL_CONTEXT ctx = {pNVI, inst->textStyles, fonts, nStyles, eDepthUnit,
                                           inst->bSpotSoundingVisible};
        U_CHART_VANTELO_vPlaceAndDrawItems(&ctx, inst->renderItems, inst->renderItems != nullptr ? inst->nRenderItemCount : 0);
        free(fonts);
    }
    G_TRUETYPE_vSetASCIIMode(FALSE);
}

ERRORCODE U_CHART_GENERIC_vRenderChart_VxTestChartData(NAV_VIEW_INFO* pNVI)
{
    // The depth unit is read before the usability check and outside the lock.
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
    if (!U_CHART_VANTELO_bInstalledUsable())
        return 0;
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    // The update holds the lock while it replaces the files; nothing to draw then.
    if (bUpdatingData)
        return T_CHART_STATUS_ABORTED;
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || !U_CHART_VANTELO_bOpenInstalled())
        return T_CHART_STATUS_ABORTED;
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = &s_ChartInstance_VBTestChartData;
    // Step order matters: settings and view into the instance, boundaries, polygons and lines,
    // labels, freeing the lists, and last the clearing past the band over everything drawn.
    PrepareInstance(inst, pNVI);
    // A view the base map cannot place at all leaves the fields of the view
    // before: drawn, they would show that view here. The pane keeps its
    // background.
    if (!ZuzFile_FindBoundaries(inst)) {
        log_me("base map: the view lies past the latitudes it converts; not drawn (centre %d, %d, scale %d)",
               (int)inst->ptCenterMM.x, (int)inst->ptCenterMM.y, (int)inst->nPixelsPerMMM);
        return CH2_STATUS_MERCATOR_Y;
    }
    ZuzFile_DrawPolygonsAndLines(inst, pNVI->pBitmap);
    U_CHART_VANTELO_vDrawItems(pNVI, unit);
    ZuzFile_FreeLists(inst);
    // When pixels past the band were cleared, the render reports the view as partly outside the
    // map.
    return U_CHART_VANTELO_bClearPastTheBand(pNVI) ? CH2_STATUS_OUTSIDE_MAP : T_CHART_STATUS_DONE;
}

BOOLEAN U_CHART_VANTELO_bClearPastTheBand(const NAV_VIEW_INFO* pNVI)
{
    const BITMAP* b = pNVI->pBitmap;
    if (b == nullptr || pNVI->nPixelsPerMMM <= 0)
        return FALSE;
    // Pixels from the centre, along the map's y, to the band's edges.
    const double perMM = pNVI->nPixelsPerMMM / 1048576.0;
    const double up = ((double)T_CHART_MAX_Y_MM - pNVI->ptCenterMM.y) * perMM;
    const double down = (-(double)T_CHART_MAX_Y_MM - pNVI->ptCenterMM.y) * perMM;
    const GP_ROTCONTEXT& r = pNVI->RotContext;
    // An unset rotation context (both terms zero) is read as no rotation; otherwise cosine and
    // sine are held in 1024ths.
    const bool unrotated = r.IntCosAngle == 0 && r.IntSinAngle == 0;
    const double c = unrotated ? 1.0 : r.IntCosAngle / 1024.0, s = unrotated ? 0.0 : r.IntSinAngle / 1024.0;
    // A pixel's map y is the rotation undone: dy cos - dx sin.
    auto mapY = [&](S32 x, S32 y) {
        return (y - pNVI->CenterOffset.y) * c - (x - pNVI->CenterOffset.x) * s;
    };
    const S32 w = b->pixels_wide, h = b->pixels_high;
    bool past = false;
    // Map y is linear in x and y, so its extremes over the bitmap lie at the corners; if no corner
    // is past the band, no pixel is, and the per-pixel pass is skipped.
    for (const POINT& corner : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}}) {
        const double m = mapY(corner.x, corner.y);
        past = past || m > up || m < down;
    }
    if (!past)
        return FALSE;
    const COLOR background = gCOLOR_pcolColorTable != nullptr ? gCOLOR_pcolColorTable[kChartBackground] : 0;
    for (S32 y = 0; y < h; y++)
        for (S32 x = 0; x < w; x++) {
            const double m = mapY(x, y);
            if (m > up || m < down)
                *G_BITMAP_pcolLogical(b, x, y) = background;
        }
    return TRUE;
}
