// The chart engine's shared records, base types, status values and the porting reads.
//
// The engine keeps no state between calls and allocates nothing: the caller owns every
// record below and hands it to each call. Every call answers an ERRORCODE:
// CH2_STATUS_SUCCESS (0x80000000), a soft result from 0x10000000 to 0x1FFFFFFF (the work
// was done, with a condition the caller may act on), or an error below 0x10000000, which
// every engine function passes straight up to its caller.
//
// The card is reached only through the four read functions at the end, which forward to
// the port table the chart display installs. A read whose card is gone answers
// CH2_STATUS_CARD_REMOVED, a read past the end of the file CH2_STATUS_BEYOND_FILE; both
// are errors, so a walk over a vanished or truncated file simply ends with that status.
#pragma once
#include "geo/nv_calc.h"      // POSITION, nv_ conversions and the Mercator limits
#include "geo/u_geometry.h"   // POINT
#include "graphics/gr_context.h" // SINT, ERRORCODE, BOOL
#include "kernel/l_types.h"

// ---- Base types (SINT, ERRORCODE and BOOL come from the raster layer) ----
typedef U32 UINT;
typedef U32 UINT32;
typedef U32 ULONG;
typedef S32 SLONG;
typedef U16 UINT16;
typedef S16 SINT16;
typedef U8 UCHAR;
typedef S8 SCHAR;
typedef double FLOAT; // the engine's FLOAT is a double too
typedef double DOUBLE;
typedef U8* STRING;

static_assert(sizeof(SINT) == 4 && sizeof(BOOL) == 4, "32-bit SINT and BOOL");

// ---- Status values ----
constexpr ERRORCODE CH2_STATUS_SUCCESS = 0x80000000u;
constexpr ERRORCODE CH2_STATUS_ABORTED = 0x8100u;                 // the abort checkpoint stopped drawing
constexpr ERRORCODE CH2_STATUS_NO_MAP_DIRECTORY = 0x8101u;        // no map directory record
constexpr ERRORCODE CH2_STATUS_ZOOM_ABOVE_LIMIT = 0x10008101u;    // soft: values still computed
constexpr ERRORCODE CH2_STATUS_ZOOM_BELOW_ZERO = 0x10008102u;     // soft
constexpr ERRORCODE CH2_STATUS_BUFFER_FULL = 0x10008103u;         // soft: more to read next call
constexpr ERRORCODE CH2_STATUS_OUTSIDE_MAP = 0x10008104u;         // soft: conversion still done
constexpr ERRORCODE CH2_STATUS_MERCATOR_Y = 0x8105u;              // |y| beyond 15,433,198
constexpr ERRORCODE CH2_STATUS_DIRECTORY_FULL = 0x10008105u;      // soft: card lists more maps
constexpr ERRORCODE CH2_STATUS_MERCATOR_X = 0x8106u;              // |x| beyond 20,038,300
constexpr ERRORCODE CH2_STATUS_NO_PIXEL_SIZE = 0x810Bu;           // no pixel size, or zero divisor
constexpr ERRORCODE CH2_STATUS_NO_CHART_IMAGE = 0x1000810Du;      // soft: presence mark missing
constexpr ERRORCODE CH2_STATUS_BAD_STEP = 0x810Eu;                // rounding step not positive
constexpr ERRORCODE CH2_STATUS_EMPTY_EXTENT = 0x1000810Eu;        // soft: minimum range returned
constexpr ERRORCODE CH2_STATUS_NO_MORE_LAYERS = 0x10008110u;      // soft
constexpr ERRORCODE CH2_STATUS_END_OF_FEATURES = 0x10008111u;     // soft
constexpr ERRORCODE CH2_STATUS_RUN_NOT_CONTINUED = 0x10008112u;   // soft: next run pointer bit 31 clear
constexpr ERRORCODE CH2_STATUS_NO_LANGUAGE_TEXT = 0x10008113u;    // soft
constexpr ERRORCODE CH2_STATUS_TEXT_NOT_FOUND = 0x10008114u;      // soft
constexpr ERRORCODE CH2_STATUS_TEXT_NUMBER_LOW = 0x10008115u;     // soft: text number below 9
constexpr ERRORCODE CH2_STATUS_NO_MAP_HEADER = 0x8118u;           // no map header record there
constexpr ERRORCODE CH2_STATUS_NO_LAYER = 0x8119u;                // no layer selected
constexpr ERRORCODE CH2_STATUS_NO_RELATION = 0x811Au;             // feature has no relation data
constexpr ERRORCODE CH2_STATUS_NO_LANGUAGE_DIRECTORY = 0x811Cu;
constexpr ERRORCODE CH2_STATUS_LANGUAGE_BEYOND = 0x8126u;         // language beyond the directory
constexpr ERRORCODE CH2_STATUS_NO_PORT_DIRECTORY = 0x10008126u;   // soft
constexpr ERRORCODE CH2_STATUS_TEXT_INDEX_FULL = 0x10008128u;     // soft: > 5000 text blocks
constexpr ERRORCODE CH2_STATUS_LATITUDE = 0x2001u;                // from the degree conversions
constexpr ERRORCODE CH2_STATUS_LONGITUDE = 0x2002u;
// Card access and malformed cards.
constexpr ERRORCODE CH2_STATUS_CARD_REMOVED = 0x81F0u; // the card of that chart is gone
constexpr ERRORCODE CH2_STATUS_BEYOND_FILE = 0x81F1u;  // read past the end of the file, card present
constexpr ERRORCODE CH2_STATUS_BAD_RECORD = 0x81F2u;   // a record or field that does not fit, a loop, a bad count

