// One open file set of the base map: its header, its segment files, its
// dictionary, features and presentation, its theme and its tiles. The object
// behind a ZuzFileH. Every reader returns a ZuzStatus; nothing throws.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basemap/zuz_block.h"
#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_types.h"

namespace Quillon {

class ZuzDictionary;
class ZuzFeatureTable;
class ZuzFeatureDefinitionBlock;
class ZuzFeatureDefinition;
struct ZuzFeature;
class ZuzAreaDefinitionBlock;
class ZuzLineDefinitionBlock;
class ZuzPointDefinitionBlock;
class ZuzColorTableBlock;
class ZuzTextureMapBlock;
class ZuzTextDefinitionBlock;
class ZuzVectorOptionsBlock;
class ZuzTileIndex;
class ZuzVectorTile;
class TileId;
class TileRange;
struct Vertex32;
class Coverage;
struct RenderTile;

typedef std::shared_ptr<ZuzDictionary> ZuzDictionaryPtr;
typedef std::shared_ptr<ZuzFeatureTable> ZuzFeatureTablePtr;
typedef std::shared_ptr<ZuzFeatureDefinitionBlock> ZuzFeatureDefinitionBlockPtr;
typedef std::shared_ptr<ZuzAreaDefinitionBlock> ZuzAreaDefinitionBlockPtr;
typedef std::shared_ptr<ZuzLineDefinitionBlock> ZuzLineDefinitionBlockPtr;
typedef std::shared_ptr<ZuzPointDefinitionBlock> ZuzPointDefinitionBlockPtr;
typedef std::shared_ptr<ZuzColorTableBlock> ZuzColorTableBlockPtr;
typedef std::shared_ptr<ZuzTextureMapBlock> ZuzTextureMapBlockPtr;
typedef std::shared_ptr<ZuzTextDefinitionBlock> ZuzTextDefinitionBlockPtr;
typedef std::shared_ptr<ZuzVectorOptionsBlock> ZuzVectorOptionsBlockPtr;
typedef std::shared_ptr<ZuzTileIndex> ZuzTileIndexPtr;
typedef std::shared_ptr<ZuzVectorTile> ZuzVectorTilePtr;
typedef std::shared_ptr<TileId> TileIdPtr;

// The 168-byte file header; shorter stored headers get the defaults.
struct ZuzFileHeader {
    Int64 FormatId = 0;
    Int64 HeaderSize = 0;
    Int64 BlockHeaderSize = 0;
    Int64 FileSegmentSize = 0;
    Int64 FileSegmentCount = 0;
    Guid Uuid = {};
    Int64 Version = 0;
    Int64 MinimumVersion = 0;
    Int64 Flags = 0;
    Int64 TileSize = 0;
    Int64 TileOffset = 0;
    Int64 PresentationOffset = 0;
    Int64 FeatureOffset = 0;
    Int64 DictionaryOffset = 0;
    Int64 InfoOffset = 0;
    Int32 SoftwareVersionMajor = 0;
    Int32 SoftwareVersionMinor = 0;
    Int32 SoftwareVersionBuild = 0;
    Int32 SoftwareVersionRevision = 0;
    UInt32 BuildNumberIndex = 0;
    UInt32 EngineeringRevIndex = 0;
    UInt32 PartNameIndex = 0;
    UInt32 BuildNumber = 0;
    UInt32 PartNumberMinor = 0;
    UInt32 PartNumberMajor = 0;

    // 0, or -1 when the header is not acceptable (the header is then unchanged).
    int Read(int fd);
};

struct ZuzFileDescriptor {
    bool opened = false;
    int fileDescriptor = -1;
    Int64 size = -1; // bytes when opened; -1 when unknown
};

// The name of segment index of a base file ("k" and two hexadecimal digits in
// place of the extension). The base-map copier names its segments with it too.
std::string ZuzSegmentFileName(const std::string& baseFilename, int index);

class ZuzFile {
public:
    ZuzFile();
    ~ZuzFile();
    ZuzFile(const ZuzFile&) = delete;
    ZuzFile& operator=(const ZuzFile&) = delete;

