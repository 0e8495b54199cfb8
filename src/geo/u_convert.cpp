// Linear unit factors: a value v in a unit is m * v + o in that unit's base
// quantity. The factors are single-precision on purpose; displayed values
// depend on them.
#include "geo/u_convert.h"

namespace {

// The internal unit per data type. It starts zeroed by static storage until the initialisation
// runs.
UNIT_TYPE s_InternalUnits[NUMBER_OF_DATA_TYPES];
// Each unit's multiplier and offset against its base quantity. A zero multiplier marks a unit that
// cannot be converted.
CONVERT_FACTOR s_ConvertFactors[NUMBER_OF_UNIT_TYPES];

UNIT_TYPE InternalUnit(DATA_TYPE t) { return t < NUMBER_OF_DATA_TYPES ? s_InternalUnits[t] : U_NONE; }

// A unit without a factor (or an unknown one) cannot be converted; such a
// value passes unchanged rather than becoming infinite.
bool Factor(UNIT_TYPE u, CONVERT_FACTOR* pf)
{
    // Rejecting a zero multiplier also prevents division by zero in Convert.
    if (u >= NUMBER_OF_UNIT_TYPES || s_ConvertFactors[u].fMultiplier == 0.0f)
        return false;
    *pf = s_ConvertFactors[u];
    return true;
}

double Convert(double v, UNIT_TYPE from, UNIT_TYPE to)
{
    CONVERT_FACTOR f, t;
    // If either unit has no factor, the value passes through unchanged, including for the unknown
    // units marked as such below.
    if (!Factor(from, &f) || !Factor(to, &t))
        return v;
    // The value goes to the base quantity and then out of it. Example: 10 knots is 5.144456 m/s,
    // and divided by the km/h factor that gives 18.52 km/h.
    return (v * (double)f.fMultiplier + (double)f.fOffset - (double)t.fOffset) / (double)t.fMultiplier;
}

} // namespace

void vSetInternalUnits(DATA_TYPE DataType, UNIT_TYPE Units)
{
    if (DataType < NUMBER_OF_DATA_TYPES)
        s_InternalUnits[DataType] = Units;
}

void vSetConversionToInternalUnits(UNIT_TYPE Units, float fMultiplier, float fOffset)
{
    if (Units < NUMBER_OF_UNIT_TYPES)
        s_ConvertFactors[Units] = CONVERT_FACTOR{fMultiplier, fOffset};
}

