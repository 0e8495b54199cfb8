// Route forms and the editing of a route's points: default names, the
// refusals, Plan Route, reorder, delete, save, discard and travel.
#include "wpmanager/wpm_route_support.h"

#include <functional>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "navdata/store_faults.h"
#include "navdata/t_nav_data.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_route.h"

namespace {

std::string WideToAscii(const char* w)
{
    std::string s;
    for (int i = 0; w[i] != 0 || w[i + 1] != 0; i += 2)
        s.push_back(w[i + 1]);
    return s;
}

// Routes added through the store until upTo slots are used.
void FillRouteSlots(U32 upTo)
{
    U32 used = 0;
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
        used += T_NAV_bRouteUsed(T_NAV_pGetRoute(i)) ? 1 : 0;
    for (; used < upTo; used++) {
        ROUTE r{};
        r.nCount = 1;
        r.u32DateTime = 1500000000;
        snprintf(r.sName, sizeof r.sName, "R%u", (unsigned)used);
        if (T_NAV_nAddRoute(&r) == NAV_ID_NONE)
            return; // every slot for shared routes is used
    }
}

TEST_F(RouteTest, DefaultNameFollowsTheFreeSlot)
{
    struct Case {
        U32 used;
        bool wide;
        const char* want; // nullptr: no name
    } cases[] = {{0, false, "RT001"}, {2, false, "RT003"}, {2, true, "RT03"}, {9, false, "RT010"},
                 {NAV_MAX_ROUTES, false, nullptr}};
    for (const Case& c : cases) {
        for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
            if (T_NAV_bRouteUsed(T_NAV_pGetRoute(i)))
                T_NAV_bDeleteRoute(i, TRUE);
        FillRouteSlots(c.used);
        wpm::UseTwoByteLanguage(c.wide);
        const char* name = T_NAV_GROUP_pGetDefaultRouteName();
        wpm::UseTwoByteLanguage(false);
        if (c.want == nullptr) {
            EXPECT_EQ(name, nullptr) << c.used;
            continue;
        }
        ASSERT_NE(name, nullptr) << c.used;
        EXPECT_EQ(c.wide ? WideToAscii(name) : std::string(name), c.want) << c.used;
    }
}

TEST_F(RouteTest, NewRouteIsRefusedWithoutAFixAndWithAFullStore)
{
    Open();
    struct Case {
        bool fix;
        U32 used;
        const char* note;
    } cases[] = {{false, 0, "GPS Fix required for this operation"},
                 {true, 50, "No more routes can be saved. Out of route memory."}};
    for (const Case& c : cases) {
        if (c.fix)
            Fix();
        FillRouteSlots(c.used);
        T_NAV_GROUP_vNewRoute(0);
        EXPECT_TRUE(Clicks().bad);
        EXPECT_EQ(Notes(), std::vector<std::string>{c.note});
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewRouteCreated);
    }
}

TEST_F(RouteTest, NewRouteInARouteDirectoryOpensNothing)
{
    const U16 r = StoreRoute("AROUND", {wp[0], wp[1]});
    Open();
    Fix();
    T_NAV_GROUP_bEnterRoute(r, NAV_ID_NONE);
    T_NAV_GROUP_vNewRoute(0);
    EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewRouteCreated);
    EXPECT_TRUE(Notes().empty());
}

// "New Route", "Plan Route", three points, then EXIT and Yes: no trace.
TEST_F(RouteTest, PlanRouteThenDiscardLeavesNoTrace)
{
    Open();
    Fix();
    const auto before = Snap();
    T_NAV_GROUP_vNewRoute(0);
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pNewRouteWindow();
    ASSERT_TRUE(T_NAV_GROUP_pEditState()->bNewRouteCreated);
    EXPECT_EQ(w->u32Index, NAV_ID_NONE);
    EXPECT_STREQ(w->pEditFields[0].value_string, "RT001");
    EXPECT_EQ(w->parent.nWidth, 420);
    EXPECT_EQ(w->parent.nHeight, 241);
    ASSERT_TRUE(SaveForm(w));
    const U16 id = NAV_ID_ROUTE_BASE;
    EXPECT_EQ(Page().eMode, MODE_EDIT_ROUTE);
    EXPECT_EQ(Page().u16CurrentEditGroupID, id);
    EXPECT_STREQ(Page().strInstructionText, "Select items and save");
    EXPECT_STREQ(Page().strLowSelectionBarText, "Save RT001");
    EXPECT_TRUE(InGroup(group, id));
    for (int i : {0, 3, 1}) {
        Highlight(wp[i]);
        Press(KEY_CURSOR, CURSOR_EAST);
    }
    EXPECT_EQ(Points(id), (std::vector<U16>{wp[0], wp[3], wp[1]}));
    Press(KEY_EXIT); // to the lower bar
    Press(KEY_EXIT); // "Exit and Discard?"
    AnswerYes();
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(0)));
    EXPECT_FALSE(InGroup(group, id));
    EXPECT_FALSE(Exists(Path("routes", 0)));
    EXPECT_EQ(Snap().routes, before.routes);
}

