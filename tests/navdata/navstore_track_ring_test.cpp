// The track point ring and the live-track files.
#include "navstore_fixture.h"

#include <signal.h>
#include <sys/resource.h>

#include <deque>

#include "core/h_items.h"
#include "navdata/u_nav_track.h"

namespace {

// Holds one walked track point, so a whole walk can be compared with a model in one assertion and
// printed readably when it fails.
struct Pt {
    S32 x, y;
    U16 depth;
    TRACKPOINT_TYPE type;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y && depth == o.depth && type == o.type; }
};
std::ostream& operator<<(std::ostream& os, const Pt& p)
{
    return os << "(" << p.x << "," << p.y << " d" << p.depth << " t" << (int)p.type << ")";
}

// Collects the points of a track in walk order by calling U_NAV_eScanTrack with the same iterator,
// point and depth until it returns TRACKPOINT_INVALID. The scan fills the point and depth, and the
// iterator starts at 0. The guard of 70000 steps exceeds any U16 iterator range, so a scan that
// never reports the end stops the test instead of hanging it.
std::vector<Pt> Walk(const TRACK* t)
{
    std::vector<Pt> out;
    U16 it = 0, depth = 0;
    POINT p{0, 0};
    for (int guard = 0; guard < 70000; guard++) {
        TRACKPOINT_TYPE ty = U_NAV_eScanTrack(t, &it, &p, &depth);
        if (ty == TRACKPOINT_INVALID)
            break;
        out.push_back(Pt{p.x, p.y, depth, ty});
    }
    return out;
}

class TrackRingTest : public ::testing::Test {
protected:
    // One ring is shared by every test of this fixture, and SetUp zeroes it so each test starts
    // from an empty track.
    static TRACK t;
    void SetUp() override { memset(&t, 0, sizeof t); }
    // Reads the delta entries in ring order, starting at u16FirstDelta and taking each index
    // modulo TRACK_DELTA_COUNT so a wrapped ring comes out oldest first. u16Count counts the first
    // point as well as every delta entry, so only u16Count - 1 entries are read, and an empty or
    // single-point track gives none.
    std::vector<TRACK_DELTA_DEPTH_TRIPLE> Deltas() const
    {
        std::vector<TRACK_DELTA_DEPTH_TRIPLE> d;
        for (U32 i = 0; i + 1 < t.sHeader.u16Count; i++)
            d.push_back(t.aDelta[(t.sHeader.u16FirstDelta + i) % TRACK_DELTA_COUNT]);
        return d;
    }
};
TRACK TrackRingTest::t;

TEST_F(TrackRingTest, SinglePointWalk)
{
    // The depth 999 passed here does not appear in the walk, because the first point is stored
    // without a depth.
    U_NAV_vAddTrackPoint(&t, POINT{123, -456}, 999, FALSE);
    std::vector<Pt> w = Walk(&t);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], (Pt{123, -456, 0, TRACKPOINT_NORMAL})) << "the first point has no depth";
    // Scanning from an iterator past the only point reports the end and still moves the iterator
    // on by one, from 5 to 6.
    U16 it = 5;
    POINT p;
    U16 d;
    EXPECT_EQ(U_NAV_eScanTrack(&t, &it, &p, &d), TRACKPOINT_INVALID);
    EXPECT_EQ(it, 6);
}

TEST_F(TrackRingTest, DeltasOfOneStep)
{
    struct Case {
        const char* what;
        POINT from, to;
        std::vector<S16> dx;
        S32 wantX;
    } cases[] = {
        {"70 km east in four halves", {0, 0}, {70000, 0}, {17500, 17500, 17500, 17500}, 70000},
        {"across the date line", {20038000, 0}, {-20038000, 0}, {600}, -20038000},
        {"across the prime meridian", {-10, 0}, {10, 0}, {20}, 10},
        {"westward across the date line", {-20038000, 5}, {20038000, 5}, {-600}, 20038000},
        {"just below the split", {0, 0}, {32767, -32767}, {32767}, 32767},
    };
    // Each case starts from a zeroed ring and adds exactly two points, so every delta entry
    // belongs to the single step between them. Every such entry must carry the second point's
    // depth of 7.
    for (const Case& c : cases) {
        memset(&t, 0, sizeof t);
        U_NAV_vAddTrackPoint(&t, c.from, 0, FALSE);
        U_NAV_vAddTrackPoint(&t, c.to, 7, FALSE);
        std::vector<TRACK_DELTA_DEPTH_TRIPLE> d = Deltas();
        ASSERT_EQ(d.size(), c.dx.size()) << c.what;
        for (size_t i = 0; i < d.size(); i++) {
            EXPECT_EQ(d[i].x, c.dx[i]) << c.what;
            EXPECT_EQ(d[i].u16Depth, 7) << c.what;
        }
        std::vector<Pt> w = Walk(&t);
        EXPECT_EQ(w.back().x, c.wantX) << c.what;
        EXPECT_EQ(w.back().y, c.to.y) << c.what;
        EXPECT_EQ(t.sHeader.ptLast.x, c.wantX) << c.what;
    }
}

