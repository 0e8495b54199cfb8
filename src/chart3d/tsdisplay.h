// The software 3D renderer: display record, matrix stacks, vertex pass,
// point queries, textured quads and line strips, and texture fusion.
// Integer-only; one display is used by one task at a time.
#pragma once
#include "chart3d/tsmatrix.h"
#include "kernel/l_types.h"

enum {
    TS_OK = 0,
    TS_ERR = (i32)0x80000000,
    TS_ERR_MVStackOverflow = (i32)0x80000001,
    TS_ERR_ProjStackOverflow = (i32)0x80000002,
    TS_ERR_MVStackUnderflow = (i32)0x80000003,
    TS_ERR_ProjStackUnderflow = (i32)0x80000004,
    TS_ERR_NoAvailableTextures = (i32)0x80000005,
};

enum { TS_MODELVIEW = 0, TS_PROJECTION = 1, TS_TEXTURE = 2 };
enum { tsRM_FULL = 0, tsRM_FLAT = 1 };

// Clip code bits of a transformed vertex.
enum {
    TS_CLIP_TOP = 1,
    TS_CLIP_BOTTOM = 2,
    TS_CLIP_LEFT = 4,
    TS_CLIP_RIGHT = 8,
    TS_CLIP_NEAR = 16,
    TS_CLIP_FAR = 32,
    TS_CLIP_W0 = 64,
};

enum {
    TS_MAX_HEIGHT = 480,
    TS_STACK_DEPTH = 16,
    TS_CLIP_VERTS = 72,
    TS_TEXTURE_SIDE = 512,
};

typedef struct _tsVertex {
    i32 x, y; // Q16 pixels
    i32 w;
    i32 iw;   // 2^32 / W
    i32 u, v; // Q16 of the texture's extent
    i32 color;
} tsVertex;

typedef struct _tsTVertex {
    i32 x, y, z, w;
    i32 u, v;
    i32 color;
    i32 clip;
} tsTVertex;

typedef struct _tsScan {
    i32 points;
    i32 x1;
    i64 z1;
    i32 u1, v1;
    i32 x2, u2, v2;
} tsScanInfo;

typedef struct tile_cache {
    i32 tile;
    i32 active;
    TICKS tix;
} tsTileCache;

typedef struct _tsDisplay {
    i32 Width, Height;
    i32 DispSize;
    i32 RenderPitch;
    u32 ClientState;
    u32 GeneralState;
    i32 Error;
    i32 RenderMode;
    u32 CurColor;
    u32 ClearColor;
    i32* VertexArray;
    i32 VertexSize, VertexStride, VertexType;
    i32* ColorArray;
    i32 ColorSize, ColorStride, ColorType;
    i32* TexCoordArray;
    i32 TexCoordSize, TexCoordStride, TexCoordType;
    tsTVertex* TVerts;
    i32 TVertCount;
    tsVertex* SVerts;
    i32 SVertCount;
    tsTVertex ClipTVerts[TS_CLIP_VERTS];
    tsVertex ClipVerts[TS_CLIP_VERTS];
    i32 ClipIndices[TS_CLIP_VERTS];
    i32 MatrixMode;
    i32 MVStackPtr, ProjStackPtr;
    BOOLEAN UpdateOpenGlMatrix;
    tsMatrix OpenGlMatrix;
    i32 vertOffsetX, vertOffsetY;
    tsMatrix Combine;
    tsMatrix ModelView[TS_STACK_DEPTH];
    tsMatrix Projection[TS_STACK_DEPTH];
    i32 CameraX, CameraY, CameraZ;
    u32* BackBuffer;
    u32* FrontBuffer;
    u32* RenderSurface;
    i32 ViewScaleX, ViewScaleY;
    i32 ViewTransX, ViewTransY;
    u16* Texture[128];
    u16* CurTexturePtr;
    i32 WireFrame, NoClipping;
    tsScanInfo Scans[TS_MAX_HEIGHT];
    i32 MinScan, MaxScan;
    // The vertex buffers came from the pools here (not lent by the caller),
    // so the vertex pass may grow them.
    BOOLEAN OwnsVertexBuffers;
} tsDisplay;

extern tsDisplay* g_CurDisplay;

