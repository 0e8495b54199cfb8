// Group forms: the default name counter, "Add Items" and its discard, saving
// a group header in place (locked groups too), names and a full store.
#include <algorithm>
#include <string>

#include "core/u_lang_texts.h"
#include "form_support.h"
#include "navdata/store_faults.h"
#include "navigation/t_nav_alarm.h"
#include "wpmanager/t_nav_group_grpedit.h"

namespace {

// Fixture: two waypoints in "HOME" and three in "OTHER", both groups linked under the root and
// HOME made the default group. The group ops get the real discard routine, so the tests can reach
// it through the EXIT confirmation or call it directly.
class GroupEditTest : public FormTest {
protected:
    // Waypoint ids in creation order; the Children() comparisons below depend on that order.
    std::vector<U16> mine, theirs;
    U16 group = NAV_ID_NONE, other = NAV_ID_NONE;

    void SetUp() override
    {
        FormTest::SetUp();
        for (int i = 0; i < 2; i++)
            mine.push_back(AddLinked(Wpt(("M" + std::to_string(i)).c_str(), 100 * i, 50)));
        for (int i = 0; i < 3; i++)
            theirs.push_back(AddLinked(Wpt(("T" + std::to_string(i)).c_str(), 100 * i, 900)));
        group = NewGroup("HOME", FALSE, mine);
        other = NewGroup("OTHER", FALSE, theirs);
        // HOME is the default group, and AddItems' new group is expected to get HOME as its
        // parent.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(group));
        T_NAV_GROUP_OPS ops{};
        // Only the discard confirmation is set in the ops; the tests reach it through
        // T_NAV_GROUP_pOps().
        ops.pfnDiscardChangesConfirm = T_NAV_GROUP_vDiscardGroupChanges;
        T_NAV_GROUP_vSetOps(&ops);
        T_NAV_GROUP_vSetup();
        // Clears the clicks recorded so far, so a test's first Clicks() check sees only its own
        // keys.
        Clicks();
    }
    // A group made and filled through the store, linked into the root.
    static U16 NewGroup(const char* name, BOOLEAN bLocked, const std::vector<U16>& items)
    {
        GROUP_HEADER h;
        // Zeroed first, so every header field not set below starts at 0.
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.bWpNotShared = bLocked;
        // A fixed timestamp that the in-place edit test checks is left unchanged.
        h.u32DateTime = 1500000000;
        h.u16ParentIndex = Root();
        // The group starts with no body chain; the links made below give it its items.
        h.u16FirstBodyIndex = NAV_ID_NONE;
        // Copies at most one byte less than the field, so the last byte keeps its zero from the
        // memset and the name is always ended.
        strncpy(h.sName, name, sizeof h.sName - 1);
        const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_NE(id, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), id));
        for (U16 item : items)
            EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(id, item));
        return id;
    }
    // The items of a group's bodies in chain order.
    static std::vector<U16> Children(U16 g)
    {
        std::vector<U16> out;
        // Caps the walk at 100 bodies, so a chain that loops ends the test instead of hanging it.
        U32 guard = 0;
        for (U16 b = T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex; b != NAV_ID_NONE && guard++ < 100;) {
            const GROUP_BODY& body = T_NAV_pGetGroupSlot(b)->body;
            // Unused item places hold NAV_ID_NONE and are skipped, so only linked items are
            // returned.
            for (U16 item : body.u16Item)
                if (item != NAV_ID_NONE)
                    out.push_back(item);
            b = body.u16NextIndex;
        }
        return out;
    }
    static std::string Name(U16 g)
    {
        const GROUP_HEADER& h = T_NAV_pGetGroupSlot(g)->header;
        // strnlen keeps the read inside the field, so a name that fills it without a terminator
        // still yields the right length.
        return std::string(h.sName, strnlen(h.sName, sizeof h.sName));
    }
    // Counts header slots across the whole waypoint table. A save that writes a header in place
    // leaves the count unchanged, and a new group adds one.
    static U32 GroupHeaders()
    {
        U32 n = 0;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_GROUP_HEADER)
                n++;
        return n;
    }
    // "New Group", then down to "Add Items" and right.
    void AddItems()
    {
        // Focus starts on the name field; two DOWNs reach "Add Items". RIGHT there is expected to
        // close the form and switch the page to group editing.
        T_NAV_GROUP_vNewGroup(0);
        ASSERT_NE(Open(), nullptr);
        Down();
        Down();
        Right();
        ASSERT_EQ(Open(), nullptr);
        ASSERT_EQ(Page().eMode, MODE_EDIT_GROUP);
    }
    // Highlights the item in the current directory and presses right.
    void RightOn(U16 id)
    {
        // Re-enters the current directory with the item highlighted. The assert proves the item is
        // listed before RIGHT, which in edit mode adds it to the group being edited.
        T_NAV_GROUP_bEnterDirectory(Page().u16CurrentGroupID, id);
        ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), id);
        Right();
    }
};

