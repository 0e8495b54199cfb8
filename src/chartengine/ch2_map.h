// The map directory of a chart file and its map headers.
//
// Card values that make no sense never reach the maths: a directory listing more than
// CH2_MAX_MAPS maps, or reaching past the end of the file, makes the file unusable
// (CH2_STATUS_BAD_RECORD / CH2_STATUS_BEYOND_FILE); a map header with a resolution
// outside 1 .. 65,535 or an extent outside the Mercator limits or without area is loaded
// (its place in the directory is kept) but marked unusable: see ch2_IsMapUsable.
#pragma once
#include "chartengine/ch2_types.h"

constexpr SINT CH2_MAX_MAPS = 65535;          // maps one file may list
constexpr UINT32 CH2_MAP_HEADER_BODY = 52;    // bytes of a map header record's body
constexpr SLONG CH2_MAX_RESOLUTION = 65535;   // card pixels per map side

ERRORCODE ch2_GetMapDirectoryCount(CHARTCONFIG2* pChart, SINT* pCount);
ERRORCODE ch2_LoadMapDirectory(CHARTCONFIG2* pChart, MAPDIRECTORY2* pDirectory, SINT* pCount);
ERRORCODE ch2_ClearMapDirectory(MAPDIRECTORY2* pDirectory);
ERRORCODE ch2_ReadMapHeader(RECORDCONTEXT2* r, SINT mapIndex, MAPHEADER2* pHeader);
ERRORCODE ch2_SetMapHeader(MAPCONTEXT2* m, const MAPHEADER2* pHeader);
ERRORCODE ch2_GetMapHeader(MAPCONTEXT2* m, MAPHEADER2* pHeader);
ERRORCODE ch2_ClearMapHeader(MAPCONTEXT2* m);
// Ground distance between two Mercator y values, divided by 2^(a - b).
ERRORCODE ch2_CalcField(SLONG y1, SLONG y2, SINT a, SINT b, FLOAT* pOut);

// TRUE when the header can be zoomed and converted: both resolutions set (1 .. 65,535
// card pixels), the extent within the Mercator limits, top above bottom and right not
// equal to left (right below left crosses the 180th meridian).
BOOL ch2_IsMapUsable(const MAPHEADER2* pHeader);
