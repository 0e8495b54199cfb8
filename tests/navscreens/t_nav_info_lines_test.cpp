// The information lines of a vector card: object sentences, sites of the port
// tables with their telephone and services, tide and current events, PSG
// entries; the port tables and predictions are fakes behind the screen's
// service table, and the sites are queried on tables of the fill's own.
#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_files.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "kernel/l_task.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/search_card.h"
#include "core/h_units.h"
#include "core/u_wstring.h"
#include "edit_fixture.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"
#include "support/t_clock_drive.h"

namespace {

using namespace tnavinfo;

// One site of a fake table: its code, its position in map metres, its qualifier and its name. An
// empty name makes the name lookup fail.
struct FakeSite {
    S32 code;
    S32 x, y; // map metres
    S32 qualifier;
    std::string name;
};

// The chart tables hold a table's head; a query's own table is a copy of it,
// where the local time offset it is given goes.
struct FakeTable;
// The block a BPTABLE pointer really points at: the table that owns it, and the local time offset
// set on it. A head that is not its owner's own head is a query's copy, so tests can tell whether
// a prediction ran on the chart tables' table or on a copy.
struct FakeHead {
    FakeTable* of;
    S32 offset;
};

// Copying is deleted because the head points back at this object, and a copy's head would still
// point at the original table.
struct FakeTable {
    FakeTable() = default;
    FakeTable(const FakeTable&) = delete;
    // The head starts out pointing at its own table, with a zero offset.
    FakeHead head{this, 0};
    std::vector<FakeSite> sites;
    std::map<S32, std::string> tel;
    // For example {2, 1, 10, 0, 20} is a count of 2, then the pairs (1, 10) and (0, 20).
    std::vector<S32> principal;                // count, then (type, code) pairs
    std::map<S32, std::vector<S32>> sub;       // by service code
    std::map<S32, std::string> tokens;         // by service code; missing: no text
    // Each daily prediction returns these events in order for whichever station is asked, padded
    // to the prediction's fixed size.
    std::vector<T_NAV_INFO_EVENT> events;      // of every station
    // Each daily prediction returns this status, so a test can make one fail.
    U32 status = BP_STATUS_OK;
};

// H, T and B reinterpret between BPTABLE* and FakeHead*. T follows the head's back-pointer, so on
// a copied head it still reaches the owning table.
FakeHead* H(BPTABLE* p) { return reinterpret_cast<FakeHead*>(p); }
FakeTable* T(BPTABLE* p) { return H(p)->of; }
BPTABLE* B(FakeTable& t) { return reinterpret_cast<BPTABLE*>(&t.head); }
// Linear lookup by code. A code that is not present returns null, and the qualifier and name fakes
// do not check for that.
const FakeSite* Site(BPTABLE* p, S32 code)
{
    for (const FakeSite& s : T(p)->sites)
        if (s.code == code)
            return &s;
    return nullptr;
}

// Builds the service table the screen calls through. Every callback reads only the FakeTable
// behind the BPTABLE pointer it is given.
T_NAV_INFO_SERVICES FakeServices()
{
    T_NAV_INFO_SERVICES s = {};
    // Only the generic-site, all-sites filter is accepted; any other pair returns a non-OK status.
    s.pfnSetSiteFilters = [](BPTABLE*, S32 q, S32 t) -> U32 { return q == GENERIC_SITE && t == ALL_SITES ? BP_STATUS_OK : 1; };
    // Sorts the sites by straight-line distance from (x, y), keeping the input order on ties. It
    // returns at most the smaller of max and 5 codes, and status 1 when the table has no sites.
    s.pfnGetClosestPortCodes = [](BPTABLE* p, S32 x, S32 y, BP_CODE_LIST* c, U32 max) -> U32 {
        std::vector<const FakeSite*> v;
        for (const FakeSite& s : T(p)->sites)
            v.push_back(&s);
        std::stable_sort(v.begin(), v.end(), [&](const FakeSite* a, const FakeSite* b) {
            return std::hypot(a->x - x, a->y - y) < std::hypot(b->x - x, b->y - y);
        });
        c->u32Count = 0;
        for (const FakeSite* s : v)
            if (c->u32Count < max && c->u32Count < 5)
                c->as32Codes[c->u32Count++] = s->code;
        return c->u32Count > 0 ? BP_STATUS_OK : 1;
    };
    s.pfnGetPortCoord = [](BPTABLE* p, S32 code, S32 xy[2]) -> U32 {
        const FakeSite* s = Site(p, code);
        if (s == nullptr)
            return 1;
        xy[0] = s->x;
        xy[1] = s->y;
        return BP_STATUS_OK;
    };
    // Assumes the code exists; an unknown code would dereference null.
    s.pfnGetSiteQualifier = [](BPTABLE* p, S32 code, S32* q) -> U32 {
        *q = Site(p, code)->qualifier;
        return BP_STATUS_OK;
    };
    // An empty name is reported as a failure. The missing-name test relies on this to end that
    // table's walk.
    s.pfnGetPortName = [](BPTABLE* p, S32 code, char* name, S32 n) -> U32 {
        const FakeSite* s = Site(p, code);
        if (s->name.empty())
            return 1;
        snprintf(name, (size_t)n, "%s", s->name.c_str());
        return BP_STATUS_OK;
    };
    // Only the "Tel." field has text, looked up by site code in this table's tel map. That is why
    // the port test puts the number in the second table.
    s.pfnGetOtherDataText = [](BPTABLE* p, S32 code, const char* field, char* text, S32 n) -> U32 {
        auto it = T(p)->tel.find(code);
        if (std::string(field) != "Tel." || it == T(p)->tel.end())
            return 1;
        snprintf(text, (size_t)n, "%s", it->second.c_str());
        return BP_STATUS_OK;
    };
    // Copies up to max entries of the raw list, count included, and ignores the site code. An
    // empty list reports failure.
    s.pfnGetPortPrincipalServices = [](BPTABLE* p, S32, S32* list, S32 max) -> U32 {
        if (T(p)->principal.empty())
            return 1;
        for (S32 i = 0; i < max && i < (S32)T(p)->principal.size(); i++)
            list[i] = T(p)->principal[(size_t)i];
        return BP_STATUS_OK;
    };
    // The sub-service list is keyed by service code only. A service with no entry reports failure,
    // so it gets no sub-rows.
    s.pfnGetPortSubServices = [](BPTABLE* p, S32, S32, S32 service, S32* list, S32 max) -> U32 {
        auto it = T(p)->sub.find(service);
        if (it == T(p)->sub.end())
            return 1;
        for (S32 i = 0; i < max && i < (S32)it->second.size(); i++)
            list[i] = it->second[(size_t)i];
        return BP_STATUS_OK;
    };
    // A service without a token returns BP_STATUS_NO_TEXT, which the port test shows yields no row
    // rather than ending the list.
    s.pfnGetToken = [](BPTABLE* p, S32, S32 service, char* text, S32 n) -> U32 {
        auto it = T(p)->tokens.find(service);
        if (it == T(p)->tokens.end())
            return BP_STATUS_NO_TEXT;
        snprintf(text, (size_t)n, "%s", it->second.c_str());
        return BP_STATUS_OK;
    };
    // The offset is read from and written to the head actually passed. A copy's offset therefore
    // never reaches the chart tables' head.
    s.pfnGetLocalTimeOffset = [](BPTABLE* p) { return H(p)->offset; };
    s.pfnSetLocalTimeOffset = [](BPTABLE* p, S32 seconds) { H(p)->offset = seconds; };
    // Always succeeds with one fixed date.
    s.pfnLocalDate = [](S32, U32, U32* date) -> BOOLEAN {
        *date = 140926;
        return TRUE;
    };
    // Fills exactly 5 slots. Slots past the table's events get type 6, which the tide test shows
    // produces no row.
    s.pfnDailyTides = [](BPTABLE* p, S32, U32, T_NAV_INFO_EVENT ev[5]) -> U32 {
        for (U32 i = 0; i < 5; i++)
            ev[i] = i < T(p)->events.size() ? T(p)->events[i] : T_NAV_INFO_EVENT{6, 0, 0, 0};
        return T(p)->status;
    };
    // Fills exactly 11 slots, padding with type 8. The current test shows type 8 produces no row.
    s.pfnDailyCurrents = [](BPTABLE* p, S32, U32, T_NAV_INFO_EVENT ev[11]) -> U32 {
        for (U32 i = 0; i < 11; i++)
            ev[i] = i < T(p)->events.size() ? T(p)->events[i] : T_NAV_INFO_EVENT{8, 0, 0, 0};
        return T(p)->status;
    };
    return s;
}

// Each test starts from a reset list with the fake services and unlimited row width, and gets the
// module-wide settings put back afterwards.
class NavInfoLines : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CONVERT_vInitialiseConversionUtility();
        // Services are installed before T_NAV_INFO_vReset and vSetup so that those calls already
        // see the fakes.
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        const T_NAV_INFO_SERVICES s = FakeServices();
        T_NAV_INFO_vSetServices(&s);
        T_CHART_SERVICES chart = {};
        // Chart port queries are faked over FakeHead, so the chart layer hands out copies of a
        // table's head as described above.
        chart_test::FakePortQueries<FakeHead>(&chart.port);
        T_CHART_vSetServices(&chart);
        T_NAV_INFO_vReset(15);
        // With a width this large every text fits on a single row, so the expected Rows() stay one
        // entry per text.
        s_u32MaxLineWidth = 100000; // one row per text unless a test narrows it
        T_NAV_INFO_vSetup(FALSE, TRUE);
        Registrations();
    }
    void TearDown() override
    {
        // Resets the list and clears both service tables so no callback outlives the fakes. It
        // also restores the row width and the Unicode language that some tests change.
        T_NAV_INFO_vReset(15);
        T_NAV_INFO_vSetServices(nullptr);
        T_CHART_vSetServices(nullptr);
        s_u32MaxLineWidth = kRowWidth;
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        NavEditTest::TearDown();
    }
    // A null row pointer is shown as "<null>" so that rows without a caption compare as plain
    // strings.
    static std::string Right(U32 i) { return s_Info.sLine[i] != nullptr ? s_Info.sLine[i] : "<null>"; }
    static std::string Left(U32 i) { return s_Info.sLineLeft[i] != nullptr ? s_Info.sLineLeft[i] : "<null>"; }
    // Each row as "indent|left|right".
    static std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (U32 i = 0; i < s_Info.nCount; i++)
            out.push_back(std::to_string(s_Info.nIndent[i]) + "|" + Left(i) + "|" + Right(i));
        return out;
    }
    // Collects only captioned rows such as site headings and "TEL: ". It leaves out the latitude
    // and longitude rows that follow each site.
    static std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (U32 i = 0; i < s_Info.nCount; i++)
            if (s_Info.sLineLeft[i] != nullptr && Left(i) != "Latitude: " && Left(i) != "Longitude: ")
                out.push_back(Left(i) + Right(i));
        return out;
    }
    // Nautical miles from the origin to x metres east, as the screen measures it.
    static double MilesEast(S32 x)
    {
        // Uses the same metre-to-degree conversion, bearing and distance calls as the screen. A
        // radius built from it therefore puts a site at exactly x metres right on the boundary.
        const POINT a = {0, 0}, b = {x, 0};
        POSITION pa, pb;
        double bearing = 0, d = 0;
        nv_MeterToDegr(&a, &pa);
        nv_MeterToDegr(&b, &pb);
        nv_RouteAngle(&a, &b, &bearing);
        nv_CalcDistance(&pa, &pb, bearing, &d);
        return d;
    }
    // Makes the two-byte form of each character with the zero byte first. A cell's character is
    // therefore at the odd offset, as the wide checks below read it.
    static std::string Wide(const std::string& s)
    {
        std::string w;
        for (char c : s)
            w += std::string(1, '\0') + c;
        return w;
    }
    const POINT origin = {0, 0};
};