TEST_F(GroupEditTest, DefaultNameComesFromTheCounter)
{
    // present=false deletes FCID_SGID; after is the counter value expected once the form has
    // opened or been refused.
    struct Case {
        bool present;
        U32 sgid;
        const char* name; // nullptr: refused
        U32 after;
    };
    // Traced cases: absent gives "GP001" and leaves 2; 7 gives "GP007" and 8; 999 gives "GP999"
    // and 1000; 1000 is refused and stays 1000; 0 and 0xFFFFFFFF behave like an absent counter.
    const Case cases[] = {
        {false, 0, "GP001", 2}, {true, 7, "GP007", 8},      {true, 999, "GP999", 1000},
        {true, 1000, nullptr, 1000}, {true, 0, "GP001", 2}, {true, 0xFFFFFFFF, "GP001", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgid);
        if (c.present)
            SetSgid(c.sgid);
        else
            H_DATABASE_vDeleteEntry(FCID_SGID);
        // Drops the previous case's form and clears its notes and clicks before the next attempt.
        Page().pPopupWindow = nullptr;
        Notes();
        Clicks();
        T_NAV_GROUP_vNewGroup(0);
        EXPECT_EQ(Sgid(), c.after);
        if (c.name == nullptr) {
            EXPECT_EQ(Open(), nullptr);
            EXPECT_EQ(Notes(), std::vector<std::string>{"No more groups can be saved. Out of group memory."});
            EXPECT_TRUE(Clicks().bad);
            continue;
        }
        ASSERT_NE(Open(), nullptr);
        // A new group uses the TRUE form, and its index is NAV_ID_NONE because no slot is assigned
        // yet.
        EXPECT_EQ(Open(), T_NAV_GROUP_pGroupForm(TRUE));
        EXPECT_EQ(Text(Open()->pEditFields[0]), c.name);
        EXPECT_EQ(Open()->u32Index, NAV_ID_NONE);
    }
}

TEST_F(GroupEditTest, CounterIsGivenBackOnlyWhenTheFormIsLeftUnsaved)
{
    struct Case {
        const char* how;
        U32 sgid;
        bool groupMade;
    };
    // Every case starts from an absent counter, so taking a number leaves 2. Leaving untouched or
    // answering no gives it back (1); saving or Add Items keeps it and makes one header.
    const Case cases[] = {{"exit untouched", 1, false}, {"save changes: no", 1, false},
                          {"save changes: yes", 2, true}, {"add items", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        H_DATABASE_vDeleteEntry(FCID_SGID);
        T_NAV_GROUP_vSwitchToBrowseMode();
        const U32 before = GroupHeaders();
        T_NAV_GROUP_vNewGroup(0);
        ASSERT_NE(Open(), nullptr);
        const std::string how = c.how;
        if (how == "add items") {
            Down();
            Down();
            Right();
        } else {
            if (how != "exit untouched") {
                Down();
                Left(); // visibility: the window is changed
            }
            // EXIT on a changed form asks whether to save, and the answer is given through the
            // yes/no handlers. An untouched form is expected to close without asking.
            Press(KEY_EXIT);
            if (how == "save changes: no")
                T_NAV_GROUP_vNavConfNo();
            else if (how == "save changes: yes")
                T_NAV_GROUP_vNavConfYes();
        }
        EXPECT_EQ(Open(), nullptr);
        EXPECT_EQ(Sgid(), c.sgid);
        EXPECT_EQ(GroupHeaders(), before + (c.groupMade ? 1 : 0));
        // The new-group flag is expected to be cleared on every one of the four ways out.
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewGroupCreated);
    }
}

