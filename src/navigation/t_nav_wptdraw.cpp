/*
 * Draws waypoints and the marks around them on a navigation pane: icons with outlined names cut to
 * the declutter room, casting rings, the cursor waypoint in its name box, proximity distance flags
 * built from icon pieces, and target rings and a grid around waypoints named by items. A
 * WAYPOINT_PASS holds the declutter, proximity, palette and ring settings, read once by
 * T_NAV_vBeginWaypointPass, so that T_NAV_vRenderWaypointInPass can draw many waypoints with them;
 * T_NAV_vRenderWaypoint builds a pass for one waypoint. Positions are in map millimetres and
 * become pixels through nPixelsPerMMM, a 2^20 fixed-point scale.
 */
#include "navigation/t_nav_wptdraw.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/gr_context.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_route.h"

namespace {

// Slot used when the item naming a waypoint cannot be fetched.
constexpr U32 kNoWaypoint = 0xFFFF;
// A declutter room equal to this means no limit, so the name is never shortened.
constexpr S32 kUnlimitedRoom = 0x7FFFFFFF;
// Casting rings are drawn only at chart scales below this.
constexpr S32 kCastingRingsBelowScale = 13;
// Proximity flags are drawn only at chart scales below this, and only at an "ISPD" speed up to
// kProximityMaxSpeed.
constexpr S32 kProximityBelowScale = 17;
constexpr float kProximityMaxSpeed = 15.0f;
// Top pixel row left to flags while the cursor data bar is shown.
constexpr S32 kCursorBarTop = 421;
// Bytes of a waypoint name that are shown.
constexpr U32 kNameChars = 10;
constexpr double kFeetPerMetre = 3.2808333290409095;
// Values of "SUDS" that pick a distance format; T_NAV_vFormatProximityDistance treats any other
// value as kilometres.
constexpr U32 kUnitsStatute = 2, kUnitsKm = 4, kUnitsNmFeet = 32, kUnitsNmMetres = 33;
// Values of "SPAL"; a missing palette counts as neither.
constexpr U32 kPaletteDay = 1, kPaletteNight = 2;
constexpr WL_COLOR kRingColour = 23;

COLOR Entry(U32 i) { return gCOLOR_pcolColorTable[i]; }

// Unicode languages use the arialuni font of the same size.
const FONT_DEF* Font14()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}
const FONT_DEF* Font17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

// The item exists, is valid and is not zero.
BOOLEAN NonZero(FOURCHARID id)
{
    DB_DATA_TYPE v;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetch(id, &v, &valid, nullptr) && valid && v.u32Val != 0;
}

U32 FetchU32Or(FOURCHARID id, U32 fallback)
{
    // Both a failed fetch and an invalid value give the fallback.
    U32 v = fallback;
    return H_DATABASE_bFetchValidU32(id, &v) ? v : fallback;
}

// An icon that has not been made yet has no pixels and no size.
BOOLEAN Usable(const ICON* pIcon)
{
    return pIcon != nullptr && pIcon->pBitmap != nullptr && pIcon->nWidth > 0 && pIcon->nHeight > 0;
}
S32 Width(const ICON* pIcon) { return Usable(pIcon) ? pIcon->nWidth : 0; }
S32 Height(const ICON* pIcon) { return Usable(pIcon) ? pIcon->nHeight : 0; }

void Put(BITMAP* pBitmap, const ICON* pIcon, POINT ptLowerLeft)
{
    if (Usable(pIcon))
        G_NAV_ICONS_vPut(pBitmap, pIcon, &ptLowerLeft);
}

// Turned by 180 degrees about the anchor: covers the w x h pixels below and
// left of it.
void PutTurned(BITMAP* pBitmap, const ICON* pIcon, POINT ptAnchor)
{
    static const POINT kOrigin = {0, 0};
    if (Usable(pIcon))
        G_ICON_vPutRotatedAngle(pBitmap, pIcon, &ptAnchor, &kOrigin, M_PI);
}

// Icon types past the table draw the plain waypoint.
const ICON* LargeIcon(U8 u8Icon)
{
    return &g_NAV_Icons_Large[u8Icon < G_NAV_ICON_COUNT ? u8Icon : 0];
}

BOOLEAN Drawable(const WAYPOINT* w)
{
    return w != nullptr && (w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_TEMPORARY ||
                            w->u8Status == WPT_STATUS_MOB);
}

