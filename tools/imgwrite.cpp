// Writes the image toolkit's test pictures into a folder.
#include "imgwrite_fixtures.h"
#include "tool_args.h"

#include <cstdio>
#include <string>

using namespace imgwrite;

namespace {

// The help text given to tool::Args. It also sets the promise that a failed run leaves the earlier
// pictures in OUTDIR unchanged.
const char kHelp[] = R"help(usage: imgwrite [--jp2-seeds] OUTDIR

Writes the image toolkit's test pictures into the existing folder OUTDIR: JPEG
(colour, grey, CMYK, progressive, 1,000/1,024/2,000 wide, truncated, broken
header, a decoded size above 3 MiB), JPEG 2000 (untiled, 256 and 256 x 128
tiles, six levels, a bare codestream ".g2", grey, 16-bit, signed, sYCC, a
1,001-pixel side) and tiled-image files (three header modes, empty tiles and
each malformed variant). Every picture is the one pattern of imgwrite_fixtures.

  --jp2-seeds   small JPEG 2000 pictures for the fuzz corpus instead

Exit status: 0 written; 1 a picture not written (named on stderr); 2 usage.

A run that fails changes no file that was there: each picture is written
beside its place and all are moved in once the last is written; what the run
made is taken away. Killed before that end, it leaves hidden .*.tmp files,
which the next run writing in OUTDIR takes away; killed while moving the
pictures in, some are new, the rest old.
)help";

// Default-constructs a T, lets change edit it and returns it, so each picture's options can be
// written inline at the call.
template <class T, class F> T With(F change)
{
    T o;
    change(o);
    return o;
}

// The pictures go into one folder, each written whole; the first that cannot be is named on
// stderr and ends the writing.
struct Folder {
    std::string dir;
    // Becomes false at the first picture that fails, and stays false.
    bool ok = true;

    void Put(const std::string& name, const Bytes& b)
    {
        // After a failure every later Put does nothing, so only the first failing picture is
        // reported and the run ends at it.
        if (!ok)
            return;
        tool::OutFile out("imgwrite", (dir + "/" + name).c_str());
        if (out.File() != nullptr)
            std::fwrite(b.data(), 1, b.size(), out.File());
        // The file's outcome depends on Commit's result, which ok takes over.
        ok = out.Commit();
    }
};

// Pictures of a few hundred bytes, one per feature the decoder and the
// toolkit's reader take apart: tiles, levels, grey, a bare codestream, the
// refused kinds.
void Jp2Seeds(Folder& out)
{
    auto put = [&](const std::string& name, const Jp2Options& o, int w, int h) {
        out.Put(name, PatternJp2(w, h, o));
    };
    // 48x40 in 16x16 tiles gives 3x3 tiles, the bottom row only 8 high.
    put("small_tiles16", With<Jp2Options>([](Jp2Options& o) { o.tileW = o.tileH = 16; o.levels = 2; }), 48, 40);
    // 40x24 in 16x8 tiles gives 3x3 tiles, the right column 8 wide.
    put("small_tiles16x8", With<Jp2Options>([](Jp2Options& o) { o.tileW = 16; o.tileH = 8; o.levels = 1; }), 40, 24);
    put("small_levels0", With<Jp2Options>([](Jp2Options& o) { o.levels = 0; }), 24, 16);
    put("small_grey_tiles", With<Jp2Options>([](Jp2Options& o) {
            o.components = 1;
            o.tileW = o.tileH = 16;
        }), 40, 40);
    put("small_codestream_tiles", With<Jp2Options>([](Jp2Options& o) {
            o.codestream = true;
            o.tileW = o.tileH = 16;
        }), 32, 32);
    put("small_deep16", With<Jp2Options>([](Jp2Options& o) { o.precision = 16; }), 16, 16);
    put("small_signed", With<Jp2Options>([](Jp2Options& o) { o.sign = true; }), 16, 16);
    put("small_sycc", With<Jp2Options>([](Jp2Options& o) { o.sycc = true; }), 16, 16);
}

