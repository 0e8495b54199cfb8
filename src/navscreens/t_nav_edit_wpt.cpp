// The waypoint edit screen: name, latitude, longitude and icon of one stored
// waypoint, rows chosen through the step tables; and what the single-item
// screens share: the name cells and their editor, the row labels, the Save
// row and the "Created" line.
#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "core/u_wypt_type.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_confirm.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "ui/u_menu_draw.h"

using namespace tnavedit;

namespace tnavedit {
// The waypoint being edited, with its cursor state and text cells. T_NAV_EDIT_vEditWaypointSetup
// resets it whole, and the step actions, the save and the render all share it.
WptEdit s_WptEdit;
} // namespace tnavedit

namespace {

using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// In a Unicode language every text holds two bytes per character, high byte first, and ends with
// two zero bytes.
bool Wide(void) { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

// Reads character i: in wide mode the big-endian byte pair at 2i, e.g. 0x00 0x41 gives 0x0041;
// otherwise the single byte at i.
U16 Unit(const char* p, U32 i, bool wide)
{
    return wide ? (U16)((U8)p[2 * i] << 8 | (U8)p[2 * i + 1]) : (U16)(U8)p[i];
}

// Cells into a text of the current mode (out holds 2 * n + 2 bytes).
void CellsText(const U16* c, U32 n, char* out)
{
    // Stops at n cells or at the first empty cell. In narrow mode, cells of 256 and above are
    // written as '?', and the terminator is one or two zero bytes depending on the mode.
    const bool wide = Wide();
    U32 i = 0;
    for (; i < n && c[i] != 0; i++) {
        if (wide) {
            out[2 * i] = (char)(c[i] >> 8);
            out[2 * i + 1] = (char)c[i];
        } else {
            out[i] = (char)(c[i] < 256 ? c[i] : '?');
        }
    }
    if (wide)
        out[2 * i] = out[2 * i + 1] = 0;
    else
        out[i] = 0;
}

// Reads up to n characters, then zeroes the rest up to c[n] inclusive, so c must hold n + 1 cells.
void TextCells(const char* text, U16* c, U32 n)
{
    const bool wide = Wide();
    U32 i = 0;
    for (; i < n && Unit(text, i, wide) != 0; i++)
        c[i] = Unit(text, i, wide);
    for (; i <= n; i++)
        c[i] = 0;
}

// Type codes run from kTypeFirst, one for each of the WYPT_TYPE_COUNT types; kTypeEnd is one more
// value in the cycle that NameStep steps through.
constexpr U16 kTypeFirst = 0xFDD0, kTypeEnd = 0xFDFF;
constexpr U16 kTypeLast = kTypeFirst + WYPT_TYPE_COUNT - 1;

// In these three languages the first name cell of a waypoint cycles through type codes instead of
// the alphabet.
bool TypeCodeLanguage(void)
{
    const U32 l = nCurrentLanguage();
    return l == LANGUAGE_KOREAN || l == LANGUAGE_CHINESE_SIMPLIFIED || l == LANGUAGE_CHINESE_TRADITIONAL;
}

} // namespace

// ---- what the single-item screens share ----

bool tnavedit::IsBlank(U16 c) { return c == 0x0020 || c == 0x3000; }

// The cell count is capped at kNameCellsMax. At most 62 bytes are copied into a zeroed 64-byte
// buffer, so the text always ends in two zero bytes. Wideness is judged from the stored bytes, not
// from the language, so names stored in either form load. For example, a 20-byte wide name gives
// at most 10 characters, here cut to nCells.
void tnavedit::NameLoad(EditName& n, const char* stored, U32 storedSize, U32 nCells)
{
    n = EditName{};
    n.nCells = nCells > kNameCellsMax ? kNameCellsMax : nCells;
    char buf[64] = {};
    memcpy(buf, stored, storedSize < sizeof buf - 2 ? storedSize : sizeof buf - 2);
    const bool wide = U_WSTRING_bReadsAsWide(buf) != FALSE;
    const U32 max = wide ? storedSize / 2 : storedSize;
    for (U32 i = 0; i < n.nCells && i < max; i++) {
        const U16 u = Unit(buf, i, wide);
        if (u == 0)
            break;
        n.c[i] = u;
    }
}

// Writes in the current language's mode and leaves room for the terminator: a 20-byte field takes
// 9 wide characters or 19 narrow ones. Writing stops at the first empty cell.
void tnavedit::NameStore(const EditName& n, char* stored, U32 storedSize)
{
    memset(stored, 0, storedSize);
    const bool wide = Wide();
    const U32 cap = wide ? (storedSize - 2) / 2 : storedSize - 1;
    for (U32 i = 0; i < n.nCells && i < cap && n.c[i] != 0; i++) {
        if (wide) {
            stored[2 * i] = (char)(n.c[i] >> 8);
            stored[2 * i + 1] = (char)n.c[i];
        } else {
            stored[i] = (char)(n.c[i] < 256 ? n.c[i] : '?');
        }
    }
}

// Without type codes this steps through the language's alphabet. With them, Up cycles kTypeFirst
// ... kTypeLast, kTypeEnd, then back to kTypeFirst, and Down runs the other way. Any other
// character jumps to kTypeFirst on Up or kTypeLast on Down.
U16 tnavedit::NameStep(U16 c, bool up, U32 nLang, bool bTypeCodes)
{
    if (!bTypeCodes)
        return up ? T_NAV_u16NextWCharInAlphabet(nLang, c) : T_NAV_u16PrevWCharInAlphabet(nLang, c);
    const bool known = (c >= kTypeFirst && c <= kTypeLast) || c == kTypeEnd;
    if (up) {
        if (!known || c == kTypeEnd)
            return kTypeFirst;
        return c == kTypeLast ? kTypeEnd : (U16)(c + 1);
    }
    if (!known || c == kTypeEnd)
        return kTypeLast;
    return c == kTypeFirst ? kTypeEnd : (U16)(c - 1);
}

// Finds the last non-blank cell before the first empty one and clears every cell after it, through
// c[kNameCellsMax]. A name that is all blanks is cleared entirely, since last stays -1.
void tnavedit::NameTrim(EditName& n)
{
    S32 last = -1;
    for (U32 i = 0; i < n.nCells && n.c[i] != 0; i++)
        if (!IsBlank(n.c[i]))
            last = (S32)i;
    for (U32 i = (U32)(last + 1); i <= kNameCellsMax; i++)
        n.c[i] = 0;
}

// Drawing stops at the first empty cell, unless the cursor is on it; then it shows as a space so
// the cursor stays visible. The cursor cell gets a box w+5 wide and 3 pixels of padding on each
// side. With bTypeAt0, a type code in cell 0 is measured and drawn with the waypoint-type
// routines.
void tnavedit::NameDraw(BITMAP* b, S32 x, S32 baseline, const EditName& n, S32 nCursor, bool bTypeAt0)
{
    const FONT_DEF* f = Font17(true);
    for (U32 i = 0; i < n.nCells; i++) {
        const U16 u = n.c[i];
        if (u == 0 && (S32)i != nCursor)
            break;
        char one[8] = {};
        const U16 cell[2] = {u == 0 ? (U16)' ' : u, 0};
        CellsText(cell, 1, one);
        const bool type = bTypeAt0 && i == 0 && u >= kTypeFirst && u <= kTypeEnd;
        const U32 w = type ? T_NAV_EDIT_u32GetWidthChineseWypt(f, u) : Width(f, one);
        if ((S32)i == nCursor) {
            POINT box = {(PIXEL)x, (PIXEL)(baseline - 3)};
            G_BOX_vDrawFilled(b, Colour(130), &box, w + 5, 29);
            x += 3;
        }
        if (type) {
            POINT at = {(PIXEL)x, (PIXEL)baseline};
            T_NAV_EDIT_vPutChineseWypt(b, Colour(131), &at, f, u);
        } else {
            Put(b, Colour(131), x, baseline, f, one);
        }
        x += (S32)w + ((S32)i == nCursor ? 3 : 0);
    }
}

// A selected label gets an outline 5 pixels outside the text and a fill 4 pixels outside it.
void tnavedit::DrawRowLabel(BITMAP* b, S32 x, S32 baseline, const char* pLabel, bool bSelected)
{
    const FONT_DEF* f = Font17(true);
    const U32 w = Width(f, pLabel);
    if (bSelected) {
        POINT frame = {(PIXEL)(x - 5), (PIXEL)(baseline - 5)};
        G_BOX_vDraw(b, Colour(130), &frame, w + 9, 33);
        POINT fill = {(PIXEL)(x - 4), (PIXEL)(baseline - 4)};
        G_BOX_vDrawFilled(b, Colour(128), &fill, w + 7, 31);
    }
    Put(b, Colour(131), x, baseline, f, pLabel);
}

// The frame is always drawn, after the text. A selected row also gets a fill and an arrow just
// right of the label, inside the 23-pixel extra width.
void tnavedit::DrawSaveRow(BITMAP* b, S32 x, S32 baseline, const char* pLabel, bool bSelected)
{
    const FONT_DEF* f = Font17(true);
    const U32 w = Width(f, pLabel);
    if (bSelected) {
        POINT fill = {(PIXEL)(x - 5), (PIXEL)(baseline - 4)};
        G_BOX_vDrawFilled(b, Colour(128), &fill, w + 21, 31);
        U_MENU_vDrawArrowRight(b, POINT{(PIXEL)(x + (S32)w + 1), (PIXEL)baseline}, 23, Colour(131));
    }
    Put(b, Colour(131), x, baseline, f, pLabel);
    POINT frame = {(PIXEL)(x - 5), (PIXEL)(baseline - 5)};
    G_BOX_vDraw(b, Colour(130), &frame, w + 23, 33);
}

// Draws four nested rounded boxes, each one pixel further in. w and h must be at least 6 and
// radius at least 2, or the unsigned sizes wrap.
void tnavedit::DrawFramedPanel(BITMAP* b, S32 x, S32 y, U32 w, U32 h, U32 radius, bool bRoundedFill)
{
    POINT p0 = {(PIXEL)x, (PIXEL)y}, p1 = {(PIXEL)(x + 1), (PIXEL)(y + 1)}, p2 = {(PIXEL)(x + 2), (PIXEL)(y + 2)},
          p3 = {(PIXEL)(x + 3), (PIXEL)(y + 3)};
    G_BOX_vDrawRounded(b, Colour(128), &p0, w, h, radius);
    G_BOX_vDrawRounded(b, Colour(131), &p1, w - 2, h - 2, radius);
    G_BOX_vDrawRounded(b, Colour(131), &p2, w - 4, h - 4, radius - 2);
    if (bRoundedFill)
        G_BOX_vDrawRoundedFilled(b, Colour(129), &p3, w - 6, h - 6, radius - 2);
    else
        G_BOX_vDrawFilled(b, Colour(129), &p3, w - 6, h - 6);
}

namespace {
// Two rims of 380 x h at (290, y), the inner a pixel inside.
void Rims(BITMAP* b, S32 y, U32 h)
{
    POINT r0 = {290, (PIXEL)y}, r1 = {291, (PIXEL)(y + 1)};
    G_BOX_vDrawRounded(b, Colour(131), &r0, 380, h, 5);
    G_BOX_vDrawRounded(b, Colour(131), &r1, 378, h - 2, 3);
}
} // namespace

// The optional fill is 382 by 78 pixels at x 289; the rims start one pixel inside it, 380 wide and
// 76 high.
void tnavedit::DrawItemBox(BITMAP* b, S32 y, bool bFilled)
{
    if (bFilled) {
        POINT i0 = {289, (PIXEL)y};
        G_BOX_vDrawRoundedFilled(b, Colour(128), &i0, 382, 78, 6);
    }
    Rims(b, y + 1, 76);
}

// Draws a 320-pixel-high frame, filled inside its rims with a 376 by 316 panel.
void tnavedit::DrawEditFrame(BITMAP* b, S32 y)
{
    Rims(b, y, 320);
    POINT fill = {292, (PIXEL)(y + 2)};
    G_BOX_vDrawRoundedFilled(b, Colour(129), &fill, 376, 316, 3);
}

// The outline is 29 pixels high, with the fill one pixel inside it and the arrow 3 pixels above
// top, at xArrow.
void tnavedit::DrawSelectedRow(BITMAP* b, S32 x, S32 top, U32 w, S32 xArrow)
{
    POINT f = {(PIXEL)x, (PIXEL)top}, fi = {(PIXEL)(x + 1), (PIXEL)(top + 1)};
    G_BOX_vDrawRounded(b, Colour(130), &f, w, 29, 2);
    G_BOX_vDrawFilled(b, Colour(128), &fi, w - 2, 27);
    U_MENU_vDrawArrowRight(b, POINT{(PIXEL)xArrow, (PIXEL)(top + 3)}, 23, Colour(131));
}

void tnavedit::DrawStoredName(BITMAP* b, S32 x, S32 y, const char* pStored, U32 size)
{
    // Room for a 20-byte name and a wide terminator.
    char name[24] = {};
    // At most 22 bytes are copied, so the last two bytes stay zero whatever size is passed.
    memcpy(name, pStored, size < sizeof name - 2 ? size : sizeof name - 2);
    POINT at = {(PIXEL)x, (PIXEL)(y - 3)};
    T_NAV_EDIT_vRenderWyptRteTrkName(b, Colour(131), &at, Font17(true), name);
}

// Puts "Created: <time>" at x and the date either ending at xDateEnd or centred between the line's
// end and xDateEnd. If line and date together are wider than 348 pixels, the time is formatted
// again with its first flag FALSE and the line is rebuilt; the date keeps its first form.
void tnavedit::DrawCreated(BITMAP* b, S32 x, S32 y, U32 u32DateTime, U32 nLang, S32 xDateEnd, bool bCentreDate)
{
    const FONT_DEF* f = Font17(false);
    char time[32] = {}, date[32] = {}, line[128] = {};
    T_INFO_vFormatTime((time_t)u32DateTime, TRUE, TRUE, time, date, nullptr);
    auto compose = [&] {
        U_WSTRING_vw_strncpy(line, Text(&Created, nLang), sizeof line - 8, FALSE);
        if (Wide())
            U_WSTRING_vAscii2UnicodeCat(line, ": ", sizeof line);
        else
            strncat(line, ": ", sizeof line - strlen(line) - 1);
        U_WSTRING_vw_strncat(line, time, sizeof line - 4, FALSE);
    };
    compose();
    if (Width(f, line) + Width(f, date) > 348) {
        T_INFO_vFormatTime((time_t)u32DateTime, FALSE, TRUE, time, nullptr, nullptr);
        compose();
    }
    Put(b, Colour(131), x, y, f, line);
    const S32 dw = (S32)Width(f, date);
    if (bCentreDate) {
        const S32 from = x + (S32)Width(f, line);
        // Centring example: a line ending at 500 and a date 100 pixels wide with xDateEnd 654 puts
        // the date at 500 + (154 - 100) / 2 = 527.
        Put(b, Colour(131), from + (xDateEnd - from - dw) / 2, y, f, date);
    } else {
        Put(b, Colour(131), xDateEnd - dw, y, f, date);
    }
}

// ---- the waypoint edit screen ----

namespace {

using WptAction = BOOLEAN (*)(void);

// A waypoint with MOB status can have only its name edited: its other rows are skipped in
// navigation and drawn without values.
bool IsMob(void) { return s_WptEdit.Waypoint.u8Status == WPT_STATUS_MOB; }

U16* PosText(bool lat) { return lat ? s_WptEdit.sLat : s_WptEdit.sLon; }

// A digit's value, plain or full-width; -1 for anything else.
int DigitOf(U16 c)
{
    // Cells below 255 are read as plain ASCII digits; the full-width digits 0xFF10 to 0xFF19 count
    // as well.
    if (c < 255 && (c & 0xFF) >= '0' && (c & 0xFF) <= '9')
        return (c & 0xFF) - '0';
    if (c >= 0xFF10 && c <= 0xFF19)
        return c - 0xFF10;
    return -1;
}

// A full-width digit stays full-width while stepping, but a wrapped step, or a plain cell, yields
// an ASCII digit.
U16 WithDigit(U16 c, int d, bool wrapped)
{
    if (wrapped || c < 255)
        return (U16)('0' + d);
    return (U16)(0xFF10 + d);
}

// After any of these three characters, PosStep limits the digit to 0 to 5.
bool Mark(U16 c) { return c == 0xBA || c == '\'' || c == 0xFF07; }

const char* Hemisphere(const ARRAY_OF_STRING_PTRS* obj) { return Text(obj, s_WptEdit.nLang); }

// The first character of a direction word, read as wide only when the language is wide and the
// text itself reads as wide.
U16 FirstOf(const ARRAY_OF_STRING_PTRS* obj)
{
    const char* t = Hemisphere(obj);
    return Unit(t, 0, Wide() && U_WSTRING_bReadsAsWide(t));
}

// Formats the value in the saved position format and language, then splits it into the cells the
// editor steps.
void Format(bool lat, double value)
{
    char text[2 * kPosCells + 2] = {};
    U_NAV_vFormatPosition(lat ? D_POSITION_LAT : D_POSITION_LON, value, text, s_WptEdit.ePosFormat,
                          s_WptEdit.nLang, IPS_SPACE);
    TextCells(text, PosText(lat), kPosCells);
}

// Joins the cells back into text and parses it; false when the text is not a valid position in the
// format.
bool Parse(bool lat, double* v)
{
    char text[2 * kPosCells + 2] = {};
    CellsText(PosText(lat), kPosCells, text);
    return U_NAV_bParsePosition(lat ? D_POSITION_LAT : D_POSITION_LON, text, v, s_WptEdit.ePosFormat,
                                s_WptEdit.nLang) != FALSE;
}

// An edited longitude must read as one within [-180, 180].
bool LongitudeGood(void)
{
    // A longitude that was never edited passes without parsing. Otherwise it must parse and lie
    // within [-180, 180], or the error is shown and the caller refuses the key.
    if (!s_WptEdit.bLonDirty)
        return true;
    double v = 1000.0;
    if (Parse(false, &v) && v >= -180.0 && v <= 180.0)
        return true;
    T_NAV_vSetNavUIError(&Invalid_Longitude);
    return false;
}

void Go(WPT_EDIT_STATE e)
{
    s_WptEdit.eState = e;
    s_WptEdit.nPosition = 0;
}

// Type codes apply only to cell 0, and only in the languages TypeCodeLanguage lists.
BOOLEAN NameUp(bool up)
{
    WptEdit& w = s_WptEdit;
    const U32 i = (U32)w.nPosition / 2;
    w.name.c[i] = NameStep(w.name.c[i], up, w.nLang, i == 0 && TypeCodeLanguage());
    w.name.bChanged = TRUE;
    w.bDirty = TRUE;
    return TRUE;
}
BOOLEAN T_NAV_bEWNameUp(void) { return NameUp(true); }
BOOLEAN T_NAV_bEWNameDown(void) { return NameUp(false); }

// Positions 0 to 8 cover the five cells loaded at setup. Moving right from the last cell trims the
// name and goes on to Latitude, or to Save for a MOB waypoint.
BOOLEAN T_NAV_bEWNameRight(void)
{
    WptEdit& w = s_WptEdit;
    if (w.nPosition < 8) {
        w.nPosition += 2;
        U16& c = w.name.c[w.nPosition / 2];
        if (c == 0)
            c = ' ';
        return TRUE;
    }
    NameTrim(w.name);
    Go(IsMob() ? WPT_EDIT_SAVE : WPT_EDIT_LAT);
    return TRUE;
}

// A trailing space left behind by moving right is removed again. In narrow languages, reaching
// cell 0 from the left forces position -2, so the cursor leaves the value and returns to the Name
// row.
BOOLEAN T_NAV_bEWNameLeft(void)
{
    WptEdit& w = s_WptEdit;
    const U32 i = (U32)w.nPosition / 2;
    if (w.name.c[i] == ' ' && w.name.c[i + 1] == 0)
        w.name.c[i] = 0;
    w.nPosition -= 2;
    if (!Wide() && w.nPosition == 0)
        w.nPosition = -2;
    if (w.nPosition < 0)
        Go(WPT_EDIT_NAME);
    return TRUE;
}

// A hemisphere letter toggles between N and S, or E and W. A digit steps with wrap-around whose
// range depends on the character before it: after a blank, 0 to 7 for latitude and 0 to 1 for
// longitude; after a mark, 0 to 5; otherwise 0 to 9. For example, Down from 0 after a mark gives
// 5, and Up from 5 gives 0. Any other cell is refused.
BOOLEAN PosStep(bool lat, bool up)
{
    WptEdit& w = s_WptEdit;
    U16* t = PosText(lat);
    const S32 i = w.nPosition;
    U16& c = t[i];
    const U16 prev = i > 0 ? t[i - 1] : 0;
    const U16 n = FirstOf(&Direction_N), s = FirstOf(&Direction_S);
    const U16 e = FirstOf(&Direction_E), wst = FirstOf(&Direction_W);
    if (lat && (c == n || c == s))
        c = c == n ? s : n;
    else if (!lat && (c == e || c == wst))
        c = c == e ? wst : e;
    else {
        const int d = DigitOf(c);
        if (d < 0)
            return FALSE;
        const bool afterBlank = IsBlank(prev), afterMark = Mark(prev);
        int next;
        bool wrapped = false;
        if (up) {
            if (lat && d == 5 && afterMark)
                next = 0, wrapped = true;
            else if (lat && d == 5)
                next = 6;
            else if (lat && d == 7 && afterBlank)
                next = 0, wrapped = true;
            else if (!lat && d == 1 && afterBlank)
                next = 0, wrapped = true;
            else if (!lat && d == 5 && afterMark)
                next = 0, wrapped = true;
            else if (d == 9)
                next = 0, wrapped = true;
            else
                next = d + 1;
        } else {
            if (d == 0) {
                wrapped = true;
                next = afterBlank ? (lat ? 7 : 1) : afterMark ? 5 : 9;
            } else {
                next = d - 1;
            }
        }
        c = WithDigit(c, next, wrapped);
    }
    (lat ? w.bLatDirty : w.bLonDirty) = TRUE;
    w.bDirty = TRUE;
    return TRUE;
}
BOOLEAN T_NAV_bEWLatUp(void) { return PosStep(true, true); }
BOOLEAN T_NAV_bEWLatDown(void) { return PosStep(true, false); }
BOOLEAN T_NAV_bEWLonUp(void) { return PosStep(false, true); }
BOOLEAN T_NAV_bEWLonDown(void) { return PosStep(false, false); }

// Jumps to the next digit cell, skipping signs, marks and blanks. Past the last one, latitude
// moves on to Longitude, and longitude moves on to Icon only if LongitudeGood passes; otherwise
// the key is refused and the cursor stays.
BOOLEAN PosRight(bool lat)
{
    WptEdit& w = s_WptEdit;
    const U16* t = PosText(lat);
    for (S32 i = w.nPosition + 1; i < (S32)kPosCells && t[i] != 0; i++)
        if (DigitOf(t[i]) >= 0) {
            w.nPosition = i;
            return TRUE;
        }
    if (lat) {
        Go(WPT_EDIT_LON);
        return TRUE;
    }
    if (!LongitudeGood())
        return FALSE;
    Go(WPT_EDIT_ICON);
    return TRUE;
}
BOOLEAN T_NAV_bEWLatRight(void) { return PosRight(true); }
BOOLEAN T_NAV_bEWLonRight(void) { return PosRight(false); }

// From cell 0 the cursor leaves the value for its row, and for longitude this too requires
// LongitudeGood. Otherwise it moves to the previous digit cell, stopping at cell 0 even when that
// cell is not a digit.
BOOLEAN PosLeft(bool lat)
{
    WptEdit& w = s_WptEdit;
    if (w.nPosition == 0) {
        if (!lat && !LongitudeGood())
            return FALSE;
        Go(lat ? WPT_EDIT_LAT : WPT_EDIT_LON);
        return TRUE;
    }
    const U16* t = PosText(lat);
    S32 i = w.nPosition - 1;
    while (i > 0 && DigitOf(t[i]) < 0)
        i--;
    w.nPosition = i;
    return TRUE;
}
BOOLEAN T_NAV_bEWLatLeft(void) { return PosLeft(true); }
BOOLEAN T_NAV_bEWLonLeft(void) { return PosLeft(false); }

constexpr U8 kLastIcon = 70; // BRIDGE_ICON_ICON

// Steps the icon down by one, skipping MOB_ICON; 0 or 72 wraps to kLastIcon.
BOOLEAN T_NAV_bEWIconUp(void)
{
    U8& i = s_WptEdit.Waypoint.u8Icon;
    i = (i == 0 || i == 72) ? kLastIcon : i == MOB_ICON + 1 ? MOB_ICON - 1 : (U8)(i - 1);
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

// Steps the icon up by one, skipping MOB_ICON; kLastIcon or above wraps to 0.
BOOLEAN T_NAV_bEWIconDown(void)
{
    U8& i = s_WptEdit.Waypoint.u8Icon;
    i = i == MOB_ICON - 1 ? MOB_ICON + 1 : i >= kLastIcon ? 0 : (U8)(i + 1);
    s_WptEdit.bDirty = TRUE;
    return TRUE;
}

BOOLEAN T_NAV_bEWSave(void) { return T_NAV_bEWSaveCommon(); }

// Rows up, right, down, left; an action, else the state to go to.
const WptAction s_apAction[WPT_EDIT_STATE_COUNT][4] = {
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWNameUp, T_NAV_bEWNameRight, T_NAV_bEWNameDown, T_NAV_bEWNameLeft},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWLatUp, T_NAV_bEWLatRight, T_NAV_bEWLatDown, T_NAV_bEWLatLeft},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWLonUp, T_NAV_bEWLonRight, T_NAV_bEWLonDown, T_NAV_bEWLonLeft},
    {nullptr, nullptr, nullptr, nullptr},
    {T_NAV_bEWIconUp, nullptr, T_NAV_bEWIconDown, nullptr},
    {nullptr, T_NAV_bEWSave, nullptr, nullptr},
};

