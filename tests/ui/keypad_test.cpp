// Keypad driver and key scanner.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keys_support.h"
#include "kernel/l_clock.h"
#include "platform/dd_keyboard.h"
#include "platform/h_keyboard.h"
#include "support/t_support.h"

namespace {

using keystest::WaitUntil;

// Copies the driver's whole state array and returns one entry; index is not range-checked, so it
// must lie in 0..DKEY_NUM_KEYS-1.
BOOLEAN Raw(S32 index)
{
    BOOLEAN s[DKEY_NUM_KEYS];
    DD_KEYBOARD_vGetState(s);
    return s[index];
}

// Writes every raw state straight into the driver, bypassing the keypad device, so a key left down
// by one test cannot reach the next.
void ReleaseAll()
{
    for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
        DD_KEYBOARD_vSetRawState(i, FALSE);
}

// One queued key event, its fields filled through the four out-parameters of
// H_KEYBOARD_bFetchKeyEvent.
struct Event {
    HKEY_ID key;
    KEY_STATE state;
    U32 count;
    CURSOR_POSITION cursor;
};

// Drains the queue until the fetch reports nothing left; one Event is reused and pushed by value,
// so the vector keeps fetch order and is empty when nothing was queued.
std::vector<Event> FetchAll()
{
    std::vector<Event> out;
    Event e;
    while (H_KEYBOARD_bFetchKeyEvent(&e.key, &e.state, &e.count, &e.cursor))
        out.push_back(e);
    return out;
}

class Scanner : public ::testing::Test {
protected:
    // Raw states are cleared and the cursor key mode set before H_KEYBOARD_vInit, so the scanner
    // starts with no key held and in mode 3, whose first cursor repeat the later test expects at
    // 200 ms.
    void SetUp() override
    {
        keystest::InitKernelOnce();
        keystest::KeypadWriter();
        ReleaseAll();
        H_KEYBOARD_vSetCursorKeyMode(3);
        H_KEYBOARD_vInit();
    }
    void TearDown() override { ReleaseAll(); }
    // One scan every 25 ms for ms milliseconds; the events of each scan.
    std::vector<std::pair<TICKS, Event>> Hold(TICKS ms)
    {
        std::vector<std::pair<TICKS, Event>> out;
        // Scans run at 25, 50, … up to ms inclusive and tag each event with that time; Hold(1000)
        // makes 40 scans, and an ms below 25 makes none.
        for (TICKS t = 25; t <= ms; t += 25) {
            L_CLOCK_Advance(25);
            H_KEYBOARD_bProcessKeys();
            for (const Event& e : FetchAll())
                out.push_back({t, e});
        }
        return out;
    }
    keystest::ManualClock clock;
};

// The reader works asynchronously, so each check polls with WaitUntil; the ZOOM IN press serves as
// a marker, because once it is seen the three writes before it have been read as well.
TEST(KeypadDriver, FifoEventsSetRawStatesAndOnlyKeyValuesZeroOneCount)
{
    keystest::InitKernelOnce();
    int fd = keystest::KeypadWriter();
    ASSERT_GE(fd, 0);
    ReleaseAll();

    keystest::WriteEvent(fd, keystest::kEvKey, 50, 1); // MENU down
    ASSERT_TRUE(WaitUntil([] { return Raw(DKEY_MENU); }));

    // Value 2 is neither press nor release, so VIEW must stay up.
    keystest::WriteEvent(fd, keystest::kEvKey, 28, 2);   // kernel auto-repeat of VIEW
    keystest::WriteEvent(fd, keystest::kEvRel, 50, 0);   // not a key event
    keystest::WriteEvent(fd, keystest::kEvKey, 999, 1);  // unknown code
    // By the code table below, 106 is index 4 (ZOOM_IN) and 103 is index 5.
    keystest::WriteEvent(fd, keystest::kEvKey, 106, 1);  // ZOOM IN (code 106, not cursor up)
    ASSERT_TRUE(WaitUntil([] { return Raw(DKEY_ZOOM_IN); }));
    EXPECT_FALSE(Raw(DKEY_VIEW));
    EXPECT_TRUE(Raw(DKEY_MENU));
    EXPECT_FALSE(Raw(DKEY_CURSOR_UP));

    keystest::WriteEvent(fd, keystest::kEvKey, 50, 0);
    ASSERT_TRUE(WaitUntil([] { return !Raw(DKEY_MENU); }));
    ReleaseAll();
}

// Index i and codes[i] must map both ways, e.g. code 50 to index 1 and back; codes outside the
// table, such as 0 and 107, give -1.
TEST(KeypadDriver, CodeTableMatchesTheKeypad)
{
    const U16 codes[DKEY_NUM_KEYS] = {46, 50, 30, 28, 106, 103, 36, 18, 24, 105, 108, 23, 49};
    for (S32 i = 0; i < DKEY_NUM_KEYS; ++i) {
        EXPECT_EQ(DD_KEYBOARD_s32IndexOfCode(codes[i]), i);
        EXPECT_EQ(DD_KEYBOARD_u16CodeOfIndex(i), codes[i]);
    }
    EXPECT_EQ(DD_KEYBOARD_s32IndexOfCode(0), -1);
    EXPECT_EQ(DD_KEYBOARD_s32IndexOfCode(107), -1);
}

// Keys held together are folded into one HKEY_CURSOR event: opposite keys, three keys, or a
// diagonal in the four-way mode give CURSOR_ILLEGAL.
TEST_F(Scanner, CursorCombinations)
{
    struct Case {
        std::vector<DKEY> held;
        CURSOR_MODE mode;
        CURSOR_POSITION expect;
    } const cases[] = {
        {{DKEY_CURSOR_UP, DKEY_CURSOR_RIGHT}, CURSOR_8, CURSOR_NORTH_EAST},
        {{DKEY_CURSOR_UP, DKEY_CURSOR_RIGHT}, CURSOR_4, CURSOR_ILLEGAL},
        {{DKEY_CURSOR_DOWN, DKEY_CURSOR_LEFT}, CURSOR_8, CURSOR_SOUTH_WEST},
        {{DKEY_CURSOR_UP, DKEY_CURSOR_DOWN}, CURSOR_8, CURSOR_ILLEGAL},
        {{DKEY_CURSOR_UP, DKEY_CURSOR_DOWN}, CURSOR_4, CURSOR_ILLEGAL},
        {{DKEY_CURSOR_LEFT}, CURSOR_4, CURSOR_WEST},
        {{DKEY_CURSOR_LEFT, DKEY_CURSOR_RIGHT, DKEY_CURSOR_UP}, CURSOR_8, CURSOR_ILLEGAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " expect " << c.expect);
        ReleaseAll();
        // Scanning and draining after the release discards the previous case's KEY_UP, which would
        // otherwise break the single-event check.
        H_KEYBOARD_bProcessKeys();
        FetchAll();
        H_KEYBOARD_vSetupKey(HKEY_CURSOR, FALSE, FALSE, c.mode);
        for (DKEY k : c.held)
            DD_KEYBOARD_vSetRawState(k, TRUE);
        EXPECT_TRUE(H_KEYBOARD_bProcessKeys());
        auto ev = FetchAll();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].key, HKEY_CURSOR);
        EXPECT_EQ(ev[0].state, KEY_DOWN);
        EXPECT_EQ(ev[0].cursor, c.expect);
        EXPECT_TRUE(H_KEYBOARD_bIsDown(HKEY_CURSOR));
    }
}