TEST_F(RouteTest, PlanRouteSavedFromTheLowerBar)
{
    Open();
    Fix();
    T_NAV_GROUP_vNewRoute(0);
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pNewRouteWindow();
    TypeName(w, "EVENING  ");
    ASSERT_TRUE(SaveForm(w));
    const U16 id = Page().u16CurrentEditGroupID;
    for (int i : {2, 4, 6}) {
        Highlight(wp[i]);
        Press(KEY_CURSOR, CURSOR_EAST);
    }
    Press(KEY_EXIT);
    Press(KEY_CURSOR, CURSOR_EAST); // "Save EVENING"
    EXPECT_TRUE(Clicks().good);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    EXPECT_STREQ(r->sName, "EVENING");
    EXPECT_EQ(Points(id), (std::vector<U16>{wp[2], wp[4], wp[6]}));
    EXPECT_EQ(r->u32DateTime, 1600000000u); // "IDTM"
    // What the unit reads back after a restart.
    Restart();
    EXPECT_EQ(Points(id), (std::vector<U16>{wp[2], wp[4], wp[6]}));
}

// Reordering never touches the store's route (travel and the chart read it)
// until the edit is saved.
TEST_F(RouteTest, ReorderStaysInTheManagerUntilSaved)
{
    const U16 r = StoreRoute("ROUND", {wp[0], wp[1], wp[2]});
    Open();
    Highlight(r);
    T_NAV_GROUP_vAddRemoveRoute(0);
    ASSERT_EQ(Page().eMode, MODE_EDIT_ROUTE);
    Press(KEY_CURSOR, CURSOR_EAST); // into the route
    ASSERT_EQ(Page().u16CurrentGroupID, r);
    T_NAV_GROUP_vRouteEditReorder(0);
    ASSERT_EQ(Page().eMode, MODE_REORDER_WAYPOINT_IN_ROUTE);
    const auto file = Read(Path("routes", NAV_u32RouteIndex(r)));
    Press(KEY_CURSOR, CURSOR_SOUTH); // first point one down
    EXPECT_EQ(List(), (std::vector<U16>{wp[1], wp[0], wp[2]}));
    EXPECT_EQ(Page().u16HighlightIndex, 1);
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[0], wp[1], wp[2]}));
    EXPECT_EQ(Read(Path("routes", NAV_u32RouteIndex(r))), file);
    // Leaving the route, adding a point (the store takes it at once) and
    // coming back shows the edited order with the new point at the end.
    Press(KEY_CURSOR, CURSOR_EAST); // place
    Press(KEY_CURSOR, CURSOR_WEST);
    Highlight(wp[3]);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[0], wp[1], wp[2], wp[3]}));
    Highlight(r);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(List(), (std::vector<U16>{wp[1], wp[0], wp[2], wp[3]}));
    Press(KEY_EXIT);
    Press(KEY_CURSOR, CURSOR_EAST); // save
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[1], wp[0], wp[2], wp[3]}));
    Restart();
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[1], wp[0], wp[2], wp[3]}));
}