// nPixelsPerMMM is pixels per millimetre times 2^20, and adding 2^19 before the shift rounds to
// the nearest pixel: mm 3 at 524288 (0.5 px/mm) gives (1572864 + 524288) >> 20 = 2.
S64 MMToPixels(S64 mm, S32 nPixelsPerMMM) { return (mm * nPixelsPerMMM + (1 << 19)) >> 20; }

// One step of the scale-bar row in map metres; 0 without a row.
S32 StepMM(const NAV_VIEW_INFO* pNVI, const SCALE_BAR_LENGTHS* pRow)
{
    if (pRow == nullptr)
        return 0;
    // The scaling at the pane centre's y, times the row's metres, shifted down by 10 bits. The cap
    // of a third of the S32 range keeps 3 * step, the outermost ring or grid line, from
    // overflowing.
    const S64 mm = ((S64)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * pRow->nMeters) >> 10;
    return mm > 0x7FFFFFFF / 3 ? 0x7FFFFFFF / 3 : (S32)mm;
}

// A waypoint name as shown: its first ten characters (five two-byte ones).
struct Name {
    char s[16];
    // Exactly ten bytes are copied whatever the name's length, so sName must have ten readable
    // bytes. The zeroed tail terminates the text, in both one-byte and two-byte form.
    explicit Name(const char* sName)
    {
        memset(s, 0, sizeof s);
        memcpy(s, sName, kNameChars);
    }
};

U32 TextWidth(const FONT_DEF* pFont, const char* s)
{
    return G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(s));
}

void Text(BITMAP* pBitmap, COLOR colour, POINT at, const FONT_DEF* pFont, const char* s)
{
    G_STRING_vPut(pBitmap, colour, &at, pFont, reinterpret_cast<const BYTE*>(s));
}

// A waypoint name hangs 3 pixels below its anchor.
void RenderName(BITMAP* pBitmap, COLOR colour, POINT anchor, const FONT_DEF* pFont, const char* s)
{
    anchor.y -= 3;
    Text(pBitmap, colour, anchor, pFont, s);
}

void RenderOutlinedName(BITMAP* pBitmap, POINT anchor, const FONT_DEF* pFont, const char* s, BOOLEAN bDay)
{
    // By day the text uses entry 32 with a 35 outline; by night the two are swapped.
    const COLOR outline = Entry(bDay ? 35 : 32), text = Entry(bDay ? 32 : 35);
    // Hangs 3 pixels below its anchor, as a plain name does.
    POINT at = {anchor.x, anchor.y - 3};
    G_STRING_vPutWithOutline(pBitmap, text, &at, pFont, reinterpret_cast<const BYTE*>(s), outline);
}

// Cuts the name to what fits the room (pixels) beside an icon of width w,
// ending it in "...". FALSE when not even the icon and "..." fit.
BOOLEAN Shorten(char* s, U32 u32Size, S64 room, S32 w, const FONT_DEF* pFont)
{
    const BOOLEAN bWide = U_WSTRING_bIsUnicodeLanguage();
    char dots[8];
    // "..." is converted to the display encoding so that its width is measured in the same font as
    // the name.
    U_WSTRING_vAscii2Unicode(dots, "...", sizeof dots, FALSE);
    const S64 dotsWidth = TextWidth(pFont, dots);
    // The room must be greater than the icon plus the dots.
    if (room <= w + dotsWidth)
        return FALSE;
    const S64 limit = room - w - dotsWidth;
    // Two-byte languages advance one character per two bytes.
    const U32 step = bWide ? 2 : 1;
    S64 running = 0;
    U32 keep = 0;
    // The scan stops at ten bytes or at the terminator, which in two-byte text is a zero pair.
    while (keep + step <= kNameChars && (s[keep] != 0 || (bWide && s[keep + 1] != 0))) {
        char one[4] = {};
        memcpy(one, s + keep, step);
        const S64 next = TextWidth(pFont, one);
        // Characters are kept while the running width stays strictly below the limit. For example,
        // room 100, w 20 and dots 15 give a limit of 65; with 8-pixel characters, eight fit (64)
        // and the ninth (72) does not, giving eight characters and "...".
        if (running + next >= limit)
            break;
        running += next;
        keep += step;
    }
    // The rest of the buffer is cleared so the appended dots follow the kept characters directly.
    memset(s + keep, 0, u32Size - keep);
    U_WSTRING_vw_strncat(s, dots, u32Size, FALSE);
    return TRUE;
}

