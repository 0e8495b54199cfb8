// UI texts as 8-bit device-set text or as wide text, picked by the wide-text mode.
#include "core/u_wstring.h"

#include <atomic>
#include <cstring>

#include "core/u_language.h"

namespace {

// Written by the menu task only, read by everyone; each call reads it once so
// a language change between two reads cannot mix the two kinds in one call.
std::atomic<BOOLEAN> bUnicodeLang{FALSE};

// Fullwidth forms U+FF01 to U+FF5E are ASCII 0x21 to 0x7E plus this offset.
constexpr U16 FULLWIDTH_OFFSET = 0xFEE0;
constexpr U16 IDEOGRAPHIC_SPACE = 0x3000;

// Wide texts are big-endian byte pairs addressed by byte offset, so callers step k by 2.
inline U16 unitAt(const char* p, U32 byteOffset)
{
    return (U16)(((U8)p[byteOffset] << 8) | (U8)p[byteOffset + 1]);
}

inline void putUnit(char* p, U32 byteOffset, U16 u)
{
    p[byteOffset] = (char)(u >> 8);
    p[byteOffset + 1] = (char)(u & 0xFF);
}

// A true bForceUnicode treats the text as wide whatever the current language.
inline bool wideMode(BOOLEAN bForceUnicode)
{
    return bForceUnicode || bUnicodeLang.load(std::memory_order_relaxed);
}

// Byte length of a wide text (two per unit), without its two-byte terminator.
U32 wideLen(const char* p)
{
    U32 k = 0;
    while (unitAt(p, k) != 0)
        k += 2;
    return k;
}

// Copies a wide text; with a limit, whole characters within it and the
// terminator only when both of its bytes still fit.
void wideCopy(char* pDest, const char* pSource, U32 u32MaxLen)
{
    // A limit of 0 means no bound: the copy runs up to and including the terminator.
    if (u32MaxLen == 0) {
        U32 k = 0;
        for (;;) {
            U16 u = unitAt(pSource, k);
            putUnit(pDest, k, u);
            if (u == 0)
                return;
            k += 2;
        }
    }
    U32 k = 0;
    while (k + 2 <= u32MaxLen) {
        U16 u = unitAt(pSource, k);
        if (u == 0)
            break;
        putUnit(pDest, k, u);
        k += 2;
    }
    // The terminator is skipped when it does not fit. For example, a 3-unit source with limit 6
    // copies 6 bytes and writes no terminator.
    if (k + 2 <= u32MaxLen)
        putUnit(pDest, k, 0);
}

// With a limit, strncpy zero-pads a short source and leaves no terminator when the source reaches
// the limit.
void narrowCopy(char* pDest, const char* pSource, U32 u32MaxLen)
{
    if (u32MaxLen == 0)
        strcpy(pDest, pSource);
    else
        strncpy(pDest, pSource, u32MaxLen);
}

// Widening into pDest; the limit counts output bytes.
void widen(char* pDest, const char* pSource, U32 u32MaxLen)
{
    // A source that already reads as wide is copied unchanged rather than widened a second time.
    if (U_WSTRING_bReadsAsWide(pSource)) {
        wideCopy(pDest, pSource, u32MaxLen);
        return;
    }
    // Each narrow byte becomes two output bytes, so at most u32MaxLen / 2 bytes are taken. For
    // example, limit 10 takes 5 bytes, and a source of 5 or more bytes gets no terminator.
    U32 n = (u32MaxLen == 0) ? (U32)strlen(pSource) : (U32)strnlen(pSource, u32MaxLen / 2);
    for (U32 i = 0; i < n; i++)
        putUnit(pDest, 2 * i, (U8)pSource[i]);
    if (u32MaxLen == 0 || n < u32MaxLen / 2)
        putUnit(pDest, 2 * n, 0);
}

// Output of the value-slot filler: never past its size, always ended.
class WideOut {
public:
    // m_max keeps two bytes for the terminator and rounds down to even. For example, size 9 gives
    // 6: three units, then the terminator at bytes 6 and 7.
    WideOut(char* p, U32 size) : m_p(p), m_max(size >= 2 ? (size - 2) & ~1u : 0), m_ok(size >= 2) {}
    bool put(U16 u)
    {
        // Once one put fails, m_ok stays false and all later puts fail, so nothing is appended
        // after a cut.
        if (!m_ok || m_pos + 2 > m_max)
            return m_ok = false;
        putUnit(m_p, m_pos, u);
        m_pos += 2;
        return true;
    }
    // m_pos never exceeds m_max, so the terminator ends within size. A size of 1 holds only one
    // zero byte.
    void end(U32 size)
    {
        if (size >= 2)
            putUnit(m_p, m_pos, 0);
        else if (size == 1)
            m_p[0] = 0;
    }

private:
    char* m_p;
    U32 m_max;
    U32 m_pos = 0;
    bool m_ok;
};

} // namespace

