// The information list's record, shared by the module and its tests. Every
// field is guarded by RES_NAV_INFO.
#pragma once
#include "chartengine/ch2_attr.h"
#include "chartengine/xp_lib.h"
#include "geo/u_nav.h"
#include "graphics/g_icon.h"
#include "navscreens/t_nav_info.h"
#include "core/u_language.h"

namespace tnavinfo {

constexpr U32 kRowsMax = 286;
constexpr U32 kRowsShown = 6;
constexpr U32 kRowBlock = 90; // a caption or one-row text: at most 86 bytes kept
constexpr U32 kRowWidth = 384;
constexpr U32 kRowWidthGraph = 444;
constexpr S32 kGraphWidth = 460;
constexpr S32 kGraphHeight = 180;

struct Info {
    BOOLEAN bActive;
    BOOLEAN bRetrievingData;
    BOOLEAN bMallocedLine[kRowsMax];
    char* sLineLeft[kRowsMax];
    char* sLine[kRowsMax];
    const ARRAY_OF_STRING_PTRS* psTitle;
    U32 nIndent[kRowsMax];
    U32 nCount;
    U32 nTop;
    U32 nLang;
    NAV_FORMAT_ENUM ePosFormat;
    BPTABLE* pBluePagesTable; // of the chart tables, while u32TablesEra is theirs
    U32 u32TablesEra;
    S32 s32GraphOffset;       // the station's local time offset (seconds) the fill found
    S32 nSiteCode;
    BOOLEAN bGraphPresent;
    BITMAP* pGraphBitmap;
    BOOLEAN bGraphIsTideStation;
    S32 nGraphDate;
    BOOLEAN bPhotoActive;
    BOOLEAN bPhotoPresent;
    char* pPhotoName;
    BITMAP* pPhotoBitmap;
};

constexpr U32 kVanteloMax = 64;
constexpr U32 kVanteloRowsShown = 8;

struct VanteloInfo {
    BOOLEAN bActive;
    char* sData[kVanteloMax];
    BOOLEAN bPosition[kVanteloMax];
    POSITION pPosition[kVanteloMax];
    const ICON* pIcon[kVanteloMax];
    U32 nCount;
    U32 nTop;
    U32 nLines;
    U32 nLang;
    NAV_FORMAT_ENUM ePosFormat;
};

struct PhotoArea {
    S32 x, y, w, h;
};

extern Info s_Info;
extern VanteloInfo s_VanteloInfo;
extern PhotoArea s_Photo;
extern U32 s_u32MaxLineWidth;
extern BOOLEAN s_bKeysRegistered;

// The module's object list of the chart-object walk.
extern XP_OBJSLIST_CONTEXT s_ObjectList;

// One object of a walk: its object code and its sentence (8-bit).
struct ObjectText {
    U32 u32Code;
    const char* pcText;
};
// Rows from the sentences of one object list, in order: the first land area
// is a row whose text a later lake area replaces; others are added unless a
// row shows them already.
void ConvertObjectTexts(const ObjectText* pItems, U32 u32Count);

// The objects of a vector chart round a point (map metres, offset and
// wrapped): points and areas within the radius, lines within 10 pixels, each
// kind's sentences turned into rows. xp_Init must have been called. A card
// pulled during the reads ends it at the recovery point armed by the caller.
void AddChartObjects(MAPCONTEXT2* pMap, POINT pt, FLOAT fMaxDistanceNM);

// Sites of one pair of the chart tables' port-services tables near a point
// (map metres, the chart offset applied), nearest first, with their
// telephone, services, tide or current events and the graph of the first
// station. It queries tables of its own taken from them; the four below are
// given those.
void T_NAV_INFO_vGetClosestSites(BPTABLE* pBluePagesTable, BPTABLE* pBluePagesTable2, const POINT* pptMM,
                                 FLOAT fMaxDistanceNM, S32 nMaxCount);
ERRORCODE T_NAV_INFO_eGetPortTelephone(BPTABLE* pTable2, S32 nPortCode);
// T_NAV_INFO_LIST_STOPPED when the list took no more rows.
ERRORCODE T_NAV_INFO_eGetPortServices(BPTABLE* pTable, BPTABLE* pTable2, S32 nPortCode);
ERRORCODE T_NAV_INFO_eGetTideInfo(BPTABLE* pTable, S32 nSiteCode);
ERRORCODE T_NAV_INFO_eGetCurrentInfo(BPTABLE* pTable, S32 nSiteCode);

// Where a PSG entry's attributes come from (the chart, or a test's table).
struct PsgSource {
    ERRORCODE (*pfnAttribute)(void* pUser, U16 u16Code, ATTRIBUTEINFO2* pOut);
    ERRORCODE (*pfnResourceText)(void* pUser, ULONG ulId, char* pOut, UINT16* pLength);
    void* pUser;
};
// The rows of one PSG entry: a separator, then its lines; nothing when the
// same lines are listed already.
ERRORCODE T_NAV_INFO_eGetClosestPsgInfo(const PsgSource& source);
// The PSG entries of the map's layer 188 within the radius of the point.
void AddPsgEntries(MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, const POINT* pptMM, FLOAT fMaxDistanceNM);
// Appends the 8-bit text in the text mode with each '&' written "and", cut
// to the buffer of u32Size bytes.
void T_NAV_INFO_vTranslateAmpersand(char* pOutput, U32 u32Size, const char* pInput, U32 u32Len);

} // namespace tnavinfo

namespace tnavinfo {

// The page store of the graph or the photo, as a w x h bitmap; NULL when it
// does not fit.
extern U32 s_aSharedBitmapBuffer[192000];
BITMAP* SharedBitmap(U32 u32Width, U32 u32Height);

// The tide graph's scale: labels nMax and nMin and the zero line's height.
struct GraphScale {
    S32 nMax, nMin, yZero;
};
GraphScale TideScale(const float* pafHeight, U32 n);
// Where the time marker of s32Time stands (station offset in seconds).
S32 GraphMarkerX(S32 s32Time, S32 s32Offset);

} // namespace tnavinfo

namespace tnavinfo {

// The pilot book's card path for a port's file name; false when the name
// climbs out, starts at the root or does not fit.
bool PilotBookPath(const char* pcName, char* pcPath, U32 u32Size);
// A port at the cursor: exactly there, or strictly within the radius.
bool PortWithin(const POINT* pptCursor, const POINT* pptPort, double dRadiusNM);

} // namespace tnavinfo

namespace tnavinfo {

// The photo folder as read from the card, checked in place.
bool PhotoFolder(char* pcFolder);
// Loads the first matching photo of the folder on the cards; TRUE when one is shown.
bool LoadPhoto(const char* pcPrefix, const char* pcFolder);
// The file-name prefix from the photo object's file number (an integer, or
// a string of decimal digits as cards store it); false for anything else.
bool PhotoPrefix(const ATTRIBUTEINFO2& attr, char* pcPrefix, U32 u32Size);

} // namespace tnavinfo
