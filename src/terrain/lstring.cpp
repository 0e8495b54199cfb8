/*
 * Implements the owned strings: each LString holds at most one array from the memory pools,
 * replaced as a whole through the local Copy and Release. Positions follow the header's 1-based
 * rule, and the position OffsetCharEnd returns after the last separator is passed straight to
 * CopyChars by SplitFilePath and GetExtension.
 */
#include "terrain/lstring.h"

#include "kernel/h_memory.h"

#include <cstring>
#include <strings.h>

namespace {

// Allocates len + 1 bytes and writes the terminator itself, so text need not be terminated within
// len; len 0 yields an empty string.
char* Copy(const char* text, int len)
{
    char* p = (char*)H_MEMORY_pvMalloc((U32)len + 1);
    std::memcpy(p, text, (size_t)len);
    p[len] = 0;
    return p;
}

// Nulling the pointer lets a later Set or the destructor run again without a second free.
void Release(LString* s)
{
    if (s->str != nullptr) {
        H_MEMORY_vFree(s->str);
        s->str = nullptr;
    }
}

} // namespace

void LString_LString(LString* s) { s->str = nullptr; }

void LString_LString2(LString* s, const char* text)
{
    s->str = nullptr;
    LString_Set(s, text);
}

void LString_Destructor(LString* s) { Release(s); }

// Set with null leaves the string null.
void LString_Set(LString* s, const char* text)
{
    // Copy first: text may point into the old array.
    char* p = text != nullptr ? Copy(text, (int)std::strlen(text)) : nullptr;
    Release(s);
    s->str = p;
}

void LString_SetNullStr(LString* s)
{
    if (s->str != nullptr)
        s->str[0] = 0;
}

int LString_Length(const LString* s) { return s->str != nullptr ? (int)std::strlen(s->str) : 0; }

char* LString_StrPtr(const LString* s) { return s->str; }

BOOLEAN LString_IsEqualString(const LString* s, const char* text)
{
    return s->str != nullptr && text != nullptr && strcasecmp(s->str, text) == 0;
}

// Returns the 1-based position of the last c, so 0 means absent; searching for the terminator
// itself also gives 0 because of the c != 0 test. Example: "a/b/c" with '/' gives 4.
int LString_OffsetCharEnd(const LString* s, char c)
{
    if (s->str == nullptr)
        return 0;
    const char* p = std::strrchr(s->str, c);
    return (p != nullptr && c != 0) ? (int)(p - s->str) + 1 : 0;
}

// Copies the inclusive 1-based range first..last after clamping it to the source. A dst of exactly
// the right length is overwritten in place with memmove, so overlapping or identical src and dst
// work. Otherwise the new array is made before the old one is freed. Example: "abcdef", 2, 4 gives
// "bcd".
void LString_CopyChars(const LString* src, int first, int last, LString* dst)
{
    const int len = LString_Length(src);
    if (last > len)
        last = len;
    if (first > last)
        first = last;
    if (first < 1)
        first = 1;
    const int n = last >= first ? last - first + 1 : 0;
    if (dst->str != nullptr && LString_Length(dst) == n) {
        if (n > 0)
            std::memmove(dst->str, src->str + first - 1, (size_t)n);
        return;
    }
    char* p = Copy(n > 0 ? src->str + first - 1 : "", n);
    Release(dst);
    dst->str = p;
}

// The folder keeps its trailing slash, so "d/t.dam" gives "d/" and "t.dam". With no slash the
// folder is empty and the whole path is the name.
void LString_SplitFilePath(const LString* path, LString* folder, LString* name)
{
    const int slash = LString_OffsetCharEnd(path, '/');
    const int len = LString_Length(path);
    if (folder != nullptr) {
        if (slash > 0)
            LString_CopyChars(path, 1, slash, folder);
        else
            LString_Set(folder, "");
    }
    if (name != nullptr) {
        if (slash < len)
            LString_CopyChars(path, slash + 1, len, name);
        else
            LString_Set(name, "");
    }
}

void LString_GetExtension(const LString* path, LString* ext)
{
    const int dot = LString_OffsetCharEnd(path, '.');
    const int len = LString_Length(path);
    // No dot or a trailing dot leaves ext empty, and a null ext stays null. "a.b.dam" gives "dam".
    if (dot == 0 || dot == len) {
        LString_SetNullStr(ext);
        return;
    }
    LString_CopyChars(path, dot + 1, len, ext);
}