// With 100000 width each text is one row. In the expected result the land row is replaced by the
// first lake, the repeated buoy and the empty text add no row, and the second lake stops the list
// before "Not reached".
TEST_F(NavInfoLines, LandThenLakeReplacesTheLandRowASecondLakeEndsTheList)
{
    const ObjectText items[] = {
        {74, "Land area"}, {30, "Lighted buoy"}, {30, "Lighted buoy"}, {42, ""},
        {70, "Lake Ontario"}, {70, "Lake Erie"}, {30, "Not reached"},
    };
    ConvertObjectTexts(items, sizeof items / sizeof items[0]);
    EXPECT_EQ((std::vector<std::string>{"0|<null>|Lake Ontario", "0|<null>|Lighted buoy"}), Rows());
    // Without a land row the lake is an ordinary text, and so is a later land.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    const ObjectText lakes[] = {{70, "Lake Erie"}, {74, "Land area"}, {74, "Land area"}, {30, "Wreck"}};
    // A lake first is a plain row, a later land is a plain row too, and the second land is dropped
    // as a repeat.
    ConvertObjectTexts(lakes, 4);
    EXPECT_EQ((std::vector<std::string>{"0|<null>|Lake Erie", "0|<null>|Land area", "0|<null>|Wreck"}), Rows());
}

