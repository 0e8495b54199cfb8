/*
 * Draws the navigation info boxes (position, time, sun and moon almanac, route legs, trip log)
 * into a bitmap at a lower-left corner, reading their values from the database by FOURCHARID.
 * Backgrounds and value boxes are drawn through the upward calls in s_services, installed with
 * IBRF_vSetInfoServices: without pfnDrawInfoBar the background falls back to a databox icon, and
 * without pfnDrawInfoBox the value boxes are left out. Text goes through helpers that choose a
 * face by size and text form and shrink it until it fits the box width. Almanac boxes take the
 * local date from IDTM plus the user's zone and daylight saving, and the boat's position, then ask
 * the astro module with a zero time zone.
 */
#include "navigation/ibrf_render.h"
#include "kernel/l_seam.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_databox_icons.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "navdata/t_nav_twr.h"
#include "navigation/astro.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_route.h"

namespace {

// Zero-initialised, so every upward call stays NULL until installed; each use tests its pointer
// first.
IBRF_INFO_SERVICES s_services = {};

// Indices into gCOLOR_pcolColorTable, read through sysColor.
constexpr U32 TEXT_COLOR = 35;
constexpr U32 SEPARATOR_COLOR = 236;
// In a Unicode language each character takes two bytes, which is why name buffers hold 2 *
// NAME_CHARS plus room to spare.
constexpr U32 NAME_CHARS = 8;
constexpr size_t TEXT_BYTES = 64;

COLOR sysColor(U32 n) { return gCOLOR_pcolColorTable[n]; }

const FONT_DEF* font(int size)
{
    // Unicode languages draw with the arialuni faces, others with the myriad_pro_bold faces.
    const bool uni = U_WSTRING_bIsUnicodeLanguage();
    switch (size) {
    case 9: return uni ? arialuni_size9_font_def_ptr : myriad_pro_bold_size9_font_def_ptr;
    case 14: return uni ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    case 16: return uni ? arialuni_size16_font_def_ptr : myriad_pro_bold_size16_font_def_ptr;
    case 17: return uni ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    case 19: return uni ? arialuni_size19_font_def_ptr : myriad_pro_bold_size19_font_def_ptr;
    case 21: return uni ? arialuni_size21_font_def_ptr : myriad_pro_bold_size21_font_def_ptr;
    case 26: return uni ? arialuni_size26_font_def_ptr : myriad_pro_bold_size26_font_def_ptr;
    case 32: return uni ? arialuni_size32_font_def_ptr : myriad_pro_bold_size32_font_def_ptr;
    // Any size not listed, such as 20, gets the size-44 face.
    default: return uni ? arialuni_size44_font_def_ptr : myriad_pro_bold_size44_font_def_ptr;
    }
}

const BYTE* bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

S32 textWidth(int size, const char* s) { return (S32)G_STRING_u32GetWidth(font(size), bytes(s)); }

// Draws s with its anchor at (x, y) from the corner; returns the x after it.
S32 put(BITMAP* pBitmap, POINT corner, int size, S32 x, S32 y, const char* s)
{
    POINT at = {corner.x + x, corner.y + y};
    G_STRING_vPut(pBitmap, sysColor(TEXT_COLOR), &at, font(size), bytes(s));
    return at.x - corner.x;
}

// The face of the size asked for, or the next smaller one in which s fits
// the room: our faces run wider than the box layout allows for, and a text
// whose start falls left of the box edge would not be drawn at all.
int fitting(int size, S32 room, const char* s)
{
    // Searched from largest to smallest, so the first face at or below size that fits wins: with
    // size 16, room 158, and s 170 px wide at 16 but 150 at 14, the result is 14. Face 9 is taken
    // even when too wide.
    static const int kSizes[] = {44, 32, 26, 21, 19, 17, 16, 14, 9};
    for (int candidate : kSizes)
        if (candidate <= size && (textWidth(candidate, s) <= room || candidate == 9))
            return candidate;
    // Reached only for a size below 9.
    return size;
}

void putCentred(BITMAP* pBitmap, POINT corner, int size, S32 y, const char* s)
{
    size = fitting(size, IBRF_BOX_WIDTH, s);
    // Negative when the text is wider than the box even at face 9, so it is clamped to start at 0.
    const S32 x = (IBRF_BOX_WIDTH - textWidth(size, s)) / 2;
    put(pBitmap, corner, size, x > 0 ? x : 0, y, s);
}

void putRight(BITMAP* pBitmap, POINT corner, int size, S32 xEnd, S32 y, const char* s)
{
    // The room is xEnd, so the shrunk text starts at or right of x 0.
    size = fitting(size, xEnd, s);
    const S32 x = xEnd - textWidth(size, s);
    put(pBitmap, corner, size, x > 0 ? x : 0, y, s);
}

void background(BITMAP* pBitmap, POINT corner)
{
    // The installed bar drawer takes precedence, and the return skips the icon.
    if (s_services.pfnDrawInfoBar != nullptr) {
        s_services.pfnDrawInfoBar(pBitmap, IBRF_BOX_WIDTH, IBRF_BOX_HEIGHT, corner.x, corner.y,
                                  IBS_SEMITRANSPARENT_TAVRO_DARK_GRAY_BAR);
        return;
    }
    // The databox icons are initialised before Cvl_Databox_Background is used; the sun, moon and
    // trip boxes do the same before their icons.
    G_DATABOX_ICONS_vInit();
    G_ICON_vPut(pBitmap, &Cvl_Databox_Background, &corner);
}

void item(BITMAP* pBitmap, POINT corner, U32 w, U32 h, S32 x, S32 y, FOURCHARID fcid, int valueSize, U32 u32Language)
{
    // With no box drawer nothing is drawn; the units face is always 14 and the text
    // left-justified.
    if (s_services.pfnDrawInfoBox != nullptr)
        s_services.pfnDrawInfoBox(pBitmap, w, h, corner.x + x, corner.y + y, fcid, font(valueSize), font(14), IBS_NONE,
                                  JUSTIFY_LEFT, u32Language);
}

// Two one-pixel lines at y and y + 1 from x0 to x1.
void separator(BITMAP* pBitmap, POINT corner, S32 y, S32 x0, S32 x1)
{
    // Two passes make the line two pixels thick.
    for (S32 dy = 0; dy < 2; dy++) {
        POINT a = {corner.x + x0, corner.y + y + dy}, b = {corner.x + x1, corner.y + y + dy};
        G_LINE_vDraw(pBitmap, sysColor(SEPARATOR_COLOR), &a, &b);
    }
}

void verticalSeparator(BITMAP* pBitmap, POINT corner, S32 x, S32 y0, S32 y1)
{
    for (S32 dx = 0; dx < 2; dx++) {
        POINT a = {corner.x + x + dx, corner.y + y0}, b = {corner.x + x + dx, corner.y + y1};
        G_LINE_vDraw(pBitmap, sysColor(SEPARATOR_COLOR), &a, &b);
    }
}

void bar(BITMAP* pBitmap, POINT corner, S32 x, S32 y, U32 w, U32 h)
{
    POINT at = {corner.x + x, corner.y + y};
    G_BOX_vDrawFilled(pBitmap, sysColor(SEPARATOR_COLOR), &at, w, h);
}

BOOLEAN nonZero(FOURCHARID fcid)
{
    DB_DATA_TYPE v;
    BOOLEAN valid = FALSE;
    // FALSE when the fetch fails, the value is marked invalid, or it is zero.
    return H_DATABASE_bFetch(fcid, &v, &valid, nullptr) && valid && v.u32Val != 0;
}

// With no blink callback this is always on, so invalid values are drawn steadily.
BOOLEAN blinkOn(void) { return s_services.pfnBlinkState == nullptr || s_services.pfnBlinkState(); }

S32 settingS32(FOURCHARID fcid, BOOLEAN* pbRead)
{
    S32 v = 0;
    BOOLEAN valid = FALSE;
    *pbRead = H_DATABASE_bFetchS32(fcid, &v, &valid, nullptr) && valid;
    return *pbRead ? v : 0;
}

// The user's offset from UTC in seconds ("SLTZ" minutes, an hour for "SDST");
// 0 unless both can be read.
S32 localOffsetSeconds(void)
{
    BOOLEAN zoneRead = FALSE, dstRead = FALSE;
    const S32 zone = settingS32(FCID_SLTZ, &zoneRead);
    const S32 dst = settingS32(FCID_SDST, &dstRead);
    // Either setting missing gives 0: a zone of -300 minutes with daylight saving on gives -18000
    // + 3600 = -14400 s.
    if (!zoneRead || !dstRead)
        return 0;
    return zone * 60 + (dst != 0 ? 3600 : 0);
}

// The copy of a waypoint's name, at most eight characters in either text form.
void waypointName(U32 u32Index, char* pName, size_t size)
{
    // Zeroed first so the name ends with zeros whatever the copy leaves.
    memset(pName, 0, size);
    if (U_WSTRING_bIsUnicodeLanguage()) {
        T_NAV_vCopyWaypointName(u32Index, pName, (U32)size);
        // A two-byte zero at offset 16 cuts the text after eight two-byte characters; the buffer
        // must hold at least 18 bytes, and callers pass 32.
        pName[2 * NAME_CHARS] = pName[2 * NAME_CHARS + 1] = 0;
    } else {
        // In single-byte text the copy is bounded at nine bytes.
        T_NAV_vCopyWaypointName(u32Index, pName, NAME_CHARS + 1);
    }
}

// The icon of that index, or none.
const ICON* navIcon(U32 u32Icon)
{
    G_NAV_ICONS_vInit();
    // Indices at or past G_NAV_ICON_COUNT give NULL, and callers then draw no icon.
    return u32Icon < G_NAV_ICON_COUNT ? &g_NAV_Icons_Large[u32Icon] : nullptr;
}

// The language text for the current text form.
const char* langText(const ARRAY_OF_STRING_PTRS& text, U32 u32Language)
{
    // A language index out of range falls back to entry 0.
    return text[u32Language < NUMBER_OF_LANGUAGES ? u32Language : 0];
}

// The calendar date (UTC fields) of the user's local day at "IDTM", so that an
// evening west of Greenwich keeps today's sun. FALSE without a valid time.
bool localDate(struct tm* pDate)
{
    U32 now = 0;
    // A zero time is treated like a missing one.
    if (!H_DATABASE_bFetchValidU32(FCID_IDTM, &now) || now == 0)
        return false;
    // With 02:00 UTC and an offset of -4 h the local time is 22:00, so the previous calendar day
    // is used.
    const time_t local = (time_t)now + localOffsetSeconds();
    return gmtime_r(&local, pDate) != nullptr;
}

// The almanac for the boat's position on the local date.
bool almanacPosition(double* pdLat, double* pdLon, struct tm* pDate)
{
    // Fetched as float, then widened for the almanac.
    float lat = 0.0f, lon = 0.0f;
    if (!H_DATABASE_bFetchValidFloat(FCID_ILTD, &lat) || !H_DATABASE_bFetchValidFloat(FCID_ILND, &lon))
        return false;
    *pdLat = lat;
    *pdLon = lon;
    // The position counts only when a local date exists too.
    return localDate(pDate);
}

// One sunrise or sunset row: the time right-aligned to x 155 with its suffix;
// dashes when the day has no such event.
void sunRow(BITMAP* pBitmap, POINT corner, S32 y, const struct tm& date, U32 h, U32 m)
{
    char time[TEXT_BYTES] = {0}, unit[20] = {0};
    // ASTRO_NO_TIME marks a missing event; the dashes are put into the current text form so the
    // width below measures them correctly.
    if (h == ASTRO_NO_TIME) {
        const char* dashes = "--:--";
        if (U_WSTRING_bIsUnicodeLanguage())
            U_WSTRING_vAscii2Unicode(time, dashes, sizeof time, TRUE);
        else
            snprintf(time, sizeof time, "%s", dashes);
    } else {
        struct tm t = date;
        t.tm_hour = (int)h;
        t.tm_min = (int)m;
        t.tm_sec = 0;
        // The date's fields are UTC fields, so timegm makes the instant that matches the hours the
        // almanac gave for a zero time zone.
        const time_t utc = timegm(&t);
        T_INFO_vFormatTime((U32)utc, FALSE, FALSE, time, nullptr, nullptr);
        const time_t local = utc + localOffsetSeconds();
        struct tm lt {};
        gmtime_r(&local, &lt);
        // The AM/PM suffix is chosen from the hour at the user's offset, not from the UTC hour.
        IBRF_vAddAmPm(unit, &lt);
    }
    const S32 w = textWidth(26, time) + textWidth(16, unit);
    // Time and suffix together end at x 155: with widths 80 and 20 the time starts at 55 and the
    // suffix follows where put leaves off.
    const S32 x = put(pBitmap, corner, 26, 155 - w, y, time);
    put(pBitmap, corner, 16, x, y, unit);
}

void moonQuadrant(BITMAP* pBitmap, POINT corner, S32 x0, S32 top, S32 textY, const ICON* pIcon, U32 month, U32 day)
{
    // Half the box, on either side of the vertical separator at 78.
    const S32 quadrant = 79;
    // The icon is centred across the quadrant and placed at top less its height.
    POINT at = {corner.x + x0 + (quadrant - (S32)G_ICON_u32GetWidth(pIcon)) / 2,
                corner.y + top - (S32)G_ICON_u32GetHeight(pIcon)};
    G_ICON_vPut(pBitmap, pIcon, &at);
    char ascii[16], text[TEXT_BYTES] = {0};
    // Month and day in the order of the user's date format ("SIDF"), as every
    // other date on the screens: dd.mm for 1, mm.dd for 2, mm/dd otherwise.
    BOOLEAN read = FALSE;
    // An unread setting returns 0 and so takes the mm/dd default.
    switch (settingS32(FCID_SIDF, &read)) {
    case 1:
        // The % 100 keeps each field to two digits, within the 16-byte buffer.
        snprintf(ascii, sizeof ascii, "%02u.%02u", day % 100, month % 100);
        break;
    case 2:
        snprintf(ascii, sizeof ascii, "%02u.%02u", month % 100, day % 100);
        break;
    default:
        snprintf(ascii, sizeof ascii, "%02u/%02u", month % 100, day % 100);
        break;
    }
    if (U_WSTRING_bIsUnicodeLanguage())
        U_WSTRING_vAscii2Unicode(text, ascii, sizeof text, TRUE);
    else
        snprintf(text, sizeof text, "%s", ascii);
    const S32 w = textWidth(16, text);
    // Centred when narrower than the quadrant, otherwise flush with its left edge.
    put(pBitmap, corner, 16, w < quadrant ? x0 + (quadrant - w) / 2 : x0, textY, text);
}

// The destination of the leg, or the active route's last point, by its slot.
bool navigatingTo(bool bFinal, U32* pu32Slot)
{
    // With FCID_INIP zero or unreadable there is no destination.
    if (!nonZero(FCID_INIP))
        return false;
    if (bFinal) {
        const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
        // The count checks keep index nCount - 1 inside anWaypoint.
        if (r == nullptr || r->nCount == 0 || r->nCount > NAV_ACTIVE_ROUTE_POINTS)
            return false;
        *pu32Slot = r->anWaypoint[r->nCount - 1];
        return true;
    }
    U32 slot = 0;
    if (!H_DATABASE_bFetchValidU32(FCID_IDWP, &slot))
        return false;
    *pu32Slot = slot;
    return true;
}

// The value font of the trip distance: the number shown, in the distance unit
// or below a tenth (a kilometre) in its small unit, above 99.95 takes 19.
int tripDistanceValueSize(void)
{
    float metres = 0.0f;
    // An unreadable distance keeps the larger value face.
    if (!H_DATABASE_bFetchFloat(FCID_STLD, &metres, nullptr, nullptr))
        return 21;
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DISTANCE);
    double shown = fabs(dConvertFromInternal(metres, D_DISTANCE, unit));
    // Small values are scaled to the small unit first: 0.05 nautical miles in U_NAUT_MILES_M is
    // 92.6 m and keeps face 21, while 0.5 km is 500 m and takes 19.
    if (shown < (unit == U_KM ? 1.0 : 0.1)) {
        switch (unit) {
        case U_NAUT_MILES_FT: shown *= 6076.1; break;
        case U_NAUT_MILES_M: shown *= 1852.0; break;
        case U_KM: shown *= 1000.0; break;
        default: shown *= 5280.0; break;
        }
    }
    return shown > 99.95 ? 19 : 21;
}

