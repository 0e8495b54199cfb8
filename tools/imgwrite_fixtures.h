// Test pictures for the image toolkit: one deterministic pattern (gradients plus a
// strip that numbers the 256-pixel tile a pixel lies in), encoded as JPEG with
// libjpeg, as JPEG 2000 with OpenJPEG's encoder, and as tiled-image files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace imgwrite {

using Bytes = std::vector<uint8_t>;

// The pattern's pixel at (x, y) of a w x h picture: red grows left to right, green
// top to bottom, blue is 40 x (tile column + tile row) within the top 16 rows of
// every 256-pixel tile and 128 elsewhere.
void PatternPixel(int x, int y, int w, int h, uint8_t rgb[3]);
Bytes Pattern(int w, int h, int components);

struct JpegOptions {
    int quality = 90;
    bool progressive = false;
    int components = 3; // 1 grey, 4 CMYK
};
Bytes EncodeJpeg(const Bytes& pixels, int w, int h, const JpegOptions& o = {});
Bytes PatternJpeg(int w, int h, const JpegOptions& o = {});

struct Jp2Options {
    int components = 3;
    int tileW = 0, tileH = 0; // 0: untiled
    int levels = 5;           // resolution levels - 1 (decomposition levels)
    bool codestream = false;  // a bare codestream instead of a JP2 file
    int precision = 8;
    bool sign = false;
    bool sycc = false;        // the colour box patched to enumerated sYCC
};
Bytes EncodeJp2(const Bytes& pixels, int w, int h, const Jp2Options& o = {});
Bytes PatternJp2(int w, int h, const Jp2Options& o = {});

enum class TpgHeaderMode { Complete, BuiltIn, Explicit };
struct TpgOptions {
    int tileSize = 256;
    TpgHeaderMode mode = TpgHeaderMode::Complete;
    std::vector<int> emptyTiles;     // tile indices stored without data
    std::string magic = "TPG100a0";  // 8 bytes written as given (zero-padded)
    bool truncateTable = false;      // the file ends inside the tile table
    int badTile = -1;                // this tile's entry points past the end of the file
    int oversizeTile = -1;           // this tile's dataSize exceeds the tile buffer
    int forceTileSize = 0, forceTilesX = 0, forceTilesY = 0; // header values as given
    int quality = 90;
};
Bytes EncodeTpg(const Bytes& rgb, int w, int h, const TpgOptions& o = {});
Bytes PatternTpg(int w, int h, const TpgOptions& o = {});

bool WriteFile(const std::string& path, const Bytes& b);

} // namespace imgwrite
