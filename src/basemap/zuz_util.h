// Helpers shared by the readers, the drawing and the query: inflation, map-unit
// conversions and small text helpers.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "basemap/zuz_types.h"
#include "geo/u_geometry.h"

namespace Quillon {

struct KPoint; // a double-precision point (zuz_transform.h)

class Util {
public:
    // Most bytes one block may inflate to: a damaged or hostile stream must
    // not exhaust the unit's memory.
    static constexpr size_t kMaxInflatedSize = 64u << 20;
    // Inflates a zlib stream; a truncated stream gives what was inflated so far.
    // Inflating beyond maxSize fails.
    static ZuzStatus Decompress(const byte* data, int length, std::vector<byte>* out,
                                size_t maxSize = kMaxInflatedSize);
    // VanteloMM to QuillonMM.
    static ZuzStatus VMMtoQMM(const KPoint* p, KPoint* out);
    static KPoint QMMtoBitmap(const KPoint* p, int centerXMM, int centerYMM, int centerXPixel, int centerYPixel,
                              double rotationRad, int pixelsPerMMM);
    static bool isNaN(float f);
    // A NUL-terminated copy from the C heap; released with free.
    static char* stringToChar(const std::string& s);
    static bool isEmpty(const std::string& s);
};

// Inflates block after block with one zlib state, reset between blocks rather
// than set up anew: the tile reader keeps one for the life of the file set.
class ZuzInflater {
public:
    ZuzInflater();
    ~ZuzInflater();
    ZuzInflater(const ZuzInflater&) = delete;
    ZuzInflater& operator=(const ZuzInflater&) = delete;

    // As Util::Decompress. sizeHint, the length the block says it inflates to,
    // sizes the result up front so a tile inflates in one step; a wrong hint
    // costs time, never a different result.
    ZuzStatus Inflate(const byte* data, int length, std::vector<byte>* out, size_t sizeHint = 0,
                      size_t maxSize = Util::kMaxInflatedSize);

private:
    struct Stream;
    std::unique_ptr<Stream> stream;
};

} // namespace Quillon