inline constexpr bool CH2_bIsError(ERRORCODE e) { return e < 0x10000000u; }

// ---- Card constants ----
constexpr SINT CH2_MAX_CHARTS = 472;                 // chart-file slots of the block cache
constexpr UINT32 CH2_PRESENCE_MARK = 0x081273ABu;    // bytes 4 to 7 of a chart file
constexpr UINT32 CH2_PRESENCE_ADDRESS = 4;
constexpr UINT32 CH2_END_OF_CHAIN = 0xFFFFFFFFu;     // link target that ends the chain
constexpr SINT CH2_MAX_OVZ = 14;                     // card unit = 2^14 map pixels
constexpr SINT CH2_MAX_SCALE_LIMIT = 6;
constexpr SINT CH2_DEFAULT_AREA = 512;               // drawing-area pixels per unit of fEle

// Reading-type tags of CHARTCONTEXT2.
constexpr SINT CH2_READ_PLAIN = 0;
constexpr SINT CH2_READ_LAYER_FEATURE = 2;
constexpr SINT CH2_READ_VECTOR_POINTERS = 3;
constexpr SINT CH2_READ_COORDINATES = 4;
constexpr SINT CH2_READ_PORT_SERVICES = 5;

// Record types (low 6 bits of the header word).
constexpr SINT CH2_RECORD_LINK = 0;
constexpr SINT CH2_RECORD_MAP_DIRECTORY = 4;
constexpr SINT CH2_RECORD_LANGUAGE_DIRECTORY = 5;
constexpr SINT CH2_RECORD_PORT_DIRECTORY = 6;
constexpr SINT CH2_RECORD_MAP_HEADER = 17;
constexpr SINT CH2_RECORD_LAYER = 18;
constexpr SINT CH2_RECORD_GROUP = 19;
constexpr SINT CH2_RECORD_AREA = 24;
constexpr SINT CH2_RECORD_AREAS_1 = 25;
constexpr SINT CH2_RECORD_AREAS_2 = 26;
constexpr SINT CH2_RECORD_LINE = 32;
constexpr SINT CH2_RECORD_LINES_1 = 33;
constexpr SINT CH2_RECORD_LINES_2 = 34;
constexpr SINT CH2_RECORD_POINT = 40;
constexpr SINT CH2_RECORD_POINTS_1 = 41;
constexpr SINT CH2_RECORD_POINTS_2 = 42;
constexpr SINT CH2_RECORD_SOUNDING = 44;
constexpr SINT CH2_RECORD_SOUNDINGS = 45;
constexpr SINT CH2_RECORD_TEXT_BLOCK = 48;
constexpr SINT CH2_RECORD_RELATION = 54;

