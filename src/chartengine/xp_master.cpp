// Master/slave sentences and the language-independent phrases.
#include "chartengine/xp_master.h"

#include "chartengine/xp_util.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- Master/slave steps ----

enum StepKind { kBlank, kSlot, kRule, kCapRule };

// One piece of a master/slave sentence. RunSteps turns each piece into text and joins them in
// array order, so a rule's sentence is exactly its step list read from left to right.
struct Step {
    StepKind kind;
    SINT arg; // slot number, or object code (0: the master)
};

// A blank step writes one blank, whatever the pieces around it produce.
constexpr Step B{kBlank, 0};
constexpr Step Slot(SINT s) { return {kSlot, s}; }
constexpr Step Rule(SINT c) { return {kRule, c}; }
constexpr Step Cap(SINT c) { return {kCapRule, c}; }
constexpr SINT kMaster = 0;

// The whole sentence is built in a local buffer and copied to out only at the end, so a failing
// rule leaves out untouched. xp_AppendText cuts each piece and the joined text at XP_TEXT_SIZE - 1
// characters. The status returned is that of the last rule step run, so a later rule's status
// replaces a soft status from an earlier one. Phrase-constructor slots never change it.
template <size_t N>
ERRORCODE RunSteps(XP_OBJ_DESCR* d, char* out, const Step (&steps)[N])
{
    char acc[XP_TEXT_SIZE];
    char piece[XP_TEXT_SIZE];
    acc[0] = 0;
    ERRORCODE last = XP_STATUS_SUCCESS;
    for (const Step& s : steps) {
        piece[0] = 0;
        switch (s.kind) {
        case kBlank:
            xp_CopyText(piece, " ", XP_TEXT_SIZE);
            break;
        case kSlot:
            xp_RunPhraseConstructor(s.arg, d, piece);
            break;
        case kRule:
        case kCapRule: {
            const SINT code = s.arg == kMaster ? (d->uiObjCode[0] & 0xFF) : s.arg;
            last = xp_IdentifyTextStringRule(code, d, piece);
            if (CH2_bIsError(last))
                return last; // the output stays as it was
            // The piece of a Cap step goes through xp_FormatTextString before it is joined. The
            // pieces of plain rule steps are joined as produced.
            if (s.kind == kCapRule)
                xp_FormatTextString(piece);
            break;
        }
        }
        xp_AppendText(acc, XP_TEXT_SIZE, piece);
    }
    xp_CopyText(out, acc, XP_TEXT_SIZE);
    return last;
}

// ---- Phrase pieces ----

void Append(char* out, const char* text)
{
    // A null text counts as empty, so callers can pass library lookups straight through.
    // xp_AppendText cuts at XP_TEXT_SIZE - 1 characters and keeps out terminated.
    xp_AppendText(out, XP_TEXT_SIZE, text ? text : "");
}

// Nothing is written when the name is absent. A name that already starts with a double quote is
// appended as it is, with no blank before it. Any other name gets a leading blank and is wrapped
// in quotes. A null text with iFound set gives an empty pair of quotes.
void AppendName(char* out, XP_PHRASE_NAME name)
{
    if (!name.iFound)
        return;
    const char* t = name.pText ? name.pText : "";
    if (t[0] == '"') {
        Append(out, t);
        return;
    }
    Append(out, " \"");
    Append(out, t);
    Append(out, "\"");
}

// xp_getstring_from_attrib_value turns the coded value into its text, given the object code as
// well as the attribute code and value. The result is then appended.
void AppendValue(char* out, SINT objCode, XP_PHRASE_VALUE v)
{
    char text[XP_TEXT_SIZE];
    xp_getstring_from_attrib_value(objCode, &v.usCode, &v.sValue, text);
    Append(out, text);
}

// The converted value and unit label of a line.
ERRORCODE Convert(const XP_OBJ_DESCR* d, XP_PHRASE_LINE line, char* value, char* unit)
{
    return xp_ConvertUnits(d, line.iLine, value, unit);
}

// "name:value unit" of a converted line.
ERRORCODE AppendNamedMeasure(char* out, const XP_OBJ_DESCR* d, XP_PHRASE_LINE line, UINT16 code)
{
    char value[XP_VALUE_TEXT_SIZE], unit[XP_UNIT_TEXT_SIZE];
    ERRORCODE e = Convert(d, line, value, unit);
    Append(out, xp_GetExtendS57AttributeEncodingText(code));
    Append(out, ":");
    Append(out, value);
    Append(out, " ");
    Append(out, unit);
    return e;
}

// Phrases 01 to 03 and 05 to 07 open this way: out is cleared, then the class short description
// and the optional name follow.
void Start(char* out, SINT objCode, XP_PHRASE_NAME name)
{
    out[0] = 0;
    Append(out, xp_ch2_GetS57CodeTextShortDescription(objCode));
    AppendName(out, name);
}

} // namespace

// ---- Master/slave rules ----