// The pane's drawable area for flags: its clip, the top lowered under the
// cursor's data bar while the cursor is active.
struct Area {
    S32 left, bottom, right, top;
    BOOLEAN Holds(S32 x, S32 y, S32 w, S32 h) const
    {
        // Bounds are inclusive, and y grows upward: bottom is the lowest row and top the highest.
        return x >= left && y >= bottom && x + w - 1 <= right && y + h - 1 <= top;
    }
};

Area FlagArea(const NAV_VIEW_INFO* pNVI)
{
    const BITMAP* b = pNVI->pBitmap;
    Area a{b->s32ClipLeft, b->s32ClipBottom, b->s32ClipRight, b->s32ClipTop};
    // While "ICAC" is non-zero, the top is lowered to the row under the cursor bar.
    if (NonZero(FCID_ICAC) && a.top > kCursorBarTop)
        a.top = kCursorBarTop;
    return a;
}

struct FlagPart {
    const ICON* pIcon;
    POINT at;     // lower-left, or the anchor of a turned part
    BOOLEAN bTurned;
    POINT LowerLeft() const
    {
        // A turned part covers w x h pixels down and left of its anchor. Anchor (100,50) with a 10
        // x 8 icon gives a lower-left of (91,43).
        return bTurned ? POINT{at.x - Width(pIcon) + 1, at.y - Height(pIcon) + 1} : at;
    }
};

// A label box under a ring or grid line: the scale text on entry 238.
void DrawStepLabel(NAV_VIEW_INFO* pNVI, POINT at, const char* sLabel)
{
    if (sLabel == nullptr)
        return;
    const FONT_DEF* font = Font14();
    char text[64];
    U_WSTRING_vAscii2Unicode(text, sLabel, sizeof text, FALSE);
    const S32 s = (S32)TextWidth(font, text);
    // The box is s + 8 wide and 19 high, with its left edge at x + 4 - s/2 and its base 3 below
    // the point; the text is inset 4 pixels.
    POINT box = {at.x + 4 - s / 2, at.y - 3};
    G_BOX_vDrawFilled(pNVI->pBitmap, Entry(238), &box, (U32)(s + 8), 19);
    Text(pNVI->pBitmap, Entry(35), POINT{box.x + 4, box.y + 4}, font, text);
}

void RingPen(NAV_VIEW_INFO* pNVI)
{
    // Rings and grid lines are drawn with colour 23 and a 2-pixel brush.
    gr_SetColor(&pNVI->GrContext, kRingColour);
    gr_SetDrawingTool(&pNVI->GrContext, BRUSH);
    gr_SetPixelSize(&pNVI->GrContext, 2);
}

void StandardPen(NAV_VIEW_INFO* pNVI)
{
    // Restores the tool and pixel size after rings or a grid; the colour set by RingPen stays.
    gr_SetDrawingTool(&pNVI->GrContext, STD_PEN);
    gr_SetPixelSize(&pNVI->GrContext, 1);
}

// A used waypoint named by an item, or NULL.
const WAYPOINT* ItemWaypoint(FOURCHARID id, U32* pu32Slot)
{
    // An out-of-range slot, a missing waypoint or a free slot gives NULL; pu32Slot is written only
    // on success.
    const U32 slot = FetchU32Or(id, kNoWaypoint);
    if (slot >= NAV_MAX_WAYPOINTS)
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    if (w == nullptr || w->u8Status == WPT_STATUS_FREE)
        return nullptr;
    if (pu32Slot != nullptr)
        *pu32Slot = slot;
    return w;
}

BOOLEAN Usable(const NAV_VIEW_INFO* pNVI)
{
    // A pane needs a bitmap and a positive scale before any of the pixel arithmetic here is done.
    return pNVI != nullptr && pNVI->pBitmap != nullptr && pNVI->nPixelsPerMMM > 0;
}

