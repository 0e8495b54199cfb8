/*
 * Builds, byte by byte, a synthetic terrain dataset sampled from the analytic island of Height and
 * saves it under ROOT/RUDIRARA/CHARTS: a tile file for each tile with two triangle trees of height
 * records, a stage table, auxiliary entries and encoded rasters; a descriptor listing tiles and
 * supertiles; a texture link file; and a top-down photo. Arrange fixes one tile order that the
 * descriptor, the link file and the file writing share, so index i names the same tile in each.
 * WriteDataset builds every tile's bytes first, since the descriptor records each tile's size and,
 * with supertiles, its offset in its .tdm file. Options.bad names one malformation, mostly applied
 * to the first tile or record only.
 */
#include "damwrite_fixtures.h"

#include "imgwrite_fixtures.h"
#include "tool_args.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace damwrite {

namespace {

// Little byte writer over a Bytes buffer, values stored in host byte order.
struct Out {
    Bytes b;
    // Writes v's bytes at offset at, growing the buffer first; a write past the end leaves the gap
    // zero-filled by resize.
    template <class T> void Put(size_t at, T v)
    {
        if (b.size() < at + sizeof v)
            b.resize(at + sizeof v);
        std::memcpy(&b[at], &v, sizeof v);
    }
    template <class T> void Add(T v) { Put(b.size(), v); }
    void Append(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
    // Writes s into a field of room bytes, zero-padded and truncated; a string of room bytes or
    // more leaves no terminator.
    void Text(size_t at, const std::string& s, size_t room)
    {
        if (b.size() < at + room)
            b.resize(at + room);
        std::memset(&b[at], 0, room);
        std::memcpy(&b[at], s.data(), std::min(room, s.size()));
    }
};

bool Bad(const Options& o, const char* v) { return o.bad == v; }

// Deflates at level 9 into a buffer of compressBound size, then shrinks it to the length compress2
// reports.
Bytes Zip(const Bytes& raw)
{
    uLongf len = compressBound((uLong)raw.size());
    Bytes z(len);
    compress2(z.data(), &len, raw.data(), (uLong)raw.size(), 9);
    z.resize(len);
    return z;
}

// Two tree levels for each halving of grid - 1 down to 1, as a right-triangle bisection halves the
// legs every second level: grid 33 halves 32 five times, giving 10.
int Levels(int grid)
{
    int l = 0;
    for (int s = grid - 1; s > 1; s >>= 1)
        ++l;
    return 2 * l;
}

// Units between grid points, e.g. a 256-unit tile with grid 33 gives 8.
double GridStep(const Options& o) { return o.tileSide / (o.grid - 1); }

// Heights in eighths of a unit, as the library keeps them.
int32_t Fixed(double h) { return (int32_t)std::lround(h * 8); }

// The normals-table index of the surface at a point: azimuth in 1/512 turn,
// polar angle in 1/512 turn below 128.
uint16_t NormalIndex(const Options& o, double x, double y)
{
    // Slope by central differences one grid step either side, so points at the dataset's edge
    // sample Height beyond it, which is defined everywhere.
    const double d = GridStep(o);
    const double gx = (Height(o, x + d, y) - Height(o, x - d, y)) / (2 * d);
    const double gy = (Height(o, x, y + d) - Height(o, x, y - d)) / (2 * d);
    const double polar = std::atan(std::hypot(gx, gy));
    // The azimuth is the downhill direction, anticlockwise from +x: ground falling northwards (gx
    // 0, gy -1) gives π/2, so a = 128, and its 45° slope gives p = 64, packed as 128 * 128 + 64 =
    // 16448.
    double az = std::atan2(-gy, -gx);
    if (az < 0)
        az += 2 * M_PI;
    const int a = (int)std::lround(az / (2 * M_PI) * 512) & 511;
    const int p = std::min(127, (int)std::lround(polar / (2 * M_PI) * 512));
    return (uint16_t)(a * 128 + p);
}

// One tree of a tile: records decoded the way the library walks them.
struct Tree {
    // Held by reference, so a Tree must not outlive the Options it was built with.
    const Options& o;
    double west, south; // dataset position of the tile's corner
    // Nodes at this level are written as leaves.
    int levels;
    // Records moved out of their parent, each addressed by its index here; Build keeps index 0 for
    // the root.
    std::vector<Bytes> blocks;

    struct Node {
        int32_t apex[2], e0[2], e1[2];
        int32_t h[3];
        int level;
        int32_t error;
    };

    // Turns grid coordinates into a dataset position and samples Height there.
    double At(const int32_t p[2]) const
    {
        return Height(o, west + p[0] * GridStep(o), south + p[1] * GridStep(o));
    }

