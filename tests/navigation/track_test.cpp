// Live track recording: when a point is taken, the memory warning, the append
// to flash read back through the store, and start, stop, clear and save.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navdata/t_nav_twr.h"
#include "navdata/store_faults.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_track.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "track_support.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace standin_track {
// Texts of the notes and error messages raised by the track code. SetUp clears both.
extern std::vector<std::string> notes;
extern std::vector<std::string> errors;
}

namespace {

// Near the equator one map metre is about a metre: "SNTD" 5 m is 4 map metres.
constexpr S32 kY = 100;

// One decoded track point. The defaulted == lets whole point lists be compared between memory and
// flash.
struct Pt {
    S32 x, y;
    TRACKPOINT_TYPE kind;
    U16 depth;
    bool operator==(const Pt&) const = default;
};

// Scans the track with U_NAV_eScanTrack until TRACKPOINT_INVALID. The iterator, position and depth
// start at zero and are passed back in on every call.
std::vector<Pt> Points(const TRACK& t)
{
    std::vector<Pt> out;
    U16 it = 0;
    POINT p{0, 0};
    U16 depth = 0;
    for (TRACKPOINT_TYPE k; (k = U_NAV_eScanTrack(&t, &it, &p, &depth)) != TRACKPOINT_INVALID;)
        out.push_back({p.x, p.y, k, depth});
    return out;
}

std::vector<TRACKPOINT_TYPE> Kinds(const TRACK& t)
{
    std::vector<TRACKPOINT_TYPE> out;
    for (const Pt& p : Points(t))
        out.push_back(p.kind);
    return out;
}

// The messages drained from the menu, keyboard and view mailboxes, sorted by command into add and
// remove lists.
struct Sent {
    std::vector<MSG_REGISTER_LAYER> layers;
    std::vector<LAYER_ID> layersRemoved;
    std::vector<MSG_REGISTER_FOR_KEYS> keys;
    std::vector<MSG_UNREGISTER_FOR_KEYS> keysRemoved;
    std::vector<MSG_ADD_MENU_ITEM> items;
    std::vector<MSG_REMOVE_MENU> itemsRemoved;
    bool empty() const
    {
        return layers.empty() && layersRemoved.empty() && keys.empty() && keysRemoved.empty() && items.empty() &&
               itemsRemoved.empty();
    }
};

// Gives each test an empty database, a fresh temporary store folder, drained mailboxes and a reset
// track state. Recording runs at a 1 s interval with a position fix present.
class LiveTrack : public ::testing::Test {
protected:
    std::string root;
    U16 fileTrackCount = 0;