TEST_F(Scanner, SlidingToAnotherDirectionGivesOneMoreKeyDown)
{
    H_KEYBOARD_vSetupKey(HKEY_CURSOR, FALSE, FALSE, CURSOR_8);
    DD_KEYBOARD_vSetRawState(DKEY_CURSOR_UP, TRUE);
    H_KEYBOARD_bProcessKeys();
    auto first = FetchAll();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].cursor, CURSOR_NORTH);

    // Adding a second direction while the first is held gives a fresh KEY_DOWN with the combined
    // position; a scan with nothing changed then gives none.
    DD_KEYBOARD_vSetRawState(DKEY_CURSOR_RIGHT, TRUE);
    H_KEYBOARD_bProcessKeys();
    auto slide = FetchAll();
    ASSERT_EQ(slide.size(), 1u);
    EXPECT_EQ(slide[0].state, KEY_DOWN);
    EXPECT_EQ(slide[0].cursor, CURSOR_NORTH_EAST);

    H_KEYBOARD_bProcessKeys();
    EXPECT_TRUE(FetchAll().empty());
}

// Press at 0, first repeat at 500 ms, then one every 125 ms: six events by 1000 ms; with
// acceleration the count grows by one per repeat, without it stays 1.
TEST_F(Scanner, RepeatTimingAndAcceleration)
{
    struct Case {
        BOOLEAN accelerate;
        std::vector<U32> counts;
    } const cases[] = {
        {TRUE, {1, 2, 3, 4, 5, 6}},
        {FALSE, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accelerate ? "accelerate" : "plain");
        ReleaseAll();
        H_KEYBOARD_bProcessKeys();
        FetchAll();
        H_KEYBOARD_vSetupKey(HKEY_ZOOM_IN, TRUE, c.accelerate, NOT_CURSOR_KEY);
        DD_KEYBOARD_vSetRawState(DKEY_ZOOM_IN, TRUE);
        H_KEYBOARD_bProcessKeys(); // the press, at t = 0
        auto ev = FetchAll();
        auto held = Hold(1000);
        std::vector<TICKS> times = {0};
        for (auto& [t, e] : held) {
            times.push_back(t);
            ev.push_back(e);
        }
        EXPECT_EQ(times, (std::vector<TICKS>{0, 500, 625, 750, 875, 1000}));
        std::vector<U32> counts;
        for (const Event& e : ev) {
            EXPECT_EQ(e.state, KEY_DOWN);
            counts.push_back(e.count);
        }
        EXPECT_EQ(counts, c.counts);
    }
}