// The casting rings' smallest diameter in pixels on a usable pane, 0 for none.
S32 RingDiameter(const NAV_VIEW_INFO* pNVI)
{
    float radius = 0.0f;
    // There are no rings at scale 13 or above, or without a valid "SNCR" radius.
    if (pNVI->nChartScale >= kCastingRingsBelowScale || !H_DATABASE_bFetchValidFloat(FCID_SNCR, &radius))
        return 0;
    const SCALE_BAR_LENGTHS* row = T_NAV_pGetScaleBarLengths(pNVI->nChartScale);
    if (row == nullptr || row->nMeters == 0 || !(radius > 0.0f))
        return 0;
    const double n = row->nMeters;
    const double stepMM = (double)(((S64)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * row->nMeters) >> 10);
    // stepMM / n is map millimetres per metre, so the radius is taken in metres. For example, 2
    // mm/m with radius 10 and a scale of 524288 (0.5 px/mm) gives 2 * 10 * 0.5 * 2 = 20 pixels.
    const double d = round(2.0 * radius * pNVI->nPixelsPerMMM / 1048576.0 * stepMM / n);
    // Beyond a few screens the ring cannot show.
    if (!(d >= 1.0) || d > 8.0 * SCREEN_WIDTH)
        return 0;
    return (S32)d;
}

void DrawRings(NAV_VIEW_INFO* pNVI, POINT ptPixel, S32 nDiameter)
{
    if (nDiameter <= 0)
        return;
    // Four circles with diameters d to d + 3 draw one thick ring in entry 37.
    for (U32 k = 0; k < 4; k++)
        G_CIRCLE_vDraw(pNVI->pBitmap, Entry(37), &ptPixel, (U32)nDiameter + k);
}

} // namespace

BOOLEAN T_NAV_bProximityFlagsWanted(const NAV_VIEW_INFO* pNVI)
{
    float speed = 0.0f;
    // Flags need "SNWP" on, a scale below 17 and a valid speed up to 15; an invalid speed means no
    // flags.
    return pNVI != nullptr && NonZero(FCID_SNWP) && pNVI->nChartScale < kProximityBelowScale &&
           H_DATABASE_bFetchValidFloat(FCID_ISPD, &speed) && speed <= kProximityMaxSpeed;
}

void T_NAV_vBeginWaypointPass(const NAV_VIEW_INFO* pNVI, WAYPOINT_PASS* pPass)
{
    pPass->bDeclutterOn = NonZero(FCID_SNWD);
    pPass->bProximity = T_NAV_bProximityFlagsWanted(pNVI);
    // Day only when "SPAL" is 1; a missing palette counts as night for names.
    pPass->bDay = FetchU32Or(FCID_SPAL, 0) == kPaletteDay;
    pPass->nRingDiameter = Usable(pNVI) ? RingDiameter(pNVI) : 0;
}

void T_NAV_vRenderWaypoint(U16 u16Index, const WAYPOINT* pWaypoint, NAV_VIEW_INFO* pNVI, S32 nDeclutter)
{
    WAYPOINT_PASS pass;
    T_NAV_vBeginWaypointPass(pNVI, &pass);
    T_NAV_vRenderWaypointInPass(&pass, u16Index, pWaypoint, pNVI, nDeclutter);
}

void T_NAV_vRenderWaypointInPass(const WAYPOINT_PASS* pPass, U16 u16Index, const WAYPOINT* pWaypoint,
                                 NAV_VIEW_INFO* pNVI, S32 nDeclutter)
{
    POINT p;
    // Returns without drawing for a missing pass, an unusable pane, an undrawable waypoint, or a
    // point that T_NAV_bMMToPixel rejects.
    if (pPass == nullptr || !Usable(pNVI) || !Drawable(pWaypoint) || !T_NAV_bMMToPixel(pNVI, &pWaypoint->pt, &p))
        return;
    G_NAV_ICONS_vInit();
    const BOOLEAN bDeclutterOn = pPass->bDeclutterOn;
    // A decluttered waypoint draws only the small icon: it gets no rings and no name.
    const BOOLEAN bDecluttered = bDeclutterOn && nDeclutter == -1;
    const ICON* icon = LargeIcon(pWaypoint->u8Icon);
    // A MOB waypoint keeps its large icon even when decluttered.
    if (bDecluttered && pWaypoint->u8Icon != MOB_ICON)
        icon = &Waypoint_dctr_icon;
    const NAV_ACTIVE_ROUTE* route = T_NAV_pGetCurrentRoute();
    // The active route's first point always takes the start icon, even when decluttered.
    if (route != nullptr && route->nCount > 0 && route->anWaypoint[0] == u16Index)
        icon = &WaypointStart_icon;
    const S32 w = Width(icon), h = Height(icon);
    // The icon is centred on the point, one pixel to its right.
    const POINT lowerLeft = {p.x + 1 - w / 2, p.y - h / 2};
    Put(pNVI->pBitmap, icon, lowerLeft);

    if (!bDecluttered)
        DrawRings(pNVI, POINT{lowerLeft.x + w / 2, lowerLeft.y + h / 2}, pPass->nRingDiameter);
    if (pPass->bProximity)
        T_NAV_bAddProximityCandidate(u16Index);
    if (bDecluttered)
        return;

    const FONT_DEF* font = Font14();
    Name name(pWaypoint->sName);
    // nDeclutter is room in map millimetres. Room of zero or less draws the whole name; a name is
    // cut only when icon plus name is wider than the room, and is dropped when Shorten fails.
    if (bDeclutterOn && nDeclutter != kUnlimitedRoom) {
        const S64 room = MMToPixels(nDeclutter, pNVI->nPixelsPerMMM);
        if (room > 0 && room < w + (S64)TextWidth(font, name.s) && !Shorten(name.s, sizeof name.s, room, w, font))
            return;
    }
    // The name starts at the icon's right edge and sits 9 pixels below the point.
    RenderOutlinedName(pNVI->pBitmap, POINT{p.x + 1 + w / 2, p.y - 9}, font, name.s, pPass->bDay);
}

