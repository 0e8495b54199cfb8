// The waypoint forms over a real store in a temporary flash folder: what
// each form offers when it opens, what its checks refuse, and what a save
// leaves in the store, the group tree and "SWID"/"CLWC". Notes are read from
// the alarm task's mailbox.
#include "wpmanager/wpm_support.h"
#include "wpmanager/wpm_draw_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "geo/nv_calc.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "navdata/store_faults.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "platform/p_cmd_ids.h"
#include "sensors/t_alarm.h"
#include "wpmanager/t_nav_group_icons.h"
#include "wpmanager/t_nav_group_wpt.h"

namespace {

// Indices into the waypoint form's pEditFields, in the order its rows are built; SAVE is the row
// PressSave highlights.
enum { NAME, CATEGORY, ICON, VISIBILITY, LAT, LON, SAVE };

// Stops at the first zero or after n bytes, so a field with no ending zero is still read within
// bounds.
std::string Narrow(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }
// A 16-bit name as its units.
std::vector<U16> Units(const char* s, size_t bytes)
{
    std::vector<U16> u;
    // Each pair is read high byte first: bytes 0x4E, 0x00 give 0x4E00. Reading stops at a zero
    // unit or when fewer than two bytes remain.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const U16 c = (U16)(((U8)s[i] << 8) | (U8)s[i + 1]);
        if (c == 0)
            break;
        u.push_back(c);
    }
    return u;
}
void PutUnits(char* dst, std::vector<U16> units)
{
    // A zero unit is appended and written like the rest, so dst needs 2 * (units + 1) bytes: six
    // units take 14.
    units.push_back(0);
    for (size_t i = 0; i < units.size(); i++) {
        dst[2 * i] = (char)(units[i] >> 8);
        dst[2 * i + 1] = (char)(units[i] & 0xFF);
    }
}

// A group TRIP linked into the root and entered in browse mode, with the boat at a fixed position
// and the waypoint counter at 7.
class WptFormTest : public WpmTest {
protected:
    U16 group = NAV_ID_NONE;
    std::vector<std::string> notes;

    void SetUp() override
    {
        WpmTest::SetUp();
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        // Each test starts the number counter at 7. Tests that store no numbered names therefore
        // expect the next offer and the saved counter to be 8.
        H_DATABASE_bUpdateEverythingS32(FCID_SWID, 7, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_SIPF, 6, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        // New waypoints are saved at this position; the tests compare it exactly.
        Boat(POINT{-9337456, 4048920});
        group = T_NAV_GROUP_DATA_nNewGroup(GroupHeader("TRIP"));
        T_NAV_GROUP_DATA_bAddLink(Root(), group);
        Page().eInputState = STATE_ITEM_LIST;
        Page().eMode = MODE_BROWSE;
        T_NAV_GROUP_bEnterGroup(group, NAV_ID_NONE);
        // Drains the notes and clears the semaphores raised while building, so a test sees only
        // its own.
        Drain();
        Clicks();
    }
    void TearDown() override
    {
        Drain();
        // Undoes what the tests may leave behind: the new-waypoint flag, and the two-byte language
        // that Language() can switch on.
        T_NAV_GROUP_pEditState()->bNewWaypointCreated = FALSE;
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        WpmTest::TearDown();
    }
    static GROUP_HEADER* GroupHeader(const char* name)
    {
        // A static header is cleared and refilled on each call, so the pointer is good only until
        // the next call. T_NAV_GROUP_DATA_nNewGroup reads it at once.
        static GROUP_HEADER h;
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.u32DateTime = 1500000000;
        h.u16FirstBodyIndex = NAV_ID_NONE;
        strncpy(h.sName, name, sizeof h.sName - 1);
        return &h;
    }
    static void Boat(POINT pt)
    {
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    }
    static void Language(U32 lang)
    {
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        // The wide-text flag is on for every language from LANGUAGE_JAPANESE upward and off below
        // it.
        U_WSTRING_vSetUnicodeLanguage(lang >= LANGUAGE_JAPANESE ? TRUE : FALSE);
    }
    void Drain()
    {
        // Replaces notes with the texts sent since the last drain; earlier texts are dropped.
        notes.clear();
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_SET_ALARM)
                notes.push_back(reinterpret_cast<ALARM_SET_MESSAGE*>(m)->pMessageString);
            H_MEMORY_vFree(m);
        }
    }
    std::vector<std::string> Notes()
    {
        Drain();
        return notes;
    }
    static S32 Swid()
    {
        // Starts at -1 and returns whatever the fetch leaves in v.
        S32 v = -1;
        H_DATABASE_bFetchS32(FCID_SWID, &v, nullptr, nullptr);
        return v;
    }
    // A waypoint added through the store and linked into the test's group.
    U16 Stored(const char* name, S32 x, S32 y, bool notShared = false, U8 status = WPT_STATUS_STORED)
    {
        WAYPOINT w = Wpt(name, x, y, notShared, status);
        const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        EXPECT_NE(s, NAV_ID_NONE);
        T_NAV_GROUP_DATA_bAddLink(group, s);
        return s;
    }
    void Highlight(U16 id)
    {
        // Re-enters the group with the id as the highlight, which is what the form openers read.
        T_NAV_GROUP_bEnterGroup(group, id);
        ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), id);
    }
    static POPUP_EDIT_WINDOW* Form()
    {
        POPUP_WINDOW* p = Page().pPopupWindow;
        // Null unless a popup exists and is active, which is how the tests see that a form closed.
        return p != nullptr && p->bActive ? reinterpret_cast<POPUP_EDIT_WINDOW*>(p) : nullptr;
    }
    static EDIT_FIELD& Field(int i) { return Form()->pEditFields[i]; }
    // Reads at most 64 bytes of the field.
    static std::string Text(int i) { return Narrow(Field(i).value_string, 64); }
    static void SetText(int i, const char* s) { strcpy(Field(i).value_string, s); }
    // The Save row, as the window runs it.
    static BOOLEAN Save()
    {
        POPUP_EDIT_WINDOW* w = Form();
        // Runs the form's check, then its save, directly, without the key handler: no clicks, and
        // the form is not closed. A refused check returns FALSE before the save runs.
        if (!w->pUpdateDataFunc(w))
            return FALSE;
        return w->pSaveFunc(w->pData, w->u32Index);
    }
    // Re-enters the group first (comma operator) so the page's list is rebuilt before it is read.
    std::vector<U16> Members() { return T_NAV_GROUP_bEnterGroup(group, NAV_ID_NONE), List(); }
    // RIGHT on the Save row, as the user saves.
    static void PressSave()
    {
        POPUP_EDIT_WINDOW* w = Form();
        // Clears every row's highlight up to the end mark (a row with no name), so only Save is
        // highlighted. RIGHT then goes through the window's key handler, the user's path, with its
        // clicks and closing.
        for (EDIT_FIELD* f = w->pEditFields; f->name != nullptr; f++)
            f->highlight = -1;
        Field(SAVE).highlight = 0;
        MSG_KEY_CHANGE right = wpm::Key(KEY_CURSOR, CURSOR_EAST);
        w->parent.pKeyHandleFunc(&w->parent, &right);
    }
};