// Add, delete and reorder, then EXIT and Yes: the record and its file are
// exactly as before.
TEST_F(RouteTest, DiscardRestoresTheRouteExactly)
{
    const U16 r = StoreRoute("BACK", {wp[0], wp[1], wp[2], wp[3]});
    Open();
    const ROUTE before = *T_NAV_pGetRoute(NAV_u32RouteIndex(r));
    const auto file = Read(Path("routes", NAV_u32RouteIndex(r)));
    Highlight(r);
    T_NAV_GROUP_vAddRemoveRoute(0);
    Highlight(wp[5]);
    Press(KEY_CURSOR, CURSOR_EAST); // added (the store writes it at once)
    ASSERT_EQ(T_NAV_pGetRoute(NAV_u32RouteIndex(r))->nCount, 5u);
    Highlight(r);
    Press(KEY_CURSOR, CURSOR_EAST); // into the route
    EXPECT_EQ(List().back(), wp[5]);
    Page().u16HighlightIndex = 1; // W101
    T_NAV_GROUP_vRouteEditDelete(0);
    EXPECT_EQ(List(), (std::vector<U16>{wp[0], wp[2], wp[3], wp[5]}));
    T_NAV_GROUP_vRouteEditReorder(0);
    Press(KEY_CURSOR, CURSOR_SOUTH);
    Press(KEY_EXIT);
    Press(KEY_EXIT);
    AnswerYes();
    EXPECT_EQ(memcmp(T_NAV_pGetRoute(NAV_u32RouteIndex(r)), &before, sizeof before), 0);
    EXPECT_EQ(Read(Path("routes", NAV_u32RouteIndex(r))), file);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(List(), (std::vector<U16>{wp[0], wp[1], wp[2], wp[3]}));
}

// A slot deleted and taken by another route during the edit keeps the new
// route: the discard writes no old copy into it.
TEST_F(RouteTest, DiscardNeverWritesIntoAReusedSlot)
{
    const U16 r = StoreRoute("OLD", {wp[0], wp[1]});
    Open();
    Highlight(r);
    T_NAV_GROUP_vAddRemoveRoute(0);
    Highlight(wp[4]);
    Press(KEY_CURSOR, CURSOR_EAST);
    ASSERT_TRUE(T_NAV_bDeleteRoute(NAV_u32RouteIndex(r), FALSE));
    ROUTE other = Rte("OTHER", {wp[7], wp[8]}, 1700000000);
    ASSERT_EQ(T_NAV_nAddRoute(&other), NAV_u32RouteIndex(r));
    const ROUTE now = *T_NAV_pGetRoute(NAV_u32RouteIndex(r));
    Press(KEY_EXIT);
    Press(KEY_EXIT);
    AnswerYes();
    EXPECT_EQ(memcmp(T_NAV_pGetRoute(NAV_u32RouteIndex(r)), &now, sizeof now), 0);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
}

TEST_F(RouteTest, SwapStopsAtTheEndsAndShortRoutesDoNotReorder)
{
    const U16 r = StoreRoute("ABC", {wp[0], wp[1], wp[2]});
    const U16 one = StoreRoute("ONE", {wp[3]});
    Open();
    T_NAV_GROUP_bEnterRoute(r, NAV_ID_NONE);
    T_NAV_GROUP_vRouteEditReorder(0);
    struct Case {
        S32 index;
        BOOLEAN up;
        std::vector<U16> want;
    } cases[] = {{0, TRUE, {wp[0], wp[1], wp[2]}},
                 {2, FALSE, {wp[0], wp[1], wp[2]}},
                 {2, TRUE, {wp[0], wp[2], wp[1]}},
                 {0, FALSE, {wp[2], wp[0], wp[1]}},
                 {7, FALSE, {wp[2], wp[0], wp[1]}},
                 {-1, TRUE, {wp[2], wp[0], wp[1]}}};
    for (const Case& c : cases) {
        T_NAV_GROUP_vRouteEditChangeWaypointOrder(c.index, c.up);
        EXPECT_EQ(List(), c.want) << c.index << " " << (int)c.up;
    }
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[0], wp[1], wp[2]}));
    // A route of one point stays in browsing.
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_bEnterRoute(one, NAV_ID_NONE);
    Clicks();
    T_NAV_GROUP_vRouteEditReorder(0);
    EXPECT_TRUE(Clicks().good);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
}

TEST_F(RouteTest, DeleteRemovesTheFirstOccurrenceOnly)
{
    const U16 r = StoreRoute("LOOP", {wp[0], wp[1], wp[0], wp[2]});
    Open();
    Highlight(r);
    T_NAV_GROUP_vAddRemoveRoute(0);
    Press(KEY_CURSOR, CURSOR_EAST);
    Page().u16HighlightIndex = 2; // the second W100
    T_NAV_GROUP_vRouteEditDelete(0);
    EXPECT_EQ(List(), (std::vector<U16>{wp[1], wp[0], wp[2]}));
    Press(KEY_EXIT);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[1], wp[0], wp[2]}));
}

