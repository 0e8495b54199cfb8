// The phrase constructors: the pieces of an object text whose form depends on the
// language (word order, agreeing colour words, articles, how a light's rhythm, period
// and range are said). Constructor n has the same role in every language; each
// language has a table of the 22 in number order.
//
// A constructor writes its phrase into pOut (uiOutSize bytes, XP_TEXT_SIZE as a rule),
// replacing what was there; the phrase is cut to fit and always ends with a zero byte.
// Values outside their enumeration give an empty word.
#pragma once
#include "chartengine/xp_types.h"

constexpr SINT XP_PHRASE_CONSTR_COUNT = 22;

typedef void (*XP_PHRASE_CONSTR)(const XP_OBJ_DESCR* pDescr, char* pOut, UINT uiOutSize);

extern const XP_PHRASE_CONSTR Eng_PhraseConstr[XP_PHRASE_CONSTR_COUNT];
extern const XP_PHRASE_CONSTR Fre_PhraseConstr[XP_PHRASE_CONSTR_COUNT];
extern const XP_PHRASE_CONSTR Spa_PhraseConstr[XP_PHRASE_CONSTR_COUNT];
extern const XP_PHRASE_CONSTR Ger_PhraseConstr[XP_PHRASE_CONSTR_COUNT];
extern const XP_PHRASE_CONSTR Ita_PhraseConstr[XP_PHRASE_CONSTR_COUNT];

// Constructor slots with a fixed role the rules name.
constexpr SINT XP_PHRASE_HAVING = 14;   // joins the main object and its first attached one
constexpr SINT XP_PHRASE_AND = 15;      // joins two attached objects
constexpr SINT XP_PHRASE_END = 16;      // the sentence end

// Texts the constructors take from the rest of the object-text library: the name text
// of a text resource (an object's OBJNAM) and an object class's short name in the
// current language. xp_Init fills them; an empty entry gives an empty text.
typedef struct tag_XP_PHRASE_SOURCES {
    // At most uiOutSize - 1 characters of text resource `resourceId`, read from the
    // chart that objects of `objectCode` come from; "" when it cannot be read.
    void (*pfGetResourceText)(UINT16 objectCode, UINT32 resourceId, char* pOut, UINT uiOutSize);
    const char* (*pfGetS57CodeTextShortDescription)(UINT16 objectCode);
} XP_PHRASE_SOURCES;
// Installs the sources (NULL: none) and returns the ones in place before.
XP_PHRASE_SOURCES xp_SetPhraseSources(const XP_PHRASE_SOURCES* pSources);

// The engine's number formatter: `value` with `decimals` decimals rounded half up
// (away from zero), a leading "-" below zero, blank-padded on the left to `width`
// ("% 3.1f", "% 4.2f"). With bWholeAsInteger a whole value is written as a plain
// integer, unpadded; a value that is not finite as "0".
void xp_FormatNumber(FLOAT value, SINT width, SINT decimals, BOOL bWholeAsInteger, char* pOut, UINT uiOutSize);

// Appends `text` to the zero-ended text in pOut (uiOutSize bytes), cut to fit.
void xp_AppendText(char* pOut, UINT uiOutSize, const char* text);
