// The object-text library's own texts: the system text tables of the five languages,
// laid out from their generated sources, and the index table into them.
#include "chartengine/xp_systext.h"

#include "chartengine/xp_lang.h"

#include <array>

namespace {

// System text index of an object code's short description.
SINT ShortTextOf(SINT code)
{
    if (code >= 0 && code <= 159)
        return 1201 + code;
    if (code >= 200 && code <= 213)
        return 1361 + (code - 200);
    if (code == 214)
        return 1511;
    if (code == 215)
        return 1512;
    if (code == 216)
        return 1375;
    return 0;
}

// Object codes 0..159 use pairs 666..825, codes 200..216 the 17 pairs after them.
constexpr SINT kFirstClassPair = 666;

using SystemTexts = std::array<const char*, XP_SYSTEM_TEXTS + 1>;

SystemTexts SystemTextsOf(const XP_LANGUAGE_SOURCE& source)
{
    SystemTexts t;
    t.fill("");
    for (SINT i = 0; i < XP_LIBRARY_TEXTS; i++)
        t[source.pLibraryTexts[i].iKey] = source.pLibraryTexts[i].pcText;
    for (SINT i = 0; i < XP_CLASS_NAMES; i++)
        t[ShortTextOf(source.pClassNames[i].iKey)] = source.pClassNames[i].pcText;
    t[XP_SYSTEXT_DETAILED] = "";
    return t;
}

const std::array<SystemTexts, XP_LANGUAGE_SOURCES> kSystemTexts = {
    SystemTextsOf(xp_LanguageSources[XP_ENGLISH]), SystemTextsOf(xp_LanguageSources[XP_FRENCH]),
    SystemTextsOf(xp_LanguageSources[XP_SPANISH]), SystemTextsOf(xp_LanguageSources[XP_GERMAN]),
    SystemTextsOf(xp_LanguageSources[XP_ITALIAN]),
};

// German values are written with the capitals they keep inside a sentence (nouns);
// the other languages' values take a small first letter there.
XP_LANGUAGE_TEXTS TextsOf(XP_LANGUAGE language)
{
    const XP_LANGUAGE_SOURCE& s = xp_LanguageSources[language];
    return {s.pAttributeNames, kSystemTexts[language].data(), s.pValueTexts, language == XP_GERMAN};
}

const std::array<XP_LANGUAGE_TEXTS, XP_LANGUAGE_SOURCES> kTexts = {
    TextsOf(XP_ENGLISH), TextsOf(XP_FRENCH), TextsOf(XP_SPANISH), TextsOf(XP_GERMAN), TextsOf(XP_ITALIAN),
};

} // namespace

const XP_LANGUAGE_TEXTS* xp_GetLanguageTexts(SINT language)
{
    return &kTexts[xp_LanguageFromNumber(language)];
}

SINT xp_SystemTextResourcesLL(SINT i)
{
    if (i >= 0 && i <= 8)
        return i + 1;
    const SINT pair = i / 2;
    if (pair < kFirstClassPair || pair >= kFirstClassPair + 177)
        return 0;
    if (i % 2)
        return XP_SYSTEXT_DETAILED;
    const SINT k = pair - kFirstClassPair;
    return ShortTextOf(k < 160 ? k : 200 + (k - 160));
}

SINT xp_ClassDescriptionEntry(SINT objCode, bool detailed)
{
    SINT k;
    if (objCode >= 0 && objCode <= 176)
        k = objCode; // 160..176 read the pairs of 200..216
    else if (objCode >= 200 && objCode <= 216)
        k = 160 + (objCode - 200);
    else
        return -1;
    return 2 * (kFirstClassPair + k) + (detailed ? 1 : 0);
}
