#include "navscreens/t_nav_info.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/pl_types.h"
#include "chartengine/xp_walk.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_box.h"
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
#include "navigation/t_nav_reg.h"
#include "navscreens/t_nav_edit.h"
#include "navscreens/t_nav_info_internal.h"
#include "platform/p_ids.h"
#include "ui/t_info_text.h"
#include "ui/u_dialog.h"

namespace tnavinfo {

Info s_Info;
VanteloInfo s_VanteloInfo;
PhotoArea s_Photo;
U32 s_u32MaxLineWidth = kRowWidth;
BOOLEAN s_bKeysRegistered = FALSE;

} // namespace tnavinfo

using namespace tnavinfo;

namespace {

using InfoLock = L_MUTEX_Scope<RES_NAV_INFO>;
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_INFO_SERVICES s_svc = {};

bool Wide(void) { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

const FONT_DEF* Font17(void) { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr; }

// Byte length of a text in the current text mode, terminator excluded.
U32 Bytes(const char* p)
{
    if (p == nullptr)
        return 0;
    if (!Wide())
        return (U32)strlen(p);
    U32 k = 0;
    while (p[k] != 0 || p[k + 1] != 0)
        k += 2;
    return k;
}

bool IsEmpty(const char* p) { return p == nullptr || (Wide() ? (p[0] == 0 && p[1] == 0) : p[0] == 0); }

U32 Width(const char* p) { return p != nullptr ? G_STRING_u32GetWidth(Font17(), reinterpret_cast<const BYTE*>(p)) : 0; }

// A row's own copy: a 90-byte block, at most 88 bytes copied and 86 kept.
char* CopyRow(const char* p)
{
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(kRowBlock));
    memset(block, 0, kRowBlock);
    const U32 n = Bytes(p);
    memcpy(block, p, n < 88 ? n : 88);
    block[86] = block[87] = 0;
    return block;
}

// A segment of n bytes with a terminator of the text mode.
char* CopySegment(const char* p, U32 n)
{
    const U32 term = Wide() ? 2 : 1;
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(n + term));
    memcpy(block, p, n);
    memset(block + n, 0, term);
    return block;
}

// Two blanks in the text mode; room for the wide form and its terminator.
char* TwoSpaces(void)
{
    char* block = static_cast<char*>(H_MEMORY_pvMalloc(6));
    memset(block, 0, 6);
    if (Wide())
        block[1] = block[3] = ' ';
    else
        block[0] = block[1] = ' ';
    return block;
}

void Release(char*& p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
    p = nullptr;
}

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
    const U32 unit = Wide() ? 2 : 1;
    const U32 total = Bytes(sLine);
    char scratch[1024];
    const U32 spaceWidth = Width(Wide() ? "\0 \0" : " ");
    U32 pos = 0;
    bool first = true;
    while (pos < total && s_Info.nCount < kRowsMax) {
        const S32 level = first ? nIndent : nIndent + 1;
        const U32 indentPx = 20u * (U32)(level > 0 ? level : 0);
        U32 running = 0, end = pos, scan = pos;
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
            if (running + indentPx >= s_u32MaxLineWidth)
                break;
        }
        U32 next = end < total ? end + unit : total;
        if (end == pos && scan == pos) {
            // Not even the first word fits: as many characters as fit, at least one.
            end = pos + unit;
            while (end < total && UnitAt(sLine, end) != ' ' &&
                   SpanWidth(sLine, pos, end + unit, scratch, sizeof scratch) + indentPx <= s_u32MaxLineWidth)
                end += unit;
            next = end < total && UnitAt(sLine, end) == ' ' ? end + unit : end;
        }
        const U32 i = s_Info.nCount;
        s_Info.sLine[i] = CopySegment(sLine + pos, end - pos);
        if (bCaption && s_Info.sLineLeft[i] == nullptr)
            s_Info.sLineLeft[i] = TwoSpaces();
        s_Info.bMallocedLine[i] = TRUE;
        s_Info.nIndent[i] = (U32)level;
        s_Info.nCount++;
        pos = next;
        first = false;
    }
}

