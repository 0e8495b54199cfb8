// Object-text helpers: attribute search, value texts, unit conversion, names, layout.
#include "chartengine/xp_util.h"

#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/xp_lib.h"
#include "chartengine/xp_systext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One label per value of the 4-bit unit; 13 to 15 have none.
const char kUnitLabels[XP_UNIT_LABELS][8] = {
    "", "'", "m", "ft", "fms", "\xB0", "", "NM", "kt", "t", "s", "mm", "Hz", "", "", "",
};

// Unit numbers of the three lengths that follow the depth unit setting. Their order (metres, feet,
// fathoms) matches the rows and columns of the factor table in xp_ConvertUnits.
constexpr UCHAR kUnitMetres = 2;
constexpr UCHAR kUnitFeet = 3;
constexpr UCHAR kUnitFathoms = 4;

// The card's conversion factors are single-precision constants.
DOUBLE Times(DOUBLE v, float factor) { return v * (DOUBLE)factor; }

// The high nibble holds the unit, so the mask is needed before comparing with XP_LINE_*.
SINT LineKind(const XP_OBJ_DESCR* d, SINT line) { return d->ucObjType[line] & 0x0F; }

SINT Lines(const XP_OBJ_DESCR* d)
{
    SINT n = d->iMaxLines;
    // Clamps a stored count outside 0..XP_MAX_LINES, so the loops never index past the line
    // arrays.
    return n < 0 ? 0 : n > XP_MAX_LINES ? XP_MAX_LINES : n;
}

// End (exclusive) of the texts of the attribute whose first text is at base: the next
// base of any attribute, or the end of the table.
SINT EndOfValueTexts(SINT base)
{
    SINT end = CH2_ENGLISH_TEXTS - 1; // the last text is not a value text
    // Each enumerated or list attribute owns the texts from its base up to the next higher base.
    // Example: with bases 100 and 130, base 100 ends at 130, so its values 1..30 are valid.
    for (SINT r = 0; r < CH2_ATTRIBUTE_ROWS; r++) {
        const ATTRIBUTEENCODING2& row = sglAttributeEncodingTable[r];
        if ((row.cStorageType == 'E' || row.cStorageType == 'L') && row.usTextIndexOrDivisor > base &&
            row.usTextIndexOrDivisor < end)
            end = row.usTextIndexOrDivisor;
    }
    return end;
}

// A UTF-16LE text of a card language as 8-bit text; characters above 0xFF become '?'.
UINT16 NarrowUnicode(char* p, UINT16 bytes)
{
    UINT16 n = 0;
    // Each UTF-16LE character is two bytes, low byte first, and is written back in place. The
    // write position n is never ahead of i / 2, so no byte is overwritten before it is read. An
    // odd trailing byte is dropped; 6 bytes give 3 characters.
    for (UINT16 i = 0; i + 1 < bytes; i += 2) {
        const unsigned c = (unsigned char)p[i] | (unsigned char)p[i + 1] << 8;
        p[n++] = c <= 0xFF ? (char)c : '?';
    }
    return n;
}

bool UnicodeLanguage(const RESOURCECONTEXT2* r, UINT16 language)
{
    // A language number outside the directory counts as not Unicode, so its text is left as it is.
    return language < CH2_MAX_LANGUAGES && r->sLanguageDirectory.sLanglist[language].ucUnicodeIndicator == 1;
}

} // namespace

// ---- Bounded text building ----

void xp_CopyText(char* dst, const char* src, SINT size)
{
    if (!dst || size <= 0)
        return;
    // Emptied first, so a null src gives an empty text rather than stale content.
    dst[0] = 0;
    if (src)
        xp_AppendText(dst, (UINT)size, src);
}

// ---- Units ----

DOUBLE xp_ConvertMetertoFeet(DOUBLE v) { return Times(v, 3.28084f); }
DOUBLE xp_ConvertMetertoFathoms(DOUBLE v) { return Times(v, 0.54702f); }
DOUBLE xp_ConvertFeetToMeter(DOUBLE v) { return Times(v, 0.3048f); }
DOUBLE xp_ConvertFeetToFathoms(DOUBLE v) { return Times(v, 0.16667f); }
DOUBLE xp_ConvertFathomsToMeters(DOUBLE v) { return Times(v, 1.8288f); }
DOUBLE xp_ConvertFathomsToFeet(DOUBLE v) { return Times(v, 6.0f); }

const char* xp_GetsPlUnitLabel(SINT unit)
{
    return unit >= 0 && unit < XP_UNIT_LABELS ? kUnitLabels[unit] : "";
}

