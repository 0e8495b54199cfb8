// Timed notes: the countdown on the one-second tick and early removal.
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "wpmanager/wpm_support.h"

namespace {

class NoteTest : public WpmTest {
protected:
    static bool Shown() { return T_NAV_GROUP_pAlarmWindow() != nullptr; }
    // Ticks until the note goes; 0 when it is still up after `limit`.
    static int TicksToGo(int limit)
    {
        for (int t = 1; t <= limit; t++) {
            T_NAV_vHandleUpdateNAVUITimer();
            if (!Shown())
                return t;
        }
        return 0;
    }
};

struct CountdownCase {
    U32 countdown;
    int removedAtTick; // 0: stays
};
class Countdown : public NoteTest, public ::testing::WithParamInterface<CountdownCase> {};
TEST_P(Countdown, RemovedAfterItsTicksPlusOne)
{
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("note", GetParam().countdown);
    EXPECT_EQ(TicksToGo(20), GetParam().removedAtTick);
    T_NAV_GROUP_vExitAlarmMessage();
}
INSTANTIATE_TEST_SUITE_P(Values, Countdown,
                         ::testing::Values(CountdownCase{2, 3}, CountdownCase{1, 2}, CountdownCase{5, 6},
                                           CountdownCase{0, 0}, CountdownCase{0xFFFF, 0},
                                           CountdownCase{0x12345, 0}));

TEST_F(NoteTest, NoteAfterAnEarlyRemovalGetsItsWholeCountdown)
{
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("first", 2);
    T_NAV_vHandleUpdateNAVUITimer();
    T_NAV_vHandleUpdateNAVUITimer();
    T_NAV_GROUP_vExitAlarmMessage(); // a key
    for (int i = 0; i < 7; i++)
        T_NAV_vHandleUpdateNAVUITimer();
    T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout("second", 2);
    EXPECT_EQ(TicksToGo(70000), 3);
}

// Notes come from the menu and message-box tasks while the navigation task
// ticks and the view task draws: every copy a reader takes is one whole
// record (its text names its countdown), and a note set last still gets its
// whole countdown.
TEST_F(NoteTest, NotesSetWhileTheTickCountsAndTheViewDraws)
{
    static const char* const kTexts[] = {"2", "3", "4", "5", "6", "7", "8", "9"};
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            POPUP_ALARMWINDOW copy;
            if (T_NAV_GROUP_bCopyAlarmWindow(&copy) && copy.nUINoteCountdown != (U32)(copy.pStrMessage[0] - '0'))
                torn++;
        }
    });
    std::thread ticker([&] {
        while (!stop.load())
            T_NAV_vHandleUpdateNAVUITimer();
    });
    for (int i = 0; i < 20000; i++) {
        const U32 n = 2 + (U32)i % 8;
        if (i % 2 == 0)
            T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(kTexts[n - 2], n);
        else
            T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(kTexts[n - 2], n);
    }
    stop = true;
    ticker.join();
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("3", 3);
    EXPECT_EQ(TicksToGo(20), 4);
}

// A note keeps its own copy of the text: the caller may rewrite or free its
// buffer as soon as the note is set, in an 8-bit or a wide language, and a
// text longer than the note is cut inside it.
TEST_F(NoteTest, NoteKeepsItsOwnCopyOfTheText)
{
    struct Case {
        bool wide;
        std::vector<char> text; // with its end
    };
    const std::string longText(400, 'a');
    const Case cases[] = {
        {false, {'W', 'P', ' ', '1', 0}},
        {true, {0x4E, 0x01, 0x00, 'A', 0x00, '1', 0, 0}},
        {false, std::vector<char>(longText.c_str(), longText.c_str() + longText.size() + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        wpm::UseTwoByteLanguage(c.wide);
        std::vector<char> caller = c.text;
        T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(caller.data(), 2);
        std::fill(caller.begin(), caller.end() - 2, 'x');
        POPUP_ALARMWINDOW copy;
        ASSERT_TRUE(T_NAV_GROUP_bCopyAlarmWindow(&copy));
        const char* kept = copy.pStrMessage;
        const size_t n = U_WSTRING_u32w_strlen(kept, FALSE); // bytes
        const size_t whole = c.text.size() - (c.wide ? 2 : 1);
        EXPECT_EQ(memcmp(kept, c.text.data(), n), 0);
        if (whole < 100) {
            EXPECT_EQ(n, whole);
        } else {
            EXPECT_GT(n, 100u);
            EXPECT_LT(n, whole);
        }
        T_NAV_GROUP_vExitAlarmMessage();
    }
    wpm::UseTwoByteLanguage(false);
}

TEST_F(NoteTest, SecondNoteReplacesTheFirst)
{
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("first", 0);
    T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout("second", 0);
    ASSERT_TRUE(Shown());
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage, "second");
    T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout("third", 0);
    EXPECT_STREQ(T_NAV_GROUP_pAlarmWindow()->pStrMessage, "third");
    T_NAV_GROUP_vExitAlarmMessage();
}

TEST_F(NoteTest, KeyRemovesTheNoteAndIsThenHandled)
{
    const U16 g = PokeGroup("G", Root(), {PokeWpt("A"), PokeWpt("B")});
    ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(g));
    T_NAV_GROUP_vSetup();
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout("note", 0);
    MSG_KEY_CHANGE k = wpm::Key(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_TRUE(T_NAV_GROUP_bHandleKeys(&k));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Page().u16HighlightIndex, 1);
    T_NAV_GROUP_vShutdown();
}

} // namespace
