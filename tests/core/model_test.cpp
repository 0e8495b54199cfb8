/*
 * Checks the model-capability queries against values in the settings dictionary. Each case clears
 * the dictionary, stores an "SMDL" model number and, when given, an "SIMT" type, then reads all
 * thirteen capability answers as one string of digits. Other tests walk the model catalogue by
 * number, check name lookups and registration, and read the version record and the version-change
 * and grouped-waypoint upgrade checks built on the stored "SFVR", "SAGS" and "SAGE" values. The
 * fixture reinitialises the dictionary before and after every test, so no stored key carries over
 * from one test to the next.
 */
#include "core/u_model.h"

#include <gtest/gtest.h>

#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_version.h"

namespace {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { H_DATABASE_vInit(); }
    // Clearing again on teardown keeps keys written here, such as an "SFVR" stored by a version
    // check, out of later tests.
    void TearDown() override { H_DATABASE_vInit(); }
};

// These names follow the order of the functions in Answers and of the digits in every expected
// string; N sizes that table.
enum Test { DOM, INT1, INT2, INT3, INT4, ICE, FISH, D160, D240, D320, IMG, COLOR, CARTO, N };

std::string Answers()
{
    // A fixed table of N pointers: a query added here needs a name in Test and a digit in every
    // expected string, or the strings stop lining up.
    BOOLEAN (*const tests[N])(void) = {
        MODEL_bDomesticModel, MODEL_bInternationalModel1, MODEL_bInternationalModel2, MODEL_bInternationalModel3,
        MODEL_bInternationalModel4, MODEL_bIceModel, MODEL_bFishFinderSeries, MODEL_bDisplay160x240,
        MODEL_bDisplay240x240, MODEL_bDisplay240x320, MODEL_bIsImagingSonar, MODEL_bIsColor,
        MODEL_bSupportsCartography,
    };
    std::string s;
    // Digit i is '1' when the i-th query returns nonzero, so "0100000000010" means only INT1 and
    // COLOR hold.
    for (auto t : tests)
        s += t() ? '1' : '0';
    return s;
}

