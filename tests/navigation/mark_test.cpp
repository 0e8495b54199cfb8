// Marks: where a new waypoint goes (cursor on a 2D chart pane, else the
// boat), its depth, name, icon, the existing-waypoint and full-store
// refusals, its link into the default group and the cursor moved onto it.
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navdata/store_faults.h"
#include "navigation/t_nav_mark.h"
#include "platform/p_ids.h"
#include "standin_mark.h"

namespace {

int g_iconWindows = 0, g_vesselIconWindows = 0;
std::vector<U16> g_visible, g_highlighted;

class MarkTest : public NavStoreTest {
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
        });
    }
    void SetUp() override
    {
        NavStoreTest::SetUp();
        g_markStandins = MarkStandins{};
        g_markStandins.hooks.pfnGroupSetWaypointVisible = [](U16 n) { g_visible.push_back(n); };
        g_markStandins.hooks.pfnGroupSetCurrentHighlight = [](U16 n) { g_highlighted.push_back(n); };
        g_markStandins.hooks.pfnGroupSelectWaypointIconForMark = [] { g_iconWindows++; };
        g_markStandins.hooks.pfnGroupSelectWaypointIconForVesselMark = [] { g_vesselIconWindows++; };
        g_iconWindows = g_vesselIconWindows = 0;
        g_visible.clear();
        g_highlighted.clear();
        Boat(100000, 200000);
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        Took(SEMA_VIEW_UPDATE);
    }
    void TearDown() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        NavStoreTest::TearDown();
    }
    static bool Took(SEMA sema)
    {
        bool was = L_SEMA_bSignalled(sema) != FALSE;
        L_SEMA_SetPending(sema);
        return was;
    }
    static void Boat(S32 x, S32 y)
    {
        H_DATABASE_bUpdateValueS32(FCID_ILON, x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, y, P_NORMAL);
    }
    static void Cursor(S32 x, S32 y)
    {
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ICLN, x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ICLT, y, P_NORMAL);
    }
    // The item stays with its value, its validity run out.
    static void Invalidate(FOURCHARID id)
    {
        DB_DATA_TYPE v;
        DB_ATTRIBUTES a = {};
        ASSERT_TRUE(H_DATABASE_bFetch(id, &v, NULL, &a));
        H_DATABASE_vDeleteEntry(id);
        H_DATABASE_bUpdateEverything(id, v, P_NORMAL, a.DataType, NULL, 1);
        L_CLOCK_Advance(2000);
    }
    static void Depth(float m) { H_DATABASE_bUpdateValueFloat(FCID_IDEP, m, P_NORMAL); }
    // The stored waypoints (status 1).
    static std::vector<U16> Marks()
    {
        std::vector<U16> v;
        for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
            if (T_NAV_pGetWaypoint(i)->u8Status == WPT_STATUS_STORED)
                v.push_back((U16)i);
        return v;
    }
    static const WAYPOINT& W(U16 slot) { return *T_NAV_pGetWaypoint(slot); }
    // The items of the default group's body chain.
    static std::vector<U16> DefaultGroupMembers()
    {
        std::vector<U16> v;
        const GROUP_SLOT* header = T_NAV_pGetGroupSlot(T_NAV_GROUP_DATA_nGetDefaultGroup());
        if (header == nullptr)
            return v;
        U16 body = header->header.u16FirstBodyIndex;
        for (int guard = 0; body != NAV_ID_NONE && guard < 300; guard++) {
            const GROUP_SLOT* b = T_NAV_pGetGroupSlot(body);
            if (b == nullptr)
                break;
            for (U16 item : b->body.u16Item)
                if (item != NAV_ID_NONE)
                    v.push_back(item);
            body = b->body.u16NextIndex;
        }
        return v;
    }
    static bool Contains(const std::vector<U16>& v, U16 x) { return std::find(v.begin(), v.end(), x) != v.end(); }
};

