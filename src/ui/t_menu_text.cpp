// Value texts of the menu items, in the user's units and precision.
#include <stdio.h>
#include <string.h>

#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "ui/t_menu_internal.h"

using namespace tmenu;

namespace {

// Appends a language text to a value text, cut to the buffer.
void Append(char* dst, const char* src)
{
    U_WSTRING_vw_strncat(dst, src, MENU_VALUE_STRING_SIZE, FALSE);
}

// The narrow text gets at most size/2 bytes (at least 1), and U_WSTRING_vReplaceNarrowWithWide
// then rewrites it in place within the full size. For a 24-byte buffer, 12 bytes hold up to 11
// characters plus the terminator.
void Widened(char* dst, U32 size, const char* narrow)
{
    snprintf(dst, size / 2 > 0 ? size / 2 : 1, "%s", narrow);
    U_WSTRING_vReplaceNarrowWithWide(dst, size);
}

// Gives the number of decimal places a step needs, from the step rounded to thousandths. For 2.0,
// i is 2000, so 0; for 0.5, 500 is a multiple of 100, so 1; for 0.25, 250 gives 2; any step finer
// than 0.01 gives 3. Rounding half away from zero keeps a step like 0.1f, stored slightly off, at
// exactly 100.
U8 PrecisionOf(float increment)
{
    int i = (int)(increment * 1000.0f + (increment >= 0 ? 0.5f : -0.5f));
    if (i % 1000 == 0)
        return 0;
    if (i % 100 == 0)
        return 1;
    if (i % 10 == 0)
        return 2;
    return 3;
}

// The table ends with a row whose Units is 0. A first row with Units 0 is a single row used for
// every unit. Otherwise the scan runs from row 1 up to that end marker. index is written only on a
// match, and a NULL table or no match returns NULL.
const MENU_LIMITS* FindRow(const MENU_LIMITS* rows, UNIT_TYPE units, U32* index)
{
    if (rows == nullptr)
        return nullptr;
    U32 i = 0;
    if (rows[0].Units == 0 || rows[0].Units == units) {
        *index = 0;
        return &rows[0];
    }
    for (i = 1; rows[i].Units != 0; i++)
        if (rows[i].Units == units) {
            *index = i;
            return &rows[i];
        }
    return nullptr;
}

// Turns a limits-table float into the item's format. Negative values become 0 for unsigned items,
// and the integer casts truncate toward zero: 2.9 gives 2, and -2.9 gives -2 for a signed item.
DB_DATA_TYPE Typed(float v, DATA_FORMAT f)
{
    if (f == DF_FLOAT)
        return DB_DATA_FLOAT(v);
    if (f == DF_UNSIGNED32)
        return DB_DATA_U32(v < 0 ? 0 : (U32)v);
    return DB_DATA_S32((S32)v);
}

// Floats go through U_MENU_vPrecisionFormatN with the given number of places. Integer formats
// ignore precision and are printed narrow, then widened by Widened.
void Number(char* out, U32 size, DB_DATA_TYPE v, DATA_FORMAT f, U8 precision)
{
    if (f == DF_FLOAT) {
        U_MENU_vPrecisionFormatN(out, size, v.fVal, precision);
        return;
    }
    char tmp[24];
    if (f == DF_UNSIGNED32)
        snprintf(tmp, sizeof tmp, "%u", (unsigned)v.u32Val);
    else
        snprintf(tmp, sizeof tmp, "%d", (int)v.s32Val);
    Widened(out, size, tmp);
}

// Reads the value as a float whatever its stored format; only the frequency texts use it.
float AsFloatForText(DB_DATA_TYPE v, DATA_FORMAT f)
{
    return f == DF_FLOAT ? v.fVal : f == DF_UNSIGNED32 ? (float)v.u32Val : (float)v.s32Val;
}

int Compare(DB_DATA_TYPE a, DB_DATA_TYPE b, DATA_FORMAT f)
{
    if (f == DF_FLOAT)
        return a.fVal < b.fVal ? -1 : a.fVal > b.fVal ? 1 : 0;
    if (f == DF_UNSIGNED32)
        return a.u32Val < b.u32Val ? -1 : a.u32Val > b.u32Val ? 1 : 0;
    return a.s32Val < b.s32Val ? -1 : a.s32Val > b.s32Val ? 1 : 0;
}

// The common part of sliders, progress bars and numeric entries.
struct Valued {
    FOURCHARID fcid;
    // These point into the item's own parameter block, so writing through them sets the control's
    // range and step.
    DB_DATA_TYPE *minValue, *maxValue, *stepValue;
    MENU_TEXT suffix, left, right;
    char *maxString, *minString;
    const MENU_LIMITS* limits;
    // This is a pointer too, but it is written back only for float items.
    U8* precision;
};

// Picks the parameter block by control kind. Every control that is not a progress bar or numeric
// entry is read as a slider, which covers the three slider kinds routed here.
Valued ValuedOf(MENU_ITEM* it)
{
    CONTROL_PARAMETERS& p = it->parameters;
    if (it->control == M_PROGRESS_BAR) {
        auto& q = p.progressBar;
        return {q.FourCharId, &q.minValue, &q.maxValue, &q.stepValue, q.valueStrSuffix, q.pCtrlTextLeft,
                q.pCtrlTextRight, q.maxString, q.minString, q.pLimits, &q.u8precision};
    }
    if (it->control == M_NUMERIC_ENTRY) {
        auto& q = p.numericEntry;
        return {q.FourCharId, &q.minValue, &q.maxValue, &q.stepValue, q.valueStrSuffix, q.pCtrlTextLeft,
                q.pCtrlTextRight, q.maxString, q.minString, q.pLimits, &q.u8precision};
    }
    auto& q = p.slider;
    return {q.FourCharId, &q.minValue, &q.maxValue, &q.stepValue, q.valueStrSuffix, q.pCtrlTextLeft,
            q.pCtrlTextRight, q.maxString, q.minString, q.pLimits, &q.u8precision};
}

} // namespace

