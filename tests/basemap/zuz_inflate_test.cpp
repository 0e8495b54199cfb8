// Inflating a block's zlib stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include "basemap/zuz_util.h"

using namespace Quillon;

namespace {

std::vector<byte> Deflated(size_t n)
{
    std::vector<byte> plain(n);
    for (size_t i = 0; i < n; i++)
        plain[i] = static_cast<byte>(i % 251);
    uLongf size = compressBound(n);
    std::vector<byte> out(size);
    compress2(out.data(), &size, plain.data(), n, 6);
    out.resize(size);
    return out;
}

TEST(ZuzInflate, WholeStreamsOfAnyLengthComeBackWhole)
{
    // lengths at and around the 4096-byte chunk
    for (size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(8192), size_t(30000)}) {
        std::vector<byte> in = Deflated(n);
        std::vector<byte> out;
        ASSERT_TRUE(Util::Decompress(in.data(), static_cast<int>(in.size()), &out).ok()) << n;
        ASSERT_EQ(n, out.size());
        for (size_t i = 0; i < n; i++)
            ASSERT_EQ(i % 251, out[i]) << n << " at " << i;
    }
}

TEST(ZuzInflate, InflationStopsAtTheCap)
{
    std::vector<byte> in = Deflated(10000);
    std::vector<byte> out;
    EXPECT_TRUE(Util::Decompress(in.data(), static_cast<int>(in.size()), &out, 10000).ok());
    ZuzStatus s = Util::Decompress(in.data(), static_cast<int>(in.size()), &out, 8192);
    EXPECT_STREQ("block inflates beyond 8192 bytes", s.what());
    EXPECT_FALSE(s.IsInflateError());
    EXPECT_TRUE(out.empty());
}

TEST(ZuzInflate, DamagedInputIsTheInflatersOwnError)
{
    std::vector<byte> out;
    const byte notZlib[] = {0x12, 0x34, 0x56, 0x78, 0x9a};
    ZuzStatus s = Util::Decompress(notZlib, sizeof notZlib, &out);
    EXPECT_TRUE(s.IsInflateError());
    EXPECT_STREQ("decompression failed", s.what());
    EXPECT_TRUE(Util::Decompress(notZlib, -1, &out).IsInflateError());
    // no bytes at all: nothing inflated, no error
    EXPECT_TRUE(Util::Decompress(notZlib, 0, &out).ok());
    EXPECT_TRUE(out.empty());
}

// One inflater for stream after stream, as the tile reader uses it: whatever
// length a block states, and after a damaged stream, each result is the one
// a fresh inflater gives.
TEST(ZuzInflate, AReusedInflaterGivesWhatAFreshOneGivesWhateverLengthIsStated)
{
    ZuzInflater inflater;
    const byte notZlib[] = {0x12, 0x34, 0x56, 0x78, 0x9a};
    for (size_t n : {size_t(0), size_t(100), size_t(4096), size_t(30000)}) {
        std::vector<byte> in = Deflated(n), fresh, out;
        ASSERT_TRUE(Util::Decompress(in.data(), static_cast<int>(in.size()), &fresh).ok());
        for (size_t stated : {size_t(0), n, n + 1, n / 2, size_t(1), size_t(1) << 40}) {
            ASSERT_TRUE(inflater.Inflate(in.data(), static_cast<int>(in.size()), &out, stated).ok()) << n;
            EXPECT_EQ(fresh, out) << n << " stated " << stated;
            EXPECT_TRUE(inflater.Inflate(notZlib, sizeof notZlib, &out, stated).IsInflateError());
            EXPECT_TRUE(out.empty());
        }
        // The cap holds whatever is stated.
        if (n > 4096) {
            ZuzStatus s = inflater.Inflate(in.data(), static_cast<int>(in.size()), &out, n, 4096);
            EXPECT_STREQ("block inflates beyond 4096 bytes", s.what());
            EXPECT_TRUE(out.empty());
        }
    }
}

} // namespace
