// Searching the whole group tree: the case-insensitive substring rules, the
// match of each kind, the walk's order, parents and limits (loops, depth,
// the 3,100-result list), the criteria windows, the path of the highlighted
// result, "Jump To", "Delete" and leaving the search.
#include "wpmanager/wpm_support.h"

#include <functional>
#include <string>
#include <vector>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "navdata/store_faults.h"
#include "navigation/t_nav_route.h"
#include "platform/p_cmd_ids.h"
#include "sensors/t_alarm.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_search.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

constexpr U32 kJune5th2024 = 1717581600; // 2024-06-05 10:00 UTC

// Builds the two-byte form of a single-byte text: a zero byte before each character, then two zero
// bytes to end it. For example, "AB" becomes the six bytes 00 'A' 00 'B' 00 00. The result holds
// zero bytes inside, so callers compare it by size() or pass c_str() to code that reads two bytes
// at a time, never to strlen.
std::string Wide(const std::string& s)
{
    std::string w;
    for (char c : s) {
        w.push_back('\0');
        w.push_back(c);
    }
    w.append(2, '\0');
    return w;
}

// One row of the search result list: the item and the two levels above it where the walk met it.
// operator== lets whole result vectors be compared in one EXPECT_EQ.
struct Result {
    U16 id, parent, grand;
    bool operator==(const Result& o) const { return id == o.id && parent == o.parent && grand == o.grand; }
};
// Found by GoogleTest through argument-dependent lookup, so a failed comparison prints each row as
// hex id/parent/grandparent.
void PrintTo(const Result& r, std::ostream* os) { *os << std::hex << r.id << "/" << r.parent << "/" << r.grand; }

// Fixture for the search tests. BuildTree fills the fields below with the item ids of the sample
// tree, so each test can name items rather than numbers.
class SearchTest : public WpmTest {
protected:
    // Root: Harbour {Crab, ABBEY, Trip {Crab, lab 2, Crab}}, Reef {Crab, Deep {Zulu track, aab}}.
    U16 crab, abbey, lab2, aab, trip, zulu, harbour, reef, deep;

    // Installs the search hooks, opens the alarm mailbox so error notes can be read back, and
    // fixes the date format and distance unit that the expected texts and numbers below assume.
    void SetUp() override
    {
        WpmTest::SetUp();
        // Zero-initialised, so only the two hooks set here are installed and every other entry
        // stays null.
        T_NAV_GROUP_OPS ops{};
        ops.pfnExitSearch = T_NAV_GROUP_vExitSearch;
        ops.pfnGetRootPath = T_NAV_GROUP_vGetRootPath;
        T_NAV_GROUP_vSetOps(&ops);
        // Errors that the code sends to the alarm task arrive in this mailbox, where Alarms()
        // collects them.
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        // Drains anything already waiting, so each test's Alarms() sees only the notes it caused
        // itself.
        Alarms();
        // Date format 0 gives mm/dd/yy texts, as the date-window cases show; distance unit 3 is
        // read as nautical miles with factor 1.0 in the distance-window test.
        H_DATABASE_bUpdateValueU32(FCID_SIDF, 0, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SUDS, 3, P_NORMAL);
    }
    void TearDown() override
    {
        // A test that starts a route leaves navigation running, so it is stopped before the alarm
        // box is drained for the next test.
        T_NAV_vEndNavigationNow();
        Alarms();
        WpmTest::TearDown();
    }

    // Builds the tree shown in the fixture comment. Crab is linked four times and Deep sits two
    // levels down, which is what the walk-order, path and delete tests rely on.
    void BuildTree()
    {
        // Crab alone gets a date and icon 3, so the date, icon and Fish category searches each
        // expect only Crab.
        crab = PokeWpt("Crab", 3, kJune5th2024);
        abbey = PokeWpt("ABBEY", 21);
        lab2 = PokeWpt("lab 2", 5);
        aab = PokeWpt("aab", 5);
        // All four waypoints lie on one line at x = 1000, 3000, 5000 and 20000. With the boat at
        // the origin they rank by distance as ABBEY, aab, lab 2, Crab, which the distance cases
        // depend on.
        T_NAV_pGetWaypoint(crab)->pt = POINT{20000, 0};
        T_NAV_pGetWaypoint(abbey)->pt = POINT{1000, 0};
        T_NAV_pGetWaypoint(lab2)->pt = POINT{5000, 0};
        T_NAV_pGetWaypoint(aab)->pt = POINT{3000, 0};
        // Trip holds Crab twice, so one route gives two extra links to the same waypoint.
        trip = PokeRoute(0, "Trip", {crab, lab2, crab});
        zulu = PokeTrack(0, "Zulu");
        harbour = PokeGroup("Harbour", Root(), {crab, abbey, trip});
        // Deep is made without a parent because Reef, which has to list Deep, does not exist yet.
        // Its parent is set once Reef has an id.
        deep = PokeGroup("Deep", NAV_ID_NONE, {zulu, aab});
        reef = PokeGroup("Reef", Root(), {crab, deep});
        T_NAV_pGetGroupSlot(deep)->header.u16ParentIndex = reef;
        // Harbour is linked before Reef, which puts Harbour's subtree first in the walk order that
        // the expected lists use.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), harbour));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), reef));
    }

    // A two-byte language throughout, its texts 16-bit like the fields.
    static void TwoByte(bool on)
    {
        // The language entry is removed first, so switching off leaves no language set at all.
        // When switching on, it is stored as a default setting that never expires.
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        if (on)
            H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 26, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        // The string layer is switched as well, so comparisons and window texts use the same width
        // as the chosen language.
        U_WSTRING_vSetUnicodeLanguage(on ? TRUE : FALSE);
    }
    static void Boat(S32 x, S32 y)
    {
        // The map x goes into the longitude field and y into the latitude field. Boat(0, 0) puts
        // the boat at the origin of BuildTree's line.
        H_DATABASE_bUpdateValueS32(FCID_ILON, x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, y, P_NORMAL);
    }

    // Reads the first u16ListCount entries of the page's three parallel arrays: the item, its
    // parent and its grandparent.
    static std::vector<Result> Results()
    {
        std::vector<Result> r;
        const T_NAV_GROUP_PAGE& p = Page();
        for (U32 i = 0; i < p.u16ListCount; i++)
            r.push_back(Result{p.au16ListIDs[i], p.au16CurrentParentID[i], p.au16CurrentGrandParentID[i]});
        return r;
    }
    static std::vector<U16> Ids()
    {
        std::vector<U16> r;
        for (const Result& x : Results())
            r.push_back(x.id);
        return r;
    }