// Rows follow the WPT_EDIT_STATE order, with columns Up, Right, Down, Left, and WPT_EDIT_NONE
// means stay. It is not const because RewriteMobEntries changes three entries before every cursor
// key.
WPT_EDIT_STATE s_aeNextState[WPT_EDIT_STATE_COUNT][4] = {
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_NAME, WPT_EDIT_NAME_VALUE, WPT_EDIT_LAT, WPT_EDIT_NAME},
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_NAME, WPT_EDIT_LAT_VALUE, WPT_EDIT_LON, WPT_EDIT_NAME},
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_LAT, WPT_EDIT_LON_VALUE, WPT_EDIT_ICON, WPT_EDIT_LAT},
    {WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE, WPT_EDIT_NONE},
    {WPT_EDIT_LON, WPT_EDIT_ICON_VALUE, WPT_EDIT_SAVE, WPT_EDIT_LON},
    {WPT_EDIT_NONE, WPT_EDIT_SAVE, WPT_EDIT_NONE, WPT_EDIT_ICON},
    {WPT_EDIT_ICON, WPT_EDIT_NONE, WPT_EDIT_SAVE, WPT_EDIT_ICON},
};

// For a MOB waypoint, Down from Name goes to Save and Up or Left from Save returns to Name; for
// others these lead to Latitude and Icon.
void RewriteMobEntries(void)
{
    const bool mob = IsMob();
    s_aeNextState[WPT_EDIT_NAME][2] = mob ? WPT_EDIT_SAVE : WPT_EDIT_LAT;
    s_aeNextState[WPT_EDIT_SAVE][0] = mob ? WPT_EDIT_NAME : WPT_EDIT_ICON;
    s_aeNextState[WPT_EDIT_SAVE][3] = mob ? WPT_EDIT_NAME : WPT_EDIT_ICON;
}

