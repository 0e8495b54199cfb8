// The registrations at GPS detection: made once where they must be, the
// data-box catalogue written without resetting live values.
#include "reg_fixture.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "chart/u_chart_cache.h"
#include "core/u_lang_texts.h"
#include "geo/u_datum.h"
#include "kernel/l_timer.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_reg_internal.h"
#include "ui/u_info_layers.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace {

// Each test starts from a cleared registration state after the base fixture's fresh store, so GPS
// detection in one test is never taken as already done because an earlier test ran it.
class Registrations : public NavEngineTest {
protected:
    void SetUp() override
    {
        NavEngineTest::SetUp();
        tnavreg::ResetState();
    }
    // The state is cleared before the base teardown empties the store and mailboxes, the reverse
    // of the order in SetUp.
    void TearDown() override
    {
        tnavreg::ResetState();
        NavEngineTest::TearDown();
    }

    // What one GPS detection sent, as Collect reads it: tab priorities in the order they arrived,
    // the key masks meant for M_NAV, and a count of layer registrations.
    struct Sent {
        std::vector<TAB_PRIORITY> tabs;
        std::vector<U32> navKeys; // key masks registered for the navigation mailbox
        U32 layers = 0;
    };
    // Each of the three mailboxes is drained completely and all other messages are freed unread,
    // so any menu items waiting in M_MENU are lost after this call.
    Sent Collect()
    {
        Sent s;
        Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_REGISTER_MENU_TAB)
                s.tabs.push_back(reinterpret_cast<MSG_ADD_MENU_TAB*>(g)->priority);
        });
        Drain(M_KEYB, [&](GENERIC_MESSAGE* g) {
            auto* k = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(g);
            if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS && k->mailbox == M_NAV)
                s.navKeys.push_back(k->keys);
        });
        Drain(M_VIEW, [&](GENERIC_MESSAGE* g) { s.layers += g->Cmd == CMD_ID_REGISTER_LAYER; });
        return s;
    }
    // The menu items registered since the last drain.
    static std::vector<MSG_ADD_MENU_ITEM> MenuItemsSent()
    {
        std::vector<MSG_ADD_MENU_ITEM> sent;
        Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
                sent.push_back(*reinterpret_cast<MSG_ADD_MENU_ITEM*>(g));
        });
        return sent;
    }
};

// The first detection sets up the timer, the three tabs and the two navigation keys. The second
// must keep the same timer and send neither tabs nor keys, but it registers the same number of
// layers again.
TEST_F(Registrations, SecondSignalMakesNoSecondTimerTabOrKey)
{
    EXPECT_FALSE(T_NAV_bGPSDetected());
    T_NAV_vHandleGPSDetected();
    const Sent first = Collect();
    TIMER_INFO* timer = tnavreg::s_reg.pUpdateTimer;

    EXPECT_TRUE(T_NAV_bGPSDetected());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(first.tabs, (std::vector<TAB_PRIORITY>{NAV_TAB_PRIORITY, CHART_TAB_PRIORITY,
                                                     CVL_CARTOGRAPHY_TAB_PRIORITY}));
    EXPECT_EQ(first.navKeys, (std::vector<U32>{KEY_GOTO, KEY_MARK}));
    EXPECT_GT(first.layers, 0u);
    // Signalled also clears the semaphore, so the check after the second detection shows that it
    // signalled again.
    EXPECT_TRUE(Signalled(SEMA_INFOBOX_UPDATE));

    T_NAV_vHandleGPSDetected();
    const Sent second = Collect();
    EXPECT_EQ(tnavreg::s_reg.pUpdateTimer, timer);
    EXPECT_TRUE(second.tabs.empty());
    EXPECT_TRUE(second.navKeys.empty());
    // What depends on cards and the store is refreshed every time.
    EXPECT_EQ(second.layers, first.layers);
    EXPECT_TRUE(Signalled(SEMA_INFOBOX_UPDATE));
}

