// Base-map fixtures for the dictionary, feature and presentation tests: blocks
// made from bytes, and file sets written by tools/zuzwriter.py.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basemap/zuz_file.h"
#include "support/t_support.h"

namespace zuzdata {

using Bytes = std::vector<unsigned char>;

template <typename T>
void Put(Bytes* b, T v)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
    b->insert(b->end(), p, p + sizeof v);
}

inline void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

// A block of kind with the payload as its (uncompressed) data, read the way the
// file reader reads one.
template <class Block>
std::shared_ptr<Block> BlockFrom(Quillon::UInt16 kind, const Bytes& payload)
{
    Bytes raw;
    Put<Quillon::UInt16>(&raw, kind);
    Put<Quillon::UInt16>(&raw, 0);
    Put<Quillon::Int32>(&raw, static_cast<Quillon::Int32>(payload.size()));
    Put<Quillon::Int64>(&raw, 0);
    Append(&raw, payload);
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(raw.data(), 1, raw.size(), f), raw.size());
    std::fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    auto block = std::make_shared<Block>();
    Quillon::ZuzStatus st = block->Read(fileno(f));
    EXPECT_TRUE(st.ok()) << st.what();
    std::fclose(f);
    return block;
}

// An RGBA (or RGB) PNG of the pixels, rows from the top, 4 bytes a pixel.
inline Bytes Png(int width, int height, const Bytes& rgba, bool alpha = true)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Bytes source = rgba;
    if (!alpha) {
        source.clear();
        for (size_t i = 0; i < rgba.size(); i += 4)
            source.insert(source.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    }
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, source.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// A file set written by the fixture writer with the given flags; removed with the object.
class FileSet {
public:
    explicit FileSet(const std::string& flags = "")
    {
        dir = tsupport::MakeTempDir("zuzdata");
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_ZUZWRITER_PY + " " + dir + " " + flags +
                                " > /dev/null";
        written = std::system(cmd.c_str()) == 0;
    }
    ~FileSet() { tsupport::RemoveTree(dir); }
    std::string Base() const { return dir + "/zadadar.zuz"; }

    std::string dir;
    bool written = false;
};

// An opened file set; status holds the outcome of Open.
struct Opened {
    explicit Opened(const std::string& flags = "") : set(flags)
    {
        EXPECT_TRUE(set.written) << flags;
        file = std::make_unique<Quillon::ZuzFile>();
        status = file->Open(set.Base());
    }
    FileSet set;
    std::unique_ptr<Quillon::ZuzFile> file;
    Quillon::ZuzStatus status;
};

// Feature ids and definition indices of the writer's catalog.
enum FixtureFeature { LAND = 0, WATER, CONTOUR, ROAD, BUOY, SOUNDING, HIGHOBJECT, OVERRIDE, FEATURE_COUNT };

// Attribute indices of the buoy's definition, in the writer's order.
enum BuoyAttribute { B_NAME = 0, B_DESCRIPTION, B_LABEL, B_COUNT, B_SERIAL, B_RATIO, B_PRECISE, B_NOTE, B_HEIGHT };

} // namespace zuzdata
