// Icon choice: the category lists, the "New Waypoint Icon" window of a mark
// and of a multi-selection, "Set Icon", and the "Waypoint Settings" dialog.
// The windows' fields are set here as the edit window's keys would set them.
#include "wpmanager/wpm_support.h"

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/l_mutex.h"
#include "navigation/t_nav_confirm_internal.h"
#include "wpmanager/t_nav_group_seticon.h"
#include "wpmanager/t_nav_group_settings.h"

namespace {

// Fixture for the icon windows. Window() views the page's popup as an edit window, Value and
// Choose read and set a field's first byte, Save replays the window's update and save hooks, Boat
// places the vessel, and WaypointAt finds a stored waypoint at exact coordinates.
class IconTest : public WpmTest {
protected:
    void SetUp() override
    {
        // Each test starts with FCID_SWDI and FCID_STOS absent, FCID_ICAC false and the mark flag
        // down, so no values are left over from an earlier test.
        WpmTest::SetUp();
        H_DATABASE_vDeleteEntry(FCID_SWDI);
        H_DATABASE_vDeleteEntry(FCID_STOS);
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, FALSE, P_NORMAL);
        T_NAV_GROUP_pEditState()->bMarkFlag = FALSE;
    }
    static POPUP_EDIT_WINDOW* Window()
    {
        // Value, Choose and Save use this pointer without a null check, so they must only run
        // after a test has asserted that a window is open.
        return reinterpret_cast<POPUP_EDIT_WINDOW*>(Page().pPopupWindow);
    }
    // A field keeps its selection as one byte at value_string[0]. The U8 cast keeps values above
    // 127 from reading as negative.
    static U8 Value(U32 field) { return (U8)Window()->pEditFields[field].value_string[0]; }
    // A field changed as the keys change it: the value, then the field's hook.
    static void Choose(U32 field, U8 value)
    {
        // The value is written before the hook runs because a hook reads its own field. For
        // example, choosing ICONCATEGORY_FISH in field 0 makes the category hook reload field 1's
        // list.
        EDIT_FIELD& f = Window()->pEditFields[field];
        f.value_string[0] = (char)value;
        if (f.pHookDataFunc != nullptr)
            f.pHookDataFunc(Window());
    }
    // Save as the edit window does it: update, then save.
    static void Save()
    {
        POPUP_EDIT_WINDOW* w = Window();
        // A window without an update hook goes straight to its save. When the hook exists it must
        // return true, or the fatal assert ends the test before saving.
        if (w->pUpdateDataFunc != nullptr) {
            ASSERT_TRUE(w->pUpdateDataFunc(w));
        }
        ASSERT_NE(nullptr, w->pSaveFunc);
        // The save hook receives the window's data and index, not the window itself.
        w->pSaveFunc(w->pData, w->u32Index);
    }
    static void Boat(S32 lat, S32 lon)
    {
        H_DATABASE_bUpdateValueS32(FCID_ILAT, lat, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, lon, P_NORMAL);
    }
    static U16 WaypointAt(S32 lat, S32 lon)
    {
        // Only slots with WPT_STATUS_STORED match, and y is compared with latitude and x with
        // longitude, the same pairing Boat writes.
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            if (w->u8Status == WPT_STATUS_STORED && w->pt.y == lat && w->pt.x == lon)
                return (U16)s;
        }
        return NAV_ID_NONE;
    }
    static U32 U32Of(FOURCHARID id)
    {
        // 0xDEAD survives when the fetch finds no entry. A test that expects 0 therefore proves
        // the code under test wrote the value.
        U32 v = 0xDEAD;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
};

} // namespace