// ---- new waypoint ----

TEST_F(WptFormTest, NewWaypointOffersTheNextNumberAndHoldsItWhileOpen)
{
    // The offer's prefix follows FCID_SICE: WP without it, IC with it.
    struct Case {
        bool ice;
        const char* name;
    } cases[] = {{false, "WP013"}, {true, "IC013"}};
    // The offer is one past the highest stored number: WP012 gives 013, and WP003 plays no part.
    Stored("WP003", 100, 100);
    Stored("WP012", 200, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is reset to 7 per case, so the second case starts as the first did.
        H_DATABASE_bUpdateEverythingS32(FCID_SWID, 7, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_SICE, c.ice, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_NAV_GROUP_vNewWaypoint(0);
        ASSERT_NE(Form(), nullptr);
        EXPECT_STREQ((*Form()->parent.strTitle)[0], "Create New Waypoint");
        EXPECT_EQ(Form()->u32Index, NAV_ID_NONE);
        EXPECT_EQ(Text(NAME), c.name);
        // While the form is open the counter holds the offered 13, and s32OldWaypointCount2Name
        // holds 12.
        EXPECT_EQ(Swid(), 13);
        EXPECT_TRUE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
        EXPECT_EQ(T_NAV_GROUP_pEditState()->s32OldWaypointCount2Name, 12);
        EXPECT_EQ(Field(NAME).highlight, 0);
        EXPECT_EQ(Field(LAT).highlight, -1);
        EXPECT_EQ(std::string(Field(LAT).candidate_mask), "S 79 59 999 ");
        EXPECT_EQ(Text(LAT).size(), Field(LAT).string_len);
        // EXIT on the untouched form: nothing saved, the number given back.
        MSG_KEY_CHANGE exitKey = wpm::Key(KEY_EXIT);
        Form()->parent.pKeyHandleFunc(&Form()->parent, &exitKey);
        EXPECT_EQ(Form(), nullptr);
        // EXIT puts back 12 from s32OldWaypointCount2Name, not the 7 set before the form opened.
        EXPECT_EQ(Swid(), 12);
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
    }
    // Neither exit linked anything: only WP003 and WP012 remain.
    EXPECT_EQ(Members().size(), 2u);
}

TEST_F(WptFormTest, NewWaypointIsRefusedWithoutFixRoomOrName)
{
    struct Case {
        const char* what;
        // Each case's prepare changes the store or the database so the form cannot open. swid is
        // the counter value the refusal must leave.
        void (*prepare)(WptFormTest*);
        const char* note;
        S32 swid;
    } cases[] = {
        {"no fix",
         [](WptFormTest*) {
             H_DATABASE_vDeleteEntry(FCID_ILAT);
         },
         "GPS Fix required for this operation", 7},
        {"no free shared slot",
         [](WptFormTest* t) {
             // Every free slot is filled with not-shared records, so no slot is left for a shared
             // one; the store's counts are then recomputed.
             for (U32 s = 0; s < NAV_MAX_WAYPOINTS - 1; s++)
                 if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
                     t->Poke(s, t->Wpt("FULL", 5, 5, true));
             T_NAV_TWR_vStatisticWaypointStore(FALSE);
         },
         "No more waypoints can be saved. Out of waypoint memory.", 7},
        {"counter at 999",
         [](WptFormTest*) {
             // The counter at 999 is refused even though slots are free, with the same
             // out-of-memory note.
             H_DATABASE_bUpdateEverythingS32(FCID_SWID, 999, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
         },
         "No more waypoints can be saved. Out of waypoint memory.", 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is torn down and rebuilt per case, so one case's prepare does not leak into
        // the next.
        TearDown();
        SetUp();
        c.prepare(this);
        Clicks();
        T_NAV_GROUP_vNewWaypoint(0);
        EXPECT_EQ(Form(), nullptr);
        EXPECT_TRUE(Clicks().bad);
        EXPECT_EQ(Notes(), std::vector<std::string>{c.note});
        EXPECT_EQ(Swid(), c.swid);
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
    }
}

TEST_F(WptFormTest, NewWaypointIsSavedAtTheExactBoatPositionAndLinkedIntoTheDirectory)
{
    // The same position SetUp gave the boat; the saved record must hold it exactly.
    const POINT boat{-9337456, 4048920};
    // FCID_SWDI gives the new form's starting icon, which the icon field shows as 42 and the save
    // stores.
    H_DATABASE_bUpdateEverythingU32(FCID_SWDI, 42, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    T_NAV_GROUP_vNewWaypoint(0);
    EXPECT_EQ(Field(ICON).value_string[0], 42); // the default icon's place
    // The trailing spaces are cut on save, so "DOCK   " is stored as "DOCK".
    SetText(NAME, "DOCK   ");
    ASSERT_TRUE(Save());
    U32 clwc = NAV_ID_NONE;
    // FCID_CLWC holds the slot of the waypoint just created, which is how the test finds it.
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_CLWC, &clwc, nullptr, nullptr));
    const WAYPOINT* w = T_NAV_pGetWaypoint(clwc);
    EXPECT_EQ(w->u8Status, WPT_STATUS_STORED);
    EXPECT_EQ(Narrow(w->sName, 12), "DOCK");
    EXPECT_EQ(w->pt.x, boat.x);
    EXPECT_EQ(w->pt.y, boat.y);
    EXPECT_EQ(w->u32DateTime, 1600000000u);
    EXPECT_EQ(w->u8Icon, 42);
    EXPECT_FALSE(w->bHide);
    EXPECT_EQ(Members(), std::vector<U16>{(U16)clwc});
    EXPECT_TRUE(Exists(Path("wpts", clwc)));
    EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
    // Counter 7 rose to 8 on open and keeps 8 after a save.
    EXPECT_EQ(Swid(), 8); // the number stays taken
}

TEST_F(WptFormTest, NewWaypointOnAFullStoreIsRefusedWithTheNote)
{
    // The form opens on a store with room and the store is filled afterwards, so the refusal comes
    // from Save, not from opening.
    T_NAV_GROUP_vNewWaypoint(0);
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS - 1; s++)
        if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
            Poke(s, Wpt("FULL", 5, 5));
    Drain();
    EXPECT_FALSE(Save());
    EXPECT_EQ(Notes(), std::vector<std::string>{"No more waypoints can be saved. Out of waypoint memory."});
    EXPECT_EQ(Members(), std::vector<U16>{});
}

// A new waypoint or a copy whose file cannot be written is refused with the
// store's own note, not "out of memory", and nothing is linked.
TEST_F(WptFormTest, ASaveWhoseFileCannotBeWrittenSaysSoAndLinksNothing)
{
    // Routes the store's raw notes to the alarm task so they reach the mailbox. The destructor
    // restores the kept services even when an ASSERT ends the test early.
    struct Services {
        const T_NAV_SERVICES kept = *T_NAV_pGetServices();
        Services()
        {
            T_NAV_SERVICES svc = kept;
            svc.pfnSetNavUIRawNote = T_NAV_ALARM_vSetNavUIRawNote;
            T_NAV_vSetServices(&svc);
        }
        ~Services() { T_NAV_vSetServices(&kept); }
    } services;
    const U16 reef = Stored("REEF", 50, 50);
    const struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"new waypoint", [] { T_NAV_GROUP_vNewWaypoint(0); }},
        {"save as",
         [&] {
             Highlight(reef);
             T_NAV_GROUP_vSaveAsWaypoint(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_NE(Form(), nullptr);
        SetText(NAME, "COPY");
        // The lowest free slot is taken as the one the store will write the new record to.
        U32 next = 0;
        while (T_NAV_pGetWaypoint(next)->u8Status != WPT_STATUS_FREE)
            ++next;
        // A folder in the slot file's place: its write fails.
        const std::string blocked = Path("wpts", next);
        ASSERT_EQ(0, mkdir(blocked.c_str(), 0777));
        ASSERT_EQ(0, mkdir((blocked + "/stuck").c_str(), 0777));
        Drain();
        EXPECT_FALSE(Save());
        EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
        EXPECT_EQ(Members(), std::vector<U16>{reef});
        // The slot the store tried is free again, and the group still holds only REEF.
        EXPECT_EQ(WPT_STATUS_FREE, T_NAV_pGetWaypoint(next)->u8Status);
        ASSERT_EQ(0, rmdir((blocked + "/stuck").c_str()));
        ASSERT_EQ(0, rmdir(blocked.c_str()));
        // The form is left open after the refusal, so the page is reset and the group re-entered
        // before the next case.
        wpm::ResetPage();
        T_NAV_GROUP_bEnterGroup(group, NAV_ID_NONE);
    }
}

// A new waypoint or a copy whose link into the directory (a group, or a
// route it would be appended to) cannot be written would be swept away by
// the next start: the save is refused with the store's note and the
// waypoint taken back. Two starts later nothing of it is left and the
// directory holds what it held.
TEST_F(WptFormTest, ASaveWhoseLinkCannotBeWrittenKeepsNothing)
{
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    const U16 reef = Stored("REEF", 50, 50);
    ROUTE out = Rte("OUT", {reef});
    const U16 index = T_NAV_nAddRoute(&out);
    ASSERT_NE(index, NAV_ID_NONE);
    const U16 route = (U16)(NAV_ID_ROUTE_BASE + index);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, route));
    // What the directory holds: the group's members, or the route's points.
    auto holds = [&](U16 dir) {
        if (dir == route) {
            const ROUTE* r = T_NAV_pGetRoute(index);
            return std::vector<U16>(r->anWaypoint, r->anWaypoint + r->nCount);
        }
        return Members();
    };
    const struct Case {
        const char* what;
        U16 dir;
        std::function<void()> open;
    } cases[] = {
        {"new waypoint", group, [] { T_NAV_GROUP_vNewWaypoint(0); }},
        {"save as", group,
         [&] {
             Highlight(reef);
             T_NAV_GROUP_vSaveAsWaypoint(0);
         }},
        {"new waypoint in a route", route,
         [&] {
             T_NAV_GROUP_bEnterRoute(route, NAV_ID_NONE);
             T_NAV_GROUP_vNewWaypoint(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<U16> held = holds(c.dir);
        c.open();
        ASSERT_NE(Form(), nullptr);
        SetText(NAME, "COPY");
        // The count and the last-created item are taken before blocking, so the refusal can be
        // compared with them.
        const U32 stored = (U32)T_NAV_TWR_nGetWaypointCount();
        const auto lastCreated = navfaults::StoreItem(FCID_CLWC);
        navfaults::BlockedFiles blocked;
        // Only the directory's file is blocked, the route's file or the group's slot files, so the
        // new waypoint's own file can be written while its link cannot.
        if (c.dir == route) {
            ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("routes", index)));
        } else {
            for (U32 s : navfaults::GroupSlots(group))
                ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
        }
        Drain();
        EXPECT_FALSE(Save());
        EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
        EXPECT_EQ((U32)T_NAV_TWR_nGetWaypointCount(), stored);
        EXPECT_EQ(holds(c.dir), held);
        EXPECT_EQ(navfaults::StoreItem(FCID_CLWC), lastCreated) << "the last created waypoint as before";
        blocked.Lift();
        // Two starts: the first could sweep away leftovers, and the second shows that nothing
        // comes back.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Restart();
            EXPECT_EQ((U32)T_NAV_TWR_nGetWaypointCount(), stored);
            EXPECT_EQ(holds(c.dir), held);
        }
        wpm::ResetPage();
        T_NAV_GROUP_bEnterGroup(group, NAV_ID_NONE);
    }
}

