// Receiving a whole navigation set as a record stream: it replaces the
// store only when it arrived complete and sound.
#include <dirent.h>

#include <map>
#include <set>

#include <filesystem>
#include <functional>

#include "navdata/t_nav_data.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navstore_set.h"

namespace {

using Bytes = std::vector<U8>;

std::string s_note;
void Note(const char* t) { s_note = t; }

class ReceiveTest : public NavSetTest {
protected:
    void SetUp() override
    {
        NavSetTest::SetUp();
        T_NAV_SERVICES svc{};
        svc.pfnSetNavUIRawNote = Note;
        T_NAV_vSetServices(&svc);
        s_note.clear();
    }
    void TearDown() override
    {
        T_NAV_DATA_vSaveBufferFree();
        NavSetTest::TearDown();
    }
    // The shared store, and one waypoint no group holds.
    void Fill()
    {
        ASSERT_NO_FATAL_FAILURE(NavSetTest::Fill());
        Add(Wpt("LOOSE", 5, 6));
    }
    // Hands the bytes over in XMODEM blocks, the last one padded.
    static void Feed(const Bytes& data, size_t block = 1024)
    {
        for (size_t at = 0; at < data.size(); at += block) {
            Bytes b(block, 0x1A);
            std::copy(data.begin() + (long)at, data.begin() + (long)std::min(data.size(), at + block), b.begin());
            T_NAV_DATA_vSaveBufferSegment((U32)b.size(), b.data(), NULL);
        }
    }
    static BOOLEAN Receive(const Bytes& data, BOOLEAN transferOk = TRUE, size_t block = 1024)
    {
        EXPECT_TRUE(T_NAV_DATA_bSaveBufferInit());
        Feed(data, block);
        BOOLEAN ok = T_NAV_DATA_bSaveBufferCommit(transferOk);
        T_NAV_DATA_vSaveBufferFree();
        return ok;
    }
    static std::multiset<std::string> Content() { return NavSetTest::Content(false); }
    // Every file under the store's root, with its bytes.
    std::map<std::string, Bytes> Files() const
    {
        std::map<std::string, Bytes> out;
        for (const char* d : {"wpts", "routes", "tracks", "cr_track"}) {
            DIR* dir = opendir((root + "/" + d).c_str());
            if (dir == NULL)
                continue;
            while (struct dirent* e = readdir(dir))
                if (e->d_name[0] != '.')
                    out[std::string(d) + "/" + e->d_name] = Read(root + "/" + d + "/" + e->d_name);
            closedir(dir);
        }
        DIR* top = opendir(root.c_str());
        while (struct dirent* e = readdir(top))
            out["/" + std::string(e->d_name)];
        closedir(top);
        return out;
    }
    void ExpectAllTracksLinked()
    {
        for (U32 t = 0; t < NAV_MAX_TRACKS; t++) {
            if (T_NAV_pGetTrackHeader(t)->u16Count != 0) {
                EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(TrackId(t))) << "track " << t;
            }
        }
    }
};

TEST_F(ReceiveTest, WholeSetReplacesTheStoreAndItsTracksAreAdopted)
{
    H_DATABASE_bUpdateValueU32(FCID_SUID, 0x40, P_NORMAL);
    Restart();
    Fill();
    const auto sent = Content();
    const Bytes stream = Stream();
    // The receiving unit has its own id and its own data.
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SUID, 0x80, P_NORMAL);
    Restart();
    AddLinked(Wpt("OLD", 1, 1));
    T_NAV_nAddTrack(MakeTrack(5, 9), 1200000000, "OLDTRK", FALSE);

    ASSERT_TRUE(Receive(stream));
    EXPECT_EQ(Content(), sent);
    EXPECT_EQ(s_note, "");
    ExpectAllTracksLinked();
    // A waypoint no group of the set held now sits in the root.
    const WAYPOINT loose = Wpt("LOOSE", 5, 6);
    const U16 s = T_NAV_TWR_u16FindStoredWaypoint(&loose);
    ASSERT_NE(s, NAV_ID_NONE);
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(s));
    // What came in is in flash too, and the start-up's clean-up keeps it all.
    Restart();
    EXPECT_EQ(Content(), sent);
    ExpectAllTracksLinked();
}