// With the keyboard task's mailbox key missing from the store, no key registration reaches M_KEYB.
// The next detection after the key is published sends both masks, so a failed attempt is not
// counted as done.
TEST_F(Registrations, KeysAreTriedAgainWhenTheKeyboardTaskWasMissing)
{
    Unpublish(FCID_TKBD);
    T_NAV_vHandleGPSDetected();
    EXPECT_TRUE(Collect().navKeys.empty());

    Publish(FCID_TKBD, M_KEYB);
    T_NAV_vHandleGPSDetected();
    EXPECT_EQ(Collect().navKeys, (std::vector<U32>{KEY_GOTO, KEY_MARK}));
}

// The panes that got the item `name` in this batch of menu messages.
std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> PanesWith(MENU_TEXT name, std::vector<MSG_ADD_MENU_ITEM>& sent)
{
    std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> out;
    for (const MSG_ADD_MENU_ITEM& m : sent)
        if (m.descriptor.pMenuName == name && m.pTabName == nullptr && m.pSubMenuName == nullptr)
            out.emplace_back(m.view, m.splitType);
    return out;
}

// Cursor to Waypoint appears only once a stored waypoint exists. It then goes on 15 panes, once on
// the left chart-plus-chart pane and never on the full bird's eye pane, and a further detection
// does not send it again.
TEST_F(Registrations, CursorToWaypointFollowsTheStore)
{
    std::vector<MSG_ADD_MENU_ITEM> sent;
    // The vector is cleared first, so each check sees only the batch from the detection just
    // before it.
    auto collect = [&] {
        sent.clear();
        Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
                sent.push_back(*reinterpret_cast<MSG_ADD_MENU_ITEM*>(g));
        });
    };
    T_NAV_vHandleGPSDetected();
    collect();
    EXPECT_TRUE(PanesWith(&Cursor_to_Waypoint, sent).empty());

    WAYPOINT w{};
    w.u8Status = WPT_STATUS_STORED;
    memcpy(w.sName, "WP001", 5);
    ASSERT_NE(T_NAV_u16WaypointAdd(&w, FALSE, FALSE), NAV_ID_NONE);
    T_NAV_vHandleGPSDetected();
    collect();
    const auto panes = PanesWith(&Cursor_to_Waypoint, sent);
    EXPECT_EQ(panes.size(), 15u);
    EXPECT_EQ(std::count(panes.begin(), panes.end(), std::make_pair(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW)),
              1);
    EXPECT_EQ(std::count(panes.begin(), panes.end(), std::make_pair(BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW)), 0);
    // The track items go on all nineteen navigation panes while recording.
    EXPECT_EQ(PanesWith(&Save_Current_Track, sent).size(), 19u);

    T_NAV_vHandleGPSDetected(); // already there: not again
    collect();
    EXPECT_TRUE(PanesWith(&Cursor_to_Waypoint, sent).empty());
}

// The entry's own removal takes it off the 15 chart panes whether or not a
// waypoint exists; the update puts it back while one does.
TEST_F(Registrations, CursorToWaypointRemovalAndItsFlag)
{
    // Each step is followed by a count of the add and remove messages for this entry and a check
    // of the created flag. The rows trace it: removal sends 15 unregistrations even when nothing
    // was created; adding or deleting a waypoint sends nothing by itself; the next update follows
    // the store, adding 15 and setting the flag, or removing 15 and clearing it.
    enum Step { kUpdate, kRemove, kAddWaypoint, kDeleteWaypoint };
    const struct {
        Step step;
        size_t added, removed;
        BOOLEAN created;
    } cases[] = {
        {kUpdate, 0, 0, FALSE},  {kRemove, 0, 15, FALSE}, // removed even when it was not there
        {kAddWaypoint, 0, 0, FALSE}, {kUpdate, 15, 0, TRUE}, {kUpdate, 0, 0, TRUE},
        {kRemove, 0, 15, FALSE}, {kRemove, 0, 15, FALSE}, {kUpdate, 15, 0, TRUE},
        {kDeleteWaypoint, 0, 0, TRUE}, {kUpdate, 0, 15, FALSE}, {kUpdate, 0, 0, FALSE},
    };
    U16 wp = NAV_ID_NONE;
    // Messages left from SetUp are dropped so the first row counts only its own step.
    DrainAll();
    int i = 0;
    for (const auto& c : cases) {
        // The row index labels any failure, since several rows have the same step.
        SCOPED_TRACE(i++);
        switch (c.step) {
        case kUpdate: T_NAV_vUpdateCursorToWaypointMenuRegistration(); break;
        case kRemove: T_NAV_vUnregister_CursorTo_Waypoint_Menu(); break;
        case kAddWaypoint: {
            WAYPOINT w{};
            w.u8Status = WPT_STATUS_STORED;
            memcpy(w.sName, "WP001", 5);
            wp = T_NAV_u16WaypointAdd(&w, FALSE, FALSE);
            ASSERT_NE(wp, NAV_ID_NONE);
            break;
        }
        case kDeleteWaypoint: ASSERT_TRUE(T_NAV_bDeleteWaypoint(wp, FALSE)); break;
        }
        size_t added = 0, removed = 0;
        std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> panes;
        Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM &&
                reinterpret_cast<MSG_ADD_MENU_ITEM*>(g)->descriptor.pMenuName == &Cursor_to_Waypoint)
                added++;
            if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
                const auto* m = reinterpret_cast<MSG_REMOVE_MENU*>(g);
                // Tab entries with the same text are not counted; only the 15 pane removals are.
                if (m->pMenuName == &Cursor_to_Waypoint && m->pTabName == nullptr) {
                    removed++;
                    panes.emplace_back(m->view, m->splitType);
                }
            }
        });
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(T_NAV_bCursorToWaypointMenuCreated(), c.created);
        if (removed > 0) {
            EXPECT_EQ(std::count(panes.begin(), panes.end(), std::make_pair(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW)), 1);
            EXPECT_EQ(std::count(panes.begin(), panes.end(), std::make_pair(BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW)), 0);
        }
    }
}