// An edit that changes a waypoint's sharing saves a copy of the other kind
// in its place. When the copy's link cannot be written the copy is taken
// back and the save refused with the store's note: the form stays open with
// the edit, and the waypoint stays as it was, linked where it was, two
// starts later too.
TEST_F(WptFormTest, ASharingChangeWhoseLinkCannotBeWrittenKeepsTheFormOpen)
{
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    WAYPOINT rec = Wpt("REEF", 50, 50);
    const U16 wp = T_NAV_nAddWaypoint(&rec, TRUE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), wp));
    const WAYPOINT was = *T_NAV_pGetWaypoint(wp);
    const S32 stored = T_NAV_TWR_nGetWaypointCount();
    T_NAV_GROUP_bEnterGroup(Root(), wp);
    const std::vector<U16> members = List();
    T_NAV_GROUP_vEditWaypoint(0);
    ASSERT_NE(Form(), nullptr);
    ASSERT_EQ(Form()->u32Index, wp);
    // Flips the form's record to not-shared, so the save has to become a copy of the other sharing
    // rather than an edit in place.
    static_cast<WAYPOINT*>(Form()->pData)->bWpNotShared = 1;
    const auto lastCreated = navfaults::StoreItem(FCID_CLWC);
    navfaults::BlockedFiles blocked;
    // The waypoint is linked in the root, so the root's slot files are the ones blocked.
    for (U32 s : navfaults::GroupSlots(Root()))
        ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
    Drain();
    Clicks();
    POPUP_EDIT_WINDOW* const form = Form();
    PressSave();
    EXPECT_TRUE(Clicks().bad);
    ASSERT_EQ(Form(), form) << "the form stays open";
    EXPECT_EQ(Form()->u32Index, wp);
    EXPECT_EQ(static_cast<WAYPOINT*>(Form()->pData)->bWpNotShared, 1);
    EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), stored);
    // The whole record is compared with the copy taken before the form opened.
    EXPECT_EQ(memcmp(T_NAV_pGetWaypoint(wp), &was, sizeof was), 0);
    EXPECT_EQ(navfaults::StoreItem(FCID_CLWC), lastCreated);
    blocked.Lift();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Restart();
        EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), stored);
        EXPECT_EQ(memcmp(T_NAV_pGetWaypoint(wp), &was, sizeof was), 0);
        T_NAV_GROUP_bEnterGroup(Root(), NAV_ID_NONE);
        EXPECT_EQ(List(), members);
    }
}

