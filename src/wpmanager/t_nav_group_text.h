// Bounded text joins of the manager: bar texts, notes and paths hold names
// and phrases that are 8-bit in the Latin languages and 16-bit units in the
// Unicode ones, so every join counts whole characters against the buffer.
#pragma once
#include "core/u_language.h"
#include "kernel/l_types.h"

// The current language's text of a language object (English when missing).
const char* T_NAV_GROUP_TEXT_pc(const ARRAY_OF_STRING_PTRS* pText);
// Appends src to the text in dst (buffer of u32Cap bytes), whole characters
// only, always ended; bytes or 16-bit units by the current language.
void T_NAV_GROUP_TEXT_vAppend(char* dst, U32 u32Cap, const char* src);
// Appends an 8-bit separator (" ", ": ", "/"), widened in the Unicode languages.
void T_NAV_GROUP_TEXT_vAppendSep(char* dst, U32 u32Cap, const char* sep);
// Copies a record name of at most u32SrcMax bytes (not necessarily ended).
void T_NAV_GROUP_TEXT_vCopyName(char* dst, U32 u32Cap, const char* src, U32 u32SrcMax);
// Characters in a text (bytes, or 16-bit units in the Unicode languages).
U32 T_NAV_GROUP_TEXT_u32Chars(const char* s);
// Empties a text.
void T_NAV_GROUP_TEXT_vClear(char* dst, U32 u32Cap);

// The texts of an editing mode: "Save <name>" for the lower bar, and
// "<title>: <name>, then select Save" above the list.
void T_NAV_GROUP_TEXT_vSaveName(char* dst, U32 u32Cap, const char* name);
void T_NAV_GROUP_TEXT_vEditInstruction(char* dst, U32 u32Cap, const ARRAY_OF_STRING_PTRS* pTitle, const char* name);