void tripItem(BITMAP* pBitmap, POINT corner, U32 w, U32 h, S32 x, S32 y, FOURCHARID fcid, int valueSize,
              int unitsSize, U32 u32Language)
{
    if (s_services.pfnDrawInfoBox != nullptr)
        s_services.pfnDrawInfoBox(pBitmap, w, h, corner.x + x, corner.y + y, fcid, font(valueSize), font(unitsSize),
                                  IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT, u32Language);
}

void waypointBox(BITMAP* pBitmap, POINT corner, U32 u32Language, bool bFinal, FOURCHARID top, FOURCHARID bottom)
{
    char name[2 * NAME_CHARS + 16] = {0};
    U32 icon = 0, slot = 0;
    // Without a destination the name stays empty and icon 0 is drawn.
    if (navigatingTo(bFinal, &slot)) {
        waypointName(slot, name, sizeof name);
        icon = T_NAV_u8GetWaypointIcon(slot);
    }
    // The label is END for the route's last point, NEXT for the leg's destination.
    IBRF_vRender3RowWaypointInfoBox955(pBitmap, corner, u32Language, langText(bFinal ? END : NEXT, u32Language),
                                       name, top, bottom, icon);
}

} // namespace

void IBRF_vSetInfoServices(const IBRF_INFO_SERVICES* pServices)
{
    // The table is copied; NULL clears every upward call.
    s_services = pServices != nullptr ? *pServices : IBRF_INFO_SERVICES{};
}

