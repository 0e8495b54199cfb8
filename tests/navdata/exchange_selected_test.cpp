// Card export of the items chosen in the waypoint manager: the export image
// built from the ids the manager hands over, and the card read back.
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "navdata/t_nav_data.h"
#include "navstore_set.h"

namespace {

std::string s_note;
void Note(const char* t) { s_note = t; }

std::vector<U16> s_ids;
U32 s_fetches = 0;
SELECT_EXPORT_DATA* Hand(SELECT_EXPORT_DATA* p)
{
    s_fetches++;
    p->SelectedExportCount = (U16)s_ids.size();
    for (size_t i = 0; i < s_ids.size(); i++)
        p->SelectedExportIDs[i] = s_ids[i];
    return p;
}
U32 s_browse = 0;
U32 s_hide = 0;

class SelectedExportTest : public NavSetTest {
protected:
    std::string devroot, card;
    void SetUp() override
    {
        NavSetTest::SetUp();
        T_NAV_SERVICES svc{};
        svc.pfnSetNavUIRawNote = Note;
        T_NAV_vSetServices(&svc);
        T_NAV_DATA_SELECT_SERVICES sel{};
        sel.pfnExportSelectedDataItems = Hand;
        sel.pfnReturnToBrowseState = [] { s_browse++; };
        sel.pfnActivateUpdateHideStatus = [] { s_hide++; };
        T_NAV_DATA_vSetSelectServices(&sel);
        s_ids.clear();
        s_fetches = s_browse = s_hide = 0;
        devroot = tsupport::MakeTempDir("selexport");
        setenv("TARROW_DEVROOT", devroot.c_str(), 1);
        card = devroot + "/mnt/mmc0";
        mkdir((devroot + "/mnt").c_str(), 0777);
        mkdir(card.c_str(), 0777);
        // Remembers the card's slot for the import below.
        T_NAV_DATA_vImportFromMMC(0);
        s_note.clear();
    }
    void TearDown() override
    {
        T_NAV_DATA_vSetSelectServices(nullptr);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(devroot);
        NavSetTest::TearDown();
    }
    std::string Folder() const { return card + "/TARROW"; }
    static U16 FindGroup(const char* name)
    {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const GROUP_HEADER* g = reinterpret_cast<const GROUP_HEADER*>(T_NAV_pGetWaypoint(s));
            if (g->u8Status == WPT_STATUS_GROUP_HEADER && strcmp(g->sName, name) == 0)
                return (U16)(NAV_ID_GROUP_BASE + s);
        }
        return NAV_ID_NONE;
    }
    static U16 FindWaypoint(const char* name)
    {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            if ((w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_MOB) && strcmp(w->sName, name) == 0)
                return (U16)s;
        }
        return NAV_ID_NONE;
    }
    static U16 NewGroup(const char* name, U16 parent)
    {
        GROUP_HEADER g;
        memset(&g, 0, sizeof g);
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u8Icon = 7;
        g.u32DateTime = 1400000100;
        strcpy(g.sName, name);
        g.u16ParentIndex = parent;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        U16 id = T_NAV_GROUP_DATA_nNewGroup(&g);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(parent, id));
        return id;
    }
    // Content lines of the named records only.
    static std::multiset<std::string> Only(const std::multiset<std::string>& all, std::vector<std::string> names)
    {
        std::multiset<std::string> out;
        for (const auto& line : all)
            for (const auto& n : names)
                if (line.find(n) != std::string::npos) {
                    out.insert(line);
                    break;
                }
        return out;
    }
};

// Image records by kind, for the checks that look at the image itself.
struct ImageCount {
    U32 waypoints = 0, mob = 0, groups = 0, routes = 0, tracks = 0;
    explicit ImageCount(const NAV_DATA_SPACE* p)
    {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            U8 st = p->pWaypoint[s].u8Status;
            waypoints += st == WPT_STATUS_STORED;
            mob += st == WPT_STATUS_MOB;
            groups += st == WPT_STATUS_GROUP_HEADER;
        }
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
            routes += T_NAV_bRouteUsed(&p->pRoute[r]) ? 1 : 0;
        for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
            tracks += p->pTrackHeader[t].u16Count != 0;
    }
};

} // namespace

