// The object-text library's own texts per language: the attribute-name table and the
// system text table (error text, "Data not available", "Unknown", object-class names,
// the rock text), and where the object-class names lie in the system text table.
//
// Only English texts exist so far: the French, Spanish, German and Italian tables are
// the English ones until translations are written. Enumerated values read their texts
// from the engine's value texts (ch2_s57.h), which are English too.
#pragma once
#include "chartengine/ch2_types.h"

constexpr SINT XP_ATTRIBUTE_NAMES = 228; // entry k (1-based) names attribute code k - 1
constexpr SINT XP_SYSTEM_TEXTS = 1512;   // 1-based
constexpr SINT XP_SYSTEXT_DETAILED = 1376; // every detailed class description: empty
constexpr SINT XP_INDEX_PAIRS = 843;     // pairs of xp_SystemTextResourcesLL

typedef struct tag_XP_LANGUAGE_TEXTS {
    const char* const* pAttributeTable;   // XP_ATTRIBUTE_NAMES + 1 entries, [0] unused
    const char* const* pSystemTextTable;  // XP_SYSTEM_TEXTS + 1 entries, [0] unused
} XP_LANGUAGE_TEXTS;

// The tables of language 0..4 (English for any other number).
const XP_LANGUAGE_TEXTS* xp_GetLanguageTexts(SINT language);
// Entry i of the index table: system text index of the first nine texts (0..8) and of
// the object-class pairs (short at 2 * pair, detailed at 2 * pair + 1); 0 outside.
SINT xp_SystemTextResourcesLL(SINT i);
// Index table entry of an object code's short (detailed) description; -1 for a code
// that has none (177 to 199, above 216).
SINT xp_ClassDescriptionEntry(SINT objCode, bool detailed);
