// Chart set-up: finds the chart files of both memory cards and of internal
// storage, opens each in a slot of the block cache and loads the map
// directory of every chart; and the older port-services readers over the
// cache and over bytes already copied into memory.
#pragma once
#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

constexpr int T_CHART_READB_MAX_ENTRIES = 472;
constexpr int T_CHART_READB_MAX_CARD_FILES = 372; // counted files of one card
constexpr int T_CHART_READB_MAX_INTERNAL = 100;
// Maps of one chart file taken at set-up; a directory listing more is not used.
constexpr SINT T_CHART_READB_MAX_MAPS = 4096;

// Memory for the map directories: n bytes that stay until the caller's next
// set-up, or NULL when it has no more (the chart is then not used).
typedef void* (*T_CHART_READB_ALLOC)(U32 n);

// Fills list (472 entries) and directories (one per entry, NULL where the
// entry holds no map directory: port services and photo files) and returns
// the entries used. A chart file that does not open or whose directory is
// refused holds no entry and no cache slot. The chart task closes all chart
// files before.
int T_CHART_READB_nInitCharts(CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirectories, T_CHART_READB_ALLOC pfnAlloc);
BOOLEAN T_CHART_READB_bHasRudirarasChartFromSdCard(void);
BOOLEAN T_CHART_READB_bIsChartCard(U32 u32Slot);      // an "NV2" file was found
BOOLEAN T_CHART_READB_bIsFishNChipCard(U32 u32Slot);  // an "NV3" file was found
// The card name of a slot ("" when none), as published in "CCHA" / "CCH1".
const char* T_CHART_READB_pcCardName(U32 u32Slot);

// The name of a card of another kind (lake chart and the like) that the
// chart-source switch publishes instead; NULL when it has none. Installed by
// the switch; without it such cards publish no name.
typedef const char* (*T_CHART_READB_OTHER_CARD_NAME)(U32 u32Slot);
void T_CHART_READB_vSetOtherCardName(T_CHART_READB_OTHER_CARD_NAME pfn);

// Read position of the port-services and tide readers. eStatus starts as
// CH2_STATUS_SUCCESS and keeps the first failure: a reader that fails
// answers 0, leaves the address, and every later read of the context answers
// 0 until the caller resets it.
typedef struct tagCHART_CONTEXT {
    SINT ChartId;
    UINT32 Address;
    ERRORCODE eStatus;
} CHART_CONTEXT;

SINT ch_ReadByte(CHART_CONTEXT* c);        // 0 to 255
SINT ch_ReadWord(CHART_CONTEXT* c);        // unsigned 16-bit
UINT32 ch_GetChUDblWord(CHART_CONTEXT* c); // 32-bit
SLONG ch_GetChSDblWord(CHART_CONTEXT* c);
void ch_ReadBlock(CHART_CONTEXT* c, UINT nCount, UCHAR* pBuffer); // zero-filled on failure

// Readers of a memory copy: read at *pp and advance it.
SINT ch_ReadByteCache(UCHAR** pp);         // signed byte
SINT ch_ReadWordCache(UCHAR** pp);         // signed 16-bit
UINT32 ch_GetChUDblWordCache(UCHAR** pp);
SLONG ch_GetChSDblWordCache(UCHAR** pp);
// A little-endian single: 0.0 for a zero exponent, the value for exponents
// within 2^-31 to 2^31, otherwise the all-ones NaN that stands for "missing".
DOUBLE ch_ReadFloatCache(UCHAR** pp);
