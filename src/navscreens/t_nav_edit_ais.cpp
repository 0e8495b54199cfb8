// The AIS screens of the navigation edit screens: the CPA and TCPA limits
// with their digit editor, and the target list that keeps its selection on
// one vessel while targets come and go, and puts the chart cursor on it.
//
// The list's record is guarded by the AIS pool's mutex alone: the NMEA
// task's time-out tells the list of a dropped target while it holds that
// mutex, and must not wait for the edit screens' mutex, which the drawing
// holds while it waits for the pool's.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "graphics/g_ais_icons.h"
#include "graphics/g_box.h"
#include "graphics/g_edit_icons.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_route.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"
#include "ui/t_menu.h"

using namespace tnavedit;

namespace tnavedit {
AisEdit s_AisEdit;
AisList s_AisList;
} // namespace tnavedit

namespace {

using AisLock = L_MUTEX_Scope<RES_AIS_DATA>;
using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;

// 99.99 is the largest value the "NN.NN" field holds. 99 * 60 + 59 = 5999 seconds is the largest
// "MM:SS".
constexpr float kMaxCPA = 99.99f;
constexpr U32 kMaxTCPA = 99 * 60 + 59;
// The target list shows 8 rows of 47 pixels in a panel 640 pixels wide.
constexpr S32 kListRows = 8, kListRowH = 47, kListW = 640;

// ---- the limit texts, one character a cell: 8-bit or 16-bit big-endian ----

U32 Cells(bool cpa) { return cpa ? sizeof s_AisEdit.sCPA : sizeof s_AisEdit.sTCPA; }
char* Field(bool cpa) { return cpa ? s_AisEdit.sCPA : s_AisEdit.sTCPA; }

// In wide mode, cell i takes bytes 2i and 2i + 1, high byte first. A cell past the buffer reads as
// 0, so Length stops at the buffer's end even without a terminator.
U16 CharAt(bool cpa, S32 i)
{
    const U8* p = reinterpret_cast<const U8*>(Field(cpa));
    if (!s_AisEdit.bWide)
        return (U32)i < Cells(cpa) ? p[i] : 0;
    return (U32)(2 * i + 1) < Cells(cpa) ? (U16)(p[2 * i] << 8 | p[2 * i + 1]) : 0;
}

void SetCharAt(bool cpa, S32 i, U16 c)
{
    U8* p = reinterpret_cast<U8*>(Field(cpa));
    if (!s_AisEdit.bWide)
        p[i] = (U8)c;
    else {
        p[2 * i] = (U8)(c >> 8);
        p[2 * i + 1] = (U8)c;
    }
}

S32 Length(bool cpa)
{
    S32 n = 0;
    while (CharAt(cpa, n) != 0)
        n++;
    return n;
}

// Fullwidth digits U+FF10 to U+FF19 count only in wide mode; the conversion in BuildTexts can
// produce them.
bool IsDigit(U16 c) { return (c >= '0' && c <= '9') || (s_AisEdit.bWide && c >= 0xFF10 && c <= 0xFF19); }
bool IsNine(U16 c) { return c == '9' || (s_AisEdit.bWide && c == 0xFF19); }
bool IsZero(U16 c) { return c == '0' || (s_AisEdit.bWide && c == 0xFF10); }

// The fields hold at most 99.99 NM and 99:59: a setting beyond them is shown
// at the limit, and stays as it is unless the user saves an edited value.
void BuildTexts(void)
{
    // Example: fCPA 1.5 prints " 1.50NM" and TCPA 125 prints " 2: 5"; replacing spaces in the
    // first five characters gives "01.50NM" and "02:05". A CPA of 150 is shown as "99.99NM".
    AisEdit& e = s_AisEdit;
    char cpa[16] = {}, tcpa[16] = {};
    snprintf(cpa, sizeof cpa, "%5.2fNM", (double)std::clamp(e.fCPA, 0.0f, kMaxCPA));
    const U32 t = std::min(e.nTCPA, kMaxTCPA);
    snprintf(tcpa, sizeof tcpa, "%2d:%2d", (int)(t / 60), (int)(t % 60));
    for (int i = 0; i < 5; i++) {
        if (cpa[i] == ' ')
            cpa[i] = '0';
        if (tcpa[i] == ' ')
            tcpa[i] = '0';
    }
    memset(e.sCPA, 0, sizeof e.sCPA);
    memset(e.sTCPA, 0, sizeof e.sTCPA);
    if (e.bWide) {
        U_WSTRING_vAscii2Unicode(e.sCPA, cpa, sizeof e.sCPA, TRUE);
        U_WSTRING_vAscii2Unicode(e.sTCPA, tcpa, sizeof e.sTCPA, TRUE);
    } else {
        // Copying one byte less than the buffer leaves its last byte zero from the memset, so the
        // text stays terminated.
        memcpy(e.sCPA, cpa, sizeof e.sCPA - 1);
        memcpy(e.sTCPA, tcpa, sizeof e.sTCPA - 1);
    }
}

// The field as 8-bit text (fullwidth digits as plain ones).
void Narrow(bool cpa, char* out, U32 size)
{
    // Fullwidth digits become ASCII digits, and any other non-ASCII cell becomes '?'. The output
    // is cut at size - 1 characters and always terminated.
    U32 n = 0;
    for (S32 i = 0; CharAt(cpa, i) != 0 && n + 1 < size; i++) {
        U16 c = CharAt(cpa, i);
        if (c >= 0xFF10 && c <= 0xFF19)
            c = (U16)('0' + (c - 0xFF10));
        out[n++] = c < 0x80 ? (char)c : '?';
    }
    out[n] = 0;
}

// Only an edited field is parsed. "%f" reads "01.50NM" as 1.5 and stops at 'N'. If parsing fails,
// the previous value is written back unchanged.
void CommitCPA(void)
{
    AisEdit& e = s_AisEdit;
    if (!e.bCPADirty)
        return;
    char text[16];
    Narrow(true, text, sizeof text);
    float v = 0.0f;
    if (sscanf(text, "%f", &v) == 1)
        e.fCPA = v;
    H_DATABASE_bUpdateValueFloat(FCID_SCPA, e.fCPA, P_NORMAL);
}

// Skips the '.', ':' and "NM" cells. Example "01.50NM": forward from 1 lands on 3, past the '.';
// forward from 4 finds no digit and gives -1.
S32 NextDigit(bool cpa, S32 from, S32 step)
{
    const S32 n = Length(cpa);
    for (S32 i = from + step; i >= 0 && i < n; i += step)
        if (IsDigit(CharAt(cpa, i)))
            return i;
    return -1;
}

bool Editing(AIS_EDIT_STATE s) { return s == AIS_EDIT_CPA_VALUE || s == AIS_EDIT_TCPA_VALUE; }

// The ticket is taken before the confirmation, so T_NAV_vAisLimitsSave and T_NAV_vAisLimitsCancel
// can ignore an answer once the screen has closed or reopened.
void AskSave(void)
{
    Ask();
    T_NAV_CONF_vSetup(Text(&Save_Changes, s_AisEdit.nLang), T_NAV_vAisLimitsSave, T_NAV_vAisLimitsCancel);
}

bool LimitCursorKey(const MSG_KEY_CHANGE* k)
{
    AisEdit& e = s_AisEdit;
    const CURSOR_POSITION d = k->cursor;
    // In the digit editor, the cursor keys go to the digit functions and click only on the first
    // press, so a held key repeats silently.
    if (Editing(e.eState)) {
        switch (d) {
        case CURSOR_NORTH:
            T_NAV_vAisLimitsUp(e.eState);
            break;
        case CURSOR_SOUTH:
            T_NAV_vAisLimitsDown(e.eState);
            break;
        case CURSOR_EAST:
            T_NAV_vAisLimitsRight(e.eState);
            break;
        case CURSOR_WEST:
            T_NAV_vAisLimitsLeft(e.eState);
            break;
        default:
            Click(false);
            return true;
        }
        if (FirstPress(k))
            Click(true);
        return true;
    }
    bool good = true;
    // Row moves: CPA goes east into its editor or south to TCPA. TCPA goes north or west to CPA,
    // east into its editor, or south to Save. Save goes north or west back, or east to ask. Any
    // other move keeps the row with a good click; only Save and the default case click bad.
    switch (e.eState) {
    case AIS_EDIT_CPA:
        if (d == CURSOR_EAST)
            e.eState = AIS_EDIT_CPA_VALUE;
        else if (d == CURSOR_SOUTH)
            e.eState = AIS_EDIT_TCPA;
        break;
    case AIS_EDIT_TCPA:
        if (d == CURSOR_NORTH || d == CURSOR_WEST)
            e.eState = AIS_EDIT_CPA;
        else if (d == CURSOR_EAST)
            e.eState = AIS_EDIT_TCPA_VALUE;
        else if (d == CURSOR_SOUTH)
            e.eState = AIS_EDIT_SAVE;
        break;
    case AIS_EDIT_SAVE:
        if (d == CURSOR_NORTH || d == CURSOR_WEST)
            e.eState = AIS_EDIT_TCPA;
        else if (d == CURSOR_EAST)
            AskSave();
        else
            good = false;
        break;
    default:
        good = false;
        break;
    }
    // Each editor opens on cell 0, which is a digit in both "NN.NNNM" and "MM:SS".
    e.nPosition = 0;
    Click(good);
    return true;
}

// ---- target list ----

ais_DeviceInfo* PoolTarget(S32 index)
{
    // Null for a negative index or an index the pool scan does not fill.
    ais_DeviceInfo* t = nullptr;
    return index >= 0 && T_NMEA_bScanAisPoints(index, &t) && t != nullptr ? t : nullptr;
}

// The caller holds RES_AIS_DATA. Follows the remembered vessel to its
// index, keeping its row on the page, and keeps the selection in range.
void FollowSelection(void)
{
    // Example: selection 5, start 2, and the vessel is now at index 3. The start becomes max(2 -
    // 2, 0) = 0, keeping the row's place on the page. Then the selection is clamped into the
    // targets (0 when there are none), and the start into [selection - 7, selection]: selection 10
    // with start 0 gives start 3.
    AisList& l = s_AisList;
    if (l.nMMSI != 0) {
        const S32 at = T_NMEA_s32GetAisIndex(l.nMMSI);
        if (at >= 0 && at != l.nSelIndex) {
            l.nStartIndex = std::max(l.nStartIndex + (at - l.nSelIndex), (S32)0);
            l.nSelIndex = at;
        }
    }
    const S32 n = (S32)T_NMEA_u32GetAisNumOfTargets();
    l.nSelIndex = std::clamp(l.nSelIndex, (S32)0, std::max(n - 1, (S32)0));
    l.nStartIndex = std::clamp(l.nStartIndex, std::max(l.nSelIndex - (kListRows - 1), (S32)0), l.nSelIndex);
}

// Maps the ship-type number to one of eight icons by range. Anything unmatched, including 0, gets
// the unknown-boat icon. The icons are initialised on every call.
const ICON* ShipIcon(U32 type)
{
    G_AIS_ICONS_vInit();
    if ((type >= 20 && type <= 29) || type == 33 || type == 34 || type == 38 || type == 39 ||
        (type >= 54 && type <= 59))
        return &dredge_boat_0;
    if ((type >= 40 && type <= 49) || type == 53 || (type >= 70 && type <= 89))
        return &cargo_boat_0;
    if (type == 30 || type == 37 || (type >= 60 && type <= 69))
        return &passenger_boat_0;
    if (type == 50 || type == 52)
        return &tug_boat_0;
    if (type == 35)
        return &law_boat_0;
    if (type == 31 || type == 32)
        return &tow_boat_0;
    if (type == 36)
        return &sail_boat_0;
    return &unknown_boat_0;
}

// A narrow text as the current text mode draws it.
void Shown(const char* in, char* out, U32 size)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        U_WSTRING_vAscii2Unicode(out, in, size, TRUE);
    else
        snprintf(out, size, "%s", in);
}