// Editing, adding/removing and reordering a route that holds the GoTo
// target are refused with the in-use note.
TEST_F(RouteTest, RouteInUseIsRefused)
{
    const U16 r = StoreRoute("BUSY", {wp[0], wp[1]});
    Open();
    Fix();
    T_NAV_vGoToWaypoint(wp[1]);
    Notes();
    struct Case {
        void (*action)(U32);
        bool inside;
    } cases[] = {{T_NAV_GROUP_vEditRoute, false}, {T_NAV_GROUP_vAddRemoveRoute, false},
                 {T_NAV_GROUP_vRouteEditReorder, true}};
    for (const Case& c : cases) {
        T_NAV_GROUP_vSwitchToBrowseMode();
        T_NAV_GROUP_bEnterGroup(group, r);
        if (c.inside)
            T_NAV_GROUP_bEnterRoute(r, NAV_ID_NONE);
        Clicks();
        c.action(0);
        EXPECT_TRUE(Clicks().bad);
        EXPECT_EQ(Notes(), std::vector<std::string>{"The selected data is in use and cannot be edited"});
        EXPECT_EQ(Page().eMode, MODE_BROWSE);
    }
}

TEST_F(RouteTest, TravelIsRefusedDuringManOverboardAndClosesTheManagerOtherwise)
{
    const U16 r = StoreRoute("TRIP", {wp[0], wp[1]});
    Open();
    Fix();
    Highlight(r);
    T_NAV_vInitiateMOB(wp[8]);
    ASSERT_TRUE(T_NAV_bIsMOBInProgress());
    Notes();
    T_NAV_GROUP_vTravelRouteForward(0);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"MOB navigation is in progress"});
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    T_NAV_vStopMOB();
    T_NAV_GROUP_vTravelRouteReverse(0);
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
    S32 travelled = -1;
    H_DATABASE_bFetchS32(FCID_CCRT, &travelled, nullptr, nullptr);
    EXPECT_EQ(travelled, (S32)NAV_u32RouteIndex(r));
}

TEST_F(RouteTest, HeaderSaveTrimsTheNameAndKeepsThePoints)
{
    std::vector<U16> pts49, pts50;
    for (int i = 0; i < 50; i++)
        (i < 49 ? pts49 : pts50).push_back(wp[i % 9]);
    pts50.insert(pts50.begin(), pts49.begin(), pts49.end());
    const U16 r49 = StoreRoute("FORTYNINE", pts49);
    const U16 r50 = StoreRoute("FIFTY", pts50);
    Open();
    struct Case {
        U16 route;
        const char* typed;
        U8 visible;
        const char* want; // stored name afterwards
        U32 hide;
    } cases[] = {{r49, "LONG LEG  ", 0, "LONG LEG", 1},
                 {r50, "FULL", 1, "FULL", 0},
                 {r50, "   ", 0, "FULL", 0}}; // blanks only: nothing saved
    for (const Case& c : cases) {
        T_NAV_GROUP_bEnterGroup(group, c.route);
        const std::vector<U16> pts = Points(c.route);
        T_NAV_GROUP_vEditRoute(0);
        POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pEditRouteWindow();
        EXPECT_EQ(w->u32Index, c.route) << c.typed;
        TypeName(w, c.typed);
        w->pEditFields[1].value_string[0] = (char)c.visible;
        EXPECT_TRUE(SaveForm(w));
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(c.route));
        EXPECT_STREQ(r->sName, c.want) << c.typed;
        EXPECT_EQ(r->bHide, c.hide) << c.typed;
        EXPECT_EQ(Points(c.route), pts) << c.typed;
    }
}

// A header edit the store refuses: the refused click and the store's note,
// the form open with the edit, and the route as flash holds it, so that a
// cancel leaves memory and flash alike; the same after a start.
TEST_F(RouteTest, AHeaderEditTheStoreRefusesKeepsTheFormOpen)
{
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    const U16 r = StoreRoute("OLD", {wp[0], wp[1]});
    Open();
    T_NAV_GROUP_bEnterGroup(group, r);
    T_NAV_GROUP_vEditRoute(0);
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pEditRouteWindow();
    ASSERT_NE(w, nullptr);
    TypeName(w, "NEW");
    Notes();
    Clicks();
    {
        navfaults::FullFlash full;
        EXPECT_FALSE(SaveForm(w));
    }
    EXPECT_TRUE(Clicks().bad);
    EXPECT_TRUE(w->parent.bActive) << "the form stays open";
    EXPECT_EQ(std::string(w->pEditFields[0].value_string), "NEW") << "with the edit";
    EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
    EXPECT_STREQ(T_NAV_pGetRoute(NAV_u32RouteIndex(r))->sName, "OLD") << "memory as flash holds it";
    Restart();
    EXPECT_STREQ(T_NAV_pGetRoute(NAV_u32RouteIndex(r))->sName, "OLD");
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[0], wp[1]}));
}

