// The lake card's folder and its setup and grid files: what a card holds is
// read here when it is opened, and every path built from card data is built
// here, inside the card folder.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "lakechart/cl_types.h"

constexpr int CL_PATH_LENGTH = 128;

// The open card (module-wide: one card at a time).
typedef struct CL_CARD {
    int InitCalled;
    int ByteSwapNeeded;                 // always 0: cards are read as stored
    char SBKPath[CL_PATH_LENGTH];       // the card folder, ending in "Shoalbk/"
    char MapPrefix[3];                  // "mn" until a card is opened
    char ImageLibraryIndex[CL_PATH_LENGTH]; // working path buffer
    int UTMZone;                        // 1..60 for an open card, else 0
    int MaxDepthLayer;
    char MaxSubFileID;                  // highest subfile letter
    char cCardName[13];
    int32_t s_lUTMZoneHemisphere;       // 1 north, 0 south
    int NumGrids;                       // 1..18 for an open card
    GRIDDEF GridDefs[CL_MAX_GRIDS];
    int32_t GridDefsValid[CL_MAX_GRIDS]; // 1: the level's first subfile exists
    int isMetricEncoded;                // depths in quarter metres
    int isContourCompatible;            // fit for contour following
} CL_CARD;

extern CL_CARD g_clCard;

// Reads folder's "setup.bin" and its prefix + "grddef.bin" into g_clCard
// (after re-arming the read cache) and tests each level's first subfile.
// The card's UTM zone, or 0 when the card is missing or refused: a zone
// outside 1..60, a prefix not of [A-Za-z0-9], no level or more than 18,
// a cell width or height of 0 or below, negative counts, or a level scale
// that is not a positive number.
int cl_OpenCardFiles(const char* folder);

// folder + "setup.bin": the card name into buffer (at most length
// characters, buffer[length - 1] always 0). 1 when the file was read, else
// 0 with an empty string; 0 and nothing written for a length of 0 or below.
int SBKGetCardName(const char* folder, char* buffer, int length);
int32_t SbkCvl_lGetUtmZoneHemisphere(void);
// 1 when the open card's depths are quarter metres.
int IsDepthweaveMetric(void);

int IsByteSwapNeeded(void);
uint16_t swap16(uint16_t v);
uint32_t swap32(uint32_t v);

// 1 for a card file name that stays in the card folder: not empty, no ".."
// component, no leading "/".
int cl_IsSafeName(const char* name);
// 1 for a map prefix of two characters [A-Za-z0-9].
int cl_IsSafePrefix(const char* prefix);
// out = card folder + (prefix when prefixed) + name; 1, or 0 (out empty)
// when the name is not safe or the path does not fit size.
int cl_CardPath(char* out, size_t size, const char* name, int prefixed);

// The subfile bounds of prefix + name ("<id>X.bin", "ctextX.bin") through
// the read cache: at most 32 records of 16 bytes and at most max; returns
// the records read (0 for a missing file).
int cl_ReadSubFileBounds(const char* name, MNMXCORL* out, int max);