    static void Search(SEARCHBY_MENU_MODE kind, const SEARCHBYMODE& data)
    {
        // A copy is passed, so the caller's const value never reaches the non-const parameter that
        // vSearchData takes.
        SEARCHBYMODE d = data;
        T_NAV_GROUP_vSearchData(&d, (U16)kind);
    }
    static void ByName(const char* text)
    {
        SEARCHBYMODE d{};
        // Copying at most sizeof sName - 2 bytes into the zeroed struct keeps at least two zero
        // bytes at the end. The name is then terminated whether it is read one byte or two bytes
        // at a time.
        strncpy(d.sName, text, sizeof d.sName - 2);
        Search(SEARCHBY_NAME, d);
    }
    // The navigation errors sent to the alarm task since the last call.
    static std::vector<std::string> Alarms()
    {
        std::vector<std::string> texts;
        // Keeps receiving until the box is empty. Only set-alarm commands that carry a string are
        // kept as texts, but every message of any kind is freed.
        while (MsgHeader* h = L_MBOX_Receive(M_ALARM)) {
            const auto* m = reinterpret_cast<const ALARM_SET_MESSAGE*>(h);
            if (m->header.Cmd == CMD_ID_SET_ALARM && m->pMessageString != nullptr)
                texts.push_back(m->pMessageString);
            H_MEMORY_vFree(h);
        }
        return texts;
    }
    static void Highlight(U32 index)
    {
        // Splits an absolute result index into the first row of its page and the row within that
        // page. With R rows per page, index 2R + 1 gives a first row of 2R and a highlight of 1.
        // vFillPage then refreshes the shown rows for that page.
        Page().u16FirstShowItemIndexInList = (U16)(index - index % GROUP_MGR_ROWS_PER_PAGE);
        Page().u16HighlightIndex = (U16)(index % GROUP_MGR_ROWS_PER_PAGE);
        T_NAV_GROUP_vFillPage();
    }
    static std::vector<std::string> Path()
    {
        std::vector<std::string> r;
        // Entry 0 of the path is skipped, so a result directly under the root gives an empty path.
        for (U32 i = 1; i < Page().u16CurrentGroupPathDepth; i++)
            r.push_back(Page().strGroupPath[i]);
        return r;
    }
};

// ---- substring rules ----

TEST(SearchText, CaseInsensitiveSubstringOfSingleByteTexts)
{
    // Single-byte mode, so these cases read the texts one byte per character.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    struct Case {
        const char* hay;
        const char* needle;
        int at; // -1: none
    } cases[] = {
        {"Crab", "ab", 2},
        {"ABBEY", "ab", 0},
        {"lab 2", "ab", 1},
        {"aab", "ab", 1},     // the first candidate fails, the search goes on after it
        {"aab", "AB", 1},
        {"ab", "abc", -1},    // the haystack ends first
        {"xyz", "", 3},       // an empty needle matches at the end
        {"A`", "a@", 0},      // after the first character, bit 0x20 alone may differ
        {"[\\]^", "[|}~", 0},
        {"[\\]^", "{|}~", -1},  // "{" is no case of "["
        {"`", "@", -1},       // the first character only in its ASCII cases
        {"x\xC9t\xE9t", "\xE9T", 3},
        {"x\xC9t", "\xE9t", -1},
        {"Bay", "ay ", -1},   // the end of the haystack never matches a blank
    };
    for (const Case& c : cases) {
        // Turns the returned pointer into an offset, with -1 for no match, so each case is checked
        // with one comparison.
        const char* r = stristr(c.hay, c.needle);
        EXPECT_EQ(r == nullptr ? -1 : (int)(r - c.hay), c.at) << c.hay << " / " << c.needle;
    }
}

