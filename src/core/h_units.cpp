/*
 * Maps each data kind to how its bits are read and to the unit setting that picks its display
 * unit, and gives each unit's abbreviation per language. UnitText is the one table from a unit to
 * its text object. H_DATABASE_pcUnitsString resolves that table and falls back to an empty text.
 * H_DATABASE_vCheckForValidUnits writes a default into a unit setting on domestic models when the
 * stored value is not allowed.
 */
#include "core/h_units.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_model.h"
#include "core/u_lang_texts.h"
#include "kernel/l_log.h"

namespace {

// Empty as an 8-bit and as a wide text.
const char kEmptyText[2] = {0, 0};

// Sets *known to false only for units no case names, such as U_MINUTES or the fuel-rate units, so
// a caller can tell an unknown unit from a known one without text, since both return nullptr.
const ARRAY_OF_STRING_PTRS* UnitText(UNIT_TYPE units, bool* known)
{
    *known = true;
    switch (units) {
    case U_NONE:
    case U_MPS:
    case U_NAUT_MILES:
    case U_LATLON:
    case U_INCH:
    case U_M3:
    case U_PPMO2:
    case U_MOLPERM3:
    case U_AMPERES:
    case U_MILLIAMPERES:
        return nullptr;
    case U_STAT_MILES: return &sm;
    case U_KM: return &km;
    case U_KNOTS: return &kts_LC;
    case U_MPH: return &mph_LC;
    case U_KPH: return &kph_LC;
    case U_METRES: return &m;
    case U_FEET: return &ft;
    case U_FATHOMS: return &fthm;
    case U_SECONDS: return &seconds;
    case U_INCHESHG: return &InHg;
    case U_MMHG: return &mmHg;
    case U_MILLIBAR: return &mb;
    // No text objects of their own exist for these two.
    case U_HECTOPASCALS:
    case U_UKGALLONS:
    case U_USGALLONS: return &Volume_Gallons;
    case U_LITRES: return &Volume_Liters;
    case U_VOLTS: return &V;
    case U_CELSIUS: return &Degrees_C;
    case U_FAHRENHEIT: return &Degrees_F;
    case U_DEG_TRUE: return &Degrees_T;
    case U_DEG_MAGNETIC: return &Degrees_M;
    case U_NAUT_MILES_FT:
    case U_NAUT_MILES_M: return &nm;
    case U_DEG_GEOMETRIC: return &Degrees;
    case U_PSI: return &PSI;
    case U_KPA: return &Mid_kpa;
    default:
        *known = false;
        return nullptr;
    }
}

} // namespace

// Kinds without a defined format read as an error rather than stopping the
// unit: the kind comes from an item's attributes, set far from here.
DATA_FORMAT H_DATABASE_DataType(DATA_TYPE type)
{
    switch (type) {
    case D_UNITS:
        return DF_ENUMERATED;
    case D_POINTER:
        return DF_VOID_POINTER;
    case D_UNKNOWN:
    case D_DATETIME:
    case D_TIME:
    case D_LONG_TIME:
    case D_MAILBOX:
    case D_FCID:
    case D_SAT_DATA:
    case D_FREQUENCY:
    case D_UNSIGNED32:
        return DF_UNSIGNED32;
    case D_POSITION_LAT_MM:
    case D_POSITION_LON_MM:
    case D_PERCENT:
    case D_SIGNED32:
    case D_ELEVATION_ANGLE:
    case D_FIXED_POINT:
        return DF_SIGNED32;
    case D_TEMPERATURE:
    case D_SPEED:
    case D_DISTANCE:
    case D_HEADING:
    case D_DEPTH:
    case D_PRESSURE:
    case D_VOLUME:
    case D_PH:
    case D_CONCENTRATION:
    case D_VOLTAGE:
    case D_CURRENT:
    case D_POSITION_LAT:
    case D_POSITION_LON:
    case D_ALTITUDE:
    case D_FLOAT:
    case D_TEMPERATURE_OFFSET:
    case D_FREQUENCY_MHZ:
    case D_FUEL_RATE:
    case D_FUEL_ECON:
        return DF_FLOAT;
    default:
        log_me("Invalid data type %u", (unsigned)type);
        return DF_ERROR;
    }
}

// Temperature and its offset share one setting. A kind with no setting, or a setting the fetch
// cannot read, gives U_NONE; for example D_VOLUME gives U_NONE.
UNIT_TYPE H_DATABASE_CurrentUnits(DATA_TYPE type)
{
    FOURCHARID setting;
    switch (type) {
    case D_TEMPERATURE:
    case D_TEMPERATURE_OFFSET: setting = FCID_SUTE; break;
    case D_SPEED: setting = FCID_SUSP; break;
    case D_DISTANCE: setting = FCID_SUDS; break;
    case D_HEADING: setting = FCID_SUHD; break;
    case D_DEPTH: setting = FCID_SUDP; break;
    case D_PRESSURE: setting = FCID_SUPR; break;
    case D_ALTITUDE: setting = FCID_SUAT; break;
    default: return U_NONE;
    }
    U32 units = U_NONE;
    if (!H_DATABASE_bFetchU32(setting, &units, nullptr, nullptr))
        return U_NONE;
    return (UNIT_TYPE)units;
}

const char* H_DATABASE_pcUnitsString(UNIT_TYPE units, U32 language)
{
    bool known = false;
    const ARRAY_OF_STRING_PTRS* text = UnitText(units, &known);
    if (!known) {
        log_me("Unknown units %u", (unsigned)units);
        return kEmptyText;
    }
    // A known unit without text, such as U_LATLON, gets the same empty text as an unknown one, but
    // without a log line.
    if (!text)
        return kEmptyText;
    // Reading past the 27-entry array is avoided by falling back to English.
    if (language >= NUMBER_OF_LANGUAGES)
        language = LANGUAGE_ENGLISH;
    return (*text)[language];
}

void H_DATABASE_vCheckForValidUnits(FOURCHARID setting, const U32* allowed, U8 count, UNIT_TYPE def)
{
    if (!MODEL_bDomesticModel())
        return;
    U32 current = 0;
    // A failed fetch or a null list counts as not allowed, as does a count of 0, so in each of
    // these cases the default is written.
    if (H_DATABASE_bFetchU32(setting, &current, nullptr, nullptr) && allowed) {
        for (U8 i = 0; i < count; ++i)
            if (allowed[i] == current)
                return;
    }
    H_DATABASE_bUpdateValueU32(setting, def, P_NORMAL);
}