// Point i sits at x = 3i, so once the ring is full the new first point must be the former second
// point at x = 3.
TEST_F(TrackRingTest, FullRingDropsOldestPoint)
{
    for (U32 i = 0; i < TRACK_MAX_POINTS; i++)
        U_NAV_vAddTrackPoint(&t, POINT{(S32)i * 3, 0}, 1, FALSE);
    ASSERT_EQ(t.sHeader.u16Count, TRACK_MAX_POINTS);
    U_NAV_vAddTrackPoint(&t, POINT{(S32)TRACK_MAX_POINTS * 3, 0}, 1, FALSE);
    EXPECT_EQ(t.sHeader.u16Count, TRACK_MAX_POINTS);
    EXPECT_EQ(t.sHeader.ptFirst.x, 3) << "the former second point";
    EXPECT_EQ(t.sHeader.ptLowerLeft.x, 0) << "the box is not shrunk";
    std::vector<Pt> w = Walk(&t);
    ASSERT_EQ(w.size(), TRACK_MAX_POINTS);
    EXPECT_EQ(w.back().x, (S32)TRACK_MAX_POINTS * 3);
}

// After a full ring a gap needs three entries, so the three oldest points (x = 0, 1, 2) go and the
// first point becomes x = 3. The walk then gives TRACK_MAX_POINTS - 2 points, because the gap's
// three entries yield only one point.
TEST_F(TrackRingTest, GapOnFullRingDropsThreeAndIsReported)
{
    for (U32 i = 0; i < TRACK_MAX_POINTS; i++)
        U_NAV_vAddTrackPoint(&t, POINT{(S32)i, 0}, 1, FALSE);
    U_NAV_vAddTrackPoint(&t, POINT{50000, 100}, 2, TRUE);
    EXPECT_EQ(t.sHeader.u16Count, TRACK_MAX_POINTS);
    EXPECT_EQ(t.sHeader.ptFirst.x, 3);
    std::vector<Pt> w = Walk(&t);
    ASSERT_EQ(w.size(), TRACK_MAX_POINTS - 2);
    EXPECT_EQ(w.back(), (Pt{50000, 100, 2, TRACKPOINT_GAP}));
    EXPECT_EQ(w[w.size() - 2].type, TRACKPOINT_NORMAL);
}

TEST_F(TrackRingTest, GapPairWithoutFollowingDeltaIsNotAGapPoint)
{
    U_NAV_vAddTrackPoint(&t, POINT{0, 0}, 0, FALSE);
    U_NAV_vAddTrackPoint(&t, POINT{10, 0}, 0, FALSE);
    U_NAV_vAddTrackPoint(&t, POINT{20, 0}, 0, TRUE);
    // The third point is a gap, and its entry is the second delta entry after u16FirstDelta,
    // wrapped by the ring size.
    U32 pair = (t.sHeader.u16FirstDelta + 1u) % TRACK_DELTA_COUNT;
    EXPECT_TRUE(U_NAV_bTrackDeltaIsGapPoint(&t, pair));
    t.sHeader.u16Count--; // the pair is now the newest entry
    // With the count lowered, no entry follows the pair, so it no longer counts as a gap point.
    // The zeroed track checked next has no entries at all.
    EXPECT_FALSE(U_NAV_bTrackDeltaIsGapPoint(&t, pair));
    memset(&t, 0, sizeof t);
    EXPECT_FALSE(U_NAV_bTrackDeltaIsGapPoint(&t, 0));
}