TEST(SearchText, NeedleOfNoneOrMoreThanTwelveBytesGivesTheHaystack)
{
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    const char* hay = "Harbour";
    // With an empty needle, or one longer than 12 bytes, the haystack itself comes back, and not a
    // null. So such needles count as a match at offset 0.
    EXPECT_EQ(U_WSTRING_pw_stristr(hay, ""), hay);
    EXPECT_EQ(U_WSTRING_pw_stristr(hay, "zzzzzzzzzzzzz"), hay) << "13 bytes";
    EXPECT_EQ(U_WSTRING_pw_stristr(hay, "zzzzzzzzzzzz"), nullptr) << "12 bytes are looked for";
    EXPECT_EQ(U_WSTRING_pw_stristr(hay, "BOUR"), hay + 3);

    // In two-byte mode each character is two bytes. In "Crab" the characters start at bytes 0, 2,
    // 4 and 6, so "AB" matches "ab" at byte 4.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    const std::string wide = Wide("Crab"), ab = Wide("AB");
    EXPECT_EQ(U_WSTRING_pw_stristr(wide.c_str(), ab.c_str()), wide.c_str() + 4);
    const std::string seven = Wide("abcdefg"); // 14 bytes
    // Seven characters make 14 bytes, over the 12-byte limit, so the whole haystack is returned
    // just as in the single-byte case.
    EXPECT_EQ(U_WSTRING_pw_stristr(wide.c_str(), seven.c_str()), wide.c_str());
    // Characters from 256 on match only themselves; below, ASCII folding only.
    const char kana[] = {0x30, 0x42, 0x00, 'A', 0, 0};
    const char kanaNeedle[] = {0x30, 0x42, 0x00, 'a', 0, 0};
    const char other[] = {0x30, 0x43, 0, 0};
    // Both characters are below 256 but outside ASCII. They get no case folding, so the two forms
    // differ, unlike the 'A' / 'a' pair after kana.
    const char eacute[] = {0x00, (char)0xC9, 0, 0}, eacuteLower[] = {0x00, (char)0xE9, 0, 0};
    EXPECT_EQ(U_WSTRING_pw_stristr(kana, kanaNeedle), kana);
    EXPECT_EQ(U_WSTRING_pw_stristr(kana, other), nullptr);
    EXPECT_EQ(U_WSTRING_pw_stristr(eacute, eacuteLower), nullptr);
    // Single-byte mode is restored so the tests that follow are not read as two-byte texts.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

// ---- match rules ----

TEST_F(SearchTest, MatchRulesOfEachKind)
{
    // A reference to the stored criterion, which vComparionData matches each candidate against.
    // Each case resets it and sets only the fields its search kind reads.
    SEARCHBYMODE& k = T_NAV_GROUP_pSearchState()->criterion;
    auto cand = [](const char* name, U8 icon, double dist, const char* date) {
        SEARCHBYMODE c{};
        strncpy(c.sName, name, sizeof c.sName - 2);
        c.u8Icon = icon;
        c.fDistance = dist;
        strncpy(c.sDateTime, date, sizeof c.sDateTime - 1);
        return c;
    };
    struct Case {
        const char* what;
        SEARCHBY_MENU_MODE mode;
        std::function<void(SEARCHBYMODE&)> set;
        SEARCHBYMODE c;
        bool match;
    };
    auto name = [](const char* n) { return [n](SEARCHBYMODE& k) { strcpy(k.sName, n); }; };
    auto range = [](double lo, double hi) {
        return [lo, hi](SEARCHBYMODE& k) {
            k.fDistanceMin = lo;
            k.fDistanceMax = hi;
        };
    };
    auto icon = [](U8 i) { return [i](SEARCHBYMODE& k) { k.u8Icon = i; }; };
    auto cat = [](U8 c) { return [c](SEARCHBYMODE& k) { k.u8IconCategory = c; }; };
    auto date = [](const char* d) { return [d](SEARCHBYMODE& k) { strcpy(k.sDateTime, d); }; };
    // In the distance cases a maximum of 0 means no upper bound, and the maximum itself still
    // matches. Category 0 takes any candidate, group marks included, while an exact icon search
    // never takes a group mark.
    const Case cases[] = {
        {"substring", SEARCHBY_NAME, name("ab"), cand("Crab", 0, 0, ""), true},
        {"no substring", SEARCHBY_NAME, name("ba"), cand("Crab", 0, 0, ""), false},
        {"empty text", SEARCHBY_NAME, name(""), cand("Crab", 0, 0, ""), true},
        {"13 bytes", SEARCHBY_NAME, name("abcdefghijklm"), cand("Crab", 0, 0, ""), true},
        {"12 bytes", SEARCHBY_NAME, name("abcdefghijkl"), cand("Crab", 0, 0, ""), false},
        {"same date", SEARCHBY_DATE, date("05.06.24"), cand("", 0, 0, "05.06.24"), true},
        {"other date", SEARCHBY_DATE, date("05.06.24"), cand("", 0, 0, "06.06.24"), false},
        {"no date", SEARCHBY_DATE, date("05.06.24"), cand("", 0, 0, ""), false},
        {"inside", SEARCHBY_DISTANCE, range(1, 5), cand("", 0, 3, ""), true},
        {"on the maximum", SEARCHBY_DISTANCE, range(1, 5), cand("", 0, 5, ""), true},
        {"beyond", SEARCHBY_DISTANCE, range(1, 5), cand("", 0, 5.01, ""), false},
        {"below", SEARCHBY_DISTANCE, range(1, 5), cand("", 0, 0.99, ""), false},
        {"max 0: no maximum", SEARCHBY_DISTANCE, range(2, 0), cand("", 0, 40075004, ""), true},
        {"max 0, below min", SEARCHBY_DISTANCE, range(2, 0), cand("", 0, 1.5, ""), false},
        {"max = min", SEARCHBY_DISTANCE, range(2, 2), cand("", 0, 9, ""), true},
        {"same icon", SEARCHBY_ICON, icon(3), cand("", 3, 0, ""), true},
        {"other icon", SEARCHBY_ICON, icon(3), cand("", 4, 0, ""), false},
        {"group mark", SEARCHBY_ICON, icon(200), cand("", SEARCH_MARK_GROUP, 0, ""), false},
        {"All takes groups", SEARCHBY_ICON_CATEGORY, cat(0), cand("", SEARCH_MARK_GROUP, 0, ""), true},
        {"Fish takes a fish", SEARCHBY_ICON_CATEGORY, cat(2), cand("", 32, 0, ""), true},
        {"Fish no route", SEARCHBY_ICON_CATEGORY, cat(2), cand("", SEARCH_MARK_ROUTE, 0, ""), false},
        {"Fish no anchor", SEARCHBY_ICON_CATEGORY, cat(2), cand("", 6, 0, ""), false},
        {"icon in two lists", SEARCHBY_ICON_CATEGORY, cat(6), cand("", 11, 0, ""), true},
        {"category 9", SEARCHBY_ICON_CATEGORY, cat(9), cand("", 3, 0, ""), false},
    };
    for (const Case& c : cases) {
        // Resets the criterion, so a field set by an earlier case cannot affect this one.
        k = SEARCHBYMODE{};
        c.set(k);
        // The result is compared against FALSE, not TRUE, so that any non-zero BOOLEAN counts as a
        // match.
        EXPECT_EQ(T_NAV_GROUP_vComparionData(&c.c, c.mode) != FALSE, c.match) << c.what;
    }
}

// ---- the walk ----

// Crab is linked four times (Harbour, twice in Trip, Reef): it is listed once,
// where the walk meets it first.
TEST_F(SearchTest, EmptyNameListsTheWholeTreeInWalkOrderWithParents)
{
    BuildTree();
    const U16 none = NAV_ID_NONE, root = Root();
    // An empty name matches everything, so the result list is the whole walk.
    ByName("");
    EXPECT_EQ(Results(), (std::vector<Result>{
                             {harbour, root, none},
                             {crab, harbour, root},
                             {abbey, harbour, root},
                             {trip, harbour, root},
                             {lab2, trip, harbour},
                             {reef, root, none},
                             {deep, reef, root},
                             {zulu, deep, reef},
                             {aab, deep, reef},
                         }));
    // The stored result count equals the nine rows listed: each of Crab's four links gives just
    // one row.
    EXPECT_EQ(T_NAV_GROUP_pSearchState()->u16SearchResultListCount, 9);
    EXPECT_EQ(Page().eMode, MODE_SEARCH);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_STREQ(Page().strLowSelectionBarText, "Done");
    EXPECT_STREQ(Page().strInstructionText, "Search Results");
    EXPECT_EQ(Page().u16ShowItemsCount, GROUP_MGR_ROWS_PER_PAGE);
    // The second visible row is Crab, so its shown parent is Harbour, the group it was first met
    // in.
    EXPECT_EQ(Page().au16ShowCurrentParentID[1], harbour);
}

TEST_F(SearchTest, EachKindFindsItsItems)
{
    BuildTree();
    // The boat at the origin gives the distance cases their ranking by x along BuildTree's line.
    Boat(0, 0);
    struct Case {
        const char* what;
        SEARCHBY_MENU_MODE mode;
        SEARCHBYMODE data;
        std::vector<U16> ids;
    };
    auto with = [](auto f) {
        SEARCHBYMODE d{};
        f(d);
        return d;
    };
    // Format 1 reads "05.06.24" as dd.mm.yy, the form in which Crab's date is compared.
    H_DATABASE_bUpdateValueU32(FCID_SIDF, 1, P_NORMAL);
    const Case cases[] = {
        {"name ab", SEARCHBY_NAME, with([](SEARCHBYMODE& d) { strcpy(d.sName, "ab"); }),
         {crab, abbey, lab2, aab}},
        {"date", SEARCHBY_DATE, with([](SEARCHBYMODE& d) { strcpy(d.sDateTime, "05.06.24"); }), {crab}},
        // Waypoints from 2 NM on; a route's points lie beyond any distance.
        {"distance 2..", SEARCHBY_DISTANCE, with([](SEARCHBYMODE& d) { d.fDistanceMin = 2; }), {crab, lab2}},
        {"distance 1..5", SEARCHBY_DISTANCE,
         with([](SEARCHBYMODE& d) {
             d.fDistanceMin = 1;
             d.fDistanceMax = 5;
         }),
         {aab}},
        {"icon", SEARCHBY_ICON, with([](SEARCHBYMODE& d) { d.u8Icon = 3; }), {crab}},
        {"Fish", SEARCHBY_ICON_CATEGORY, with([](SEARCHBYMODE& d) { d.u8IconCategory = 2; }), {crab}},
        {"All", SEARCHBY_ICON_CATEGORY, with([](SEARCHBYMODE& d) { d.u8IconCategory = 0; }),
         {harbour, crab, abbey, trip, lab2, reef, deep, zulu, aab}},
    };
    for (const Case& c : cases) {
        Search(c.mode, c.data);
        EXPECT_EQ(Ids(), c.ids) << c.what;
    }
}

TEST_F(SearchTest, DistanceWithoutPositionIsRefusedWithTheFixNote)
{
    BuildTree();
    // Browsing Harbour, with no boat position ever written in this test, is the page state that
    // the refused search must leave as it was.
    T_NAV_GROUP_bEnterGroup(harbour, NAV_ID_NONE);
    // Set explicitly, so the mode check after the refusal shows that the search never switched to
    // search mode.
    Page().eMode = MODE_BROWSE;
    const std::vector<U16> before = List();
    Clicks();
    SEARCHBYMODE d{};
    d.fDistanceMin = 2;
    Search(SEARCHBY_DISTANCE, d);
    EXPECT_TRUE(Clicks().bad);
    // Exactly one note is expected, so a refusal that also started the search would show up as
    // extra notes or a changed list.
    EXPECT_EQ(Alarms(), (std::vector<std::string>{"GPS Fix required for this operation"}));
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(List(), before);
}

TEST_F(SearchTest, TwoByteDateTextIsComparedWhole)
{
    BuildTree();
    // Format 1 makes the criterion dd.mm.yy, matching Crab's stored date.
    H_DATABASE_bUpdateValueU32(FCID_SIDF, 1, P_NORMAL);
    TwoByte(true);
    SEARCHBYMODE d{};
    strcpy(d.sDateTime, "05.06.24");
    Search(SEARCHBY_DATE, d);
    const std::string want = Wide("05.06.24");
    // The stored criterion is in two-byte form with zero bytes inside, so only want.size() bytes
    // are compared: 18 for the eight characters and their end.
    EXPECT_EQ(std::string(T_NAV_GROUP_pSearchState()->criterion.sDateTime, want.size()), want);
    EXPECT_EQ(Ids(), (std::vector<U16>{crab}));
    strcpy(d.sDateTime, "05.06.25");
    Search(SEARCHBY_DATE, d);
    EXPECT_TRUE(Ids().empty()) << "the year, past 12 bytes, still counts";
    TwoByte(false);
}

TEST_F(SearchTest, LoopingTreeIsWalkedOnce)
{
    const U16 w1 = PokeWpt("W1"), w2 = PokeWpt("W2");
    const U16 b = PokeGroup("B", NAV_ID_NONE, {w2, NAV_ID_NONE});
    const U16 a = PokeGroup("A", Root(), {w1, b});
    // Slot 1 of B's body, left empty above, now links back to A, so A holds B and B holds A.
    T_NAV_pGetGroupSlot(Body(b, 0))->body.u16Item[1] = a; // B holds A, A holds B
    T_NAV_pGetGroupSlot(b)->header.u16ParentIndex = a;
    T_NAV_pGetGroupSlot(a)->header.u16ParentIndex = b;
    // The body's next index now points at itself, so a walk that follows the chain without a guard
    // would never end.
    T_NAV_pGetGroupSlot(Body(a, 0))->body.u16NextIndex = Body(a, 0); // and a body chain onto itself
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), a));
    ByName("");
    // Each group and waypoint appears once, in the order met, even though the links loop.
    EXPECT_EQ(Results(), (std::vector<Result>{{a, Root(), NAV_ID_NONE}, {w1, a, Root()}, {b, a, Root()}, {w2, b, a}}));
    for (U32 i = 0; i < Page().u16ListCount; i++) {
        Highlight(i);
        T_NAV_GROUP_vGetRootPath();
        // For every row, building its root path must stop within the path array.
        EXPECT_LE(Page().u16CurrentGroupPathDepth, GROUP_MGR_PATH_DEPTH);
    }
}

