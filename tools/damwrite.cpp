// Writes a 3D terrain dataset onto a card folder:
//   damwrite ROOT [--name N] [--columns C] [--rows R] [--grid G] [--tile-side S]
//            [--supertiles] [--side 512|1024] [--codec jpeg|jp2]
//            [--blocks zlib|raw|fixed|fixed-zlib] [--overlap] [--bad VARIANT]
//            [--at LAT LON] [--photo-px N]
// --photo-px sets the photo's pixels a tile side (128; the unit lays a
// photo of 256 or 512 over its terrain, so 512, or 256 for the odd tiles).
// --at centres the dataset on a position (degrees) instead of the origin
// (1000, 2000) MM.
// --overlap adds a second dataset "Cove" over the first one's north-east part.
// --bad list prints the malformed variants.
#include "damwrite_fixtures.h"
#include "geo/nv_calc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: damwrite ROOT [--name N] [--columns C] [--rows R] [--grid G] [--tile-side S]\n"
                         "                [--supertiles] [--side 512|1024] [--codec jpeg|jp2]\n"
                         "                [--blocks zlib|raw|fixed|fixed-zlib] [--overlap] [--bad VARIANT|list]\n"
                         "                [--at LAT LON] [--photo-px N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    damwrite::Options o;
    std::string root;
    bool overlap = false;
    bool at = false;
    POSITION pos{};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&] { return v != nullptr ? (++i, std::string(v)) : std::string(); };
        if (a == "--name" && v) {
            o.name = take();
        } else if (a == "--columns" && v) {
            o.columns = std::atoi(take().c_str());
        } else if (a == "--rows" && v) {
            o.rows = std::atoi(take().c_str());
        } else if (a == "--grid" && v) {
            o.grid = std::atoi(take().c_str());
        } else if (a == "--tile-side" && v) {
            o.tileSide = std::atof(take().c_str());
        } else if (a == "--supertiles") {
            o.supertiles = true;
        } else if (a == "--side" && v) {
            o.side = std::atoi(take().c_str());
        } else if (a == "--codec" && v) {
            const std::string c = take();
            if (c != "jpeg" && c != "jp2")
                return Usage();
            o.codec = c == "jp2" ? 1 : 2;
        } else if (a == "--blocks" && v) {
            const std::string b = take();
            if (b == "zlib")
                o.blocks = damwrite::Blocks::Zlib;
            else if (b == "raw")
                o.blocks = damwrite::Blocks::Raw;
            else if (b == "fixed")
                o.blocks = damwrite::Blocks::Fixed;
            else if (b == "fixed-zlib")
                o.blocks = damwrite::Blocks::FixedZlibBit;
            else
                return Usage();
        } else if (a == "--at" && v && i + 2 < argc) {
            pos.lat = std::atof(argv[++i]);
            pos.lon = std::atof(argv[++i]);
            at = true;
        } else if (a == "--photo-px" && v) {
            o.photoPx = std::atoi(take().c_str());
        } else if (a == "--overlap") {
            overlap = true;
        } else if (a == "--bad" && v) {
            o.bad = take();
            if (o.bad == "list") {
                for (const std::string& b : damwrite::BadVariants())
                    std::printf("%s\n", b.c_str());
                return 0;
            }
        } else if (a[0] != '-' && root.empty()) {
            root = a;
        } else {
            return Usage();
        }
    }
    if (root.empty() || (o.side != 512 && o.side != 1024) || o.photoPx < 2 || o.photoPx > 1024)
        return Usage();
    if (at) {
        POINT mm{};
        if (nv_DegrToMeter(&pos, &mm) != NV_OK) {
            std::fprintf(stderr, "damwrite: no map position for --at\n");
            return 1;
        }
        o.originX = mm.x - o.columns * o.tileSide / 2;
        o.originY = mm.y - o.rows * o.tileSide / 2;
    }
    std::string error;
    if (!damwrite::WriteDataset(root, o, &error)) {
        std::fprintf(stderr, "damwrite: %s\n", error.c_str());
        return 1;
    }
    if (overlap) {
        damwrite::Options cove = o;
        cove.name = "Cove";
        cove.bad.clear();
        cove.originX += o.columns * o.tileSide / 2;
        cove.originY += o.rows * o.tileSide / 2;
        if (!damwrite::WriteDataset(root, cove, &error)) {
            std::fprintf(stderr, "damwrite: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