// Header word bits.
constexpr UINT16 CH2_HEADER_TYPE_MASK = 0x003F;
constexpr UINT16 CH2_HEADER_GROUP_FLAG = 0x4000;
constexpr UINT16 CH2_HEADER_VALID = 0x8000;

// ---- Records ----

// The read position handed to every read.
typedef struct tag_CHARTCONTEXT2 {
    SINT ChartId;    // block-cache slot, 0 to 471
    UINT32 Address;  // byte address in that file; every read advances it
    SINT ReadingType;
} CHARTCONTEXT2;

// A position inside the record chain. Starts with its CHARTCONTEXT2, so the record
// context can be handed to the reads itself.
typedef struct tag_RECORDCONTEXT2 {
    CHARTCONTEXT2 sChartContext;
    UINT16 usRecordType;                      // the whole header word
    UINT32 ulRecordLength;                    // body length in bytes
    UCHAR ucNoOfBytesForLengthsWithinRecord;  // 1, 2 or 4
    UINT32 ulRecordAddress;                   // first byte of the body
    UINT32 ulNextRecordAddress;               // body address + length
} RECORDCONTEXT2;

// One entry of the chart task's chart list.
typedef struct tag_CHARTCONFIG2 {
    SINT iChartId; // -1: no usable chart
    BOOL bDeviceIsRemovable;
    UCHAR ucChartSelectFileType; // 1 internal, 2 chart card, 3 fishing card, 0 other
} CHARTCONFIG2;

typedef struct tag_LIMITS2 {
    SINT iMaxScale;
    SINT iMaxOvz;
} LIMITS2;

typedef struct tag_MAPHEADER2 {
    SINT iChartDeviceId; // -1 when cleared
    SINT iMapId;         // -1 when cleared
    SINT iMaxScale;
    UINT16 usMapCode;
    SINT16 usMapType;
    SLONG slLeftInMercatorMeters;
    SLONG slBottomInMercatorMeters;
    SLONG slRightInMercatorMeters; // smaller than left: the map crosses the 180th meridian
    SLONG slTopInMercatorMeters;
    UINT16 usMapTitle;
    UINT16 usMapNotes;
    SLONG slResolutionX; // map pixels: the card's value times 16,384
    SLONG slResolutionY;
    UINT16 usIntendedUsage;
    UINT16 usUsageLimitations;
    SINT slRangeUpper;
    SINT slRangeLower;
    UINT32 ulAddressOfSpatialDataRecordForMap;
    UINT32 ulAddrOfTheFirstMapLayerRec;
    FLOAT fMaxField; // ground width of the whole map, metres
    FLOAT fMinField; // fMaxField / 2^iMaxScale
    LIMITS2 sEnvLim;
} MAPHEADER2;

typedef struct tag_MAPZOOM2 {
    SINT iScaling; // zoom power in effect
    SLONG slMsize; // 256 << iMaxOvz
    SLONG slGCSizeX;
    SLONG slGCSizeY;
    FLOAT fMmPixX;
    FLOAT fMmPixY;
    FLOAT fEle; // 2^iScaling; 1.0 when cleared
    FLOAT fCve;
    FLOAT fCvf;
    FLOAT fCvd;
} MAPZOOM2;

typedef struct tag_MAPVIEW2 {
    POINT sPointScreenOrg;
    POINT sPointLeftBottom;
    POINT sPointRightTop;
    POINT sPointMiddle;
    POINT sLeftBottomInMM;
    POINT sRightTopInMM;
    FLOAT fRange; // half the drawing-area width, nautical miles
    POSITION sGridMiddle; // minutes, rounded down to the grid step
    FLOAT fGridStep;      // minutes
    FLOAT fGridKlat;
} MAPVIEW2;