// The same staleness check as the track list, but for the waypoint screen.
bool Asked(void) { return StillAsked() && s_edit.eState.load() == NAV_EDIT_WAYPOINT; }

} // namespace

// Copies the waypoint under the nav lock and loads five name cells. The stored point is turned
// into degrees and, when FCID_SDTM holds a valid datum index, moved from WGS84 into that datum
// before both axes are formatted.
void T_NAV_EDIT_vEditWaypointSetup(U32 nIndex, NAV_ITEM_DONE pSave, NAV_ITEM_DONE pCancel,
                                   const ARRAY_OF_STRING_PTRS* pTitle)
{
    EditLock lock;
    WptEdit& w = s_WptEdit;
    w = WptEdit{};
    w.eState = WPT_EDIT_NAME;
    w.ePosFormat = PositionFormat();
    w.nLang = nCurrentLanguage();
    w.nIndex = nIndex;
    {
        NavLock nav;
        T_NAV_vCopyWaypoint(nIndex, &w.Waypoint);
    }
    NameLoad(w.name, w.Waypoint.sName, sizeof w.Waypoint.sName, 5);
    POSITION pos = {0.0, 0.0};
    nv_MeterToDegr(&w.Waypoint.pt, &pos);
    U32 datum = 0;
    if (H_DATABASE_bFetchValidU32(FCID_SDTM, &datum) && datum < NO_MORE_DATUMS)
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)datum);
    Format(true, pos.lat);
    Format(false, pos.lon);
    w.pSave = pSave;
    w.pCancel = pCancel;
    Open(NAV_EDIT_WAYPOINT, pTitle, T_NAV_EDIT_vRender);
}

