// Master/slave sentences (a buoy, beacon or landmark with the lights, fog signal,
// topmark or wreck point on it) and the phrases that are the same in every language:
// object-class name, the object's name in double quotes, attribute values in brackets.
//
// Every phrase writes into pOut of XP_TEXT_SIZE bytes and cuts what does not fit.
#pragma once
#include "chartengine/xp_lib.h"

// A value of the described object: present or not, its attribute code and value.
typedef struct tag_XP_PHRASE_VALUE {
    SINT iFound;
    UINT16 usCode;
    XP_OBJECT_VALUE sValue;
} XP_PHRASE_VALUE;

// A value to be converted to the depth unit: present or not, its line.
typedef struct tag_XP_PHRASE_LINE {
    SINT iFound;
    SINT iLine;
} XP_PHRASE_LINE;

// The object's name (attribute 109): present or not, its text.
typedef struct tag_XP_PHRASE_NAME {
    SINT iFound;
    const char* pText;
} XP_PHRASE_NAME;

ERRORCODE xp_masterslave_object_rule01(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule02(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule03(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule04(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule05(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule06(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule07(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule08(XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_masterslave_object_rule09(XP_OBJ_DESCR* pDescr, char* pOut);

// class, name, " (", [category], [", " sounding name ":" value " " unit], [", " water level], ")"
ERRORCODE xp_lang_idependent_phrase01(SINT objCode, const XP_OBJ_DESCR* pDescr, XP_PHRASE_NAME name,
                                      XP_PHRASE_VALUE category, XP_PHRASE_LINE sounding, UINT16 soundingCode,
                                      XP_PHRASE_VALUE waterLevel, char* pOut);
// class, name, " (", [first name ":" value " " unit], [", " second name ":" value " " unit], ")"
ERRORCODE xp_lang_idependent_phrase02(SINT objCode, const XP_OBJ_DESCR* pDescr, XP_PHRASE_NAME name,
                                      XP_PHRASE_LINE first, UINT16 firstCode, XP_PHRASE_LINE second,
                                      UINT16 secondCode, char* pOut);
// class, name, " (", [min], ["-" max], " ", [depth unit " "], unit, ")"
ERRORCODE xp_lang_idependent_phrase03(SINT objCode, const XP_OBJ_DESCR* pDescr, XP_PHRASE_NAME name,
                                      XP_PHRASE_LINE min, XP_PHRASE_LINE max, XP_PHRASE_VALUE depthUnit,
                                      char* pOut);
// [value], name
ERRORCODE xp_lang_idependent_phrase04(SINT objCode, XP_PHRASE_NAME name, XP_PHRASE_VALUE value, char* pOut);
// class, name, [" (" value ")"]
ERRORCODE xp_lang_idependent_phrase05(SINT objCode, XP_PHRASE_NAME name, XP_PHRASE_VALUE value, char* pOut);
// class, name, " (", [first], [", "], [second], ")"
ERRORCODE xp_lang_idependent_phrase06(SINT objCode, XP_PHRASE_NAME name, XP_PHRASE_VALUE first,
                                      XP_PHRASE_VALUE second, char* pOut);
// class, name, " (", [value], [" " second], " ", unit, ")"
ERRORCODE xp_lang_idependent_phrase07(SINT objCode, const XP_OBJ_DESCR* pDescr, XP_PHRASE_NAME name,
                                      XP_PHRASE_LINE first, XP_PHRASE_VALUE second, char* pOut);
ERRORCODE xp_lang_idependent_phrase08(char* pOut);
// class, name (within 1,020 characters)
ERRORCODE xp_lang_idependent_phrase09(SINT objCode, XP_PHRASE_NAME name, char* pOut);
// [first], name, [" (" second ")"]
ERRORCODE xp_lang_idependent_phrase10(SINT objCode, XP_PHRASE_VALUE first, XP_PHRASE_NAME name,
                                      XP_PHRASE_VALUE second, char* pOut);
// the rock text, [" (" water level ")"] for water level 3, 4 or 5
ERRORCODE xp_lang_idependent_phrase11(SINT objCode, const XP_OBJ_DESCR* pDescr, char* pOut);
// [value]
ERRORCODE xp_lang_idependent_phrase12(SINT objCode, XP_PHRASE_VALUE value, char* pOut);