// A new waypoint whose link cannot be written is refused and the form stays
// holding its number: a second Save once flash takes writes makes it, EXIT
// gives the number back.
TEST_F(WptFormTest, ARefusedNewWaypointCanBeSavedAgainOrLeft)
{
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "saved again" : "left");
        // Both endings run in one test, with the fixture rebuilt for each.
        TearDown();
        SetUp();
        navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
        const S32 stored = T_NAV_TWR_nGetWaypointCount();
        T_NAV_GROUP_vNewWaypoint(0);
        ASSERT_NE(Form(), nullptr);
        ASSERT_EQ(Swid(), 8);
        navfaults::BlockedFiles blocked;
        for (U32 s : navfaults::GroupSlots(group))
            ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
        Drain();
        Clicks();
        PressSave();
        EXPECT_TRUE(Clicks().bad);
        ASSERT_NE(Form(), nullptr) << "the form stays open";
        EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
        EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), stored);
        // The refusal keeps the number taken while the form is open: still 8, not back to 7.
        EXPECT_EQ(Swid(), 8);
        blocked.Lift();
        if (again) {
            // With the block lifted, the same form saves: WP008 at the boat's position, and the
            // counter stays at 8.
            PressSave();
            EXPECT_EQ(Form(), nullptr);
            EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), stored + 1);
            const std::vector<U16> members = Members();
            ASSERT_EQ(members.size(), 1u);
            EXPECT_EQ(Narrow(T_NAV_pGetWaypoint(members[0])->sName, 20), "WP008");
            EXPECT_EQ(T_NAV_pGetWaypoint(members[0])->pt.x, -9337456) << "the boat's position, exactly";
            EXPECT_EQ(T_NAV_pGetWaypoint(members[0])->pt.y, 4048920);
            EXPECT_EQ(Swid(), 8);
        } else {
            MSG_KEY_CHANGE exitKey = wpm::Key(KEY_EXIT);
            Form()->parent.pKeyHandleFunc(&Form()->parent, &exitKey);
            EXPECT_EQ(Form(), nullptr);
            EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), stored);
            EXPECT_EQ(Members(), std::vector<U16>{});
            // EXIT after a refused save gives the number back: 8 goes back to 7.
            EXPECT_EQ(Swid(), 7);
        }
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
    }
}

