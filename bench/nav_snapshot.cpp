// The snapshot thumbnail lookup the cursor makes at every move: 200 captures
// on the card, a position none of them holds (the usual move) and one that
// matches (its thumbnail read and copied).
#include <sys/stat.h>
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card/t_capture.h"
#include "card/t_mmc.h"
#include "core/h_database.h"

namespace {

// Capture files are numbered from 1, so the card holds S00001.DAT to S00200.DAT.
constexpr int kCaptures = 200;
std::string s_folder;
// One buffer shared by both lookups as the header's snapshot target.
THUMBNAIL_DATA_FILE s_data;

// Writes v most significant byte first: 0x01020304 gives bytes 01 02 03 04.
void PutBE32(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

void CardOnce()
{
    // A non-empty folder marks the card as built, so every benchmark reuses one set of files.
    if (!s_folder.empty())
        return;
    char tmpl[] = "/tmp/tarrow-snapbench-XXXXXX";
    s_folder = mkdtemp(tmpl);
    mkdir((s_folder + "/SNAPSHOT").c_str(), 0700);
    H_DATABASE_vInit();
    std::vector<unsigned char> file(THUMBNAIL_FILE_BYTES, 0x5A);
    for (int i = 1; i <= kCaptures; ++i) {
        file[0] = 1;
        file[1] = 1;
        // Capture i holds 1000*i at offset 12 and 2000*i at offset 16, so capture 100 holds the
        // 100000 and 200000 the hit case asks for.
        PutBE32(&file[12], (unsigned)(1000 * i));
        PutBE32(&file[16], (unsigned)(2000 * i));
        char name[32];
        snprintf(name, sizeof name, "/SNAPSHOT/S%05d.DAT", i);
        FILE* f = fopen((s_folder + name).c_str(), "wb");
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
    }
    T_MMC_vSetCaptureFolder(s_folder.c_str());
}

void BM_ThumbnailLookupMiss(benchmark::State& state)
{
    CardOnce();
    THUMBNAIL_HEADER_TYPE h = {};
    h.snapshot = &s_data;
    for (auto _ : state)
        benchmark::DoNotOptimize(T_MMC_bFindThumbNailByLocation(POINT{7, 7}, &h));
}
BENCHMARK(BM_ThumbnailLookupMiss)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailLookupHit(benchmark::State& state)
{
    CardOnce();
    THUMBNAIL_HEADER_TYPE h = {};
    h.snapshot = &s_data;
    for (auto _ : state)
        benchmark::DoNotOptimize(T_MMC_bFindThumbNailByLocation(POINT{1000 * 100, 2000 * 100}, &h));
}
BENCHMARK(BM_ThumbnailLookupHit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The capture folder is unset before its directory is deleted.
    T_MMC_vSetCaptureFolder(nullptr);
    if (!s_folder.empty())
        std::filesystem::remove_all(s_folder);
    return 0;
}