// Goes through a 96-byte buffer, so longer texts are cut by the converter or by snprintf.
void PutNarrow(BITMAP* b, S32 x, S32 y, const char* text)
{
    char shown[96];
    Shown(text, shown, sizeof shown);
    Put(b, Colour(35), x, y, Font14(false), shown);
}

void DrawTargetRow(BITMAP* b, S32 x, S32 top, const ais_DeviceInfo& d, bool selected)
{
    const aisTargetINFO& t = d.aisInfo;
    const S32 bottom = top - kListRowH, base = top - 29;
    G_LINE_vSpan(b, Colour(236), (PIXEL)x, (PIXEL)(x + kListW - 1), (PIXEL)bottom);
    const POINT at = {(PIXEL)(x + 4), (PIXEL)(bottom + 2)};
    G_ICON_vPut(b, ShipIcon(t.ShipType), &at);
    if (t.validityFlag[NAME_FLAG_INDEX]) {
        char name[24] = {};
        // The name is copied into 24 bytes, so at most 23 characters are considered. The first
        // line buffer of 12 fits 10 characters, '-' and the terminator.
        snprintf(name, sizeof name, "%s", reinterpret_cast<const char*>(t.Name));
        if (strlen(name) <= 10) {
            PutNarrow(b, x + 51, base, name);
        } else {
            char first[12] = {};
            memcpy(first, name, 10);
            strcat(first, "-");
            PutNarrow(b, x + 51, base + 9, first);
            PutNarrow(b, x + 51, base - 9, name + 10);
        }
    }
    char text[32];
    snprintf(text, sizeof text, "%lu", (unsigned long)t.MMSI);
    PutNarrow(b, x + 169, base, text);
    char time[64] = {};
    T_INFO_vFormatTime((U32)d.ReceiveLastTime, TRUE, TRUE, time, nullptr, nullptr);
    Put(b, Colour(35), x + 285, base, Font14(false), time);
    if (t.validityFlag[COG_FLAG_INDEX]) {
        snprintf(text, sizeof text, "%.0f", t.Cog);
        PutNarrow(b, x + 426, base, text);
    }
    if (t.validityFlag[SOG_FLAG_INDEX]) {
        snprintf(text, sizeof text, "%3.1f", t.Sog);
        PutNarrow(b, x + 485, base, text);
    }
    T_INFO_vFormatTime((U32)(S32)t.TCPA, FALSE, TRUE, time, nullptr, nullptr);
    Put(b, Colour(35), x + 558, base, Font14(false), time);
    if (selected) {
        DrawSelectionFrame(b, x + 1, bottom, kListW - 2, kListRowH);
        DrawActionArrow(b, x + kListW, bottom, kListRowH);
    }
}

} // namespace

