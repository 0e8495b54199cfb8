// The language list's font sets and the current language from "SLNG".
#include "core/u_language.h"

#include "core/h_database.h"
#include "core/h_items.h"

const FONT_SET g_eFontSet[NUMBER_OF_LANGUAGES] = {
    FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, // English .. Greek
    FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1, // Hungarian .. Swedish
    FONT_SET_1,                                                                         // Czech
    FONT_SET_2, FONT_SET_2, FONT_SET_2,                                                 // Croatian, Russian, Bulgarian
    FONT_SET_1, FONT_SET_1, FONT_SET_1, FONT_SET_1,                                     // Estonian .. Turkish
    FONT_SET_3,                                                                         // Japanese
    FONT_SET_4, FONT_SET_4, FONT_SET_4, FONT_SET_4,                                     // Korean .. English-Unicode
};

namespace {

// The stored language setting, when there is a valid one.
bool fetchLanguageSetting(U32* value)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(FCID_SLNG, value, &valid, nullptr) && valid;
}

} // namespace

unsigned nCurrentLanguage()
{
    U32 value = 0;
    if (!fetchLanguageSetting(&value) || value >= NUMBER_OF_LANGUAGES)
        return LANGUAGE_ENGLISH;
    return value;
}
