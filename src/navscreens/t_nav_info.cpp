/*
 * Builds and draws the cursor's information list in one of two forms: the detail list in s_Info,
 * whose captioned rows come from the waypoint, position, lake texts, AIS vessel, chart objects,
 * nearby sites with their tide and current events, and guide entries, or the base-map list in
 * s_VanteloInfo of positions and texts. T_NAV_INFO_vSetup opens one form and closes the other, a
 * fill or opener adds rows through T_NAV_INFO_bAddChartInfoLine, which copies and wraps them, and
 * T_NAV_INFO_vResetState frees them. List changes and rendering take the RES_NAV_INFO mutex, and
 * chart reads stop once the cache's recovery point is reached. Graphs and photos share one static
 * page bitmap.
 */
#include "navscreens/t_nav_info.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "core/h_units.h"
#include "geo/u_convert.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_find.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/pl_types.h"
#include "chartengine/xp_walk.h"
#include "core/ls_fs.h"
#include "platform/u_file.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_image32.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_seam.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "position/ais_reader.h"
#include "position/t_nmea_ais.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_settings.h"
#include "navscreens/t_nav_edit.h"
#include "navscreens/t_nav_info_internal.h"
#include "platform/p_ids.h"
#include "ui/t_info_text.h"
#include "ui/u_dialog.h"

namespace tnavinfo {

// The detail list: row texts, indents and ownership flags, scroll top, title, language, position
// format, and the graph and photo state. T_NAV_INFO_vSetup resets it, and rows are changed by
// AddRow, Wrap, ReleaseRows and T_NAV_INFO_bReplaceLine.
Info s_Info;
// The base-map list, open instead of s_Info. Each entry is either a position with an icon
// (bPosition set) or an owned text block. nLines caches the display-row total that DrawVantelo
// computes and Scroll uses.
VanteloInfo s_VanteloInfo;
// Placement and size of the photo, set by T_NAV_INFO_vSetup from the screen's x origin; it sizes
// the shared bitmap in LoadPhoto and positions it in DrawPhoto.
PhotoArea s_Photo;
// Pixel width rows are wrapped to. DrawPanel switches it between kRowWidth and kRowWidthGraph and
// DrawVantelo resets it, so rows added after a render with a graph wrap to the graph's width.
U32 s_u32MaxLineWidth = kRowWidth;
// Set by RegisterKeysAndLayer and cleared when the keys are unregistered, so
// T_NAV_INFO_vResetState and the pilot-book opener unregister them only once.
BOOLEAN s_bKeysRegistered = FALSE;

} // namespace tnavinfo

using namespace tnavinfo;

namespace {

using InfoLock = L_MUTEX_Scope<RES_NAV_INFO>;
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Services installed by T_NAV_INFO_vSetServices; it starts with every entry null, and the code
// tests an entry for null before relying on it, leaving the matching rows or pictures out.
T_NAV_INFO_SERVICES s_svc = {};

// True in a Unicode language. Texts then use 16-bit big-endian cells ending in two zero bytes, and
// the byte counts below follow that mode.
bool Wide(void) { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

// The 17-size row font, chosen by the text mode; widths and drawing go through the same choice so
// measured and drawn texts agree.
const FONT_DEF* Font17(void) { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr; }

// Byte length of a text in the current text mode, terminator excluded.
U32 Bytes(const char* p)
{
    // Null counts as an empty text.
    if (p == nullptr)
        return 0;
    if (!Wide())
        return (U32)strlen(p);
    // Wide text is scanned two bytes at a time and stops at the first zero cell, so the count is
    // always even; the cells 0x0041 0x0042 0x0000 give 4.
    U32 k = 0;
    while (p[k] != 0 || p[k + 1] != 0)
        k += 2;
    return k;
}

// Null, or a first character of zero: one byte in narrow mode, one two-byte cell in wide mode.
bool IsEmpty(const char* p) { return p == nullptr || (Wide() ? (p[0] == 0 && p[1] == 0) : p[0] == 0); }

// Pixel width in the row font; null has no width.
U32 Width(const char* p) { return p != nullptr ? G_STRING_u32GetWidth(Font17(), reinterpret_cast<const BYTE*>(p)) : 0; }

// A row's own copy: a 90-byte block, at most 88 bytes copied and 86 kept.
char* CopyRow(const char* p)
{
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(kRowBlock));
    memset(block, 0, kRowBlock);
    const U32 n = Bytes(p);
    // Copying at most 88 bytes keeps a wide cut on a cell boundary; zeroing bytes 86 and 87 then
    // ends the text by byte 86 in either mode, so a 100-byte wide text keeps 43 cells.
    memcpy(block, p, n < 88 ? n : 88);
    block[86] = block[87] = 0;
    return block;
}

// A segment of n bytes with a terminator of the text mode.
char* CopySegment(const char* p, U32 n)
{
    // The source need not be terminated: exactly n bytes are copied and one or two zero bytes
    // follow, which lets Wrap cut segments out of the middle of a text.
    const U32 term = Wide() ? 2 : 1;
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(n + term));
    memcpy(block, p, n);
    memset(block + n, 0, term);
    return block;
}

// Two blanks in the text mode; room for the wide form and its terminator.
char* TwoSpaces(void)
{
    // Wrap's caption placeholder for continuation rows: a non-null left text makes DrawPanel
    // right-align the segment like a captioned value.
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(6));
    memset(block, 0, 6);
    // A wide blank is the big-endian cell 0x0020, so the space byte is the second of each pair.
    if (Wide())
        block[1] = block[3] = ' ';
    else
        block[0] = block[1] = ' ';
    return block;
}

// Frees through the kernel heap and nulls the pointer, so releasing the same field twice does
// nothing the second time.
void Release(char*& p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
    p = nullptr;
}

// Frees only rows flagged bMallocedLine, then clears every row pointer up to nCount so the next
// list starts from empty rows; the kRowsMax bound keeps the walk inside the arrays whatever nCount
// holds.
void ReleaseRows(void)
{
    for (U32 i = 0; i < s_Info.nCount && i < kRowsMax; i++) {
        if (s_Info.bMallocedLine[i]) {
            Release(s_Info.sLineLeft[i]);
            Release(s_Info.sLine[i]);
        }
        s_Info.sLineLeft[i] = s_Info.sLine[i] = nullptr;
        s_Info.bMallocedLine[i] = FALSE;
    }
}

// Width of the bytes [from, to) of a text.
U32 SpanWidth(const char* p, U32 from, U32 to, char* scratch, U32 scratchSize)
{
    // Clips the span so it and its terminator fit the scratch buffer; with Wrap's 1024 bytes, a
    // word longer than 1022 wide bytes is measured by its head only.
    U32 n = to - from;
    const U32 term = Wide() ? 2 : 1;
    if (n + term > scratchSize)
        n = scratchSize - term;
    memcpy(scratch, p + from, n);
    memset(scratch + n, 0, term);
    return Width(scratch);
}

// The text unit at byte k (one byte, or a 16-bit big-endian cell).
U16 UnitAt(const char* p, U32 k) { return Wide() ? (U16)((U8)p[k] << 8 | (U8)p[k + 1]) : (U8)p[k]; }

// Emits the right text in segments no wider than the row less the indent.
// A word wider than the row is cut by characters so every segment makes
// progress.
void Wrap(const char* sLine, bool bCaption, S32 nIndent)
{
    // Loop invariant: pos is the byte where the next segment starts, and each pass moves it
    // forward by the segment plus one separating space.
    const U32 unit = Wide() ? 2 : 1;
    const U32 total = Bytes(sLine);
    char scratch[1024];
    const U32 spaceWidth = Width(Wide() ? "\0 \0" : " ");
    U32 pos = 0;
    bool first = true;
    while (pos < total && s_Info.nCount < kRowsMax) {
        // The first segment sits at the caller's indent and continuations one level deeper; each
        // level takes 20 px of the line width, and a negative indent counts as none.
        const S32 level = first ? nIndent : nIndent + 1;
        const U32 indentPx = 20u * (U32)(level > 0 ? level : 0);
        // running is the width used so far including one space after each accepted word, end the
        // byte after the last accepted word, scan the start of the next word.
        U32 running = 0, end = pos, scan = pos;
        // Example with a 300 px limit, indent 0, a 5 px space and words of 120, 100 and 150 px:
        // running becomes 125, then 230, and 230 + 150 > 300 stops the scan, so the segment holds
        // two words.
        while (scan < total) {
            U32 wordEnd = scan;
            while (wordEnd < total && UnitAt(sLine, wordEnd) != ' ')
                wordEnd += unit;
            const U32 w = SpanWidth(sLine, scan, wordEnd, scratch, sizeof scratch);
            if (running + w + indentPx > s_u32MaxLineWidth)
                break;
            running += w + spaceWidth;
            end = wordEnd;
            scan = wordEnd + unit; // past the space
            // Stops once the accepted words plus their trailing space reach the limit, since no
            // further word could fit.
            if (running + indentPx >= s_u32MaxLineWidth)
                break;
        }
        // next skips the single space after the segment; at the end of the text it is total.
        U32 next = end < total ? end + unit : total;
        // Both still at pos means the scan broke on the very first word.
        if (end == pos && scan == pos) {
            // Not even the first word fits: as many characters as fit, at least one.
            end = pos + unit;
            // Extends one character at a time while the span [pos, end + unit) plus the indent
            // still fits, so a long word is split into pieces that each fit, except a single
            // character that alone is too wide.
            while (end < total && UnitAt(sLine, end) != ' ' &&
                   SpanWidth(sLine, pos, end + unit, scratch, sizeof scratch) + indentPx <= s_u32MaxLineWidth)
                end += unit;
            // A piece that ends right at a space skips it, as a normal break does.
            next = end < total && UnitAt(sLine, end) == ' ' ? end + unit : end;
        }
        const U32 i = s_Info.nCount;
        // Each segment becomes its own owned row; segments beyond kRowsMax are dropped by the loop
        // condition.
        s_Info.sLine[i] = CopySegment(sLine + pos, end - pos);
        // Continuation rows of a captioned value get the two-blank placeholder, but only when the
        // row has no left text yet.
        if (bCaption && s_Info.sLineLeft[i] == nullptr)
            s_Info.sLineLeft[i] = TwoSpaces();
        s_Info.bMallocedLine[i] = TRUE;
        // Continuations store nIndent + 1; T_NAV_INFO_bLineExists matches only the first row's
        // indent and then follows the rows after it whatever theirs.
        s_Info.nIndent[i] = (U32)level;
        s_Info.nCount++;
        pos = next;
        first = false;
    }
}

// Appends one row, copying both texts, so the caller keeps ownership of its arguments. Returns
// false only when the list is closed or full; a value too wide to sit beside its caption is
// wrapped onto rows of its own.
bool AddRow(const char* sLineLeft, const char* sLine, S32 nIndent)
{
    if (!s_Info.bActive || s_Info.nCount >= kRowsMax)
        return false;
    const U32 i = s_Info.nCount;
    // The caption is copied first and measured from its copy, so a caption longer than 86 bytes is
    // measured as cut.
    U32 wl = 0;
    if (sLineLeft != nullptr) {
        s_Info.sLineLeft[i] = CopyRow(sLineLeft);
        wl = Width(s_Info.sLineLeft[i]);
    }
    const U32 wr = Width(sLine);
    s_Info.bMallocedLine[i] = TRUE;
    s_Info.nIndent[i] = (U32)nIndent;
    // Both fit: one row holds caption and value, the value right-aligned later by DrawPanel; a
    // null value leaves a caption-only row.
    if (wl + wr <= s_u32MaxLineWidth) {
        if (sLine != nullptr)
            s_Info.sLine[i] = CopyRow(sLine);
        s_Info.nCount++;
        return true;
    }
    if (sLineLeft != nullptr)
        s_Info.nCount++; // the caption keeps a row of its own
    Wrap(sLine, sLineLeft != nullptr, nIndent);
    return true;
}

// Language text of a table, falling back to entry 0 for an index past NUMBER_OF_LANGUAGES; a null
// table gives an empty literal.
const char* Text(const ARRAY_OF_STRING_PTRS* p, U32 nLang)
{
    if (p == nullptr)
        return "";
    return (*p)[nLang < NUMBER_OF_LANGUAGES ? nLang : 0];
}

// Caption: the language text and ": " in the text mode, in an 88-byte block.
char* Caption(const ARRAY_OF_STRING_PTRS* p)
{
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(88));
    memset(block, 0, 88);
    const char* t = Text(p, s_Info.nLang);
    U_WSTRING_vw_strncpy(block, t, 84, FALSE);
    if (Wide())
        U_WSTRING_vAscii2UnicodeCat(block, ": ", 86);
    else
        strncat(block, ": ", 86 - strlen(block));
    return block;
}

// Builds owned copies of caption and value and hands both over with bMalloced set, so
// T_NAV_INFO_bAddChartInfoLine frees them whether or not the row was taken; false means the list
// stopped.
bool AddCaptioned(const ARRAY_OF_STRING_PTRS* pCaption, const char* sValue, S32 nIndent)
{
    char* caption = Caption(pCaption);
    char* value = CopySegment(sValue, Bytes(sValue));
    return T_NAV_INFO_bAddChartInfoLine(caption, value, TRUE, nIndent) != FALSE;
}

// Two captioned rows in the list's position format and language; the longitude row is not tried
// once the latitude row is refused.
bool AddPositionLines(const POSITION* ppos, S32 nIndent)
{
    char lat[64] = {}, lon[64] = {};
    U_NAV_vFormatPosition(D_POSITION_LAT, ppos->lat, lat, s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, ppos->lon, lon, s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    return AddCaptioned(&Latitude, lat, nIndent) && AddCaptioned(&Longitude, lon, nIndent);
}

// The lines of the waypoint in slot nIndex, copied under the store's lock,
// at the cursor position ppos.
void T_NAV_INFO_vGetWaypointInfo(U32 nIndex, const POSITION* ppos)
{
    // The waypoint is copied out under NavLock and that lock is released before any row is added,
    // so RES_NAV_DATA is never held while a row takes InfoLock.
    WAYPOINT w = {};
    {
        NavLock nav;
        T_NAV_vCopyWaypoint(nIndex, &w);
    }
    // Two bytes longer than the stored name and zeroed, so a name that fills sName still ends in a
    // terminator in either text mode.
    char name[sizeof w.sName + 2] = {};
    memcpy(name, w.sName, sizeof w.sName);
    if (!AddCaptioned(&Waypoint, name, 0) || !AddPositionLines(ppos, 0))
        return;
    char depth[64] = {};
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
    // u16Depth is scaled by 0.01: a stored 1234 is passed as 12.34 with the current depth unit.
    T_INFO_vFormatDepth(w.u16Depth * 0.01, unit, depth, FALSE);
    const char* units = H_DATABASE_pcUnitsString(unit, s_Info.nLang);
    // The units name is appended only when the database has one, bounded by the 64-byte buffer in
    // either mode.
    if (units != nullptr) {
        if (Wide())
            U_WSTRING_vw_strncat(depth, units, sizeof depth - 2, FALSE);
        else
            strncat(depth, units, sizeof depth - 1 - strlen(depth));
    }
    if (!AddCaptioned(&Depth, depth, 1))
        return;
    char sTime[64] = {}, sDate[64] = {};
    // The stored date-time gives both the time row and the date row; the date is not tried once
    // the time row is refused.
    T_INFO_vFormatTime((time_t)w.u32DateTime, TRUE, TRUE, sTime, sDate, nullptr);
    if (AddCaptioned(&Time, sTime, 1))
        AddCaptioned(&Date, sDate, 1);
}

// The lake chart's object texts at the point, each a row; false when a row
// could not be added (the fill then stops).
bool AddLakeTexts(const POINT* pptMM)
{
    // A non-zero FCID_SCSL skips the lake texts but reports success, so the fill goes on to the
    // next sources.
    U32 sel = 0;
    if (H_DATABASE_bFetchValidU32(FCID_SCSL, &sel) && sel != 0)
        return true;
    POINT pt = *pptMM;
    S32 dx = 0, dy = 0;
    // The chart offset applies only when both FCID_SCON and FCID_SCOT are valid, as everywhere in
    // this module.
    if (H_DATABASE_bFetchValidS32(FCID_SCON, &dx) && H_DATABASE_bFetchValidS32(FCID_SCOT, &dy)) {
        pt.x += dx;
        pt.y += dy;
    }
    POSITION pos = {0.0, 0.0};
    nv_MeterToDegr(&pt, &pos);
    // A chart without info at the point adds nothing and is not a failure.
    if (!U_CHART_GENERIC_bEnumChartInfoBegin(pos.lat, pos.lon))
        return true;
    bool ok = true;
    while (const char* text = U_CHART_GENERIC_pcEnumChartInfoNext()) {
        // Room for the wide form of 87 characters and its terminator.
        constexpr U32 kBlock = 2 * 88;
        char* block = static_cast<char*>(H_MEMORY_pvMalloc(kBlock));
        memset(block, 0, kBlock);
        // strncpy leaves the block's zero tail as the terminator; the block then passes to
        // T_NAV_INFO_bAddLine, which frees it even when the row is refused.
        strncpy(block, text, 87);
        if (Wide())
            U_WSTRING_vReplaceNarrowWithWide(block, kBlock);
        if (!T_NAV_INFO_bAddLine(block, TRUE, 0)) {
            ok = false;
            break;
        }
    }
    // The enumeration is ended after a break as well as after the last text.
    U_CHART_GENERIC_pcEnumChartInfoEnd();
    return ok;
}

} // namespace

// ---- Chart objects, sites, tide and current events, PSG entries ----

namespace tnavinfo {

// Shared static working area of the object walks, their conversion and the PSG search; each walk
// or search overwrites what the previous one left there.
XP_OBJSLIST_CONTEXT s_ObjectList;

} // namespace tnavinfo