// Position cells are parsed only if one of them was edited. The parsed point is turned back into
// WGS84 and metres, and only the edited axis is copied, so the other keeps its exact stored value.
// If parsing or conversion fails, the point is left alone but the name and the rest are still
// saved.
BOOLEAN T_NAV_bEWSaveCommon(void)
{
    WptEdit& w = s_WptEdit;
    if (w.bLatDirty || w.bLonDirty) {
        POSITION pos = {0.0, 0.0};
        if (Parse(true, &pos.lat) && Parse(false, &pos.lon)) {
            U32 datum = 0;
            if (H_DATABASE_bFetchValidU32(FCID_SDTM, &datum) && datum < NO_MORE_DATUMS)
                Datum_2_WGS84((DATUM_PLANE)datum, pos.lat, pos.lon, &pos.lat, &pos.lon);
            POINT pt = w.Waypoint.pt;
            if (NV_bSucceeded(nv_DegrToMeter(&pos, &pt))) {
                if (w.bLatDirty)
                    w.Waypoint.pt.y = pt.y;
                if (w.bLonDirty)
                    w.Waypoint.pt.x = pt.x;
            }
        }
    }
    // A name left alone keeps its stored form and length.
    if (w.name.bChanged)
        NameStore(w.name, w.Waypoint.sName, sizeof w.Waypoint.sName);
    {
        // Refused by the store (its note says so): the screen stays open
        // with the edit, and the waypoint as flash holds it.
        NavLock nav;
        if (!T_NAV_vSaveWaypoint(w.nIndex, &w.Waypoint, FALSE, FALSE))
            return FALSE;
    }
    // The screen closes before pSave runs, and only after the store accepted the waypoint.
    tnavedit::Close();
    if (w.pSave != nullptr)
        w.pSave(w.nIndex);
    return TRUE;
}

