// Navigation defaults at start-up and on a factory reset, and the task's
// reactions to the items it follows.
#include "chart/u_chart_generic_internal.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "nav_fixture.h"
#include "ui/u_keyboard.h"

using namespace navtest;

namespace {

// Model numbers written to FCID_SMDL: with kMetricModel the distance defaults are in metres, and
// with kDomesticModel they are whole feet.
constexpr U32 kDomesticModel = 520;
constexpr U32 kMetricModel = 599;
// Metres per international foot.
constexpr float kFoot = 0.3048f;

class NavSettings : public NavTaskTest {};

TEST_F(NavSettings, DistancesFollowTheModelsUnits)
{
    struct Case {
        FOURCHARID id;
        float metric;
        float domesticFeet;
    };
    // Each row gives an item, its metric default and its domestic default in feet. The domestic
    // expectation is feet times kFoot, so 296 becomes 296 × 0.3048 = 90.22 m.
    const Case cases[] = {
        {FCID_SNTD, 5, 16}, {FCID_SNAO, 100, 296}, {FCID_SNAA, 50, 150}, {FCID_SNCR, 0, 0}, {FCID_CNDA, 0, 0},
    };
    for (U32 model : {kMetricModel, kDomesticModel}) {
        // A fresh dictionary for each model, so the first model's values are not taken for user
        // values that start-up must keep.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_SMDL, model, P_NORMAL);
        T_NAV_vSetDefaultSettings(FALSE);
        for (const Case& c : cases) {
            const float want = model == kMetricModel ? c.metric : c.domesticFeet * kFoot;
            // std::hex prints the four-character id as a hex number.
            EXPECT_NEAR(want, F(c.id), 0.01f) << "model " << model << " item " << std::hex << c.id;
        }
    }
}

TEST_F(NavSettings, PlainDefaults)
{
    // FALSE asks for start-up defaults, which write only items that are not set yet.
    T_NAV_vSetDefaultSettings(FALSE);
    struct Case {
        FOURCHARID id;
        U32 value;
    };
    // Every value is compared as a U32, so signed defaults appear as their two's-complement
    // pattern, for example (U32)-300.
    const Case cases[] = {
        {FCID_SUHD, 30},    {FCID_SCOR, 0},          {FCID_SNTI, 1},      {FCID_SNWD, TRUE},   {FCID_SCCP, 1},
        {FCID_ITWP, 0xFFFF}, {FCID_IGWP, 0xFFFF},    {FCID_SLTZ, (U32)-300}, {FCID_SITF, 3},   {FCID_SIPF, 6},
        {FCID_SNBS, 18},    {FCID_SNCS, 17},         {FCID_INCN, 16},     {FCID_SNTV, 0xFFFFFFFFu}, {FCID_SNCC, 9},
        {FCID_SNCP, 3},     {FCID_SPOT, 60},         {FCID_SP3E, TRUE},   {FCID_SZCO, 40},     {FCID_SVCN, TRUE},
        {FCID_SVOS, 0},     {FCID_SAZM, FALSE},      {FCID_SNLN, (U32)-8930670},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, U(c.id)) << std::hex << c.id;
    // The float default is checked to within 1e-6.
    EXPECT_NEAR(2.2352044f, F(FCID_SNOS), 1e-6f);
    // The views are named.
    DB_ATTRIBUTES attr = {};
    DB_DATA_TYPE v = {};
    ASSERT_TRUE(Fetch(FCID_SZCB, &v, &attr));
    // The item's text attribute must point at the view-name text itself, so the pointers are
    // compared.
    EXPECT_EQ(&Chart_Birds_Eye_Combo_View, attr.ppcText);
}

// A user value survives a restart but not a factory reset; the items other
// tasks own are never forced.
TEST_F(NavSettings, StartUpKeepsUserValuesAFactoryResetDoesNot)
{
    // Values written before start-up count as the user's own.
    H_DATABASE_bUpdateValueFloat(FCID_SNAO, 321.0f, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_INCN, 20, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_SNOS, 4.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SVOS, 2, P_NORMAL);
    T_NAV_vSetDefaultSettings(FALSE);
    EXPECT_FLOAT_EQ(321.0f, F(FCID_SNAO));
    EXPECT_FLOAT_EQ(4.0f, F(FCID_SNOS));
    EXPECT_EQ(2u, U(FCID_SVOS));

    // TRUE, the factory reset, rewrites these items, yet FCID_INCN keeps 20.
    T_NAV_vSetDefaultSettings(TRUE);
    EXPECT_FLOAT_EQ(100.0f, F(FCID_SNAO));
    EXPECT_NEAR(2.2352044f, F(FCID_SNOS), 1e-6f);
    EXPECT_EQ(0u, U(FCID_SVOS));
    EXPECT_EQ(20u, U(FCID_INCN));
}

TEST_F(NavSettings, FactoryResetKeepsTheSimulationStartInPointOfSale)
{
    // In normal run the reset writes its own FCID_SNLT, but in point-of-sale the 123 written just
    // before stays.
    for (U32 state : {(U32)STATE_NORMAL_RUN, (U32)STATE_POINT_OF_SALE}) {
        H_DATABASE_bUpdateValueU32(FCID_CCST, state, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SNLT, 123, P_NORMAL);
        T_NAV_vSetDefaultSettings(TRUE);
        // The S32 123 is read back through U as 123u.
        EXPECT_EQ(state == STATE_POINT_OF_SALE ? 123u : 2944465u, U(FCID_SNLT)) << "state " << state;
    }
}

TEST_F(NavSettings, FactoryResetEndsNavigationAndRestartsTheTrack)
{
    // A MOB waypoint, go-to items and FCID_SWDI are set beforehand, so the reset's clearing of
    // each can be seen.
    T_NAV_TICK_vSetMOBWaypoint(7);
    H_DATABASE_bUpdateValueU32(FCID_ITWP, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IGWP, 4, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SWDI, 9, P_NORMAL);
    T_NAV_vSetDefaultSettings(TRUE);
    EXPECT_EQ(1, g_standinTask.endNavigation);
    EXPECT_EQ(0xFFFF, T_NAV_TICK_u16GetMOBWaypoint());
    EXPECT_EQ(0xFFFFu, U(FCID_ITWP));
    EXPECT_EQ(0xFFFFu, U(FCID_IGWP));
    EXPECT_EQ(0u, U(FCID_SWDI));
    EXPECT_EQ(FALSE, U(FCID_STOS));
    EXPECT_EQ(1, g_hooked.startTrack);
    // The reset calls the settings variant of the edit reset, passing its own priority, and never
    // the plain edit reset.
    EXPECT_EQ(0, g_hooked.editReset);
    EXPECT_EQ(std::vector<U32>{P_NORMAL}, g_hooked.editResetSettings) << "the reset's own priority";
    EXPECT_EQ(1, g_hooked.groupReset);
    EXPECT_EQ(1, g_hooked.infoReset);

    // A recording track is only reported.
    g_hooked.recording = true;
    T_NAV_vSetDefaultSettings(TRUE);
    EXPECT_EQ(1, g_hooked.startTrack);
    EXPECT_EQ(TRUE, U(FCID_CTRE));
}

TEST_F(NavSettings, DriftDistanceReanchorsOnlyForADistance)
{
    struct Case {
        float distance;
        bool fix;
        bool anchored;
        int errors;
    };
    // A non-zero distance with a position in FCID_ILAT and FCID_ILON anchors FCID_IDLT and
    // FCID_IDLN there. Without a position it reports Fix_Required once. A distance of 0 neither
    // anchors nor reports.
    const Case cases[] = {
        {30.0f, true, true, 0},
        {30.0f, false, false, 1},
        {0.0f, false, false, 0}, // the factory reset's 0 says nothing
        {0.0f, true, false, 0},
    };
    for (const Case& c : cases) {
        // The anchor and the position are deleted before each case, so a result left by the
        // previous case cannot pass for this one.
        H_DATABASE_vDeleteEntry(FCID_IDLT);
        H_DATABASE_vDeleteEntry(FCID_ILAT);
        H_DATABASE_vDeleteEntry(FCID_ILON);
        g_standinTask.errors = 0;
        if (c.fix) {
            H_DATABASE_bUpdateValueS32(FCID_ILAT, 4000, P_NORMAL);
            H_DATABASE_bUpdateValueS32(FCID_ILON, -5000, P_NORMAL);
        }
        // The handler reads the distance from the message and the position from the dictionary.
        Deliver(FCID_CNDA, DB_DATA_FLOAT(c.distance));
        DB_DATA_TYPE v = {};
        EXPECT_EQ(c.anchored, Fetch(FCID_IDLT, &v)) << c.distance << " fix " << c.fix;
        if (c.anchored) {
            EXPECT_EQ(4000, v.s32Val);
            // ILON's -5000 is read back through U as (U32)-5000.
            EXPECT_EQ((U32)-5000, U(FCID_IDLN));
        }
        EXPECT_EQ(c.errors, g_standinTask.errors);
        if (c.errors) {
            EXPECT_EQ(&Fix_Required, g_standinTask.lastError);
        }
    }
}

TEST_F(NavSettings, CopiedItems)
{
    // Each delivery is copied into the settings state, or for FCID_SLNG into the task state.
    // FCID_CMNU is an S32 and the others U32.
    Deliver(FCID_SNHL, DB_DATA_U32(TRUE));
    Deliver(FCID_SLNG, DB_DATA_U32(5));
    Deliver(FCID_SCCI, DB_DATA_U32(2));
    Deliver(FCID_CMNU, DB_DATA_S32(3));
    Deliver(FCID_SCSL, DB_DATA_U32(4));
    const T_NAV_SETTINGS_STATE* s = T_NAV_SETTINGS_pState();
    EXPECT_TRUE(s->bHeadingLine);
    EXPECT_EQ(5u, T_NAV_pTaskState()->u32CurrentLanguage);
    EXPECT_EQ(2u, s->u32SbmContourIntervalIndex);
    EXPECT_EQ(3, s->eCurrentMenu);
    EXPECT_EQ(4u, s->u32ChartSelect);
    EXPECT_EQ(1, g_standinTask.chartMenu);
}

// A change of language renames the store's root, so that a card this unit
// exports from now on has a root the import recognises.
TEST_F(NavSettings, LanguageChangeRenamesTheRootGroup)
{
    // Builds the store, which gives the root group a slot.
    T_NAV_vInitTracksWaypointsRoutes();
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    ASSERT_NE(NAV_ID_NONE, root);
    // Named when another language was current.
    GROUP_SLOT stale = *T_NAV_pGetGroupSlot(root);
    memset(stale.header.sName, 0, sizeof stale.header.sName);
    strcpy(stale.header.sName, "Hjem");
    ASSERT_TRUE(T_NAV_bSetGroupSlot(root, &stale));
    // A card image whose waypoint table holds a copy of the root group's slot at index 7.
    // T_NAV_vGetRootGroupIDEx does not recognise it under the old name "Hjem".
    std::vector<WAYPOINT> slots(NAV_MAX_WAYPOINTS);
    memset(slots.data(), 0, slots.size() * sizeof(WAYPOINT));
    NAV_DATA_SPACE card{slots.data(), nullptr, nullptr, (U16)NAV_MAX_WAYPOINTS, 0, 0};
    memcpy(&slots[7], T_NAV_pGetGroupSlot(root), sizeof(WAYPOINT));
    ASSERT_EQ(NAV_ID_NONE, T_NAV_vGetRootGroupIDEx(&card));

    // The language delivery renames the root group but keeps its id.
    Deliver(FCID_SLNG, DB_DATA_U32(LANGUAGE_ENGLISH));
    EXPECT_EQ(root, T_NAV_GROUP_DATA_nGetRootGroup());
    memcpy(&slots[7], T_NAV_pGetGroupSlot(root), sizeof(WAYPOINT));
    // The id found is NAV_ID_GROUP_BASE plus the index of the copied slot, here 7.
    EXPECT_EQ(NAV_ID_GROUP_BASE + 7, T_NAV_vGetRootGroupIDEx(&card)) << "an export now would be recognised";
}

TEST_F(NavSettings, ViewChangesSwitchTheCursorOffAndANewViewResetsThePaneZoom)
{
    struct Case {
        FOURCHARID id;
        bool pilotBook;
        bool cursorOff;
        bool zoomReset;
    };
    // A new FCID_CVEW switches the cursor off and resets the pane zoom. FCID_CVAS switches the
    // cursor off only. With the pilot book open, the cursor stays on, and the zoom reset still
    // clears bOpenPilotBook.
    const Case cases[] = {
        {FCID_CVEW, false, true, true},
        {FCID_CVAS, false, true, false},
        {FCID_CVEW, true, false, true},
    };
    for (const Case& c : cases) {
        g_hooked.cursorWaypoints.clear();
        // The cursor is turned on and FCID_KZMC and FCID_OMLC are given non-default values, so
        // each change can be seen.
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_KZMC, 3, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_OMLC, 1.0f, P_NORMAL);
        T_NAV_SETTINGS_pState()->bOpenPilotBook = c.pilotBook;
        Deliver(c.id, DB_DATA_S32(40));
        EXPECT_EQ(c.cursorOff ? FALSE : TRUE, U(FCID_ICAC));
        // Switching the cursor off passes 0xFFFF to the cursor-waypoint hook exactly once;
        // otherwise the hook is not called.
        EXPECT_EQ(c.cursorOff ? std::vector<U16>{0xFFFF} : std::vector<U16>{}, g_hooked.cursorWaypoints);
        EXPECT_EQ(c.zoomReset ? 0u : 3u, U(FCID_KZMC));
        // After a zoom reset FCID_KZMC reads 0 and FCID_OMLC -380; otherwise they keep 3 and 1.0.
        EXPECT_FLOAT_EQ(c.zoomReset ? -380.0f : 1.0f, F(FCID_OMLC));
        EXPECT_FALSE(c.zoomReset && T_NAV_SETTINGS_pState()->bOpenPilotBook);
    }
}

