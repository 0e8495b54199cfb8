// The information screen's pilot book: the card path built from a port's
// file name (refusing names that leave the folder or do not fit), the port
// at the cursor, and an opening without a chart.
#include <string>

#include "chart/u_chart_generic.h"
#include "edit_fixture.h"
#include "geo/nv_calc.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"

namespace {

using namespace tnavinfo;

class NavInfoPilot : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        T_NAV_INFO_vReset(15);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(15);
        // Clears any hooks set during the test so that the next fixture starts without them.
        T_NAV_INFO_vSetServices(nullptr);
        NavEditTest::TearDown();
    }
};

TEST_F(NavInfoPilot, PathFromTheFileName)
{
    // The prefix "rudirara/charts/pb" is 18 bytes. With 108 name bytes and the terminator that
    // makes 127, exactly the buffer below. 109 bytes need 128, and 126 need 145.
    const std::string n108(108, 'b'), n109(109, 'c'), n126(126, 'a');
    struct Case {
        std::string name;
        std::string path; // empty: refused
    } cases[] = {
        {"harbour\\index.htm", "rudirara/charts/pbharbour/index.htm"}, // no separator inserted
        {"index.htm", "rudirara/charts/pbindex.htm"},
        {"a\\b\\c.htm", "rudirara/charts/pba/b/c.htm"},
        {"..\\..\\etc\\passwd", ""},
        {"pages/../../secret.htm", ""},
        {"..", ""},
        {"/etc/passwd", ""},
        {"\\root.htm", ""},
        {"..name.htm", "rudirara/charts/pb..name.htm"}, // dots inside a name are a name
        {"a\nb.htm", ""},
        {"", ""},
        {n108, "rudirara/charts/pb" + n108}, // 18 + 108 bytes and the terminator: 127
        {n109, ""},
        {n126, ""},
    };
    for (const Case& c : cases) {
        char path[127];
        // Filled with 'X' so that the compared text comes only from what PilotBookPath wrote,
        // including its terminator.
        memset(path, 'X', sizeof path);
        const bool ok = PilotBookPath(c.name.c_str(), path, sizeof path);
        EXPECT_EQ(!c.path.empty(), ok) << c.name;
        if (ok) {
            EXPECT_EQ(c.path, std::string(path)) << c.name;
        }
    }
}

TEST_F(NavInfoPilot, PortAtTheCursorExactlyOrStrictlyWithinTheRadius)
{
    // The cursor is the chart point for 50 N, 1 W.
    const POSITION at = {50.0, -1.0};
    POINT cursor = {0, 0};
    nv_DegrToMeter(&at, &cursor);
    // R = 8 x 0.0390625 = 0.3125 NM.
    const double fRange = 8.0, R = fRange * 0.0390625; // 0.3125 NM
    // A minute of latitude is one nautical mile, so moving nm miles north adds nm / 60 degrees.
    // The result is converted to a chart point the same way as the cursor.
    auto north = [&](double nm) {
        const POSITION p = {at.lat + nm / 60.0, at.lon};
        POINT pt = {0, 0};
        nv_DegrToMeter(&p, &pt);
        return pt;
    };
    struct Case {
        const char* what;
        POINT port;
        double radius;
        bool within;
    } cases[] = {
        {"exactly under the cursor", cursor, R, true},
        {"exactly under, no radius", cursor, 0.0, true},
        {"well inside", north(R / 2), R, true},
        {"beyond", north(R * 1.5), R, false},
        {"just beyond the radius", north(R * 1.02), R, false},
        {"any distance with no radius", north(0.001), 0.0, false},
    };
    // With radius 0 only the exact point counts. Even 0.001 NM away is refused, and 1.02 R falls
    // outside.
    for (const Case& c : cases)
        EXPECT_EQ(c.within, PortWithin(&cursor, &c.port, c.radius)) << c.what;
}

TEST_F(NavInfoPilot, NoChartAtTheCursorNoPortAndNoPilotBook)
{
    // This fixture loads no chart, so the cursor can find no port there.
    const POINT pt = {1000, 2000};
    POINT port = {0, 0};
    int code = 0;
    EXPECT_FALSE(T_NAV_INFO_bGetPortAtCursor(&pt, &port, &code));
    char file[127] = {}, marina[127] = {};
    // With no port there is no entry, and the check fails without needing the optional last
    // argument.
    EXPECT_FALSE(T_NAV_INFO_bPortHasPilotBookEntry(&pt, file, sizeof file, marina, sizeof marina, nullptr));
}

} // namespace
