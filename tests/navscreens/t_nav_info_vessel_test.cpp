// The information screen's AIS vessel rows: every row in order, "---" for
// cleared flags, the rate of turn, the navigation states and the time stamp.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chart/u_chart_generic.h"
#include "core/u_lang_texts.h"
#include "edit_fixture.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"
#include "position/ais_reader.h"

namespace {

using namespace tnavinfo;

// Each test starts from a reset info list with the generic chart source, a fixed row width and the
// SITF entry in the database; TearDown resets again so no rows reach the next test.
class NavInfoVessel : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        T_NAV_INFO_vReset(15);
        // A fixed width makes the wrapping of long values the same in every run; the
        // bounded-fields test relies on Destination wrapping over extra rows.
        s_u32MaxLineWidth = kRowWidth;
        H_DATABASE_bUpdateEverythingU32(FCID_SITF, 4 /* 24-hour */, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(15);
        NavEditTest::TearDown();
    }
    // Section headings have a null left half, for example row 0 with "Target Information: " on the
    // right, so null halves become "<null>" and every row compares as a plain string.
    static std::string Str(const char* p) { return p != nullptr ? p : "<null>"; }
    // Rows as "left|right".
    static std::vector<std::string> Rows()
    {
        // Rows() joins the halves with "|", so row 3 of a target without flags reads "<null>|Ship
        // Dimension: ---".
        std::vector<std::string> out;
        for (U32 i = 0; i < s_Info.nCount; i++)
            out.push_back(Str(s_Info.sLineLeft[i]) + "|" + Str(s_Info.sLine[i]));
        return out;
    }
    // The value of a caption's row, or of the rows it was wrapped over.
    static std::string ValueOf(const std::string& caption)
    {
        // ValueOf takes the first row whose left half equals the caption. It returns "<missing>"
        // when no row has that caption, which keeps an absent row apart from an empty value.
        for (U32 i = 0; i < s_Info.nCount; i++) {
            if (Str(s_Info.sLineLeft[i]) != caption)
                continue;
            // A null right half means the value was wrapped onto the following rows.
            if (s_Info.sLine[i] != nullptr)
                return s_Info.sLine[i];
            std::string joined;
            // Continuation rows carry "  " as their left half. The loop stops at the first row
            // with any other caption and joins the pieces with single spaces.
            for (U32 j = i + 1; j < s_Info.nCount && Str(s_Info.sLineLeft[j]) == "  "; j++)
                joined += (joined.empty() ? "" : " ") + Str(s_Info.sLine[j]);
            return joined;
        }
        return "<missing>";
    }
    // A target with every flag set, or none.
    static ais_DeviceInfo Target(bool bAll)
    {
        // The zero fill ends the texts that the memcpy calls below copy without a terminator.
        ais_DeviceInfo d = {};
        // Every field gets the same values whatever bAll is. Only the validity flags differ, so
        // one target shows either its values or dashes.
        aisTargetINFO& a = d.aisInfo;
        a.MMSI = 235012345;
        a.LastMsg = 5;
        a.NavStatus = MOORED;
        // The expected text for this rate is "3.50" with two decimals, padded to the left and
        // marked as a turn to the left.
        a.Rot = {3.5, FALSE};
        a.Sog = 12.5;
        a.PosAccuracy = LOWER_TEN_METERS;
        a.Latitude = 50.5;
        a.Longitude = -1.25;
        a.Cog = 271.0;
        a.TrueHeading = 270;
        a.TimeStamp_UTCsec = 7;
        memcpy(a.Name, "SEA SPRITE", 10);
        a.ShipType = 36;
        a.ShipDimension = {20, 5, 3, 4};
        a.IMO = 9074729;
        memcpy(a.CallSign, "GABC123", 7);
        memcpy(a.Destination, "SOUTHAMPTON", 11);
        a.Draught = 2.5;
        a.TCPA = 4.0;
        for (BOOL& f : a.validityFlag)
            f = bAll ? TRUE : FALSE;
        // 20000 * 86400 + 43259 gives 1728043259 seconds. The reception time supplies the hour and
        // minute, and TimeStamp_UTCsec (7) supplies the second, so the row reads 12:00:07 and not
        // 12:00:59.
        d.ReceiveLastTime = 20000 * 86400 + 12 * 3600 + 59; // 12:00:59
        return d;
    }
};