namespace {

// kWorldWidth is twice kWorldHalfWidth: x spans one world width centred on zero, and kWorldTop
// bounds y in both directions.
constexpr S32 kWorldHalfWidth = 20038300;
constexpr S32 kWorldWidth = 40076600;
constexpr S32 kWorldTop = 15433198;

// Rechecked between items so a list closed by a key during a long chart read stops the fill;
// InfoLock is held only for the read of the flag.
bool ListOpen(void)
{
    InfoLock lock;
    return s_Info.bActive != FALSE;
}

// Both offsets or none: false when either database value is missing or invalid.
bool ChartOffset(S32* pdx, S32* pdy)
{
    return H_DATABASE_bFetchValidS32(FCID_SCON, pdx) && H_DATABASE_bFetchValidS32(FCID_SCOT, pdy);
}

// Shifts x by one world width back into [-kWorldHalfWidth, kWorldHalfWidth]; 20038400 becomes
// -20038200. There is only one shift, so the input must lie within one extra width of the range.
S32 WrapX(S32 x)
{
    if (x > kWorldHalfWidth)
        return x - kWorldWidth;
    if (x < -kWorldHalfWidth)
        return x + kWorldWidth;
    return x;
}

// A copy of an 8-bit text of at most u32Max bytes in the text mode, in a block
// sized for the wide form and its terminator.
char* ToTextMode(const char* p, U32 u32Max)
{
    const U32 n = p != nullptr ? (U32)strnlen(p, u32Max) : 0;
    // 2n + 2 bytes hold n wide cells and a two-byte terminator; a narrow text uses n + 1 of them
    // and the rest stays zero. The caller owns the block, usually passing it on with bMalloced
    // set.
    const U32 size = 2 * n + 2;
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(size));
    memset(block, 0, size);
    if (n > 0)
        memcpy(block, p, n);
    if (Wide())
        U_WSTRING_vReplaceNarrowWithWide(block, size);
    return block;
}

// Appends an 8-bit text to a text-mode buffer of u32Size bytes, cut so that
// the terminator of the text mode always fits.
void AppendAscii(char* pDest, U32 u32Size, const char* p, U32 u32Len)
{
    const U32 unit = Wide() ? 2 : 1;
    U32 at = Bytes(pDest);
    // A character is taken only while it and a terminator still fit: with u32Size 8 and five
    // narrow bytes present, two more are added and the terminator lands at byte 7.
    for (U32 i = 0; i < u32Len && p[i] != 0 && at + unit + unit <= u32Size; i++) {
        if (Wide()) {
            pDest[at++] = 0;
            pDest[at++] = p[i];
        } else {
            pDest[at++] = p[i];
        }
    }
    memset(pDest + at, 0, unit);
}

// Appends a whole NUL-terminated text; null appends nothing but still rewrites the terminator at
// the end of pDest.
void AppendAscii(char* pDest, U32 u32Size, const char* p) { AppendAscii(pDest, u32Size, p, p != nullptr ? (U32)strlen(p) : 0); }

// Appends a text already in the text mode, cut the same way.
void AppendText(char* pDest, U32 u32Size, const char* p)
{
    if (p == nullptr)
        return;
    const U32 unit = Wide() ? 2 : 1;
    U32 at = Bytes(pDest);
    U32 n = Bytes(p);
    // Cut to whole units: with u32Size 10, four wide bytes present and eight to add, (10 - 4 - 2)
    // / 2 * 2 = 4 bytes are copied.
    if (at + n + unit > u32Size)
        n = u32Size > at + unit ? (u32Size - at - unit) / unit * unit : 0;
    memcpy(pDest + at, p, n);
    memset(pDest + at + n, 0, unit);
}

// The chart engine's language number for the list's language; any language not listed gives 0.
SINT EngineLanguage(U32 nLang)
{
    switch (nLang) {
    case LANGUAGE_DANISH: return 5;
    case LANGUAGE_DUTCH: return 6;
    case LANGUAGE_FINNISH: return 8;
    case LANGUAGE_FRENCH: return 1;
    case LANGUAGE_GERMAN: return 3;
    case LANGUAGE_GREEK: return 10;
    case LANGUAGE_ITALIAN: return 4;
    case LANGUAGE_NORWEGIAN: return 7;
    case LANGUAGE_SPANISH: return 2;
    case LANGUAGE_SWEDISH: return 9;
    default: return 0;
    }
}

// Depth unit for xp_Init; any unit other than feet or fathoms falls back to metres.
SINT EngineDepthUnit(void)
{
    switch (H_DATABASE_CurrentUnits(D_DEPTH)) {
    case U_FEET: return PL_FEET;
    case U_FATHOMS: return PL_FATHOMS;
    default: return PL_METERS;
    }
}

// Type codes compared with a feature's ucS57Type by the walk visitors and with an object code by
// ConvertObjectTexts.
constexpr UCHAR kSounding = 136, kAnnotation = 201, kCoverage = 82, kLand = 74, kLake = 70;

// Visitor for point features: stops the walk once the list has closed and skips the kSounding and
// kAnnotation types.
XP_WALK_ANSWER KeepPoint(void*, const FEATURECONTEXT2* f, FLOAT)
{
    if (!ListOpen())
        return XP_WALK_STOP;
    const UCHAR t = f->sFeatureRecordInfo.ucS57Type;
    return t == kSounding || t == kAnnotation ? XP_WALK_SKIP : XP_WALK_LOAD;
}

// Visitor for areas: stops on a closed list and skips kCoverage.
XP_WALK_ANSWER KeepArea(void*, const FEATURECONTEXT2* f, FLOAT)
{
    if (!ListOpen())
        return XP_WALK_STOP;
    return f->sFeatureRecordInfo.ucS57Type == kCoverage ? XP_WALK_SKIP : XP_WALK_LOAD;
}

// Visitor for lines: loads every line while the list is open.
XP_WALK_ANSWER KeepLine(void*, const FEATURECONTEXT2*, FLOAT) { return ListOpen() ? XP_WALK_LOAD : XP_WALK_STOP; }

// The rows of a filled object list.
void T_NAV_INFO_vConvertObjectList(XP_OBJSLIST_CONTEXT* pList)
{
    // texts owns the strings until ConvertObjectTexts returns; items pairs each object code with a
    // pointer into texts, set after the loop.
    std::vector<std::string> texts;
    std::vector<tnavinfo::ObjectText> items;
    // Never more than XP_MAX_OBJECTS descriptors; a negative count gives none.
    const SINT n = pList->sObjsInfo.iMaxLines < XP_MAX_OBJECTS ? pList->sObjsInfo.iMaxLines : XP_MAX_OBJECTS;
    texts.reserve((size_t)(n > 0 ? n : 0));
    // Stops early at the chart cache's recovery point, converting only what was read.
    for (SINT i = 0; i < n && !U_CHART_CACHE_bRecoveryPointReached(); i++) {
        char text[XP_TEXT_SIZE] = {};
        SINT flag = 1;
        XP_OBJ_DESCR* d = &pList->sObjsInfo.sObjDescr[i];
        // A description the engine cannot phrase becomes an empty text, which ConvertObjectTexts
        // skips.
        if (CH2_bIsError(xp_GetNaturalLanguageString(d, text, &flag)))
            text[0] = 0;
        text[XP_TEXT_SIZE - 1] = 0;
        texts.emplace_back(text);
        items.push_back({(U32)d->uiObjCode[0], nullptr});
    }
    // Pointers are taken only after the last emplace_back, since growing the vector can move short
    // strings kept inside each std::string.
    for (size_t i = 0; i < items.size(); i++)
        items[i].pcText = texts[i].c_str();
    tnavinfo::ConvertObjectTexts(items.data(), (U32)items.size());
}

// English caption for a site qualifier; any other qualifier gives an empty caption.
const char* SiteCaption(S32 q)
{
    switch (q) {
    case PORT: return "PORT: ";
    case POINT_OF_INTEREST: return "POINT OF INTEREST: ";
    case LAKE_POND: return "LAKE OR POND: ";
    case TOWN: return "TOWN: ";
    case TIDE_STATION: return "TIDE STATION: ";
    case CURRENT_STATION: return "CURRENT STATION: ";
    default: return "";
    }
}

// Captions indexed by event type; a type of 6 or more gives "Unknown: ", and kNoTide marks an
// empty slot.
const char* TideCaption(U8 t)
{
    static const char* const k[] = {"High Tide: ",  "Low Tide: ",    "Up Tide: ", "Down Tide: ",
                                    "Rising Tide: ", "Falling Tide: "};
    return t < 6 ? k[t] : "Unknown: ";
}

// Indexed by event type the same way; 8 or more gives "Unknown".
const char* CurrentCaption(U8 t)
{
    static const char* const k[] = {"Max Flood:",      "Max Ebb:",     "Slack Before Flood:", "Slack Before Ebb:",
                                    "Flood Current:",  "Ebb Current:", "Indirect Current:",   "Slack:"};
    return t < 8 ? k[t] : "Unknown";
}

// Event types marking unused slots in the arrays filled by pfnDailyTides and pfnDailyCurrents;
// each equals the count of its captions.
constexpr U8 kNoTide = 6, kNoCurrent = 8;

// The table's offset from the settings: "SLTZ" minutes, an hour more with
// "SDST"; without either the table keeps its own.
S32 LocalOffset(BPTABLE* pTable)
{
    S32 zone = 0, dst = 0;
    // Example: FCID_SLTZ of -300 with a non-zero FCID_SDST sets -300 * 60 + 3600 = -14400 seconds
    // on the table.
    if (s_svc.pfnSetLocalTimeOffset != nullptr && H_DATABASE_bFetchValidS32(FCID_SLTZ, &zone) &&
        H_DATABASE_bFetchValidS32(FCID_SDST, &dst))
        s_svc.pfnSetLocalTimeOffset(pTable, zone * 60 + (dst != 0 ? 3600 : 0));
    // The offset is read back from the table, so without the setter or the settings the table's
    // own offset is returned.
    return s_svc.pfnGetLocalTimeOffset != nullptr ? s_svc.pfnGetLocalTimeOffset(pTable) : 0;
}

// The station's local day, or false when there is no clock or no date.
bool LocalDay(BPTABLE* pTable, S32* pOffset, U32* pDate)
{
    U32 now = 0;
    if (s_svc.pfnLocalDate == nullptr || !H_DATABASE_bFetchValidU32(FCID_IDTM, &now))
        return false;
    *pOffset = LocalOffset(pTable);
    // pfnLocalDate turns FCID_IDTM into the station's day using the offset just placed on the
    // table.
    return s_svc.pfnLocalDate(*pOffset, now, pDate) != FALSE;
}

// The event's time of day as the unit shows times (the formatting adds the
// zone the offset took away).
void EventTime(S32 s32Time, S32 s32Offset, char* pTime)
{
    // s32Time is read as HHMMSS with the seconds dropped: 143025 gives 14 h 30 min, 52200 s.
    const S32 hours = s32Time / 10000, minutes = (s32Time / 100) % 100;
    const time_t t = (time_t)(hours * 3600 + minutes * 60) - s32Offset + 172800;
    T_INFO_vFormatTime(t, FALSE, TRUE, pTime, nullptr, nullptr);
}

// Appends the current name of unit in the list's language, bounded by u32Size in either mode; a
// unit without a name adds nothing.
void AppendUnits(char* pDest, U32 u32Size, UNIT_TYPE unit)
{
    const char* units = H_DATABASE_pcUnitsString(unit, s_Info.nLang);
    if (units == nullptr)
        return;
    if (Wide())
        U_WSTRING_vw_strncat(pDest, units, u32Size - 2, FALSE);
    else
        strncat(pDest, units, u32Size - 1 - strlen(pDest));
}

// ---- PSG entries ----

struct PsgFormat {
    // Text put before the attribute's value on its line.
    const char* sPrefix;
    // Chart attribute code read for this format.
    U16 u16Attribute;
    // Separator between the items of a list attribute.
    const char* sListSep;
    // Text put after the value.
    const char* sPostfix;
    // Which PSG_LINE_* line receives the text; several formats can share one line.
    U32 eLineType;
};

// Output lines of one entry, in display order; PSG_LINE_COUNT sizes the line buffers.
enum : U32 {
    PSG_LINE_CATSER,
    PSG_LINE_CATSUB,
    PSG_LINE_OBJNAM,
    PSG_LINE_STRNAM,
    PSG_LINE_CITY_STATE_ZIP,
    PSG_LINE_NATION,
    PSG_LINE_TELNUM,
    PSG_LINE_FRENUM,
    PSG_LINE_FAXNUM,
    PSG_LINE_E_MAIL,
    PSG_LINE_WEBSIT,
    PSG_LINE_COUNT
};

// Read in order, so the three PSG_LINE_CITY_STATE_ZIP formats build one line, joined by their
// postfixes ", " and " ".
const PsgFormat s_PsgInfoFormat[13] = {
    {"-", 204, "", "-", PSG_LINE_CATSER},
    {"--", 205, ", ", "--", PSG_LINE_CATSUB},
    {"", 109, "", "", PSG_LINE_OBJNAM},
    {"", 223, "", "", PSG_LINE_STRNAM},
    {"", 224, "", ", ", PSG_LINE_CITY_STATE_ZIP},
    {"", 226, "", " ", PSG_LINE_CITY_STATE_ZIP},
    {"", 202, "", "", PSG_LINE_CITY_STATE_ZIP},
    {"", 106, "", "", PSG_LINE_NATION},
    {"tel: ", 221, "", "", PSG_LINE_TELNUM},
    {"toll-free: ", 212, "", "", PSG_LINE_FRENUM},
    {"fax: ", 211, "", "", PSG_LINE_FAXNUM},
    {"email: ", 210, "", "", PSG_LINE_E_MAIL},
    {"http://", 222, "", "", PSG_LINE_WEBSIT},
};

// Bytes per output line, terminator included in either text mode.
constexpr U32 kPsgLineBytes = 256;
// Layer and object code of the guide-entry search in AddPsgEntries.
constexpr U16 kPsgLayer = 188;
constexpr UCHAR kPsgObject = 214;

// The contexts the two callbacks need, passed as the PsgSource's pUser.
struct PsgChart {
    MAPCONTEXT2* pMap;
    FEATURECONTEXT2* pFeature;
    RESOURCECONTEXT2* pResource;
};

// Adapts ch2_GetSpecificAttribute to the PsgSource attribute callback.
ERRORCODE PsgAttribute(void* pUser, U16 u16Code, ATTRIBUTEINFO2* pOut)
{
    PsgChart* c = static_cast<PsgChart*>(pUser);
    return ch2_GetSpecificAttribute(c->pMap, c->pFeature, pOut, u16Code);
}

// Adapts ch2_GetResourceText to the PsgSource resource callback.
ERRORCODE PsgResourceText(void* pUser, ULONG ulId, char* pOut, UINT16* pLength)
{
    PsgChart* c = static_cast<PsgChart*>(pUser);
    return ch2_GetResourceText((UINT)ulId, c->pResource, pOut, pLength);
}

} // namespace

namespace {
// Declared here because OpenGraph draws the first graph; the definition is with the graph code.
BOOLEAN DrawGraph(BPTABLE* table);
} // namespace

