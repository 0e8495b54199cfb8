// The test parameter record: the current layout kept, the older two
// converted by their offsets.
#include "factory/u_inlinetest.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

void PutU32(SONAR_DATA_BLOCK& b, size_t at, U32 v)
{
    memcpy(reinterpret_cast<U8*>(&b) + at, &v, 4);
}

void PutFloat(SONAR_DATA_BLOCK& b, size_t at, float v)
{
    memcpy(reinterpret_cast<U8*>(&b) + at, &v, 4);
}

TEST(TestRecord, CurrentLayoutIsKept)
{
    SONAR_DATA_BLOCK b = {};
    V3_TEST_PARAMETERS in = {};
    in.u32Version_X10 = 30;
    in.s16MaxSpeed = 40;
    memcpy(&b, &in, sizeof in);
    V3_TEST_PARAMETERS out = {};
    EXPECT_FALSE(U_INLINETEST_bConvertBlock(&b, &out));
    EXPECT_EQ(out.u32Version_X10, 30u);
    EXPECT_EQ(out.s16MaxSpeed, 40);
    // An older record with beams counted also reads as current.
    SONAR_DATA_BLOCK old = {};
    PutU32(old, 0, 2);
    PutU32(old, 400, 0x41200000);
    EXPECT_FALSE(U_INLINETEST_bConvertBlock(&old, &out));
    EXPECT_EQ(out.u32Version_X10, 2u);
}

TEST(TestRecord, SecondLayoutIsConverted)
{
    SONAR_DATA_BLOCK b = {};
    PutU32(b, 4 + 8, 200);           // beam 0 frequency
    PutU32(b, 4 + 8 + 32 + 4, 3);    // beam 1 min depth
    PutU32(b, 4 + 8 + 5 * 32 + 28, 77); // beam 7 noise floor
    PutFloat(b, 396, 1.9f);
    PutFloat(b, 400, 30.7f);
    PutFloat(b, 404, -2.5f);
    PutFloat(b, 408, 40.0f);
    PutFloat(b, 420, 10.0f);
    PutFloat(b, 424, 16.9f);
    reinterpret_cast<U8*>(&b)[448] = 60;
    reinterpret_cast<U8*>(&b)[449] = 30;
    reinterpret_cast<U8*>(&b)[450] = 5;
    PutFloat(b, 464, 1.0f);
    PutFloat(b, 468, 35.0f);
    reinterpret_cast<U8*>(&b)[472] = 9; // last non-zero byte past 300: the second layout
    V3_TEST_PARAMETERS out = {};
    ASSERT_TRUE(U_INLINETEST_bConvertBlock(&b, &out));
    EXPECT_EQ(out.u32Version_X10, 30u);
    EXPECT_EQ(out.s16MinSpeed, 1);
    EXPECT_EQ(out.s16MaxSpeed, 30);
    EXPECT_EQ(out.s16MinTransducerTemp, -2);
    EXPECT_EQ(out.s16MaxTransducerTemp, 40);
    EXPECT_EQ(out.s16MinVoltage, 10);
    EXPECT_EQ(out.s16MaxVoltage, 16);
    EXPECT_EQ(out.s16MinPaddleWheelTemp, 1);
    EXPECT_EQ(out.s16MaxPaddleWheelTemp, 35);
    EXPECT_EQ(out.s16MaxCNOvalue, 60);
    EXPECT_EQ(out.s16MinCNOvalue, 30);
    EXPECT_EQ(out.s16SatelliteNo, 5);
    EXPECT_EQ(out.u8NumberMMC_Slots, 1);
    EXPECT_EQ(out.aBeamData[0].s16TransmitFrequency, 200);
    EXPECT_EQ(out.aBeamData[1].s16MinDepth, 3);
    EXPECT_EQ(out.aBeamData[7].s16NoiseFloor, 77);
    EXPECT_EQ(out.aBeamData[7].s16Bandwidth, 9);
    // Stored back at the block's start.
    V3_TEST_PARAMETERS again = {};
    EXPECT_FALSE(U_INLINETEST_bConvertBlock(&b, &again));
    EXPECT_EQ(memcmp(&again, &out, sizeof out), 0);
}

TEST(TestRecord, FirstLayoutIsWidenedFirst)
{
    SONAR_DATA_BLOCK b = {};
    PutU32(b, 4 + 8, 83);             // beam 0 frequency
    PutU32(b, 4 + 8 + 20 + 16, 50);   // beam 4 min depth
    PutFloat(b, 252, 2.0f);           // speed min
    PutFloat(b, 256, 20.0f);          // speed max
    PutFloat(b, 280, 15.0f);          // battery max
    PutU32(b, 296, 599);
    V3_TEST_PARAMETERS out = {};
    ASSERT_TRUE(U_INLINETEST_bConvertBlock(&b, &out));
    EXPECT_EQ(out.s16MinSpeed, 2);
    EXPECT_EQ(out.s16MaxSpeed, 20);
    EXPECT_EQ(out.s16MaxVoltage, 15);
    EXPECT_EQ(out.aBeamData[0].s16TransmitFrequency, 83);
    EXPECT_EQ(out.aBeamData[4].s16MinDepth, 50);
    EXPECT_EQ(out.aBeamData[5].s16MinDepth, 0); // no source past five beams
    EXPECT_EQ(out.s16SatelliteNo, 0);
    // An empty block is the first layout too.
    SONAR_DATA_BLOCK empty = {};
    EXPECT_TRUE(U_INLINETEST_bConvertBlock(&empty, &out));
    EXPECT_EQ(out.u32Version_X10, 30u);
}

} // namespace

#include <fstream>

#include "core/h_database.h"
#include "core/h_items.h"
#include "factory/h_inlinetest.h"
#include "support/t_support.h"

namespace {

// The built-in chart checksums, checked in the program: a list in md5sum's
// form, names beside the list.
TEST(MapChecksums, ListCheckedWithoutAShell)
{
    H_DATABASE_vInit();
    const std::string dir = tsupport::MakeTempDir("md5list");
    std::ofstream(dir + "/a.bin") << "abc";
    std::ofstream(dir + "/bad.md5") << "900150983cd24fb0d6963f7d28e17f73  a.bin\n";
    std::ofstream(dir + "/good.md5") << "900150983CD24FB0D6963F7D28E17F72  a.bin\r\n";
    std::ofstream(dir + "/missing.md5") << "900150983cd24fb0d6963f7d28e17f72  nothere.bin\n";
    std::ofstream(dir + "/empty.md5") << "";
    for (const char* bad : {"bad.md5", "missing.md5", "empty.md5", "none.md5"})
        EXPECT_FALSE(H_INLINETEST_bVerifyMapChecksums((dir + "/" + bad).c_str())) << bad;
    BOOLEAN done = FALSE;
    EXPECT_FALSE(H_DATABASE_bFetchBoolean(FCID_SNMV, &done, nullptr, nullptr) && done);
    EXPECT_TRUE(H_INLINETEST_bVerifyMapChecksums((dir + "/good.md5").c_str()));
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID_SNMV, &done, nullptr, nullptr) && done);
    // Once verified, not checked again.
    EXPECT_TRUE(H_INLINETEST_bVerifyMapChecksums((dir + "/bad.md5").c_str()));
    tsupport::RemoveTree(dir);
}

} // namespace
