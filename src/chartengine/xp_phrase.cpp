// The phrase constructors, written as one template per constructor and language in
// the notation of the word tables: Wn word n, Ck the COLOUR list in the colour group
// after word k, L the light-character word, P the signal period, R the nominal range,
// Wobj+k the word of the object code plus k, ACR+k the word of attribute ACR's value
// plus k, N a blank and the quoted name, "_" one blank; a part in brackets is left
// out, with its blank, when its attribute is missing. Tokens are separated by spaces,
// which are not written.
#include "chartengine/xp_phrase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chartengine/xp_lang.h"
#include "chartengine/xp_words.h"

namespace {

// Holds the callbacks for names and short class texts, set by xp_SetPhraseSources. It starts
// zeroed, so until the callbacks are set an S57 token writes nothing and an N token writes a blank
// and an empty pair of quotes.
XP_PHRASE_SOURCES s_sources = {};

// ---- Codes the constructors read ----
constexpr UINT16 OBJ_LIGHT = 71;
constexpr UINT16 OBJ_FOG_SIGNAL = 56;
constexpr UINT16 OBJ_TOPMARK = 143;
constexpr UINT16 OBJ_DAYMARK = 40;
constexpr UINT16 OBJ_CARDINAL_BUOY = 11;
constexpr UINT16 OBJ_CARDINAL_BEACON = 5;
constexpr SINT OBJ_OF_LINE_0 = -1; // the described object itself

constexpr UINT16 ATT_COLOUR = 72;
constexpr UINT16 ATT_LITCHR = 101;
constexpr UINT16 ATT_OBJNAM = 109;
constexpr UINT16 ATT_SIGPER = 128;
constexpr UINT16 ATT_VALNMR = 142;

// Colour values 1 to 13 have a word in each colour group. PutColours skips any other value.
constexpr SINT COLOUR_COUNT = 13;
// The highest light-character value that LightWord can word.
constexpr SINT LITCHR_LAST = 29;

// Enumerated attributes that pick a word: their value runs from 1 to `last`.
struct EnumWord {
    const char* acronym;
    UINT16 code;
    SINT last;
};
// Classify compares a token's first six characters with these acronyms and needs a plus sign as
// the seventh character, so every acronym here must be exactly six letters. A value below 1 or
// above last has no word, and Build then treats the attribute as missing.
constexpr EnumWord kEnumWords[] = {
    {"BOYSHP", 2, 8}, {"BCNSHP", 1, 7}, {"CATFOG", 26, 10}, {"CATCAM", 11, 4}, {"TOPSHP", 135, 32},
};

// Object words: the object codes that have a word after offset k.
struct ObjectWord {
    SINT offset;
    SINT first;
    SINT last;
};
// Wobj+117 words object codes 12 to 16, and Wobj+129 words codes 6 to 9. A Wobj token with any
// other offset does not classify, and an object outside the range gives no text. For example,
// object 14 with offset 117 takes word 131.
constexpr ObjectWord kObjectWords[] = {{117, 12, 16}, {129, 6, 9}};

// ---- Templates ----
// French and Spanish share one construction; their words differ.
enum Style { STYLE_ENGLISH, STYLE_FRENCH_SPANISH, STYLE_GERMAN, STYLE_ITALIAN, STYLE_COUNT };

// Holds one template per style, picked by the current language. object is either a fixed object
// code or OBJ_OF_LINE_0.
struct Constructor {
    SINT object; // whose attributes the pieces read
    const char* text[STYLE_COUNT];
};

#define XP_BUOY_EN "C41 _ Wobj+117 [_ BOYSHP+149] [N]"
#define XP_BUOY_FR "Wobj+117 [_ BOYSHP+149] _ C41 [N]"
#define XP_BEACON_EN "C54 _ Wobj+129 [_ BCNSHP+157] [N]"
#define XP_BEACON_FR "Wobj+129 [_ BCNSHP+157] _ C54 [N]"

// The table is indexed by phrase slot, and Build indexes it directly, so slots must stay between 0
// and XP_PHRASE_CONSTR_COUNT - 1. The static_assert below parses every text, so a mistyped token
// or bracket here stops the build.
constexpr Constructor kConstructors[XP_PHRASE_CONSTR_COUNT] = {
    /* 00 */ {OBJ_OF_LINE_0, {"S57", "S57", "S57", "S57"}},
    /* 01 */ {OBJ_OF_LINE_0, {XP_BUOY_EN, XP_BUOY_FR, XP_BUOY_EN, XP_BUOY_FR}},
    /* 02 */ {OBJ_OF_LINE_0, {XP_BEACON_EN, XP_BEACON_FR, XP_BEACON_EN, XP_BEACON_FR}},
    /* 03 */ {OBJ_LIGHT,
              {"C28 _ L _ W3 _ W13 _ W4 _ P _ W5 _ W14 _ W6 _ R _ W7",
               "W15 _ W3 _ L _ C28 _ W13 _ W4 _ P _ W5 _ W14 _ W6 _ R _ W7", "C28 _ L _ W4 _ P _ W5 _ W6 _ R _ W7",
               "W3 _ L _ C28 _ W15 _ W4 _ P _ W5 _ W14 _ W6 _ R _ W7"}},
    /* 04 */ {OBJ_LIGHT,
              {"C28 _ L _ W3 _ W13 _ W4 _ P _ W5", "W15 _ W3 _ L _ C28 _ W13 _ W4 _ P _ W5", "C28 _ L _ W4 _ P _ W5",
               "W3 _ L _ C28 _ W15 _ W4 _ P _ W5"}},
    /* 05 */ {OBJ_LIGHT,
              {"C28 _ L _ W3 _ W13 _ W6 _ R _ W7", "W15 _ W3 _ L _ C28 _ W13 _ W6 _ R _ W7", "C28 _ L _ W6 _ R _ W7",
               "W3 _ L _ C28 _ W15 _ W6 _ R _ W7"}},
    /* 06 */ {OBJ_LIGHT, {"C28 _ L _ W3", "W15 _ W3 _ L _ C28", "C28 _ L", "W3 _ L _ C28"}},
    /* 07 */ {OBJ_LIGHT,
              {"C15 _ W8 _ W13 _ W6 _ R _ W7", "W15 _ W8 _ C15 _ W13 _ W6 _ R _ W7", "C15 _ W8 _ W6 _ R _ W7",
               "W8 _ C15 _ W15 _ W6 _ R _ W7"}},
    /* 08 */ {OBJ_LIGHT, {"C15 _ W8", "W15 _ W8 _ C15", "C15 _ W8", "W8 _ C15"}},
    /* 09 */ {OBJ_FOG_SIGNAL, {"CATFOG+117 _ W9", "W9 _ CATFOG+117", "CATFOG+117 _ W9", "W9 _ CATFOG+117"}},
    /* 10 */ {OBJ_TOPMARK,
              {"C67 _ W11 TOPSHP+164 W1", "W11 _ C67 TOPSHP+164 W1", "C67 _ W11 TOPSHP+164 W1",
               "W11 _ C67 TOPSHP+164 W1"}},
    /* 11 */ {OBJ_DAYMARK, {"C80 _ W10 [N]", "W10 _ C80 [N]", "C80 _ W10 [N]", "W10 _ C80 [N]"}},
    /* 12 */ {OBJ_CARDINAL_BUOY,
              {"CATCAM+138 _ W128 [N]", "W128 _ CATCAM+138 [N]", "CATCAM+138 _ W128 [N]", "W128 _ CATCAM+138 [N]"}},
    /* 13 */ {OBJ_CARDINAL_BEACON,
              {"CATCAM+138 _ W134 [N]", "W134 _ CATCAM+138 [N]", "CATCAM+138 _ W134 [N]", "W134 _ CATCAM+138 [N]"}},
    /* 14 */ {OBJ_OF_LINE_0, {"W12", "W12", "W13", "W13"}},
    /* 15 */ {OBJ_OF_LINE_0, {"W14", "W14", "W13", "W14"}},
    /* 16 */ {OBJ_OF_LINE_0, {"W1", "W1", "W1", "W1"}},
    /* 17 */ {OBJ_LIGHT,
              {"L _ W3 _ W13 _ W4 _ P _ W5", "W15 _ W3 _ L _ W13 _ W4 _ P _ W5", "L _ W4 _ P _ W5",
               "W3 _ L _ W15 _ W4 _ P _ W5"}},
    /* 18 */ {OBJ_LIGHT, {"L _ W3", "W15 _ W3 _ L", "L _", "W3 _ L"}},
    /* 19 */ {OBJ_LIGHT, {"W8", "W15 _ W8", "W8", "W8"}},
    /* 20 */ {OBJ_LIGHT, {"W3", "W15 _ W3", "W3", "W3"}},
    /* 21 */ {OBJ_FOG_SIGNAL, {"W9", "W9", "W9", "W9"}},
};

#undef XP_BUOY_EN
#undef XP_BUOY_FR
#undef XP_BEACON_EN
#undef XP_BEACON_FR

// ---- Reading a template ----
enum TokenKind {
    TOK_END,
    TOK_BAD,
    TOK_BLANK,
    TOK_WORD,
    TOK_COLOURS,
    TOK_LIGHT,
    TOK_PERIOD,
    TOK_RANGE,
    TOK_OBJECT_WORD,
    TOK_ENUM_WORD,
    TOK_NAME,
    TOK_SHORT_TEXT,
    TOK_OPEN,
    TOK_CLOSE,
};

struct Token {
    TokenKind kind = TOK_END;
    SINT number = 0; // word, colour group or offset
    SINT index = 0;  // row of kEnumWords
};

// Returns true only when [b, e) equals the whole of text; a shorter or longer range fails. For
// example, "Wobj" does not match "W".
constexpr bool SameText(const char* b, const char* e, const char* text)
{
    for (; b < e; ++b, ++text)
        if (*text == 0 || *b != *text)
            return false;
    return *text == 0;
}

// A decimal number filling [b, e); -1 when it does not.
constexpr SINT Number(const char* b, const char* e)
{
    // At most three digits are accepted, so numbers run from 0 to 999. "117" gives 117, while
    // "1174", an empty range or any non-digit gives -1.
    if (b == e || e - b > 3)
        return -1;
    SINT n = 0;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9')
            return -1;
        n = n * 10 + (*b - '0');
    }
    return n;
}