TEST_F(NavSettings, PilotBookGoneLeavesItsView)
{
    // When FCID_IPPB goes FALSE, view 49 becomes 39; any other view, such as 40, is left as it is.
    for (S32 view : {49, 40}) {
        H_DATABASE_bUpdateValueS32(FCID_CVEW, view, P_NORMAL);
        Deliver(FCID_IPPB, DB_DATA_U32(FALSE));
        EXPECT_EQ(view == 49 ? 39u : 40u, U(FCID_CVEW));
    }
}

TEST_F(NavSettings, NewWaypointReachesTheWaypointManager)
{
    // A new waypoint reaches the group module's new-data hook once.
    Deliver(FCID_CLWC, DB_DATA_U32(12));
    EXPECT_EQ(1, g_hooked.groupNewData);
}

} // namespace

namespace {

struct KeyRequest {
    CMD_ID cmd;
    U32 keys;
};

// Keeps each register and unregister-for-keys request with its key mask, frees every message, and
// drops messages with other commands.
std::vector<KeyRequest> DrainKeyRequests(MBOX m)
{
    std::vector<KeyRequest> out;
    while (MsgHeader* h = L_MBOX_Receive(m)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS)
            out.push_back({g->Cmd, reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(g)->keys});
        else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS)
            out.push_back({g->Cmd, reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(g)->keys});
        H_MEMORY_vDumpMail(h);
    }
    return out;
}

