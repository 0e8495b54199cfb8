// Single-object sentence parts.
#include "chartengine/xp_single.h"

#include "chartengine/xp_master.h"
#include "chartengine/xp_util.h"

namespace {

// Attribute code that Name looks up; its value is a text resource id, not the text, and rule 38
// puts it first in its list.
constexpr SINT kName = 109;
// Attribute code of the colour list; ColourPresent reads its list count.
constexpr SINT kColour = 72;

// One table row: an object code and the attribute its rule shows with the name; both are UCHAR, so
// a row cannot hold a code above 255.
struct CodeAttr {
    UCHAR object;
    UCHAR attribute;
};

// Rule 31: objects named by their category.
const CodeAttr kRule31[] = {{4, 8},    {18, 10},  {39, 20},  {43, 21},  {44, 23},  {59, 24},  {62, 29},
                            {65, 30},  {66, 31},  {67, 32},  {107, 48}, {108, 49}, {112, 51}, {123, 54},
                            {124, 55}, {125, 56}, {128, 59}, {129, 60}, {130, 61}, {134, 57}};
// Rule 32: class name with one attribute in brackets.
const CodeAttr kRule32[] = {{2, 7},     {3, 99},    {22, 12},   {24, 120},  {28, 14},   {29, 15},   {30, 16},
                            {33, 18},   {35, 19},   {45, 22},   {52, 120},  {68, 120},  {69, 120},  {77, 37},
                            {95, 41},   {98, 44},   {100, 45},  {102, 120}, {106, 120}, {118, 5},   {126, 108},
                            {127, 58},  {132, 63},  {133, 63},  {137, 120}, {144, 6},   {148, 120}, {149, 120},
                            {150, 120}, {155, 67},  {157, 68},  {158, 69}};

// Linear scan in table order, so the first row for an object code wins. Returns -1 when no row
// matches, which the process functions and the xp_Is tests read as "not this rule". Example: 24 in
// kRule32 gives 120; 5 gives -1.
template <size_t N>
SINT AttributeOf(const CodeAttr (&table)[N], SINT objCode)
{
    for (const CodeAttr& c : table)
        if (c.object == objCode)
            return c.attribute;
    return -1;
}

// xp_search_attrib_code reports the description line and a found flag. The value is copied from
// that line only when found; otherwise v stays zeroed apart from usCode. Callers must test iFound
// before reading sValue.
XP_PHRASE_VALUE Value(SINT objCode, SINT attrCode, const XP_OBJ_DESCR* d)
{
    XP_PHRASE_VALUE v{};
    // Read only when iFound is set.
    SINT line;
    xp_search_attrib_code(objCode, attrCode, d, &line, &v.iFound);
    v.usCode = (UINT16)attrCode;
    if (v.iFound)
        v.sValue = d->unObjValue[line];
    return v;
}

// Same search as Value, but keeps the line number, so the phrase functions that take d and the
// line read the value from d themselves.
XP_PHRASE_LINE Line(SINT objCode, SINT attrCode, const XP_OBJ_DESCR* d)
{
    XP_PHRASE_LINE l{};
    xp_search_attrib_code(objCode, attrCode, d, &l.iLine, &l.iFound);
    return l;
}

// True for any value of the attribute; unlike ColourPresent it does not look inside a list.
bool Present(SINT objCode, SINT attrCode, const XP_OBJ_DESCR* d)
{
    return Value(objCode, attrCode, d).iFound != 0;
}

// A colour counts only with at least one value in its list.
bool ColourPresent(SINT objCode, const XP_OBJ_DESCR* d)
{
    // Example: a colour attribute found with iNoInList 0 gives false, so rule01 falls back to
    // rule36 instead of constructor 1.
    XP_PHRASE_VALUE v = Value(objCode, kColour, d);
    return v.iFound && v.sValue.unAttributeValue.sList.iNoInList >= 1;
}

// The object's name, fetched into the caller's buffer.
class Name {
public:
    // The returned XP_PHRASE_NAME points into m_text, so it is usable only while this object
    // lives. Name(...).get() passed straight into a call lasts to the end of that full expression.
    Name(SINT objCode, const XP_OBJ_DESCR* d)
    {
        // Starts empty, so a missing name attribute gives an empty text rather than uninitialised
        // bytes.
        m_text[0] = 0;
        XP_PHRASE_VALUE v = Value(objCode, kName, d);
        m_name.iFound = v.iFound;
        m_name.pText = m_text;
        if (v.iFound)
            xp_GetResourceText(objCode, v.sValue.unAttributeValue.ulUnsignedInteger, m_text);
    }
    XP_PHRASE_NAME get() const { return m_name; }

private:
    // Backing store for m_name.pText. A copy of a Name would still point at the source object's
    // buffer.
    char m_text[XP_TEXT_SIZE];
    XP_PHRASE_NAME m_name;
};

// Runs constructor number slot (0 to 21) of the current language into out. Reports success
// whatever the constructor writes.
ERRORCODE Slot(SINT slot, XP_OBJ_DESCR* d, char* out)
{
    xp_RunPhraseConstructor(slot, d, out);
    return XP_STATUS_SUCCESS;
}

// Fallback for most rules when their gating attribute is missing: phrase 09 from the object code
// and its name alone.
ERRORCODE Plain(SINT objCode, const XP_OBJ_DESCR* d, char* out)
{
    return xp_lang_idependent_phrase09(objCode, Name(objCode, d).get(), out);
}

} // namespace

