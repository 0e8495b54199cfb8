/*
 * Lets a test run any lambda as a kernel task. Task entries are plain function pointers, so each
 * task number gets its own instantiated Entry, which calls the std::function stored for that
 * number. A global gtest environment initialises the kernel once, before any test.
 */
#include "k_support.h"

#include <array>
#include <utility>

#include "kernel/l_kernel.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace ktest {
namespace {

// One body per task number, from 0 to ntasks.
std::function<void()> g_bodies[ntasks + 1];

template <int N> void Entry() { g_bodies[N](); }

template <int... N> constexpr std::array<TASK_ENTRY, sizeof...(N)> MakeEntries(std::integer_sequence<int, N...>)
{
    return {&Entry<N>...};
}
const auto g_entries = MakeEntries(std::make_integer_sequence<int, ntasks + 1>{});

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { L_KERNEL_vInit(); }
};
// Registered during static initialisation, so SetUp runs before the first test.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

} // namespace

ERC StartTask(TASK t, std::function<void()> body)
{
    // The body is stored before the entry is set and the task started, so the new task finds it in
    // place.
    g_bodies[t] = std::move(body);
    L_TASK_SetEntry(t, g_entries[t]);
    return L_TASK_Start(t);
}

bool WaitUntil(const std::function<bool()>& pred, int boundMs)
{
    return tsupport::WaitUntil(pred, boundMs);
}

bool WaitForManualWaiters(U32 n)
{
    return WaitUntil([n] { return L_CLOCK_ManualWaiters() >= n; });
}

} // namespace ktest