bool AddRow(const char* sLineLeft, const char* sLine, S32 nIndent)
{
    if (!s_Info.bActive || s_Info.nCount >= kRowsMax)
        return false;
    const U32 i = s_Info.nCount;
    U32 wl = 0;
    if (sLineLeft != nullptr) {
        s_Info.sLineLeft[i] = CopyRow(sLineLeft);
        wl = Width(s_Info.sLineLeft[i]);
    }
    const U32 wr = Width(sLine);
    s_Info.bMallocedLine[i] = TRUE;
    s_Info.nIndent[i] = (U32)nIndent;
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

bool AddCaptioned(const ARRAY_OF_STRING_PTRS* pCaption, const char* sValue, S32 nIndent)
{
    char* caption = Caption(pCaption);
    char* value = CopySegment(sValue, Bytes(sValue));
    return T_NAV_INFO_bAddChartInfoLine(caption, value, TRUE, nIndent) != FALSE;
}

bool AddPositionLines(const POSITION* ppos, S32 nIndent)
{
    char lat[64] = {}, lon[64] = {};
    U_NAV_vFormatPosition(D_POSITION_LAT, ppos->lat, lat, s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, ppos->lon, lon, s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    return AddCaptioned(&Latitude, lat, nIndent) && AddCaptioned(&Longitude, lon, nIndent);
}

void AddWaypointLines(U32 nIndex, const POSITION* ppos)
{
    WAYPOINT w = {};
    {
        NavLock nav;
        T_NAV_vCopyWaypoint(nIndex, &w);
    }
    char name[sizeof w.sName + 2] = {};
    memcpy(name, w.sName, sizeof w.sName);
    if (!AddCaptioned(&Waypoint, name, 0) || !AddPositionLines(ppos, 0))
        return;
    char depth[64] = {};
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
    T_INFO_vFormatDepth(w.u16Depth * 0.01, unit, depth, FALSE);
    const char* units = H_DATABASE_pcUnitsString(unit, s_Info.nLang);
    if (units != nullptr) {
        if (Wide())
            U_WSTRING_vw_strncat(depth, units, sizeof depth - 2, FALSE);
        else
            strncat(depth, units, sizeof depth - 1 - strlen(depth));
    }
    if (!AddCaptioned(&Depth, depth, 1))
        return;
    char sTime[64] = {}, sDate[64] = {};
    T_INFO_vFormatTime((time_t)w.u32DateTime, TRUE, TRUE, sTime, sDate, nullptr);
    if (AddCaptioned(&Time, sTime, 1))
        AddCaptioned(&Date, sDate, 1);
}

// The lake chart's object texts at the point, each a row; false when a row
// could not be added (the fill then stops).
bool AddLakeTexts(const POINT* pptMM)
{
    U32 sel = 0;
    if (H_DATABASE_bFetchValidU32(FCID_SCSL, &sel) && sel != 0)
        return true;
    POINT pt = *pptMM;
    S32 dx = 0, dy = 0;
    if (H_DATABASE_bFetchValidS32(FCID_SCON, &dx) && H_DATABASE_bFetchValidS32(FCID_SCOT, &dy)) {
        pt.x += dx;
        pt.y += dy;
    }
    POSITION pos = {0.0, 0.0};
    nv_MeterToDegr(&pt, &pos);
    if (!U_CHART_GENERIC_bEnumChartInfoBegin(pos.lat, pos.lon))
        return true;
    bool ok = true;
    while (const char* text = U_CHART_GENERIC_pcEnumChartInfoNext()) {
        // Room for the wide form of 87 characters and its terminator.
        constexpr U32 kBlock = 2 * 88;
        char* block = static_cast<char*>(H_MEMORY_pvMalloc(kBlock));
        memset(block, 0, kBlock);
        strncpy(block, text, 87);
        if (Wide())
            U_WSTRING_vReplaceNarrowWithWide(block, kBlock);
        if (!T_NAV_INFO_bAddLine(block, TRUE, 0)) {
            ok = false;
            break;
        }
    }
    U_CHART_GENERIC_pcEnumChartInfoEnd();
    return ok;
}

} // namespace

// ---- Chart objects, sites, tide and current events, PSG entries ----

namespace tnavinfo {

XP_OBJSLIST_CONTEXT s_ObjectList;

} // namespace tnavinfo

namespace {

constexpr S32 kWorldHalfWidth = 20038300;
constexpr S32 kWorldWidth = 40076600;
constexpr S32 kWorldTop = 15433198;

bool ListOpen(void)
{
    InfoLock lock;
    return s_Info.bActive != FALSE;
}

bool ChartOffset(S32* pdx, S32* pdy)
{
    return H_DATABASE_bFetchValidS32(FCID_SCON, pdx) && H_DATABASE_bFetchValidS32(FCID_SCOT, pdy);
}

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

void AppendAscii(char* pDest, U32 u32Size, const char* p) { AppendAscii(pDest, u32Size, p, p != nullptr ? (U32)strlen(p) : 0); }

// Appends a text already in the text mode, cut the same way.
void AppendText(char* pDest, U32 u32Size, const char* p)
{
    if (p == nullptr)
        return;
    const U32 unit = Wide() ? 2 : 1;
    U32 at = Bytes(pDest);
    U32 n = Bytes(p);
    if (at + n + unit > u32Size)
        n = u32Size > at + unit ? (u32Size - at - unit) / unit * unit : 0;
    memcpy(pDest + at, p, n);
    memset(pDest + at + n, 0, unit);
}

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

SINT EngineDepthUnit(void)
{
    switch (H_DATABASE_CurrentUnits(D_DEPTH)) {
    case U_FEET: return PL_FEET;
    case U_FATHOMS: return PL_FATHOMS;
    default: return PL_METERS;
    }
}

constexpr UCHAR kSounding = 136, kAnnotation = 201, kCoverage = 82, kLand = 74, kLake = 70;

XP_WALK_ANSWER KeepPoint(void*, const FEATURECONTEXT2* f, FLOAT)
{
    if (!ListOpen())
        return XP_WALK_STOP;
    const UCHAR t = f->sFeatureRecordInfo.ucS57Type;
    return t == kSounding || t == kAnnotation ? XP_WALK_SKIP : XP_WALK_LOAD;
}

XP_WALK_ANSWER KeepArea(void*, const FEATURECONTEXT2* f, FLOAT)
{
    if (!ListOpen())
        return XP_WALK_STOP;
    return f->sFeatureRecordInfo.ucS57Type == kCoverage ? XP_WALK_SKIP : XP_WALK_LOAD;
}

XP_WALK_ANSWER KeepLine(void*, const FEATURECONTEXT2*, FLOAT) { return ListOpen() ? XP_WALK_LOAD : XP_WALK_STOP; }

// The rows of a filled object list.
void ConvertObjectList(XP_OBJSLIST_CONTEXT* pList)
{
    std::vector<std::string> texts;
    std::vector<tnavinfo::ObjectText> items;
    const SINT n = pList->sObjsInfo.iMaxLines < XP_MAX_OBJECTS ? pList->sObjsInfo.iMaxLines : XP_MAX_OBJECTS;
    texts.reserve((size_t)(n > 0 ? n : 0));
    for (SINT i = 0; i < n && !U_CHART_CACHE_bRecoveryPointReached(); i++) {
        char text[XP_TEXT_SIZE] = {};
        SINT flag = 1;
        XP_OBJ_DESCR* d = &pList->sObjsInfo.sObjDescr[i];
        if (CH2_bIsError(xp_GetNaturalLanguageString(d, text, &flag)))
            text[0] = 0;
        text[XP_TEXT_SIZE - 1] = 0;
        texts.emplace_back(text);
        items.push_back({(U32)d->uiObjCode[0], nullptr});
    }
    for (size_t i = 0; i < items.size(); i++)
        items[i].pcText = texts[i].c_str();
    tnavinfo::ConvertObjectTexts(items.data(), (U32)items.size());
}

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

const char* TideCaption(U8 t)
{
    static const char* const k[] = {"High Tide: ",  "Low Tide: ",    "Up Tide: ", "Down Tide: ",
                                    "Rising Tide: ", "Falling Tide: "};
    return t < 6 ? k[t] : "Unknown: ";
}

const char* CurrentCaption(U8 t)
{
    static const char* const k[] = {"Max Flood:",      "Max Ebb:",     "Slack Before Flood:", "Slack Before Ebb:",
                                    "Flood Current:",  "Ebb Current:", "Indirect Current:",   "Slack:"};
    return t < 8 ? k[t] : "Unknown";
}

constexpr U8 kNoTide = 6, kNoCurrent = 8;

// The table's offset from the settings: "SLTZ" minutes, an hour more with
// "SDST"; without either the table keeps its own.
S32 LocalOffset(BPTABLE* pTable)
{
    S32 zone = 0, dst = 0;
    if (s_svc.pfnSetLocalTimeOffset != nullptr && H_DATABASE_bFetchValidS32(FCID_SLTZ, &zone) &&
        H_DATABASE_bFetchValidS32(FCID_SDST, &dst))
        s_svc.pfnSetLocalTimeOffset(pTable, zone * 60 + (dst != 0 ? 3600 : 0));
    return s_svc.pfnGetLocalTimeOffset != nullptr ? s_svc.pfnGetLocalTimeOffset(pTable) : 0;
}

// The station's local day, or false when there is no clock or no date.
bool LocalDay(BPTABLE* pTable, S32* pOffset, U32* pDate)
{
    U32 now = 0;
    if (s_svc.pfnLocalDate == nullptr || !H_DATABASE_bFetchValidU32(FCID_IDTM, &now))
        return false;
    *pOffset = LocalOffset(pTable);
    return s_svc.pfnLocalDate(*pOffset, now, pDate) != FALSE;
}

// The event's time of day as the unit shows times (the formatting adds the
// zone the offset took away).
void EventTime(S32 s32Time, S32 s32Offset, char* pTime)
{
    const S32 hours = s32Time / 10000, minutes = (s32Time / 100) % 100;
    const time_t t = (time_t)(hours * 3600 + minutes * 60) - s32Offset + 172800;
    T_INFO_vFormatTime(t, FALSE, TRUE, pTime, nullptr, nullptr);
}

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
    const char* sPrefix;
    U16 u16Attribute;
    const char* sListSep;
    const char* sPostfix;
    U32 eLineType;
};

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

constexpr U32 kPsgLineBytes = 256;
constexpr U16 kPsgLayer = 188;
constexpr UCHAR kPsgObject = 214;

struct PsgChart {
    MAPCONTEXT2* pMap;
    FEATURECONTEXT2* pFeature;
    RESOURCECONTEXT2* pResource;
};

ERRORCODE PsgAttribute(void* pUser, U16 u16Code, ATTRIBUTEINFO2* pOut)
{
    PsgChart* c = static_cast<PsgChart*>(pUser);
    return ch2_GetSpecificAttribute(c->pMap, c->pFeature, pOut, u16Code);
}

ERRORCODE PsgResourceText(void* pUser, ULONG ulId, char* pOut, UINT16* pLength)
{
    PsgChart* c = static_cast<PsgChart*>(pUser);
    return ch2_GetResourceText((UINT)ulId, c->pResource, pOut, pLength);
}

} // namespace