    // Splits p at the midpoint of its e0–e1 edge, which becomes the child's apex; the child keeps
    // one end of that edge and p's apex, and (c ^ level) & 1 chooses which of them goes to e0, so
    // the order flips each level; heights travel with their positions.
    Node Child(const Node& p, int c, const int32_t mid[2], int32_t midH) const
    {
        const int e = (c ^ p.level) & 1;
        Node n{};
        n.apex[0] = mid[0];
        n.apex[1] = mid[1];
        n.h[0] = midH;
        const int32_t* pos[3] = {p.apex, p.e0, p.e1};
        const int a = e == 0 ? 0 : 2, b = e == 0 ? 1 : 0;
        std::memcpy(n.e0, pos[a], sizeof n.e0);
        std::memcpy(n.e1, pos[b], sizeof n.e1);
        n.h[1] = p.h[a];
        n.h[2] = p.h[b];
        n.level = p.level + 1;
        return n;
    }

    size_t Place(const Bytes& rec)
    {
        blocks.push_back(rec);
        return blocks.size() - 1;
    }

    // Serialises n and its subtree and returns n's record; subtrees moved out are appended to
    // blocks first, so descendants get lower indexes than records placed later. The midpoint
    // height is predicted as the mean of the two ends and stored as a correction in steps of 4
    // eighths: ends 80 and 96 give a mean of 88, and a true 101 gives delta round(13 / 4) = 3 and
    // midH 100.
    Bytes Record(Node& n, int32_t parentError)
    {
        const int32_t mid[2] = {(n.e0[0] + n.e1[0]) >> 1, (n.e0[1] + n.e1[1]) >> 1};
        const int32_t mean = (n.h[1] + n.h[2]) >> 1;
        const int32_t truth = Fixed(At(mid));
        const long delta = std::clamp(std::lround((truth - mean) / 4.0), -32768L, 32767L);
        // Children are predicted from midH, the height a reader rebuilds, not from the true
        // height, so rounding does not build up down the tree.
        const int32_t midH = mean + (int32_t)delta * 4;
        n.error = (int32_t)std::min(65535L, std::labs(delta));
        uint8_t header = 0;
        Out r;
        // Placeholder for the header, whose bits are known only once the body is written.
        r.Add<uint8_t>(0);
        if (delta >= -128 && delta <= 127) {
            r.Add<int8_t>((int8_t)delta);
        } else {
            header |= 0x10;
            r.Add<int16_t>((int16_t)delta);
        }
        // 0x20 means the error equals the parent's and is left out, never at the root, whose
        // parentError is -1 and level 1; 0x40 means a 16-bit error; otherwise it takes one byte.
        if (n.error == parentError && n.level > 1) {
            header |= 0x20;
        } else if (n.error > 255) {
            header |= 0x40;
            r.Add<uint16_t>((uint16_t)n.error);
        } else {
            r.Add<uint8_t>((uint8_t)n.error);
        }
        r.Add<uint16_t>(NormalIndex(o, west + mid[0] * GridStep(o), south + mid[1] * GridStep(o)));
        if (n.level >= levels) {
            r.b[0] = header;
            return r.b;
        }
        Node kids[2] = {Child(n, 0, mid, midH), Child(n, 1, mid, midH)};
        Bytes k[2] = {Record(kids[0], n.error), Record(kids[1], n.error)};
        // Inline while the record fits a block; the larger child moves out first.
        bool far[2] = {false, false};
        // Records are kept 16 bytes under the block size.
        const size_t room = (size_t)o.blockSize - 16;
        // Counts each inline child by its size, each moved child by its 3-byte reference, and
        // always 2 for the length field.
        auto size = [&] { return (far[0] ? 3 : k[0].size()) + (far[1] ? 3 : k[1].size()) + 2; };
        // Ends because both children moved out cost at most 7 + 3 + 3 + 2 = 15 bytes, within room
        // for the 64-byte minimum block WriteDataset requires; while both are inline the larger
        // moves first, child 0 on a tie.
        while (r.b.size() + size() > room) {
            const int big = (!far[0] && (far[1] || k[0].size() >= k[1].size())) ? 0 : 1;
            far[big] = true;
        }
        // 0x03 marks a node with children; 0x04 and 0x08 say child 0 or child 1 lies in another
        // block.
        header |= 0x03;
        for (int c = 0; c < 2; ++c)
            if (far[c]) {
                header |= (uint8_t)(c == 0 ? 0x04 : 0x08);
                // The block index is shifted to bit 14 and stored as three bytes, low byte first,
                // so the low 14 bits are zero and the index has 10 bits.
                const uint32_t ref = (uint32_t)Place(k[c]) << 14;
                r.Add<uint8_t>((uint8_t)ref);
                r.Add<uint8_t>((uint8_t)(ref >> 8));
                r.Add<uint8_t>((uint8_t)(ref >> 16));
            }
        // The first child's length is written only when both are inline, so the second can be
        // found after it.
        if (!far[0] && !far[1])
            r.Add<uint16_t>((uint16_t)k[0].size());
        for (int c = 0; c < 2; ++c)
            if (!far[c])
                r.Append(k[c]);
        r.b[0] = header;
        return r.b;
    }

