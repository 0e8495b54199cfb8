// The chart-source selector: its choices for the cards present, the fall
// back to Auto when the chosen card is gone; the no-fix question.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_menu.h"
#include "chart/t_chart_menu_support.h"
#include "chart/t_chart_readb.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/u_chart_cache.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_ids.h"
#include "support/t_clock_mode.h"

using namespace chart_test;
using chart_menu_test::Choice;
using chart_menu_test::Choices;

namespace {

// Both the fixture's SetUp and the no-fix test call this, and call_once keeps the kernel from
// being initialised a second time in the same process.
void InitKernelOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { L_KERNEL_vInit(); });
}

// Every pointer handed to the nav UI note hook is kept here, so tests can check which note was
// shown and how often; it is cleared before each check.
std::vector<const ARRAY_OF_STRING_PTRS*> g_notes;
void RecordNote(const ARRAY_OF_STRING_PTRS* p) { g_notes.push_back(p); }

alignas(16) unsigned char s_arena[1 << 16];
size_t s_used = 0;
// This is a bump allocator in a fixed arena. The offset is rounded up to a multiple of 16, so with
// s_used 5 and n 10, at is 16 and s_used becomes 26. A request that does not fit returns nullptr
// and leaves s_used unchanged.
void* Alloc(U32 n)
{
    const size_t at = (s_used + 15) & ~(size_t)15;
    if (at + n > sizeof s_arena)
        return nullptr;
    s_used = at + n;
    return s_arena + at;
}

class ChartSourceMenu : public ::testing::Test {
protected:
    DeviceRoot m_dev;
    CHARTCONFIG2 m_list[T_CHART_READB_MAX_ENTRIES];
    MAPDIRECTORY2* m_dirs[T_CHART_READB_MAX_ENTRIES];

    // SetUp resets the database, the chart state and the cache, then installs RecordNote as the
    // only service, so no earlier test's state or notes carry over.
    void SetUp() override
    {
        InitKernelOnce();
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_CACHE_vInit();
        T_CHART_SERVICES svc = {};
        svc.nav.pfnSetNavUINote = RecordNote;
        T_CHART_vSetServices(&svc);
        g_notes.clear();
        // The registration goes to the menu task's mailbox.
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Drain discards what this setup puts in the mailbox, so later Drain counts see only the
        // step under test.
        Drain();
    }
    void TearDown() override
    {
        Drain();
        U_CHART_CACHE_vInit();
        T_CHART_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
    }
    // Drain frees each message taken from the menu mailbox and returns how many there were,
    // letting a test count the registrations.
    static int Drain()
    {
        int n = 0;
        while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
            H_MEMORY_vFree(m);
            ++n;
        }
        return n;
    }
    // Cards in the slots: "chart", "fishnchip" (both kinds of vendor file) or "".
    void Cards(const std::string& slot0, const std::string& slot1)
    {
        const std::string kinds[2] = {slot0, slot1};
        for (int slot = 0; slot < 2; ++slot) {
            // An empty name writes the slot's card flag as absent and writes no file. "chart"
            // writes only the NV2 file, and "fishnchip" also writes the NV3 file.
            const bool present = !kinds[slot].empty();
            H_DATABASE_bUpdateEverythingBoolean(slot == 0 ? FCID_CSD0 : FCID_CSD1, present, P_NORMAL, D_UNKNOWN,
                                                nullptr, DB_NEVER_EXPIRES);
            if (!present)
                continue;
            WriteFile(m_dev.Card(slot, "RUDIRARA/CHARTS/CARD.NV2"), {1, 2, 3});
            if (kinds[slot] == "fishnchip")
                WriteFile(m_dev.Card(slot, "RUDIRARA/CHARTS/FISH.NV3"), {1, 2, 3});
        }
        // The arena is reused from its start for every chart read, so repeated calls within one
        // test do not run it out.
        s_used = 0;
        T_CHART_READB_nInitCharts(m_list, m_dirs, Alloc);
    }
    static void Choose(CHART_SELECT_FILE_TYPE e)
    {
        // The choice is written to both the chart state and FCID_SCSL, so the code under test and
        // Scsl start from the same value.
        T_CHART_pState()->ChartSelect = e;
        H_DATABASE_bUpdateValueU32(FCID_SCSL, e, P_NORMAL);
    }
    static U32 Scsl()
    {
        // The value stays 99 if the fetch does not write it.
        U32 v = 99;
        H_DATABASE_bFetchU32(FCID_SCSL, &v, nullptr, nullptr);
        return v;
    }
};

// Expected entries pair a text's address with its value. Vexmap and Lindel share
// CHART_SELECT_INTERNAL and differ only in text.
const Choice kAuto{&Auto, CHART_SELECT_AUTO};
const Choice kVexmap{&Vexmap, CHART_SELECT_INTERNAL};
const Choice kLindel{&Lindel, CHART_SELECT_INTERNAL};
const Choice kCard{&Chart_Card, CHART_SELECT_CHART};
const Choice kFish{&FishNChip_Card, CHART_SELECT_FISHNCHIP};
const Choice kBasemap{&Shoalbook, CHART_SELECT_VANTELO_BASEMAP};

