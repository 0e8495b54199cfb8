// The chart-select catalogue: every layer the lake-chart cards in the two
// slots offer, grouped by lake, with the side lists of incomplete layers and
// of layers the second card repeats.
//
// The navigation task builds it (a scan, then whole-card records); the chart,
// chart-select and view tasks read it. A build works on a copy and puts it in
// place under the catalogue's lock, so a reader sees the old catalogue or the
// new one, never one half-built. Texts handed out stay valid until the second
// build after the one that made them; cache ids stay valid for good.
//
// Readers declared in u_chart_generic.h (count, groups, kind, cache id, path,
// layer code, grouping, display type, first layer of a kind, closest lake)
// belong to this module too.
#pragma once
#include "chart/u_chart_layerfiles.h"

// Size limits: one pool block each, and the ids a slot can issue.
constexpr U32 U_CHART_CATALOG_MAX_RECORDS = 1313;
constexpr U32 U_CHART_CATALOG_MAX_PARTIAL = 6405;
constexpr U32 U_CHART_CATALOG_MAX_DUPLICATE = 4270;
constexpr U32 U_CHART_CATALOG_MAX_PER_SLOT = 651;

// A layer of the chart-select menu, texts in the current text mode.
typedef struct InfoNodeTag {
    U32 u32Index;
    S32 s32GroupIndex;
    char cLakeName[64];
    char cLayerName[16];
    char cLayerDescriptor[128];
} LAYERINFONODE;

// Rebuilds the catalogue and both side lists from the slots whose flag is
// non-zero; reports per slot a chart-select card (bCS) and a
// fishing-prediction card (bGmq). Logs every record.
void U_CHART_GENERIC_vSetupChartSelect(U32 u32Device0, U32 u32Device1, BOOLEAN* bCS0, BOOLEAN* bCS1, BOOLEAN* bGmq0,
                                       BOOLEAN* bGmq1);
// Appends the records of a whole card of kind eCard in a slot, as a new group.
void U_CHART_GENERIC_vAddCard(SH_MAP_CARD_TYPE eCard, U32 u32DeviceNum);

// Readers: an index at or past the count, or an unloaded catalogue, gives the default named.
U32 U_CHART_GENERIC_u32NumberLayers(U32 u32Grouping);                       // 0
BOOLEAN U_CHART_GENERIC_vGetChartSelectLayers(LAYERINFONODE* pLayerInfo, U32 u32Grouping,
                                              U32 u32AllocatedLayers);      // FALSE
const char* U_CHART_GENERIC_pGetChartSelectLakeName(U32 u32Grouping);       // NULL; the group's last record
const char* U_CHART_GENERIC_pGetGroupLakeID(U32 u32Grouping);               // NULL; the group's first record
const char* U_CHART_GENERIC_pGetLayerPath(U32 u32Index);                    // NULL; card path, its "shoalbk" present
const char* U_CHART_GENERIC_pGetProductLayerID(U32 u32Index);               // NULL
const char* U_CHART_GENERIC_pGetProductLayerVersion(U32 u32Index);          // NULL
BOOLEAN U_CHART_GENERIC_bChartValid(S32 s32Index);                          // FALSE
U32 U_CHART_GENERIC_u32FirstLayerOfGroup(U32 u32Grouping);                  // 0
U32 U_CHART_GENERIC_u32IndexFromCacheID(const char* pCacheID);              // the count
S32 U_CHART_GENERIC_s32GetIndexFromProductLayerID(const char* pProductID);  // the count
U32 U_CHART_GENERIC_u32NumOfPartialRecords(void);
U32 U_CHART_GENERIC_u32NumOfDuplicateRecords(void);
const char* U_CHART_GENERIC_pGetPartialProductLayerID(U32 u32Index);        // NULL
const char* U_CHART_GENERIC_pGetDuplicateProductLayerID(U32 u32Index);      // NULL
const char* U_CHART_GENERIC_pGetDuplicateProductLayerVersion(U32 u32Index); // NULL
const char* U_CHART_GENERIC_pGetPartialLayerPath(const char* pProductLayerID); // NULL
// A copy of record u32Index; FALSE when there is none.
BOOLEAN U_CHART_GENERIC_bGetRecord(U32 u32Index, LAYERITEM* pRecord);
