// The boat drawing's choices, apart from the pixels: which symbol, the
// course projection ladder's unit and label texts. Read by the boat drawing
// and its tests.
#pragma once
#include "core/u_language.h"
#include "graphics/g_icon.h"
#include "kernel/l_types.h"

// Speed below this (m/s) is a stationary boat unless a GPS compass gives the heading.
constexpr float NAV_BOAT_MIN_SPEED = 0.25f;

// The boat symbol: bStationary for the unturned symbol, bNoFix when the GPS
// has no fix.
const ICON* T_NAV_BOAT_pChooseIcon(BOOLEAN bStationary, BOOLEAN bNoFix, S32 nChartScale);

// The projection ladder's step in statute miles for a chart scale (0 below 8).
double T_NAV_BOAT_dLadderStep(S32 nChartScale);

// Unit text and the factor from statute miles to that unit, by the distance
// unit ("SUDS"; bUnitKnown FALSE when it could not be read) and the step.
typedef struct tag_NAV_LADDER_UNIT {
    const ARRAY_OF_STRING_PTRS* pUnit;
    double dFactor;
} NAV_LADDER_UNIT;
NAV_LADDER_UNIT T_NAV_BOAT_sLadderUnit(BOOLEAN bUnitKnown, U32 u32Units, double dStep);

// The texts of ladder mark i (1 to 4): the time to go in minutes at fSpeed
// m/s and the distance. *ppTimeText is a language text (">1 Day") or NULL
// when pcTime holds the number.
void T_NAV_BOAT_vLadderLabels(double dStep, S32 i, float fSpeed, const NAV_LADDER_UNIT* pUnit, char* pcTime,
                              U32 u32TimeLen, const ARRAY_OF_STRING_PTRS** ppTimeText, char* pcDistance,
                              U32 u32DistanceLen);
