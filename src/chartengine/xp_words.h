// The phrase words of the five languages: 198 numbered words each, the same number
// meaning the same thing in every language. Texts are ISO 8859-1, as the fonts draw
// them; "-" marks a number a language does not use.
#pragma once

constexpr int XP_WORD_COUNT = 198;

extern const char* const xp_EnglishTable[XP_WORD_COUNT];
extern const char* const xp_FrenchTable[XP_WORD_COUNT];
extern const char* const xp_SpanishTable[XP_WORD_COUNT];
extern const char* const xp_GermanTable[XP_WORD_COUNT];
extern const char* const xp_ItalianTable[XP_WORD_COUNT];