void U_WSTRING_vUpdateCurrentLanguage()
{
    // Every language value from LANGUAGE_JAPANESE to LANGUAGE_ENGLISH_UNICODE, inclusive, switches
    // texts to wide.
    unsigned lang = nCurrentLanguage();
    bUnicodeLang.store(lang >= LANGUAGE_JAPANESE && lang <= LANGUAGE_ENGLISH_UNICODE ? TRUE : FALSE,
                       std::memory_order_relaxed);
}

BOOLEAN U_WSTRING_bIsUnicodeLanguage()
{
    return bUnicodeLang.load(std::memory_order_relaxed);
}

void U_WSTRING_vSetUnicodeLanguage(BOOLEAN bUnicode)
{
    bUnicodeLang.store(bUnicode ? TRUE : FALSE, std::memory_order_relaxed);
}

// Decided per text from its first two bytes alone. A narrow text whose first two bytes fall in one
// of these ranges also reads as wide.
BOOLEAN U_WSTRING_bReadsAsWide(const char* pString)
{
    U8 b0 = (U8)pString[0];
    // A leading zero byte is below 0x80 whatever follows; testing it first
    // keeps us from reading past the end of an empty 8-bit text here.
    if (b0 == 0 || b0 == 0xFF)
        return TRUE;
    U16 v = (U16)((b0 << 8) | (U8)pString[1]);
    return (v >= 0x30A0 && v <= 0x30FF) || (v >= 0xFDD0 && v <= 0xFDFF);
}

// The result is in bytes in both modes: one per char when narrow, two per unit when wide.
U32 U_WSTRING_u32w_strlen(const char* pUniStr, BOOLEAN bForceUnicode)
{
    if (!wideMode(bForceUnicode))
        return (U32)strlen(pUniStr);
    return wideLen(pUniStr);
}

void U_WSTRING_vw_strncpy(char* pDest, const char* pSource, U32 u32MaxLen, BOOLEAN bForceUnicode)
{
    if (!wideMode(bForceUnicode))
        narrowCopy(pDest, pSource, u32MaxLen);
    else
        wideCopy(pDest, pSource, u32MaxLen);
}

void U_WSTRING_vw_strncat(char* pDest, const char* pSource, U32 u32MaxLen, BOOLEAN bForceUnicode)
{
    if (!wideMode(bForceUnicode)) {
        if (u32MaxLen == 0)
            strcat(pDest, pSource);
        else
            strncat(pDest, pSource, u32MaxLen);
        return;
    }
    // Appends at the destination's wide terminator. The limit bounds only the appended bytes, not
    // the total.
    wideCopy(pDest + wideLen(pDest), pSource, u32MaxLen);
}

// Follows the language flag only, with no force argument. In wide mode it compares unsigned 16-bit
// units, so the sign follows code-point order, and the limit counts bytes: limit 4 compares two
// units.
S32 U_WSTRING_s32w_strncmp(const char* pSource1, const char* pSource2, U32 u32MaxLen)
{
    if (!bUnicodeLang.load(std::memory_order_relaxed))
        return u32MaxLen == 0 ? strcmp(pSource1, pSource2) : strncmp(pSource1, pSource2, u32MaxLen);
    for (U32 k = 0; u32MaxLen == 0 || k + 2 <= u32MaxLen; k += 2) {
        U16 a = unitAt(pSource1, k);
        U16 b = unitAt(pSource2, k);
        if (a != b)
            return (S32)a - (S32)b;
        if (a == 0)
            break;
    }
    return 0;
}