// A model of the ring: the newest points, a gap costing two extra entries.
// Removing a point cuts the track back to the start of the newest drawn
// stretch that reaches it; the box is taken again from what is left.
TEST_F(TrackRingTest, RemovePointCutsBackToTheNewestStretchThatReachesIt)
{
    struct Add {
        S32 x, y;
        bool gap;
    };
    // Each case gives the points to add, the position to remove, the expected result, the number
    // of points left and the expected bounding box afterwards.
    struct Case {
        const char* what;
        std::vector<Add> points;
        POINT remove;
        BOOLEAN removed;
        size_t left;          // points the walk gives after it
        POINT lowerLeft, upperRight;
    } cases[] = {
        {"empty track", {}, {0, 0}, FALSE, 0, {0, 0}, {0, 0}},
        {"the single point", {{5, 5, false}}, {5, 5}, TRUE, 0, {0, 0}, {0, 0}},
        {"another point than the single one", {{5, 5, false}}, {6, 5}, FALSE, 1, {5, 5}, {5, 5}},
        {"on the middle stretch", {{0, 0, false}, {100, 0, false}, {200, 0, false}, {300, -50, false}}, {150, 0}, TRUE,
         2, {0, 0}, {100, 0}},
        {"on the newest stretch", {{0, 0, false}, {100, 0, false}, {200, 100, false}}, {150, 50}, TRUE, 2, {0, 0},
         {100, 0}},
        {"on no stretch", {{0, 0, false}, {100, 0, false}, {200, 0, false}}, {150, 10}, FALSE, 3, {0, 0}, {200, 0}},
        {"there and back: the newer pass wins", {{0, 0, false}, {200, 0, false}, {0, 0, false}, {0, 50, false}},
         {100, 0}, TRUE, 2, {0, 0}, {200, 0}},
        {"across a break the line is not drawn",
         {{0, 0, false}, {100, 0, false}, {300, 0, true}, {400, 0, false}}, {200, 0}, FALSE, 4, {0, 0}, {400, 0}},
        {"after a break", {{0, 0, false}, {100, 0, false}, {300, 0, true}, {400, 0, false}}, {350, 0}, TRUE, 3,
         {0, 0}, {300, 0}},
        {"across the date line", {{20038000, 5, false}, {-20038000, 5, false}, {-20037000, 5, false}},
         {20038200, 5}, TRUE, 1, {20038000, 5}, {20038000, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(&t, 0, sizeof t);
        for (const Add& a : c.points)
            U_NAV_vAddTrackPoint(&t, POINT{a.x, a.y}, 7, a.gap ? TRUE : FALSE);
        const std::vector<Pt> before = Walk(&t);
        EXPECT_EQ(U_NAV_bRemoveTrackPoint(&t, c.remove), c.removed);
        const std::vector<Pt> after = Walk(&t);
        ASSERT_EQ(after.size(), c.left);
        // Removal only cuts from the end, so what is left must be the same as the start of the old
        // walk, point by point.
        EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin())) << "what is left is the old start";
        if (c.left == 0)
            continue;
        // The end point and the box must be taken again from what is left rather than kept from
        // before the cut.
        EXPECT_EQ(t.sHeader.ptLast.x, after.back().x);
        EXPECT_EQ(t.sHeader.ptLast.y, after.back().y);
        EXPECT_EQ(t.sHeader.ptLowerLeft.x, c.lowerLeft.x);
        EXPECT_EQ(t.sHeader.ptLowerLeft.y, c.lowerLeft.y);
        EXPECT_EQ(t.sHeader.ptUpperRight.x, c.upperRight.x);
        EXPECT_EQ(t.sHeader.ptUpperRight.y, c.upperRight.y);
        // The track goes on from its new end.
        U_NAV_vAddTrackPoint(&t, POINT{after.back().x + 10, after.back().y}, 1, FALSE);
        EXPECT_EQ(Walk(&t).size(), c.left + 1);
    }
}