    // Block 0 holds the root.
    void Build(Node root)
    {
        // Reserves block 0 before Record runs, since Record pushes moved records onto blocks; the
        // root's record is stored in it afterwards.
        blocks.assign(1, Bytes());
        Bytes r = Record(root, -1);
        blocks[0] = r;
    }
};

// A tile corner in grid coordinates with its height in eighths.
struct Corner {
    int32_t x, y;
    int32_t h; // eighths
};

// 12 bytes: x and y as int32, then the height as a float in units, e.g. 98 eighths as 12.25.
void PutCorner(Out& d, size_t at, const Corner& c)
{
    d.Put<int32_t>(at, c.x);
    d.Put<int32_t>(at + 4, c.y);
    d.Put<float>(at + 8, (float)c.h / 8);
}

struct Raster {
    Bytes bytes;
    // codec is 1 for JPEG 2000 and 2 for JPEG, as main in damwrite sets it.
    uint16_t side = 0, codec = 0;
};

// Codec 1 encodes as JPEG 2000 with 5 levels, any other value as JPEG.
Bytes Encode(const Options& o, const Bytes& px, int side, int components, int codec)
{
    if (codec == 1) {
        imgwrite::Jp2Options j;
        j.components = components;
        j.levels = 5;
        return imgwrite::EncodeJp2(px, side, side, j);
    }
    imgwrite::JpegOptions j;
    j.components = components;
    (void)o;
    return imgwrite::EncodeJpeg(px, side, side, j);
}

// Water below -2 darkens with depth down to -42, e.g. -20 gives 25, 85, 170; sand up to 3; green
// darkening with height up to 40; grey above, capped at 255.
void Colour(double h, uint8_t rgb[3])
{
    if (h < -2) {
        const double d = std::min(1.0, -h / 40);
        rgb[0] = (uint8_t)(40 - 30 * d), rgb[1] = (uint8_t)(120 - 70 * d), rgb[2] = (uint8_t)(200 - 60 * d);
    } else if (h < 3) {
        rgb[0] = 220, rgb[1] = 200, rgb[2] = 140;
    } else if (h < 40) {
        rgb[0] = 60, rgb[1] = (uint8_t)(150 - h), rgb[2] = 60;
    } else {
        rgb[0] = rgb[1] = rgb[2] = (uint8_t)std::min(255.0, 110 + h);
    }
}

struct TileRasters {
    Raster rgb, height, shade;
    Bytes validity;
    float hmin = 0, hmax = 0;
};

// Samples Height at pixel centres, row 0 at the tile's north edge, then derives a grey height map
// scaled between the tile's extremes, a shading and a colour image, and encodes each at o.side; a
// tile of one single height gets grey 0 throughout.
TileRasters MakeRasters(const Options& o, double west, double south, bool first)
{
    TileRasters r;
    const int side = o.side;
    std::vector<double> hs((size_t)side * side);
    double lo = 1e9, hi = -1e9;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double h = Height(o, west + (i + 0.5) * o.tileSide / side, south + o.tileSide - (j + 0.5) * o.tileSide / side);
            hs[(size_t)j * side + i] = h;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    r.hmin = (float)lo;
    r.hmax = (float)hi;
    Bytes grey((size_t)side * side), shade((size_t)side * side), rgb((size_t)side * side * 3);
    const double px = o.tileSide / side;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double h = hs[(size_t)j * side + i];
            grey[(size_t)j * side + i] = hi > lo ? (uint8_t)std::lround(255 * (h - lo) / (hi - lo)) : 0;
            // Central differences, clamped to the edge pixel at the borders; gy is the row above
            // minus the row below, so it is positive where the ground rises northwards.
            const double gx = (hs[(size_t)j * side + std::min(side - 1, i + 1)] - hs[(size_t)j * side + std::max(0, i - 1)]) / (2 * px);
            const double gy = (hs[(size_t)std::max(0, j - 1) * side + i] - hs[(size_t)std::min(side - 1, j + 1) * side + i]) / (2 * px);
            const double n[3] = {-gx, -gy, 1};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
            // Lambert shading with the unit light vector (1, -1, 1)/√3, negatives clamped to 0:
            // flat ground gives 255 × 0.57735 ≈ 147.
            const double lit = (n[0] * 0.57735 - n[1] * 0.57735 + n[2] * 0.57735) / len;
            shade[(size_t)j * side + i] = (uint8_t)std::lround(255 * std::max(0.0, lit));
            Colour(h, &rgb[((size_t)j * side + i) * 3]);
        }
    const int codec = o.codec;
    r.height = {Encode(o, grey, side, 1, codec), (uint16_t)side, (uint16_t)codec};
    r.shade = {Encode(o, shade, side, 1, codec), (uint16_t)side, (uint16_t)codec};
    r.rgb = {Encode(o, rgb, side, 3, codec), (uint16_t)side, (uint16_t)codec};
    // Replaces the height raster with a 1000-pixel JPEG 2000 whose side field says 1000 and codec
    // 1.
    if (first && Bad(o, "jp2-odd-side")) {
        Bytes odd((size_t)1000 * 1000, 128);
        imgwrite::Jp2Options j;
        j.components = 1;
        r.height = {imgwrite::EncodeJp2(odd, 1000, 1000, j), 1000, 1};
    }
    // Validity: one bit a grid cell, most significant first; deep water is
    // not surveyed.
    const int cells = o.grid - 1;
    // Rounded up to whole bytes: grid 33 gives 32 × 32 = 1024 bits, 128 bytes.
    Bytes bits(((size_t)cells * cells + 7) / 8, 0);
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const double h = Height(o, west + (x + 0.5) * GridStep(o), south + (y + 0.5) * GridStep(o));
            const size_t bit = (size_t)y * cells + x;
            // Cells at -25 or below count as the deep water named above and stay 0.
            if (h > -25)
                bits[bit >> 3] |= (uint8_t)(0x80 >> (bit & 7));
        }
    if (first && Bad(o, "validity-short"))
        bits.resize(bits.size() / 2);
    r.validity = Zip(bits);
    return r;
}