// Set-up and buffers.
void tsDisplay_Init(tsDisplay* m, i32 width, i32 height, u32* front, u32* back, i32 param);
void tsDisplay_SetParams(tsDisplay* m, i32 width, i32 height);
void tsDisplay_Resize(tsDisplay* m, i32 width, i32 height);
void tsDisplay_SwapBuffers(tsDisplay* m);
void tsDisplay_ClearColorx(tsDisplay* m, u32 color, i32 alpha);
void tsDisplay_SetColor(tsDisplay* m, u32 color);
void tsDisplay_SetVertexBuffers(tsDisplay* m, tsTVertex* trans, tsVertex* screen, i32 count);
void tsDisplay_VertexPointer(tsDisplay* m, i32 size, i32 type, i32 stride, i32* ptr);
void tsDisplay_ColorPointer(tsDisplay* m, i32 size, i32 type, i32 stride, i32* ptr);
void tsDisplay_TexCoordPointer(tsDisplay* m, i32 size, i32 type, i32 stride, i32* ptr);
void tsDisplay_Enable(tsDisplay* m, u32 state);
void tsDisplay_Disable(tsDisplay* m, u32 state);
void tsDisplay_Reserve(tsDisplay* m, tsTileCache* tcptr);
void tsDisplay_UnReserve(tsDisplay* m, tsTileCache* tcptr);
void tsDisplay_Rotatex(tsDisplay* m, i32 amount, i32 x, i32 y, i32 z);

// Matrices: each acts on the top of the stack MatrixMode selects.
void tsDisplay_MatrixMode(tsDisplay* m, i32 mode);
void tsDisplay_LoadIdentity(tsDisplay* m);
void tsDisplay_LoadMatrixx(tsDisplay* m, const tsMatrix* matrix);
void tsDisplay_Translatex(tsDisplay* m, i32 x, i32 y, i32 z);
void tsDisplay_Perspective(tsDisplay* m, float fov, float aspect, float znear, float zfar);
void tsDisplay_PushMatrix(tsDisplay* m);
void tsDisplay_PopMatrix(tsDisplay* m);
void tsDisplay_CombineMatrices(tsDisplay* m);

// Vertex pass and point queries. Points are (x, y) on the ground and z the
// height; they enter the transform as the row (x, -z, y).
i32 tsDisplay_ProcessVertices(tsDisplay* m, i32 startVertex, i32 endVertex);
i32 tsDisplay_ClipCheck(const tsDisplay* m, i32 x, i32 y, i32 z, i32 clipCheck);
i32 tsDisplay_ProjectPoint(const tsDisplay* m, i32 x, i32 y, i32 z, i32* sx, i32* sy);
void tsDisplay_CalcZ(const tsDisplay* display, i32 screenY, i32 x, i32 y, i32* z);
void tsDisplay_CalcX(const tsDisplay* display, i32 screenX, i32* x, i32 y, i32 z);

// Drawing into BackBuffer (16-bit RGB565, Width pixels a row).
void tsDisplay_DrawTextureQuad(tsDisplay* m, i32 count, const i32* indices);
void tsDisplay_DrawLineStrip(tsDisplay* m, i32 count, const i32* indices);
i32 tsDisplay_CalcScans(tsDisplay* m, const tsVertex* vtx0, const tsVertex* vtx1);
i32 tsDisplay_DrawScans(tsDisplay* m);
void tsDisplay_DrawLine(tsDisplay* m, const tsVertex* v0, const tsVertex* v1, u32 color);

// Texel index of row r, column c of a 512 x 512 texture in 16 x 16 blocks.
inline i32 tsDisplay_TexelIndex(i32 r, i32 c)
{
    return ((r >> 4) << 13) | ((c >> 4) << 8) | ((r & 15) << 4) | (c & 15);
}

// Texture fusion: 512 x 512 blocked RGB565 texture from 512 x 512 shade and
// height maps (read bottom row first) through a 256 x 256 colour table.
void tsDisplay_FuseShadeHeight(u16* dst, const U8* shadeMap, const U8* heightMap, const u16* colorMap);
void tsDisplay_FusePhotoShadeHeight(u16* dst, const u16* photoMap, const U8* shadeMap, const U8* heightMap,
                                    const u16* colorMap, i32 enlarge);
// RGB565 utilities.
void tsDisplay_DownScale24(u16* dst, i32 width, i32 height, const U8* pixels);
void tsDisplay_FlipDownScale24(u16* final, i32 width, i32 height, const U8* pixels);
void tsDisplay_UpScale24(U8* dst, i32 width, i32 height, const u16* pixels);
void tsDisplay_DownScale(u16* dst, i32 width, i32 height, const u16* pixels);
void tsDisplay_CreateMipMap(u16* dst, i32 width, i32 height, const u16* pixels, i32 levels);
void tsDisplay_Shade(u16* land, const U8* shade);
