// The data boxes' value and unit texts: every data kind's rule with the
// user's units and digits format, the small-distance unit switches, the
// heading reference, times and dates in local time, the tenths split and
// its width, and values from feeds that are not numbers or far too large.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mutex>
#include <string>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "navigation/t_info_format.h"

namespace {

// Multiplying a speed in knots by this gives metres per second, the unit the speed cases store.
// For example, 9.94 * kKnot is about 5.11, which is expected to show as "9.9".
constexpr double kKnot = 1852.0 / 3600.0;
// Metres in one nautical mile, because distances are stored in metres. For example, 0.05 * kNm is
// 92.6 m, which shows as "93" with metres or as "304" with feet (92.6 / 0.3048 = 303.8).
constexpr double kNm = 1852.0;

class InfoFormat : public ::testing::Test {
protected:
    // The kernel, font and conversion setup inside call_once runs once per process. The clock
    // mode, database init, text width and the five unit choices below are redone before every
    // test.
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        // With the manual clock, time only moves through L_CLOCK_Advance, so the expiry test can
        // step past its one-unit lifetime on purpose.
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        // Tests start with 8-bit text; only the wide tests switch it on.
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        // These defaults are knots, nautical miles with feet, true degrees, metres and Celsius. A
        // case that needs another unit stores it through Setting, and the choice stays until
        // something overwrites it.
        Setting(FCID_SUSP, U_KNOTS);
        Setting(FCID_SUDS, U_NAUT_MILES_FT);
        Setting(FCID_SUHD, U_DEG_TRUE);
        Setting(FCID_SUDP, U_METRES);
        Setting(FCID_SUTE, U_CELSIUS);
    }
    // This turns wide text off again after each test, as well as before the next one.
    void TearDown() override { U_WSTRING_vSetUnicodeLanguage(FALSE); }

    // Setting stores a unit choice as a U32 of type D_UNITS that never expires.
    static void Setting(FOURCHARID id, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
    }
    // SetS32 stores the zone, summer-time and format settings as never-expiring S32 values of
    // unknown type.
    static void SetS32(FOURCHARID id, S32 v)
    {
        H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }

    // width is the value T_INFO_nInfoStrings returns; units holds "(null)" when the call left the
    // pointer unset.
    struct Result {
        std::string value;
        std::string units;
        BOOLEAN valid;
        S32 width;
    };
    // Format always uses the 62-point value font and the 21-point units font. When no tenths font
    // is given it passes the value font, which per the width test measures the value as one
    // string.
    static Result Format(FOURCHARID id, DIGITS_FORMAT f = SMALL_TENTHS, const FONT_DEF* tenths = nullptr)
    {
        char value[40];
        memset(value, 'x', sizeof value);
        const char* units = nullptr;
        BOOLEAN valid = FALSE;
        const FONT_DEF* font = myriad_pro_bold_size62_font_def_ptr;
        const S32 w = T_INFO_nInfoStrings(value, &units, &valid, 150, id, font, myriad_pro_bold_size21_font_def_ptr,
                                          tenths != nullptr ? tenths : font, f, 0, 12, nullptr, nullptr);
        return {value, units != nullptr ? units : "(null)", valid, w};
    }
};

// Units gives the database's abbreviation for a unit, so the cases compare against it instead of
// hard-coded text.
std::string Units(UNIT_TYPE u) { return H_DATABASE_pcUnitsString(u, 0); }

