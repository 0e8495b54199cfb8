// Description data of a site: the names of files linked to it, its XF2
// links (linked objects by S-57 code) and the typed fields of its
// description tables, each field named by a token.
#pragma once
#include "portinfo/bp_serv.h"

class BpReader;

constexpr SINT BP_NAME_BYTES = 128;
constexpr SINT BP_XF2_PER_CALL = 10;
constexpr UINT32 BP_WALK_DONE = 0xFFFFFFFFu;

typedef struct tag_section_context {
    UINT32 uFirstHandle;
    UINT32 uEndHandle; // exclusive
    UINT32 uNextHandle;
} SECTION_CONTEXT;

typedef struct tag_ExternFileName {
    char ExtFileName[BP_NAME_BYTES];
    SECTION_CONTEXT ServiceContext;
} EXTERNALFILENAME_INFO;

typedef struct tag_XF2Data {
    char FileName[BP_NAME_BYTES];
    UCHAR S57Code;
    UINT32 UniqueID;
} XF2DATA;

typedef struct tag_ServiceData {
    UINT32 uNoOfEntites;
    XF2DATA XF2Data[BP_XF2_PER_CALL];
} SERVICE_DATA;

typedef struct tag_Xf2_section_context {
    UINT32 uFirstHandle; // start of the current group
    UINT32 uEndHandle;   // end of the site's XF2 section
    UINT32 uNextHandle;
    UINT32 uNextEntityIndex;
    U16 uLastS57Code;
} XF2_SECTION_CONTEXT;

typedef struct tag_ServiceData_Info {
    SERVICE_DATA ServiceData;
    XF2_SECTION_CONTEXT ServiceContext;
} SERVICEDATA_INFO;

typedef enum : S32 {
    ATTRIB_INTEGER = 0,
    ATTRIB_FLOAT = 1,
    ATTRIB_UNSIGNED = 2,
    ATTRIB_IDNUMBER = 3,
    ATTRIB_STRING = 4,
    ATTRIB_SCHAR = 5,
    ATTRIB_UCHAR = 6,
} ATTRIBUTETYPE;

typedef union tag_attributeValue {
    SLONG SignedInteger;
    UINT32 UnSignedInteger;
    DOUBLE Float;
    UCHAR UnSignedChar;
    SCHAR SignedChar;
    char String[BP_NAME_BYTES];
} ATTRIBUTEVALUE;

typedef struct tag_OtherData {
    char AttributeName[BP_NAME_BYTES];
    ATTRIBUTETYPE AttributeType;
    SLONG NoOfAttributeValues;
    ATTRIBUTEVALUE AttribValue;
} OTHERDATA;

// The working record of the field walks.
typedef struct tag_FieldWalk {
    OTHERDATA Data;
    U16 MapIndex;               // item-to-table map record where the next search resumes
    SECTION_CONTEXT DataSection;  // the site's field values
    SECTION_CONTEXT FieldSection; // the table's descriptors; uNextHandle BP_WALK_DONE: finished
} BP_FIELD_WALK;

ERRORCODE bp_GetExternFileName(BPTABLE* pBP, SLONG lCode, SINT nFirst, EXTERNALFILENAME_INFO* pInfo);
ERRORCODE bp_GetExtFileName(BPTABLE* pBP, UINT32 ulNumberOrOffset, char* pcName, SINT nByOffset);
ERRORCODE bp_GetXF2ServiceData(BPTABLE* pBP, SLONG lCode, SINT nS57Code, SINT nMode, SERVICEDATA_INFO* pInfo);
ERRORCODE bp_getAllS57CodeData(BPTABLE* pBP, SERVICEDATA_INFO* pInfo, UINT32 ulPosition);
ERRORCODE bp_getSpecificS57CodeData(BPTABLE* pBP, SERVICEDATA_INFO* pInfo, UINT32 ulPosition);
ERRORCODE bp_GetOtherDataByName(BPTABLE* pBP, SLONG lCode, const char* pcName, OTHERDATA* pOut);
ERRORCODE bp_GetOtherData(BPTABLE* pBP, SLONG lCode, SINT nFirst, BP_FIELD_WALK* pWalk);
ERRORCODE bp_FillSectionContext(BPTABLE* pBP, SLONG lCode, BP_FIELD_WALK* pWalk);
// One call's step of bp_GetOtherData: the next field of the walk, crossing to
// the next section at a section's end.
ERRORCODE bp_FillOtherDataInfo(BPTABLE* pBP, SLONG lCode, BP_FIELD_WALK* pWalk);
// The step of bp_GetOtherDataByName: the walk on to the field named pcName in
// language 1 and its value; the walk's OTHERDATA goes to pOut unless a
// descriptor or a skipped value could not be read.
ERRORCODE bp_FillSpecificOtherDataInfo(BPTABLE* pBP, SLONG lCode, BP_FIELD_WALK* pWalk, const char* pcName,
                                       OTHERDATA* pOut);
// The site's data section from the description-table record at u64Record:
// its start and end, counted from the table's start, with the read position
// at the start. BP_ERR_OUTSIDE_TABLE for a section outside the table.
ERRORCODE bp_FillDescSectionContext(BP_FIELD_WALK* pWalk, BpReader& r, U64 u64Record, const INFOTABLE& table);
// The descriptor list of field description entry u16Entry (from 1): from its
// list offset to the next entry's, or to the table's end for the last.
ERRORCODE bp_FillFieldSectionContext(BP_FIELD_WALK* pWalk, BpReader& r, const INFOTABLE& fieldTable, U16 u16Entry);
ERRORCODE bp_FillAttributeValue(BPTABLE* pBP, BP_FIELD_WALK* pWalk, SINT nType, SINT nKind);
ERRORCODE bp_SkipAttributeValue(BPTABLE* pBP, BP_FIELD_WALK* pWalk, SINT nType, SINT nKind);
ERRORCODE bp_CheckValidDescTable(BPTABLE* pBP, UINT32 ulType, SINT nChartId, UINT32 ulFieldTable, U16* pEntry,
                                 SINT* pFlag);
SLONG bp_Power(SLONG a, SLONG b);