void xp_FormatValueNumber(DOUBLE v, char* pOut, SINT size)
{
    // NaN and infinities are written as 0.
    xp_FormatNumber(std::isfinite(v) ? v : 0, 4, 2, TRUE, pOut, (UINT)size);
}

ERRORCODE xp_ConvertUnits(const XP_OBJ_DESCR* pDescr, SINT line, char* pValue, char* pUnit)
{
    DOUBLE number = 0;
    UCHAR unit = 0;
    // A line outside the arrays yields the number 0 with unit 0 (no label), which formats as "0".
    if (line >= 0 && line < XP_MAX_LINES) {
        const XP_OBJECT_VALUE& v = pDescr->unObjValue[line];
        number = v.ucAttributeType == XP_ATTR_FLOAT ? v.unAttributeValue.fFloat : 0;
        unit = pDescr->ucObjType[line] >> 4;
    }
    const SINT d = xp_GetDepthUnit();
    const bool depthKnown = d >= XP_DEPTH_METRES && d <= XP_DEPTH_FATHOMS;
    const char* label = xp_GetsPlUnitLabel(unit);
    // Only lengths are converted. Any other unit keeps its number and its own label, e.g. unit 8
    // "kt".
    if (unit == kUnitMetres || unit == kUnitFeet || unit == kUnitFathoms) {
        if (!depthKnown) {
            xp_CopyText(pUnit, kUnitLabels[0], XP_UNIT_TEXT_SIZE);
            xp_CopyText(pValue, "0", XP_VALUE_TEXT_SIZE);
            return XP_STATUS_SUCCESS;
        }
        static const float kFactor[3][3] = {
            // to metres, feet, fathoms
            {1.0f, 3.28084f, 0.54702f}, // from metres
            {0.3048f, 1.0f, 0.16667f},  // from feet
            {1.8288f, 6.0f, 1.0f},      // from fathoms
        };
        // Row is the stored unit and column is the depth setting. Example: 10 stored in feet (unit
        // 3) with depth unit 3 picks row 1, column 2, factor 0.16667, giving about 1.67 with label
        // "fms".
        const float f = kFactor[unit - kUnitMetres][d - 1];
        if (f != 1.0f)
            number = Times(number, f);
        // The label follows the target unit, not the stored one.
        label = kUnitLabels[kUnitMetres + d - 1];
    }
    xp_CopyText(pUnit, label, XP_UNIT_TEXT_SIZE);
    xp_FormatValueNumber(number, pValue, XP_VALUE_TEXT_SIZE);
    return XP_STATUS_SUCCESS;
}

// ---- Attributes of one object ----

void xp_search_attrib_code(SINT objCode, SINT attrCode, const XP_OBJ_DESCR* pDescr, SINT* pLine, SINT* pFound)
{
    *pFound = 0;
    *pLine = -1;
    const SINT n = Lines(pDescr);
    // Only object lines name objects: an attribute line with the same number does not.
    SINT at = -1;
    // Finds the first object line with that code; a later object of the same code is not searched.
    for (SINT i = 0; i < n && at < 0; i++)
        if (LineKind(pDescr, i) == XP_LINE_OBJECT && pDescr->uiObjCode[i] == objCode)
            at = i;
    if (at < 0)
        return;
    // The scan stops at the next object line, so an attribute of a following object is never
    // taken.
    for (SINT i = at + 1; i < n && LineKind(pDescr, i) != XP_LINE_OBJECT; i++) {
        if (pDescr->uiObjCode[i] == attrCode) {
            *pFound = 1;
            *pLine = i;
            return;
        }
    }
}

void xp_get_light_attrib_values(SINT* pCharacteristicFound, UCHAR* pCharacteristic, SINT* pColourFound,
                                XP_OBJECT_VALUE* pColour, SINT* pPeriodFound, DOUBLE* pPeriod, SINT* pRangeFound,
                                DOUBLE* pRange, const XP_OBJ_DESCR* pDescr)
{
    SINT line;
    // The four searches fill the four outputs in the order the parameters appear. A value is read
    // only when its attribute was found, so an output for a missing attribute is left untouched.
    xp_search_attrib_code(XP_OBJ_LIGHT, 101, pDescr, &line, pCharacteristicFound);
    if (*pCharacteristicFound)
        *pCharacteristic = pDescr->unObjValue[line].unAttributeValue.ucEnum;
    xp_search_attrib_code(XP_OBJ_LIGHT, 72, pDescr, &line, pColourFound);
    if (*pColourFound)
        *pColour = pDescr->unObjValue[line];
    xp_search_attrib_code(XP_OBJ_LIGHT, 128, pDescr, &line, pPeriodFound);
    if (*pPeriodFound)
        *pPeriod = pDescr->unObjValue[line].unAttributeValue.fFloat;
    xp_search_attrib_code(XP_OBJ_LIGHT, 142, pDescr, &line, pRangeFound);
    if (*pRangeFound)
        *pRange = pDescr->unObjValue[line].unAttributeValue.fFloat;
}