namespace tnavinfo {

void TranslateAmpersand(char* pOutput, U32 u32Size, const char* pInput, U32 u32Len)
{
    for (U32 i = 0; i < u32Len && pInput[i] != 0; i++) {
        if (pInput[i] == '&')
            AppendAscii(pOutput, u32Size, "and");
        else
            AppendAscii(pOutput, u32Size, pInput + i, 1);
    }
}

void ConvertObjectTexts(const ObjectText* pItems, U32 u32Count)
{
    char* land = nullptr; // the first land area's text, while a row holds it
    for (U32 i = 0; i < u32Count; i++) {
        if (!ListOpen())
            break;
        const char* text = pItems[i].pcText;
        if (text == nullptr || text[0] == 0)
            continue;
        char* row = ToTextMode(text, XP_TEXT_SIZE - 1);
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

U32 GetPortTelephone(BPTABLE* pTable2, S32 nPortCode)
{
    if (pTable2 == nullptr || nPortCode < 0 || s_svc.pfnGetOtherDataText == nullptr)
        return BP_STATUS_OK;
    char value[88] = {};
    if (s_svc.pfnGetOtherDataText(pTable2, nPortCode, "Tel.", value, (S32)sizeof value) != BP_STATUS_OK)
        return BP_STATUS_OK;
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
    if (e == BP_STATUS_NO_TEXT || e != BP_STATUS_OK)
        return true;
    token[sizeof token - 1] = 0;
    return T_NAV_INFO_bAddLine(ToTextMode(token, sizeof token - 1), TRUE, nIndent) != FALSE;
}

U32 GetPortServices(BPTABLE* pTable, BPTABLE* /*pTable2*/, S32 nPortCode)
{
    if (s_svc.pfnGetPortPrincipalServices == nullptr || s_svc.pfnGetPortSubServices == nullptr ||
        s_svc.pfnGetToken == nullptr)
        return BP_STATUS_OK;
    S32 principal[100] = {};
    if (s_svc.pfnGetPortPrincipalServices(pTable, nPortCode, principal, 100) != BP_STATUS_OK)
        return BP_STATUS_OK;
    const S32 n = principal[0] >= 0 && principal[0] <= 49 ? principal[0] : 0;
    for (S32 i = 0; i < n; i++) {
        const S32 type = principal[1 + 2 * i], code = principal[2 + 2 * i];
        if (!AddService(pTable, type, code, 1))
            return T_NAV_INFO_LIST_STOPPED;
        S32 sub[100] = {};
        if (s_svc.pfnGetPortSubServices(pTable, nPortCode, type, code, sub, 100) != BP_STATUS_OK)
            continue;
        const S32 m = sub[0] >= 0 && sub[0] <= 49 ? sub[0] : 0;
        for (S32 j = 0; j < m; j++)
            if (!AddService(pTable, sub[1 + 2 * j], sub[2 + 2 * j], 2))
                return T_NAV_INFO_LIST_STOPPED;
    }
    return BP_STATUS_OK;
}

U32 GetTideInfo(BPTABLE* pTable, S32 nSiteCode)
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
        const double h = dConvertFromInternal(dConvertToInternal(e.fIntensity, D_DEPTH, U_METRES), D_DEPTH, unit);
        snprintf(number, sizeof number, " %3.2f", h);
        AppendAscii(value, sizeof value, number);
        AppendUnits(value, sizeof value, unit);
        if (!T_NAV_INFO_bAddChartInfoLine(ToTextMode(TideCaption(e.u8Type), 32), value, FALSE, 0))
            return T_NAV_INFO_LIST_STOPPED;
    }
    return BP_STATUS_OK;
}

U32 GetCurrentInfo(BPTABLE* pTable, S32 nSiteCode)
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
            const double v =
                dConvertFromInternal(dConvertToInternal(e.fIntensity, D_SPEED, U_KNOTS), D_SPEED, speedUnit);
            snprintf(number, sizeof number, " %3.2f", v);
            AppendAscii(value, sizeof value, number);
            AppendUnits(value, sizeof value, speedUnit);
            if (e.fDirection >= 0) {
                double dir = e.fDirection;
                float variation = 0.0f;
                if (headingUnit == U_DEG_MAGNETIC && H_DATABASE_bFetchValidFloat(FCID_IMGV, &variation))
                    dir = fmod(dir + 360.0 - variation, 360.0);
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

// The graph of the first station that can draw one.
static void OpenGraph(BPTABLE* pTable, S32 nSiteCode, BOOLEAN bTide)
{
    static BITMAP s_GraphBitmap;
    static U32 s_au32GraphPixels[(kGraphWidth + 1) / 2 * ((kGraphHeight + 1) & ~1)];
    U32 now = 0;
    InfoLock lock;
    if (!s_Info.bActive || s_Info.bPhotoActive || s_Info.bGraphPresent || !H_DATABASE_bFetchValidU32(FCID_IDTM, &now))
        return;
    s_Info.pBluePagesTable = pTable;
    s_Info.nSiteCode = nSiteCode;
    s_Info.bGraphIsTideStation = bTide;
    s_Info.nGraphDate = (S32)now;
    s_Info.pGraphBitmap = G_BUFFERS_pCreateBitmap(kGraphWidth, kGraphHeight, &s_GraphBitmap, s_au32GraphPixels);
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
}

U32 GetClosestSites(BPTABLE* pTable, BPTABLE* pTable2, const POINT* pptMM, FLOAT fMaxDistanceNM, S32 nMaxCount)
{
    if (s_svc.pfnSetSiteFilters == nullptr || s_svc.pfnGetClosestPortCodes == nullptr ||
        s_svc.pfnGetPortCoord == nullptr || s_svc.pfnGetSiteQualifier == nullptr || s_svc.pfnGetPortName == nullptr)
        return BP_STATUS_OK;
    BP_CODE_LIST codes = {};
    if (s_svc.pfnSetSiteFilters(pTable, GENERIC_SITE, ALL_SITES) != BP_STATUS_OK ||
        s_svc.pfnGetClosestPortCodes(pTable, pptMM->x, pptMM->y, &codes, (U32)nMaxCount) != BP_STATUS_OK)
        return BP_STATUS_OK;
    POSITION at = {0.0, 0.0};
    nv_MeterToDegr(pptMM, &at);
    S32 dx = 0, dy = 0;
    const bool offset = ChartOffset(&dx, &dy);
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
        nv_CalcDistance(&at, &sitePos, bearing, &distance);
        if ((FLOAT)distance > fMaxDistanceNM) // nearest first: the rest are farther
            break;
        if (offset) {
            site.x = WrapX(site.x - dx);
            site.y -= dy;
        }
        nv_MeterToDegr(&site, &sitePos);
        S32 qualifier = VOID_QUALIFIER;
        if (s_svc.pfnGetSiteQualifier(pTable, code, &qualifier) != BP_STATUS_OK)
            qualifier = VOID_QUALIFIER;
        char name[176] = {};
        if (s_svc.pfnGetPortName(pTable, code, name, (S32)sizeof name) != BP_STATUS_OK)
            break;
        name[sizeof name - 1] = 0;
        char* row = ToTextMode(name, sizeof name - 1);
        if (IsEmpty(row) || T_NAV_INFO_bLineExists(row, 0)) {
            H_MEMORY_vFree(row);
            break;
        }
        if (!T_NAV_INFO_bAddChartInfoLine(ToTextMode(SiteCaption(qualifier), 88), row, TRUE, 0) ||
            !AddPositionLines(&sitePos, 0))
            break;
        if (qualifier == PORT) {
            GetPortTelephone(pTable2, code);
            if (GetPortServices(pTable, pTable2, code) == T_NAV_INFO_LIST_STOPPED)
                break;
        } else if (qualifier == TIDE_STATION || qualifier == CURRENT_STATION) {
            const BOOLEAN tide = qualifier == TIDE_STATION ? TRUE : FALSE;
            if (tide)
                GetTideInfo(pTable, code);
            else
                GetCurrentInfo(pTable, code);
            OpenGraph(pTable, code, tide);
        }
    }
    return BP_STATUS_OK;
}

ERRORCODE AddPsgEntry(const PsgSource& source)
{
    static char s_asLine[PSG_LINE_COUNT][kPsgLineBytes];
    static BOOLEAN s_abLineValid[PSG_LINE_COUNT];
    static char s_sConcatLine[PSG_LINE_COUNT * kPsgLineBytes + 2];
    memset(s_asLine, 0, sizeof s_asLine);
    memset(s_abLineValid, 0, sizeof s_abLineValid);
    for (const PsgFormat& f : s_PsgInfoFormat) {
        ATTRIBUTEINFO2 a;
        memset(&a, 0, sizeof a);
        const ERRORCODE e = source.pfnAttribute(source.pUser, f.u16Attribute, &a);
        if (e < 0x10000000u)
            return e; // a hard error abandons the entry
        if (e != CH2_STATUS_SUCCESS)
            continue;
        char* line = s_asLine[f.eLineType];
        AppendAscii(line, kPsgLineBytes, f.sPrefix);
        switch (a.ucAttributeType) {
        case CH2_ATTR_ENUM: {
            const char* t = ch2_GetAttributeEnumText(f.u16Attribute, a.uAttributeValue.ucEnum);
            if (t != nullptr)
                TranslateAmpersand(line, kPsgLineBytes, t, (U32)strlen(t));
            break;
        }
        case CH2_ATTR_LIST: {
            SINT n = a.uAttributeValue.sList.iNoInList;
            if (n > CH2_ATTR_MAX_BYTES)
                n = CH2_ATTR_MAX_BYTES;
            for (SINT i = 0; i < n; i++) {
                if (i > 0)
                    AppendAscii(line, kPsgLineBytes, f.sListSep);
                const char* t =
                    ch2_GetAttributeEnumText(f.u16Attribute, a.uAttributeValue.sList.ucAttributeListValue[i]);
                if (t != nullptr)
                    TranslateAmpersand(line, kPsgLineBytes, t, (U32)strlen(t));
            }
            break;
        }
        case CH2_ATTR_STRING: {
            SINT n = a.uAttributeValue.sString.iNoOfCharsInString;
            if (n < 0)
                n = 0;
            if (n > CH2_ATTR_MAX_BYTES)
                n = CH2_ATTR_MAX_BYTES;
            TranslateAmpersand(line, kPsgLineBytes, a.uAttributeValue.sString.cString, (U32)n);
            break;
        }
        case CH2_ATTR_RESOURCE: {
            char text[kPsgLineBytes + 1] = {};
            UINT16 len = kPsgLineBytes;
            if (source.pfnResourceText != nullptr &&
                source.pfnResourceText(source.pUser, a.uAttributeValue.ulResourceId, text, &len) ==
                    CH2_STATUS_SUCCESS)
                TranslateAmpersand(line, kPsgLineBytes, text, len < kPsgLineBytes ? len : kPsgLineBytes);
            break;
        }
        default:
            break;
        }
        AppendAscii(line, kPsgLineBytes, f.sPostfix);
        s_abLineValid[f.eLineType] = TRUE;
    }
    memset(s_sConcatLine, 0, sizeof s_sConcatLine);
    for (U32 i = 0; i < PSG_LINE_COUNT; i++)
        if (s_abLineValid[i])
            AppendText(s_sConcatLine, sizeof s_sConcatLine, s_asLine[i]);
    if (IsEmpty(s_sConcatLine) || T_NAV_INFO_bLineExists(s_sConcatLine, 0))
        return CH2_STATUS_SUCCESS;
    static const char kEmpty[2] = {0, 0};
    if (!T_NAV_INFO_bAddLine(kEmpty, FALSE, 0))
        return CH2_STATUS_SUCCESS;
    for (U32 i = 0; i < PSG_LINE_COUNT; i++)
        if (s_abLineValid[i] && !T_NAV_INFO_bAddLine(s_asLine[i], FALSE, 0))
            break;
    return CH2_STATUS_SUCCESS;
}

void AddPsgEntries(MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, const POINT* pptMM, FLOAT fMaxDistanceNM)
{
    SEARCHCONTEXT2* s = &s_ObjectList.sSearchCtx;
    memset(s, 0, sizeof *s);
    s->sCriteria = SEARCHCRITERIA2{kPsgObject, 0, CH2_SEARCH_EVERY_KIND, pptMM->y, pptMM->x, fMaxDistanceNM};
    PsgChart chart = {pMap, &s_ObjectList.sFeatureCtx, pResource};
    const PsgSource source = {PsgAttribute, PsgResourceText, &chart};
    for (BOOL first = TRUE; ListOpen() && !U_CHART_CACHE_bRecoveryPointReached(); first = FALSE) {
        if (ch2_FindPoint(pMap, (UCHAR)kPsgLayer, &s_ObjectList.sFeatureCtx, s, first, TRUE, TRUE) !=
            CH2_STATUS_SUCCESS)
            break;
        AddPsgEntry(source);
    }
}

} // namespace tnavinfo

