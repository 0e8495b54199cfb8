// Tide and current stations: the working records the engines read and the
// loaders that fill them from a station block of the port-services section.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/bp_dir.h"
#include "portinfo/tc_common.h"
#include "portinfo/tc_fixed.h"

// A refused block: too long for the scratch, shorter than its layout, or
// values beyond what the 16.16 engines can hold.
constexpr U32 TC_STATUS_BAD_BLOCK = TC_STATUS_NO_DATA;

// Constituents the constituent table knows.
#define TC_CONSTITUENT_ROWS 133

namespace tce {

struct PRIMARY_TIDE_DATA {
    S16 datum; // mm, added to the harmonic sum
    S32 count;
    tide_component* components;
    S32 meridian; // s
    S32 shift;    // LocalTimeOffset - meridian, s (beyond 16 bits for far zones)
};

struct SECONDARY_TIDE_DATA {
    PRIMARY_TIDE_DATA* reference;
    S32 high_time;
    S16 high_add;
    fixed high_ratio;
    S32 low_time;
    S16 low_add;
    fixed low_ratio;
    S32 meridian;
    S32 shift;
};

// A current station holds the fields of a tide station first: the harmonic
// engine runs on either.
struct PRIMARY_CURRENT_DATA : PRIMARY_TIDE_DATA {
    U16 flood_direction; // arc-minutes
    U16 ebb_direction;
    U32 square_root;
};

struct PRIMARY_ROTARY_DATA {
    PRIMARY_CURRENT_DATA* major;
    PRIMARY_CURRENT_DATA* minor;
    U16 reference_direction;
    U16 flood_direction;
    U16 ebb_direction;
};

struct SECONDARY_CURRENT_DATA {
    void* reference; // PRIMARY_CURRENT_DATA, or PRIMARY_ROTARY_DATA for a rotary reference
    S32 flood_time;
    S16 flood_add;
    fixed flood_ratio;
    S32 slack_flood_time;
    S32 ebb_time;
    S16 ebb_add;
    fixed ebb_ratio;
    S32 slack_ebb_time;
    U16 flood_direction;
    U16 ebb_direction;
    S32 meridian;
    S32 shift;
};

} // namespace tce

// The harmonic working record of one call.
struct TC_GLOBALS {
    BPTABLE* pTable;
    S32 ReferenceMeridian;
    S32 OwnMeridian;
    S32 Shift;
    DOUBLE MeanLevel;
    DOUBLE MinorMean;
    // Secondary currents: seconds, then the speed ratios.
    DOUBLE SlackFloodTime, SlackEbbTime, MaxFloodTime, MaxEbbTime;
    DOUBLE FloodRatio, EbbRatio;
    // Secondary tides: minutes, ratios, mm.
    DOUBLE HighTime, LowTime, HighRatio, LowRatio, HighAdd, LowAdd;
    DOUBLE FloodDirection, EbbDirection;
    DOUBLE SecFloodDirection, SecEbbDirection;
    DOUBLE Datum[4];
    tce::PRIMARY_TIDE_DATA PrimaryTide;
    tce::SECONDARY_TIDE_DATA SecondaryTide;
    tce::PRIMARY_CURRENT_DATA Major;
    tce::PRIMARY_CURRENT_DATA Minor;
    tce::SECONDARY_CURRENT_DATA SecondaryCurrent;
    tce::PRIMARY_ROTARY_DATA Rotary;
};

struct BA_TIDE_PARAMS;

// Grouped Admiralty groups: 1 mean level, 2 to 9 phases and amplitudes of
// M2, S2, K1, O1, 10 to 13 the shallow-water terms, 14 the seasonal change.
enum : U16 {
    BA_FLAG_SEASONAL = 1u << 13,
};
constexpr int BA_MEAN_LEVELS = 10;

// Admiralty working record of a tide station (a secondary's own values too).
struct BA_TIDE_STATION {
    BPTABLE* pTable;
    BA_TIDE_PARAMS* pParams; // the parameters of the current date
    U16 Flags;               // bit g - 1: group g holds values by month
    S32 Meridian;            // s
    DOUBLE Harmonic[12][8];  // by month: g, H of M2, S2, K1, O1
    DOUBLE Shallow[12][4];   // by month: phi4, f4, phi6, f6
    DOUBLE MeanLevel[BA_MEAN_LEVELS];
    DOUBLE Seasonal[12];
    DOUBLE Levels[4]; // MHWS, MHWN, MLWN, MLWS, metres
    U16 RefMethod;
    U16 OwnMethod;
    DOUBLE HighTimes[2], HighDiffs[2], LowTimes[2], LowDiffs[2]; // s
    DOUBLE HeightDiffs[4];                                       // m
    DOUBLE SecSeasonal[12];
};

struct BA_CURRENT_STATION {
    BPTABLE* pTable;
    S32 Meridian;
    DOUBLE Entries[13][5]; // hour, direction, spring rate, second direction, neap rate
};

TC_GLOBALS* tc_InitGlobalsStruct(TC_GLOBALS* g, SINT nIgnored, BPTABLE* pTable);
// The time meridian at the head of every station's data, in seconds.
S32 tc_StationMeridian(const UCHAR* pData);

U32 tc_NOAATideDataLoad(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, UINT32 ulRefEntry, U16 u16Length, U16* pMethod);
U32 tc_NOAACurrentDataLoad(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, U16 u16RefItemCode, UINT32 ulRefEntry,
                           U16 u16Length, U16* pMethod);
U32 tc_SecondaryCurrentDataLoad(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, UINT32 ulLength);
U32 tc_GetGlobalCommonConstituents(BPTABLE* pTable);

U32 tc_BATideDataLoad(BA_TIDE_STATION* ba, SINT nItem, UINT32 ulEntry, UINT32 ulRefEntry, U16 u16Length, U16* pMethod);
U32 tc_BAExtraTideDataLoad(BA_TIDE_STATION* ba, const UCHAR* pBuff, UINT32 ulLength);
U32 tc_BACurrentDataLoad(BA_TIDE_STATION* ba, BA_CURRENT_STATION* bc, SINT nItem, UINT32 ulEntry, U16 u16RefItemCode,
                         UINT32 ulRefEntry, U16 u16Length, U16* pMethod);