TEST_F(Scanner, CursorFirstRepeatFollowsTheNavigationMode)
{
    // In mode 3 the first cursor repeat falls at 200 ms; in mode 1 at 400 ms, the last scan
    // Hold(400) makes.
    for (U32 mode : {3u, 1u}) {
        ReleaseAll();
        H_KEYBOARD_bProcessKeys();
        FetchAll();
        H_KEYBOARD_vSetCursorKeyMode(mode);
        H_KEYBOARD_vSetupKey(HKEY_CURSOR, TRUE, FALSE, CURSOR_4);
        DD_KEYBOARD_vSetRawState(DKEY_CURSOR_DOWN, TRUE);
        H_KEYBOARD_bProcessKeys();
        FetchAll();
        auto held = Hold(400);
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held[0].first, mode == 3 ? 200u : 400u);
    }
}

// Without repeat, a 3 s hold adds nothing, so exactly the press (count 0) and the release are
// seen.
TEST_F(Scanner, KeyWithoutRepeatReportsOneDownAndOneUp)
{
    H_KEYBOARD_vSetupKey(HKEY_MARK, FALSE, FALSE, NOT_CURSOR_KEY);
    DD_KEYBOARD_vSetRawState(DKEY_MARK, TRUE);
    H_KEYBOARD_bProcessKeys();
    auto ev = FetchAll();
    for (auto& [t, e] : Hold(3000))
        ev.push_back(e);
    DD_KEYBOARD_vSetRawState(DKEY_MARK, FALSE);
    H_KEYBOARD_bProcessKeys();
    for (const Event& e : FetchAll())
        ev.push_back(e);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].state, KEY_DOWN);
    EXPECT_EQ(ev[0].count, 0u);
    EXPECT_EQ(ev[0].cursor, CURSOR_UP);
    EXPECT_EQ(ev[1].state, KEY_UP);
}

TEST_F(Scanner, EventsOfOneScanComeInKeyOrder)
{
    // With DOWN, LEFT and RIGHT left out, only CURSOR_UP of the cursor group is held: nine plain
    // keys plus one cursor event, ten in all.
    for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
        if (i != DKEY_CURSOR_DOWN && i != DKEY_CURSOR_LEFT && i != DKEY_CURSOR_RIGHT)
            DD_KEYBOARD_vSetRawState(i, TRUE);
    H_KEYBOARD_bProcessKeys();
    std::vector<HKEY_ID> order;
    for (const Event& e : FetchAll())
        order.push_back(e.key);
    EXPECT_EQ(order, (std::vector<HKEY_ID>{HKEY_POWER, HKEY_MENU, HKEY_EXIT, HKEY_VIEW, HKEY_CURSOR, HKEY_ZOOM_IN,
                                           HKEY_ZOOM_OUT, HKEY_MARK, HKEY_GOTO, HKEY_INFO}));
}