// ---- limit screen ----

void T_NAV_EDIT_vAisLimitsSetUp(void)
{
    // The record is reset before the settings are read, so a failed fetch leaves the reset field.
    // The texts are built before Open, so the first draw finds them; wide mode is fixed for this
    // opening.
    EditLock lock;
    AisEdit& e = s_AisEdit;
    e = AisEdit{};
    e.eState = AIS_EDIT_CPA;
    e.nLang = nCurrentLanguage();
    e.bWide = U_WSTRING_bIsUnicodeLanguage();
    H_DATABASE_bFetchFloat(FCID_SCPA, &e.fCPA, nullptr, nullptr);
    H_DATABASE_bFetchU32(FCID_STCP, &e.nTCPA, nullptr, nullptr);
    BuildTexts();
    Open(NAV_EDIT_AIS_CPA_LIMIT, &CPA_Limits, T_NAV_EDIT_vRender);
}

void T_NAV_vAisLimitsUp(AIS_EDIT_STATE eEditor)
{
    const bool cpa = eEditor == AIS_EDIT_CPA_VALUE;
    const U16 c = CharAt(cpa, s_AisEdit.nPosition);
    if (!IsDigit(c))
        return;
    // Non-digit cells ignore the key. '9' wraps to '0', and the field is marked edited.
    SetCharAt(cpa, s_AisEdit.nPosition, IsNine(c) ? (U16)'0' : (U16)(c + 1));
    (cpa ? s_AisEdit.bCPADirty : s_AisEdit.bTCPADirty) = TRUE;
}

