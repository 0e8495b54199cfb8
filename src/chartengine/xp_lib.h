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
#include "chartengine/xp_types.h"

// ---- Settings ----
// Stores the resource contexts (any may be null) and the depth unit, then selects the
// language; always success.
ERRORCODE xp_Init(SINT language, RESOURCECONTEXT2* pResource, RESOURCECONTEXT2* pPsgResource,
                  RESOURCECONTEXT2* pPanphoResource, SINT depthUnit);
// The language number as given to xp_Init or xp_SetLanguage, folded to 0..4.
SINT xp_GetLanguage();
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
void xp_RunPhraseConstructor(SINT slot, XP_OBJ_DESCR* pDescr, char* pOut);
