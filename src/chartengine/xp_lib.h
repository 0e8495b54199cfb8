// The object-text library: chart objects found at one place become sentences in one of
// five languages (0 and any other number English, 1 French, 2 Spanish, 3 German,
// 4 Italian).
//
// Use: xp_Init, xp_reset_objectinfo_list, xp_load_object_info once per object found by a
// search, xp_end_of_search after each search, then xp_GetNaturalLanguageString once per
// stored descriptor (the list's sObjsInfo.iMaxLines of them).
//
// Choices:
// - The library's settings (language tables, resource contexts, depth unit, loading
//   state) are kept per task: the chart task's xp_Init before a detailed render never
//   changes the language or the chart under a description that the chart-information
//   task is writing.
// - A group still open when a search ends is closed and counted by xp_end_of_search,
//   so a buoy whose last slave carried the group flag keeps its text.
// - A list value keeps at most 15 values (the rest are dropped); a string 15 characters.
#pragma once
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_find.h"
#include "chartengine/pl_types.h"
#include "chartengine/xp_lang.h"
#include "chartengine/xp_phrase.h"
#include "chartengine/xp_types.h"

constexpr SINT XP_MAX_OBJECTS = 100; // descriptors of a list
constexpr SINT XP_GROUP_MEMBERS = 4;

// ---- Status values ----
constexpr ERRORCODE XP_STATUS_SUCCESS = CH2_STATUS_SUCCESS;
constexpr ERRORCODE XP_STATUS_DESCRIPTOR_FULL = 0x10040002u; // soft: no room for another line
constexpr ERRORCODE XP_STATUS_NOT_IN_GROUP = 0x10008111u;    // soft: the open group was closed

// ---- Depth units of the library ----
enum {
    XP_DEPTH_METRES = 1,
    XP_DEPTH_FEET = 2,
    XP_DEPTH_FATHOMS = 3,
};

// ---- Object codes with a role in the library ----
enum {
    XP_OBJ_FOG_SIGNAL = 56,
    XP_OBJ_LIGHT = 71,
    XP_OBJ_TOPMARK = 143,
    XP_OBJ_POI_WRECK = 213,
    XP_OBJ_PORT_SERVICE_GUIDE = 214,
    XP_OBJ_PANORAMIC_PHOTO = 215,
};

typedef struct tag_XP_GROUP_INFO {
    UCHAR ucS57Code;
    UCHAR ucFeatureType;
    PIXELPOS sPivotPos;
    GBITMAPINFO sBitmap; // the symbol chosen (set and index)
    UCHAR ucObjStr[5];
} XP_GROUP_INFO;

typedef struct tag_XP_POINT_LAYER_DATA {
    UCHAR isValidGroup;         // 0 once a group met a second slave of one kind
    UCHAR ucNoOfObjectsInGroup; // members after the first
    XP_GROUP_INFO sGroupInfo[XP_GROUP_MEMBERS];
} XP_POINT_LAYER_DATA;

typedef LINE_LAYER_DATA XP_LINE_LAYER_DATA;
typedef AREA_LAYER_DATA XP_AREA_LAYER_DATA;

// The objects found at one place. Several hundred kilobytes: callers keep it in static
// or heap storage, never on a task stack.
typedef struct tag_XP_OBJSLIST_INFO {
    SINT iMaxLines; // descriptors in use
    SINT iMaxLength;
    UCHAR ucTextMode;
    BOOL bShowInvalidValue;
    XP_OBJ_DESCR sObjDescr[XP_MAX_OBJECTS];
    XP_POINT_LAYER_DATA sPointLayerData[XP_MAX_OBJECTS];
    XP_LINE_LAYER_DATA sLineLayerData[XP_MAX_OBJECTS];
    XP_AREA_LAYER_DATA sAreaLayerData[XP_MAX_OBJECTS];
} XP_OBJSLIST_INFO;

typedef struct tag_XP_OBJSLIST_CONTEXT {
    FEATURECONTEXT2 sFeatureCtx;   // the object just found
    SEARCHCONTEXT2 sSearchCtx;     // the search, set up by the caller
    ATTRIBUTEINFO2 sAttributeInfo; // the attribute just read
    XP_OBJSLIST_INFO sObjsInfo;
} XP_OBJSLIST_CONTEXT;

// ---- Settings ----
// Stores the resource contexts (any may be null) and the depth unit, then selects the
// language; always success.
ERRORCODE xp_Init(SINT language, RESOURCECONTEXT2* pResource, RESOURCECONTEXT2* pPsgResource,
                  RESOURCECONTEXT2* pPanphoResource, SINT depthUnit);
SINT xp_GetDepthUnit();
// The resource context of the chart holding objects of the code (port-service guide for
// 214, panoramic photos for 215, the described chart otherwise); may be null.
RESOURCECONTEXT2* xp_GetResourceContextOf(SINT objCode);

ERRORCODE xp_SetLngAttributeTable(const char* const* pTable);
ERRORCODE xp_SetLngSystemTextResourcesTable(const char* const* pTable);
// Texts at a 1-based index of the current attribute-name and system text tables; an
// index outside the table gives an empty text.
const char* xp_GetLangAttributeString(SINT index);
const char* xp_GetLangSystemTextResourcesString(SINT index);
const char* xp_GetLangSystemTextResourcesTerminatedString(SINT index);
// The text of an enumerated value in the current language, at the index of the engine's
// value texts (ch2_s57.h); an index outside the table gives an empty text.
const char* xp_GetLangValueText(SINT index);
// Whether the current language's value texts keep their first letter inside a sentence.
BOOL xp_LangValuesAsWritten(void);

// ---- Loading ----
ERRORCODE xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList);
// Stores the object in pList->sFeatureCtx with its attributes; kind is not used.
ERRORCODE xp_load_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, SINT kind);
ERRORCODE xp_load_masterslave_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList);
ERRORCODE xp_load_attributes(XP_OBJ_DESCR* pDescr, const ATTRIBUTEINFO2* pAttribute, ERRORCODE status);
ERRORCODE xp_store_attributes(XP_OBJ_DESCR* pDescr, UCHAR lineKind, UINT16 code, XP_OBJECT_VALUE value);
ERRORCODE xp_store_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList);
ERRORCODE xp_load_single_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList);
// Counts a master whose group is still open; to be called when a search's objects are
// all loaded.
ERRORCODE xp_end_of_search(XP_OBJSLIST_CONTEXT* pList);

// ---- Texts ----
// The sentence of one descriptor into pOut (XP_TEXT_SIZE bytes); success clears *pFlag.
ERRORCODE xp_GetNaturalLanguageString(XP_OBJ_DESCR* pDescr, char* pOut, SINT* pFlag);
ERRORCODE xp_GetNaturalLanguageString_SingleObject(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_GetNaturalLanguageString_MasterSlaveObject(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_IdentifyTextStringRule(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// Runs phrase constructor slot 0..21 of the current language into pOut (XP_TEXT_SIZE).
void xp_RunPhraseConstructor(SINT slot, const XP_OBJ_DESCR* pDescr, char* pOut);