void T_NAV_INFOBOX_vRenderDualInfoBox2(BITMAP* pBitmap, POINT ptLowerLeft, U32 u32Language, FOURCHARID fcidUpper,
                                       FOURCHARID fcidLower)
{
    // Nothing, not even the background, is drawn unless FCID_INIP is non-zero.
    if (!nonZero(FCID_INIP))
        return;
    background(pBitmap, ptLowerLeft);
    separator(pBitmap, ptLowerLeft, 48, 4, 155);
    item(pBitmap, ptLowerLeft, 158, 44, 0, 50, fcidUpper, 26, u32Language);
    item(pBitmap, ptLowerLeft, 158, 49, 0, -1, fcidLower, 26, u32Language);
}

void IBRF_vRender3RowWaypointInfoBox955(BITMAP* pBitmap, POINT ptLowerLeft, U32 u32Language, const char* pcLabel,
                                        const char* pcWaypointName, FOURCHARID fcidTop, FOURCHARID fcidBottom,
                                        U32 u32Icon)
{
    background(pBitmap, ptLowerLeft);
    // The bars at 62 and 30 split the box into three rows: the top value, the icon with label and
    // name, and the bottom value.
    bar(pBitmap, ptLowerLeft, 2, 62, 154, 2);
    bar(pBitmap, ptLowerLeft, 2, 30, 154, 2);
    item(pBitmap, ptLowerLeft, 158, 30, 2, 64, fcidTop, 26, u32Language);
    if (const ICON* pIcon = navIcon(u32Icon)) {
        // The icon is centred on y 47, the middle of the row between the two bars.
        POINT at = {ptLowerLeft.x + 2, ptLowerLeft.y + 47 - (S32)G_ICON_u32GetHeight(pIcon) / 2};
        G_ICON_vPut(pBitmap, pIcon, &at);
    }
    if (pcLabel != nullptr)
        putRight(pBitmap, ptLowerLeft, 9, 156, 64 - (S32)G_STRING_u32GetHeight(font(9)), pcLabel);
    if (pcWaypointName != nullptr)
        putRight(pBitmap, ptLowerLeft, 14, 156, 36, pcWaypointName);
    item(pBitmap, ptLowerLeft, 158, 31, 2, -1, fcidBottom, 26, u32Language);
}