// What pfnIsMyView reports; the test switches it to stand for entering and leaving a navigation
// view.
bool g_myView = false;

TEST_F(NavSettings, NavigationViewsTakeTheirKeysOnceOtherViewsReleaseThem)
{
    // FCID_TKBD names M_PLUMEO here, so the task's key requests land in that mailbox.
    H_DATABASE_bUpdateEverythingU32(FCID_TKBD, M_PLUMEO, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    DrainMailbox(M_PLUMEO);
    // Copies the hooks installed by the fixture and replaces only pfnIsMyView.
    T_NAV_TASK_HOOKS h = *T_NAV_pGetTaskHooks();
    h.pfnIsMyView = []() -> BOOLEAN { return g_myView ? TRUE : FALSE; };
    T_NAV_vSetTaskHooks(&h);

    // ORs together the masks of all register requests; released does the same for unregister
    // requests.
    auto registered = [](const std::vector<KeyRequest>& r) {
        U32 keys = 0;
        for (const KeyRequest& k : r)
            if (k.cmd == CMD_ID_REGISTER_FOR_KEYS)
                keys |= k.keys;
        return keys;
    };
    auto released = [](const std::vector<KeyRequest>& r) {
        U32 keys = 0;
        for (const KeyRequest& k : r)
            if (k.cmd == CMD_ID_UNREGISTER_FOR_KEYS)
                keys |= k.keys;
        return keys;
    };

    g_myView = true;
    // Entering a navigation view registers its keys and, as the cursor goes off, releases
    // KEY_EXIT.
    Deliver(FCID_CVEW, DB_DATA_S32(39));
    std::vector<KeyRequest> r = DrainKeyRequests(M_PLUMEO);
    EXPECT_EQ(96u | 512u | 16u, registered(r));
    EXPECT_EQ(KEY_EXIT, released(r)); // the cursor went off
    Deliver(FCID_CVAS, DB_DATA_S32(1));
    // A further FCID_CVAS change inside the same view does not register the keys again.
    EXPECT_EQ(0u, registered(DrainKeyRequests(M_PLUMEO)));

    g_myView = false;
    // Leaving for another view releases the navigation keys along with KEY_EXIT and registers
    // nothing.
    Deliver(FCID_CVEW, DB_DATA_S32(2));
    r = DrainKeyRequests(M_PLUMEO);
    EXPECT_EQ(0u, registered(r));
    EXPECT_EQ(624u | KEY_EXIT, released(r));
    g_myView = true;
    // Coming back registers the same keys again, since the other view's release has been seen.
    Deliver(FCID_CVEW, DB_DATA_S32(39));
    EXPECT_EQ(96u | 512u | 16u, registered(DrainKeyRequests(M_PLUMEO)));
}

} // namespace

// ---- express items, views and cards, read from the menu, view and keyboard
// tasks' mailboxes ----

#include <algorithm>
#include <set>
#include <utility>

#include "core/u_layer_ids.h"
#include "core/u_menu_ids.h"
#include "core/u_wstring.h"
#include "chart/chart_files.h"
#include "chart/u_chart_catalog.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace {

using Pane = std::pair<S32, S32>; // view, split

// One message taken from the menu, view or keyboard mailbox. Only the fields that belong to its
// command are filled; the rest keep these defaults.
struct Sent {
    CMD_ID cmd{};
    MENU_TEXT name = nullptr;
    MENU_TEXT tab = nullptr;
    Pane pane{0, 0};
    MENU_PRIORITY id = (MENU_PRIORITY)0;
    MENU_USER_LEVEL level = M_BASIC;
    MENU_CONTROL control{};
    CONTROL_PARAMETERS params;
    DRAW_FUNCTION* draw = nullptr;
    LAYER_ID layer = (LAYER_ID)0;
    U32 keys = 0;
    // The mailbox an unregister-for-keys request names.
    MBOX owner = 0;
};

// Waypoints and routes the "last item" messages name, there in the store's
// tables (memory only) while this lives.
class InTheStore {
public:
    // Marks each waypoint as stored and gives each route a non-zero time; the destructor zeroes
    // these records again, so the store is empty between tests.
    InTheStore(std::vector<U32> waypoints, std::vector<U32> routes) : m_wpts(waypoints), m_routes(routes)
    {
        for (U32 w : m_wpts)
            T_NAV_pGetWaypoint(w)->u8Status = WPT_STATUS_STORED;
        for (U32 r : m_routes)
            T_NAV_pGetRoute(r)->u32DateTime = 1500000000;
    }
    // Not copyable, so each record is wiped exactly once.
    InTheStore(const InTheStore&) = delete;
    InTheStore& operator=(const InTheStore&) = delete;
    ~InTheStore()
    {
        for (U32 w : m_wpts)
            memset(T_NAV_pGetWaypoint(w), 0, sizeof(WAYPOINT));
        for (U32 r : m_routes)
            memset(T_NAV_pGetRoute(r), 0, sizeof(ROUTE));
    }

private:
    std::vector<U32> m_wpts, m_routes;
};