// Single-letter tokens and S57 are tested as whole tokens before the prefix forms, so L or N never
// reach the W/C branch. The token stays TOK_BAD for a Wobj offset missing from kObjectWords, an
// unknown acronym, a missing number, W0 or C0, and TemplateIsValid rejects it.
constexpr Token Classify(const char* b, const char* e)
{
    Token t;
    t.kind = TOK_BAD;
    if (SameText(b, e, "_"))
        t.kind = TOK_BLANK;
    else if (SameText(b, e, "L"))
        t.kind = TOK_LIGHT;
    else if (SameText(b, e, "P"))
        t.kind = TOK_PERIOD;
    else if (SameText(b, e, "R"))
        t.kind = TOK_RANGE;
    else if (SameText(b, e, "N"))
        t.kind = TOK_NAME;
    else if (SameText(b, e, "S57"))
        t.kind = TOK_SHORT_TEXT;
    else if (e - b > 5 && SameText(b, b + 5, "Wobj+")) {
        t.number = Number(b + 5, e);
        for (const ObjectWord& o : kObjectWords)
            if (o.offset == t.number)
                t.kind = TOK_OBJECT_WORD;
    } else if (e - b > 7 && b[6] == '+') {
        for (SINT i = 0; i < (SINT)(sizeof(kEnumWords) / sizeof(kEnumWords[0])); ++i)
            if (SameText(b, b + 6, kEnumWords[i].acronym)) {
                t.index = i;
                t.number = Number(b + 7, e);
                t.kind = t.number >= 0 ? TOK_ENUM_WORD : TOK_BAD;
            }
    } else if (*b == 'W' || *b == 'C') {
        t.number = Number(b + 1, e);
        if (t.number >= 1)
            t.kind = (*b == 'W') ? TOK_WORD : TOK_COLOURS;
    }
    return t;
}