void T_NAV_vDrawCastingRings(NAV_VIEW_INFO* pNVI, POINT ptPixel)
{
    if (Usable(pNVI))
        DrawRings(pNVI, ptPixel, RingDiameter(pNVI));
}

void T_NAV_vRenderCursorWaypoint(NAV_VIEW_INFO* pNVI)
{
    U32 slot = 0;
    const WAYPOINT* wp = ItemWaypoint(FCID_ICWP, &slot);
    POINT p;
    if (!Usable(pNVI) || !Drawable(wp) || !T_NAV_bMMToPixel(pNVI, &wp->pt, &p))
        return;
    G_NAV_ICONS_vInit();
    const ICON* icon = LargeIcon(wp->u8Icon);
    const S32 w = Width(icon), h = Height(icon);
    const POINT lowerLeft = {p.x + 1 - w / 2, p.y - h / 2};
    Put(pNVI->pBitmap, icon, lowerLeft);
    // The ring diameter is worked out again here, since no pass is available.
    T_NAV_vDrawCastingRings(pNVI, POINT{lowerLeft.x + w / 2, lowerLeft.y + h / 2});

    const FONT_DEF* font = Font17();
    Name name(wp->sName);
    POINT box = {p.x + w / 2 - 2, p.y - 12};
    // The name box is 9 pixels wider than the text and 23 high, starting 12 below the point.
    G_BOX_vDrawFilled(pNVI->pBitmap, Entry(238), &box, TextWidth(font, name.s) + 9, 23);
    RenderName(pNVI->pBitmap, Entry(35), POINT{p.x + w / 2 + 2, p.y - 11}, font, name.s);
}

void T_NAV_vFormatProximityDistance(float fMetres, U32 u32Units, char* sText, U32 u32Size)
{
    const double m = fMetres, ft = m * kFeetPerMetre;
    switch (u32Units) {
    case kUnitsStatute:
        // Below 1,000 ft, whole feet are shown with at least three digits; above that, statute
        // miles of 5,280 ft. 200 m gives "656ft" and 400 m gives "0.25sm".
        if (ft < 1000.0)
            snprintf(sText, u32Size, "%3.0fft", ft);
        else
            snprintf(sText, u32Size, "%.2fsm", ft / 5280.0);
        break;
    case kUnitsNmFeet:
        // Feet as for statute miles, switching at the same 1,000 ft.
        if (ft < 1000.0)
            snprintf(sText, u32Size, "%3.0fft", ft);
        else
            snprintf(sText, u32Size, "%.2fnm", m / 1852.0);
        break;
    case kUnitsKm:
        if (m < 1000.0)
            snprintf(sText, u32Size, "%3.0fm", m);
        else
            snprintf(sText, u32Size, "%.2fkm", m / 1000.0);
        break;
    case kUnitsNmMetres:
        if (m < 1000.0)
            snprintf(sText, u32Size, "%3.0fm", m);
        else
            snprintf(sText, u32Size, "%.2fnm", m / 1852.0);
        break;
    default:
        // Any other units value, including a missing "SUDS", gives kilometres even for short
        // distances: 500 m shows as "0.50km".
        snprintf(sText, u32Size, "%.2fkm", m / 1000.0);
        break;
    }
}

