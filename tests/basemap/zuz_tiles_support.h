// Small byte-level builders for vector tiles, tile index nodes and a one-segment
// file set holding them, so the tile tests can spoil any single field.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basemap/zuz_file.h"

namespace zuz_test {

using Bytes = std::vector<uint8_t>;

// Appends v's raw bytes in host byte order, so every layout the builders make follows the
// machine's endianness.
template <typename T>
void Put(Bytes* b, T v)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b->insert(b->end(), raw, raw + sizeof(T));
}

// Overwrites in place without growing. The caller must keep at + sizeof(T) within the bytes.
template <typename T>
void PutAt(Bytes* b, size_t at, T v)
{
    std::memcpy(b->data() + at, &v, sizeof(T));
}

// Written in field order as a 12-byte object record: 4 + 4 + 2 + 1 + 1.
struct ObjectSpec {
    int32_t featureId;
    int32_t geometryIndex;
    uint16_t count;
    uint8_t renderHints;
    uint8_t geometryType;
};

// Written as a 12-byte chain record: count, a zero byte, flags, two zero bytes, then vertexIndex.
struct ChainSpec {
    int32_t count;
    uint8_t flags;
    int32_t vertexIndex;
};

struct TileSpec {
    uint8_t encoding = 1;
    uint8_t insignificantBits = 0;
    std::vector<ObjectSpec> objects;
    std::vector<std::pair<int32_t, int32_t>> rings; // chain count, first chain
    std::vector<ChainSpec> chains;
    std::vector<std::pair<uint32_t, uint32_t>> vertices;
    std::vector<std::pair<int32_t, int32_t>> hints; // feature id, vertex offset
};

// Offsets of the header fields, for spoiling.
enum HeaderField : size_t {
    kObjectTable = 4,
    kRingTable = 8,
    kChainTable = 12,
    kVertexTable = 16,
    kHintTable = 20,
    kEndOfTables = 24,
};

inline Bytes VectorTileBytes(const TileSpec& s)
{
    // Bytes per vertex component: encoding 0 gives 1, encoding 1 gives 2, and any other encoding
    // gives 4.
    const int w = s.encoding == 0 ? 1 : (s.encoding == 1 ? 2 : 4);
    // The tables follow the 28-byte header back to back. Each offset is the previous one plus its
    // record size times count. Two objects and one ring put rings at 52 and chains at 60.
    const int32_t objects = 28;
    const int32_t rings = objects + 12 * int32_t(s.objects.size());
    const int32_t chains = rings + 8 * int32_t(s.rings.size());
    const int32_t vertices = chains + 12 * int32_t(s.chains.size());
    const int32_t hints = vertices + 2 * w * int32_t(s.vertices.size());
    const int32_t end = hints + 8 * int32_t(s.hints.size());
    // The leading 28 is the header size.
    Bytes b = {28, s.encoding, s.insignificantBits, 0};
    for (int32_t v : {objects, rings, chains, vertices, hints, end})
        Put(&b, v);
    for (const ObjectSpec& o : s.objects) {
        Put(&b, o.featureId);
        Put(&b, o.geometryIndex);
        Put(&b, o.count);
        Put(&b, o.renderHints);
        Put(&b, o.geometryType);
    }
    for (auto r : s.rings) {
        Put(&b, r.first);
        Put(&b, r.second);
    }
    for (const ChainSpec& c : s.chains) {
        Put(&b, c.count);
        Put<uint8_t>(&b, 0);
        Put(&b, c.flags);
        Put<uint16_t>(&b, 0);
        Put(&b, c.vertexIndex);
    }
    for (auto v : s.vertices) {
        for (uint32_t c : {v.first, v.second}) {
            // Each component is truncated to the encoding's width.
            if (w == 1)
                Put(&b, uint8_t(c));
            else if (w == 2)
                Put(&b, uint16_t(c));
            else
                Put(&b, c);
        }
    }
    for (auto h : s.hints) {
        Put(&b, h.first);
        Put(&b, h.second);
    }
    return b;
}

// Written as a 16-byte node record: layer, four zero bytes, offset.
struct Record {
    int32_t layer;
    int64_t offset;
};

// Four int64 child offsets (32 bytes) come first, then the layer records.
inline Bytes NodeBytes(const int64_t children[4], const std::vector<Record>& records)
{
    Bytes b;
    for (int q = 0; q < 4; q++)
        Put(&b, children[q]);
    for (const Record& r : records) {
        Put(&b, r.layer);
        Put<uint32_t>(&b, 0);
        Put(&b, r.offset);
    }
    return b;
}

// A one-segment file set under a temporary folder: a blank 168-byte header and
// blocks appended behind it. Attach points a ZuzFile at it without opening the
// whole set (the tile lookups need only the segment and TileOffset).
class TileFile {
public:
    TileFile()
    {
        char tmpl[] = "/tmp/zuztilesXXXXXX";
        // mkdtemp fills in the X's of tmpl in place.
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        path = dir + "/zadadar.zuz";
        // 168 zero bytes, so the first block starts at offset 168.
        bytes.resize(168);
    }
    ~TileFile()
    {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }

    // Each block gets a 16-byte prefix (id, two zero bytes, data size, eight zero bytes) before
    // its data. The returned offset is the prefix's start, which SetChild's arithmetic relies on.
    int64_t AddBlock(uint16_t id, const Bytes& data)
    {
        int64_t at = int64_t(bytes.size());
        Put(&bytes, id);
        Put<uint16_t>(&bytes, 0);
        Put(&bytes, int32_t(data.size()));
        Put<int64_t>(&bytes, 0);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    int64_t AddTile(const TileSpec& s) { return AddBlock(516, VectorTileBytes(s)); }
    // A node with no children yet and the given layers.
    int64_t AddNode(const std::vector<Record>& records)
    {
        const int64_t none[4] = {0, 0, 0, 0};
        return AddBlock(4, NodeBytes(none, records));
    }
    // Skips the 16-byte block prefix, then 8 bytes per child: q = 2 writes at node + 32.
    void SetChild(int64_t node, int q, int64_t child) { PutAt(&bytes, size_t(node + 16 + 8 * q), child); }

    // Writes the bytes as they stand when called, so blocks added or children set afterwards need
    // another Attach.
    void Attach(Quillon::ZuzFile* f, int64_t root)
    {
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        f->baseFilename = path;
        f->kimfileHeader.FileSegmentSize = 0x40000000;
        f->kimfileHeader.FileSegmentCount = 1;
        f->kimfileHeader.TileSize = 256;
        f->kimfileHeader.TileOffset = root;
    }

    std::string dir;
    std::string path;
    Bytes bytes;
};

} // namespace zuz_test
