// A whole navigation set on top of the store fixture: a sample store, the
// store's content independent of slot numbers, its record stream, and
// hand-made records.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "navdata/u_nav_track.h"
#include "navstore_fixture.h"

// Extends the store fixture with builders for a full navigation set and helpers that read the
// store back as slot-independent content or as a record stream.
class NavSetTest : public NavStoreTest {
protected:
    // The static track is reused by every call, so a returned track must be stored before the next
    // call; point i lies at x0 + 100 i, 37 i with depth i.
    static TRACK* MakeTrack(S32 x0, U32 points)
    {
        static TRACK t;
        memset(&t, 0, sizeof t);
        U_NAV_vClearTrack(&t.sHeader);
        for (U32 i = 0; i < points; i++)
            U_NAV_vAddTrackPoint(&t, POINT{x0 + (S32)i * 100, (S32)i * 37}, (U16)i, FALSE);
        return &t;
    }
    // A store with a sub-group, waypoints in and outside it, a route over
    // both, a man-overboard and a not-shared waypoint, and two tracks.
    void Fill()
    {
        // a and b are linked to the root; CHARLIE is added unlinked and then linked only into the
        // sub-group.
        U16 a = AddLinked(Wpt("ALPHA", 1000, 2000));
        U16 b = AddLinked(Wpt("BRAVO", -5000, 7000));
        // A man-overboard waypoint with the MOB icon, and a not-shared one, so both kinds appear
        // in the set.
        WAYPOINT mob = Wpt("MOB", 10, 20, false, WPT_STATUS_MOB);
        mob.u8Icon = MOB_ICON;
        AddLinked(mob);
        AddLinked(Wpt("LOCKED", 77, 88, true));
        // The header is zeroed first so unset fields are defined; it hangs under the root and
        // starts with no body.
        GROUP_HEADER g;
        memset(&g, 0, sizeof g);
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u8Icon = 4;
        g.u32DateTime = 1400000000;
        strcpy(g.sName, "Fishing");
        g.u16ParentIndex = Root();
        g.u16FirstBodyIndex = NAV_ID_NONE;
        U16 gid = T_NAV_GROUP_DATA_nNewGroup(&g);
        ASSERT_NE(NAV_ID_NONE, gid);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), gid));
        U16 c = Add(Wpt("CHARLIE", 30000, -40000));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(gid, c));
        // The route visits a, c, b and back to a, crossing the sub-group boundary, and is itself
        // linked into the sub-group.
        U16 r = AddRoute(Rte("TRIP", {a, c, b, a}));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(gid, (U16)(NAV_ID_ROUTE_BASE + r)));
        // Both tracks come from the one static buffer, so each is stored before the next MakeTrack
        // call.
        U16 t0 = T_NAV_nAddTrack(MakeTrack(0, 500), 1300000000, "SOUND", FALSE);
        U16 t1 = T_NAV_nAddTrack(MakeTrack(900000, 3), 1300000500, "BAY", FALSE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(t0)));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(gid, TrackId(t1)));
    }
    // The store's content, independent of slot numbers; `routeSharing` adds
    // each route's not-shared flag.
    static std::multiset<std::string> Content(bool routeSharing)
    {
        // A multiset keeps duplicates, so two equal items count twice.
        std::multiset<std::string> out;
        // Each waypoint is reduced to status, flags, icon, date, position and name, leaving out
        // its slot number.
        auto wpt = [](U32 s) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            char b[96];
            snprintf(b, sizeof b, "W%u/%u/%u/%u/%u/%d/%d/%.12s", w->u8Status, w->bHide, w->bWpNotShared, w->u8Icon,
                     w->u32DateTime, w->pt.x, w->pt.y, w->sName);
            return std::string(b);
        };
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            if (w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_MOB)
                out.insert(wpt(s));
            if (w->u8Status == WPT_STATUS_GROUP_HEADER) {
                // A group header shares the slot table with waypoints and is read by
                // reinterpreting the slot.
                const GROUP_HEADER* g = reinterpret_cast<const GROUP_HEADER*>(w);
                out.insert(std::string("G") + std::to_string(g->u32DateTime) + g->sName);
            }
        }
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
            const ROUTE* rt = T_NAV_pGetRoute(r);
            if (!T_NAV_bRouteUsed(rt))
                continue;
            std::string s = std::string("R") + rt->sName + "/" + std::to_string(rt->u32DateTime);
            if (routeSharing)
                s += "/" + std::to_string(rt->bRtNotShared);
            // A route lists its points by their content, not their slot, so a renumbered store
            // yields the same string.
            for (U32 p = 0; p < rt->nCount; p++)
                s += "|" + wpt(rt->anWaypoint[p]);
            out.insert(s);
        }
        for (U32 t = 0; t < NAV_MAX_TRACKS; t++) {
            const TRACK_HEADER* h = T_NAV_pGetTrackHeader(t);
            if (h->u16Count == 0)
                continue;
            // Loading holds the track buffer, so each load is released before the next one.
            TRACK* tr = T_NAV_NVRAM_pLoadTrack(t);
            std::string s = std::string("T") + h->sName + "/" + std::to_string(h->u32DateTime) + "/" +
                            std::to_string(h->u16Count);
            // Deltas are capped at TRACK_DELTA_COUNT even if the header count is larger.
            for (U32 i = 0; i < tr->sHeader.u16Count && i < TRACK_DELTA_COUNT; i++)
                s += "," + std::to_string(tr->aDelta[i].x) + ":" + std::to_string(tr->aDelta[i].y) + ":" +
                     std::to_string(tr->aDelta[i].u16Depth);
            T_NAV_NVRAM_vReleaseTrack();
            out.insert(s);
        }
        return out;
    }
    // The whole stream the PC would have read with "e" (or with "g", given
    // the producer without groups).
    static std::vector<U8> Stream(U32 (*segment)(U8*, void*) = T_NAV_DATA_u32FillBufferSegment)
    {
        // Init resets the producer, which is then called until it returns 0; a length above the
        // block size signals a failure and ends the loop.
        std::vector<U8> out;
        T_NAV_DATA_vFillBufferInit();
        U8 block[NAV_STREAM_BLOCK];
        while (U32 n = segment(block, NULL)) {
            if (n > NAV_STREAM_BLOCK) {
                ADD_FAILURE() << "the stream failed after " << out.size() << " bytes";
                break;
            }
            out.insert(out.end(), block, block + n);
        }
        return out;
    }
    static std::vector<U8> SlotRecord(U16 index, const WAYPOINT& w, U8 version = 3)
    {
        std::vector<U8> b(NAV_REC_SLOT_BYTES);
        // A record is an 8-byte header followed by the encoded body; the version can be overridden
        // to build records of other versions.
        NAV_DATA_STRUCTURE_HEADER h{NAV_REC_SLOT, version, (U16)NAV_REC_SLOT_BYTES, index, 0};
        T_NAV_DATA_vEncodeHeader(&h, b.data());
        T_NAV_DATA_vEncodeSlot(&w, b.data() + 8);
        return b;
    }
    static std::vector<U8> RouteRecord(U16 index, const ROUTE& r)
    {
        std::vector<U8> b(NAV_REC_ROUTE_BYTES);
        NAV_DATA_STRUCTURE_HEADER h{NAV_REC_ROUTE, 3, (U16)NAV_REC_ROUTE_BYTES, index, 0};
        T_NAV_DATA_vEncodeHeader(&h, b.data());
        T_NAV_DATA_vEncodeRoute(&r, b.data() + 8);
        return b;
    }
    // Joins record byte vectors in the order given.
    static std::vector<U8> Cat(std::initializer_list<std::vector<U8>> parts)
    {
        std::vector<U8> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};