// A cursor on a pane that is no 2D chart with the cursor (the bird's-eye
// view) makes no mark and says nothing but the refused click.
TEST_F(MarkTest, CursorMarkOnBirdsEyePaneIsRefused)
{
    Cursor(5000, 6000);
    g_markStandins.chartCursorPane = FALSE;
    T_NAV_vHandleMarkKey();
    EXPECT_TRUE(Marks().empty());
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(g_markStandins.notes.empty());
    EXPECT_TRUE(g_markStandins.errors.empty());
    EXPECT_TRUE(g_markStandins.cursorWaypoints.empty());
}

// MARK at the cursor: the cursor's place with depth 0 whatever the sounder
// says, the default icon setting, the store's name, the last-created item,
// the manager told, the note, and the cursor now on the new waypoint.
TEST_F(MarkTest, CursorMarkStoresDepthZeroAndMovesTheCursorOntoIt)
{
    Cursor(5000, 6000);
    Depth(12.34f);
    H_DATABASE_bUpdateValueU32(FCID_SWDI, 7, P_NORMAL);
    T_NAV_vHandleMarkKey();
    std::vector<U16> marks = Marks();
    ASSERT_EQ(marks.size(), 1u);
    U16 slot = marks[0];
    EXPECT_EQ(W(slot).pt.x, 5000);
    EXPECT_EQ(W(slot).pt.y, 6000);
    EXPECT_EQ(W(slot).u16Depth, 0);
    EXPECT_EQ(W(slot).u8Icon, 7);
    EXPECT_STREQ(W(slot).sName, "WP001");
    EXPECT_EQ(g_markStandins.cursorWaypoints, std::vector<U32>{slot});
    EXPECT_EQ(g_visible, std::vector<U16>{slot});
    EXPECT_EQ(g_highlighted, std::vector<U16>{slot});
    EXPECT_EQ(g_markStandins.notes, std::vector<std::string>{"Waypoint WP001 Created"});
    U32 clwc = NAV_ID_NONE;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_CLWC, &clwc, NULL, NULL));
    EXPECT_EQ(clwc, slot);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));
}

// MARK at the boat keeps the depth in centimetres, 65,535 from 655.35 m on,
// and 0 for a depth that is missing, invalid or below the surface.
TEST_F(MarkTest, BoatMarkKeepsTheDepthInCentimetres)
{
    struct Case {
        const char* what;
        float metres;
        bool valid;
        U16 cm;
    } cases[] = {
        {"12.34 m", 12.34f, true, 1234},       {"rounded to nearest", 3.456f, true, 346},
        {"the limit", 655.35f, true, 65535},   {"beyond the limit", 1000.0f, true, 65535},
        {"just below", 655.34f, true, 65534},  {"negative", -2.0f, true, 0},
        {"invalid", 12.0f, false, 0},          {"not a number", NAN, true, 0},
    };
    S32 x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boat(x += 1000, 7000);
        Depth(c.metres);
        if (!c.valid)
            Invalidate(FCID_IDEP);
        T_NAV_vHandleMark();
        U16 slot = T_NAV_nFindWaypointAtPosition(POINT{x, 7000}, FALSE);
        ASSERT_NE(slot, NAV_ID_NONE);
        EXPECT_EQ(W(slot).u16Depth, c.cm);
        EXPECT_TRUE(g_markStandins.cursorWaypoints.empty()) << "a boat mark leaves the cursor";
    }
    H_DATABASE_vDeleteEntry(FCID_IDEP);
    Boat(x += 1000, 7000);
    T_NAV_vHandleMark();
    EXPECT_EQ(W(T_NAV_nFindWaypointAtPosition(POINT{x, 7000}, FALSE)).u16Depth, 0) << "no depth item";
}

TEST_F(MarkTest, SecondMarkAtTheSamePlaceNamesTheWaypointThereAndStoresNothing)
{
    T_NAV_vHandleMark();
    ASSERT_EQ(Marks().size(), 1u);
    Took(SEMA_KEYCLICK_GOOD);
    g_markStandins.notes.clear();
    T_NAV_vHandleMark();
    EXPECT_EQ(Marks().size(), 1u);
    EXPECT_EQ(g_markStandins.notes, std::vector<std::string>{"Waypoint WP001 already exists at this location"});
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(g_highlighted.size(), 1u);
}

