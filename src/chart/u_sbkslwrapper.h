// Zero-line card reader: loads a card whose tiles are lake maps drawn in
// depth-symbol colours, lists the tile cells under a latitude/longitude
// rectangle and extracts the lake's zero-depth line there as points. One
// card at a time, all state in one static record; reached only through the
// shoreline-extractor facade.
#pragma once
#include "kernel/l_types.h"
#include "lakechart/cl_types.h"

constexpr S32 U_SBKSLWRAPPER_TILE_BYTES = 66614;       // 256 x 256 8-bit BMP
constexpr S32 U_SBKSLWRAPPER_BUFFER_BYTES = 67638;
constexpr S32 U_SBKSLWRAPPER_MAX_CELLS = 64;
constexpr S32 U_SBKSLWRAPPER_MAX_SUBFILES = 20;
constexpr S32 U_SBKSLWRAPPER_MAX_SYMBOLS = 4096;

// strPath: the card's root ("Shoalbk" is appended), a board path that goes
// through the device root. FALSE unless setup, grids, level and symbols all
// read and pass their checks.
BOOLEAN U_SBKSLWRAPPER_bLoadDwvBrimtraceCardSbk(const char* strPath);
BOOLEAN U_SBKSLWRAPPER_bInvalidateDwvZeroCard(void);
BOOLEAN U_SBKSLWRAPPER_bBrimtraceSLAviable(void);
BOOLEAN U_SBKSLWRAPPER_bPrepareSLTiling(double dLatMin, double dLatMax, double dLongMin, double dLongMax);
// Points added at pdAddLat[s32AddIndex...] (room s32AddBufferSize - s32AddIndex).
S32 U_SBKSLWRAPPER_s32GetSL(double* pdAddLat, double* pdAddLong, float* pfAddDpt, float* pfAddBT, S32 s32AddIndex,
                            S32 s32AddBufferSize);
// The compressed length of the cell's tile (read into the reader's buffer), or 0.
S32 U_SBKSLWRAPPER_s32GetSbkTile(S32 nCellID);
// The cell ids the last preparation listed.
S32 U_SBKSLWRAPPER_s32ListedCells(const S32** ps32Cells);
// Unpacks a run-length stream (signed count, then bytes) into out; the
// length written, or -1 when a count would pass capacity.
S32 U_SBKSLWRAPPER_s32RunLengthDecode(const U8* in, S32 length, U8* out, S32 capacity);
