// The chart display's aerial photos through the image toolkit: the adapters
// of the chart's imagery service table.
#pragma once
#include "chart/t_chart_state.h"

// iitReadImage of the source rectangle into the destination rectangle of a
// 16-bit bitmap; TRUE when the toolkit drew it. The caller holds RES_IIT.
BOOLEAN APP_IMAGERY_bReadImage(const char* pcPath, BITMAP* pImage, const T_CHART_PHOTO_RECT* pSource,
                               const T_CHART_PHOTO_RECT* pDestination);
// itlRotateImage, nearest pixel, of pSource turned by s32Angle degrees.
BOOLEAN APP_IMAGERY_bRotateImage(const BITMAP* pSource, POINT ptSourceCentre, BITMAP* pDestination,
                                 POINT ptDestinationCentre, S32 s32Angle);