TEST_F(IconTest, CategoryChangeGivesTheCategoryListAtItsFirstIcon)
{
    // For each category: the length of its icon list and the icon at index 0 of that list.
    struct Case {
        U8 category;
        U16 count;
        U8 first;
    } cases[] = {
        {ICONCATEGORY_FISH, 9, 3},         {ICONCATEGORY_DEFAULT, 83, 0},    {ICONCATEGORY_ENVIRONMENT, 16, 4},
        {ICONCATEGORY_RECREATION, 7, 8},   {ICONCATEGORY_NAVIGATION, 17, 6}, {ICONCATEGORY_SUPPLIES, 5, 16},
        {ICONCATEGORY_ALERTS, 6, 9},       {ICONCATEGORY_GEOMETRY, 7, 0},    {ICONCATEGORY_ICE, 16, 82},
    };
    // A label field ahead of the pair: the pair is still found.
    char v[3] = {0, 0, 40};
    // Field 0 is a save label, so the hook has to find the category and icon fields by their types
    // rather than their positions. The icon field starts on the full default list.
    EDIT_FIELD f[4] = {};
    f[0].name = &::Save;
    f[0].type = EDIT_TYPE_SAVE;
    f[0].value_string = &v[0];
    f[1].name = &Icon_Category;
    f[1].type = EDIT_TYPE_STRING_LIST;
    f[1].value_string = &v[1];
    f[2].name = &Wpm_Icon;
    f[2].type = EDIT_TYPE_ICON_ARRAY;
    f[2].value_string = &v[2];
    f[2].pDisplayList = ICONCATEGORY_DEFAULT_ARRAY;
    f[2].nDisplayList = ICONCATEGORY_DEFAULT_COUNT;
    POPUP_EDIT_WINDOW w{};
    w.pEditFields = f;
    WAYPOINT_ICON rec{};
    w.pData = &rec;
    for (const Case& c : cases) {
        v[1] = (char)c.category;
        // The icon index is set to 5 before each change so that the reset to 0 can be seen.
        v[2] = 5;
        T_NAV_GROUP_vEditIconCategoryChange(&w);
        EXPECT_EQ(c.count, f[2].nDisplayList) << (int)c.category;
        EXPECT_EQ(0, v[2]) << (int)c.category;
        // This maps list index 0 through the newly loaded list into rec. For fish, index 0 gives
        // icon 3.
        T_NAV_GROUP_vUpdateEditWaypointIcon(&w);
        EXPECT_EQ(c.first, rec.u8WaypointIconUsed) << (int)c.category;
    }
    // No category beyond the ninth: nothing changes.
    v[1] = 9;
    v[2] = 3;
    T_NAV_GROUP_vEditIconCategoryChange(&w);
    // The count of 16 is left over from the last case (ice), and index 3 is not reset.
    EXPECT_EQ(16, f[2].nDisplayList);
    EXPECT_EQ(3, v[2]);
    // The "All" list never offers icon 71, and holds 0 twice.
    U32 zeros = 0;
    for (U8 i : ICONCATEGORY_DEFAULT_ARRAY) {
        EXPECT_NE(ROVEO_STAYFIX_ICON, i);
        zeros += i == 0;
    }
    // This walks the whole ICONCATEGORY_DEFAULT_ARRAY, the list that the icon field starts on.
    EXPECT_EQ(2u, zeros);
}

