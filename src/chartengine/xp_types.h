// The object-text library's records: the list into which the objects found at one place
// are loaded, one descriptor per object (or per master with its slaves), and the
// library's status values. The list is several hundred kilobytes: callers keep it in
// static or heap storage, never on a task stack.
#pragma once
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_types.h"
#include "chartengine/pl_types.h"

// ---- Sizes ----
constexpr SINT XP_MAX_OBJECTS = 100;        // descriptors of a list
constexpr SINT XP_MAX_LINES = 100;          // lines of a descriptor
constexpr SINT XP_MAX_STRING = 15;          // characters kept of a string value
constexpr SINT XP_MAX_LIST = 15;            // values kept of a list value
constexpr SINT XP_TEXT_SIZE = 1024;         // every text buffer of the library
constexpr SINT XP_GROUP_MEMBERS = 4;

// ---- Status values ----
constexpr ERRORCODE XP_STATUS_SUCCESS = CH2_STATUS_SUCCESS;
constexpr ERRORCODE XP_STATUS_DESCRIPTOR_FULL = 0x10040002u; // soft: no room for another line
constexpr ERRORCODE XP_STATUS_NOT_IN_GROUP = 0x10008111u;    // soft: the open group was closed

// ---- Languages ----
enum {
    XP_LANGUAGE_ENGLISH = 0,
    XP_LANGUAGE_FRENCH = 1,
    XP_LANGUAGE_SPANISH = 2,
    XP_LANGUAGE_GERMAN = 3,
    XP_LANGUAGE_ITALIAN = 4,
    XP_LANGUAGES = 5,
};

// ---- Depth units of the library ----
enum {
    XP_DEPTH_METRES = 1,
    XP_DEPTH_FEET = 2,
    XP_DEPTH_FATHOMS = 3,
};

// ---- Line kinds (low nibble of ucObjType) ----
enum {
    XP_LINE_OBJECT = 0,
    XP_LINE_VALUE = 1,
    XP_LINE_NOT_AVAILABLE = 2,
    XP_LINE_UNKNOWN = 3,
};

// ---- Value types (ucAttributeType) ----
enum {
    XP_VALUE_ENUM = 1,
    XP_VALUE_LIST = 2,
    XP_VALUE_FLOAT = 4,
    XP_VALUE_SIGNED = 5,
    XP_VALUE_UNSIGNED = 6,
    XP_VALUE_STRING = 7,
    XP_VALUE_RESOURCE = 8,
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

typedef UINT16 XP_OBJECT_CODE;

typedef union tag_XP_ATTRIB_VALUE {
    SLONG slSignedInteger;
    ULONG ulUnsignedInteger;
    FLOAT fFloat;
    UCHAR ucEnum;
    struct {
        SINT iNoOfCharsInString; // as read; at most XP_MAX_STRING of them are kept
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

typedef struct tag_XP_MASTER_RELATION_INFO {
    UCHAR isMaster;
    UCHAR ucNoofSlaves;
    UCHAR isLightPresent;
    UCHAR isFogSignalPresent;
    UCHAR isTopMarkPresent;
} XP_MASTER_RELATION_INFO;

// One object, or one master followed by its slaves: line 0 is the object's own code,
// then its attribute lines, then per slave an object line and the slave's attributes.
typedef struct tag_XP_OBJ_DESCR {
    SINT iMaxLines;
    UCHAR ucAbrChr[20];
    UCHAR ucObjType[XP_MAX_LINES];  // low nibble line kind, high nibble unit of a float
    XP_OBJECT_CODE uiObjCode[XP_MAX_LINES];
    XP_OBJECT_VALUE unObjValue[XP_MAX_LINES];
    XP_MASTER_RELATION_INFO sMasterRelationInfo;
} XP_OBJ_DESCR;

typedef struct tag_XP_GROUP_INFO {
    UCHAR ucS57Code;
    UCHAR ucFeatureType;
    PIXELPOS sPivotPos;
    GBITMAPINFO sBitmap; // the symbol chosen (set and index)
    UCHAR ucObjStr[5];
} XP_GROUP_INFO;

typedef struct tag_XP_POINT_LAYER_DATA {
    UCHAR isValidGroup;          // 0 once a group met a second slave of one kind
    UCHAR ucNoOfObjectsInGroup;  // members after the first
    XP_GROUP_INFO sGroupInfo[XP_GROUP_MEMBERS];
} XP_POINT_LAYER_DATA;

typedef LINE_LAYER_DATA XP_LINE_LAYER_DATA;
typedef AREA_LAYER_DATA XP_AREA_LAYER_DATA;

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
    ATTRIBUTEINFO2 sAttributeInfo; // the attribute just read
    XP_OBJSLIST_INFO sObjsInfo;
} XP_OBJSLIST_CONTEXT;

// A phrase constructor: writes one phrase of the current language into out.
typedef void (*XP_PHRASE_CONSTRUCTOR)(XP_OBJ_DESCR* pDescr, char* pOut);