// Case-insensitive byte search. An empty needle returns the haystack's end, not its start.
char* stristr(const char* pstrSource, const char* pStrTofind)
{
    const U8 c0 = (U8)pStrTofind[0];
    if (c0 == 0)
        return const_cast<char*>(pstrSource + strlen(pstrSource));
    const char up = (char)(c0 >= 'a' && c0 <= 'z' ? c0 - 0x20 : c0);
    const char lo = (char)(c0 >= 'A' && c0 <= 'Z' ? c0 + 0x20 : c0);
    // The earlier hit of the first character in either case, then the rest.
    for (const char* hit = pstrSource; *hit != 0; hit++) {
        if (*hit != up && *hit != lo)
            continue;
        U32 k = 1;
        // Past the first character, any two bytes that differ only in bit 0x20 match, as 'a' and
        // 'A' do.
        while (pStrTofind[k] != 0 && hit[k] != 0 && (((U8)hit[k] ^ (U8)pStrTofind[k]) & ~0x20u) == 0)
            k++;
        if (pStrTofind[k] == 0)
            return const_cast<char*>(hit);
        // What is left of the haystack is shorter than the needle.
        if (hit[k] == 0)
            return nullptr;
    }
    return nullptr;
}

// An empty needle, or one longer than 12, returns the haystack start as a match. n comes from
// u32w_strlen, so in wide mode it is bytes and the cap is six units.
char* U_WSTRING_pw_stristr(const char* pstrSource, const char* pStrTofind)
{
    const U32 n = U_WSTRING_u32w_strlen(pStrTofind, FALSE);
    if (n == 0 || n > 12)
        return const_cast<char*>(pstrSource);
    if (!bUnicodeLang.load(std::memory_order_relaxed))
        return stristr(pstrSource, pStrTofind);
    auto fold = [](U16 u) { return (U16)(u >= 'A' && u <= 'Z' ? u + 0x20 : u); };
    for (U32 k = 0; unitAt(pstrSource, k) != 0; k += 2) {
        U32 j = 0;
        for (;;) {
            const U16 want = unitAt(pStrTofind, j);
            if (want == 0)
                return const_cast<char*>(pstrSource + k);
            const U16 have = unitAt(pstrSource, k + j);
            if (have == 0)
                return nullptr;
            // Only units below 256 fold, and only A to Z, so other letters and fullwidth forms
            // compare exactly.
            if (have != want && !(have < 256 && want < 256 && fold(have) == fold(want)))
                break;
            j += 2;
        }
    }
    return nullptr;
}

// In wide mode only sChar's low 16 bits are compared. Searching for 0 finds the terminator, as
// strchr does.
char* U_WSTRING_pw_strchr(const char* pSource, S32 sChar)
{
    if (!bUnicodeLang.load(std::memory_order_relaxed))
        return const_cast<char*>(strchr(pSource, sChar));
    U16 c = (U16)(sChar & 0xFFFF);
    for (U32 k = 0;; k += 2) {
        U16 u = unitAt(pSource, k);
        if (u == c)
            return const_cast<char*>(pSource + k);
        if (u == 0)
            return nullptr;
    }
}

char* U_WSTRING_pw_strstr(const char* pS1, const char* pS2)
{
    if (!bUnicodeLang.load(std::memory_order_relaxed))
        return const_cast<char*>(strstr(pS1, pS2));
    // An empty needle matches at the start, as strstr does.
    if (unitAt(pS2, 0) == 0)
        return const_cast<char*>(pS1);
    for (U32 k = 0; unitAt(pS1, k) != 0; k += 2) {
        U32 j = 0;
        for (;;) {
            U16 want = unitAt(pS2, j);
            if (want == 0)
                return const_cast<char*>(pS1 + k);
            U16 have = unitAt(pS1, k + j);
            if (have != want)
                break;
            j += 2;
        }
        // A mismatch at the end of pS1 means pS2 is longer than what is left.
        if (unitAt(pS1, k + j) == 0)
            return nullptr;
    }
    return nullptr;
}