typedef struct tag_CHARTVIEW2 {
    SINT iZoomLevel;
    SINT iScaling; // zoom power minus iMaxOvz; negative is over-zoom
    UINT32 ulViewOrigX;
    UINT32 ulViewOrigY;
    UINT32 ulViewSizeX;
    UINT32 ulViewSizeY;
} CHARTVIEW2;

typedef struct tag_VIDEOMEMORYSIZE2 {
    SINT iWidth;
    SINT iHeight;
} VIDEOMEMORYSIZE2;

// What the walks over one map context passed over, for the caller to report. The
// engine only counts; the caller clears the counts with the rest of its context.
typedef struct tag_CH2_SKIPPED {
    UINT32 ulFeatureRecords; // feature records that do not hold together (ch2_GetFeature)
    UINT32 ulAttributes;     // attribute values that cannot be read (ch2_GetAttribute)
} CH2_SKIPPED;

typedef struct tag_MAPCONTEXT2 {
    RECORDCONTEXT2 sRecordContext;
    MAPHEADER2 sMapHeader;
    MAPZOOM2 sMapZoom;
    MAPVIEW2 sMapView;
    CHARTVIEW2 sChartView;
    UINT16 usNumberOfLayers;
    UINT16 usCurrentLayerNumber;
    UINT32 ulAddrOfTheNextMapLayerRec;
    UINT32 ulLayerOnOffFlags[8]; // bit (code % 32) of word (code / 32)
    SINT slDepthValuesList[4];
    VIDEOMEMORYSIZE2 sVideoSize;
    CH2_SKIPPED sSkipped;
} MAPCONTEXT2;

typedef struct tag_MAPDIRECTORY2 {
    SINT iNumOfMaps; // maps loaded
    SINT iMaxMaps;   // capacity of sMapHeader
    MAPHEADER2* sMapHeader; // caller's array of iMaxMaps headers
} MAPDIRECTORY2;

typedef struct tag_ATTRIBUTESPRESENT2 {
    ULONG ulAttributeBitMask1;
    ULONG ulAttributeBitMask2;
} ATTRIBUTESPRESENT2;

typedef struct tag_MAPLAYER2 {
    UCHAR ucLayerCode;
    UINT16 usLayerDescription;
    SLONG slLimitLower; // tenths
    SLONG slLimitUpper;
    DOUBLE dLimitLower;
    DOUBLE dLimitUpper;
    UINT32 ulAddressOfFirstFeatureRecord;
    UINT32 ulAddressOfSpatialDataRecordOrCategoryOfAnnotation;
    ATTRIBUTESPRESENT2 sAttributesPresentMask[256]; // one per S-57 type code
} MAPLAYER2;

typedef enum tag_PROCESSSTATE2 {
    LAYERSTATE_NONESPECIFIED2 = 0,
    LAYERSTATE_LAYERSPECIFIED2 = 1,
    LAYERSTATE_RETRIVED_FEATURE2 = 2,
    LAYERSTATE_ENDOF_RECORD2 = 3,
    LAYERSTATE_ENDOF_LAYER2 = 4,
    LAYERSTATE_BUFFER_FULL2 = 5,
    LAYERSTATE_BUFFER_RETURNED2 = 6
} PROCESSSTATE2;

typedef struct tag_LAYERCONTEXT2 {
    UCHAR ucUnitOfMeasure;
    UINT16 iLayerNumber;
    UINT16 iCurrentDepthLayerNumber;
    MAPLAYER2 sLayerInformation;
    UINT32 ulAddressOfNextFeature;
    PROCESSSTATE2 usCurrentState;
} LAYERCONTEXT2;