TEST_F(MarkTest, NoFixNoBoatMark)
{
    Invalidate(FCID_ILAT);
    T_NAV_vHandleMark();
    EXPECT_TRUE(Marks().empty());
    EXPECT_EQ(g_markStandins.errors, std::vector<std::string>{"GPS Fix required for this operation"});
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
}

TEST_F(MarkTest, FullStoreRefusesWithTheOutOfMemoryNote)
{
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        if (T_NAV_pGetWaypoint(i)->u8Status == WPT_STATUS_FREE)
            Poke(i, Wpt("F", (S32)i * 10, -50));
    T_NAV_TWR_vStatisticWaypointStore(FALSE);
    std::vector<U16> before = Marks();
    T_NAV_vHandleMark();
    EXPECT_EQ(Marks(), before);
    EXPECT_EQ(g_markStandins.errors, std::vector<std::string>{"No more waypoints can be saved. Out of waypoint memory."});
    EXPECT_TRUE(g_markStandins.notes.empty());
    EXPECT_TRUE(g_visible.empty()) << "no slot 0xFFFF handed to the visibility table";
    EXPECT_TRUE(g_highlighted.empty());
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
}

// MARK while the store takes no changes (right after delete-all, with an
// erase it cannot end yet; a slot file that cannot be written) is refused
// with the store's own note, not "out of memory", and a waypoint that was
// not added uses up no name: the first mark once flash takes changes again
// is WP001.
TEST_F(MarkTest, RefusedWhileTheStoreCannotSaveSaysWhyAndUsesUpNoName)
{
    static std::vector<std::string> s_storeNotes;
    struct Services {
        const T_NAV_SERVICES kept = *T_NAV_pGetServices();
        Services()
        {
            T_NAV_SERVICES svc = kept;
            svc.pfnSetNavUIRawNote = [](const char* t) { s_storeNotes.push_back(t); };
            T_NAV_vSetServices(&svc);
        }
        ~Services() { T_NAV_vSetServices(&kept); }
    } services;
    // A file that can be neither replaced nor removed: a folder holding one,
    // which the device will not let an erase remove.
    std::string blocked;
    auto block = [&](const std::string& p) {
        unlink(p.c_str());
        ASSERT_EQ(0, mkdir(p.c_str(), 0777));
        ASSERT_EQ(0, mkdir((p + "/stuck").c_str(), 0777));
        unremovable.push_back(p);
        blocked = p;
    };
    auto lift = [&] {
        if (blocked.empty())
            return;
        Removable(blocked);
        ASSERT_EQ(0, rmdir((blocked + "/stuck").c_str()));
        ASSERT_EQ(0, rmdir(blocked.c_str()));
        blocked.clear();
    };
    const struct Case {
        const char* what;
        std::function<void()> fault;
    } cases[] = {
        {"delete-all with an erase that cannot end yet",
         [&] {
             Boat(1000, 1000);
             T_NAV_vHandleMark();
             Boat(2000, 1000);
             T_NAV_vHandleMark();
             const U16 r = AddRoute(Rte("TRIP", Marks()));
             ASSERT_NE(r, NAV_ID_NONE);
             block(Path("routes", r));
             ASSERT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
         }},
        {"a slot file that cannot be written",
         [&] {
             U32 next = 0;
             while (T_NAV_pGetWaypoint(next)->u8Status != WPT_STATUS_FREE)
                 ++next;
             block(Path("wpts", next));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.fault());
        ASSERT_TRUE(Marks().empty());
        g_markStandins = MarkStandins{};
        s_storeNotes.clear();
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        for (S32 x : {3000, 4000}) {
            Boat(x, 5000);
            T_NAV_vHandleMark();
            EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
            EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
        }
        EXPECT_TRUE(Marks().empty());
        EXPECT_EQ(s_storeNotes, std::vector<std::string>(2, "Could not save navigation data"));
        EXPECT_EQ(g_markStandins.errors, std::vector<std::string>{}) << "no out-of-memory note";
        EXPECT_TRUE(g_markStandins.notes.empty());

        ASSERT_NO_FATAL_FAILURE(lift());
        T_NAV_vHandleMark();
        const std::vector<U16> marks = Marks();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_STREQ(W(marks[0]).sName, "WP001");
        EXPECT_EQ(g_markStandins.notes, std::vector<std::string>{"Waypoint WP001 Created"});
        ASSERT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
    }
    ASSERT_NO_FATAL_FAILURE(lift());
}

// A mark whose link into the default group cannot be written would be swept
// away by the next start: it is taken back, with the store's note instead of
// "Created". The link fails writing into a body with room, or the header
// that leads to the group's first body. Once the write gets through, the
// next mark takes the slot and the name given back; two starts later the
// store holds exactly the marks made.
TEST_F(MarkTest, AMarkWhoseGroupLinkCannotBeWrittenIsTakenBack)
{
    navfaults::StoreNotesTo storeNotes;
    const struct Case {
        const char* what;
        bool withBody;
    } cases[] = {{"into a body with room", true}, {"the header, for the group's first body", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GROUP_HEADER h;
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.u32DateTime = 1500000000;
        strcpy(h.sName, "MARKS");
        h.u16ParentIndex = T_NAV_GROUP_DATA_nGetRootGroup();
        h.u16FirstBodyIndex = NAV_ID_NONE;
        const U16 group = T_NAV_GROUP_DATA_nNewGroup(&h);
        ASSERT_NE(group, NAV_ID_NONE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), group));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(group));
        if (c.withBody) {
            Boat(1000, 1000);
            T_NAV_vHandleMark();
        }
        const std::vector<U16> before = Marks(), members = DefaultGroupMembers();
        ASSERT_EQ(before.size(), c.withBody ? 1u : 0u);
        g_markStandins = MarkStandins{};
        g_visible.clear();
        g_highlighted.clear();
        navfaults::StoreNotesTo::Said().clear();
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        const auto lastCreated = navfaults::StoreItem(FCID_CLWC);
        navfaults::BlockedFiles blocked;
        for (U32 s : navfaults::GroupSlots(group))
            ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));

        Boat(5000, 5000);
        T_NAV_vHandleMark();

        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(g_markStandins.notes, std::vector<std::string>{}) << "no Created note";
        EXPECT_EQ(g_markStandins.errors, std::vector<std::string>{}) << "no out-of-memory note";
        ASSERT_FALSE(navfaults::StoreNotesTo::Said().empty());
        EXPECT_EQ(navfaults::StoreNotesTo::Said().back(), "Could not save navigation data");
        EXPECT_EQ(Marks(), before);
        EXPECT_EQ(DefaultGroupMembers(), members);
        EXPECT_TRUE(g_visible.empty());
        EXPECT_TRUE(g_highlighted.empty());
        EXPECT_EQ(navfaults::StoreItem(FCID_CLWC), lastCreated) << "the last created waypoint as before";

        // Once the write gets through, the next mark takes the slot and the
        // name given back, and is linked.
        blocked.Lift();
        g_markStandins = MarkStandins{};
        T_NAV_vHandleMark();
        const std::string name = c.withBody ? "WP002" : "WP001";
        EXPECT_EQ(g_markStandins.notes, std::vector<std::string>{"Waypoint " + name + " Created"});
        const std::vector<U16> after = Marks();
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(DefaultGroupMembers().size(), members.size() + 1);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Restart();
            EXPECT_EQ(Marks(), after);
            EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), group);
            EXPECT_EQ(DefaultGroupMembers().size(), members.size() + 1);
        }
        ASSERT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
    }
}