void U_CONVERT_vInitialiseConversionUtility()
{
    // Every data type starts as U_NONE, so a type not listed below has no internal unit.
    for (U32 t = 0; t < NUMBER_OF_DATA_TYPES; t++)
        vSetInternalUnits((DATA_TYPE)t, U_NONE);
    vSetInternalUnits(D_TEMPERATURE, U_CELSIUS);
    vSetInternalUnits(D_SPEED, U_MPS);
    vSetInternalUnits(D_DISTANCE, U_METRES);
    vSetInternalUnits(D_DEPTH, U_METRES);
    vSetInternalUnits(D_ALTITUDE, U_METRES);
    vSetInternalUnits(D_HEADING, U_DEG_TRUE);
    vSetInternalUnits(D_PRESSURE, U_HECTOPASCALS);
    vSetInternalUnits(D_VOLUME, U_M3);
    vSetInternalUnits(D_VOLTAGE, U_VOLTS);
    vSetInternalUnits(D_CURRENT, U_AMPERES);
    vSetInternalUnits(D_ELEVATION_ANGLE, U_DEG_GEOMETRIC);
    vSetInternalUnits(D_FUEL_RATE, U_LITERS_PER_HR);
    vSetInternalUnits(D_FUEL_ECON, U_KM_PER_LITER);

    // All factors are zeroed first, so only the units listed below can be converted.
    for (U32 u = 0; u < NUMBER_OF_UNIT_TYPES; u++)
        vSetConversionToInternalUnits((UNIT_TYPE)u, 0.0f, 0.0f);
    // U_NONE gets factor 1 and offset 0. A data type whose internal unit is U_NONE therefore
    // converts a known unit straight to its base quantity.
    vSetConversionToInternalUnits(U_NONE, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_MPS, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_STAT_MILES, 1609.347f, 0.0f);
    vSetConversionToInternalUnits(U_NAUT_MILES, 1852.0f, 0.0f);
    vSetConversionToInternalUnits(U_KM, 1000.0f, 0.0f);
    vSetConversionToInternalUnits(U_KNOTS, 0.5144456f, 0.0f);
    vSetConversionToInternalUnits(U_MPH, 0.44704f, 0.0f);
    vSetConversionToInternalUnits(U_KPH, 0.27777779f, 0.0f);
    vSetConversionToInternalUnits(U_METRES, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_FEET, 0.3048f, 0.0f);
    vSetConversionToInternalUnits(U_FATHOMS, 1.8288037f, 0.0f);
    vSetConversionToInternalUnits(U_INCHESHG, 33.8639f, 0.0f);
    vSetConversionToInternalUnits(U_MMHG, 1.33322f, 0.0f);
    vSetConversionToInternalUnits(U_MILLIBAR, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_HECTOPASCALS, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_USGALLONS, 0.0037854118f, 0.0f);
    vSetConversionToInternalUnits(U_UKGALLONS, 0.004546092f, 0.0f);
    vSetConversionToInternalUnits(U_LITRES, 0.001f, 0.0f);
    vSetConversionToInternalUnits(U_M3, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_VOLTS, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_AMPERES, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_MILLIAMPERES, 0.001f, 0.0f);
    vSetConversionToInternalUnits(U_CELSIUS, 1.0f, 0.0f);
    // Example: 212 F gives 212 x 0.5555556 - 17.777779, which is 100 C. Going back, 100 C plus
    // 17.777779, divided by 0.5555556, gives 212.
    vSetConversionToInternalUnits(U_FAHRENHEIT, 0.5555556f, -17.777779f);
    vSetConversionToInternalUnits(U_DEG_TRUE, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_NAUT_MILES_FT, 1852.0f, 0.0f);
    vSetConversionToInternalUnits(U_NAUT_MILES_M, 1852.0f, 0.0f);
    vSetConversionToInternalUnits(U_DEG_GEOMETRIC, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_PSI, 68.94757f, 0.0f);
    vSetConversionToInternalUnits(U_KPA, 10.0f, 0.0f);
    // Per-hour fuel units are stored as reciprocals of their litre-based factors and rounded to
    // float.
    vSetConversionToInternalUnits(U_USGAL_PER_HR, (float)(1.0 / 0.26417288), 0.0f);
    vSetConversionToInternalUnits(U_UKGAL_PER_HR, (float)(1.0 / 0.2199688), 0.0f);
    vSetConversionToInternalUnits(U_LITERS_PER_HR, 1.0f, 0.0f);
    vSetConversionToInternalUnits(U_US_MPG, (float)(1.0 / 2.3521459), 0.0f);
    vSetConversionToInternalUnits(U_UK_MPG, (float)(1.0 / 2.8248093), 0.0f);
    vSetConversionToInternalUnits(U_KM_PER_LITER, 1.0f, 0.0f);
}

double dConvertFromInternal(double dValue, DATA_TYPE DataType, UNIT_TYPE ToUnits)
{
    UNIT_TYPE i = InternalUnit(DataType);
    // When the target is the internal unit, the value is returned without the float factors, so it
    // comes back exactly as given.
    if (ToUnits == i)
        return dValue;
    return Convert(dValue, i, ToUnits);
}

double dConvertToInternal(double dValue, DATA_TYPE DataType, UNIT_TYPE FromUnits)
{
    UNIT_TYPE i = InternalUnit(DataType);
    if (FromUnits == i)
        return dValue;
    return Convert(dValue, FromUnits, i);
}

// There is no data-type lookup and no equality shortcut, so even identical units go through the
// factors.
double dGenericConvert(double dValue, UNIT_TYPE From, UNIT_TYPE To) { return Convert(dValue, From, To); }
