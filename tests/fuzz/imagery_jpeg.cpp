// JPEG streams through every decoder of the glue: header readers, whole and
// scaled decodes into a buffer fenced by guard bytes. A corrupt stream must end
// as a failure, never outside the buffer.
#include "imagery/iit_jpeg.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kGuard = 64;

void Check(const std::vector<uint8_t>& buf, size_t room)
{
    for (size_t i = room; i < buf.size(); i++)
        if (buf[i] != 0xA5)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> in(data, data + size);
    JpegJob info{};
    info.data = in.data();
    info.dataSize = (int)in.size();
    if (!JpegMemGetInfo(&info))
        return 0;
    TJpegGetInfo(&info);
    JpegGetInfo(&info);
    const int w = info.width, h = info.height, c = info.components;
    if (w <= 0 || h <= 0 || (uint64_t)w * h * c > (4u << 20))
        return 0;
    const size_t room = (size_t)w * h * c;
    std::vector<uint8_t> out(room + kGuard, 0xA5);
    JpegJob j{w, h, c, 0, in.data(), (int)in.size(), out.data(), (int)room, 0};
    JpegMemDecompress(&j);
    Check(out, room);
    TJpegDecompress(&j);
    Check(out, room);
    for (unsigned d : {1u, 2u, 4u, 8u, 16u}) {
        std::fill(out.begin(), out.end(), 0xA5);
        const size_t scaled = (size_t)((w + d - 1) / d) * ((h + d - 1) / d) * c;
        JpegJob s{w, h, c, 0, in.data(), (int)in.size(), out.data(), (int)std::min(room, scaled), 0};
        TJpegDecompressScale(&s, 1, d);
        Check(out, std::min(room, scaled));
    }
    JpegJob t{w / 3 + 1, h / 3 + 1, c, 0, in.data(), (int)in.size(), out.data(), 0, 0};
    t.outBufferSize = (int)std::min(room, (size_t)t.width * t.height * c);
    std::fill(out.begin(), out.end(), 0xA5);
    JpegDecompress(&t);
    Check(out, (size_t)t.outBufferSize);
    return 0;
}