// The menu task at M_PLUMEO, the view task at M_HTML, the keyboard at M_XID.
class NavSettingsMessages : public NavTaskTest {
protected:
    void SetUp() override
    {
        NavTaskTest::SetUp();
        // Publishes each task's mailbox under its key and empties it, so only messages caused by
        // the test are read.
        for (auto [key, box] : kTasks) {
            H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
            DrainMailbox(box);
        }
        U_WSTRING_vSetUnicodeLanguage(FALSE);
    }
    void TearDown() override
    {
        for (auto [key, box] : kTasks)
            DrainMailbox(box);
        T_NAV_SETTINGS_vSetCardServices(nullptr);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        NavTaskTest::TearDown();
    }
    // Empties the three mailboxes in kTasks order, decodes the fields of each known command into a
    // Sent and frees every message; a message with any other command keeps only cmd.
    static std::vector<Sent> Take()
    {
        std::vector<Sent> out;
        for (auto [key, box] : kTasks) {
            while (MsgHeader* h = L_MBOX_Receive(box)) {
                auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
                Sent s;
                s.cmd = g->Cmd;
                if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
                    auto* a = reinterpret_cast<MSG_ADD_MENU_ITEM*>(g);
                    s.name = a->descriptor.pMenuName;
                    s.tab = a->pTabName;
                    s.pane = {a->view, a->splitType};
                    s.id = a->descriptor.menuPriority;
                    s.level = a->descriptor.menuUserLevel;
                    s.control = a->descriptor.control;
                    s.params = a->descriptor.parameters;
                } else if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
                    auto* r = reinterpret_cast<MSG_REMOVE_MENU*>(g);
                    s.name = r->pMenuName;
                    s.tab = r->pTabName;
                    s.pane = {r->view, r->splitType};
                } else if (g->Cmd == CMD_ID_REGISTER_MENU_TAB) {
                    s.name = reinterpret_cast<MSG_ADD_MENU_TAB*>(g)->pTabName;
                } else if (g->Cmd == CMD_ID_UNREGISTER_MENU_TAB) {
                    s.name = reinterpret_cast<MSG_REMOVE_TAB*>(g)->pTabName;
                } else if (g->Cmd == CMD_ID_REGISTER_LAYER) {
                    auto* l = reinterpret_cast<MSG_REGISTER_LAYER*>(g);
                    s.layer = l->layer;
                    s.pane = {l->where_used, l->eLocation};
                    s.draw = l->pDrawFunction;
                } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
                    auto* l = reinterpret_cast<MSG_UNREGISTER_LAYER*>(g);
                    s.layer = l->layer;
                    // The unregister-layer message carries no view, so the pane's first member
                    // stays 0.
                    s.pane = {0, l->eLocation};
                } else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
                    s.keys = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(g)->keys;
                    s.owner = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(g)->mailbox;
                }
                out.push_back(s);
                H_MEMORY_vDumpMail(h);
            }
        }
        return out;
    }
    // Texts are matched by address, not by content, so name must be the very MENU_TEXT object the
    // task sends.
    static std::vector<Sent> Only(const std::vector<Sent>& all, CMD_ID cmd, MENU_TEXT name)
    {
        std::vector<Sent> out;
        for (const Sent& s : all)
            if (s.cmd == cmd && s.name == name)
                out.push_back(s);
        return out;
    }
    static std::set<Pane> Panes(const std::vector<Sent>& v)
    {
        std::set<Pane> out;
        for (const Sent& s : v)
            out.insert(s.pane);
        return out;
    }
    // The set of panes in a table; with fullOnly, only its SPLIT_FULL_WINDOW rows.
    template <size_t N> static std::set<Pane> Panes(const tnavreg::NAV_PANE (&table)[N], bool fullOnly = false)
    {
        std::set<Pane> out;
        for (const tnavreg::NAV_PANE& p : table)
            if (!fullOnly || p.split == SPLIT_FULL_WINDOW)
                out.insert({p.view, p.split});
        return out;
    }
    // Which dictionary key names which task's mailbox: menu, view and keyboard.
    static constexpr std::pair<FOURCHARID, MBOX> kTasks[] = {
        {FCID_TMNU, M_PLUMEO}, {FCID_TVUE, M_HTML}, {FCID_TKBD, M_XID}};
};

TEST_F(NavSettingsMessages, FactoryResetTakesTargetAndGridOffEveryNavigationPane)
{
    // The table has to hold 19 distinct panes for the counts below to mean one message per pane.
    ASSERT_EQ(19u, Panes(tnavreg::kNavPanes).size());
    T_NAV_vSetDefaultSettings(TRUE);
    const std::vector<Sent> all = Take();
    for (MENU_TEXT item : {&Remove_Grid, &Remove_Target}) {
        const std::vector<Sent> removed = Only(all, CMD_ID_UNREGISTER_MENU_ITEM, item);
        EXPECT_EQ(19u, removed.size());
        EXPECT_EQ(Panes(tnavreg::kNavPanes), Panes(removed));
    }
}

TEST_F(NavSettingsMessages, NewWaypointListGoesOnTheFullWindowPanesOnlyWhileNavigating)
{
    struct Case {
        const char* what;
        S32 leg; // -1: no "INIP"
        bool fullOnly;
    };
    // leg -1 leaves FCID_INIP deleted, 0 counts as not navigating, and 2 as navigating, when the
    // list goes on the full-window panes only.
    const Case cases[] = {{"no route", -1, false}, {"not navigating", 0, false}, {"navigating", 2, true}};
    // Waypoints 4 and 5 are present in the store; 6 is not.
    const InTheStore named({4, 5}, {});
    // A late message for a waypoint taken back since brings no list.
    T_NAV_pTaskState()->bLastWaypointMenu = FALSE;
    Deliver(FCID_CLWC, DB_DATA_U32(6));
    EXPECT_TRUE(Only(Take(), CMD_ID_REGISTER_MENU_ITEM, &Last_Waypoint).empty());
    for (const Case& c : cases) {
        // The flag is cleared so that each case registers the list anew.
        T_NAV_pTaskState()->bLastWaypointMenu = FALSE;
        g_standinTask.cursorToWaypoint = 0;
        g_hooked.groupNewData = 0;
        H_DATABASE_vDeleteEntry(FCID_INIP);
        if (c.leg >= 0)
            H_DATABASE_bUpdateValueS32(FCID_INIP, c.leg, P_NORMAL);
        Deliver(FCID_CLWC, DB_DATA_U32(4));
        const std::vector<Sent> reg = Only(Take(), CMD_ID_REGISTER_MENU_ITEM, &Last_Waypoint);
        EXPECT_EQ(Panes(tnavreg::kNavPanes, c.fullOnly), Panes(reg)) << c.what;
        ASSERT_FALSE(reg.empty());
        const Sent& s = reg.front();
        EXPECT_EQ(MENU_LAST_CREATED_WYPT, s.id);
        EXPECT_EQ(M_BASIC, s.level);
        const M_ACTION_LIST_PARAMETERS& list = s.params.actionList;
        EXPECT_EQ(FCID_CLWC, list.FourCharId);
        ASSERT_EQ(5u, list.numberChoices);
        EXPECT_EQ(&Edit, list.pActionListChoices[0]);
        EXPECT_EQ(&GoTo_, list.pActionListChoices[2]);
        EXPECT_EQ(&Grid, list.pActionListChoices[4]);
        EXPECT_EQ(&T_NAV_vGoToLastWaypoint, list.pt2Function[2]);
        ASSERT_NE(nullptr, list.bConfirm);
        EXPECT_EQ((std::vector<BOOLEAN>{FALSE, TRUE, FALSE, FALSE, FALSE}),
                  std::vector<BOOLEAN>(list.bConfirm, list.bConfirm + 5)); // only "Delete" asks
        EXPECT_EQ(1, g_standinTask.cursorToWaypoint);
        EXPECT_EQ(1, g_hooked.groupNewData);

        // The next waypoint finds the list there: the key item names it.
        Deliver(FCID_CLWC, DB_DATA_U32(5));
        EXPECT_TRUE(Only(Take(), CMD_ID_REGISTER_MENU_ITEM, &Last_Waypoint).empty());
        EXPECT_EQ(2, g_standinTask.cursorToWaypoint);
        EXPECT_EQ(2, g_hooked.groupNewData);
    }
}

