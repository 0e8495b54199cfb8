// Helpers for the lake-chart tests: a library heap for the life of a test,
// the module state put back between tests, a device root in a temporary
// folder and lake cards written there by the card writer.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/l_clock.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_heap_internal.h"
#include "lakechart/db_file.h"
#include "lakechart/db_file_internal.h"
#include "support/t_support.h"

namespace lake_test {

struct FreeBlock {
    uint32_t start, size; // units
    bool operator==(const FreeBlock&) const = default;
};

// The free list in address order, from the block after the head.
inline std::vector<FreeBlock> FreeList()
{
    std::vector<FreeBlock> out;
    for (uint32_t p = g_clHeap.base.next; p != CL_HEAP_BASE && out.size() <= g_clHeap.heapSize;
         p = g_clHeap.heap[p].next)
        out.push_back({p, g_clHeap.heap[p].size});
    return out;
}

// The file layer and card state as at start (while the heap still holds the cache).
inline void ResetLibraryFiles()
{
    InitReadBuffer(1);
    db_SetReadBufferSize(DB_DEFAULT_READ_BUFFER);
    InitReadBuffer(1);
    db_ResetStats();
    db_stats.nOpenFiles = 0;
    Dbug = 0;
    cl_OpenCardFiles(nullptr);
    g_clCard.InitCalled = 0;
}

// A heap over an 8-byte aligned buffer of bytes; released (and the file
// layer reset) at the end of the scope.
class Heap {
public:
    explicit Heap(unsigned bytes) : m_buf(bytes / 8 + 1)
    {
        EXPECT_EQ(ClSetHeap(m_buf.data(), bytes), 1);
    }
    ~Heap()
    {
        ResetLibraryFiles();
        void* b = nullptr;
        ClReleaseHeap(&b);
    }
    void* Buffer() { return m_buf.data(); }

private:
    std::vector<uint64_t> m_buf;
};

// TARROW_DEVROOT pointing at a fresh folder for the life of the record.
class DeviceRoot {
public:
    DeviceRoot() : m_root(tsupport::MakeTempDir("lakechart"))
    {
        const char* old = getenv("TARROW_DEVROOT");
        m_bHadOld = old != nullptr;
        if (m_bHadOld)
            m_old = old;
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    ~DeviceRoot()
    {
        if (m_bHadOld)
            setenv("TARROW_DEVROOT", m_old.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    // The host path of a device path such as "/mnt/mmc0/Shoalbk/".
    std::string Host(const std::string& devicePath) const { return m_root + devicePath; }

private:
    std::string m_root;
    std::string m_old;
    bool m_bHadOld = false;
};

// Writes a card into the device folder (e.g. "/mnt/mmc0") with the writer's
// flags; the library's folder for it is devicePath + "/Shoalbk/".
inline void WriteCard(const DeviceRoot& dev, const std::string& devicePath, const std::string& flags = "")
{
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + dev.Host(devicePath) +
                            " " + flags + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Writes several cards in one run of the writer: each entry is a device
// folder and its flags.
inline void WriteCards(const DeviceRoot& dev, const std::vector<std::pair<std::string, std::string>>& cards)
{
    std::string tools = TARROW_LAKECARD_PY;
    tools = tools.substr(0, tools.rfind('/'));
    std::string cmd = std::string(TARROW_PYTHON) + " -c 'import sys, shlex; sys.path.insert(0, \"" + tools +
                      "\"); import lakecard; sys.exit(max(lakecard.main(shlex.split(a)) for a in sys.argv[1:]))'";
    for (const auto& [path, flags] : cards)
        cmd += " \"" + dev.Host(path) + " " + flags + "\"";
    cmd += " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Starts the manual clock and a thread that lets timed waits on it run
// out at once, so that pauses cost no real time; for death-test children.
inline void RunPausesAtOnce()
{
    L_CLOCK_UseManualClock(TRUE);
    std::thread([] {
        for (;;) {
            if (L_CLOCK_ManualWaiters() > 0)
                L_CLOCK_Advance(60000);
            usleep(1000);
        }
    }).detach();
}

} // namespace lake_test