// The values are written before detection and it runs twice, so neither the first write of the
// catalogue nor a repeat may overwrite them.
TEST_F(Registrations, CatalogueWritesStartValuesOnlyWhenAbsent)
{
    // A navigation is running: the tick and the alarm timer own these.
    H_DATABASE_bUpdateEverythingFloat(FCID_IXTE, 12.5f, P_NORMAL, D_DISTANCE, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ITTG, 600, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ITAW, 42, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);

    T_NAV_vHandleGPSDetected();
    T_NAV_vHandleGPSDetected();

    // The fetch targets start at values other than the expected ones, so a fetch that wrote
    // nothing would not pass.
    float xte = 0;
    S32 ttg = 0, timer = 0, vmg = 7, brg = 7;
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID_IXTE, &xte, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ITTG, &ttg, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ITAW, &timer, nullptr, nullptr));
    EXPECT_EQ(xte, 12.5f);
    EXPECT_EQ(ttg, 600);
    EXPECT_EQ(timer, 42);
    // The missing ones start at their idle readings.
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_IVMG, &vmg, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_IBRG, &brg, nullptr, nullptr));
    EXPECT_EQ(vmg, 0);
    EXPECT_EQ(brg, 0);
}

// Right after detection every reading is valid and typed. Time to go starts at -1, while bearing,
// cross-track error, VMG and the alarm timer start at 0.
TEST_F(Registrations, IdleReadingsRightAfterDetection)
{
    T_NAV_vHandleGPSDetected();
    struct Case {
        FOURCHARID key;
        S32 value;
        DATA_TYPE type;
    };
    for (const Case& c : {Case{FCID_IBRG, 0, D_HEADING}, Case{FCID_IXTE, 0, D_DISTANCE}, Case{FCID_IVMG, 0, D_SPEED},
                          Case{FCID_ITTG, -1, D_TIME}, Case{FCID_ITAW, 0, D_TIME}}) {
        // Starting at 99 and FALSE shows that the fetch itself wrote the value and the valid flag.
        S32 v = 99;
        BOOLEAN valid = FALSE;
        DB_ATTRIBUTES attr{};
        ASSERT_TRUE(H_DATABASE_bFetchS32(c.key, &v, &valid, &attr)) << c.key;
        EXPECT_TRUE(valid) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
        EXPECT_EQ(attr.DataType, c.type) << c.key;
    }
}

