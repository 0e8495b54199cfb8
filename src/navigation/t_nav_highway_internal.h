// The highway overlay's arithmetic and state, open to its tests.
#pragma once
#include "kernel/l_types.h"

namespace tnavhighway {

// Smallest row of a compass post in the last compass pass (480 before any):
// the boat is not drawn above it.
extern U32 s_u32BirdeyeEdge;

// The first of the 17 posts: 40 degrees left of heading h in the displayed
// reference (h - m, m the magnetic offset), on a multiple of 5.
S32 FirstPostAngle(S32 nHeading, S32 nMagnetic);
// The label of a post at a multiple of 15: "N", "E", "S", "W" or "%03d".
void PostLabel(S32 nAngle, char* pcText, U32 u32Size);
// birdseyearrow index for the relative heading (boat - cursor), 0..35.
U32 BoatImageIndex(float fBoatHeading, float fCursorHeading);
// The scale-bar scale of the target rings: two scales finer, kept on the table.
S32 TargetRingScale(S32 nChartScale);

// Where the boat's squash buffer comes from; a NULL answer leaves the boat
// image out. NULL restores the memory pools.
typedef void* (*BOAT_BUFFER_ALLOC)(U32 u32Bytes);
void SetBoatBufferAllocator(BOAT_BUFFER_ALLOC pfn);
// Whether the last overlay pass put the boat image, and where.
extern BOOLEAN s_bBoatDrawn;
extern S32 s_nBoatAnchorY;

} // namespace tnavhighway
