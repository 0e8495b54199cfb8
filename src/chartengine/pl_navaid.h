// Navaids and lights of point layer 88: the symbol of each object, the groups of objects
// at one position, and the light sectors drawn when a group closes.
//
// Choices:
// - A group that would grow past 30 members keeps its 30: the extra member still gets
//   its symbol but is not stored (its sector is not drawn), the walk goes on and the
//   overflow is logged once per process.
// - A layer that ends inside a group leaves it to pl_FlushNavaidGroups, which the point
//   layer calls at the end of its walk so the open group's sectors are drawn too.
// - The large size class of an international light without a structure host has no
//   picture of its own in the large flare table: the lighthouse with the light's flare
//   (1 + colour) stands for it, and the plain lighthouse (0) for a sector light.
#pragma once
#include "chartengine/pl_types.h"

// Adds the feature to its group and answers its symbol and pivot; the feature that
// closes the group draws the group's light sectors at (x, y) and empties both groups.
// dRotation in radians; pText is not written. Answers success or the first error status
// of an attribute read or of the sector drawing.
ERRORCODE pl_DrawNavaids(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GR_CONTEXT* gc, GBITMAPINFO* pSymbol,
                         PIXELPOS* pPivot, SINT x, SINT y, DOUBLE dRotation, UCHAR* pText, PL_TOGGLE lightSectors,
                         PL_PRESENTATION presentation, NAVAID_GROUPDATA* pNavaids, LIGHT_GROUPDATA* pLights,
                         PL_TOGGLE oldEyes, BOOL bNoRange);
// The point layer's form: the view range is always read.
ERRORCODE pl_DrawNavaidsPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GR_CONTEXT* gc, GBITMAPINFO* pSymbol,
                              PIXELPOS* pPivot, SINT x, SINT y, DOUBLE dRotation, UCHAR* pText,
                              PL_TOGGLE lightSectors, PL_PRESENTATION presentation, NAVAID_GROUPDATA* pNavaids,
                              LIGHT_GROUPDATA* pLights, PL_TOGGLE oldEyes);

// For the end of a layer walk: draws the sectors of a group still open at (x, y), the
// position of its last member, and empties both groups. Success, or the first error
// status of the drawing.
ERRORCODE pl_FlushNavaidGroups(GR_CONTEXT* gc, SINT x, SINT y, DOUBLE dRotation, NAVAID_GROUPDATA* pNavaids,
                               LIGHT_GROUPDATA* pLights);

ERRORCODE pl_DrawNavaidGroup(MAPCONTEXT2* pMap, GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR ucObjectType,
                             const NAVAID_DATA* pData, const UCHAR* pText, PL_PRESENTATION presentation,
                             PL_TOGGLE oldEyes);
ERRORCODE pl_DrawLightGroup(MAPCONTEXT2* pMap, GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR ucHost,
                            const LIGHT_DATA* pLight, const UCHAR* pText, PL_PRESENTATION presentation,
                            PL_TOGGLE oldEyes, BOOL bNoRange);

// The symbol of one non-light navaid; the pivot is left alone when there is none. Type
// and index 255 when the view range cannot be read or the presentation is unknown.
GBITMAPINFO pl_ProcessNavaidBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, const NAVAID_DATA* pData,
                                    PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
// The symbol of one light carried by ucHost (0 none). With bNoRange the view range
// counts as 1.5 nautical miles.
GBITMAPINFO pl_ProcessLightBitmaps(MAPCONTEXT2* pMap, UCHAR ucHost, const LIGHT_DATA* pLight, PIXELPOS* pPivot,
                                   PL_PRESENTATION presentation, PL_TOGGLE oldEyes, BOOL bNoRange);

// One sector limit: dashed from 5 to 145 pixels out of (x, y) at the angle (radians,
// counter-clockwise from east).
ERRORCODE plr_DrawOrientedBeam(GR_CONTEXT* gc, SINT x, SINT y, const DOUBLE* pAngle);