// With "STOS" the icon window asks first; nothing is stored yet. Without the
// waypoint manager's window the press is refused.
TEST_F(MarkTest, ChooseIconFirstOpensTheIconWindowInstead)
{
    H_DATABASE_bUpdateValueU32(FCID_STOS, 1, P_NORMAL);
    T_NAV_vHandleMarkKey();
    EXPECT_EQ(g_iconWindows, 1);
    T_NAV_vHandleMarkAtPosition();
    EXPECT_EQ(g_vesselIconWindows, 1);
    EXPECT_TRUE(Marks().empty());
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));

    g_markStandins.hooks.pfnGroupSelectWaypointIconForMark = nullptr;
    T_NAV_vHandleMarkKey();
    EXPECT_TRUE(Marks().empty());
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));

    // The plain mark of other tasks does not ask.
    T_NAV_vHandleMark();
    EXPECT_EQ(Marks().size(), 1u);
}

// A given name fills at most 11 bytes and is always ended; in a two-byte
// language 5 wide characters and a 16-bit zero.
TEST_F(MarkTest, NameIsCutToTheFieldAndEnded)
{
    struct Case {
        const char* what;
        bool wide;
        std::string name;
        std::string stored; // all 12 bytes
    } cases[] = {
        {"narrow, 14 characters", false, "ABCDEFGHIJKLMN", std::string("ABCDEFGHIJK\0", 12)},
        {"narrow, 11 characters", false, "ABCDEFGHIJK", std::string("ABCDEFGHIJK\0", 12)},
        {"narrow, short", false, "DOCK", std::string("DOCK\0\0\0\0\0\0\0\0", 12)},
        {"wide, 7 characters", true, std::string("\0A\0B\0C\0D\0E\0F\0G\0\0", 16),
         std::string("\0A\0B\0C\0D\0E\0\0", 12)},
        {"wide, 2 characters", true, std::string("\0X\0Y\0\0", 6), std::string("\0X\0Y\0\0\0\0\0\0\0\0", 12)},
    };
    S32 x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        U_WSTRING_vSetUnicodeLanguage(c.wide ? TRUE : FALSE);
        Boat(x += 1000, 0);
        T_NAV_vHandleNamedMark(c.name.data());
        U16 slot = T_NAV_nFindWaypointAtPosition(POINT{x, 0}, FALSE);
        ASSERT_NE(slot, NAV_ID_NONE);
        EXPECT_EQ(std::string(W(slot).sName, 12), c.stored);
        EXPECT_EQ(W(slot).u8Icon, 0);
    }
    // The icon window's copy is single-byte.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    POINT at = {x += 1000, 0};
    BOOLEAN valid = FALSE;
    T_NAV_vHandleNamedMarkWithoutUpdatingPos("ABCDEFGHIJKLMNOP", 3, &at, &valid);
    U16 slot = T_NAV_nFindWaypointAtPosition(at, FALSE);
    ASSERT_NE(slot, NAV_ID_NONE);
    EXPECT_EQ(std::string(W(slot).sName, 12), std::string("ABCDEFGHIJK\0", 12));
    EXPECT_TRUE(valid);
}