TEST_F(SearchTest, DeepTreeIsWalkedWithoutRecursion)
{
    // 1,400 nested groups, each a header and a body: the bottom one holds a waypoint.
    const U16 w = PokeWpt("BOTTOM");
    // Built from the bottom up, so each new group can list the one below it, which then gets the
    // new group as its parent.
    U16 below = PokeGroup("G1400", NAV_ID_NONE, {w});
    for (int i = 1399; i >= 1; i--) {
        const U16 g = PokeGroup(("G" + std::to_string(i)).c_str(), NAV_ID_NONE, {below});
        T_NAV_pGetGroupSlot(below)->header.u16ParentIndex = g;
        below = g;
    }
    // Only the top group hangs from the root. A walk that recursed once per level would go 1,400
    // calls deep.
    T_NAV_pGetGroupSlot(below)->header.u16ParentIndex = Root();
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), below));
    ByName("BOTTOM");
    ASSERT_EQ(Ids(), (std::vector<U16>{w}));
    // The path is cut to GROUP_MGR_PATH_DEPTH levels and not grown to 1,400.
    EXPECT_EQ(Page().u16CurrentGroupPathDepth, GROUP_MGR_PATH_DEPTH);
    EXPECT_STREQ(Page().strGroupPath[GROUP_MGR_PATH_DEPTH - 1], "G1400") << "the lowest levels are kept";
}