TEST_F(IconTest, MarkWindowOpensOnTheDefaultIconAndMarksWhereItOpened)
{
    // Fields: whether FCID_SWDI is written and with what, the icon-list index the window should
    // open on, and FCID_SWDI after opening. For example, 200 opens at 0 and rewrites the setting
    // as 0, while ROVEO_STAYFIX_ICON opens at 0 but the setting keeps its value.
    struct Case {
        const char* what;
        bool set;
        U32 swdi;
        U8 place;
        U32 swdiAfter;
    } cases[] = {
        {"missing", false, 0, 0, 0},
        {"not choosable", true, ROVEO_STAYFIX_ICON, 0, ROVEO_STAYFIX_ICON},
        {"grouse", true, 45, 45, 45},
        {"no such icon", true, 200, 0, 0},
    };
    // Latitude grows by 100000 per case, so waypoints made by earlier cases never match WaypointAt
    // in a later case.
    S32 lat = 1000000;
    for (const Case& c : cases) {
        if (c.set)
            H_DATABASE_bUpdateValueU32(FCID_SWDI, c.swdi, P_NORMAL);
        else
            H_DATABASE_vDeleteEntry(FCID_SWDI);
        Boat(lat, 2000);
        T_NAV_GROUP_vSelectWaypointIconForMark();
        EXPECT_TRUE(Clicks().good) << c.what;
        ASSERT_NE(nullptr, Window()) << c.what;
        EXPECT_EQ(&New_Waypoint_Icon, Window()->parent.strTitle);
        EXPECT_EQ(410, Window()->parent.nWidth);
        EXPECT_EQ(202, Window()->parent.nHeight);
        EXPECT_EQ(MODE_WAYPOINTSETTINGS, Page().eMode);
        EXPECT_EQ(STATE_ITEM_LIST, Page().eInputState);
        EXPECT_TRUE(T_NAV_GROUP_pEditState()->bMarkFlag);
        EXPECT_EQ(0, Value(0)) << c.what;
        EXPECT_EQ(c.place, Value(1)) << c.what;
        // U32Of's 0xDEAD marker means the "missing" case passes only if opening the window wrote
        // 0.
        EXPECT_EQ(c.swdiAfter, U32Of(FCID_SWDI)) << c.what;
        // The boat moves on before Save: the mark keeps the first place.
        Boat(lat + 5000, 2000);
        Choose(0, ICONCATEGORY_FISH);
        Choose(1, 1); // BASS_ICON
        Save();
        const U16 made = WaypointAt(lat, 2000);
        ASSERT_NE(NAV_ID_NONE, made) << c.what;
        // Fish index 1 is stored as icon 32. A waypoint exists only at the first position, which
        // shows the position was taken when the window opened.
        EXPECT_EQ(32, T_NAV_pGetWaypoint(made)->u8Icon) << c.what;
        EXPECT_EQ(NAV_ID_NONE, WaypointAt(lat + 5000, 2000)) << c.what;
        // The window's own close.
        Window()->parent.pDestoryFunc(&Window()->parent);
        EXPECT_EQ(STATE_SLEEP, Page().eInputState);
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bMarkFlag);
        Page().pPopupWindow = nullptr;
        lat += 100000;
    }
}

TEST_F(IconTest, MarkWindowWithoutAPositionDoesNotOpen)
{
    // With both coordinates deleted, the vessel-mark window refuses with a bad click and leaves no
    // popup.
    H_DATABASE_vDeleteEntry(FCID_ILAT);
    H_DATABASE_vDeleteEntry(FCID_ILON);
    T_NAV_GROUP_vSelectWaypointIconForVesselMark();
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(nullptr, Page().pPopupWindow);
    EXPECT_EQ(STATE_SLEEP, Page().eInputState);
}

// Three plain waypoints with icon 5, a waypoint turned into a man-overboard one, a route through A
// and B, and a group holding C, all linked in the root. The page is then put into multi-select for
// setting the icon.
class MultiIconTest : public IconTest {
protected:
    std::vector<U16> wpts;
    U16 mob = NAV_ID_NONE, route = NAV_ID_NONE, group = NAV_ID_NONE;
    void SetUp() override
    {
        IconTest::SetUp();
        for (const char* n : {"A", "B", "C"})
            wpts.push_back(PokeWpt(n, 5));
        mob = PokeWpt("MOB", MOB_ICON);
        // The status is changed after PokeWpt, so the entry stays in its slot but is no longer a
        // plain stored waypoint.
        T_NAV_pGetWaypoint(mob)->u8Status = WPT_STATUS_MOB;
        route = PokeRoute(0, "R", {wpts[0], wpts[1]});
        group = PokeGroup("G", Root(), {wpts[2]});
        std::vector<U16> all = wpts;
        all.insert(all.end(), {mob, route, group});
        for (U16 id : all)
            T_NAV_GROUP_DATA_bAddLink(Root(), id);
        T_NAV_GROUP_vSetup();
        T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon(0);
        // This drains the entry's clicks so that tests count only the clicks they cause.
        Clicks();
    }
    void Select(const std::vector<U16>& ids, U16 parent)
    {
        for (U16 id : ids) {
            // The id and parent arrays are filled in step, and the count rises once per id.
            Page().au16SelectedIDs[Page().u16SelectedCount] = id;
            Page().au16SelectedIDParents[Page().u16SelectedCount++] = parent;
        }
    }
};