namespace tnavinfo {

// Appends at most u32Len bytes of an 8-bit text to a text-mode buffer, writing each '&' as "and";
// every append is bounded by u32Size, so long input is cut at the end of the buffer.
void T_NAV_INFO_vTranslateAmpersand(char* pOutput, U32 u32Size, const char* pInput, U32 u32Len)
{
    for (U32 i = 0; i < u32Len && pInput[i] != 0; i++) {
        if (pInput[i] == '&')
            AppendAscii(pOutput, u32Size, "and");
        else
            AppendAscii(pOutput, u32Size, pInput + i, 1);
    }
}

// Adds one row per distinct object text, in list order, stopping when the list closes or refuses a
// row. The first land text and a later lake text share one row: the lake text replaces the land
// text in place.
void ConvertObjectTexts(const ObjectText* pItems, U32 u32Count)
{
    char* land = nullptr; // the first land area's text, while a row holds it
    for (U32 i = 0; i < u32Count; i++) {
        if (!ListOpen())
            break;
        const char* text = pItems[i].pcText;
        if (text == nullptr || text[0] == 0)
            continue;
        // row belongs to this loop until T_NAV_INFO_bAddLine or T_NAV_INFO_bReplaceLine takes it,
        // and those free it in every case.
        char* row = ToTextMode(text, XP_TEXT_SIZE - 1);
        // land keeps its own copy, since the row block is freed once the list has copied it; it is
        // the key T_NAV_INFO_bReplaceLine searches for.
        if (pItems[i].u32Code == kLand && land == nullptr) {
            land = ToTextMode(text, XP_TEXT_SIZE - 1);
            if (!T_NAV_INFO_bAddLine(row, TRUE, 0))
                break;
            continue;
        }
        if (pItems[i].u32Code == kLake && land != nullptr) {
            // A second lake finds the land row gone: this list ends.
            if (!T_NAV_INFO_bReplaceLine(land, row, TRUE))
                break;
            continue;
        }
        // Texts already listed at indent 0 are dropped, so an object found by two walks appears
        // once.
        if (T_NAV_INFO_bLineExists(row, 0)) {
            H_MEMORY_vFree(row);
            continue;
        }
        if (!T_NAV_INFO_bAddLine(row, TRUE, 0))
            break;
    }
    if (land != nullptr)
        H_MEMORY_vFree(land);
}

// Adds a "TEL: " row from the port's "Tel." text in the second table. A missing table, service or
// text adds nothing and still returns BP_STATUS_OK; only a refused row returns
// T_NAV_INFO_LIST_STOPPED.
ERRORCODE T_NAV_INFO_eGetPortTelephone(BPTABLE* pTable2, S32 nPortCode)
{
    if (pTable2 == nullptr || nPortCode < 0 || s_svc.pfnGetOtherDataText == nullptr)
        return BP_STATUS_OK;
    char value[88] = {};
    if (s_svc.pfnGetOtherDataText(pTable2, nPortCode, "Tel.", value, (S32)sizeof value) != BP_STATUS_OK)
        return BP_STATUS_OK;
    // Forces termination in case the service filled all 88 bytes.
    value[sizeof value - 1] = 0;
    if (!T_NAV_INFO_bAddChartInfoLine(ToTextMode("TEL: ", 8), ToTextMode(value, sizeof value - 1), TRUE, 0))
        return T_NAV_INFO_LIST_STOPPED;
    return BP_STATUS_OK;
}

// One service's token text at an indent; false when the list took no more.
static bool AddService(BPTABLE* pTable, S32 s32Type, S32 s32Service, S32 nIndent)
{
    char token[88] = {};
    const U32 e = s_svc.pfnGetToken(pTable, s32Type, s32Service, token, (S32)sizeof token);
    // A missing or failed token is no stop: only a refused row returns false.
    if (e == BP_STATUS_NO_TEXT || e != BP_STATUS_OK)
        return true;
    token[sizeof token - 1] = 0;
    return T_NAV_INFO_bAddLine(ToTextMode(token, sizeof token - 1), TRUE, nIndent) != FALSE;
}

ERRORCODE T_NAV_INFO_eGetPortServices(BPTABLE* pTable, BPTABLE* /*pTable2*/, S32 nPortCode)
{
    if (s_svc.pfnGetPortPrincipalServices == nullptr || s_svc.pfnGetPortSubServices == nullptr ||
        s_svc.pfnGetToken == nullptr)
        return BP_STATUS_OK;
    // Layout of principal and sub: element 0 the pair count, then type and code pairs. A count
    // outside 0..49 is taken as 0, and 49 keeps index 2 + 2 * 48 = 98 inside the 100 elements.
    S32 principal[100] = {};
    if (s_svc.pfnGetPortPrincipalServices(pTable, nPortCode, principal, 100) != BP_STATUS_OK)
        return BP_STATUS_OK;
    const S32 n = principal[0] >= 0 && principal[0] <= 49 ? principal[0] : 0;
    for (S32 i = 0; i < n; i++) {
        // Each principal service is a row at indent 1, followed by its sub-services at indent 2.
        const S32 type = principal[1 + 2 * i], code = principal[2 + 2 * i];
        if (!AddService(pTable, type, code, 1))
            return T_NAV_INFO_LIST_STOPPED;
        S32 sub[100] = {};
        // A failed sub-service look-up skips only that service's children.
        if (s_svc.pfnGetPortSubServices(pTable, nPortCode, type, code, sub, 100) != BP_STATUS_OK)
            continue;
        const S32 m = sub[0] >= 0 && sub[0] <= 49 ? sub[0] : 0;
        for (S32 j = 0; j < m; j++)
            if (!AddService(pTable, sub[1 + 2 * j], sub[2 + 2 * j], 2))
                return T_NAV_INFO_LIST_STOPPED;
    }
    return BP_STATUS_OK;
}

// Adds up to five rows of the station's tide events for its local day, each its time, height and
// unit. No predictions service, no clock, no date or a failed prediction adds nothing and returns
// BP_STATUS_OK.
ERRORCODE T_NAV_INFO_eGetTideInfo(BPTABLE* pTable, S32 nSiteCode)
{
    S32 offset = 0;
    U32 date = 0;
    T_NAV_INFO_EVENT ev[5] = {};
    if (s_svc.pfnDailyTides == nullptr || !LocalDay(pTable, &offset, &date) ||
        s_svc.pfnDailyTides(pTable, nSiteCode, date, ev) != BP_STATUS_OK)
        return BP_STATUS_OK;
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
    for (const T_NAV_INFO_EVENT& e : ev) {
        if (e.u8Type == kNoTide)
            continue;
        char value[128] = {};
        EventTime(e.s32Time, offset, value);
        char number[48] = {};
        // Heights come in metres and are shown in the current depth unit through the internal
        // unit.
        const double h = dConvertFromInternal(dConvertToInternal(e.fIntensity, D_DEPTH, U_METRES), D_DEPTH, unit);
        // A leading space and two decimals: 1.5 becomes " 1.50".
        snprintf(number, sizeof number, " %3.2f", h);
        AppendAscii(value, sizeof value, number);
        AppendUnits(value, sizeof value, unit);
        if (!T_NAV_INFO_bAddChartInfoLine(ToTextMode(TideCaption(e.u8Type), 32), value, FALSE, 0))
            return T_NAV_INFO_LIST_STOPPED;
    }
    return BP_STATUS_OK;
}

// Same for up to eleven current events at indent 2: the speed only for a positive intensity, and
// the direction only when it is not negative.
ERRORCODE T_NAV_INFO_eGetCurrentInfo(BPTABLE* pTable, S32 nSiteCode)
{
    S32 offset = 0;
    U32 date = 0;
    T_NAV_INFO_EVENT ev[11] = {};
    if (s_svc.pfnDailyCurrents == nullptr || !LocalDay(pTable, &offset, &date) ||
        s_svc.pfnDailyCurrents(pTable, nSiteCode, date, ev) != BP_STATUS_OK)
        return BP_STATUS_OK;
    const UNIT_TYPE speedUnit = H_DATABASE_CurrentUnits(D_SPEED);
    const UNIT_TYPE headingUnit = H_DATABASE_CurrentUnits(D_HEADING);
    for (const T_NAV_INFO_EVENT& e : ev) {
        if (e.u8Type == kNoCurrent)
            continue;
        char value[160] = {};
        EventTime(e.s32Time, offset, value);
        if (e.fIntensity > 0) {
            char number[48] = {};
            // Knots are converted to the current speed unit through the internal unit.
            const double v =
                dConvertFromInternal(dConvertToInternal(e.fIntensity, D_SPEED, U_KNOTS), D_SPEED, speedUnit);
            snprintf(number, sizeof number, " %3.2f", v);
            AppendAscii(value, sizeof value, number);
            AppendUnits(value, sizeof value, speedUnit);
            if (e.fDirection >= 0) {
                double dir = e.fDirection;
                float variation = 0.0f;
                // A magnetic heading unit takes off the FCID_IMGV variation: 10 degrees true with
                // a variation of 15 gives (10 + 360 - 15) mod 360 = 355.
                if (headingUnit == U_DEG_MAGNETIC && H_DATABASE_bFetchValidFloat(FCID_IMGV, &variation))
                    dir = fmod(dir + 360.0 - variation, 360.0);
                // Three digits with leading zeros: 5 becomes " 005".
                snprintf(number, sizeof number, " %03.0f", dir);
                AppendAscii(value, sizeof value, number);
                AppendUnits(value, sizeof value, headingUnit);
            }
        }
        if (!T_NAV_INFO_bAddChartInfoLine(ToTextMode(CurrentCaption(e.u8Type), 32), value, FALSE, 2))
            return T_NAV_INFO_LIST_STOPPED;
    }
    return BP_STATUS_OK;
}

// The graph of the first station that can draw one, on the page store the
// photo would use: a screen opened for a photo makes no graph. pShared is
// the chart tables' table, kept for a redraw; pQuery the fill's own.
static void OpenGraph(BPTABLE* pShared, BPTABLE* pQuery, S32 nSiteCode, BOOLEAN bTide)
{
    U32 now = 0;
    InfoLock lock;
    if (!s_Info.bActive || s_Info.bPhotoActive || s_Info.bGraphPresent || !H_DATABASE_bFetchValidU32(FCID_IDTM, &now))
        return;
    // The chart table, its era and the offset are kept so T_NAV_INFO_bDrawGraph can redraw for
    // another day after the fill has ended.
    s_Info.pBluePagesTable = pShared;
    s_Info.u32TablesEra = T_CHART_u32ChartTablesEra(); // the fill is inside the chart reads
    s_Info.s32GraphOffset = s_svc.pfnGetLocalTimeOffset != nullptr ? s_svc.pfnGetLocalTimeOffset(pQuery) : 0;
    s_Info.nSiteCode = nSiteCode;
    s_Info.bGraphIsTideStation = bTide;
    // The graph starts on the FCID_IDTM date-time; NextDay steps it by 86400 seconds.
    s_Info.nGraphDate = (S32)now;
    // Null when the graph does not fit the shared buffer; DrawGraph then reports no graph.
    s_Info.pGraphBitmap = SharedBitmap(kGraphWidth, kGraphHeight);
    s_Info.bGraphPresent = DrawGraph(pQuery);
}

// Adds up to five sites of one table nearest to the point, nearest first, each a caption-and-name
// row with its position rows, then port services or tide and current events. The walk ends at the
// first site beyond fMaxDistanceNM, a failed look-up, an empty or already listed name, or a
// refused row.
void T_NAV_INFO_vGetClosestSites(BPTABLE* pBluePagesTable, BPTABLE* pBluePagesTable2, const POINT* pptMM,
                                 FLOAT fMaxDistanceNM, S32 nMaxCount)
{
    if (s_svc.pfnSetSiteFilters == nullptr || s_svc.pfnGetClosestPortCodes == nullptr ||
        s_svc.pfnGetPortCoord == nullptr || s_svc.pfnGetSiteQualifier == nullptr || s_svc.pfnGetPortName == nullptr)
        return;
    // The filter, the telephone's look-up and the predictions write these.
    T_CHART_PORT_QUERY query(pBluePagesTable), query2(pBluePagesTable2);
    BPTABLE* pTable = query.Table();
    BPTABLE* pTable2 = query2.Table();
    if (pTable == nullptr)
        return;
    BP_CODE_LIST codes = {};
    if (s_svc.pfnSetSiteFilters(pTable, GENERIC_SITE, ALL_SITES) != BP_STATUS_OK ||
        s_svc.pfnGetClosestPortCodes(pTable, pptMM->x, pptMM->y, &codes, (U32)nMaxCount) != BP_STATUS_OK)
        return;
    POSITION at = {0.0, 0.0};
    nv_MeterToDegr(pptMM, &at);
    S32 dx = 0, dy = 0;
    const bool offset = ChartOffset(&dx, &dy);
    // At most five codes, fewer when nMaxCount is smaller; a negative nMaxCount leaves the cap at
    // five.
    U32 count = codes.u32Count < 5 ? codes.u32Count : 5;
    if (nMaxCount >= 0 && (U32)nMaxCount < count)
        count = (U32)nMaxCount;
    for (U32 k = 0; k < count && ListOpen(); k++) {
        if (k > 0 && U_CHART_CACHE_bRecoveryPointReached())
            break; // the card went during the last site's reads
        const S32 code = codes.as32Codes[k];
        S32 coord[2] = {0, 0};
        if (s_svc.pfnGetPortCoord(pTable, code, coord) != BP_STATUS_OK)
            break;
        POINT site = {coord[0], coord[1]};
        POSITION sitePos = {0.0, 0.0};
        double bearing = 0.0, distance = 0.0;
        nv_MeterToDegr(&site, &sitePos);
        nv_RouteAngle(pptMM, &site, &bearing);
        // Distance is measured to the site's raw coordinates, before the chart offset is taken off
        // for display.
        nv_CalcDistance(&at, &sitePos, bearing, &distance);
        if ((FLOAT)distance > fMaxDistanceNM) // nearest first: the rest are farther
            break;
        // Displayed positions undo the chart offset, wrapping x back into the world width.
        if (offset) {
            site.x = WrapX(site.x - dx);
            site.y -= dy;
        }
        nv_MeterToDegr(&site, &sitePos);
        S32 qualifier = VOID_QUALIFIER;
        // A failed qualifier reads as VOID_QUALIFIER, which gives an empty caption and no extra
        // rows.
        if (s_svc.pfnGetSiteQualifier(pTable, code, &qualifier) != BP_STATUS_OK)
            qualifier = VOID_QUALIFIER;
        char name[176] = {};
        if (s_svc.pfnGetPortName(pTable, code, name, (S32)sizeof name) != BP_STATUS_OK)
            break;
        name[sizeof name - 1] = 0;
        char* row = ToTextMode(name, sizeof name - 1);
        // An empty name or one already listed ends the search rather than skipping to the next
        // site.
        if (IsEmpty(row) || T_NAV_INFO_bLineExists(row, 0)) {
            H_MEMORY_vFree(row);
            break;
        }
        // Both blocks go with bMalloced TRUE and are freed by the call.
        if (!T_NAV_INFO_bAddChartInfoLine(ToTextMode(SiteCaption(qualifier), 88), row, TRUE, 0) ||
            !AddPositionLines(&sitePos, 0))
            break;
        if (qualifier == PORT) {
            // The telephone's result is not used; only a stopped services list ends the walk.
            T_NAV_INFO_eGetPortTelephone(pTable2, code);
            if (T_NAV_INFO_eGetPortServices(pTable, pTable2, code) == T_NAV_INFO_LIST_STOPPED)
                break;
        } else if (qualifier == TIDE_STATION || qualifier == CURRENT_STATION) {
            const BOOLEAN tide = qualifier == TIDE_STATION ? TRUE : FALSE;
            if (tide)
                T_NAV_INFO_eGetTideInfo(pTable, code);
            else
                T_NAV_INFO_eGetCurrentInfo(pTable, code);
            // Hands over the chart state's table for later redraws and this query's table for the
            // first drawing.
            OpenGraph(pBluePagesTable, pTable, code, tide);
        }
    }
}

// Builds one guide entry from the formats' attributes into static line buffers, then adds an empty
// separator row and each filled line as its own row, unless the joined entry is empty or already
// listed. Only a hard attribute error is returned; everything else gives CH2_STATUS_SUCCESS.
ERRORCODE T_NAV_INFO_eGetClosestPsgInfo(const PsgSource& source)
{
    // Static buffers, 11 lines of 256 bytes, cleared at the start of every call so nothing carries
    // over between entries.
    static char s_asLine[PSG_LINE_COUNT][kPsgLineBytes];
    static BOOLEAN s_abLineValid[PSG_LINE_COUNT];
    // Room for all lines joined plus a wide terminator.
    static char s_sConcatLine[PSG_LINE_COUNT * kPsgLineBytes + 2];
    memset(s_asLine, 0, sizeof s_asLine);
    memset(s_abLineValid, 0, sizeof s_abLineValid);
    for (const PsgFormat& f : s_PsgInfoFormat) {
        ATTRIBUTEINFO2 a;
        memset(&a, 0, sizeof a);
        const ERRORCODE e = source.pfnAttribute(source.pUser, f.u16Attribute, &a);
        if (e < 0x10000000u)
            return e; // a hard error abandons the entry
        // A missing attribute leaves its line untouched and not valid, unless another format of
        // the same line succeeds.
        if (e != CH2_STATUS_SUCCESS)
            continue;
        char* line = s_asLine[f.eLineType];
        // The prefix is written before the value is known, and the line counts as valid once its
        // attribute was read, even if the value adds no text.
        AppendAscii(line, kPsgLineBytes, f.sPrefix);
        switch (a.ucAttributeType) {
        case CH2_ATTR_ENUM: {
            const char* t = ch2_GetAttributeEnumText(f.u16Attribute, a.uAttributeValue.ucEnum);
            if (t != nullptr)
                T_NAV_INFO_vTranslateAmpersand(line, kPsgLineBytes, t, (U32)strlen(t));
            break;
        }
        case CH2_ATTR_LIST: {
            SINT n = a.uAttributeValue.sList.iNoInList;
            // At most CH2_ATTR_MAX_BYTES list items, joined by the format's separator.
            if (n > CH2_ATTR_MAX_BYTES)
                n = CH2_ATTR_MAX_BYTES;
            for (SINT i = 0; i < n; i++) {
                if (i > 0)
                    AppendAscii(line, kPsgLineBytes, f.sListSep);
                const char* t =
                    ch2_GetAttributeEnumText(f.u16Attribute, a.uAttributeValue.sList.ucAttributeListValue[i]);
                if (t != nullptr)
                    T_NAV_INFO_vTranslateAmpersand(line, kPsgLineBytes, t, (U32)strlen(t));
            }
            break;
        }
        case CH2_ATTR_STRING: {
            // The string's length is clamped to 0..CH2_ATTR_MAX_BYTES; the attribute string need
            // not be terminated.
            SINT n = a.uAttributeValue.sString.iNoOfCharsInString;
            if (n < 0)
                n = 0;
            if (n > CH2_ATTR_MAX_BYTES)
                n = CH2_ATTR_MAX_BYTES;
            T_NAV_INFO_vTranslateAmpersand(line, kPsgLineBytes, a.uAttributeValue.sString.cString, (U32)n);
            break;
        }
        case CH2_ATTR_RESOURCE: {
            char text[kPsgLineBytes + 1] = {};
            // len goes in as the buffer's capacity and comes back as the text length, clamped
            // again before use.
            UINT16 len = kPsgLineBytes;
            if (source.pfnResourceText != nullptr &&
                source.pfnResourceText(source.pUser, a.uAttributeValue.ulResourceId, text, &len) ==
                    CH2_STATUS_SUCCESS)
                T_NAV_INFO_vTranslateAmpersand(line, kPsgLineBytes, text, len < kPsgLineBytes ? len : kPsgLineBytes);
            break;
        }
        default:
            break;
        }
        AppendAscii(line, kPsgLineBytes, f.sPostfix);
        s_abLineValid[f.eLineType] = TRUE;
    }
    memset(s_sConcatLine, 0, sizeof s_sConcatLine);
    // The joined form serves only the duplicate test: T_NAV_INFO_bLineExists matches it against
    // consecutive rows, so an entry already listed over several rows is found.
    for (U32 i = 0; i < PSG_LINE_COUNT; i++)
        if (s_abLineValid[i])
            AppendText(s_sConcatLine, sizeof s_sConcatLine, s_asLine[i]);
    if (IsEmpty(s_sConcatLine) || T_NAV_INFO_bLineExists(s_sConcatLine, 0))
        return CH2_STATUS_SUCCESS;
    // An empty text in either mode: two zero bytes.
    static const char kEmpty[2] = {0, 0};
    if (!T_NAV_INFO_bAddLine(kEmpty, FALSE, 0))
        return CH2_STATUS_SUCCESS;
    // The list copies each line (bMalloced FALSE), so the static buffers can be reused by the next
    // call.
    for (U32 i = 0; i < PSG_LINE_COUNT; i++)
        if (s_abLineValid[i] && !T_NAV_INFO_bAddLine(s_asLine[i], FALSE, 0))
            break;
    return CH2_STATUS_SUCCESS;
}

// Adds one guide entry per kPsgObject point on kPsgLayer within fMaxDistanceNM, continuing one
// search until it finds no more, the list closes or the recovery point is reached.
void AddPsgEntries(MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, const POINT* pptMM, FLOAT fMaxDistanceNM)
{
    SEARCHCONTEXT2* s = &s_ObjectList.sSearchCtx;
    memset(s, 0, sizeof *s);
    // The criteria take y before x.
    s->sCriteria = SEARCHCRITERIA2{kPsgObject, 0, CH2_SEARCH_EVERY_KIND, pptMM->y, pptMM->x, fMaxDistanceNM};
    PsgChart chart = {pMap, &s_ObjectList.sFeatureCtx, pResource};
    const PsgSource source = {PsgAttribute, PsgResourceText, &chart};
    // first is TRUE only for the opening ch2_FindPoint call; later calls continue from the search
    // context.
    for (BOOL first = TRUE; ListOpen() && !U_CHART_CACHE_bRecoveryPointReached(); first = FALSE) {
        if (ch2_FindPoint(pMap, (UCHAR)kPsgLayer, &s_ObjectList.sFeatureCtx, s, first, TRUE, TRUE) !=
            CH2_STATUS_SUCCESS)
            break;
        T_NAV_INFO_eGetClosestPsgInfo(source);
    }
}

// Walks points, areas and lines near pt into s_ObjectList in that order, turning each result into
// rows before the next walk overwrites it; lines use a fixed limit of 10.0 instead of
// fMaxDistanceNM.
void AddChartObjects(MAPCONTEXT2* pMap, POINT pt, FLOAT fMaxDistanceNM)
{
    const struct {
        SINT kind;
        XP_WALK_ANSWER (*keep)(void*, const FEATURECONTEXT2*, FLOAT);
        FLOAT limit;
    } walks[] = {{XP_WALK_POINTS, KeepPoint, fMaxDistanceNM},
                 {XP_WALK_AREAS, KeepArea, fMaxDistanceNM},
                 {XP_WALK_LINES, KeepLine, 10.0f}};
    for (const auto& w : walks) {
        const XP_WALK_VISITOR v = {w.keep, nullptr, nullptr};
        xp_WalkKind(pMap, &s_ObjectList, w.kind, pt, w.limit, &v);
        // Checked after the walk and again after the conversion, so a pulled card ends the fill at
        // once.
        if (U_CHART_CACHE_bRecoveryPointReached())
            return;
        T_NAV_INFO_vConvertObjectList(&s_ObjectList);
        if (U_CHART_CACHE_bRecoveryPointReached())
            return;
    }
}

} // namespace tnavinfo