// ---- Texts ----

const char* xp_ch2_GetResourceTextSystem(SINT index)
{
    return xp_GetLangSystemTextResourcesString(xp_SystemTextResourcesLL(index));
}

ERRORCODE xp_ch2_GetResourceText(ULONG resourceId, RESOURCECONTEXT2* pResource, char* pOut, UINT16* pLength)
{
    // Ids 0..8 come from the library's system texts. *pLength enters as the capacity and leaves as
    // the number of bytes copied. No terminator is written; xp_GetResourceText supplies it. The
    // status CH2_STATUS_TEXT_NUMBER_LOW marks this path, and xp_GetResourceText accepts it.
    if (resourceId <= 8) {
        const char* t = xp_ch2_GetResourceTextSystem((SINT)resourceId);
        const size_t len = std::strlen(t);
        const size_t n = len < *pLength ? len : *pLength;
        std::memcpy(pOut, t, n);
        *pLength = (UINT16)n;
        return CH2_STATUS_TEXT_NUMBER_LOW;
    }
    if (!pResource) {
        *pLength = 0;
        return CH2_STATUS_TEXT_NOT_FOUND;
    }
    // A text missing in the selected language comes from the card's first one, which
    // may have the other character width.
    UINT16 from = 0;
    ERRORCODE e = ch2_GetResourceTextAndLanguage((UINT)resourceId, pResource, pOut, pLength, &from);
    // Narrowing halves the length, so a 10-byte UTF-16 text becomes 5 characters.
    if (!CH2_bIsError(e) && UnicodeLanguage(pResource, from))
        *pLength = NarrowUnicode(pOut, *pLength);
    return e;
}

void xp_GetResourceText(SINT objCode, ULONG resourceId, char* pOut)
{
    std::memset(pOut, 0, XP_TEXT_SIZE);
    // One byte is held back for the terminator; the memset already zeroes the rest.
    UINT16 length = XP_TEXT_SIZE - 1;
    ERRORCODE e = xp_ch2_GetResourceText(resourceId, xp_GetResourceContextOf(objCode), pOut, &length);
    // Any status other than success or the low-number status leaves an empty text, even one that
    // is not an error.
    if (CH2_bIsError(e) || (e != XP_STATUS_SUCCESS && e != CH2_STATUS_TEXT_NUMBER_LOW)) {
        pOut[0] = 0;
        return;
    }
    pOut[length < XP_TEXT_SIZE ? length : XP_TEXT_SIZE - 1] = 0;
}

const char* xp_ch2_GetAttributeEnumText(SINT attrCode, UINT value)
{
    const ATTRIBUTEENCODING2* row = ch2_FindAttributeRow(attrCode);
    if (!row || row->usTextIndexOrDivisor == 0 || (row->cStorageType != 'E' && row->cStorageType != 'L'))
        return nullptr;
    // Value 0 has no text. Values 254 and 255 upwards are checked before any table index is
    // formed, so they never reach the value texts.
    if (value == 0)
        return nullptr;
    if (value == 254)
        return xp_GetLangSystemTextResourcesString(XP_SYSTEXT_DATA_NOT_AVAILABLE);
    if (value >= 255)
        return xp_GetLangSystemTextResourcesString(XP_SYSTEXT_UNKNOWN);
    // A value past the attribute's own texts would read another attribute's.
    const SINT base = row->usTextIndexOrDivisor;
    // Values count from 1 at the attribute's base: with base 40, value 3 reads text 42.
    const SINT index = base + (SINT)value - 1;
    if (index >= EndOfValueTexts(base))
        return xp_GetLangSystemTextResourcesString(XP_SYSTEXT_UNKNOWN);
    // Spare room in a range is "Reserved" in the engine's table, whatever the language.
    const char* en = cglSystemTextResourcesEnglish[index];
    if (!en || std::strcmp(en, "Reserved") == 0)
        return xp_GetLangSystemTextResourcesString(XP_SYSTEXT_UNKNOWN);
    return xp_GetLangValueText(index);
}

