/*
 * Tests the unit conversion tables: to and from each data type's internal unit against known
 * sizes, bit-exact results when the unit is already internal, pass-through for units with no
 * factor, conversion between two display units, and the setters. SetUp reinitialises the tables
 * before every test, so the factor changed in SettersChangeOneEntry does not carry into later
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geo/u_convert.h"

namespace {

class UnitConversion : public ::testing::Test {
protected:
    void SetUp() override { U_CONVERT_vInitialiseConversionUtility(); }
};

TEST_F(UnitConversion, PublishedRows)
{
    EXPECT_NEAR(dConvertFromInternal(1.0, D_SPEED, U_KNOTS), 1.94384, 1e-5);
    // 10 knots is 18,520 m per hour, about 5.1444 m/s; the tolerance leaves room for the float
    // factor.
    EXPECT_NEAR(dConvertToInternal(10.0, D_SPEED, U_KNOTS), 5.144456, 1e-6);
    EXPECT_NEAR(dConvertFromInternal(0.0, D_TEMPERATURE, U_FAHRENHEIT), 32.0, 1e-5);
    // Single-precision factors leave their mark.
    EXPECT_NEAR(dConvertToInternal(212.0, D_TEMPERATURE, U_FAHRENHEIT), 100.000005, 5e-7);
    // The result must differ from 100.0, so a double-precision factor would make this fail.
    EXPECT_NE(dConvertToInternal(212.0, D_TEMPERATURE, U_FAHRENHEIT), 100.0);
}

// One value in each unit against its size in the base quantity, from the
// unit definitions (to the precision of a float factor).
TEST_F(UnitConversion, EveryUnitAgainstItsDefinition)
{
    // Rows whose value and internal size are equal show each type's internal unit: m/s, metres,
    // degrees Celsius, hectopascals, cubic metres, volts, litres per hour, km per litre.
    const struct {
        DATA_TYPE type;
        UNIT_TYPE unit;
        double value, internal;
    } rows[] = {
        {D_SPEED, U_MPS, 3.5, 3.5},
        {D_SPEED, U_KNOTS, 1.0, 1852.0 / 3600.0},
        {D_SPEED, U_MPH, 1.0, 1609.344 / 3600.0},
        {D_SPEED, U_KPH, 36.0, 10.0},
        {D_DISTANCE, U_METRES, 2.0, 2.0},
        {D_DISTANCE, U_NAUT_MILES, 1.0, 1852.0},
        {D_DISTANCE, U_NAUT_MILES_FT, 2.0, 3704.0},
        {D_DISTANCE, U_NAUT_MILES_M, 0.5, 926.0},
        {D_DISTANCE, U_STAT_MILES, 1.0, 1609.344},
        {D_DISTANCE, U_KM, 1.5, 1500.0},
        {D_DEPTH, U_FEET, 10.0, 3.048},
        {D_DEPTH, U_FATHOMS, 1.0, 1.8288},
        {D_ALTITUDE, U_FEET, 1000.0, 304.8},
        {D_TEMPERATURE, U_CELSIUS, 21.5, 21.5},
        {D_TEMPERATURE, U_FAHRENHEIT, 98.6, 37.0},
        {D_TEMPERATURE, U_FAHRENHEIT, -40.0, -40.0},
        {D_PRESSURE, U_HECTOPASCALS, 1013.25, 1013.25},
        {D_PRESSURE, U_MILLIBAR, 1013.25, 1013.25},
        {D_PRESSURE, U_INCHESHG, 29.92, 1013.21},
        {D_PRESSURE, U_MMHG, 760.0, 1013.25},
        {D_PRESSURE, U_PSI, 14.6959, 1013.25},
        {D_PRESSURE, U_KPA, 101.325, 1013.25},
        {D_VOLUME, U_M3, 0.25, 0.25},
        {D_VOLUME, U_LITRES, 1000.0, 1.0},
        {D_VOLUME, U_USGALLONS, 1.0, 0.003785411784},
        {D_VOLUME, U_UKGALLONS, 1.0, 0.00454609},
        {D_VOLTAGE, U_VOLTS, 12.6, 12.6},
        {D_CURRENT, U_MILLIAMPERES, 250.0, 0.25},
        {D_HEADING, U_DEG_TRUE, 123.4, 123.4},
        {D_ELEVATION_ANGLE, U_DEG_GEOMETRIC, 45.0, 45.0},
        {D_FUEL_RATE, U_LITERS_PER_HR, 12.0, 12.0},
        {D_FUEL_RATE, U_USGAL_PER_HR, 1.0, 3.785411784},
        {D_FUEL_RATE, U_UKGAL_PER_HR, 1.0, 4.54609},
        {D_FUEL_ECON, U_KM_PER_LITER, 3.0, 3.0},
        {D_FUEL_ECON, U_US_MPG, 1.0, 1.609344 / 3.785411784},
        {D_FUEL_ECON, U_UK_MPG, 1.0, 1.609344 / 4.54609},
    };
    for (const auto& r : rows) {
        // Relative tolerance of 2e-5 with a tiny absolute term so the bound stays above zero for a
        // zero value; for 1852 m it is about 0.037 m.
        double tol = std::fabs(r.internal) * 2e-5 + 1e-9;
        EXPECT_NEAR(dConvertToInternal(r.value, r.type, r.unit), r.internal, tol) << r.unit;
        EXPECT_NEAR(dConvertFromInternal(r.internal, r.type, r.unit), r.value, std::fabs(r.value) * 2e-5 + 1e-9)
            << r.unit;
    }
}

TEST_F(UnitConversion, InternalUnitIsReturnedBitForBit)
{
    // memcmp compares all eight bytes, which is stricter than ==: it would also catch -0.0 against
    // 0.0.
    const double v = 0.1 + 1e-17 * 3;
    const struct {
        DATA_TYPE type;
        UNIT_TYPE unit;
    } rows[] = {{D_SPEED, U_MPS}, {D_HEADING, U_DEG_TRUE}, {D_DEPTH, U_METRES}, {D_TEMPERATURE, U_CELSIUS},
                {D_PERCENT, U_NONE}, {D_FUEL_ECON, U_KM_PER_LITER}};
    for (const auto& r : rows) {
        double a = dConvertFromInternal(v, r.type, r.unit);
        double b = dConvertToInternal(v, r.type, r.unit);
        EXPECT_EQ(std::memcmp(&a, &v, sizeof v), 0) << r.type;
        EXPECT_EQ(std::memcmp(&b, &v, sizeof v), 0) << r.type;
    }
}

TEST_F(UnitConversion, GenericBetweenDisplayUnits)
{
    // 100 km/h is 100,000 / 1609.344, about 62.137 mph; 10 knots is 18,520 m per hour, so 18.52
    // km/h.
    EXPECT_NEAR(dGenericConvert(100.0, U_KPH, U_MPH), 62.1371, 1e-3);
    EXPECT_NEAR(dGenericConvert(10.0, U_KNOTS, U_KPH), 18.52, 1e-4);
    EXPECT_NEAR(dGenericConvert(6.0, U_FEET, U_FATHOMS), 1.0, 1e-5);
    EXPECT_NEAR(dGenericConvert(100.0, U_CELSIUS, U_FAHRENHEIT), 212.0, 1e-4);
    EXPECT_NEAR(dGenericConvert(32.0, U_FAHRENHEIT, U_CELSIUS), 0.0, 1e-5);
}

TEST_F(UnitConversion, UnitsWithoutFactorPassValuesThrough)
{
    // Unit values at and past NUMBER_OF_UNIT_TYPES are expected to pass through unchanged as well.
    const UNIT_TYPE none[] = {U_LATLON, U_INCH, U_SECONDS, U_MINUTES, U_PPMO2, U_MOLPERM3, U_DEG_MAGNETIC,
                              (UNIT_TYPE)NUMBER_OF_UNIT_TYPES, (UNIT_TYPE)1000};
    for (UNIT_TYPE u : none) {
        EXPECT_EQ(dConvertFromInternal(7.5, D_HEADING, u), 7.5) << u;
        EXPECT_EQ(dConvertToInternal(7.5, D_SPEED, u), 7.5) << u;
        EXPECT_EQ(dGenericConvert(7.5, U_KNOTS, u), 7.5) << u;
    }
    // An unknown data type still scales by the unit's own factor, the knot factor as a float
    // widened to double.
    EXPECT_EQ(dConvertToInternal(7.5, (DATA_TYPE)200, U_KNOTS), 7.5 * (double)0.5144456f);
}

TEST_F(UnitConversion, SettersChangeOneEntry)
{
    // Factor 2 and offset 0 for knots, so 3 knots become 6 internal units.
    vSetConversionToInternalUnits(U_KNOTS, 2.0f, 0.0f);
    EXPECT_EQ(dConvertToInternal(3.0, D_SPEED, U_KNOTS), 6.0);
    // Once knots are the internal speed unit they pass through, and m/s values are divided by the
    // knot factor: 6 becomes 3.
    vSetInternalUnits(D_SPEED, U_KNOTS);
    EXPECT_EQ(dConvertToInternal(3.0, D_SPEED, U_KNOTS), 3.0);
    EXPECT_EQ(dConvertToInternal(6.0, D_SPEED, U_MPS), 3.0);
}

} // namespace