// ---- checks of the edit form ----

TEST_F(WptFormTest, UpdateChecksNamesAndPositions)
{
    const U16 wp = Stored("BUOY", -9337456, 4048920);
    const POINT stored = T_NAV_pGetWaypoint(wp)->pt;
    struct Case {
        const char* name;
        const char* lat;
        const char* lon;
        bool accepted;
        const char* note;
        double latDeg, lonDeg; // when accepted with new texts
    } cases[] = {
        {"BUOY 2  ", nullptr, nullptr, true, nullptr, 0, 0},
        {"   ", nullptr, nullptr, false, nullptr, 0, 0},
        {"BUOY", "N 81\xBA" "00.000'", nullptr, false, nullptr, 0, 0},
        {"BUOY", "S 80\xBA" "30.000'", nullptr, false, nullptr, 0, 0},
        {"BUOY", "N 1x\xBA" "00.000'", nullptr, false, nullptr, 0, 0},
        {"BUOY", nullptr, "W 181\xBA" "00.000'", false, "Invalid Longitude", 0, 0},
        {"BUOY", "S 12\xBA" "30.000'", "E 045\xBA" "15.000'", true, nullptr, -12.5, 45.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(c.lat ? c.lat : "") + (c.lon ? c.lon : ""));
        Highlight(wp);
        T_NAV_GROUP_vEditWaypoint(0);
        ASSERT_NE(Form(), nullptr);
        SetText(NAME, c.name);
        if (c.lat)
            SetText(LAT, c.lat);
        if (c.lon)
            SetText(LON, c.lon);
        Drain();
        POPUP_EDIT_WINDOW* w = Form();
        // Only the check runs here; nothing is saved.
        EXPECT_EQ(w->pUpdateDataFunc(w) != FALSE, c.accepted);
        EXPECT_EQ(Notes(), c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
        const WAYPOINT* rec = static_cast<const WAYPOINT*>(w->pData);
        // Untouched position texts must keep the stored point exactly, with no round trip through
        // the text.
        if (c.accepted && c.lat == nullptr) {
            // Untouched position texts: the stored position exactly.
            EXPECT_EQ(rec->pt.x, stored.x);
            EXPECT_EQ(rec->pt.y, stored.y);
            EXPECT_EQ(Narrow(rec->sName, 12), "BUOY 2");
        } else if (c.accepted) {
            POINT expect{};
            POSITION pos{c.latDeg, c.lonDeg};
            // The expected point comes from nv_DegrToMeter, so the form's parse must land on
            // exactly the same units.
            nv_DegrToMeter(&pos, &expect);
            EXPECT_EQ(rec->pt.x, expect.x);
            EXPECT_EQ(rec->pt.y, expect.y);
        }
        // Deactivates the form without saving, so the next case opens a fresh one.
        w->parent.bActive = FALSE;
    }
}

// ---- saving an edited waypoint ----

TEST_F(WptFormTest, RenameSavesInPlaceKeepingPositionAndLock)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "not shared" : "shared");
        // The root holds both kinds; a group only its own.
        WAYPOINT rec = Wpt("OLD", -9337457, 4048921, locked);
        const U16 wp = T_NAV_nAddWaypoint(&rec, TRUE);
        T_NAV_GROUP_DATA_bAddLink(Root(), wp);
        const WAYPOINT before = *T_NAV_pGetWaypoint(wp);
        const S32 count = T_NAV_TWR_nGetWaypointCount();
        T_NAV_GROUP_bEnterGroup(Root(), wp);
        ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), wp);
        T_NAV_GROUP_vEditWaypoint(0);
        ASSERT_NE(Form(), nullptr);
        EXPECT_EQ(Form()->u32Index, wp);
        SetText(NAME, "NEW ");
        // Visibility 0 is stored as bHide set.
        Field(VISIBILITY).value_string[0] = 0;
        ASSERT_TRUE(Save());
        const WAYPOINT* w = T_NAV_pGetWaypoint(wp);
        EXPECT_EQ(Narrow(w->sName, 12), "NEW");
        EXPECT_EQ(w->bWpNotShared, before.bWpNotShared);
        EXPECT_TRUE(w->bHide);
        EXPECT_EQ(w->pt.x, before.pt.x);
        EXPECT_EQ(w->pt.y, before.pt.y);
        EXPECT_EQ(w->u32DateTime, before.u32DateTime);
        EXPECT_EQ(w->u8Icon, before.u8Icon);
        EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), count);
        // A rename keeps the same slot, so the count is unchanged and the highlight stays on wp.
        EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), wp);
        // What a restart reads back from flash.
        Restart();
        EXPECT_EQ(Narrow(T_NAV_pGetWaypoint(wp)->sName, 12), "NEW");
        EXPECT_EQ(T_NAV_pGetWaypoint(wp)->bWpNotShared, before.bWpNotShared);
    }
}