    // --- file set, segments and blocks ---
    // Whether the file set named by its base file is usable; raises nothing.
    bool Check(const std::string& name);
    // Opens the file set; on failure the object holds what was built so far.
    ZuzStatus Open(const std::string& name);
    std::string getSegmentFileName(int index) const;
    // One digit of a segment file's extension: 0-9, a-f, or "x" above 15.
    static std::string hexstring(int v);
    // The header's limits that keep offsets, segment numbers and seeks sound.
    ZuzStatus ValidateHeader() const;
    // Opens the segment holding offset; offsets below 0 or beyond the
    // FileSegmentCount segments are refused.
    ZuzStatus openFile(Int64 offset);
    // Opens the segment of offset and positions it; *fd is its descriptor.
    ZuzStatus seekTo(Int64 offset, int* fd);
    // Opens the segment of offset without moving its position: *fd is its
    // descriptor, *pos the offset's place in it and *size its length.
    ZuzStatus segmentAt(Int64 offset, int* fd, Int64* pos, Int64* size);
    // First block of kind id on a chain from start; *found <= 0 when none.
    ZuzStatus FindOffset(ZuzBlockId id, Int64 start, Int64* found);
    ZuzStatus FindOffset(ZuzBlockId id, Int64* found);
    Int64 FileSegmentSize() const { return kimfileHeader.FileSegmentSize; }
    Int64 FileSegmentCount() const { return kimfileHeader.FileSegmentCount; }
    Int64 TileSize() const { return kimfileHeader.TileSize; }
    const ZuzFileHeader& Header() const { return kimfileHeader; }
    // Reads "/mnt/mmc0/zuz.ini" below the device root: debug level and
    // "mintilesize". The file is read whole first; one above kIniMaxBytes is
    // taken as none.
    static constexpr size_t kIniMaxBytes = 64 * 1024;
    void HandleZuzIni();
    // The lines written after opening while debugLevel is 1 or more.
    void writeOpeningTraces();
    int DebugLevel() const { return debugLevel; }
    const char* BuildNumberText() const { return buildNumber; }
    const char* EngineeringRevText() const { return engineeringRev; }
    const char* PartNameText() const { return partName; }

    // --- dictionary, features and values ---
    // Visits the block headers of a chain from start until the chain ends, an
    // offset comes round again, or visit sets *stop; fd is the block's segment
    // file, positioned after the header.
    typedef std::function<ZuzStatus(Int64 offset, int fd, const ZuzBlockHeader& header, bool* stop)> BlockVisitor;
    ZuzStatus WalkChain(Int64 start, const BlockVisitor& visit);
    // The first dictionary of the language (0xFFFF: any) into currentDictionaryPtr;
    // empty when the chain has none.
    ZuzStatus OpenDictionary(UInt16 language);
    // Dictionary string index; an error without a dictionary.
    ZuzStatus GetDictionaryString(UInt32 index, std::string* out) const;
    // Feature id of the table; an error without a table or beyond it.
    ZuzStatus GetFeature(UInt32 id, ZuzFeature* out) const;
    // The feature's definition (featureDefinitions at VectorSourceIndex); NULL
    // when the index is beyond the list.
    const ZuzFeatureDefinition* FeatureDefinitionOf(const ZuzFeature& f) const;
    ZuzStatus OpenFeatureTable();
    ZuzStatus ReadFeatureDefinitionBlock();
    ZuzStatus OpenFeatureValues();
    ZuzStatus GetFeatureValueAsInt32(const ZuzFeature& f, int attribute, Int32* out);
    ZuzStatus GetFeatureValueAsInt64(const ZuzFeature& f, int attribute, Int64* out);
    ZuzStatus GetFeatureValueAsFloat(const ZuzFeature& f, int attribute, float* out);
    ZuzStatus GetFeatureValueAsDouble(const ZuzFeature& f, int attribute, double* out);
    ZuzStatus GetFeatureValueDictionaryIndex(const ZuzFeature& f, int attribute, Int32* out);
    ZuzStatus GetFeatureValueAsString(const ZuzFeature& f, int attribute, std::string* out);
    // Definition index chosen by the feature's override attribute; -1 when none
    // or when its value cannot be read.
    int findOverridePointDefinition(const ZuzFeature& f);
    int findOverrideLineDefinition(const ZuzFeature& f);
    int findOverrideAreaDefinition(const ZuzFeature& f);
    int findOverrideTextDefinition(const ZuzFeature& f);
    void dumpFeature(const ZuzFeature& f);