// Runs as the Yes answer; the click reports whether the save was accepted.
void T_NAV_vEWSave(void)
{
    EditLock lock;
    if (!Asked()) {
        tnavedit::Close();
        Click(true);
        return;
    }
    Click(T_NAV_bEWSaveCommon() != FALSE);
}

// Runs as the No answer: it closes the screen, and pCancel runs only if the question was still
// pending for this screen.
void T_NAV_vEWCancel(void)
{
    EditLock lock;
    const bool asked = Asked();
    tnavedit::Close();
    if (asked && s_WptEdit.pCancel != nullptr)
        s_WptEdit.pCancel(s_WptEdit.nIndex);
    Click(true);
}

// Exit from a value returns to its row; leaving the longitude value is refused while it is
// invalid. The icon value changes eState directly, so the cursor position is kept. Cursor keys are
// looked up in the two tables, where an action takes precedence over a state change.
bool tnavedit::EditWaypointKeys(const MSG_KEY_CHANGE* k)
{
    WptEdit& w = s_WptEdit;
    if (k->key == KEY_EXIT) {
        switch (w.eState) {
        case WPT_EDIT_NAME_VALUE:
            NameTrim(w.name);
            Go(WPT_EDIT_NAME);
            break;
        case WPT_EDIT_LAT_VALUE:
            Go(WPT_EDIT_LAT);
            break;
        case WPT_EDIT_LON_VALUE:
            if (!LongitudeGood()) {
                Click(false);
                return true;
            }
            Go(WPT_EDIT_LON);
            break;
        case WPT_EDIT_ICON_VALUE:
            w.eState = WPT_EDIT_ICON;
            break;
        case WPT_EDIT_NAME:
        case WPT_EDIT_LAT:
        case WPT_EDIT_LON:
        case WPT_EDIT_ICON:
        case WPT_EDIT_SAVE:
            if (w.bDirty) {
                Ask();
                T_NAV_CONF_vSetup(Text(&Save_Changes, w.nLang), T_NAV_vEWSave, T_NAV_vEWCancel);
            } else {
                tnavedit::Close();
                if (w.pCancel != nullptr)
                    w.pCancel(w.nIndex);
            }
            break;
        default:
            tnavedit::Close();
            return true;
        }
        Click(true);
        return true;
    }
    if (k->key != KEY_CURSOR)
        return false;
    RewriteMobEntries();
    S32 col;
    switch (k->cursor) {
    case CURSOR_NORTH: col = 0; break;
    case CURSOR_EAST: col = 1; break;
    case CURSOR_SOUTH: col = 2; break;
    case CURSOR_WEST: col = 3; break;
    default: return true;
    }
    // A state outside the table is treated as row 0, whose entries do nothing.
    const S32 st = w.eState >= 0 && w.eState < WPT_EDIT_STATE_COUNT ? w.eState : 0;
    const WptAction a = s_apAction[st][col];
    if (a == nullptr) {
        // Without an action the key only moves when the table names a state; otherwise it is
        // ignored without a click.
        if (s_aeNextState[st][col] != WPT_EDIT_NONE) {
            Go(s_aeNextState[st][col]);
            Click(true);
        }
        return true;
    }
    // A successful action clicks only when FirstPress(k) holds; a refused one gives Click(false).
    if (a()) {
        if (FirstPress(k))
            Click(true);
    } else {
        Click(false);
    }
    return true;
}