TEST_F(GroupEditTest, AddItemsFillsANewGroupAndDiscardLeavesTheStoreAsBefore)
{
    // Collected before the snapshot, so before and after are compared in the same collected state.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    const Snapshot before = Snap();
    AddItems();
    // Add Items has already saved the group as GP001 under the default group and made it the edit
    // target.
    const U16 made = Page().u16CurrentEditGroupID;
    ASSERT_EQ(T_NAV_GROUP_eItemKind(made), ITEM_GROUP);
    EXPECT_EQ(Name(made), "GP001");
    EXPECT_EQ(T_NAV_pGetGroupSlot(made)->header.u16ParentIndex, group);
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), made) << "the new group is highlighted";
    EXPECT_STREQ(Page().strInstructionText, "Select items and save");
    EXPECT_STREQ(Page().strLowSelectionBarText, "Save GP001");
    // Fill it from another group.
    T_NAV_GROUP_bEnterGroup(other, NAV_ID_NONE);
    for (U16 w : theirs)
        RightOn(w);
    EXPECT_EQ(Children(made), theirs);
    EXPECT_EQ(Page().u32GroupEditUndoListCount, 3u);
    // EXIT to the bar, EXIT asks "Exit and Discard?", Yes.
    Press(KEY_EXIT);
    Press(KEY_EXIT);
    // The discard must be wired before "Yes" is answered.
    ASSERT_NE(T_NAV_GROUP_pOps()->pfnDiscardChangesConfirm, nullptr);
    T_NAV_GROUP_vNavConfYes();
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    // The delete backup is expected to be cleared once the discard finishes.
    EXPECT_EQ(Page().u16GroupIndexBackupForDelete, NAV_ID_NONE);
    EXPECT_TRUE(Children(made).empty());
    // After the discard removes the links, this collection frees the empty new group, so the slots
    // match the first snapshot.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    const Snapshot after = Snap();
    EXPECT_TRUE(after.slots == before.slots) << "links removed, the group gone";
    EXPECT_TRUE(after.routes == before.routes);
}

TEST_F(GroupEditTest, DoneKeepsTheNewGroupAndItsItems)
{
    AddItems();
    const U16 made = Page().u16CurrentEditGroupID;
    T_NAV_GROUP_bEnterGroup(other, NAV_ID_NONE);
    RightOn(theirs[1]);
    Press(KEY_EXIT); // to the lower bar
    Right();         // "Save GP001"
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_EQ(Page().u16GroupIndexBackupForDelete, NAV_ID_NONE);
    // The collection after a save must not remove the kept group, and the group is expected as
    // HOME's last child.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    EXPECT_EQ(Children(made), std::vector<U16>{theirs[1]});
    EXPECT_EQ(Children(group).back(), made);
}

TEST_F(GroupEditTest, DiscardingANewGroupThatBecameTheDefaultResetsItToTheRoot)
{
    AddItems();
    const U16 made = Page().u16CurrentEditGroupID;
    // The new group becomes the default before the discard. The default is then expected back at
    // the root, both in memory and in FCID_SNDG, with one note.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(made));
    Notes();
    T_NAV_GROUP_pOps()->pfnDiscardChangesConfirm();
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), Root());
    U32 sndg = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_SNDG, &sndg, nullptr, nullptr));
    EXPECT_EQ(sndg, Root());
    EXPECT_EQ(Notes(), std::vector<std::string>{"The default group will be deleted and reset to Home."});
}

TEST_F(GroupEditTest, DiscardPutsBackAnItemRemovedDuringTheEdit)
{
    // An edit of an existing group: one item added, one removed (bit 31).
    Page().eMode = MODE_EDIT_GROUP;
    Page().u16CurrentEditGroupID = group;
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, theirs[0]));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(group, mine[1]));
    // Undo entries: a plain id is an item added during the edit, and bit 31 set marks one removed.
    // The discard unlinks theirs[0] and relinks mine[1].
    Page().au32GroupEditUndoList[0] = theirs[0];
    Page().au32GroupEditUndoList[1] = 0x80000000u | mine[1];
    Page().u32GroupEditUndoListCount = 2;
    T_NAV_GROUP_pOps()->pfnDiscardChangesConfirm();
    std::vector<U16> now = Children(group);
    // Sorted because the position of the relinked item in the chain is not what is checked. mine
    // is compared unsorted, so it must already be in ascending order.
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, mine);
    EXPECT_EQ(T_NAV_GROUP_eItemKind(group), ITEM_GROUP) << "an existing group stays";
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
}