    static void SetUpTestSuite()
    {
        // SetUpTestSuite runs once per suite, and the once_flag further limits kernel start-up and
        // the switch to the manual clock to once per process.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
        });
    }
    void SetUp() override
    {
        H_DATABASE_vInit();
        // CCST 3 is the normal-run state; OutsideNormalRunTheTrackStaysInMemory shows that 4 keeps
        // the track out of flash.
        PutU32(FCID_CCST, 3);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        // A test that sets up again for each of its cases drops the folder it had.
        if (!root.empty())
            tsupport::RemoveTree(root);
        root = tsupport::MakeTempDir("navtrack");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        T_NAV_NVRAM_vEraseCurrentTrack();
        // Each mailbox id is written under its database key, so the code under test can look up
        // where to send its menu, keyboard and view messages.
        for (auto [key, box] : kBoxes)
            H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        Collect();
        tracktest::Restart();
        standin_track::notes.clear();
        standin_track::errors.clear();
        // Left pending so that Signalled can later tell whether the code signalled them in
        // between.
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD})
            L_SEMA_SetPending(s);
        PutU32(FCID_SNTI, 1);
        PutU32(FCID_IPFI, 1);
    }
    void TearDown() override
    {
        Collect();
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        H_DATABASE_vInit();
    }

    static void PutU32(FOURCHARID id, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static void PutFloat(FOURCHARID id, float v)
    {
        H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static TRACK& Live() { return *T_NAV_pGetCurrentTrackPtr(); }
    static U16 Count() { return Live().sHeader.u16Count; }

    // Runs n track steps with the same boat position; each step gets a pointer to a copy.
    static void Tick(POINT boat, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            T_NAV_TRACK_vTickStep(&boat);
    }
    // Points already on the live track, as a fixture (the store's own add).
    static void Prefill(U32 n, S32 x0 = 1000, S32 step = 10)
    {
        for (U32 i = 0; i < n; ++i)
            U_NAV_vAddTrackPoint(&Live(), POINT{x0 + (S32)i * step, kY}, 0, FALSE);
    }
    // The live track as its flash files give it back.
    static const TRACK& FromFlash()
    {
        static TRACK t;
        U_NAV_vClearTrack(&t.sHeader);
        T_NAV_NVRAM_vScanCurrentTrack(&t);
        return t;
    }

    // Receives until the box is empty, passing each message to keep before freeing it. keep must
    // therefore copy anything it needs.
    template <typename T, typename F> static void Drain(MBOX box, F keep)
    {
        while (MsgHeader* m = L_MBOX_Receive(box)) {
            keep(reinterpret_cast<GENERIC_MESSAGE*>(m));
            H_MEMORY_vFree(m);
        }
    }
    // Drains all three mailboxes. Commands not listed are dropped; the rest are copied into Sent
    // before Drain frees them.
    static Sent Collect()
    {
        Sent s;
        auto take = [&](GENERIC_MESSAGE* g) {
            switch (g->Cmd) {
            case CMD_ID_REGISTER_LAYER:
                s.layers.push_back(*reinterpret_cast<MSG_REGISTER_LAYER*>(g));
                break;
            case CMD_ID_UNREGISTER_LAYER:
                s.layersRemoved.push_back(reinterpret_cast<MSG_UNREGISTER_LAYER*>(g)->layer);
                break;
            case CMD_ID_REGISTER_FOR_KEYS:
                s.keys.push_back(*reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(g));
                break;
            case CMD_ID_UNREGISTER_FOR_KEYS:
                s.keysRemoved.push_back(*reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(g));
                break;
            case CMD_ID_REGISTER_MENU_ITEM:
                s.items.push_back(*reinterpret_cast<MSG_ADD_MENU_ITEM*>(g));
                break;
            case CMD_ID_UNREGISTER_MENU_ITEM:
                s.itemsRemoved.push_back(*reinterpret_cast<MSG_REMOVE_MENU*>(g));
                break;
            default:
                break;
            }
        };
        for (auto [key, box] : kBoxes)
            Drain<GENERIC_MESSAGE>(box, take);
        return s;
    }
    static bool Signalled(SEMA s)
    {
        // Signalling a semaphore that is already signalled returns the overrun code, which means
        // the code under test signalled it since SetPending. Resetting to pending readies it for
        // the next check.
        const bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
        L_SEMA_SetPending(s);
        return was;
    }

    static constexpr std::pair<FOURCHARID, MBOX> kBoxes[] = {
        {FCID_TMNU, M_MENU}, {FCID_TKBD, M_KEYB}, {FCID_TVUE, M_VIEW}};
};

// The warning counts as shown only when its layer is registered with T_NAV_vTrackMemoryWarning
// drawing for all users and the EXIT key is registered for M_NAV. A mismatch between the two fails
// the test.
bool WarningShown(const Sent& s)
{
    bool layer = false, key = false;
    for (const MSG_REGISTER_LAYER& l : s.layers)
        layer |= l.layer == INFO_TRACKING_MEMORY_WARNING_LAYER && l.where_used == USED_BY_ALL &&
                 l.pDrawFunction == T_NAV_vTrackMemoryWarning && l.bDisplay;
    for (const MSG_REGISTER_FOR_KEYS& k : s.keys)
        key |= k.mailbox == M_NAV && k.keys == KEY_EXIT && k.state == KEY_DOWN && k.usage == REGISTER_VIEW;
    EXPECT_EQ(layer, key) << "the layer and its EXIT key go up together";
    return layer;
}

// Counterpart to WarningShown: the warning layer and the M_NAV EXIT key must both be removed, or
// neither.
bool WarningRemoved(const Sent& s)
{
    bool layer = false, key = false;
    for (LAYER_ID l : s.layersRemoved)
        layer |= l == INFO_TRACKING_MEMORY_WARNING_LAYER;
    for (const MSG_UNREGISTER_FOR_KEYS& k : s.keysRemoved)
        key |= k.mailbox == M_NAV && k.keys == KEY_EXIT;
    EXPECT_EQ(layer, key) << "the layer and its EXIT key go down together";
    return layer;
}

// ---- the memory warning ----

TEST_F(LiveTrack, WarningComesTenMinutesBeforeTheRingIsFull)
{
    // Warning while R < 600 s. Interval 1: 21836 - 21237 = 599 s shows and 600 does not. Interval
    // 2: (21836 - 21537) * 2 = 598 s shows and 300 * 2 = 600 does not.
    struct Case {
        U32 interval, points;
        bool shown;
    };
    // R = "SNTI" x (21,836 - points) seconds.
    for (const Case& c : {Case{1, 21237, true}, Case{1, 21236, false}, Case{2, 21537, true}, Case{2, 21536, false}}) {
        tracktest::Restart();
        PutU32(FCID_SNTI, c.interval);
        Prefill(c.points);
        // The boat stands at the last point: the warning does not wait for one.
        Tick(Live().sHeader.ptLast, (int)c.interval);
        EXPECT_EQ(WarningShown(Collect()), c.shown) << c.interval << " s, " << c.points << " points";
        EXPECT_EQ(Count(), c.points);
    }
}

// With 21300 points R = 536 s, so the first tick shows the warning. It stays up for 10 ticks,
// comes down on the 11th and is not given again. Removal by key then finds nothing to remove.
TEST_F(LiveTrack, WarningGoesOnTheEleventhTickAndIsNotRepeated)
{
    Prefill(21300);
    const POINT still = Live().sHeader.ptLast;
    Tick(still);
    ASSERT_TRUE(WarningShown(Collect()));
    Tick(still, 9);
    EXPECT_TRUE(Collect().empty()) << "up for ten ticks, counting the first";
    Tick(still);
    EXPECT_TRUE(WarningRemoved(Collect()));
    Tick(still, 20);
    EXPECT_TRUE(Collect().empty()) << "given once for this shortage";
    EXPECT_FALSE(T_NAV_TRACK_bRemoveMemoryWarning());
}

TEST_F(LiveTrack, AnyKeyTakesTheWarningDown)
{
    Prefill(21300);
    const POINT still = Live().sHeader.ptLast;
    Tick(still, 3);
    ASSERT_TRUE(WarningShown(Collect()));
    // TRUE means the key was used to take the warning down. After that the key goes to the view,
    // and the function returns FALSE.
    EXPECT_TRUE(T_NAV_TRACK_bRemoveMemoryWarning());
    EXPECT_TRUE(WarningRemoved(Collect()));
    EXPECT_FALSE(T_NAV_TRACK_bRemoveMemoryWarning()) << "a second key is the view's again";
    Tick(still, 20);
    EXPECT_TRUE(Collect().empty());
}

TEST_F(LiveTrack, WarningStillUpWhenTheTrackIsClearedWaitsForAKey)
{
    Prefill(21300);
    Tick(Live().sHeader.ptLast);
    ASSERT_TRUE(WarningShown(Collect()));
    // Clearing the track does not take the warning down; only a key press does.
    T_NAV_vClearCurrentTrack();
    Tick(POINT{5000, kY}, 30);
    EXPECT_FALSE(WarningRemoved(Collect()));
    EXPECT_TRUE(T_NAV_TRACK_bRemoveMemoryWarning());

    // The shortage is over: a new one warns again.
    tracktest::State().bAddPowerOnGapPoint = FALSE;
    Prefill(21300, 6000);
    Tick(Live().sHeader.ptLast);
    EXPECT_TRUE(WarningShown(Collect()));
}

// ---- taking a point ----

TEST_F(LiveTrack, FirstPointAfterStartUpBreaksTheLine)
{
    // Each point added after a start-up on a non-empty track first breaks the line with a gap.
    // Example: 2 before, then 2 ticks, gives N, N, G, N and 2 + 3 + 1 = 6 entries.
    struct Case {
        U32 before;
        std::vector<TRACKPOINT_TYPE> kinds;
        U16 count;
    };
    const auto N = TRACKPOINT_NORMAL, G = TRACKPOINT_GAP;
    for (const Case& c : {Case{0, {N, N}, 2}, Case{2, {N, N, G, N}, 6}}) {
        tracktest::Restart();
        Prefill(c.before);
        Tick(POINT{2000, kY});
        Tick(POINT{3000, kY});
        EXPECT_EQ(Kinds(Live()), c.kinds) << c.before << " points before";
        // A gap point is its three deltas.
        EXPECT_EQ(Count(), c.count) << c.before << " points before";
    }
}

// The first point comes after 5 ticks at a 5 s interval. Standing still, or moving 4 map metres,
// adds nothing however long it lasts. Once the interval has run, a move of 5 map metres is taken
// on that same tick.
TEST_F(LiveTrack, BoatStandingStillAddsNothing)
{
    PutU32(FCID_SNTI, 5);
    const POINT at{2000, kY};
    Tick(at, 5);
    ASSERT_EQ(Count(), 1);
    Tick(at, 100);
    Tick(POINT{at.x + 4, kY}, 10); // within 5 m
    EXPECT_EQ(Count(), 1);
    Tick(POINT{at.x + 5, kY});
    EXPECT_EQ(Count(), 2) << "the first move beyond the distance after the interval is taken at once";
    EXPECT_EQ(Live().sHeader.ptLast.x, at.x + 5);
}

TEST_F(LiveTrack, MinimumDistance)
{
    struct Case {
        const char* what;
        std::optional<float> metres; // "SNTD"; none = missing
        POINT last, boat;
        bool taken;
    };
    // Just short of the antimeridian on the map's x axis. The cases with -E show that distance is
    // measured across the wrap: E to -E is 2 map metres and E to -E + 9 is 11.
    constexpr S32 E = 20038299; // just short of the antimeridian
    for (const Case& c : {
             Case{"missing: 4 map metres is 5 m", std::nullopt, {1000, kY}, {1004, kY}, false},
             Case{"missing: 5 map metres", std::nullopt, {1000, kY}, {1005, kY}, true},
             Case{"5 m", 5.0f, {1000, kY}, {1004, kY}, false},
             Case{"20 m", 20.0f, {1000, kY}, {1019, kY}, false},
             Case{"20 m, further", 20.0f, {1000, kY}, {1020, kY}, true},
             Case{"north", std::nullopt, {1000, kY}, {1000, kY - 5}, true},
             Case{"2 map metres across the antimeridian", std::nullopt, {E, kY}, {-E, kY}, false},
             Case{"11 map metres across the antimeridian", std::nullopt, {E, kY}, {-E + 9, kY}, true},
         }) {
        tracktest::Restart();
        if (c.metres)
            PutFloat(FCID_SNTD, *c.metres);
        else
            H_DATABASE_vDeleteEntry(FCID_SNTD);
        Prefill(1, c.last.x);
        Live().sHeader.ptLast.y = c.last.y;
        Tick(c.boat);
        EXPECT_EQ(Count() > 1, c.taken) << c.what;
    }
}

// With the fix missing, zero or expired, no point is taken. The first valid fix after the interval
// has run brings the point on that tick.
TEST_F(LiveTrack, WithoutAFixThePointWaitsForOne)
{
    struct Case {
        const char* what;
        void (*fix)();
    };
    for (const Case& c : {Case{"missing", [] { H_DATABASE_vDeleteEntry(FCID_IPFI); }},
                          Case{"no fix", [] { PutU32(FCID_IPFI, 0); }},
                          Case{"timed out", [] {
                                   // Valid for 1 s and then aged 2 s on the manual clock, so the
                                   // fix reads as timed out.
                                   H_DATABASE_bUpdateEverythingU32(FCID_IPFI, 1, P_NORMAL, D_UNKNOWN, nullptr, 1);
                                   L_CLOCK_Advance(2000);
                               }}}) {
        tracktest::Restart();
        PutU32(FCID_SNTI, 3);
        c.fix();
        Tick(POINT{2000, kY}, 5);
        EXPECT_EQ(Count(), 0) << c.what;
        PutU32(FCID_IPFI, 2);
        Tick(POINT{2000, kY});
        EXPECT_EQ(Count(), 1) << c.what << ": the interval had run, the point comes with the fix";
    }
}

// While another thread holds RES_NAV_DATA, the point due on the second tick is lost and the
// interval restarts. The gap owed since start-up is still pending, so the next point taken is a
// gap.
TEST_F(LiveTrack, BusyStoreCostsThePointAndRestartsTheInterval)
{
    PutU32(FCID_SNTI, 2);
    Prefill(1);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // The thread takes the store lock and reports it held, then keeps it until release is set. The
    // ticks below run only while it is held.
    std::thread other([&] {
        L_MUTEX_LockWait(RES_NAV_DATA);
        std::unique_lock<std::mutex> lk(m);
        held = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
        L_MUTEX_Unlock(RES_NAV_DATA);
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return held; });
    }
    Tick(POINT{3000, kY}, 2);
    EXPECT_EQ(Count(), 1);
    {
        std::lock_guard<std::mutex> lk(m);
        release = true;
    }
    cv.notify_all();
    other.join();

    Tick(POINT{3000, kY});
    EXPECT_EQ(Count(), 1) << "the interval starts again";
    Tick(POINT{3000, kY});
    EXPECT_EQ(Kinds(Live()), (std::vector<TRACKPOINT_TYPE>{TRACKPOINT_NORMAL, TRACKPOINT_GAP}))
        << "the dropped point did not use up the break";
}

