// The lake lists: letter groups built from a lake-chart card's lake list,
// sorted with only A to Z folded, the first non-empty group at opening, the
// wrap-around keys, and groups larger than the list buffer.
#include "edit_fixture.h"
#include "edit_golden.h"

#include <stdlib.h>

#include <fstream>
#include <string>

#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic_internal.h"
#include "chart/u_chart_lakelist_internal.h"
#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"

namespace {

using namespace tnavedit;

// Filled by the choice callback that Open passes. That lambda captures nothing, so it records each
// chosen record number here. SetUp clears it because it outlives each test.
std::vector<U32> g_lakes;

// Each test gets a fresh temporary device root, named by TARROW_DEVROOT, and the shoal-book source
// mode. TearDown empties the lake list, puts back any earlier TARROW_DEVROOT or unsets it, and
// deletes the root.
class LakeLists : public NavEditTest {
protected:
    // dev is the temporary root. old and hadOld keep the caller's TARROW_DEVROOT, so TearDown can
    // tell "restore" from "unset".
    std::string dev, old;
    bool hadOld = false;

    void SetUp() override
    {
        NavEditTest::SetUp();
        g_lakes.clear();
        U_CHART_GENERIC_vResetForTest();
        dev = tsupport::MakeTempDir("lakes");
        if (const char* o = getenv("TARROW_DEVROOT")) {
            hadOld = true;
            old = o;
        }
        setenv("TARROW_DEVROOT", dev.c_str(), 1);
        U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    }
    void TearDown() override
    {
        // A null source with zero counts builds an empty list, so the next test starts with no
        // lakes. NoLakeInAnyLetterGroupOpensNothing relies on this.
        U_CHART_LAKELIST_vBuild(nullptr, 0, 0);
        U_CHART_GENERIC_vResetForTest();
        if (hadOld)
            setenv("TARROW_DEVROOT", old.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(dev);
        NavEditTest::TearDown();
    }
    // One card's lake list: name and high-definition flag per lake.
    void Card(const std::vector<std::pair<std::string, bool>>& lakes)
    {
        // The file goes under the temporary root at the path that the source record below names,
        // plus the shoal-book directory. Every row has county Pine at 46.5, -94.25, with flag "VQ"
        // for high-definition and "XX" otherwise.
        const std::string dir = dev + "/mnt/mmc0/shoalbk";
        // An ASSERT in this void helper ends only the helper. The calling test carries on and
        // fails later at Open.
        ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
        std::ofstream out(dir + "/lakelist.txt", std::ios::binary);
        out << "Name\tCounty\tLat\tLon\tWidth\tHeight\tAcres\tFlag\n";
        for (const auto& [name, hd] : lakes)
            out << name << "\tPine\t46.5\t-94.25\t800\t480\t40\t" << (hd ? "VQ" : "XX") << "\n";
        // Closing flushes the rows before the build reads the file.
        out.close();
        const SbmLakeListSource record = {"/mnt/mmc0/", SHOALBOOK, 0};
        U_CHART_LAKELIST_vBuild(&record, 1, 1);
    }
    static BOOLEAN Open()
    {
        // Opens the lake list with no confirmation. The result says whether any group had lakes.
        return T_NAV_EDIT_bSelectLakeListSetup([](U32 n) { g_lakes.push_back(n); }, nullptr,
                                               &Select_Lake_To_Move_Cursor_To);
    }
    static std::vector<std::string> Shown()
    {
        std::vector<std::string> out;
        // Maps each sorted index of the current group to its name on card 0, in display order.
        for (U32 i = 0; i < s_WptSel.nCount; i++)
            out.emplace_back(U_CHART_GENERIC_pcLakeListGetName(s_WptSel.au16SortedIndexes[i], 0));
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(LakeLists, NoLakeInAnyLetterGroupOpensNothing)
{
    EXPECT_FALSE(Open()) << "no list";
    // The second row has an empty name. Neither row starts with a letter.
    Card({{"7 Mile Lake", true}, {"", false}});
    EXPECT_FALSE(Open()) << "a digit-first lake is in no letter group, even when high-definition";
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    EXPECT_FALSE(T_NAV_EDIT_bSelectGmqLakeListSetup([](S32) {}, nullptr, &Select_Lake)) << "no fishing list here";
}

TEST_F(LakeLists, OpensOnTheFirstNonEmptyGroupSortedWithoutCase)
{
    Card({{"Mud Lake", false}, {"rice lake", false}, {"MAPLE LAKE", false}, {"maple lake", true},
          {"Ox Lake", false}, {"7 Mile Lake", true}});
    ASSERT_TRUE(Open());
    // A-F and G-L are empty, so the list opens on M-R, with the cursor on the sort row (-1).
    EXPECT_EQ(NAV_LAKELIST_SORT_BY_M_R, s_WptSel.eSortByLakeList);
    EXPECT_EQ(-1, s_WptSel.nPosition);
    const V shown = Shown();
    // Five: both maples, Mud, Ox and rice. The digit-first lake sits only under Hi-Def.
    ASSERT_EQ(5u, shown.size());
    EXPECT_EQ((V{"Mud Lake", "Ox Lake", "rice lake"}), V(shown.begin() + 2, shown.end()));
    // The two maples compare equal, so their order is not checked.
    EXPECT_EQ(0, T_NAV_EDIT_s32StrcmpIgnoreCase(shown[0].c_str(), shown[1].c_str())) << "the two maples";

    // Right to "S - Z" (empty), then "Hi-Def", which holds the digit-first lake.
    const struct {
        CURSOR_POSITION key;
        int click;
        NAV_LAKELIST_SORT_ORDER group;
        U32 count;
    } steps[] = {
        {CURSOR_EAST, 1, NAV_LAKELIST_SORT_BY_S_Z, 0},    {CURSOR_EAST, 1, NAV_LAKELIST_SORT_BY_HI_DEF, 2},
        {CURSOR_EAST, -1, NAV_LAKELIST_SORT_BY_HI_DEF, 2}, {CURSOR_WEST, 1, NAV_LAKELIST_SORT_BY_S_Z, 0},
        {CURSOR_WEST, 1, NAV_LAKELIST_SORT_BY_M_R, 5},    {CURSOR_WEST, 1, NAV_LAKELIST_SORT_BY_G_L, 0},
        {CURSOR_WEST, 1, NAV_LAKELIST_SORT_BY_A_F, 0},    {CURSOR_WEST, -1, NAV_LAKELIST_SORT_BY_A_F, 0},
    };
    // Drains earlier clicks. A click of 1 means the group moved, and -1 means the key was refused
    // at an end: East at Hi-Def, West at A-F. Hi-Def holds 2 lakes, "maple lake" and "7 Mile
    // Lake".
    Clicked();
    for (const auto& s : steps) {
        EXPECT_TRUE(Press(KEY_CURSOR, s.key));
        EXPECT_EQ(s.click, Clicked()) << s.group;
        EXPECT_EQ(s.group, s_WptSel.eSortByLakeList);
        EXPECT_EQ(s.count, s_WptSel.nCount) << s.group;
    }
    // In an empty group Down still clicks, but the cursor stays on the sort row.
    EXPECT_TRUE(Down());
    EXPECT_EQ(1, Clicked()) << "an empty group keeps the sort row";
    EXPECT_EQ(-1, s_WptSel.nPosition);
    EXPECT_TRUE(Up());
    EXPECT_EQ(-1, s_WptSel.nPosition);
}

TEST_F(LakeLists, UpAndDownWrapBetweenTheSortRowAndTheLastLake)
{
    Card({{"Alder", false}, {"bass", false}, {"Cedar", false}});
    ASSERT_TRUE(Open());
    EXPECT_EQ((V{"Alder", "bass", "Cedar"}), Shown()) << "a capital sorts by its small form";
    // Up from the sort row wraps to the last lake (2). nTop stays -1 because three lakes fit under
    // the sort row.
    EXPECT_TRUE(Up());
    EXPECT_EQ(2, s_WptSel.nPosition);
    EXPECT_EQ(-1, s_WptSel.nTop);
    EXPECT_EQ(1, Clicked());
    EXPECT_TRUE(Down());
    EXPECT_EQ(-1, s_WptSel.nPosition);
    EXPECT_EQ(-1, s_WptSel.nTop);
    EXPECT_EQ(1, Clicked());
    // Moves to Alder. Right then chooses it, hands on record 0 and closes the screen.
    Down();
    EXPECT_TRUE(Right());
    EXPECT_EQ(std::vector<U32>{0}, g_lakes) << "Alder's record";
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
}

TEST_F(LakeLists, WrapOverSevenLakesShowsTheLastPage)
{
    std::vector<std::pair<std::string, bool>> lakes;
    for (int i = 1; i <= 7; i++)
        lakes.push_back({"Alder " + std::to_string(i), false});
    Card(lakes);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Up());
    // Seven lakes don't fit beside the sort row. After wrapping, nTop 1 shows lakes 1 to 6, with
    // the last one at the bottom.
    EXPECT_EQ(6, s_WptSel.nPosition);
    EXPECT_EQ(1, s_WptSel.nTop);
}

TEST_F(LakeLists, TheFishingListStopsAtTheLastLetterGroup)
{
    // That list is empty in this build: set the open screen up as its
    // Setup does for a card whose lakes begin with S to Z.
    {
        // The edit lock is held while the shared state is written, and released at the closing
        // brace before any key is pressed.
        L_MUTEX_Scope<RES_NAV_EDIT> lock;
        s_edit.bGmqLakeListMode = TRUE;
        s_WptSel = WptSel{-1, -1, s_au16SortedIndexes, 0, NAV_WPT_SORT_BY_NAME, NAV_LAKELIST_SORT_BY_S_Z,
                          F_DD_MM_MMM, 0, nullptr, nullptr, [](S32) {}};
        tnavedit::Open(NAV_EDIT_SELECT_WAYPOINT, &Select_Lake, T_NAV_EDIT_vRender);
    }
    // S-Z is the last group of this list, so Right is refused and the group stays. Left moves
    // back.
    EXPECT_TRUE(Right());
    EXPECT_EQ(-1, Clicked());
    EXPECT_EQ(NAV_LAKELIST_SORT_BY_S_Z, s_WptSel.eSortByLakeList);
    EXPECT_TRUE(Left());
    EXPECT_EQ(1, Clicked());
}

TEST_F(LakeLists, AGroupLargerThanTheBufferIsCut)
{
    std::vector<std::pair<std::string, bool>> lakes;
    // The names run from "Lake A10000" to "Lake A13099". All start with L, so all fall in G-L.
    for (int i = 0; i < 3100; i++)
        lakes.push_back({"Lake A" + std::to_string(10000 + i), false});
    Card(lakes);
    // The card keeps all 3100 records. The cut to kListMax happens only in the screen's group.
    ASSERT_EQ(3100u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(0));
    ASSERT_TRUE(Open());
    EXPECT_EQ(NAV_LAKELIST_SORT_BY_G_L, s_WptSel.eSortByLakeList);
    EXPECT_EQ(kListMax, s_WptSel.nCount);
}

TEST_F(LakeLists, ALakesPointAndScale)
{
    Card({{"Alder", false}});
    POINT pt = {7, 7};
    S32 scale = -1;
    // Only record 0 exists. Asking for record 1 returns false and leaves pt and scale untouched.
    EXPECT_FALSE(T_NAV_vCopyLakeListPoint(1, &pt, &scale));
    EXPECT_EQ(7, pt.x) << "untouched";
    EXPECT_EQ(-1, scale);
    // Record 0's point is the card's 46.5, -94.25 converted by nv_DegrToMeter. Its scale is the
    // card's own chart scale.
    ASSERT_TRUE(T_NAV_vCopyLakeListPoint(0, &pt, &scale));
    POINT expect;
    const POSITION pos = {46.5, -94.25};
    nv_DegrToMeter(&pos, &expect);
    EXPECT_EQ(expect.x, pt.x);
    EXPECT_EQ(expect.y, pt.y);
    EXPECT_EQ(U_CHART_GENERIC_s32LakeListGetChartScale(0), scale);
}

TEST(LakeNameCompare, OnlyAToZFoldAndBytesCompareUnsigned)
{
    // full is the whole-string result and first is the result with limit n. Results are exactly
    // -1, 0 or 1. Bytes count as unsigned and only A to Z fold: 0xE9 (233) is above 'e' (101), and
    // 0xC9 (201) stays below 0xE9. "lake" against "lakes" is -1 in full but 0 within 4 characters.
    const struct {
        const char *a, *b;
        S32 full;
        U32 n;
        S32 first;
    } cases[] = {
        {"alder", "ALDER", 0, 5, 0},    {"Alder", "bass", -1, 1, -1}, {"bass", "Alder", 1, 3, 1},
        {"lake", "lakes", -1, 4, 0},    {"\xE9t", "et", 1, 1, 1},     {"\xC9T", "\xE9t", -1, 1, -1},
        {"[", "a", -1, 1, -1},          {"", "", 0, 3, 0},            {"Z", "a", 1, 1, 1},
        // A limit of 0 still compares the first characters.
        {"bass", "Alder", 1, 0, 1},     {"Alder", "alps", -1, 0, 0},  {"", "a", -1, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.full, T_NAV_EDIT_s32StrcmpIgnoreCase(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_EQ(c.first, T_NAV_EDIT_s32StrncmpIgnoreCase(c.a, c.b, c.n)) << c.a << " " << c.b;
    }
}

// Both lists' sorts: a bracket before the letters, a capital with its small
// form, an accented byte after z.
TEST(LakeNameCompare, BothListsSortFoldingOnlyAToZ)
{
    // Both comparators, given to qsort, must give the same order.
    for (auto compare : {T_NAV_EDIT_nCompareLakeListItemsByName, T_NAV_EDIT_nCompareGmqLakeListItemsByName}) {
        LakeKey keys[] = {{"\xE9tang", 0}, {"bass", 1}, {"Cedar", 2}, {"alder", 3}, {"[x]", 4}, {"Alder", 5}};
        qsort(keys, 6, sizeof(LakeKey), compare);
        std::vector<std::string> names;
        for (const LakeKey& k : keys)
            names.emplace_back(k.pName);
        // "alder" and "Alder" compare equal and qsort is not stable, so the pair is put in one
        // fixed order before the check.
        if (names[1] == "Alder")
            std::swap(names[1], names[2]); // equal names keep no particular order
        EXPECT_EQ((V{"[x]", "alder", "Alder", "bass", "Cedar", "\xE9tang"}), names);
        EXPECT_EQ(0, compare(&keys[1], &keys[2]));
    }
}

TEST_F(LakeLists, DrawingMatchesItsReference)
{
    // Bass and Cedar fall in A-F, so that group opens. Two Downs put the cursor on the second
    // lake, Cedar Lake.
    Card({{"Mud Lake", false}, {"Bass Lake", true}, {"Cedar Lake", false}, {"Ox Lake", false}});
    ASSERT_TRUE(Open());
    Down();
    Down();
    gfxtest::Canvas canvas(800, 480, 0);
    T_NAV_EDIT_vRender(&canvas.bm, nullptr);
    editgolden::ExpectMatches(canvas, "lake_list_second");
}

} // namespace
