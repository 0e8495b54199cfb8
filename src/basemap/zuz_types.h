// The integer types of the vector-tile file format, its block kinds, and the
// status every reader returns in place of an error object thrown.
#pragma once
#include <cstdint>
#include <string>

namespace Quillon {

typedef int16_t Int16;
typedef uint16_t UInt16;
typedef int32_t Int32;
typedef uint32_t UInt32;
typedef int64_t Int64;
typedef uint64_t UInt64;
typedef uint8_t byte;

struct Guid {
    byte bytes[16];
};

// Kinds of block (16-bit on disk).
enum ZuzBlockId : UInt16 {
    ZuzBlockId_Null = 0,
    ZuzBlockId_Empty = 1,
    ZuzBlockId_Information = 2,
    ZuzBlockId_Dictionary = 3,
    ZuzBlockId_TileIndex = 4,
    ZuzBlockId_LeafTileIndex = 5,
    ZuzBlockId_RasterBlock = 256,
    ZuzBlockId_VectorSources = 512,
    ZuzBlockId_FeatureTable = 513,
    ZuzBlockId_FeatureValues = 514,
    ZuzBlockId_FeatureDefinitions = 515,
    ZuzBlockId_VectorTile = 516,
    ZuzBlockId_Ki0FeatureInfo = 752,
    ZuzBlockId_Ki0VectorBlock = 767,
    ZuzBlockId_ColorTable = 768,
    ZuzBlockId_PresentationBlock = 768,
    ZuzBlockId_TextureMap = 769,
    ZuzBlockId_TextDefinitions_OLD = 770,
    ZuzBlockId_PointDefinitions = 771,
    ZuzBlockId_LineDefinitions = 772,
    ZuzBlockId_AreaDefinitions = 773,
    ZuzBlockId_VectorOptions = 774,
    ZuzBlockId_PresentationLookupTables = 775,
    ZuzBlockId_TextDefinitions = 776,
    ZuzBlockId_InformationBlock = 1024,
    ZuzBlockId_ZuzProject = 1279,
    ZuzBlockId_Invalid = 65533,
    ZuzBlockId_Test = 65534,
    ZuzBlockId_ANY = 65535,
};

enum ZuzBlockFlags : UInt16 {
    ZuzBlockFlags_None = 0,
    ZuzBlockFlags_Compressed = 1,
    ZuzBlockFlags_Signed = 2,
};

// The module's error object: the text of a failed read or conversion. It is
// carried back up the call chain inside a ZuzStatus, never thrown.
class ZuzException {
public:
    ZuzException() = default;
    explicit ZuzException(const char* text) : message(text ? text : "") {}
    explicit ZuzException(std::string text) : message(std::move(text)) {}
    const char* what() const { return message.c_str(); }

private:
    std::string message;
};

// Outcome of a reader step: ok, a ZuzException, or the inflater's own error
// (whose value is always 0).
class [[nodiscard]] ZuzStatus {
public:
    ZuzStatus() = default;
    static ZuzStatus Ok() { return ZuzStatus(); }
    static ZuzStatus Error(std::string text)
    {
        ZuzStatus s;
        s.failed = true;
        s.error = ZuzException(std::move(text));
        return s;
    }
    static ZuzStatus InflateError()
    {
        ZuzStatus s = Error("decompression failed");
        s.inflateError = true;
        return s;
    }
    bool ok() const { return !failed; }
    bool IsInflateError() const { return inflateError; }
    const char* what() const { return error.what(); }

private:
    bool failed = false;
    bool inflateError = false;
    ZuzException error;
};

// Propagates a failed status to the caller.
#define ZUZ_TRY(expr)                    \
    do {                                 \
        ::Quillon::ZuzStatus s_ = (expr); \
        if (!s_.ok())                    \
            return s_;                   \
    } while (0)

} // namespace Quillon