// A tick on a thread of its own whose live-file write is held where it
// begins until Release.
class HeldTick {
public:
    // Hooks the live-file write to Hold, then runs one tick on a thread. The constructor waits up
    // to a scaled 10 s for the write to begin; Reached reports whether it did.
    explicit HeldTick(POINT boat)
    {
        s_pHeld = this;
        tnavnvram::g_pfnLiveWrite = [] { s_pHeld->Hold(); };
        thread_ = std::thread([boat] {
            POINT b = boat;
            T_NAV_TRACK_vTickStep(&b);
        });
        std::unique_lock<std::mutex> lk(m_);
        reached_ = cv_.wait_for(lk, std::chrono::milliseconds(tsupport::ScaledMs(10000)), [&] { return writing_; });
    }
    // Releasing in the destructor means the tick thread is always joined, even when an ASSERT
    // leaves the test early.
    ~HeldTick() { Release(); }
    bool Reached() const { return reached_; }
    // Returns at once after the first call, because the thread is no longer joinable. Otherwise it
    // lets Hold go on, joins, and unhooks the write.
    void Release()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lk(m_);
            release_ = true;
        }
        cv_.notify_all();
        thread_.join();
        tnavnvram::g_pfnLiveWrite = nullptr;
        s_pHeld = nullptr;
    }

