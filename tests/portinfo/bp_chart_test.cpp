/*
 * Checks the two service tables that BP_CHART fills, over a small written section opened as a card
 * file. The port services set up a table in memory the caller owns and sized by pfnTableBytes; the
 * table is reset, given a status, then read from the card, and only after that are sites walked by
 * index. The info services then filter by kind and return the closest site codes and a site's
 * position. Pulling the card afterwards makes the same index lookups report no qualifier and no
 * coordinate.
 */
#include <gtest/gtest.h>

#include "portinfo/bp_chart.h"
#include "portinfo/bp_sample.h"

using namespace bp_test;

namespace {

TEST(ChartSeams, SetUpAndSymbolWalkThroughTheTables)
{
    CardFile card;
    const SINT id = card.Open(ChartFile(SmallSection().Build(), 0x400), "C.NV2");
    T_CHART_PORT_SERVICES port = {};
    BP_CHART_vFillPortServices(&port);
    T_CHART_INFO_TASK_SERVICES info = {};
    BP_CHART_vFillInfoServices(&info);
    // Every pointer must be filled in; a null one would crash the later calls through it.
    ASSERT_TRUE(port.pfnTableBytes && port.pfnResetTable && port.pfnSetStatus && port.pfnReadTableAddr &&
                port.pfnSetLanguage && port.pfnSetSiteFilters && port.pfnSiteCount && port.pfnGetSiteQualifier &&
                port.pfnGetPortCoord && port.pfnXpInit);
    ASSERT_TRUE(info.pfnSetSiteFilters && info.pfnGetClosestPortCodes && info.pfnGetPortCoord);

    std::vector<uint8_t> mem(port.pfnTableBytes());
    BPTABLE* t = reinterpret_cast<BPTABLE*>(mem.data());
    port.pfnResetTable(t);
    EXPECT_TRUE(port.pfnSetStatus(t, 2, 0x400));
    EXPECT_TRUE(port.pfnReadTableAddr(t, id));
    // The section takes language 1 but refuses 3.
    EXPECT_FALSE(port.pfnSetLanguage(t, 3));
    EXPECT_TRUE(port.pfnSetLanguage(t, 1));

    // The walk: every kind, sites by index from 0.
    ASSERT_TRUE(port.pfnSetSiteFilters(t));
    ASSERT_EQ(port.pfnSiteCount(t), 5u);
    const S32 kinds[] = {PORT, TIDE_STATION, CURRENT_STATION, PORT, LAKE_POND};
    for (U32 j = 0; j < 5; j++)
        EXPECT_EQ(port.pfnGetSiteQualifier(t, j), kinds[j]) << j;
    POINT pt;
    ASSERT_TRUE(port.pfnGetPortCoord(t, 2, &pt));
    EXPECT_EQ(pt.x, 990000);
    EXPECT_EQ(pt.y, 5005000);
    // Index 5 is one past the last of the five sites.
    EXPECT_FALSE(port.pfnGetPortCoord(t, 5, &pt));

    // Nearest tide station for the information task, then its position.
    EXPECT_EQ(info.pfnSetSiteFilters(t, TIDE_STATION, ALL_SITES), BP_STATUS_OK);
    BP_CODE_LIST codes = {};
    // Asks for at most one code near position 0,0; code 2 is the tide station whose longitude is
    // read below.
    EXPECT_EQ(info.pfnGetClosestPortCodes(t, 0, 0, &codes, 1), BP_STATUS_OK);
    ASSERT_EQ(codes.u32Count, 1u);
    EXPECT_EQ(codes.as32Codes[0], 2);
    EXPECT_EQ(info.pfnGetClosestPortCodes(t, 0, 0, &codes, 9), BP_STATUS_OK); // no more than the list holds
    S32 c[2];
    EXPECT_EQ(info.pfnGetPortCoord(t, 2, c), BP_STATUS_OK);
    EXPECT_EQ(c[0], 1010000);
    EXPECT_EQ(info.pfnSetSiteFilters(t, PARK, ALL_SITES), BP_STATUS_OK);
    // The section has no park, so the search fails and leaves the list empty.
    EXPECT_NE(info.pfnGetClosestPortCodes(t, 0, 0, &codes, 1), BP_STATUS_OK);
    EXPECT_EQ(codes.u32Count, 0u);

    card.Pull();
    EXPECT_EQ(port.pfnGetSiteQualifier(t, 0), VOID_QUALIFIER);
    EXPECT_FALSE(port.pfnGetPortCoord(t, 0, &pt));
}

} // namespace
