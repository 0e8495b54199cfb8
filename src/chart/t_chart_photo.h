// Aerial photos laid over a chart image while it is rendered: the photos of
// the image's view come from the chart's aerial-photo file, are read (and in
// turned views rotated) by the imagery toolkit through the imagery services,
// and blended over the chart with the overlay transparency "SPOT". Without
// the toolkit every photo counts as unreadable and the chart stays as it is.
#pragma once
#include "chart/t_chart_types.h"
#include "chartengine/ap_chart.h"
#include "kernel/l_types.h"

// Photo buffers: the final picture over the whole image, and the square that a
// turned view is read into before it is rotated into the final one.
constexpr S32 T_CHART_PHOTO_ROTATE_SIZE = 1280;
constexpr WL_COLOR T_CHART_PHOTO_TURNED_BACKGROUND = 151;

// Lays the photos of the image's view over its pixels; pNVI gives the pixel
// scale, the centre offset and the rotation. The number of photos read.
U32 T_CHART_PHOTO_u32DrawAerialPhotos(CHART_IMAGE* pImage, const NAV_VIEW_INFO* pNVI);

// Where one photo goes: its covered area clipped to the wanted area and put
// in pixels about ptPivot (map metres relative to ptCentreMM), in a buffer of
// s32BufferHeight rows. FALSE when the photo has no extent (a covered width or
// height of 0, a picture of no pixels) or nothing of it is in the area.
BOOLEAN T_CHART_PHOTO_bPlacePhoto(const AP_TOPDOWN_INFO* pPhoto, const AP_VIEW_CORNERS* pArea,
                                  const POINT* pptCentreMM, const POINT* pptPivot, S32 nPixelsPerMMM,
                                  S32 s32BufferHeight, T_CHART_PHOTO_RECT* pSource,
                                  T_CHART_PHOTO_RECT* pDestination);