TEST_F(Registrations, CatalogueNamesItemsAndDrawFunctions)
{
    // A catalogue entry can hold the key of the item a box shows, typed D_FCID with its label
    // text, or its render function, typed D_POINTER.
    T_NAV_vRegisterInfoBoxes();
    U32 named = 0;
    DB_ATTRIBUTES attr{};
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_QVMG, &named, nullptr, &attr));
    EXPECT_EQ(named, (U32)FCID_IVMG);
    EXPECT_EQ(attr.DataType, D_FCID);
    EXPECT_EQ(attr.ppcText, &Box_VMG);

    void* draw = nullptr;
    ASSERT_TRUE(H_DATABASE_bFetchVoidPointer(FCID_QDTG, &draw, nullptr, &attr));
    EXPECT_EQ(draw, reinterpret_cast<void*>(IBRF_vRenderDistanceToGoOverTimeToGoInfoBox));
    EXPECT_EQ(attr.DataType, D_POINTER);
    // The timer's box has one publisher, the information task.
    EXPECT_FALSE(H_DATABASE_bFetch(FCID_BTAW, nullptr, nullptr, nullptr));
}

// Returns the first match as a pointer into `sent`, so it is usable only while that vector is
// alive and unchanged.
const MSG_ADD_MENU_ITEM* Find(MENU_TEXT name, const std::vector<MSG_ADD_MENU_ITEM>& sent)
{
    for (const MSG_ADD_MENU_ITEM& m : sent)
        if (m.descriptor.pMenuName == name)
            return &m;
    return nullptr;
}

// A global, because the source callback in the services struct is a lambda without captures; the
// loop sets it before each detection.
U_CHART_GENERIC_CHART_SOURCE_MODE s_source = CSM_VANTELOBASEMAP;

TEST_F(Registrations, MapDatumOffersTheThirtyDisplayDatumsOnRudiraraCardsOnly)
{
    // Only the source callback is supplied; the other three services are null.
    const NAV_REG_CHART_SERVICES services{[] { return s_source; }, nullptr, nullptr, nullptr};
    T_NAV_vSetRegChartServices(&services);
    for (auto [source, offered] : {std::pair{CSM_NORMAL, true}, std::pair{CSM_SHOALBOOK, false},
                                   std::pair{CSM_VANTELOBASEMAP, false}}) {
        // Each source is tried from a cleared state, with the services installed again, so the
        // menu is built anew every pass rather than treated as already registered.
        tnavreg::ResetState();
        T_NAV_vSetRegChartServices(&services);
        s_source = source;
        DrainAll();
        T_NAV_vHandleGPSDetected();
        const auto sent = MenuItemsSent();
        const MSG_ADD_MENU_ITEM* m = Find(&Map_Datum, sent);
        // Of the three sources, only CSM_NORMAL gets the Map Datum item.
        ASSERT_EQ(m != nullptr, offered) << source;
        if (m == nullptr)
            continue;
        EXPECT_EQ(m->pTabName, &Chart);
        EXPECT_EQ(m->descriptor.menuPriority, MENU_MAP_DATUM);
        EXPECT_EQ(m->descriptor.menuUserLevel, M_ADVANCED);
        const M_SELECTION_BOX_PARAMETERS& box = m->descriptor.parameters.selectionBox;
        EXPECT_EQ(box.FourCharId, (FOURCHARID)FCID_SDTM);
        ASSERT_EQ(box.numberSelections, 30u);
        // Selection i stores the value i and shows DatumName[i], so the index stored under
        // FCID_SDTM picks the datum name from the same table; the three spot checks bind enum
        // values to their texts.
        for (U32 i = 0; i < 30; ++i) {
            EXPECT_EQ(box.pSelectionValueArray[i], i);
            EXPECT_EQ(box.pSelectionList[i], DatumName[i]);
        }
        EXPECT_STREQ(Datum_WGS_84[0], "WGS 84");
        EXPECT_EQ(box.pSelectionList[DATUM_WGS_84], &Datum_WGS_84);
        EXPECT_EQ(box.pSelectionList[DATUM_European_1950_mean], &Datum_European_1950_mean);
        EXPECT_EQ(box.pSelectionList[DATUM_Tokyo_Mean], &Datum_Tokyo_Mean);
    }
    // The services are removed so later tests do not read s_source.
    T_NAV_vSetRegChartServices(nullptr);
}