// More links than the 3100-entry list holds, but each item once: the list
// never fills, whatever the number of links.
TEST_F(SearchTest, MoreLinksThanTheListHoldsListEachItemOnce)
{
    std::vector<U16> items;
    for (int i = 0; i < 600; i++)
        items.push_back(PokeWpt(("W" + std::to_string(i)).c_str()));
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        // Every route holds the same first NAV_MAX_ROUTE_POINTS waypoints, which are already
        // linked directly in the group.
        std::vector<U16> pts(items.begin(), items.begin() + NAV_MAX_ROUTE_POINTS);
        items.push_back(PokeRoute(r, ("R" + std::to_string(r)).c_str(), pts));
    }
    const U16 g = PokeGroup("ALL", Root(), items);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), g));
    ByName(""); // 1 + 600 + 50 * 51 = 3151 links
    // One row for the group, one per waypoint and one per route: waypoints met again inside routes
    // add no rows, so the list stays below its limit.
    EXPECT_EQ(Page().u16ListCount, 1 + 600 + NAV_MAX_ROUTES);
    EXPECT_EQ(T_NAV_GROUP_pSearchState()->u16SearchResultListCount, 1 + 600 + NAV_MAX_ROUTES);
    // The last row is the last route, so the walk reached the end of the group rather than
    // stopping early.
    EXPECT_EQ(Page().au16ListIDs[Page().u16ListCount - 1], items.back()) << "the last route, walked to the end";
}

TEST_F(SearchTest, KeysTypeANameAndEnterRunsTheSearch)
{
    BuildTree();
    T_NAV_GROUP_bEnterGroup(Root(), NAV_ID_NONE);
    Page().eMode = MODE_BROWSE;
    // The page is put in the state the options menu leaves it in, where the name window is
    // normally opened from.
    Page().eInputState = STATE_OPTIONS_MENU;
    T_NAV_GROUP_vSearchByName(0);
    // Sends one key through the same handler the page uses, so the window's own key rules apply.
    auto press = [](U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0) {
        const MSG_KEY_CHANGE k = wpm::Key(key, c);
        T_NAV_GROUP_bHandleKeys(&k);
    };
    // Right starts the text at its first place; up steps a blank through
    // "-", "/", "+" to "A" and "B"; EXIT ends the text, down reaches "Enter".
    press(KEY_CURSOR, CURSOR_EAST);
    for (int i = 0; i < 5; i++)
        press(KEY_CURSOR, CURSOR_NORTH);
    press(KEY_EXIT);
    // Five steps up from a blank, along the order the comment gives, leave the single character
    // "B".
    EXPECT_STREQ(T_NAV_GROUP_pSearchWindow(SEARCHBY_NAME)->pEditFields[0].value_string, "B");
    press(KEY_CURSOR, CURSOR_SOUTH);
    press(KEY_CURSOR, CURSOR_EAST);
    // Choosing "Enter" closes the window and runs the search at once.
    EXPECT_FALSE(Page().pPopupWindow->bActive);
    EXPECT_EQ(Page().eMode, MODE_SEARCH);
    // Every item whose name holds a "b" in either case: Harbour, Crab, ABBEY, lab 2 and aab. Reef,
    // Deep, Trip and Zulu hold none.
    EXPECT_EQ(Ids(), (std::vector<U16>{harbour, crab, abbey, lab2, aab}));
}

// ---- path, jump, delete, leave ----

TEST_F(SearchTest, PathOfTheHighlightedResult)
{
    BuildTree();
    ByName("");
    // One expected path per row of the empty-name walk, in walk order. Rows directly under the
    // root have empty paths.
    const std::vector<std::vector<std::string>> want = {
        {}, {"Harbour"}, {"Harbour"}, {"Harbour"}, {"Harbour", "Trip"}, {}, {"Reef"}, {"Reef", "Deep"}, {"Reef", "Deep"},
    };
    ASSERT_EQ(Page().u16ListCount, want.size());
    for (U32 i = 0; i < want.size(); i++) {
        Highlight(i);
        T_NAV_GROUP_vGetRootPath();
        EXPECT_EQ(Path(), want[i]) << i;
        // The highlighted result is also kept in the search state, as an index into the whole
        // list.
        EXPECT_EQ(T_NAV_GROUP_pSearchState()->u16HighLightSearchResultListIndex, i);
    }
    // The Down key moves the path along.
    Highlight(3);
    const MSG_KEY_CHANGE down = wpm::Key(KEY_CURSOR, CURSOR_SOUTH);
    T_NAV_GROUP_bItemListHandleKeys(&down);
    EXPECT_EQ(Path(), (std::vector<std::string>{"Harbour", "Trip"}));
}

TEST_F(SearchTest, JumpToARoutePointOpensTheRouteAndLeftReturnsToItsGroup)
{
    BuildTree();
    ByName("lab");
    ASSERT_EQ(Results(), (std::vector<Result>{{lab2, trip, harbour}}));
    // Jumping to a result found inside a route opens that route as the current group, with the
    // result highlighted.
    T_NAV_GROUP_vSearchJumpTo(0);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(Page().u16CurrentGroupID, trip);
    EXPECT_EQ(List(), (std::vector<U16>{crab, lab2, crab}));
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), lab2);
    // The grandparent is cleared, and the result count drops to zero, because the page has left
    // search mode.
    EXPECT_EQ(Page().au16CurrentGrandParentID[0], NAV_ID_NONE);
    EXPECT_EQ(T_NAV_GROUP_pSearchState()->u16SearchResultListCount, 0);
    const MSG_KEY_CHANGE left = wpm::Key(KEY_CURSOR, CURSOR_WEST);
    // Left goes up from the route to Harbour, the group Trip was found in, with Trip highlighted.
    T_NAV_GROUP_bItemListHandleKeys(&left);
    EXPECT_EQ(Page().u16CurrentGroupID, harbour);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), trip);
}

TEST_F(SearchTest, JumpToAGroupMemberOpensItsGroup)
{
    BuildTree();
    ByName("aab");
    T_NAV_GROUP_vSearchJumpTo(0);
    EXPECT_EQ(Page().u16CurrentGroupID, deep);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), aab);
    // The parent is Reef, taken from the tree and not from the search row.
    EXPECT_EQ(Page().u16ParentGroupID, reef);
}