// A plain edit (name, icon, position; sharing unchanged) the store refuses:
// the refused click and the store's note, the form open with the edit, and
// the waypoint as flash holds it, in the run and after a start.
TEST_F(WptFormTest, APlainEditTheStoreRefusesKeepsTheFormOpen)
{
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    WAYPOINT rec = Wpt("OLD", 50, 50);
    const U16 wp = T_NAV_nAddWaypoint(&rec, TRUE);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), wp));
    const WAYPOINT was = *T_NAV_pGetWaypoint(wp);
    T_NAV_GROUP_bEnterGroup(Root(), wp);
    T_NAV_GROUP_vEditWaypoint(0);
    ASSERT_NE(Form(), nullptr);
    SetText(NAME, "NEW ");
    Drain();
    Clicks();
    POPUP_EDIT_WINDOW* const form = Form();
    {
        // Flash refuses writes only while this scope lasts, so the Restart below reads what flash
        // held before the edit.
        navfaults::FullFlash full;
        PressSave();
    }
    EXPECT_TRUE(Clicks().bad);
    ASSERT_EQ(Form(), form) << "the form stays open";
    EXPECT_EQ(Text(NAME), "NEW ") << "with the edit";
    EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
    // The refused save leaves the record in memory byte for byte as it was.
    EXPECT_EQ(memcmp(T_NAV_pGetWaypoint(wp), &was, sizeof was), 0) << "memory as flash holds it";
    Restart();
    EXPECT_EQ(Narrow(T_NAV_pGetWaypoint(wp)->sName, 12), "OLD");
}

TEST_F(WptFormTest, WaypointOfTheActiveRouteIsNotOpened)
{
    const U16 wp = Stored("DEST", -9337000, 4049000);
    // The waypoint is put into the current route, which makes the edit refused both from the list
    // and from the chart.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(wp));
    ASSERT_TRUE(T_NAV_bWaypointInCurrentRoute(wp));
    Highlight(wp);
    Drain();
    Clicks();
    T_NAV_GROUP_vEditWaypoint(0);
    EXPECT_EQ(Form(), nullptr);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"The selected data is in use and cannot be edited"});
    EXPECT_FALSE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(wp));
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(Notes(), std::vector<std::string>{"The selected data is in use and cannot be edited"});
    // Once navigation has ended it opens.
    T_NAV_vEndNavigationNow();
    // With navigation ended, the chart's entry opens the form.
    EXPECT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(wp));
    EXPECT_NE(Form(), nullptr);
}