private:
    // Runs on the tick thread at the start of the live-file write. It reports reaching there and
    // blocks until Release.
    void Hold()
    {
        std::unique_lock<std::mutex> lk(m_);
        writing_ = true;
        cv_.notify_all();
        cv_.wait(lk, [&] { return release_; });
    }
    // The hook lambda captures nothing, so it reaches the current HeldTick through this static.
    static inline HeldTick* s_pHeld = nullptr;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool writing_ = false, release_ = false, reached_ = false;
};

// The store's lock, taken and given back at once: FALSE while another holds it.
bool StoreFree()
{
    // A nonzero result means the lock could not be taken at once.
    if (L_MUTEX_Lock(RES_NAV_DATA) != 0)
        return false;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return true;
}

// The first records of a live file wait for the flash to sync, which can
// take seconds; the chart's drawing takes the store's lock and must not wait
// behind that.
TEST_F(LiveTrack, TheStoreIsFreeWhileAPointIsWritten)
{
    HeldTick tick(POINT{3000, kY});
    ASSERT_TRUE(tick.Reached());
    EXPECT_TRUE(StoreFree()) << "the store stayed locked while the point was written";
    EXPECT_EQ(Count(), 1) << "the point is in memory before it is written";
    tick.Release();
    EXPECT_EQ(Points(FromFlash()), Points(Live()));
}