TEST_F(NavSettingsMessages, TravelledAndSavedRoutesGetTheirItemsOnEveryPaneOnce)
{
    // No route travelled: nothing.
    Deliver(FCID_CCRT, DB_DATA_S32(-1));
    EXPECT_TRUE(Take().empty());

    struct Case {
        FOURCHARID key;
        MENU_TEXT item;
        MENU_PRIORITY id;
    };
    const Case cases[] = {{FCID_CCRT, &Reverse, MENU_CURRENT_ACTIVE_ROUTE}, {FCID_CLRT, &Last_Route, MENU_LAST_SAVED_ROUTE}};
    // Routes 0, 2 and 3 are present in the store; 4 is not.
    const InTheStore named({}, {0, 2, 3});
    // A late message for a route taken back since brings no list.
    Deliver(FCID_CLRT, DB_DATA_S32(4));
    EXPECT_TRUE(Only(Take(), CMD_ID_REGISTER_MENU_ITEM, &Last_Route).empty());
    for (const Case& c : cases) {
        // The first route registers the item on all 19 panes with the case's priority; the next
        // route finds it there and registers nothing.
        Deliver(c.key, DB_DATA_S32(2));
        const std::vector<Sent> reg = Only(Take(), CMD_ID_REGISTER_MENU_ITEM, c.item);
        EXPECT_EQ(19u, reg.size()) << c.id;
        EXPECT_EQ(Panes(tnavreg::kNavPanes), Panes(reg)) << c.id;
        for (const Sent& s : reg)
            EXPECT_EQ(c.id, s.id);
        Deliver(c.key, DB_DATA_S32(3));
        EXPECT_TRUE(Only(Take(), CMD_ID_REGISTER_MENU_ITEM, c.item).empty()) << c.id;
    }
    // With the flag cleared, route 0 registers the list again, so its choices can be checked.
    T_NAV_pTaskState()->bLastRouteMenu = FALSE;
    Deliver(FCID_CLRT, DB_DATA_S32(0));
    const std::vector<Sent> reg = Only(Take(), CMD_ID_REGISTER_MENU_ITEM, &Last_Route);
    ASSERT_FALSE(reg.empty());
    const M_ACTION_LIST_PARAMETERS& list = reg.front().params.actionList;
    EXPECT_EQ(FCID_CLRT, list.FourCharId);
    ASSERT_EQ(4u, list.numberChoices);
    EXPECT_EQ(&Travel_Forward, list.pActionListChoices[0]);
    EXPECT_EQ(&Delete, list.pActionListChoices[3]);
    ASSERT_NE(nullptr, list.bConfirm);
    // Only "Delete", at index 3, asks for confirmation.
    EXPECT_EQ(TRUE, list.bConfirm[3]);
    EXPECT_EQ(FALSE, list.bConfirm[0]);
}

TEST_F(NavSettingsMessages, AerialOverlaySliderFollowsTheDataAndTheOverlayChoice)
{
    struct Case {
        FOURCHARID key;
        U32 value;
        FOURCHARID other;
        U32 otherValue;
        bool slider;
    };
    // The slider appears only when aerial data is present (FCID_IPEN TRUE) and the overlay choice
    // FCID_SPCO is non-zero, whichever of the two items has just changed; otherwise it is removed.
    const Case cases[] = {
        {FCID_IPEN, TRUE, FCID_SPCO, 1, true},   {FCID_IPEN, TRUE, FCID_SPCO, 0, false},
        {FCID_IPEN, FALSE, FCID_SPCO, 2, false}, {FCID_SPCO, 2, FCID_IPEN, TRUE, true},
        {FCID_SPCO, 0, FCID_IPEN, TRUE, false},  {FCID_SPCO, 1, FCID_IPEN, FALSE, false},
    };
    for (const Case& c : cases) {
        // Both values go into the dictionary before the delivery, so the handler can read the item
        // that did not change.
        H_DATABASE_bUpdateValueU32(c.other, c.otherValue, P_NORMAL);
        H_DATABASE_bUpdateValueU32(c.key, c.value, P_NORMAL);
        Deliver(c.key, DB_DATA_U32(c.value));
        const std::vector<Sent> all = Take();
        const std::vector<Sent> on = Only(all, CMD_ID_REGISTER_MENU_ITEM, &Overlay_Transparency);
        const std::vector<Sent> off = Only(all, CMD_ID_UNREGISTER_MENU_ITEM, &Overlay_Transparency);
        // The slider is registered on, or removed from, every chart pane, and nothing is sent the
        // other way.
        EXPECT_EQ(Panes(tnavreg::kChartPanes), Panes(c.slider ? on : off)) << std::hex << c.key << " " << c.value;
        EXPECT_TRUE((c.slider ? off : on).empty());
        for (const Sent& s : on) {
            EXPECT_EQ(MENU_DERIZAVO_OVERLAY_TRANSPARENCY, s.id);
            EXPECT_EQ(FCID_SPOT, s.params.slider.FourCharId);
        }
    }
}

TEST_F(NavSettingsMessages, AerialDataBringsTheTabWithItsThreeSelectors)
{
    // Aerial data brings the tab with three selection boxes, each bound to its key with its number
    // of choices.
    Deliver(FCID_IPEN, DB_DATA_U32(TRUE));
    std::vector<Sent> all = Take();
    EXPECT_EQ(1u, Only(all, CMD_ID_REGISTER_MENU_TAB, &Derizavo).size());
    struct Item {
        MENU_TEXT name;
        MENU_PRIORITY id;
        FOURCHARID key;
        U32 choices;
    };
    const Item items[] = {{&Chart_Aerial_Overlay, MENU_DERIZAVO_2D_AERIAL_OVERLAY, FCID_SPCO, 3},
                          {&Derizavo_3D, MENU_DERIZAVO_3D_ENABLED, FCID_SP3E, 2},
                          {&Aerial_Overlay_3D, MENU_DERIZAVO_3D_AERIAL_OVERLAY, FCID_SP3O, 2}};
    for (const Item& i : items) {
        const std::vector<Sent> reg = Only(all, CMD_ID_REGISTER_MENU_ITEM, i.name);
        ASSERT_EQ(1u, reg.size()) << i.id;
        EXPECT_EQ(&Derizavo, reg[0].tab);
        EXPECT_EQ(i.id, reg[0].id);
        EXPECT_EQ(i.key, reg[0].params.selectionBox.FourCharId);
        EXPECT_EQ(i.choices, reg[0].params.selectionBox.numberSelections);
    }

    // When the data goes, the tab and its three items are removed once each.
    Deliver(FCID_IPEN, DB_DATA_U32(FALSE));
    all = Take();
    EXPECT_EQ(1u, Only(all, CMD_ID_UNREGISTER_MENU_TAB, &Derizavo).size());
    for (const Item& i : items)
        EXPECT_EQ(1u, Only(all, CMD_ID_UNREGISTER_MENU_ITEM, i.name).size()) << i.id;
}

