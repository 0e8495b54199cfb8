// A 3D terrain dataset on a card folder as the library reads it: descriptor,
// tiles alone or in a supertile file, link file; every tile loaded with its
// stages, rasters, validity map, mesh, heights and a profile. All card data.
#include "card_folder.h"

#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// fuzzcard::Write writes these seven files from the input: the descriptor, the link file, four
// tiles and a supertile file.
const char* const kNames[] = {"Bay.DDS",     "Bay.D2T",     "Bay_0_0.dam", "Bay_1_0.dam",
                              "Bay_0_1.dam", "Bay_1_1.dam", "BAYX0000.tdm"};

// These buffers are given to the library at init. The extra 64 bytes in s_px leave room for a
// marker just past the largest three-channel texture.
std::vector<uint8_t> s_blocks(64 * 1024), s_load(1 << 20), s_px(256 * 256 * 3 + 64);

void Tile(int t)
{
    if (!LoadTile(t))
        return;
    for (int type = 0; type < 4; ++type) {
        DamTextureInfo info;
        GetTextureInfo(t, type, &info);
        for (unsigned long side : {64ul, 256ul}) {
            // The marker sits one byte past a three-channel texture of this side; for example,
            // side 64 puts it at index 12288. The trap below fires if the read overwrote it.
            s_px[side * side * 3] = 0xA5;
            // Types 0 and 3 are read with three channels, the others with one.
            DamTexture tex{0, side, side, s_px.data(), (unsigned char)(type == 0 || type == 3 ? 3 : 1)};
            ReadTexture(t, type, &tex);
            if (s_px[side * side * 3] != 0xA5)
                __builtin_trap();
        }
    }
    // The validity map is grid size minus one square, and it is read only when that is between 1
    // and 255 so that it fits in s_px.
    DamTexture valid{0, (unsigned long)GetTileGridSize(t) - 1, (unsigned long)GetTileGridSize(t) - 1, s_px.data(), 1};
    if (valid.width > 0 && valid.width < 256)
        GetValidityMap(t, &valid);
    TileHasInvalidPoints(t);
    // At most four stages are loaded per tile.
    for (int s = 0; s < GetTileStageNum(t) && s < 4; ++s)
        LoadTileStage(t, s);
    // Both mesh refinements are limited to 512 vertices, matching these buffers.
    static int v[3 * 512], water[512], texc[2 * 512];
    RefineTileMesh_Fix(t, v, water, texc, 512);
    static float fv[3 * 512], normals[3 * 512];
    RefineTileMesh(t, fv, normals, nullptr, nullptr, 512);
    DamRect r;
    if (GetTileExtents(t, &r))
        for (int k = 0; k < 5; ++k) {
            int z;
            // Samples five points across the extents. x moves in quarters and y in fifths; for
            // example, k = 4 gives the east edge at four fifths of the way north.
            GetZValue(r.west + (r.east - r.west) * k / 4, r.south + (r.north - r.south) * k / 5, 1, &z, nullptr,
                      nullptr);
        }
    DiscardAllTileBlocks(t);
    ReleaseTile(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The library is initialised on the first call only. Inputs over 512 KiB are skipped.
    static bool ready = InitDamLib((int)s_load.size(), s_load.data(), 64, 1024, s_blocks.data());
    if (!ready || size > (512u << 10))
        return 0;
    const std::string folder = fuzzcard::Root("terrain") + "/card";
    fuzzcard::Write(folder, kNames, sizeof kNames / sizeof *kNames, data, size);
    DamRect ext;
    ReadDatasetExtents((folder + "/Bay.DDS").c_str(), &ext);
    if (OpenDataset((folder + "/Bay.DDS").c_str())) {
        const int n = GetDatasetTileNum();
        // At most eight tiles are walked, whatever the dataset reports.
        for (int t = 0; t < n && t < 8; ++t)
            Tile(t);
        int list[8];
        const DamRect all{-1e6, -1e6, 1e6, 1e6};
        GetTilesInRect(&all, 1, list, 8);
        GetTileByPos(10, 10, 1);
        // The profile runs from the south-west corner to the north of the middle and back to the
        // south-east.
        const double xs[3] = {ext.west, (ext.west + ext.east) / 2, ext.east};
        const double ys[3] = {ext.south, ext.north, ext.south};
        int z[16];
        GetZProfile(xs, ys, 3, 16, 1, z, nullptr, nullptr);
        CloseDataset();
    }
    if (OpenTextureLinkFile((folder + "/Bay.D2T").c_str())) {
        char name[17];
        int l, t, w, h;
        // Link lookups cover rows 0 to 6 and indexes -1 to 5, so one index below zero is tried.
        for (int r = 0; r <= 6; ++r)
            for (int i = -1; i < 6; ++i)
                GetTextureLink(i, r, name, &l, &t, &w, &h);
        CloseTextureLinkFile();
    }
    return 0;
}
