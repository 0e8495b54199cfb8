// Prints a 3D terrain dataset as the terrain library reads it.
#include "app/a_kernel_objects.h"
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"
#include "tool_args.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// The usage text handed to tool::Args in main; the exit codes it states, and its promise that a
// failed dump changes no existing file, are carried out by main and Raster, so a change on one
// side needs the other.
const char kHelp[] = R"help(usage: damdump DDS [--tile N]... [--pos X Y]... [--rect W S E N]... [--link D2T]...
               [--raster TILE TYPE WIDTH OUT.png]...

Prints the 3D terrain dataset of the descriptor file DDS as the terrain library
reads it: the descriptor, then what each option asks for, in their order.
Positions and rectangles are in dataset coordinates.

  --tile N                        tile N (0 to 65535): its file, grid, trees,
                                  stages, auxiliary entries and rasters
  --pos X Y                       the tile holding X,Y
  --rect W S E N                  the tiles meeting the rectangle
  --link D2T                      the texture link file D2T
  --raster TILE TYPE WIDTH OUT.png  raster TYPE (0 colour, 1 height, 2 shading,
                                  3 composite) of TILE read at WIDTH x WIDTH
                                  pixels (1 to 4096), written as OUT.png

Exit status: 0 everything printed; 1 the first failure (DDS does not open, a
tile without a file or that does not load, with the library's code; a link file
or raster that cannot be read; OUT.png not written), which ends the dump; 2
usage.

A dump that fails changes no file that was there, not even for the rasters it
printed before the failure: each OUT.png is written beside its place and all
are moved in once the dump has ended; what it made is taken away. Killed before
that end, it leaves hidden .*.tmp files, which the next run writing in their
folder takes away; killed while moving the rasters in, some are new, the rest
old.
)help";

// Holds 256 blocks of 4096 bytes, the same two numbers main passes to InitDamLib beside
// sBlocks.data(); changing the size or those arguments alone leaves them apart.
std::vector<U8> sBlocks(256 * 4096);