// A tile's file stem, name_column_row, e.g. Bay_1_0.
std::string TileName(const Options& o, int c, int r)
{
    return o.name + "_" + std::to_string(c) + "_" + std::to_string(r);
}

// The name's first four bytes uppercased and padded with X, then s modulo 10000 in four digits:
// "Bay" and supertile 3 give "BAYX0003".
std::string Stem(const Options& o, int s)
{
    std::string up = o.name.substr(0, 4);
    for (char& ch : up)
        ch = (char)std::toupper((unsigned char)ch);
    while (up.size() < 4)
        up += 'X';
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", s % 10000);
    return up + digits; // exactly 8 characters, stored without a terminator
}

// Tile order: plain row by row, or supertile by supertile (2 x 2 each).
struct Layout {
    struct Item {
        int column, row, supertile;
    };
    std::vector<Item> tiles;
    int superColumns = 0, superRows = 0;
};

// Without supertiles, tiles go row by row from the south, all in supertile 0; with them, 2 × 2
// supertiles in row-major order each list their tiles row by row, and edge supertiles are partial:
// 3 columns give 2 supertile columns, the second holding column 2 only.
Layout Arrange(const Options& o)
{
    Layout l;
    if (!o.supertiles) {
        for (int r = 0; r < o.rows; ++r)
            for (int c = 0; c < o.columns; ++c)
                l.tiles.push_back({c, r, 0});
        return l;
    }
    l.superColumns = (o.columns + 1) / 2;
    l.superRows = (o.rows + 1) / 2;
    for (int sr = 0; sr < l.superRows; ++sr)
        for (int sc = 0; sc < l.superColumns; ++sc)
            for (int r = 2 * sr; r < std::min(o.rows, 2 * sr + 2); ++r)
                for (int c = 2 * sc; c < std::min(o.columns, 2 * sc + 2); ++c)
                    l.tiles.push_back({c, r, sr * l.superColumns + sc});
    return l;
}

const size_t kTdmHeader = 4096; // a supertile file's first tile starts here

// The levels-offset variant halves the resolution; otherwise an explicit o.resolution wins over
// the grid step.
double Resolution(const Options& o)
{
    if (Bad(o, "levels-offset"))
        return GridStep(o) / 2;
    return o.resolution > 0 ? o.resolution : GridStep(o);
}

} // namespace

// The names --bad accepts, built once.
const std::vector<std::string>& BadVariants()
{
    static const std::vector<std::string> v = {
        "short-header",   "short-locations", "negative-count",  "supertile-grid",  "supertile-range",
        "missing-supertile", "nan-rect",     "inverted-rect",   "name-unterminated", "name-slash",
        "name-dotdot",    "many-blocks",     "aux-count",       "short-tile",      "grid-one",
        "levels-offset",  "big-compressed",  "big-raw",         "negative-length", "jp2-odd-side",
        "validity-short", "bad-record",      "txl-count",       "txl-table",
    };
    return v;
}

// An island dome over the whole dataset, u and v running -1 to 1 across it, with its shore near r
// ≈ 0.68 where 70(1 - (r/0.75)²) reaches 12; positions are measured from the dataset's south-west
// corner, without originX or originY.
double Height(const Options& o, double x, double y)
{
    const double w = o.columns * o.tileSide, h = o.rows * o.tileSide;
    const double u = (x - w / 2) / (w / 2), v = (y - h / 2) / (h / 2);
    const double r = std::sqrt(u * u + v * v);
    double z = 70 * (1 - (r / 0.75) * (r / 0.75)) - 12;
    // The bay: a drowned valley opening to the east.
    const double bu = u - 0.45, bv = v - 0.1;
    // A Gaussian trough centred at u 0.45, v 0.1, down to 60 units deep; its v coefficient, five
    // times the u one, makes it long east to west.
    z -= 60 * std::exp(-(bu * bu * 6 + bv * bv * 30));
    z += 4 * std::sin(x * 0.05) * std::cos(y * 0.043);
    // Ripples of ±4 units, then a floor at -45, the lowest height the descriptor records.
    return std::max(z, -45.0);
}

