/*
 * Tests unit handling in the settings database: the storage format each data type maps to, the
 * unit a type gets from its unit setting, the abbreviation of each unit in each language, and
 * forcing a unit setting into an allowed list on some models. The fixture empties the database
 * before and after each test, so settings written in one test never show up in another. The cases
 * are tables run in loops, with the type or unit streamed into each failure message.
 */
#include "core/h_units.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"

namespace {

class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override { H_DATABASE_vInit(); }
    void TearDown() override { H_DATABASE_vInit(); }
};

TEST_F(UnitsTest, FormatOfEachKind)
{
    struct Case {
        U32 type;
        DATA_FORMAT format;
    } cases[] = {
        {D_UNITS, DF_ENUMERATED},          {D_POINTER, DF_VOID_POINTER},  {D_UNKNOWN, DF_UNSIGNED32},
        {D_MAILBOX, DF_UNSIGNED32},        {D_FREQUENCY, DF_UNSIGNED32},  {D_PERCENT, DF_SIGNED32},
        {D_ELEVATION_ANGLE, DF_SIGNED32},  {D_DEPTH, DF_FLOAT},           {D_FUEL_ECON, DF_FLOAT},
        {D_TEMPERATURE_OFFSET, DF_FLOAT},
        // Plain 32-bit kinds that must not stop the unit.
        {D_UNSIGNED32, DF_UNSIGNED32},     {D_FIXED_POINT, DF_SIGNED32},
        // No format: an error, not a reset.
        {D_POSITION, DF_ERROR},            {D_WAYPOINT, DF_ERROR},        {NUMBER_OF_DATA_TYPES, DF_ERROR},
        {0xFFFFFFFFu, DF_ERROR},
    };
    // 0xFFFFFFFF and NUMBER_OF_DATA_TYPES check that a value past the last type gives DF_ERROR
    // rather than reading past a table.
    for (const Case& c : cases)
        EXPECT_EQ(H_DATABASE_DataType((DATA_TYPE)c.type), c.format) << c.type;
}

TEST_F(UnitsTest, CurrentUnitsFollowTheirSetting)
{
    // SUTE sets the unit of both temperature types and SUDP the unit of depth.
    H_DATABASE_bUpdateValueU32(FCID_SUTE, U_FAHRENHEIT, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SUDP, U_FATHOMS, P_NORMAL);
    struct Case {
        DATA_TYPE type;
        UNIT_TYPE units;
    } cases[] = {
        {D_TEMPERATURE, U_FAHRENHEIT},
        {D_TEMPERATURE_OFFSET, U_FAHRENHEIT},
        {D_DEPTH, U_FATHOMS},
        {D_SPEED, U_NONE}, // setting never written
        {D_VOLUME, U_NONE}, // volumes have units but no setting
        {D_POINTER, U_NONE},
        {D_FUEL_RATE, U_NONE},
        {(DATA_TYPE)500, U_NONE},
    };
    // A type with no written setting, no setting at all, or an out-of-range value such as 500 gets
    // U_NONE.
    for (const Case& c : cases)
        EXPECT_EQ(H_DATABASE_CurrentUnits(c.type), c.units) << c.type;
}

TEST_F(UnitsTest, Abbreviations)
{
    struct Case {
        U32 units;
        U32 language;
        const char* text; // nullptr: the empty text
    } cases[] = {
        {U_NAUT_MILES, 0, nullptr},
        {U_NAUT_MILES_FT, 0, "nm"},
        {U_NAUT_MILES_M, 0, "nm"},
        {U_KNOTS, 0, "kts"},
        {U_INCHESHG, 0, "In.Hg"},
        {U_KPA, 0, "kpa"},
        {U_HECTOPASCALS, 0, "U.S. Gallons"},
        {U_AMPERES, 5, nullptr},
        {U_FEET, 99, "ft"}, // a bad language reads as English
        {U_MINUTES, 0, nullptr},
        {U_USGAL_PER_HR, 0, nullptr},
        {0xFFFFFFFFu, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // The result must never be null; a unit without an abbreviation gets an empty text, and
        // language 99 is read as English.
        const char* got = H_DATABASE_pcUnitsString((UNIT_TYPE)c.units, c.language);
        ASSERT_NE(got, nullptr);
        if (c.text) {
            EXPECT_STREQ(got, c.text);
        } else {
            // Both bytes are zero, so the same empty text also ends a 16-bit string.
            EXPECT_EQ(got[0], 0);
            EXPECT_EQ(got[1], 0); // empty as a wide text too
        }
    }
    // For a valid language the result is the table entry itself, compared by pointer.
    EXPECT_EQ(H_DATABASE_pcUnitsString(U_KM, 22), km[22]);
}

TEST_F(UnitsTest, CheckForValidUnitsOnDomesticModelsOnly)
{
    const U32 allowed[] = {U_FEET, U_METRES};
    struct Case {
        const char* what;
        U32 model;
        bool stored;
        U32 before;
        U8 count;
        U32 after;
    } cases[] = {
        {"domestic, allowed", 471, true, U_METRES, 2, U_METRES},
        {"domestic, not allowed", 471, true, U_FATHOMS, 2, U_FEET},
        {"domestic, empty list", 471, true, U_METRES, 0, U_FEET},
        {"domestic, never written", 471, false, 0, 2, U_FEET},
        {"international", 599, true, U_FATHOMS, 2, U_FATHOMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_SMDL, c.model, P_NORMAL);
        if (c.stored)
            H_DATABASE_bUpdateValueU32(FCID_SUDP, c.before, P_NORMAL);
        // Only the first count entries of allowed are used, so count 0 allows nothing and the
        // default U_FEET is written.
        H_DATABASE_vCheckForValidUnits(FCID_SUDP, allowed, c.count, U_FEET);
        U32 v = 0;
        // The fetch succeeds when a value was stored beforehand or the check wrote the default;
        // with model 599 the value is left alone, even when it is outside the list.
        EXPECT_EQ(H_DATABASE_bFetchU32(FCID_SUDP, &v, nullptr, nullptr), c.stored || c.after != c.before);
        EXPECT_EQ(v, c.after);
    }
}

} // namespace
