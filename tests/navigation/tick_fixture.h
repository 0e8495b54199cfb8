// A boat, a navigation store with waypoints, the alarm task's mailbox
// recorded, and the tick driven by hand one second at a time.
#pragma once
#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"
#include "support/t_support.h"

// The stand-in active route the tick reads (standin_tick.cpp).
extern NAV_ACTIVE_ROUTE g_standinTickRoute;

namespace ticktest {

// One message from the alarm mailbox, copied out. A clear message fills only cmd and id.
struct AlarmMsg {
    U32 cmd; // CMD_ID_SET_ALARM or CMD_ID_CLEAR_ALARM
    U32 id;
    std::string text;
    // The full sText buffer, bytes after the terminator included, so texts with embedded zero
    // bytes can be compared.
    std::string bytes; // the whole text buffer, for two-byte texts
    const char* pShown; // where the message's text pointer points
    ALARM_CALLBACK cancel;
    const TONE_BURST* tone;
};

// Converts degrees to map metres. A failed conversion is a non-fatal expectation naming the
// coordinates, and the point then stays (0, 0).
inline POINT MapPoint(double lat, double lon)
{
    POSITION pos{lat, lon};
    POINT pt{0, 0};
    EXPECT_TRUE(NV_bSucceeded(nv_DegrToMeter(&pos, &pt))) << lat << " " << lon;
    return pt;
}

class TickTest : public ::testing::Test {
protected:
    std::string root;
    // The clock in FCID_IDTM, in seconds; Tick advances it by exactly one.
    U32 now = 1700000000;
    // The slots last passed to StartNavigation.
    std::vector<U16> legs;

    void SetUp() override
    {
        // The kernel and the conversion tables are set up once per process; everything after is
        // redone for each test.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        // The database is reset before any item is written, so each test starts from an empty
        // store.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        // A fresh temporary directory becomes the NVRAM root before the navigation data is
        // installed and initialised, so stored waypoints never carry over between tests.
        root = tsupport::MakeTempDir("navtick");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        ais_InitStruct(T_NMEA_pGetAisPool());
        T_NAV_ALARM_vInit();
        T_NAV_TICK_vInit();
        memset(&g_standinTickRoute, 0, sizeof g_standinTickRoute);
        // Publishing the alarm mailbox lets the alarm messages queue up for Drain.
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        PutU32(FCID_IDTM, now);
        PutFloat(FCID_SNAO, 0.0f);
        PutFloat(FCID_SNAA, 50.0f);
        PutBool(FCID_SNCM, FALSE);
        PutBool(FCID_CCNC, FALSE);
        PutFloat(FCID_CNDA, 0.0f);
        PutBool(FCID_SAIS, FALSE);
        // 5 m/s heading 0 degrees.
        SetMotion(5.0f, 0.0f);
        // Leg 0 means no navigation; T_NAV_vOnArrival in standin_tick.cpp advances only a nonzero
        // leg.
        PutU32(FCID_INIP, 0);
    }
    void TearDown() override
    {
        // Queued messages are drained so they are freed before the store goes away.
        Drain();
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        // A second reset keeps this test's items out of the next test.
        H_DATABASE_vInit();
    }

