// The shoreline extractor's facade: what the live-bathymetry recording would
// call to take the zero-depth line of a zero-line card. Nothing in the unit
// calls it yet.
#pragma once
#include "kernel/l_types.h"

// Forgets any card; loads the one at cPath when it carries the zero-line
// marker "Shoalbk/dwvudgrid.bin". The slot number is not needed.
BOOLEAN U_SHORELINEEXTRACTOR_bVerifyDwvZeroCard(const char* cPath, S32 s32Device);
BOOLEAN U_SHORELINEEXTRACTOR_bInvalidateDwvZeroCard(const char* cPath, S32 s32Device);
BOOLEAN U_SHORELINEEXTRACTOR_bBrimtraceSLAviable(void);
BOOLEAN U_SHORELINEEXTRACTOR_bPrepareSLTiling(double dLatMin, double dLatMax, double dLongMin, double dLongMax);
S32 U_SHORELINEEXTRACTOR_s32GetSL(double* pdAddLat, double* pdAddLong, float* pfAddDpt, float* pfAddBT,
                                  S32 s32AddIndex, S32 s32AddBufferSize);
