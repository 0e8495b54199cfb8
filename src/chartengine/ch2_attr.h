// Attributes of a feature and the port-services directory of a chart file.
//
// A feature's attribute list holds the values of its present attributes one after the
// other, in ascending position of its S-57 type's attribute list, with no tags: each
// value is coded by its attribute's storage type (ch2_s57.h). Position p < 32 is present
// when bit 31 - p of mask 1 is set, position p >= 32 when bit 63 - p of mask 2 is.
// Every read stays within the list (ulAddressOfStartOfAttributes +
// usLengthOfAttributeData); a value that would pass its end is CH2_STATUS_BAD_RECORD.
#pragma once
#include "chartengine/ch2_types.h"

#include "chartengine/ch2_feature.h"

// Statuses of the attribute and port-services readers.
constexpr ERRORCODE CH2_STATUS_NO_ATTRIBUTES = 0x10008116u;      // soft: the feature has no list
constexpr ERRORCODE CH2_STATUS_ATTRIBUTE_ABSENT = 0x10008117u;   // soft: not in the type's list, or not present
constexpr ERRORCODE CH2_STATUS_NO_MORE_ATTRIBUTES = 0x10008118u; // soft
constexpr ERRORCODE CH2_STATUS_RESERVED_VALUE_1 = 0x10008119u;   // soft: first reserved value (e.g. 255)
constexpr ERRORCODE CH2_STATUS_RESERVED_VALUE_2 = 0x1000811Au;   // soft: second reserved value (e.g. 254)
constexpr ERRORCODE CH2_STATUS_BAD_STORAGE = 0x811Du;            // storage type that cannot be read
constexpr ERRORCODE CH2_STATUS_UNKNOWN_ATTRIBUTE = 0x811Eu;      // code not in the encoding table
constexpr ERRORCODE CH2_STATUS_ATTRIBUTE_NOT_MET = 0x811Fu;      // the walk over 64 positions missed it
constexpr ERRORCODE CH2_STATUS_NO_CODE_AT_POSITION = 0x8120u;    // a present position without a code
constexpr ERRORCODE CH2_STATUS_PORT_DIRECTORY_END = 0x10008127u; // soft

// Which member of uAttributeValue holds the value.
enum {
    CH2_ATTR_NONE = 0,
    CH2_ATTR_ENUM = 1,        // ucEnum
    CH2_ATTR_LIST = 2,        // sList
    CH2_ATTR_WORD = 3,        // ulUnsignedInteger (storage G)
    CH2_ATTR_FLOAT = 4,       // fFloat
    CH2_ATTR_SIGNED = 5,      // slSignedInteger
    CH2_ATTR_UNSIGNED = 6,    // ulUnsignedInteger
    CH2_ATTR_STRING = 7,      // sString (no terminator added)
    CH2_ATTR_RESOURCE = 8,    // ulResourceId
    CH2_ATTR_DISPLAY = 9,     // sDisplayControl
};

constexpr SINT CH2_ATTR_MAX_BYTES = 256;
constexpr SINT CH2_DISPLAY_LEVELS = 16;

// Display placement of a feature at one zoom level.
typedef struct tag_ATTRIBUTEDSPCNT2 {
    UCHAR ucDirectionAlignmentAndJustification;
    SINT iSymbolSizeAndRotation; // a 16-bit word on the card
    SCHAR cOffsetX;
    SCHAR cOffsetY;
} ATTRIBUTEDSPCNT2;

typedef struct tag_ATTRIBUTEINFO2 {
    UINT16 usAttributeCode;
    UCHAR ucAttributeType;
    union {
        SLONG slSignedInteger;
        ULONG ulUnsignedInteger;
        FLOAT fFloat;
        ULONG ulResourceId;
        UCHAR ucEnum;
        struct {
            SINT iNoOfCharsInString;
            char cString[CH2_ATTR_MAX_BYTES];
        } sString;
        struct {
            SINT iNoInList;
            UCHAR ucAttributeListValue[CH2_ATTR_MAX_BYTES];
        } sList;
        struct {
            SINT iNoInDisplayControl;
            ATTRIBUTEDSPCNT2 sForZoomLevel[CH2_DISPLAY_LEVELS];
        } sDisplayControl;
    } uAttributeValue;
    UCHAR ucUnitOfMeasure;
} ATTRIBUTEINFO2;

typedef struct tag_BLUEPAGESCONTEXT2 {
    SINT iChartId; // -1 when no directory is loaded
    UINT32 ulBeginAddress;
    UINT32 ulEndAddress;
    UINT32 ulNextAddress;
} BLUEPAGESCONTEXT2;

// One named attribute of the feature. Only the chart id of the map context is used.
ERRORCODE ch2_GetSpecificAttribute(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, ATTRIBUTEINFO2* pOut,
                                   UINT16 attributeCode);
// The next present attribute of the feature (the first with bFirst TRUE); the walk is
// kept in the feature context. A value that cannot be read (ch2_IsUnreadableAttribute)
// is counted in pMap->sSkipped.ulAttributes, and the walk can go on past it: every
// later value of the list is then reported unreadable too, since none can be located.
ERRORCODE ch2_GetAttribute(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, ATTRIBUTEINFO2* pOut, BOOL bFirst);
// TRUE for the statuses of one attribute value that cannot be read (a present position
// without a code, a storage type or code the tables do not know, a value past the
// list's end); a walker skips it and keeps the feature. Reads that fail are not among
// them.
BOOL ch2_IsUnreadableAttribute(ERRORCODE e);
// Splits a display-control entry: bits 5-6, 0-3, 4 and 7 of the byte; bits 9-13 and 0-8
// of the word; the two offsets.
ERRORCODE ch2_DecodeAttributeDisplayControl(const ATTRIBUTEDSPCNT2* pEntry, SINT* pAlignment, SINT* pDirection,
                                            SINT* pBit4, SINT* pBit7, SINT* pSize, SINT* pRotation,
                                            SINT* pOffsetX, SINT* pOffsetY);

// Finds record kind 6 of the chart file from address 0.
ERRORCODE ch2_LoadBluePagesDirectory(SINT chartId, BLUEPAGESCONTEXT2* pOut);
// The next address of the directory (the first with bFirst TRUE); *pAddress is
// 0xFFFFFFFF unless one was read.
ERRORCODE ch2_GetBluePagesAddress(BLUEPAGESCONTEXT2* pContext, UINT32* pAddress, BOOL bFirst);
