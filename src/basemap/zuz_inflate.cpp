#include <zlib.h>

#include "basemap/zuz_util.h"

namespace Quillon {

ZuzStatus Util::Decompress(const byte* data, int length, std::vector<byte>* out, size_t maxSize)
{
    static const int kChunk = 4096;
    out->clear();
    if (length < 0)
        return ZuzStatus::InflateError();
    z_stream strm = {};
    strm.next_in = const_cast<Bytef*>(data);
    strm.avail_in = static_cast<uInt>(length);
    if (inflateInit(&strm) != Z_OK)
        return ZuzStatus::InflateError();
    ZuzStatus status;
    // Inflated straight into the result, a 4 KiB step at a time: no copy of each chunk.
    size_t used = 0;
    for (;;) {
        out->resize(used + kChunk);
        strm.next_out = out->data() + used;
        strm.avail_out = kChunk;
        int ret = inflate(&strm, Z_NO_FLUSH);
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
            status = ZuzStatus::InflateError();
            break;
        }
        size_t produced = kChunk - strm.avail_out;
        if (used + produced > maxSize) {
            status = ZuzStatus::Error("block inflates beyond " + std::to_string(maxSize) + " bytes");
            break;
        }
        used += produced;
        // A chunk left part empty means the input is used up or the stream ended;
        // a truncated stream keeps what was inflated so far.
        if (strm.avail_out != 0)
            break;
    }
    out->resize(used);
    inflateEnd(&strm);
    if (!status.ok())
        out->clear();
    return status;
}

} // namespace Quillon