// Export a selection, wipe the store, import the card: exactly the chosen
// items come back (a group with its content, a route with its points in
// order, tracks with their points).
TEST_F(SelectedExportTest, ExportWipeImportBringsBackExactlyTheSelection)
{
    Fill();
    const U16 fishing = FindGroup("Fishing");
    ASSERT_NE(NAV_ID_NONE, fishing);
    // BRAVO, the group (CHARLIE, route TRIP over ALPHA/CHARLIE/BRAVO/ALPHA,
    // track BAY) and track SOUND; not ALPHA by itself, MOB or LOCKED.
    s_ids = {FindWaypoint("BRAVO"), fishing, TrackId(0)};
    const auto before = Content(true);

    ASSERT_TRUE(T_NAV_DATA_bExportSelectedTracksWaypointsRoutes());
    EXPECT_EQ("Nav data successfully exported to MMC/SD card.", s_note);
    EXPECT_EQ(1u, s_fetches);
    EXPECT_EQ(1u, s_browse);
    EXPECT_EQ(1u, s_hide);
    EXPECT_TRUE(Exists(Folder() + "/DATA.CWR"));
    EXPECT_EQ(NAV_REC_TRACK_BYTES, Read(Folder() + "/000.CT").size());
    EXPECT_EQ(NAV_REC_TRACK_BYTES, Read(Folder() + "/001.CT").size());
    EXPECT_FALSE(Exists(Folder() + "/002.CT"));

    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    T_NAV_DATA_vDoImportFromMMC();
    const auto after = Content(true);
    EXPECT_EQ(Only(before, {"Home", "ALPHA", "BRAVO", "CHARLIE", "Fishing", "TRIP", "SOUND", "BAY"}), after);
    EXPECT_EQ(0u, Only(after, {"MOB", "LOCKED"}).size());

    // The tree came back: CHARLIE inside the group, not in the root.
    const U16 g = FindGroup("Fishing");
    ASSERT_NE(NAV_ID_NONE, g);
    WAYPOINT c = Wpt("CHARLIE", 30000, -40000);
    EXPECT_NE(NAV_ID_NONE, T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, &c, g));
    EXPECT_EQ(NAV_ID_NONE, T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, &c, Root()));
}

// Ids that name nothing, foreign tracks, repeats and a not-shared or
// man-overboard record: the image takes each real record once, shared,
// and a man-overboard waypoint keeps its kind.
TEST_F(SelectedExportTest, ImageTakesEachRecordOnceSharedAndSkipsWhatIsNotThere)
{
    Fill();
    const U16 mob = FindWaypoint("MOB");
    const U16 locked = FindWaypoint("LOCKED");
    const U16 bravo = FindWaypoint("BRAVO");
    const U16 foreignTrack = (U16)(NAV_ID_TRACK_BASE + ((T_NAV_GROUP_DATA_u16Getu7UnitID() + 0x40) & NAV_ID_UNIT_MASK));
    struct Case {
        const char* what;
        std::vector<U16> ids;
        U32 waypoints, mob, groups, routes, tracks; // groups include the image's root
    } cases[] = {
        {"nothing", {}, 0, 0, 1, 0, 0},
        {"ids of nothing", {NAV_ID_NONE, 1500, (U16)(NAV_ID_ROUTE_BASE + 49), (U16)(NAV_ID_GROUP_BASE + 1500),
                            NAV_ID_ROOT_LOCK_BODY, foreignTrack, TrackId(7), 0x4000},
         0, 0, 1, 0, 0},
        {"repeats", {bravo, bravo, TrackId(1), TrackId(1)}, 1, 0, 1, 0, 1},
        {"man overboard and locked", {mob, locked}, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(T_NAV_vInitializeNavDataBuffer());
        NAV_DATA_SPACE* img = T_NAV_nGetSelectNavDataSpace();
        s_ids = c.ids;
        T_NAV_DATA_vCopySelectedBufferSegment(img);
        ImageCount n(img);
        EXPECT_EQ(c.waypoints, n.waypoints) << c.what;
        EXPECT_EQ(c.mob, n.mob) << c.what;
        EXPECT_EQ(c.groups, n.groups) << c.what;
        EXPECT_EQ(c.routes, n.routes) << c.what;
        EXPECT_EQ(c.tracks, n.tracks) << c.what;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            if (img->pWaypoint[s].u8Status == WPT_STATUS_STORED || img->pWaypoint[s].u8Status == WPT_STATUS_MOB) {
                EXPECT_EQ(0, img->pWaypoint[s].bWpNotShared) << c.what;
            }
        }
        EXPECT_NE(NAV_ID_NONE, T_NAV_vGetRootGroupIDEx(img)) << c.what;
        T_NAV_vFreeNavDataBuffer();
    }
    // A group copy of a slot that holds no group reports it.
    ASSERT_TRUE(T_NAV_vInitializeNavDataBuffer());
    NAV_DATA_SPACE* img = T_NAV_nGetSelectNavDataSpace();
    s_ids.clear();
    T_NAV_DATA_vCopySelectedBufferSegment(img);
    const U16 root = T_NAV_vGetRootGroupIDEx(img);
    EXPECT_FALSE(T_NAV_DATA_vCopySelectedGroupBufferSegment(img, (U16)(NAV_ID_GROUP_BASE + 1500), root));
    EXPECT_FALSE(T_NAV_DATA_vCopySelectedGroupBufferSegment(img, mob, root));
    EXPECT_TRUE(T_NAV_DATA_vCopySelectedGroupBufferSegment(img, Root(), root));
    T_NAV_vFreeNavDataBuffer();
}