TEST_F(ReceiveTest, SetWithoutGroupsGoesIntoANewRoot)
{
    Fill();
    const auto sent = Content();
    const Bytes stream = Stream(T_NAV_DATA_u32FillNoGroupBufferSegment);
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    ASSERT_TRUE(Receive(stream, TRUE, 128));
    std::multiset<std::string> want;
    for (const std::string& s : sent)
        if (s != "G1400000000Fishing")
            want.insert(s);
    EXPECT_EQ(Content(), want);
    ExpectAllTracksLinked();
    Restart();
    EXPECT_EQ(Content(), want);
}

TEST_F(ReceiveTest, CutOffTransferLeavesTheStoreAsItWas)
{
    Fill();
    const Bytes stream = Stream();
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    AddLinked(Wpt("KEEP", 3, 4));
    T_NAV_nAddTrack(MakeTrack(7, 20), 1200000000, "KEPT", FALSE);
    const auto content = Content();
    const Snapshot before = Snap();
    const auto files = Files();
    // A transfer that failed, cut inside the first header, after it, inside
    // and after a track, inside a slot, and one byte short of the end.
    const size_t track0 = NAV_REC_TRACK_BYTES;
    const size_t failed[] = {3, 8, 1024, track0 - 1, track0, 2 * track0 + 20, stream.size() - 1};
    // A sender that ended early: only a record its padding cannot complete
    // shows it, as the stream carries no count of its own.
    const size_t ended[] = {3, 8, 1024, track0 + 500};
    for (BOOLEAN transferOk : {FALSE, TRUE}) {
        for (size_t cut : transferOk ? std::vector<size_t>(std::begin(ended), std::end(ended))
                                     : std::vector<size_t>(std::begin(failed), std::end(failed))) {
            s_note.clear();
            EXPECT_FALSE(Receive(Bytes(stream.begin(), stream.begin() + (long)cut), transferOk)) << cut;
            EXPECT_EQ(Content(), content) << cut;
            const Snapshot now = Snap();
            EXPECT_TRUE(now.slots == before.slots && now.routes == before.routes && now.tracks == before.tracks)
                << cut;
            EXPECT_EQ(Files(), files) << cut;
            EXPECT_NE(s_note, "") << cut;
        }
    }
    // The whole stream, but the transfer itself failed at its very end.
    EXPECT_FALSE(Receive(stream, FALSE));
    EXPECT_EQ(Files(), files);
}

TEST_F(ReceiveTest, DamagedSetsAreRefusedWhole)
{
    AddLinked(Wpt("KEEP", 3, 4));
    const auto content = Content();
    const auto files = Files();
    const Bytes good = SlotRecord(0, Wpt("NEW", 1, 2));
    WAYPOINT temp = Wpt("TEMP", 1, 2, false, WPT_STATUS_TEMPORARY);
    WAYPOINT far = Wpt("FAR", NAV_MAX_X_MM + 1, 0);
    ROUTE longRoute = Rte("LONG", {0});
    longRoute.nCount = 51;
    Bytes unknown = good;
    unknown[0] = 9;
    Bytes badSize = good;
    badSize[3] = 40;
    Bytes zeroSize = good;
    zeroSize[2] = zeroSize[3] = 0;
    Bytes badTrack(NAV_REC_TRACK_BYTES, 0);
    badTrack[0] = NAV_REC_TRACK;
    badTrack[1] = 3;
    badTrack[8] = 0;
    badTrack[9] = 5;    // five points
    badTrack[10] = 0xFF; // first delta beyond the ring
    badTrack[11] = 0xFF;
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"unknown type", Cat({good, unknown})},
        {"size not that of its kind", Cat({good, badSize})},
        {"slot with size 0", Cat({good, zeroSize})},
        {"slot 3000", Cat({good, SlotRecord(3000, Wpt("X", 1, 2))})},
        {"slot sent twice", Cat({good, good})},
        {"temporary waypoint", Cat({good, SlotRecord(1, temp)})},
        {"off the map", Cat({good, SlotRecord(1, far)})},
        {"route 50", Cat({good, RouteRecord(50, Rte("R", {0}))})},
        {"route of 51 points", Cat({good, RouteRecord(0, longRoute)})},
        {"track with a bad ring start", Cat({good, badTrack})},
        {"data after the padding", Cat({good, Bytes(1024 - good.size(), 0x1A), good})},
        {"no records at all", Bytes{}},
        {"padding only", Bytes(1024, 0x1A)},
    };
    for (const Case& c : cases) {
        s_note.clear();
        EXPECT_FALSE(Receive(c.data)) << c.what;
        EXPECT_EQ(Content(), content) << c.what;
        EXPECT_EQ(Files(), files) << c.what;
        EXPECT_NE(s_note, "") << c.what;
    }
    // The same good record alone goes in.
    EXPECT_TRUE(Receive(good));
    EXPECT_EQ(Content(), (std::multiset<std::string>{"G0Home", "W1/0/0/5/1500000000/1/2/NEW"}));
}

