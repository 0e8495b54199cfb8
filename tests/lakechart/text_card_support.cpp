/*
 * Helpers for the text tests. WriteCard runs the card writer into a new temporary root and returns
 * its Shoalbk folder, and Remove cuts that suffix off to delete the whole root. LibraryHeap hands
 * the library a heap for its own lifetime. Canvas places the bitmap between guard bytes of the
 * fill value, so any write outside it shows.
 */
#include "text_card_support.h"

#include "lakechart/cl_heap.h"
#include "support/t_support.h"

#include <algorithm>

namespace lk_text_test {

std::string WriteCard(const char* tag, const std::string& options)
{
    const std::string root = tsupport::MakeTempDir(std::string("lk_text_") + tag) + "/";
    const std::string cmd =
        std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + options + " " + root + " > /dev/null";
    EXPECT_EQ(0, system(cmd.c_str())) << cmd;
    return root + "Shoalbk/";
}

void Remove(const std::string& folder)
{
    // Expects the exact string WriteCard returned, since a fixed-length suffix is cut without
    // checking.
    const std::string root = folder.substr(0, folder.size() - std::string("Shoalbk/").size());
    tsupport::RemoveTree(root);
}

LibraryHeap::LibraryHeap(size_t bytes) : m_buffer(bytes)
{
    EXPECT_EQ(1, ClSetHeap(m_buffer.data(), unsigned(bytes)));
}

LibraryHeap::~LibraryHeap()
{
    void* back = nullptr;
    ClReleaseHeap(&back);
}

// The store holds w * h pixels with kGuard bytes on each side, all set to fill; pBits starts after
// the first guard.
Canvas::Canvas(int w, int h, unsigned char fill) : m_store(size_t(w) * h + 2 * kGuard, fill), m_fill(fill)
{
    BmInit(&bm);
    bm.nWidth = w;
    bm.nHeight = h;
    bm.pBits = m_store.data() + kGuard;
}

int Canvas::Count(unsigned char index) const
{
    int n = 0;
    for (int i = 0; i < bm.nWidth * bm.nHeight; ++i)
        n += bm.pBits[i] == index;
    return n;
}

bool Canvas::GuardsIntact() const
{
    for (size_t i = 0; i < kGuard; ++i)
        if (m_store[i] != m_fill || m_store[m_store.size() - 1 - i] != m_fill)
            return false;
    return true;
}

// The first matching pixel sets all four bounds. With no match the result is false and the outputs
// are left untouched.
bool Canvas::Box(unsigned char index, int* x0, int* r0, int* x1, int* r1) const
{
    bool any = false;
    for (int r = 0; r < bm.nHeight; ++r)
        for (int x = 0; x < bm.nWidth; ++x) {
            if (At(x, r) != index)
                continue;
            if (!any) {
                *x0 = *x1 = x;
                *r0 = *r1 = r;
                any = true;
            }
            *x0 = std::min(*x0, x);
            *x1 = std::max(*x1, x);
            *r0 = std::min(*r0, r);
            *r1 = std::max(*r1, r);
        }
    return any;
}

} // namespace lk_text_test