// The token at *p; *p moves past it.
constexpr Token NextToken(const char** p)
{
    // A closing bracket ends the token before it, but an opening bracket must start a token. So
    // "[N]" reads as open, N, close. Any other token ends at a blank or at the end of the text.
    // Being constexpr lets the static_assert parse the templates at compile time.
    const char* s = *p;
    while (*s == ' ')
        ++s;
    Token t;
    if (*s == 0) {
        t.kind = TOK_END;
    } else if (*s == '[' || *s == ']') {
        t.kind = (*s == '[') ? TOK_OPEN : TOK_CLOSE;
        ++s;
    } else {
        const char* b = s;
        while (*s != 0 && *s != ' ' && *s != ']')
            ++s;
        t = Classify(b, s);
    }
    *p = s;
    return t;
}

// Groups cannot nest. The template is invalid if it has an opening bracket inside an open group, a
// closing bracket outside one, a group left open at the end, or any TOK_BAD token.
constexpr bool TemplateIsValid(const char* text)
{
    bool open = false;
    for (Token t = NextToken(&text); t.kind != TOK_END; t = NextToken(&text)) {
        if (t.kind == TOK_BAD || (t.kind == TOK_OPEN && open) || (t.kind == TOK_CLOSE && !open))
            return false;
        if (t.kind == TOK_OPEN || t.kind == TOK_CLOSE)
            open = !open;
    }
    return !open;
}