    // Each value is written as never expiring, so items do not age out as the ticks move the
    // clock.
    static void PutU32(FOURCHARID id, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static void PutS32(FOURCHARID id, S32 v)
    {
        H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static void PutFloat(FOURCHARID id, float v)
    {
        H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static void PutBool(FOURCHARID id, BOOLEAN v)
    {
        H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static bool Has(FOURCHARID id)
    {
        // Only whether the fetch succeeds matters; the value is thrown away.
        DB_DATA_TYPE v;
        return H_DATABASE_bFetch(id, &v, nullptr, nullptr);
    }
    static float GetFloat(FOURCHARID id)
    {
        // The sentinels make a missing item show up as an odd value as well as a failed
        // expectation; GetBool's 2 is neither TRUE nor FALSE.
        float v = -12345.0f;
        EXPECT_TRUE(H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr)) << "item missing";
        return v;
    }
    static S32 GetS32(FOURCHARID id)
    {
        S32 v = -12345;
        EXPECT_TRUE(H_DATABASE_bFetchS32(id, &v, nullptr, nullptr)) << "item missing";
        return v;
    }
    static U32 GetU32(FOURCHARID id)
    {
        U32 v = 12345;
        EXPECT_TRUE(H_DATABASE_bFetchU32(id, &v, nullptr, nullptr)) << "item missing";
        return v;
    }
    static BOOLEAN GetBool(FOURCHARID id)
    {
        BOOLEAN v = 2;
        EXPECT_TRUE(H_DATABASE_bFetchBoolean(id, &v, nullptr, nullptr)) << "item missing";
        return v;
    }

    static void SetBoatAt(const POINT& pt)
    {
        // Map y carries the latitude and x the longitude.
        PutS32(FCID_ILAT, pt.y);
        PutS32(FCID_ILON, pt.x);
    }
    static void SetBoat(double lat, double lon) { SetBoatAt(MapPoint(lat, lon)); }
    // Speed in metres per second, heading in degrees.
    static void SetMotion(float sog, float hdg)
    {
        PutFloat(FCID_ISOG, sog);
        PutFloat(FCID_IHDG, hdg);
    }

    static U16 AddWaypoint(double lat, double lon, const char* name = "WP")
    {
        return AddWaypointAt(MapPoint(lat, lon), name);
    }
    static U16 AddWaypointAt(const POINT& pt, const char* name = "WP")
    {
        WAYPOINT w;
        // The zeroed record keeps the name terminated, since at most size - 1 characters are
        // copied.
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.pt = pt;
        strncpy(w.sName, name, sizeof w.sName - 1);
        // A failed add is flagged, but NAV_ID_NONE is still returned.
        U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        EXPECT_NE(s, NAV_ID_NONE);
        return s;
    }
    static POINT WaypointPoint(U16 slot) { return T_NAV_pGetWaypoint(slot)->pt; }

    // The active route over the given slots, on leg 1, as a GoTo or route
    // start leaves it.
    void StartNavigation(std::vector<U16> points)
    {
        // Needs at least two slots, since points[1] is read unchecked. Leg 1 runs from points[0]
        // to points[1]; the track angle and the database items are set before the tick is started
        // and the arrival is reset.
        legs = points;
        NAV_ACTIVE_ROUTE* r = &g_standinTickRoute;
        memset(r, 0, sizeof *r);
        r->nCount = (U32)points.size();
        for (size_t i = 0; i < points.size(); ++i)
            r->anWaypoint[i] = points[i];
        POINT o = WaypointPoint(points[0]), d = WaypointPoint(points[1]);
        double trk = 0.0;
        nv_RouteAngle(&o, &d, &trk);
        PutFloat(FCID_ITRK, (float)trk);
        PutU32(FCID_IOWP, points[0]);
        PutU32(FCID_IDWP, points[1]);
        PutU32(FCID_INIP, 1);
        T_NAV_TICK_vStartNavigation(&o, now);
        T_NAV_ALARM_vResetArrival();
    }

    void Tick()
    {
        // The new time is written before the timer runs, so the tick sees the new second.
        ++now;
        PutU32(FCID_IDTM, now);
        T_NAV_vHandleUpdateTimer();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }

    // Every message the alarm task would have received, in order; freed.
    static std::vector<AlarmMsg> Drain()
    {
        // Reads until the box is empty. Each message is copied, then freed, so a later Drain sees
        // only newer messages.
        std::vector<AlarmMsg> out;
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            AlarmMsg a{};
            a.cmd = (U32)g->Cmd;
            if (g->Cmd == CMD_ID_SET_ALARM) {
                auto* s = reinterpret_cast<ALARM_SET_MESSAGE*>(m);
                a.id = s->Priority;
                a.text = s->pMessageString;
                a.bytes.assign(s->sText, sizeof s->sText);
                a.pShown = s->pMessageString;
                a.cancel = s->pFunctionAlarmCancel;
                a.tone = s->pInitialCustomTone;
                // The text must travel inside the message itself.
                EXPECT_EQ(s->pMessageString, s->sText);
            } else {
                a.id = reinterpret_cast<ALARM_CLEAR_MESSAGE*>(m)->Priority;
            }
            H_MEMORY_vFree(m);
            out.push_back(a);
        }
        return out;
    }
    // Pairs of command and priority, so sequences compare in one expectation.
    static std::vector<std::pair<U32, U32>> Kinds(const std::vector<AlarmMsg>& v)
    {
        std::vector<std::pair<U32, U32>> k;
        for (const AlarmMsg& a : v)
            k.emplace_back(a.cmd, a.id);
        return k;
    }
};

// Short names for the two command ids in expected message kinds.
constexpr U32 kSet = CMD_ID_SET_ALARM;
constexpr U32 kClear = CMD_ID_CLEAR_ALARM;

} // namespace ticktest