// One item of each kind, with the unit the user chose and the digits format.
TEST_F(InfoFormat, EachKindFollowsItsRule)
{
    struct Case {
        const char* what;
        DATA_TYPE type;
        double value; // internal unit; D_TIME and friends: seconds
        FOURCHARID unitSetting;
        U32 unit;
        DIGITS_FORMAT format;
        const char* text;
        const char* units; // nullptr: the abbreviation of `shownUnit`
        UNIT_TYPE shownUnit;
    };
    // Each case that depends on a unit sets that unit itself, since a choice stays until
    // overwritten. For example, "0.05 statute miles to feet" is 80.47 m / 0.3048 = 264.0 ft, so it
    // shows "264", and 99.96 °C would read "100.0" but is expected as "100".
    const Case cases[] = {
        {"0.05 nm steps down to feet", D_DISTANCE, 0.05 * kNm, FCID_SUDS, U_NAUT_MILES_FT, SMALL_TENTHS, "304",
         nullptr, U_FEET},
        {"0.05 nm with metres", D_DISTANCE, 0.05 * kNm, FCID_SUDS, U_NAUT_MILES_M, SMALL_TENTHS, "93", nullptr,
         U_METRES},
        {"0.5 km steps down to metres", D_DISTANCE, 500.0, FCID_SUDS, U_KM, SMALL_TENTHS, "500.00", nullptr,
         U_METRES},
        {"0.05 statute miles to feet", D_DISTANCE, 0.05 * 1609.344, FCID_SUDS, U_STAT_MILES, SMALL_TENTHS, "264",
         nullptr, U_FEET},
        {"12.345 nm", D_DISTANCE, 12.345 * kNm, FCID_SUDS, U_NAUT_MILES_FT, NO_TENTHS, "12.3", nullptr,
         U_NAUT_MILES_FT},
        {"9.994 nm", D_DISTANCE, 9.994 * kNm, FCID_SUDS, U_NAUT_MILES_FT, SMALL_TENTHS, "9.99", nullptr,
         U_NAUT_MILES_FT},
        {"150.2 nm", D_DISTANCE, 150.2 * kNm, FCID_SUDS, U_NAUT_MILES_FT, SMALL_TENTHS, "150", nullptr,
         U_NAUT_MILES_FT},
        {"negative cross-track loses its sign", D_DISTANCE, -12.345 * kNm, FCID_SUDS, U_NAUT_MILES_FT, SMALL_TENTHS,
         "12.3", nullptr, U_NAUT_MILES_FT},
        {"heading 359.7 rounds to north", D_HEADING, 359.7, FCID_SUHD, U_DEG_TRUE, SMALL_TENTHS, "000", nullptr,
         U_DEG_TRUE},
        {"heading 359.4", D_HEADING, 359.4, FCID_SUHD, U_DEG_TRUE, SMALL_TENTHS, "359", nullptr, U_DEG_TRUE},
        {"magnetic without variation", D_HEADING, 90.0, FCID_SUHD, U_DEG_MAGNETIC, SMALL_TENTHS, "---", "",
         U_NONE},
        {"speed 9.94 kts", D_SPEED, 9.94 * kKnot, FCID_SUSP, U_KNOTS, SMALL_TENTHS, "9.9", nullptr, U_KNOTS},
        {"speed 10.2 kts", D_SPEED, 10.2 * kKnot, FCID_SUSP, U_KNOTS, SMALL_TENTHS, "10", nullptr, U_KNOTS},
        {"speed 9.94 kts, no tenths", D_SPEED, 9.94 * kKnot, FCID_SUSP, U_KNOTS, NO_TENTHS, "10", nullptr, U_KNOTS},
        {"depth 99.94 m", D_DEPTH, 99.94, FCID_SUDP, U_METRES, SMALL_TENTHS, "99.9", nullptr, U_METRES},
        {"depth 120.4 m", D_DEPTH, 120.4, FCID_SUDP, U_METRES, SMALL_TENTHS, "120", nullptr, U_METRES},
        {"depth in feet", D_DEPTH, 3.048, FCID_SUDP, U_FEET, SMALL_TENTHS, "10.0", nullptr, U_FEET},
        {"temperature 99.95 drops tenths", D_TEMPERATURE, 99.96, FCID_SUTE, U_CELSIUS, SMALL_TENTHS, "100", nullptr,
         U_CELSIUS},
        {"temperature below zero keeps tenths", D_TEMPERATURE, -120.04, FCID_SUTE, U_CELSIUS, SMALL_TENTHS,
         "-120.0", nullptr, U_CELSIUS},
        {"59 s", D_TIME, 59, 0, 0, SMALL_TENTHS, "0:59", "", U_NONE},
        {"3599 s", D_TIME, 3599, 0, 0, SMALL_TENTHS, "59:59", "", U_NONE},
        {"3600 s", D_TIME, 3600, 0, 0, SMALL_TENTHS, "1:00", "", U_NONE},
        {"-1 s", D_TIME, -1, 0, 0, SMALL_TENTHS, "---", "", U_NONE},
        {"long time", D_LONG_TIME, 359940, 0, 0, SMALL_TENTHS, "99:59:00", "", U_NONE},
        {"long time negative", D_LONG_TIME, -5, 0, 0, SMALL_TENTHS, "---", "", U_NONE},
        {"voltage 12.46", D_VOLTAGE, 12.46, 0, 0, SMALL_TENTHS, "12.5", "V", U_NONE},
        {"voltage no tenths", D_VOLTAGE, 12.46, 0, 0, NO_TENTHS, "12", "V", U_NONE},
        // Values from a feed that are no number, or far too large for a box.
        {"speed not a number", D_SPEED, NAN, FCID_SUSP, U_KNOTS, SMALL_TENTHS, "---", nullptr, U_KNOTS},
        {"speed infinite", D_SPEED, INFINITY, FCID_SUSP, U_KNOTS, SMALL_TENTHS, "---", nullptr, U_KNOTS},
        {"speed 1e30", D_SPEED, 1e30, FCID_SUSP, U_KNOTS, SMALL_TENTHS, "---", nullptr, U_KNOTS},
        {"distance 1e30", D_DISTANCE, 1e30, FCID_SUDS, U_NAUT_MILES_FT, SMALL_TENTHS, "---", nullptr,
         U_NAUT_MILES_FT},
        {"heading not a number", D_HEADING, NAN, FCID_SUHD, U_DEG_TRUE, SMALL_TENTHS, "---", nullptr, U_DEG_TRUE},
        {"voltage -inf", D_VOLTAGE, -INFINITY, 0, 0, SMALL_TENTHS, "---", "V", U_NONE},
        {"float 1e38", D_FLOAT, 1e38, 0, 0, SMALL_TENTHS, "---", "", U_NONE},
    };
    // The cases all share the one item FCID_ISOG, so each one replaces the stored value and type.
    for (const Case& c : cases) {
        if (c.unitSetting != 0)
            Setting(c.unitSetting, c.unit);
        // Removing the variation entry each time is what makes the "magnetic without variation"
        // case show "---" with empty units.
        H_DATABASE_vDeleteEntry(FCID_IMGV);
        // Time kinds are stored as whole S32 seconds and everything else as float. The float 1e38
        // is still finite, so that case checks a huge number rather than an infinity.
        if (c.type == D_TIME || c.type == D_LONG_TIME)
            H_DATABASE_bUpdateEverythingS32(FCID_ISOG, (S32)c.value, P_NORMAL, c.type, nullptr, DB_NEVER_EXPIRES);
        else
            H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, (float)c.value, P_NORMAL, c.type, nullptr,
                                              DB_NEVER_EXPIRES);
        // Every case, dashes included, must come out valid and with a positive width.
        const Result r = Format(FCID_ISOG, c.format);
        EXPECT_EQ(r.value, c.text) << c.what;
        EXPECT_EQ(r.units, c.units != nullptr ? std::string(c.units) : Units(c.shownUnit)) << c.what;
        EXPECT_TRUE(r.valid) << c.what;
        EXPECT_GT(r.width, 0) << c.what;
    }
}

