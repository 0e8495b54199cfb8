// Aerial-photo overlay of a chart image.
#include "chart/t_chart_photo.h"

#include <cmath>
#include <cstring>

#include "chart/t_chart_render.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"

namespace {

constexpr S32 W = T_CHART_IMAGE_WIDTH, H = T_CHART_IMAGE_HEIGHT, R = T_CHART_PHOTO_ROTATE_SIZE;
constexpr S32 kDefaultSpot = 60;
// The first query at the view's range, then narrower and wider ones while none finds a photo.
constexpr double kRangeTries[] = {1.0, 0.5, 2.0, 0.25, 4.0, 0.125, 8.0};

// The W x H working image that is blended into the chart at the end: north-up it starts as a copy
// of the chart and the photos are read straight onto it; turned, it starts as background and
// receives the rotated R x R square.
COLOR s_aPhotoFinalBuffer[W * H];
COLOR s_aPhotoRotateBuffer[R * R];
// One query's answer, shared by every call of QueryAndRead and cleared before each query so that a
// short answer never leaves an earlier photo count behind.
AP_TOPDOWN_INFO_PHOTOS s_ApTopDownInfo;

S64 WrapX(S64 x)
{
    while (x > T_CHART_WORLD_HALF_MM)
        x -= T_CHART_WORLD_WIDTH_MM;
    while (x < -T_CHART_WORLD_HALF_MM)
        x += T_CHART_WORLD_WIDTH_MM;
    return x;
}

// Clamps symmetrically to ±0x7FFFFFFF, so the lowest S32 value is never produced.
S32 Saturate(S64 v) { return (S32)(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFFLL ? -0x7FFFFFFF : v); }

// "SPOT" in per cent, 60 when it cannot be read; above 100 is 100.
S32 Spot()
{
    // Example: a stored 150 gives 100; a failed fetch gives 60.
    U32 t = kDefaultSpot;
    if (!H_DATABASE_bFetchValidU32(FCID_SPOT, &t))
        t = kDefaultSpot;
    return t > 100 ? 100 : (S32)t;
}

// The state that QueryAndRead and ReadPhoto share for one overlay: where the photos go, in which
// unit, and how many reads succeeded (u32Read; 0 means the chart is left untouched).
struct OVERLAY {
    SINT nApChartId;
    bool bTurned;
    AP_VIEW_CORNERS sArea;
    POINT ptCentre;
    POINT ptPivot;
    S32 nPixelsPerMMM;
    BITMAP* pTarget;
    U32 u32Read;
};

// Places the photo in the target buffer, using the R-row square when turned and else the H-row
// image, then reads it there under the RES_IIT lock; a failed placement or name leaves the count
// as it was.
void ReadPhoto(OVERLAY* o, const AP_TOPDOWN_INFO& photo)
{
    T_CHART_PHOTO_RECT src, dst;
    if (!T_CHART_PHOTO_bPlacePhoto(&photo, &o->sArea, &o->ptCentre, &o->ptPivot, o->nPixelsPerMMM,
                                   o->bTurned ? R : H, &src, &dst))
        return;
    const T_CHART_IMAGERY_SERVICES& im = T_CHART_pServices()->imagery;
    L_MUTEX_Scope<RES_IIT> lock;
    char* name = U_CHART_CACHE_pComposeAerialPhotoName(o->nApChartId, (const char*)photo.ucFilePath);
    if (name == nullptr)
        return;
    if (im.pfnReadImage != nullptr && im.pfnReadImage(name, o->pTarget, &src, &dst))
        o->u32Read++;
    H_MEMORY_vFree(name);
}

// The photos of the area: the first query that finds any, with its follow-ups.
void QueryAndRead(OVERLAY* o, double dRange)
{
    // Each multiplier scales the view's range. Example: a range of 2000 is tried as 2000, 1000,
    // 4000, 500 and so on, stopping at the first range whose first query answers with photos.
    for (double k : kRangeTries) {
        AP_SECTIONCONTEXT place{0, 0};
        BOOL bFirst = TRUE;
        bool bFound = false;
        for (;;) {
            std::memset(&s_ApTopDownInfo, 0, sizeof s_ApTopDownInfo);
            const ERRORCODE e =
                ap_GetBestTopdownPhotosInfoInViewInDevice(o->nApChartId, bFirst, dRange * k, o->sArea, &place,
                                                          &s_ApTopDownInfo);
            // Any other status ends this range and moves on to the next multiplier.
            if (e != AP_STATUS_SUCCESS && e != AP_STATUS_NONE && e != AP_STATUS_MORE)
                break;
            // A count above AP_MAX_PHOTOS is taken as 0, so the loop never indexes past the
            // answer's array.
            const S32 n = s_ApTopDownInfo.iNoOfPhotos <= AP_MAX_PHOTOS ? s_ApTopDownInfo.iNoOfPhotos : 0;
            // Only an empty first answer moves on to another range; an empty follow-up still
            // counts as found.
            if (bFirst && n == 0)
                break;
            bFirst = FALSE;
            bFound = true;
            for (S32 i = 0; i < n; i++)
                ReadPhoto(o, s_ApTopDownInfo.sAp_TopDown_Info[i]);
            // AP_STATUS_MORE repeats the query with bFirst FALSE and the position kept in place.
            if (e != AP_STATUS_MORE)
                break;
        }
        if (bFound)
            return;
    }
}

void Fill(COLOR* p, size_t n, COLOR c)
{
    for (size_t i = 0; i < n; i++)
        p[i] = c;
}

} // namespace

