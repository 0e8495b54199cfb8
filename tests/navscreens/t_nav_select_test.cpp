// The selection lists: the waypoint list in name order over a store in a
// temporary root, its keys (up, down, right takes, EXIT closes), and the
// lake lists that do not open while no lake chart is the source.
#include <gtest/gtest.h>

#include <vector>

#include "core/u_lang_texts.h"
#include "graphics/g_color.h"
#include "graphics/gfx_canvas.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "navdata/navstore_fixture.h"
#include "navscreens/t_nav_select.h"
#include "platform/p_ids.h"

namespace {

// The callbacks are lambdas without captures, so the chosen entries reach the tests through this
// global, which SetUp clears.
std::vector<U32> g_chosen;

class SelectTest : public NavStoreTest {
protected:
    // The kernel is started once per suite because the list and TearDown use its mailboxes.
    static void SetUpTestSuite() { L_KERNEL_vInit(); }
    void SetUp() override
    {
        NavStoreTest::SetUp();
        g_chosen.clear();
        // The close in SetUp clears any list a test left open before this fixture ran.
        T_NAV_SELECT_vClose();
    }
    void TearDown() override
    {
        T_NAV_SELECT_vClose();
        // Each message the list posted to M_KEYB or M_VIEW is received and freed, so none is left
        // for the next test.
        for (MBOX box : {M_KEYB, M_VIEW})
            while (MsgHeader* m = L_MBOX_Receive(box))
                H_MEMORY_vFree(m);
        NavStoreTest::TearDown();
    }
    // Key sends a KEY_DOWN change and returns whether the open list took it. The default direction
    // only matters for KEY_CURSOR.
    static BOOLEAN Key(U32 key, CURSOR_POSITION dir = CURSOR_UP)
    {
        MSG_KEY_CHANGE k{};
        k.key = key;
        k.state = KEY_DOWN;
        k.cursor = dir;
        return T_NAV_SELECT_bHandleKey(&k);
    }
};

TEST_F(SelectTest, WaypointListInNameOrderHandsTheChosenSlotOn)
{
    // With an empty store the setup returns FALSE and no list opens.
    EXPECT_FALSE(T_NAV_EDIT_bSelectWaypointSetup([](U32 n) { g_chosen.push_back(n); }, FALSE,
                                                 &Select_Waypoint_To_Move_Cursor_To, 1))
        << "no waypoints: nothing opens";
    // The waypoints are added as C, A, B, and the list holds the slots AddLinked returned. Sorting
    // by name must therefore give a, b, c.
    const U16 c = AddLinked(Wpt("CHARLIE", 1, 1)), a = AddLinked(Wpt("ALPHA", 2, 2)), b = AddLinked(Wpt("BRAVO", 3, 3));
    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup([](U32 n) { g_chosen.push_back(n); }, FALSE,
                                                &Select_Waypoint_To_Move_Cursor_To, 1));
    const NAV_SELECT_LIST l = T_NAV_SELECT_GetList();
    EXPECT_EQ(NAV_SELECT_WAYPOINTS, l.eKind);
    EXPECT_EQ(&Select_Waypoint_To_Move_Cursor_To, l.pTitle);
    ASSERT_EQ(3u, l.u32Count);
    EXPECT_EQ((std::vector<U32>{a, b, c}),
              (std::vector<U32>{T_NAV_SELECT_u32EntryIndex(0), T_NAV_SELECT_u32EntryIndex(1),
                                T_NAV_SELECT_u32EntryIndex(2)}));

    // North at the top is still taken (TRUE) but moves nothing.
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_NORTH)) << "already at the top";
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH)) << "held at the bottom";
    // Three presses south from row 0 stop at row 2, the last entry.
    EXPECT_EQ(2u, T_NAV_SELECT_GetList().u32Highlight);
    // East takes the highlighted entry, row 2, which is CHARLIE's slot c.
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_EAST));
    EXPECT_EQ(std::vector<U32>{c}, g_chosen);
    EXPECT_EQ(NAV_SELECT_NONE, T_NAV_SELECT_GetList().eKind) << "closed by the choice";
    EXPECT_FALSE(Key(KEY_EXIT)) << "a closed list takes no key";
}

TEST_F(SelectTest, ExitClosesWithoutAChoice)
{
    AddLinked(Wpt("ALPHA", 2, 2));
    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup([](U32 n) { g_chosen.push_back(n); }, FALSE, nullptr, 1));
    // Any key is reported as taken while the list is open, but only EXIT closes it without a
    // choice.
    EXPECT_TRUE(Key(KEY_GOTO)) << "other keys are swallowed while the list is up";
    EXPECT_TRUE(Key(KEY_EXIT));
    EXPECT_TRUE(g_chosen.empty());
    EXPECT_EQ(NAV_SELECT_NONE, T_NAV_SELECT_GetList().eKind);
}

TEST_F(SelectTest, DrawnWithTheHighlightFollowingTheKeys)
{
    G_TRUETYPE_bInit();
    AddLinked(Wpt("ALPHA", 2, 2));
    AddLinked(Wpt("BRAVO", 3, 3));
    ASSERT_TRUE(T_NAV_EDIT_bSelectWaypointSetup([](U32) {}, FALSE, &Select_Waypoint_To_Move_Cursor_To, 1));
    // mark is the colour expected only at the highlighted row.
    const COLOR mark = gCOLOR_pcolColorTable[34];
    // Rows hang from the title at the top of the centred 420 x 298 box.
    const int x = 200, top = (480 - 298) / 2 + 298 - 6 - 26;
    const int row0 = top - 26 + 2, row1 = top - 52 + 2;
    gfxtest::Canvas page(800, 480, 0x0001);
    T_NAV_SELECT_vDraw(&page.bm, nullptr);
    EXPECT_EQ(mark, page.At(x, row0));
    EXPECT_NE(mark, page.At(x, row1));
    Key(KEY_CURSOR, CURSOR_SOUTH);
    gfxtest::Canvas next(800, 480, 0x0001);
    T_NAV_SELECT_vDraw(&next.bm, nullptr);
    EXPECT_NE(mark, next.At(x, row0));
    EXPECT_EQ(mark, next.At(x, row1));
    T_NAV_SELECT_vClose();
    gfxtest::Canvas closed(800, 480, 0x0001);
    T_NAV_SELECT_vDraw(&closed.bm, nullptr);
    // A closed list draws nothing, so the canvas has no changed pixels.
    EXPECT_TRUE(closed.Changed().empty());
}

TEST_F(SelectTest, LakeListsStayShutWithoutALakeChart)
{
    // Both lake setups return FALSE while the generic chart is the source, and the point copy
    // fails as well; pt and scale are not checked afterwards.
    EXPECT_FALSE(T_NAV_EDIT_bSelectLakeListSetup([](U32) {}, FALSE, &Select_Lake_To_Move_Cursor_To));
    EXPECT_FALSE(T_NAV_EDIT_bSelectGmqLakeListSetup([](S32) {}, FALSE, &Select_Lake));
    POINT pt = {1, 2};
    S32 scale = 7;
    EXPECT_FALSE(T_NAV_vCopyLakeListPoint(0, &pt, &scale));
    EXPECT_EQ(NAV_SELECT_NONE, T_NAV_SELECT_GetList().eKind);
}

} // namespace