TEST_F(NavSettingsMessages, BaseLayerChoiceOffersTheReset)
{
    // Choice -1 brings no reset item; 0 and 3 bring one each on the cartography tab.
    for (S32 choice : {-1, 0, 3}) {
        Deliver(FCID_SCB1, DB_DATA_S32(choice));
        const std::vector<Sent> reg = Only(Take(), CMD_ID_REGISTER_MENU_ITEM, &Base_Overlay_Reset);
        ASSERT_EQ(choice >= 0 ? 1u : 0u, reg.size()) << choice;
        if (!reg.empty()) {
            EXPECT_EQ(&Cvl_Cartography, reg[0].tab);
            EXPECT_EQ(MENU_BASE_OVERLAY_RESET_MENU, reg[0].id);
        }
    }
}

// Does nothing; only its address is checked, to tell the right pane's layer from the left pane's.
void FakePilotBookPane(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}

TEST_F(NavSettingsMessages, PilotBookViewComesAndGoesWithItsData)
{
    T_NAV_SETTINGS_vSetPilotBookDrawHook(FakePilotBookPane);
    Deliver(FCID_IPPB, DB_DATA_U32(TRUE));
    std::vector<Sent> all = Take();
    // Exactly three messages: the view layer in each half and the info layer.
    ASSERT_EQ(3u, all.size());
    auto layer = [&](S32 split) -> const Sent* {
        for (const Sent& s : all)
            if (s.cmd == CMD_ID_REGISTER_LAYER && s.layer == CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY &&
                s.pane == Pane{USED_BY_NONE, split}) // a background view
                return &s;
        return nullptr;
    };
    ASSERT_NE(nullptr, layer(SPLIT_LEFT_WINDOW));
    EXPECT_EQ(&T_CHART_vDrawChartView, layer(SPLIT_LEFT_WINDOW)->draw);
    ASSERT_NE(nullptr, layer(SPLIT_RIGHT_WINDOW));
    EXPECT_EQ(&FakePilotBookPane, layer(SPLIT_RIGHT_WINDOW)->draw);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Sent& s) {
        return s.cmd == CMD_ID_REGISTER_LAYER && s.layer == INFO_CHART_PILOT_BOOK_LAYER;
    }));

    // With view 49 current when the data goes, the view falls back to 39.
    H_DATABASE_bUpdateValueS32(FCID_CVEW, 49, P_NORMAL);
    Deliver(FCID_IPPB, DB_DATA_U32(FALSE));
    all = Take();
    EXPECT_EQ(39u, U(FCID_CVEW));
    std::set<std::pair<S32, S32>> removed;
    for (const Sent& s : all)
        if (s.cmd == CMD_ID_UNREGISTER_LAYER)
            removed.insert({s.layer, s.pane.second});
    EXPECT_TRUE(removed.count({CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW}));
    EXPECT_TRUE(removed.count({CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW}));
    // The info layer is removed exactly once.
    EXPECT_EQ(1u, std::count_if(all.begin(), all.end(), [](const Sent& s) {
                  return s.cmd == CMD_ID_UNREGISTER_LAYER && s.layer == INFO_CHART_PILOT_BOOK_LAYER;
              }));
}

// ---- cards ----

struct FakeCards {
    // Whether each slot holds a fishing-prediction card.
    bool gill[2] = {false, false};
    bool menuUp = false;
    // The argument of each lake-list load: 0 for slot 0, 1 for slot 1, 2 for both, as the cases
    // show.
    std::vector<U32> lakeLoads;
    int cleared = 0;
    std::vector<BOOLEAN> menuStatus;
    // chart select
    std::vector<std::pair<U32, U32>> setups;
    // What the set-up hands back through its out-parameters for each slot.
    BOOLEAN cs[2] = {FALSE, FALSE}, gmq[2] = {FALSE, FALSE};
    // The type and slot of each card added.
    std::vector<std::pair<S32, U32>> added;
    int resetLayers = 0, cleanUps = 0;
};
FakeCards g_cards;

// Resets g_cards and installs captureless lambdas that record into it. pfnGroupingFromIndex
// returns 100 + index, so index 4 gives the 104 checked below.
void InstallFakeCards()
{
    g_cards = FakeCards{};
    T_NAV_CARD_SERVICES s = {};
    s.pfnIsGillmapCard = [](U32 slot) -> BOOLEAN { return g_cards.gill[slot] ? TRUE : FALSE; };
    s.pfnLoadLakeList = [](U32 where) -> BOOLEAN {
        g_cards.lakeLoads.push_back(where);
        return TRUE;
    };
    s.pfnClearSearchResult = [] { g_cards.cleared++; };
    s.pfnGillmapMenuIsUp = []() -> BOOLEAN { return g_cards.menuUp ? TRUE : FALSE; };
    s.pfnResetGillmapMenuStatus = [](BOOLEAN b) { g_cards.menuStatus.push_back(b); };
    s.pfnSetupChartSelect = [](U32 d0, U32 d1, BOOLEAN* cs0, BOOLEAN* cs1, BOOLEAN* g0, BOOLEAN* g1) {
        g_cards.setups.push_back({d0, d1});
        *cs0 = g_cards.cs[0];
        *cs1 = g_cards.cs[1];
        *g0 = g_cards.gmq[0];
        *g1 = g_cards.gmq[1];
    };
    s.pfnAddCard = [](S32 type, U32 slot) { g_cards.added.push_back({type, slot}); };
    s.pfnGroupingFromIndex = [](U32 i) -> U32 { return 100 + i; };
    s.pfnResetLayerIndices = [] { g_cards.resetLayers++; };
    s.pfnLayerListUp = []() -> BOOLEAN { return FALSE; };
    s.pfnChartSelectCleanUp = [] { g_cards.cleanUps++; };
    T_NAV_SETTINGS_vSetCardServices(&s);
}