void T_NAV_vEditWaypointRender(BITMAP* b)
{
    const WptEdit& w = s_WptEdit;
    const bool mob = IsMob();
    POINT panel = {289, 23};
    G_BOX_vDrawRoundedFilled(b, Colour(128), &panel, 382, 394, 6);
    T_NAV_vDrawTitleBoxString(b, Text(s_edit.pTitle, w.nLang));
    DrawEditFrame(b, 96);
    struct Row {
        const ARRAY_OF_STRING_PTRS* label;
        S32 base;
        WPT_EDIT_STATE row;
    } rows[] = {{&Name, 340, WPT_EDIT_NAME}, {&Latitude, 287, WPT_EDIT_LAT}, {&Longitude, 234, WPT_EDIT_LON},
                {&Wpm_Icon, 181, WPT_EDIT_ICON}};
    for (const Row& r : rows) {
        DrawRowLabel(b, 300, r.base, Text(r.label, w.nLang), w.eState == r.row);
        // This relies on each value state being its row state plus one.
        const bool editing = w.eState == r.row + 1;
        if (mob && r.row != WPT_EDIT_NAME)
            continue;
        if (r.row == WPT_EDIT_ICON) {
            POINT frame = {432, 176};
            G_BOX_vDraw(b, Colour(130), &frame, 36, 36);
            if (editing) {
                POINT fill = {433, 177};
                G_BOX_vDrawFilled(b, Colour(100), &fill, 34, 34);
            }
            // Only indexes below G_NAV_ICON_COUNT are drawn, centred in the 34-pixel box; e.g. a
            // 20-pixel icon starts at 433 + 7.
            if (w.Waypoint.u8Icon < G_NAV_ICON_COUNT) {
                G_NAV_ICONS_vInit();
                const ICON* icon = &g_NAV_Icons_Large[w.Waypoint.u8Icon];
                const S32 iw = (S32)G_ICON_u32GetWidth(icon), ih = (S32)G_ICON_u32GetHeight(icon);
                const POINT at = {(PIXEL)(433 + (34 - iw) / 2), (PIXEL)(177 + (34 - ih) / 2)};
                G_ICON_vPut(b, icon, &at);
            }
            continue;
        }
        POINT frame = {432, (PIXEL)(r.base - 5)};
        G_BOX_vDrawRounded(b, Colour(130), &frame, 232, 33, 2);
        if (editing) {
            POINT fill = {432, (PIXEL)(r.base - 4)};
            G_BOX_vDrawFilled(b, Colour(128), &fill, 232, 31);
        }
        if (r.row == WPT_EDIT_NAME) {
            if (editing) {
                // While editing, the name is drawn cell by cell with the cursor. Otherwise the
                // cells are joined into one text and drawn like a stored name.
                NameDraw(b, 440, r.base, w.name, w.nPosition / 2, TypeCodeLanguage());
            } else {
                char name[2 * kNameCellsMax + 2] = {};
                CellsText(w.name.c, w.name.nCells, name);
                DrawStoredName(b, 440, r.base, name, sizeof name);
            }
        } else {
            const U16* src = PosText(r.row == WPT_EDIT_LAT);
            // The position text may be longer than a name: drawn as one text
            // unless the cursor is in it.
            if (editing) {
                S32 x = 440;
                const FONT_DEF* f = Font17(true);
                for (U32 i = 0; i < kPosCells && src[i] != 0; i++) {
                    char one[8] = {};
                    const U16 cell[2] = {src[i], 0};
                    CellsText(cell, 1, one);
                    const U32 cw = Width(f, one);
                    // The cursor cell gets a box and 3 pixels of padding on each side, so x
                    // advances by cw + 6 instead of cw.
                    if ((S32)i == w.nPosition) {
                        POINT box = {(PIXEL)x, (PIXEL)(r.base - 3)};
                        G_BOX_vDrawFilled(b, Colour(130), &box, cw + 5, 29);
                        Put(b, Colour(131), x + 3, r.base, f, one);
                        x += (S32)cw + 6;
                    } else {
                        Put(b, Colour(131), x, r.base, f, one);
                        x += (S32)cw;
                    }
                }
            } else {
                char t[2 * kPosCells + 2] = {};
                CellsText(src, kPosCells, t);
                Put(b, Colour(131), 440, r.base, Font17(true), t);
            }
        }
    }
    DrawSaveRow(b, 300, 128, Text(&Save, w.nLang), w.eState == WPT_EDIT_SAVE);
    DrawItemBox(b, 23, false);
    DrawCreated(b, 306, 38, w.Waypoint.u32DateTime, w.nLang, 654, false);
    // Depth is shown only when it is not 0. It is stored in hundredths, e.g. 1234 gives 12.34, and
    // the unit name is put 2 pixels after the line.
    if (w.Waypoint.u16Depth != 0) {
        const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
        char depth[48] = {}, line[128] = {};
        T_INFO_vFormatDepth(w.Waypoint.u16Depth / 100.0, unit, depth, FALSE);
        U_WSTRING_vw_strncpy(line, Text(&Depth, w.nLang), sizeof line - 8, FALSE);
        if (Wide())
            U_WSTRING_vAscii2UnicodeCat(line, ": ", sizeof line);
        else
            strncat(line, ": ", sizeof line - strlen(line) - 1);
        U_WSTRING_vw_strncat(line, depth, sizeof line - 40, FALSE);
        Put(b, Colour(131), 306, 68, Font17(false), line);
        const FONT_DEF* f = Font17(false);
        Put(b, Colour(131), 306 + (S32)Width(f, line) + 2, 68, f, H_DATABASE_pcUnitsString(unit, w.nLang));
    }
}