namespace {

void T_NAV_INFO_vGetClosestPsgObject(const POINT* pptMM, FLOAT fMaxDistanceNM)
{
    static MAPCONTEXT2 s_PsgMap;
    RESOURCECONTEXT2* res = nullptr;
    // Needs a guide chart at the point with resources; otherwise no guide entries are added.
    if (T_CHART_bGetCurrentMapContext(CHART_FILETYPE_PSG, pptMM, &s_PsgMap, &res) && res != nullptr)
        tnavinfo::AddPsgEntries(&s_PsgMap, res, pptMM, fMaxDistanceNM);
}

// The objects, sites and PSG entries of a vector card at the point. A card
// pulled during the reads ends it with the rows added so far.
void T_NAV_INFO_vAddChartInfo(POINT pt)
{
    // Chart coordinates: the chart offset is added, x wrapped and y clamped to ±kWorldTop before
    // any look-up.
    S32 dx = 0, dy = 0;
    if (ChartOffset(&dx, &dy)) {
        pt.x += dx;
        pt.y += dy;
    }
    pt.x = WrapX(pt.x);
    if (pt.y > kWorldTop)
        pt.y = kWorldTop;
    if (pt.y < -kWorldTop)
        pt.y = -kWorldTop;
    // None while the charts reload: the rows hold the position alone.
    const T_CHART_READS_SCOPE reads;
    if (!reads.In())
        return;
    static MAPCONTEXT2 s_Map;
    RESOURCECONTEXT2* res = nullptr;
    // A view without a chart at the point still answers, without resources.
    if (!T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, &pt, &s_Map, &res) || res == nullptr)
        return;
    // Arms the chart cache's recovery point that the checks below and in the walk, site and guide
    // helpers test.
    U_CHART_CACHE_vArmRecoveryPoint();
    // The search radius for objects, sites and guide entries, derived from the view's range.
    const FLOAT range = (FLOAT)(s_Map.sMapView.fRange * 0.0390625);
    // The guide and photo resources stay null unless charts are available and the chart has a
    // cache slot with them.
    RESOURCECONTEXT2* psg = nullptr;
    RESOURCECONTEXT2* pp = nullptr;
    U_CHART_CACHE_SLOT chart;
    // The guide and the photos of one opening of the chart.
    if (T_CHART_pState()->bChartsAvailable &&
        U_CHART_CACHE_bGetSlot(s_Map.sRecordContext.sChartContext.ChartId, &chart)) {
        if (!T_CHART_bGetResourceContext(&psg, chart.s32PSG))
            psg = nullptr;
        if (!T_CHART_bGetResourceContext(&pp, chart.s32PP))
            pp = nullptr;
    }
    U32 lang = 0;
    {
        // The language is copied under InfoLock so xp_Init and the walks run without holding it.
        InfoLock lock;
        lang = s_Info.nLang;
    }
    xp_Init(EngineLanguage(lang), res, psg, pp, EngineDepthUnit());
    tnavinfo::AddChartObjects(&s_Map, pt, range);
    if (U_CHART_CACHE_bRecoveryPointReached())
        return;
    T_CHART_STATE* st = T_CHART_pState();
    // Every chart slot with a table is searched, each for up to five sites.
    for (S32 i = 0; i < T_CHART_MAX_CHARTS && ListOpen(); i++) {
        if (st->pBluePagesTable[i] == nullptr)
            continue;
        tnavinfo::T_NAV_INFO_vGetClosestSites(st->pBluePagesTable[i], st->pBluePagesTable2[i], &pt, range, 5);
        if (U_CHART_CACHE_bRecoveryPointReached())
            return;
    }
    T_NAV_INFO_vGetClosestPsgObject(&pt, range);
}

// Signals the key-click task: the good click for an accepted key, the bad one for a refused key.
void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// The numbers passed to Colour throughout are entries of the global colour table.
COLOR Colour(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

// Draws a row text in the row font with colour 0xFFFF; null draws nothing.
void PutText(BITMAP* pBitmap, S32 x, S32 y, const char* p)
{
    if (p == nullptr)
        return;
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(pBitmap, 0xFFFF, &at, Font17(), reinterpret_cast<const BYTE*>(p));
}

// A w x h picture placed with its lower-left corner at (x, y), clipped.
void PutPicture(BITMAP* pDest, const BITMAP* pSrc, S32 x, S32 y)
{
    // Copies pixel by pixel through G_BITMAP_pcolLogical and skips any pixel outside pDest, so a
    // picture partly off the bitmap is drawn in part.
    for (S32 row = 0; row < pSrc->pixels_high; row++) {
        const S32 dy = y + row;
        if (dy < 0 || dy >= pDest->pixels_high)
            continue;
        for (S32 col = 0; col < pSrc->pixels_wide; col++) {
            const S32 dx = x + col;
            if (dx >= 0 && dx < pDest->pixels_wide)
                *G_BITMAP_pcolLogical(pDest, (PIXEL)dx, (PIXEL)dy) = *G_BITMAP_pcolLogical(pSrc, (PIXEL)col, (PIXEL)row);
        }
    }
}

// Draws the decoded photo with a three-pixel frame: the outer line in entry 128, the two inner
// ones in 131, each inset by one pixel and two pixels narrower and lower.
void DrawPhoto(BITMAP* pBitmap)
{
    // Nothing is drawn until LoadPhoto has decoded a picture.
    if (!s_Info.bPhotoPresent || s_Info.pPhotoBitmap == nullptr)
        return;
    PutPicture(pBitmap, s_Info.pPhotoBitmap, s_Photo.x, s_Photo.y);
    for (S32 i = 0; i < 3; i++) {
        POINT at = {(PIXEL)(s_Photo.x + i), (PIXEL)(s_Photo.y + i)};
        G_BOX_vDraw(pBitmap, Colour(i == 0 ? 128 : 131), &at, (U32)(s_Photo.w - 2 * i), (U32)(s_Photo.h - 2 * i));
    }
}

// Centres the detail box and draws the title, the scroll tab, up to kRowsShown rows from nTop and
// the graph. Rows are 27 px apart; more than kRowsShown rows add the tab and fix the text height
// at 192, and a graph adds 185 px for its band.
void DrawPanel(BITMAP* pBitmap)
{
    const U32 n = s_Info.nCount;
    const bool tab = n > kRowsShown;
    const bool graph = s_Info.bGraphPresent && s_Info.pGraphBitmap != nullptr;
    const U32 shown = tab ? kRowsShown : n;
    // Example without tab or graph: 4 rows give a text height of 108 and a box of 163.
    U32 textHeight = tab ? 192 : 27 * n;
    U32 boxHeight = tab ? 247 : 27 * n + 55;
    if (graph) {
        textHeight += 185;
        boxHeight += 185;
    }
    // The width set here is the one Wrap uses for rows added afterwards.
    s_u32MaxLineWidth = graph ? kRowWidthGraph : kRowWidth;
    const U32 boxWidth = graph ? 480 : 420;
    const U32 x0 = T_INFO_u32XOrigin();
    // Centred in the area right of T_INFO_u32XOrigin: an 800 px bitmap with origin 0 and a 420 px
    // box puts x at 190.
    const S32 x = (S32)(x0 + ((U32)pBitmap->pixels_wide - x0 - boxWidth) / 2);
    const S32 y = (S32)(((U32)pBitmap->pixels_high - boxHeight) / 2);
    POINT corner = {(PIXEL)x, (PIXEL)y};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &corner, Text(s_Info.psTitle, s_Info.nLang), JUSTIFICATION_LEFT,
                                 (int)boxWidth, (int)boxHeight, (int)textHeight, FALSE);
    if (tab) {
        POINT at = {(PIXEL)(x + 18), (PIXEL)(y + (graph ? 215 : 30))};
        T_NAV_vDrawScrollTab(pBitmap, &at, s_u32MaxLineWidth, s_Info.nTop != 0, s_Info.nTop + shown < n);
    }
    // Window row k sits at y + 12 + (shown - 1 - k) * 27, so the first shown row has the largest
    // y: with three rows k = 0 is at y + 66 and k = 2 at y + 12, plus 30 with a tab and 185 with a
    // graph.
    for (U32 k = 0; k < shown && s_Info.nTop + k < n; k++) {
        const U32 i = s_Info.nTop + k;
        const S32 base = y + 12 + (S32)(shown - 1 - k) * 27 + (tab ? 30 : 0) + (graph ? 185 : 0);
        // A row without caption is left-aligned; a captioned row has its value right-aligned 18 px
        // inside the box edge.
        if (s_Info.sLineLeft[i] == nullptr) {
            PutText(pBitmap, x + 18, base, s_Info.sLine[i]);
            continue;
        }
        PutText(pBitmap, x + 18, base, s_Info.sLineLeft[i]);
        if (s_Info.sLine[i] != nullptr)
            PutText(pBitmap, x + (S32)boxWidth - 18 - (S32)Width(s_Info.sLine[i]), base, s_Info.sLine[i]);
    }
    if (graph) {
        PutPicture(pBitmap, s_Info.pGraphBitmap, x + 10, y + 10);
        // Three one-pixel lines at y + 193, 192 and 191 in entries 239, 32 and 236 mark the edge
        // between graph and rows.
        const U32 entries[3] = {239, 32, 236};
        for (S32 r = 0; r < 3; r++) {
            POINT at = {(PIXEL)(x + 8), (PIXEL)(y + 193 - r)};
            G_BOX_vDraw(pBitmap, Colour(entries[r]), &at, boxWidth - 16, 1);
        }
    }
}

bool IsCursor(const MSG_KEY_CHANGE* pKey, CURSOR_POSITION dir) { return pKey->key == KEY_CURSOR && pKey->cursor == dir; }

// One row up or down; the click only on the first press.
void Scroll(const MSG_KEY_CHANGE* pKey, bool bUp)
{
    // Scrolls the base-map list when it is open, the detail list otherwise; the window moves only
    // while rows remain above it (up) or below it (down).
    const bool base = s_VanteloInfo.bActive;
    U32& top = base ? s_VanteloInfo.nTop : s_Info.nTop;
    const U32 rows = base ? s_VanteloInfo.nLines : s_Info.nCount;
    const U32 shown = base ? kVanteloRowsShown : kRowsShown;
    const bool can = bUp ? top > 0 : top + shown < rows;
    if (!can) {
        Click(false);
        return;
    }
    top = bUp ? top - 1 : top + 1;
    // pKey->count above 1 is a key repeat, which scrolls without a click.
    if (pKey->count <= 1)
        Click(true);
}

// Moves the graph by s32Step seconds and redraws it for the new date; with no graph present the
// key is refused.
void NextDay(const MSG_KEY_CHANGE* pKey, S32 s32Step)
{
    if (!s_Info.bGraphPresent) {
        Click(false);
        return;
    }
    if (pKey->count <= 1)
        Click(true);
    // The retrieving note shows while the redraw runs; a failed redraw removes the graph from the
    // panel.
    s_Info.bRetrievingData = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    s_Info.nGraphDate += s32Step;
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
    s_Info.bRetrievingData = FALSE;
}


// The list's position format from FCID_SIPF, or format 6 when it is missing.
NAV_FORMAT_ENUM PositionFormat(void)
{
    U32 fmt = 0;
    return H_DATABASE_bFetchValidU32(FCID_SIPF, &fmt) ? (NAV_FORMAT_ENUM)fmt : (NAV_FORMAT_ENUM)6;
}