// Models the ring as a queue of points together with the number of entries they take, and checks
// the real count after every add and the full walk at the end.
TEST_F(TrackRingTest, WrappedRingWalksNewestPointsInOrder)
{
    std::deque<Pt> model;
    U32 n = 0; // entries the model's points take in the ring
    // A gap point takes three entries, itself plus two extra, and any other point takes one.
    auto cost = [](const Pt& p) { return p.type == TRACKPOINT_GAP ? 3u : 1u; };
    // Enough points to wrap the ring at least three times; a gap falls at each i where i % 997 ==
    // 500.
    for (U32 i = 0; i < 3 * TRACK_DELTA_COUNT + 17; i++) {
        bool gap = i % 997 == 500;
        S32 x = (S32)(i * 7 % 20000) - 10000, y = (S32)(i % 300) * 11;
        U16 depth = (U16)(i % 5000);
        U_NAV_vAddTrackPoint(&t, POINT{x, y}, depth, gap ? TRUE : FALSE);
        // The first point is modelled as normal with depth 0, which is how the walk reports the
        // first point of a track.
        if (model.empty()) {
            model.push_back(Pt{x, y, 0, TRACKPOINT_NORMAL});
            n = 1;
            continue;
        }
        model.push_back(Pt{x, y, depth, gap ? TRACKPOINT_GAP : TRACKPOINT_NORMAL});
        n += cost(model.back());
        while (n > TRACK_MAX_POINTS) {
            // The oldest point goes; the next one becomes the first point.
            n -= 1 + cost(model[1]) - 1;
            model.pop_front();
            // The new first point is walked as a normal point without depth, just as a track's
            // first point is.
            model.front().type = TRACKPOINT_NORMAL;
            model.front().depth = 0;
        }
        ASSERT_EQ(t.sHeader.u16Count, n) << i;
    }
    std::vector<Pt> w = Walk(&t);
    ASSERT_EQ(w.size(), model.size());
    for (size_t i = 0; i < w.size(); i++)
        ASSERT_EQ(w[i], model[i]) << i;
}

// ---- live-track files ----

class LiveTrackTest : public NavStoreTest {
protected:
    // live is the track the navigation task builds and rebuilt is what a start reads back from the
    // files. nextPos is the next delta entry of live that has not yet been written to the files.
    static TRACK live, rebuilt;
    U32 nextPos = 0;
    void SetUp() override
    {
        NavStoreTest::SetUp();
        T_NAV_NVRAM_vEraseCurrentTrack();
        memset(&live, 0, sizeof live);
        nextPos = 0;
    }
    // What the navigation task does after each point it adds to the live track.
    void Append(POINT p, U16 depth, bool gap)
    {
        U_NAV_vAddTrackPoint(&live, p, depth, gap ? TRUE : FALSE);
        const TRACK_HEADER& h = live.sHeader;
        // The first point of a track is written on its own, and the delta entries begin at
        // u16FirstDelta.
        if (h.u16Count == 1) {
            T_NAV_NVRAM_vAddCurrentTrackPoint(&live, 0, 0xFFFF, FALSE);
            nextPos = h.u16FirstDelta;
            return;
        }
        // newest is the index of the newest delta entry, since the first point takes one of the
        // u16Count entries.
        U32 newest = (h.u16FirstDelta + h.u16Count - 2u) % TRACK_DELTA_COUNT;
        // Writes every entry from nextPos up to newest, so a step split into several deltas, or a
        // ring that wrapped, is written in full. A gap point covers its own entry and the two
        // after it, so the next write starts three entries on.
        for (;;) {
            U32 pos = nextPos;
            bool g = U_NAV_bTrackDeltaIsGapPoint(&live, pos) != FALSE;
            T_NAV_NVRAM_vAddCurrentTrackPoint(&live, pos, newest, g ? TRUE : FALSE);
            U32 covered = (pos + (g ? 2 : 0)) % TRACK_DELTA_COUNT;
            nextPos = (covered + 1) % TRACK_DELTA_COUNT;
            if (covered == newest)
                break;
        }
    }
    // Reads the live-track files into a zeroed track, as a start would, and returns its walk for
    // comparison with live.
    std::vector<Pt> Rebuild()
    {
        memset(&rebuilt, 0, sizeof rebuilt);
        T_NAV_NVRAM_vScanCurrentTrack(&rebuilt);
        return Walk(&rebuilt);
    }
    std::string Live(int n) const { return root + "/cr_track/track." + std::to_string(n); }
};
TRACK LiveTrackTest::live;
TRACK LiveTrackTest::rebuilt;

