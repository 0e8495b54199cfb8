// The names the menus show for go-to items and the travelled route.
#include "reg_fixture.h"

#include <string.h>

#include "navigation/t_nav_menu_link.h"

namespace {

class MenuLink : public NavEngineTest {
protected:
    // Copies the name without its terminator into the zero-filled record, so a name as long as the
    // name field is left with no end byte; the tests treat NAV_ID_NONE from the add as failure.
    U16 AddWaypoint(const char* name)
    {
        WAYPOINT w{};
        w.u8Status = WPT_STATUS_STORED;
        memcpy(w.sName, name, strlen(name));
        return T_NAV_u16WaypointAdd(&w, FALSE, FALSE);
    }
    std::string Name(FOURCHARID key)
    {
        // The buffer starts non-empty, so a call that reports success without writing a name shows
        // up as "unchanged"; a false result always yields the empty string.
        char buf[32] = "unchanged";
        return T_NAV_bGoToRecordName(key, buf, sizeof buf) ? buf : "";
    }
};

TEST_F(MenuLink, GoToKeysNameTheirRecords)
{
    const U16 a = AddWaypoint("ANCHORAGE");
    const U16 b = AddWaypoint("BAY");
    ASSERT_NE(a, NAV_ID_NONE);
    ASSERT_NE(b, NAV_ID_NONE);
    ROUTE r{};
    r.nCount = 2;
    r.anWaypoint[0] = a;
    r.anWaypoint[1] = b;
    memcpy(r.sName, "HARBOUR RUN", 11);
    const U16 route = T_NAV_nAddRoute(&r);
    ASSERT_LT(route, NAV_MAX_ROUTES);

    // Each go-to key holds the id of the record it names: FCID_ICWP and FCID_CLWC hold waypoint
    // ids, and FCID_IRT2 holds a route index.
    H_DATABASE_bUpdateValueU32(FCID_ICWP, a, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CLWC, b, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IRT2, route, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CLRT, NAV_ID_NONE, P_NORMAL);
    EXPECT_EQ(Name(FCID_ICWP), "ANCHORAGE");
    EXPECT_EQ(Name(FCID_CLWC), "BAY");
    EXPECT_EQ(Name(FCID_IRT2), "HARBOUR RUN");
    EXPECT_EQ(Name(FCID_CLRT), ""); // names nothing
    EXPECT_EQ(Name(FCID_IRT3), ""); // never written
    EXPECT_EQ(Name(FCID_SWID), ""); // not a go-to key

    char buf[32] = "";
    // Before FCID_CCRT is written, no route counts as travelled, so the call fails and leaves buf
    // alone.
    EXPECT_FALSE(T_NAV_bTravelledRouteName(buf, sizeof buf));
    H_DATABASE_bUpdateValueS32(FCID_CCRT, route, P_NORMAL);
    ASSERT_TRUE(T_NAV_bTravelledRouteName(buf, sizeof buf));
    EXPECT_STREQ(buf, "HARBOUR RUN");
}

TEST_F(MenuLink, WaypointNameFillsItsTwelveCharactersWithoutRunningOn)
{
    // Twelve letters fill the name field, so AddWaypoint leaves no terminator; the name read back
    // must still stop at the field's end.
    const U16 a = AddWaypoint("TWELVECHARSX");
    H_DATABASE_bUpdateValueU32(FCID_ICWP, a, P_NORMAL);
    EXPECT_EQ(Name(FCID_ICWP), "TWELVECHARSX");
    char small[5];
    // A five-byte buffer gets four characters and the terminator, so the name is cut and the
    // buffer is not overrun.
    ASSERT_TRUE(T_NAV_bGoToRecordName(FCID_ICWP, small, sizeof small));
    EXPECT_STREQ(small, "TWEL");
}

} // namespace