    // --- presentation and theme ---
    ZuzStatus ReadColorTableBlock(UInt32 theme, ZuzColorTableBlockPtr* out);
    ZuzStatus ReadZuzTextureMapBlock(UInt32 theme, ZuzTextureMapBlockPtr* out);
    ZuzStatus ReadZuzTextDefinitionBlock(UInt32 theme, ZuzTextDefinitionBlockPtr* out);
    ZuzStatus ReadPointDefinitionBlock(ZuzPointDefinitionBlockPtr* out);
    ZuzStatus ReadLineDefinitionBlock(ZuzLineDefinitionBlockPtr* out);
    ZuzStatus ReadAreaDefinitionBlock(ZuzAreaDefinitionBlockPtr* out);
    ZuzStatus ReadVectorOptionsBlock(ZuzVectorOptionsBlockPtr* out);
    ZuzStatus createThemeNameIndices();
    // 0xFFFFFFFF for a name the file does not hold.
    UInt32 getThemeNameIndex(const std::string& name) const;
    // Reads the colour table, icons and text definitions of the theme and
    // rebuilds the text styles; nothing when it is the current one. A theme
    // without one of its blocks leaves that pointer empty (and without text
    // definitions textStyles NULL, nTextStyles 0). On a read failure every
    // theme pointer is left empty and currentThemeNameIndex 0xFFFFFFFF.
    ZuzStatus UpdateTheme(UInt32 theme);
    ZuzStatus CreateTextStyles(const ZuzTextDefinitionBlock& block);
    // Releases the text styles.
    void FreeTextStyles();

    // --- tiles ---
    ZuzStatus findTileIndex(Int64 offset, TileIdPtr tile, Int64* found);
    ZuzStatus findTileIndex(Int64 offset, const TileId& tile, Int64* found);
    ZuzStatus getTileIndex(TileIdPtr tile, ZuzTileIndexPtr* out);
    ZuzStatus findTiles(Int64 indexOffset, TileId* tile, TileRange* range, int layerId, std::vector<RenderTile>* out);
    ZuzStatus FindTilesEx(TileRange* range, int layerId, std::vector<RenderTile>* out);
    ZuzStatus FindTilesEx(POINT center, POINT bitmapSize, double mpp, double rotationRad, int layerId,
                          std::vector<RenderTile>* out);
    ZuzStatus ReadVectorTile(TileIdPtr tile, int layerId, ZuzVectorTilePtr* out);
    ZuzStatus ReadVectorTile(int x, int y, int level, int layerId, ZuzVectorTilePtr* out);
    // Index nodes and decoded tiles are kept between frames so that a frame
    // reads only the tiles it has not drawn lately. Both belong to this object:
    // closing the set (card removed, base map updated) drops them.
    static constexpr size_t kIndexNodeCacheSize = 8192; // about 1 MB at most
    static constexpr size_t kTileCacheSize = 128;       // three frames of a 1024x768 view
    static constexpr size_t kTileCacheBytes = 8u << 20; // inflated data, whatever the tiles' size
    // The index node at offset, read once; *out stays valid until the next call.
    ZuzStatus readIndexNode(Int64 offset, const ZuzTileIndex** out);
    // The vector tile block at offset, decoded once while it stays in the cache.
    ZuzStatus ReadVectorTileAt(Int64 offset, ZuzVectorTilePtr* out);
    // Forgets the decoded tiles, keeping the index nodes.
    void DropDecodedTiles()
    {
        tileCache.clear();
        tileCacheBytes = 0;
    }
    UInt64 TileCacheHits() const { return tileCacheHits; }
    UInt64 TileCacheMisses() const { return tileCacheMisses; }
    bool TileAtLatLon(int pixelsPerMMM, double latitude, double longitude, TileId* tile, Coverage* tileCoverage);