// A discard whose link back into the group cannot be written leaves an item
// the edit removed in no group (the collection after the removal keeps a
// waypoint navigation steers to), and the next start would sweep it away:
// it goes into the root instead, after the store's note.
TEST_F(GroupEditTest, AnItemTheDiscardCannotPutBackIsKeptInTheRoot)
{
    // Sends the store's notes to the UI raw note, so the write failure appears in Notes().
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    // Add, not AddLinked; the only link made for this waypoint is the one into HOME below.
    const U16 only = Add(Wpt("ONLY", 300, 300));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, only));
    Page().eMode = MODE_EDIT_GROUP;
    Page().u16CurrentEditGroupID = group;
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLink(group, only));
    Page().au32GroupEditUndoList[0] = 0x80000000u | only;
    Page().u32GroupEditUndoListCount = 1;
    // Blocks the file of every slot of HOME, so the discard's relink cannot be written.
    navfaults::BlockedFiles blocked;
    for (U32 s : navfaults::GroupSlots(group))
        ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
    Notes();
    T_NAV_GROUP_pOps()->pfnDiscardChangesConfirm();
    EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
    // Lifted before the restarts, so each start reads and writes normally.
    blocked.Lift();
    // Two starts: the first must not sweep the waypoint away, and the second must find it still
    // linked and stored.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Restart();
        EXPECT_EQ(T_NAV_pGetWaypoint(only)->u8Status, WPT_STATUS_STORED);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(only));
        // HOME holds only its original items, so the waypoint's remaining link is outside HOME.
        EXPECT_EQ(Children(group), mine);
    }
}

TEST_F(GroupEditTest, EditSavesTheHeaderInPlaceAndKeepsTheLock)
{
    for (BOOLEAN locked : {FALSE, TRUE}) {
        SCOPED_TRACE(locked ? "locked" : "shared");
        // A group holds only items of its own sharing; the root both.
        const U16 item = AddLinked(Wpt(locked ? "LOCKED" : "SHARED", 5, 5, locked != FALSE));
        const U16 g = NewGroup("OLDNAME", locked, {item});
        // Entering the root with g highlighted makes the edit apply to g.
        T_NAV_GROUP_bEnterGroup(Root(), g);
        const U32 headers = GroupHeaders();
        // A copy of the header taken before the edit, to prove the chain, parent and date survive
        // the save.
        const GROUP_HEADER old = T_NAV_pGetGroupSlot(g)->header;
        T_NAV_GROUP_vEditGroup(0);
        // An existing group opens the FALSE form, unlike a new one.
        ASSERT_EQ(Open(), T_NAV_GROUP_pGroupForm(FALSE));
        EXPECT_EQ(Text(Open()->pEditFields[0]), "OLDNAME");
        SetText(Open()->pEditFields[0], "RENAMED");
        Down();
        Right(); // visibility: Visible -> Hidden
        Down();
        Right(); // Save
        EXPECT_EQ(Open(), nullptr);
        EXPECT_EQ(GroupHeaders(), headers) << "no copy made";
        const GROUP_HEADER& now = T_NAV_pGetGroupSlot(g)->header;
        EXPECT_EQ(Name(g), "RENAMED");
        EXPECT_EQ(now.bHide, 1);
        // The lock flag is expected unchanged in both the shared and the locked round.
        EXPECT_EQ(now.bWpNotShared, locked);
        EXPECT_EQ(now.u16FirstBodyIndex, old.u16FirstBodyIndex);
        EXPECT_EQ(now.u16ParentIndex, old.u16ParentIndex);
        EXPECT_EQ(now.u32DateTime, old.u32DateTime);
        EXPECT_EQ(Children(g), std::vector<U16>{item});
        EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), g);
    }
}

TEST_F(GroupEditTest, NamesAreTrimmedAndABlankNameSavesNothing)
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Trailing spaces are cut ("AB   " to "AB") and inner ones kept. An all-blank or empty name
    // keeps the previous "HOME", and an eleven-character name is stored whole.
    const Case cases[] = {
        {"ELEVENCHARS", "ELEVENCHARS"}, {"AB   ", "AB"}, {"A B", "A B"}, {"     ", "HOME"}, {"", "HOME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Resets the name to HOME before each case, so a blank case can show the old name was
        // kept.
        GROUP_HEADER h = T_NAV_pGetGroupSlot(group)->header;
        memcpy(h.sName, "HOME\0\0\0\0\0\0\0", sizeof h.sName);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bModifyGroup(group, &h));
        T_NAV_GROUP_bEnterGroup(Root(), group);
        T_NAV_GROUP_vEditGroup(0);
        ASSERT_NE(Open(), nullptr);
        SetText(Open()->pEditFields[0], c.typed);
        // Drives the update and save calls directly instead of keys; the save is expected to
        // return TRUE in every case.
        ASSERT_TRUE(T_NAV_GROUP_bUpdateEditDataGroup(Open()));
        EXPECT_TRUE(T_NAV_GROUP_vSaveGroupHeader(Open()->pData, Open()->u32Index));
        EXPECT_EQ(Name(group), c.stored);
        // Drops this case's form so the next edit can open its own.
        Page().pPopupWindow = nullptr;
    }
}

