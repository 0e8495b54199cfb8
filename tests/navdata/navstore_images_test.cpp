// Second images of the store tables: records, group tree, links, garbage
// collection and the integrity check, worked on an image and not the store.
#include <algorithm>

#include "navstore_fixture.h"

namespace {

// Each test works on a freshly initialised image buffer holding only a root group; TearDown frees
// the buffer, so img and root are valid only inside one test.
class ImageTest : public NavStoreTest {
protected:
    NAV_DATA_SPACE* img = NULL;
    U16 root = NAV_ID_NONE;

    void SetUp() override
    {
        NavStoreTest::SetUp();
        // The buffer must exist before the image can be selected; a failed ASSERT here stops the
        // test before any image call.
        ASSERT_TRUE(T_NAV_vInitializeNavDataBuffer());
        img = T_NAV_nGetSelectNavDataSpace();
        // The root as the selected export builds it: header, one shared body
        // leading to the not-shared body at slot 2999.
        GROUP_HEADER h{};
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.u8Icon = HOME1_ICON;
        h.u16ParentIndex = NAV_ID_NONE;
        // The header starts with no body so it can be created first; it is pointed at its bodies
        // only after both are written.
        h.u16FirstBodyIndex = NAV_ID_NONE;
        strcpy(h.sName, "Home");
        root = T_NAV_GROUP_DATA_nNewGroupEX(img, &h);
        ASSERT_NE(NAV_ID_NONE, root);
        U16 body = T_NAV_nAllocGroupSlotEX(img, FALSE);
        GROUP_SLOT s{};
        // The shared body's next index is the fixed lock-body slot rather than an allocated one,
        // so the chain always ends in that slot.
        MakeBody(&s, false, NAV_ID_ROOT_LOCK_BODY);
        ASSERT_TRUE(T_NAV_bSetGroupSlotEX(img, body, &s));
        MakeBody(&s, true, NAV_ID_NONE);
        // The lock body is written straight into its fixed slot, not allocated; its NAV_ID_NONE
        // next index ends the root chain.
        ASSERT_TRUE(T_NAV_bSetGroupSlotEX(img, NAV_ID_ROOT_LOCK_BODY, &s));
        h.u16FirstBodyIndex = body;
        // Rewriting the header last means it never points at a body that has not been filled in
        // yet.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bModifyGroupEX(img, root, &h));
        // The image must report the header just built as its root, or the later garbage-collection
        // and integrity tests have nothing to start from.
        ASSERT_EQ(root, T_NAV_vGetRootGroupIDEx(img));
    }
    void TearDown() override
    {
        T_NAV_vFreeNavDataBuffer();
        NavStoreTest::TearDown();
    }
    // Every item is set to NAV_ID_NONE because zero is a valid slot number, and Members skips only
    // NAV_ID_NONE entries.
    static void MakeBody(GROUP_SLOT* s, bool notShared, U16 next)
    {
        memset(s, 0, sizeof *s);
        s->body.u8Status = WPT_STATUS_GROUP_BODY;
        s->body.bWpNotShared = notShared;
        s->body.u16NextIndex = next;
        for (U16& i : s->body.u16Item)
            i = NAV_ID_NONE;
    }
    // Makes a bodiless header whose parent is the root but does not link it; callers must still
    // add the link, and a failed create returns NAV_ID_NONE. The zeroed header plus the
    // size-minus-one copy keep the name terminated.
    U16 Group(const char* name)
    {
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u32DateTime = 5;
        g.u16ParentIndex = root;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        strncpy(g.sName, name, sizeof g.sName - 1);
        return T_NAV_GROUP_DATA_nNewGroupEX(img, &g);
    }
    U16 AddImg(const WAYPOINT& w) { return T_NAV_nAddWaypointEX(img, &w, TRUE); }
    // Bodies of one image chain, at most 100.
    std::vector<U16> Bodies(U16 first) const
    {
        std::vector<U16> out;
        // The cap of 100 stops the walk on a chain that loops back on itself, as the integrity
        // case does; a missing slot ends it early.
        for (U16 b = first; b != NAV_ID_NONE && out.size() < 100;) {
            out.push_back(b);
            const GROUP_SLOT* s = T_NAV_pGetGroupSlotEX(img, b);
            if (s == NULL)
                break;
            b = s->body.u16NextIndex;
        }
        return out;
    }
    // Members are gathered body by body in chain order, then item order, so a group filled in
    // order reads back in that order.
    std::vector<U16> Members(U16 first) const
    {
        std::vector<U16> out;
        for (U16 b : Bodies(first))
            if (const GROUP_SLOT* s = T_NAV_pGetGroupSlotEX(img, b))
                for (U16 m : s->body.u16Item)
                    if (m != NAV_ID_NONE)
                        out.push_back(m);
        return out;
    }
    // The header is dereferenced without a check, so the group must exist in the image.
    U16 First(U16 group) const { return T_NAV_pGetGroupSlotEX(img, group)->header.u16FirstBodyIndex; }
};

TEST_F(ImageTest, LinksWorkOnTheImageAndLeaveTheStoreAlone)
{
    // The store is captured before any image work so the test can show at the end that none of it
    // reached the store.
    const Snapshot store = Snap();
    U16 g = Group("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, root, g));
    std::vector<U16> w;
    for (unsigned i = 0; i < 13; i++) {
        char name[8];
        snprintf(name, sizeof name, "W%u", i);
        w.push_back(AddImg(Wpt(name, (S32)i, (S32)i)));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, g, w.back()));
    }
    // Linking a waypoint the group already holds is refused, not duplicated.
    EXPECT_FALSE(T_NAV_GROUP_DATA_bAddLinkEX(img, g, w[3])) << "already a member";
    std::vector<U16> bodies = Bodies(First(g));
    // Thirteen members need two bodies; since removing w[12] later empties the second one, the
    // first body holds w[0] to w[11].
    ASSERT_EQ(2u, bodies.size()) << "the 13th member opens a second body";
    EXPECT_EQ(w, Members(First(g)));