TEST_F(RouteTest, SaveAsNeedsANewNameAndRefusesOnAFullStore)
{
    const U16 r = StoreRoute("SOURCE", {wp[0], wp[5], wp[6]}, 1555555555);
    Open();
    Highlight(r);
    T_NAV_GROUP_vSaveAsRoute(0);
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pSaveAsRouteWindow();
    EXPECT_EQ(w->parent.nHeight, 148);
    EXPECT_STREQ(w->pEditFields[0].value_string, "SOURCE");
    EXPECT_FALSE(SaveForm(w)); // the form stays open
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"You must specify a new name"});
    TypeName(w, "COPY");
    ASSERT_TRUE(SaveForm(w));
    const U16 copy = (U16)(NAV_ID_ROUTE_BASE + 1);
    EXPECT_STREQ(T_NAV_pGetRoute(1)->sName, "COPY");
    EXPECT_EQ(Points(copy), Points(r));
    EXPECT_EQ(T_NAV_pGetRoute(1)->u32DateTime, 1555555555u);
    EXPECT_TRUE(InGroup(group, copy));
    // No free slot: the form stays with the refused click and the
    // store-full note; nothing is added.
    FillRouteSlots(NAV_MAX_ROUTES);
    const auto before = Snap();
    Highlight(r);
    T_NAV_GROUP_vSaveAsRoute(0);
    TypeName(w, "THIRD");
    Clicks();
    EXPECT_FALSE(SaveForm(w));
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"No more routes can be saved. Out of route memory."});
    EXPECT_EQ(Snap().routes, before.routes);
}

// A new route or a copy whose link into the directory cannot be written
// would be swept away by the next start: it is taken back, with the store's
// note and no route edit begun. Two starts later nothing of it is left.
TEST_F(RouteTest, ARouteWhoseLinkCannotBeWrittenIsTakenBack)
{
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    const U16 r = StoreRoute("SOURCE", {wp[0], wp[5], wp[6]}, 1555555555);
    Open();
    Fix();
    const struct Case {
        const char* what;
        std::function<POPUP_EDIT_WINDOW*()> open;
    } cases[] = {
        {"new route",
         [] {
             T_NAV_GROUP_vNewRoute(0);
             return T_NAV_GROUP_pNewRouteWindow();
         }},
        {"save as",
         [&] {
             Highlight(r);
             T_NAV_GROUP_vSaveAsRoute(0);
             return T_NAV_GROUP_pSaveAsRouteWindow();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_GROUP_bEnterGroup(group, NAV_ID_NONE);
        POPUP_EDIT_WINDOW* w = c.open();
        ASSERT_NE(w, nullptr);
        TypeName(w, "COPY");
        const Snapshot before = Snap();
        navfaults::BlockedFiles blocked;
        for (U32 s : navfaults::GroupSlots(group))
            ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
        Notes();
        Clicks();
        const auto lastSaved = navfaults::StoreItem(FCID_CLRT);
        SaveForm(w);
        EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
        EXPECT_NE(Page().eMode, MODE_EDIT_ROUTE);
        EXPECT_TRUE(Snap().routes == before.routes) << "no route added";
        EXPECT_EQ(navfaults::StoreItem(FCID_CLRT), lastSaved) << "the last saved route as before";
        blocked.Lift();
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Restart();
            EXPECT_TRUE(Snap().routes == before.routes);
            EXPECT_TRUE(InGroup(group, r));
        }
        T_NAV_GROUP_vSetup();
    }
}

TEST_F(RouteTest, TwoByteLanguagesUseAFourCharacterName)
{
    const U16 r = StoreRoute("AB", {wp[0]});
    Open();
    wpm::UseTwoByteLanguage(true);
    Highlight(r);
    T_NAV_GROUP_vEditRoute(0);
    wpm::UseTwoByteLanguage(false);
    const EDIT_FIELD& f = T_NAV_GROUP_pEditRouteWindow()->pEditFields[0];
    EXPECT_EQ(f.type, EDIT_TYPE_CHAR_U);
    EXPECT_EQ(f.string_len, 4);
    EXPECT_STREQ(f.candidate_mask, "UUUU");
    EXPECT_EQ(T_NAV_GROUP_pEditRouteWindow()->pEditFields[0].left_part_percent, 21);
}

// "Reverse" on the upper bar during an edit turns the edited copy; the
// store's route turns only with the save.
TEST_F(RouteTest, ReverseDuringAnEditTurnsTheCopy)
{
    const U16 r = StoreRoute("TURN", {wp[0], wp[1], wp[2]});
    Open();
    Highlight(r);
    T_NAV_GROUP_vAddRemoveRoute(0);
    Press(KEY_CURSOR, CURSOR_EAST); // into the route
    Page().eInputState = STATE_SORTBY_MENU;
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(List(), (std::vector<U16>{wp[2], wp[1], wp[0]}));
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[0], wp[1], wp[2]}));
    Press(KEY_CURSOR, CURSOR_SOUTH); // the lower bar
    Press(KEY_CURSOR, CURSOR_EAST);  // save
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[2], wp[1], wp[0]}));
}