void IBRF_vAddAmPm(char unit[20], const struct tm* ptTime)
{
    // Cleared first, so a 24-hour clock leaves an empty suffix.
    memset(unit, 0, 20);
    U32 format = 0;
    // An unreadable format counts as 24-hour.
    if (!H_DATABASE_bFetchValidU32(FCID_SITF, &format) || format == F_24HOUR)
        return;
    // Hours 0 to 11 are AM, 12 to 23 PM.
    const bool am = ptTime->tm_hour <= 11;
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        snprintf(unit, 20, "%s", am ? "AM" : "PM");
        return;
    }
    // A 16-bit text: copy whole units up to its zero, keeping room for one.
    const char* src = langText(am ? ::am : ::pm, nCurrentLanguage());
    // i stops at 16, so at most nine two-byte units are copied and bytes 18 and 19 stay zero as
    // the terminator.
    for (size_t i = 0; i + 3 < 20 && (src[i] != 0 || src[i + 1] != 0); i += 2) {
        unit[i] = src[i];
        unit[i + 1] = src[i + 1];
    }
}

void IBRF_vRenderPositionInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    DB_DATA_TYPE v;
    BOOLEAN latValid = FALSE;
    // A failed fetch returns before the background, leaving the box undrawn.
    if (!H_DATABASE_bFetch(FCID_ILTD, &v, &latValid, nullptr))
        return;
    background(pBitmap, ptLowerLeft);
    // An invalid latitude with the blink off leaves just the background, so the text blinks.
    if (!latValid && !blinkOn())
        return;
    U32 format = F_DD_MM_MMM;
    // The format starts at F_DD_MM_MMM; the fetch result is not checked.
    H_DATABASE_bFetchValidU32(FCID_SIPF, &format);
    char text[TEXT_BYTES] = {0};
    U_NAV_vFormatPosition(D_POSITION_LAT, v.fVal, text, (NAV_FORMAT_ENUM)format, u32Language, IPS_SPACE);
    putCentred(pBitmap, ptLowerLeft, 16, 55, text);
    float lon = 0.0f;
    BOOLEAN lonValid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID_ILND, &lon, &lonValid, nullptr) || (!lonValid && !blinkOn()))
        return;
    memset(text, 0, sizeof text);
    U_NAV_vFormatPosition(D_POSITION_LON, lon, text, (NAV_FORMAT_ENUM)format, u32Language, IPS_SPACE);
    // The face is chosen here so the line can be placed by its height; putCentred then picks the
    // same face, since it either fits or is 9.
    const int size = fitting(16, IBRF_BOX_WIDTH, text);
    putCentred(pBitmap, ptLowerLeft, size, 47 - (S32)G_STRING_u32GetHeight(font(size)), text);
}