void T_NAV_vDrawProximityFlag(NAV_VIEW_INFO* pNVI, POINT ptPixel, float fDistance)
{
    if (!Usable(pNVI))
        return;
    G_NAV_ICONS_vInit();
    char narrow[32], text[64];
    T_NAV_vFormatProximityDistance(fDistance, FetchU32Or(FCID_SUDS, 0), narrow, sizeof narrow);
    U_WSTRING_vAscii2Unicode(text, narrow, sizeof text, FALSE);
    const FONT_DEF* font = Font14();
    const S32 s = (S32)TextWidth(font, text);

    const S32 wR = Width(&PBox_R), hR = Height(&PBox_R), wE = Width(&PBox_End_R), hE = Height(&PBox_End_R);
    const S32 wM = Width(&PBox_Middle);
    // Middle pieces cover the text beyond its first 15 pixels, rounded up: s = 40 with 8-pixel
    // pieces gives ceil(25/8) = 4.
    const S32 nMiddle = (s > 15 && wM > 0) ? (s - 15 + wM - 1) / wM : 0;
    const S32 flagWidth = wR + wE + s - 15;
    const Area area = FlagArea(pNVI);
    // bDown hangs the flag below the point when it would pass the area's top; bLeft grows it
    // leftward when it would pass the right edge.
    const BOOLEAN bDown = ptPixel.y + hR > area.top;
    const BOOLEAN bLeft = ptPixel.x + flagWidth > area.right;
    const POINT P = ptPixel;

    // Left to right: pointer or left end, the bar, then the right end.
    FlagPart parts[3 + 64];
    S32 n = 0;
    POINT bar, textAt;
    if (!bLeft) {
        if (!bDown) {
            parts[n++] = FlagPart{&PBox_R, P, FALSE};
            bar = POINT{P.x + wR - 1, P.y + hR - hE};
            textAt = POINT{bar.x - 8, bar.y + 13};
        } else {
            parts[n++] = FlagPart{&PBox_L, POINT{P.x + wR, P.y}, TRUE};
            bar = POINT{P.x + wR + 1, P.y - hR + 1};
            textAt = POINT{P.x + wR - 6, P.y - hR + 15};
        }
    } else {
        const S32 between = flagWidth - wR - wE;
        if (!bDown) {
            const POINT pointer = {P.x - wR + 2, P.y};
            parts[n++] = FlagPart{&PBox_End_L, POINT{pointer.x - between - wE, P.y + hR - hE}, FALSE};
            bar = POINT{parts[0].at.x + wE, parts[0].at.y};
            textAt = POINT{bar.x - 5, bar.y + 13};
        } else {
            parts[n++] = FlagPart{&PBox_End_L, POINT{P.x - wE - wR - between + 1, P.y - hR + 1}, FALSE};
            bar = POINT{parts[0].at.x + wE, parts[0].at.y};
            textAt = POINT{bar.x - 3, bar.y + 11};
        }
    }
    // Checked before any middle piece is stored, so the array cannot overflow; such a flag is not
    // drawn.
    if (nMiddle > 64)
        return; // wider than any pane
    for (S32 k = 0; k < nMiddle; k++)
        parts[n++] = FlagPart{&PBox_Middle, POINT{bar.x + k * wM, bar.y}, FALSE};
    const POINT afterBar = {bar.x + nMiddle * wM, bar.y};
    if (!bLeft)
        parts[n++] = FlagPart{&PBox_End_R, afterBar, FALSE};
    else if (!bDown)
        parts[n++] = FlagPart{&PBox_L, POINT{P.x - wR + 2, P.y}, FALSE};
    else
        parts[n++] = FlagPart{&PBox_R, P, TRUE};

    // Every piece is checked against the area before any is drawn, so a flag appears whole or not
    // at all.
    for (S32 i = 0; i < n; i++) {
        const POINT ll = parts[i].LowerLeft();
        if (!area.Holds(ll.x, ll.y, Width(parts[i].pIcon), Height(parts[i].pIcon)))
            return;
    }
    for (S32 i = 0; i < n; i++) {
        if (parts[i].bTurned)
            PutTurned(pNVI->pBitmap, parts[i].pIcon, parts[i].at);
        else
            Put(pNVI->pBitmap, parts[i].pIcon, parts[i].at);
    }
    // The text is entry 40 at night and 35 otherwise.
    const COLOR colour = Entry(FetchU32Or(FCID_SPAL, 0) == kPaletteNight ? 40 : 35);
    Text(pNVI->pBitmap, colour, textAt, font, text);
}

