// Layers of the current map: the layer record walk (with bounding-box groups skipped
// when they lie outside the view), the layer count with the latest depth-area limits,
// the on/off bit of every layer code, and the layer names.
//
// A layer code is one byte: bits 0-1 the geometry (0 point, 1 line, 2 area, 3 other),
// the other six bits the layer id (code & 0xFC).
#pragma once
#include "chartengine/ch2_types.h"

constexpr ERRORCODE CH2_LAYER_SETTER_DONE = CH2_STATUS_SUCCESS;
constexpr SLONG CH2_DEPTH_UNUSED = 0x7FFFFFFE; // an unused entry of slDepthValuesList
constexpr SINT CH2_LAYER_CODE_DEPTH_AREA = 38;

// Fixed part of a layer record body, and one type entry after it.
constexpr UINT32 CH2_LAYER_FIXED_BYTES = 19; // code, description, two addresses, two limits
constexpr UINT32 CH2_LAYER_ENTRY_BYTES = 9;
constexpr UINT32 CH2_GROUP_BODY_BYTES = 20;

// The next layer record of the current map into the layer context; first = 1 starts
// at the map's first layer record. CH2_STATUS_SUCCESS, CH2_STATUS_NO_MORE_LAYERS at the
// end of the list, CH2_STATUS_BAD_RECORD for a record that does not fit or a group
// whose continuation does not lead forward, read failures as they come.
ERRORCODE ch2_GetLayer(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, SINT first);
// Counts the unbroken run of layer records at the map's first layer record and fills
// slDepthValuesList (lower limits of the last four depth-area layers in tenths of
// metres, latest first).
ERRORCODE ch2_CountLayers(MAPCONTEXT2* pMap);

ERRORCODE ch2_SetAllLayersOn(MAPCONTEXT2* pMap);
ERRORCODE ch2_SetAllLayersOff(MAPCONTEXT2* pMap);
// Codes outside 0..255 change nothing.
ERRORCODE ch2_SetLayerOn(MAPCONTEXT2* pMap, SINT code);
ERRORCODE ch2_SetLayerOff(MAPCONTEXT2* pMap, SINT code);
BOOL ch2_IsLayerOn(MAPCONTEXT2* pMap, SINT code);
ERRORCODE ch2_CopyLayerOnOffFlags(MAPCONTEXT2* pTo, MAPCONTEXT2* pFrom);

SINT ch2_GetLayerTypeFromLayerCode(SINT code);
SINT ch2_GetLayerIDFromLayerCode(SINT code);
// The layer's name; empty for codes without one (and outside 0..255).
const char* ch2_GetLayerTextDescription(SINT code);

extern const char* const sglS57LayerTable[256];
