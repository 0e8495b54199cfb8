// The AIS target pool: one record per MMSI, sorted by MMSI, fed by the
// NMEA task with "VDM"/"VDO" sentences. Read and written only under
// RES_AIS_DATA.
#pragma once
#include "kernel/l_types.h"

typedef S32 BOOL; // 4 bytes, FALSE 0 / TRUE 1
typedef U32 UINT;
typedef U32 ULONG;
typedef U8 UCHAR;
typedef double DOUBLE;
typedef S32 UT_TIMEOFS;

typedef struct tag_UT_DATETIME {
    ULONG Date; // day x 10000 + month x 100
    ULONG Time; // hour x 10000 + minute x 100
} UT_DATETIME;

// Results of the AIS decoder (the chart engine's convention).
constexpr U32 AIS_OK = 0x80000000u;
constexpr U32 AIS_ERR_NO_SENTENCE = 0x801u;
constexpr U32 AIS_NOT_ACCEPTABLE = 0x10000804u;
constexpr U32 AIS_BAD_CHECKSUM = 0x10000805u;
constexpr U32 AIS_NO_CHECKSUM = 0x10000806u;
constexpr U32 AIS_BAD_HEADER = 0x10000830u;
constexpr U32 AIS_NOTHING_UPDATED = 0x10000801u;
// A new target found the pool full of live targets and was not taken.
constexpr U32 AIS_POOL_FULL = 0x10000840u;

constexpr int AIS_MAX_TARGETS = 150;
// Seconds of silence after which a target leaves the pool.
constexpr U32 AIS_TARGET_TIMEOUT_S = 960;

typedef enum tag_enNavStatus : S32 {
    UNDER_WAY_USING_ENGINE = 0,
    AT_ANCHOR = 1,
    NOT_UNDER_COMMAND = 2,
    RESTRICTED_MAN = 3,
    CONSTRAINED_BY_DRAUGHT = 4,
    MOORED = 5,
    AGROUND = 6,
    ENGAGED_IN_FISHING = 7,
    UNDER_WAY_SAILING = 8,
    FOR_FUTURE_HSC = 9,
    FOR_FUTURE_WIG = 10,
    FOR_FUTURE_11 = 11,
    FOR_FUTURE_12 = 12,
    FOR_FUTURE_13 = 13,
    FOR_FUTURE_14 = 14,
    NAV_STATUS_NOT_DEFINED = 15,
} enNavStatus;

typedef enum tag_enPosAccuracy : S32 {
    GREATER_TEN_METERS = 0,
    LOWER_TEN_METERS = 1,
} enPosAccuracy;

typedef enum tag_enValFlagIndex : S32 {
    MMSI_FLAG_INDEX = 0,
    LASTMSG_FLAG_INDEX = 1,
    NAVSTATUS_FLAG_INDEX = 2,
    ROT_FLAG_INDEX = 3,
    SOG_FLAG_INDEX = 4,
    COG_FLAG_INDEX = 5,
    POSACC_FLAG_INDEX = 6,
    SHIPPOS_FLAG_INDEX = 7,
    SHIPTYPE_FLAG_INDEX = 8,
    SHIPDIM_FLAG_INDEX = 9,
    TRUEHEAD_FLAG_INDEX = 10,
    UTCSEC_FLAG_INDEX = 11,
    ALTITUDE_FLAG_INDEX = 12,
    NAME_FLAG_INDEX = 13,
    IMO_FLAG_INDEX = 14,
    DEST_FLAG_INDEX = 15,
    ETA_FLAG_INDEX = 16,
    CALLSIGN_FLAG_INDEX = 17,
    DRAUGHT_FLAG_INDEX = 18,
    LAST_VALFLAG_INDEX = 19,
} enValFlagIndex;

typedef struct tag_strRot {
    double Value; // degrees per minute
    BOOL Right;   // turning to starboard
} strRot;

typedef struct tag_strDimRefPos {
    UINT DimBow_A;
    UINT DimStern_B;
    UINT DimPort_C;
    UINT DimStarboard_D;
} strDimRefPos;

typedef struct tag_aisTargetINFO {
    BOOL validTarget;
    ULONG MMSI;
    UCHAR LastMsg;
    enNavStatus NavStatus;
    strRot Rot;
    double Sog; // knots
    enPosAccuracy PosAccuracy;
    double Latitude;  // degrees, north positive
    double Longitude; // degrees, east positive
    double Cog;       // degrees
    UINT TrueHeading;
    UCHAR TimeStamp_UTCsec;
    UINT Altitude; // metres
    UCHAR Name[21];
    UCHAR ShipType;
    strDimRefPos ShipDimension;
    ULONG IMO;
    UCHAR CallSign[8];
    UT_DATETIME Eta;
    UCHAR Destination[21];
    double Draught; // metres
    DOUBLE CPA;     // nautical miles
    DOUBLE TCPA;    // minutes; 0 when not closing
    BOOL validityFlag[LAST_VALFLAG_INDEX];
} aisTargetINFO;

typedef struct tag_ais_DeviceInfo {
    aisTargetINFO aisInfo;
    UT_TIMEOFS ReceiveLastTime; // "IDTM" seconds of the last merge
    BOOL bAisAlarmActive;
    BOOL bAisAlarmCleared;
    char sAlarmString[21];
} ais_DeviceInfo;

typedef struct tag_AISPOOL {
    ais_DeviceInfo TargetStruct[AIS_MAX_TARGETS];
    UINT NumOfTargets;
} AISPOOL;

typedef enum tag_enCode_ais : S32 {
    AIS_CODE_NONE = 0,
    AIS_CODE_ABM = 1,
    AIS_CODE_BBM = 2,
    AIS_CODE_VDM = 3,
    AIS_CODE_VDO = 4,
} enCode_ais;

U32 ais_InitStruct(AISPOOL* pPool);
// Forgets every partly assembled multi-sentence message.
void ais_ResetAssembly(void);
// Decodes one "VDM"/"VDO" sentence (text from the talker letters on, no
// leading "!") and merges its target; *pTime is the "IDTM" reception time.
// pTotal and pNumber receive the fragment count and number of a good header.
U32 ais_DecodeVDM(AISPOOL* pPool, unsigned* pTotal, unsigned* pNumber, char* pSentence, ULONG* pTime);
U32 ais_DecodeABM(AISPOOL* pPool, unsigned* pTotal, unsigned* pNumber, char* pSentence);
U32 ais_DecodeBBM(AISPOOL* pPool, unsigned* pTotal, unsigned* pNumber, char* pSentence);
U32 ais_RemoveTarget(AISPOOL* pPool, UINT index);
U32 ais_CopyTarget(aisTargetINFO* pDst, aisTargetINFO* pSrc);
U32 ais_CopyData(AISPOOL* pSrc, AISPOOL* pDst);
U32 ais_ResetABM(AISPOOL* pPool, unsigned* pTotal, unsigned* pNumber, char* pSentence);
// Full check of a sentence with "!"; a checksum mismatch is retried once with
// every "?" of the payload read as "<".
U32 ais_MsgCheck(char* pSentence, enCode_ais* pKind);