TEST_F(SearchTest, DeletingAWaypointOfTheActiveRouteFoundInAGroupIsRefused)
{
    BuildTree();
    Boat(0, 0);
    // The active route uses ABBEY, Crab and lab 2, so all three count as in use.
    ROUTE active = Rte("GO", {abbey, crab, lab2});
    ASSERT_TRUE(T_NAV_bGoToRouteRecord(&active));
    Alarms();
    // Crab is found directly in Harbour. There, a waypoint that the active route uses cannot be
    // unlinked.
    ByName("crab");
    ASSERT_EQ(Results(), (std::vector<Result>{{crab, harbour, Root()}}));
    Clicks();
    Highlight(0);
    T_NAV_GROUP_vSearchDelete();
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Alarms(), (std::vector<std::string>{"Waypoint cannot be deleted because it is used in a route"}));
    EXPECT_EQ(Page().u16ListCount, 1);
    // After the refusal, Harbour's body still holds Crab in its first slot.
    EXPECT_EQ(T_NAV_pGetGroupSlot(Body(harbour, 0))->body.u16Item[0], crab);

    // Found inside a route, a waypoint of the active route leaves that route.
    ByName("lab");
    ASSERT_EQ(Results(), (std::vector<Result>{{lab2, trip, harbour}}));
    // Found inside Trip, lab 2 is removed from that route instead of being refused.
    T_NAV_GROUP_vSearchDelete();
    EXPECT_TRUE(Clicks().good);
    EXPECT_TRUE(Results().empty());
    const ROUTE* r = T_NAV_pGetRoute(0);
    // The route at slot 0 keeps only its two Crab entries.
    EXPECT_EQ(std::vector<U16>(r->anWaypoint, r->anWaypoint + r->nCount), (std::vector<U16>{crab, crab}));
}

TEST_F(SearchTest, DeletingWhatNavigationSteersByIsRefused)
{
    BuildTree();
    Boat(0, 0);
    // aab is two levels below Reef and one below Deep; lab 2 is inside Trip. So every case below
    // holds something this route steers by.
    ROUTE active = Rte("GO", {aab, lab2});
    ASSERT_TRUE(T_NAV_bGoToRouteRecord(&active));
    Alarms();
    struct Case {
        const char* name;
        const char* note;
    } cases[] = {
        {"Reef", "Some of the selected data is in use and cannot be deleted"}, // aab lies two levels down
        {"Deep", "Some of the selected data is in use and cannot be deleted"},
        {"Trip", "This Route is in use and cannot be deleted"},
    };
    // Each case expects one result, one refused click, one note of its own, and the result still
    // listed.
    for (const Case& c : cases) {
        ByName(c.name);
        ASSERT_EQ(Page().u16ListCount, 1) << c.name;
        Clicks();
        T_NAV_GROUP_vSearchDelete();
        EXPECT_TRUE(Clicks().bad) << c.name;
        EXPECT_EQ(Alarms(), (std::vector<std::string>{c.note})) << c.name;
        EXPECT_EQ(Page().u16ListCount, 1) << c.name;
    }
    T_NAV_GROUP_bEnterGroup(Root(), NAV_ID_NONE);
    // Both top groups are still linked to the root after all three refusals.
    EXPECT_EQ(List(), (std::vector<U16>{harbour, reef}));
}

TEST_F(SearchTest, DeleteAsksFirstAndUnlinksFromTheResultsParentOnly)
{
    BuildTree();
    ByName("crab");
    ASSERT_EQ(Results(), (std::vector<Result>{{crab, harbour, Root()}}));
    // This asks first: it stores vSearchDelete as the yes-action, and nothing is removed until
    // NavConfYes runs it.
    T_NAV_GROUP_vSearchDeleteEX(0);
    EXPECT_EQ(Page().pfnNavConfYes, T_NAV_GROUP_vSearchDelete);
    T_NAV_GROUP_vNavConfYes();
    EXPECT_EQ(Page().u16ListCount, 0);
    T_NAV_GROUP_bEnterGroup(harbour, NAV_ID_NONE);
    EXPECT_EQ(List(), (std::vector<U16>{abbey, trip}));
    T_NAV_GROUP_bEnterGroup(reef, NAV_ID_NONE);
    // Only the link under the result's own parent, Harbour, is removed. Reef's link to Crab stays.
    EXPECT_EQ(List(), (std::vector<U16>{crab, deep})) << "the other group keeps its link";
}

// A delete the store refuses (its flash full): the refused click, the result
// still listed and still linked.
TEST_F(SearchTest, ADeleteTheStoreRefusesIsRefused)
{
    BuildTree();
    ByName("crab");
    ASSERT_EQ(Results(), (std::vector<Result>{{crab, harbour, Root()}}));
    Clicks();
    {
        // The refusal lasts as long as this object, and the inner block ends it before the group
        // is read again below.
        navfaults::FullFlash full;
        T_NAV_GROUP_vSearchDelete();
    }
    const ClickCount c = Clicks();
    EXPECT_TRUE(c.bad);
    EXPECT_FALSE(c.good);
    EXPECT_EQ(Page().u16ListCount, 1);
    T_NAV_GROUP_bEnterGroup(harbour, NAV_ID_NONE);
    // Crab keeps its place between ABBEY and Trip, so the refused delete did not even move the
    // link.
    EXPECT_EQ(List(), (std::vector<U16>{abbey, crab, trip}));
}

TEST_F(SearchTest, DeletingTheGroupAboveTheDefaultGroupResetsItToTheRoot)
{
    BuildTree();
    // Deep sits below Reef, so deleting Reef takes the default group out of the tree.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(deep));
    ByName("Reef");
    ASSERT_EQ(Ids(), (std::vector<U16>{reef}));
    T_NAV_GROUP_vSearchDelete();
    // The default falls back to the root, both in the group data and in the stored setting read
    // next.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
    U32 sndg = 0;
    H_DATABASE_bFetchU32(FCID_SNDG, &sndg, nullptr, nullptr);
    EXPECT_EQ(sndg, Root());
    EXPECT_EQ(Page().eMode, MODE_SEARCH) << "the results stay on screen";
    EXPECT_EQ(Page().u16ListCount, 0);
    // The page stays in search mode with an empty list, and its first shown row is cleared to
    // NAV_ID_NONE.
    EXPECT_EQ(Page().au16ShowItemIDs[0], NAV_ID_NONE);
}

TEST_F(SearchTest, AGroupLinkedTwiceKeepsItsParentWhenOneLinkGoes)
{
    BuildTree();
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(deep));
    // Deep now hangs from both Harbour and Reef, and Harbour's link is met first in the walk.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(harbour, deep));
    const U16 parent = T_NAV_pGetGroupSlot(deep)->header.u16ParentIndex;
    ByName("Deep");
    ASSERT_EQ(Results(), (std::vector<Result>{{deep, harbour, Root()}}));
    T_NAV_GROUP_vSearchDelete();
    // Removing the Harbour link leaves Deep's parent index as it was before that link was added.
    EXPECT_EQ(T_NAV_pGetGroupSlot(deep)->header.u16ParentIndex, parent);
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), deep) << "still reached from the root";
    ByName("Deep");
    // Deep is now found through its remaining link under Reef.
    EXPECT_EQ(Results(), (std::vector<Result>{{deep, reef, Root()}}));
}

