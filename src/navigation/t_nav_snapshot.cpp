/*
 * Keeps at most one saved-screenshot thumbnail for the waypoint under the cursor and draws it in a
 * popup beside that waypoint, and opens and closes the full-screen picture behind it.
 * T_NAV_SNAPSHOT_vCursorWaypoint searches the card and stores a private copy of the thumbnail. The
 * next T_NAV_SNAPSHOT_vPaneDrawn keeps that pane's geometry and registers the thumbnail layer,
 * whose draw function turns the waypoint's position into a pixel and places the popup there.
 * T_NAV_vViewSnapshot and T_NAV_vUnRegisterSnapshotPreviewLayer own the full-screen bitmap between
 * them. Every field is read and written under s_lock, and view-layer calls are made after it is
 * released.
 */
#include "navigation/t_nav_snapshot.h"

#include <mutex>
#include <string.h>

#include "card/t_mmc.h"
#include "card/t_review.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_bmp.h"
#include "graphics/g_color.h"
#include "graphics/g_line.h"
#include "graphics/g_pixel.h"
#include "graphics/h_display.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"

namespace {

// Value of u32Waypoint when no waypoint is held; indices of NAV_MAX_WAYPOINTS or more also count
// as none.
constexpr U32 kNone = 0xFFFF;
// View id in which the popup hangs to the right of the cursor rather than above it.
constexpr S32 kChartPlusSiView = 53;
// Half the width of the waypoint cursor symbol beside which the popup hangs.
constexpr S32 kCursorHalf = 22;
constexpr S32 kPopupW = 214, kPopupH = 134;
// The popup is centred on its anchor, so its left edge lies kHalfPopupW (107) to the left.
constexpr S32 kHalfPopupW = kPopupW / 2;
constexpr S64 kWorldWidth = 40076600;
// Half of kWorldWidth. An east-west offset larger than this is taken the short way round.
constexpr S64 kHalfWorld = 20038300;

// bThumb gates every other thumbnail field: header, data and nvi keep stale contents after a drop
// but are not read while it is false.
struct SnapshotState {
    bool bThumb;
    U32 u32Waypoint;
    POINT ptWaypoint;
    THUMBNAIL_HEADER_TYPE header;
    THUMBNAIL_DATA_FILE data; // our own copy of the card's thumbnail
    bool bRegisterThumbnailLayer;
    bool bLayerRegistered;
    bool bHaveNVI;
    NAV_VIEW_INFO nvi;
    // Owned while bPreviewImage is TRUE, and freed only by T_NAV_vUnRegisterSnapshotPreviewLayer.
    BITMAP* pPreviewImage;
    bool bPreviewImage;
};
std::mutex s_lock;
SnapshotState s_snap;

void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Caller holds s_lock; the layer goes after the lock is released.
bool ForgetThumbnail()
{
    // Only the flags are cleared; header and data are left as they were because bThumb alone
    // guards them.
    const bool wasRegistered = s_snap.bLayerRegistered;
    s_snap.bThumb = false;
    s_snap.u32Waypoint = kNone;
    s_snap.bRegisterThumbnailLayer = false;
    s_snap.bLayerRegistered = false;
    s_snap.bHaveNVI = false;
    return wasRegistered;
}

// Does nothing when no layer was registered, so a second drop neither unregisters nor triggers
// another view update.
void UnregisterThumbnailLayer(bool bRegistered)
{
    if (bRegistered) {
        U_VIEW_bUnRegisterLayer(SNAPSHOT_THUMBNAIL_LAYER);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
}

// Entry n of the global colour table.
COLOR System(U32 n) { return gCOLOR_pcolColorTable[n]; }

} // namespace

void T_NAV_SNAPSHOT_vCursorWaypoint(U32 u32Waypoint)
{
    POINT pt = {0, 0};
    bool bWaypoint = false;
    // kNone and any other out-of-range index leave bWaypoint false, which drops the thumbnail and
    // returns.
    if (u32Waypoint < NAV_MAX_WAYPOINTS) {
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        const WAYPOINT* w = T_NAV_pGetWaypoint(u32Waypoint);
        bWaypoint = w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_MOB ||
                    w->u8Status == WPT_STATUS_TEMPORARY;
        pt = w->pt;
    }
    {
        std::lock_guard<std::mutex> g(s_lock);
        // A different waypoint at exactly the same spot keeps the current thumbnail, and only the
        // index changes, without reading the card again.
        if (s_snap.bThumb && bWaypoint && s_snap.ptWaypoint.x == pt.x && s_snap.ptWaypoint.y == pt.y) {
            s_snap.u32Waypoint = u32Waypoint;
            return;
        }
    }
    // Dropped before the search so a thumbnail from the old position is never drawn while the card
    // is being read.
    T_NAV_SNAPSHOT_vDropThumbnail();
    if (!bWaypoint)
        return;
    // Read outside the lock: the card may be slow, the drawing must not wait.
    static THUMBNAIL_DATA_FILE s_found;
    // s_found is a single static buffer, so searches are serialised on s_findLock.
    static std::mutex s_findLock;
    std::lock_guard<std::mutex> f(s_findLock);
    THUMBNAIL_HEADER_TYPE h = {};
    // The card search writes the thumbnail into s_found through this pointer.
    h.snapshot = &s_found;
    if (!T_MMC_bFindThumbNailByLocation(pt, &h))
        return;
    std::lock_guard<std::mutex> g(s_lock);
    s_snap.bThumb = true;
    s_snap.u32Waypoint = u32Waypoint;
    s_snap.ptWaypoint = pt;
    s_snap.header = h;
    s_snap.data = s_found;
    // Re-pointed at the private copy so it no longer refers to s_found, which the next search
    // overwrites.
    s_snap.header.snapshot = &s_snap.data;
    // The layer is registered by the next T_NAV_SNAPSHOT_vPaneDrawn, which by then has geometry to
    // draw with.
    s_snap.bRegisterThumbnailLayer = true;
}

void T_NAV_SNAPSHOT_vDropThumbnail(void)
{
    bool registered;
    {
        std::lock_guard<std::mutex> g(s_lock);
        registered = ForgetThumbnail();
    }
    UnregisterThumbnailLayer(registered);
}

BOOLEAN T_NAV_SNAPSHOT_bThumbnailCurrent(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_snap.bThumb ? TRUE : FALSE;
}

void T_NAV_SNAPSHOT_vPaneDrawn(const NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr)
        return;
    bool bRegister = false;
    {
        std::lock_guard<std::mutex> g(s_lock);
        if (!s_snap.bThumb)
            return;
        // The latest pane geometry replaces the earlier one on every draw, so the popup follows
        // panning and zooming.
        s_snap.nvi = *pNVI;
        s_snap.bHaveNVI = true;
        bRegister = s_snap.bRegisterThumbnailLayer;
        // The request is consumed so the layer is registered once for each new thumbnail;
        // bLayerRegistered records it for the later unregistration.
        s_snap.bRegisterThumbnailLayer = false;
        s_snap.bLayerRegistered = s_snap.bLayerRegistered || bRegister;
    }
    if (bRegister) {
        S32 view = -1;
        H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr);
        // The layer is registered in the view read from FCID_CVEW.
        U_VIEW_bRegisterLayer(T_NAV_vDrawPreviewThumbnail, SNAPSHOT_THUMBNAIL_LAYER, (LAYER_ID)view, 0, 0, TRUE,
                              nullptr, nullptr, nullptr);
    }
}