typedef struct tag_VECTORCONTEXT2 {
    SINT iAbsoluteX;
    SINT iAbsoluteY;
    SINT iRemdX;
    SINT iRemdY;
    UINT32 uiCurrentMemoryLocation;
    UINT32 ulAddressOfNextCOORDS;
    UINT32 ulNumberOfPointerInTheCOORDS;
    UINT32 ulCOORDSPointerCounter;
    UINT32 ulCurrentAddressOfSpatialData;
    BOOL bIsHiddenLine;
} VECTORCONTEXT2;

constexpr SINT CH2_MAPDATA_SIZE = 128;
constexpr SINT CH2_MAPDATA_LONG_SIZE = 256;

typedef struct tag_MAPDATA2 {
    SINT iCount; // integers used
    SINT iBuf[CH2_MAPDATA_SIZE]; // x, y pairs
} MAPDATA2;

typedef struct tag_MAPDATA2_LONG {
    SINT iCount;
    SINT iBuf[CH2_MAPDATA_LONG_SIZE];
} MAPDATA2_LONG;

constexpr SINT CH2_MAX_LANGUAGES = 10;
constexpr SINT CH2_MAX_TEXT_BLOCKS = 5000;

typedef struct tag_LANGUAGECODE2 {
    UCHAR cLanguage[2];
} LANGUAGECODE2;

typedef struct tag_LANGUAGEDIRECTORYITEM2 {
    UCHAR cLanguage[2];
    UCHAR ucUnicodeIndicator; // 1: 16-bit texts
    UINT32 ulAddressOfTheResourceTable;
} LANGUAGEDIRECTORYITEM2;

typedef struct tag_LANGUAGEDIRECTORY2 {
    SINT iNumOfLanguages;
    LANGUAGEDIRECTORYITEM2 sLanglist[CH2_MAX_LANGUAGES];
} LANGUAGEDIRECTORY2;

typedef struct tag_RESOURCETABLE2 {
    SINT iNumOfEntries;
    UINT32 ulAddressOfFirstRecordOutsideTable;
    UINT32 ulStartAddress[CH2_MAX_TEXT_BLOCKS];
    UINT16 usMinId[CH2_MAX_TEXT_BLOCKS];
    UINT16 usMaxId[CH2_MAX_TEXT_BLOCKS];
} RESOURCETABLE2;

typedef struct tag_RESOURCECONTEXT2 {
    SINT iChartDeviceId;
    UINT16 usCurrentlySelectedLanguage;
    LANGUAGEDIRECTORY2 sLanguageDirectory;
    RESOURCETABLE2 sTextResourceTable;
} RESOURCECONTEXT2;

// ---- Porting reads ----
// Each answers CH2_STATUS_SUCCESS and advances Address by the bytes read, or an error
// (CH2_STATUS_CARD_REMOVED, CH2_STATUS_BEYOND_FILE) with the value 0 (the block
// unspecified) and Address left where it was. Words and longs are little-endian.
typedef struct tag_CH2_PORT {
    ERRORCODE (*pfnReadByte)(CHARTCONTEXT2* c, UINT* pValue);
    ERRORCODE (*pfnReadWord)(CHARTCONTEXT2* c, UINT* pValue);
    ERRORCODE (*pfnReadLong)(CHARTCONTEXT2* c, UINT32* pValue);
    ERRORCODE (*pfnReadBlock)(UCHAR* pBuffer, SINT nCount, CHARTCONTEXT2* c);
} CH2_PORT;

// Installs the port (copied); NULL removes it. Called at set-up, before any task reads.
// With no port installed every read answers CH2_STATUS_CARD_REMOVED.
void ch2_SetPort(const CH2_PORT* pPort);

ERRORCODE ch2_ReadByte(CHARTCONTEXT2* c, UINT* pValue);
ERRORCODE ch2_ReadWord(CHARTCONTEXT2* c, UINT* pValue);
ERRORCODE ch2_ReadLong(CHARTCONTEXT2* c, UINT32* pValue);
// A negative count is BAD_RECORD; a count of 0 reads nothing and succeeds.
ERRORCODE ch2_ReadBlock(UCHAR* pBuffer, SINT nCount, CHARTCONTEXT2* c);