namespace {

void GetClosestPsgObject(const POINT* pptMM, FLOAT fMaxDistanceNM)
{
    static MAPCONTEXT2 s_PsgMap;
    RESOURCECONTEXT2* res = nullptr;
    if (T_CHART_bGetCurrentMapContext(CHART_FILETYPE_PSG, pptMM, &s_PsgMap, &res) && res != nullptr)
        tnavinfo::AddPsgEntries(&s_PsgMap, res, pptMM, fMaxDistanceNM);
}

// The objects, sites and PSG entries of a vector card at the point. A card
// pulled during the reads ends it with the rows added so far.
void AddChartInfo(POINT pt)
{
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
    static MAPCONTEXT2 s_Map;
    RESOURCECONTEXT2* res = nullptr;
    // A view without a chart at the point still answers, without resources.
    if (!T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, &pt, &s_Map, &res) || res == nullptr)
        return;
    U_CHART_CACHE_vArmRecoveryPoint();
    const FLOAT range = (FLOAT)(s_Map.sMapView.fRange * 0.0390625);
    RESOURCECONTEXT2* psg = nullptr;
    RESOURCECONTEXT2* pp = nullptr;
    if (T_CHART_bChartsAreLoaded()) {
        const S32 chart = s_Map.sRecordContext.sChartContext.ChartId;
        if (!T_CHART_bGetResourceContext(&psg, U_CHART_CACHE_s32GetPSGChartId(chart)))
            psg = nullptr;
        if (!T_CHART_bGetResourceContext(&pp, U_CHART_CACHE_s32GetPPChartId(chart)))
            pp = nullptr;
    }
    U32 lang = 0;
    {
        InfoLock lock;
        lang = s_Info.nLang;
    }
    xp_Init(EngineLanguage(lang), res, psg, pp, EngineDepthUnit());
    const struct {
        SINT kind;
        XP_WALK_ANSWER (*keep)(void*, const FEATURECONTEXT2*, FLOAT);
        FLOAT limit;
    } walks[] = {{XP_WALK_POINTS, KeepPoint, range}, {XP_WALK_AREAS, KeepArea, range}, {XP_WALK_LINES, KeepLine, 10.0f}};
    for (const auto& w : walks) {
        const XP_WALK_VISITOR v = {w.keep, nullptr, nullptr};
        xp_WalkKind(&s_Map, &s_ObjectList, w.kind, pt, w.limit, &v);
        if (U_CHART_CACHE_bRecoveryPointReached())
            return;
        ConvertObjectList(&s_ObjectList);
        if (U_CHART_CACHE_bRecoveryPointReached())
            return;
    }
    T_CHART_STATE* st = T_CHART_pState();
    for (S32 i = 0; i < T_CHART_MAX_CHARTS && ListOpen(); i++) {
        if (st->pBluePagesTable[i] == nullptr)
            continue;
        tnavinfo::GetClosestSites(st->pBluePagesTable[i], st->pBluePagesTable2[i], &pt, range, 5);
        if (U_CHART_CACHE_bRecoveryPointReached())
            return;
    }
    GetClosestPsgObject(&pt, range);
}