void IBRF_vRenderTimeDateInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32)
{
    U32 now = 0;
    // Without a valid time nothing is drawn.
    if (!H_DATABASE_bFetchValidU32(FCID_IDTM, &now))
        return;
    char time[TEXT_BYTES] = {0}, date[TEXT_BYTES] = {0};
    T_INFO_vFormatTime(now, TRUE, TRUE, time, date, nullptr);
    background(pBitmap, ptLowerLeft);
    bar(pBitmap, ptLowerLeft, 18, 46, 120, 2);
    putCentred(pBitmap, ptLowerLeft, 17, 63, time);
    putCentred(pBitmap, ptLowerLeft, 17, 15, date);
}

void IBRF_vRenderTimeOnlyInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    U32 now = 0;
    if (!H_DATABASE_bFetchValidU32(FCID_IDTM, &now))
        return;
    char time[TEXT_BYTES] = {0};
    T_INFO_vFormatTime(now, FALSE, FALSE, time, nullptr, nullptr);
    background(pBitmap, ptLowerLeft);
    putCentred(pBitmap, ptLowerLeft, 44, 4, time);
    // The "Time" label at the left, placed by the core height of face 17.
    put(pBitmap, ptLowerLeft, 17, 5, 97 - (S32)G_FONTS_u32GetCoreHeight(font(17)), langText(Time, u32Language));
}

void IBRF_vRenderSunriseSunsetInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32)
{
    double lat = 0.0, lon = 0.0;
    struct tm date {};
    if (!almanacPosition(&lat, &lon, &date))
        return;
    U32 rh, rm, sh, sm, nh, nm;
    // A zero time zone makes the returned hours UTC, as sunRow expects.
    if (!ASTRO_bGetSunriseSunsetTimes(lat, lon, (U32)date.tm_year + 1900, (U32)date.tm_mon + 1, (U32)date.tm_mday, 0.0,
                                      &rh, &rm, &sh, &sm, &nh, &nm))
        return;
    background(pBitmap, ptLowerLeft);
    G_DATABOX_ICONS_vInit();
    const ICON* pIcon = &Cvl_Sunrise_Sunset_Icon;
    // The separator starts 8 px right of the icon's width.
    separator(pBitmap, ptLowerLeft, 48, (S32)G_ICON_u32GetWidth(pIcon) + 8, 155);
    POINT at = {ptLowerLeft.x + 4, ptLowerLeft.y + (IBRF_BOX_HEIGHT - (S32)G_ICON_u32GetHeight(pIcon)) / 2};
    G_ICON_vPut(pBitmap, pIcon, &at);
    // Sunrise in the row at 54, sunset in the row at 4.
    sunRow(pBitmap, ptLowerLeft, 54, date, rh, rm);
    sunRow(pBitmap, ptLowerLeft, 4, date, sh, sm);
}