// With a variation of 10, a heading of 5 becomes 5 - 10 = -5, which wraps to 355 and carries the
// magnetic unit.
TEST_F(InfoFormat, MagneticHeadingSubtractsTheVariation)
{
    Setting(FCID_SUHD, U_DEG_MAGNETIC);
    H_DATABASE_bUpdateEverythingFloat(FCID_IMGV, 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, 5.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    const Result r = Format(FCID_ISOG);
    EXPECT_EQ(r.value, "355");
    EXPECT_EQ(r.units, Units(U_DEG_MAGNETIC));
}

// When the item is absent, T_INFO_nInfoStrings returns 0 and leaves all three outputs exactly as
// they were.
TEST_F(InfoFormat, MissingItemLeavesOutputsAndGetDataReportsTwoBlanks)
{
    char value[40] = "keep";
    const char* units = "keep";
    BOOLEAN valid = TRUE;
    EXPECT_EQ(T_INFO_nInfoStrings(value, &units, &valid, 150, FCID_ISOG, myriad_pro_bold_size62_font_def_ptr,
                                  myriad_pro_bold_size21_font_def_ptr, myriad_pro_bold_size62_font_def_ptr,
                                  SMALL_TENTHS, 0, 12, nullptr, nullptr),
              0);
    EXPECT_STREQ(value, "keep");
    EXPECT_STREQ(units, "keep");
    EXPECT_TRUE(valid);
    // T_INFO_vGetData writes two spaces as the unit for an absent item. Once a voltage is stored,
    // the same call gives "12.5" and "V".
    char unit[20] = "x";
    T_INFO_vGetData(FCID_ISOG, &valid, value, unit, myriad_pro_bold_size21_font_def_ptr,
                    myriad_pro_bold_size14_font_def_ptr, 0);
    EXPECT_STREQ(unit, "  ");

    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, 12.46f, P_NORMAL, D_VOLTAGE, nullptr, DB_NEVER_EXPIRES);
    T_INFO_vGetData(FCID_ISOG, &valid, value, unit, myriad_pro_bold_size21_font_def_ptr,
                    myriad_pro_bold_size14_font_def_ptr, 0);
    EXPECT_STREQ(value, "12.5");
    EXPECT_STREQ(unit, "V");
}