    // --- point query ---
    // Searches one tile (or its nearest indexed ancestor not yet searched) for
    // the point object nearest to the centre within *pdelta (squared); appends
    // at most one item. A failed read is returned; the items stay the caller's.
    ZuzStatus QueryTileVector(std::vector<VanteloQueryItem>& queryResult, double centerX, double centerY,
                              double radius, double* pdelta, bool* parentSearched, TileIdPtr& pParent, TileId tileId,
                              int displayLevel, int layerId);
    // The point's position in root-tile pixels (the header's TileSize wide),
    // followed down through the finer tiles that hold the same feature; at most
    // kRefineLevels levels deep, so an index that links back into itself ends.
    static constexpr int kRefineLevels = 30;
    ZuzStatus RefinePointLocation(int featureId, Vertex32 vertex, TileIdPtr tile, unsigned char encoding,
                                  double* rootX, double* rootY, int layerId);

    // The state, in the order of the record (readers of the drawing use it directly).
    ZuzDictionaryPtr currentDictionaryPtr;
    ZuzFeatureTablePtr featureTablePtr;
    ZuzFeatureDefinitionBlockPtr featureDefinitionBlockPtr;
    ZuzAreaDefinitionBlockPtr areaDefinitionBlockPtr;
    ZuzLineDefinitionBlockPtr lineDefinitionBlockPtr;
    ZuzPointDefinitionBlockPtr pointDefinitionBlockPtr;
    ZuzColorTableBlockPtr currentColorTableBlockPtr;
    ZuzTextureMapBlockPtr textureMapBlockPtr;
    ZuzTextureMapBlockPtr queryResponseIcons;
    ZuzTextDefinitionBlockPtr currentTextDefinitionBlockPtr;
    ZuzVectorOptionsBlockPtr vectorOptionsBlockPtr;
    std::vector<std::shared_ptr<ZuzFeatureDefinition>> featureDefinitions;
    VanteloTextStyle* textStyles = nullptr;
    U32 nTextStyles = 0;
    bool spotSoundingVisible = false;
    int debugLevel = 0;
    std::string baseFilename;
    ZuzFileHeader kimfileHeader;
    std::vector<ZuzFileDescriptor> fileDescriptors;
    std::map<std::string, UInt32> themeNameIndices;
    UInt32 currentThemeNameIndex = 0xFFFFFFFF;
    UInt64 featureValuesOffset = 0;
    UInt64 featureValuesSize = 0; // bytes of feature-values data; 0 without the block
    char* buildNumber = nullptr;
    char* engineeringRev = nullptr;
    char* partName = nullptr;

private:
    struct CachedTile {
        ZuzVectorTilePtr tile;
        UInt64 lastUse = 0;
    };
    std::unordered_map<Int64, std::shared_ptr<ZuzTileIndex>> indexNodeCache;
    std::unordered_map<Int64, CachedTile> tileCache;
    size_t tileCacheBytes = 0;
    UInt64 tileCacheClock = 0;
    UInt64 tileCacheHits = 0;
    UInt64 tileCacheMisses = 0;
    ZuzBlockScratch blockScratch; // index nodes and tiles are read through it
};

} // namespace Quillon