TEST_F(NavInfoLines, ALongSentenceIsWidenedIntoABlockOfItsOwnSize)
{
    // Switches to two-byte text and the real row width, so the 1000 characters must be split over
    // several rows.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    s_u32MaxLineWidth = kRowWidth;
    const std::string text(1000, 'a');
    const ObjectText items[] = {{30, text.c_str()}};
    ConvertObjectTexts(items, 1);
    ASSERT_GT(s_Info.nCount, 1u);
    U32 cells = 0;
    // Walks each row's two-byte cells until a zero pair. It checks that every cell holds 'a' and
    // that 1000 cells survive across the rows, none lost or doubled.
    for (U32 i = 0; i < s_Info.nCount; i++)
        for (U32 k = 0; s_Info.sLine[i][k] != 0 || s_Info.sLine[i][k + 1] != 0; k += 2, cells++)
            ASSERT_EQ('a', s_Info.sLine[i][k + 1]);
    EXPECT_EQ(1000u, cells);
    // The whole sentence, in wide form with its two-byte terminator, is still found as one line.
    EXPECT_TRUE(T_NAV_INFO_bLineExists((Wide(text) + std::string(2, '\0')).c_str(), 0));
}

TEST_F(NavInfoLines, SitesWithinTheRadiusNearestFirstOneBeyondEndsTheTable)
{
    FakeTable t;
    // Site 2 sits exactly one radius away and is kept. Site 3 at 1900 m is the first one beyond,
    // so site 4 is never reached either.
    t.sites = {{1, 900, 0, TOWN, "Nearer"}, {2, 1852, 0, POINT_OF_INTEREST, "Edge"}, {3, 1900, 0, TOWN, "Beyond"},
               {4, 5000, 0, TOWN, "Far"}};
    const FLOAT r = (FLOAT)MilesEast(1852);
    T_NAV_INFO_vGetClosestSites(B(t), nullptr, &origin, r, 5);
    EXPECT_EQ((std::vector<std::string>{"TOWN: Nearer", "POINT OF INTEREST: Edge"}), Captions());
    // Two sites at three rows each (caption, latitude, longitude) gives 6.
    ASSERT_EQ(6u, s_Info.nCount); // each with its latitude and longitude
    EXPECT_EQ("Latitude: ", Left(1));
    EXPECT_EQ("Longitude: ", Left(2));
}

TEST_F(NavInfoLines, EachQualifierHasItsCaption)
{
    const struct {
        S32 qualifier;
        std::string caption;
    } cases[] = {{PORT, "PORT: "},   {POINT_OF_INTEREST, "POINT OF INTEREST: "}, {LAKE_POND, "LAKE OR POND: "},
                 {TOWN, "TOWN: "},   {TIDE_STATION, "TIDE STATION: "},         {CURRENT_STATION, "CURRENT STATION: "},
                 {HUT, ""},          {PARK, ""}};
    for (const auto& c : cases) {
        FakeTable t;
        t.sites = {{7, 10, 0, c.qualifier, "Site"}};
        // Cleared per case so that row 0 is this case's site.
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_NAV_INFO_vGetClosestSites(B(t), nullptr, &origin, 1.0f, 5);
        ASSERT_GE(s_Info.nCount, 1u) << c.qualifier;
        EXPECT_EQ(c.caption, Left(0)) << c.qualifier;
        EXPECT_EQ("Site", Right(0));
    }
}