TEST_F(WptFormTest, ManOverboardOnlyRenamesAndIcon30OffersOneIcon)
{
    struct Case {
        U8 status;
        bool disabled;
    } cases[] = {{WPT_STATUS_MOB, true}, {WPT_STATUS_STORED, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        WAYPOINT w = Wpt("MOB", -9337100, 4048100, false, c.status);
        w.u8Icon = MOB_ICON;
        const U16 wp = T_NAV_nAddWaypoint(&w, TRUE);
        T_NAV_GROUP_DATA_bAddLink(group, wp);
        Highlight(wp);
        T_NAV_GROUP_vEditWaypoint(0);
        ASSERT_NE(Form(), nullptr);
        EXPECT_EQ(Field(ICON).nDisplayList, 1);
        EXPECT_EQ(static_cast<const U8*>(Field(ICON).pDisplayList)[0], MOB_ICON);
        EXPECT_EQ(Field(ICON).value_string[0], 0);
        for (int f : {CATEGORY, ICON, VISIBILITY, LAT, LON})
            EXPECT_EQ(Field(f).bDisabled != FALSE, c.disabled) << f;
        EXPECT_FALSE(Field(NAME).bDisabled);
        SetText(NAME, "PERSON");
        ASSERT_TRUE(Save());
        const WAYPOINT* s = T_NAV_pGetWaypoint(wp);
        // Status, icon and position are kept; only the name changes.
        EXPECT_EQ(s->u8Status, c.status);
        EXPECT_EQ(s->u8Icon, MOB_ICON);
        EXPECT_EQ(Narrow(s->sName, 12), "PERSON");
        EXPECT_EQ(s->pt.x, -9337100);
    }
}

TEST_F(WptFormTest, IconFieldStartsAtTheIconsPlaceAndSavesTheChosenOne)
{
    WAYPOINT w = Wpt("ROCK", 10, 10);
    w.u8Icon = 42;
    const U16 wp = T_NAV_nAddWaypoint(&w, TRUE);
    T_NAV_GROUP_DATA_bAddLink(group, wp);
    Highlight(wp);
    T_NAV_GROUP_vEditWaypoint(0);
    // A record with no category offers the full icon list, starting at the record's own icon.
    EXPECT_EQ(Field(ICON).nDisplayList, NAV_ICON_COUNT);
    EXPECT_EQ(Field(ICON).value_string[0], 42);
    EXPECT_EQ(static_cast<const U8*>(Field(ICON).pDisplayList)[71], 0); // not a choice
    Field(ICON).value_string[0] = 7;
    ASSERT_TRUE(Save());
    EXPECT_EQ(T_NAV_pGetWaypoint(wp)->u8Icon, 7);
    // A category narrows the icon list to its own icons.
    Highlight(wp);
    T_NAV_GROUP_vEditWaypoint(0);
    // The category's hook rebuilds the icon list from that category alone.
    Field(CATEGORY).value_string[0] = ICONCATEGORY_FISH;
    ASSERT_NE(Field(CATEGORY).pHookDataFunc, nullptr);
    Field(CATEGORY).pHookDataFunc(Form());
    EXPECT_EQ(Field(ICON).nDisplayList, 9);
    // The field holds a place in the list, not an icon number: place 1 saves
    // ICONCATEGORY_FISH_ARRAY[1].
    Field(ICON).value_string[0] = 1;
    ASSERT_TRUE(Save());
    EXPECT_EQ(T_NAV_pGetWaypoint(wp)->u8Icon, ICONCATEGORY_FISH_ARRAY[1]);
}

// ---- save as ----

TEST_F(WptFormTest, SaveAsNeedsANewNameAndCopiesTheWaypoint)
{
    // A not-shared waypoint in the root; its copy must keep the sharing along with the date, the
    // depth, the icon and the position.
    WAYPOINT w = Wpt("REEF", -9337200, 4048200, true);
    w.u8Icon = 12;
    w.u16Depth = 340;
    w.u32DateTime = 1400000000;
    const U16 wp = T_NAV_nAddWaypoint(&w, TRUE);
    T_NAV_GROUP_DATA_bAddLink(Root(), wp);
    T_NAV_GROUP_bEnterGroup(Root(), wp);
    T_NAV_GROUP_vSaveAsWaypoint(0);
    ASSERT_NE(Form(), nullptr);
    EXPECT_STREQ((*Form()->parent.strTitle)[0], "Save as Waypoint");
    EXPECT_EQ(Text(NAME), "REEF");
    Drain();
    POPUP_EDIT_WINDOW* f = Form();
    // The unchanged name is refused by the check alone, with its note.
    EXPECT_FALSE(f->pUpdateDataFunc(f));
    EXPECT_EQ(Notes(), std::vector<std::string>{"You must specify a new name"});
    SetText(NAME, "REEF 2  ");
    ASSERT_TRUE(Save());
    // After the save the highlight moves to the copy's slot, and the original keeps its name.
    const U16 copy = T_NAV_GROUP_u16HighlightedItem();
    ASSERT_NE(copy, wp);
    const WAYPOINT* c = T_NAV_pGetWaypoint(copy);
    EXPECT_EQ(Narrow(c->sName, 12), "REEF 2");
    EXPECT_EQ(c->u32DateTime, 1400000000u);
    EXPECT_EQ(c->u16Depth, 340);
    EXPECT_EQ(c->u8Icon, 12);
    EXPECT_EQ(c->pt.x, -9337200);
    EXPECT_TRUE(c->bWpNotShared);
    EXPECT_EQ(Narrow(T_NAV_pGetWaypoint(wp)->sName, 12), "REEF");
}

TEST_F(WptFormTest, SaveAsOnAFullStoreIsRefusedWithTheNote)
{
    const U16 wp = Stored("REEF", 50, 50);
    Highlight(wp);
    // The form opens first and the store is filled after, so Save is what refuses.
    T_NAV_GROUP_vSaveAsWaypoint(0);
    SetText(NAME, "COPY");
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS - 1; s++)
        if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
            Poke(s, Wpt("FULL", 5, 5));
    Drain();
    EXPECT_FALSE(Save());
    EXPECT_EQ(Notes(), std::vector<std::string>{"No more waypoints can be saved. Out of waypoint memory."});
    EXPECT_EQ(Members(), std::vector<U16>{wp});
}

// ---- two-byte languages ----

