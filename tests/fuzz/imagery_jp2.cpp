// JPEG 2000 streams through the decoder adapter and both glue sets: the terrain
// set from memory, and the toolkit's reader from a file, tiled and untiled.
// Nothing may be written outside the outputs.
//
// Only small pictures are decoded: a mutated header that claims a large image
// (or many components) is parsed and let go, so that the engine spends its
// runs on the decoder's paths rather than on decoding millions of samples.
#include "card_folder.h"
#include "imagery/iit.h"
#include "imagery/iit_jp2.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxInput = 16u << 10;
constexpr uint64_t kMaxSamples = 128u * 128u * 3u;
constexpr int kMaxComponents = 4;

std::vector<char> s_load(1 << 20);
std::vector<uint8_t> s_cache(IIT_CACHE_BYTES(64, 16));

void Init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const int size = 64, count = 16;
    uint8_t* buf = s_cache.data();
    iitInitToolkit(s_load.data(), (int)s_load.size(), 1, &size, &count, &buf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    Init();
    int w = 0, h = 0;
    if (!Jp2_DecodeImage(data, (int)size, &w, &h))
        return 0;
    const int c = gLuraDecompOutput.components;
    if (c < 1 || c > kMaxComponents || (uint64_t)w * h * c > kMaxSamples) {
        Jp2_GetImage(nullptr, 1); // lets the decoder go
        return 0;
    }
    std::vector<uint8_t> out((size_t)w * h * c + 64, 0xA5);
    Jp2_GetImage(out.data(), 2);
    for (size_t i = (size_t)((w + 1) / 2) * ((h + 1) / 2) * c; i < out.size(); i++)
        if (out[i] != 0xA5)
            std::abort();

    // Every input is the same path: tiles cached from the one before would be
    // taken for this one's.
    iitEmptyCache(64);
    static const std::string path = fuzzcard::Root("jp2fuzz") + "/image.jp2";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<uint8_t> px(96 * 64 * 2 + 64, 0xA5);
    ItlImage dst{px.data(), 96, 64, 2, 96 * 64 * 2};
    const ItlRect whole{0, 0, 96, 64};
    for (ItlRect src : {ItlRect{0, 0, 96, 64}, ItlRect{0, 0, 1000, 700}, ItlRect{17, 5, 300, 300}})
        iitReadImage(path.c_str(), &dst, &src, &whole);
    for (size_t i = 96 * 64 * 2; i < px.size(); i++)
        if (px[i] != 0xA5)
            std::abort();
    return 0;
}