// Lays out one tile: 40-byte text, lowest and highest grid height at 40 and 48, four 12-byte
// corners from 56, grid and levels at 104 and 106, corner normals from 108, block counts at 116
// and 118, block table offset at 120, block size 124, flags 126, stage count 127, stage table
// offset 128, auxiliary table offset 132, raster fields from 136 to 191, and the stage table from
// 192.
Bytes TileBytes(const Options& o, int column, int row)
{
    const bool first = column == 0 && row == 0;
    const int n = o.grid - 1;
    const double west = column * o.tileSide, south = row * o.tileSide;
    auto corner = [&](int x, int y) {
        return Corner{x, y, Fixed(Height(o, west + x * GridStep(o), south + y * GridStep(o)))};
    };
    const Corner A = corner(0, 0), B = corner(n, 0), C = corner(n, n), D = corner(0, n);
    const int levels = Levels(o.grid);

    Tree t0{o, west, south, levels, {}}, t1{o, west, south, levels, {}};
    // Tree 0 has apex A in the south-west and tree 1 apex C in the north-east, both over the B–D
    // diagonal, so together they cover the square; both roots start at level 1 with error 0.
    t0.Build({{A.x, A.y}, {B.x, B.y}, {D.x, D.y}, {A.h, B.h, D.h}, 1, 0});
    t1.Build({{C.x, C.y}, {D.x, D.y}, {B.x, B.y}, {C.h, D.h, B.h}, 1, 0});
    if (first && Bad(o, "bad-record"))
        t0.blocks[0][0] = 0x04;
    // Tree 1's blocks follow tree 0's in the file while each tree's references count from its own
    // block 0; the counts at 116 and 118 tell where tree 1 begins.
    std::vector<Bytes> blocks = t0.blocks;
    blocks.insert(blocks.end(), t1.blocks.begin(), t1.blocks.end());
    const int blocks0 = (int)t0.blocks.size(), blocks1 = (int)t1.blocks.size();

    Out d;
    double lo = 1e9, hi = -1e9;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const double h = Height(o, west + x * GridStep(o), south + y * GridStep(o));
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    d.Text(0, "terrain tile", 40);
    d.Put<double>(40, lo);
    d.Put<double>(48, hi);
    PutCorner(d, 56, A);
    PutCorner(d, 68, B);
    PutCorner(d, 80, C);
    PutCorner(d, 92, D);
    d.Put<uint16_t>(104, (uint16_t)(first && Bad(o, "grid-one") ? 1 : o.grid));
    d.Put<uint8_t>(106, (uint8_t)(first && Bad(o, "levels-offset") ? 23 : levels));
    d.Put<uint8_t>(107, 1);
    d.Put<uint16_t>(108, NormalIndex(o, west, south));
    d.Put<uint16_t>(110, NormalIndex(o, west + o.tileSide, south));
    d.Put<uint16_t>(112, NormalIndex(o, west + o.tileSide, south + o.tileSide));
    d.Put<uint16_t>(114, NormalIndex(o, west, south + o.tileSide));
    d.Put<uint16_t>(116, (uint16_t)(first && Bad(o, "many-blocks") ? 1024 : blocks0));
    d.Put<uint16_t>(118, (uint16_t)blocks1);
    d.Put<uint16_t>(124, (uint16_t)o.blockSize);
    uint8_t flags = 0;
    switch (o.blocks) {
    case Blocks::Zlib:
        flags = 0x02;
        break;
    case Blocks::Raw:
        break;
    case Blocks::Fixed:
        flags = 0x01;
        break;
    case Blocks::FixedZlibBit:
        flags = 0x03;
        break;
    }
    d.Put<uint8_t>(126, flags);
    // Two stages: the first half of each tree's blocks, then the rest.
    d.Put<uint8_t>(127, 2);
    size_t at = 192;
    d.Put<int32_t>(128, (int32_t)at);
    // Stage 0 takes the first half, rounded up, of each tree's blocks and stage 1 the rest, second
    // ranges counted over both trees: 5 and 3 blocks give {0, 3, 5, 2} and {3, 2, 7, 1}. Each
    // record is 28 bytes with zeros between the fields.
    const int h0 = (blocks0 + 1) / 2, h1 = (blocks1 + 1) / 2;
    const int32_t stages[2][4] = {{0, h0, blocks0, h1}, {h0, blocks0 - h0, blocks0 + h1, blocks1 - h1}};
    for (const auto& s : stages) {
        d.Put<int32_t>(at, s[0]);
        d.Put<int32_t>(at + 4, 0);
        d.Put<int32_t>(at + 8, s[1]);
        d.Put<int32_t>(at + 12, s[2]);
        d.Put<int32_t>(at + 16, 0);
        d.Put<int32_t>(at + 20, s[3]);
        d.Put<int32_t>(at + 24, 0);
        at += 28;
    }
    // The block area starts after the two stages, at 192 + 56 = 248.
    d.Put<int32_t>(120, (int32_t)at);
    // Flag 0x01, set by both Fixed and FixedZlibBit, takes this branch: one int32 pointing just
    // past itself, then every block zero-padded to blockSize, none compressed.
    if (flags & 0x01) {
        d.Put<int32_t>(at, (int32_t)(at + 4));
        for (Bytes b : blocks) {
            b.resize((size_t)o.blockSize);
            d.Append(b);
        }
    } else {
        // A table of blocks.size() + 1 absolute offsets, entry i starting block i and the last
        // marking the end, so block i's length is entry i + 1 minus entry i; blocks are deflated
        // when flag 0x02 is set.
        const size_t table = at;
        at += 4 * (blocks.size() + 1);
        d.b.resize(at);
        for (size_t i = 0; i <= blocks.size(); ++i) {
            d.Put<int32_t>(table + 4 * i, (int32_t)d.b.size());
            if (i == blocks.size())
                break;
            d.Append((flags & 0x02) ? Zip(blocks[i]) : blocks[i]);
        }
        // These variants overwrite entry 1, the end of block 0.
        if (first && Bad(o, "big-compressed"))
            d.Put<int32_t>(table + 4, (int32_t)(d.b.size() + 20000));
        if (first && Bad(o, "big-raw"))
            d.Put<int32_t>(table + 4, (int32_t)(d.b.size() + o.blockSize + 100));
        if (first && Bad(o, "negative-length"))
            d.Put<int32_t>(table + 4, 8);
    }
    // Auxiliary entries: water levels between two entries of other types.
    at = d.b.size();
    d.Put<int32_t>(132, (int32_t)at);
    d.Put<uint32_t>(at, first && Bad(o, "aux-count") ? 0x7FFFFFFFu : 3u);
    // Entries are 12 bytes after a 4-byte count, each pointing to a 16-byte record placed after
    // all three entries.
    const size_t rec = at + 4 + 3 * 12;
    const uint32_t types[3] = {7, 1, 9};
    for (int i = 0; i < 3; ++i) {
        d.Put<uint32_t>(at + 4 + 12 * (size_t)i, types[i]);
        d.Put<uint32_t>(at + 8 + 12 * (size_t)i, (uint32_t)(rec + 16 * (size_t)i));
        d.Put<uint32_t>(at + 12 + 12 * (size_t)i, 0xDEADBEEF);
    }
    // Type 1, the water level, holds four values of 8 eighths, one unit; the other types hold
    // filler.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            d.Put<int32_t>(rec + 16 * (size_t)i + 4 * (size_t)k, types[i] == 1 ? 2 * Fixed(0.5) : 0x7777);
    if (o.rasters) {
        const TileRasters r = MakeRasters(o, west, south, first);
        // Each blob goes at the buffer's end, with its offset and size written into the fixed
        // header fields; validity has no side or codec.
        auto place = [&](const Bytes& bytes, size_t offsetAt, size_t sizeAt) {
            d.Put<uint32_t>(offsetAt, (uint32_t)d.b.size());
            d.Put<uint32_t>(sizeAt, (uint32_t)bytes.size());
            d.Append(bytes);
        };
        place(r.rgb.bytes, 136, 140);
        d.Put<uint16_t>(144, r.rgb.side);
        d.Put<uint16_t>(146, r.rgb.codec);
        place(r.validity, 148, 152);
        place(r.height.bytes, 156, 160);
        d.Put<uint16_t>(164, r.height.side);
        d.Put<uint16_t>(166, r.height.codec);
        d.Put<float>(168, r.hmin);
        d.Put<float>(172, r.hmax);
        place(r.shade.bytes, 180, 184);
        d.Put<uint16_t>(188, r.shade.side);
        d.Put<uint16_t>(190, r.shade.codec);
    }
    // Cuts the tile inside its raster fields.
    if (first && Bad(o, "short-tile"))
        d.b.resize(150);
    return d.b;
}