// A clear between a point's composing and its write leaves the files empty:
// the point went with the track, and a new file must not start with a delta.
TEST_F(LiveTrack, AClearDuringTheWriteDropsThePoint)
{
    Tick(POINT{2000, kY});
    HeldTick tick(POINT{3000, kY});
    ASSERT_TRUE(tick.Reached());
    // The clear is attempted only if the store is free. Release comes before the ASSERT so the
    // tick thread is never left blocked.
    const bool free = StoreFree();
    if (free)
        T_NAV_vClearCurrentTrack();
    tick.Release();
    ASSERT_TRUE(free) << "the store stayed locked while the point was written";
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(T_NAV_NVRAM_s32GetCurrentTrackOffset(), 0);
    Tick(POINT{4000, kY});
    EXPECT_EQ(Points(FromFlash()), Points(Live())) << "the next point starts the file whole";
}

// An erase of the whole store while a point is written: the write lands
// between the live files going and their folder, finds the track erased and
// starts no file there, so the next point begins a file whole.
TEST_F(LiveTrack, AWriteDuringAnEraseOfTheStoreStartsNoFile)
{
    Tick(POINT{2000, kY});
    // Static so the captureless folder hook can reach the held tick.
    static HeldTick* s_tick;
    HeldTick tick(POINT{3000, kY});
    ASSERT_TRUE(tick.Reached());
    s_tick = &tick;
    // Lets the held write go on only once the erase has emptied the cr_track folder, inside the
    // erase while the test holds the store lock.
    tnavnvram::g_pfnFolderEmptied = [](const char* pPath) {
        if (std::string(pPath).ends_with("/cr_track"))
            s_tick->Release();
    };
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_NVRAM_vErase();
    tnavnvram::g_pfnFolderEmptied = NULL;
    EXPECT_FALSE(std::filesystem::exists(root + "/cr_track")) << "a file was started in it";
    T_NAV_NVRAM_vInit();
    L_MUTEX_Unlock(RES_NAV_DATA);
    EXPECT_EQ(T_NAV_NVRAM_s32GetCurrentTrackOffset(), 0);
    Tick(POINT{4000, kY});
    const std::vector<Pt> flash = Points(FromFlash());
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_EQ(flash[0].x, 4000);
    EXPECT_EQ(flash[0].y, kY);
}