TEST_F(NavInfoLines, ANameListedAlreadyOrMissingEndsItsTableOnly)
{
    // The tables are walked in turn into one list. In b the duplicate name ends b before "Second
    // Of B", and in c the empty name ends c before "Second Of C". d still adds its site.
    FakeTable a, b, c;
    a.sites = {{1, 100, 0, TOWN, "Harbour Town"}};
    b.sites = {{1, 200, 0, TOWN, "Harbour Town"}, {2, 300, 0, TOWN, "Second Of B"}};
    c.sites = {{1, 200, 0, TOWN, ""}, {2, 300, 0, TOWN, "Second Of C"}};
    FakeTable d;
    d.sites = {{1, 400, 0, TOWN, "Of D"}};
    for (FakeTable* t : {&a, &b, &c, &d})
        T_NAV_INFO_vGetClosestSites(B(*t), nullptr, &origin, 1.0f, 5);
    EXPECT_EQ((std::vector<std::string>{"TOWN: Harbour Town", "TOWN: Of D"}), Captions());
}

TEST_F(NavInfoLines, APortListsItsTelephoneServicesAndSubServices)
{
    FakeTable t, t2;
    t.sites = {{3, 50, 0, PORT, "Marina Bay"}};
    // The telephone comes from the second table passed in, looked up by the port's code 3.
    t2.tel = {{3, "+1 555 0100"}};
    // Two services: 10 of type 1 and 20 of type 0. Only service 20 has sub-services, listed 21 and
    // 22.
    t.principal = {2, 1, 10, 0, 20};
    t.sub = {{20, {2, 1, 21, 1, 22}}};
    t.tokens = {{10, "Fuel"}, {20, "Repairs"}, {21, "Engines"}}; // 22 has no text
    T_NAV_INFO_vGetClosestSites(B(t), B(t2), &origin, 1.0f, 5);
    const std::vector<std::string> rows = Rows();
    // The seven rows are the port caption, latitude, longitude, TEL, the two services at indent 1,
    // and Engines at indent 2. Service 22 has no token and adds nothing.
    ASSERT_EQ(7u, rows.size());
    EXPECT_EQ("0|PORT: |Marina Bay", rows[0]);
    EXPECT_EQ("0|TEL: |+1 555 0100", rows[3]);
    EXPECT_EQ("1|<null>|Fuel", rows[4]);
    EXPECT_EQ("1|<null>|Repairs", rows[5]);
    EXPECT_EQ("2|<null>|Engines", rows[6]);
}

TEST_F(NavInfoLines, AFullListStopsThePortsServicesAndItsTable)
{
    FakeTable t;
    t.sites = {{3, 50, 0, PORT, "Marina Bay"}, {4, 60, 0, TOWN, "Next Town"}};
    t.principal = {2, 1, 10, 1, 11};
    t.tokens = {{10, "Fuel"}, {11, "Water"}};
    // Leaves one free row: Fuel takes it, and Water finds the list full, so the call reports
    // T_NAV_INFO_LIST_STOPPED.
    for (U32 i = 0; i < kRowsMax - 1; i++)
        ASSERT_TRUE(T_NAV_INFO_bAddLine(("row " + std::to_string(i)).c_str(), FALSE, 0));
    EXPECT_EQ(T_NAV_INFO_LIST_STOPPED, T_NAV_INFO_eGetPortServices(B(t), nullptr, 3));
    EXPECT_EQ("Fuel", Right(kRowsMax - 1));
    // In the site walk the port's own rows fill the list and the table ends there.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // Leaves four free rows. The port's name, latitude and longitude take three and Fuel the
    // fourth, so Water and "Next Town" never appear.
    for (U32 i = 0; i < kRowsMax - 4; i++)
        ASSERT_TRUE(T_NAV_INFO_bAddLine(("row " + std::to_string(i)).c_str(), FALSE, 0));
    T_NAV_INFO_vGetClosestSites(B(t), nullptr, &origin, 1.0f, 5);
    ASSERT_EQ(kRowsMax, s_Info.nCount);
    EXPECT_EQ("Marina Bay", Right(kRowsMax - 4));
    EXPECT_EQ("Fuel", Right(kRowsMax - 1));
}

TEST_F(NavInfoLines, TheTelephoneIsWidenedIntoABlockSizedForIt)
{
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    s_u32MaxLineWidth = kRowWidth;
    FakeTable t2;
    // 87 digits in wide form are longer than one row at kRowWidth.
    t2.tel = {{3, std::string(87, '5')}};
    ASSERT_EQ(BP_STATUS_OK, T_NAV_INFO_eGetPortTelephone(B(t2), 3));
    ASSERT_GE(s_Info.nCount, 2u); // the caption row, then the number cut by characters
    // 12 bytes: "TEL: " as five two-byte cells plus the two-byte terminator.
    EXPECT_EQ(Wide("TEL: ") + std::string(2, '\0'), std::string(s_Info.sLineLeft[0], 12));
    U32 cells = 0;
    for (U32 i = 1; i < s_Info.nCount; i++)
        for (U32 k = 0; s_Info.sLine[i][k] != 0 || s_Info.sLine[i][k + 1] != 0; k += 2, cells++)
            ASSERT_EQ('5', s_Info.sLine[i][k + 1]);
    EXPECT_EQ(87u, cells);
    const U32 rows = s_Info.nCount;
    // A negative code and a null table both return OK without adding rows, as the unchanged count
    // below confirms.
    EXPECT_EQ(BP_STATUS_OK, T_NAV_INFO_eGetPortTelephone(B(t2), -1));
    EXPECT_EQ(BP_STATUS_OK, T_NAV_INFO_eGetPortTelephone(nullptr, 3));
    EXPECT_EQ(rows, s_Info.nCount);
}

