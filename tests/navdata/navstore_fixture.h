// A fresh navigation store in a temporary root for each test.
#pragma once
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "kernel/l_mutex.h"
#include "navdata/store_faults.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navdata/t_nav_twr.h"
#include "support/t_support.h"

class NavStoreTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        root = tsupport::MakeTempDir("navstore");
        unremovable.clear();
        tnavnvram::g_pfnRemoveFault = navfaults::RemoveFault;
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        Restart();
    }
    void TearDown() override
    {
        if (notesCaught)
            T_NAV_vSetServices(&servicesKept);
        tnavnvram::g_pfnRemoveFault = NULL;
        unremovable.clear();
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        H_DATABASE_vInit();
    }
    // The notes the store shows, caught until the test ends.
    static inline std::string note;
    T_NAV_SERVICES servicesKept{};
    bool notesCaught = false;
    void CatchNotes()
    {
        servicesKept = *T_NAV_pGetServices();
        notesCaught = true;
        note.clear();
        T_NAV_SERVICES svc = servicesKept;
        svc.pfnSetNavUIRawNote = [](const char* t) { note = t; };
        T_NAV_vSetServices(&svc);
    }
    // Paths the device refuses the store's erase to remove (it and all
    // under it), for an erase that cannot end yet.
    static inline std::vector<std::string>& unremovable = navfaults::Unremovable();
    static void Removable(const std::string& path) { navfaults::Removable(path); }
    void Restart()
    {
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
    }
    static WAYPOINT Wpt(const char* name, S32 x, S32 y, bool notShared = false, U8 status = WPT_STATUS_STORED)
    {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = status;
        w.bWpNotShared = notShared;
        w.u8Icon = 5;
        w.u32DateTime = 1500000000;
        w.pt = POINT{x, y};
        memcpy(w.sName, name, strnlen(name, sizeof w.sName - 1));
        return w;
    }
    // Adds a waypoint and links it into the root, as the navigation engine does.
    U16 AddLinked(const WAYPOINT& w)
    {
        U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        if (s != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), s);
        return s;
    }
    static ROUTE Rte(const char* name, std::vector<U16> points, U32 date = 1500000000, bool notShared = false)
    {
        ROUTE r;
        memset(&r, 0, sizeof r);
        r.nCount = (U32)points.size();
        r.u32DateTime = date;
        r.bRtNotShared = notShared;
        strncpy(r.sName, name, sizeof r.sName - 1);
        for (size_t i = 0; i < points.size(); i++)
            r.anWaypoint[i] = points[i];
        return r;
    }
    // Puts a record straight into the table, without a file: for states that
    // would take thousands of writes to reach.
    static void Poke(U32 slot, const WAYPOINT& w) { *T_NAV_pGetWaypoint(slot) = w; }
    static U16 Add(WAYPOINT w, BOOLEAN bImport = TRUE) { return T_NAV_nAddWaypoint(&w, bImport); }
    static U16 AddRoute(ROUTE r) { return T_NAV_nAddRoute(&r); }
    static U16 Root() { return T_NAV_GROUP_DATA_nGetRootGroup(); }
    static U16 TrackId(U32 index) { return (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + index); }
    std::string Path(const char* dir, U32 index) const { return root + "/" + dir + "/" + std::to_string(index); }
    static bool Exists(const std::string& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
    static std::vector<U8> Read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& p, const std::vector<U8>& bytes)
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    // The tables, and beside them the saved copies of the routes and the
    // two declutter tables.
    struct Snapshot {
        std::vector<U8> slots, routes, tracks, oldRoutes;
        std::vector<S32> declutter;
    };
    static Snapshot Snap()
    {
        Snapshot s;
        for (U32 i = 0; i < NAV_MAX_ROUTES; i++) {
            U8 b[NAV_ROUTE_BYTES];
            T_NAV_DATA_vPackRoute(T_NAV_pGetOldRoute(i), b);
            s.oldRoutes.insert(s.oldRoutes.end(), b, b + sizeof b);
        }
        for (BOOLEAN left : {FALSE, TRUE}) {
            const S32* t = T_NAV_TWR_pGetDeclutterWaypointTable(left);
            s.declutter.insert(s.declutter.end(), t, t + NAV_MAX_WAYPOINTS);
        }
        for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
            U8 b[NAV_WAYPOINT_BYTES];
            T_NAV_DATA_vPackSlot(T_NAV_pGetWaypoint(i), b);
            s.slots.insert(s.slots.end(), b, b + sizeof b);
        }
        for (U32 i = 0; i < NAV_MAX_ROUTES; i++) {
            U8 b[NAV_ROUTE_BYTES];
            T_NAV_DATA_vPackRoute(T_NAV_pGetRoute(i), b);
            s.routes.insert(s.routes.end(), b, b + sizeof b);
        }
        for (U32 i = 0; i < NAV_MAX_TRACKS; i++) {
            U8 b[NAV_TRACK_HEADER_BYTES];
            T_NAV_DATA_vPackTrackHeader(T_NAV_pGetTrackHeader(i), b);
            s.tracks.insert(s.tracks.end(), b, b + sizeof b);
        }
        return s;
    }
    // The dictionary items the store and its groups keep beside the tables:
    // every track's style, colour and visibility, the last saved route and
    // waypoint, the cursor, target and grid waypoints, the default group and
    // the waypoint name counter. A missing item is not in the map.
    static std::map<FOURCHARID, U32> StoreItems()
    {
        std::vector<FOURCHARID> keys = {FCID_SNTV, FCID_SNV2, FCID_CLRT, FCID_CLWC, FCID_ICWP,
                                        FCID_ITWP, FCID_IGWP, FCID_SNDG, FCID_SWID};
        for (U32 t = 0; t < NAV_MAX_TRACKS; t += 8)
            for (char kind : {'S', 'C'})
                keys.push_back(H_ITEMS_TrackKey(kind, t));
        std::map<FOURCHARID, U32> out;
        for (FOURCHARID k : keys) {
            U32 v = 0;
            if (H_DATABASE_bFetchU32(k, &v, NULL, NULL))
                out[k] = v;
        }
        return out;
    }
};
