// Replacing the installed base map by the newer copy a memory card carries.
// The card's files are copied under temporary names and checked as a set
// before anything installed is touched; a card that fails leaves the
// installed map as it was. The chart-source switch's entry points are in
// u_chart_generic.h.
#pragma once
#include "kernel/l_types.h"

// Results of U_CHART_GENERIC_u32UpdateVanteloEmbeddedData and
// U_CHART_GENERIC_CopyAllChartFile (the copy returns them negated).
constexpr U32 U_CHART_VANTELO_UPDATE_OK = 0;
constexpr U32 U_CHART_VANTELO_UPDATE_NO_SET = 1;          // no base file in the folder
constexpr U32 U_CHART_VANTELO_UPDATE_MISSING_SEGMENT = 2; // a segment number skipped
constexpr U32 U_CHART_VANTELO_UPDATE_COPY_FAILED = 3;     // a read, write or size did not complete
constexpr U32 U_CHART_VANTELO_UPDATE_CHECK_FAILED = 4;    // the copied set does not open as a base map
constexpr U32 U_CHART_VANTELO_UPDATE_INSTALL_FAILED = 5;  // a copied file could not take its place
constexpr U32 U_CHART_VANTELO_UPDATE_TOO_LARGE = 6;       // files larger than their set declares or a base map can be
constexpr U32 U_CHART_VANTELO_UPDATE_NO_ROOM = 7;         // the built-in storage has not the room for the set

// Highest segment number a folder is searched for.
constexpr int U_CHART_VANTELO_MAX_SEGMENTS = 99;

// Whether the folder's set may be offered: numbered without gaps, its sizes
// within what it declares, what a base map can be and the built-in storage's
// room, and every block the reader will need there and readable. One of the
// results above, U_CHART_VANTELO_UPDATE_OK when it may. Reads the whole set.
U32 U_CHART_VANTELO_u32CheckCardSet(const char* pcFolder);

// Tests only: the free room the size check sees (below 0: the storage's own).
void U_CHART_VANTELO_vSetRoomForTest(long long llBytes);