void T_NAV_vAisLimitsDown(AIS_EDIT_STATE eEditor)
{
    const bool cpa = eEditor == AIS_EDIT_CPA_VALUE;
    const U16 c = CharAt(cpa, s_AisEdit.nPosition);
    if (!IsDigit(c))
        return;
    // '0' wraps to '9'; otherwise the same rules as T_NAV_vAisLimitsUp.
    SetCharAt(cpa, s_AisEdit.nPosition, IsZero(c) ? (U16)'9' : (U16)(c - 1));
    (cpa ? s_AisEdit.bCPADirty : s_AisEdit.bTCPADirty) = TRUE;
}

void T_NAV_vAisLimitsRight(AIS_EDIT_STATE eEditor)
{
    const bool cpa = eEditor == AIS_EDIT_CPA_VALUE;
    const S32 next = NextDigit(cpa, s_AisEdit.nPosition, 1);
    if (next >= 0) {
        s_AisEdit.nPosition = next;
        return;
    }
    // Past the last digit: out of the editor, nothing committed.
    s_AisEdit.eState = cpa ? AIS_EDIT_TCPA : AIS_EDIT_SAVE;
    s_AisEdit.nPosition = 0;
}

// At cell 0 the key leaves the editor to its row, and the edited digits stay. Otherwise it moves
// to the previous digit, or to 0 when there is none.
void T_NAV_vAisLimitsLeft(AIS_EDIT_STATE eEditor)
{
    const bool cpa = eEditor == AIS_EDIT_CPA_VALUE;
    if (s_AisEdit.nPosition == 0) {
        s_AisEdit.eState = cpa ? AIS_EDIT_CPA : AIS_EDIT_TCPA;
        return;
    }
    const S32 prev = NextDigit(cpa, s_AisEdit.nPosition, -1);
    s_AisEdit.nPosition = prev >= 0 ? prev : 0;
}