class NavCards : public NavSettingsMessages {
protected:
    void SetUp() override
    {
        NavSettingsMessages::SetUp();
        InstallFakeCards();
    }
    // Slot states: 1 a card, 0 none; `gill` says which are fishing-prediction cards.
    void Cards(S32 slot0, S32 slot1, bool gill0, bool gill1)
    {
        g_cards.gill[0] = gill0;
        g_cards.gill[1] = gill1;
        H_DATABASE_bUpdateValueS32(FCID_CSD0, slot0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CSD1, slot1, P_NORMAL);
        Deliver(FCID_CSD0, DB_DATA_S32(slot0));
    }
    // The fishing menu counts as closed only when all three signs are present: M_GILLMAP's keys
    // released with mask 0xFFFE, its layer removed, and the last status reset to FALSE.
    static bool MenuClosed(const std::vector<Sent>& all)
    {
        bool keys = false, layer = false;
        for (const Sent& s : all) {
            keys |= s.cmd == CMD_ID_UNREGISTER_FOR_KEYS && s.owner == M_GILLMAP && s.keys == 0xFFFE;
            layer |= s.cmd == CMD_ID_UNREGISTER_LAYER && s.layer == NAV_GILLMAP_LAYER;
        }
        return keys && layer && !g_cards.menuStatus.empty() && g_cards.menuStatus.back() == FALSE;
    }
};

TEST_F(NavCards, FishingPredictionCardsInTheSlots)
{
    struct Step {
        const char* what;
        S32 slot0, slot1;
        bool gill0, gill1;
        bool available;
        std::vector<U32> loads;
        bool closed;
        bool twoCards;
    };
    // The steps run in order and state carries over: the second card closes the open menu and
    // loads the list for both, and when slot 1's card leaves the list is loaded for slot 0.
    const Step steps[] = {
        {"a fishing card in slot 1", 0, 1, false, true, true, {1}, false, false},
        {"a second one in slot 0", 1, 1, true, true, true, {2}, true, true},
        {"slot 1's leaves", 1, 0, true, false, true, {0}, true, false},
        {"a chart card only", 0, 1, false, false, false, {}, false, false},
        // A card that is not a fishing card does not count.
        {"slot present, not fishing", 1, 0, false, false, false, {}, false, false},
    };
    for (const Step& s : steps) {
        g_cards.lakeLoads.clear();
        g_cards.menuStatus.clear();
        Cards(s.slot0, s.slot1, s.gill0, s.gill1);
        const T_NAV_SETTINGS_STATE* st = T_NAV_SETTINGS_pState();
        EXPECT_EQ(s.available, st->bGillmapAvailable != FALSE) << s.what;
        EXPECT_EQ(s.loads, g_cards.lakeLoads) << s.what;
        EXPECT_EQ(s.closed, MenuClosed(Take())) << s.what;
        EXPECT_EQ(s.twoCards, st->bTwoGillmapCards != FALSE) << s.what;
    }
}

// A card in its slot before the task listened brought no slot change: the
// "Chart Info" set-up looks at the slots itself, until one is found.
TEST_F(NavCards, CardsInTheSlotsSinceTheStartAreFoundByTheChartInfoSetUp)
{
    const struct {
        const char* what;
        S32 slot0, slot1;
        bool gill0, gill1;
        bool available;
        std::vector<U32> loads;
    } cases[] = {
        {"a fishing card in slot 0", 1, 0, true, false, true, {0}},
        {"one in slot 1", 0, 1, false, true, true, {1}},
        {"one in each", 1, 1, true, true, true, {2}},
        {"a card of another kind", 1, 0, false, false, false, {}},
        {"slots empty", 0, 0, true, true, false, {}},
    };
    for (const auto& c : cases) {
        // Availability is cleared so that each case detects afresh.
        T_NAV_SETTINGS_pState()->bGillmapAvailable = FALSE;
        g_cards.lakeLoads.clear();
        g_cards.gill[0] = c.gill0;
        g_cards.gill[1] = c.gill1;
        H_DATABASE_bUpdateValueS32(FCID_CSD0, c.slot0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CSD1, c.slot1, P_NORMAL);
        T_NAV_SETTINGS_vDetectGillmapCards();
        EXPECT_EQ(c.available, T_NAV_SETTINGS_pState()->bGillmapAvailable != FALSE) << c.what;
        EXPECT_EQ(c.loads, g_cards.lakeLoads) << c.what;
        // The second call loads nothing, because a card has already been found.
        T_NAV_SETTINGS_vDetectGillmapCards();
        EXPECT_EQ(c.loads, g_cards.lakeLoads) << c.what << ": the list is loaded once";
    }
}

TEST_F(NavCards, AnOpenFishingMenuKeepsItsResultsWhenTheCardGoes)
{
    // With the menu up, the card's departure keeps availability and the results; with it down,
    // availability drops and the results are cleared once.
    for (bool up : {true, false}) {
        T_NAV_SETTINGS_pState()->bGillmapAvailable = TRUE;
        g_cards.cleared = 0;
        g_cards.menuUp = up;
        Cards(0, 0, false, false);
        EXPECT_EQ(up, T_NAV_SETTINGS_pState()->bGillmapAvailable != FALSE);
        EXPECT_EQ(up ? 0 : 1, g_cards.cleared);
    }
}

TEST_F(NavCards, TwoByteLanguagesLeaveFishingPredictionAlone)
{
    // In a two-byte language the cards are present yet ignored: no availability, no loads, no menu
    // closing.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    Cards(1, 1, true, true);
    EXPECT_FALSE(T_NAV_SETTINGS_pState()->bGillmapAvailable);
    EXPECT_TRUE(g_cards.lakeLoads.empty());
    EXPECT_FALSE(MenuClosed(Take()));
}

TEST_F(NavCards, ChartSelectReloadSortsTheSlots)
{
    struct Case {
        const char* what;
        S32 present[2];
        S32 type[2];
        BOOLEAN cs[2];
        std::pair<U32, U32> offered;
        S32 typeAfter[2];
        std::vector<std::pair<S32, U32>> added;
        bool resetLayers;
    };
    // In the first row, slot 0 holds an unsorted card (type -1) that the set-up reports as
    // chart-select, so its type becomes 3, and slot 1's lake chart (type 2) is added as (2, 1).
    // With no cards, the layers are reset and FCID_CLGB stays unwritten.
    const Case cases[] = {
        {"chart-select card in 0, lake chart in 1", {1, 1}, {-1, 2}, {TRUE, FALSE}, {1, 0}, {3, 2}, {{2, 1}}, false},
        {"no cards", {0, 0}, {-1, -1}, {FALSE, FALSE}, {0, 0}, {-1, -1}, {}, true},
        {"known chart-select card in 1", {0, 1}, {0, 3}, {FALSE, TRUE}, {0, 1}, {0, 3}, {}, false},
    };
    for (const Case& c : cases) {
        // Fresh fakes for each case, so the set-up and add lists hold this case alone.
        InstallFakeCards();
        g_cards.cs[0] = c.cs[0];
        g_cards.cs[1] = c.cs[1];
        // FCID_CLGB is deleted, so its presence afterwards shows that this case wrote it.
        H_DATABASE_vDeleteEntry(FCID_CLGB);
        H_DATABASE_bUpdateValueU32(FCID_CLMB, 4, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CSD0, c.present[0], P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CSD1, c.present[1], P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CSL0, c.type[0], P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CSL1, c.type[1], P_NORMAL);
        // FCID_CSLR is set in the dictionary as well as delivered; the reload then answers by
        // writing FALSE to it and TRUE to FCID_CLMR.
        H_DATABASE_bUpdateValueU32(FCID_CSLR, 1, P_NORMAL);
        Deliver(FCID_CSLR, DB_DATA_U32(1));
        ASSERT_EQ(1u, g_cards.setups.size()) << c.what;
        EXPECT_EQ(c.offered, g_cards.setups[0]) << c.what;
        EXPECT_EQ((U32)c.typeAfter[0], U(FCID_CSL0)) << c.what;
        EXPECT_EQ((U32)c.typeAfter[1], U(FCID_CSL1)) << c.what;
        EXPECT_EQ(c.added, g_cards.added) << c.what;
        EXPECT_EQ(FALSE, U(FCID_CSLR)) << c.what;
        EXPECT_EQ(TRUE, U(FCID_CLMR)) << c.what;
        EXPECT_EQ(c.resetLayers ? 1 : 0, g_cards.resetLayers) << c.what;
        DB_DATA_TYPE v = {};
        EXPECT_EQ(!c.resetLayers, Fetch(FCID_CLGB, &v)) << c.what;
        if (!c.resetLayers) {
            // FCID_CLMB's 4 passes through pfnGroupingFromIndex and gives 104.
            EXPECT_EQ(104u, v.u32Val) << c.what;
        }
        Take();
        // Clearing the flag lets the next case set up afresh instead of cleaning up first.
        T_NAV_SETTINGS_pState()->bChartSelectSetUp = FALSE;
    }
}