void IBRF_vRenderMoonPhaseInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32)
{
    double lat = 0.0, lon = 0.0;
    struct tm date {};
    if (!almanacPosition(&lat, &lon, &date))
        return;
    const U32 y = (U32)date.tm_year + 1900, m = (U32)date.tm_mon + 1, d = (U32)date.tm_mday;
    U32 t[6];
    // The box is drawn only when the sun almanac succeeds; its times are not shown here.
    if (!ASTRO_bGetSunriseSunsetTimes(lat, lon, y, m, d, 0.0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]))
        return;
    U32 newM, newD, fullM, fullD, firstM, firstD, thirdM, thirdD;
    // The dates come back in the order new, full, first quarter, third quarter.
    if (!ASTRO_bGetMoonPhaseDates(lat, lon, y, m, d, 0.0, &newM, &newD, &fullM, &fullD, &firstM, &firstD, &thirdM,
                                  &thirdD))
        return;
    background(pBitmap, ptLowerLeft);
    separator(pBitmap, ptLowerLeft, 46, 4, 155);
    verticalSeparator(pBitmap, ptLowerLeft, 78, 2, 90);
    G_DATABOX_ICONS_vInit();
    // New moon and first quarter take the row at 91, full and third quarter the row at 43, left
    // and right of x 79.
    moonQuadrant(pBitmap, ptLowerLeft, 0, 91, 51, &Cvl_Tavro_9_Moon_Phase_Databox_New, newM, newD);
    moonQuadrant(pBitmap, ptLowerLeft, 79, 91, 51, &Cvl_Tavro_9_Moon_Phase_Databox_First, firstM, firstD);
    moonQuadrant(pBitmap, ptLowerLeft, 0, 43, 2, &Cvl_Tavro_9_Moon_Phase_Databox_Full, fullM, fullD);
    moonQuadrant(pBitmap, ptLowerLeft, 79, 43, 2, &Cvl_Tavro_9_Moon_Phase_Databox_Third, thirdM, thirdD);
}

void IBRF_vRenderCrossTrackOverErrorDistanceToGoInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    T_NAV_INFOBOX_vRenderDualInfoBox2(pBitmap, ptLowerLeft, u32Language, FCID_IXTE, FCID_IDTG);
}

void IBRF_vRenderTimeToGoOverSpeedInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    T_NAV_INFOBOX_vRenderDualInfoBox2(pBitmap, ptLowerLeft, u32Language, FCID_ITTG, FCID_ISPD);
}

void IBRF_vRenderCourseMadeGoodOverSpeedMadeGoodInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    T_NAV_INFOBOX_vRenderDualInfoBox2(pBitmap, ptLowerLeft, u32Language, FCID_ICMG, FCID_ISMG);
}