// The pictures the help lists.
void Pictures(Folder& out)
{
    auto put = [&](const std::string& name, const Bytes& b) { out.Put(name, b); };
    put("colour.jpg", PatternJpeg(640, 480));
    put("grey.jpg", PatternJpeg(640, 480, {90, false, 1}));
    put("cmyk.jpg", PatternJpeg(640, 480, {90, false, 4}));
    put("progressive.jpg", PatternJpeg(640, 480, {90, true, 3}));
    put("w1000.jpg", PatternJpeg(1000, 1000));
    put("w1024.jpg", PatternJpeg(1024, 1024));
    put("w2000.jpg", PatternJpeg(2000, 1000));
    // 1100 × 1000 × 3 = 3,300,000 bytes, just above 3 MiB (3,145,728).
    put("big.jpg", PatternJpeg(1100, 1000)); // 3,300,000 bytes decoded
    const Bytes whole = PatternJpeg(640, 480);
    // Keeps the first two thirds of the bytes, for example 20,000 of 30,000.
    put("truncated.jpg", Bytes(whole.begin(), whole.begin() + (long)whole.size() * 2 / 3));
    Bytes broken = whole;
    // Zeroes the second byte of the file's first marker, which a JPEG starts with as FF D8, so the
    // header is no longer recognised.
    broken[1] = 0;
    put("broken.jpg", broken);

    put("untiled.jp2", PatternJp2(640, 480));
    // 1280 in 256 tiles gives an exact 5x5 grid.
    put("tiles256.jp2", PatternJp2(1280, 1280, With<Jp2Options>([](Jp2Options& o) { o.tileW = o.tileH = 256; })));
    // 640x480 in 256x128 tiles gives 3x4 tiles, with a 128-wide last column and a 96-high last
    // row.
    put("tiles256x128.jp2", PatternJp2(640, 480, With<Jp2Options>([](Jp2Options& o) {
                                           o.tileW = 256;
                                           o.tileH = 128;
                                       })));
    // 1024 in 512 tiles gives 2x2 tiles, read at six levels.
    put("levels6.jp2", PatternJp2(1024, 1024, With<Jp2Options>([](Jp2Options& o) {
                                      o.levels = 6;
                                      o.tileW = o.tileH = 512;
                                  })));
    put("codestream.g2", PatternJp2(640, 480, With<Jp2Options>([](Jp2Options& o) { o.codestream = true; })));
    put("grey.jp2", PatternJp2(640, 480, With<Jp2Options>([](Jp2Options& o) { o.components = 1; })));
    put("deep16.jp2", PatternJp2(256, 256, With<Jp2Options>([](Jp2Options& o) { o.precision = 16; })));
    put("signed.jp2", PatternJp2(256, 256, With<Jp2Options>([](Jp2Options& o) { o.sign = true; })));
    put("sycc.jp2", PatternJp2(256, 256, With<Jp2Options>([](Jp2Options& o) { o.sycc = true; })));
    // 1001 in 256 tiles gives 4 per side, the last only 233 pixels (1001 − 768).
    put("side1001.jp2", PatternJp2(1001, 1001, With<Jp2Options>([](Jp2Options& o) { o.tileW = o.tileH = 256; })));

    put("complete.tpg", PatternTpg(1280, 1280));
    put("builtin.tpg",
        PatternTpg(1280, 1280, With<TpgOptions>([](TpgOptions& o) { o.mode = TpgHeaderMode::BuiltIn; })));
    put("explicit.tpg",
        PatternTpg(1280, 1280, With<TpgOptions>([](TpgOptions& o) { o.mode = TpgHeaderMode::Explicit; })));
    put("empty.tpg", PatternTpg(512, 512, With<TpgOptions>([](TpgOptions& o) { o.emptyTiles = {1, 2}; })));
    // Each picture from here on changes one header or table field from the plain complete.tpg.
    put("magic-tpx.tpg", PatternTpg(256, 256, With<TpgOptions>([](TpgOptions& o) { o.magic = "TPX100a0"; })));
    put("magic-old.tpg", PatternTpg(256, 256, With<TpgOptions>([](TpgOptions& o) { o.magic = "TPG099z9"; })));
    put("short-table.tpg", PatternTpg(512, 512, With<TpgOptions>([](TpgOptions& o) { o.truncateTable = true; })));
    put("bad-offset.tpg", PatternTpg(512, 512, With<TpgOptions>([](TpgOptions& o) { o.badTile = 1; })));
    put("oversize.tpg", PatternTpg(512, 512, With<TpgOptions>([](TpgOptions& o) { o.oversizeTile = 1; })));
    put("huge-tile.tpg", PatternTpg(256, 256, With<TpgOptions>([](TpgOptions& o) { o.forceTileSize = 100000; })));
    // 65536 × 65536 tiles claims 2^32 table entries.
    put("huge-table.tpg",
        PatternTpg(256, 256, With<TpgOptions>([](TpgOptions& o) { o.forceTilesX = o.forceTilesY = 65536; })));
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char* outdir = nullptr;
    bool seeds = false;
    while (args.More()) {
        if (args.Option("--jp2-seeds"))
            seeds = true;
        else if (!outdir)
            outdir = args.Operand("OUTDIR");
        else
            args.Refuse();
    }
    args.Need(outdir, "OUTDIR");
    if (args.Stop())
        return args.Status();
    // Set up before any picture is written. It takes part in the run's cleanup and final move into
    // OUTDIR, as the help describes.
    tool::Made made(outdir);
    Folder out{outdir};
    if (seeds)
        Jp2Seeds(out);
    else
        Pictures(out);
    // The && means Keep is called only when every picture was written. Exit 0 needs both Keep and
    // every write to succeed.
    return out.ok && made.Keep() ? 0 : 1;
}