TEST_F(ChartSourceMenu, ChoicesFollowTheCardInSlotZero)
{
    struct Case {
        const char* slot0;
        const char* slot1;
        BOOLEAN bLindel;
        std::vector<Choice> want;
    };
    // The Lindel flag only swaps the internal text. A card in slot 1 adds no choice, and a
    // fishnchip card in slot 0 adds both card entries.
    const Case cases[] = {
        {"", "", FALSE, {kAuto, kVexmap, kBasemap}},
        {"", "", TRUE, {kAuto, kLindel, kBasemap}},
        {"chart", "", FALSE, {kAuto, kVexmap, kCard, kBasemap}},
        {"fishnchip", "", FALSE, {kAuto, kVexmap, kCard, kFish, kBasemap}},
        {"", "fishnchip", FALSE, {kAuto, kVexmap, kBasemap}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot0) + "|" + c.slot1);
        // Both card trees are removed, so files written for an earlier case cannot add choices to
        // this one.
        tsupport::RemoveTree(m_dev.Card(0, ""));
        tsupport::RemoveTree(m_dev.Card(1, ""));
        Cards(c.slot0, c.slot1);
        T_CHART_pState()->bLindel = c.bLindel;
        // This Drain empties the mailbox, so the count at the end of the case sees only this
        // registration.
        Drain();
        T_CHART_vRegisterChartSelectMenuItem();
        EXPECT_EQ(c.want, Choices());
        EXPECT_EQ(1, Drain()) << "one selector registration";
    }
}

TEST_F(ChartSourceMenu, ChosenCardGoneFallsBackToAutoWithTheNote)
{
    for (CHART_SELECT_FILE_TYPE chosen : {CHART_SELECT_CHART, CHART_SELECT_FISHNCHIP}) {
        Cards("", "chart"); // a chart card only in slot 1 cannot be chosen
        Choose(chosen);
        // Clearing here lets the size check count only the notes from this registration call.
        g_notes.clear();
        T_CHART_vCallRegisterChartSelectMenuItem();
        EXPECT_EQ(CHART_SELECT_AUTO, T_CHART_pState()->ChartSelect);
        EXPECT_EQ(0u, Scsl());
        ASSERT_EQ(1u, g_notes.size());
        EXPECT_EQ(&Chart_Card_Not_Found, g_notes[0]);
        EXPECT_STREQ("Selected Chart Card not found. Switching to Auto Chart Select.",
                     Chart_Card_Not_Found[0]);
    }
}

TEST_F(ChartSourceMenu, OtherChoicesStayWithoutCards)
{
    // Internal and basemap choices need no card, so they stay with both slots empty and raise no
    // note.
    for (CHART_SELECT_FILE_TYPE chosen : {CHART_SELECT_INTERNAL, CHART_SELECT_VANTELO_BASEMAP}) {
        Cards("", "");
        Choose(chosen);
        T_CHART_vRegisterChartSelectMenuItem();
        EXPECT_EQ(chosen, T_CHART_pState()->ChartSelect);
        EXPECT_EQ((U32)chosen, Scsl());
        EXPECT_TRUE(g_notes.empty());
    }
    // The chosen card is still there.
    Cards("chart", "");
    Choose(CHART_SELECT_CHART);
    T_CHART_vRegisterChartSelectMenuItem();
    EXPECT_EQ(CHART_SELECT_CHART, T_CHART_pState()->ChartSelect);
    EXPECT_TRUE(g_notes.empty());
}

// -1: the item is not written; 1 written and valid; 0 written with a
// one-second time-out that the caller lets run out.
void Item(FOURCHARID id, int state, U32 value = 1)
{
    if (state < 0)
        return;
    // State 0 writes the item with an expiry of 1 instead of never, so once the test advances the
    // clock by 2000 the item has timed out.
    H_DATABASE_bUpdateEverythingU32(id, value, P_NORMAL, D_UNKNOWN, nullptr, state == 0 ? 1 : DB_NEVER_EXPIRES);
}

TEST(ChartNoFix, TruthTable)
{
    struct Case {
        int fix;     // "IPFI" state
        U32 fixValue;
        int lat, lon, hdg;
        BOOLEAN want;
    };
    const Case cases[] = {
        {-1, 1, 1, 1, 1, FALSE}, // no fix indicator at all
        {0, 1, 1, 1, 1, FALSE},  // fix indicator not valid
        {0, 0, 0, 0, 0, FALSE},
        {1, 0, 1, 1, 1, TRUE},   // fix indicator says none
        {1, 1, 0, 1, 1, TRUE},   // no latitude
        {1, 1, 1, 0, 1, TRUE},   // no longitude
        {1, 1, 1, -1, 1, TRUE},
        {1, 1, 1, 1, 0, TRUE},   // position without heading
        {1, 1, 1, 1, -1, TRUE},
        {1, 2, 1, 1, 1, FALSE},  // a full fix
    };
    InitKernelOnce();
    tsupport::ClockMode clock(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fix << "/" << c.fixValue << " " << c.lat << c.lon << c.hdg);
        // Each case starts from an empty database, so an item written in one case, or left out of
        // it, does not carry into the next.
        H_DATABASE_vInit();
        Item(FCID_IPFI, c.fix, c.fixValue);
        Item(FCID_ILAT, c.lat);
        Item(FCID_ILON, c.lon);
        Item(FCID_IHDG, c.hdg);
        // Advancing 2000 puts every state-0 item past its one-second time-out before
        // T_CHART_bGPSNoFix is asked.
        L_CLOCK_Advance(2000);
        H_DATABASE_vSendAllInvalidData();
        EXPECT_EQ(c.want, T_CHART_bGPSNoFix());
    }
    // The database is reset at the end so the items this test wrote do not reach other tests.
    H_DATABASE_vInit();
}

} // namespace
