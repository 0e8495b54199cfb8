// The chart-instrument views' bands: at the top a compass tape that scrolls
// with the heading, the bearing to the destination and a fixed lubber mark;
// at the bottom a cross-track bar placing a boat left or right of the course
// line, scaled by the off-course alarm distance; then the data-box layer.
#pragma once
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

// Band geometry for a data-box origin (160 with the column, else 0).
typedef struct tag_T_INFO_BANDS {
    S32 L;         // left edge of the bands
    S32 B;         // width of the bands
    S32 Z;         // tape centre, from L
    S32 firstTick; // offset of the tape's first degree, from L
    S32 M;         // cross-track mark offset, from L
    S32 S;         // degrees shown either side of the heading
    S32 P;         // pixels per degree
} T_INFO_BANDS;

T_INFO_BANDS T_INFO_sBands(U32 u32XOrigin);
// The boat's offset from the tape centre for a cross-track error X on a
// scale of R (both in metres), rounded half to even; *pnEnd -1 or 1 when the
// boat is beyond the bar's left or right end (then the offset is 0), else 0.
S32 T_INFO_nCrossTrackOffset(S32 Z, float X, float R, S32* pnEnd);

void T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(BITMAP* pBitmap,
                                                               WINDOW_SPECIFICATION_POINTER psWindowSpec);