TEST_F(MultiIconTest, SelectionEntryReadsItsInstruction)
{
    EXPECT_EQ(MODE_MULTI_SELECT, Page().eMode);
    EXPECT_EQ(GROUP_MULTI_SELECT_SETWAYPOINTICON, Page().eMultiSelectMode);
    EXPECT_STREQ("Select Icon", Page().strLowSelectionBarText);
    EXPECT_STREQ("Select items to Set Waypoint Icon", Page().strInstructionText);
}

TEST_F(MultiIconTest, OnlyTheSelectedPlainWaypointsChange)
{
    Select({mob, route, wpts[0], wpts[1], wpts[2], group}, Root());
    Page().pfnMultiSelectDone();
    ASSERT_NE(nullptr, Window());
    EXPECT_EQ(&New_Waypoint_Icon, Window()->parent.strTitle);
    EXPECT_EQ(0, Value(1));
    // Ice index 2 is stored as icon 37 on A, B and C only. The route, the group and the
    // man-overboard waypoint are skipped.
    Choose(0, ICONCATEGORY_ICE);
    Choose(1, 2); // CRACK_IN_ICE_ICON
    Save();
    for (U16 w : wpts)
        EXPECT_EQ(37, T_NAV_pGetWaypoint(w)->u8Icon);
    EXPECT_EQ(MOB_ICON, T_NAV_pGetWaypoint(mob)->u8Icon);
    EXPECT_EQ(0, T_NAV_pGetGroupSlot(group)->header.u8Icon);
    EXPECT_EQ(MODE_BROWSE, Page().eMode);
    EXPECT_EQ(0, Page().u16SelectedCount);
    EXPECT_TRUE(Clicks().good);
}

TEST_F(MultiIconTest, CancelReturnsToTheSelectionKept)
{
    Select({wpts[0], wpts[2]}, Root());
    Page().pfnMultiSelectDone();
    // The page forgets the done function once it has run it.
    Page().pfnMultiSelectDone = nullptr;
    // Clearing both fields here means the checks below pass only if the cancel hook restores the
    // mode and the done function itself.
    Page().eMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
    Window()->pCancelFunc(Window()->u32Index);
    EXPECT_EQ(GROUP_MULTI_SELECT_SETWAYPOINTICON, Page().eMultiSelectMode);
    EXPECT_NE(nullptr, Page().pfnMultiSelectDone);
    EXPECT_EQ(MODE_MULTI_SELECT, Page().eMode);
    EXPECT_EQ(2, Page().u16SelectedCount);
    // A's icon of 5 shows that cancelling saved nothing.
    EXPECT_EQ(5, T_NAV_pGetWaypoint(wpts[0])->u8Icon);
}