TEST_F(ReceiveTest, FlashFailureLeavesTheStoreAsItWas)
{
    AddLinked(Wpt("KEEP", 3, 4));
    const auto content = Content();
    // Something in the way of the new folder that cannot be cleared.
    ASSERT_EQ(mkdir((root + "/routes.new").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/routes.new/stuck").c_str(), 0777), 0);
    const auto files = Files();
    EXPECT_FALSE(Receive(SlotRecord(0, Wpt("NEW", 1, 2))));
    EXPECT_EQ(Content(), content);
    EXPECT_EQ(Files(), files);
    EXPECT_NE(s_note, "");
}

TEST_F(ReceiveTest, LinkInPlaceOfTheNewFolderIsNotFollowed)
{
    const std::string outside = root + "-outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    Write(outside + "/0", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink(outside.c_str(), (root + "/wpts.new").c_str()), 0);
    EXPECT_TRUE(Receive(SlotRecord(0, Wpt("NEW", 1, 2))));
    EXPECT_EQ(Read(outside + "/0"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Content(), (std::multiset<std::string>{"G0Home", "W1/0/0/5/1500000000/1/2/NEW"}));
    tsupport::RemoveTree(outside);
}

TEST_F(ReceiveTest, ReplacementCutByPowerLossComesBackAsBefore)
{
    AddLinked(Wpt("KEEP", 3, 4));
    const auto content = Content();
    // Power lost after the slot folder was moved aside, before the new one
    // took its place.
    ASSERT_EQ(rename((root + "/wpts").c_str(), (root + "/wpts.old").c_str()), 0);
    ASSERT_EQ(mkdir((root + "/routes.new").c_str(), 0777), 0);
    Write(root + "/routes.new/0", {1, 2, 3});
    Restart();
    EXPECT_EQ(Content(), content);
    EXPECT_FALSE(Exists(root + "/wpts.old"));
    EXPECT_FALSE(Exists(root + "/routes.new"));
}

// After each file step of the store's replacement, while set.
std::function<void()> s_onReplaceStep;

// A replacement whose swap fails after its mark: either the folders go back
// (the report says so, and the old set stays for this run and the next
// start) or, when they cannot, the new set counts for the report, this run
// and the next start alike. An edit is kept or refused so that what the
// next start shows is what the run was told.
TEST_F(ReceiveTest, AFailedSwapLeavesOneSetForTheReportTheRunAndTheNextStart)
{
    Fill();
    const auto sent = Content();
    const Bytes stream = Stream();
    const std::string routes = root + "/routes", away = root + "-away";
    // Once the old route folder is aside: something in the way of the new
    // one and of the old one coming back; with `stuck`, in the way of
    // clearing either place too.
    auto block = [&](bool stuck) {
        if (!Exists(routes + ".old") || Exists(routes))
            return false;
        mkdir(routes.c_str(), 0777);
        Write(routes + "/x", {1});
        if (stuck)
            for (const std::string& d : {routes, routes + ".old"})
                mkdir((d + "/stuck").c_str(), 0777);
        return true;
    };
    const struct {
        const char* what;
        std::function<void()> before; // before the transfer
        std::function<bool()> step;   // at each step of the swap until it answers TRUE
        bool received, editSaved;
    } cases[] = {
        {"swap and undo blocked, cleared by the retry", [] {}, [&] { return block(false); }, true, true},
        {"swap and undo blocked for good", [] {}, [&] { return block(true); }, true, false},
        {"the swap blocked and undone, a folder missing before",
         [&] { ASSERT_EQ(0, rmdir(routes.c_str())); },
         [&] {
             // The slot folder swapped in: the new route folder goes.
             return Exists(root + "/navreplace") && !Exists(root + "/wpts.new") &&
                    rename((routes + ".new").c_str(), away.c_str()) == 0;
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The receiving unit: one track and no route.
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        const U16 t = T_NAV_nAddTrack(MakeTrack(5, 9), 1200000000, "OLDTRK", FALSE);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(t)));
        Restart();
        const auto before = Content();
        ASSERT_NO_FATAL_FAILURE(c.before());
        bool done = false;
        s_onReplaceStep = [&] { done = done || c.step(); };
        tnavnvram::g_pfnBatchStep = [] { s_onReplaceStep(); };
        const BOOLEAN received = Receive(stream);
        tnavnvram::g_pfnBatchStep = NULL;
        s_onReplaceStep = nullptr;
        std::filesystem::remove_all(away);
        EXPECT_TRUE(done);
        EXPECT_EQ(c.received, (bool)received);
        auto now = c.received ? sent : before;
        EXPECT_EQ(Content(), now) << "in memory";
        s_note.clear();
        AddLinked(Wpt("EDIT", 7, 7));
        EXPECT_EQ(c.editSaved, s_note.empty()) << s_note;
        if (c.editSaved)
            now = Content();
        Restart();
        EXPECT_EQ(Content(), now) << "after a restart";
        for (const std::string& d : {routes, routes + ".old"})
            rmdir((d + "/stuck").c_str());
        Restart();
        EXPECT_EQ(Content(), now) << "once nothing is in the way";
        for (const char* left : {"/navreplace", "/wpts.new", "/routes.new", "/tracks.new", "/routes.old"})
            EXPECT_FALSE(Exists(root + left)) << left;
    }
}

TEST_F(ReceiveTest, OlderRouteAndTrackVersionsAreConverted)
{
    // A version-1 route: 68-byte body, 20 points, the name behind them.
    Bytes route(8 + 68, 0);
    route[0] = NAV_REC_ROUTE;
    route[1] = 1;
    route[3] = 76;
    route[5] = 2; // index 2
    route[11] = 2; // two points
    route[12] = 0x59;
    route[13] = 0x68;
    route[17] = 1; // first point: slot 1, second: slot 0
    memcpy(&route[8 + 48], "OLDRTE", 6);
    // A version-1 track: 699-pair ring starting at pair 698.
    Bytes track(8 + 2840, 0);
    track[0] = NAV_REC_TRACK;
    track[1] = 1;
    track[2] = (U8)(2848 >> 8);
    track[3] = (U8)2848;
    track[5] = 4; // index 4
    track[9] = 3; // three points
    track[10] = (U8)(698 >> 8);
    track[11] = (U8)698;
    track[15] = 9; // date
    track[8 + 24 + 4 * 698 + 1] = 10; // dx 10 at the ring's start
    track[8 + 24 + 4 * 0 + 3] = 20;   // dy 20 next
    memcpy(&track[8 + 2820], "OLDTRK", 6);
    // Version-2 slots: the old position-hold mark gets today's icon.
    WAYPOINT hold = Wpt("FXHOLD", 5, 6), other = Wpt("FYHOLD", 7, 8);
    hold.u8Icon = other.u8Icon = 31;
    ASSERT_TRUE(Receive(Cat({SlotRecord(0, Wpt("A", 1, 2)), SlotRecord(1, Wpt("B", 3, 4)), route, track,
                             SlotRecord(2, hold, 2), SlotRecord(3, other, 2)})));
    EXPECT_EQ(T_NAV_pGetWaypoint(2)->u8Icon, ROVEO_STAYFIX_ICON);
    EXPECT_EQ(T_NAV_pGetWaypoint(3)->u8Icon, 31);
    const ROUTE* r = T_NAV_pGetRoute(2);
    ASSERT_EQ(r->nCount, 2u);
    EXPECT_STREQ(r->sName, "OLDRTE");
    EXPECT_EQ(r->anWaypoint[0], 1);
    EXPECT_EQ(r->anWaypoint[1], 0);
    const TRACK_HEADER* h = T_NAV_pGetTrackHeader(4);
    ASSERT_EQ(h->u16Count, 3);
    EXPECT_STREQ(h->sName, "OLDTRK");
    EXPECT_EQ(h->u16FirstDelta, 0);
    TRACK* t = T_NAV_NVRAM_pLoadTrack(4);
    EXPECT_EQ(t->aDelta[0].x, 10);
    EXPECT_EQ(t->aDelta[1].y, 20);
    T_NAV_NVRAM_vReleaseTrack();
    ExpectAllTracksLinked();
}

TEST_F(ReceiveTest, RoutePointsNotInTheSetAreDropped)
{
    ASSERT_TRUE(Receive(Cat({SlotRecord(0, Wpt("A", 1, 2)), RouteRecord(0, Rte("R", {0, 7, 0}))})));
    const ROUTE* r = T_NAV_pGetRoute(0);
    ASSERT_EQ(r->nCount, 2u);
    EXPECT_EQ(r->anWaypoint[0], 0);
    EXPECT_EQ(r->anWaypoint[1], 0);
}

} // namespace