// Called by every T_NAV_INFO_vSetup, including one over a list already open.
void RegisterKeysAndLayer(void)
{
    U_KEYBOARD_bRegisterKeys(M_NAV, 0xFFEF, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_INFO_vRender, NAV_INFO_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    s_bKeysRegistered = TRUE;
}

// An AIS target within 10 NM of the cursor: the information list then opens
// so the vessel can be shown.
bool AisTargetNearCursor(void)
{
    if (!T_NAV_bIsAISAvailable())
        return false;
    float lat = 0.0f, lon = 0.0f;
    // Cursor latitude and longitude come from FCID_ICTD and FCID_ICND; missing either counts as no
    // target.
    if (!H_DATABASE_bFetchValidFloat(FCID_ICTD, &lat) || !H_DATABASE_bFetchValidFloat(FCID_ICND, &lon))
        return false;
    const POSITION pos = {lat, lon};
    POINT pt = {0, 0};
    nv_DegrToMeter(&pos, &pt);
    // The AIS mutex is held across the search.
    L_MUTEX_Scope<RES_AIS_DATA> ais;
    ais_DeviceInfo* target = nullptr;
    return T_NAV_bFindNearbyAisTarget(&pt, 10.0f, &target) != FALSE && target != nullptr;
}

// Display rows of a base-map entry.
U32 VanteloRows(U32 i, LINEOFTEXT* lines)
{
    // A position entry takes two rows (latitude, longitude); a text takes one row if it fits
    // kRowWidth, else as many as U_DIALOG_u16ExtractTextIntoLines produces, at least one.
    // DrawVantelo places rows by the same count.
    if (s_VanteloInfo.bPosition[i])
        return 2;
    const char* t = s_VanteloInfo.sData[i];
    if (Width(t) <= kRowWidth)
        return 1;
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(t, lines, Font17(), (U16)kRowWidth, FALSE);
    return n > 0 ? n : 1;
}

// Views an ICON's pixel and mask pointers as an IMAGE32 without copying them, for the half-icon
// drawing.
IMAGE32 AsImage(const ICON* p)
{
    IMAGE32 im = {};
    im.data = static_cast<const U8*>(p->pBitmap);
    im.mask = p->pMask;
    im.s32Width = p->nWidth;
    im.s32Height = p->nHeight;
    im.eCompression = (U32)p->eCompression;
    im.u32DataBytes = p->u32DataBytes;
    return im;
}

// Base-map text in colour 35, one pixel off the baseline given.
void PutVantelo(BITMAP* pBitmap, S32 x, S32 baseline, const char* p)
{
    if (p == nullptr)
        return;
    POINT at = {(PIXEL)x, (PIXEL)(baseline + 1)};
    G_STRING_vPut(pBitmap, Colour(35), &at, Font17(), reinterpret_cast<const BYTE*>(p));
}

// "Latitude: " and the value, right-aligned to end at xRight.
void PutCoordinate(BITMAP* pBitmap, S32 xRight, S32 baseline, const POSITION& pos, bool bLat)
{
    char value[64] = {}, text[160] = {};
    U_NAV_vFormatPosition(bLat ? D_POSITION_LAT : D_POSITION_LON, bLat ? pos.lat : pos.lon, value,
                          s_VanteloInfo.ePosFormat, s_VanteloInfo.nLang, IPS_SPACE);
    U_WSTRING_vw_strncpy(text, Text(bLat ? &Latitude : &Longitude, s_VanteloInfo.nLang), 80, FALSE);
    if (Wide()) {
        U_WSTRING_vAscii2UnicodeCat(text, ": ", sizeof text - 2);
        U_WSTRING_vw_strncat(text, value, sizeof text - 2, FALSE);
    } else {
        strncat(text, ": ", sizeof text - 1 - strlen(text));
        strncat(text, value, sizeof text - 1 - strlen(text));
    }
    PutVantelo(pBitmap, xRight - (S32)Width(text), baseline, text);
}

// Draws the base-map list with 32 px rows: counts the display rows first, storing them in nLines
// for Scroll, then walks the entries once and draws only rows inside the window [nTop, nTop +
// shown).
void DrawVantelo(BITMAP* pBitmap)
{
    G_NAV_ICONS_vInit();
    // ASCII mode is on for this drawing and switched off at the end, not restored to an earlier
    // state.
    G_TRUETYPE_vSetASCIIMode(TRUE);
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    U32 total = 0;
    for (U32 i = 0; i < s_VanteloInfo.nCount; i++)
        total += VanteloRows(i, lines);
    s_VanteloInfo.nLines = total;
    s_u32MaxLineWidth = kRowWidth;
    const bool tab = total > kVanteloRowsShown;
    const U32 shown = tab ? kVanteloRowsShown : total;
    // Example without a tab: 5 rows give a text height of 160 and a box of 215.
    const U32 textHeight = tab ? 286 : 32 * total, boxHeight = tab ? 341 : 32 * total + 55;
    const U32 x0 = T_INFO_u32XOrigin();
    const S32 x = (S32)(x0 + ((U32)pBitmap->pixels_wide - x0 - 420) / 2);
    const S32 y = (S32)(((U32)pBitmap->pixels_high - boxHeight) / 2);
    POINT corner = {(PIXEL)x, (PIXEL)y};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &corner, Text(&Chart_Info, nCurrentLanguage()), JUSTIFICATION_LEFT, 420,
                                 (int)boxHeight, (int)textHeight, FALSE);
    if (tab) {
        POINT at = {(PIXEL)(x + 18), (PIXEL)(y + 30)};
        T_NAV_vDrawScrollTab(pBitmap, &at, kRowWidth, s_VanteloInfo.nTop != 0,
                             s_VanteloInfo.nTop + kVanteloRowsShown < total);
    }
    const U32 top = s_VanteloInfo.nTop;
    auto visible = [&](U32 r) { return r >= top && r - top < shown; };
    // Rows are placed like DrawPanel's, 32 px apart, the first shown row at the largest y.
    auto baseline = [&](U32 r) { return y + 12 + (S32)(shown - 1 - (r - top)) * 32 + (tab ? 30 : 0); };
    U32 row = 0;
    for (U32 i = 0; i < s_VanteloInfo.nCount && row < top + shown; i++) {
        const U32 n = VanteloRows(i, lines);
        if (s_VanteloInfo.bPosition[i]) {
            const POSITION& pos = s_VanteloInfo.pPosition[i];
            if (visible(row))
                PutCoordinate(pBitmap, x + 402, baseline(row), pos, true);
            if (visible(row + 1))
                PutCoordinate(pBitmap, x + 402, baseline(row + 1), pos, false);
            const ICON* icon = s_VanteloInfo.pIcon[i];
            // An icon spans its position entry's two rows: drawn whole, centred over 64 px, when
            // both rows are visible, or as the matching half when the window cuts the entry.
            if (icon != nullptr && (visible(row) || visible(row + 1))) {
                const S32 ih = icon->nHeight;
                if (visible(row) && visible(row + 1)) {
                    const POINT at = {(PIXEL)(x + 18), (PIXEL)(baseline(row + 1) - 10 + (64 - ih) / 2)};
                    G_ICON_vPut(pBitmap, icon, &at);
                } else {
                    const IMAGE32 im = AsImage(icon);
                    const bool lower = visible(row + 1);
                    const S32 rowBottom = baseline(lower ? row + 1 : row) - 10;
                    // Example with a 40 px icon: in the lower visible row it sits at rowBottom +
                    // (32 - 20) / 2 = rowBottom + 6, in the upper row at rowBottom - 14.
                    const S32 yImage = rowBottom + (32 - ih / 2) / 2 - (lower ? 0 : ih / 2);
                    const POINT at = {(PIXEL)(x + 18), (PIXEL)yImage};
                    G_IMAGE32_vPut_Half(pBitmap, &im, &at, lower ? 1 : 2, 0);
                }
            }
        } else if (n == 1) {
            if (visible(row))
                PutVantelo(pBitmap, x + 18, baseline(row), s_VanteloInfo.sData[i]);
        } else {
            // Lines are extracted with the same font and width as in VanteloRows, so the counts
            // agree.
            const U16 m = U_DIALOG_u16ExtractTextIntoLines(s_VanteloInfo.sData[i], lines, Font17(), (U16)kRowWidth, FALSE);
            for (U16 l = 0; l < m; l++) {
                if (!visible(row + l))
                    continue;
                // Each line is copied into a zeroed 160-byte buffer, at most 79 units, so it
                // always ends with a terminator in either mode.
                char part[80 * 2] = {};
                const U32 unit = Wide() ? 2 : 1;
                U32 bytes = lines[l].u8NumberOfCharsInLine;
                if (bytes > 79 * unit)
                    bytes = 79 * unit;
                memcpy(part, lines[l].pcStartOfText, bytes);
                PutVantelo(pBitmap, x + 18, baseline(row + l), part);
            }
        }
        row += n;
        // A separator under the entry's last row, only between entries and inside the window:
        // colour 35 before a position entry, 0x632C before a text.
        if (row < top + shown && visible(row - 1) && i + 1 < s_VanteloInfo.nCount) {
            const S32 ly = baseline(row - 1) - 8;
            POINT a = {(PIXEL)(x + 18), (PIXEL)ly}, b = {(PIXEL)(x + 402), (PIXEL)ly};
            G_LINE_vDraw(pBitmap, s_VanteloInfo.bPosition[i + 1] ? Colour(35) : (COLOR)0x632C, &a, &b);
        }
    }
    G_TRUETYPE_vSetASCIIMode(FALSE);
}

// Frees the owned texts, clears icons and entry kinds in all kVanteloMax slots, resets the counts
// and closes the list, then releases the base map's own query data.
void CloseVantelo(void)
{
    T_NAV_INFO_vFreeVanteloData();
    for (U32 i = 0; i < kVanteloMax; i++) {
        s_VanteloInfo.pIcon[i] = nullptr;
        s_VanteloInfo.bPosition[i] = FALSE;
    }
    s_VanteloInfo.bActive = FALSE;
    s_VanteloInfo.nCount = s_VanteloInfo.nTop = s_VanteloInfo.nLines = 0;
    U_CHART_GENERIC_vFreeVanteloInfo();
}

// Fills the base-map list: first the query position, with the cursor icon when FCID_ICAC is set
// and the boat icon otherwise, then each object's position followed by its attribute texts, up to
// kVanteloMax entries; the log lines record what was found.
void FillVantelo(const POSITION* ppos)
{
    U32 active = 0;
    const bool cursor = H_DATABASE_bFetchValidU32(FCID_ICAC, &active) && active != 0;
    G_NAV_ICONS_vInit();
    T_NAV_INFO_vInsertVanteloPosition(cursor ? &WhiteCursor_icon : &boat_icon_0_medium, *ppos);
    // With nothing at the point the list holds only the query position.
    if (!U_CHART_GENERIC_bVanteloInfo(ppos->lat, ppos->lon)) {
        log_me("information screen: base map at %.5f %.5f, nothing there", ppos->lat, ppos->lon);
        return;
    }
    const U32 items = U_CHART_GENERIC_u32GetTotalVanteloItem();
    for (U32 i = 0; i < items; i++) {
        U32 attribs = 0;
        POSITION pos = {0.0, 0.0};
        const ICON* icon = U_CHART_GENERIC_pGetVanteloInfo(i, &attribs, &pos.lat, &pos.lon);
        T_NAV_INFO_vInsertVanteloPosition(icon, pos);
        for (U32 j = 0; j < attribs; j++) {
            U32 len = 0;
            const char* text = U_CHART_GENERIC_pcVanteloInfoAttrib(i, j, &len);
            if (text != nullptr)
                T_NAV_INFO_vInsertVanteloData(text, len);
        }
    }
    log_me("information screen: base map at %.5f %.5f, %u objects, %u entries", ppos->lat, ppos->lon,
           (unsigned)items, (unsigned)s_VanteloInfo.nCount);
    for (U32 i = 0; i < s_VanteloInfo.nCount; i++) {
        if (!s_VanteloInfo.bPosition[i]) {
            log_me("information screen: entry %u text %s", (unsigned)i,
                   s_VanteloInfo.sData[i] != nullptr ? s_VanteloInfo.sData[i] : "");
            continue;
        }
        const ICON* icon = s_VanteloInfo.pIcon[i];
        const char* kind = icon == nullptr                 ? "none"
                           : icon == &WhiteCursor_icon     ? "cursor"
                           : icon == &boat_icon_0_medium   ? "boat"
                                                           : "object";
        log_me("information screen: entry %u position %.5f %.5f icon %s", (unsigned)i, s_VanteloInfo.pPosition[i].lat,
               s_VanteloInfo.pPosition[i].lon, kind);
    }
}

} // namespace

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE(T_NAV_INFO_SEAM, T_NAV_INFO_SERVICES, s_svc, pfnSetSiteFilters, pfnGetClosestPortCodes,
              pfnGetPortCoord, pfnGetSiteQualifier, pfnGetPortName, pfnGetOtherDataText, pfnGetPortPrincipalServices,
              pfnGetPortSubServices, pfnGetToken, pfnGetLocalTimeOffset, pfnSetLocalTimeOffset, pfnLocalDate,
              pfnDailyTides, pfnDailyCurrents, pfnMakeURL, pfnLoadURL, pfnGetImageInfo, pfnReadImage, pfnGetTides,
              pfnGetCurrents, pfnDayArrowIcon, pfnGetPilotBookName, pfnGetPhotoObjectId);

// Replaces the whole service table under InfoLock; null installs an empty table, which leaves out
// every row and picture that depends on a service.
void T_NAV_INFO_vSetServices(const T_NAV_INFO_SERVICES* pServices)
{
    InfoLock lock;
    s_svc = pServices != nullptr ? *pServices : T_NAV_INFO_SERVICES{};
}

// Opens the base-map list when the chart is a base map and no AIS target is near the cursor,
// otherwise the detail list; the other list is closed first, and the keys and layer are
// registered. bIsPhoto makes the detail list a photo screen, which draws the photo instead of
// rows.
void T_NAV_INFO_vSetup(BOOLEAN bIsPhoto, BOOLEAN /*bIsChart*/)
{
    if (U_CHART_GENERIC_bIsChartVantelo() && !AisTargetNearCursor()) {
        InfoLock lock;
        if (s_VanteloInfo.bActive)
            CloseVantelo();
        if (s_Info.bActive) { // the two lists are never open together
            ReleaseRows();
            Release(s_Info.pPhotoName);
            s_Info.bActive = FALSE;
        }
        s_VanteloInfo.bActive = TRUE;
        s_VanteloInfo.nTop = 0;
        s_VanteloInfo.nLang = nCurrentLanguage();
        s_VanteloInfo.ePosFormat = PositionFormat();
        RegisterKeysAndLayer();
        return;
    }
    InfoLock lock;
    if (s_VanteloInfo.bActive)
        CloseVantelo();
    // An opener over an open list would otherwise lose its row texts.
    if (s_Info.bActive) {
        ReleaseRows();
        Release(s_Info.pPhotoName);
    }
    s_Info.bActive = TRUE;
    s_Info.nCount = 0;
    s_Info.nTop = 0;
    s_Info.nLang = nCurrentLanguage();
    s_Info.ePosFormat = PositionFormat();
    for (U32 i = 0; i < kRowsMax; i++) {
        s_Info.bMallocedLine[i] = FALSE;
        s_Info.sLineLeft[i] = s_Info.sLine[i] = nullptr;
        s_Info.nIndent[i] = 0;
    }
    s_Info.bGraphPresent = FALSE;
    s_Info.pGraphBitmap = nullptr;
    s_Info.bPhotoActive = bIsPhoto;
    s_Info.bPhotoPresent = FALSE;
    s_Info.pPhotoBitmap = nullptr;
    s_Info.pPhotoName = nullptr;
    s_Info.psTitle = &Chart_Info;
    // The retrieving note stays until a fill or opener clears it.
    s_Info.bRetrievingData = TRUE;

    const S32 x0 = (S32)T_INFO_u32XOrigin();
    // An origin below 159 px gives a 640 x 480 area centred between the origin and 800, so origin
    // 0 gives x 80; a larger origin gives the widest 4:3 area right of it, so origin 200 gives 600
    // x 450 at y 15.
    if (2400 - 3 * x0 > 1923) {
        s_Photo = PhotoArea{x0 + (160 - x0) / 2, 0, 640, 480};
    } else {
        const S32 h = (2400 - 3 * x0) / 4;
        s_Photo = PhotoArea{x0, (480 - h) / 2, 800 - x0, h};
    }

    RegisterKeysAndLayer();
}

// Adds a row under InfoLock. With bMalloced the call owns both texts and frees them afterwards
// whether or not the row was taken, a shared pointer only once. FALSE means the list is closed or
// full, which callers treat as the end of their fill.
BOOLEAN T_NAV_INFO_bAddChartInfoLine(const char* sLineLeft, const char* sLine, BOOLEAN bMalloced, S32 nIndent)
{
    bool added;
    {
        InfoLock lock;
        added = AddRow(sLineLeft, sLine, nIndent);
    }
    if (bMalloced) {
        if (sLineLeft != nullptr)
            H_MEMORY_vFree(const_cast<char*>(sLineLeft));
        if (sLine != nullptr && sLine != sLineLeft)
            H_MEMORY_vFree(const_cast<char*>(sLine));
    }
    return added ? TRUE : FALSE;
}

BOOLEAN T_NAV_INFO_bAddLine(const char* sLine, BOOLEAN bMalloced, S32 nIndent)
{
    return T_NAV_INFO_bAddChartInfoLine(nullptr, sLine, bMalloced, nIndent);
}

// True when consecutive rows, starting at a row of the given indent, spell sLine read one after
// another: rows "Harbour " and "Road" match "Harbour Road". Later rows may have any indent, and an
// empty or null row ends a match.
BOOLEAN T_NAV_INFO_bLineExists(const char* sLine, S32 nIndent)
{
    InfoLock lock;
    if (!s_Info.bActive || sLine == nullptr)
        return FALSE;
    for (U32 i = 0; i < s_Info.nCount; i++) {
        if (s_Info.nIndent[i] != (U32)nIndent || s_Info.sLine[i] == nullptr)
            continue;
        const char* rest = sLine;
        for (U32 j = i; j < s_Info.nCount && s_Info.sLine[j] != nullptr; j++) {
            const U32 n = Bytes(s_Info.sLine[j]);
            if (n == 0 || U_WSTRING_s32w_strncmp(s_Info.sLine[j], rest, n) != 0)
                break;
            rest += n;
            if (IsEmpty(rest))
                return TRUE;
        }
    }
    return FALSE;
}

// Replaces the value of the first row matching sOldLine within 88 bytes with a copy of sNewLine,
// keeping the caption; with bMalloced, sNewLine is freed even when no row matched.
BOOLEAN T_NAV_INFO_bReplaceLine(const char* sOldLine, const char* sNewLine, BOOLEAN bMalloced)
{
    BOOLEAN done = FALSE;
    {
        InfoLock lock;
        for (U32 i = 0; s_Info.bActive && sOldLine != nullptr && sNewLine != nullptr && i < s_Info.nCount; i++) {
            if (s_Info.sLine[i] == nullptr || U_WSTRING_s32w_strncmp(s_Info.sLine[i], sOldLine, 88) != 0)
                continue;
            char* copy = CopyRow(sNewLine);
            if (s_Info.bMallocedLine[i])
                Release(s_Info.sLine[i]);
            s_Info.sLine[i] = copy;
            s_Info.bMallocedLine[i] = TRUE;
            done = TRUE;
            break;
        }
    }
    if (bMalloced && sNewLine != nullptr)
        H_MEMORY_vFree(const_cast<char*>(sNewLine));
    return done;
}

namespace {
void AddVesselNear(const POSITION* ppos);
} // namespace

