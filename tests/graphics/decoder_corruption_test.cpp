#include "decoder_fuzz_body.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Valid-looking seeds, then thousands of mutations of them, under the sanitizers:
// corrupt data must be drawn clipped or not at all, never read or written out of bounds.
TEST(DecoderCorruption, MutatedPicturesStayInsideTheirBuffers)
{
    std::mt19937 rng(20240601);
    std::vector<std::vector<U8>> seeds;
    for (U8 which = 0; which < 14; which++) {
        std::vector<U8> s = {which, 9, 7, 20, 20, 150, 3, 2};
        for (int i = 0; i < 64; i++)
            s.push_back((U8)(i % 7 == 0 ? 0x5A : i * 37));
        seeds.push_back(s);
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
        gfxfuzz::RunDecoders(in.data(), in.size());
    }
    SUCCEED();
}

} // namespace