TEST_F(WptFormTest, TwoByteNamesKeepTheirTypeCodeAndAreAlwaysEnded)
{
    struct Case {
        U32 lang;
        GROUP_MGR_EDIT_TYPE type;
        const char* mask;
        // The offered name as 16-bit units. The Korean offer has one extra unit before the digits;
        // the Japanese offer holds only the digits.
        std::vector<U16> fresh; // the new waypoint's offered name
    } cases[] = {
        {LANGUAGE_KOREAN, EDIT_TYPE_MIXED_CHAR, "MUUUU", {0xFDFF, '0', '0', '8'}},
        {LANGUAGE_JAPANESE, EDIT_TYPE_CHAR_U, "UUUUU", {'0', '0', '8'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        Language(c.lang);
        H_DATABASE_bUpdateEverythingS32(FCID_SWID, 7, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_NAV_GROUP_vNewWaypoint(0);
        ASSERT_NE(Form(), nullptr);
        EXPECT_EQ(Field(NAME).type, c.type);
        EXPECT_EQ(std::string(Field(NAME).candidate_mask), c.mask);
        // The name field holds 5 units whichever language is set.
        EXPECT_EQ(Field(NAME).string_len, 5);
        EXPECT_EQ(Units(Field(NAME).value_string, 12), c.fresh);
        EXPECT_EQ(Field(LAT).type, EDIT_TYPE_CHAR_U);
        // Six characters typed: the stored name keeps five units and its zero.
        PutUnits(Field(NAME).value_string, {0xFDD3, 0x4E00, 0x4E01, 0x4E02, 0x4E03, 0x4E04});
        ASSERT_TRUE(Save());
        U32 clwc = NAV_ID_NONE;
        H_DATABASE_bFetchU32(FCID_CLWC, &clwc, nullptr, nullptr);
        const WAYPOINT* w = T_NAV_pGetWaypoint(clwc);
        EXPECT_EQ(Units(w->sName, 12), (std::vector<U16>{0xFDD3, 0x4E00, 0x4E01, 0x4E02, 0x4E03}));
        EXPECT_EQ(w->sName[10], 0);
        EXPECT_EQ(w->sName[11], 0);
    }
}

// ---- the store's default names ----

TEST_F(WptFormTest, TheStoreAsksForDefaultNamesAndStopsPast999)
{
    const T_NAV_SERVICES kept = *T_NAV_pGetServices();
    T_NAV_SERVICES svc = kept;
    // Makes the store ask the manager for names, so an empty name gets the next number.
    svc.pfnGetDefaultWaypointName = T_NAV_GROUP_pGetDefaultWaypointName;
    svc.pfnGetDefaultWaypointNameForUNICODE = T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE;
    T_NAV_vSetServices(&svc);
    WAYPOINT w = Wpt("", 70, 70);
    // Counter 7 gives WP008.
    const U16 s = T_NAV_nAddWaypoint(&w, FALSE);
    ASSERT_NE(s, NAV_ID_NONE);
    EXPECT_EQ(Narrow(T_NAV_pGetWaypoint(s)->sName, 12), "WP008");
    H_DATABASE_bUpdateEverythingS32(FCID_SWID, 999, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    const S32 count = T_NAV_TWR_nGetWaypointCount();
    // With the counter at 999 the add is refused; the count and the counter stay as they were.
    EXPECT_EQ(T_NAV_nAddWaypoint(&w, FALSE), NAV_ID_NONE);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), count);
    EXPECT_EQ(Swid(), 999);

    // Taken back, so that the store forgets the slot it named: it keeps it
    // across a restart of its tables, and a later test's take-back of a new
    // waypoint in that slot would give this name's number back.
    T_NAV_TWR_vTakeBackWaypointAdd(s);
    T_NAV_vSetServices(&kept);
}

// ---- from the chart ----

TEST_F(WptFormTest, ChartEditOpensAStandAloneFormThatSavesInPlace)
{
    const U16 wp = Stored("CHART", -9337300, 4048300);
    // A sleeping page, as when the form is opened from the chart rather than from the list.
    Page().eInputState = STATE_SLEEP;
    Clicks();
    ASSERT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(wp));
    EXPECT_TRUE(Clicks().good);
    ASSERT_NE(Form(), nullptr);
    EXPECT_TRUE(Form()->bOutside);
    EXPECT_STREQ((*Form()->parent.strTitle)[0], "Edit Waypoint");
    // The form stands alone: no current group, the page in waypoint-settings mode and taking input
    // until the form is destroyed.
    EXPECT_EQ(Page().u16CurrentGroupID, NAV_ID_NONE);
    EXPECT_EQ(Page().eInputState, STATE_ITEM_LIST);
    EXPECT_EQ(Page().eMode, MODE_WAYPOINTSETTINGS);
    EXPECT_TRUE(T_NAV_GROUP_bTakingInput());
    SetText(NAME, "RENAMED");
    ASSERT_TRUE(Save());
    // Save does not close the form, so its destroy function is called directly; that ends the
    // page's input.
    Form()->parent.pDestoryFunc(&Form()->parent);
    EXPECT_EQ(Narrow(T_NAV_pGetWaypoint(wp)->sName, 12), "RENAMED");
    EXPECT_EQ(T_NAV_pGetWaypoint(wp)->pt.x, -9337300);
    EXPECT_FALSE(T_NAV_GROUP_bTakingInput());
    EXPECT_EQ(Members(), std::vector<U16>{wp});
}

} // namespace

// ---- the forms as drawn ----

namespace {

class WptFormDrawTest : public WpmDrawTest {
protected:
    void SetUp() override
    {
        WpmDrawTest::SetUp();
        H_DATABASE_bUpdateEverythingS32(FCID_SIPF, 6, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    // Asserts that an active popup is up, then draws it into the fixture's bitmap.
    void Draw()
    {
        POPUP_WINDOW* p = T_NAV_GROUP_pPage()->pPopupWindow;
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->bActive);
        p->pDrawFunc(p, bmp);
    }
};

// A man-overboard waypoint from the chart: only the name is live, the one
// man-overboard icon, its position and creation time.
TEST_F(WptFormDrawTest, ManOverboardWaypointFromTheChart)
{
    WAYPOINT w = Wpt("MOB 1", -9337456, 4048920, false, WPT_STATUS_MOB);
    w.u8Icon = MOB_ICON;
    w.u32DateTime = 1600000000;
    const U16 wp = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_NE(wp, NAV_ID_NONE);
    // Opened the chart's way, with no group entered first; the drawing is compared with a stored
    // reference image.
    ASSERT_TRUE(T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(wp));
    Draw();
    ExpectMatchesReference("wpm_wpt_mob_form");
}

} // namespace