TEST_F(NavInfoLines, TideEventsOfTheLocalDayInTheDepthUnit)
{
    // FCID_SLTZ -300 with FCID_SDST 1 gives -300 * 60 + 3600 = -14400 seconds, which is written to
    // the table passed in and replaces the 999 set below.
    H_DATABASE_bUpdateValueS32(FCID_SITF, 4, P_NORMAL); // 24 hours
    H_DATABASE_bUpdateValueS32(FCID_SLTZ, -300, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SDST, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SUDP, U_FEET, P_NORMAL);
    FakeTable t;
    t.head.offset = 999;
    // Times read as hhmmss, so 63000 is 06:30. Metres are shown in feet: 1.0 gives 3.28, -0.25
    // gives -0.82 and 0.5 gives 1.64. The type 6 entry adds no row, and type 9 shows as "Unknown".
    t.events = {{0, 63000, 1.0f, 0}, {1, 183000, -0.25f, 0}, {6, 0, 0, 0}, {9, 10000, 0.5f, 0}, {5, 233000, 0, 0}};
    EXPECT_EQ(BP_STATUS_OK, T_NAV_INFO_eGetTideInfo(B(t), 1));
    EXPECT_EQ(-300 * 60 + 3600, t.head.offset);
    const char* feet = H_DATABASE_pcUnitsString(U_FEET, s_Info.nLang);
    const std::string ft = feet != nullptr ? feet : "";
    EXPECT_EQ((std::vector<std::string>{"0|High Tide: |06:30 3.28" + ft, "0|Low Tide: |18:30 -0.82" + ft,
                                        "0|Unknown: |01:00 1.64" + ft, "0|Falling Tide: |23:30 0.00" + ft}),
              Rows());
    // Without the clock, or with a failed prediction, nothing.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // A failing prediction status shows nothing. Deleting FCID_IDTM then removes the clock, and
    // that also shows nothing.
    t.status = 0x10010017u;
    T_NAV_INFO_eGetTideInfo(B(t), 1);
    t.status = BP_STATUS_OK;
    H_DATABASE_vDeleteEntry(FCID_IDTM);
    T_NAV_INFO_eGetTideInfo(B(t), 1);
    EXPECT_EQ(0u, s_Info.nCount);
}

TEST_F(NavInfoLines, CurrentEventsShowSpeedAndDirectionOnlyWhenTheyHaveThem)
{
    H_DATABASE_bUpdateValueS32(FCID_SITF, 4, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SUSP, U_KNOTS, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SUHD, U_DEG_MAGNETIC, P_NORMAL);
    // With FCID_IMGV at 10, a direction of 5 is shown as 355, that is 5 - 10 brought back into 0
    // to 360.
    H_DATABASE_bUpdateValueFloat(FCID_IMGV, 10.0f, P_NORMAL);
    FakeTable t;
    // Slack (type 7) shows only its time. The -1 direction on the ebb drops the direction but
    // keeps the 2.25 speed. Type 8 adds no row, and type 12 shows as "Unknown" with its time only.
    t.events = {{0, 10000, 1.5f, 5.0f}, {7, 20000, 0.0f, 90.0f}, {1, 30000, 2.25f, -1.0f}, {8, 0, 0, 0},
                {12, 40000, 0.0f, 0.0f}};
    T_NAV_INFO_eGetCurrentInfo(B(t), 1);
    const char* kn = H_DATABASE_pcUnitsString(U_KNOTS, s_Info.nLang);
    const char* mag = H_DATABASE_pcUnitsString(U_DEG_MAGNETIC, s_Info.nLang);
    const std::string k = kn != nullptr ? kn : "", m = mag != nullptr ? mag : "";
    EXPECT_EQ((std::vector<std::string>{"2|Max Flood:|01:00 1.50" + k + " 355" + m, "2|Slack:|02:00",
                                        "2|Max Ebb:|03:00 2.25" + k, "2|Unknown|04:00"}),
              Rows());
}

// The first tide or current station draws its day's graph on the page store
// the photo would use; a screen opened for a photo makes none.
TEST_F(NavInfoLines, TheFirstStationsGraphIsDrawnOnTheSharedPage)
{
    T_NAV_INFO_SERVICES s = FakeServices();
    // A flat curve of samples, enough for the graph to be drawn.
    s.pfnGetTides = [](BPTABLE*, S32, S32, float* h) -> BOOLEAN {
        for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
            h[i] = 1.0f;
        return TRUE;
    };
    T_NAV_INFO_vSetServices(&s);
    // Sets a clock value so that a day exists to predict and draw.
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 20000u * 86400u, P_NORMAL);
    FakeTable t;
    t.sites = {{1, 100, 0, TIDE_STATION, "Tide One"}, {2, 200, 0, TIDE_STATION, "Tide Two"}};
    for (const bool photo : {false, true}) {
        T_NAV_INFO_vSetup(photo ? TRUE : FALSE, TRUE);
        T_NAV_INFO_vGetClosestSites(B(t), nullptr, &origin, 1.0f, 5);
        // The second station is still listed in both modes; only the graph differs.
        EXPECT_EQ("TIDE STATION: Tide Two", Captions().back()) << photo;
        if (photo) {
            EXPECT_FALSE(s_Info.bGraphPresent);
            EXPECT_EQ(nullptr, s_Info.pGraphBitmap);
            continue;
        }
        ASSERT_TRUE(s_Info.bGraphPresent);
        // The graph belongs to the first station, code 1, even though two stations are listed.
        EXPECT_EQ(1, s_Info.nSiteCode);
        ASSERT_NE(nullptr, s_Info.pGraphBitmap);
        EXPECT_EQ(static_cast<void*>(s_aSharedBitmapBuffer), static_cast<void*>(s_Info.pGraphBitmap->pBuffer));
        EXPECT_EQ(kGraphWidth, s_Info.pGraphBitmap->pixels_wide);
    }
}

