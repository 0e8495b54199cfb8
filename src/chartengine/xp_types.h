// The object-text library's description of one chart object (or one master object
// with its slave objects): a flat list of lines, an object line followed by that
// object's attribute lines. The loader fills it; the rules and the phrase
// constructors read it.
#pragma once
#include "chartengine/ch2_types.h"

constexpr SINT XP_MAX_LINES = 100;    // lines of one descriptor
constexpr SINT XP_MAX_LIST = 15;      // values kept of a list attribute
constexpr SINT XP_MAX_STRING = 15;    // characters kept of a string attribute
constexpr UINT XP_TEXT_SIZE = 1024;   // the buffer every object text and phrase is written into

// Kind of a line: low nibble of ucObjType (the high nibble holds a float's unit).
constexpr UCHAR XP_LINE_OBJECT = 0;
constexpr UCHAR XP_LINE_VALUE = 1;
constexpr UCHAR XP_LINE_NOT_AVAILABLE = 2;
constexpr UCHAR XP_LINE_UNKNOWN = 3;

// Attribute value types (ucAttributeType).
constexpr UCHAR XP_ATTR_ENUM = 1;
constexpr UCHAR XP_ATTR_LIST = 2;
constexpr UCHAR XP_ATTR_FLOAT = 4;
constexpr UCHAR XP_ATTR_SIGNED = 5;
constexpr UCHAR XP_ATTR_UNSIGNED = 6;
constexpr UCHAR XP_ATTR_STRING = 7;
constexpr UCHAR XP_ATTR_TEXT_ID = 8;

typedef UINT16 XP_OBJECT_CODE;

typedef union tag_XP_ATTRIB_VALUE {
    SLONG slSignedInteger;
    ULONG ulUnsignedInteger;
    FLOAT fFloat;
    UCHAR ucEnum;
    struct {
        SINT iNoOfCharsInString;
        char cString[XP_MAX_STRING];
    } sString;
    struct {
        SINT iNoInList;
        UCHAR ucAttributeListValue[XP_MAX_LIST];
    } sList;
} XP_ATTRIB_VALUE;

typedef struct tag_XP_OBJECT_VALUE {
    UCHAR ucAttributeType;
    alignas(8) XP_ATTRIB_VALUE unAttributeValue;
} XP_OBJECT_VALUE;
static_assert(sizeof(XP_OBJECT_VALUE) == 32, "32-byte line values");

typedef struct tag_XP_MASTER_RELATION_INFO {
    UCHAR isMaster;
    UCHAR ucNoofSlaves;
    UCHAR isLightPresent;
    UCHAR isFogSignalPresent;
    UCHAR isTopMarkPresent;
} XP_MASTER_RELATION_INFO;

typedef struct tag_XP_OBJ_DESCR {
    SINT iMaxLines;                          // lines in use, 0 to XP_MAX_LINES
    UCHAR ucAbrChr[20];
    UCHAR ucObjType[XP_MAX_LINES];           // low nibble kind of line, high nibble unit
    XP_OBJECT_CODE uiObjCode[XP_MAX_LINES];  // object code or attribute code; line 0 the object
    XP_OBJECT_VALUE unObjValue[XP_MAX_LINES];
    XP_MASTER_RELATION_INFO sMasterRelationInfo;
} XP_OBJ_DESCR;
