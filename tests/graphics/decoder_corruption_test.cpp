#include "decoder_fuzz_body.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Valid-looking seeds, then thousands of mutations of them, under the sanitizers:
// corrupt data must be drawn clipped or not at all: every run leaves the guard
// words, the input and the bitmap outside its pane as they were, and each kind
// of decoder draws into the pane in some of the runs.
TEST(DecoderCorruption, MutatedPicturesStayInsideTheirBuffers)
{
    std::mt19937 rng(20240601);
    std::vector<std::vector<U8>> seeds;
    // Each decoder's picture across the pane's corner and wholly inside it,
    // with and without the icons' mask.
    for (U8 which = 0; which < 14; which++)
        for (U8 at : {20, 40})
            for (U8 extra : {2, 3}) {
                std::vector<U8> s = {which, 9, 7, at, at, 150, extra, 2};
                for (int i = 0; i < 64; i++)
                    s.push_back((U8)(i % 7 == 0 ? 0x5A : i * 37));
                seeds.push_back(s);
            }
    int ran[14] = {}, drew[14] = {};
    // Every seed at every position along a row and a column through the pane,
    // so that each edge of the clip is met at every offset.
    for (const std::vector<U8>& seed : seeds)
        for (int axis = 3; axis <= 4; axis++)
            for (int p = 0; p < 96; p++) {
                std::vector<U8> in = seed;
                in[(size_t)axis] = (U8)p;
                const gfxfuzz::Outcome o = gfxfuzz::RunDecoders(in.data(), in.size());
                ASSERT_TRUE(o.guardsIntact) << "decoder " << (int)in[0] << " at byte " << axis << " = " << p;
                ASSERT_TRUE(o.paneKept) << "decoder " << (int)in[0] << " at byte " << axis << " = " << p;
                ASSERT_TRUE(o.inputKept) << "decoder " << (int)in[0] << " at byte " << axis << " = " << p;
            }
    for (int round = 0; round < 6000; round++) {
        std::vector<U8> in = seeds[rng() % seeds.size()];
        int edits = 1 + rng() % 8;
        for (int e = 0; e < edits; e++) {
            switch (rng() % 4) {
            case 0: in[rng() % in.size()] = (U8)rng(); break;
            case 1: in.resize(8 + rng() % (in.size() - 7)); break;
            case 2: in.insert(in.begin() + 8, (U8)rng()); break;
            default: in[8 + rng() % (in.size() - 8 ? in.size() - 8 : 1) % in.size()] = 0xFF; break;
            }
            if (in.size() < 9)
                in.resize(9, 0);
        }
        const gfxfuzz::Outcome o = gfxfuzz::RunDecoders(in.data(), in.size());
        const int which = in[0] % 14;
        ASSERT_TRUE(o.guardsIntact) << "round " << round << ", decoder " << which;
        ASSERT_TRUE(o.paneKept) << "round " << round << ", decoder " << which;
        ASSERT_TRUE(o.inputKept) << "round " << round << ", decoder " << which;
        ran[which] += o.ran;
        drew[which] += o.drawn > 0;
    }
    // The polygon clip (13) draws nothing; every other decoder drew in some runs.
    for (int which = 0; which < 14; which++) {
        EXPECT_GT(ran[which], 100) << "decoder " << which;
        if (which != 13) {
            EXPECT_GT(drew[which], 0) << "decoder " << which;
        }
    }
}

} // namespace
