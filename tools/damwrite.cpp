// Writes a 3D terrain dataset onto a card folder.
#include "damwrite_fixtures.h"
#include "geo/nv_calc.h"
#include "tool_args.h"

#include <climits>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The longest file a dataset's name starts: a tile's, "<name>_63_63.dam".
constexpr size_t kLongestName = NAME_MAX - (sizeof "_63_63.dam" - 1);

// The usage text for tool::Args; main enforces the limits it states, and the 245-byte name limit
// is kLongestName with a NAME_MAX of 255.
const char kHelp[] = R"help(usage: damwrite ROOT [--name N] [--columns C] [--rows R] [--grid G] [--tile-side S]
                [--supertiles] [--side 512|1024] [--codec jpeg|jp2]
                [--blocks zlib|raw|fixed|fixed-zlib] [--overlap] [--bad VARIANT]
                [--at LAT LON] [--photo-px N]
       damwrite --bad list

Writes a 3D terrain dataset, an island with a bay, onto the card folder ROOT:
ROOT/RUDIRARA/CHARTS/N.DDS, N.D2T, 3D/ and TopDown/N.tpg.

  --name N          the dataset's name, the start of its files' names (1 to
                    245 bytes, no "/"; default Bay)
  --columns C       tiles across (1 to 64; default 2)
  --rows R          tiles up (1 to 64; default 2)
  --grid G          the tiles' grid size, G - 1 a power of two (3 to 1025; default 33)
  --tile-side S     dataset units (map millimetres) a tile side (1 to 1000000; default 256)
  --supertiles      2 x 2 tiles a ".tdm" file
  --side 512|1024   the rasters' side in pixels (default 512)
  --codec C         the rasters' codec: jpeg (the default) or jp2
  --blocks B        the height blocks: zlib (the default), raw, fixed or fixed-zlib
  --overlap         a second dataset "Cove" over the first one's north-east part
  --bad VARIANT     one malformed variant; --bad list prints them
  --at LAT LON      the dataset centred on a position in degrees (-90 to 90,
                    -180 to 180) instead of its origin at (1000, 2000) MM
  --photo-px N      the photo's pixels a tile side (2 to 1024; default 128; the
                    unit lays a photo of 256 or 512 over its terrain, so 512, or
                    256 for the odd tiles)

Exit status: 0 written; 1 not written (the reason on stderr); 2 usage.

A run that fails changes no file that was there: each file is written beside
its place and all are moved in once the last is written; what the run made is
taken away. Killed before that end, it leaves hidden .*.tmp files, which the
next run writing in their folder takes away, and the folders it made; killed
while moving the files in, some are new, the rest old.
)help";

} // namespace

