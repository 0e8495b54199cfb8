// Port-services directory of a chart card: the table of one chart file's
// section (its table addresses, record layouts and query filters), the status
// codes every bp_ function answers, and the set-up that fills a table.
//
// The section is read in place through the chart cache (ch_ readers); a
// BPTABLE keeps only addresses. Every address, count and size taken from the
// card is checked before use: a table that does not fit its own length or the
// file is taken for absent, and a read that finds the card gone ends the call
// with the card-gone status (CH2_STATUS_CARD_REMOVED, an error).
#pragma once
#include "chart/t_chart_info.h" // SITE_QUALIFIER, ALL_SITES, BP_STATUS_OK
#include "chart/t_chart_types.h" // BPTABLE (opaque there)
#include "chartengine/ch2_types.h"

// ---- Status codes ----
constexpr ERRORCODE BP_OK = BP_STATUS_OK;
constexpr ERRORCODE BP_NO_SITE_TABLES = 0x10010001u;
constexpr ERRORCODE BP_NO_MAIN_PORT = 0x10010002u;
constexpr ERRORCODE BP_NO_SITE_FOUND = 0x10010003u;
constexpr ERRORCODE BP_NO_SERVICES = 0x10010004u;
constexpr ERRORCODE BP_LIST_CUT = 0x10010005u;
constexpr ERRORCODE BP_NO_SERVICES_FOUND = 0x10010006u;
constexpr ERRORCODE BP_NO_STANDARD_ICON = 0x10010007u;
constexpr ERRORCODE BP_NO_LANGUAGE = 0x10010008u;
constexpr ERRORCODE BP_NO_GRAPHIC_MODE = 0x10010009u;
constexpr ERRORCODE BP_ITEM_HAS_NO_SUBSERVICES = 0x1001000Au;
constexpr ERRORCODE BP_GROUP_EMPTY = 0x1001000Bu;
constexpr ERRORCODE BP_NUMBER_OUT_OF_RANGE = 0x1001000Cu;
constexpr ERRORCODE BP_NAME_NOT_FOUND = 0x1001000Du;
constexpr ERRORCODE BP_NO_X_RANGE = 0x1001000Eu;
constexpr ERRORCODE BP_NO_SITE_IN_AREA = 0x1001000Fu;
constexpr ERRORCODE BP_LIST_FULL = 0x10010010u;
constexpr ERRORCODE BP_BAD_FILE_HEADER = 0x10010011u;
constexpr ERRORCODE BP_FILTERED_OUT = 0x10010012u;
constexpr ERRORCODE BP_BAD_SIGNATURE = 0x10010013u;
constexpr ERRORCODE BP_NO_DATA = 0x10010014u;
constexpr ERRORCODE BP_NO_ITEM_MAP = 0x10010015u;
constexpr ERRORCODE BP_NOT_LISTED = 0x10010017u;
constexpr ERRORCODE BP_NO_ITEM_FOR_TYPE = 0x10010020u;
constexpr ERRORCODE BP_PAST_END = 0x10010022u;
constexpr ERRORCODE BP_NOT_APPLICABLE = 0x10010023u;
constexpr ERRORCODE BP_ERR_NULL_POSITION = 0x10001u;
constexpr ERRORCODE BP_ERR_NO_TABLE = 0x10008u;
constexpr ERRORCODE BP_ERR_OUTSIDE_TABLE = 0x10009u;
constexpr ERRORCODE BP_ERR_BAD_KIND = 0x1000Au;
constexpr ERRORCODE BP_ERR_OVERRUN = 0x1000Cu;
constexpr ERRORCODE BP_ERR_INCOMPLETE = 0x1000Du;
constexpr ERRORCODE BP_ERR_NOT_MAPPED = 0x10011u;
constexpr ERRORCODE BP_ERR_BAD_FIELD = 0x10025u;
constexpr ERRORCODE BP_ERR_UNTERMINATED_NAME = 0x10027u;

inline constexpr bool BP_bSucceeded(ERRORCODE e) { return (e & 0xF0000000u) == 0x80000000u; }
inline constexpr bool BP_bIsError(ERRORCODE e) { return e < 0x10000000u; }

// ---- Signatures and table types ----
constexpr U16 BP_FORMAT1_HEADER_LENGTH = 58;
constexpr U16 BP_FORMAT1_SIGNATURE1 = 0x9753;
constexpr U16 BP_FORMAT1_SIGNATURE2 = 0x8642;
constexpr U32 BP_CHART_SIGNATURE = 0x081273ABu;
constexpr U32 BP_TABLE_HEADER = 12;

enum : U16 {
    BP_TAB_LANGUAGES = 2,
    BP_TAB_TOKENS = 3,
    BP_TAB_GRAPHIC_MODES = 4,
    BP_TAB_ICON_DATA = 5,
    BP_TAB_GROUPS = 6,
    BP_TAB_ITEMS = 7,
    BP_TAB_GEO_INDEX = 8,
    BP_TAB_NAME_INDEX = 9,
    BP_TAB_SITE_DATA = 10,
    BP_TAB_ITEM_MAP = 11,
    BP_TAB_COMMON_DATA = 12,
    BP_TAB_TIDE_STATIONS = 13,
    BP_TAB_CURRENT_STATIONS = 14,
    BP_TAB_XF2 = 15,
    BP_TAB_EXTERNAL_FILES = 16,
    BP_TAB_FIELD_DESCRIPTIONS = 17,
    BP_TAB_FIRST_DESCRIPTION = 256,
};