constexpr bool AllTemplatesValid()
{
    for (const Constructor& c : kConstructors)
        for (const char* text : c.text)
            if (!TemplateIsValid(text))
                return false;
    return true;
}
static_assert(AllTemplatesValid(), "every phrase template reads");

// ---- The object's attributes ----
bool IsObjectLine(const XP_OBJ_DESCR* d, SINT line)
{
    // The low four bits of the type byte hold the line kind; the higher bits are ignored here.
    return (d->ucObjType[line] & 0x0F) == XP_LINE_OBJECT;
}

// The value of `attribute` on the first object of code `object` in the description:
// searched from that object's line up to the next object line. Only object lines can
// be the object and only value lines the attribute, so an attribute whose code equals
// an object code is never taken for an object.
const XP_OBJECT_VALUE* FindAttribute(const XP_OBJ_DESCR* d, UINT16 object, UINT16 attribute)
{
    if (d == nullptr)
        return nullptr;
    // iMaxLines is clamped to 0..XP_MAX_LINES before it bounds both loops.
    SINT lines = d->iMaxLines < 0 ? 0 : (d->iMaxLines > XP_MAX_LINES ? XP_MAX_LINES : d->iMaxLines);
    SINT i = 0;
    while (i < lines && !(IsObjectLine(d, i) && d->uiObjCode[i] == object))
        ++i;
    for (++i; i < lines && !IsObjectLine(d, i); ++i)
        if (d->uiObjCode[i] == attribute && (d->ucObjType[i] & 0x0F) == XP_LINE_VALUE)
            return &d->unObjValue[i];
    return nullptr;
}

SINT EnumValue(const XP_OBJECT_VALUE* v)
{
    // A list gives its first value, and an empty list gives 0, which no word group accepts because
    // groups start at 1.
    if (v->ucAttributeType == XP_ATTR_LIST)
        return v->unAttributeValue.sList.iNoInList > 0 ? v->unAttributeValue.sList.ucAttributeListValue[0] : 0;
    return v->unAttributeValue.ucEnum;
}

// Integer types are widened to FLOAT; any other stored type reads as 0.
FLOAT FloatValue(const XP_OBJECT_VALUE* v)
{
    switch (v->ucAttributeType) {
    case XP_ATTR_FLOAT: return v->unAttributeValue.fFloat;
    case XP_ATTR_SIGNED: return v->unAttributeValue.slSignedInteger;
    case XP_ATTR_UNSIGNED: return v->unAttributeValue.ulUnsignedInteger;
    default: return 0;
    }
}

// ---- Writing ----
struct Writer {
    char* out;
    UINT size;
    UINT length;

    // Put copies characters only while one more and the terminator still fit, so the text never
    // exceeds size - 1 characters and is cut silently. The buffer is terminated after every call,
    // and length must already be below size.
    void Put(const char* text)
    {
        while (*text != 0 && length + 1 < size)
            out[length++] = *text++;
        out[length] = 0;
    }
    // Drops everything written after position to. Build uses this to remove a bracket group back
    // to where it opened.
    void Cut(UINT to)
    {
        length = to;
        out[length] = 0;
    }
};

// The word of `value` in the group of `count` words after word `offset`; "" for a
// value outside the group.
const char* GroupWord(XP_LANGUAGE lang, SINT value, SINT offset, SINT count)
{
    // Example: BOYSHP value 3 with offset 149 takes word 152. Value 9, which is above its last of
    // 8, gives "".
    if (value < 1 || value > count)
        return "";
    return xp_GetWord(lang, (UCHAR)(value + offset));
}