TEST_F(SearchTest, LeavingTheSearchShowsTheRoot)
{
    BuildTree();
    // The flag is set to a different kind first, so the check after leaving shows that it was
    // reset.
    T_NAV_GROUP_pSearchState()->eSearchbyFlag = SEARCHBY_DATE;
    ByName("ab");
    Highlight(2);
    T_NAV_GROUP_vGetRootPath();
    const MSG_KEY_CHANGE exit = wpm::Key(KEY_EXIT);
    // The page is put in options-menu state with the window up, the state in which EXIT leaves the
    // search.
    Page().eInputState = STATE_OPTIONS_MENU;
    Page().bWPMWindowUp = TRUE;
    T_NAV_GROUP_bHandleKeys(&exit);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(Page().u16CurrentGroupID, Root());
    EXPECT_EQ(List(), (std::vector<U16>{harbour, reef}));
    // Leaving shows the root with a depth of 1 and an empty path entry, so nothing of the
    // highlighted result's path is left behind.
    EXPECT_EQ(Page().u16CurrentGroupPathDepth, 1);
    EXPECT_EQ(Page().strGroupPath[1][0], 0);
    EXPECT_EQ(Page().au16CurrentGrandParentID[1], NAV_ID_NONE);
    EXPECT_EQ(T_NAV_GROUP_pSearchState()->eSearchbyFlag, SEARCHBY_NAME);
    EXPECT_EQ(T_NAV_GROUP_pSearchState()->u16SearchResultListCount, 0);
}

// ---- the criteria windows ----

TEST_F(SearchTest, WindowsAreSetUpAsTheirOpenersSay)
{
    // Default icon 3. The icon window starts at it, and the category window starts at category 2,
    // the category that holds icon 3.
    H_DATABASE_bUpdateValueU32(FCID_SWDI, 3, P_NORMAL);
    struct Case {
        void (*open)(U32);
        SEARCHBY_MENU_MODE kind;
        const char* title;
        S32 height;
        std::vector<GROUP_MGR_EDIT_TYPE> types;
    } cases[] = {
        {T_NAV_GROUP_vSearchByName, SEARCHBY_NAME, "Search By Name", 148, {EDIT_TYPE_CHAR, EDIT_TYPE_SAVE}},
        {T_NAV_GROUP_vSearchByDate, SEARCHBY_DATE, "Search By Date", 148, {EDIT_TYPE_CHAR, EDIT_TYPE_SAVE}},
        {T_NAV_GROUP_vSearchByDistance, SEARCHBY_DISTANCE, "Search By Distance", 202,
         {EDIT_TYPE_CHAR, EDIT_TYPE_CHAR, EDIT_TYPE_SAVE}},
        {T_NAV_GROUP_vSearchByIcon, SEARCHBY_ICON, "Search By Icon", 148, {EDIT_TYPE_ICON, EDIT_TYPE_SAVE}},
        {T_NAV_GROUP_vSearchByIconCategory, SEARCHBY_ICON_CATEGORY, "Search By Icon Category", 148,
         {EDIT_TYPE_STRING_LIST, EDIT_TYPE_SAVE}},
    };
    for (const Case& c : cases) {
        c.open(0);
        POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pSearchWindow(c.kind);
        EXPECT_EQ(Page().pPopupWindow, &w->parent) << c.title;
        EXPECT_EQ(T_NAV_GROUP_pSearchState()->eSearchbyFlag, c.kind);
        EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(w->parent.strTitle), c.title);
        EXPECT_EQ(w->parent.nWidth, 410);
        EXPECT_EQ(w->parent.nHeight, c.height);
        EXPECT_EQ(w->u32Index, c.kind);
        EXPECT_FALSE(w->bDirty);
        EXPECT_EQ(w->pUpdateDataFunc, T_NAV_GROUP_bUpdateSearch);
        EXPECT_EQ(w->pCancelFunc, nullptr);
        std::vector<GROUP_MGR_EDIT_TYPE> types;
        // The field list ends at the first entry with a null name.
        for (const EDIT_FIELD* f = w->pEditFields; f->name != nullptr; f++)
            types.push_back(f->type);
        EXPECT_EQ(types, c.types) << c.title;
        EXPECT_EQ(w->pEditFields[0].highlight, 0);
        // The first field starts highlighted and the last one, "Enter", does not.
        EXPECT_EQ(w->pEditFields[types.size() - 1].highlight, -1);
        EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(w->pEditFields[types.size() - 1].name), "Enter");
    }
    const EDIT_FIELD& name = T_NAV_GROUP_pSearchWindow(SEARCHBY_NAME)->pEditFields[0];
    // The name field in single-byte mode: eleven characters, each of any kind.
    EXPECT_EQ(name.string_len, 11);
    EXPECT_STREQ(name.candidate_mask, "CCCCCCCCCCC");
    EXPECT_STREQ(name.value_string, "");
    EXPECT_EQ(T_NAV_GROUP_pSearchWindow(SEARCHBY_ICON)->pEditFields[0].value_string[0], 3);
    EXPECT_EQ(T_NAV_GROUP_pSearchWindow(SEARCHBY_ICON_CATEGORY)->pEditFields[0].value_string[0], 2) << "Fish";
}

TEST_F(SearchTest, DateWindowHoldsTodayInTheDateFormat)
{
    // "IDTM" 1,600,000,000 is 13 September 2020, 12:26 UTC.
    struct Case {
        U32 sidf;
        const char* label;
        const char* text;
    } cases[] = {
        {0, "mm/dd/yy", "09/13/20"},
        {1, "dd.mm.yy", "13.09.20"},
        {2, "yy.mm.dd", "20.09.13"},
        {7, "yy.mm.dd", "09/13/20"}, // an unknown format leaves the label as it was
    };
    // The cases run in order. The last one relies on the previous case having left the label at
    // yy.mm.dd.
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID_SIDF, c.sidf, P_NORMAL);
        T_NAV_GROUP_vSearchByDate(0);
        const EDIT_FIELD& f = T_NAV_GROUP_pSearchWindow(SEARCHBY_DATE)->pEditFields[0];
        EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(f.name), c.label) << c.sidf;
        EXPECT_STREQ(f.value_string, c.text) << c.sidf;
        // Eight characters, with digits in the mask and the separators left fixed.
        EXPECT_EQ(f.string_len, 8);
        EXPECT_STREQ(f.candidate_mask, "99 99 99");
    }
}

