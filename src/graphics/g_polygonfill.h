// Even-odd scan-line fill of integer rings into a raw 1-, 2- or 4-byte-per-pixel target (y down).
#pragma once
#include "kernel/l_types.h"

typedef struct tag_ZUZ_BITMAP {
    U8* origin;
    int width;
    int height;
    int pixelSize;
} ZUZ_BITMAP;

typedef struct tag_edgeTableEntry {
    S64 ymax;     // larger y of the two ends
    S64 xmin;     // x at the smaller-y end
    S64 dx;       // x at the larger-y end minus xmin
    S64 dy;       // never negative
    int reversed; // the ring runs from the larger-y end to the smaller-y end
    int octant;
    S64 error;
    S64 currentX;
    S64 limitX;
    S64 stepX;     // whole columns per row of a shallow edge (dx / dy)
    S64 stepError; // what is left of dx after them (dx % dy)
} edgeTableEntry;

typedef struct tag_edgeTable {
    int polygonCount;
    int* endVertices; // per ring, index after its last vertex
    const int* vertices;
    edgeTableEntry* edges;
    int* nexts;       // next edge of the same row list, -1 ends
    S64 minY;         // first scanned row
    S64 rowCount;     // scanned rows
    int* rows;        // first edge starting on each scanned row, -1 none
} edgeTable;

void polygonFill(ZUZ_BITMAP* bitmap, int color, int polygonCount, int* polygonVertexCounts, int* vertices);
void plotLine1(ZUZ_BITMAP* bitmap, int color, int x0, int x1, int y);
void plotLine2(ZUZ_BITMAP* bitmap, int color, int x0, int x1, int y);
void plotLine4(ZUZ_BITMAP* bitmap, int color, int x0, int x1, int y);
void dumpEdgeTable(edgeTable* table);
