// 3D terrain datasets laid out byte by byte from the card formats: a
// descriptor, tile files (alone or in supertile files), a texture-link file
// and an aerial photo, from a deterministic island with a bay. Independent of
// the terrain library; one flag per malformed variant.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace damwrite {

using Bytes = std::vector<uint8_t>;

enum class Blocks { Zlib, Raw, Fixed, FixedZlibBit };

struct Options {
    std::string name = "Bay";
    int columns = 2, rows = 2;     // tiles
    double tileSide = 256;         // dataset units a tile
    double originX = 1000, originY = 2000;
    int grid = 33;                 // grid size (grid - 1 a power of two)
    double resolution = 0;         // 0: the tiles' grid step (level offset 0)
    bool supertiles = false;       // 2 x 2 tiles a ".tdm" file
    int side = 512;                // raster side
    int codec = 2;                 // 1 JPEG 2000, 2 JPEG
    Blocks blocks = Blocks::Zlib;
    int blockSize = 1024;
    bool rasters = true;
    bool photo = true;
    int photoPx = 128;             // photo pixels a tile side at resolution 1 (half at 2)
    std::string bad;               // one of BadVariants(), empty for none
};

// The flags of the malformed variants.
const std::vector<std::string>& BadVariants();

// Height at dataset coordinates of the island with a bay, in units.
double Height(const Options& o, double x, double y);

// The tile's file bytes as placed at its offset (offsets inside are relative
// to the tile's start).
Bytes TileBytes(const Options& o, int column, int row);
Bytes DescriptorBytes(const Options& o);
Bytes LinkBytes(const Options& o);

// Writes <root>/RUDIRARA/CHARTS/<name>.DDS, .D2T, 3D/ and TopDown/<name>.tpg, each
// file whole; false with a message when a folder cannot be made or a flag is
// unknown, or with none when a file cannot be written (said on stderr, named).
bool WriteDataset(const std::string& root, const Options& o, std::string* error);

} // namespace damwrite