void T_NAV_EDIT_vAisLimitsSaveTCPAUsingCheckKey(void)
{
    AisEdit& e = s_AisEdit;
    if (!e.bTCPADirty)
        return;
    char text[16];
    Narrow(false, text, sizeof text);
    int minutes = 0, seconds = 0;
    // "MM:SS": cells 0 and 1 are minutes, cells 3 and 4 are seconds. Example "12:34" gives 12 * 60
    // + 34 = 754. Since each digit runs 0 to 9, "00:99" is stored as 99 seconds.
    char mm[3] = {text[0], text[1], 0}, ss[3] = {text[3], text[4], 0};
    sscanf(mm, "%d", &minutes);
    sscanf(ss, "%d", &seconds);
    e.nTCPA = (U32)(minutes * 60 + seconds);
    H_DATABASE_bUpdateValueU32(FCID_STCP, e.nTCPA, P_NORMAL);
}

// The answer of the confirmation arrives from the message-box task. It is refused unless the asked
// opening is still the open limit screen. Both fields are committed only if edited, then the
// screen closes.
void T_NAV_vAisLimitsSave(void)
{
    EditLock lock;
    if (!StillAsked() || s_edit.eState.load() != NAV_EDIT_AIS_CPA_LIMIT) {
        Click(false);
        return;
    }
    CommitCPA();
    T_NAV_EDIT_vAisLimitsSaveTCPAUsingCheckKey();
    tnavedit::Close();
    Click(true);
}

void T_NAV_vAisLimitsCancel(void)
{
    EditLock lock;
    // An answer for a screen that has since closed or reopened closes nothing; the click is good
    // either way.
    if (StillAsked())
        tnavedit::Close();
    Click(true);
}

bool tnavedit::AisLimitKeys(const MSG_KEY_CHANGE* k)
{
    AisEdit& e = s_AisEdit;
    switch (k->key) {
    case KEY_CURSOR:
        return LimitCursorKey(k);
    case KEY_INFO:
        // The check key commits only the field being edited and moves to the next row. On a row it
        // only clicks.
        if (e.eState == AIS_EDIT_CPA_VALUE) {
            CommitCPA();
            e.eState = AIS_EDIT_TCPA;
            e.nPosition = 0;
        } else if (e.eState == AIS_EDIT_TCPA_VALUE) {
            T_NAV_EDIT_vAisLimitsSaveTCPAUsingCheckKey();
            e.eState = AIS_EDIT_SAVE;
            e.nPosition = 0;
        }
        Click(true);
        return true;
    case KEY_EXIT:
        // Leaving an editor commits nothing, but the digits and the edited flag stay, so a later
        // exit asks to save them.
        if (Editing(e.eState)) {
            e.eState = e.eState == AIS_EDIT_CPA_VALUE ? AIS_EDIT_CPA : AIS_EDIT_TCPA;
            e.nPosition = 0;
        } else if (e.bCPADirty || e.bTCPADirty) {
            AskSave();
        } else {
            tnavedit::Close();
        }
        Click(true);
        return true;
    default:
        // Unclaimed keys go on to CommonRule.
        return false;
    }
}

