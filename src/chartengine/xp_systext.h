// The object-text library's own texts per language: the attribute-name table, the
// system text table (error text, "Data not available", "Unknown", object-class names,
// the rock text) and the texts of enumerated attribute values, and where the
// object-class names lie in the system text table.
//
// The texts of the five languages come from tools/xp_texts*.tsv (the English value
// texts from the engine's table), generated into xp_LanguageSources.
#pragma once
#include "chartengine/ch2_types.h"

constexpr SINT XP_ATTRIBUTE_NAMES = 228; // entry k (1-based) names attribute code k - 1
constexpr SINT XP_SYSTEM_TEXTS = 1512;   // 1-based
constexpr SINT XP_SYSTEXT_DETAILED = 1376; // every detailed class description: empty
constexpr SINT XP_INDEX_PAIRS = 843;     // pairs of xp_SystemTextResourcesLL

typedef struct tag_XP_LANGUAGE_TEXTS {
    const char* const* pAttributeTable;   // XP_ATTRIBUTE_NAMES + 1 entries, [0] unused
    const char* const* pSystemTextTable;  // XP_SYSTEM_TEXTS + 1 entries, [0] unused
    const char* const* pValueTexts;       // CH2_ENGLISH_TEXTS entries, as the engine's value texts
    BOOL bValuesAsWritten;                // values keep their first letter inside a sentence
} XP_LANGUAGE_TEXTS;

// The tables of language 0..4 (English for any other number).
const XP_LANGUAGE_TEXTS* xp_GetLanguageTexts(SINT language);
// Entry i of the index table: system text index of the first nine texts (0..8) and of
// the object-class pairs (short at 2 * pair, detailed at 2 * pair + 1); 0 outside.
SINT xp_SystemTextResourcesLL(SINT i);
// Index table entry of an object code's short (detailed) description; -1 for a code
// that has none (177 to 199, above 216).
SINT xp_ClassDescriptionEntry(SINT objCode, bool detailed);

// ---- The generated sources of the tables ----

typedef struct tag_XP_TEXT_ROW {
    SINT iKey;  // system text number, or object code
    const char* pcText;
} XP_TEXT_ROW;

constexpr SINT XP_LIBRARY_TEXTS = 4; // system texts 1, 2, 3 and the rock text
constexpr SINT XP_CLASS_NAMES = 177; // object codes 0..159 and 200..216
constexpr SINT XP_LANGUAGE_SOURCES = 5;

typedef struct tag_XP_LANGUAGE_SOURCE {
    const XP_TEXT_ROW* pLibraryTexts;   // XP_LIBRARY_TEXTS
    const XP_TEXT_ROW* pClassNames;     // XP_CLASS_NAMES, short descriptions by object code
    const char* const* pAttributeNames; // XP_ATTRIBUTE_NAMES + 1, [0] unused
    const char* const* pValueTexts;     // CH2_ENGLISH_TEXTS
} XP_LANGUAGE_SOURCE;

// English, French, Spanish, German, Italian.
extern const XP_LANGUAGE_SOURCE xp_LanguageSources[XP_LANGUAGE_SOURCES];