void U_WSTRING_vAscii2Unicode(char* pUnicode, const char* pASCII, U32 u32MaxLen, BOOLEAN bForceUnicode)
{
    if (!wideMode(bForceUnicode))
        narrowCopy(pUnicode, pASCII, u32MaxLen);
    else
        widen(pUnicode, pASCII, u32MaxLen);
}

void U_WSTRING_vAscii2UnicodeCat(char* pUnicode, const char* pASCII, U32 u32MaxLen)
{
    if (!bUnicodeLang.load(std::memory_order_relaxed)) {
        if (u32MaxLen == 0)
            strcat(pUnicode, pASCII);
        else
            strncat(pUnicode, pASCII, u32MaxLen);
        return;
    }
    widen(pUnicode + wideLen(pUnicode), pASCII, u32MaxLen);
}

void U_WSTRING_vUnicode2Ascii(char* pASCII, const char* pUnicode, U32 u32MaxLen, BOOLEAN bForceUnicode)
{
    if (!wideMode(bForceUnicode) || !U_WSTRING_bReadsAsWide(pUnicode)) {
        narrowCopy(pASCII, pUnicode, u32MaxLen);
        return;
    }
    // The limit is the output size: u32MaxLen - 1 source bytes give at most
    // half as many characters, and the terminator always fits.
    U32 out = 0;
    // At most (u32MaxLen - 1) / 2 units are read. For example, limit 9 reads four units and writes
    // at most five bytes with the terminator.
    for (U32 k = 0; u32MaxLen == 0 || k + 2 <= u32MaxLen - 1; k += 2) {
        U16 u = unitAt(pUnicode, k);
        if (u == 0)
            break;
        // Units in 0xFDD0 to 0xFDFF are dropped without a placeholder.
        if (u >= 0xFDD0 && u <= 0xFDFF)
            continue;
        char c;
        // Units up to 0xFE become bytes directly. The ideographic space and fullwidth ASCII fold
        // to ASCII (0xFF21 gives 'A'), and anything else becomes '_'.
        if (u <= 0xFE)
            c = (char)u;
        else if (u == IDEOGRAPHIC_SPACE)
            c = ' ';
        else if (u >= 0xFF01 && u <= 0xFF5E)
            c = (char)(u - FULLWIDTH_OFFSET);
        else
            c = '_';
        pASCII[out++] = c;
    }
    pASCII[out] = 0;
}

void U_WSTRING_vReplaceNarrowWithWide(char* pString, U32 u32BufSize)
{
    // Nothing happens unless wide texts are on and the buffer holds at least a terminator. A text
    // that already reads as wide is left alone.
    if (pString == nullptr || u32BufSize < 2 || !bUnicodeLang.load(std::memory_order_relaxed))
        return;
    if (U_WSTRING_bReadsAsWide(pString))
        return;
    // Keeps as many characters as fit doubled with a two-byte terminator. For example, a 10-byte
    // buffer keeps (10 - 2) / 2 = 4.
    U32 n = (U32)strnlen(pString, u32BufSize);
    if (n > (u32BufSize - 2) / 2)
        n = (u32BufSize - 2) / 2;
    // Back to front, so every byte is read before its place is overwritten.
    for (U32 i = n; i-- > 0;) {
        char c = pString[i];
        pString[2 * i + 1] = c;
        pString[2 * i] = 0;
    }
    putUnit(pString, 2 * n, 0);
}

// An empty text is one zero byte when narrow and two zero bytes when wide, so in wide mode 0x00
// 0x41 is not empty.
BOOLEAN U_WSTRING_bIsStringNull(const char* pString)
{
    if (pString[0] != 0)
        return FALSE;
    if (!bUnicodeLang.load(std::memory_order_relaxed))
        return TRUE;
    return pString[1] == 0 ? TRUE : FALSE;
}