void T_NAV_SNAPSHOT_vPlacePopup(const POINT* pP, S32 s32View, S32 s32ClipRight, POINT* pCorner, POINT* pLeader)
{
    POINT anchor = *pP;
    if (s32View == kChartPlusSiView) {
        // Example, with the cursor at (300,200): anchor (429,289), leader (323,200), corner
        // (322,133).
        anchor = POINT{pP->x + kCursorHalf + kHalfPopupW, pP->y + kCursorHalf + 67};
        *pLeader = POINT{pP->x + kCursorHalf + 1, pP->y};
    } else {
        // Example, with the cursor at x=700 and clip right 799: 807 exceeds 799, so anchor.x
        // becomes 692 and the corner's x becomes 585.
        if (anchor.x + kHalfPopupW > s32ClipRight)
            anchor.x = s32ClipRight - kHalfPopupW;
        *pLeader = POINT{pP->x, pP->y + 1 - kCursorHalf};
    }
    *pCorner = POINT{anchor.x - kHalfPopupW, anchor.y - kCursorHalf - kPopupH};
}

void T_NAV_vDrawPreviewThumbnail(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    if (pBitmap == nullptr)
        return;
    std::lock_guard<std::mutex> g(s_lock);
    // A thumbnail of the wrong size is never drawn: its pixels were not read.
    if (!s_snap.bThumb || !s_snap.bHaveNVI || s_snap.header.bWrongSizeThumbnail)
        return;
    const NAV_VIEW_INFO& nvi = s_snap.nvi;
    if (nvi.nPixelsPerMMM <= 0)
        return;
    // dx and dy are the waypoint's offset from the pane centre in the units of ptCenterMM. S64
    // keeps the subtraction from overflowing.
    S64 dx = (S64)s_snap.header.snapshot->header.Image_Waypoint.ptPosition.x - nvi.ptCenterMM.x;
    const S64 dy = (S64)s_snap.header.snapshot->header.Image_Waypoint.ptPosition.y - nvi.ptCenterMM.y;
    // Example: dx = 30000000 is more than 20038300, so it becomes 30000000 − 40076600 = −10076600,
    // the shorter way round.
    if (dx > kHalfWorld)
        dx -= kWorldWidth;
    else if (dx < -kHalfWorld)
        dx += kWorldWidth;
    // Beyond 800 pixels of the centre the waypoint is off the pane.
    const S64 limit = 0x32000000LL / nvi.nPixelsPerMMM;
    if (dx > limit || dx < -limit || dy > limit || dy < -limit)
        return;
    // limit is at most 0x32000000 (838860800) because nPixelsPerMMM is at least 1, so after the
    // check both casts fit S32.
    POINT p = {(S32)dx, (S32)dy};
    U_NAV_vConvertMMToPixel(&p, &nvi.RotContext, &nvi.CenterOffset, nvi.nPixelsPerMMM);
    // With no window the view is −1, which takes the default placement above the cursor.
    const S32 view = pWindow != nullptr ? (S32)pWindow->currentLayer : -1;
    POINT corner, leader;
    T_NAV_SNAPSHOT_vPlacePopup(&p, view, pBitmap->s32ClipRight, &corner, &leader);
    // Drawn back to front: outline, body inset by 1, image frame at offset 5, then the pixels at
    // offset 6, which leaves a one-pixel frame around the image.
    G_BOX_vDrawFilled(pBitmap, System(128), &corner, kPopupW, kPopupH);
    POINT inner = {corner.x + 1, corner.y + 1};
    G_BOX_vDrawFilled(pBitmap, System(131), &inner, kPopupW - 2, kPopupH - 2);
    POINT frame = {corner.x + 5, corner.y + 5};
    G_BOX_vDrawFilled(pBitmap, System(128), &frame, THUMBNAIL_WIDTH + 2, THUMBNAIL_HEIGHT + 2);
    for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r)
        for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x)
            G_PIXEL_vPut(pBitmap, corner.x + 6 + (S32)x, corner.y + 6 + (S32)r, s_snap.data.ImageData[r][x]);
    // The leader runs from the popup's edge to the waypoint's own pixel.
    G_LINE_vDrawThick(pBitmap, System(131), &leader, &p, 2);
}

