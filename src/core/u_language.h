// The 27 user-interface languages, their font sets and the current language.
#pragma once
#include "kernel/l_types.h"

#ifndef TARROW_ARRAY_OF_STRING_PTRS_DEFINED
#define TARROW_ARRAY_OF_STRING_PTRS_DEFINED
// One text per language (27 languages).
typedef const char* ARRAY_OF_STRING_PTRS[27];
#endif

#define NUMBER_OF_LANGUAGES 27

typedef enum tag_LANGUAGE {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_DANISH = 1,
    LANGUAGE_DUTCH = 2,
    LANGUAGE_FINNISH = 3,
    LANGUAGE_FRENCH = 4,
    LANGUAGE_GERMAN = 5,
    LANGUAGE_GREEK = 6,
    LANGUAGE_HUNGARIAN = 7,
    LANGUAGE_ITALIAN = 8,
    LANGUAGE_NORWEGIAN = 9,
    LANGUAGE_POLISH = 10,
    LANGUAGE_PORTUGUESE = 11,
    LANGUAGE_SPANISH = 12,
    LANGUAGE_SWEDISH = 13,
    LANGUAGE_CZECH = 14,
    LANGUAGE_CROATIAN = 15,
    LANGUAGE_RUSSIAN = 16,
    LANGUAGE_BULGARIAN = 17,
    LANGUAGE_ESTONIAN = 18,
    LANGUAGE_LATVIAN = 19,
    LANGUAGE_LITHUANIAN = 20,
    LANGUAGE_TURKISH = 21,
    LANGUAGE_JAPANESE = 22,
    LANGUAGE_KOREAN = 23,
    LANGUAGE_CHINESE_SIMPLIFIED = 24,
    LANGUAGE_CHINESE_TRADITIONAL = 25,
    LANGUAGE_ENGLISH_UNICODE = 26,
    // Older names kept for old code; they index nothing of their own.
    LANGUAGE_CROATIAN_OBSOLETE = 1,
    LANGUAGE_RUSSIAN_OBSOLETE = 2,
} LANGUAGE;

typedef enum tag_LANGUAGE_REGION {
    LANGUAGE_REGION_WESTERN = 0,
    LANGUAGE_REGION_ASIAN = 1,
} LANGUAGE_REGION;

typedef enum tag_FONT_SET {
    FONT_SET_1 = 0, // device character set, variant 1
    FONT_SET_2 = 1, // device character set, variant 2
    FONT_SET_3 = 2, // Unicode (Japanese)
    FONT_SET_4 = 3, // Unicode (Korean, Chinese, English-Unicode)
} FONT_SET;

extern const FONT_SET g_eFontSet[NUMBER_OF_LANGUAGES];

// The language setting "SLNG" when it is valid and below 27, else English.
unsigned nCurrentLanguage();

// A language's own name (the language-name objects) keeps its 8-bit slots in
// one variant of the device set whatever the current language: the variant
// (FONT_SET_1 or FONT_SET_2) for such an object, -1 for any other text.
int U_LANGUAGE_nNameFontSet(const ARRAY_OF_STRING_PTRS* pText);

// The same text in another language: when pText is slot `from` of an object,
// that object's slot `to` (the first such object, where equal texts share a
// string); otherwise pText itself, since a composed text has no other
// language. pText is compared, never read. Lets a box that took its texts
// before a language change draw them in the new one.
const char* U_LANGUAGE_pcSameTextIn(const char* pText, unsigned from, unsigned to);