// The scanner's start through the keypad device. A press the reader already
// recorded when the scanner starts is a key held at start: only its release
// is reported.
TEST_F(Scanner, KeyHeldAtStartReportsOnlyItsRelease)
{
    const int fd = keystest::KeypadWriter();
    const U16 info = DD_KEYBOARD_u16CodeOfIndex(DKEY_INFO);
    // The press is read before H_KEYBOARD_vInit, so the scanner starts with INFO already down.
    keystest::WriteEvent(fd, keystest::kEvKey, info, 1);
    ASSERT_TRUE(WaitUntil([] { return Raw(DKEY_INFO); }));
    H_KEYBOARD_vInit();
    EXPECT_TRUE(H_KEYBOARD_bIsDown(HKEY_INFO));
    // A key held at start gives no down and no repeats, even after a second.
    EXPECT_TRUE(Hold(1000).empty());
    keystest::WriteEvent(fd, keystest::kEvKey, info, 0);
    ASSERT_TRUE(WaitUntil([] { return !Raw(DKEY_INFO); }));
    H_KEYBOARD_bProcessKeys();
    auto ev = FetchAll();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, HKEY_INFO);
    EXPECT_EQ(ev[0].state, KEY_UP);
}

// A press waiting in the keypad as the reader opens it (the unit's first
// start, in a fresh process) is a press.
void PressQueuedAsTheKeypadOpens()
{
    keystest::InitKernelOnce();
    const std::string root = tsupport::MakeTempDir("keyopen");
    const std::string fifo = root + "/dev/input/event6";
    // Builds a private device tree with a FIFO as the keypad and points TARROW_DEVROOT at it; exit
    // code 2 means this setup failed.
    if (system(("mkdir -p '" + root + "/dev/input'").c_str()) != 0 || mkfifo(fifo.c_str(), 0600) != 0)
        _exit(2);
    setenv("TARROW_DEVROOT", root.c_str(), 1);
    // Held open here, the FIFO keeps the press for the reader to come.
    const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    // Opening for read and write does not wait for another end, so the open returns while no
    // reader exists yet.
    if (fd < 0)
        _exit(2);
    // Written before H_KEYBOARD_vInit, the press is already queued when the reader opens the
    // keypad.
    keystest::WriteEvent(fd, keystest::kEvKey, DD_KEYBOARD_u16CodeOfIndex(DKEY_MENU), 1);
    H_KEYBOARD_vInit();
    // Exit code 3: the driver never read the queued press.
    if (!WaitUntil([] { return Raw(DKEY_MENU); }))
        _exit(3);
    H_KEYBOARD_bProcessKeys();
    const auto ev = FetchAll();
    for (const Event& e : ev)
        fprintf(stderr, "event: key %d state %d\n", (int)e.key, (int)e.state);
    tsupport::RemoveTree(root);
    // _exit hands the verdict to EXPECT_EXIT: 0 only for exactly one MENU KEY_DOWN, 1 otherwise.
    _exit(ev.size() == 1 && ev[0].key == HKEY_MENU && ev[0].state == KEY_DOWN ? 0 : 1);
}

TEST(KeypadStart, PressQueuedAsTheKeypadOpensIsAPress)
{
    // The threadsafe style runs it in a freshly started process, where no
    // reader has opened the keypad yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr; only the exit code decides.
    EXPECT_EXIT(PressQueuedAsTheKeypadOpens(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Scanner, SetupDropsAWaitingEvent)
{
    // The scan queues EXIT's KEY_DOWN, and setting the key up afterwards must discard it.
    DD_KEYBOARD_vSetRawState(DKEY_EXIT, TRUE);
    H_KEYBOARD_bProcessKeys();
    H_KEYBOARD_vSetupKey(HKEY_EXIT, TRUE, FALSE, NOT_CURSOR_KEY);
    EXPECT_TRUE(FetchAll().empty());
}

} // namespace