TEST_F(NavInfoVessel, AFullTargetListsTheRowsInOrder)
{
    // Without this setup the fill adds nothing, as the last test shows.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    ais_DeviceInfo d = Target(true);
    T_NAV_INFO_vFillVessel(&d);
    EXPECT_EQ(&Target_Info, s_Info.psTitle);
    const std::vector<std::string> captions = {
        "<null>",            "Name: ",         "Ship Type: ",       "<null>",       " Bow",         " Stern",
        " Port",             " Starboard",     "Speed: ",           "Course: ",     "<null>",       " Latitude: ",
        " Longitude: ",      "MMSI: ",         "Position Accuracy: ", "Rate of Turn: ", "True Heading: ",
        "Navigation Status: ", "TCPA: ",       "IMO: ",             "Registration: ", "Call Sign: ",  "Destination: ",
        "Draught: ",         "Last Message: ", "Time Stamp: "};
    // Asserting the count of 26 rows keeps the index loop below inside captions.
    ASSERT_EQ(captions.size(), s_Info.nCount);
    for (U32 i = 0; i < s_Info.nCount; i++)
        EXPECT_EQ(captions[i], Str(s_Info.sLineLeft[i])) << i;
    // Rows 0, 3 and 10 carry their heading in the right half and nothing on the left.
    EXPECT_EQ("Target Information: ", Str(s_Info.sLine[0]));
    EXPECT_EQ("Ship Dimension: ", Str(s_Info.sLine[3]));
    EXPECT_EQ("Position: ", Str(s_Info.sLine[10]));
    // Speed, course, TCPA and draught are printed with "%f" and so have six decimals. The
    // Registration row is compared with GetRegInfoFromMMSI for the same MMSI rather than with a
    // fixed text.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Name: ", "SEA SPRITE"},
        {" Bow", "20"},
        {" Starboard", "4"},
        {"Speed: ", "12.500000"},
        {"Course: ", "271.000000"},
        {"MMSI: ", "235012345"},
        {"Position Accuracy: ", "Under 10 m"},
        {"Rate of Turn: ", "  3.50\xBA Left"},
        {"True Heading: ", "270"},
        {"Navigation Status: ", "Moored"},
        {"TCPA: ", "4.000000"},
        {"IMO: ", "9074729"},
        {"Registration: ", GetRegInfoFromMMSI(235012345)},
        {"Call Sign: ", "GABC123"},
        {"Destination: ", "SOUTHAMPTON"},
        {"Draught: ", "2.500000"},
        {"Last Message: ", "5"},
    };
    for (const auto& [caption, value] : values)
        EXPECT_EQ(value, ValueOf(caption)) << caption;
    // The minute of reception with the second the target reported.
    EXPECT_NE(std::string::npos, ValueOf("Time Stamp: ").find("12:00:07")) << ValueOf("Time Stamp: ");
}

TEST_F(NavInfoVessel, ATargetWithoutStaticDataShowsDashes)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // With every flag cleared, each value row shows "---" instead of its data.
    ais_DeviceInfo d = Target(false);
    T_NAV_INFO_vFillVessel(&d);
    for (const char* caption : {"Name: ", "Ship Type: ", "Speed: ", "Course: ", "Position Accuracy: ", "Rate of Turn: ",
                                "True Heading: ", "Navigation Status: ", "IMO: ", "Call Sign: ", "Destination: ",
                                "Draught: ", "Last Message: "})
        EXPECT_EQ("---", ValueOf(caption)) << caption;
    // The dimension group shrinks to this one heading row with dashes, and Bow, Stern, Port and
    // Starboard drop out.
    EXPECT_EQ("<null>|Ship Dimension: ---", Rows()[3]);
    EXPECT_EQ("<missing>", ValueOf(" Bow"));
    // 26 rows minus the 4 dimension rows gives 22.
    EXPECT_EQ(22u, s_Info.nCount); // no dimension rows
}

