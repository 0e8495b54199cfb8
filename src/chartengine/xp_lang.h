// Language of the object texts: which word table and which phrase constructors are
// current. Language numbers: 1 French, 2 Spanish, 3 German, 4 Italian, anything else
// English.
#pragma once
#include "chartengine/ch2_types.h"
#include "chartengine/xp_phrase.h"

typedef enum : SINT {
    XP_ENGLISH = 0,
    XP_FRENCH = 1,
    XP_SPANISH = 2,
    XP_GERMAN = 3,
    XP_ITALIAN = 4,
} XP_LANGUAGE;
constexpr SINT XP_LANGUAGE_COUNT = 5;

// Any number outside 1 to 4 is English.
XP_LANGUAGE xp_LanguageFromNumber(SINT language);

// Selects the word table and the constructor table together; always success.
ERRORCODE xp_SetLanguage(SINT language);
XP_LANGUAGE xp_GetLanguage(void);

// Word `index` (1-based) of the current language; "" outside 1 to XP_WORD_COUNT.
const char* xp_GetLangString(SINT index);
// Word `index` of the given language; "" outside 1 to XP_WORD_COUNT.
const char* xp_GetWord(XP_LANGUAGE language, SINT index);

// The 22 constructors of the current language (pfPhraseConstr) / of a language.
const XP_PHRASE_CONSTR* xp_GetPhraseConstr(void);
const XP_PHRASE_CONSTR* xp_GetPhraseConstrOf(XP_LANGUAGE language);