// Intersects the photo's coverage with the area. The destination comes from the corners' offsets
// to the centre, converted to pixels about the pivot, with its top row at s32BufferHeight - ur.y.
// The source is the same part scaled into photo pixels, with rows counted from the photo's upper
// edge (pt). Example: X = 1000, pw = 2000 and l - pl = 500 give a source x of 250.
BOOLEAN T_CHART_PHOTO_bPlacePhoto(const AP_TOPDOWN_INFO* pPhoto, const AP_VIEW_CORNERS* pArea,
                                  const POINT* pptCentreMM, const POINT* pptPivot, S32 nPixelsPerMMM,
                                  S32 s32BufferHeight, T_CHART_PHOTO_RECT* pSource, T_CHART_PHOTO_RECT* pDestination)
{
    const AP_VIEW_CORNERS& a = pPhoto->sAreaCovered;
    const S64 pl = a.sLowerLeft.ilongitude, pb = a.sLowerLeft.ilatitude;
    const S64 pr = a.sUpperRight.ilongitude, pt = a.sUpperRight.ilatitude;
    const S64 pw = pr - pl, ph = pt - pb;
    const S64 X = pPhoto->usXResolution, Y = pPhoto->usYResolution;
    // A covered width or height of 0 would divide by 0; a photo across the 180th
    // meridian or of no pixels has no usable extent either.
    if (pw <= 0 || ph <= 0 || X <= 0 || Y <= 0)
        return FALSE;
    // The intersection, taking the larger lower-left and the smaller upper-right of the two
    // rectangles.
    const S64 l = pl > pArea->sLowerLeft.ilongitude ? pl : pArea->sLowerLeft.ilongitude;
    const S64 b = pb > pArea->sLowerLeft.ilatitude ? pb : pArea->sLowerLeft.ilatitude;
    const S64 r = pr < pArea->sUpperRight.ilongitude ? pr : pArea->sUpperRight.ilongitude;
    const S64 t = pt < pArea->sUpperRight.ilatitude ? pt : pArea->sUpperRight.ilatitude;
    if (l >= r || b >= t)
        return FALSE;
    POINT ll{Saturate(WrapX(l - pptCentreMM->x)), Saturate(b - pptCentreMM->y)};
    POINT ur{Saturate(WrapX(r - pptCentreMM->x)), Saturate(t - pptCentreMM->y)};
    U_NAV_vConvertMMToPixelNoRotation(&ll, pptPivot, nPixelsPerMMM);
    U_NAV_vConvertMMToPixelNoRotation(&ur, pptPivot, nPixelsPerMMM);
    const T_CHART_PHOTO_RECT dst{ll.x, Saturate((S64)s32BufferHeight - ur.y), Saturate((S64)ur.x - ll.x),
                                 Saturate((S64)ur.y - ll.y)};
    const T_CHART_PHOTO_RECT src{Saturate(X * (l - pl) / pw), Saturate(Y * (pt - t) / ph), Saturate(X * (r - l) / pw),
                                 Saturate(Y * (t - b) / ph)};
    if (dst.s32Width <= 0 || dst.s32Height <= 0 || src.s32Width <= 0 || src.s32Height <= 0)
        return FALSE;
    *pSource = src;
    *pDestination = dst;
    return TRUE;
}