TEST_F(Registrations, CardScreensAreDroppedWithTheirCards)
{
    struct Case {
        S32 left, right; // card kind per slot; 99 leaves the item unwritten
        bool chartSelectDropped;
    };
    // Only the rows where both slots hold a kind of 0 or more keep the chart-select screen; a -1
    // in either slot, or both left unwritten, drop it.
    const Case cases[] = {{-1, -1, true}, {3, -1, true}, {-1, 1, true}, {3, 0, false}, {1, 3, false},
                          {99, 99, true}};
    for (const Case& c : cases) {
        // Both entries are deleted first, so one row's slot values cannot leak into the next.
        H_DATABASE_vDeleteEntry(FCID_CSL0);
        H_DATABASE_vDeleteEntry(FCID_CSL1);
        if (c.left != 99)
            H_DATABASE_bUpdateValueS32(FCID_CSL0, c.left, P_NORMAL);
        if (c.right != 99)
            H_DATABASE_bUpdateValueS32(FCID_CSL1, c.right, P_NORMAL);
        // Messages from earlier rows are drained so only this detection's unregistrations are
        // checked.
        DrainAll();
        T_NAV_vHandleGPSDetected();
        std::vector<std::pair<MBOX, U32>> keysDropped;
        Drain(M_KEYB, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
                auto* k = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(g);
                keysDropped.emplace_back(k->mailbox, k->keys);
            }
        });
        std::vector<LAYER_ID> layersDropped;
        Drain(M_VIEW, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_UNREGISTER_LAYER)
                layersDropped.push_back(reinterpret_cast<MSG_UNREGISTER_LAYER*>(g)->layer);
        });
        auto has = [](const auto& v, const auto& x) { return std::find(v.begin(), v.end(), x) != v.end(); };
        // No fishing-prediction card: its screen goes every time.
        EXPECT_TRUE(has(keysDropped, std::make_pair((MBOX)M_GILLMAP, 0xFFFEu))) << c.left << "," << c.right;
        EXPECT_TRUE(has(layersDropped, NAV_GILLMAP_LAYER));
        EXPECT_EQ(has(keysDropped, std::make_pair((MBOX)M_CHART_SELECT, 0xFFFEu)), c.chartSelectDropped)
            << c.left << "," << c.right;
        EXPECT_EQ(has(layersDropped, NAV_CHART_SELECT_LAYER), c.chartSelectDropped) << c.left << "," << c.right;
    }
}

// The reset also has the charts reloaded: by the chart task, asked by mail,
// since the chart files and tables it would rewrite are read by other tasks
// meanwhile; the menu task closes nothing.
TEST_F(Registrations, BaseOverlayResetForgetsTheSavedLayersAndRemovesItself)
{
    // Non-default saved layer choices; after the reset each must read -1.
    for (FOURCHARID k : {FCID_SCB1, FCID_SCB2, FCID_SCO1, FCID_SCO2, FCID_SO1R, FCID_SO2R})
        H_DATABASE_bUpdateValueS32(k, 2, P_NORMAL);
    for (FOURCHARID k : {FCID_SCB3, FCID_SCO3, FCID_SO3R}) // the CRC of a cache id
        H_DATABASE_bUpdateEverythingU32(k, 0x1234ABCDu, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    // Both the task mailboxes and M_CHART are emptied first, so the reload request checked later
    // must come from the reset.
    DrainAll();
    Drain(M_CHART, [](GENERIC_MESSAGE*) {});
    // A real chart file is opened through the cache, so the test can see whether the reset closes
    // it on this task.
    const std::string chart = root + "/CHART.NV2";
    FILE* f = fopen(chart.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("chart", f);
    fclose(f);
    U_CHART_CACHE_vInit();
    const S32 slot = (S32)U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, chart.c_str(), CHART_FILETYPE_NV2);
    const U32 opening = U_CHART_CACHE_u32Opening(slot);
    ASSERT_NE(opening, 0u);

    T_NAV_vResetBaseOverlaySelections();

    // An unchanged opening value shows the file was left open; the reload is asked of the chart
    // task by mail instead.
    EXPECT_EQ(U_CHART_CACHE_u32Opening(slot), opening) << "a chart file closed on the menu task";
    bool asked = false;
    Drain(M_CHART, [&](GENERIC_MESSAGE* g) { asked |= g->Cmd == CMD_ID_CHART_RELOAD; });
    EXPECT_TRUE(asked);
    // The cache is cleared again so the open file does not carry into later tests.
    U_CHART_CACHE_vInit();

    for (FOURCHARID k : {FCID_SCB1, FCID_SCB2, FCID_SCO1, FCID_SCO2, FCID_SO1R, FCID_SO2R}) {
        S32 v = 0;
        ASSERT_TRUE(H_DATABASE_bFetchS32(k, &v, nullptr, nullptr)) << k;
        EXPECT_EQ(v, -1) << k;
    }
    // The cache-id CRC entries go back to 0, starting from a nonzero value.
    for (FOURCHARID k : {FCID_SCB3, FCID_SCO3, FCID_SO3R}) {
        U32 crc = 1;
        ASSERT_TRUE(H_DATABASE_bFetchU32(k, &crc, nullptr, nullptr)) << k;
        EXPECT_EQ(crc, 0u) << k;
    }
    bool removed = false;
    // The reset also sends the removal of its own item from the Cvl_Cartography tab.
    Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
        auto* m = reinterpret_cast<MSG_REMOVE_MENU*>(g);
        removed |= g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM && m->pMenuName == &Base_Overlay_Reset &&
                   m->pTabName == &Cvl_Cartography;
    });
    EXPECT_TRUE(removed);
}

