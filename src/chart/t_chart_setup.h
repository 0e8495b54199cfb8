// Chart set-up per card slot: the kind of card in each slot, the base and
// overlay layers of the panes, every vendor chart file with its tables, and
// the choice of the active chart source. Runs in the chart task.
#pragma once
#include "chart/u_chart_generic.h"
#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

// Best-scale entry of a map whose header fails the sanity check: never the best.
constexpr S32 T_CHART_BEST_SCALE_NONE = 0x7FFFFFFF;
// Polls of "CSLR" (2 ms apart) before the set-up goes on without the navigation task.
constexpr U32 T_CHART_SETUP_CSLR_MAX_POLLS = 2500;

// Classifies the cards in the slots and publishes "CSL0", "CSL1", "CSLR".
void T_CHART_vEstablishChartTypesInSlots(BOOLEAN bForce);
// Chooses the layers, opens every chart file and its tables, chooses the source.
void T_CHART_vSetupCharts(U32 nLanguage);
// After the drawing refused a chart: when no chart of a card is left to draw,
// the base map takes over as the set-up would have chosen it.
void T_CHART_vSourceAfterRefusal(void);
// Both panes back to base layer 0, no overlay, opacity 255, published.
void T_CHART_vResetLayerIndices(void);
// Sets the satellite-map option of one pane.
void T_CHART_vSetSatelliteLayer(U32 u32Base, S32 s32Overlay, BOOLEAN bRight);

// What "SCB3", "SCO3" and "SO3R" hold: the CRC-32 of a layer's cache
// identifier (0 for none). A stored value outlives the text it was taken
// from, so it is compared, never followed.
U32 T_CHART_u32CacheIDCrc(const char* pcCacheID);

// Chart-text language code ("EN" ...) and port-services language of a
// user-interface language number.
const char* T_CHART_pcChartLanguageCode(U32 nLanguage);
S32 T_CHART_s32PortServicesLanguage(U32 nLanguage);

// Sanity check of a map header before its values are divided or shifted by.
BOOLEAN T_CHART_bMapHeaderSane(const MAPHEADER2* pHeader);

// The layer catalogue queries the set-up makes (default: the U_CHART_GENERIC
// ones). Tests put a catalogue of their own in; NULL restores the default.
typedef struct tag_T_CHART_SETUP_CATALOGUE {
    const char* (*pfnGetPrefix)(const char* pcSetupPath);
    U32 (*pfnNumOfRecords)(void);
    SH_MAP_CARD_TYPE (*pfnGetCardTypeFromIndex)(U32 u32Index);
    const char* (*pfnGetChartCacheID)(U32 u32Index);
    const char* (*pfnGetLayerID)(U32 u32Index);
    U32 (*pfnGetGroupingFromIndex)(U32 u32Index);
    U32 (*pfnGetGroupDisplayIDFromIndex)(U32 u32Index);
    U32 (*pfnFirstLayerOfType)(SH_MAP_CARD_TYPE eType);
    U32 (*pfnGetChartSelectGroups)(void);
} T_CHART_SETUP_CATALOGUE;
void T_CHART_SETUP_vSetCatalogue(const T_CHART_SETUP_CATALOGUE* pCatalogue);