void T_NAV_vViewSnapshot(void)
{
    char name[THUMBNAIL_NAME_SIZE];
    {
        std::lock_guard<std::mutex> g(s_lock);
        // Refused while a preview is already open, so the owned bitmap is never replaced without
        // being freed.
        if (!s_snap.bThumb || s_snap.header.bWrongSizeThumbnail || s_snap.bPreviewImage) {
            Click(false);
            return;
        }
        // The name is copied and terminated under the lock so the slow image request can run
        // without it.
        memcpy(name, s_snap.header.sName, sizeof name);
        name[sizeof name - 1] = 0;
    }
    BITMAP* image = nullptr;
    if (!T_VIEW_bRequestSnapshotImage(&image, name) || image == nullptr) {
        // On failure, any bitmap that was returned is freed here, because nothing else will own
        // it.
        if (image != nullptr) {
            H_DISPLAY_vFreeDisplayBuffer(image->pBuffer);
            G_BUFFERS_vFreeFullScreenBitmapHeader(image);
        }
        Click(false);
        return;
    }
    {
        std::lock_guard<std::mutex> g(s_lock);
        // Stored before the layer is registered, so the first draw already finds the image.
        s_snap.pPreviewImage = image;
        s_snap.bPreviewImage = true;
    }
    S32 view = -1;
    H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr);
    U_VIEW_bRegisterLayer(T_NAV_vRenderViewSnapshot, SNAPSHOT_PREVIEW_LAYER, (LAYER_ID)view, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    Click(true);
}

void T_NAV_vRenderViewSnapshot(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    if (pBitmap == nullptr)
        return;
    std::lock_guard<std::mutex> g(s_lock);
    if (s_snap.pPreviewImage == nullptr)
        return;
    // The whole preview is redrawn from the owned bitmap on each pass.
    G_BMP_vCopyRegion(s_snap.pPreviewImage, pBitmap, 0, 0, 800);
    T_VIEW_vDrawSnapshotPreviewBorder(pBitmap);
}

void T_NAV_vUnRegisterSnapshotPreviewLayer(void)
{
    BITMAP* image = nullptr;
    {
        std::lock_guard<std::mutex> g(s_lock);
        if (!s_snap.bPreviewImage)
            return;
        // The pointer is taken out under the lock, so a second call returns early and the bitmap
        // is freed only once.
        image = s_snap.pPreviewImage;
        s_snap.pPreviewImage = nullptr;
        s_snap.bPreviewImage = false;
    }
    // Gone from the view before its pixels are given back.
    U_VIEW_bUnRegisterLayer(SNAPSHOT_PREVIEW_LAYER);
    if (image != nullptr) {
        H_DISPLAY_vFreeDisplayBuffer(image->pBuffer);
        G_BUFFERS_vFreeFullScreenBitmapHeader(image);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

BOOLEAN T_NAV_SNAPSHOT_bPreviewShown(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_snap.bPreviewImage ? TRUE : FALSE;
}

BOOLEAN T_NAV_SNAPSHOT_bHandleKey(const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr || !T_NAV_SNAPSHOT_bPreviewShown())
        return FALSE;
    // While the preview is shown, every key is consumed; key releases are consumed with no click.
    if (pKey->state != KEY_DOWN)
        return TRUE;
    if (pKey->key == KEY_EXIT) {
        T_NAV_vUnRegisterSnapshotPreviewLayer();
        Click(true);
    } else {
        Click(false);
    }
    return TRUE;
}
