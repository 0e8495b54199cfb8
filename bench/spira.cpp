// Anchor protocol: parse, check and free per message against json-c parsing
// and freeing the same texts; composing in memory; a 64 KiB firmware download
// through a stand-in accessory task that replies at once.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bluetooth/u_accessory.h"
#include "bluetooth/u_bluetooth_spira.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_ids.h"

namespace {

// Indexed by range(0), 0 to 3: a command, a full device-info response, a nak with no body, and a
// setSpiraMode whose input has target instead of mode.
const std::string kTexts[] = {
    R"({"apiver":1,"id":1001,"type":"spiraMsgCmd","method":"setSpiraMode","input":{"mode":"spiraModeRoughWater"}})",
    R"({"apiver":1,"id":1002,"type":"spiraMsgRsp","method":"getDeviceInfo","result":"spiraResultSuccess","output":{)"
    R"("designation":"spiraDesignationLeft","macAddress":"00:11:22:33:44:55","peerType":"spiraPeerTypeSpira",)"
    R"("deviceName":"Bow anchor","version":1200,"connected":true,"battery":80,"serialNumber":"SN0001"}})",
    R"({"apiver":1,"id":1003,"type":"spiraMsgNak","method":"deploySpira"})",
    R"({"apiver":1,"id":1004,"type":"spiraMsgCmd","method":"setSpiraMode","input":{"target":"spiraTargetAll"}})",
};
// Labels kept in step with kTexts by index.
const char* const kNames[] = {"command", "device_info", "nak", "rejected"};

void BM_Parse(benchmark::State& state)
{
    const std::string& text = kTexts[state.range(0)];
    spiraAddress a = {};
    spiraMessage m;
    // The same message struct is reused each pass; the parser's return value is kept so the call
    // isn't dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(U_BLUETOOTH_SPIRA_nParseSpiraMessage(&a, (const U8*)text.c_str(), 0, &m));
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_Parse)->DenseRange(0, 3);

void BM_JsonC(benchmark::State& state)
{
    const std::string& text = kTexts[state.range(0)];
    for (auto _ : state) {
        // Parse and free each pass, matching the parse-check-free work measured on the protocol
        // side.
        json_object* o = json_tokener_parse(text.c_str());
        benchmark::DoNotOptimize(o);
        json_object_put(o);
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_JsonC)->DenseRange(0, 3);

void BM_Compose(benchmark::State& state)
{
    spiraAddress a = {};
    spiraMessage m;
    // Parsed once so m holds a full device-info response to compose every iteration.
    U_BLUETOOTH_SPIRA_nParseSpiraMessage(&a, (const U8*)kTexts[1].c_str(), 0, &m);
    U8 buf[4096];
    // The composer reports each text's size on standard output.
    FILE* keep = stdout;
    // Standard output goes to /dev/null for the timed loop and is put back after it.
    stdout = fopen("/dev/null", "w");
    for (auto _ : state)
        benchmark::DoNotOptimize(U_BLUETOOTH_SPIRA_nComposeSpiraMessage(&m, buf, sizeof buf));
    fclose(stdout);
    stdout = keep;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compose);

// A stand-in accessory task that answers every frame at once.
void BM_Download64K(benchmark::State& state)
{
    // Runs once a process: kernel, database and the TACC mailbox are shared by every repeat of the
    // benchmark.
    static bool once = [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_TASK_MAILBOX_vPublish(FCID_TACC, M_ACC_COMM, "TACC", __FILE__, __LINE__);
        return true;
    }();
    (void)once;
    L_CLOCK_UseManualClock(TRUE);
    std::atomic<bool> stop{false};
    std::atomic<U64> frames{0};
    std::thread task([&] {
        for (;;) {
            auto* msg = (MSG_SEND_2_ACCESSORY*)L_MBOX_ReceiveWait(M_ACC_COMM);
            if (!msg->pu8Transmit) {
                H_MEMORY_vFree(msg);
                return;
            }
            frames++;
            L_MBOX_Send(msg->replyMailbox, &msg->header.msghdr, ACCESSORY_PRIORITY, 0);
        }
    });
    // Advances the manual clock 50 ms whenever a thread waits on it, so timed waits end without
    // real delay.
    std::thread clock([&] {
        while (!stop) {
            if (L_CLOCK_ManualWaiters() > 0)
                L_CLOCK_Advance(50);
            else
                std::this_thread::yield();
        }
    });
    std::vector<U8> image(65536, 0x5A);
    for (auto _ : state) {
        // Starts a download of the 64 KiB image, then hands each reply to the programmer until its
        // status leaves DOWNLOAD_RUNNING.
        void* d = U_ACCESSORY_pvStartCodeDownload(1, image.data(), (U32)image.size(), M_ACC_REPLY, 0, 0,
                                                  DESTINATION_LITTLE_ENDIAN);
        E_STATUS s;
        do
            s = U_ACCESSORY_eProcessProgramming(d, (MSG_SEND_2_ACCESSORY*)L_MBOX_ReceiveWait(M_ACC_REPLY));
        while (s == DOWNLOAD_RUNNING);
        // Any status but success marks the run as failed.
        if (s != DOWNLOAD_SUCCESS)
            state.SkipWithError("download failed");
    }
    stop = true;
    // Zeroed by calloc, so pu8Transmit is null and the task returns.
    auto* quit = (MSG_SEND_2_ACCESSORY*)H_MEMORY_pvCalloc(1, sizeof(MSG_SEND_2_ACCESSORY));
    L_MBOX_Send(M_ACC_COMM, &quit->header.msghdr, 0, 0);
    task.join();
    clock.join();
    L_CLOCK_UseManualClock(FALSE);
    // A rate counter, dividing the frames sent by the run's time.
    state.counters["frames/s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
// Real time, since the work spreads over three threads.
BENCHMARK(BM_Download64K)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