// Parses the options into damwrite::Options, writes the dataset and, with --overlap, a second one
// over it, then keeps the charts folder; exit 2 comes from tool::Args, 1 from any write failure.
int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    damwrite::Options o;
    const char* root = nullptr;
    bool overlap = false;
    bool at = false;
    bool list = false;
    POSITION pos{};
    // Null-ended name lists for args.Choice; blocksOf maps the index Choice returns for blocks to
    // the enum, so those two lists must stay in the same order.
    static const char* const codecs[] = {"jpeg", "jp2", nullptr};
    static const char* const blocks[] = {"zlib", "raw", "fixed", "fixed-zlib", nullptr};
    static const damwrite::Blocks blocksOf[] = {damwrite::Blocks::Zlib, damwrite::Blocks::Raw,
                                                damwrite::Blocks::Fixed, damwrite::Blocks::FixedZlibBit};
    while (args.More()) {
        if (args.Option("--name")) {
            o.name = args.Text();
            // The name is part of one file name: never a path out of the card's chart folder.
            if (o.name.empty() || o.name.size() > kLongestName || o.name.find('/') != std::string::npos)
                args.Bad(o.name.c_str(), ("a file name of 1 to " + std::to_string(kLongestName) + " bytes").c_str());
        } else if (args.Option("--columns")) {
            o.columns = (int)args.Int(1, 64);
        } else if (args.Option("--rows")) {
            o.rows = (int)args.Int(1, 64);
        } else if (args.Option("--grid")) {
            // The raw text is taken before Int consumes it, for the error message.
            const char* v = args.Peek();
            o.grid = (int)args.Int(3, 1025);
            // G - 1 is a power of two exactly when (G - 1) & (G - 2) is 0: 33 gives 32 & 31 = 0,
            // accepted; 34 gives 33 & 32 = 32, refused.
            if (((o.grid - 1) & (o.grid - 2)) != 0)
                args.Bad(v, "G with G - 1 a power of two");
        } else if (args.Option("--tile-side")) {
            o.tileSide = args.Real(1, 1000000);
        } else if (args.Option("--supertiles")) {
            o.supertiles = true;
        } else if (args.Option("--side")) {
            const char* v = args.Peek();
            o.side = (int)args.Int(512, 1024);
            if (o.side != 512 && o.side != 1024)
                args.Bad(v, "512 or 1024");
        } else if (args.Option("--codec")) {
            // Choice index 1 ("jp2") gives codec 1 and jpeg gives 2; Encode in damwrite_fixtures
            // treats 1 as JPEG 2000 and any other value as JPEG.
            o.codec = args.Choice(codecs) == 1 ? 1 : 2;
        } else if (args.Option("--blocks")) {
            o.blocks = blocksOf[args.Choice(blocks)];
        } else if (args.Option("--at")) {
            pos.lat = args.Real(-90, 90);
            pos.lon = args.Real(-180, 180);
            at = true;
        } else if (args.Option("--photo-px")) {
            o.photoPx = (int)args.Int(2, 1024);
        } else if (args.Option("--overlap")) {
            overlap = true;
        } else if (args.Option("--bad")) {
            o.bad = args.Text();
            // --bad list only sets a flag here; the remaining arguments are still parsed, and the
            // list is printed only if they hold no usage error.
            list = o.bad == "list";
        } else if (!root) {
            root = args.Operand("ROOT");
        } else {
            args.Refuse();
        }
    }
    if (list && !args.Stop()) {
        for (const std::string& b : damwrite::BadVariants())
            std::printf("%s\n", b.c_str());
        return 0;
    }
    args.Need(root, "ROOT");
    // An unknown variant is a usage error here, exit 2, rather than the exit 1 WriteDataset would
    // give it.
    if (!o.bad.empty() && std::find(damwrite::BadVariants().begin(), damwrite::BadVariants().end(), o.bad) ==
                              damwrite::BadVariants().end())
        args.Bad(o.bad.c_str(), "a variant of --bad list", "--bad");
    if (args.Stop())
        return args.Status();
    // Centres the dataset on the map position by moving the origin back by half the dataset's
    // size, e.g. 2 columns of 256 units put originX at mm.x - 256.
    if (at) {
        POINT mm{};
        if (nv_DegrToMeter(&pos, &mm) != NV_OK) {
            std::fprintf(stderr, "damwrite: no map position for --at\n");
            return 1;
        }
        o.originX = mm.x - o.columns * o.tileSide / 2;
        o.originY = mm.y - o.rows * o.tileSide / 2;
    }
    // Made is given the charts folder before anything is written; every return before made.Keep()
    // leaves it unkept.
    tool::Made made((std::string(root) + "/RUDIRARA/CHARTS").c_str()); // where the datasets go
    std::string error;
    if (!damwrite::WriteDataset(root, o, &error)) {
        if (!error.empty())
            std::fprintf(stderr, "damwrite: %s\n", error.c_str());
        return 1;
    }
    if (overlap) {
        // Cove copies every option but the name and the bad variant, and its origin moves by half
        // the dataset's width and height, so it covers the first dataset's north-east quarter.
        damwrite::Options cove = o;
        cove.name = "Cove";
        cove.bad.clear();
        cove.originX += o.columns * o.tileSide / 2;
        cove.originY += o.rows * o.tileSide / 2;
        if (!damwrite::WriteDataset(root, cove, &error)) {
            if (!error.empty())
                std::fprintf(stderr, "damwrite: %s\n", error.c_str());
            return 1;
        }
    }
    return made.Keep() ? 0 : 1;
}
