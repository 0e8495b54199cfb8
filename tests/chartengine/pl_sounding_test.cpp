// Spot soundings, the track-and-route rule and the depth-value conversion.
#include "chartengine/pl_sounding.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(DepthValue, ConvertsDisplayUnitToCardUnitTruncatingTowardZero)
{
    struct Case {
        SLONG in;
        UCHAR card;
        PL_DEPTHUNIT from;
        SLONG out;
    } cases[] = {
        {10, 3, PL_METERS, 32},    {-10, 3, PL_METERS, -32}, {10, 2, PL_METERS, 10},  {10, 4, PL_METERS, 5},
        {100, 2, PL_FEET, 30},     {100, 4, PL_FEET, 16},    {7, 3, PL_FEET, 7},      {10, 2, PL_FATHOMS, 18},
        {10, 3, PL_FATHOMS, 59},   {-10, 2, PL_FATHOMS, -18}, {10, 4, PL_FATHOMS, 10},
        {INT32_MAX, 3, PL_FATHOMS, INT32_MAX}, {INT32_MIN, 3, PL_METERS, INT32_MIN},
    };
    for (const Case& c : cases) {
        SLONG v = c.in;
        EXPECT_EQ(pl_ConvertDepthValue(&v, c.card, c.from), CH2_STATUS_SUCCESS);
        EXPECT_EQ(v, c.out) << c.in << " unit " << int(c.card) << " from " << c.from;
    }
}

TEST(DepthValue, UnknownUnitLeavesTheValue)
{
    for (UCHAR card : {0, 1, 5, 255}) {
        SLONG v = 10;
        EXPECT_EQ(pl_ConvertDepthValue(&v, card, PL_METERS), PL_STATUS_BAD_UNIT);
        EXPECT_EQ(v, 10);
    }
    SLONG v = 10;
    EXPECT_EQ(pl_ConvertDepthValue(&v, 2, static_cast<PL_DEPTHUNIT>(0)), PL_STATUS_BAD_UNIT);
    EXPECT_EQ(pl_ConvertDepthValue(&v, 2, static_cast<PL_DEPTHUNIT>(4)), PL_STATUS_BAD_UNIT);
    EXPECT_EQ(v, 10);
}

} // namespace