// With the chart library's own services the reload builds the catalogue from
// the card in the slot before it answers "CSLR" and "CLMR".
TEST_F(NavCards, ChartSelectReloadBuildsTheCatalogueOfTheCardInTheSlot)
{
    // The Python script writes a lake card into slot 0's directory, and ASSERT stops the test if
    // the script fails.
    chart_test::DeviceRoot dev;
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + dev.Card(0, "") +
                            " --no-text --lakes 2 --layers BT >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // nullptr puts back the chart library's own card services in place of the fakes.
    T_NAV_SETTINGS_vSetCardServices(nullptr);
    H_DATABASE_bUpdateValueS32(FCID_CSD0, 1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_CSD1, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_CSL0, -1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_CSL1, -1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CSLR, 1, P_NORMAL);
    Deliver(FCID_CSLR, DB_DATA_U32(1));
    // The record and group counts produced by the script's options.
    EXPECT_EQ(4u, U_CHART_GENERIC_u32NumOfRecords());
    EXPECT_EQ(2u, U_CHART_GENERIC_u32GetChartSelectGroups());
    EXPECT_EQ(3u, U(FCID_CSL0)); // a chart-select card
    EXPECT_EQ(FALSE, U(FCID_CSLR));
    EXPECT_EQ(TRUE, U(FCID_CLMR));
    Take();
    T_NAV_SETTINGS_pState()->bChartSelectSetUp = FALSE;
    InstallFakeCards();
}

TEST_F(NavCards, ChartSelectReloadDropsThePreviousOverlayFirst)
{
    H_DATABASE_bUpdateValueS32(FCID_CSD0, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_CSD1, 0, P_NORMAL);
    Deliver(FCID_CSLR, DB_DATA_U32(0)); // nothing set up: nothing to drop, no scan
    EXPECT_EQ(0, g_cards.cleanUps);
    EXPECT_TRUE(g_cards.setups.empty());
    EXPECT_TRUE(Take().empty());

    // The first reload sets up chart select; the second must first drop that overlay's keys and
    // layer and run the clean-up once.
    Deliver(FCID_CSLR, DB_DATA_U32(1));
    Take();
    Deliver(FCID_CSLR, DB_DATA_U32(1));
    const std::vector<Sent> all = Take();
    EXPECT_EQ(1, g_cards.cleanUps);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Sent& s) {
        return s.cmd == CMD_ID_UNREGISTER_FOR_KEYS && s.owner == M_CHART_SELECT;
    }));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Sent& s) {
        return s.cmd == CMD_ID_UNREGISTER_LAYER && s.layer == NAV_CHART_SELECT_LAYER;
    }));
}

TEST_F(NavCards, ChartSelectFindsFishingCards)
{
    struct Case {
        bool alreadyAvailable;
        BOOLEAN gmq[2];
        std::vector<U32> loads;
        bool twoCards;
        int editResets;
    };
    // The set-up's gmq flags decide the loads: slot 0 alone gives 0, both give 2, slot 1 alone
    // gives 1. Only when cards were already available does the edit reset run, once.
    const Case cases[] = {
        {false, {TRUE, FALSE}, {0}, false, 0},
        {false, {TRUE, TRUE}, {2}, true, 0},
        {true, {FALSE, TRUE}, {1}, false, 1},
    };
    for (const Case& c : cases) {
        InstallFakeCards();
        g_hooked.editReset = 0;
        *T_NAV_SETTINGS_pState() = T_NAV_SETTINGS_STATE{};
        T_NAV_SETTINGS_pState()->bGillmapAvailable = c.alreadyAvailable;
        g_cards.gmq[0] = c.gmq[0];
        g_cards.gmq[1] = c.gmq[1];
        Deliver(FCID_CSLR, DB_DATA_U32(1));
        EXPECT_TRUE(T_NAV_SETTINGS_pState()->bGillmapAvailable);
        EXPECT_EQ(c.loads, g_cards.lakeLoads);
        EXPECT_EQ(c.twoCards, T_NAV_SETTINGS_pState()->bTwoGillmapCards != FALSE);
        EXPECT_EQ(c.editResets, g_hooked.editReset);
        Take();
    }
}

} // namespace

// Before the run-time registrations a chart opening must not bring the
// bird's-eye views: the view task would put them ahead of the chart view.
TEST_F(NavSettingsMessages, OpenChartBringsBirdsEyeViewsOnlyAfterTheRunTimeRegistrations)
{
    // Counts the layer registrations of the bird's-eye view.
    auto birdsEye = [](const std::vector<Sent>& all) {
        return std::count_if(all.begin(), all.end(), [](const Sent& s) {
            return s.cmd == CMD_ID_REGISTER_LAYER && s.layer == BIRDS_EYE_VIEW_PRIORITY;
        });
    };
    // Normal chart source mode for this test; the last line sets the source mode back to
    // CSM_VANTELOBASEMAP.
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_NORMAL);
    for (FOURCHARID id : {FCID_IPCS, FCID_SCSL})
        Deliver(id, DB_DATA_U32(0));
    EXPECT_EQ(0, birdsEye(Take()));
    // After T_NAV_vHandleGPSDetected, the same delivery brings exactly one bird's-eye layer.
    T_NAV_vHandleGPSDetected();
    Deliver(FCID_IPCS, DB_DATA_U32(0));
    EXPECT_EQ(1, birdsEye(Take()));
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
}