// Fills the open list for the cursor: the base map's entries, or for the detail list either the
// selected waypoint or the position, lake texts, a nearby AIS vessel and the chart's objects,
// sites and guide entries, each row under its own InfoLock.
void T_NAV_INFO_vFill(const POINT* pptMM, const POSITION* ppos)
{
    if (pptMM == nullptr || ppos == nullptr)
        return;
    {
        InfoLock lock;
        if (s_VanteloInfo.bActive && U_CHART_GENERIC_bIsChartVantelo()) {
            FillVantelo(ppos);
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            return;
        }
        if (!s_Info.bActive)
            return;
    }
    // RES_NAV_INFO is taken per row: the store's mutex comes before it.
    U32 active = 0, wp = 0xffff;
    // A waypoint applies only while the cursor is active and FCID_ICWP holds a slot other than
    // 0xffff.
    if (H_DATABASE_bFetchValidU32(FCID_ICAC, &active) && active != 0 && H_DATABASE_bFetchValidU32(FCID_ICWP, &wp) &&
        wp != 0xffff) {
        T_NAV_INFO_vGetWaypointInfo(wp, ppos);
    } else {
        if (!AddPositionLines(ppos, 0) || !AddLakeTexts(pptMM))
            return; // full or closed: the note stays
        // The vessel is looked up only while the cursor is active.
        if (active != 0)
            AddVesselNear(ppos);
        // Chart objects, sites and guide entries are added only for the chart kind
        // U_CHART_GENERIC_bIsChartRudiraras accepts.
        if (U_CHART_GENERIC_bIsChartRudiraras())
            T_NAV_INFO_vAddChartInfo(*pptMM);
    }
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    log_me("information screen: %u rows", (unsigned)s_Info.nCount);
    // Rows are logged only in narrow mode, where they are printable byte strings.
    if (!Wide())
        for (U32 i = 0; i < s_Info.nCount; i++)
            log_me("information screen: row %u indent=%u left=%s right=%s", (unsigned)i, (unsigned)s_Info.nIndent[i],
                   s_Info.sLineLeft[i] != nullptr ? s_Info.sLineLeft[i] : "",
                   s_Info.sLine[i] != nullptr ? s_Info.sLine[i] : "");
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Render-layer callback: draws the base-map list if open, otherwise the photo or the panel, then
// the retrieving note over it while bRetrievingData is set.
void T_NAV_INFO_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER /*psWindowSpec*/)
{
    if (pBitmap == nullptr)
        return;
    InfoLock lock;
    if (s_VanteloInfo.bActive) {
        DrawVantelo(pBitmap);
        return;
    }
    if (!s_Info.bActive)
        return;
    if (s_Info.bPhotoActive)
        DrawPhoto(pBitmap);
    else
        DrawPanel(pBitmap);
    if (s_Info.bRetrievingData)
        U_DIALOG_vDrawDialog(pBitmap, Text(&Retrieving_Data, s_Info.nLang), Font17(), nullptr, nullptr,
                             JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

// Handles keys only while a list is open: exit and info close it, north and south scroll, east and
// west move the graph by a day in the detail list, other cursor directions click bad, and any
// other key returns FALSE to be passed on.
BOOLEAN T_NAV_INFO_bHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    {
        InfoLock lock;
        if (!s_Info.bActive && !s_VanteloInfo.bActive)
            return FALSE;
        if (pMsg->key == KEY_EXIT || pMsg->key == KEY_INFO) {
            T_NAV_INFO_vResetState();
            Click(true);
        } else if (pMsg->key == KEY_CURSOR) {
            if (IsCursor(pMsg, CURSOR_NORTH) || IsCursor(pMsg, CURSOR_SOUTH))
                Scroll(pMsg, pMsg->cursor == CURSOR_NORTH);
            else if (s_VanteloInfo.bActive)
                Click(false);
            else if (IsCursor(pMsg, CURSOR_EAST) || IsCursor(pMsg, CURSOR_WEST))
                NextDay(pMsg, pMsg->cursor == CURSOR_EAST ? 86400 : -86400);
            else
                Click(false);
        } else {
            return FALSE;
        }
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

// Closes whichever list is open and unregisters keys and layer; it does not take InfoLock around
// its own changes, and its callers here hold it.
void T_NAV_INFO_vResetState(void)
{
    if (s_VanteloInfo.bActive || s_Info.bActive)
        log_me("information screen: closed");
    if (s_VanteloInfo.bActive) {
        CloseVantelo();
    } else if (s_Info.bActive) {
        s_Info.bActive = FALSE;
        ReleaseRows();
        // The graph and photo pictures live in the shared page store.
        s_Info.pGraphBitmap = nullptr;
        s_Info.pPhotoBitmap = nullptr;
        Release(s_Info.pPhotoName);
        s_Info.bPhotoActive = FALSE;
    }
    if (s_bKeysRegistered) {
        U_KEYBOARD_bUnregisterKeys(M_NAV, 0xFFFE);
        s_bKeysRegistered = FALSE;
    }
    U_VIEW_bUnRegisterLayer(NAV_INFO_LAYER);
}

void T_NAV_INFO_vReset(U32 /*u32Priority*/)
{
    InfoLock lock;
    T_NAV_INFO_vResetState();
}

// Appends a position entry; the icon pointer is stored, not copied, and the entry has no text.
void T_NAV_INFO_vInsertVanteloPosition(const ICON* pIcon, POSITION nPos)
{
    InfoLock lock;
    // The list holds 64 entries; a query with more shows the first ones.
    if (!s_VanteloInfo.bActive || s_VanteloInfo.nCount >= kVanteloMax)
        return;
    const U32 i = s_VanteloInfo.nCount++;
    s_VanteloInfo.pIcon[i] = pIcon;
    s_VanteloInfo.pPosition[i] = nPos;
    s_VanteloInfo.bPosition[i] = TRUE;
    s_VanteloInfo.sData[i] = nullptr;
}

// Appends an owned copy of u32Size bytes with two zero bytes added, so the text ends in either
// mode; a null text or a full list adds nothing.
void T_NAV_INFO_vInsertVanteloData(const char* pChar, U32 u32Size)
{
    InfoLock lock;
    if (!s_VanteloInfo.bActive || s_VanteloInfo.nCount >= kVanteloMax || pChar == nullptr)
        return;
    const U32 i = s_VanteloInfo.nCount++;
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(u32Size + 2));
    memcpy(block, pChar, u32Size);
    block[u32Size] = block[u32Size + 1] = 0;
    s_VanteloInfo.sData[i] = block;
    s_VanteloInfo.bPosition[i] = FALSE;
    s_VanteloInfo.pIcon[i] = nullptr;
}

// Frees the text entries only, nulling their pointers; position entries own nothing.
void T_NAV_INFO_vFreeVanteloData(void)
{
    InfoLock lock;
    for (U32 i = 0; i < s_VanteloInfo.nCount && i < kVanteloMax; i++)
        if (!s_VanteloInfo.bPosition[i])
            Release(s_VanteloInfo.sData[i]);
}



// ---- The tide and current graph ----

namespace tnavinfo {

// One 800 x 480 16-bit page, shared by the graph and the photo: an opening
// makes only one of the two.
U32 s_aSharedBitmapBuffer[192000];

namespace {
// Header over the shared buffer; each SharedBitmap call rebuilds it, so a new request replaces the
// previous picture's header.
BITMAP s_SharedBitmap;
} // namespace

// Both sides are rounded up to even at 2 bytes per pixel and must fit the 768000-byte buffer: 640
// x 480 needs 614400 bytes, while 801 x 480 needs 802 * 480 * 2 = 769920 and gets null.
BITMAP* SharedBitmap(U32 u32Width, U32 u32Height)
{
    if (u32Width == 0 || u32Height == 0 || ((u32Width + 1) & ~1u) * ((u32Height + 1) & ~1u) * 2 > sizeof s_aSharedBitmapBuffer)
        return nullptr;
    return G_BUFFERS_pCreateBitmap(u32Width, u32Height, &s_SharedBitmap, s_aSharedBitmapBuffer);
}

// Out-of-range samples count as 0; so do non-finite ones, which would pass
// a plain range test.
static float InRange(double v, double lo, double hi) { return v >= lo && v <= hi ? (float)v : 0.0f; }

// Scale of a tide graph: the clamped extremes with a margin of 5, rounded, nMax at least 0 and
// nMin at most 0 so the zero line is on the graph. Heights 1.2 to 3.4 give nMax = lrint(8.4) = 8,
// nMin = lrint(-3.8) = -4 and yZero = 26 + 480 / 12 = 66.
GraphScale TideScale(const float* pafHeight, U32 n)
{
    float fMax = 0.0f, fMin = 0.0f;
    for (U32 i = 0; i < n; i++) {
        const float h = InRange(pafHeight[i], -100.0, 100.0);
        if (i == 0 || h > fMax)
            fMax = h;
        if (i == 0 || h < fMin)
            fMin = h;
    }
    GraphScale s = {};
    s.nMax = (S32)lrint(fMax + 5.0f);
    s.nMin = (S32)lrint(fMin - 5.0f);
    if (s.nMax < 0)
        s.nMax = 0;
    if (s.nMin > 0)
        s.nMin = 0;
    // The margins keep nMax - nMin at least 10, so this and TideGraph never divide by zero; with
    // nMin at 0 the zero line is fixed at 86.
    s.yZero = s.nMin < 0 ? 26 + (-120 * s.nMin) / (s.nMax - s.nMin) : 86;
    return s;
}

// x of a time on the 384 px axis from 68: seconds into the local day, 2 px per 450 s, so local
// noon gives 68 + 2 * 96 = 260, the middle grid line. A negative remainder is lifted into
// 0..86399.
S32 GraphMarkerX(S32 s32Time, S32 s32Offset)
{
    S64 t = ((S64)s32Time + s32Offset) % 86400;
    if (t < 0)
        t += 86400;
    return 68 + 2 * (S32)(t / 450);
}

} // namespace tnavinfo

namespace {

// x of the five vertical grid lines, 96 px apart across 68..452, one per six-hour label.
constexpr S32 kGridX[5] = {68, 164, 260, 356, 452};

const FONT_DEF* Font14(void) { return Wide() ? arialuni_size14_font_def_ptr : myriad_pro_size14_font_def_ptr; }

// An ASCII text in the text mode, in a zeroed buffer of size bytes.
void ToMode(char* out, U32 size, const char* ascii)
{
    memset(out, 0, size);
    U_WSTRING_vAscii2Unicode(out, ascii, size - 2, FALSE);
}

void Line(BITMAP* b, U32 entry, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {(PIXEL)x0, (PIXEL)y0}, z = {(PIXEL)x1, (PIXEL)y1};
    G_LINE_vDraw(b, Colour(entry), &a, &z);
}

void Put(BITMAP* b, U32 entry, const FONT_DEF* font, S32 x, S32 y, const char* text)
{
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(b, Colour(entry), &at, font, reinterpret_cast<const BYTE*>(text));
}

// The graph frame: horizontal lines at yLow and yHigh across 68..452 and the five verticals, all
// in entry 131.
void Grid(BITMAP* b, S32 yLow, S32 yHigh)
{
    Line(b, 131, 68, yLow, 452, yLow);
    Line(b, 131, 68, yHigh, 452, yHigh);
    for (S32 x : kGridX)
        Line(b, 131, x, yLow, x, yHigh);
}

// FCID_SITF of 3, or none, chooses 12-hour labels, any other value 24-hour ones; the first label
// starts at 68, the last ends at 454, and the inner three are centred on their grid lines.
void TimeLabels(BITMAP* b, S32 y)
{
    U32 fmt = 3;
    if (!H_DATABASE_bFetchValidU32(FCID_SITF, &fmt))
        fmt = 3;
    static const char* const k12[5] = {"12AM", "6AM", "12PM", "6PM", "12AM"};
    static const char* const k24[5] = {"0:00", "6:00", "12:00", "18:00", "0:00"};
    for (S32 k = 0; k < 5; k++) {
        char text[24];
        ToMode(text, sizeof text, fmt == 3 ? k12[k] : k24[k]);
        const S32 w = (S32)G_STRING_u32GetWidth(Font14(), reinterpret_cast<const BYTE*>(text));
        const S32 x = k == 0 ? 68 : k == 4 ? 454 - w : kGridX[k] - w / 2;
        Put(b, 128, Font14(), x, y, text);
    }
}

// "%1d " and the unit, right-aligned to end at x 68.
void ValueLabel(BITMAP* b, S32 value, const char* unit, S32 y)
{
    char ascii[16];
    snprintf(ascii, sizeof ascii, "%1d ", (int)value);
    char text[64];
    ToMode(text, sizeof text, ascii);
    if (unit != nullptr) {
        if (Wide())
            U_WSTRING_vw_strncat(text, unit, sizeof text - 2, FALSE);
        else
            strncat(text, unit, sizeof text - 1 - strlen(text));
    }
    Put(b, 128, Font14(), 68 - (S32)Width(text), y, text);
}

// The unit's name in the text mode, for the value labels.
void UnitText(char* out, U32 size, UNIT_TYPE unit, U32 lang, bool bShort)
{
    const char* name = H_DATABASE_pcUnitsString(unit, lang);
    memset(out, 0, size);
    if (name == nullptr)
        return;
    if (!bShort) {
        U_WSTRING_vw_strncpy(out, name, size - 2, FALSE);
        return;
    }
    // The English name cut to four bytes, or one character in wide text.
    char cut[8] = {};
    strncpy(cut, name, Wide() ? 1 : 4);
    ToMode(out, size, cut);
}

// Joins consecutive samples 4 px apart from x 68 in entry 128; ay holds T_NAV_INFO_GRAPH_SAMPLES y
// values.
void Curve(BITMAP* b, const S32* ay)
{
    for (U32 i = 1; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
        Line(b, 128, 68 + 4 * (S32)(i - 1), ay[i - 1], 68 + 4 * (S32)i, ay[i]);
}

// The nGraphDate date centred in a 460 px band at y 156, with the previous-day arrow 5 px left of
// it and the next-day arrow from 235 + w / 2, when pfnDayArrowIcon supplies them.
void DateHeading(BITMAP* b)
{
    char sDate[64] = {};
    T_INFO_vFormatTime((time_t)s_Info.nGraphDate, FALSE, FALSE, nullptr, sDate, nullptr);
    const S32 w = (S32)Width(sDate);
    Put(b, 241, Font17(), (460 - w) / 2, 156, sDate);
    if (s_svc.pfnDayArrowIcon == nullptr)
        return;
    if (const ICON* prev = s_svc.pfnDayArrowIcon(FALSE)) {
        const POINT at = {(PIXEL)((460 - w) / 2 - prev->nWidth - 5), 152};
        G_ICON_vPut(b, prev, &at);
    }
    if (const ICON* next = s_svc.pfnDayArrowIcon(TRUE)) {
        const POINT at = {(PIXEL)(235 + w / 2), 152};
        G_ICON_vPut(b, next, &at);
    }
}

// Heights arrive in metres, are converted to the depth unit (metres when none) and clamped to
// ±100, then mapped 120 px over nMin..nMax from y 26: with the scale of -4..8, 3.4 gives 26 +
// lrint(7.4 * 120 / 12) = 100.
void TideGraph(BITMAP* b, const float* pafHeight, S32 xMarker)
{
    UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
    if (unit == U_NONE)
        unit = U_METRES;
    float h[T_NAV_INFO_GRAPH_SAMPLES];
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
        h[i] = InRange(dGenericConvert(pafHeight[i], U_METRES, unit), -100.0, 100.0);
    const GraphScale s = TideScale(h, T_NAV_INFO_GRAPH_SAMPLES);
    char unitText[16];
    UnitText(unitText, sizeof unitText, unit, 0, true);
    ValueLabel(b, s.nMin, unitText, 26);
    ValueLabel(b, s.nMax, unitText, 130);
    Grid(b, 26, 146);
    Line(b, 131, 68, s.yZero, 452, s.yZero);
    TimeLabels(b, 2);
    S32 ay[T_NAV_INFO_GRAPH_SAMPLES];
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
        ay[i] = 26 + (S32)lrint((h[i] - s.nMin) * 120.0 / (s.nMax - s.nMin));
    Curve(b, ay);
    // The time marker in entry 241, one pixel inside the frame at both ends.
    Line(b, 241, xMarker, 27, xMarker, 145);
}

// Two panels: speed over y 82..142 from 0 to nMax and direction over y 1..61 from 0 to 359. A
// sample with speed or direction out of range is drawn as speed 0 and direction 0, which the
// direction curve then treats as slack.
void CurrentGraph(BITMAP* b, const float* pafSpeed, const float* pafDirection, S32 xMarker)
{
    UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_SPEED), heading = H_DATABASE_CurrentUnits(D_HEADING);
    if (unit == U_NONE)
        unit = U_KNOTS;
    if (heading == U_NONE)
        heading = U_DEG_TRUE;
    float s[T_NAV_INFO_GRAPH_SAMPLES], d[T_NAV_INFO_GRAPH_SAMPLES];
    float fMax = 0.0f;
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++) {
        const double v = dGenericConvert(pafSpeed[i], U_KNOTS, unit);
        const double a = pafDirection[i];
        const bool ok = v >= 0.0 && v <= 100.0 && a >= 0.0 && a <= 360.0;
        s[i] = ok ? (float)v : 0.0f;
        d[i] = ok ? (float)a : 0.0f;
        if (s[i] > fMax)
            fMax = s[i];
    }
    // nMax is at least 5, so the speed mapping never divides by zero: a top speed of 2.0 gives
    // nMax 7 and y = 82 + lrint(2.0 * 60 / 7) = 99.
    const S32 nMax = (S32)lrint(fMax + 5.0f);
    char unitText[32];
    UnitText(unitText, sizeof unitText, unit, s_Info.nLang, false);
    ValueLabel(b, 0, unitText, 82);
    ValueLabel(b, nMax, unitText, 126);
    Grid(b, 82, 142);
    TimeLabels(b, 64);
    S32 ay[T_NAV_INFO_GRAPH_SAMPLES];
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
        ay[i] = 82 + (S32)lrint(s[i] * 60.0 / nMax);
    Curve(b, ay);

    UnitText(unitText, sizeof unitText, heading, s_Info.nLang, false);
    ValueLabel(b, 0, unitText, 1);
    ValueLabel(b, 359, unitText, 45);
    Grid(b, 1, 61);
    float variation = 0.0f;
    if (heading != U_DEG_MAGNETIC || !H_DATABASE_bFetchValidFloat(FCID_IMGV, &variation))
        variation = 0.0f;
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++) {
        // Slack water has no direction: keep the curve where it was.
        if (i > 0 && s[i] < 0.2f && d[i] == 0.0f) {
            ay[i] = ay[i - 1];
            continue;
        }
        double a = d[i];
        if (heading == U_DEG_MAGNETIC)
            a = fmod(a + 360.0 - variation, 360.0);
        // 6 degrees per pixel: 180 gives y 1 + 30 = 31.
        ay[i] = 1 + (S32)lrint(a / 6.0);
    }
    Curve(b, ay);
    // The marker is drawn in both panels.
    Line(b, 241, xMarker, 83, xMarker, 141);
    Line(b, 241, xMarker, 2, xMarker, 60);
}

} // namespace

