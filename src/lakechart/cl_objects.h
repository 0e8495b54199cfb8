// Objects and names of a lake card: the gridded cell files (contour labels,
// points, lake and city names, shields, object texts), the walk over the
// cells that meet a search box, and the enumerations of objects and names
// that the label pass and the point listing read.
#pragma once

#include "lakechart/cl_types.h"

#include <stdint.h>
#include <stdio.h>

// The last 20 bytes of a cell file.
typedef struct CellFileHeader {
    int32_t lGridId; // not read for the object-text file
    int32_t NumPerIndexRec;
    int32_t NumIndexLevs;
    int32_t FirstIndexLoc;
    int32_t lUnused;
} CellFileHeader;
static_assert(sizeof(CellFileHeader) == 20);

constexpr int CL_TEXTREC_BYTES = 12;
constexpr int CL_POINTREC_BYTES = 76;
constexpr int CL_NAMEREC_BYTES = 84;
constexpr int CL_NAME_FIELD = 68;   // name bytes of a NameRec
constexpr int CL_POINT_NAME = 64;   // name bytes of a PointRec

// Object types.
constexpr int CL_OBJ_NAVAID = 3;
constexpr int CL_OBJ_CHARTTEXT = 4;
constexpr int CL_OBJ_CITY = 11;
constexpr int CL_OBJ_LAKE = 12;
constexpr int CL_OBJ_SHIELD = 13;

typedef struct TextRec {
    int16_t start; // 0 begins a new label
    char character;
    int16_t x, y;  // 1/10000 of the cell from its west and north edges
    int16_t size;
    int16_t angle; // tenths of a degree
} TextRec;

typedef struct PointRec {
    int32_t textNumber;
    int16_t symbol; // negative: a shield numbered by the magnitude
    int16_t textFlag;
    int16_t x, y;   // 1/10000 of the cell from its west and south edges
    char name[CL_POINT_NAME + 1];
    int type;       // derived: 3, 4 or 13
} PointRec;

typedef struct NameRec {
    int32_t population;
    int16_t kind;   // 1 city, 2 lake
    int16_t length;
    int16_t x, y;   // 1/10000 of the cell from its west and south edges
    char code[2];
    char name[CL_NAME_FIELD + 1];
} NameRec;

// An object found by an enumeration; a heap block owned by the caller, the
// text right after the fixed part.
typedef struct ObjectRecord {
    int32_t type;
    int32_t number;
    int32_t priority;
    int32_t code;
    int32_t x, y;
    int32_t textLength;
    char text[1];
} ObjectRecord;

// The walk over the present cells of one cell file that meet a search box.
typedef struct CellWalk {
    FILE* f;
    CellFileHeader header;
    int gridIndex;
    MNMXCORL grid; // extent of the grid
    int cellWidth, cellHeight, cols, rows;
    MNMXCORL box;
    int col0, row0, col1, row1; // cells of the grid that meet the box
    int64_t next;               // next cell to look at, -1 at the end
    int64_t cell;               // cell of the record last returned
    MNMXCORL cellBounds;        // its bounds (GridCellBounds)
} CellWalk;

typedef struct ObjectEnum {
    int x, y;
    int type; // requested; negative asks for no texts
    CellWalk walk;
    unsigned char* items; // the current cell's payload, heap
    int nItems;
    int pos;
    int namesFromCell;
} ObjectEnum;

// Module state of the enumerations (set by the label pass and the point listing).
extern int MinPopulation;
extern int MaxNamesPerTile;
extern int WantExtendedText;

// Opens a cell file: reads and checks its header. 0 (and nothing open) when
// the file is missing or its header unreadable or out of range.
int CellFileOpen(const char* path, CellFileHeader* header, FILE** f);
// Selects the grid named by the header and sets the walk over the cells
// meeting `box`; 0 when no grid has that id.
int CellWalkBegin(CellWalk* w, FILE* f, const CellFileHeader* header, const MNMXCORL* box);
// The next present cell's payload (a heap block of *length bytes), or null
// at the end of the walk or on a failed read.
unsigned char* CellWalkNext(CellWalk* w, int* length);
void CellWalkEnd(CellWalk* w);
// The record of `key` in an indexed file: a heap block of *length bytes,
// null when absent or unreadable; *next gets the next present key or -1.
unsigned char* CellFileRecord(FILE* f, const CellFileHeader* header, int64_t key, int* length, int64_t* next);

void DecodeTextRec(const unsigned char* item, TextRec* out);
void DecodePointRec(const unsigned char* item, PointRec* out);
void DecodeNameRec(const unsigned char* item, NameRec* out);
// World position of an item's offsets in the cell; `fromNorth` for TextRec.
CL_POINT CellItemPosition(const MNMXCORL* cell, int xOffset, int yOffset, int fromNorth);

// Type 12 lake names, 11 cities, 13 shields of the grid chosen for the
// scale, anything else the point file; negative: no texts. 1 with *out set.
int SBKBeginEnumObjects(int x, int y, double radius, double metersPerPixel, int type, ObjectEnum** out);
int SBKEnumNextObject(ObjectEnum* e, ObjectRecord** out);
int SBKEnumNextName(ObjectEnum* e, ObjectRecord** out);
void SBKEndEnumObjects(ObjectEnum* e);
// The text of a point item (a new heap block) and its length; 0 for none.
// Null `item` closes the object-text file.
int GetObjectText(const PointRec* item, char** text);

int SBKGetNavaidData(const ObjectRecord* r, int* x, int* y, int* symbol);
int SBKGetChartText(const ObjectRecord* r, int type, int* x, int* y, char* buffer, int length);
int SBKGetHighwayShieldData(void);
