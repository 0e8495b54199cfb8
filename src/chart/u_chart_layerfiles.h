// The small files of a lake-chart layer folder ("shoalbk"): the setup record's
// map prefix, the layer metadata, and the two tables that go with layer codes
// (descriptors shown for them, order on zero-depth shoreline cards).
#pragma once
#include "chart/u_chart_generic.h"
#include "kernel/l_types.h"

#include <stddef.h>

// Largest files of a layer folder read: each is read whole before it is
// parsed, and anything larger is no such file (far above what a card holds).
constexpr size_t U_CHART_GENERIC_SETUP_MAX = 4096;        // setup.bin: a 24-byte record
constexpr size_t U_CHART_GENERIC_TEXT_MAX = 64 * 1024;    // minfo.txt, partial.txt: a few lines used
constexpr size_t U_CHART_GENERIC_META_MAX = 1024 * 1024;  // metadata: 19 entries and nine numbers

// One catalogue record. Every text taken from a card is cut to its field.
typedef struct LayerItemTag {
    char cLakeName[64];
    char cCountyName[32];
    char cStateName[32];
    char cPath[148];           // folder holding the layer's "shoalbk", ending in "/"
    char cLayerDescriptor[128];
    char cLayerType[16];       // layer code: "2D", "AER", "BT1"
    char cGroupLakeId[20];
    char cCacheID[4];
    char cLayerId[64];
    char cVersion[64];
    double dLat, dLon;
    U32 u32Width, u32Height;
    U32 u32Acres;
    U32 u32Grouping;
    U32 u32GroupID;
    U32 u32GroupDisplayType;
    S32 s32Priority;
    SH_MAP_CARD_TYPE eCardType;
} LAYERITEM;

// Reads a layer's metadata file. bWrite TRUE: every field it names goes into
// *pRecord and *bValidLake is set when the whole record was read. bWrite
// FALSE: only the group lake id (20 bytes) and the map version (64 bytes) are
// given back, and the read stops after the group lake id. FALSE when the file
// does not open, a required entry is empty, or an entry runs past the file.
BOOLEAN U_CHART_GENERIC_bReadMetaData(const char* cFileName, LAYERITEM* pRecord, BOOLEAN* bValidLake, BOOLEAN bWrite,
                                      char* pGroupLakeID, char* pMapVersion);
// The descriptor shown for a layer code (case ignored), or the code itself.
const char* U_CHART_GENERIC_pcFindLayerDescriptor(const char* pLayerDir);
// Order of a layer code on a zero-depth shoreline card (case ignored); 10000 when unknown.
U32 U_CHART_GENERIC_u32ShorelinePriority(const char* pLayerType);