// The last argument of 1, instead of DB_NEVER_EXPIRES, lets the entry lapse after the clock
// advances by 2000.
TEST_F(InfoFormat, InvalidCompassHeadingShowsDashesWithItsUnit)
{
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDC, 123.0f, P_NORMAL, D_HEADING, nullptr, 1);
    EXPECT_EQ(Format(FCID_IHDC).value, "123");
    L_CLOCK_Advance(2000);
    H_DATABASE_vSendAllInvalidData();
    // Once invalid, the compass heading alone is shown as "---" but still keeps its unit text.
    const Result r = Format(FCID_IHDC);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.value, "---");
    EXPECT_EQ(r.units, Units(U_DEG_TRUE));
    // Any other item keeps its text when invalid: the box decides.
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 123.0f, P_NORMAL, D_HEADING, nullptr, 1);
    L_CLOCK_Advance(2000);
    H_DATABASE_vSendAllInvalidData();
    EXPECT_EQ(Format(FCID_IHDG).value, "123");
}

// A waypoint index from a card or a peer may lie outside the store.
TEST_F(InfoFormat, WaypointOutsideTheStoreOrWithoutBudgetHasNoName)
{
    // Both indices are far beyond the store, and each must give empty text rather than a name.
    for (U32 index : {0xFFFFFFFFu, 0x10000u}) {
        H_DATABASE_bUpdateEverythingU32(FCID_ISOG, index, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
        EXPECT_EQ(Format(FCID_ISOG).value, "") << index;
    }
    H_DATABASE_bUpdateEverythingU32(FCID_ISOG, 0, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
    char value[40] = "x";
    const char* units = nullptr;
    BOOLEAN valid = FALSE;
    // Here -1 goes where Format passes 150; with it, even index 0 gives empty text.
    T_INFO_nInfoStrings(value, &units, &valid, -1, FCID_ISOG, myriad_pro_bold_size62_font_def_ptr,
                        myriad_pro_bold_size21_font_def_ptr, myriad_pro_bold_size62_font_def_ptr, SMALL_TENTHS, 0, 12,
                        nullptr, nullptr);
    EXPECT_STREQ(value, "");
}

// The width counts the whole part in the value font, a "4" in the tenths font for the tenths part,
// and a gap of 8. The units are measured apart, and the return value is the sum of both.
TEST_F(InfoFormat, SmallTenthsWidthMeasuresTheWholePartAFourAndAGap)
{
    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, 12.3f, P_NORMAL, D_VOLTAGE, nullptr, DB_NEVER_EXPIRES);
    const FONT_DEF* big = myriad_pro_bold_size62_font_def_ptr;
    const FONT_DEF* small = myriad_pro_bold_size32_font_def_ptr;
    const FONT_DEF* units = myriad_pro_bold_size21_font_def_ptr;
    auto width = [](const FONT_DEF* f, const char* s) {
        return (S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(s));
    };
    char value[40];
    const char* u = nullptr;
    BOOLEAN valid = FALSE;
    S32 vw = -1, uw = -1;
    S32 total = T_INFO_nInfoStrings(value, &u, &valid, 150, FCID_ISOG, big, units, small, SMALL_TENTHS, 0, 12, &vw,
                                    &uw);
    // For 12.3 the whole part is "12". The tenths are measured as a single "4", not as ".3".
    EXPECT_EQ(vw, width(big, "12") + width(small, "4") + 8);
    EXPECT_EQ(uw, width(units, "V"));
    EXPECT_EQ(total, vw + uw);
    // Large tenths, or one font for both: the whole text in the value font.
    T_INFO_nInfoStrings(value, &u, &valid, 150, FCID_ISOG, big, units, small, LARGE_TENTHS, 0, 12, &vw, nullptr);
    EXPECT_EQ(vw, width(big, "12.3"));
    T_INFO_nInfoStrings(value, &u, &valid, 150, FCID_ISOG, big, units, big, SMALL_TENTHS, 0, 12, &vw, nullptr);
    EXPECT_EQ(vw, width(big, "12.3"));
}

// In wide text each character is a zero byte followed by the character byte. 12.46 still rounds to
// "12.5", and two zero bytes end the text.
TEST_F(InfoFormat, WideLanguageGivesBigEndianSixteenBitText)
{
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, 12.46f, P_NORMAL, D_VOLTAGE, nullptr, DB_NEVER_EXPIRES);
    char value[40];
    const char* u = nullptr;
    BOOLEAN valid = FALSE;
    T_INFO_nInfoStrings(value, &u, &valid, 150, FCID_ISOG, arialuni_size62_font_def_ptr,
                        arialuni_size21_font_def_ptr, arialuni_size32_font_def_ptr, SMALL_TENTHS, 22, 12, nullptr,
                        nullptr);
    const char wide[] = {0, '1', 0, '2', 0, '.', 0, '5', 0, 0};
    EXPECT_EQ(memcmp(value, wide, sizeof wide), 0);
}

