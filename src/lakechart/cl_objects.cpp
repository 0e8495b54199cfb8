/*
 * Reads the gridded cell files of a lake card and turns their items into heap records for the
 * label pass and the point listing. A cell file ends in a 20-byte header. Its index has
 * NumIndexLevs levels of blocks that lead down to leaf runs of ID/length records. CellWalk steps
 * row by row through the grid cells that meet a search box, and uses the next-key hints from
 * failed look-ups to skip empty stretches. The enumerations decode the fixed-size point or name
 * items of each cell payload and keep those inside the box. Point texts come from a second file,
 * which is opened on demand and closed after each look-up.
 */
#include "lakechart/cl_objects.h"

#include "lakechart/cl_files.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

#include <stdlib.h>
#include <string.h>

// A name below this population ends the scan of its cell in SBKEnumNextName.
int MinPopulation;
// Cap on names returned from one cell; namesFromCell is reset per cell, so the cap is per cell,
// not per enumeration.
int MaxNamesPerTile;
// When 0, GetObjectText never opens text.bin; names embedded in point items are still returned.
int WantExtendedText;

namespace {

// db_fread call sites of this module.
constexpr int kSiteHeader = 30;
constexpr int kSiteIndex = 31;
constexpr int kSiteRecordHead = 32;
constexpr int kSiteRecord = 33;

// A cell's payload or an object text larger than this is taken for a broken
// file; real cells hold a few hundred items.
constexpr int kMaxRecordBytes = 1 << 20;
constexpr int kPathBytes = 128;

// Null except while GetObjectText looks up one text; a null item to GetObjectText closes it.
FILE* s_textFile; // the object-text file while a text is looked up
CellFileHeader s_textHeader;

// Builds the value byte by byte in little-endian order, so decoding does not depend on host byte
// order or struct padding; bytes 01 00 00 00 give 1.
int32_t Le32(const unsigned char* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

int16_t Le16(const unsigned char* p)
{
    return (int16_t)((uint16_t)p[0] | (uint16_t)p[1] << 8);
}

// Rounds toward negative infinity: a = -1500, b = 1000 gives q = -1, then remainder -500 with
// differing signs gives -2. A box edge west or south of the grid origin so lands at a negative
// column or row, which is then clamped, instead of at 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Offsets outside 0..0x7FFFFFFF are refused before the cast to long; true only when all `length`
// bytes were read.
bool SeekRead(FILE* f, int64_t offset, void* buf, int length, int site)
{
    if (offset < 0 || offset > 0x7FFFFFFF || db_fseek(f, (long)offset, SEEK_SET) != 0)
        return false;
    return db_fread(buf, site, length, f) == length;
}

bool CardPath(char* out, const char* name)
{
    return cl_CardPath(out, kPathBytes, name, 1) != 0;
}

// Absent (no record, maybe with a next-key hint) is kept apart from Failed (read error): the walk
// goes on after Absent and stops after Failed.
enum class Lookup { Found, Absent, Failed };

// Descends the index to the leaf run that may hold `key`; on Absent *next
// holds the first key above it that the index knows, or -1.
Lookup FindRun(FILE* f, const CellFileHeader& h, int64_t key, int64_t* loc, int64_t* next)
{
    // Holds NumPerIndexRec + 1 entries; CellFileOpen bounds NumPerIndexRec by
    // CL_MAX_INDEX_PER_REC, so the read fits.
    GRIDINDEXREC block[CL_MAX_INDEX_PER_REC + 1];
    const int entries = h.NumPerIndexRec + 1;
    int64_t at = h.FirstIndexLoc;
    *next = -1;
    for (int lev = 0; lev < h.NumIndexLevs; ++lev) {
        if (!SeekRead(f, at, block, entries * (int)sizeof(GRIDINDEXREC), kSiteIndex))
            return Lookup::Failed;
        if (key < block[0].GridCellID) {
            *next = block[0].GridCellID;
            return Lookup::Absent;
        }
        int j = 0;
        // Picks the last used entry (loc >= 0) whose ID is <= key. With IDs 10, 20, 30 and key 25,
        // j = 1 and the entry for 30 becomes the hint.
        while (j + 1 < entries && block[j + 1].loc >= 0 && block[j + 1].GridCellID <= key)
            ++j;
        // Keeps the smallest key above `key` seen on any level.
        if (j + 1 < entries && block[j + 1].GridCellID > key && (*next < 0 || block[j + 1].GridCellID < *next))
            *next = block[j + 1].GridCellID;
        // A negative loc marks an unused slot, so nothing is stored under this key.
        if (block[j].loc < 0)
            return Lookup::Absent;
        at = block[j].loc;
    }
    *loc = at;
    return Lookup::Found;
}

// The record of `key` from the leaf run at `loc`: a heap block of its
// length + 1 bytes, terminated. Absent: *next is lowered to the smallest key
// above `key` that the run holds, since a leaf keeps several keys and the
// next index entry starts after all of them.
Lookup ReadRecord(FILE* f, int64_t loc, int64_t key, unsigned char** data, int* length, int64_t* next)
{
    // Each record moves the position on by at least its 8-byte head, and a
    // read past the end of the file fails, so the scan ends.
    for (;;) {
        IDLength head;
        if (!SeekRead(f, loc, &head, (int)sizeof head, kSiteRecordHead))
            return Lookup::Failed;
        // A negative length ends the leaf run.
        if (head.Length < 0)
            return Lookup::Absent;
        if (head.ID != key) {
            if (head.ID > key && (*next <= key || head.ID < *next))
                *next = head.ID;
            // Steps over the 8-byte head and the payload to the next record of the run.
            loc += 8 + (int64_t)head.Length;
            continue;
        }
        // A length over kMaxRecordBytes returns Failed, which ends a walk instead of allocating a
        // huge block.
        if (head.Length > kMaxRecordBytes)
            return Lookup::Failed;
        // One extra byte for a terminating NUL, so GetObjectText can hand the block out as a C
        // string.
        unsigned char* buf = (unsigned char*)cl_malloc((unsigned)head.Length + 1);
        if (buf == nullptr)
            return Lookup::Failed;
        // Reads straight on from the position SeekRead left just after the head; a zero-length
        // record gets a 1-byte block and no read.
        if (head.Length > 0 && db_fread(buf, kSiteRecord, head.Length, f) != head.Length) {
            cl_free(buf);
            return Lookup::Failed;
        }
        buf[head.Length] = 0;
        *data = buf;
        *length = head.Length;
        return Lookup::Found;
    }
}

Lookup LookUp(FILE* f, const CellFileHeader& h, int64_t key, unsigned char** data, int* length, int64_t* next)
{
    int64_t loc = 0;
    const Lookup l = FindRun(f, h, key, &loc, next);
    if (l != Lookup::Found)
        return l;
    return ReadRecord(f, loc, key, data, length, next);
}

// The first cell of the walk's rectangle at or after `id`, -1 past its end.
int64_t FirstCellFrom(const CellWalk* w, int64_t id)
{
    // Cell ids are row-major from the south-west, id = row * cols + col. With cols 100, columns
    // 10..20 and rows 5..8: id 625 is row 6, col 25 > 20, giving 710; id 850 goes to row 9 > 8,
    // giving -1.
    int64_t row = id / w->cols, col = id % w->cols;
    if (row < w->row0) {
        row = w->row0;
        col = w->col0;
    } else if (col < w->col0) {
        col = w->col0;
    } else if (col > w->col1) {
        ++row;
        col = w->col0;
    }
    if (row > w->row1)
        return -1;
    return row * w->cols + col;
}

bool Inside(const MNMXCORL& b, int x, int y)
{
    return x >= b.xmn && x <= b.xmx && y >= b.ymn && y <= b.ymx;
}

int ShieldGridId()
{
    // Chooses the first grid in card order whose metres per pixel is at most the smaller of
    // MetersPerPixel and 800; failing that, the last grid; 0 when the card has no grids.
    const double limit = MetersPerPixel < 800 ? MetersPerPixel : 800;
    for (int i = 0; i < g_clCard.NumGrids; ++i)
        if (g_clCard.GridDefs[i].dblMetersPerPixel <= limit)
            return g_clCard.GridDefs[i].lGridId;
    return g_clCard.NumGrids > 0 ? g_clCard.GridDefs[g_clCard.NumGrids - 1].lGridId : 0;
}

ObjectRecord* NewRecord(int type, int number, int priority, int code, CL_POINT at, const char* text, int length)
{
    // sizeof(ObjectRecord) already counts text[1], so the block holds `length` characters plus the
    // NUL.
    ObjectRecord* r = (ObjectRecord*)cl_malloc((unsigned)(sizeof(ObjectRecord) + length));
    if (r == nullptr)
        return nullptr;
    r->type = type;
    r->number = number;
    r->priority = priority;
    r->code = code;
    r->x = at.x;
    r->y = at.y;
    r->textLength = length;
    if (length > 0)
        memcpy(r->text, text, (size_t)length);
    r->text[length] = '\0';
    return r;
}

// Moves the enumeration to the next present cell; false at the end.
bool NextCell(ObjectEnum* e, int itemBytes)
{
    // Frees the previous cell's payload first and leaves items null at the end, so
    // SBKEndEnumObjects frees nothing twice.
    if (e->items != nullptr)
        cl_free(e->items);
    e->items = nullptr;
    int length = 0;
    e->items = CellWalkNext(&e->walk, &length);
    if (e->items == nullptr)
        return false;
    // A trailing partial item is dropped by the integer division.
    e->nItems = length / itemBytes;
    e->pos = 0;
    e->namesFromCell = 0;
    return true;
}

} // namespace

int CellFileOpen(const char* path, CellFileHeader* header, FILE** out)
{
    *out = nullptr;
    FILE* f = db_fopen2(path);
    if (f == nullptr)
        return 0;
    CellFileHeader h;
    // The header is the last 20 bytes, read by seeking back from the end of the file.
    const bool read = db_fseek(f, -(long)sizeof h, SEEK_END) == 0 &&
                      db_fread(&h, kSiteHeader, (int)sizeof h, f) == (int)sizeof h;
    // These bounds protect FindRun's stack array and its level loop from a damaged header.
    if (!read || h.NumPerIndexRec < 1 || h.NumPerIndexRec > CL_MAX_INDEX_PER_REC || h.NumIndexLevs < 1 ||
        h.NumIndexLevs > CL_MAX_INDEX_LEVELS || h.FirstIndexLoc < 0) {
        db_fclose(f);
        return 0;
    }
    *header = h;
    *out = f;
    return 1;
}

int CellWalkBegin(CellWalk* w, FILE* f, const CellFileHeader* header, const MNMXCORL* box)
{
    memset(w, 0, sizeof *w);
    w->f = f;
    w->header = *header;
    // With next at -1, a walk left by a failing return yields no cells.
    w->next = w->cell = -1;
    int level = -1;
    for (int i = 0; i < g_clCard.NumGrids && level < 0; ++i)
        if (g_clCard.GridDefs[i].lGridId == header->lGridId)
            level = i;
    // The grid is found by matching the header's lGridId; SetCurrentGridLevel must also succeed.
    if (level < 0 || !SetCurrentGridLevel(level))
        return 0;
    const GRIDDEF& g = g_clCard.GridDefs[level];
    if (g.lCellWidth <= 0 || g.lCellHeight <= 0 || g.lNumCols <= 0 || g.lNumRows <= 0)
        return 0;
    w->gridIndex = level;
    w->grid = g.bounds;
    w->cellWidth = g.lCellWidth;
    w->cellHeight = g.lCellHeight;
    w->cols = g.lNumCols;
    w->rows = g.lNumRows;
    w->box = *box;
    // The cells of the grid that meet the box, walked row by row from the
    // south-west; a jump to the next present cell only ever moves forward.
    int64_t c0 = FloorDiv((int64_t)box->xmn - g.bounds.xmn, g.lCellWidth);
    int64_t r0 = FloorDiv((int64_t)box->ymn - g.bounds.ymn, g.lCellHeight);
    int64_t c1 = FloorDiv((int64_t)box->xmx - g.bounds.xmn, g.lCellWidth);
    int64_t r1 = FloorDiv((int64_t)box->ymx - g.bounds.ymn, g.lCellHeight);
    if (c0 < 0)
        c0 = 0;
    if (r0 < 0)
        r0 = 0;
    if (c1 >= w->cols)
        c1 = w->cols - 1;
    if (r1 >= w->rows)
        r1 = w->rows - 1;
    w->col0 = (int)c0;
    w->row0 = (int)r0;
    w->col1 = (int)c1;
    w->row1 = (int)r1;
    // A box wholly outside the grid clamps to an empty range: the walk still begins (1) but yields
    // nothing.
    w->next = (c0 <= c1 && r0 <= r1) ? r0 * w->cols + c0 : -1;
    return 1;
}

unsigned char* CellWalkNext(CellWalk* w, int* length)
{
    while (w->next >= 0) {
        const int64_t id = w->next;
        int64_t col = id % w->cols;
        // The following cell is set before the look-up: the next column, or the first rectangle
        // cell of the next row.
        w->next = (col < w->col1) ? id + 1 : FirstCellFrom(w, (id / w->cols + 1) * w->cols);
        unsigned char* data = nullptr;
        int64_t present = -1;
        switch (LookUp(w->f, w->header, id, &data, length, &present)) {
        case Lookup::Found:
            w->cell = id;
            w->cellBounds.xmn = w->grid.xmn + (int)col * w->cellWidth;
            w->cellBounds.ymn = w->grid.ymn + (int)(id / w->cols) * w->cellHeight;
            w->cellBounds.xmx = w->cellBounds.xmn + w->cellWidth;
            w->cellBounds.ymx = w->cellBounds.ymn + w->cellHeight;
            return data;
        case Lookup::Absent:
            // Jumps ahead only: to the first rectangle cell at or after the next present key, and
            // only if that lies beyond the planned cell. A key past the rectangle gives -1 and
            // ends the walk.
            if (present > id && w->next >= 0) {
                const int64_t to = FirstCellFrom(w, present);
                if (to < 0 || to > w->next)
                    w->next = to;
            }
            break;
        case Lookup::Failed:
            // A read failure ends the walk, and null comes back as at a normal end.
            w->next = -1;
            break;
        }
    }
    return nullptr;
}

// The walk owns its file; the enumerations close theirs through here.
void CellWalkEnd(CellWalk* w)
{
    if (w->f != nullptr)
        db_fclose(w->f);
    w->f = nullptr;
    w->next = -1;
}

unsigned char* CellFileRecord(FILE* f, const CellFileHeader* header, int64_t key, int* length, int64_t* next)
{
    unsigned char* data = nullptr;
    *length = 0;
    return LookUp(f, *header, key, &data, length, next) == Lookup::Found ? data : nullptr;
}

void DecodeTextRec(const unsigned char* p, TextRec* out)
{
    // Item layout: start at 0, character at 2, byte 3 unread, then x, y, size and angle at 4..11.
    out->start = Le16(p);
    out->character = (char)p[2];
    out->x = Le16(p + 4);
    out->y = Le16(p + 6);
    out->size = Le16(p + 8);
    out->angle = Le16(p + 10);
}

void DecodePointRec(const unsigned char* p, PointRec* out)
{
    out->textNumber = Le32(p);
    out->symbol = Le16(p + 4);
    out->textFlag = Le16(p + 6);
    out->x = Le16(p + 8);
    out->y = Le16(p + 10);
    memcpy(out->name, p + 12, CL_POINT_NAME);
    out->name[CL_POINT_NAME] = '\0';
    // Type rule: a negative symbol means a shield; otherwise a name or textFlag 1 means chart
    // text; otherwise a navaid.
    if (out->symbol < 0)
        out->type = CL_OBJ_SHIELD;
    else if (out->name[0] != '\0' || out->textFlag == 1)
        out->type = CL_OBJ_CHARTTEXT;
    else
        out->type = CL_OBJ_NAVAID;
}

void DecodeNameRec(const unsigned char* p, NameRec* out)
{
    out->population = Le32(p);
    out->kind = Le16(p + 4);
    out->length = Le16(p + 6);
    out->x = Le16(p + 8);
    out->y = Le16(p + 10);
    // Bytes 14 and 15 are skipped; the name field takes bytes 16..83.
    out->code[0] = (char)p[12];
    out->code[1] = (char)p[13];
    memcpy(out->name, p + 16, CL_NAME_FIELD);
    out->name[CL_NAME_FIELD] = '\0';
}

CL_POINT CellItemPosition(const MNMXCORL* cell, int xOffset, int yOffset, int fromNorth)
{
    if (fromNorth)
        yOffset = 10000 - yOffset;
    CL_POINT p;
    // Offsets are divided by 10 first, so positions move in 1/1000 steps of the cell. Cell width
    // 2000 and xOffset 5004 give 500 * 2000 / 1000 = 1000 metres from the west edge.
    p.x = cell->xmn + (int)((int64_t)(xOffset / 10) * (cell->xmx - cell->xmn) / 1000);
    p.y = cell->ymn + (int)((int64_t)(yOffset / 10) * (cell->ymx - cell->ymn) / 1000);
    return p;
}

int SBKBeginEnumObjects(int x, int y, double radius, double metersPerPixel, int type, ObjectEnum** out)
{
    *out = nullptr;
    // The magnitude of `type` picks the file; its sign only affects texts.
    const int kind = abs(type);
    char name[32];
    if (kind == CL_OBJ_LAKE)
        snprintf(name, sizeof name, "lnames.bin");
    else if (kind == CL_OBJ_CITY)
        snprintf(name, sizeof name, "cities.bin");
    else if (kind == CL_OBJ_SHIELD) {
        // ShieldGridId reads the global MetersPerPixel, so the requested scale is set for the call
        // and the old value restored.
        const double saved = MetersPerPixel;
        MetersPerPixel = metersPerPixel;
        snprintf(name, sizeof name, "%iS.bin", ShieldGridId());
        MetersPerPixel = saved;
    } else
        snprintf(name, sizeof name, "pnts.bin");
    char path[kPathBytes];
    CellFileHeader h;
    FILE* f = nullptr;
    if (!CardPath(path, name) || !CellFileOpen(path, &h, &f))
        return 0;
    ObjectEnum* e = (ObjectEnum*)cl_malloc(sizeof(ObjectEnum));
    if (e == nullptr) {
        db_fclose(f);
        return 0;
    }
    memset(e, 0, sizeof *e);
    e->x = x;
    e->y = y;
    e->type = type;
    // The search box is a square of half-side radius rounded to the nearest metre.
    const int r = (int)(radius + 0.5);
    const MNMXCORL box = {x - r, y - r, x + r, y + r};
    if (!CellWalkBegin(&e->walk, f, &h, &box)) {
        db_fclose(f);
        cl_free(e);
        return 0;
    }
    *out = e;
    return 1;
}

int SBKEnumNextObject(ObjectEnum* e, ObjectRecord** out)
{
    *out = nullptr;
    const int want = abs(e->type);
    for (;;) {
        if ((e->items == nullptr || e->pos >= e->nItems) && !NextCell(e, CL_POINTREC_BYTES))
            return 0;
        PointRec rec;
        DecodePointRec(e->items + (size_t)e->pos * CL_POINTREC_BYTES, &rec);
        ++e->pos;
        const CL_POINT at = CellItemPosition(&e->walk.cellBounds, rec.x, rec.y, 0);
        // A cell may reach beyond the search box, so every item is checked against the box and the
        // wanted type.
        if (!Inside(e->walk.box, at.x, at.y) || rec.type != want)
            continue;
        char* text = nullptr;
        // Texts only for e->type > 2; negative types and 0..2 get none.
        const int length = e->type > 2 ? GetObjectText(&rec, &text) : 0;
        const int number = rec.type == CL_OBJ_SHIELD ? -rec.symbol : rec.symbol;
        *out = NewRecord(rec.type, number, 16, 1, at, text, length);
        if (text != nullptr)
            cl_free(text);
        if (*out != nullptr)
            return 1;
    }
}

int SBKEnumNextName(ObjectEnum* e, ObjectRecord** out)
{
    *out = nullptr;
    const int want = abs(e->type);
    for (;;) {
        if ((e->items == nullptr || e->pos >= e->nItems || e->namesFromCell >= MaxNamesPerTile) &&
            !NextCell(e, CL_NAMEREC_BYTES))
            return 0;
        // After NextCell namesFromCell is 0, so this fires only when MaxNamesPerTile <= 0: every
        // cell is then skipped whole and no names come back.
        if (e->namesFromCell >= MaxNamesPerTile) {
            e->pos = e->nItems;
            continue;
        }
        NameRec rec;
        DecodeNameRec(e->items + (size_t)e->pos * CL_NAMEREC_BYTES, &rec);
        ++e->pos;
        if (rec.population < MinPopulation) {
            e->pos = e->nItems; // names stand in decreasing population
            continue;
        }
        const CL_POINT at = CellItemPosition(&e->walk.cellBounds, rec.x, rec.y, 0);
        // Kind 1 matches type 11 (cities), kind 2 type 12 (lakes).
        if (rec.kind + 10 != want || !Inside(e->walk.box, at.x, at.y))
            continue;
        // The length field is not bounded by the card: the name field is.
        int length = rec.length < 0 ? 0 : rec.length;
        // Example: a length field of 80 is cut to 68, then strnlen stops at the first NUL in the
        // name.
        length = (int)strnlen(rec.name, length < CL_NAME_FIELD ? length : CL_NAME_FIELD);
        int code = 1;
        // A lake's code is the number made from the digit characters of its two code bytes; "4a"
        // gives 4, no digits give 0. Cities keep 1.
        if (rec.kind == 2) {
            code = 0;
            for (char c : rec.code)
                if (c >= '0' && c <= '9')
                    code = code * 10 + (c - '0');
        }
        *out = NewRecord(rec.kind + 10, rec.kind, rec.population, code, at, rec.name, length);
        // Unlike SBKEnumNextObject, a failed allocation ends the name enumeration.
        if (*out == nullptr)
            return 0;
        ++e->namesFromCell;
        return 1;
    }
}

void SBKEndEnumObjects(ObjectEnum* e)
{
    if (e == nullptr)
        return;
    // Also closes an object-text file left open.
    GetObjectText(nullptr, nullptr);
    CellWalkEnd(&e->walk);
    if (e->items != nullptr)
        cl_free(e->items);
    cl_free(e);
}

int GetObjectText(const PointRec* item, char** text)
{
    if (item == nullptr) {
        if (s_textFile != nullptr)
            db_fclose(s_textFile);
        s_textFile = nullptr;
        return 0;
    }
    *text = nullptr;
    // A name embedded in the item wins over text.bin; DecodePointRec terminated it, so the copy
    // includes its NUL.
    if (item->name[0] != '\0') {
        const int length = (int)strnlen(item->name, CL_POINT_NAME);
        *text = (char*)cl_malloc((unsigned)length + 1);
        if (*text == nullptr)
            return 0;
        memcpy(*text, item->name, (size_t)length + 1);
        return length;
    }
    if (item->textFlag == 0 || WantExtendedText == 0)
        return 0;
    char path[kPathBytes];
    // text.bin is opened only when no text file is open; its header's lGridId goes unused.
    if (s_textFile == nullptr && (!CardPath(path, "text.bin") || !CellFileOpen(path, &s_textHeader, &s_textFile)))
        return 0;
    int length = 0;
    int64_t next = -1;
    unsigned char* data = CellFileRecord(s_textFile, &s_textHeader, item->textNumber, &length, &next);
    // Closed after every look-up: only one buffered file may be in use, and
    // the enumeration reads its own file next.
    GetObjectText(nullptr, nullptr);
    if (data == nullptr)
        return 0;
    *text = (char*)data;
    return length;
}

int SBKGetNavaidData(const ObjectRecord* r, int* x, int* y, int* symbol)
{
    if (r == nullptr || r->type != CL_OBJ_NAVAID)
        return 0;
    *x = r->x;
    *y = r->y;
    *symbol = r->number;
    return 1;
}

int SBKGetChartText(const ObjectRecord* r, int type, int* x, int* y, char* buffer, int length)
{
    if (r == nullptr || (type != 0 && r->type != type) || length <= 0)
        return 0;
    *x = r->x;
    *y = r->y;
    // Copies at most `length` bytes and adds a NUL only when there is room, so a text of `length`
    // or more characters comes back unterminated. Type 0 accepts any object.
    int n = r->textLength < length ? r->textLength : length;
    memcpy(buffer, r->text, (size_t)n);
    if (n < length)
        buffer[n] = '\0';
    return n;
}

int SBKGetHighwayShieldData(void)
{
    return 1;
}