// ---- Constructor rules ----

ERRORCODE xp_single_object_rule01(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // A colour list with at least one entry selects constructor 1; an absent or empty list gives
    // the rule36 text.
    return ColourPresent(objCode, d) ? Slot(1, d, out) : xp_single_object_rule36(objCode, d, out);
}

ERRORCODE xp_single_object_rule02(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    return ColourPresent(objCode, d) ? Slot(2, d, out) : xp_single_object_rule36(objCode, d, out);
}

ERRORCODE xp_single_object_rule03(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Same colour test as rule01, but it selects constructor 11.
    return ColourPresent(objCode, d) ? Slot(11, d, out) : xp_single_object_rule36(objCode, d, out);
}

ERRORCODE xp_single_object_rule04(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Only the presence of attribute 11 is tested, not its value; constructor 12 when present.
    return Present(objCode, 11, d) ? Slot(12, d, out) : xp_single_object_rule36(objCode, d, out);
}

ERRORCODE xp_single_object_rule05(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Same presence test on attribute 11 as rule04, but it selects constructor 13.
    return Present(objCode, 11, d) ? Slot(13, d, out) : xp_single_object_rule36(objCode, d, out);
}

ERRORCODE xp_single_object_rule06_15(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Flags are filled by xp_get_light_attrib_values; each value counts only where its flag is
    // set.
    SINT hasCharacter = 0, hasColour = 0, hasPeriod = 0, hasRange = 0;
    UCHAR character = 0;
    XP_OBJECT_VALUE colour{};
    DOUBLE period = 0, range = 0;
    xp_get_light_attrib_values(&hasCharacter, &character, &hasColour, &colour, &hasPeriod, &period, &hasRange, &range,
                               d);
    // With no character, constructor 20 is chosen before colour, period or range are looked at.
    if (!hasCharacter)
        return Slot(20, d, out);
    // colour starts zeroed, so without a colour attribute this count is 0.
    const bool colours = colour.unAttributeValue.sList.iNoInList >= 1;
    // Character 1 ignores period: 19 with no colour, rule36 for an empty list, else 7 with a range
    // and 8 without.
    if (character == 1) {
        if (!hasColour)
            return Slot(19, d, out);
        if (!colours)
            return xp_single_object_rule36(objCode, d, out);
        return Slot(hasRange ? 7 : 8, d, out);
    }
    // Every other character: 17 or 18 by period when there is no colour, rule36 for an empty list,
    // else 3 to 6. Example: two colours with a period and no range give 4.
    if (!hasColour)
        return Slot(hasPeriod ? 17 : 18, d, out);
    if (!colours)
        return xp_single_object_rule36(objCode, d, out);
    if (hasPeriod)
        return Slot(hasRange ? 3 : 4, d, out);
    return Slot(hasRange ? 5 : 6, d, out);
}

ERRORCODE xp_single_object_rule16_17(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Always a constructor, never rule36: 9 when attribute 26 is present, 21 otherwise.
    return Slot(Present(objCode, 26, d) ? 9 : 21, d, out);
}

ERRORCODE xp_single_object_rule18(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Both attribute 135 and a non-empty colour list are needed for constructor 10.
    if (Present(objCode, 135, d) && ColourPresent(objCode, d))
        return Slot(10, d, out);
    return xp_single_object_rule36(objCode, d, out);
}

// ---- Phrase rules ----

ERRORCODE xp_single_object_rule19_20(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    Name name(objCode, d);
    // Category decides between phrase 10, which also takes the category, and phrase 05. Function
    // is passed either way, found or not.
    XP_PHRASE_VALUE category = Value(objCode, 36, d);
    XP_PHRASE_VALUE function = Value(objCode, 89, d);
    if (category.iFound)
        return xp_lang_idependent_phrase10(objCode, category, name.get(), function, out);
    return xp_lang_idependent_phrase05(objCode, name.get(), function, out);
}