TEST_F(LiveTrackTest, AppendedPointsComeBackWithGaps)
{
    for (int i = 0; i < 60; i++) {
        // Points 20 and 41 are breaks, and every point from 41 on is moved 200000 east.
        bool gap = i == 20 || i == 41;
        // The second gap is a long jump that splits into several pieces.
        POINT p = i == 41 ? POINT{200000 + i * 50, 300} : POINT{i * 50, i % 7};
        if (i > 41)
            p.x += 200000;
        Append(p, (U16)(i * 3), gap);
    }
    std::vector<Pt> want = Walk(&live);
    EXPECT_EQ(Rebuild(), want);
    // The stored offset must equal the current file's size, and the size check after it asserts
    // that the bytes after the first 10 form a multiple of 6.
    EXPECT_EQ(T_NAV_NVRAM_s32GetCurrentTrackOffset(), (S32)Read(Live(2)).size());
    EXPECT_EQ((Read(Live(2)).size() - 10) % 6, 0u);
}

TEST_F(LiveTrackTest, PartialRecordAtTheEndIsCutAndLaterPointsStayAligned)
{
    for (int i = 0; i < 10; i++)
        Append(POINT{i * 100, 0}, 1, false);
    size_t whole = Read(Live(2)).size();
    // Each round restores the whole file and appends 1, 3 or 5 stray bytes. Rebuilding must give
    // the same points and cut the file back to its whole size.
    for (size_t extra : {1u, 3u, 5u}) {
        std::vector<U8> bytes = Read(Live(2));
        bytes.resize(whole, 0);
        bytes.insert(bytes.end(), extra, 0x55); // power lost mid-append
        Write(Live(2), bytes);
        std::vector<Pt> got = Rebuild();
        EXPECT_EQ(got, Walk(&live)) << extra;
        EXPECT_EQ(Read(Live(2)).size(), whole) << extra;
    }
    // The navigation task carries on from the rebuilt track.
    memcpy(&live, &rebuilt, sizeof live);
    // The next entry to write is the one just after the rebuilt track's newest delta entry.
    nextPos = (live.sHeader.u16FirstDelta + live.sHeader.u16Count - 1u) % TRACK_DELTA_COUNT;
    for (int i = 10; i < 15; i++)
        Append(POINT{i * 100, 7}, 2, false);
    std::vector<Pt> got = Rebuild();
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got, Walk(&live));
    EXPECT_EQ(got.back(), (Pt{1400, 7, 2, TRACKPOINT_NORMAL}));
}

// The flash full part-way through an append (files may grow only to
// `limit` bytes while it lives), as the device fails a write.
class FlashFullAt {
public:
    explicit FlashFullAt(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &kept_);
        signal_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit full{limit, kept_.rlim_max};
        // Ok is false when the limit cannot be set, and the test using it then stops on its
        // assertion.
        ok_ = setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FlashFullAt() { Lift(); }
    bool Ok() const { return ok_; }
    // Restores the saved limit and signal handling only once, so an explicit Lift followed by the
    // destructor does not restore them twice.
    void Lift()
    {
        if (lifted_)
            return;
        lifted_ = true;
        setrlimit(RLIMIT_FSIZE, &kept_);
        signal(SIGXFSZ, signal_);
    }

private:
    rlimit kept_{};
    sighandler_t signal_ = SIG_DFL;
    bool ok_ = false, lifted_ = false;
};