TEST_F(GroupEditTest, NoFreeSlotRefusesTheFormWithTheGroupMemoryNote)
{
    // With no free slot the form is refused, yet the counter still moves from 4 to 5.
    FillAllSlots();
    SetSgid(4);
    T_NAV_GROUP_vNewGroup(0);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"No more groups can be saved. Out of group memory."});
    EXPECT_EQ(Sgid(), 5u) << "the number stays taken";
}

// The refused form stays holding its number; leaving it gives the number back.
TEST_F(GroupEditTest, StoreFullAtTheSaveLinksNothing)
{
    // The form opens while a slot is still free; the store fills only afterwards, so the failure
    // comes at the Add Items save.
    T_NAV_GROUP_vNewGroup(0);
    ASSERT_NE(Open(), nullptr);
    FillAllSlots();
    const Snapshot before = Snap();
    Down();
    Down();
    Right();
    // The refused save keeps the same new-group form open and changes no slot.
    EXPECT_EQ(Open(), T_NAV_GROUP_pGroupForm(TRUE));
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Page().eMode, MODE_BROWSE);
    EXPECT_TRUE(Snap().slots == before.slots);
    EXPECT_EQ(Notes(), std::vector<std::string>{"No more groups can be saved. Out of group memory."});
    EXPECT_EQ(Sgid(), 2u) << "held while the form is open";
    Press(KEY_EXIT);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(Sgid(), 1u) << "the unused number is given back";
}

TEST_F(GroupEditTest, NewGroupInARouteDirectoryShowsNothingButTakesTheNumber)
{
    // Route directory ids are the route's index offset by NAV_ID_ROUTE_BASE.
    const U16 r = (U16)(NAV_ID_ROUTE_BASE + AddRoute(Rte("R", {mine[0], mine[1]})));
    ASSERT_TRUE(T_NAV_GROUP_bEnterRoute(r, NAV_ID_NONE));
    SetSgid(3);
    // In a route directory no form opens, but the counter still moves from 3 to 4.
    T_NAV_GROUP_vNewGroup(0);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(Sgid(), 4u);
}

TEST_F(GroupEditTest, ImportCounterStopsPast999)
{
    struct Case {
        bool present;
        U32 sgid, after;
    };
    // absent gives 2, 5 gives 6, 999 gives 1000, and 1000 stays 1000: the counter stops moving
    // once it reaches 1000.
    for (const Case& c : {Case{false, 0, 2}, Case{true, 5, 6}, Case{true, 999, 1000}, Case{true, 1000, 1000}}) {
        SCOPED_TRACE(c.sgid);
        if (c.present)
            SetSgid(c.sgid);
        else
            H_DATABASE_vDeleteEntry(FCID_SGID);
        T_NAV_GROUP_vUpdateGroupNameCounter();
        EXPECT_EQ(Sgid(), c.after);
    }
}

TEST_F(GroupEditTest, UnicodeNameIsFiveWideCharactersAlwaysEnded)
{
    // Two-byte texts for this test only; switched back at its end.
    wpm::UseTwoByteLanguage(true);
    // Counter 12 gives the default name GP012, stored as 16-bit units with the zero byte first, as
    // wide shows.
    SetSgid(12);
    T_NAV_GROUP_vNewGroup(0);
    ASSERT_NE(Open(), nullptr);
    EDIT_FIELD& name = Open()->pEditFields[0];
    EXPECT_EQ(name.type, EDIT_TYPE_CHAR_U);
    // Five characters, with one 'U' in the mask for each of them.
    EXPECT_EQ(name.string_len, 5);
    EXPECT_STREQ(name.candidate_mask, "UUUUU");
    const char wide[] = {0, 'G', 0, 'P', 0, '0', 0, '1', 0, '2', 0, 0};
    EXPECT_EQ(memcmp(name.value_string, wide, sizeof wide), 0);
    // A full field: five units and the 16-bit terminator fill the 12 bytes.
    const char typed[] = {0x30, 0x42, 0x30, 0x44, 0x30, 0x46, 0x30, 0x48, 0x30, 0x4A, 0, 0};
    memcpy(name.value_string, typed, sizeof typed);
    ASSERT_TRUE(T_NAV_GROUP_bUpdateEditDataGroup(Open()));
    const GROUP_HEADER* rec = static_cast<const GROUP_HEADER*>(Open()->pData);
    // The typed bytes are expected in the record unchanged over the whole name field.
    EXPECT_EQ(memcmp(rec->sName, typed, sizeof rec->sName), 0);
    wpm::UseTwoByteLanguage(false);
}

} // namespace