// Depth is stored in centimetres: 12.34 m gives 1234 and readings past 655.35 m give 65535. A
// missing, expired or negative reading gives 0.
TEST_F(LiveTrack, DepthInCentimetres)
{
    struct Case {
        const char* what;
        std::optional<float> metres;
        bool valid;
        U16 cm;
    };
    for (const Case& c : {Case{"missing", std::nullopt, true, 0}, Case{"12.34 m", 12.34f, true, 1234},
                          Case{"beyond 655.35 m", 700.0f, true, 65535}, Case{"not valid", 12.0f, false, 0},
                          Case{"negative", -3.0f, true, 0}}) {
        tracktest::Restart();
        // No start-up gap here, so the tick adds a single normal point and Count is 2 rather than
        // 1 + 3 + 1.
        tracktest::State().bAddPowerOnGapPoint = FALSE;
        H_DATABASE_vDeleteEntry(FCID_IDEP);
        if (c.metres) {
            // A reading with a one-second time-out, then two seconds later.
            H_DATABASE_bUpdateEverythingFloat(FCID_IDEP, *c.metres, P_NORMAL, D_UNKNOWN, nullptr,
                                              c.valid ? DB_NEVER_EXPIRES : 1);
            if (!c.valid)
                L_CLOCK_Advance(2000);
        }
        Prefill(1);
        Tick(POINT{2000, kY});
        ASSERT_EQ(Count(), 2) << c.what;
        EXPECT_EQ(Points(Live()).back().depth, c.cm) << c.what;
    }
}

// ---- the live-track files ----

TEST_F(LiveTrack, FlashHoldsExactlyThePointsTakenAndARestartKeepsTheBreak)
{
    PutFloat(FCID_IDEP, 3.5f);
    Tick(POINT{2000, kY}); // the first point alone
    EXPECT_EQ(Points(FromFlash()), Points(Live()));
    Tick(POINT{2010, kY});
    PutFloat(FCID_IDEP, 7.25f);
    // 100000 map metres east is too far for one delta, so several entries are added in one tick.
    Tick(POINT{102010, kY}); // too far for one delta: several at once
    Tick(POINT{102020, kY + 30});
    ASSERT_GT(Count(), 5);
    EXPECT_EQ(Points(FromFlash()), Points(Live()));

    // Restart: rebuilt from flash, and the next point breaks the line.
    const std::vector<Pt> before = Points(Live());
    // Simulates a restart: the state is reset and the live track rebuilt by scanning its flash
    // files.
    tracktest::Restart();
    T_NAV_NVRAM_vScanCurrentTrack(T_NAV_pGetCurrentTrackPtr());
    EXPECT_EQ(Points(Live()), before);
    Tick(POINT{110000, kY});
    Tick(POINT{110100, kY});
    ASSERT_EQ(Points(Live()).size(), before.size() + 2);
    EXPECT_EQ(Points(Live())[before.size()].kind, TRACKPOINT_GAP);
    EXPECT_EQ(Points(FromFlash()), Points(Live())) << "the gap's three deltas went as one record";

    // A point that is not recorded writes nothing.
    const S32 size = T_NAV_NVRAM_s32GetCurrentTrackOffset();
    // With recording off the tick takes no point, so the file offset must not move.
    tracktest::State().bTrackEnable = FALSE;
    Tick(POINT{120000, kY});
    EXPECT_EQ(T_NAV_NVRAM_s32GetCurrentTrackOffset(), size);
}

TEST_F(LiveTrack, OutsideNormalRunTheTrackStaysInMemory)
{
    // Outside normal run, points are kept in memory only. CCST is set back to 3 before the flash
    // is read.
    PutU32(FCID_CCST, 4);
    Tick(POINT{2000, kY});
    Tick(POINT{3000, kY});
    EXPECT_EQ(Count(), 2);
    PutU32(FCID_CCST, 3);
    EXPECT_EQ(FromFlash().sHeader.u16Count, 0);
}

// ---- the user's operations ----

std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> Panes(const std::vector<MSG_ADD_MENU_ITEM>& items, MENU_TEXT name)
{
    std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> out;
    // Collects the view and split of each menu item with this name that carries no tab name.
    for (const MSG_ADD_MENU_ITEM& m : items)
        if (m.descriptor.pMenuName == name && m.pTabName == nullptr)
            out.emplace_back(m.view, m.splitType);
    return out;
}

std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> Panes(const std::vector<MSG_REMOVE_MENU>& items, MENU_TEXT name)
{
    std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> out;
    for (const MSG_REMOVE_MENU& m : items)
        if (m.pMenuName == name)
            out.emplace_back(m.view, m.splitType);
    return out;
}

// Every navigation pane in the order kNavPanes lists them. The comparisons with it are
// order-sensitive.
std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> AllNavPanes()
{
    std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> out;
    for (const tnavreg::NAV_PANE& p : tnavreg::kNavPanes)
        out.emplace_back(p.view, p.split);
    return out;
}