// Matches a character or its fullwidth form: 'A' (0x41) also matches 0xFF21.
BOOLEAN U_WSTRING_bIsCharEqual(U16 u16Unicode, U16 u16Char)
{
    return (u16Unicode == u16Char || u16Unicode == (U16)(u16Char + FULLWIDTH_OFFSET)) ? TRUE : FALSE;
}

// Each '#' or fullwidth '#' takes the next argument in order; with bBraceBracketed, '{' or
// fullwidth '{' does too. With bFixedWidth, an argument of n units also skips n - 1 template units
// after its marker. For example, "###" with "ab" writes "ab", skips one '#', and the third '#'
// becomes the next slot. With braces, the template up to and including the closing brace is
// skipped.
void U_WSTRING_vReplaceCrossHatchWithWString(const char* pUnicodeIn, char* pUnicodeOut, char** pArgStrings,
                                             int nArgCount, BOOLEAN bFixedWidth, BOOLEAN bBraceBracketed,
                                             U32 u32OutSize)
{
    if (pUnicodeOut == nullptr)
        return;
    WideOut out(pUnicodeOut, u32OutSize);
    if (pUnicodeIn == nullptr) {
        out.end(u32OutSize);
        return;
    }
    int i = 0;
    U32 k = 0;
    for (;;) {
        U16 c = unitAt(pUnicodeIn, k);
        if (c == 0)
            break;
        // Once arguments run out, the rest of the template, markers included, is copied unchanged.
        if (i >= nArgCount) {
            for (; (c = unitAt(pUnicodeIn, k)) != 0; k += 2)
                if (!out.put(c))
                    break;
            break;
        }
        bool slot = c == '#' || c == 0xFF03 || (bBraceBracketed && (c == '{' || c == 0xFF5B));
        if (!slot) {
            if (!out.put(c))
                break;
            k += 2;
            continue;
        }
        // A null list or a null argument fills the slot with nothing but still uses up an argument
        // index.
        const char* arg = pArgStrings ? pArgStrings[i] : nullptr;
        i++;
        k += 2;
        U32 n = 0;
        if (arg != nullptr) {
            for (U32 j = 0; unitAt(arg, j) != 0; j += 2, n++)
                if (!out.put(unitAt(arg, j)))
                    break;
        }
        if (bFixedWidth)
            for (U32 skip = 1; skip < n && unitAt(pUnicodeIn, k) != 0; skip++)
                k += 2;
        if (bBraceBracketed) {
            for (;;) {
                U16 s = unitAt(pUnicodeIn, k);
                if (s == 0)
                    break;
                k += 2;
                if (s == '}' || s == 0xFF5D)
                    break;
            }
        }
    }
    out.end(u32OutSize);
}

void U_WSTRING_vReplaceCrossHatchWithNString(const char* pUnicodeIn, char* pUnicodeOut, char** pArgStrings,
                                             int nArgCount, BOOLEAN bFixedWidth, BOOLEAN bBraceBracketed,
                                             U32 u32OutSize)
{
    // Each slot holds WSTRING_MAX_NARROW_ARG_CHARS wide characters plus a terminator. widen is
    // given SLOT - 2 bytes, so it never writes the slot's last unit.
    constexpr U32 SLOT = 2 * (WSTRING_MAX_NARROW_ARG_CHARS + 1);
    char slots[WSTRING_MAX_NARROW_ARGS][SLOT] = {};
    char* wideArgs[WSTRING_MAX_NARROW_ARGS] = {};
    // With the count cut, the markers past the last slot are copied literally by the wide filler.
    if (nArgCount > WSTRING_MAX_NARROW_ARGS)
        nArgCount = WSTRING_MAX_NARROW_ARGS;
    for (int a = 0; a < nArgCount; a++) {
        // The slot is zeroed, so a cut argument keeps its terminator.
        if (pArgStrings != nullptr && pArgStrings[a] != nullptr)
            widen(slots[a], pArgStrings[a], SLOT - 2);
        // A null argument still gets a slot, which stays empty.
        wideArgs[a] = slots[a];
    }
    U_WSTRING_vReplaceCrossHatchWithWString(pUnicodeIn, pUnicodeOut, wideArgs, nArgCount, bFixedWidth,
                                             bBraceBracketed, u32OutSize);
}