void PutColours(Writer& w, XP_LANGUAGE lang, const XP_OBJECT_VALUE* v, SINT group)
{
    // A single enumerated colour is handled as a list of one, held in one, so both forms share the
    // loop below.
    UCHAR one = 0;
    const UCHAR* values = &one;
    SINT count = 0;
    if (v->ucAttributeType == XP_ATTR_LIST) {
        values = v->unAttributeValue.sList.ucAttributeListValue;
        count = v->unAttributeValue.sList.iNoInList;
        // The stored count is clamped to 0..XP_MAX_LIST before it indexes the list.
        count = count < 0 ? 0 : (count > XP_MAX_LIST ? XP_MAX_LIST : count);
    } else {
        one = v->unAttributeValue.ucEnum;
        count = 1;
    }
    bool first = true;
    // Colour words are joined with hyphens, and values without a word are skipped without leaving
    // a hyphen. For example, colours 1 and 3 in group 41 give word 42, a hyphen, then word 44. If
    // no value has a word, nothing is written, yet the attribute still counts as present.
    for (SINT i = 0; i < count; ++i) {
        const char* word = GroupWord(lang, values[i], group, COLOUR_COUNT);
        if (*word == 0)
            continue;
        if (!first)
            w.Put("-");
        w.Put(word);
        first = false;
    }
}

const char* LightWord(XP_LANGUAGE lang, SINT litchr)
{
    // Fixed (1) has its own constructors; 21 to 24 say the words of 17 to 20.
    if (litchr < 2 || litchr > LITCHR_LAST)
        return "";
    // Values 2 to 20 map to words 94 to 112, and values 21 to 29 map to words 109 to 117. Any
    // value outside 2..29 writes nothing, but the attribute still counts as present.
    return xp_GetWord(lang, (UCHAR)(litchr <= 20 ? litchr + 92 : litchr + 88));
}

const char* ObjectWordOf(XP_LANGUAGE lang, SINT object, SINT offset)
{
    for (const ObjectWord& o : kObjectWords)
        if (o.offset == offset && object >= o.first && object <= o.last)
            return xp_GetWord(lang, (UCHAR)(object + offset));
    return "";
}

void PutName(Writer& w, UINT16 object, const XP_OBJECT_VALUE* v)
{
    // The buffer is zeroed and its last byte forced to 0, so a missing callback, or one that fills
    // the buffer, still leaves a terminated name. The leading blank belongs to the N token, which
    // is why templates write [N] with no blank before it.
    char name[XP_TEXT_SIZE] = {};
    if (s_sources.pfGetResourceText != nullptr)
        s_sources.pfGetResourceText(object, v->unAttributeValue.ulUnsignedInteger, name, sizeof name);
    name[sizeof name - 1] = 0;
    w.Put(" ");
    if (name[0] == '"') {
        w.Put(name);
        return;
    }
    w.Put("\"");
    w.Put(name);
    w.Put("\"");
}

void PutNumber(Writer& w, FLOAT value)
{
    char text[64];
    // Formats with width 3, one decimal and whole values as integers. For example, 10.0 gives 10,
    // 2.5 gives 2.5, and 0.25 rounds to 0.3.
    xp_FormatNumber(value, 3, 1, TRUE, text, sizeof text);
    w.Put(text);
}