void xp_getstring_from_attrib_value(SINT objCode, const UINT16* pAttrCode, const XP_OBJECT_VALUE* pValue,
                                    char* pOut)
{
    pOut[0] = 0;
    const XP_ATTRIB_VALUE& v = pValue->unAttributeValue;
    switch (pValue->ucAttributeType) {
    case XP_ATTR_ENUM:
        xp_CopyText(pOut, xp_ch2_GetAttributeEnumText(*pAttrCode, v.ucEnum), XP_TEXT_SIZE);
        break;
    case XP_ATTR_LIST:
        // A list shows only its first element here; an empty list gives an empty text.
        if (v.sList.iNoInList > 0)
            xp_CopyText(pOut, xp_ch2_GetAttributeEnumText(*pAttrCode, v.sList.ucAttributeListValue[0]),
                        XP_TEXT_SIZE);
        break;
    case XP_ATTR_FLOAT:
        xp_FormatValueNumber(v.fFloat, pOut, XP_TEXT_SIZE);
        break;
    case XP_ATTR_SIGNED:
        std::snprintf(pOut, XP_TEXT_SIZE, "%ld", (long)v.slSignedInteger);
        break;
    case XP_ATTR_UNSIGNED:
        std::snprintf(pOut, XP_TEXT_SIZE, "%lu", (unsigned long)v.ulUnsignedInteger);
        break;
    case XP_ATTR_STRING: {
        // The length is as read; only the stored characters exist.
        SINT n = v.sString.iNoOfCharsInString;
        // A stored length below 0 or above XP_MAX_STRING is clamped, so at most 15 characters are
        // copied.
        n = n < 0 ? 0 : n > XP_MAX_STRING ? XP_MAX_STRING : n;
        std::memcpy(pOut, v.sString.cString, (size_t)n);
        pOut[n] = 0;
        break;
    }
    case XP_ATTR_TEXT_ID:
        xp_GetResourceText(objCode, v.ulUnsignedInteger, pOut);
        break;
    default:
        break;
    }
    // Only the first character is lowered. Port service guide values and languages that keep
    // values as written are left unchanged.
    if (objCode != XP_OBJ_PORT_SERVICE_GUIDE && !xp_LangValuesAsWritten())
        xp_MakeStringLowerCase(pOut);
}

const char* xp_ch2_GetS57CodeTextShortDescription(SINT objCode)
{
    const SINT entry = xp_ClassDescriptionEntry(objCode, false);
    if (entry < 0)
        return xp_GetLangSystemTextResourcesString(xp_SystemTextResourcesLL(xp_ClassDescriptionEntry(216, false)));
    return xp_GetLangSystemTextResourcesString(xp_SystemTextResourcesLL(entry));
}

const char* xp_ch2_GetS57CodeTextDetailedDescription(SINT objCode)
{
    const SINT entry = xp_ClassDescriptionEntry(objCode, true);
    return entry < 0 ? "" : xp_GetLangSystemTextResourcesString(xp_SystemTextResourcesLL(entry));
}

const char* xp_GetExtendS57AttributeEncodingText(SINT attrCode)
{
    // Codes 0..227 are named at code + 1; the others have no name.
    if (attrCode < 0 || attrCode >= XP_ATTRIBUTE_NAMES)
        return "";
    return xp_GetLangAttributeString(attrCode + 1);
}

UCHAR xp_GetLayerCodeFromS57Code(SINT objCode)
{
    // Codes 1..159 and 201..215 are looked up. Code 0, codes 160..200 and codes above 215 give
    // 255, as does a row with layer 0.
    if (objCode < 1 || objCode > 215 || (objCode >= 160 && objCode <= 200))
        return 255;
    const S57CODETRANSLATION2* row = ch2_GetS57CodeRow(objCode);
    return row && row->ucLayerId ? row->ucLayerId : 255;
}

// ---- Formatting ----