void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

COLOR Colour(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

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

void DrawPhoto(BITMAP* pBitmap)
{
    if (!s_Info.bPhotoPresent || s_Info.pPhotoBitmap == nullptr)
        return;
    PutPicture(pBitmap, s_Info.pPhotoBitmap, s_Photo.x, s_Photo.y);
    for (S32 i = 0; i < 3; i++) {
        POINT at = {(PIXEL)(s_Photo.x + i), (PIXEL)(s_Photo.y + i)};
        G_BOX_vDraw(pBitmap, Colour(i == 0 ? 128 : 131), &at, (U32)(s_Photo.w - 2 * i), (U32)(s_Photo.h - 2 * i));
    }
}

void DrawPanel(BITMAP* pBitmap)
{
    const U32 n = s_Info.nCount;
    const bool tab = n > kRowsShown;
    const bool graph = s_Info.bGraphPresent && s_Info.pGraphBitmap != nullptr;
    const U32 shown = tab ? kRowsShown : n;
    U32 textHeight = tab ? 192 : 27 * n;
    U32 boxHeight = tab ? 247 : 27 * n + 55;
    if (graph) {
        textHeight += 185;
        boxHeight += 185;
    }
    s_u32MaxLineWidth = graph ? kRowWidthGraph : kRowWidth;
    const U32 boxWidth = graph ? 480 : 420;
    const U32 x0 = T_INFO_u32XOrigin();
    const S32 x = (S32)(x0 + ((U32)pBitmap->pixels_wide - x0 - boxWidth) / 2);
    const S32 y = (S32)(((U32)pBitmap->pixels_high - boxHeight) / 2);
    POINT corner = {(PIXEL)x, (PIXEL)y};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &corner, Text(s_Info.psTitle, s_Info.nLang), JUSTIFICATION_LEFT,
                                 (int)boxWidth, (int)boxHeight, (int)textHeight, FALSE);
    if (tab) {
        POINT at = {(PIXEL)(x + 18), (PIXEL)(y + (graph ? 215 : 30))};
        T_NAV_vDrawScrollTab(pBitmap, &at, s_u32MaxLineWidth, s_Info.nTop != 0, s_Info.nTop + shown < n);
    }
    for (U32 k = 0; k < shown && s_Info.nTop + k < n; k++) {
        const U32 i = s_Info.nTop + k;
        const S32 base = y + 12 + (S32)(shown - 1 - k) * 27 + (tab ? 30 : 0) + (graph ? 185 : 0);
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
    if (pKey->count <= 1)
        Click(true);
}

void NextDay(const MSG_KEY_CHANGE* pKey, S32 s32Step)
{
    if (!s_Info.bGraphPresent) {
        Click(false);
        return;
    }
    if (pKey->count <= 1)
        Click(true);
    s_Info.bRetrievingData = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    s_Info.nGraphDate += s32Step;
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
    s_Info.bRetrievingData = FALSE;
}


NAV_FORMAT_ENUM PositionFormat(void)
{
    U32 fmt = 0;
    return H_DATABASE_bFetchValidU32(FCID_SIPF, &fmt) ? (NAV_FORMAT_ENUM)fmt : (NAV_FORMAT_ENUM)6;
}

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
    if (!H_DATABASE_bFetchValidFloat(FCID_ICTD, &lat) || !H_DATABASE_bFetchValidFloat(FCID_ICND, &lon))
        return false;
    const POSITION pos = {lat, lon};
    POINT pt = {0, 0};
    nv_DegrToMeter(&pos, &pt);
    L_MUTEX_Scope<RES_AIS_DATA> ais;
    ais_DeviceInfo* target = nullptr;
    return T_NAV_bFindNearbyAisTarget(&pt, 10.0f, &target) != FALSE && target != nullptr;
}