// The fill's local time offset and predictions go in a table of its own: the
// chart tables' table is left as set up, and a redraw of the graph predicts
// on a table of its own at the offset the fill found, whatever the settings
// say since.
TEST_F(NavInfoLines, AStationIsPredictedOnTablesOfItsOwn)
{
    // Static because the captureless callbacks below cannot capture; it is cleared per run.
    static std::vector<std::pair<bool, S32>> s_predicted; // on the chart tables' table?, at which offset
    s_predicted.clear();
    T_NAV_INFO_SERVICES s = FakeServices();
    s.pfnDailyTides = [](BPTABLE* p, S32, U32, T_NAV_INFO_EVENT ev[5]) -> U32 {
        // Records whether the prediction ran on the owning table's own head and at what offset.
        s_predicted.push_back({H(p) == &T(p)->head, H(p)->offset});
        for (U32 i = 0; i < 5; i++)
            ev[i] = T_NAV_INFO_EVENT{6, 0, 0, 0}; // none
        return BP_STATUS_OK;
    };
    s.pfnGetTides = [](BPTABLE* p, S32, S32, float* h) -> BOOLEAN {
        s_predicted.push_back({H(p) == &T(p)->head, H(p)->offset});
        for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
            h[i] = 1.0f;
        return TRUE;
    };
    T_NAV_INFO_vSetServices(&s);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 20000u * 86400u, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SLTZ, -300, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SDST, 1, P_NORMAL);
    FakeTable t;
    t.sites = {{1, 100, 0, TIDE_STATION, "Tide One"}};
    T_NAV_INFO_vGetClosestSites(B(t), nullptr, &origin, 1.0f, 5);
    ASSERT_TRUE(s_Info.bGraphPresent);
    // The fill set -14400 on its own copy, so the chart tables' head keeps the 0 it started with.
    EXPECT_EQ(0, t.head.offset) << "the chart tables' table was written";
    const std::vector<std::pair<bool, S32>> fill = {{false, -14400}, {false, -14400}}; // the day's events, the graph
    EXPECT_EQ(fill, s_predicted);
    // Changing the zone afterwards must not matter: the redraw repeats the fill's -14400 on a
    // fresh copy.
    H_DATABASE_bUpdateValueS32(FCID_SLTZ, 0, P_NORMAL);
    T_NAV_INFO_vRedrawGraph();
    EXPECT_TRUE(s_Info.bGraphPresent);
    ASSERT_EQ(3u, s_predicted.size());
    EXPECT_EQ((std::pair<bool, S32>{false, -14400}), s_predicted.back());
}

// A reload that begins while the fill reads the chart tables waits for it, and
// then gives the station's table back for the new set-up to fill anew: the
// graph the fill opened meanwhile is of the tables that reload replaced, so
// neither the palette redraw nor a day key predicts on what took its place.
TEST_F(NavInfoLines, AGraphOpenedAsAReloadBeganIsNotRedrawnFromTheTableThatReplacedIt)
{
    // Records the first site name of each prediction's table, so a prediction on the replacement
    // table shows up as "Replacement".
    static std::vector<std::string> s_predictedOn; // the station of each prediction's table
    T_NAV_INFO_SERVICES s = FakeServices();
    s.pfnGetTides = [](BPTABLE* p, S32, S32, float* h) -> BOOLEAN {
        s_predictedOn.push_back(T(p)->sites.front().name);
        for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
            h[i] = 1.0f;
        return TRUE;
    };
    T_NAV_INFO_vSetServices(&s);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 20000u * 86400u, P_NORMAL);
    const struct {
        const char* what;
        void (*redraw)();
    } redraws[] = {
        {"palette", [] { T_NAV_INFO_vRedrawGraph(); }},
        {"day key", [] {
             const MSG_KEY_CHANGE right = KeyMsg(KEY_CURSOR, CURSOR_EAST, 1);
             T_NAV_INFO_bHandleKeys(&right);
         }},
    };
    for (const auto& r : redraws) {
        FakeTable t;
        t.sites = {{1, 100, 0, TIDE_STATION, "Station"}};
        s_predictedOn.clear();
        T_NAV_INFO_vSetup(FALSE, TRUE);
        // Held outside the scope so that the reload thread can finish after the reads are released
        // below.
        std::optional<tsupport::ClockThread> chart; // let go as the reads below end
        {
            // While this scope holds the chart reads, the reload started below can begin but not
            // end, so the fill runs between the two.
            const T_CHART_READS_SCOPE reads; // the fill's caller's
            ASSERT_TRUE(reads.In()) << r.what;
            chart.emplace([&t] {
                // Replaces the sites in place: after the reload, the table's first site is
                // "Replacement".
                T_CHART_vBeginTablesReload();
                t.sites = {{2, 100, 0, TIDE_STATION, "Replacement"}};
                T_CHART_vEndTablesReload();
            });
            ASSERT_TRUE(chart_test::ReloadBegins(5000)) << r.what << ": the reload never began";
            // The fill runs while the reload is waiting, so it predicts and draws on "Station".
            T_NAV_INFO_vGetClosestSites(B(t), nullptr, &origin, 1.0f, 5);
        }
        // Ending the reads scope lets the reload complete. A timeout here means the reload never
        // got the tables.
        ASSERT_TRUE(chart->WaitUntilDone(5000)) << r.what << ": the reload still waits after the reads ended";
        chart->Finish();
        ASSERT_TRUE(s_Info.bGraphPresent) << r.what;
        ASSERT_EQ(std::vector<std::string>{"Station"}, s_predictedOn) << r.what;
        s_predictedOn.clear();
        r.redraw();
        EXPECT_EQ(std::vector<std::string>{}, s_predictedOn) << r.what << ": predicted on the replaced table";
        // The redraw drops the graph instead of drawing it from the replaced table.
        EXPECT_FALSE(s_Info.bGraphPresent) << r.what;
    }
}

