// The lake list built from catalogue records given directly, for the tests
// (the catalogue reader supplies them in the unit).
#pragma once
#include "chart/u_chart_lakelist.h"

typedef struct SbmLakeListSource {
    const char* pcPath;       // card or layer folder, ending in "/"
    SH_MAP_CARD_TYPE eKind;
    U32 u32Grouping;
} SbmLakeListSource;

void U_CHART_LAKELIST_vBuild(const SbmLakeListSource* pRecords, U32 u32Count, U32 u32Groups);
