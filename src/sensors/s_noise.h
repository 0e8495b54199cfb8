// The background noise of one received ping, and the ping's description.
#pragma once
#include "sensors/s_filter.h"

typedef struct tag_SONAR_PING_LOCATION {
    S32 s32Latitude;  // internal position units
    S32 s32Longitude;
    BOOLEAN bPositionValid;
} SONAR_PING_LOCATION;

typedef struct tag_FISH_CRITERIA {
    U8 u8MinPeakAmplitude;
    U8 u8MaxPeakAmplitude;
    BOOLEAN bRemovedFish;
    U32 u32MinElongationUs, u32MaxElongationUs, u32ElongationUs;
} FISH_CRITERIA;

typedef struct tag_FISH_TARGET {
    U32 u32DepthInSamples;
    U8 u8Size;
    U8 u8Peak;
    BEAM beam;
    BOOLEAN bIgnoreThisFish;
    BOOLEAN bIdPlusThisFish;
    FISH_CRITERIA criteria;
    struct tag_FISH_TARGET* pPreviousInstance;
} FISH_TARGET;

typedef struct tag_FISH_TARGET_LIST {
    U8 u8NumberOfTargets;
    BOOLEAN bSimulatedFishList;
    FISH_TARGET target[6];
} FISH_TARGET_LIST;

typedef struct tag_PING_DESCRIPTOR {
    BEAM Beam;
    U8 u8AdcChannel;
    U8 u8TransmitCycles;
    U8 u8TransmitPower;
    U32 u32NumberOfSamples;
    U8* pu8RawSonarData;
    U8* pu8TvgdData;
    BOOLEAN bSimulated;
    U32 u32SamplePeriodMicroSeconds;
    U16 u16MilliSecondsBetweenPings;
    U16 u16MilliSecondsBeforeNextPing;
    FISH_TARGET_LIST SimulatedFishList;
    SONAR_PING_LOCATION Location;
    float fDepthMetres;
    float fDepthOffsetFeet;
    U8 u8NoiseLevel;
    U8 u8PeakNoiseLevel;
    U8 u8Transducer;
    U32 u32TransmitFrequencyHertz;
    U32 u32TimeStampMilliSeconds;
    U8 u8BandwidthControl;
    U32 u32PingIndex;
    BOOLEAN bReversePing;
    U32 u32PPIPositionInfo;
} PING_DESCRIPTOR;

// The mean raw amplitude after the first 832 microseconds (a sample period
// of 0 skips nothing); the largest one through pu8Max when given. 0 for a
// ping without samples.
U8 S_NOISE_u8Measure(PING_DESCRIPTOR* pPing, U8* pu8Max);
