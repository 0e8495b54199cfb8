// Finding chart objects at a position: the areas that contain it, the lines and
// points nearest to it, and a point by its unique identifier.
//
// Results come out one at a time from a caller-owned search context that keeps
// the ten nearest objects of a batch; when a full batch is used up the next
// call walks the layers again and skips what earlier batches handed out, so a
// search needs no list longer than ten. The context (about 3.5 KB with its layer
// walk) belongs in the caller's long-lived state, not on a small task stack.
#pragma once
#include "chartengine/ch2_feature.h"

constexpr ERRORCODE CH2_STATUS_SEARCH_NOT_STARTED = 0x8104u;  // first FALSE on a context never started
constexpr ERRORCODE CH2_STATUS_ID_NOT_FOUND = 0x1000812Bu;    // soft: no feature has that uniqid
constexpr SINT CH2_SEARCH_BATCH = 10;                         // nearest objects kept per batch
constexpr FLOAT CH2_SEARCH_SAME_DISTANCE = 0.0001;            // distances this close count as equal

// usVALFLAG values.
constexpr UINT16 CH2_SEARCH_NO_SOUNDINGS = 0; // record kinds 44 and 45 left out
constexpr UINT16 CH2_SEARCH_NO_POINTS = 1;    // record kinds 40, 41 and 42 left out
constexpr UINT16 CH2_SEARCH_EVERY_KIND = 2;   // (any other value) nothing left out

typedef struct tag_SEARCHCRITERIA2 {
    UCHAR ucS57Type;            // 0: any type
    ULONG ulUNIQID;             // 0: any; else the feature's uniqid must equal it
    UINT16 usVALFLAG;           // CH2_SEARCH_NO_SOUNDINGS / _NO_POINTS / other
    SLONG lLatitudeCoordinates; // the position, Mercator metres
    SLONG lLongitudeCoordinates;
    FLOAT fMaxDistance; // 0: no limit; view pixels for lines, nautical miles for points
} SEARCHCRITERIA2;

typedef struct tag_SEARCHCONTEXT2 {
    UCHAR ucValidString[6]; // "VALID" once started
    SEARCHCRITERIA2 sCriteria;
    FEATURECONTEXT2 sNearestTable[CH2_SEARCH_BATCH]; // ascending distance
    FLOAT fDistanceTable[CH2_SEARCH_BATCH];
    FLOAT fMaxDist;    // farthest distance of the previous batch
    SINT iNearestCount;
    SINT iNearestIdx;  // next entry to hand out
    SINT iSameDistNum; // objects at fMaxDist that earlier batches handed out
    SINT iSameDistIdx; // how many of them this batch has skipped
    // The layer walk of a batch, kept here rather than on the caller's stack.
    LAYERCONTEXT2 sLayer;
    FEATURECONTEXT2 sFeature;
} SEARCHCONTEXT2;

// The areas containing the criteria's position (distance 0), nearest first; in
// box mode the first matching area by the distance to its pixel box. layerCode
// 0 searches every area layer; bAllLayers also searches layers switched off;
// bFiltered walks with the view and zoom filters. bFirst TRUE starts a new
// search with the criteria already in pSearch (usVALFLAG becomes 0).
// 0x80000000 with the next object in pOut; 0x10008111 when there are no more;
// 0x8104 when bFirst is FALSE on a context never started; read errors as they come.
ERRORCODE ch2_FindArea(MAPCONTEXT2* pMap, UCHAR layerCode, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* pSearch, BOOL bFirst,
                       BOOL bFiltered, BOOL bAllLayers, BOOL bBoxMode);
// The lines nearest to the position (view pixels); outside box mode only lines
// whose pixel box holds the position, measured to vertices and perpendicular
// feet, in box mode every line by its vertices. As ch2_FindArea otherwise.
ERRORCODE ch2_FindLine(MAPCONTEXT2* pMap, UCHAR layerCode, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* pSearch, BOOL bFirst,
                       BOOL bFiltered, BOOL bAllLayers, BOOL bBoxMode);
// The points nearest to the position (nautical miles).
ERRORCODE ch2_FindPoint(MAPCONTEXT2* pMap, UCHAR layerCode, FEATURECONTEXT2* pOut, SEARCHCONTEXT2* pSearch,
                        BOOL bFirst, BOOL bFiltered, BOOL bAllLayers);

// The feature whose uniqid is the identifier, over every map of the chart in the
// directory and every layer and feature unfiltered: 0x80000000 with pMap set to
// its map and pFeature on it; 0x1000812B when none has it.
ERRORCODE ch2_FindPointByID(SINT chartId, MAPDIRECTORY2* pDirectory, ULONG ulId, MAPCONTEXT2* pMap,
                            FEATURECONTEXT2* pFeature);
// The same within a view box in Mercator metres (with the view filter), for one
// identifier or the first found of a list.
ERRORCODE ch2_FindPointByIDInArea(SINT chartId, MAPDIRECTORY2* pDirectory, ULONG ulId, POINT leftBottomMM,
                                  POINT rightTopMM, MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature);
ERRORCODE ch2_FindPointByMultipeIDsInArea(SINT chartId, MAPDIRECTORY2* pDirectory, const ULONG* pIds, SINT nIds,
                                          POINT leftBottomMM, POINT rightTopMM, MAPCONTEXT2* pMap,
                                          FEATURECONTEXT2* pFeature);

// Outcodes of two corners against a box in metres (x through nv_AllAround when
// the box crosses the 180th meridian): 2 when both lie inside, 1 when they share
// no side or the first x exceeds the second, else 0.
SINT ch2_CheckBoundingBoxesInMeters(SINT x0, SINT y0, SINT x1, SINT y1, SINT left, SINT bottom, SINT right, SINT top);

// Even-odd test of the position (view pixels) against the current feature's
// rings: the first ring decides, each later ring that holds the point is a hole.
// *pInside TRUE or FALSE; read errors as they come.
ERRORCODE ch2_PointInsidePolygon(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, POINT position,
                                 BOOL* pInside);
