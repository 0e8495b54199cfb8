#include <zlib.h>

#include <algorithm>

#include "basemap/zuz_util.h"

namespace Quillon {

struct ZuzInflater::Stream {
    z_stream strm = {};
    bool ready = false; // inflateInit done; later blocks only reset it
};

ZuzInflater::ZuzInflater() : stream(new Stream) {}

ZuzInflater::~ZuzInflater()
{
    if (stream->ready)
        inflateEnd(&stream->strm);
}

namespace {

// zlib's densest stream inflates about 1032 bytes per byte: a stated length
// beyond that is damage, and is not allocated.
constexpr size_t kMaxRatio = 1032;
constexpr size_t kChunk = 4096;
constexpr size_t kMaxStep = size_t(1) << 30; // avail_out is 32 bits wide

} // namespace

ZuzStatus ZuzInflater::Inflate(const byte* data, int length, std::vector<byte>* out, size_t sizeHint, size_t maxSize)
{
    out->clear();
    if (length < 0)
        return ZuzStatus::InflateError();
    z_stream& strm = stream->strm;
    if (!stream->ready) {
        strm = z_stream{};
        if (inflateInit(&strm) != Z_OK)
            return ZuzStatus::InflateError();
        stream->ready = true;
    } else if (inflateReset(&strm) != Z_OK) {
        return ZuzStatus::InflateError();
    }
    strm.next_in = const_cast<Bytef*>(data);
    strm.avail_in = static_cast<uInt>(length);
    sizeHint = std::min({sizeHint, maxSize, static_cast<size_t>(length) * kMaxRatio + kChunk, kMaxStep});
    ZuzStatus status;
    // Inflated straight into the result: the stated length at once, then a
    // 4 KiB step at a time while the stream gives more.
    size_t used = 0;
    for (size_t step = std::max(sizeHint, kChunk);; step = kChunk) {
        out->resize(used + step);
        strm.next_out = out->data() + used;
        strm.avail_out = static_cast<uInt>(step);
        int ret = inflate(&strm, Z_NO_FLUSH);
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
            status = ZuzStatus::InflateError();
            break;
        }
        size_t produced = step - strm.avail_out;
        if (used + produced > maxSize) {
            status = ZuzStatus::Error("block inflates beyond " + std::to_string(maxSize) + " bytes");
            break;
        }
        used += produced;
        if (ret == Z_STREAM_END)
            break;
        // A step left part empty means the input is used up or the stream ended;
        // a truncated stream keeps what was inflated so far.
        if (strm.avail_out != 0)
            break;
    }
    out->resize(used);
    if (!status.ok())
        out->clear();
    return status;
}

ZuzStatus Util::Decompress(const byte* data, int length, std::vector<byte>* out, size_t maxSize)
{
    ZuzInflater inflater;
    return inflater.Inflate(data, length, out, 0, maxSize);
}

} // namespace Quillon