    U16 locked = AddImg(Wpt("LOCKED", 7, 7, true));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, root, locked));
    // The fourth Wpt argument makes the waypoint not shared, so linking it to the root places it
    // in the lock body, not the shared one.
    EXPECT_EQ(std::vector<U16>{locked}, Members(NAV_ID_ROOT_LOCK_BODY)) << "the root's not-shared chain";
    // Members follows the shared body's next index into the lock body, so g (shared) comes before
    // locked.
    EXPECT_EQ((std::vector<U16>{g, locked}), Members(First(root))) << "the shared chain leads to it";

    // Removing the only member of the second body frees that body.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRemoveLinkEX(img, g, w[12]));
    EXPECT_EQ(std::vector<U16>{bodies[0]}, Bodies(First(g)));
    // Group slots live in the waypoint table, so the freed body is checked through the waypoint
    // accessor at its translated slot.
    EXPECT_EQ(WPT_STATUS_FREE, T_NAV_pGetWaypointEX(img, NAV_u32GroupSlot(bodies[1]))->u8Status);
    EXPECT_FALSE(T_NAV_GROUP_DATA_bRemoveLinkEX(img, g, w[12]));
    // The replacement takes w[0]'s place, so w[12] becomes the first member.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bReplaceLinkEX(img, g, w[0], w[12]));
    EXPECT_EQ(w[12], Members(First(g))[0]);

    // Routes: a point once, at most 50, nothing saved to the store.
    ROUTE r = Rte("R", {}, 1500000000);
    U16 ri = T_NAV_nAddRouteEX(img, &r);
    ASSERT_NE(NAV_ID_NONE, ri);
    // A route is addressed as a group id by adding NAV_ID_ROUTE_BASE to its route index.
    U16 rid = (U16)(NAV_ID_ROUTE_BASE + ri);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, rid, w[1]));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRouteAddLinkEX(img, rid, w[2]));
    // w[1] is already a point of this route, so adding it again is refused.
    EXPECT_FALSE(T_NAV_GROUP_DATA_bRouteAddLinkEX(img, rid, w[1]));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bRouteRemoveLinkEX(img, rid, w[1]));
    const ROUTE* ir = T_NAV_pGetRouteEX(img, ri);
    ASSERT_EQ(1u, ir->nCount);
    EXPECT_EQ(w[2], ir->anWaypoint[0]);
    // With w[2] already in, this adds NAV_MAX_ROUTE_POINTS minus one fresh waypoints, filling the
    // route exactly.
    for (U32 i = 1; i < NAV_MAX_ROUTE_POINTS; i++)
        ASSERT_TRUE(T_NAV_GROUP_DATA_bRouteAddLinkEX(img, rid, AddImg(Wpt("P", 100 + (S32)i, 0))));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bRouteAddLinkEX(img, rid, w[5])) << "a route holds 50 points";

    // Deleting a group frees the headers below it.
    U16 sub = Group("SUB");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, g, sub));
    // Deleting g must also free sub, which is reachable only through g.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bDeleteGroupEX(img, g));
    EXPECT_EQ(nullptr, T_NAV_pGetGroupSlotEX(img, g));
    EXPECT_EQ(nullptr, T_NAV_pGetGroupSlotEX(img, sub));

    const Snapshot after = Snap();
    // Slots and routes of the store must match the snapshot taken before any image work.
    EXPECT_EQ(store.slots, after.slots);
    EXPECT_EQ(store.routes, after.routes);
}