namespace {

// The graph drawn anew from a table of the caller's own, inside the chart
// reads of the tables it was opened on.
BOOLEAN DrawGraph(BPTABLE* table)
{
    InfoLock lock;
    BITMAP* b = s_Info.pGraphBitmap;
    if (b == nullptr)
        return FALSE;
    // The offset comes from the table given, on which T_NAV_INFO_bDrawGraph has put back the
    // offset saved when the graph opened.
    const S32 offset = s_svc.pfnGetLocalTimeOffset != nullptr ? s_svc.pfnGetLocalTimeOffset(table) : 0;
    float intensity[T_NAV_INFO_GRAPH_SAMPLES] = {}, direction[T_NAV_INFO_GRAPH_SAMPLES] = {};
    const bool got = s_Info.bGraphIsTideStation
                         ? s_svc.pfnGetTides != nullptr &&
                               s_svc.pfnGetTides(table, s_Info.nSiteCode, s_Info.nGraphDate, intensity)
                         : s_svc.pfnGetCurrents != nullptr &&
                               s_svc.pfnGetCurrents(table, s_Info.nSiteCode, s_Info.nGraphDate, intensity, direction);
    if (!got)
        return FALSE;
    // The bitmap is cleared to entry 237 only once the data has arrived, so a failed fetch leaves
    // the earlier picture as it was.
    POINT corner = {0, 0};
    G_BOX_vDrawFilled(b, Colour(237), &corner, (U32)b->pixels_wide, (U32)b->pixels_high);
    DateHeading(b);
    const S32 xMarker = GraphMarkerX(s_Info.nGraphDate, offset);
    if (s_Info.bGraphIsTideStation)
        TideGraph(b, intensity, xMarker);
    else
        CurrentGraph(b, intensity, direction, xMarker);
    return TRUE;
}

} // namespace

BOOLEAN T_NAV_INFO_bDrawGraph(void)
{
    // The station's table is of the chart tables the graph was opened on: a
    // reload since has freed it, and one under way is not waited for.
    const T_CHART_READS_SCOPE reads;
    InfoLock lock;
    if (!reads.In() || T_CHART_u32ChartTablesEra() != s_Info.u32TablesEra)
        return FALSE;
    T_CHART_PORT_QUERY query(s_Info.pBluePagesTable); // the predictions' working area is the graph's
    if (query.Table() == nullptr)
        return FALSE;
    // The offset saved at opening is put back on the working table before the predictions are
    // asked for.
    if (s_svc.pfnSetLocalTimeOffset != nullptr)
        s_svc.pfnSetLocalTimeOffset(query.Table(), s_Info.s32GraphOffset);
    return DrawGraph(query.Table());
}

// Redraws the graph's current day with the retrieving note shown meanwhile; a failed redraw
// removes the graph.
void T_NAV_INFO_vRedrawGraph(void)
{
    InfoLock lock;
    if (!s_Info.bActive || !s_Info.bGraphPresent)
        return;
    s_Info.bRetrievingData = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
    s_Info.bRetrievingData = FALSE;
}

// ---- The AIS vessel ----

namespace {

// One work area for a row's texts: the caption, the value from byte 160, the
// date and time of the last row from 288 and 328. Every part is filled
// bounded, so no card or AIS text runs into the next.
struct VesselWork {
    char area[368];
    char* Caption() { return area; }
    char* Value() { return area + 160; }
    char* Date() { return area + 288; }
    char* Time() { return area + 328; }
};
// Sizes of the caption and value parts; the date and time parts take 40 bytes each.
constexpr U32 kCaptionBytes = 160, kValueBytes = 128;

// A language text in the list's language between an ASCII prefix and suffix.
const char* VesselCaption(VesselWork& w, const char* prefix, const ARRAY_OF_STRING_PTRS* p, const char* suffix)
{
    char* out = w.Caption();
    ToMode(out, kCaptionBytes, prefix);
    // The language text stops 4 bytes short of the caption part, leaving room for the suffix and a
    // terminator.
    if (Wide())
        U_WSTRING_vw_strncat(out, Text(p, s_Info.nLang), kCaptionBytes - 4, FALSE);
    else
        strncat(out, Text(p, s_Info.nLang), kCaptionBytes - 4 - strlen(out));
    if (Wide())
        U_WSTRING_vAscii2UnicodeCat(out, suffix, kCaptionBytes - 2 - Bytes(out));
    else
        strncat(out, suffix, kCaptionBytes - 2 - strlen(out));
    return out;
}

// Converts an ASCII value into the value part, replacing the previous value.
const char* VesselValue(VesselWork& w, const char* ascii)
{
    ToMode(w.Value(), kValueBytes, ascii);
    return w.Value();
}

// A language text in the list's language as the value.
const char* VesselText(VesselWork& w, const ARRAY_OF_STRING_PTRS* p)
{
    memset(w.Value(), 0, kValueBytes);
    U_WSTRING_vw_strncpy(w.Value(), Text(p, s_Info.nLang), kValueBytes - 2, FALSE);
    return w.Value();
}

// A fixed-size AIS text field, which need not be terminated.
const char* VesselField(VesselWork& w, const UCHAR* field, size_t size)
{
    // At most 31 bytes of the field, terminated whatever the field's size.
    char ascii[32] = {};
    memcpy(ascii, field, size < sizeof ascii - 1 ? size : sizeof ascii - 1);
    return VesselValue(w, ascii);
}

// printf formatting into 64 ASCII bytes, then into the value part; longer output is cut by
// snprintf.
template <class... A> const char* VesselFormat(VesselWork& w, const char* fmt, A... args)
{
    char ascii[64];
    snprintf(ascii, sizeof ascii, fmt, args...);
    return VesselValue(w, ascii);
}

// Language text of a navigation status; a status not listed gives null, shown as "---".
const ARRAY_OF_STRING_PTRS* NavStatusText(enNavStatus e)
{
    switch (e) {
    case UNDER_WAY_USING_ENGINE: return &Under_Way_Using_Engine;
    case AT_ANCHOR: return &At_Anchor;
    case NOT_UNDER_COMMAND: return &Not_Under_Command;
    case RESTRICTED_MAN: return &Restricted_Man;
    case CONSTRAINED_BY_DRAUGHT: return &Constrained_By_Draught;
    case MOORED: return &Moored;
    case AGROUND: return &Aground;
    case ENGAGED_IN_FISHING: return &Engaged_In_Fishing;
    default: return nullptr;
    }
}

// Adds the vessel's rows in a fixed order, each value "---" when its validity flag is clear; the
// first refused row ends with false. Every caption and value is built in the one VesselWork and
// copied by the list before the next row reuses it, so bMalloced is FALSE throughout.
bool VesselRows(const ais_DeviceInfo* pDev)
{
    const aisTargetINFO& a = pDev->aisInfo;
    auto flag = [&](enValFlagIndex i) { return a.validityFlag[i] != 0; };
    VesselWork w = {};
    const char* none = "---";
    auto row = [&](const ARRAY_OF_STRING_PTRS* caption, const char* value) {
        return T_NAV_INFO_bAddChartInfoLine(VesselCaption(w, "", caption, ": "), value, FALSE, 0) != FALSE;
    };
    auto alone = [&](const ARRAY_OF_STRING_PTRS* text, const char* suffix) {
        return T_NAV_INFO_bAddLine(VesselCaption(w, "", text, suffix), FALSE, 0) != FALSE;
    };

    if (!alone(&Target_Info, ": "))
        return false;
    if (!row(&Name, flag(NAME_FLAG_INDEX) && a.Name[0] != 0 ? VesselField(w, a.Name, sizeof a.Name)
                                                            : VesselValue(w, none)))
        return false;
    // type points at the value part; the ship-type text written below lands at the same address,
    // so the row shows it when the flag is set.
    const char* type = VesselValue(w, none);
    if (flag(SHIPTYPE_FLAG_INDEX)) {
        char text[512] = {};
        T_NMEA_vGetShipTypeStr(a.ShipType, s_Info.nLang, text);
        memset(w.Value(), 0, kValueBytes);
        U_WSTRING_vw_strncpy(w.Value(), text, kValueBytes - 2, FALSE);
    }
    if (!row(&Ship_Type, type))
        return false;
    // Dimensions: one heading row, then, when known, four indented rows for bow, stern, port and
    // starboard.
    if (!flag(SHIPDIM_FLAG_INDEX)) {
        if (!alone(&Ship_Dimension, ": ---"))
            return false;
    } else {
        if (!alone(&Ship_Dimension, ": "))
            return false;
        const struct {
            const ARRAY_OF_STRING_PTRS* text;
            UINT value;
        } dims[] = {{&Bow, a.ShipDimension.DimBow_A},
                    {&Stern, a.ShipDimension.DimStern_B},
                    {&Dimension_Port, a.ShipDimension.DimPort_C},
                    {&Starboard, a.ShipDimension.DimStarboard_D}};
        for (const auto& d : dims)
            if (!T_NAV_INFO_bAddChartInfoLine(VesselCaption(w, " ", d.text, ""), VesselFormat(w, "%d", (int)d.value),
                                              FALSE, 0))
                return false;
    }
    if (!row(&Speed, flag(SOG_FLAG_INDEX) ? VesselFormat(w, "%f", a.Sog) : VesselValue(w, none)) ||
        !row(&Course, flag(COG_FLAG_INDEX) ? VesselFormat(w, "%f", a.Cog) : VesselValue(w, none)) ||
        !alone(&Position, ": "))
        return false;
    char lat[64] = {}, lon[64] = {};
    U_NAV_vFormatPosition(D_POSITION_LAT, a.Latitude, lat, s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, a.Longitude, lon, s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    if (!T_NAV_INFO_bAddChartInfoLine(VesselCaption(w, " ", &Latitude, ": "), lat, FALSE, 0) ||
        !T_NAV_INFO_bAddChartInfoLine(VesselCaption(w, " ", &Longitude, ": "), lon, FALSE, 0) ||
        !row(&MMSI, VesselFormat(w, "%ld", (long)a.MMSI)))
        return false;
    const char* accuracy = !flag(POSACC_FLAG_INDEX)                 ? VesselValue(w, none)
                           : a.PosAccuracy == GREATER_TEN_METERS ? VesselText(w, &Greater_Ten_Meters)
                                                                   : VesselText(w, &Lower_Ten_Meters);
    if (!row(&Position_Accuracy, accuracy))
        return false;
    const char* rot = flag(ROT_FLAG_INDEX)
                          ? VesselFormat(w, "%6.2f\xBA%s", a.Rot.Value, a.Rot.Right ? " Right" : " Left")
                          : VesselValue(w, none);
    if (!row(&Rotation, rot) ||
        !row(&Heading_True, flag(TRUEHEAD_FLAG_INDEX) ? VesselFormat(w, "%d", (int)a.TrueHeading) : VesselValue(w, none)))
        return false;
    const ARRAY_OF_STRING_PTRS* status = flag(NAVSTATUS_FLAG_INDEX) ? NavStatusText(a.NavStatus) : nullptr;
    if (!row(&Navigation_Status, status != nullptr ? VesselText(w, status) : VesselValue(w, none)) ||
        !row(&TCPA, VesselFormat(w, "%f", a.TCPA)) ||
        !row(&IMO, flag(IMO_FLAG_INDEX) ? VesselFormat(w, "%ld", (long)a.IMO) : VesselValue(w, none)))
        return false;
    // Registration is derived from the MMSI; null shows "---".
    const char* reg = GetRegInfoFromMMSI((long)a.MMSI);
    if (!row(&Registration, VesselValue(w, reg != nullptr ? reg : none)) ||
        !row(&Call_Sign, flag(CALLSIGN_FLAG_INDEX) ? VesselField(w, a.CallSign, sizeof a.CallSign) : VesselValue(w, none)) ||
        !row(&Destination,
             flag(DEST_FLAG_INDEX) ? VesselField(w, a.Destination, sizeof a.Destination) : VesselValue(w, none)) ||
        !row(&Draught, flag(DRAUGHT_FLAG_INDEX) ? VesselFormat(w, "%f", a.Draught) : VesselValue(w, none)) ||
        !row(&Last_Message, flag(LASTMSG_FLAG_INDEX) ? VesselFormat(w, "%d", (int)a.LastMsg) : VesselValue(w, none)))
        return false;
    // Seconds 60 to 63 say the time stamp is not available; the decoder
    // keeps none of them and clears the flag instead.
    const char* stamp = VesselValue(w, none);
    if (flag(UTCSEC_FLAG_INDEX) && a.TimeStamp_UTCsec < 60) {
        // The receive time is rounded down to its minute and the stamp's second added: 3725 with
        // second 10 gives 3725 - 5 + 10 = 3730.
        const time_t t = (time_t)pDev->ReceiveLastTime - (time_t)(pDev->ReceiveLastTime % 60) + a.TimeStamp_UTCsec;
        char sTime[64] = {}, sDate[64] = {};
        T_INFO_vFormatTime(t, TRUE, TRUE, sTime, sDate, nullptr);
        // Only 38 bytes of the formatted time go into the 40-byte time part, so the last two stay
        // zero.
        memset(w.Time(), 0, 40);
        memcpy(w.Time(), sTime, 38);
        stamp = w.Time();
    }
    return row(&Time_Stamp, stamp);
}

// The AIS target within 10 NM of the position, if any, listed; RES_AIS_DATA
// is taken before RES_NAV_INFO.
void AddVesselNear(const POSITION* ppos)
{
    POINT pt = {0, 0};
    nv_DegrToMeter(ppos, &pt);
    L_MUTEX_Scope<RES_AIS_DATA> ais;
    ais_DeviceInfo* target = nullptr;
    if (T_NAV_bFindNearbyAisTarget(&pt, 10.0f, &target) && target != nullptr)
        T_NAV_INFO_vFillVessel(target);
}

} // namespace

// Switches the title to the target information and appends the vessel rows after those already
// listed; a null target or a closed list adds nothing.
void T_NAV_INFO_vFillVessel(ais_DeviceInfo* pAisInfo)
{
    InfoLock lock;
    if (pAisInfo == nullptr || !s_Info.bActive)
        return;
    s_Info.psTitle = &Target_Info;
    log_me("information screen: Target Information, MMSI %lu", (unsigned long)pAisInfo->aisInfo.MMSI);
    VesselRows(pAisInfo);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// ---- The pilot book ----

namespace tnavinfo {

// "rudirara/charts/pb" and the card's file name, with '\' turned into '/'.
// A name that climbs out of the folder ("..") or starts at the root, holds
// control bytes, or does not fit gives no path.
bool PilotBookPath(const char* pcName, char* pcPath, U32 u32Size)
{
    static const char kPrefix[] = "rudirara/charts/pb";
    if (pcName == nullptr || pcPath == nullptr || u32Size == 0)
        return false;
    pcPath[0] = 0;
    const size_t n = strlen(pcName);
    // 18 bytes of prefix, the name and a terminator must fit: with u32Size 127 the name may have
    // up to 108 bytes.
    if (n == 0 || sizeof kPrefix - 1 + n + 1 > u32Size || pcName[0] == '/' || pcName[0] == '\\')
        return false;
    char name[256];
    if (n >= sizeof name)
        return false;
    // The loop copies the terminator too (i == n), while the control-byte test covers only the
    // characters before it.
    for (size_t i = 0; i <= n; i++) {
        name[i] = pcName[i] == '\\' ? '/' : pcName[i];
        if (i < n && (U8)name[i] < 0x20)
            return false;
    }
    // Each '/'-separated part is checked: a part that is exactly ".." refuses the name, while a
    // part such as "..x" passes.
    for (const char* part = name; *part != 0;) {
        const char* end = strchr(part, '/');
        const size_t len = end != nullptr ? (size_t)(end - part) : strlen(part);
        if (len == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (end == nullptr)
            break;
        part = end + 1;
    }
    snprintf(pcPath, u32Size, "%s%s", kPrefix, name);
    return true;
}

} // namespace tnavinfo

namespace {

// The NV2 chart at the point: its map context and the chart tables'
// port-services table (queried on a table of the caller's own).
bool ChartAt(const POINT* ppt, MAPCONTEXT2* pMap, BPTABLE** ppTable)
{
    RESOURCECONTEXT2* res = nullptr;
    memset(pMap, 0, sizeof *pMap);
    if (!T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, ppt, pMap, &res))
        return false;
    const S32 id = pMap->sMapHeader.iChartDeviceId;
    // The device id indexes the chart state's tables, so one outside 0..T_CHART_MAX_CHARTS - 1
    // gives no chart.
    if (id < 0 || id >= T_CHART_MAX_CHARTS)
        return false;
    *ppTable = T_CHART_pState()->pBluePagesTable2[id];
    return *ppTable != nullptr;
}

// The chart's port closest to the point, with its position; pTable is the
// caller's own.
bool ClosestPort(BPTABLE* pTable, const POINT* ppt, S32* pCode, POINT* pptPort)
{
    if (pTable == nullptr || s_svc.pfnSetSiteFilters == nullptr || s_svc.pfnGetClosestPortCodes == nullptr ||
        s_svc.pfnGetPortCoord == nullptr)
        return false;
    BP_CODE_LIST codes = {};
    S32 coord[2] = {0, 0};
    // Filters to ports only and asks for exactly one code.
    if (s_svc.pfnSetSiteFilters(pTable, PORT, ALL_SITES) != BP_STATUS_OK ||
        s_svc.pfnGetClosestPortCodes(pTable, ppt->x, ppt->y, &codes, 1) != BP_STATUS_OK || codes.u32Count != 1 ||
        s_svc.pfnGetPortCoord(pTable, codes.as32Codes[0], coord) != BP_STATUS_OK)
        return false;
    *pCode = codes.as32Codes[0];
    *pptPort = POINT{coord[0], coord[1]};
    return true;
}

} // namespace

namespace tnavinfo {

// A port exactly at the cursor always counts; another only strictly within
// the search radius.
bool PortWithin(const POINT* pptCursor, const POINT* pptPort, double dRadiusNM)
{
    if (pptCursor->x == pptPort->x && pptCursor->y == pptPort->y)
        return true;
    POSITION a = {0.0, 0.0}, b = {0.0, 0.0};
    double bearing = 0.0, distance = 0.0;
    // Any failed conversion counts as outside.
    if (!NV_bSucceeded(nv_MeterToDegr(pptCursor, &a)) || !NV_bSucceeded(nv_MeterToDegr(pptPort, &b)) ||
        !NV_bSucceeded(nv_RouteAngle(pptCursor, pptPort, &bearing)) ||
        !NV_bSucceeded(nv_CalcDistance(&a, &b, bearing, &distance)))
        return false;
    return distance < dRadiusNM;
}

} // namespace tnavinfo

// Finds the NV2 chart at the cursor and its nearest port, reporting it only within the radius
// derived from the view's range; either output pointer may be null.
BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptCursor, POINT* pptPort, int* pnPortCode)
{
    if (pptCursor == nullptr)
        return FALSE;
    MAPCONTEXT2 map;
    BPTABLE* table = nullptr;
    if (!ChartAt(pptCursor, &map, &table))
        return FALSE;
    T_CHART_PORT_QUERY query(table);
    S32 code = 0;
    POINT port = {0, 0};
    if (!ClosestPort(query.Table(), pptCursor, &code, &port) ||
        !PortWithin(pptCursor, &port, map.sMapView.fRange * 0.0390625))
        return FALSE;
    if (pptPort != nullptr)
        *pptPort = port;
    if (pnPortCode != nullptr)
        *pnPortCode = code;
    return TRUE;
}

// True when the port at pptPort has a pilot-book name; fills the file name, the marina name (empty
// when unknown) and the chart device id, each only when its buffer or pointer is given.
BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT* pptPort, char* pcFile, int nFileLen, char* pcMarina,
                                          int nMarinaLen, int* pnChartId)
{
    POINT port = {0, 0};
    int code = 0;
    MAPCONTEXT2 map;
    BPTABLE* table = nullptr;
    if (pptPort == nullptr || !T_NAV_INFO_bGetPortAtCursor(pptPort, &port, &code) || !ChartAt(pptPort, &map, &table) ||
        s_svc.pfnGetPilotBookName == nullptr)
        return FALSE;
    T_CHART_PORT_QUERY query(table);
    table = query.Table();
    char name[256] = {};
    if (table == nullptr || s_svc.pfnGetPilotBookName(table, code, name, sizeof name) != BP_STATUS_OK || name[0] == 0)
        return FALSE;
    // snprintf keeps the copy terminated and cut to nFileLen - 1 bytes.
    if (pcFile != nullptr && nFileLen > 0)
        snprintf(pcFile, (size_t)nFileLen, "%s", name);
    if (pcMarina != nullptr && nMarinaLen > 0) {
        pcMarina[0] = 0;
        if (s_svc.pfnGetPortName == nullptr ||
            s_svc.pfnGetPortName(table, code, pcMarina, (S32)nMarinaLen) != BP_STATUS_OK)
            pcMarina[0] = 0;
    }
    if (pnChartId != nullptr)
        *pnChartId = map.sMapHeader.iChartDeviceId;
    return TRUE;
}