// The chart-information task's own run of a body (its recovery point is its own).
void InChartInfoTask(void (*body)())
{
    // Static so that the captureless entry lambda can reach the body and its promise. One run at a
    // time can use them.
    static void (*s_body)() = nullptr;
    static std::promise<void>* s_done = nullptr;
    std::promise<void> done;
    s_body = body;
    s_done = &done;
    L_TASK_SetEntry(CHARTINFOTASK, [] {
        s_body();
        s_done->set_value();
    });
    ASSERT_EQ(0, L_TASK_Start(CHARTINFOTASK));
    // Blocks the test until the task's body has run, then clears the task's entry.
    done.get_future().get();
    L_TASK_SetEntry(CHARTINFOTASK, nullptr);
}

// File-scope so that the captureless callback and task body below can reach the chart handle and
// the table.
SINT s_pulledChart = -1;
FakeTable* s_pTable = nullptr;

// A station's prediction that finds the card gone ends the site walk with the
// rows added so far: the next site is not read.
TEST_F(NavInfoLines, ACardPulledDuringAStationsEventsEndsTheSiteWalk)
{
    chart_test::DeviceRoot dev;
    U_CHART_CACHE_vInit();
    const std::string path = dev.Card(0, "RUDIRARA/CHARTS/P.BP2");
    // 4096 bytes of filler, enough for the cache to open the file as a chart.
    chart_test::WriteFile(path, std::vector<uint8_t>(4096, 1));
    s_pulledChart = (SINT)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), CHART_FILETYPE_BP2);
    T_NAV_INFO_SERVICES svc = FakeServices();
    // Pulls card 0, then reads from the chart that was on it. The read's status becomes the
    // prediction's return value.
    svc.pfnDailyTides = [](BPTABLE*, S32, U32, T_NAV_INFO_EVENT*) -> U32 {
        U_CHART_CACHE_vCardRemoved(0);
        CHARTCONTEXT2 c = {s_pulledChart, 0, CH2_READ_PLAIN};
        UINT v = 0;
        return ch2_ReadByte(&c, &v);
    };
    T_NAV_INFO_vSetServices(&svc);
    FakeTable t;
    t.sites = {{1, 10, 0, TIDE_STATION, "Station"}, {2, 20, 0, TOWN, "Town"}};
    s_pTable = &t;
    InChartInfoTask([] {
        // Arms the recovery point inside the task that does the walk, so the failed read lands
        // within this body.
        U_CHART_CACHE_vArmRecoveryPoint();
        const POINT at = {0, 0};
        T_NAV_INFO_vGetClosestSites(B(*s_pTable), nullptr, &at, 1.0f, 5);
    });
    // The station's caption row was already added when its prediction failed; the town after it is
    // never read.
    EXPECT_EQ((std::vector<std::string>{"TIDE STATION: Station"}), Captions());
    U_CHART_CACHE_vInit();
}

// A PSG entry's attributes from a table: code -> value.
struct FakePsg {
    std::map<U16, ATTRIBUTEINFO2> attrs;
    std::string resource;
    // When non-zero, every attribute read returns this code, whatever is in attrs.
    ERRORCODE hard = 0; // a hard error for every attribute
};

ATTRIBUTEINFO2 Str(const std::string& s)
{
    ATTRIBUTEINFO2 a = {};
    a.ucAttributeType = CH2_ATTR_STRING;
    a.uAttributeValue.sString.iNoOfCharsInString = (SINT)s.size();
    // The string is copied only up to CH2_ATTR_MAX_BYTES, while the count keeps the full size.
    memcpy(a.uAttributeValue.sString.cString, s.data(), std::min<size_t>(s.size(), CH2_ATTR_MAX_BYTES));
    return a;
}

PsgSource Source(FakePsg& f)
{
    // Attribute reader: a hard error wins, a code not in the map reads as absent, and otherwise
    // the stored value is returned.
    return PsgSource{[](void* u, U16 code, ATTRIBUTEINFO2* out) -> ERRORCODE {
                         FakePsg* f = static_cast<FakePsg*>(u);
                         if (f->hard != 0)
                             return f->hard;
                         auto it = f->attrs.find(code);
                         if (it == f->attrs.end())
                             return CH2_STATUS_ATTRIBUTE_ABSENT;
                         *out = it->second;
                         return CH2_STATUS_SUCCESS;
                     },
                     [](void* u, ULONG, char* out, UINT16* len) -> ERRORCODE {
                         FakePsg* f = static_cast<FakePsg*>(u);
                         const UINT16 n = (UINT16)std::min<size_t>(*len, f->resource.size());
                         memcpy(out, f->resource.data(), n);
                         *len = n;
                         return CH2_STATUS_SUCCESS;
                     },
                     &f};
}