TEST_F(ImageTest, RecordsBoundedByTheImageCounts)
{
    // The copy shares the waypoint array but has its own count, so lookups are bounded by the
    // count: slot 99 is found at the same address, slot 100 is not.
    NAV_DATA_SPACE small = *img;
    small.u16WaypointCount = 100;
    EXPECT_EQ(nullptr, T_NAV_pGetWaypointEX(&small, 100));
    EXPECT_EQ(&img->pWaypoint[99], T_NAV_pGetWaypointEX(&small, 99));
    EXPECT_EQ(nullptr, T_NAV_pGetWaypointEX(&small, NAV_ID_NONE));
    WAYPOINT temp = Wpt("T", 1, 1, false, 63);
    // Status 63 is outside the statuses the image accepts, so the add returns NAV_ID_NONE.
    EXPECT_EQ(NAV_ID_NONE, T_NAV_nAddWaypointEX(img, &temp, TRUE)) << "statuses 1 to 3 only";

    WAYPOINT a = Wpt("A", 1, 2);
    U16 s = AddImg(a);
    ASSERT_NE(NAV_ID_NONE, s);
    EXPECT_EQ(s, T_NAV_TWR_u16FindWaypointEX(img, &a));
    // A NULL image means the store, which never received this waypoint.
    EXPECT_EQ(NAV_ID_NONE, T_NAV_TWR_u16FindWaypointEX(NULL, &a)) << "the store does not hold it";
    EXPECT_TRUE(T_NAV_bWaypointsExistEX(img));
    // With this flag the delete returns FALSE, yet the slot reads free afterwards.
    EXPECT_FALSE(T_NAV_bDeleteWaypointEX(img, s, FALSE));
    EXPECT_EQ(WPT_STATUS_FREE, img->pWaypoint[s].u8Status);

    TRACK* t = static_cast<TRACK*>(calloc(1, sizeof(TRACK)));
    t->sHeader.u16Count = 3;
    // The track goes to the requested slot 7 and is named by its one-based number in two digits,
    // so slot 7 becomes "08".
    EXPECT_EQ(7, T_NAV_nAddTrackEX(img, t, 1234, NULL, FALSE, 7));
    EXPECT_STREQ("08", img->pTrackHeader[7].sName);
    EXPECT_EQ(1234u, img->pTrackHeader[7].u32DateTime);
    // Slot 50 is refused.
    EXPECT_EQ(NAV_ID_NONE, T_NAV_nAddTrackEX(img, t, 1234, NULL, FALSE, 50));
    free(t);
    // The store's track header at slot 7 still has a count of 0.
    EXPECT_EQ(0u, T_NAV_pGetTrackHeader(7)->u16Count);
}