// The first Current_Track item added under the Nav tab, or nullptr.
const MSG_ADD_MENU_ITEM* CurrentTrackItem(const std::vector<MSG_ADD_MENU_ITEM>& items)
{
    for (const MSG_ADD_MENU_ITEM& m : items)
        if (m.descriptor.pMenuName == &Current_Track && m.pTabName == &Nav)
            return &m;
    return nullptr;
}

bool Recording(void)
{
    BOOLEAN on = FALSE;
    // CTRE must be present and valid; the boolean then says whether recording is on.
    EXPECT_TRUE(H_DATABASE_bFetchValidBoolean(FCID_CTRE, &on));
    return on != FALSE;
}

TEST_F(LiveTrack, StopErasesTheTrackAndStartBeginsANewOne)
{
    for (S32 x : {2000, 3000, 4000})
        Tick(POINT{x, kY});
    ASSERT_EQ(FromFlash().sHeader.u16Count, 3);

    // Stopping clears memory and flash, notes "Track cleared" and turns recording off. It re-adds
    // the Current_Track menu with a Start choice and removes the Clear and Save items from every
    // navigation pane.
    T_NAV_vStopTrack();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(FromFlash().sHeader.u16Count, 0);
    EXPECT_EQ(standin_track::notes, std::vector<std::string>{"Track cleared"});
    EXPECT_FALSE(T_NAV_bTrackEnabled());
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    Sent s = Collect();
    const MSG_ADD_MENU_ITEM* item = CurrentTrackItem(s.items);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->descriptor.menuPriority, MENU_CURRENT_TRACK);
    const M_ACTION_LIST_PARAMETERS& stopped = item->descriptor.parameters.actionList;
    ASSERT_EQ(stopped.numberChoices, 2u);
    EXPECT_EQ(stopped.pActionListChoices[1], &Start_Tracking);
    EXPECT_EQ(stopped.pt2Function[1], T_NAV_vStartTrack);
    EXPECT_EQ(Panes(s.itemsRemoved, &Clear_Current_Track), AllNavPanes());
    EXPECT_EQ(Panes(s.itemsRemoved, &Save_Current_Track), AllNavPanes());

    Tick(POINT{5000, kY}, 3);
    EXPECT_EQ(Count(), 0) << "stopped";
    EXPECT_EQ(FromFlash().sHeader.u16Count, 0);

    // Starting adds the four-choice menu with Save first and Stop last, Save and Clear asking for
    // confirmation, and puts Clear and Save back on every pane.
    T_NAV_vStartTrack();
    EXPECT_TRUE(T_NAV_bTrackEnabled());
    EXPECT_TRUE(Recording());
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    s = Collect();
    item = CurrentTrackItem(s.items);
    ASSERT_NE(item, nullptr);
    const M_ACTION_LIST_PARAMETERS& recording = item->descriptor.parameters.actionList;
    ASSERT_EQ(recording.numberChoices, 4u);
    EXPECT_EQ(recording.pt2Function[0], T_NAV_vSaveCurrentTrack);
    EXPECT_EQ(recording.pt2Function[3], T_NAV_vStopTrack);
    ASSERT_NE(recording.bConfirm, nullptr);
    EXPECT_EQ(std::vector<BOOLEAN>(recording.bConfirm, recording.bConfirm + 4),
              (std::vector<BOOLEAN>{TRUE, TRUE, FALSE, FALSE}))
        << "Save and Clear ask";
    EXPECT_EQ(Panes(s.items, &Clear_Current_Track), AllNavPanes());
    EXPECT_EQ(Panes(s.items, &Save_Current_Track), AllNavPanes());

    Tick(POINT{6000, kY});
    EXPECT_EQ(Points(Live()), (std::vector<Pt>{{6000, kY, TRACKPOINT_NORMAL, 0}})) << "a new track";
    EXPECT_EQ(Points(FromFlash()), Points(Live()));
}

TEST_F(LiveTrack, ClearEmptiesTheTrackAndItsFiles)
{
    for (S32 x : {2000, 3000})
        Tick(POINT{x, kY});
    T_NAV_vClearCurrentTrack();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(FromFlash().sHeader.u16Count, 0);
    EXPECT_TRUE(T_NAV_bTrackEnabled());
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
}

