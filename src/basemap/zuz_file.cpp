// The file set: header, segment files, block chains, opening and the settings file.
#include "basemap/zuz_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/web_mercator.h"
#include "basemap/zuz_util.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace Quillon {

namespace {

constexpr Int64 kFormatId = 0x0056616E74656C6F; // "oletnaV\0"
constexpr Int64 kStoredHeaderSize = 168;
constexpr Int64 kMaxSegmentSize = 0x7FFFFFFF; // a position in a segment is a 32-bit seek
constexpr Int64 kMaxSegmentCount = 256;      // beyond it segment names repeat ("kx0")
const char* const kZuzIniPath = "/mnt/mmc0/zuz.ini";

// Read copies raw bytes over the struct, so its size and field offsets must match the stored
// layout.
static_assert(sizeof(ZuzFileHeader) == kStoredHeaderSize, "the header is read as stored");
static_assert(offsetof(ZuzFileHeader, Version) == 56 && offsetof(ZuzFileHeader, SoftwareVersionMajor) == 128 &&
                  offsetof(ZuzFileHeader, PartNumberMajor) == 164,
              "the header's fields lie as stored");


// The values a field takes when the stored header ends before it.
ZuzFileHeader headerDefaults()
{
    ZuzFileHeader h;
    h.BlockHeaderSize = 16;
    h.FileSegmentSize = 0x40000000;
    h.Version = 1;
    h.MinimumVersion = 1;
    h.TileSize = 256;
    return h;
}

int toInt(const char* text)
{
    // Parses a decimal prefix and clamps it to int; text without digits gives 0, so
    // "debuglevel=abc" sets 0.
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

std::string dictionaryText(ZuzDictionary* dictionary, UInt32 index)
{
    std::string text;
    // A missing dictionary and an index it refuses both give empty text, so the traces print an
    // empty name instead of failing.
    if (dictionary == nullptr || !dictionary->AtIndex(index, &text).ok())
        return std::string();
    return text;
}

} // namespace

// --- header ---

int ZuzFileHeader::Read(int fd)
{
    byte raw[kStoredHeaderSize];
    // The first 16 bytes hold the format id and the stored header size; the rest is read only once
    // both check out.
    if (ZuzReadFully(fd, raw, 16) != 16)
        return -1;
    Int64 formatId, headerSize;
    std::memcpy(&formatId, raw, 8);
    std::memcpy(&headerSize, raw + 8, 8);
    if (formatId != kFormatId || headerSize < 17)
        return -1;
    // The stored length is capped at the struct size. A stored size of 100 reads 84 more bytes and
    // leaves the fields from byte 100 at their defaults; a size of 300 reads 152 more, and the
    // remaining bytes stay unread.
    size_t stored = static_cast<size_t>(headerSize < kStoredHeaderSize ? headerSize : kStoredHeaderSize);
    if (ZuzReadFully(fd, raw + 16, stored - 16) != stored - 16)
        return -1;
    // The stored bytes laid over the defaults; a full header covers them all.
    ZuzFileHeader h = headerDefaults();
    std::memcpy(static_cast<void*>(&h), raw, stored);
    *this = h;
    return 0;
}

// --- segments ---

std::string ZuzSegmentFileName(const std::string& baseFilename, int index)
{
    // Index 0 is the base file itself; other indices replace what follows the last dot. Index 26
    // of "map.img" gives "map.k1a" (26/16 = 1, 26%16 = 10), and a name without a dot gets ".k1a"
    // appended.
    if (index == 0)
        return baseFilename;
    std::string ext = "k";
    ext += ZuzFile::hexstring(index / 16);
    ext += ZuzFile::hexstring(index % 16);
    size_t dot = baseFilename.rfind('.');
    if (dot == std::string::npos)
        return baseFilename + "." + ext;
    return baseFilename.substr(0, dot + 1) + ext;
}

std::string ZuzFile::hexstring(int v)
{
    if (v < 0 || v > 15)
        return "x";
    return std::string(1, "0123456789abcdef"[v]);
}

std::string ZuzFile::getSegmentFileName(int index) const { return ZuzSegmentFileName(baseFilename, index); }

namespace {

// A file of the set opened for reading; one on a memory card is read so that
// a pull is noticed while a read hangs (ZuzReadFully).
int OpenWatched(const std::string& name)
{
    int fd = U_FILE_nOpenInPlace(name.c_str(), O_RDONLY);
    if (fd >= 0)
        ZuzWatchCardFile(fd, ZuzCardSlotOf(name));
    return fd;
}

void CloseWatched(int fd)
{
    // Unregisters before closing, so the watcher never holds a descriptor number that close has
    // freed for reuse.
    ZuzWatchCardFile(fd, -1);
    close(fd);
}

// Taken once when a segment opens: the set does not change while it is open
// (an update or a card change closes it first).
Int64 fileSizeOf(int fd)
{
    struct stat st;
    // -1 when fstat fails, the value ZuzFileDescriptor uses for an unknown size.
    return fstat(fd, &st) == 0 ? static_cast<Int64>(st.st_size) : -1;
}

} // namespace

ZuzFile::ZuzFile() = default;

ZuzFile::~ZuzFile()
{
    // Only entries marked opened own a descriptor; entries added by resize but never opened hold
    // -1.
    for (ZuzFileDescriptor& d : fileDescriptors) {
        if (d.opened)
            CloseWatched(d.fileDescriptor);
        d.opened = false;
        d.fileDescriptor = -1;
    }
    // The strings come from Util::stringToChar and are released with free; free of a null pointer
    // does nothing, so a set whose Open stopped early is handled too.
    free(textStyles);
    free(buildNumber);
    free(engineeringRev);
    free(partName);
}

ZuzStatus ZuzFile::ValidateHeader() const
{
    const ZuzFileHeader& h = kimfileHeader;
    // Accepts only Version 4 or later with MinimumVersion below 5. Version 6 with minimum 4
    // passes; minimum 5 fails.
    if (h.MinimumVersion >= 5 || h.Version < 4)
        return ZuzStatus::Error("unsupported file version " + std::to_string(h.Version) + ", minimum " +
                                std::to_string(h.MinimumVersion));
    // A positive segment size is what openFile, seekTo and segmentAt divide offsets by.
    if (h.FileSegmentSize <= 0 || h.FileSegmentSize > kMaxSegmentSize)
        return ZuzStatus::Error("bad FileSegmentSize " + std::to_string(h.FileSegmentSize));
    if (h.FileSegmentCount < 0 || h.FileSegmentCount > kMaxSegmentCount)
        return ZuzStatus::Error("bad FileSegmentCount " + std::to_string(h.FileSegmentCount));
    if (h.TileSize <= 0)
        return ZuzStatus::Error("bad TileSize " + std::to_string(h.TileSize));
    // A count of 0 still means one segment, the base file. Each chain head must fall in an
    // existing segment: with segment size 0x40000000 and 2 segments, offset 0x80000000 lands in
    // segment 2 and is refused.
    Int64 segments = h.FileSegmentCount < 1 ? 1 : h.FileSegmentCount;
    for (Int64 head : {h.TileOffset, h.PresentationOffset, h.FeatureOffset, h.DictionaryOffset}) {
        if (head < 0 || head / h.FileSegmentSize >= segments)
            return ZuzStatus::Error("bad chain offset " + std::to_string(head));
    }
    return ZuzStatus::Ok();
}

bool ZuzFile::Check(const std::string& name)
{
    // baseFilename and kimfileHeader stay set even when Check returns false.
    baseFilename = name;
    int fd = OpenWatched(name);
    if (fd < 0)
        return false;
    int read = kimfileHeader.Read(fd);
    // The header's descriptor is closed at once; Check keeps nothing open.
    CloseWatched(fd);
    if (read != 0 || !ValidateHeader().ok())
        return false;
    // Segments from 1 up are only opened and closed to show they exist, without the card watch.
    for (Int64 i = 1; i < FileSegmentCount(); i++) {
        int segment = U_FILE_nOpenInPlace(getSegmentFileName(static_cast<int>(i)).c_str(), O_RDONLY);
        if (segment < 0)
            return false;
        close(segment);
    }
    return true;
}

ZuzStatus ZuzFile::openFile(Int64 offset)
{
    Int64 segmentSize = FileSegmentSize();
    if (segmentSize <= 0)
        return ZuzStatus::Error("bad FileSegmentSize " + std::to_string(segmentSize));
    if (offset < 0)
        return ZuzStatus::Error("bad offset " + std::to_string(offset));
    // The segment is the quotient of the offset: offset 0x40000010 with segment size 0x40000000 is
    // segment 1 at position 0x10.
    Int64 n = offset / segmentSize;
    Int64 segments = FileSegmentCount() < 1 ? 1 : FileSegmentCount();
    if (n >= segments)
        return ZuzStatus::Error("offset " + std::to_string(offset) + " beyond the file set");
    // The table grows on demand, and a segment once opened keeps its descriptor until the object
    // is destroyed.
    if (n >= static_cast<Int64>(fileDescriptors.size()))
        fileDescriptors.resize(static_cast<size_t>(n + 1));
    ZuzFileDescriptor& d = fileDescriptors[static_cast<size_t>(n)];
    if (!d.opened) {
        std::string name = getSegmentFileName(static_cast<int>(n));
        int fd = OpenWatched(name);
        if (fd < 0)
            return ZuzStatus::Error("can't open " + name);
        d.fileDescriptor = fd;
        d.opened = true;
        d.size = fileSizeOf(fd);
    }
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::seekTo(Int64 offset, int* fd)
{
    ZUZ_TRY(openFile(offset));
    // openFile has already checked the size and the segment number, so this index is in range. The
    // seek moves the descriptor's single file position, which every other read through this
    // segment also uses.
    int segmentFd = fileDescriptors[static_cast<size_t>(offset / FileSegmentSize())].fileDescriptor;
    if (lseek(segmentFd, static_cast<off_t>(offset % FileSegmentSize()), SEEK_SET) < 0)
        return ZuzStatus::Error("can't seek to " + std::to_string(offset));
    *fd = segmentFd;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::segmentAt(Int64 offset, int* fd, Int64* pos, Int64* size)
{
    ZUZ_TRY(openFile(offset));
    // Unlike seekTo, this leaves the file position alone and hands back the position within the
    // segment for a positioned read.
    const ZuzFileDescriptor& d = fileDescriptors[static_cast<size_t>(offset / FileSegmentSize())];
    *fd = d.fileDescriptor;
    *pos = offset % FileSegmentSize();
    *size = d.size;
    return ZuzStatus::Ok();
}

// --- chains ---

ZuzStatus ZuzFile::FindOffset(ZuzBlockId id, Int64 start, Int64* found)
{
    ZuzChainGuard guard;
    Int64 offset = start;
    // An offset of 0 or below ends the chain, and that end value is what *found receives when no
    // block matches.
    while (offset > 0) {
        // A failure status from the guard ends the walk with that status.
        ZUZ_TRY(guard.Visit(offset));
        int fd;
        ZUZ_TRY(seekTo(offset, &fd));
        ZuzBlockHeader h;
        ZUZ_TRY(h.Read(fd));
        // An older text-definition block serves when no newer one comes first.
        if (h.BlockId == id || (id == ZuzBlockId_TextDefinitions && h.BlockId == ZuzBlockId_TextDefinitions_OLD)) {
            *found = offset;
            return ZuzStatus::Ok();
        }
        // NextBlockOffset is an offset in the whole set, so the next block may lie in another
        // segment.
        offset = h.NextBlockOffset;
    }
    *found = offset;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::FindOffset(ZuzBlockId id, Int64* found)
{
    const ZuzFileHeader& h = kimfileHeader;
    // Each block kind is searched only on the chain its header field names; the presentation kinds
    // are those whose ids lie from ColorTable to TextDefinitions.
    switch (id) {
    case ZuzBlockId_Dictionary:
        return FindOffset(id, h.DictionaryOffset, found);
    case ZuzBlockId_TileIndex:
    case ZuzBlockId_RasterBlock:
        return FindOffset(id, h.TileOffset, found);
    case ZuzBlockId_VectorSources:
    case ZuzBlockId_FeatureTable:
    case ZuzBlockId_FeatureValues:
    case ZuzBlockId_FeatureDefinitions:
    case ZuzBlockId_Ki0FeatureInfo:
        return FindOffset(id, h.FeatureOffset, found);
    default:
        if (id >= ZuzBlockId_ColorTable && id <= ZuzBlockId_TextDefinitions)
            return FindOffset(id, h.PresentationOffset, found);
        return ZuzStatus::Error("bad blockId in FindOffset(): " + std::to_string(static_cast<int>(id)));
    }
}

// --- opening ---

ZuzStatus ZuzFile::Open(const std::string& name)
{
    baseFilename = name;
    // Two entries are made at once; the base file fills entry 0 with its descriptor and size.
    fileDescriptors.resize(2);
    int fd = OpenWatched(name);
    if (fd < 0)
        return ZuzStatus::Error("can't open " + name);
    fileDescriptors[0].fileDescriptor = fd;
    fileDescriptors[0].opened = true;
    fileDescriptors[0].size = fileSizeOf(fd);
    // The set may have changed since it was checked.
    if (kimfileHeader.Read(fd) != 0)
        return ZuzStatus::Error("can't read file header");
    ZUZ_TRY(ValidateHeader());

    ZUZ_TRY(OpenFeatureTable());
    // A missing feature table is only printed, while missing feature definitions or a missing
    // dictionary end Open with an error.
    if (!featureTablePtr)
        printf("can't open feature table\n");
    ZUZ_TRY(ReadFeatureDefinitionBlock());
    if (!featureDefinitionBlockPtr)
        return ZuzStatus::Error("no feature definitions");
    ZUZ_TRY(OpenFeatureValues());
    // The dictionary must be open before the build, revision and part-name strings below are
    // looked up through it.
    ZUZ_TRY(OpenDictionary(0xFFFF));
    if (!currentDictionaryPtr)
        return ZuzStatus::Error("no dictionary");
    ZUZ_TRY(createThemeNameIndices());
    ZUZ_TRY(ReadAreaDefinitionBlock(&areaDefinitionBlockPtr));
    ZUZ_TRY(ReadLineDefinitionBlock(&lineDefinitionBlockPtr));
    ZUZ_TRY(ReadPointDefinitionBlock(&pointDefinitionBlockPtr));
    ZUZ_TRY(ReadVectorOptionsBlock(&vectorOptionsBlockPtr));
    // Query results take their icons from the first texture map; without one they have none.
    ZUZ_TRY(ReadZuzTextureMapBlock(0xFFFFFFFF, &queryResponseIcons));
    if (queryResponseIcons)
        ZUZ_TRY(queryResponseIcons->createIcons());

    std::string text;
    ZUZ_TRY(currentDictionaryPtr->AtIndex(kimfileHeader.BuildNumberIndex, &text));
    // Each string is copied into a buffer that the destructor frees; a failed lookup ends Open and
    // leaves the later strings null.
    buildNumber = Util::stringToChar(text);
    ZUZ_TRY(currentDictionaryPtr->AtIndex(kimfileHeader.EngineeringRevIndex, &text));
    engineeringRev = Util::stringToChar(text);
    ZUZ_TRY(currentDictionaryPtr->AtIndex(kimfileHeader.PartNameIndex, &text));
    partName = Util::stringToChar(text);

    // The first draw chooses the theme.
    currentThemeNameIndex = 0xFFFFFFFF;
    // HandleZuzIni resets debugLevel, so the trace decision below follows the settings file: with
    // no file the level is 0 and nothing is written.
    HandleZuzIni();
    if (debugLevel >= 1)
        writeOpeningTraces();
    return ZuzStatus::Ok();
}

void ZuzFile::writeOpeningTraces()
{
    const ZuzFileHeader& h = kimfileHeader;
    printf("Software Version: Major, Minor, Build, Revision = %d, %d, %d, %d\n", h.SoftwareVersionMajor,
           h.SoftwareVersionMinor, h.SoftwareVersionBuild, h.SoftwareVersionRevision);
    printf("Build Number, Part Number Minor, Part Number Major = %u, %u, %u\n", h.BuildNumber, h.PartNumberMinor,
           h.PartNumberMajor);
    // Null strings, as left when Open has not reached them, print as empty.
    printf("Build Number string: \"%s\"\n", buildNumber ? buildNumber : "");
    printf("Engineering Rev string: \"%s\"\n", engineeringRev ? engineeringRev : "");
    printf("Part Name string: \"%s\"\n", partName ? partName : "");
    printf("Feature Definitions:\n");
    ZuzDictionary* dictionary = currentDictionaryPtr.get();
    // Prints each definition's name and then each of its attribute names, with the dictionary
    // index in brackets; an index the dictionary refuses prints an empty name.
    for (size_t i = 0; i < featureDefinitions.size(); i++) {
        const ZuzFeatureDefinition& def = *featureDefinitions[i];
        printf("%d name = \"%s\" (%u)\n", static_cast<int>(i), dictionaryText(dictionary, def.NameIndex).c_str(),
               def.NameIndex);
        for (size_t j = 0; j < def.attributeDefinitions.size(); j++) {
            UInt32 nameIndex = def.attributeDefinitions[j].NameIndex();
            printf("%d %d name = \"%s\" (%u)\n", static_cast<int>(i), static_cast<int>(j),
                   dictionaryText(dictionary, nameIndex).c_str(), nameIndex);
        }
    }
    fflush(stdout);
}

// --- settings file ---

void ZuzFile::HandleZuzIni()
{
    // With no settings file debugLevel stays 0; a file that is present, even an empty one, sets 1
    // before any debuglevel line overrides it.
    debugLevel = 0;
    FILE* ini = U_FILE_pfReadInPlace(P_HOST_DevicePath(kZuzIniPath).c_str(), kIniMaxBytes);
    if (ini == nullptr)
        return;
    debugLevel = 1;
    char line[120]; // a longer line arrives in pieces, each taken as a line
    while (fgets(line, sizeof line, ini) != nullptr) {
        char* p = line;
        while (isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p == '#' || *p == '\0')
            continue;
        // A key runs up to '=' or whitespace, and spaces may come before '='. "debuglevel = 3" and
        // "debuglevel=3" both set 3, since strtol skips the value's leading spaces; a line with no
        // '=' after its key is skipped.
        char* key = p;
        while (*p != '\0' && *p != '=' && !isspace(static_cast<unsigned char>(*p)))
            p++;
        std::string name(key, static_cast<size_t>(p - key));
        while (isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p != '=')
            continue;
        const char* value = p + 1;
        // mintilesize is divided by the header's tile size: mintilesize=128 with TileSize 256
        // passes a ratio of 0.5. The TileSize test keeps the division away from zero.
        if (name == "mintilesize" && TileSize() > 0)
            WebMercator::SetMinRatio(static_cast<double>(toInt(value)) / static_cast<double>(TileSize()));
        else if (name == "debuglevel")
            debugLevel = toInt(value);
    }
    // Unknown keys are ignored; the last line for a key wins.
    fclose(ini);
}

} // namespace Quillon
