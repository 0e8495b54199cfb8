// Owned strings of the terrain library with the few path operations the
// dataset manager needs. Positions are 1-based; 0 means "absent".
#pragma once
#include "kernel/l_types.h"

typedef struct _LString {
    char* str; // pool array owned by the string, or null
} LString;

void LString_LString(LString* s);
void LString_LString2(LString* s, const char* text);
void LString_Destructor(LString* s);
void LString_Set(LString* s, const char* text);
void LString_SetNullStr(LString* s);
int LString_Length(const LString* s);
char* LString_StrPtr(const LString* s);
BOOLEAN LString_IsEqualString(const LString* s, const char* text);
int LString_OffsetCharEnd(const LString* s, char c);
void LString_CopyChars(const LString* src, int first, int last, LString* dst);
void LString_SplitFilePath(const LString* path, LString* folder, LString* name);
void LString_GetExtension(const LString* path, LString* ext);