namespace {

// Lays out the descriptor: a 112-byte header, 80-byte tile records from 112, 8-byte location
// entries, then 64-byte supertile records; with 4 tiles the locations start at 432 and the
// supertiles at 464.
Bytes Descriptor(const Options& o, const std::vector<Bytes>& tiles)
{
    const Layout l = Arrange(o);
    const int32_t n = (int32_t)l.tiles.size();
    const int supers = l.superColumns * l.superRows;
    const int32_t tileTab = 112, locTab = tileTab + n * 80, superTab = locTab + n * 8;
    Out d;
    const double w = o.columns * o.tileSide, h = o.rows * o.tileSide;
    // Bounds at 8 to 39 and the origin at 48 use originX and originY, while tile and supertile
    // rectangles stay relative to the dataset's corner.
    d.Put<double>(8, o.originX);
    d.Put<double>(16, o.originY);
    d.Put<double>(24, o.originX + w);
    d.Put<double>(32, o.originY + h);
    d.Text(40, "DNV260a0", 8);
    d.Put<double>(48, o.originX);
    d.Put<double>(56, o.originY);
    d.Put<float>(64, -45.0f);
    d.Put<float>(68, 60.0f);
    d.Put<double>(80, Resolution(o));
    d.Put<int32_t>(88, Bad(o, "negative-count") ? -3 : n);
    d.Put<uint16_t>(92, 0x0102);
    d.Put<uint16_t>(94, 0x0004);
    const bool grid = Bad(o, "supertile-grid");
    d.Put<uint16_t>(96, (uint16_t)(grid ? 65 : l.superColumns));
    d.Put<uint16_t>(98, (uint16_t)(grid ? 65 : l.superRows));
    d.Put<int32_t>(100, tileTab);
    d.Put<int32_t>(104, locTab);
    d.Put<int32_t>(108, superTab);
    // Without supertiles every offset is 0; with them each supertile's offsets start at kTdmHeader
    // and advance by each tile's size rounded up to 16, the padding WriteDataset uses, e.g. a
    // 1000-byte tile moves the next from 4096 to 5104.
    std::vector<size_t> offsets(l.tiles.size(), 0);
    std::vector<size_t> fill((size_t)supers, kTdmHeader);
    for (size_t i = 0; i < l.tiles.size(); ++i) {
        const Layout::Item& t = l.tiles[i];
        const size_t at = (size_t)tileTab + i * 80;
        std::string name = TileName(o, t.column, t.row);
        if (i == 0 && Bad(o, "name-unterminated"))
            name = "ABCDEFGHIJKLMNOP";
        if (i == 0 && Bad(o, "name-slash"))
            name = "../../etc/x";
        if (i == 0 && Bad(o, "name-dotdot"))
            name = "..";
        d.Text(at, name, 16);
        double rw = t.column * o.tileSide, rs = t.row * o.tileSide;
        double re = rw + o.tileSide, rn = rs + o.tileSide;
        if (i == 0 && Bad(o, "nan-rect"))
            rw = std::numeric_limits<double>::quiet_NaN();
        if (i == 0 && Bad(o, "inverted-rect"))
            std::swap(rw, re);
        d.Put<double>(at + 24, rw);
        d.Put<double>(at + 32, rs);
        d.Put<double>(at + 40, re);
        d.Put<double>(at + 48, rn);
        d.Put<float>(at + 56, -45.0f);
        d.Put<float>(at + 60, 60.0f);
        d.Put<double>(at + 64, GridStep(o));
        d.Put<uint16_t>(at + 72, (uint16_t)o.grid);
        d.Put<uint16_t>(at + 74, 2);
        const Bytes& tile = tiles[i];
        d.Put<int32_t>(at + 76, (int32_t)tile.size());
        uint16_t st = (uint16_t)t.supertile;
        if (i == 0 && Bad(o, "missing-supertile"))
            st = (uint16_t)supers;
        // Bytes 0 and 1 of each location entry stay zero; the supertile number goes at 2 and the
        // offset at 4.
        d.Put<uint16_t>((size_t)locTab + i * 8 + 2, st);
        if (o.supertiles) {
            offsets[i] = fill[(size_t)t.supertile];
            fill[(size_t)t.supertile] += (tile.size() + 15) / 16 * 16;
        }
        d.Put<int32_t>((size_t)locTab + i * 8 + 4, (int32_t)offsets[i]);
    }
    if (Bad(o, "short-locations")) {
        d.b.resize((size_t)locTab + 4);
        return d.b;
    }
    for (int s = 0; s < supers; ++s) {
        const size_t at = (size_t)superTab + (size_t)s * 64;
        const int sc = s % l.superColumns, sr = s / l.superColumns;
        // first becomes the lowest Arrange index in supertile s, -1 if it has none.
        int first = -1, count = 0;
        for (size_t i = 0; i < l.tiles.size(); ++i)
            if (l.tiles[i].supertile == s) {
                first = first < 0 ? (int)i : first;
                ++count;
            }
        d.Put<double>(at + 8, 2 * sc * o.tileSide);
        d.Put<double>(at + 16, 2 * sr * o.tileSide);
        d.Put<double>(at + 24, std::min(o.columns, 2 * sc + 2) * o.tileSide);
        d.Put<double>(at + 32, std::min(o.rows, 2 * sr + 2) * o.tileSide);
        d.Text(at + 40, Stem(o, s), 8);
        d.Put<float>(at + 48, -45.0f);
        d.Put<float>(at + 52, 60.0f);
        // The first tile split over its two fields.
        d.Put<uint16_t>(at + 56, (uint16_t)(first / 2));
        d.Put<uint16_t>(at + 58, (uint16_t)count);
        // Together with the field at 56 this sums to first, 9 as 4 and 5; supertile-range puts
        // 40000 here for supertile 0.
        d.Put<int32_t>(at + 60, Bad(o, "supertile-range") && s == 0 ? 40000 : first - first / 2);
    }
    // Never shorter than the 112-byte header.
    d.b.resize(std::max<size_t>(112, d.b.size()));
    if (Bad(o, "short-header"))
        d.b.resize(100);
    return d.b;
}

// Tile bytes in Arrange order, so tiles[i] matches the descriptor's record i.
std::vector<Bytes> AllTiles(const Options& o)
{
    std::vector<Bytes> tiles;
    for (const Layout::Item& t : Arrange(o).tiles)
        tiles.push_back(TileBytes(o, t.column, t.row));
    return tiles;
}

} // namespace

