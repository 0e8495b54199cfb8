// Test support for the depth tiles, the composition and the interface: lake
// cards written by tools/lakecard.py into a fresh temporary folder, a heap
// for the library, and the module's parameters back at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "lakechart/chart_lib.h"

namespace lk_tiles_test {

// A new empty folder under the system's temporary folder, removed when the
// test program ends.
std::string TempFolder(const char* tag);

// Writes a card into root/Shoalbk/ with the writer's options; root ends in
// "/". Without labels the card has its fonts but no names, symbols or
// contour labels, so that no label covers the sampled tiles.
inline std::string WriteCard(const char* tag, const std::string& options = "", bool labels = false)
{
    const std::string root = TempFolder(tag) + "/";
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY +
                            (labels ? " " : " --fonts-only ") + options + " " + root + " > /dev/null";
    EXPECT_EQ(0, system(cmd.c_str())) << cmd;
    return root;
}

// The library's heap over a buffer of its own.
class LibraryHeap {
public:
    explicit LibraryHeap(size_t bytes) : m_buffer(bytes) { EXPECT_EQ(1, ClSetHeap(m_buffer.data(), unsigned(bytes))); }
    ~LibraryHeap()
    {
        void* back = nullptr;
        ClReleaseHeap(&back);
    }
    LibraryHeap(const LibraryHeap&) = delete;
    LibraryHeap& operator=(const LibraryHeap&) = delete;

private:
    std::vector<unsigned char> m_buffer;
};

// The adapter's heap for a w x h pane: seven bytes per pixel.
inline size_t AdapterHeapBytes(int w, int h)
{
    return size_t(int(0.5 + 3.0 * w * h) + 4 * w * h);
}

// Parameters, symbol table and render switches as at start.
void ResetTilesModule();

} // namespace lk_tiles_test