TEST_F(SearchTest, DistanceWindowReadsTheUserUnitIntoNauticalMiles)
{
    struct Case {
        U32 suds;
        const char* min;
        const char* max;
        double factor;
    } cases[] = {
        {2, "Dist. Min (sm)", "Dist. Max (sm)", 0.868976},
        {4, "Dist. Min (km)", "Dist. Max (km)", 0.539957},
        {3, "Dist. Min (nm)", "Dist. Max (nm)", 1.0},
        {9, "Dist. Min (nm)", "Dist. Max (nm)", 1.0},
    };
    // Each unit's label is checked, then "12" and " 3" are read back in nautical miles. For
    // example, 12 sm × 0.868976 = 10.427712 NM. A maximum below the minimum is taken as entered.
    // The unknown unit 9 is read as nautical miles.
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID_SUDS, c.suds, P_NORMAL);
        T_NAV_GROUP_vSearchByDistance(0);
        POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pSearchWindow(SEARCHBY_DISTANCE);
        EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(w->pEditFields[0].name), c.min);
        EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(w->pEditFields[1].name), c.max);
        // The minimum field starts at "0" padded with blanks to its full width.
        EXPECT_STREQ(w->pEditFields[0].value_string, "0       ");
        EXPECT_EQ(w->pEditFields[1].left_part_percent, 55);
        strcpy(w->pEditFields[0].value_string, "12      ");
        strcpy(w->pEditFields[1].value_string, " 3      ");
        EXPECT_TRUE(T_NAV_GROUP_bUpdateSearch(w));
        const SEARCHBYMODE* d = static_cast<const SEARCHBYMODE*>(w->pData);
        EXPECT_NEAR(d->fDistanceMin, 12 * c.factor, 1e-9) << c.suds;
        EXPECT_NEAR(d->fDistanceMax, 3 * c.factor, 1e-9) << c.suds;
    }
}

TEST_F(SearchTest, TwoByteWindowsHoldTwoByteTextsAndReadThemBack)
{
    TwoByte(true);
    T_NAV_GROUP_vSearchByDate(0);
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pSearchWindow(SEARCHBY_DATE);
    const std::string today = Wide("09/13/20");
    // In two-byte mode, today's date is held in two-byte form. string_len still counts the eight
    // characters, not the bytes.
    EXPECT_EQ(std::string(w->pEditFields[0].value_string, today.size()), today);
    EXPECT_EQ(w->pEditFields[0].string_len, 8);
    T_NAV_GROUP_bUpdateSearch(w);
    // Reading it back turns the text into the single-byte criterion.
    EXPECT_STREQ(static_cast<SEARCHBYMODE*>(w->pData)->sDateTime, "09/13/20");
    T_NAV_GROUP_vSearchByDistance(0);
    w = T_NAV_GROUP_pSearchWindow(SEARCHBY_DISTANCE);
    const std::string seven = Wide("7       ");
    // Only the maximum field is overwritten, so the minimum keeps its initial 0.
    memcpy(w->pEditFields[1].value_string, seven.data(), seven.size());
    T_NAV_GROUP_bUpdateSearch(w);
    EXPECT_EQ(static_cast<SEARCHBYMODE*>(w->pData)->fDistanceMin, 0.0);
    EXPECT_EQ(static_cast<SEARCHBYMODE*>(w->pData)->fDistanceMax, 7.0);
    T_NAV_GROUP_vSearchByName(0);
    const EDIT_FIELD& name = T_NAV_GROUP_pSearchWindow(SEARCHBY_NAME)->pEditFields[0];
    // In two-byte mode the name field holds 5 characters instead of 11.
    EXPECT_EQ(name.string_len, 5);
    EXPECT_EQ(name.type, EDIT_TYPE_CHAR_U) << "not Korean or Chinese";
    TwoByte(false);
}

TEST_F(SearchTest, UpdateCopiesTheFieldsAndRefusesNoDay)
{
    T_NAV_GROUP_vSearchByName(0);
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pSearchWindow(SEARCHBY_NAME);
    strcpy(w->pEditFields[0].value_string, "ab   ");
    EXPECT_TRUE(T_NAV_GROUP_bUpdateSearch(w));
    // Trailing blanks are dropped when the field is copied into the criterion.
    EXPECT_STREQ(static_cast<SEARCHBYMODE*>(w->pData)->sName, "ab") << "trailing blanks go";

    struct Case {
        const char* text;
        bool refused;
    } dates[] = {{"02/29/24", false}, {"02/29/23", true}, {"04/31/24", true}, {"13/01/24", true},
                 {"12/31/99", false}, {"00/10/24", true}, {"01/00/24", true}};
    T_NAV_GROUP_vSearchByDate(0);
    w = T_NAV_GROUP_pSearchWindow(SEARCHBY_DATE);
    for (const Case& c : dates) {
        strcpy(w->pEditFields[0].value_string, c.text);
        Clicks();
        // The update returns TRUE even when the date is refused: the refusal is only the bad
        // click, and the text is still copied.
        EXPECT_TRUE(T_NAV_GROUP_bUpdateSearch(w)) << "searched as entered";
        EXPECT_EQ(Clicks().bad, c.refused) << c.text;
        EXPECT_STREQ(static_cast<SEARCHBYMODE*>(w->pData)->sDateTime, c.text);
    }

    H_DATABASE_bUpdateValueU32(FCID_SWDI, 11, P_NORMAL); // Environment comes before Alerts
    T_NAV_GROUP_vSearchByIconCategory(0);
    w = T_NAV_GROUP_pSearchWindow(SEARCHBY_ICON_CATEGORY);
    // The window starts at the category that holds default icon 11.
    EXPECT_EQ(w->pEditFields[0].value_string[0], 1);
    EXPECT_TRUE(T_NAV_GROUP_pEditState()->bSearchByIconCategory);
    w->pEditFields[0].value_string[0] = 6;
    T_NAV_GROUP_bUpdateSearch(w);
    EXPECT_EQ(static_cast<SEARCHBYMODE*>(w->pData)->u8IconCategory, 6);
    // The chosen category is kept in the search state as well as in the criterion.
    EXPECT_EQ(T_NAV_GROUP_pSearchState()->eSearchbyIconCategoryFlag, 6);
    H_DATABASE_vDeleteEntry(FCID_SWDI);
    T_NAV_GROUP_vSearchByIconCategory(0);
    // Without a default icon, the window keeps the category chosen before.
    EXPECT_EQ(w->pEditFields[0].value_string[0], 6) << "without a default icon the choice stays";
}

} // namespace