// Each info layer is checked against the view it is used on, the value in its user field and its
// draw function.
TEST_F(Registrations, DataBoxLayersOfTheChartPanes)
{
    T_NAV_vHandleGPSDetected();
    std::vector<MSG_REGISTER_LAYER> sent;
    Drain(M_VIEW, [&](GENERIC_MESSAGE* g) {
        if (g->Cmd == CMD_ID_REGISTER_LAYER)
            sent.push_back(*reinterpret_cast<MSG_REGISTER_LAYER*>(g));
    });
    struct Case {
        LAYER_ID layer;
        LAYER_ID view;
        U32 alpha;
        DRAW_FUNCTION* draw;
    };
    const Case cases[] = {
        {INFO_CHART_LAYER, CHART_VIEW_PRIORITY, 0, U_INFO_vDrawTrackChartViewLayer},
        {INFO_CHART_2D_LAYER, CHART_PLUS_2D_VIEW_PRIORITY, 3355443, U_INFO_vDrawTrackChartViewLayer},
        {INFO_BIRDS_EYE_LAYER, BIRDS_EYE_VIEW_PRIORITY, 0, T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews},
        {INFO_CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_LAYER, CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, 3355443,
         U_INFO_vDrawTrackChartViewLayer},
        {INFO_CHART_CHART_LAYER, CHART_PLUS_CHART_VIEW_PRIORITY, 0, U_INFO_vDrawTrackChartViewLayer},
    };
    for (const Case& c : cases) {
        // The first registration with this layer id is taken.
        auto it = std::find_if(sent.begin(), sent.end(), [&](const MSG_REGISTER_LAYER& m) { return m.layer == c.layer; });
        ASSERT_NE(it, sent.end()) << c.layer;
        EXPECT_EQ(it->where_used, c.view) << c.layer;
        EXPECT_EQ(it->user, c.alpha) << c.layer;
        EXPECT_EQ(it->pDrawFunction, c.draw) << c.layer;
    }
    // The chart views themselves are background views the VIEW key can reach.
    for (LAYER_ID view : {CHART_VIEW_PRIORITY, CHART_PLUS_CHART_VIEW_PRIORITY, CHART_INSTRUMENT_VIEW_PRIORITY,
                          NO_INFO_CHART_VIEW_PRIORITY}) {
        auto it = std::find_if(sent.begin(), sent.end(), [&](const MSG_REGISTER_LAYER& m) { return m.layer == view; });
        ASSERT_NE(it, sent.end()) << view;
        EXPECT_EQ(it->where_used, USED_BY_NONE) << view;
        EXPECT_EQ(it->pDrawFunction, T_CHART_vDrawChartView) << view;
    }
}

