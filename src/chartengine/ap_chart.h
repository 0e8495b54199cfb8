// Aerial-photo chart files: a directory of top-down photos kept as separate
// picture files in the card's "RUDIRARA/CHARTS/TOPDOWN/" folder, each with the
// Mercator rectangle it covers, its size in pixels and the view levels it is
// shown at. The scans list the photos of a view, ten per call.
//
// Layout: a chart-information record (type 16) at address 0, then a map
// directory (type 4) whose first address starts the photo list: photo records
// (17), sections (19: a rectangle and the address after the section, whose
// photos follow it) and an end record (0).
#pragma once
#include "chartengine/ap_record.h"
#include "chartengine/ch2_types.h"

constexpr ERRORCODE AP_STATUS_MORE = 0x1004000Du;       // ten photos in the block, call again
constexpr ERRORCODE AP_STATUS_NONE = 0x1004000Eu;       // end of the list, no photo in the whole scan
constexpr ERRORCODE AP_STATUS_BAD_LIST = 0x40001u;      // no directory after the information record, or a stray record
constexpr ERRORCODE AP_STATUS_NO_INFO = 0x10040005u;    // no chart-information record
constexpr ERRORCODE AP_STATUS_INFO_SHORT = 0x40008u;    // information record under 130 bytes

constexpr SINT AP_RECORD_CHART_INFO = 16;
constexpr SINT AP_RECORD_PHOTO = 17;
constexpr SINT AP_RECORD_SECTION = 19;
constexpr SINT AP_MAX_PHOTOS = 10;
constexpr UINT32 AP_CHART_INFO_MIN_LENGTH = 130;

// x and y in Mercator metres (not degrees).
typedef struct tag_AP_LATLONG {
    SINT ilongitude;
    SINT ilatitude;
} AP_LATLONG;

typedef struct tag_AP_VIEW_CORNERS {
    AP_LATLONG sLowerLeft;
    AP_LATLONG sUpperRight;
} AP_VIEW_CORNERS;

// The caller's place between calls of one scan.
typedef struct tag_AP_SECTIONCONTEXT {
    UINT32 usNextEntryAddress;
    UINT16 usNextEntryIndex; // photos accepted since the scan began
} AP_SECTIONCONTEXT;

typedef struct tag_AP_TOPDOWN_INFO {
    UCHAR ucFilePath[256]; // below "RUDIRARA/CHARTS/TOPDOWN/", terminated
    AP_VIEW_CORNERS sAreaCovered;
    UINT32 usXResolution; // picture size in pixels
    UINT32 usYResolution;
    UINT32 usLowerRange; // view levels
    UINT32 usUpperRange;
} AP_TOPDOWN_INFO;

typedef struct tag_AP_TOPDOWN_INFO_PHOTOS {
    AP_TOPDOWN_INFO sAp_TopDown_Info[AP_MAX_PHOTOS];
    UINT16 iNoOfPhotos;
} AP_TOPDOWN_INFO_PHOTOS;

// The chart-information record, fields in file order.
typedef struct tag_AP_CHARTINFO {
    UCHAR ucByte0;
    UINT16 usWord1;
    UINT32 ulLong2;
    UINT16 usWords3[7];
    UCHAR cText4[9];
    UCHAR cText5[9];
    UINT32 ulLongs6[4];
    UINT16 usWords7[11];
    UCHAR ucByte8;
    UINT16 usWords9[2];
    UCHAR ucBytes10[2];
    UINT16 usWord11;
    UINT32 ulLongs12[7];
    UINT16 usWord13;
    UINT32 ulLong14;
    UINT16 usWord15;
} AP_CHARTINFO;

// The file test: TRUE when the picture (a name below the photo folder of the
// chart's card) can be opened. The chart display installs it; without it no
// picture counts as present.
typedef BOOL (*AP_CHECKFILE_FN)(SINT chartId, const char* pcName);
void ap_SetCheckFile(AP_CHECKFILE_FN pfn);

// View level of a range (half the view width, nautical miles):
// floor(3.5 + ln(range) x 1.4426950420544162). FALSE for a range that has no
// level (not above 0, or not a number).
BOOL ap_bViewLevel(DOUBLE dRange, SINT* pLevel);

// The photos meeting the view, shown at the view's level and present on the
// card. The first call starts the scan; while it answers AP_STATUS_MORE the
// caller calls again with bFirst FALSE and the same place. Every status from
// the list (SUCCESS, MORE, NONE) comes with a valid block; a range without a
// level finds nothing. Errors: AP_STATUS_BAD_LIST, CH2_STATUS_BAD_RECORD (a
// record that does not hold its fields, a section continuation that leads
// back) and the read errors.
ERRORCODE ap_GetBestTopdownPhotosInfoInViewInDevice(SINT chartId, BOOL bFirst, DOUBLE dRange,
                                                    AP_VIEW_CORNERS sView, AP_SECTIONCONTEXT* pPlace,
                                                    AP_TOPDOWN_INFO_PHOTOS* pPhotos);
// The same without the file test.
ERRORCODE ap_GetBestTopdownPhotosInfoInView(SINT chartId, BOOL bFirst, DOUBLE dRange, AP_VIEW_CORNERS sView,
                                            AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos);
// Without the level test; with and without the file test.
ERRORCODE ap_GetTopdownPhotosInfoInViewInDevice(SINT chartId, BOOL bFirst, AP_VIEW_CORNERS sView,
                                                AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos);
ERRORCODE ap_GetTopdownPhotosInfoInView(SINT chartId, BOOL bFirst, AP_VIEW_CORNERS sView, AP_SECTIONCONTEXT* pPlace,
                                        AP_TOPDOWN_INFO_PHOTOS* pPhotos);
// Every photo of the list, up to iMost accepted in the whole scan; the second
// keeps only photos present on the card.
ERRORCODE ap_GetAllTopDownHandles(SINT chartId, SINT iMost, BOOL bFirst, AP_SECTIONCONTEXT* pPlace,
                                  AP_TOPDOWN_INFO_PHOTOS* pPhotos);
ERRORCODE ap_GetTopDownHandlesInDevice(SINT chartId, SINT iMost, BOOL bFirst, AP_SECTIONCONTEXT* pPlace,
                                       AP_TOPDOWN_INFO_PHOTOS* pPhotos);

ERRORCODE ap_ChartInfo(SINT chartId, AP_CHARTINFO* pInfo);

// Rectangle A against rectangle B: 2 when A lies inside B, 1 when they may
// overlap, 0 when A lies wholly beyond one edge of B. A B whose right is left
// of its left crosses the 180th meridian and is tested on x in 0 .. 40,076,600.
UINT ap_CheckBoundingBoxesInMeters(SLONG slLeftA, SLONG slBottomA, SLONG slRightA, SLONG slTopA, SLONG slLeftB,
                                   SLONG slBottomB, SLONG slRightB, SLONG slTopB);
