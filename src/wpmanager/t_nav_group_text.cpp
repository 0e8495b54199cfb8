/*
 * Builds and measures interface strings in the current language's text form: one byte per
 * character, or 16-bit units (high byte first) ended by a double zero in the Unicode languages.
 * Each append finds the end of what the buffer already holds and copies only what fits, leaving
 * room for a full terminator, so a chain of appends never overruns its capacity and stops at whole
 * characters. Separators are plain ASCII and are widened when needed. The "Save name" and edit
 * instruction strings are put together from localized texts with these appends, each starting by
 * clearing the buffer.
 */
#include "wpmanager/t_nav_group_text.h"

#include <string.h>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"

namespace {

bool Wide() { return U_WSTRING_bIsUnicodeLanguage(); }

// Length in bytes without the terminator, never past max.
U32 Bytes(const char* s, U32 max)
{
    if (s == nullptr)
        return 0;
    // In wide form, only a zero pair ends the text. A single zero byte is the high byte of a
    // character.
    if (!Wide())
        return (U32)strnlen(s, max);
    U32 n = 0;
    // This counts whole pairs. For example, with max 5 and no terminator, it stops at n = 4 and
    // never reads byte 5.
    while (n + 1 < max && (s[n] != 0 || s[n + 1] != 0))
        n += 2;
    return n;
}

void Terminate(char* dst, U32 at, U32 cap)
{
    dst[at] = 0;
    // The second zero is written only when it fits inside the capacity.
    if (Wide() && at + 1 < cap)
        dst[at + 1] = 0;
}

} // namespace

const char* T_NAV_GROUP_TEXT_pc(const ARRAY_OF_STRING_PTRS* pText)
{
    if (pText == nullptr)
        return "";
    const char* s = (*pText)[nCurrentLanguage()];
    // A language without its own text falls back to entry 0, and then to an empty string.
    if (s == nullptr)
        s = (*pText)[0];
    return s != nullptr ? s : "";
}

void T_NAV_GROUP_TEXT_vClear(char* dst, U32 u32Cap)
{
    if (dst != nullptr && u32Cap > 0)
        memset(dst, 0, u32Cap < 2 ? u32Cap : 2);
}

U32 T_NAV_GROUP_TEXT_u32Chars(const char* s)
{
    const U32 n = Bytes(s, 0x10000);
    return Wide() ? n / 2 : n;
}

static void AppendBytes(char* dst, U32 cap, const char* src, U32 srcBytes)
{
    const U32 term = Wide() ? 2 : 1;
    if (dst == nullptr || cap < term)
        return;
    U32 at = Bytes(dst, cap);
    // If the buffer has no terminator within cap, writing starts at the last slot that still
    // leaves room for one, kept at an even offset in wide form.
    if (at + term > cap) {
        at = cap - term;
        if (Wide())
            at &= ~1u;
    }
    // The room is rounded down to whole characters. For example, a narrow cap of 10 holding 7
    // bytes leaves room 2, so "abc" appends as "ab" and the terminator lands at byte 9.
    U32 room = cap - term - at;
    if (Wide())
        room &= ~1u;
    const U32 n = srcBytes < room ? srcBytes : room;
    memcpy(dst + at, src, n);
    Terminate(dst, at + n, cap);
}

void T_NAV_GROUP_TEXT_vAppend(char* dst, U32 u32Cap, const char* src)
{
    if (src == nullptr)
        return;
    U32 n = Bytes(src, 0x10000);
    // An odd trailing byte is dropped so that only whole characters are copied.
    if (Wide())
        n &= ~1u;
    AppendBytes(dst, u32Cap, src, n);
}

void T_NAV_GROUP_TEXT_vAppendSep(char* dst, U32 u32Cap, const char* sep)
{
    if (!Wide()) {
        AppendBytes(dst, u32Cap, sep, (U32)strlen(sep));
        return;
    }
    char wide[16] = {};
    U32 n = 0;
    // Each ASCII character becomes a zero high byte followed by the character. The 16-byte buffer
    // takes at most 7 characters.
    for (const char* p = sep; *p != 0 && n + 2 < sizeof wide; p++) {
        wide[n++] = 0;
        wide[n++] = *p;
    }
    AppendBytes(dst, u32Cap, wide, n);
}

void T_NAV_GROUP_TEXT_vCopyName(char* dst, U32 u32Cap, const char* src, U32 u32SrcMax)
{
    // Clearing first means the name replaces the old content instead of being appended to it.
    T_NAV_GROUP_TEXT_vClear(dst, u32Cap);
    if (src == nullptr)
        return;
    // The source field need not end in 0, so it is read no further than u32SrcMax.
    U32 n = Bytes(src, u32SrcMax);
    if (Wide())
        n &= ~1u;
    AppendBytes(dst, u32Cap, src, n);
}

void T_NAV_GROUP_TEXT_vSaveName(char* dst, U32 u32Cap, const char* name)
{
    T_NAV_GROUP_TEXT_vClear(dst, u32Cap);
    T_NAV_GROUP_TEXT_vAppend(dst, u32Cap, T_NAV_GROUP_TEXT_pc(&Save));
    T_NAV_GROUP_TEXT_vAppendSep(dst, u32Cap, " ");
    T_NAV_GROUP_TEXT_vAppend(dst, u32Cap, name);
}

void T_NAV_GROUP_TEXT_vEditInstruction(char* dst, U32 u32Cap, const ARRAY_OF_STRING_PTRS* pTitle, const char* name)
{
    T_NAV_GROUP_TEXT_vClear(dst, u32Cap);
    T_NAV_GROUP_TEXT_vAppend(dst, u32Cap, T_NAV_GROUP_TEXT_pc(pTitle));
    T_NAV_GROUP_TEXT_vAppendSep(dst, u32Cap, ": ");
    T_NAV_GROUP_TEXT_vAppend(dst, u32Cap, name);
    T_NAV_GROUP_TEXT_vAppendSep(dst, u32Cap, ", ");
    T_NAV_GROUP_TEXT_vAppend(dst, u32Cap, T_NAV_GROUP_TEXT_pc(&Then_select));
    T_NAV_GROUP_TEXT_vAppendSep(dst, u32Cap, " ");
    T_NAV_GROUP_TEXT_vAppend(dst, u32Cap, T_NAV_GROUP_TEXT_pc(&Save));
}
