// Object-text helpers: finding an attribute on one object's lines of a descriptor,
// attribute values as text, depths and heights in the chosen depth unit, object-class
// and attribute names of the current language, capitalisation and line layout.
//
// Every text written here stays within the caller's buffer (XP_TEXT_SIZE bytes unless a
// size is passed) and is zero-terminated; a lookup outside a table gives an empty text
// or "Unknown", never a read past the table.
#pragma once
#include "chartengine/xp_lib.h"
#include "chartengine/xp_types.h"

constexpr SINT XP_UNIT_LABELS = 16;     // one label per value of the 4-bit unit
constexpr SINT XP_VALUE_TEXT_SIZE = 32; // a converted number
constexpr SINT XP_UNIT_TEXT_SIZE = 8;   // a unit label

// System texts of fixed meaning (1-based indices of the current system text table).
constexpr SINT XP_SYSTEXT_ERROR = 1;
constexpr SINT XP_SYSTEXT_DATA_NOT_AVAILABLE = 2;
constexpr SINT XP_SYSTEXT_UNKNOWN = 3;
constexpr SINT XP_SYSTEXT_ROCKS = 1408;

// Copies src (null: empty) into dst of capacity size; cuts what does not fit.
void xp_CopyText(char* dst, const char* src, SINT size);

// ---- Units ----
DOUBLE xp_ConvertMetertoFeet(DOUBLE v);
DOUBLE xp_ConvertMetertoFathoms(DOUBLE v);
DOUBLE xp_ConvertFeetToMeter(DOUBLE v);
DOUBLE xp_ConvertFeetToFathoms(DOUBLE v);
DOUBLE xp_ConvertFathomsToMeters(DOUBLE v);
DOUBLE xp_ConvertFathomsToFeet(DOUBLE v);
// The value of the line in the library's depth unit (value text of XP_VALUE_TEXT_SIZE,
// unit text of XP_UNIT_TEXT_SIZE bytes); always success.
ERRORCODE xp_ConvertUnits(const XP_OBJ_DESCR* pDescr, SINT line, char* pValue, char* pUnit);
// The label of a unit of measure 0..15 (units 13 to 15 have none: empty text).
const char* xp_GetsPlUnitLabel(SINT unit);
// A number as the library writes values: an integer when whole, else "% 4.2f".
void xp_FormatValueNumber(DOUBLE v, char* pOut, SINT size);

// ---- Attributes of one object of a descriptor ----
// The first line of attribute attrCode among the lines of the first object of code
// objCode; *pFound 0 when the object or the attribute is not there.
void xp_search_attrib_code(SINT objCode, SINT attrCode, const XP_OBJ_DESCR* pDescr, SINT* pLine, SINT* pFound);
// Light characteristic, colour, signal period and nominal range of the first light.
void xp_get_light_attrib_values(SINT* pCharacteristicFound, UCHAR* pCharacteristic, SINT* pColourFound,
                                XP_OBJECT_VALUE* pColour, SINT* pPeriodFound, DOUBLE* pPeriod, SINT* pRangeFound,
                                DOUBLE* pRange, const XP_OBJ_DESCR* pDescr);

// ---- Texts ----
// Text resource id of the chart that holds objects of objCode (the port-service-guide
// chart for 214, the panoramic-photo chart for 215, else the described chart) into
// pOut of XP_TEXT_SIZE bytes; empty when there is none.
void xp_GetResourceText(SINT objCode, ULONG resourceId, char* pOut);
// Ids 0..8 are the library's system texts (0x10008115); others come from the chart.
ERRORCODE xp_ch2_GetResourceText(ULONG resourceId, RESOURCECONTEXT2* pResource, char* pOut, UINT16* pLength);
// System text of the first nine entries of the index table, current language.
const char* xp_ch2_GetResourceTextSystem(SINT index);
// The value as text into pOut of XP_TEXT_SIZE bytes; first letter small except for 214.
void xp_getstring_from_attrib_value(SINT objCode, const UINT16* pAttrCode, const XP_OBJECT_VALUE* pValue,
                                    char* pOut);
// Text of an enumerated value: null for no text (value 0, an attribute without texts);
// 254 "Data not available", 255 and values beyond the attribute's texts "Unknown".
const char* xp_ch2_GetAttributeEnumText(SINT attrCode, UINT value);
// Object-class names of the current language; "Unknown code" for a code without a name.
const char* xp_ch2_GetS57CodeTextShortDescription(SINT objCode);
const char* xp_ch2_GetS57CodeTextDetailedDescription(SINT objCode);
// Attribute name of the current language; empty for a code without a name.
const char* xp_GetExtendS57AttributeEncodingText(SINT attrCode);
// Layer code of an object code, 255 for none.
UCHAR xp_GetLayerCodeFromS57Code(SINT objCode);

// ---- Formatting ----
ERRORCODE xp_FormatTextString(char* pText);     // first letter (ISO 8859-1) to capital
ERRORCODE xp_MakeStringLowerCase(char* pText);  // first letter (ISO 8859-1) to small
// indent blanks, [" " label ": "], text; empty when it cannot fit.
void xp_FormatLineString(const char* pLabel, const char* pText, SINT indent, char* pOut, SINT size);
// One line of the attribute-by-attribute view into pOut of XP_TEXT_SIZE bytes.
ERRORCODE xp_GetDetailedLanguageStrings(const XP_OBJ_DESCR* pDescr, SINT line, SINT listPosition, char* pOut);