void Build(XP_LANGUAGE lang, SINT slot, const XP_OBJ_DESCR* d, char* pOut, UINT uiOutSize)
{
    // A null or zero-size output is left alone. The language must be 0..XP_LANGUAGE_COUNT - 1 and
    // the slot 0..21, because both index their tables directly.
    if (pOut == nullptr || uiOutSize == 0)
        return;
    Writer w = {pOut, uiOutSize, 0};
    w.Cut(0);

    static constexpr Style kStyles[XP_LANGUAGE_COUNT] = {STYLE_ENGLISH, STYLE_FRENCH_SPANISH, STYLE_FRENCH_SPANISH,
                                                         STYLE_GERMAN, STYLE_ITALIAN};
    const Constructor& c = kConstructors[slot];
    const char* text = c.text[kStyles[lang]];
    // line0 feeds the S57 token and also, for constructors that read the described object, the
    // attribute search.
    UINT16 line0 = (d != nullptr && d->iMaxLines > 0) ? (UINT16)(d->uiObjCode[0] & 0xFF) : 0;
    UINT16 object = c.object == OBJ_OF_LINE_0 ? line0 : (UINT16)c.object;
    auto attribute = [&](UINT16 code) { return FindAttribute(d, object, code); };

    // groupStart is where the current bracket group began in the output. groupMissing records
    // whether one of the group's attribute tokens found nothing. Both are reset at each opening
    // bracket.
    UINT groupStart = 0;
    bool groupMissing = false;
    for (Token t = NextToken(&text); t.kind != TOK_END; t = NextToken(&text)) {
        const XP_OBJECT_VALUE* v = nullptr;
        switch (t.kind) {
        case TOK_BLANK: w.Put(" "); break;
        case TOK_WORD: w.Put(xp_GetWord(lang, t.number)); break;
        case TOK_COLOURS:
            if ((v = attribute(ATT_COLOUR)) != nullptr)
                PutColours(w, lang, v, t.number);
            break;
        case TOK_LIGHT:
            if ((v = attribute(ATT_LITCHR)) != nullptr)
                w.Put(LightWord(lang, EnumValue(v)));
            break;
        case TOK_PERIOD:
        case TOK_RANGE:
            if ((v = attribute(t.kind == TOK_PERIOD ? ATT_SIGPER : ATT_VALNMR)) != nullptr)
                PutNumber(w, FloatValue(v));
            break;
        case TOK_OBJECT_WORD: w.Put(ObjectWordOf(lang, object, t.number)); break;
        case TOK_ENUM_WORD: {
            const EnumWord& e = kEnumWords[t.index];
            if ((v = attribute(e.code)) == nullptr)
                break;
            const char* word = GroupWord(lang, EnumValue(v), t.number, e.last);
            // A value without a word counts as a missing attribute: no dangling blank.
            if (*word == 0)
                v = nullptr;
            w.Put(word);
            break;
        }
        case TOK_NAME:
            if ((v = attribute(ATT_OBJNAM)) != nullptr)
                PutName(w, object, v);
            break;
        case TOK_SHORT_TEXT:
            if (s_sources.pfGetS57CodeTextShortDescription != nullptr) {
                const char* s = s_sources.pfGetS57CodeTextShortDescription(line0);
                w.Put(s != nullptr ? s : "");
            }
            break;
        case TOK_OPEN:
            groupStart = w.length;
            groupMissing = false;
            break;
        // A group with a missing attribute is cut back to its start, which removes its leading
        // blank too. For example, the English buoy template with no BOYSHP writes colours, a blank
        // and the object word, then cuts the shape group. The name group stays only if the name is
        // found.
        case TOK_CLOSE:
            if (groupMissing)
                w.Cut(groupStart);
            break;
        case TOK_END:
        case TOK_BAD: break;
        }
        // Only tokens that read an attribute can mark a group; words, blanks, object words and the
        // short text never do. A mark made outside brackets has no effect, since the next opening
        // bracket resets it.
        bool readsAttribute = t.kind == TOK_COLOURS || t.kind == TOK_LIGHT || t.kind == TOK_PERIOD ||
                              t.kind == TOK_RANGE || t.kind == TOK_ENUM_WORD || t.kind == TOK_NAME;
        if (readsAttribute && v == nullptr)
            groupMissing = true;
    }
}

// Binds the language and slot at compile time, so each entry of the tables below is a plain
// function matching XP_PHRASE_CONSTR.
template <XP_LANGUAGE L, SINT N>
void Construct(const XP_OBJ_DESCR* pDescr, char* pOut, UINT uiOutSize)
{
    Build(L, N, pDescr, pOut, uiOutSize);
}

} // namespace

// Lists slots 0 to 21 in order, so entry n of each table runs constructor n.
#define XP_CONSTRUCTORS(L)                                                                                           \
    {                                                                                                                \
        Construct<L, 0>, Construct<L, 1>, Construct<L, 2>, Construct<L, 3>, Construct<L, 4>, Construct<L, 5>,       \
            Construct<L, 6>, Construct<L, 7>, Construct<L, 8>, Construct<L, 9>, Construct<L, 10>, Construct<L, 11>,  \
            Construct<L, 12>, Construct<L, 13>, Construct<L, 14>, Construct<L, 15>, Construct<L, 16>,               \
            Construct<L, 17>, Construct<L, 18>, Construct<L, 19>, Construct<L, 20>, Construct<L, 21>,               \
    }