void IBRF_vRenderCurrentTrackOverCourseMadeGoodInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    T_NAV_INFOBOX_vRenderDualInfoBox2(pBitmap, ptLowerLeft, u32Language, FCID_ITRK, FCID_ICMG);
}

void IBRF_vRenderWayPointOverTimeToGoInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32 s32Direction, U32 u32Language)
{
    // VIBD_RIGHT moves the box one box width to the right.
    if (s32Direction == VIBD_RIGHT)
        ptLowerLeft.x += IBRF_BOX_WIDTH;
    char name[2 * NAME_CHARS + 16] = {0};
    U32 slot = 0;
    // Without a destination the box is still drawn, with an empty name.
    if (navigatingTo(false, &slot))
        waypointName(slot, name, sizeof name);
    background(pBitmap, ptLowerLeft);
    putRight(pBitmap, ptLowerLeft, 14, 156, 98 - (S32)G_STRING_u32GetHeight(font(14)), name);
    if (const ICON* pIcon = navIcon(0)) {
        POINT at = {ptLowerLeft.x + 2, ptLowerLeft.y + 71 - (S32)G_ICON_u32GetHeight(pIcon) / 2};
        G_ICON_vPut(pBitmap, pIcon, &at);
    }
    separator(pBitmap, ptLowerLeft, 48, 4, 155);
    // The time to go is drawn with the value face 32.
    item(pBitmap, ptLowerLeft, 156, 49, 0, -1, FCID_ITTG, 32, u32Language);
}

void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32,
                                                             U32 u32Language)
{
    // The leg's destination, with ETA above distance to go.
    waypointBox(pBitmap, ptLowerLeft, u32Language, false, FCID_IETA, FCID_IDTG);
}

void IBRF_vRenderDistanceToGoOverTimeToGoInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    waypointBox(pBitmap, ptLowerLeft, u32Language, false, FCID_ITTG, FCID_IDTG);
}

void IBRF_vRenderDistanceToGoOverEstimatedTimeArrivalFinalInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32,
                                                                  U32 u32Language)
{
    // The route's last point, with final ETA above final distance to go.
    waypointBox(pBitmap, ptLowerLeft, u32Language, true, FCID_IETF, FCID_IDTF);
}

void IBRF_vRenderDistanceToGoOverTimeToGoFinalInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    waypointBox(pBitmap, ptLowerLeft, u32Language, true, FCID_ITTF, FCID_IDTF);
}

void IBRF_vRenderTripLogInfoBox(BITMAP* pBitmap, POINT ptLowerLeft, S32, U32 u32Language)
{
    DB_DATA_TYPE v;
    // The whole box is drawn only when FCID_ISPD can be fetched.
    if (!H_DATABASE_bFetch(FCID_ISPD, &v, nullptr, nullptr))
        return;
    background(pBitmap, ptLowerLeft);
    bar(pBitmap, ptLowerLeft, 4, 59, 150, 2);
    // The bar at x 78 splits the lower row into distance on the left and FCID_ITLS on the right.
    bar(pBitmap, ptLowerLeft, 78, 4, 2, 55);
    G_DATABOX_ICONS_vInit();
    POINT at = {ptLowerLeft.x + 4, ptLowerLeft.y + 90 - (S32)G_ICON_u32GetHeight(&triplog_icon)};
    G_ICON_vPut(pBitmap, &triplog_icon, &at);
    // The full-width row at y 61 holds FCID_STLT.
    tripItem(pBitmap, ptLowerLeft, IBRF_BOX_WIDTH, 33, 0, 61, FCID_STLT, 21, 21, u32Language);
    // The distance value takes face 19 or 21 from tripDistanceValueSize.
    tripItem(pBitmap, ptLowerLeft, 78, 59, 0, 0, FCID_STLD, tripDistanceValueSize(), 17, u32Language);
    tripItem(pBitmap, ptLowerLeft, 78, 59, 80, 0, FCID_ITLS, 21, 17, u32Language);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(IBRF_INFO_SEAM, IBRF_INFO_SERVICES, &s_services,
    pfnDrawInfoBar, pfnDrawInfoBox, pfnBlinkState);