// Returns how many photos were read and blended; every 0 path leaves the chart bitmap as it was.
U32 T_CHART_PHOTO_u32DrawAerialPhotos(CHART_IMAGE* pImage, const NAV_VIEW_INFO* pNVI)
{
    if (pImage == nullptr || pNVI == nullptr || pImage->pBitmap == nullptr)
        return 0;
    const S32 apId = U_CHART_CACHE_s32GetAPChartId(pImage->MapContext.sRecordContext.sChartContext.ChartId);
    if (apId < 0)
        return 0;
    S32 orientation = 0;
    if (!H_DATABASE_bFetchValidS32(FCID_SCOR, &orientation))
        orientation = 0;
    // Rebuilt over the static buffers on each call, so only one overlay can be drawn at a time.
    static BITMAP s_Final, s_Rotate;
    G_BUFFERS_pCreateBitmap(W, H, &s_Final, s_aPhotoFinalBuffer);
    G_BUFFERS_pCreateBitmap(R, R, &s_Rotate, s_aPhotoRotateBuffer);

    const MAPVIEW2& v = pImage->MapContext.sMapView;
    OVERLAY o{};
    o.nApChartId = apId;
    o.bTurned = orientation == 1 || orientation == 2;
    o.nPixelsPerMMM = pNVI->nPixelsPerMMM;
    // North-up the image is centred on the middle of its map view in metres; a
    // turned one takes the geographic middle.
    o.ptCentre = POINT{(S32)(((S64)v.sLeftBottomInMM.x + v.sRightTopInMM.x) / 2),
                       (S32)(((S64)v.sLeftBottomInMM.y + v.sRightTopInMM.y) / 2)};
    BITMAP* chart = pImage->pBitmap;
    if (!o.bTurned) {
        o.sArea = AP_VIEW_CORNERS{{v.sLeftBottomInMM.x, v.sLeftBottomInMM.y}, {v.sRightTopInMM.x, v.sRightTopInMM.y}};
        o.ptPivot = pNVI->CenterOffset;
        o.pTarget = &s_Final;
        // The chart's own pixels fill the parts that no photo covers, so blending them back there
        // changes nothing.
        for (S32 row = 0; row < H; row++)
            std::memcpy(&s_aPhotoFinalBuffer[(size_t)row * W], G_BITMAP_pcolPhysical(chart, 0, row), W * sizeof(COLOR));
    } else {
        nv_MiddleMMPosition(&v.sLeftBottomInMM, &v.sRightTopInMM, &o.ptCentre);
        // The square's half side is half the view's diagonal, so every rotation of the view stays
        // inside it. Example: dx = 3000 and dy = 4000 give a half side of 2500.
        const double dx = (double)WrapX((S64)v.sRightTopInMM.x - v.sLeftBottomInMM.x);
        const double dy = (double)v.sRightTopInMM.y - v.sLeftBottomInMM.y;
        const S64 half = std::llround(std::sqrt(dx * dx + dy * dy) / 2.0);
        o.sArea = AP_VIEW_CORNERS{{Saturate(WrapX(o.ptCentre.x - half)), Saturate(o.ptCentre.y - half)},
                                  {Saturate(WrapX(o.ptCentre.x + half)), Saturate(o.ptCentre.y + half)}};
        o.ptPivot = POINT{R / 2, R / 2};
        o.pTarget = &s_Rotate;
        const COLOR bg = gr_colResolve(T_CHART_PHOTO_TURNED_BACKGROUND);
        Fill(s_aPhotoRotateBuffer, (size_t)R * R, bg);
        Fill(s_aPhotoFinalBuffer, (size_t)W * H, bg);
    }

    QueryAndRead(&o, v.fRange);
    if (o.u32Read == 0)
        return 0;
    if (o.bTurned) {
        const T_CHART_IMAGERY_SERVICES& im = T_CHART_pServices()->imagery;
        // Unrotated photos would not fit the turned chart: leave it as it is.
        if (im.pfnRotateImage == nullptr ||
            !im.pfnRotateImage(&s_Rotate, POINT{R / 2, R / 2}, &s_Final, POINT{W / 2, H / 2}, pNVI->nChartRotation))
            return 0;
    }
    // Opacity on a 0..255 scale: a spot of 60 gives 153.
    const S32 a = Spot() * 255 / 100;
    for (S32 row = 0; row < H; row++) {
        COLOR* c = G_BITMAP_pcolPhysical(chart, 0, row);
        const COLOR* p = &s_aPhotoFinalBuffer[(size_t)row * W];
        for (S32 x = 0; x < W; x++)
            c[x] = T_CHART_colBlendPhotoPixel(c[x], p[x], a);
    }
    return o.u32Read;
}
