// Tiled-image files through the toolkit's reader with its caches, at several
// scales, and their metadata section. Header values, tile entries and metadata
// directories are all outside input.
#include "card_folder.h"
#include "imagery/iit.h"
#include "imagery/tpg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Globals, so the load buffer and both tile caches handed to the toolkit stay alive across runs.
// There are 8 tiles each, of sizes 64 and 32.
std::vector<char> s_load(1 << 20);
std::vector<uint8_t> s_c0(IIT_CACHE_BYTES(64, 8)), s_c1(IIT_CACHE_BYTES(32, 8));

void Init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const int sizes[2] = {64, 32}, counts[2] = {8, 8};
    uint8_t* bufs[2] = {s_c0.data(), s_c1.data()};
    // Runs once per process; each later input reuses the same toolkit and caches.
    iitInitToolkit(s_load.data(), (int)s_load.size(), 2, sizes, counts, bufs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 256 KiB are passed over.
    if (size > (256u << 10))
        return 0;
    Init();
    static const std::string path = fuzzcard::Root("tpgfuzz") + "/image.tpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Every input is written to the same path, so both caches are emptied; otherwise tiles from
    // the previous file would be taken for this one's.
    iitEmptyCache(64);
    iitEmptyCache(32);
    for (int depth : {2, 3}) {
        std::vector<uint8_t> px(80 * 60 * depth + 64, 0xA5);
        ItlImage dst{px.data(), 80, 60, depth, (unsigned)(80 * 60 * depth)};
        const ItlRect whole{0, 0, 80, 60};
        // The source rectangles are exact, twice the size, far larger with an odd offset, and with
        // a negative origin.
        for (ItlRect src : {ItlRect{0, 0, 80, 60}, ItlRect{0, 0, 160, 120}, ItlRect{3, 1, 1300, 977},
                            ItlRect{-5, -5, 40, 40}})
            iitReadImage(path.c_str(), &dst, &src, &whole);
        // The 64 bytes past the image must still be 0xA5. At depth 3 the image is 14400 bytes, so
        // bytes 14400 to 14463 are checked.
        for (size_t i = (size_t)80 * 60 * depth; i < px.size(); i++)
            if (px[i] != 0xA5)
                std::abort();
    }
    ImageInfo info;
    iitGetImageInfo(path.c_str(), &info);
    f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        TpgMetadataSection s;
        TpgMetadata_InitMetadataSection(&s);
        TpgMetadata_Read(f, &s);
        TpgMetadata_ReleaseMetadataSection(&s);
        std::fclose(f);
    }
    return 0;
}
