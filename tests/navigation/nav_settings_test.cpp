// Navigation defaults at start-up and on a factory reset, and the task's
// reactions to the items it follows.
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "nav_fixture.h"
#include "ui/u_keyboard.h"

using namespace navtest;

namespace {

constexpr U32 kDomesticModel = 520;
constexpr U32 kMetricModel = 599;
constexpr float kFoot = 0.3048f;

class NavSettings : public NavTaskTest {};

TEST_F(NavSettings, DistancesFollowTheModelsUnits)
{
    struct Case {
        FOURCHARID id;
        float metric;
        float domesticFeet;
    };
    const Case cases[] = {
        {FCID_SNTD, 5, 16}, {FCID_SNAO, 100, 296}, {FCID_SNAA, 50, 150}, {FCID_SNCR, 0, 0}, {FCID_CNDA, 0, 0},
    };
    for (U32 model : {kMetricModel, kDomesticModel}) {
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_SMDL, model, P_NORMAL);
        T_NAV_vSetDefaultSettings(FALSE);
        for (const Case& c : cases) {
            const float want = model == kMetricModel ? c.metric : c.domesticFeet * kFoot;
            EXPECT_NEAR(want, F(c.id), 0.01f) << "model " << model << " item " << std::hex << c.id;
        }
    }
}

TEST_F(NavSettings, PlainDefaults)
{
    T_NAV_vSetDefaultSettings(FALSE);
    struct Case {
        FOURCHARID id;
        U32 value;
    };
    const Case cases[] = {
        {FCID_SUHD, 30},    {FCID_SCOR, 0},          {FCID_SNTI, 1},      {FCID_SNWD, TRUE},   {FCID_SCCP, 1},
        {FCID_ITWP, 0xFFFF}, {FCID_IGWP, 0xFFFF},    {FCID_SLTZ, (U32)-300}, {FCID_SITF, 3},   {FCID_SIPF, 6},
        {FCID_SNBS, 18},    {FCID_SNCS, 17},         {FCID_INCN, 16},     {FCID_SNTV, 0xFFFFFFFFu}, {FCID_SNCC, 9},
        {FCID_SNCP, 3},     {FCID_SPOT, 60},         {FCID_SP3E, TRUE},   {FCID_SZCO, 40},     {FCID_SVCN, TRUE},
        {FCID_SVOS, 0},     {FCID_SAZM, FALSE},      {FCID_SNLN, (U32)-8930670},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, U(c.id)) << std::hex << c.id;
    EXPECT_NEAR(2.2352044f, F(FCID_SNOS), 1e-6f);
    // The views are named.
    DB_ATTRIBUTES attr = {};
    DB_DATA_TYPE v = {};
    ASSERT_TRUE(Fetch(FCID_SZCB, &v, &attr));
    EXPECT_EQ(&Chart_Birds_Eye_Combo_View, attr.ppcText);
}

// A user value survives a restart but not a factory reset; the items other
// tasks own are never forced.
TEST_F(NavSettings, StartUpKeepsUserValuesAFactoryResetDoesNot)
{
    H_DATABASE_bUpdateValueFloat(FCID_SNAO, 321.0f, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_INCN, 20, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_SNOS, 4.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SVOS, 2, P_NORMAL);
    T_NAV_vSetDefaultSettings(FALSE);
    EXPECT_FLOAT_EQ(321.0f, F(FCID_SNAO));
    EXPECT_FLOAT_EQ(4.0f, F(FCID_SNOS));
    EXPECT_EQ(2u, U(FCID_SVOS));

    T_NAV_vSetDefaultSettings(TRUE);
    EXPECT_FLOAT_EQ(100.0f, F(FCID_SNAO));
    EXPECT_NEAR(2.2352044f, F(FCID_SNOS), 1e-6f);
    EXPECT_EQ(0u, U(FCID_SVOS));
    EXPECT_EQ(20u, U(FCID_INCN));
}

TEST_F(NavSettings, FactoryResetKeepsTheSimulationStartInPointOfSale)
{
    for (U32 state : {(U32)STATE_NORMAL_RUN, (U32)STATE_POINT_OF_SALE}) {
        H_DATABASE_bUpdateValueU32(FCID_CCST, state, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SNLT, 123, P_NORMAL);
        T_NAV_vSetDefaultSettings(TRUE);
        EXPECT_EQ(state == STATE_POINT_OF_SALE ? 123u : 2944465u, U(FCID_SNLT)) << "state " << state;
    }
}