// Copies a fixed-width text field that need not end in a terminator: strnlen stops at n, so an
// 8-byte magic filled to its last byte, such as one written as "DNV260a0", prints as all 8
// characters without reading past the field.
std::string Fixed(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Prints the header's bounds, heights and format words, then one line for each tile record and
// each supertile record in table order; it reads the manager only and loads no tile.
void PrintDescriptor(const DatasetMgr* m)
{
    const DdsHeader& h = m->header;
    std::printf("descriptor %s\n", Fixed(h.magic, 8).c_str());
    std::printf("  bounds %.3f %.3f %.3f %.3f origin %.3f %.3f\n", h.bounds.west, h.bounds.south, h.bounds.east,
                h.bounds.north, h.originX, h.originY);
    std::printf("  heights %.2f .. %.2f resolution %.4f tiles %d format %04x %04x supertiles %ux%u\n", h.minHeight,
                h.maxHeight, h.resolution, h.tileCount, h.formatFlags0, h.formatFlags1, h.supertileColumns,
                h.supertileRows);
    for (int i = 0; i < m->tileCount; ++i) {
        const DdsTileRecord& t = m->tiles[i];
        char file[DDS_PATH_SIZE];
        int offset = 0;
        // GetTileFileInfo takes a non-const manager, hence the cast; when it refuses a tile,
        // "(refused)" is printed in place of the path and the offset shows whatever the call left,
        // 0 if it wrote nothing.
        const int ok = DatasetMgr_GetTileFileInfo(const_cast<DatasetMgr*>(m), i, file, &offset);
        std::printf("  tile %d %-16s rect %.3f %.3f %.3f %.3f step %.4f grid %u stages %u size %d file %s @%d\n", i,
                    Fixed(t.name, 16).c_str(), t.west, t.south, t.east, t.north, t.gridStep, t.gridSize,
                    t.stageCount, t.dataSize, ok ? file : "(refused)", offset);
    }
    // The first tile is shown as its two stored fields joined by "+"; damwrite_fixtures splits
    // index i into i / 2 and i - i / 2, so their sum is the index, e.g. 9 as 4+5.
    for (int s = 0; s < m->supertileCount; ++s) {
        const DdsSupertileRecord& st = m->supertiles[s];
        std::printf("  supertile %d %-8s rect %.3f %.3f %.3f %.3f first %u+%d count %u\n", s,
                    Fixed(st.name, 8).c_str(), st.west, st.south, st.east, st.north, st.firstTileA, st.firstTileB,
                    st.tileCount);
    }
}

// The auxiliary table as stored: the library keeps only the water levels.
void PrintAux(const char* file, long offset)
{
    // Reads the tile file directly, not through the library; a file that does not open prints
    // nothing.
    FILE* f = std::fopen(file, "rb");
    if (f == nullptr)
        return;
    S32 aux = 0;
    U32 count = 0;
    // The int32 at 132 bytes into the tile is the table's offset from the tile's start, and 0
    // there means no table; the table is a uint32 count followed by 12-byte entries of type,
    // offset and extra word, all read in host byte order.
    if (std::fseek(f, offset + 132, SEEK_SET) == 0 && std::fread(&aux, 4, 1, f) == 1 && aux != 0 &&
        std::fseek(f, offset + aux, SEEK_SET) == 0 && std::fread(&count, 4, 1, f) == 1) {
        std::printf("  auxiliary entries %u\n", count);
        // At most 64 entries are printed, so a count such as 0x7FFFFFFF still gives one count line
        // and a bounded list; a short read ends the list early.
        for (U32 i = 0; i < count && i < 64; ++i) {
            U32 e[3];
            if (std::fread(e, 4, 3, f) != 3)
                break;
            std::printf("    type %u offset %u extra %08x\n", e[0], e[1], e[2]);
        }
    }
    std::fclose(f);
}

// Returns 1 for an index outside the table, a tile without a file or a tile that does not load,
// else 0 after printing; the tile stays loaded and Do releases it afterwards.
int PrintTile(DatasetMgr* m, int tile)
{
    char file[DDS_PATH_SIZE];
    int offset = 0;
    if (tile < 0 || tile >= m->tileCount || !DatasetMgr_GetTileFileInfo(m, tile, file, &offset)) {
        std::fprintf(stderr, "damdump: tile %d: no file\n", tile);
        return 1;
    }
    // LoadTile reports only success, so the load is repeated on a tile built here to get the
    // loader's return code, with the tile's fix record initialised first if not yet valid since
    // LoadDamData is given it. A failed constructor, or a code of 0, prints as -11.
    if (!LoadTile(tile)) {
        // Again on a tile of our own, for the loader's code.
        DamTile t;
        int rc = -11;
        if (DamTile_DamTile(&t, tile)) {
            if (!m->tileFix[tile].valid)
                DatasetMgr_InitTileInfoFix(m, tile);
            rc = DamTile_LoadDamData(&t, file, offset, 0, &m->tileFix[tile]);
            DamTile_Destructor(&t);
        }
        std::fprintf(stderr, "damdump: tile %d: load failed (%d)\n", tile, rc != 0 ? rc : -11);
        return 1;
    }
    // After a successful LoadTile the manager's loaded slot for this index is read as non-null;
    // the heights printed below are in eighths of a unit.
    const DamTile* t = m->loaded[tile];
    std::printf("tile %d file %s @%d\n", tile, file, offset);
    std::printf("  grid %u step %d levels %u normals %d heights %d .. %d (eighths)\n", t->gridSize, t->gridStep,
                t->levels, t->normalIndexFlag, t->minHeight, t->maxHeight);
    std::printf("  blocks %u (tree 0 %d, tree 1 %d) size %u flags %02x\n", t->blockCount, t->trees[0]->blocks,
                t->trees[1]->blocks, t->blockSize, t->blockFlags);
    for (int k = 0; k < 2; ++k) {
        // Each tree's root is read from index 1 of its node array.
        const DamNode& r = t->trees[k]->nodes[1];
        std::printf("  tree %d root block %d apex %d,%d ends %d,%d %d,%d heights %d %d %d water %d %d %d\n", k,
                    t->trees[k]->rootBlock, r.apex[0], r.apex[1], r.end0[0], r.end0[1], r.end1[0], r.end1[1],
                    r.heights[0], r.heights[1], r.heights[2], r.values[0], r.values[1], r.values[2]);
    }
    // Each stage names two block ranges, a first+count pair for each tree, followed by the
    // library's state for that stage.
    for (int s = 0; s < t->stageCount; ++s) {
        const DamStageRecord& r = t->stages[s];
        std::printf("  stage %d blocks %d+%d, %d+%d state %d\n", s, r.first1, r.count1, r.first2, r.count2,
                    t->stageStates[s]);
    }
    PrintAux(file, offset);
    // Indexed by the same type numbers 0 to 3 that --raster takes; a type GetTextureInfo rejects
    // prints no line.
    static const char* kTypes[4] = {"colour", "height", "shading", "composite"};
    for (int type = 0; type < 4; ++type) {
        DamTextureInfo info;
        if (GetTextureInfo(tile, type, &info))
            std::printf("  raster %s %dx%d bytes/pixel %d present %d\n", kTypes[type], info.width, info.height,
                        info.bytesPerPixel, info.present);
    }
    float lo, hi;
    if (GetHMapMinMax(tile, &lo, &hi))
        std::printf("  height map %.3f .. %.3f\n", lo, hi);
    std::printf("  invalid points %s\n", TileHasInvalidPoints(tile) ? "yes" : "no");
    return 0;
}

// Opens the link file into the global gTxtLinkMgr, prints its counts and each entry GetTextureLink
// accepts, resolutions counted from 1, then closes it, so each --link starts fresh; returns 1 only
// when the file does not open.
int PrintLink(const char* path, int tiles)
{
    if (!OpenTextureLinkFile(path)) {
        std::fprintf(stderr, "damdump: link %s: cannot open\n", path);
        return 1;
    }
    std::printf("link %s resolutions %d entries %d\n", path, gTxtLinkMgr.resolutionCount, gTxtLinkMgr.entryCount);
    // Entries are cut at the dataset's tile count plus one, so a file claiming a huge entry count
    // prints at most tiles + 1 lines a resolution, e.g. entries 0 to 4 for 4 tiles; name holds 16
    // characters and a terminator.
    for (int r = 1; r <= gTxtLinkMgr.resolutionCount; ++r)
        for (int i = 0; i < gTxtLinkMgr.entryCount && i < tiles + 1; ++i) {
            char name[17];
            int l, t, w, h;
            if (GetTextureLink(i, r, name, &l, &t, &w, &h))
                std::printf("  res %d tile %d %-16s %d %d %d %d\n", r, i, name, l, t, w, h);
        }
    CloseTextureLinkFile();
    return 0;
}

// Writes an 8-bit PNG, grey for one component and RGB otherwise, from rows packed at w *
// components bytes; the file stays open and belongs to the caller. An error inside libpng jumps
// back to the setjmp point, which frees the structures and returns false.
bool WritePng(FILE* f, const U8* px, int w, int h, int components)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, components == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<U8*>(px + (size_t)y * w * components));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Decodes raster type of tile at width x width through the library and writes it as a PNG through
// tool::OutFile; each failure prints its reason and returns 1. The buffer is width * width * bytes
// per pixel, e.g. 4096 * 4096 * 3 = 50331648 bytes for a three-byte raster at the largest width.
int Raster(int tile, int type, int width, const char* out)
{
    if (!LoadTile(tile)) {
        std::fprintf(stderr, "damdump: raster: tile %d does not load\n", tile);
        return 1;
    }
    DamTextureInfo info;
    if (!GetTextureInfo(tile, type, &info) || !info.present) {
        std::fprintf(stderr, "damdump: raster: tile %d has no raster %d at %d\n", tile, type, width);
        return 1;
    }
    // A reported pixel size of 0 or less is taken as 1 byte, so the buffer and the PNG's component
    // count agree.
    const int bpp = info.bytesPerPixel > 0 ? info.bytesPerPixel : 1;
    std::vector<U8> px((size_t)width * width * bpp);
    DamTexture tex{0, (unsigned long)width, (unsigned long)width, px.data(), (unsigned char)bpp};
    if (!ReadTexture(tile, type, &tex)) {
        std::fprintf(stderr, "damdump: raster: tile %d type %d does not decode at %d\n", tile, type, width);
        return 1;
    }
    tool::OutFile png("damdump", out);
    // A null File() skips the write and leaves the outcome to Commit, which then decides the
    // return code.
    if (png.File() != nullptr && !WritePng(png.File(), px.data(), width, width, bpp)) {
        std::fprintf(stderr, "damdump: cannot write %s\n", out);
        return 1;
    }
    if (!png.Commit())
        return 1;
    std::printf("raster tile %d type %d %dx%d -> %s\n", tile, type, width, width, out);
    return 0;
}