// keep TRUE leaves the point on the whole part as well. On a split, tenths points into the source
// at the point. Without a point, it returns FALSE, the whole part gets the full text and tenths is
// nullptr.
TEST_F(InfoFormat, SplitTenthsCutsAtThePoint)
{
    struct Case {
        const char* source;
        BOOLEAN keep;
        BOOLEAN split;
        const char* whole;
        const char* tenths;
    };
    const Case cases[] = {
        {"12.3", FALSE, TRUE, "12", ".3"},
        {"12.3", TRUE, TRUE, "12.", ".3"},
        {"120", FALSE, FALSE, "120", nullptr},
        {".5", FALSE, TRUE, "", ".5"},
    };
    for (const Case& c : cases) {
        char whole[40] = "x";
        const char* tenths = "x";
        EXPECT_EQ(T_INFO_pSplitTenths(c.source, whole, &tenths, c.keep), c.split) << c.source;
        EXPECT_STREQ(whole, c.whole) << c.source;
        if (c.tenths == nullptr)
            EXPECT_EQ(tenths, nullptr) << c.source;
        else
            EXPECT_STREQ(tenths, c.tenths) << c.source;
    }
    char whole[40];
    // Without a whole buffer or a tenths pointer, the split returns FALSE.
    EXPECT_FALSE(T_INFO_pSplitTenths("1.5", nullptr, nullptr, FALSE));
    EXPECT_FALSE(T_INFO_pSplitTenths("1.5", whole, nullptr, FALSE));

    // Wide text is cut a whole 16-bit character at a time.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // The split is found at the 16-bit '.', two bytes in. The whole part is the 16-bit '9'
    // followed by a 16-bit terminator.
    const char wide[] = {0, '9', 0, '.', 0, '5', 0, 0};
    const char* tenths = nullptr;
    memset(whole, 'x', sizeof whole);
    EXPECT_TRUE(T_INFO_pSplitTenths(wide, whole, &tenths, FALSE));
    EXPECT_EQ(tenths, wide + 2);
    const char cut[] = {0, '9', 0, 0};
    EXPECT_EQ(memcmp(whole, cut, sizeof cut), 0);
}

