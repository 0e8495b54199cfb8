// UI texts: 8-bit device-set texts or wide texts (16-bit units, high byte
// first, ended by a 16-bit zero), chosen by the module-wide wide-text mode.
// Limits count bytes; a limit of 0 means none.
#pragma once
#include "kernel/l_types.h"

void U_WSTRING_vUpdateCurrentLanguage();
BOOLEAN U_WSTRING_bIsUnicodeLanguage();
// Sets the wide-text mode directly (start-up code and tests).
void U_WSTRING_vSetUnicodeLanguage(BOOLEAN bUnicode);

// The first character of a text that may be 8-bit says it is already wide.
BOOLEAN U_WSTRING_bReadsAsWide(const char* pString);

U32 U_WSTRING_u32w_strlen(const char* pUniStr, BOOLEAN bForceUnicode);
void U_WSTRING_vw_strncpy(char* pDest, const char* pSource, U32 u32MaxLen, BOOLEAN bForceUnicode);
void U_WSTRING_vw_strncat(char* pDest, const char* pSource, U32 u32MaxLen, BOOLEAN bForceUnicode);
S32 U_WSTRING_s32w_strncmp(const char* pSource1, const char* pSource2, U32 u32MaxLen);
char* U_WSTRING_pw_strchr(const char* pSource, S32 sChar);
char* U_WSTRING_pw_strstr(const char* pS1, const char* pS2);
// First case-insensitive occurrence of the needle, or NULL. 8-bit texts: the
// needle's first character is found in its ASCII upper or lower case, the
// rest match when they differ at most in bit 0x20. An empty needle matches
// at the haystack's end.
char* stristr(const char* pstrSource, const char* pStrTofind);
// The same in the current form: a needle of 0 or more than 12 bytes gives the
// haystack itself; wide texts compare characters below 256 in ASCII lower
// case and the others exactly.
char* U_WSTRING_pw_stristr(const char* pstrSource, const char* pStrTofind);

void U_WSTRING_vAscii2Unicode(char* pUnicode, const char* pASCII, U32 u32MaxLen, BOOLEAN bForceUnicode);
void U_WSTRING_vAscii2UnicodeCat(char* pUnicode, const char* pASCII, U32 u32MaxLen);
void U_WSTRING_vUnicode2Ascii(char* pASCII, const char* pUnicode, U32 u32MaxLen, BOOLEAN bForceUnicode);
// Widens in place; u32BufSize is the size of the caller's buffer (text cut to fit).
void U_WSTRING_vReplaceNarrowWithWide(char* pString, U32 u32BufSize);

BOOLEAN U_WSTRING_bIsStringNull(const char* pString);
BOOLEAN U_WSTRING_bIsCharEqual(U16 u16Unicode, U16 u16Char);

// Fills the value slots ("#", and "{...}" in the brace form) of a wide
// template; the output never exceeds u32OutSize bytes and is always ended.
void U_WSTRING_vReplaceCrossHatchWithWString(const char* pUnicodeIn, char* pUnicodeOut, char** pArgStrings,
                                             int nArgCount, BOOLEAN bFixedWidth, BOOLEAN bBraceBracketed,
                                             U32 u32OutSize);
// The same with 8-bit arguments: at most 10 of them, each cut to 15 characters.
void U_WSTRING_vReplaceCrossHatchWithNString(const char* pUnicodeIn, char* pUnicodeOut, char** pArgStrings,
                                             int nArgCount, BOOLEAN bFixedWidth, BOOLEAN bBraceBracketed,
                                             U32 u32OutSize);

#define WSTRING_MAX_NARROW_ARGS 10
#define WSTRING_MAX_NARROW_ARG_CHARS 15