ERRORCODE xp_single_object_rule21_22(SINT objCode, SINT attrCode, XP_OBJ_DESCR* d, char* out)
{
    XP_PHRASE_VALUE v = Value(objCode, attrCode, d);
    // A missing attribute gives Plain instead of phrase 05.
    if (v.iFound)
        return xp_lang_idependent_phrase05(objCode, Name(objCode, d).get(), v, out);
    return Plain(objCode, d, out);
}

ERRORCODE xp_single_object_rule23_24(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    XP_PHRASE_LINE vertical = Line(objCode, 146, d);
    if (!vertical.iFound)
        return Plain(objCode, d, out);
    return xp_lang_idependent_phrase02(objCode, d, Name(objCode, d).get(), vertical, 146, Line(objCode, 92, d), 92,
                                       out);
}

ERRORCODE xp_single_object_rule25_26(SINT objCode, SINT attrCode, XP_OBJ_DESCR* d, char* out)
{
    XP_PHRASE_VALUE v = Value(objCode, attrCode, d);
    // Phrase 04 when the attribute is found, Plain otherwise.
    if (v.iFound)
        return xp_lang_idependent_phrase04(objCode, Name(objCode, d).get(), v, out);
    return Plain(objCode, d, out);
}

ERRORCODE xp_single_object_rule27(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    return Plain(objCode, d, out);
}

ERRORCODE xp_single_object_rule28(SINT objCode, SINT categoryCode, SINT soundingCode, SINT waterLevelCode,
                                  XP_OBJ_DESCR* d, char* out)
{
    // Only the category gates. The sounding goes as a line plus its code and the water level as a
    // value; either may be not found.
    XP_PHRASE_VALUE category = Value(objCode, categoryCode, d);
    if (!category.iFound)
        return Plain(objCode, d, out);
    return xp_lang_idependent_phrase01(objCode, d, Name(objCode, d).get(), category, Line(objCode, soundingCode, d),
                                       (UINT16)soundingCode, Value(objCode, waterLevelCode, d), out);
}

ERRORCODE xp_single_object_rule29(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Gives exactly the rule23_24 text.
    return xp_single_object_rule23_24(objCode, d, out);
}

ERRORCODE xp_single_object_rule30(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    XP_PHRASE_LINE min = Line(objCode, 82, d);
    if (!min.iFound)
        return Plain(objCode, d, out);
    return xp_lang_idependent_phrase03(objCode, d, Name(objCode, d).get(), min, Line(objCode, 83, d),
                                       Value(objCode, 84, d), out);
}

ERRORCODE xp_single_object_rule31(SINT objCode, SINT attrCode, XP_OBJ_DESCR* d, char* out)
{
    // Phrase 04 with the attribute taken from kRule31.
    return xp_single_object_rule25_26(objCode, attrCode, d, out);
}

ERRORCODE xp_single_object_rule32(SINT objCode, SINT attrCode, XP_OBJ_DESCR* d, char* out)
{
    // Phrase 05 with the attribute taken from kRule32.
    return xp_single_object_rule21_22(objCode, attrCode, d, out);
}

ERRORCODE xp_single_object_rule33(SINT objCode, SINT attrCode1, SINT attrCode2, XP_OBJ_DESCR* d, char* out)
{
    XP_PHRASE_VALUE first = Value(objCode, attrCode1, d);
    XP_PHRASE_VALUE second = Value(objCode, attrCode2, d);
    // Plain only when neither attribute is found. One is enough for phrase 06, which then receives
    // the other with iFound 0.
    if (!first.iFound && !second.iFound)
        return Plain(objCode, d, out);
    return xp_lang_idependent_phrase06(objCode, Name(objCode, d).get(), first, second, out);
}

ERRORCODE xp_single_object_rule34(SINT objCode, SINT attrCode1, SINT attrCode2, XP_OBJ_DESCR* d, char* out)
{
    XP_PHRASE_LINE first = Line(objCode, attrCode1, d);
    // Only the first attribute gates phrase 07; the second is passed even when absent.
    if (!first.iFound)
        return Plain(objCode, d, out);
    return xp_lang_idependent_phrase07(objCode, d, Name(objCode, d).get(), first, Value(objCode, attrCode2, d), out);
}

ERRORCODE xp_single_object_rule35(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    (void)objCode;
    (void)d;
    // Depends on neither the object nor its description.
    return xp_lang_idependent_phrase08(out);
}

ERRORCODE xp_single_object_rule36(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Fallback target of rules 01 to 06_15 and 18 when their colour or attribute test fails.
    return Plain(objCode, d, out);
}