// Opens the pilot book of the port at the point through pfnMakeURL and pfnLoadURL; with FCID_IPPB
// set it also switches to the chart-and-pilot-book view and drops this screen's keys and layer.
// The retrieving note is cleared in every case.
void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* /*ppos*/)
{
    // A name of the whole 126 bytes still fits, so a cut is seen as too long.
    char file[128] = {}, path[127] = {}, marina[127] = {};
    int chart = -1;
    // Armed before the chart reads, so a card pulled during them refuses the entry.
    U_CHART_CACHE_vArmRecoveryPoint();
    bool entry = false;
    S32 device = 2;
    {
        // The port and its card from one set of chart tables: none while they reload.
        const T_CHART_READS_SCOPE reads;
        entry = reads.In() && pptMM != nullptr &&
                T_NAV_INFO_bPortHasPilotBookEntry(pptMM, file, sizeof file, marina, 126, &chart) &&
                !U_CHART_CACHE_bRecoveryPointReached();
        if (entry)
            device = U_CHART_CACHE_s32GetChartDevice(chart) == 0 ? 2 : 3; // first or second card
    }
    if (entry && strlen(file) <= 126 && PilotBookPath(file, path, sizeof path) && s_svc.pfnMakeURL != nullptr &&
        s_svc.pfnLoadURL != nullptr) {
        char* url = s_svc.pfnMakeURL("file", nullptr, device, path);
        if (url != nullptr) {
            s_svc.pfnLoadURL(0, url, device, marina, 0);
            U32 ippb = 0;
            // The view switch is skipped when that view is already current.
            if (H_DATABASE_bFetchValidU32(FCID_IPPB, &ippb) && ippb != 0 &&
                U_VIEW_eCurrentView() != CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY) {
                T_NAV_SETTINGS_pState()->bOpenPilotBook = TRUE;
                H_DATABASE_bUpdateValueU32(FCID_SVCH, TRUE, P_NORMAL);
                H_DATABASE_bUpdateValueS32(FCID_CVAS, 3, P_NORMAL);
                H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, P_NORMAL);
                // s_bKeysRegistered is cleared together with the unregistering, so a later reset
                // does not unregister again.
                InfoLock lock;
                U_KEYBOARD_bUnregisterKeys(M_NAV, 0xFFFE);
                U_VIEW_bUnRegisterLayer(NAV_INFO_LAYER);
                s_bKeysRegistered = FALSE;
            }
            H_MEMORY_vFree(url);
        }
    } else if (entry) {
        log_me("information screen: pilot-book name refused");
    }
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// ---- Port photos ----

namespace tnavinfo {

// The photo folder read from the card: '\' turned into '/'; one that climbs
// out (".."), starts at the root or holds control bytes is refused.
bool PhotoFolder(char* pcFolder)
{
    // Converted in place; a refused folder may already be partly converted.
    for (char* c = pcFolder; *c != 0; c++) {
        if (*c == '\\')
            *c = '/';
        if ((U8)*c < 0x20)
            return false;
    }
    if (pcFolder[0] == '/')
        return false;
    for (const char* part = pcFolder; *part != 0;) {
        const char* end = strchr(part, '/');
        const size_t len = end != nullptr ? (size_t)(end - part) : strlen(part);
        if (len == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (end == nullptr)
            break;
        part = end + 1;
    }
    return true;
}

// The first file of the folder, on card 0 and then card 1 when present,
// whose name begins with the prefix (in any case), decoded into the photo
// area. The photo counts as present only once it was decoded.
bool LoadPhoto(const char* pcPrefix, const char* pcFolder)
{
    const size_t prefix = strlen(pcPrefix);
    // The folder, a '/' and a terminator must fit the 160-byte sub buffer.
    if (prefix == 0 || strlen(pcFolder) + 2 > 160)
        return false;
    for (int card = 0; card < 2; card++) {
        U32 present = 0;
        if (!H_DATABASE_bFetchValidU32(card == 0 ? FCID_CSD0 : FCID_CSD1, &present) || present == 0)
            continue;
        char* device = U_FILE_psCreateDeviceName("mmc", card);
        // The folder with its trailing '/', so the entry names follow it.
        char sub[160] = {};
        const size_t n = strlen(pcFolder);
        memcpy(sub, pcFolder, n);
        if (n > 0 && sub[n - 1] != '/')
            sub[n] = '/';
        char* folder = device != nullptr ? U_FILE_psComposeFileName(device, sub) : nullptr;
        if (device != nullptr)
            H_MEMORY_vFree(device);
        if (folder == nullptr)
            continue;
        TARROW_DIR* dir = FS_OpenDir(folder);
        // Reads every entry of the folder; once a photo is decoded, later matches are skipped by
        // the bPhotoPresent test.
        while (TARROW_DIRENT* ent = dir != nullptr ? FS_ReadDir(dir) : nullptr) {
            char name[512] = {};
            FS_DirEnt2Name(ent, name);
            // Names over 126 bytes and names not starting with the prefix, ignoring case, are
            // skipped: prefix "123" accepts "123_a.jpg" and "123B.JPG", and also "1234.jpg".
            if (strlen(name) > 126 || strncasecmp(name, pcPrefix, prefix) != 0)
                continue;
            // InfoLock is held from here to the end of the iteration, decoding included, so
            // RES_IIT is always taken inside RES_NAV_INFO.
            InfoLock lock;
            if (s_Info.bPhotoPresent || !s_Info.bPhotoActive || !s_Info.bActive)
                continue;
            // The shared page is rebuilt for the photo's size; a photo area too large for it gives
            // null and the entry is skipped.
            s_Info.pPhotoBitmap = SharedBitmap((U32)s_Photo.w, (U32)s_Photo.h);
            char* full = U_FILE_psComposeFileName(folder, name);
            if (full == nullptr || s_Info.pPhotoBitmap == nullptr)
                continue;
            bool decoded = false;
            {
                L_MUTEX_Scope<RES_IIT> iit;
                S32 w = 0, h = 0;
                // The image is scaled from its full size into the whole photo area.
                if (s_svc.pfnGetImageInfo != nullptr && s_svc.pfnReadImage != nullptr &&
                    s_svc.pfnGetImageInfo(full, &w, &h) && w > 0 && h > 0) {
                    const T_CHART_PHOTO_RECT source = {0, 0, w, h};
                    const T_CHART_PHOTO_RECT dest = {0, 0, s_Photo.w, s_Photo.h};
                    decoded = s_svc.pfnReadImage(full, s_Info.pPhotoBitmap, &source, &dest) != FALSE;
                }
            }
            if (decoded) {
                Release(s_Info.pPhotoName);
                s_Info.pPhotoName = full;
                s_Info.bPhotoPresent = TRUE;
                log_me("information screen: photo %s", full);
            } else {
                log_me("information screen: photo %s not decoded", full);
                H_MEMORY_vFree(full);
            }
        }
        if (dir != nullptr)
            FS_CloseDir(dir);
        H_MEMORY_vFree(folder);
    }
    // The flag is read under the lock, so the result also counts a photo decoded by an earlier
    // call.
    InfoLock lock;
    return s_Info.bPhotoPresent != FALSE;
}

// The file-name prefix from the photo's file number: an integer in decimal.
// Cards store the number as a string of digits; anything else gives none.
bool PhotoPrefix(const ATTRIBUTEINFO2& attr, char* pcPrefix, U32 u32Size)
{
    pcPrefix[0] = 0;
    long value = 0;
    if (attr.ucAttributeType == CH2_ATTR_STRING) {
        SINT n = attr.uAttributeValue.sString.iNoOfCharsInString;
        // One to ten digit characters, any other character refusing the prefix: "00123" gives 123
        // and the prefix "123", so leading zeros are dropped.
        if (n <= 0 || n > 10)
            return false;
        for (SINT i = 0; i < n; i++) {
            const char c = (char)attr.uAttributeValue.sString.cString[i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
    } else if (attr.ucAttributeType == CH2_ATTR_UNSIGNED || attr.ucAttributeType == CH2_ATTR_WORD) {
        value = (long)attr.uAttributeValue.ulUnsignedInteger;
    } else {
        value = (long)attr.uAttributeValue.slSignedInteger;
    }
    snprintf(pcPrefix, u32Size, "%ld", value);
    return true;
}

} // namespace tnavinfo

// Finds the photo object at the point: for a port position, by the photo id of the port lying
// exactly there, in the NV2 chart's PP chart; otherwise by a search of the PP chart around the
// point within the view's radius. pMap, pFeature and *ppResource receive the object's contexts.
BOOLEAN T_NAV_INFO_bSearchForPhoto(POINT* pptPosition, MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature,
                                   RESOURCECONTEXT2** ppResource, BOOLEAN bIsPortPos)
{
    if (pptPosition == nullptr || pMap == nullptr || pFeature == nullptr || ppResource == nullptr)
        return FALSE;
    if (bIsPortPos) {
        MAPCONTEXT2 nv2;
        BPTABLE* table = nullptr;
        if (!ChartAt(pptPosition, &nv2, &table))
            return FALSE;
        // A PP chart id of -1 gives no photo.
        const S32 pp = U_CHART_CACHE_s32GetPPChartId(nv2.sMapHeader.iChartDeviceId);
        T_CHART_PORT_QUERY query(table);
        S32 code = 0;
        POINT port = {0, 0};
        U32 id = 0;
        MAPDIRECTORY2* directory = nullptr;
        // The nearest port must lie exactly at the point; a port merely nearby gives no photo.
        if (pp == -1 || !ClosestPort(query.Table(), pptPosition, &code, &port) || port.x != pptPosition->x ||
            port.y != pptPosition->y || s_svc.pfnGetPhotoObjectId == nullptr ||
            s_svc.pfnGetPhotoObjectId(query.Table(), code, &id) != BP_STATUS_OK ||
            !T_CHART_bGetMapDirectory(&directory, pp))
            return FALSE;
        return ch2_FindPointByID(pp, directory, id, pMap, pFeature) == CH2_STATUS_SUCCESS &&
               T_CHART_bGetResourceContext(ppResource, pp);
    }
    if (!T_CHART_bGetCurrentMapContext(CHART_FILETYPE_PP, pptPosition, pMap, ppResource))
        return FALSE;
    // The search context holds a batch of features: too big for a task stack.
    SEARCHCONTEXT2* search = static_cast<SEARCHCONTEXT2*>(H_MEMORY_pvMalloc(sizeof(SEARCHCONTEXT2)));
    memset(search, 0, sizeof *search);
    // The criteria take y before x, as in AddPsgEntries.
    search->sCriteria = SEARCHCRITERIA2{215, 0, 2, pptPosition->y, pptPosition->x,
                                        (FLOAT)(pMap->sMapView.fRange * 0.0390625)};
    const ERRORCODE e = ch2_FindPoint(pMap, 184, pFeature, search, TRUE, FALSE, FALSE);
    // The context is freed right after the search; the result stays in pFeature.
    H_MEMORY_vFree(search);
    return e == CH2_STATUS_SUCCESS ? TRUE : FALSE;
}

namespace {

// The photo's file-number prefix (attribute imgfil) and folder (flpath, a
// text or a resource text) of the object found.
bool PhotoTexts(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, RESOURCECONTEXT2* pResource, char* prefix,
                U32 u32PrefixSize, char* folder, U32 u32FolderSize)
{
    ATTRIBUTEINFO2 attr;
    memset(&attr, 0, sizeof attr);
    ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &attr, 213); // imgfil
    // The prefix is required: a hard error or an unusable file number gives no photo.
    if (e < 0x10000000u || !PhotoPrefix(attr, prefix, u32PrefixSize))
        return false;
    memset(&attr, 0, sizeof attr);
    e = ch2_GetSpecificAttribute(pMap, pFeature, &attr, 214); // flpath
    if (e < 0x10000000u)
        return false;
    // A text folder is copied and cut to the buffer; a resource folder is read from pResource.
    if (e == CH2_STATUS_SUCCESS && attr.ucAttributeType == CH2_ATTR_STRING) {
        SINT n = attr.uAttributeValue.sString.iNoOfCharsInString;
        n = n < 0 ? 0 : n > (SINT)u32FolderSize - 1 ? (SINT)u32FolderSize - 1 : n;
        memcpy(folder, attr.uAttributeValue.sString.cString, (size_t)n);
        folder[n] = 0;
    } else if (e == CH2_STATUS_SUCCESS && pResource != nullptr) {
        UINT16 len = (UINT16)(u32FolderSize - 1);
        // len goes in as the capacity and comes back as the length; the terminator is placed
        // inside the buffer either way.
        const bool read = ch2_GetResourceText(attr.uAttributeValue.ulResourceId, pResource, folder, &len) >= 0x10000000u;
        folder[len < u32FolderSize ? len : u32FolderSize - 1] = 0;
        return read;
    }
    // A missing folder attribute leaves the folder as the caller zeroed it.
    return true;
}

} // namespace

// Finds the photo object and its texts inside one chart-reads scope, then loads the picture file
// outside it; a refused folder is logged and loads nothing. The retrieving note is cleared in
// every case.
void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* /*ppos*/, BOOLEAN bIsPortPos)
{
    MAPCONTEXT2 map;
    FEATURECONTEXT2 feature;
    RESOURCECONTEXT2* resource = nullptr;
    memset(&map, 0, sizeof map);
    memset(&feature, 0, sizeof feature);
    U_CHART_CACHE_vArmRecoveryPoint();
    POINT at = pptMM != nullptr ? *pptMM : POINT{0, 0};
    char prefix[16] = {}, folder[128] = {};
    // The photo's object and its texts from one set of chart tables: none
    // while they reload. The picture itself is a file of its own.
    bool found = false;
    {
        const T_CHART_READS_SCOPE reads;
        found = reads.In() && pptMM != nullptr &&
                T_NAV_INFO_bSearchForPhoto(&at, &map, &feature, &resource, bIsPortPos) &&
                PhotoTexts(&map, &feature, resource, prefix, sizeof prefix, folder, sizeof folder);
    }
    // A card pulled during the reads cancels the load.
    if (found && !U_CHART_CACHE_bRecoveryPointReached()) {
        if (PhotoFolder(folder))
            LoadPhoto(prefix, folder);
        else
            log_me("information screen: photo folder refused");
    }
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}