// Panel 410 wide: a 40-high title above y = 239 and a body 164 high below it. Rows are 54 high
// with bottoms at 185, 131 and 77, and a separator above each row after the first.
void tnavedit::AisLimitsRender(BITMAP* b)
{
    const AisEdit& e = s_AisEdit;
    const S32 w = 410, x = PanelLeft((U32)w);
    POINT title = {(PIXEL)x, 239};
    G_BOX_vDrawFilled(b, Colour(32), &title, (U32)w, 40);
    POINT titleIn = {(PIXEL)(x + 1), 240};
    G_BOX_vDrawFilled(b, Colour(239), &titleIn, (U32)(w - 2), 38);
    G_LINE_vSpan(b, Colour(236), (PIXEL)(x + 1), (PIXEL)(x + w - 2), 240);
    const FONT_DEF* bold = Font17(true);
    const char* t = Text(&CPA_Limits, e.nLang);
    Put(b, Colour(35), x + (w - (S32)Width(bold, t)) / 2, 239 + 12, bold, t);
    POINT body = {(PIXEL)x, 239 - 164};
    G_BOX_vDrawFilled(b, Colour(32), &body, (U32)w, 164);
    POINT bodyIn = {(PIXEL)(x + 1), (PIXEL)(239 - 163)};
    G_BOX_vDrawFilled(b, Colour(238), &bodyIn, (U32)(w - 2), 162);
    const ARRAY_OF_STRING_PTRS* labels[3] = {&CPA, &TCPA, &Save};
    const AIS_EDIT_STATE rows[3] = {AIS_EDIT_CPA, AIS_EDIT_TCPA, AIS_EDIT_SAVE};
    for (S32 r = 0; r < 3; r++) {
        const S32 bottom = 239 - 54 * (r + 1);
        if (r > 0)
            G_LINE_vSpan(b, Colour(236), (PIXEL)(x + 11), (PIXEL)(x + w - 12), (PIXEL)(bottom + 54));
        Put(b, Colour(35), x + 11, bottom + 20, Font17(false), Text(labels[r], e.nLang));
        if (e.eState == rows[r]) {
            DrawSelectionFrame(b, x, bottom, (U32)w, 54);
            DrawActionArrow(b, x + w, bottom, 54);
        }
    }
    if (!Editing(e.eState))
        return;
    // The digit editor over the screen.
    const bool cpa = e.eState == AIS_EDIT_CPA_VALUE;
    // The editor box is 350 x 150, centred on y = 240, so dy = 165. The cells are centred using
    // the highlight icon's width as the cell pitch.
    const S32 dw = 350, dh = 150, dx = PanelLeft((U32)dw), dy = 240 - dh / 2;
    POINT frame = {(PIXEL)dx, (PIXEL)dy};
    G_BOX_vDrawFilled(b, Colour(32), &frame, (U32)dw, (U32)dh);
    POINT inside = {(PIXEL)(dx + 2), (PIXEL)(dy + 2)};
    G_BOX_vDrawFilled(b, Colour(238), &inside, (U32)(dw - 4), (U32)(dh - 4));
    const FONT_DEF* f19 = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size19_font_def_ptr
                                                         : myriad_pro_bold_size19_font_def_ptr;
    const char* head = Text(cpa ? &CPA : &TCPA, e.nLang);
    Put(b, Colour(35), dx + (dw - (S32)Width(f19, head)) / 2, dy + dh - 30, f19, head);
    G_EDIT_ICONS_vInit();
    const S32 cell = (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Text_Editor_Highlight);
    const S32 n = Length(cpa), cx = dx + (dw - n * cell) / 2, cy = dy + 62;
    for (S32 i = 0; i < n; i++) {
        // Four bytes fit one wide cell, two bytes plus a two-byte terminator, or one narrow
        // character.
        char one[4] = {};
        const U16 c = CharAt(cpa, i);
        if (e.bWide) {
            one[0] = (char)(c >> 8);
            one[1] = (char)c;
        } else {
            one[0] = (char)c;
        }
        if (i == e.nPosition) {
            const POINT hl = {(PIXEL)(cx + i * cell), (PIXEL)(cy - 8)};
            G_ICON_vPut(b, &Cvl_Tavro_Text_Editor_Highlight, &hl);
        }
        Put(b, Colour(i == e.nPosition ? 32 : 35), cx + i * cell + 2, cy, f19, one);
    }
    const char* press = Text(&Press, e.nLang);
    const char* save = Text(&To_Save, e.nLang);
    const S32 iw = (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Text_Editor_CheckKey);
    // The footer "press, check-key icon, to save" is centred as one line, with 6 pixels on each
    // side of the icon.
    const S32 total = (S32)Width(bold, press) + iw + (S32)Width(bold, save) + 12;
    S32 px = dx + (dw - total) / 2;
    Put(b, Colour(35), px, dy + 16, bold, press);
    px += (S32)Width(bold, press) + 6;
    const POINT key = {(PIXEL)px, (PIXEL)(dy + 10)};
    G_ICON_vPut(b, &Cvl_Tavro_Text_Editor_CheckKey, &key);
    Put(b, Colour(35), px + iw + 6, dy + 16, bold, save);
}

// ---- target list ----

BOOLEAN T_NAV_vAisTargetListSetup(void)
{
    BOOLEAN on = FALSE;
    if (!H_DATABASE_bFetchValidBoolean(FCID_SAIS, &on) || !on)
        return FALSE;
    // The edit mutex is taken before the pool's, the same order the drawing and key paths use.
    // Nothing opens when the pool has no first target.
    EditLock lock;
    AisLock pool;
    const ais_DeviceInfo* first = PoolTarget(0);
    if (first == nullptr)
        return FALSE;
    // Starts on the first target and remembers its MMSI, so the selection can follow that vessel.
    s_AisList = AisList{0, first->aisInfo.MMSI, nCurrentLanguage(), 0};
    Open(NAV_AIS_LIST, &AIS_List, T_NAV_vAisRenderTargetList);
    return TRUE;
}

