// Features of a chart layer: the feature record walk, its view and zoom
// filters, and relation data.
#pragma once
#include "chartengine/ch2_types.h"

// Feature record kinds met in a layer's feature chain.
enum {
    CH2_FEATURE_END = 0,
    CH2_FEATURE_GROUP = 19,
    CH2_FEATURE_AREA = 24,
    CH2_FEATURE_AREAS1 = 25,
    CH2_FEATURE_AREAS2 = 26,
    CH2_FEATURE_LINE = 32,
    CH2_FEATURE_LINES1 = 33,
    CH2_FEATURE_LINES2 = 34,
    CH2_FEATURE_POINT = 40,
    CH2_FEATURE_POINTS1 = 41,
    CH2_FEATURE_POINTS2 = 42,
    CH2_FEATURE_SOUNDING = 44,
    CH2_FEATURE_SOUNDINGS = 45,
    CH2_FEATURE_RELATION = 54,
};

// ch2_GetFeature flags.
#define CH2_FEATURE_FILTER_VIEW 0x1u
#define CH2_FEATURE_FILTER_ZOOM 0x2u

// Filter answers.
#define CH2_FILTER_REJECT 0
#define CH2_FILTER_PARTLY 1
#define CH2_FILTER_ACCEPT 2

// Outcode bits of ch2_CheckPointAgainstRect.
#define CH2_OUT_ABOVE 1
#define CH2_OUT_BELOW 2
#define CH2_OUT_RIGHT 4
#define CH2_OUT_LEFT 8

typedef struct {
    SCHAR cMinZoomLevel;
    SCHAR cMaxZoomLevel;
    UCHAR ucS57Type;
    SLONG lLatitudeCoordinates;  // y, Mercator metres
    SLONG lLongitudeCoordinates; // x, Mercator metres
    SLONG lxViewCoordinates;
    SLONG lyViewCoordinates;
    FLOAT fValue;
    BOOL bGroupFlag;
} FEATUREINFO2;

// Where each present attribute's value starts in a feature's list, found by one walk
// and kept for the later look-ups of the same feature; the key is what the walk
// depends on, and a context whose key differs walks again.
#define CH2_ATTRIBUTE_POSITIONS 64
typedef struct {
    BOOL bValid;
    SINT iChartId;
    UINT32 ulListAddress;
    UINT16 usListLength;
    UCHAR ucS57Type;
    SCHAR cMinZoomLevel;
    SCHAR cMaxZoomLevel;
    ATTRIBUTESPRESENT2 sMask;
    UINT32 ulValueAddress[CH2_ATTRIBUTE_POSITIONS];
} ATTRIBUTEINDEX2;

typedef struct {
    FEATUREINFO2 sFeatureRecordInfo;
    UINT16 usRecordTypeOfFeature;
    UINT32 ulVectorOrRelationDataAddress;
    UINT16 usLengthOfRelationData;
    BOOL bIsFeatureRecord;
    BOOL bCheckWithinView;
    UINT16 usLengthOfAttributeData;
    UINT32 ulAddressOfStartOfAttributes;
    UINT32 ulAddressOfNextAttribute;
    SLONG slCurrentAttributePosition;
    ATTRIBUTESPRESENT2 sAttributesPresentMask;
    UCHAR ucUnitOfMeasure;
    SLONG slLowerLeftLonInMercatorMeters;
    SLONG slLowerLeftLatInMercatorMeters;
    SINT iLowerLeftLonInPixels;
    SINT iLowerLeftLatInPixels;
    SINT iUpperRightLonInPixels;
    SINT iUpperRightLatInPixels;
    // End and length width of the record the feature came from: an open
    // multiple record and the vector part are read within them.
    UINT32 ulEndOfFeatureRecord;
    UCHAR ucLengthWidthOfFeatureRecord;
    ATTRIBUTEINDEX2 sAttributeIndex;
} FEATURECONTEXT2;

#define CH2_RELATION_ENTRIES 128

typedef struct {
    UCHAR ucCode;
    ULONG ulValue;
} RELATIONENTRY2;

typedef struct {
    RELATIONENTRY2 sEntry[CH2_RELATION_ENTRIES];
    SINT iCount;
    UINT32 ulReadAddress;
} RELATIONDATA2;

// A filter answers CH2_FILTER_REJECT, _PARTLY or _ACCEPT.
typedef SINT (*CH2_FEATURE_FILTER)(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);

// The next feature of the selected layer that passes the filters chosen by
// flags: 0x80000000 with the feature in pFeature; 0x10008111 at the layer's end
// (state LAYERSTATE_ENDOF_LAYER2); 0x8119 when no layer is selected;
// CH2_STATUS_BAD_RECORD for a chain that does not move forward; read failures as
// they come. A record that does not hold together (a field past its end) is passed
// over and counted in pMap->sSkipped.ulFeatureRecords.
ERRORCODE ch2_GetFeature(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, UINT32 flags);

SINT ch2_NoFilter(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);
SINT ch2_WithinZoomRange(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);
SINT ch2_CheckBoundBoxInMeters(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);
SINT ch2_CheckBoundBoxInPixels(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);
SINT ch2_PointWithinView(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);
SINT ch2_PointWithoutFilter(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);

// Relation data of the current feature (kind 54), up to 128 entries a call:
// 0x80000000 when complete, 0x10008103 when more remain (call again with
// bFirst FALSE), 0x811A when the feature has no relation data.
ERRORCODE ch2_GetRelationData(SINT chartId, FEATURECONTEXT2* pFeature, RELATIONDATA2* pRelation, BOOL bFirst);

// One count of the current record's length width at the map context's read
// position (reading type 3): the start of a vector part.
ERRORCODE ch2_ReadNumberOfLineSegments(MAPCONTEXT2* pMap, UINT32* pCount);

ERRORCODE ch_ResetFeatureContext(FEATURECONTEXT2* pFeature);

// Outcode of a point against a rectangle (CH2_OUT_* bits).
SINT ch2_CheckPointAgainstRect(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top);
// The same in Mercator metres; a rectangle whose right edge lies left of its
// left edge crosses the 180th meridian.
SINT ch2_CheckPointAgainstRectInMeter(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top);

// The depth of a sounding value word: 14-bit two's complement, bits 14-15 the
// scale (0.1, 1, 10, 100).
FLOAT ch2_SoundingValue(UINT word);