// A route of 50 points takes no 51st; one of 49 takes its 50th, and the
// save keeps all 50 in order.
TEST_F(RouteTest, FiftyPointsIsTheLimit)
{
    std::vector<U16> pts49;
    for (int i = 0; i < 49; i++)
        pts49.push_back(wp[i % 2]); // no point repeats the one before
    std::vector<U16> pts50 = pts49;
    pts50.push_back(wp[2]);
    const U16 r49 = StoreRoute("FORTYNINE", pts49);
    const U16 r50 = StoreRoute("FIFTY", pts50);
    Open();
    struct Case {
        U16 route;
        bool taken;
        U32 count;
    } cases[] = {{r50, false, 50}, {r49, true, 50}};
    for (const Case& c : cases) {
        T_NAV_GROUP_vSwitchToBrowseMode();
        Highlight(c.route);
        T_NAV_GROUP_vAddRemoveRoute(0);
        Highlight(wp[5]);
        Clicks();
        Press(KEY_CURSOR, CURSOR_EAST);
        const auto k = Clicks();
        EXPECT_EQ(k.good, c.taken);
        EXPECT_EQ(k.bad, !c.taken);
        Press(KEY_EXIT);
        Press(KEY_CURSOR, CURSOR_EAST); // save
        const std::vector<U16> pts = Points(c.route);
        EXPECT_EQ(pts.size(), c.count);
        if (c.taken) {
            EXPECT_EQ(pts.back(), wp[5]);
        }
        Press(KEY_CURSOR, CURSOR_SOUTH); // back to the list
    }
}

// The chart's "Edit" on a route opens the edit-route form over the chart,
// also for the route being travelled; its Save renames the route and closes
// the dialog. A route number out of range opens the form empty.
TEST_F(RouteTest, ChartEntryOpensTheEditFormAsADialog)
{
    const U16 r = StoreRoute("CHARTED", {wp[0], wp[1]});
    Fix();
    T_NAV_vGoToWaypoint(wp[1]);
    ASSERT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup((U16)NAV_u32RouteIndex(r)));
    POPUP_EDIT_WINDOW* w = T_NAV_GROUP_pEditRouteWindow();
    EXPECT_EQ(Page().pPopupWindow, &w->parent);
    EXPECT_EQ(Page().eMode, MODE_WAYPOINTSETTINGS);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_TRUE(w->bOutside);
    EXPECT_EQ(w->u32Index, r);
    EXPECT_STREQ(w->pEditFields[0].value_string, "CHARTED");
    TypeName(w, "CHARTS");
    EXPECT_TRUE(SaveForm(w));
    EXPECT_STREQ(T_NAV_pGetRoute(NAV_u32RouteIndex(r))->sName, "CHARTS");
    EXPECT_EQ(Points(r), (std::vector<U16>{wp[0], wp[1]}));
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);

    ASSERT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(60));
    EXPECT_STREQ(w->pEditFields[0].value_string, "");
    EXPECT_EQ(w->parent.ppStrFooter, nullptr);
    Press(KEY_EXIT);
    EXPECT_EQ(Page().eInputState, STATE_SLEEP);
}

} // namespace