// One option's request, done in the order given once the dataset is open.
struct Request {
    // v carries each kind's numbers: the tile index; x and y; west, south, east, north; or tile,
    // type and width. Integers are kept as doubles and cast back in Do, exact within the ranges
    // main allows; path is set only for link and raster, and r{} in main leaves it null otherwise.
    enum Kind { kTile, kPos, kRect, kLink, kRaster } kind;
    double v[4];
    const char* path;
};

// Runs one request and returns its exit code, 0 or 1; main stops at the first nonzero one.
int Do(DatasetMgr* m, const Request& r)
{
    switch (r.kind) {
    case Request::kTile: {
        const int rc = PrintTile(m, (int)r.v[0]);
        // Released whether or not printing succeeded, so each --tile leaves no tile loaded for the
        // next request.
        ReleaseTile((int)r.v[0]);
        return rc;
    }
    case Request::kPos:
        std::printf("pos %.3f %.3f -> tile %d\n", r.v[0], r.v[1], GetTileByPos(r.v[0], r.v[1], 1));
        return 0;
    case Request::kRect: {
        const DamRect rect{r.v[0], r.v[1], r.v[2], r.v[3]};
        int list[64];
        // At most 64 indices are copied and printed, while the count shown is the library's own n.
        const int n = GetTilesInRect(&rect, 1, list, 64);
        std::printf("rect %.3f %.3f %.3f %.3f -> %d:", rect.west, rect.south, rect.east, rect.north, n);
        for (int k = 0; k < n && k < 64; ++k)
            std::printf(" %d", list[k]);
        std::printf("\n");
        return 0;
    }
    case Request::kLink:
        return PrintLink(r.path, m->tileCount);
    case Request::kRaster:
        return Raster((int)r.v[0], (int)r.v[1], (int)r.v[2], r.path);
    }
    // Reached only with a kind outside the enum.
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char* dds = nullptr;
    std::vector<Request> requests;
    // tool::Args refuses coordinates outside ±1e9.
    const auto coordinate = [&] { return args.Real(-1e9, 1e9); };
    // Options and the operand may come in any order; the first bare argument is DDS, a second is
    // refused, and both paths continue past push_back, so only options become requests.
    while (args.More()) {
        Request r{};
        if (args.Option("--tile")) {
            r.kind = Request::kTile;
            r.v[0] = (double)args.Int(0, 65535);
        } else if (args.Option("--pos")) {
            r.kind = Request::kPos;
            r.v[0] = coordinate();
            r.v[1] = coordinate();
        } else if (args.Option("--rect")) {
            r.kind = Request::kRect;
            for (double& v : r.v)
                v = coordinate();
        } else if (args.Option("--link")) {
            r.kind = Request::kLink;
            r.path = args.Text();
        } else if (args.Option("--raster")) {
            r.kind = Request::kRaster;
            r.v[0] = (double)args.Int(0, 65535);
            r.v[1] = (double)args.Int(0, 3);
            r.v[2] = (double)args.Int(1, 4096);
            r.path = args.Text();
        } else if (!dds) {
            dds = args.Operand("DDS");
            continue;
        } else {
            args.Refuse();
            continue;
        }
        requests.push_back(r);
    }
    args.Need(dds, "DDS");
    if (args.Stop())
        return args.Status();
    // Checked before the library starts, as are all raster outputs below, so a bad path fails
    // before anything is dumped.
    if (!tool::ReadableFile("damdump", dds))
        return 1;
    for (const Request& r : requests)
        if (r.kind == Request::kRaster && !tool::Writable("damdump", r.path))
            return 1;
    L_KERNEL_vInstall(APP_pKernelConfig()); // the memory pools
    // A 4 MiB (4194304-byte) buffer given to the library for loading; being static it is not on
    // main's stack and outlives ShutDownDamLib.
    static std::vector<U8> load(4 << 20);
    if (!InitDamLib((int)load.size(), load.data(), 256, 4096, sBlocks.data())) {
        std::fprintf(stderr, "damdump: the terrain library did not start\n");
        return 1;
    }
    DatasetMgr* m = &gDatasetMgr;
    if (!OpenDataset(dds)) {
        std::fprintf(stderr, "damdump: descriptor %s: cannot open\n", dds);
        ShutDownDamLib();
        return 1;
    }
    // The data path read back gets "3D/" appended with no separator of its own; that is the folder
    // damwrite puts tile files in.
    char data[DDS_PATH_SIZE];
    GetDataPath(data);
    SetDataPath((std::string(data) + "3D/").c_str());
    PrintDescriptor(m);
    // A dump that fails leaves none of the rasters it wrote.
    std::deque<tool::Made> rasters;
    for (const Request& r : requests)
        if (r.kind == Request::kRaster)
            rasters.emplace_back(r.path);
    int rc = 0;
    // Stops at the first request that fails.
    for (size_t i = 0; i < requests.size() && rc == 0; ++i)
        rc = Do(m, requests[i]);
    // The library is shut down before Keep runs; a failing Keep turns an otherwise successful dump
    // into exit status 1.
    ShutDownDamLib();
    if (rc == 0)
        for (tool::Made& made : rasters)
            if (!made.Keep())
                rc = 1;
    return rc;
}