// Unlike the data box path, this formatter keeps a minus sign. For example, 1.8288 m is exactly
// one fathom and shows as "1.0", and 99.94 m without tenths becomes "100".
TEST_F(InfoFormat, DepthFormatterKeepsTheSignAndDropsTenthsOnRequest)
{
    struct Case {
        double metres;
        UNIT_TYPE unit;
        BOOLEAN noTenths;
        const char* text;
    };
    const Case cases[] = {
        {99.94, U_METRES, FALSE, "99.9"}, {120.4, U_METRES, FALSE, "120"}, {99.94, U_METRES, TRUE, "100"},
        {-2.5, U_METRES, FALSE, "-2.5"},  {1.8288, U_FATHOMS, FALSE, "1.0"}, {NAN, U_METRES, FALSE, "---"},
    };
    for (const Case& c : cases) {
        char text[40];
        T_INFO_vFormatDepth(c.metres, c.unit, text, c.noTenths);
        EXPECT_STREQ(text, c.text) << c.metres;
    }
}

// 2021-03-04 00:05:00 UTC and 12:30:00 the same day.
constexpr time_t kMidnightFive = 1614816300;
// The two instants are 44700 s apart, which is 12 h 25 min.
constexpr time_t kHalfPastNoon = 1614861000;

// Time format 3 is 12-hour and 4 is 24-hour. Date formats 0, 1 and 2 give month/day/year,
// day.month.year and year.month.day, as the expected strings show. A zone of 60 plus summer time 1
// gives 00:05 + 120 min = 02:05.
TEST_F(InfoFormat, TimeAndDateInTheUsersZoneAndFormats)
{
    struct Case {
        const char* what;
        time_t t;
        S32 zone; // INT32_MIN: missing
        S32 dst;  // INT32_MIN: missing
        S32 timeFormat;
        S32 dateFormat;
        BOOLEAN seconds;
        const char* time;
        const char* date;
    };
    // INT32_MIN marks a setting that must be absent from the database.
    constexpr S32 kMissing = INT32_MIN;
    const Case cases[] = {
        {"00:05 in 12-hour form", kMidnightFive, 0, 0, 3, 0, FALSE, "12:05 AM", "03/04/21"},
        {"12:30 in 12-hour form", kHalfPastNoon, 0, 0, 3, 1, TRUE, "12:30:00 PM", "04.03.21"},
        {"24-hour form", kHalfPastNoon, 0, 0, 4, 2, FALSE, "12:30", "21.03.04"},
        {"zone 60 and summer time add two hours", kMidnightFive, 60, 1, 4, 0, FALSE, "02:05", "03/04/21"},
        {"no summer-time setting: no offset at all", kMidnightFive, 60, kMissing, 4, 0, FALSE, "00:05", "03/04/21"},
        {"no zone setting: no offset at all", kMidnightFive, kMissing, 1, 4, 0, FALSE, "00:05", "03/04/21"},
        {"negative zone crosses midnight", kMidnightFive, -60, 0, 4, 0, FALSE, "23:05", "03/03/21"},
        {"no time format", kMidnightFive, 0, 0, kMissing, 0, FALSE, "---", "03/04/21"},
        {"no date format", kMidnightFive, 0, 0, 4, kMissing, FALSE, "00:05", "---"},
        {"time 0", 0, 0, 0, 4, 0, TRUE, "", ""},
    };
    // For a missing setting, put deletes the entry, so "missing" means absent rather than zero.
    // That absence is what turns the zone shift off, or the text into "---".
    auto put = [](FOURCHARID id, S32 v) {
        if (v == kMissing)
            H_DATABASE_vDeleteEntry(id);
        else
            SetS32(id, v);
    };
    // The host's own zone must not shift the user's local time.
    const char* oldTz = getenv("TZ");
    const std::string saved = oldTz != nullptr ? oldTz : "";
    // EST5EDT is set as the host zone. If the function used the host zone, the zero-offset cases
    // would read other than 00:05.
    setenv("TZ", "EST5EDT", 1);
    tzset();
    for (const Case& c : cases) {
        put(FCID_SLTZ, c.zone);
        put(FCID_SDST, c.dst);
        put(FCID_SITF, c.timeFormat);
        put(FCID_SIDF, c.dateFormat);
        // The buffers start as "x", so the empty strings for time 0 prove that the call wrote
        // them.
        char time[32] = "x", date[32] = "x";
        // blink starts TRUE and must end up equal to T_INFO_bBlinkState, whatever that state is.
        BOOLEAN blink = TRUE;
        T_INFO_vFormatTimeAscii(c.t, c.seconds, TRUE, time, date, &blink, FALSE);
        EXPECT_STREQ(time, c.time) << c.what;
        EXPECT_STREQ(date, c.date) << c.what;
        EXPECT_EQ(blink, T_INFO_bBlinkState()) << c.what;
    }
    // This puts back the caller's TZ, or removes it if there was none, so later tests see the host
    // zone unchanged.
    if (oldTz != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // Either buffer may be left out.
    T_INFO_vFormatTimeAscii(kMidnightFive, FALSE, FALSE, nullptr, nullptr, nullptr, FALSE);
}

// T_INFO_vFormatTime writes 16-bit text with the language's lowercase "pm".
// T_INFO_vFormatTimeAscii with FALSE as its last argument still writes 8-bit " PM", even with wide
// text on.
TEST_F(InfoFormat, ForcedWideTwelveHourTakesTheLanguagesAmPm)
{
    SetS32(FCID_SLTZ, 0);
    SetS32(FCID_SDST, 0);
    SetS32(FCID_SITF, 3);
    SetS32(FCID_SIDF, 0);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    char time[32];
    T_INFO_vFormatTime(kHalfPastNoon, TRUE, TRUE, time, nullptr, nullptr);
    // "12:30:00 " then the language's "pm", all 16-bit.
    const char expect[] = {0, '1', 0, '2', 0, ':', 0, '3', 0, '0', 0, ':', 0, '0', 0, '0', 0, ' ', 0, 'p', 0, 'm', 0, 0};
    EXPECT_EQ(memcmp(time, expect, sizeof expect), 0);
    // Not forced: plain 8-bit text with " PM".
    T_INFO_vFormatTimeAscii(kHalfPastNoon, FALSE, TRUE, time, nullptr, nullptr, FALSE);
    EXPECT_STREQ(time, "12:30 PM");
}

} // namespace