// The new record is in the store ("wpts") and linked into the default group.
TEST_F(MarkTest, MarkIsLinkedIntoTheDefaultGroup)
{
    T_NAV_vHandleMark();
    std::vector<U16> marks = Marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(Exists(Path("wpts", marks[0])));
    EXPECT_TRUE(Contains(DefaultGroupMembers(), marks[0]));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(marks[0]));
}

// The memory-card task's mark: the position used and whether there was one,
// also when a waypoint already stood there.
TEST_F(MarkTest, NamedMarkWithIconReportsThePlaceUsed)
{
    POINT pt = {1, 1};
    BOOLEAN valid = TRUE;
    T_NAV_vHandleNamedMarkWithIcon("S00001", 29, &pt, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(pt.x, 100000);
    EXPECT_EQ(pt.y, 200000);
    U16 slot = T_NAV_nFindWaypointAtPosition(pt, FALSE);
    ASSERT_NE(slot, NAV_ID_NONE);
    EXPECT_STREQ(W(slot).sName, "S00001");
    EXPECT_EQ(W(slot).u8Icon, 29);

    valid = FALSE;
    pt = POINT{0, 0};
    T_NAV_vHandleNamedMarkWithIcon("S00002", 29, &pt, &valid);
    EXPECT_TRUE(valid) << "a waypoint already there still gives the place";
    EXPECT_EQ(pt.x, 100000);
    EXPECT_EQ(Marks().size(), 1u);

    Invalidate(FCID_ILON);
    T_NAV_vHandleNamedMarkWithIcon("S00003", 29, &pt, &valid);
    EXPECT_FALSE(valid);
    T_NAV_vHandleNamedMarkWithIcon("S00003", 29, NULL, NULL); // both outputs optional
    EXPECT_EQ(Marks().size(), 1u);
}

// Marks at the boat while the cursor is active: no depth, and the cursor
// goes onto the new waypoint; the icon window's mark takes its saved place.
TEST_F(MarkTest, MarksAtAGivenPlaceWithTheCursorActive)
{
    Cursor(5000, 6000);
    Depth(20.0f);
    T_NAV_vHandleMarkAtPosition();
    U16 atBoat = T_NAV_nFindWaypointAtPosition(POINT{100000, 200000}, FALSE);
    ASSERT_NE(atBoat, NAV_ID_NONE);
    EXPECT_EQ(W(atBoat).u16Depth, 0);
    EXPECT_EQ(g_markStandins.cursorWaypoints, std::vector<U32>{atBoat});

    POINT saved = {-3000, -4000};
    T_NAV_vHandleNamedMarkWithoutUpdatingPos(NULL, 12, &saved, NULL);
    U16 there = T_NAV_nFindWaypointAtPosition(saved, FALSE);
    ASSERT_NE(there, NAV_ID_NONE);
    EXPECT_EQ(W(there).u8Icon, 12);
    EXPECT_EQ(W(there).u16Depth, 0);

    H_DATABASE_bUpdateValueBoolean(FCID_ICAC, FALSE, P_NORMAL);
    saved = POINT{-3000, 4000};
    T_NAV_vHandleNamedMarkWithoutUpdatingPos(NULL, 12, &saved, NULL);
    EXPECT_EQ(W(T_NAV_nFindWaypointAtPosition(saved, FALSE)).u16Depth, 2000) << "cursor off: the boat's depth";
}

// Where a mark would go now, for the icon window before it opens.
TEST_F(MarkTest, PositionBeforeMark)
{
    struct Case {
        const char* what;
        bool cursor, chartPane, fix, vessel;
        bool ok;
        S32 x, y;
        bool fixError;
    } cases[] = {
        {"cursor off: the boat", false, true, true, false, true, 100000, 200000, false},
        {"cursor on a chart pane", true, true, true, false, true, 5000, 6000, false},
        {"cursor on another pane", true, false, true, false, false, 0, 0, false},
        {"vessel asked for", true, false, true, true, true, 100000, 200000, false},
        {"no fix", false, true, false, false, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_markStandins = MarkStandins{};
        g_markStandins.chartCursorPane = c.chartPane ? TRUE : FALSE;
        Boat(100000, 200000);
        if (!c.fix)
            Invalidate(FCID_ILAT);
        Cursor(5000, 6000);
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, c.cursor ? TRUE : FALSE, P_NORMAL);
        Took(SEMA_KEYCLICK_BAD);
        POINT pt = {0, 0};
        EXPECT_EQ(T_NAV_vGetPosBeforeMark(&pt, c.vessel ? TRUE : FALSE) != FALSE, c.ok);
        if (c.ok) {
            EXPECT_EQ(pt.x, c.x);
            EXPECT_EQ(pt.y, c.y);
        }
        EXPECT_EQ(Took(SEMA_KEYCLICK_BAD), !c.ok);
        EXPECT_EQ(g_markStandins.errors.size(), c.fixError ? 1u : 0u);
    }
    EXPECT_FALSE(T_NAV_vGetPosBeforeMark(NULL, FALSE));
    EXPECT_TRUE(Marks().empty());
}

} // namespace