const XP_PHRASE_CONSTR Eng_PhraseConstr[XP_PHRASE_CONSTR_COUNT] = XP_CONSTRUCTORS(XP_ENGLISH);
const XP_PHRASE_CONSTR Fre_PhraseConstr[XP_PHRASE_CONSTR_COUNT] = XP_CONSTRUCTORS(XP_FRENCH);
const XP_PHRASE_CONSTR Spa_PhraseConstr[XP_PHRASE_CONSTR_COUNT] = XP_CONSTRUCTORS(XP_SPANISH);
const XP_PHRASE_CONSTR Ger_PhraseConstr[XP_PHRASE_CONSTR_COUNT] = XP_CONSTRUCTORS(XP_GERMAN);
const XP_PHRASE_CONSTR Ita_PhraseConstr[XP_PHRASE_CONSTR_COUNT] = XP_CONSTRUCTORS(XP_ITALIAN);

#undef XP_CONSTRUCTORS

XP_PHRASE_SOURCES xp_SetPhraseSources(const XP_PHRASE_SOURCES* pSources)
{
    // The previous callbacks are returned so a caller can restore them. A null pointer clears all
    // of them.
    const XP_PHRASE_SOURCES before = s_sources;
    s_sources = pSources != nullptr ? *pSources : XP_PHRASE_SOURCES{};
    return before;
}

void xp_AppendText(char* pOut, UINT uiOutSize, const char* text)
{
    if (pOut == nullptr || uiOutSize == 0 || text == nullptr)
        return;
    // The current length is searched only up to size - 1, so an unterminated buffer counts as full
    // and Put just terminates it at its last byte.
    UINT length = (UINT)strnlen(pOut, uiOutSize - 1);
    Writer w = {pOut, uiOutSize, length};
    w.Put(text);
}

void xp_FormatNumber(FLOAT value, SINT width, SINT decimals, BOOL bWholeAsInteger, char* pOut, UINT uiOutSize)
{
    if (pOut == nullptr || uiOutSize == 0)
        return;
    // 400 characters hold %.0f of any finite double, whose integer part has at most 309 digits.
    char text[400];
    bool padded = false;
    // Infinity and NaN print as 0 with no padding. A whole value with bWholeAsInteger set prints
    // without decimals and also without padding.
    if (!std::isfinite(value)) {
        snprintf(text, sizeof text, "0");
    } else if (bWholeAsInteger && value - std::trunc(value) == 0) {
        snprintf(text, sizeof text, "%.0f", std::trunc(value));
    } else {
        padded = true;
        // A value with a fraction is below 2^52, so its scaled magnitude fits 64 bits.
        decimals = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
        long long scale = 1;
        for (SINT i = 0; i < decimals; ++i)
            scale *= 10;
        // Rounding works on the magnitude and the sign is put back in front, so halves round away
        // from zero. For example, with one decimal, 2.25 gives 2.3 and -2.25 gives -2.3.
        double scaled = std::fabs(value) * (double)scale;
        // Beyond 9e18 the scaled value would not fit a long long, so the magnitude is printed with
        // its sign and no decimals.
        if (scaled >= 9e18) {
            snprintf(text, sizeof text, "%s%.0f", value < 0 ? "-" : "", std::fabs(value));
        } else {
            long long whole = (long long)scaled;
            if (scaled - (double)whole >= 0.5)
                ++whole;
            if (decimals == 0)
                snprintf(text, sizeof text, "%s%lld", value < 0 ? "-" : "", whole);
            else
                snprintf(text, sizeof text, "%s%lld.%0*lld", value < 0 ? "-" : "", whole / scale, (int)decimals,
                         whole % scale);
        }
    }
    Writer w = {pOut, uiOutSize, 0};
    w.Cut(0);
    // Only results with a fraction are padded, with blanks on the left up to width. A text as long
    // as width or longer gets no padding. For example, width 5 turns 2.5 into two blanks followed
    // by 2.5.
    for (SINT pad = padded ? width - (SINT)strlen(text) : 0; pad > 0; --pad)
        w.Put(" ");
    w.Put(text);
}
