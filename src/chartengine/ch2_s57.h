// The engine's constant S-57 tables: object classes with their ordered attribute lists,
// the attribute encoding table and the English texts of enumerated values. The tables
// are generated at build time from tools/s57_*.tsv; the lookups below are the only way
// in for the rest of the engine.
#pragma once
#include "chartengine/ch2_types.h"

constexpr SINT CH2_S57_TYPES = 256;
constexpr SINT CH2_S57_MAX_ATTRIBUTES = 64;  // positions of a class's attribute list
constexpr SINT CH2_ATTRIBUTE_ROWS = 259;     // codes 0 to 258
constexpr SINT CH2_ENGLISH_TEXTS = 2857;

// One object class, indexed by the S-57 type code of feature records and layer entries.
typedef struct tag_S57CODETRANSLATION2 {
    char cAcronym[7]; // six letters and a zero; "undef " for unused rows
    UCHAR bPoint;
    UCHAR bLine;
    UCHAR bArea;
    UCHAR ucClassCode;
    UCHAR ucLayerId;
    UINT16 usAttributeCode[CH2_S57_MAX_ATTRIBUTES]; // 0 ends a shorter list
} S57CODETRANSLATION2;

// One attribute; 16 bytes as on the card format's documentation.
typedef struct tag_ATTRIBUTEENCODING2 {
    char cAcronym[7]; // empty for the blank rows 0 and 258
    UCHAR ucReserved;
    UINT16 usCode;    // the row index
    char cStorageType; // 'E', 'L', 'T', 'J', ...; blank for the blank rows
    UCHAR ucUnit1;    // unit of measure of the value (0 none, 2 length in the chart's unit)
    UCHAR ucUnit2;    // for unit 2: 1 height or length, 2 depth
    UCHAR ucReserved2;
    UINT16 usTextIndexOrDivisor; // E, L: text of value 1 (0 none); numbers: divisor
} ATTRIBUTEENCODING2;

static_assert(sizeof(ATTRIBUTEENCODING2) == 16, "16-byte attribute rows");

extern const S57CODETRANSLATION2 sglS57CodeTranslationTable[CH2_S57_TYPES];
extern const ATTRIBUTEENCODING2 sglAttributeEncodingTable[CH2_ATTRIBUTE_ROWS];
extern const char* const cglSystemTextResourcesEnglish[CH2_ENGLISH_TEXTS];

// Value texts with a fixed place.
constexpr SINT CH2_TEXT_DATA_NOT_AVAILABLE = 1;
constexpr SINT CH2_TEXT_UNKNOWN = 2;

// Type codes outside 0..255 answer null, -1 or 0 below.
const S57CODETRANSLATION2* ch2_GetS57CodeRow(SINT type);
// The object-class row, acronym first (as text).
const char* ch2_GetS57CodeTextPointer(SINT type);
// Position 0..63 of the attribute in the type's list; -1 when the list ends (a 0 entry)
// or 64 entries pass without it.
SINT ch2_PositionOfAttributeInList(SINT type, SINT attributeCode);
// The attribute code at the position; 0 for positions 64 and above.
SINT ch2_AttributeAtPositionForS57(SINT type, UINT position);

// The row of an attribute code: code 0 row 0, code 1 row 1, any other the first of rows
// 2 to 257 holding it; null when none does.
const ATTRIBUTEENCODING2* ch2_FindAttributeRow(SINT attributeCode);
// Storage type letter, 0 for an unknown code.
UCHAR ch2_GetAttributeStorageType(SINT attributeCode);
// 0 with the divisor and the two unit codes (units[0], units[1]); -1 for an unknown code.
SINT ch2_GetAttributeDetailsFromAttributeCode(SINT attributeCode, SINT* pDivisor, UCHAR* pUnits);
// English text of an enumerated or list value, or null.
const char* ch2_GetAttributeEnumText(SINT attributeCode, UINT value);
const char* ch2_GetAttributeCodeTextPointer(SINT attributeCode);
const char* ch2_GetAttributeTextDescription(SINT attributeCode);