Bytes DescriptorBytes(const Options& o) { return Descriptor(o, AllTiles(o)); }

// Two resolutions, an entry count and five table offsets, only the first two used (28 and 28 +
// entries × 32), then 32-byte entries: a 16-byte photo name, left, top, width and height in photo
// pixels.
Bytes LinkBytes(const Options& o)
{
    const Layout l = Arrange(o);
    const int32_t entries = (int32_t)l.tiles.size();
    Out d;
    d.Put<int32_t>(0, Bad(o, "txl-count") ? 9 : 2);
    d.Put<int32_t>(4, entries);
    for (int r = 0; r < 5; ++r)
        d.Put<int32_t>(8 + 4 * (size_t)r, r < 2 ? 28 + r * entries * 32 : 0);
    if (Bad(o, "txl-table"))
        d.Put<int32_t>(12, 28 + 1000 * entries * 32);
    // Resolution 1: the whole photo; resolution 2 has no photo for odd tiles.
    const int px = o.photoPx;
    for (int r = 0; r < 2; ++r)
        for (int32_t i = 0; i < entries; ++i) {
            const Layout::Item& t = l.tiles[(size_t)i];
            const size_t at = 28 + ((size_t)r * entries + (size_t)i) * 32;
            const bool none = r == 1 && i % 2 == 1;
            // The unit reads "TopDown/" + name + ".tpg".
            std::string photo = none ? "" : o.name;
            if (i == 0)
                photo = "TopDownPhoto_016"; // all 16 characters, no terminator
            d.Text(at, photo, 16);
            // Resolution 2 uses half the scale; top counts rows from the photo's north edge, so
            // with 128 pixels and 2 rows the tile at column 1, row 0 sits at 128, 128.
            const int scale = r == 0 ? px : px / 2;
            d.Put<int32_t>(at + 16, t.column * scale);
            d.Put<int32_t>(at + 20, (o.rows - 1 - t.row) * scale);
            // Odd entries at resolution 2 get an empty name and zero size.
            d.Put<int32_t>(at + 24, none ? 0 : scale);
            d.Put<int32_t>(at + 28, none ? 0 : scale);
        }
    return d.b;
}