void T_NAV_vDeleteTargetListIndex(ULONG nMMSI, S32 index)
{
    // Takes no edit mutex, per the list's locking rule. Only a drop of the remembered vessel
    // matters here.
    if (s_edit.eState.load() != NAV_AIS_LIST)
        return;
    AisLock pool;
    AisList& l = s_AisList;
    if (nMMSI == 0 || nMMSI != l.nMMSI)
        return;
    const S32 n = (S32)T_NMEA_u32GetAisNumOfTargets();
    // Traced: a dropped index inside the list adopts the vessel now at that index. An index at or
    // past the count adopts the one before it. Index 0 clears the MMSI (index -1 finds no target),
    // and FollowSelection then only clamps.
    if (index >= n || index == 0) {
        l.nMMSI = 0;
        index--;
    }
    if (const ais_DeviceInfo* t = PoolTarget(index))
        l.nMMSI = t->aisInfo.MMSI;
}

bool tnavedit::AisListKeys(const MSG_KEY_CHANGE* k)
{
    if (k->key == KEY_EXIT) {
        tnavedit::Close();
        Click(true);
        return true;
    }
    // Every other key is consumed with a bad click here, so none of them reach CommonRule.
    if (k->key != KEY_CURSOR) {
        Click(false);
        return true;
    }
    // Runs inside the edit mutex taken by T_NAV_EDIT_bHandleKeys, then takes the pool's.
    AisLock pool;
    AisList& l = s_AisList;
    FollowSelection();
    const S32 n = (S32)T_NMEA_u32GetAisNumOfTargets();
    switch (k->cursor) {
    case CURSOR_NORTH:
        if (l.nSelIndex - 1 < 0) {
            l.nSelIndex = 0;
            Click(false);
            break;
        }
        l.nSelIndex--;
        // Moving up past the top row scrolls the page by one; moving down past the eighth row does
        // the same below.
        l.nStartIndex = std::min(l.nStartIndex, l.nSelIndex);
        if (const ais_DeviceInfo* t = PoolTarget(l.nSelIndex))
            l.nMMSI = t->aisInfo.MMSI;
        Click(true);
        break;
    case CURSOR_SOUTH:
        if (l.nSelIndex + 1 >= n) {
            Click(false);
            break;
        }
        l.nSelIndex++;
        if (l.nSelIndex > l.nStartIndex + (kListRows - 1))
            l.nStartIndex++;
        if (const ais_DeviceInfo* t = PoolTarget(l.nSelIndex))
            l.nMMSI = t->aisInfo.MMSI;
        Click(true);
        break;
    case CURSOR_EAST: {
        // The list closes and the menus go before the cursor moves, so the chart is shown. The
        // target is read from the still-held pool.
        tnavedit::Close();
        T_MENU_vRemoveMenus();
        if (const ais_DeviceInfo* t = PoolTarget(l.nSelIndex)) {
            log_me("AIS list: row %d, MMSI %u chosen", (int)l.nSelIndex, (unsigned)t->aisInfo.MMSI);
            T_NAV_vCursorToAisPoint(t); // gives the click
        }
        else
            Click(true);
        break;
    }
    default:
        Click(false);
        break;
    }
    return true;
}