// An append the flash takes only part of: the file ends on its last whole
// record again, the boater is told, and what could not go is written with
// the next point that can, so every point comes back on the path. A start
// before that finds the file whole and the track goes on from it.
TEST_F(LiveTrackTest, AnAppendCutShortLeavesWholeRecordsAndItsPointsGoWithTheNext)
{
    CatchNotes();
    const struct {
        const char* what;
        int before;   // points on flash first
        U32 room;     // bytes the flash takes of the next append
        int during;   // points appended while it is full
        bool gap;     // the first of them begins after a break
        bool start;   // a start once it is not
    } cases[] = {
        {"a delta cut after 3 bytes", 5, 3, 1, false, false},
        {"three points while the flash is full", 5, 0, 3, false, false},
        {"a break's three records cut after two", 5, 12, 1, true, false},
        {"a new file's first record cut after 4 bytes", 0, 4, 2, false, false},
        {"a start before they are written", 5, 3, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_NVRAM_vEraseCurrentTrack();
        memset(&live, 0, sizeof live);
        nextPos = 0;
        S32 x = 0;
        for (int i = 0; i < c.before; i++, x += 100)
            Append(POINT{x, 0}, 1, false);
        const size_t whole = Exists(Live(2)) ? Read(Live(2)).size() : 0;
        note.clear();
        {
            // The file may grow by c.room bytes beyond its whole size before writes fail.
            FlashFullAt full(whole + c.room);
            ASSERT_TRUE(full.Ok());
            for (int i = 0; i < c.during; i++, x += 100)
                Append(POINT{x, 50}, 2, c.gap && i == 0);
            full.Lift();
            // Whatever part of the append reached the file must be removed again, leaving its size
            // as it was before.
            EXPECT_EQ(Exists(Live(2)) ? Read(Live(2)).size() : 0, whole) << "the file ends on its last whole record";
            EXPECT_EQ(note, "Could not save navigation data");
        }
        if (c.start) {
            // What was not written is gone with the run; the track goes on
            // from what the start read.
            std::vector<Pt> got = Rebuild();
            memcpy(&live, &rebuilt, sizeof live);
            nextPos = (live.sHeader.u16FirstDelta + live.sHeader.u16Count - 1u) % TRACK_DELTA_COUNT;
            EXPECT_EQ(got.size(), (size_t)c.before);
        }
        // Ten normal points after the flash has room again must carry all the earlier unwritten
        // points with them, so the rebuilt walk matches live.
        for (int i = 0; i < 10; i++, x += 100)
            Append(POINT{x, 7}, 3, false);
        // Rebuilding twice checks that whatever the first start cut or kept reads the same on a
        // second start.
        for (int start = 1; start <= 2; start++)
            EXPECT_EQ(Rebuild(), Walk(&live)) << "start " << start;
    }
}

TEST_F(LiveTrackTest, FullFileRotatesAndNewFileStartsWithGapMarker)
{
    for (U32 i = 0; i < TRACK_MAX_POINTS; i++)
        Append(POINT{(S32)(i % 1000) * 10, (S32)(i / 1000)}, (U16)i, false);
    // With TRACK_MAX_POINTS points the current file reaches 131020 bytes and no older file exists
    // yet. The next point then moves it to file 1.
    EXPECT_EQ(Read(Live(2)).size(), 131020u);
    EXPECT_FALSE(Exists(Live(1)));
    Append(POINT{5, 5}, 9, false);
    EXPECT_EQ(Read(Live(1)).size(), 131020u);
    EXPECT_EQ(Read(Live(2)).size(), 10u) << "a new file starts with an absolute record";
    EXPECT_EQ(Rebuild(), Walk(&live));

    // Once more up to a rotation, and a gap as the first thing in the new file.
    for (U32 i = 1; i <= TRACK_DELTA_COUNT; i++)
        Append(POINT{(S32)i, 5}, 1, false);
    Append(POINT{20000, 20000}, 4, true);
    std::vector<U8> f = Read(Live(2));
    // 28 bytes are the 10-byte first record plus the 18 bytes compared with marker.
    ASSERT_EQ(f.size(), 28u);
    const U8 marker[] = {0xFF, 0x7F, 0xFF, 0x7F, 4, 0, 0x00, 0x80, 0x00, 0x80, 4, 0, 1, 0, 1, 0, 4, 0};
    EXPECT_EQ(memcmp(f.data() + 10, marker, sizeof marker), 0);
    std::vector<Pt> got = Rebuild();
    std::vector<Pt> want = Walk(&live);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.back().type, TRACKPOINT_GAP);
}

TEST_F(LiveTrackTest, FileWithoutValidFirstPointIsDropped)
{
    struct Case {
        const char* what;
        std::vector<U8> bytes;
    } cases[] = {
        {"starts with a gap pair", {0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0x00, 0x80, 0x00, 0x80}},
        {"x outside the world", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0}},
        {"shorter than a record", {1, 2, 3}},
    };
    T_NAV_NVRAM_vInit();
    for (const Case& c : cases) {
        Write(Live(2), c.bytes);
        memset(&rebuilt, 0, sizeof rebuilt);
        // Each bad file must give no points, and the scan must delete it.
        EXPECT_EQ(T_NAV_NVRAM_vScanCurrentTrackFile(&rebuilt, Live(2).c_str()), 0) << c.what;
        EXPECT_FALSE(Exists(Live(2))) << c.what;
        EXPECT_EQ(rebuilt.sHeader.u16Count, 0) << c.what;
    }
    // Outside normal running nothing is rebuilt or erased.
    Append(POINT{1, 1}, 0, false);
    H_DATABASE_bUpdateValueU32(FCID_CCST, 4, P_NORMAL);
    T_NAV_NVRAM_vEraseCurrentTrack();
    EXPECT_TRUE(Exists(Live(2)));
}

} // namespace
