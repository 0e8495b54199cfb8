// Image toolkit: any rectangle of a JPEG, JPEG 2000 or tiled-image file, scaled
// into a caller's bitmap, with decoded tiles kept in caches of RGB565 tiles.
// Not re-entrant: callers hold RES_IIT around every call.
#pragma once
#include "imagery/itl.h"

// Results: 0 or one of these.
typedef int iitError;
enum {
    IIT_OK = 0,
    IIT_ERR_MEMORY = -1,       // out of memory; no load buffer
    IIT_ERR_OPEN = -2,         // the file cannot be opened (JPEG information: or its header read)
    IIT_ERR_TYPE = -3,         // unknown extension; JPEG 2000 not opened or not decodable
    IIT_ERR_NO_TPG = -6,       // no tiled-image file open
    IIT_ERR_CACHE = -8,        // no such cache; count outside 1..1000; region size; tile index
    IIT_ERR_NOT_TPG = -9,      // not a tiled-image file, too old a version, a bad size in its header
    IIT_ERR_DECODE = -11,      // decoding failed
    IIT_ERR_KEY = -14,         // metadata key table full, or no such key
    IIT_ERR_BUFFER = -17,      // the load buffer is too small
    IIT_ERR_NOTHING = -18,     // a tiled-image read drew nothing
    IIT_ERR_JPEG_HEADER = -20, // a JPEG header or tile stream cannot be decoded
    IIT_ERR_SEEK = -26,        // reading or seeking a tiled-image file failed; a tile entry out of bounds
};

typedef struct _ImageInfo {
    int width;
    int height;
    int depth; // colour components
} ImageInfo;

typedef enum _ELoadStatus {
    eLoadStatus_unloaded = 0,
    eLoadStatus_loading = 1,
    eLoadStatus_inMem = 2,
} ELoadStatus;

typedef struct _Tile {
    struct _Tile* prev;
    struct _Tile* next;
    ItlImage image;
    char filename[260]; // the caller's path; empty: a free slot
    int tilePosX, tilePosY;
    ELoadStatus status;
} Tile;

typedef struct _TileCache {
    int tileSize;
    Tile* tiles;
    int tileCount;
    Tile firstTile; // list ends: firstTile.next most, lastTile.prev least recently used
    Tile lastTile;
} TileCache;

// Bytes a cache block needs: count slot records followed by count pixel blocks.
constexpr unsigned long IIT_CACHE_BYTES(int tileSize, int count)
{
    return (unsigned long)count * (sizeof(Tile) + (unsigned long)tileSize * tileSize * 2);
}

iitError iitInitToolkit(char* loadBuffer, int loadBufferSize, int cacheCount, const int* tileSizes,
                        const int* tileCounts, U8* const* cacheBuffers);
void iitShutdown(void);
iitError iitReadImage(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect);
iitError iitGetImageInfo(const char* path, ImageInfo* info);
ItlImage* iitGetImage(const char* path, const ItlRect* srcRect, int width, int height, int depth);
float iitSetResamplingThreshold(float threshold);
int iitSetInterpolationMethod(int method);
iitError iitResizeCache(int tileSize, int newCount, U8* newBuffer);
iitError iitEmptyCache(int tileSize);
int iitForceFileClose(void);
int TypeFromExtension(const char* path);

// Cache internals, for the readers.
iitError InitTileCaches(int cacheCount, const int* tileSizes, const int* tileCounts, U8* const* cacheBuffers);
iitError InitTileCache(TileCache* cache, int tileSize, int count, U8* buffer);
iitError ResizeCache(TileCache* cache, int newCount, U8* buffer);
void EmptyCache(TileCache* cache);
void ReleaseTileCache(TileCache* cache);
void ReleaseAllTileCaches(void);
void BubbleSort(int* keys, int* values, int count);

// What the reads since the last reset did (for tools and tests).
typedef struct _IitStats {
    int tileDecodes;   // tiles decoded into cache slots
    int cacheHits;     // tiles found in the caches
    int regionDecodes; // regions decoded without a cache (and whole JPEGs)
    int factor;        // the last read's reduction factor
} IitStats;
extern IitStats gIITStats;

// Toolkit state.
extern char* gIITLoadBuffer;
extern int gIITLoadBufferSize;
extern float gIITResamplingThresh;
extern int gIITInterpMethod;
extern TileCache* gTileCacheArr;
extern int gTileCacheArrCount;