TEST_F(LiveTrack, SaveStoresTheTrackUnderDateAndTime)
{
    // Date format 0 and time format 3, with zero time-zone offset and no DST, give the name
    // "06/14/08 4:30 PM" from this clock.
    PutU32(FCID_SIDF, 0);
    PutU32(FCID_SITF, 3);
    H_DATABASE_bUpdateEverythingS32(FCID_SLTZ, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    PutU32(FCID_SDST, 0);
    const U32 clock = 1213461000; // 2008-06-14 16:30 UTC
    H_DATABASE_bUpdateEverythingU32(FCID_IDTM, clock, P_NORMAL, D_DATETIME, nullptr, DB_NEVER_EXPIRES);
    for (S32 x : {2000, 3000, 4000})
        Tick(POINT{x, kY});
    const std::vector<Pt> recorded = Points(Live());
    // Slot 0's group id, made from the track base and the unit id. It must not be in a group
    // before the save.
    const U16 id = (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + 0);
    ASSERT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(id));

    T_NAV_vSaveCurrentTrack();
    EXPECT_EQ(standin_track::notes, std::vector<std::string>{"Track 06/14/08 4:30 PM Saved"});
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    const TRACK_HEADER* h = T_NAV_pGetTrackHeader(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(h->sName, strnlen(h->sName, sizeof h->sName)), "06/14/08 4:30 PM");
    EXPECT_EQ(h->u32DateTime, clock);
    TRACK* stored = T_NAV_NVRAM_pLoadTrack(0);
    EXPECT_EQ(Points(*stored), recorded);
    T_NAV_NVRAM_vReleaseTrack();
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(id)) << "linked into the default group";
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(FromFlash().sHeader.u16Count, 0);
}

TEST_F(LiveTrack, RefusedSaveLeavesTheLiveTrack)
{
    // Each case refuses the save: a full store, no clock, nothing recorded, or a blocked track
    // file. In each, only the bad key click sounds, and the live track stays in memory and in
    // flash unchanged.
    struct Case {
        const char* what;
        U32 storedBefore;
        bool clock;
        U32 points;
        std::vector<std::string> errors;
        bool fileRefused = false; // the store refuses the track's file: its own note stands
    };
    const std::vector<std::string> full{"No more tracks can be saved. Out of track memory."};
    for (const Case& c : {Case{"store full", NAV_MAX_TRACKS, true, 3, full},
                          // The store would link no undated track: it would be lost.
                          Case{"no clock", 0, false, 3, {}},
                          Case{"nothing recorded", 0, true, 0, {}},
                          Case{"the track's file cannot be written", 0, true, 3, {}, true}}) {
        // Each case sets up and tears down a fresh fixture. The SetUp after the loop leaves a
        // folder for the framework's own TearDown to remove.
        SetUp();
        navfaults::StoreNotesTo storeNotes;
        navfaults::BlockedFiles blocked;
        if (c.fileRefused) {
            // Blocks the file the save would write, in the slot right after the prefilled tracks.
            ASSERT_NO_FATAL_FAILURE(blocked.Block(root + "/tracks/" + std::to_string(c.storedBefore)));
        }
        static TRACK other;
        U_NAV_vClearTrack(&other.sHeader);
        U_NAV_vAddTrackPoint(&other, POINT{50, kY}, 0, FALSE);
        // Fills the store with a one-point track; each add must land in the next slot.
        for (U32 i = 0; i < c.storedBefore; ++i)
            ASSERT_EQ(T_NAV_nAddTrack(&other, 1000 + i, nullptr, FALSE), i);
        if (c.clock)
            H_DATABASE_bUpdateEverythingU32(FCID_IDTM, 1213461000, P_NORMAL, D_DATETIME, nullptr,
                                            DB_NEVER_EXPIRES);
        for (U32 i = 0; i < c.points; ++i)
            Tick(POINT{2000 + 1000 * (S32)i, kY});
        const TRACK_HEADER header = Live().sHeader;
        const std::vector<Pt> recorded = Points(Live());

        T_NAV_vSaveCurrentTrack();
        EXPECT_EQ(standin_track::errors, c.errors) << c.what;
        EXPECT_TRUE(standin_track::notes.empty()) << c.what;
        EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD)) << c.what;
        EXPECT_FALSE(Signalled(SEMA_KEYCLICK_GOOD)) << c.what;
        // The live header must be unchanged byte for byte.
        EXPECT_EQ(memcmp(&Live().sHeader, &header, sizeof header), 0) << c.what;
        EXPECT_EQ(Points(Live()), recorded) << c.what;
        EXPECT_EQ(Points(FromFlash()), recorded) << c.what;
        if (c.storedBefore < NAV_MAX_TRACKS) {
            // A save that is refused leaves the next free slot empty.
            EXPECT_EQ(T_NAV_pGetTrackHeader(c.storedBefore)->u16Count, 0) << c.what << ": nothing stored";
        }
        if (c.fileRefused) {
            EXPECT_EQ(navfaults::StoreNotesTo::Said(), std::vector<std::string>{"Could not save navigation data"});
        }
        blocked.Lift();
        TearDown();
    }
    SetUp();
}

} // namespace
