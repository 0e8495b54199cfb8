// The sentence part of one chart object, by object code: navaids, lights, fog signals
// and topmarks through the phrase constructors of the current language; every other
// object from its class name, name and attribute values.
#pragma once
#include "chartengine/xp_lib.h"

// Writes constructor 1 into pOut when the colour list has an entry, the rule36 text otherwise;
// rules 02 to 05 follow the same pattern with other slots and tests.
ERRORCODE xp_single_object_rule01(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule02(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule03(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule04(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule05(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// Chooses among constructor slots 3 to 8 and 17 to 20 from the light's character, colour, period
// and range; an empty colour list gives the rule36 text.
ERRORCODE xp_single_object_rule06_15(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// Always writes a constructor, 9 or 21, with no rule36 fallback.
ERRORCODE xp_single_object_rule16_17(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule18(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// Rules 19 to 34 build language-independent phrases from the name and one or two attributes; most
// fall back to the name-only phrase when their gating attribute is missing.
ERRORCODE xp_single_object_rule19_20(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// attrCode is the attribute shown with the name.
ERRORCODE xp_single_object_rule21_22(SINT objCode, SINT attrCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule23_24(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule25_26(SINT objCode, SINT attrCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule27(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule28(SINT objCode, SINT categoryCode, SINT soundingCode, SINT waterLevelCode,
                                  XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule29(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule30(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule31(SINT objCode, SINT attrCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule32(SINT objCode, SINT attrCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule33(SINT objCode, SINT attrCode1, SINT attrCode2, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule34(SINT objCode, SINT attrCode1, SINT attrCode2, XP_OBJ_DESCR* pDescr, char* pOut);
// Writes phrase 08, independent of the object.
ERRORCODE xp_single_object_rule35(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_single_object_rule36(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// Writes only for object code 154; any other code returns success with pOut unchanged.
ERRORCODE xp_single_object_rule37(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// Clears pOut, then appends each found attribute of its fixed list with its separator.
ERRORCODE xp_single_object_rule38(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);

// Objects described by rules 21_22, 25_26, 28, 31, 32, 33 and 34 with their attributes;
// any other code: success with nothing written.
ERRORCODE xp_process_rule21_22_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_process_rule25_26_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_process_rule28_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_process_rule31_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_process_rule32_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_process_rule33_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
ERRORCODE xp_process_rule34_Objects(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut);
// True exactly when kRule31 has a row for the code, that is, when xp_process_rule31_Objects would
// write.
bool xp_IsRule31Object(SINT objCode);
// True exactly when kRule32 has a row for the code.
bool xp_IsRule32Object(SINT objCode);