TEST_F(NavInfoLines, APsgEntryIsASeparatorAndItsLinesAndARepeatAddsNothing)
{
    // Attribute 204 is a two-value list, 109 a name, 224, 226 and 202 make up one place line, 221
    // a telephone and 222 a resource holding a web address.
    FakePsg f;
    ATTRIBUTEINFO2 catser = {};
    catser.ucAttributeType = CH2_ATTR_LIST;
    catser.uAttributeValue.sList.iNoInList = 2;
    catser.uAttributeValue.sList.ucAttributeListValue[0] = 1;
    catser.uAttributeValue.sList.ucAttributeListValue[1] = 2;
    f.attrs[204] = catser;
    f.attrs[109] = Str("Bait & Tackle");
    f.attrs[224] = Str("Port Town");
    f.attrs[226] = Str("ST");
    f.attrs[202] = Str("12345");
    f.attrs[221] = Str("555 0100");
    ATTRIBUTEINFO2 web = {};
    web.ucAttributeType = CH2_ATTR_RESOURCE;
    web.uAttributeValue.ulResourceId = 9;
    f.attrs[222] = web;
    f.resource = "example.org/fish&chips";
    const std::string e1 = ch2_GetAttributeEnumText(204, 1) != nullptr ? ch2_GetAttributeEnumText(204, 1) : "";
    const std::string e2 = ch2_GetAttributeEnumText(204, 2) != nullptr ? ch2_GetAttributeEnumText(204, 2) : "";
    T_NAV_INFO_eGetClosestPsgInfo(Source(f));
    EXPECT_EQ((std::vector<std::string>{"0|<null>|", "0|<null>|-" + e1 + e2 + "-", // this record has no separator
                                        "0|<null>|Bait and Tackle", "0|<null>|Port Town, ST 12345",
                                        "0|<null>|tel: 555 0100", "0|<null>|http://example.org/fishandchips"}),
              Rows());
    // The same entry a second time adds no rows.
    T_NAV_INFO_eGetClosestPsgInfo(Source(f));
    EXPECT_EQ(6u, s_Info.nCount);
    // A hard error abandons the entry.
    f.hard = 0x8104;
    f.attrs[109] = Str("Other Shop");
    T_NAV_INFO_eGetClosestPsgInfo(Source(f));
    EXPECT_EQ(6u, s_Info.nCount);
}

TEST_F(NavInfoLines, PsgLinesAreCutAtTheirBufferWhateverTheyCollect)
{
    FakePsg f;
    ATTRIBUTEINFO2 web = {};
    web.ucAttributeType = CH2_ATTR_RESOURCE;
    f.attrs[222] = web;
    // Each & becomes three characters, so the translated text would be longer than the line
    // buffer.
    f.resource = std::string(255, '&'); // each widens to "and"
    s_u32MaxLineWidth = kRowWidth;
    T_NAV_INFO_eGetClosestPsgInfo(Source(f));
    std::string joined;
    for (U32 i = 1; i < s_Info.nCount; i++)
        joined += Right(i);
    EXPECT_EQ(255u, joined.size()); // "http://" and as much as fits
    EXPECT_EQ(0u, joined.find("http://andand"));
    // Wide text: whole cells and a two-byte terminator within the line.
    T_NAV_INFO_vSetup(FALSE, TRUE);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    char line[16] = {};
    // The 16-byte buffer holds 7 two-byte cells plus a two-byte terminator. "aandband" is cut to
    // "aandban", so the last "and" is broken.
    T_NAV_INFO_vTranslateAmpersand(line, sizeof line, "a&b&c", 5);
    EXPECT_EQ(Wide("aandban"), std::string(line, 14));
    EXPECT_EQ(0, line[14] | line[15]);
}

// The writer's port-service guides read from the card: every line of the
// information list in its order (the guide's attribute list has no nation),
// and a 256-byte name cut to its line.
TEST_F(NavInfoLines, TheCardsPsgEntriesFillEveryLineInOrder)
{
    searchcard::Card card;
    // Loads the search card, then builds the English text resources that the PSG entries read
    // their enum and string texts from.
    ASSERT_TRUE(card.Load("--objtext"));
    auto map = std::make_unique<MAPCONTEXT2>();
    auto res = std::make_unique<RESOURCECONTEXT2>();
    memset(res.get(), 0, sizeof *res);
    res->iChartDeviceId = searchcard::kChart;
    UINT32 n = 0;
    ASSERT_EQ(CH2_STATUS_SUCCESS, ch2_LoadLanguageDirectory(searchcard::kChart, res.get(), &n));
    ASSERT_EQ(CH2_STATUS_SUCCESS, ch2_SelectLanguage(res.get(), "EN"));
    ASSERT_FALSE(CH2_bIsError(ch2_LoadTextResourceTable(res.get())));
    // Entry positions on the card go in steps of 100 from 150. place(27) and place(28) are the two
    // entries this test reads.
    const auto place = [](int i) { return POINT{searchcard::Mx(4060), searchcard::My(150 + 100 * i)}; };
    const std::string e1 = ch2_GetAttributeEnumText(204, 1), e2 = ch2_GetAttributeEnumText(204, 2);
    const std::string sub = ch2_GetAttributeEnumText(205, 3);

    const POINT full = place(27);
    ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, full)));
    AddPsgEntries(map.get(), res.get(), &full, 0.3f);
    // On top of the fake's rows, this entry also gives a sub-category between double dashes, a
    // street, toll-free, fax and email lines. They appear in this order.
    EXPECT_EQ((std::vector<std::string>{"0|<null>|", "0|<null>|-" + e1 + e2 + "-", "0|<null>|--" + sub + "--",
                                        "0|<null>|Bait and Tackle", "0|<null>|2 Harbour Road",
                                        "0|<null>|Ostra, OS OS1 2AB", "0|<null>|tel: +1 555 0101",
                                        "0|<null>|toll-free: 0800 555 0101", "0|<null>|fax: +1 555 0102",
                                        "0|<null>|email: shop@ostra.example",
                                        "0|<null>|http://ostra.example/baitandtackle"}),
              Rows());

    T_NAV_INFO_vSetup(FALSE, TRUE);
    const POINT longName = place(28);
    ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, longName)));
    AddPsgEntries(map.get(), res.get(), &longName, 0.3f);
    // "Chandlery and " repeated 24 times is longer than the 256-byte name. The row keeps its first
    // 86 characters.
    std::string said;
    for (int i = 0; i < 24; i++)
        said += "Chandlery and ";
    // One separator row and one name row: the long name gives a single row, cut to its line.
    ASSERT_EQ(2u, s_Info.nCount);
    EXPECT_EQ(said.substr(0, 86), Right(1));
}

} // namespace