ERRORCODE xp_single_object_rule37(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Any other object code returns success without touching out, so out keeps what it held.
    if (objCode != 154)
        return XP_STATUS_SUCCESS;
    return xp_lang_idependent_phrase11(objCode, d, out);
}

ERRORCODE xp_single_object_rule38(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Name, telephone " - ", street, city, state, county, nationality, zip code.
    static const struct {
        SINT code;
        const char* after;
    } kParts[] = {{kName, " "}, {221, " - "}, {223, " "}, {224, " "}, {226, " "}, {225, " "}, {106, " "}, {202, ""}};
    char piece[XP_TEXT_SIZE];
    ERRORCODE e = XP_STATUS_SUCCESS;
    // Cleared first because every part is appended. With no part found, the result is an empty
    // text and success.
    out[0] = 0;
    for (const auto& p : kParts) {
        XP_PHRASE_VALUE v = Value(objCode, p.code, d);
        // A missing part is skipped together with its separator. Example: only name and telephone
        // found give name, " ", telephone, " - ".
        if (!v.iFound)
            continue;
        // e ends up as the status of the last part found; earlier statuses are overwritten.
        e = xp_lang_idependent_phrase12(objCode, v, piece);
        // Bounded by XP_TEXT_SIZE, so out must hold at least that many bytes; longer text is cut.
        xp_AppendText(out, XP_TEXT_SIZE, piece);
        xp_AppendText(out, XP_TEXT_SIZE, p.after);
    }
    return e;
}

// ---- Objects with their attributes ----

ERRORCODE xp_process_rule21_22_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Each listed object is paired with the attribute shown with its name; unlisted codes return
    // success with out untouched.
    switch (objCode) {
    case 19: return xp_single_object_rule21_22(objCode, 89, d, out);
    case 101: return xp_single_object_rule21_22(objCode, 47, d, out);
    case 131: return xp_single_object_rule21_22(objCode, 62, d, out);
    default: return XP_STATUS_SUCCESS;
    }
}

ERRORCODE xp_process_rule25_26_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    switch (objCode) {
    case 94: return xp_single_object_rule25_26(objCode, 39, d, out);
    case 97: return xp_single_object_rule25_26(objCode, 43, d, out);
    case 214: return xp_single_object_rule25_26(objCode, 204, d, out);
    default: return XP_STATUS_SUCCESS;
    }
}

ERRORCODE xp_process_rule28_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    switch (objCode) {
    // Both objects share sounding 143 and water level 151; only the category attribute differs.
    case 96: return xp_single_object_rule28(objCode, 42, 143, 151, d, out);
    case 159: return xp_single_object_rule28(objCode, 70, 143, 151, d, out);
    default: return XP_STATUS_SUCCESS;
    }
}

ERRORCODE xp_process_rule31_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Table lookup; the same table drives xp_IsRule31Object, so adding a row changes both.
    const SINT attr = AttributeOf(kRule31, objCode);
    return attr < 0 ? XP_STATUS_SUCCESS : xp_single_object_rule31(objCode, attr, d, out);
}

ERRORCODE xp_process_rule32_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    // Same as rule 31 but with kRule32, shared with xp_IsRule32Object.
    const SINT attr = AttributeOf(kRule32, objCode);
    return attr < 0 ? XP_STATUS_SUCCESS : xp_single_object_rule32(objCode, attr, d, out);
}

ERRORCODE xp_process_rule33_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    switch (objCode) {
    // Attribute 120 is the first of the pair for every listed object.
    case 1: return xp_single_object_rule33(objCode, 120, 7, d, out);
    case 92: return xp_single_object_rule33(objCode, 120, 38, d, out);
    case 93: return xp_single_object_rule33(objCode, 120, 40, d, out);
    case 99: return xp_single_object_rule33(objCode, 120, 48, d, out);
    case 120: return xp_single_object_rule33(objCode, 120, 52, d, out);
    default: return XP_STATUS_SUCCESS;
    }
}

ERRORCODE xp_process_rule34_Objects(SINT objCode, XP_OBJ_DESCR* d, char* out)
{
    switch (objCode) {
    // The first code gates phrase 07, the second is passed as a value.
    case 42: return xp_single_object_rule34(objCode, 138, 84, d, out);
    case 75: return xp_single_object_rule34(objCode, 85, 96, d, out);
    case 141: return xp_single_object_rule34(objCode, 82, 84, d, out);
    default: return XP_STATUS_SUCCESS;
    }
}

bool xp_IsRule31Object(SINT objCode)
{
    return AttributeOf(kRule31, objCode) >= 0;
}

bool xp_IsRule32Object(SINT objCode)
{
    return AttributeOf(kRule32, objCode) >= 0;
}