TEST_F(ImageTest, FullImageIsCollectedBeforeTheAddFails)
{
    U16 kept = AddImg(Wpt("KEPT", 1, 1));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, root, kept));
    U16 locked = AddImg(Wpt("LOCKED", 2, 2, true));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, root, locked));
    // Every free slot is filled with a waypoint that no group links, so the image has no room
    // left.
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (img->pWaypoint[s].u8Status == WPT_STATUS_FREE)
            img->pWaypoint[s] = Wpt("LOOSE", (S32)s, 0);
    WAYPOINT more = Wpt("MORE", 5, 5);
    // This add still fails, but first it runs a collection: linked waypoints, those reached
    // through the lock body and the root header stay, and the unlinked ones are freed.
    EXPECT_EQ(NAV_ID_NONE, T_NAV_nAddWaypointEX(img, &more, TRUE));
    EXPECT_EQ(WPT_STATUS_STORED, img->pWaypoint[kept].u8Status);
    EXPECT_EQ(WPT_STATUS_STORED, img->pWaypoint[locked].u8Status) << "the root's not-shared chain is reached";
    EXPECT_EQ(WPT_STATUS_GROUP_HEADER, img->pWaypoint[NAV_u32GroupSlot(root)].u8Status);
    EXPECT_NE(NAV_ID_NONE, T_NAV_nAddWaypointEX(img, &more, TRUE)) << "the loose ones went";

    // An image without a root is never emptied.
    Snapshot before = Snap();
    // Overwriting every slot also overwrites the root header, so nothing is reachable, and the add
    // fails without freeing anything.
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        img->pWaypoint[s] = Wpt("NOROOT", (S32)s, 0);
    EXPECT_EQ(NAV_ID_NONE, T_NAV_nAddWaypointEX(img, &more, TRUE));
    EXPECT_EQ(WPT_STATUS_STORED, img->pWaypoint[0].u8Status);
    EXPECT_EQ(before.slots, Snap().slots);
}

TEST_F(ImageTest, IntegrityOfASubtree)
{
    U16 g = Group("G");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, root, g));
    U16 a = AddImg(Wpt("A", 1, 1));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, g, a));
    ROUTE r = Rte("R", {a}, 1500000000);
    U16 rid = (U16)(NAV_ID_ROUTE_BASE + T_NAV_nAddRouteEX(img, &r));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLinkEX(img, g, rid));
    // The untouched tree with a group, a member waypoint and a route counts as integral.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(img, root));

    // Each case breaks exactly one rule; restoring the saved tables before each case keeps the
    // earlier faults out of the later ones.
    struct Case {
        const char* what;
        void (*spoil)(NAV_DATA_SPACE*, U16 root, U16 g, U16 a, U16 rid);
    } cases[] = {
        {"a member waypoint is free",
         [](NAV_DATA_SPACE* p, U16, U16, U16 a, U16) { p->pWaypoint[a].u8Status = WPT_STATUS_FREE; }},
        {"a route without a date",
         [](NAV_DATA_SPACE* p, U16, U16, U16, U16 rid) { p->pRoute[NAV_u32RouteIndex(rid)].u32DateTime = 0; }},
        {"a route with 51 points",
         [](NAV_DATA_SPACE* p, U16, U16, U16, U16 rid) { p->pRoute[NAV_u32RouteIndex(rid)].nCount = 51; }},
        {"a group held twice",
         [](NAV_DATA_SPACE* p, U16 root, U16 g, U16, U16) { T_NAV_GROUP_DATA_bAddLinkEX(p, g, root); }},
        {"a body leading to itself",
         [](NAV_DATA_SPACE* p, U16, U16 g, U16, U16) {
             GROUP_SLOT* h = T_NAV_pGetGroupSlotEX(p, g);
             // The first body's next index points back to itself, so a walk of the chain never
             // ends on its own.
             T_NAV_pGetGroupSlotEX(p, h->header.u16FirstBodyIndex)->body.u16NextIndex = h->header.u16FirstBodyIndex;
         }},
    };
    std::vector<WAYPOINT> good(img->pWaypoint, img->pWaypoint + NAV_MAX_WAYPOINTS);
    std::vector<ROUTE> goodRoutes(img->pRoute, img->pRoute + NAV_MAX_ROUTES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(good.begin(), good.end(), img->pWaypoint);
        std::copy(goodRoutes.begin(), goodRoutes.end(), img->pRoute);
        c.spoil(img, root, g, a, rid);
        EXPECT_FALSE(T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(img, root));
    }
    // A NAV_ID_NONE root is never integral.
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(img, NAV_ID_NONE));
}

} // namespace