// ---- Records ----
typedef struct tag_InfoTable {
    UINT32 BeginOfTabAddr; // card address of the table header; 0: absent
    UINT32 EndOfTabAddr;
    SLONG nrecords;
    SLONG recordsize;
} INFOTABLE;

typedef struct tag_WalkInfoTable {
    SLONG FirstIdx;
    SLONG LastIdx;
    SLONG PrevIdx;
    SLONG NextIdx;
} WALKINFOTABLE;

typedef enum : S32 {
    VOID_SITES = 0,
    PRIMARY_SITES = 1,
    SECONDARY_SITES = 2,
    // ALL_SITES (3) comes with the chart's declarations.
} SITE_TYPE_VALUES;
typedef S32 SITE_TYPE;

// One harmonic constituent of a loaded station.
typedef struct tag_tide_component {
    S32 phase;      // 16.16 fraction of a cycle
    U16 amplitude;  // mm for tides, speed x factor for currents
    U16 index;      // number in the constituent table
} tide_component;

#define TC_MAX_CONSTITUENTS 150
#define TC_UC_BUFFER_BYTES 1536

// The tides code's working area; the tides library owns the rest of it.
typedef struct tag_HarmonicInfoTable {
    SINT first_year;
    SINT num_epochs;
    SINT max_cst;
    SINT num_cst; // constituents of the last loaded station
    SLONG LocalTimeOffset;
    DOUBLE MagneticVariation;
    struct {
        tide_component HarmonicComponentA[TC_MAX_CONSTITUENTS];
        tide_component HarmonicComponentB[TC_MAX_CONSTITUENTS];
    } MHC;
    struct {
        SINT Count;
        UCHAR Buff[TC_UC_BUFFER_BYTES];
    } UC_Buffer;
} HARMONICINFOTABLE;

struct tag_BPTABLE {
    SLONG ChartId;
    SITE_QUALIFIER SiteQual;
    SITE_TYPE SiteType;
    WALKINFOTABLE WalkNameInd;
    INFOTABLE BPDirTab;
    INFOTABLE LangTab;
    INFOTABLE IconTab;
    INFOTABLE ItemTab;
    INFOTABLE GroupTab;
    INFOTABLE GeoIndTab;
    INFOTABLE NameIndTab;
    INFOTABLE SiteDataTab;
    INFOTABLE TokenTab;
    INFOTABLE IconDataTab;
    INFOTABLE ItemToTableTab;
    INFOTABLE CommonDataTab;
    INFOTABLE TideStationDataTab;
    INFOTABLE CurrentStationDataTab;
    HARMONICINFOTABLE HarmonicInfoTable;
    UCHAR ucChartFormat;
    UINT32 ulBPTableAddress;
    INFOTABLE Bp2Xf2DataTab;
    INFOTABLE ExternalFileNameDataTab;
    INFOTABLE FieldDescriptiveTab;
};

// ---- Set-up ----
ERRORCODE bp_ResetBPTable(BPTABLE* pBP);
// A query's own table of a set-up one: the same directory, language,
// graphic mode, filters and time settings, with a tides' working area of its
// own that is not copied (a prediction fills what it uses). The queries set
// their filters, and the predictions fill the working area, in the table
// they are given: a table several tasks query is never given to them, each
// query takes its own of it.
void BP_vCopyQueryTable(BPTABLE* pQuery, const BPTABLE* pShared);
ERRORCODE bp_SetBluePagesStatus(BPTABLE* pBP, UCHAR ucFormat, UINT32 ulAddress);
ERRORCODE bp_ReadBPTableAddr(BPTABLE* pBP, SINT nChartId);
UCHAR bp_GetChartFormat(const BPTABLE* pBP);
ERRORCODE bp_SetLanguage(BPTABLE* pBP, SINT nLanguage);
ERRORCODE bp_SetGrphMode(BPTABLE* pBP, SINT nMode);
// psList: count, then per language its code, its name's characters and a 0.
// nListLen bounds the elements written (the caller's array length).
ERRORCODE bp_GetSupportedLanguage(BPTABLE* pBP, SLONG* psList, SINT nMax, SINT nListLen);
// psList: count, then up to nMax codes (nMax + 1 elements).
ERRORCODE bp_GetSupportedGrphMode(BPTABLE* pBP, SLONG* psList, SINT nMax);
ERRORCODE bp_ChartPresence(const BPTABLE* pBP, SINT nChartId);
ERRORCODE bp_GetTableAddr(const BPTABLE* pBP, U16 u16Type, UINT32* pAddr, SINT nChartId);
ERRORCODE bp_ItemToDataPresence(const BPTABLE* pBP);