// Refreshes an item's value and value_string from the database. Valued controls are converted to
// display units, given min, max and step from the matching limits row, clamped and formatted.
// Selection boxes map the stored value to their list text, action and sub-menu items get an empty
// text, and check items only refresh unitsValue.
void T_MENU_vUpdateDisplayStrings(MENU_ITEM* it, BOOLEAN bForceUpdate)
{
    if (it == nullptr)
        return;
    U32 lang = nCurrentLanguage();
    switch (it->control) {
    case M_SLIDER:
    case M_SLIDER_VARIABLE_STEP:
    case M_SLIDER_IMMEDIATE:
    case M_PROGRESS_BAR:
    case M_NUMERIC_ENTRY: {
        Valued v = ValuedOf(it);
        BOOLEAN slider = it->control != M_PROGRESS_BAR && it->control != M_NUMERIC_ENTRY;
        if (slider) {
            // A Hidden suffix blanks the value. Both bytes are cleared so the text is empty in the
            // one-byte and two-byte encodings alike.
            if (v.suffix == &Hidden) {
                it->value_string[0] = 0;
                it->value_string[1] = 0;
                return;
            }
            // While repeatActive is set, a slider keeps the value it holds unless bForceUpdate
            // asks for the stored one.
            if (!s_menu.repeatActive || bForceUpdate)
                H_DATABASE_bFetch(v.fcid, &it->value, nullptr, nullptr);
        } else {
            // A progress bar or numeric entry stops here, leaving value_string as it was, when the
            // fetch fails or the value is not valid.
            BOOLEAN valid = FALSE;
            DB_DATA_TYPE d;
            if (!H_DATABASE_bFetch(v.fcid, &d, &valid, nullptr) || !valid)
                return;
            it->value = d;
        }
        // The limits row is chosen by the user's current units for this data type. Limits are in
        // those units, the same as unitsValue.
        it->units = H_DATABASE_CurrentUnits(it->DataType);
        U32 row = 0;
        const MENU_LIMITS* lim = FindRow(v.limits, it->units, &row);
        // When a distance table has no row for the current units, kilometres and nautical miles
        // fall back to metres, every other unit to feet, and the row is searched again.
        if (lim == nullptr && it->DataType == D_DISTANCE) {
            it->units = (it->units == U_KM || it->units == U_NAUT_MILES_M) ? U_METRES : U_FEET;
            lim = FindRow(v.limits, it->units, &row);
        }
        if (lim == nullptr) {
            // No row for these units: keep the value as stored, with no range.
            it->value_string[0] = 0;
            it->value_string[1] = 0;
            return;
        }
        // The level table is indexed by the limits row's index, so both tables must list units in
        // the same order.
        if (it->control == M_SLIDER_VARIABLE_STEP && it->parameters.slider.pLevels != nullptr) {
            it->parameters.slider.accelStep1 = Typed(it->parameters.slider.pLevels[row].fStep1, it->dataFormat);
            it->parameters.slider.accelStep2 = Typed(it->parameters.slider.pLevels[row].fStep2, it->dataFormat);
        }
        // The database holds the internal value; it is converted to display units before it is
        // compared with the limits.
        double conv = dConvertFromInternal(it->dataFormat == DF_FLOAT      ? (double)it->value.fVal
                                           : it->dataFormat == DF_UNSIGNED32 ? (double)it->value.u32Val
                                                                             : (double)it->value.s32Val,
                                           it->DataType, it->units);
        it->unitsValue = Typed((float)conv, it->dataFormat);
        *v.minValue = Typed(lim->fMinimum, it->dataFormat);
        *v.maxValue = Typed(lim->fMaximum, it->dataFormat);
        // During a repeat, a variable-step slider keeps its current step rather than the table
        // increment.
        if (!(it->control == M_SLIDER_VARIABLE_STEP && s_menu.repeatActive))
            *v.stepValue = Typed(lim->fIncrement, it->dataFormat);
        // Only float items derive precision; an increment of 0.25 gives 2 places. Integer items
        // keep their stored precision, which Number ignores for them.
        if (it->dataFormat == DF_FLOAT)
            *v.precision = PrecisionOf(lim->fIncrement);
        // maxString and minString are filled as 24-byte buffers.
        Number(v.maxString, 24, *v.maxValue, it->dataFormat, *v.precision);
        Number(v.minString, 24, *v.minValue, it->dataFormat, *v.precision);

        char* out = it->value_string;
        BOOLEAN replaced = FALSE;
        // A value at or beyond a limit is clamped to it. A left or right text, when given,
        // replaces the number, and replaced then keeps the units suffix off.
        if (Compare(it->unitsValue, *v.minValue, it->dataFormat) <= 0) {
            it->unitsValue = *v.minValue;
            if (v.left != nullptr) {
                U_WSTRING_vw_strncpy(out, Text(v.left), MENU_VALUE_STRING_SIZE, FALSE);
                replaced = TRUE;
            } else
                Number(out, MENU_VALUE_STRING_SIZE, it->unitsValue, it->dataFormat, *v.precision);
        } else if (Compare(it->unitsValue, *v.maxValue, it->dataFormat) >= 0) {
            it->unitsValue = *v.maxValue;
            if (v.right != nullptr) {
                U_WSTRING_vw_strncpy(out, Text(v.right), MENU_VALUE_STRING_SIZE, FALSE);
                replaced = TRUE;
            } else
                Number(out, MENU_VALUE_STRING_SIZE, it->unitsValue, it->dataFormat, *v.precision);
        } else if (slider && it->dataFormat == DF_UNSIGNED32 && it->DataType == D_TIME) {
            char tmp[24];
            snprintf(tmp, sizeof tmp, "%u:%02u", (unsigned)(it->unitsValue.u32Val / 60),
                     (unsigned)(it->unitsValue.u32Val % 60));
            Widened(out, MENU_VALUE_STRING_SIZE, tmp);
        } else {
            Number(out, MENU_VALUE_STRING_SIZE, it->unitsValue, it->dataFormat, *v.precision);
        }
        // Frequency sliders overwrite whatever text was built above, including a limit text. MHz
        // gets three decimals, so 156.8 gives "156.800 " followed by the language's MHz text. kHz
        // is shown as a whole number. The suffix step is then skipped.
        if (slider && (it->DataType == D_FREQUENCY_MHZ || it->DataType == D_FREQUENCY)) {
            char tmp[24];
            if (it->DataType == D_FREQUENCY_MHZ)
                snprintf(tmp, sizeof tmp, "%.3f ", (double)AsFloatForText(it->unitsValue, it->dataFormat));
            else
                snprintf(tmp, sizeof tmp, "%d ", (int)AsFloatForText(it->unitsValue, it->dataFormat));
            Widened(out, MENU_VALUE_STRING_SIZE, tmp);
            Append(out, Text(it->DataType == D_FREQUENCY_MHZ ? &Freq_MHz : &Freq_kHz));
            return;
        }
        // The item's own suffix is used unless it is NULL or empty; otherwise the name of the
        // current units in the current language is appended.
        if (!replaced) {
            const char* suffix = Text(v.suffix);
            if (v.suffix != nullptr && !U_WSTRING_bIsStringNull(suffix))
                Append(out, suffix);
            else
                Append(out, H_DATABASE_pcUnitsString(it->units, lang));
        }
        return;
    }
    // Finds the index of the stored value in pSelectionValueArray. With no match or no array the
    // index stays 0, so the first entry shows. With no selections at all, the text stays empty.
    case M_SELECTION_BOX: {
        M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
        BOOLEAN valid = FALSE;
        DB_DATA_TYPE d;
        if (!H_DATABASE_bFetch(s.FourCharId, &d, &valid, nullptr) || !valid)
            return;
        it->value = d;
        U32 k = 0;
        for (U32 i = 0; i < s.numberSelections && s.pSelectionValueArray != nullptr; i++)
            if (s.pSelectionValueArray[i] == d.u32Val) {
                k = i;
                break;
            }
        // CurSelection is narrowed to U8.
        s.CurSelection = (U8)k;
        it->value_string[0] = 0;
        it->value_string[1] = 0;
        if (s.pSelectionList != nullptr && k < s.numberSelections)
            U_WSTRING_vw_strncpy(it->value_string, Text(s.pSelectionList[k]), MENU_VALUE_STRING_SIZE, FALSE);
        return;
    }
    case M_ACTION:
    case M_ACTION_HOT:
    case M_ACTION_EXT:
    case M_SUB_MENU:
    case M_SUB_MENU_HOT:
        it->value_string[0] = 0;
        it->value_string[1] = 0;
        return;
    // Check items leave value_string as it is. unitsValue holds what getCheck returns for its
    // context, or 0 without a callback.
    case M_CHECK_LIST:
    case M_CHECK_BOX:
        it->unitsValue = DB_DATA_U32(it->parameters.checkList.getCheck != nullptr
                                         ? it->parameters.checkList.getCheck(it->parameters.checkList.context)
                                         : 0);
        return;
    default:
        return;
    }
}