void T_NAV_vAisRenderTargetList(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    if (b == nullptr)
        return;
    EditLock lock;
    // This callback is registered by Open on its own, so it checks the state itself before
    // drawing.
    if (s_edit.eState.load() != NAV_AIS_LIST)
        return;
    AisLock pool;
    FollowSelection();
    const AisList& l = s_AisList;
    const S32 n = (S32)T_NMEA_u32GetAisNumOfTargets();
    const S32 H = b->pixels_high, x = PanelLeft(kListW);
    const bool scroll = n > kListRows;
    // With more than 8 targets the body runs down to y = 0 and the scroll tab is drawn at y = 24;
    // otherwise the body starts at 24.
    const S32 bodyBottom = scroll ? 0 : 24;
    POINT body = {(PIXEL)x, (PIXEL)bodyBottom};
    G_BOX_vDrawFilled(b, Colour(32), &body, kListW, (U32)(H - 40 - bodyBottom));
    POINT bodyIn = {(PIXEL)(x + 1), (PIXEL)(bodyBottom + 1)};
    G_BOX_vDrawFilled(b, Colour(237), &bodyIn, kListW - 2, (U32)(H - 40 - bodyBottom - 2));
    POINT title = {(PIXEL)x, (PIXEL)(H - 40)};
    G_BOX_vDrawFilled(b, Colour(238), &title, kListW, 40);
    G_LINE_vSpan(b, Colour(236), (PIXEL)x, (PIXEL)(x + kListW - 1), (PIXEL)(H - 40));
    G_LINE_vSpan(b, Colour(239), (PIXEL)x, (PIXEL)(x + kListW - 1), (PIXEL)(H - 41));
    const FONT_DEF* bold = Font17(true);
    const char* t = Text(&AIS_List, l.nLang);
    Put(b, Colour(35), x + (kListW - (S32)Width(bold, t)) / 2, H - 28, bold, t);
    const struct {
        const ARRAY_OF_STRING_PTRS* text;
        S32 at;
    } heads[] = {{&Name, 50}, {&MMSI, 168}, {&Last_Message, 284}, {&COG, 425}, {&Speed, 484}, {&TCPA, 557}};
    for (const auto& h : heads) {
        Put(b, Colour(35), x + h.at + 1, H - 65, Font14(false), Text(h.text, l.nLang));
        // Column rules sit 4 pixels left of every heading after Name and run from the body to just
        // under the title.
        if (h.at > 50) {
            const POINT a = {(PIXEL)(x + h.at - 4), (PIXEL)(bodyBottom + 1)}, z = {(PIXEL)(x + h.at - 4), (PIXEL)(H - 41)};
            POINT p = a, q = z;
            G_LINE_vDraw(b, Colour(236), &p, &q);
        }
    }
    G_LINE_vSpan(b, Colour(236), (PIXEL)x, (PIXEL)(x + kListW - 1), (PIXEL)(H - 78));
    for (S32 i = 0; i < kListRows; i++) {
        const ais_DeviceInfo* d = PoolTarget(l.nStartIndex + i);
        if (d == nullptr)
            break;
        DrawTargetRow(b, x, H - 78 - kListRowH * i, *d, l.nStartIndex + i == l.nSelIndex);
    }
    if (scroll) {
        POINT tab = {(PIXEL)(x + 11), 24};
        // Up shows when the selection is not the first target, down when it is not the last.
        T_NAV_vDrawScrollTab(b, &tab, 618, l.nSelIndex >= 1, l.nSelIndex < n - 1);
    }
}

void T_NAV_vCursorToAisPoint(const ais_DeviceInfo* pTarget)
{
    // Needs the boat's "ILAT", "ILON" and a valid heading; a valid "IHDC" replaces that heading.
    // The cursor is made active if it is not already.
    if (pTarget == nullptr) {
        Click(false);
        return;
    }
    POSITION pos;
    S32 lat = 0, lon = 0;
    float heading = 0.0f, compass = 0.0f;
    {
        AisLock pool;
        if (!H_DATABASE_bFetchValidS32(FCID_ILAT, &lat) || !H_DATABASE_bFetchValidS32(FCID_ILON, &lon) ||
            !H_DATABASE_bFetchValidFloat(FCID_IHDG, &heading)) {
            Click(false);
            return;
        }
        if (H_DATABASE_bFetchValidFloat(FCID_IHDC, &compass))
            heading = compass;
        BOOLEAN active = FALSE;
        if (!H_DATABASE_bFetchValidBoolean(FCID_ICAC, &active) || !active)
            T_NAV_vMakeCursorActive();
        if (!pTarget->aisInfo.validityFlag[SHIPPOS_FLAG_INDEX]) {
            Click(false);
            return;
        }
        // The target's position is copied while the pool's mutex is held; everything after works
        // from the copy.
        pos = POSITION{pTarget->aisInfo.Latitude, pTarget->aisInfo.Longitude};
    }
    POINT pt;
    // A failed conversion to map metres leaves the cursor settings untouched.
    if (!NV_bSucceeded(nv_DegrToMeter(&pos, &pt))) {
        Click(false);
        return;
    }
    H_DATABASE_bUpdateEverythingS32(FCID_ICLT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICLN, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICHD, heading, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    // The cursor's degrees are shown in the user's map datum.
    U32 datum = 0;
    // Map metres and heading are written first. The degrees are converted to the "SDTM" datum only
    // when it is valid and in range, otherwise kept as they are. The logged position is the
    // converted one.
    if (H_DATABASE_bFetchValidU32(FCID_SDTM, &datum) && datum < NO_MORE_DATUMS)
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)datum);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICTD, (float)pos.lat, P_NORMAL, D_POSITION_LAT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICND, (float)pos.lon, P_NORMAL, D_POSITION_LON, nullptr, DB_NEVER_EXPIRES);
    const POINT boat = {lon, lat};
    T_NAV_vUpdateCursorDistAndBearing(&boat, &pt);
    log_me("cursor to AIS target MMSI %u at %.5f %.5f", (unsigned)pTarget->aisInfo.MMSI, pos.lat, pos.lon);
    Click(true);
}
