// Depth tiles: the level grid and its cells, the image frame they are drawn
// into, the tile files with their index trees, tile unpacking (LZO1X, then a
// signed-count run-length stream) and the depth reading of a tile pixel.
// Coordinates are grid metres of the card's UTM zone.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "lakechart/cl_types.h"

// Index tree of a tile file.
typedef struct GRIDINDEXREC {
    int32_t GridCellID;
    int32_t loc;
} GRIDINDEXREC;

typedef struct IDLength {
    int32_t ID;
    int32_t Length;
} IDLength;

// The last 24 bytes of a tile file.
typedef struct GRIDFILEHEADER {
    int32_t TileWidth;
    int32_t TileHeight;
    int32_t NumPerIndexRec;
    int32_t NumIndexLevs;
    int32_t FirstIndexLoc;
    int32_t NumRecs;
} GRIDFILEHEADER;
static_assert(sizeof(GRIDFILEHEADER) == 24);

constexpr int CL_MAX_INDEX_PER_REC = 64;
constexpr int CL_MAX_INDEX_LEVELS = 8;
constexpr int CL_MAX_TILE_SIDE = 256;
constexpr int CL_BMP_HEADER_BYTES = 54;
constexpr int CL_BMP_PALETTE_BYTES = 1024;
constexpr int CL_IMAGE_TILE_SLOT_BYTES = 67756;
constexpr int CL_TILE_CACHE_SLOTS = 5;

// One unpacked tile: this record, then the unpacked BMP image in the same block.
typedef struct ImageTile {
    int lTileWidth, lTileHeight;
    int lSrcX, lSrcY, lSrcW, lSrcH;
    int lImgX, lImgY, lImgW, lImgH;
    int lCellID;
    int lLevel;
    char cSubFile;
    int lLastUse;
    MNMXCORL rcWorld;
    MNMXCORL rcWorld64;
    CL_POINT ptIter;
    int nPaletteSize;
    int nLeastUsed1, nLeastUsed2;
    CL_RGBQUAD palette[256];
    unsigned char* pPixels;
} ImageTile;

// Milliseconds spent unpacking tiles in the render (statistics on).
extern int totdecomptime;

// The level in use.
extern int CurGridLevel;
extern int GridMinX, GridMinY, GridMaxX, GridMaxY;
extern int GridWidth, GridHeight;
extern int nGridCol, nGridRow;
extern int SameDepthFilter, DiffDepthFilter;

// The image frame being built.
extern int ImageWidth, ImageHeight;
extern double MetersPerPixel;
extern CL_POINT CVLImageCenter;
extern CL_POINT CVLImageCenterWorld;
extern CL_POINT CVLImageCenterWorld_100;
extern int MetersPerPixel_100000;
extern MNMXCORL CVLImageBounds;

// Depth options of the render in progress.
extern int DepthOffset;
extern int ShowDepthColors;
extern int ShowContourLines;
extern int HighlightDepth;
extern int HighlightDepthRange;

// The subfile in use.
extern FILE* FidIndex;
extern GRIDFILEHEADER FileHeader;
extern char currentSubFileID;
extern int CurSubFileLev;

// Tiles stored in the tracer's cache; the counter stamped into them.
extern ImageTile* pSBKTileBuffer[CL_TILE_CACHE_SLOTS];
extern int lastUse;

double AdjustToClosestScale(double scale);
// Makes a level current: its grid values and the label distances.
// 0 when the level does not exist (nothing current then).
int SetCurrentGridLevel(int level);
// The level a render at this many metres per pixel draws first.
int ChooseGridLevel(double metersPerPixel);

// Cell id of a grid point, -1 outside the grid.
int GetGridCellID(int x, int y);
int GetGridBounds(int id, MNMXCORL* bounds);
void WorldPointToImagePoint(CL_POINT* out, int x, int y);

void ResetSubFileState(void);
int ImageBoundsInFileBounds(int level, char* letter, const MNMXCORL* bounds);
// Sets up the image frame and opens tile file letter of the level: 1 when open, 0
// when there is nothing to draw (no level, no file), -1 when the file is there but
// refused (no usable trailer; logged).
int GetSBKImageInit(int width, int height, int centerX, int centerY, double metersPerPixel, int level,
                    char letter, int depthColors, int contourLines, int highlightDepth, int highlightRange,
                    CL_POINT* iter);
// The next tile under the image, null at the end; *error is set to 1 when a
// tile could not be unpacked. The caller frees each tile with cl_free.
ImageTile* GetSBKImageTile(CL_POINT* iter, int level, void* tracer, int* error);
void CloseSBKImageFile(void);
ImageTile* GetSBKImageTileFromScaleAndID(int level, int id, void* tracer, int* status, int useCache);
void FreeSBKTileBuffer(void);

// Worst-case compressed size of a tile of side x side pixels.
int MaxCompressedTileBytes(int side);
int DecompressTile(unsigned char* out, int capacity, const unsigned char* in, int length);
// Unpacks the run-length stream: the bytes written, 0 when the stream is cut
// short or would overrun capacity. A lane buffer (of about capacity bytes)
// lets the second half of a long stream be unpacked alongside the first.
int DeCompressByteArray(const unsigned char* in, int length, unsigned char* out, int capacity,
                        unsigned char* lane = nullptr, int laneSize = 0);
int GetLeastUsedPaletteEntry(ImageTile* tile);
// 0, 1 or 2; colour gets the pixel's palette quad and text the depth line.
int GetTileElevAtPoint(int x, int y, const ImageTile* tile, unsigned char colour[4], char* text, int textSize);

void AllocateImageTileBuffer(int count);
void ClearImageTileBuffer(void);
void FreeImageTileBuffer(void);
int ImageTileBufferCount(void);
