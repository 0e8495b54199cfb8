// The information screen until its drawing exists: what it was asked to show,
// and "none" to every port-services question.
#include <gtest/gtest.h>

#include "navscreens/t_nav_info.h"

namespace {

TEST(NavInfoScreen, OpenFillAndClose)
{
    const POINT pt = {100, 200};
    const POSITION pos = {45.0, 10.0};
    T_NAV_INFO_vReset(15);
    T_NAV_INFO_vFill(&pt, &pos); // nothing open: nothing to fill
    EXPECT_FALSE(T_NAV_INFO_GetScreen().bFilled);
    T_NAV_INFO_vSetup(TRUE, TRUE);
    T_NAV_INFO_SCREEN s = T_NAV_INFO_GetScreen();
    EXPECT_TRUE(s.bOpen);
    EXPECT_TRUE(s.bIsPhoto);
    EXPECT_FALSE(s.bFilled);
    T_NAV_INFO_vOpenPanoramicPhoto(&pt, &pos, FALSE);
    s = T_NAV_INFO_GetScreen();
    EXPECT_TRUE(s.bFilled);
    EXPECT_EQ(200, s.ptMM.y);
    EXPECT_DOUBLE_EQ(10.0, s.pos.lon);
    T_NAV_INFO_vReset(15);
    EXPECT_FALSE(T_NAV_INFO_GetScreen().bOpen);
}

TEST(NavInfoScreen, NoPortServicesNoPortPilotBookOrPhoto)
{
    POINT pt = {100, 200}, port = {0, 0};
    int code = -1;
    EXPECT_FALSE(T_NAV_INFO_bGetPortAtCursor(&pt, &port, &code));
    EXPECT_FALSE(T_NAV_INFO_bPortHasPilotBookEntry(&pt, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(T_NAV_INFO_bSearchForPhoto(&pt, nullptr, nullptr, nullptr, TRUE));
}

} // namespace
