#include "chartengine/xp_lang.h"

#include "chartengine/xp_words.h"

namespace {

const char* const* const kWordTables[XP_LANGUAGE_COUNT] = {
    xp_EnglishTable, xp_FrenchTable, xp_SpanishTable, xp_GermanTable, xp_ItalianTable,
};

const XP_PHRASE_CONSTR* const kConstrTables[XP_LANGUAGE_COUNT] = {
    Eng_PhraseConstr, Fre_PhraseConstr, Spa_PhraseConstr, Ger_PhraseConstr, Ita_PhraseConstr,
};

// One number selects the word table and the constructors together, so the two can
// never belong to different languages. Each task has its own: the chart task's choice
// never lands in the middle of another task's text.
thread_local XP_LANGUAGE s_language = XP_ENGLISH;

} // namespace

XP_LANGUAGE xp_LanguageFromNumber(SINT language)
{
    return (language >= XP_FRENCH && language <= XP_ITALIAN) ? (XP_LANGUAGE)language : XP_ENGLISH;
}

ERRORCODE xp_SetLanguage(SINT language)
{
    s_language = xp_LanguageFromNumber(language);
    return CH2_STATUS_SUCCESS;
}

XP_LANGUAGE xp_GetLanguage(void)
{
    return s_language;
}

const char* xp_GetWord(XP_LANGUAGE language, SINT index)
{
    if (index < 1 || index > XP_WORD_COUNT)
        return "";
    return kWordTables[xp_LanguageFromNumber(language)][index - 1];
}

const char* xp_GetLangString(SINT index)
{
    return xp_GetWord(s_language, index);
}

const XP_PHRASE_CONSTR* xp_GetPhraseConstrOf(XP_LANGUAGE language)
{
    return kConstrTables[xp_LanguageFromNumber(language)];
}

const XP_PHRASE_CONSTR* xp_GetPhraseConstr(void)
{
    return xp_GetPhraseConstrOf(s_language);
}