namespace {

// Each file written whole (see tool::OutFile): one that cannot be is said on stderr, *error empty.
bool Save(const std::filesystem::path& p, const Bytes& b, std::string* error)
{
    // Makes the parent folders first; within Save, a failure there is the only case that fills
    // *error.
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) {
        *error = "cannot make " + p.parent_path().string() + ": " + ec.message();
        return false;
    }
    tool::OutFile f("damwrite", p.c_str());
    if (f.File() != nullptr)
        std::fwrite(b.data(), 1, b.size(), f.File());
    if (!f.Commit()) {
        // Cleared because OutFile has already printed the reason.
        error->clear();
        return false;
    }
    return true;
}

} // namespace

// Refuses an unknown variant or bad sizes with *error set, then saves the descriptor, link file,
// tile files and photo in that order, returning false at the first failure.
bool WriteDataset(const std::string& root, const Options& o, std::string* error)
{
    if (!o.bad.empty() && std::find(BadVariants().begin(), BadVariants().end(), o.bad) == BadVariants().end()) {
        *error = "unknown variant " + o.bad;
        return false;
    }
    // A blockSize of at least 64 keeps Record's loop finite.
    if (o.grid < 3 || ((o.grid - 1) & (o.grid - 2)) != 0 || o.columns < 1 || o.rows < 1 || o.blockSize < 64) {
        *error = "grid size must be 2^k + 1, tiles at least 1, blocks at least 64 bytes";
        return false;
    }
    const std::filesystem::path charts = std::filesystem::path(root) / "RUDIRARA" / "CHARTS";
    const std::vector<Bytes> tiles = AllTiles(o);
    if (!Save(charts / (o.name + ".DDS"), Descriptor(o, tiles), error) ||
        !Save(charts / (o.name + ".D2T"), LinkBytes(o), error))
        return false;
    const Layout l = Arrange(o);
    if (!o.supertiles) {
        for (size_t i = 0; i < l.tiles.size(); ++i)
            if (!Save(charts / "3D" / (TileName(o, l.tiles[i].column, l.tiles[i].row) + ".dam"), tiles[i], error))
                return false;
    } else {
        const int supers = l.superColumns * l.superRows;
        for (int s = 0; s < supers; ++s) {
            Out f;
            // A 4096-byte header holding "supertile " and the stem, zero-padded, then the
            // supertile's tiles in Arrange order, each padded to 16 bytes as Descriptor's offsets
            // assume.
            f.Text(0, "supertile " + Stem(o, s), kTdmHeader);
            for (size_t i = 0; i < l.tiles.size(); ++i)
                if (l.tiles[i].supertile == s) {
                    f.Append(tiles[i]);
                    f.b.resize((f.b.size() + 15) / 16 * 16);
                }
            if (!Save(charts / "3D" / (Stem(o, s) + ".tdm"), f.b, error))
                return false;
        }
    }
    // The photo covers the whole dataset at photoPx pixels a tile side, row 0 at the north edge,
    // each pixel coloured from Height at its centre.
    if (o.photo) {
        const int px = o.photoPx;
        const int w = o.columns * px, h = o.rows * px;
        Bytes rgb((size_t)w * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Colour(Height(o, (x + 0.5) * o.tileSide / px, (h - y - 0.5) * o.tileSide / px),
                       &rgb[((size_t)y * w + x) * 3]);
        if (!Save(charts / "TopDown" / (o.name + ".tpg"), imgwrite::EncodeTpg(rgb, w, h), error))
            return false;
    }
    return true;
}

} // namespace damwrite