TEST_F(NavSettings, FactoryResetEndsNavigationAndRestartsTheTrack)
{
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
    EXPECT_EQ(1, g_hooked.editReset);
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
    const Case cases[] = {
        {30.0f, true, true, 0},
        {30.0f, false, false, 1},
        {0.0f, false, false, 0}, // the factory reset's 0 says nothing
        {0.0f, true, false, 0},
    };
    for (const Case& c : cases) {
        H_DATABASE_vDeleteEntry(FCID_IDLT);
        H_DATABASE_vDeleteEntry(FCID_ILAT);
        H_DATABASE_vDeleteEntry(FCID_ILON);
        g_standinTask.errors = 0;
        if (c.fix) {
            H_DATABASE_bUpdateValueS32(FCID_ILAT, 4000, P_NORMAL);
            H_DATABASE_bUpdateValueS32(FCID_ILON, -5000, P_NORMAL);
        }
        Deliver(FCID_CNDA, DB_DATA_FLOAT(c.distance));
        DB_DATA_TYPE v = {};
        EXPECT_EQ(c.anchored, Fetch(FCID_IDLT, &v)) << c.distance << " fix " << c.fix;
        if (c.anchored) {
            EXPECT_EQ(4000, v.s32Val);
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

TEST_F(NavSettings, ViewChangesSwitchTheCursorOffAndANewViewResetsThePaneZoom)
{
    struct Case {
        FOURCHARID id;
        bool pilotBook;
        bool cursorOff;
        bool zoomReset;
    };
    const Case cases[] = {
        {FCID_CVEW, false, true, true},
        {FCID_CVAS, false, true, false},
        {FCID_CVEW, true, false, true},
    };
    for (const Case& c : cases) {
        g_hooked.cursorWaypoints.clear();
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_KZMC, 3, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_OMLC, 1.0f, P_NORMAL);
        T_NAV_SETTINGS_pState()->bOpenPilotBook = c.pilotBook;
        Deliver(c.id, DB_DATA_S32(40));
        EXPECT_EQ(c.cursorOff ? FALSE : TRUE, U(FCID_ICAC));
        EXPECT_EQ(c.cursorOff ? std::vector<U16>{0xFFFF} : std::vector<U16>{}, g_hooked.cursorWaypoints);
        EXPECT_EQ(c.zoomReset ? 0u : 3u, U(FCID_KZMC));
        EXPECT_FLOAT_EQ(c.zoomReset ? -380.0f : 1.0f, F(FCID_OMLC));
        EXPECT_FALSE(c.zoomReset && T_NAV_SETTINGS_pState()->bOpenPilotBook);
    }
}

TEST_F(NavSettings, PilotBookGoneLeavesItsView)
{
    for (S32 view : {49, 40}) {
        H_DATABASE_bUpdateValueS32(FCID_CVEW, view, P_NORMAL);
        Deliver(FCID_IPPB, DB_DATA_U32(FALSE));
        EXPECT_EQ(view == 49 ? 39u : 40u, U(FCID_CVEW));
    }
}

TEST_F(NavSettings, NewWaypointReachesTheWaypointManager)
{
    Deliver(FCID_CLWC, DB_DATA_U32(12));
    EXPECT_EQ(1, g_hooked.groupNewData);
}

} // namespace

namespace {

struct KeyRequest {
    CMD_ID cmd;
    U32 keys;
};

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

bool g_myView = false;

TEST_F(NavSettings, NavigationViewsTakeTheirKeysOnceOtherViewsReleaseThem)
{
    H_DATABASE_bUpdateEverythingU32(FCID_TKBD, M_PLUMEO, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    DrainMailbox(M_PLUMEO);
    T_NAV_TASK_HOOKS h = *T_NAV_pGetTaskHooks();
    h.pfnIsMyView = []() -> BOOLEAN { return g_myView ? TRUE : FALSE; };
    T_NAV_vSetTaskHooks(&h);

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
    Deliver(FCID_CVEW, DB_DATA_S32(39));
    std::vector<KeyRequest> r = DrainKeyRequests(M_PLUMEO);
    EXPECT_EQ(96u | 512u | 16u, registered(r));
    EXPECT_EQ(KEY_EXIT, released(r)); // the cursor went off
    Deliver(FCID_CVAS, DB_DATA_S32(1));
    EXPECT_EQ(0u, registered(DrainKeyRequests(M_PLUMEO)));

    g_myView = false;
    Deliver(FCID_CVEW, DB_DATA_S32(2));
    r = DrainKeyRequests(M_PLUMEO);
    EXPECT_EQ(0u, registered(r));
    EXPECT_EQ(624u | KEY_EXIT, released(r));
    g_myView = true;
    Deliver(FCID_CVEW, DB_DATA_S32(39));
    EXPECT_EQ(96u | 512u | 16u, registered(DrainKeyRequests(M_PLUMEO)));
}

} // namespace