// The texts are ISO 8859-1: the accented letters change case as the ASCII ones do (the
// translations begin with them: "Épave", "Öl"). The multiplication and division signs
// and the letters without a pair (ß, ÿ) stay.
ERRORCODE xp_FormatTextString(char* pText)
{
    if (!pText)
        return XP_STATUS_SUCCESS;
    const unsigned char c = (unsigned char)pText[0];
    // Only the first byte changes; an empty text has a 0 there and is left alone. In ISO 8859-1 a
    // capital and its small letter differ by 0x20, as in ASCII.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        pText[0] = (char)(c - 0x20);
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_MakeStringLowerCase(char* pText)
{
    if (!pText)
        return XP_STATUS_SUCCESS;
    const unsigned char c = (unsigned char)pText[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        pText[0] = (char)(c + 0x20);
    return XP_STATUS_SUCCESS;
}

void xp_FormatLineString(const char* pLabel, const char* pText, SINT indent, char* pOut, SINT size)
{
    if (!pOut || size <= 0)
        return;
    pOut[0] = 0;
    const size_t len = pText ? std::strlen(pText) : 0;
    // The fit check counts the indent, the text and three bytes, not the label. With size 1024 and
    // indent 1, a 1020-character text already gives an empty line.
    if (indent < 0 || (size_t)indent + len + 3 >= (size_t)size)
        return;
    // Blanks are written before the terminator is placed, so the indent is exact, and the appends
    // add after it.
    std::memset(pOut, ' ', (size_t)indent);
    pOut[indent] = 0;
    if (pLabel) {
        xp_AppendText(pOut, (UINT)size, " ");
        xp_AppendText(pOut, (UINT)size, pLabel);
        xp_AppendText(pOut, (UINT)size, ": ");
    }
    xp_AppendText(pOut, (UINT)size, pText);
}

ERRORCODE xp_GetDetailedLanguageStrings(const XP_OBJ_DESCR* pDescr, SINT line, SINT listPosition, char* pOut)
{
    pOut[0] = 0;
    if (line < 0 || line >= Lines(pDescr))
        return XP_STATUS_SUCCESS;
    const SINT objCode = pDescr->uiObjCode[0];
    const UINT16 code = pDescr->uiObjCode[line];
    const char* label = objCode == XP_OBJ_PORT_SERVICE_GUIDE ? nullptr : xp_GetExtendS57AttributeEncodingText(code);
    const SINT kind = LineKind(pDescr, line);
    if (kind == XP_LINE_OBJECT) {
        xp_FormatLineString(nullptr, xp_ch2_GetS57CodeTextShortDescription(code), 0, pOut, XP_TEXT_SIZE);
        return XP_STATUS_SUCCESS;
    }
    if (kind == XP_LINE_NOT_AVAILABLE || kind == XP_LINE_UNKNOWN) {
        const SINT index = pDescr->unObjValue[line].unAttributeValue.slSignedInteger;
        // The stored value picks the system text: 1 selects entry 1, anything else entry 2.
        xp_FormatLineString(label, xp_ch2_GetResourceTextSystem(index == 1 ? 1 : 2), 1, pOut, XP_TEXT_SIZE);
        return XP_STATUS_SUCCESS;
    }
    // The value text must outlive the switch until it is formatted. Being thread_local, the buffer
    // is not shared between threads.
    static thread_local char value[XP_TEXT_SIZE];
    value[0] = 0;
    const XP_OBJECT_VALUE& v = pDescr->unObjValue[line];
    const char* text = nullptr;
    switch (ch2_GetAttributeStorageType(code)) {
    case 'A':
    case 'S':
        // Passing the port service guide code keeps the value's first letter as written.
        xp_getstring_from_attrib_value(XP_OBJ_PORT_SERVICE_GUIDE, &code, &v, value);
        text = value;
        break;
    case 'B':
    case 'T':
        xp_GetResourceText(objCode, v.unAttributeValue.ulUnsignedInteger, value);
        text = value;
        break;
    case 'G':
        text = xp_GetLangSystemTextResourcesString(XP_SYSTEXT_UNKNOWN);
        break;
    case 'H':
    case 'J':
    case 'K':
    case 'M': {
        // Formatted as "number unit", e.g. "1.67 fms" after conversion.
        char number[XP_VALUE_TEXT_SIZE], unit[XP_UNIT_TEXT_SIZE];
        xp_ConvertUnits(pDescr, line, number, unit);
        std::snprintf(value, sizeof value, "%s %s", number, unit);
        text = value;
        break;
    }
    case 'I':
    case 'N':
    case 'O':
    case 'P':
        std::snprintf(value, sizeof value, "%ld", (long)v.unAttributeValue.slSignedInteger);
        text = value;
        break;
    case 'L':
        // A list position outside the stored values shows no element.
        if (listPosition >= 0 && listPosition < v.unAttributeValue.sList.iNoInList && listPosition < XP_MAX_LIST)
            text = xp_ch2_GetAttributeEnumText(code, v.unAttributeValue.sList.ucAttributeListValue[listPosition]);
        break;
    case 'E':
        text = xp_ch2_GetAttributeEnumText(code, v.unAttributeValue.ucEnum);
        break;
    default:
        break;
    }
    // Any storage type with no text, including an unknown letter, shows "Data not available".
    if (!text)
        text = xp_GetLangSystemTextResourcesString(XP_SYSTEXT_DATA_NOT_AVAILABLE);
    xp_FormatLineString(label, text, 1, pOut, XP_TEXT_SIZE);
    return XP_STATUS_SUCCESS;
}