void T_NAV_vRenderTargetRings(NAV_VIEW_INFO* pNVI)
{
    // The waypoint comes from "ITWP".
    const WAYPOINT* wp = ItemWaypoint(FCID_ITWP, nullptr);
    if (!Usable(pNVI) || wp == nullptr)
        return;
    const SCALE_BAR_LENGTHS* row = T_NAV_pGetScaleBarLengths(pNVI->nChartScale);
    const S32 step = StepMM(pNVI, row);
    // There are no rings without a scale row.
    if (step <= 0)
        return;
    const char* labels[3] = {row->sNumber, row->sNumber2, row->sNumber3};
    // The centre is taken in pixels only to place the labels.
    POINT centre = T_NAV_ptOffsetMM(pNVI, &wp->pt);
    U_NAV_vConvertMMToPixel(&centre, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    const S32 wide = pNVI->pBitmap->pixels_wide, high = pNVI->pBitmap->pixels_high;
    for (S32 k = 1; k <= 3; k++) {
        RingPen(pNVI);
        // Ring k is k steps from the waypoint; a ring the helper rejects gets no label.
        if (!T_NAV_bDrawCircleMM(pNVI, &wp->pt, k * step))
            continue;
        const S64 lowest = centre.y - MMToPixels((S64)k * step, pNVI->nPixelsPerMMM);
        // A label is drawn only while the centre and the ring's lowest point are within 32 pixels
        // of the bitmap.
        if (centre.x >= -32 && centre.x <= wide + 32 && lowest >= -32 && lowest <= high + 32)
            DrawStepLabel(pNVI, POINT{centre.x, (S32)lowest}, labels[k - 1]);
    }
    StandardPen(pNVI);
}

void T_NAV_vRenderWaypointGrid(NAV_VIEW_INFO* pNVI)
{
    float angle = 0.0f;
    const WAYPOINT* wp = ItemWaypoint(FCID_IGWP, nullptr);
    // The waypoint comes from "IGWP" and the grid angle from "SNGA"; both are needed.
    if (!Usable(pNVI) || wp == nullptr || !H_DATABASE_bFetchValidFloat(FCID_SNGA, &angle))
        return;
    const SCALE_BAR_LENGTHS* row = T_NAV_pGetScaleBarLengths(pNVI->nChartScale);
    const S32 s = StepMM(pNVI, row);
    if (s <= 0)
        return;
    GP_ROTCONTEXT rot;
    gr_ResetRotationContext(&rot);
    gr_SetRotationAngle(&rot, angle);
    // A grid point turned by the grid angle and moved to the waypoint.
    auto at = [&](S32 x, S32 y) {
        POINT p = {x, y};
        gr_RotatePoint(&rot, &p);
        // The sum is clamped to the S32 range so that offsets near the limits do not wrap.
        auto sat = [](S64 v) { return (S32)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
        return POINT{sat((S64)wp->pt.x + p.x), sat((S64)wp->pt.y + p.y)};
    };
    RingPen(pNVI);
    // Seven lines each way, at -3 to 3 steps, each 6 steps long, form a 6 x 6-step square turned
    // by the angle.
    for (S32 k = 3; k >= -3; k--) {
        const POINT lines[2][2] = {{at(-3 * s, k * s), at(3 * s, k * s)}, {at(k * s, -3 * s), at(k * s, 3 * s)}};
        for (const auto& line : lines) {
            POINT a, b;
            // Lines that T_NAV_bSegmentToPixels cannot place are skipped.
            if (!T_NAV_bSegmentToPixels(pNVI, &line[0], &line[1], &a, &b))
                continue;
            gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
            gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
        }
    }
    const char* labels[3] = {row->sNumber, row->sNumber2, row->sNumber3};
    // Labels sit 1 to 3 steps along the grid's negative y axis from the waypoint.
    for (S32 k = 1; k <= 3; k++) {
        const POINT mm = at(0, -k * s);
        POINT px;
        if (T_NAV_bMMToPixel(pNVI, &mm, &px))
            DrawStepLabel(pNVI, px, labels[k - 1]);
    }
    StandardPen(pNVI);
}
