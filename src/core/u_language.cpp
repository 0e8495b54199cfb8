// The language list's font sets and the current language from "SLNG".
#include "core/u_language.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"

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

struct NameSet {
    const ARRAY_OF_STRING_PTRS* pName;
    FONT_SET eSet;
};

// The variant each 8-bit name is stored in: its language's own, except Czech,
// whose capital C with caron only the second variant has.
const NameSet s_nameSets[] = {
    {&English, FONT_SET_1},   {&Danish, FONT_SET_1},     {&Dutch, FONT_SET_1},     {&Finnish, FONT_SET_1},
    {&French, FONT_SET_1},    {&German, FONT_SET_1},     {&Greek, FONT_SET_1},     {&Hungarian, FONT_SET_1},
    {&Italian, FONT_SET_1},   {&Norwegian, FONT_SET_1},  {&Polish, FONT_SET_1},    {&Portuguese, FONT_SET_1},
    {&Spanish, FONT_SET_1},   {&Swedish, FONT_SET_1},    {&Czech, FONT_SET_2},     {&Croatian, FONT_SET_2},
    {&Russian, FONT_SET_2},   {&Bulgarian, FONT_SET_2},  {&Estonian, FONT_SET_1},  {&Latvian, FONT_SET_1},
    {&Lithuanian, FONT_SET_1}, {&Turkish, FONT_SET_1},
};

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

int U_LANGUAGE_nNameFontSet(const ARRAY_OF_STRING_PTRS* pText)
{
    for (const NameSet& n : s_nameSets)
        if (n.pName == pText)
            return n.eSet;
    return -1;
}

const char* U_LANGUAGE_pcSameTextIn(const char* pText, unsigned from, unsigned to)
{
    if (pText == nullptr || from == to || from >= NUMBER_OF_LANGUAGES || to >= NUMBER_OF_LANGUAGES)
        return pText;
    for (U32 i = 0; i < g_u32LanguageObjectCount; i++) {
        const ARRAY_OF_STRING_PTRS& o = *g_apLanguageObjects[i];
        if (o[from] == pText)
            return o[to];
    }
    return pText;
}