// Local time in the user's formats; 2021-03-04 05:06:07 UTC.
TEST_F(Registrations, TimeIsFormattedAsLocalTimeInTheUsersFormats)
{
    // Time zones are in minutes. For example -360 moves 05:06 back to 23:06 on the day before
    // ("11:06 PM", 03/03/21), and with summer time that becomes 00:06 on 03/04. 1080 plus summer
    // time gives 00:06 on 03/05, and 345 gives 10:51.
    constexpr U32 T = 1614834367;
    struct Case {
        U32 time;
        S32 zone, dst, timeFormat, dateFormat;
        BOOLEAN seconds, amPm;
        const char* time_;
        const char* date;
    };
    // Format 4 is the zero-padded 24-hour clock and ignores the AM/PM flag, while format 3 drops
    // the leading zero and adds AM or PM when asked. Date formats 0, 1 and 2 give 03/04/21,
    // 04.03.21 and 21.03.04.
    const Case cases[] = {
        {T, 0, 0, 4, 0, TRUE, FALSE, "05:06:07", "03/04/21"},
        {T, 0, 0, 4, 1, FALSE, TRUE, "05:06", "04.03.21"},
        {T, 0, 0, 4, 2, FALSE, FALSE, "05:06", "21.03.04"},
        {T, 0, 0, 3, 0, TRUE, TRUE, "5:06:07 AM", "03/04/21"},
        {T, 0, 0, 3, 0, FALSE, FALSE, "5:06", "03/04/21"},
        // zone and summer time move the date across midnight, both ways
        {T, -360, 0, 3, 0, FALSE, TRUE, "11:06 PM", "03/03/21"},
        {T, -360, 1, 4, 0, FALSE, FALSE, "00:06", "03/04/21"},
        {T, 1080, 1, 3, 1, FALSE, TRUE, "12:06 AM", "05.03.21"},
        {T, 420, 0, 3, 0, FALSE, TRUE, "12:06 PM", "03/04/21"},
        {T, 345, 0, 4, 0, FALSE, FALSE, "10:51", "03/04/21"},
        // no time: nothing
        {0, 0, 0, 4, 0, TRUE, TRUE, "", ""},
    };
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID_SLTZ, c.zone, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SDST, (U32)c.dst, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SITF, (U32)c.timeFormat, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SIDF, (U32)c.dateFormat, P_NORMAL);
        // Buffers are filled with "x" so that an empty result for time 0 shows the function
        // cleared them.
        char time[32] = "x", date[32] = "x";
        BOOLEAN blink = TRUE;
        T_INFO_vFormatTimeAscii(c.time, c.seconds, c.amPm, time, date, &blink, FALSE);
        EXPECT_STREQ(time, c.time_) << c.zone << " " << c.timeFormat;
        EXPECT_STREQ(date, c.date) << c.zone << " " << c.dateFormat;
    }
    // The date is optional.
    char time[32] = "x";
    // A null date buffer and a null blink flag are accepted; only the time is written.
    T_INFO_vFormatTimeAscii(T, FALSE, FALSE, time, nullptr, nullptr, FALSE);
    EXPECT_STREQ(time, "05:06");
}

// Format 4 with date format 1 is fixed, so only the language setting changes what the two calls
// write.
TEST_F(Registrations, TimeTextIsTwoByteOnlyWhenForcedInAUnicodeLanguage)
{
    H_DATABASE_bUpdateValueS32(FCID_SLTZ, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SDST, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SITF, 4, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SIDF, 1, P_NORMAL);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    char time[32], date[32];
    T_INFO_vFormatTime(1614834367, FALSE, FALSE, time, date, nullptr);
    // Each character takes two bytes, the zero byte first, and the string ends with a two-byte
    // zero.
    const char wideTime[] = {0, '0', 0, '5', 0, ':', 0, '0', 0, '6', 0, 0};
    const char wideDate[] = {0, '0', 0, '4', 0, '.', 0, '0', 0, '3', 0, '.', 0, '2', 0, '1', 0, 0};
    EXPECT_EQ(memcmp(time, wideTime, sizeof wideTime), 0);
    EXPECT_EQ(memcmp(date, wideDate, sizeof wideDate), 0);
    // With its last argument FALSE, the ASCII variant writes single-byte text even while the
    // Unicode language is on.
    T_INFO_vFormatTimeAscii(1614834367, FALSE, FALSE, time, date, nullptr, FALSE);
    EXPECT_STREQ(time, "05:06");
    // The language is set back so later tests format single-byte text.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

} // namespace