TEST_F(MultiIconTest, SetIconChangesWaypointsAndGroupsButNotTheManOverboard)
{
    Select({mob, route, wpts[0], group}, Root());
    Select({wpts[1]}, NAV_ID_NONE); // no parent: skipped
    T_NAV_GROUP_vSetIconOfSelectedItems(0);
    ASSERT_NE(nullptr, Window());
    EXPECT_EQ(&Wpm_Set_Icon, Window()->parent.strTitle);
    EXPECT_EQ(148, Window()->parent.nHeight);
    EXPECT_EQ(EDIT_TYPE_ICON, Window()->pEditFields[0].type);
    // The single EDIT_TYPE_ICON field takes the icon number itself, not a list index, so 12 lands
    // on the waypoint and on the group.
    Choose(0, 12);
    // The busy notice waits for the view task with the store's lock let go,
    // though the keys' handler holds it twice.
    static int s_waits = 0;
    static ERC s_lockDuringWait = 0;
    s_waits = 0;
    // The lambda captures nothing so it can become the plain function pointer pfnWait. The statics
    // carry its results back to the test.
    tnavconfirm::s_confirm.pfnWait = [](TICKS) {
        s_waits++;
        s_lockDuringWait = L_MUTEX_Unlock(RES_NAV_DATA);
    };
    L_MUTEX_LockWait(RES_NAV_DATA);
    L_MUTEX_LockWait(RES_NAV_DATA);
    Save();
    // After Save both lock levels are back: the first unlock reports it is still nested, and the
    // second returns 0.
    EXPECT_EQ(-lsMUTEX_NESTED, L_MUTEX_Unlock(RES_NAV_DATA));
    EXPECT_EQ(0, L_MUTEX_Unlock(RES_NAV_DATA));
    tnavconfirm::ResetState();
    EXPECT_EQ(1, s_waits);
    EXPECT_EQ(-lsMUTEX_BUSY, s_lockDuringWait);
    EXPECT_FALSE(T_NAV_bIsBusyNotice());
    EXPECT_EQ(12, T_NAV_pGetWaypoint(wpts[0])->u8Icon);
    EXPECT_EQ(12, T_NAV_pGetGroupSlot(group)->header.u8Icon);
    EXPECT_EQ(5, T_NAV_pGetWaypoint(wpts[1])->u8Icon);
    EXPECT_EQ(MOB_ICON, T_NAV_pGetWaypoint(mob)->u8Icon);
    EXPECT_EQ(MODE_BROWSE, Page().eMode);
    EXPECT_EQ(0, Page().u16SelectedCount);
}

TEST_F(IconTest, WaypointSettingsShowAndStoreTheDefaults)
{
    // With 45 in FCID_SWDI, the icon field opens at 45 on the full default list.
    H_DATABASE_bUpdateValueU32(FCID_SWDI, 45, P_NORMAL);
    T_NAV_GROUP_vWaypointSettings_Setup();
    EXPECT_TRUE(Clicks().good);
    ASSERT_NE(nullptr, Window());
    EXPECT_EQ(&Waypoint_Settings, Window()->parent.strTitle);
    EXPECT_EQ(256, Window()->parent.nHeight);
    EXPECT_TRUE(Window()->bOutside);
    EXPECT_EQ(0, Value(0));
    EXPECT_EQ(45, Value(1));
    EXPECT_EQ(ICONCATEGORY_DEFAULT_COUNT, Window()->pEditFields[1].nDisplayList);
    EXPECT_EQ(0, Value(2));
    // A 0 here, rather than U32Of's 0xDEAD marker, proves that opening the dialog wrote the
    // missing entry.
    EXPECT_EQ(0u, U32Of(FCID_STOS)); // missing: written FALSE
    // The keys reach the dialog through the manager's key handling.
    MSG_KEY_CHANGE down = wpm::Key(KEY_CURSOR, CURSOR_SOUTH);
    // One south press moves the highlight from field 0 to field 1. A highlight of -1 marks a field
    // that is not highlighted.
    EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&down));
    EXPECT_EQ(0, Window()->pEditFields[1].highlight);
    EXPECT_EQ(-1, Window()->pEditFields[0].highlight);
    // Ice Fishing, its third icon, and "Select".
    Choose(0, ICONCATEGORY_ICE);
    Choose(1, 2);
    // Setting field 2 to 1 is what makes the save write 1 to FCID_STOS below.
    Choose(2, 1);
    Save();
    EXPECT_EQ(37u, U32Of(FCID_SWDI));
    EXPECT_EQ(1u, U32Of(FCID_STOS));
    Window()->parent.pDestoryFunc(&Window()->parent);
    EXPECT_EQ(STATE_SLEEP, Page().eInputState);
}