TEST_F(NavInfoVessel, NavigationStatesAndTimeStamps)
{
    struct Case {
        enNavStatus status;
        const char* text;
    } states[] = {{UNDER_WAY_USING_ENGINE, "Under Way Using Engine"}, {AT_ANCHOR, "At Anchor"},
                  {NOT_UNDER_COMMAND, "Not Under Command"},           {RESTRICTED_MAN, "Restricted Manoeuvrability"},
                  {CONSTRAINED_BY_DRAUGHT, "Constrained by Draught"}, {MOORED, "Moored"},
                  {AGROUND, "Aground"},                               {ENGAGED_IN_FISHING, "Engaged in Fishing"},
                  {UNDER_WAY_SAILING, "---"},                         {NAV_STATUS_NOT_DEFINED, "---"}};
    // The status is set after Target(true), so its flag stays set. UNDER_WAY_SAILING and
    // NAV_STATUS_NOT_DEFINED are still expected to show "---".
    for (const Case& c : states) {
        // Each case sets up and resets the list. ValueOf returns the first matching caption, so
        // rows left from an earlier case would hide the new value.
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ais_DeviceInfo d = Target(true);
        d.aisInfo.NavStatus = c.status;
        T_NAV_INFO_vFillVessel(&d);
        EXPECT_EQ(c.text, ValueOf("Navigation Status: ")) << (int)c.status;
        T_NAV_INFO_vReset(15);
    }
    // Seconds 60 to 63 mean "not available"; they give no time in the next
    // minute. The decoder keeps no such second: it clears the stamp's flag.
    struct Stamp {
        UCHAR second;
        BOOL valid;
        const char* shows;
    } stamps[] = {{0, TRUE, "12:00:00"}, {59, TRUE, "12:00:59"}, {60, TRUE, "---"},
                  {61, TRUE, "---"},     {63, TRUE, "---"},      {0, FALSE, "---"}};
    for (const Stamp& s : stamps) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ais_DeviceInfo d = Target(true);
        d.aisInfo.TimeStamp_UTCsec = s.second;
        d.aisInfo.validityFlag[UTCSEC_FLAG_INDEX] = s.valid;
        T_NAV_INFO_vFillVessel(&d);
        const std::string v = ValueOf("Time Stamp: ");
        // For shown times only a substring is checked, because the row holds more than the time.
        if (std::string(s.shows) == "---")
            EXPECT_EQ("---", v) << (int)s.second;
        else
            EXPECT_NE(std::string::npos, v.find(s.shows)) << (int)s.second << " " << v;
        T_NAV_INFO_vReset(15);
    }
}

TEST_F(NavInfoVessel, LongAndUnterminatedFieldsStayBounded)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    ais_DeviceInfo d = Target(true);
    // The three arrays are filled to their full size with no terminator anywhere.
    memset(d.aisInfo.Name, 'N', sizeof d.aisInfo.Name);
    memset(d.aisInfo.CallSign, 'C', sizeof d.aisInfo.CallSign);
    memset(d.aisInfo.Destination, '%', sizeof d.aisInfo.Destination); // never a format
    d.aisInfo.Sog = 1e300; // 300 digits with "%f": cut, never past the work area
    T_NAV_INFO_vFillVessel(&d);
    // The name is cut to 21 characters and the call sign to 8.
    EXPECT_EQ(std::string(21, 'N'), ValueOf("Name: "));
    EXPECT_EQ(std::string(8, 'C'), ValueOf("Call Sign: "));
    std::string dest = ValueOf("Destination: "); // wide enough to wrap
    // ValueOf joins wrapped pieces with spaces, so the spaces are removed before the '%' signs are
    // counted. Each '%' comes out literally, 21 of them.
    dest.erase(std::remove(dest.begin(), dest.end(), ' '), dest.end());
    EXPECT_EQ(std::string(21, '%'), dest);
    // The wrapped Destination adds rows beyond the usual 26, and the fill still reaches its last
    // row.
    ASSERT_GT(s_Info.nCount, 26u);
    EXPECT_EQ("Time Stamp: ", Str(s_Info.sLineLeft[s_Info.nCount - 1]));
}

TEST_F(NavInfoVessel, AFullOrClosedListStopsAndKeepsTheTitle)
{
    // No setup has run, so the reset in SetUp has left the list closed.
    ais_DeviceInfo d = Target(true);
    const U32 before = s_Info.nCount;
    T_NAV_INFO_vFillVessel(&d); // closed: nothing
    EXPECT_EQ(before, s_Info.nCount);
    EXPECT_FALSE(s_Info.bActive);
    // The call with a null target has no check after it; the test only needs it to return.
    T_NAV_INFO_vFillVessel(nullptr);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // 3 rows are left free, so the fill can add only the heading, the Name row and one more row.
    for (U32 i = 0; i < kRowsMax - 3; i++)
        ASSERT_TRUE(T_NAV_INFO_bAddLine("x", FALSE, 0));
    T_NAV_INFO_vFillVessel(&d);
    EXPECT_EQ(kRowsMax, s_Info.nCount);
    EXPECT_EQ(&Target_Info, s_Info.psTitle);
    // Row kRowsMax - 3 holds the heading, and the next row holds the name, so the fill stops at
    // the limit and keeps its first rows.
    EXPECT_EQ("SEA SPRITE", Str(s_Info.sLine[kRowsMax - 2]));
}

} // namespace
