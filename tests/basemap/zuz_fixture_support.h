// Base-map fixtures for the tests: file sets from the writer in tools/, and
// small hand-laid files whose every byte a test chooses.
#pragma once
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "basemap/zuz_file.h"
#include "support/t_support.h"

namespace zuztest {

using Quillon::byte;
using Quillon::Int32;
using Quillon::Int64;
using Quillon::UInt16;

// Runs the writer into dir with the given flags; true when it succeeded.
inline bool WriteZuzSet(const std::string& dir, const std::string& flags = "")
{
    const std::string cmd =
        std::string(TARROW_PYTHON) + " " + TARROW_ZUZWRITER_PY + " " + dir + " " + flags + " > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

// A folder removed at the end of the test.
class TempDir {
public:
    explicit TempDir(const std::string& tag) : path(tsupport::MakeTempDir(tag)) {}
    ~TempDir() { tsupport::RemoveTree(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    const std::string path;
};

// Points the device root at dir for the life of the object (the settings file
// is read below it).
class DeviceRoot {
public:
    explicit DeviceRoot(const std::string& dir)
    {
        const char* old = getenv("TARROW_DEVROOT");
        hadOld = old != nullptr;
        if (hadOld)
            oldRoot = old;
        setenv("TARROW_DEVROOT", dir.c_str(), 1);
    }
    ~DeviceRoot()
    {
        if (hadOld)
            setenv("TARROW_DEVROOT", oldRoot.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
    }

private:
    bool hadOld = false;
    std::string oldRoot;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
void Append(std::vector<byte>* out, T v)
{
    const byte* p = reinterpret_cast<const byte*>(&v);
    out->insert(out->end(), p, p + sizeof v);
}

// A block's DataSize taken from its data.
constexpr Int32 kSizeOfData = INT32_MIN;

// A logical file laid out by hand: the 168-byte header, then blocks at chosen
// logical offsets, split into segment files by the header's FileSegmentSize.
class ZuzImage {
public:
    ZuzImage()
    {
        header.FormatId = 0x0056616E74656C6F;
        header.HeaderSize = 168;
        header.BlockHeaderSize = 16;
        header.FileSegmentSize = 0x40000000;
        header.FileSegmentCount = 1;
        header.Version = 4;
        header.MinimumVersion = 4;
        header.TileSize = 256;
    }

    // A block at the end of what is laid so far; its logical offset.
    Int64 Add(UInt16 id, const std::vector<byte>& data, UInt16 flags = 0, Int64 next = 0)
    {
        return AddAt(end, id, data, flags, next);
    }

    Int64 AddAt(Int64 offset, UInt16 id, const std::vector<byte>& data, UInt16 flags = 0, Int64 next = 0,
                Int32 dataSize = kSizeOfData)
    {
        std::vector<byte> raw;
        Append<UInt16>(&raw, id);
        Append<UInt16>(&raw, flags);
        Append<Int32>(&raw, dataSize == kSizeOfData ? static_cast<Int32>(data.size()) : dataSize);
        Append<Int64>(&raw, next);
        raw.insert(raw.end(), data.begin(), data.end());
        blocks[offset] = raw;
        if (offset + static_cast<Int64>(raw.size()) > end)
            end = offset + static_cast<Int64>(raw.size());
        return offset;
    }

    // Sets the NextBlockOffset of the block at offset.
    void Link(Int64 offset, Int64 next) { std::memcpy(blocks[offset].data() + 8, &next, 8); }

    // Writes the base file at path and its segment files.
    void Write(const std::string& path) const
    {
        std::map<Int64, std::vector<byte>> segments;
        std::vector<byte>& base = segments[0];
        base.resize(168);
        std::memcpy(base.data(), &header, 168);
        for (const auto& b : blocks) {
            Int64 n = b.first / header.FileSegmentSize;
            size_t at = static_cast<size_t>(b.first % header.FileSegmentSize);
            std::vector<byte>& seg = segments[n];
            if (seg.size() < at + b.second.size())
                seg.resize(at + b.second.size());
            std::memcpy(seg.data() + at, b.second.data(), b.second.size());
        }
        for (const auto& s : segments) {
            std::string name = Quillon::ZuzSegmentFileName(path, static_cast<int>(s.first));
            WriteFile(name, std::string(s.second.begin(), s.second.end()));
        }
    }

    Quillon::ZuzFileHeader header;

private:
    std::map<Int64, std::vector<byte>> blocks;
    Int64 end = 168;
};

// A dictionary block's data: header, offset table and the string bytes.
inline std::vector<byte> DictionaryData(const std::vector<std::string>& strings, UInt16 language = 0xFFFF)
{
    std::vector<byte> out(16, 0);
    Append<Int32>(&out, static_cast<Int32>(strings.size()));
    Append<UInt16>(&out, 0);
    Append<UInt16>(&out, language);
    Append<Quillon::UInt64>(&out, 0);
    Int32 at = 0;
    for (const std::string& s : strings) {
        Append<Int32>(&out, at);
        at += static_cast<Int32>(s.size());
    }
    Append<Int32>(&out, at);
    for (const std::string& s : strings)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

// One feature definition: its 32-byte head and attributes of (name index, flags, value size).
struct DefinitionSpec {
    Quillon::UInt32 nameIndex;
    Int32 featureType;
    std::vector<std::array<Quillon::UInt32, 3>> attributes;
};

inline std::vector<byte> DefinitionsData(const std::vector<DefinitionSpec>& definitions)
{
    std::vector<byte> out;
    for (const DefinitionSpec& d : definitions) {
        Append<UInt16>(&out, 32);
        Append<UInt16>(&out, static_cast<UInt16>(8 * d.attributes.size()));
        Append<Quillon::UInt32>(&out, d.nameIndex);
        Append<Quillon::UInt32>(&out, 0);
        Append<float>(&out, 0.0f);
        Append<Int32>(&out, d.featureType);
        Append<Int32>(&out, -1);
        Append<Int32>(&out, -1);
        Append<Int32>(&out, -1);
        for (const auto& a : d.attributes) {
            Append<Quillon::UInt32>(&out, a[0]);
            Append<UInt16>(&out, static_cast<UInt16>(a[1]));
            Append<byte>(&out, static_cast<byte>(a[2]));
            Append<byte>(&out, 0);
        }
    }
    return out;
}

// Open file descriptors of the process.
inline int OpenDescriptorCount()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        n++;
    }
    return n;
}

} // namespace zuztest