TEST_F(ModelTest, CapabilityTests)
{
    struct Case {
        const char* what;
        S64 model; // -1: "SMDL" missing
        S64 simt;  // -1: "SIMT" missing
        const char* answers; // DOM INT1 INT2 INT3 INT4 ICE FISH D160 D240 D320 IMG COLOR CARTO
    } cases[] = {
        {"no model stored", -1, -1, "0100000000010"},
        {"599, type 1", 599, 1, "0100000000010"},
        {"599, type 2", 599, 2, "0010000000010"},
        {"599, other type", 599, 7, "0000000000010"},
        {"legacy 471", 471, 2, "1000000000000"},
        {"not in catalogue", 777, 1, "1000000000000"},
        {"ice model", 610, -1, "1000010010100"},
        {"international 3 and 4", 643, -1, "0001100000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty dictionary, so a key written by an earlier case cannot
        // leak into a case that leaves it missing.
        H_DATABASE_vInit();
        // A negative number leaves the key unwritten; this is how the rows with a missing key are
        // built.
        if (c.model >= 0)
            H_DATABASE_bUpdateValueU32(FCID_SMDL, (U32)c.model, P_NORMAL);
        if (c.simt >= 0)
            H_DATABASE_bUpdateValueU32(FCID_SIMT, (U32)c.simt, P_NORMAL);
        EXPECT_EQ(Answers(), c.answers);
    }
}

// The catalogue holds the maker's whole line: 126 models between 471 and
// 643, each found again by its own name; a few rows read through the tests.
TEST_F(ModelTest, WholeLine)
{
    int models = 0;
    // Every number from 1 to 1999 is tried. A number without a catalogue row gives five blanks and
    // is skipped, so only real rows are counted and range-checked.
    for (MODEL_TYPE m = 1; m < 2000; ++m) {
        const std::string text = MODEL_pcFetchModelText(m);
        if (text == "     ")
            continue;
        ++models;
        EXPECT_GE(m, 471u);
        EXPECT_LE(m, 643u);
        // The name lookup must return the same number, so two rows sharing one name would fail
        // here.
        EXPECT_EQ(MODEL_s32FindModel(text.c_str()), (S32)m) << text;
    }
    EXPECT_EQ(models, 126);

    struct Case {
        MODEL_TYPE model;
        const char* answers; // DOM INT1 INT2 INT3 INT4 ICE FISH D160 D240 D320 IMG COLOR CARTO
    } cases[] = {
        {472, "1000001100000"}, {475, "0100001100000"}, {495, "0010001010110"},
        {527, "0001001001111"}, {608, "1000011000111"}, {642, "0000101000111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Only "SMDL" is written, so "SIMT" stays missing for these rows.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_SMDL, c.model, P_NORMAL);
        EXPECT_EQ(Answers(), c.answers);
    }
}

TEST_F(ModelTest, NamesAndRegistration)
{
    // 599 can be registered and 471 cannot, in line with the case table treating 471 as a legacy
    // model.
    EXPECT_TRUE(MODEL_bRegisterModel(599));
    EXPECT_FALSE(MODEL_bRegisterModel(471));
    // Number 0 and a number outside the catalogue both give the five-blank name.
    EXPECT_STREQ(MODEL_pcFetchModelText(0), "     ");
    EXPECT_STREQ(MODEL_pcFetchModelText(777), "     ");
    EXPECT_EQ(MODEL_s32FindModel(MODEL_pcFetchModelText(599)), 599);
    EXPECT_EQ(MODEL_s32FindModel(MODEL_pcFetchModelText(471)), 471);
    // Null and the blank name both give -1, so the blank text never matches a model.
    EXPECT_EQ(MODEL_s32FindModel(nullptr), -1);
    EXPECT_EQ(MODEL_s32FindModel("     "), -1);
}

// Reads a string of two-byte characters, high byte first, and keeps only each low byte. The loop
// stops at the first pair of zero bytes, so {0,'1',0,'.',0,0} gives "1.".
std::string Narrow(const BYTE* wide)
{
    std::string s;
    for (size_t i = 0; wide[i] || wide[i + 1]; i += 2)
        s += (char)wide[i + 1];
    return s;
}

TEST_F(ModelTest, VersionRecord)
{
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    EXPECT_EQ(Narrow(v->version), "1.900");
    EXPECT_EQ(Narrow(v->date), "Jan 21 2019");
    EXPECT_EQ(Narrow(v->speed), "800Mhz");
    EXPECT_EQ(Narrow(v->rev), "---");
    EXPECT_EQ(v->version[0], 0); // high byte first
    // The rev field follows the stored "CREV": after it is set to 12, fetching the record again
    // gives "12" in place of "---".
    H_DATABASE_bUpdateValueS32(FCID_CREV, 12, P_NORMAL);
    EXPECT_EQ(Narrow(VERSION_pversion_infoGetCurrentVersion()->rev), "12");
}

TEST_F(ModelTest, VersionChangeIsDetectedOnce)
{
    // A stored 1800 differs from the running version, so the first check reports a change and
    // stores 1900. The second check then finds equal values and reports none.
    H_DATABASE_bUpdateValueU32(FCID_SFVR, 1800, P_NORMAL);
    EXPECT_TRUE(VERSION_bDetectVersionChange());
    EXPECT_TRUE(VERSION_bIsVersionChanged());
    U32 stored = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_SFVR, &stored, nullptr, nullptr));
    EXPECT_EQ(stored, 1900u);
    EXPECT_FALSE(VERSION_bDetectVersionChange());
    EXPECT_FALSE(VERSION_bIsVersionChanged());
}

TEST_F(ModelTest, UpgradeToGroupedWaypoints)
{
    // No upgrade is reported only when "SAGS" and "SAGE" are both stored and equal and "SFVR" was
    // stored before the check. A missing "SAGE" or "SFVR", or a "SAGE" of 51 against 50, counts as
    // an upgrade.
    struct Case {
        const char* what;
        bool sfvr, sags, sage;
        U32 sageValue;
        BOOLEAN upgrading;
    } cases[] = {
        {"all there and equal", true, true, true, 50, FALSE},
        {"differ", true, true, true, 51, TRUE},
        {"no SAGE", true, true, false, 0, TRUE},
        {"no SFVR", false, true, true, 50, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_vInit();
        if (c.sfvr)
            H_DATABASE_bUpdateValueU32(FCID_SFVR, 1900, P_NORMAL);
        if (c.sags)
            H_DATABASE_bUpdateValueU32(FCID_SAGS, 50, P_NORMAL);
        if (c.sage)
            H_DATABASE_bUpdateValueU32(FCID_SAGE, c.sageValue, P_NORMAL);
        // The version check runs before every upgrade query so the query sees the state that check
        // leaves; its result is not looked at here.
        VERSION_bDetectVersionChange();
        EXPECT_EQ(VERSION_bIsUpgradingToGroupedWaypointManagement(), c.upgrading);
    }
}

} // namespace