ERRORCODE xp_masterslave_object_rule01(XP_OBJ_DESCR* d, char* out)
{
    // The order is: master, the having phrase, the light, the and phrase, the fog signal, the end
    // phrase, then the topmark as a separately formatted piece. Rules 02 to 08 keep this order and
    // leave out the light, the fog signal, the topmark or the whole having part.
    static constexpr Step s[] = {Rule(kMaster), B, Slot(XP_PHRASE_HAVING), B, Rule(71), B, Slot(XP_PHRASE_AND), B,
                                 Rule(56), Slot(XP_PHRASE_END), B, Cap(143)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule02(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), B, Slot(XP_PHRASE_HAVING), B, Rule(71), Slot(XP_PHRASE_END), B,
                                 Cap(143)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule03(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), B, Slot(XP_PHRASE_HAVING), B, Rule(56), Slot(XP_PHRASE_END), B,
                                 Cap(143)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule04(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), B, Slot(XP_PHRASE_HAVING), B, Rule(71), B, Slot(XP_PHRASE_AND), B,
                                 Rule(56), Slot(XP_PHRASE_END)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule05(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), B, Slot(XP_PHRASE_HAVING), B, Rule(71), Slot(XP_PHRASE_END)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule06(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), B, Slot(XP_PHRASE_HAVING), B, Rule(56), Slot(XP_PHRASE_END)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule07(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), Slot(XP_PHRASE_END), B, Cap(143)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule08(XP_OBJ_DESCR* d, char* out)
{
    static constexpr Step s[] = {Rule(kMaster), Slot(XP_PHRASE_END)};
    return RunSteps(d, out, s);
}

ERRORCODE xp_masterslave_object_rule09(XP_OBJ_DESCR* d, char* out)
{
    // This is rule 07 except that the piece after the end phrase describes the POI wreck object
    // (213) instead of the topmark.
    static constexpr Step s[] = {Rule(kMaster), Slot(XP_PHRASE_END), B, Cap(213)};
    return RunSteps(d, out, s);
}

// ---- Language-independent phrases ----

ERRORCODE xp_lang_idependent_phrase01(SINT objCode, const XP_OBJ_DESCR* d, XP_PHRASE_NAME name,
                                      XP_PHRASE_VALUE category, XP_PHRASE_LINE sounding, UINT16 soundingCode,
                                      XP_PHRASE_VALUE waterLevel, char* out)
{
    // Only the sounding conversion can set the status. The category and the water level are worded
    // values and leave it at success.
    ERRORCODE e = XP_STATUS_SUCCESS;
    Start(out, objCode, name);
    Append(out, " (");
    if (category.iFound)
        AppendValue(out, objCode, category);
    if (sounding.iFound) {
        Append(out, ", ");
        e = AppendNamedMeasure(out, d, sounding, soundingCode);
    }
    if (waterLevel.iFound) {
        Append(out, ", ");
        AppendValue(out, objCode, waterLevel);
    }
    Append(out, ")");
    return e;
}

ERRORCODE xp_lang_idependent_phrase02(SINT objCode, const XP_OBJ_DESCR* d, XP_PHRASE_NAME name,
                                      XP_PHRASE_LINE first, UINT16 firstCode, XP_PHRASE_LINE second,
                                      UINT16 secondCode, char* out)
{
    ERRORCODE e = XP_STATUS_SUCCESS;
    Start(out, objCode, name);
    Append(out, " (");
    if (first.iFound)
        e = AppendNamedMeasure(out, d, first, firstCode);
    // When both lines are present, the status returned is that of the second conversion.
    if (second.iFound) {
        Append(out, ", ");
        e = AppendNamedMeasure(out, d, second, secondCode);
    }
    Append(out, ")");
    return e;
}

ERRORCODE xp_lang_idependent_phrase03(SINT objCode, const XP_OBJ_DESCR* d, XP_PHRASE_NAME name, XP_PHRASE_LINE min,
                                      XP_PHRASE_LINE max, XP_PHRASE_VALUE depthUnit, char* out)
{
    ERRORCODE e = XP_STATUS_SUCCESS;
    char value[XP_VALUE_TEXT_SIZE], unit[XP_UNIT_TEXT_SIZE];
    // unit starts empty, so with neither bound present the brackets close after the blanks alone.
    // When both bounds are present, the unit label kept is the one returned for max. For example,
    // if the conversions give 2, 5 and m, the text reads Class "Name" (2-5 m).
    unit[0] = 0;
    Start(out, objCode, name);
    Append(out, " (");
    if (min.iFound) {
        e = Convert(d, min, value, unit);
        Append(out, value);
    }
    if (max.iFound) {
        e = Convert(d, max, value, unit);
        Append(out, "-");
        Append(out, value);
    }
    // This blank is written even when max is absent, so a lone min of 2 m gives (2 m).
    Append(out, " ");
    if (depthUnit.iFound) {
        AppendValue(out, objCode, depthUnit);
        Append(out, " ");
    }
    Append(out, unit);
    Append(out, ")");
    return e;
}

ERRORCODE xp_lang_idependent_phrase04(SINT objCode, XP_PHRASE_NAME name, XP_PHRASE_VALUE value, char* out)
{
    // The phrase begins with the value text. When the value is absent, the output starts with the
    // blank that AppendName puts before an unquoted name.
    out[0] = 0;
    if (value.iFound)
        AppendValue(out, objCode, value);
    AppendName(out, name);
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase05(SINT objCode, XP_PHRASE_NAME name, XP_PHRASE_VALUE value, char* out)
{
    Start(out, objCode, name);
    if (value.iFound) {
        Append(out, " (");
        AppendValue(out, objCode, value);
        Append(out, ")");
    }
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase06(SINT objCode, XP_PHRASE_NAME name, XP_PHRASE_VALUE first,
                                      XP_PHRASE_VALUE second, char* out)
{
    Start(out, objCode, name);
    Append(out, " (");
    if (first.iFound)
        AppendValue(out, objCode, first);
    // The comma goes only between two present values, so one value alone sits in the brackets with
    // no separator. With neither value, the phrase ends in an empty pair of brackets.
    if (first.iFound && second.iFound)
        Append(out, ", ");
    if (second.iFound)
        AppendValue(out, objCode, second);
    Append(out, ")");
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase07(SINT objCode, const XP_OBJ_DESCR* d, XP_PHRASE_NAME name, XP_PHRASE_LINE first,
                                      XP_PHRASE_VALUE second, char* out)
{
    ERRORCODE e = XP_STATUS_SUCCESS;
    char value[XP_VALUE_TEXT_SIZE], unit[XP_UNIT_TEXT_SIZE];
    // unit starts empty, so when the first line is missing the brackets hold only the second value
    // and the trailing blanks.
    unit[0] = 0;
    Start(out, objCode, name);
    Append(out, " (");
    if (first.iFound) {
        e = Convert(d, first, value, unit);
        Append(out, value);
    }
    if (second.iFound) {
        Append(out, " ");
        AppendValue(out, objCode, second);
    }
    Append(out, " ");
    Append(out, unit);
    Append(out, ")");
    return e;
}

ERRORCODE xp_lang_idependent_phrase08(char* out)
{
    // The text is empty and the status is always success.
    out[0] = 0;
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase09(SINT objCode, XP_PHRASE_NAME name, char* out)
{
    // Within 1,020 characters: a long name is cut, and keeps its closing quote.
    constexpr size_t kLimit = 1020;
    out[0] = 0;
    Append(out, xp_ch2_GetS57CodeTextShortDescription(objCode));
    if (!name.iFound)
        return XP_STATUS_SUCCESS;
    // A name that already begins with a quote is copied as it is, with no blank before it and no
    // room kept for a closing quote.
    const char* t = name.pText ? name.pText : "";
    const bool quoted = t[0] == '"';
    if (!quoted)
        Append(out, " \"");
    // used counts the class text and, for an unquoted name, the opening blank and quote. room
    // keeps one character for the closing quote and is 0 once the prefix reaches the limit. For
    // example, a 10-character class text plus the two opening characters gives used 12 and room
    // 1007. A 2000-character name then keeps 1007 characters, and with its closing quote the text
    // ends at exactly 1020 characters.
    const size_t used = std::strlen(out);
    const size_t room = used + (quoted ? 0 : 1) < kLimit ? kLimit - used - (quoted ? 0 : 1) : 0;
    const size_t n = std::min(std::strlen(t), room);
    std::memcpy(out + used, t, n);
    out[used + n] = 0;
    if (!quoted)
        Append(out, "\"");
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase10(SINT objCode, XP_PHRASE_VALUE first, XP_PHRASE_NAME name,
                                      XP_PHRASE_VALUE second, char* out)
{
    out[0] = 0;
    if (first.iFound)
        AppendValue(out, objCode, first);
    AppendName(out, name);
    if (second.iFound) {
        Append(out, " (");
        AppendValue(out, objCode, second);
        Append(out, ")");
    }
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase11(SINT objCode, const XP_OBJ_DESCR* d, char* out)
{
    out[0] = 0;
    Append(out, xp_GetLangSystemTextResourcesString(XP_SYSTEXT_ROCKS));
    SINT line, found;
    // line is read only when found is set. The value is taken as a single enumerated byte,
    // whatever type it is stored as.
    xp_search_attrib_code(objCode, 151, d, &line, &found);
    if (!found)
        return XP_STATUS_SUCCESS;
    const UCHAR level = d->unObjValue[line].unAttributeValue.ucEnum;
    if (level < 3 || level > 5)
        return XP_STATUS_SUCCESS;
    // The found value is rewrapped as a present attribute 151, so AppendValue words it like any
    // other phrase value.
    XP_PHRASE_VALUE v = {1, 151, d->unObjValue[line]};
    Append(out, " (");
    AppendValue(out, objCode, v);
    Append(out, ")");
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_lang_idependent_phrase12(SINT objCode, XP_PHRASE_VALUE value, char* out)
{
    // An absent value gives an empty text, and the status is still success.
    out[0] = 0;
    if (value.iFound)
        AppendValue(out, objCode, value);
    return XP_STATUS_SUCCESS;
}