// Display rows of a base-map entry.
U32 VanteloRows(U32 i, LINEOFTEXT* lines)
{
    if (s_VanteloInfo.bPosition[i])
        return 2;
    const char* t = s_VanteloInfo.sData[i];
    if (Width(t) <= kRowWidth)
        return 1;
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(t, lines, Font17(), (U16)kRowWidth, FALSE);
    return n > 0 ? n : 1;
}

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

void DrawVantelo(BITMAP* pBitmap)
{
    G_NAV_ICONS_vInit();
    G_TRUETYPE_vSetASCIIMode(TRUE);
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    U32 total = 0;
    for (U32 i = 0; i < s_VanteloInfo.nCount; i++)
        total += VanteloRows(i, lines);
    s_VanteloInfo.nLines = total;
    s_u32MaxLineWidth = kRowWidth;
    const bool tab = total > kVanteloRowsShown;
    const U32 shown = tab ? kVanteloRowsShown : total;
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
            if (icon != nullptr && (visible(row) || visible(row + 1))) {
                const S32 ih = icon->nHeight;
                if (visible(row) && visible(row + 1)) {
                    const POINT at = {(PIXEL)(x + 18), (PIXEL)(baseline(row + 1) - 10 + (64 - ih) / 2)};
                    G_ICON_vPut(pBitmap, icon, &at);
                } else {
                    const IMAGE32 im = AsImage(icon);
                    const bool lower = visible(row + 1);
                    const S32 rowBottom = baseline(lower ? row + 1 : row) - 10;
                    const S32 yImage = rowBottom + (32 - ih / 2) / 2 - (lower ? 0 : ih / 2);
                    const POINT at = {(PIXEL)(x + 18), (PIXEL)yImage};
                    G_IMAGE32_vPut_Half(pBitmap, &im, &at, lower ? 1 : 2, 0);
                }
            }
        } else if (n == 1) {
            if (visible(row))
                PutVantelo(pBitmap, x + 18, baseline(row), s_VanteloInfo.sData[i]);
        } else {
            const U16 m = U_DIALOG_u16ExtractTextIntoLines(s_VanteloInfo.sData[i], lines, Font17(), (U16)kRowWidth, FALSE);
            for (U16 l = 0; l < m; l++) {
                if (!visible(row + l))
                    continue;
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
        if (row < top + shown && visible(row - 1) && i + 1 < s_VanteloInfo.nCount) {
            const S32 ly = baseline(row - 1) - 8;
            POINT a = {(PIXEL)(x + 18), (PIXEL)ly}, b = {(PIXEL)(x + 402), (PIXEL)ly};
            G_LINE_vDraw(pBitmap, s_VanteloInfo.bPosition[i + 1] ? Colour(35) : (COLOR)0x632C, &a, &b);
        }
    }
    G_TRUETYPE_vSetASCIIMode(FALSE);
}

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