// A route keeps its repeated point; a group that holds itself further down
// is copied once and the walk ends.
TEST_F(SelectedExportTest, RepeatedRoutePointsAndCyclicGroupsCopyFaithfullyAndEnd)
{
    U16 a = Add(Wpt("A", 100, 100));
    U16 b = Add(Wpt("B", 200, 200));
    U16 r = AddRoute(Rte("LOOP", {a, b, a}));
    U16 outer = NewGroup("OUTER", Root());
    U16 inner = NewGroup("INNER", outer);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(inner, (U16)(NAV_ID_ROUTE_BASE + r)));
    // INNER's last body made to lead back into OUTER's chain by hand.
    GROUP_SLOT* ih = T_NAV_pGetGroupSlot(inner);
    GROUP_SLOT* ob = T_NAV_pGetGroupSlot(T_NAV_pGetGroupSlot(outer)->header.u16FirstBodyIndex);
    ASSERT_NE(nullptr, ob);
    GROUP_SLOT* ib = T_NAV_pGetGroupSlot(ih->header.u16FirstBodyIndex);
    ib->body.u16Item[1] = outer;

    ASSERT_TRUE(T_NAV_vInitializeNavDataBuffer());
    NAV_DATA_SPACE* img = T_NAV_nGetSelectNavDataSpace();
    s_ids = {outer};
    T_NAV_DATA_vCopySelectedBufferSegment(img);
    ImageCount n(img);
    EXPECT_EQ(3u, n.groups); // root, OUTER, INNER
    EXPECT_EQ(2u, n.waypoints);
    ASSERT_EQ(1u, n.routes);
    const ROUTE& rt = img->pRoute[0];
    ASSERT_EQ(3u, rt.nCount);
    EXPECT_EQ(rt.anWaypoint[0], rt.anWaypoint[2]);
    EXPECT_STREQ("A", img->pWaypoint[rt.anWaypoint[0]].sName);
    EXPECT_STREQ("B", img->pWaypoint[rt.anWaypoint[1]].sName);
    T_NAV_vFreeNavDataBuffer();
}

// Without a card nothing is fetched from the manager and the user is told.
TEST_F(SelectedExportTest, NoCardFailsWithoutTakingTheSelection)
{
    Fill();
    s_ids = {FindWaypoint("BRAVO")};
    tsupport::RemoveTree(card);
    EXPECT_FALSE(T_NAV_DATA_bExportSelectedTracksWaypointsRoutes());
    EXPECT_EQ("Export to MMC/SD card failed.", s_note);
    EXPECT_EQ(0u, s_fetches);
}
