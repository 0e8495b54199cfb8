#include "core/u_shutdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_clock_drive.h"

namespace {

enum Mode { PROMPT, LATE, HELD };

// A task thread that answers CMD_ID_SHUTDOWN on its mailbox.
class Responder {
public:
    Responder(MBOX box, Mode mode) : m_box(box), m_mode(mode), m_thread([this] { Run(); }) {}
    ~Responder()
    {
        Release();
        auto* stop = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        stop->Cmd = CMD_ID_INVALID_ID;
        L_MBOX_Send(m_box, &stop->msghdr, 3, 0);
        m_thread.join();
    }
    void Release() { m_release = true; }
    std::vector<MsgHeader*> Got()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_got;
    }
    int Order() const { return m_order; }

    static std::atomic<int> s_sequence;

private:
    void Run()
    {
        while (MsgHeader* h = L_MBOX_ReceiveWait(m_box)) {
            if (reinterpret_cast<GENERIC_MESSAGE*>(h)->Cmd != CMD_ID_SHUTDOWN) {
                H_MEMORY_vFree(h);
                return;
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_got.push_back(h);
            }
            m_order = ++s_sequence;
            if (m_mode != PROMPT)
                while (!m_release)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            H_MEMORY_vDumpMail(h);
        }
    }

    MBOX m_box;
    Mode m_mode;
    std::atomic<bool> m_release{false};
    std::atomic<int> m_order{0};
    std::mutex m_lock;
    std::vector<MsgHeader*> m_got;
    std::thread m_thread;
};
std::atomic<int> Responder::s_sequence{0};

void Register(const char* key, MBOX box)
{
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(H_ITEMS_KeyFromText(key), (U32)box, P_NORMAL,
                                                 D_MAILBOX, nullptr, DB_NEVER_EXPIRES));
}

// Moves the manual clock in small steps while the walk waits on it, until
// the condition holds.
bool DriveUntil(const std::function<bool()>& done)
{
    // Small steps: a prompt answer must beat the 500 ms wait even on a
    // loaded machine, where a responder thread may get no CPU for a while.
    return tsupport::DriveClockUntil(done, 20000, {.stepMs = 5, .pause = std::chrono::milliseconds(1)});
}

class ShutdownTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
    }
    void TearDown() override
    {
        H_DATABASE_vInit();
        L_CLOCK_UseManualClock(FALSE);
    }
};

TEST(ShutdownAllAnswer, OneMessageServesEveryTask)
{
    L_CLOCK_UseManualClock(TRUE);
    H_DATABASE_vInit();
    Register("TAAA", M_PLUMEO);
    Register("TBBB", M_DOWNRIGGER);
    Register("TNVR", M_NVRAM);
    {
        Responder a(M_PLUMEO, PROMPT), b(M_DOWNRIGGER, PROMPT), nvr(M_NVRAM, PROMPT);
        tsupport::ClockThread stop([] { U_SHUTDOWN_vShutdown(nullptr); });
        EXPECT_TRUE(DriveUntil([&] { return stop.Done(); }));
        stop.Finish();
        ASSERT_EQ(a.Got().size(), 1u);
        ASSERT_EQ(b.Got().size(), 1u);
        ASSERT_EQ(nvr.Got().size(), 1u);
        EXPECT_EQ(a.Got()[0], b.Got()[0]);
        EXPECT_EQ(a.Got()[0], nvr.Got()[0]);
        EXPECT_GT(nvr.Order(), std::max(a.Order(), b.Order()));
    }
    H_DATABASE_vInit();
    L_CLOCK_UseManualClock(FALSE);
}

// A task that never answers, or answers only after its time ran out: its
// block is never handed to another task, the rest are still stopped, and the
// settings task comes last and is waited for without limit.
TEST_P(ShutdownTest, SlowTaskKeepsItsBlock)
{
    const Mode slowMode = GetParam();
    Register("TAAA", M_PLUMEO);
    Register("TBBB", M_DOWNRIGGER);
    Register("TSLO", M_GATEWAY);
    Register("TKBD", M_GWNAVDATA);
    Register("TDSP", M_GATEWAY_NAV);
    Register("TNVR", M_NVRAM);
    const FOURCHARID keep[] = {FCID_TDSP, FCID_TKBD, FCID_TSND, 0};
    // The walk's order, to know which tasks come after the slow one.
    std::vector<FOURCHARID> walk;
    MULTI_FETCH_CONTROL_STRUCTURE ctl = {};
    ctl.cMatch = 'T';
    while (H_DATABASE_bFetchNextBeginningWith(&ctl))
        walk.push_back(ctl.id);
    auto after = [&](const char* k) {
        auto at = [&](FOURCHARID id) { return std::find(walk.begin(), walk.end(), id) - walk.begin(); };
        return at(H_ITEMS_KeyFromText(k)) > at(FOURCC("TSLO"));
    };
    {
        Responder a(M_PLUMEO, PROMPT), b(M_DOWNRIGGER, PROMPT), kbd(M_GWNAVDATA, PROMPT), dsp(M_GATEWAY_NAV, PROMPT);
        Responder nvr(M_NVRAM, HELD);
        std::unique_ptr<Responder> slow;
        if (slowMode == LATE)
            slow = std::make_unique<Responder>(M_GATEWAY, LATE);

        tsupport::ClockThread stop([&] { U_SHUTDOWN_vShutdown(keep); },
                                   [&] {
                                       if (slow)
                                           slow->Release();
                                       nvr.Release();
                                   });
        // The late task answers while the walk waits for a later one.
        ASSERT_TRUE(DriveUntil([&] {
            if (slow && ((after("TAAA") && !a.Got().empty()) || (after("TBBB") && !b.Got().empty()) ||
                         !nvr.Got().empty()))
                slow->Release();
            return !nvr.Got().empty();
        }));
        if (slow)
            slow->Release();
        // Held without limit: time passes, the shutdown still waits.
        for (int i = 0; i < 20; ++i)
            L_CLOCK_Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(stop.Done());
        nvr.Release();
        EXPECT_TRUE(stop.WaitUntilDone(5000));
        stop.Finish();

        EXPECT_TRUE(kbd.Got().empty());
        EXPECT_TRUE(dsp.Got().empty());
        ASSERT_EQ(a.Got().size(), 1u);
        ASSERT_EQ(b.Got().size(), 1u);
        ASSERT_EQ(nvr.Got().size(), 1u);
        EXPECT_GT(nvr.Order(), std::max(a.Order(), b.Order()));

        if (slow) {
            // Its late answer freed the block it was left with.
            ASSERT_EQ(slow->Got().size(), 1u);
            return;
        }
        MsgHeader* slowBlock = L_MBOX_Receive(M_GATEWAY); // still queued there
        ASSERT_NE(slowBlock, nullptr);
        EXPECT_EQ(L_MBOX_Receive(M_GATEWAY), nullptr);
        // A block is reused only after its answer: no task after the slow
        // one may get the block the slow one kept.
        if (after("TAAA")) {
            EXPECT_NE(a.Got()[0], slowBlock);
        }
        if (after("TBBB")) {
            EXPECT_NE(b.Got()[0], slowBlock);
        }
        EXPECT_NE(nvr.Got()[0], slowBlock); // served last
        H_MEMORY_vFree(slowBlock);
    }
}

INSTANTIATE_TEST_SUITE_P(Slow, ShutdownTest, ::testing::Values(LATE, HELD),
                         [](const auto& info) { return info.param == LATE ? std::string("Late") : std::string("Silent"); });

} // namespace