void FillVantelo(const POSITION* ppos)
{
    U32 active = 0;
    const bool cursor = H_DATABASE_bFetchValidU32(FCID_ICAC, &active) && active != 0;
    G_NAV_ICONS_vInit();
    T_NAV_INFO_vInsertVanteloPosition(cursor ? &WhiteCursor_icon : &boat_icon_0_medium, *ppos);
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
}

} // namespace

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE(T_NAV_INFO_SEAM, T_NAV_INFO_SERVICES, s_svc, pfnSetSiteFilters, pfnGetClosestPortCodes,
              pfnGetPortCoord, pfnGetSiteQualifier, pfnGetPortName, pfnGetOtherDataText, pfnGetPortPrincipalServices,
              pfnGetPortSubServices, pfnGetToken, pfnGetLocalTimeOffset, pfnSetLocalTimeOffset, pfnLocalDate,
              pfnDailyTides, pfnDailyCurrents, pfnMakeURL, pfnLoadURL, pfnGetImageInfo, pfnReadImage);

void T_NAV_INFO_vSetServices(const T_NAV_INFO_SERVICES* pServices)
{
    InfoLock lock;
    s_svc = pServices != nullptr ? *pServices : T_NAV_INFO_SERVICES{};
}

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
    s_Info.bRetrievingData = TRUE;

    const S32 x0 = (S32)T_INFO_u32XOrigin();
    if (2400 - 3 * x0 > 1923) {
        s_Photo = PhotoArea{x0 + (160 - x0) / 2, 0, 640, 480};
    } else {
        const S32 h = (2400 - 3 * x0) / 4;
        s_Photo = PhotoArea{x0, (480 - h) / 2, 800 - x0, h};
    }

    RegisterKeysAndLayer();
}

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
    if (H_DATABASE_bFetchValidU32(FCID_ICAC, &active) && active != 0 && H_DATABASE_bFetchValidU32(FCID_ICWP, &wp) &&
        wp != 0xffff) {
        AddWaypointLines(wp, ppos);
    } else {
        if (!AddPositionLines(ppos, 0) || !AddLakeTexts(pptMM))
            return; // full or closed: the note stays
        if (U_CHART_GENERIC_bIsChartRudiraras())
            AddChartInfo(*pptMM);
    }
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    log_me("information screen: %u rows", (unsigned)s_Info.nCount);
    if (!Wide())
        for (U32 i = 0; i < s_Info.nCount; i++)
            log_me("information screen: row %u indent=%u left=%s right=%s", (unsigned)i, (unsigned)s_Info.nIndent[i],
                   s_Info.sLineLeft[i] != nullptr ? s_Info.sLineLeft[i] : "",
                   s_Info.sLine[i] != nullptr ? s_Info.sLine[i] : "");
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_INFO_vOpenPilotBook(const POINT* /*pptMM*/, const POSITION* /*ppos*/)
{
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* /*pptMM*/, const POSITION* /*ppos*/, BOOLEAN /*bIsPortPos*/)
{
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

BOOLEAN T_NAV_INFO_bDrawGraph(void) { return FALSE; }

void T_NAV_INFO_vRedrawGraph(void) {}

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

void T_NAV_INFO_vFreeVanteloData(void)
{
    InfoLock lock;
    for (U32 i = 0; i < s_VanteloInfo.nCount && i < kVanteloMax; i++)
        if (!s_VanteloInfo.bPosition[i])
            Release(s_VanteloInfo.sData[i]);
}

BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT*, POINT*, int*) { return FALSE; }

BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT*, char*, int, char*, int, int*) { return FALSE; }

BOOLEAN T_NAV_INFO_bSearchForPhoto(POINT*, MAPCONTEXT2*, FEATURECONTEXT2*, RESOURCECONTEXT2**, BOOLEAN)
{
    return FALSE;
}
