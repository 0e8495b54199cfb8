// Update of the built-in storage from a service card. A card's
// "movinand.inf" asks to copy a directory or raw image to the storage, to
// compare the two, or to write an image of the storage to the card.
//
// On this machine the storage is the folder "mvn" of the application root
// (its raw image the file "mvn.img" beside it). Nothing a card names can
// reach outside the card or that folder, so the settings files and the
// program's own files are out of its reach.
#pragma once
#include <string>

#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

typedef enum tag_MOVINAND_METHOD : U32 {
    MOVINAND_METHOD_UNDEFINED = 0,
    MOVINAND_METHOD_COPY = 1,
    MOVINAND_METHOD_COMPARE = 2,
    MOVINAND_METHOD_IMAGE = 3,
} MOVINAND_METHOD;

typedef struct tag_MOVINAND_INF_DATA {
    char* pFileName;  // pool string, owned by the caller
    char* pSignature; // pool string, owned by the caller
    MOVINAND_METHOD eMethod;
} MOVINAND_INF_DATA;

typedef enum tag_MOVINAND_STATE : U32 {
    MOVINAND_STATE_BLANK = 1,
    MOVINAND_STATE_INCOMPLETE = 2,
    MOVINAND_STATE_VEXMAP = 3,
    MOVINAND_STATE_NVB = 4,
    MOVINAND_STATE_LINDEL = 5,
} MOVINAND_STATE;

// FALSE when there is nothing to do; otherwise takes the unit over and does
// not return.
BOOLEAN U_MOVINAND_bUpdateMoviNAND(int numID);
// Reads the script at the path pMovinandInf. TRUE with the record filled when
// FILE, METHOD and SIGNATURE are there and the method is known; FALSE with
// nothing left allocated otherwise.
BOOLEAN U_MOVINAND_bParseMovinandInf(char* pMovinandInf, MOVINAND_INF_DATA* pInfData);
// The value of key on one line, as a pool string, or NULL.
char* U_MOVINAND_psParseMovinandInfLine(char* pLine, char* pKey);
MOVINAND_STATE U_MOVINAND_eGetMovinandState(U32 u32DeviceId);
char* U_MOVINAND_pcGetMovinandStateText(MOVINAND_STATE eState);
void U_MOVINAND_vDrawProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// TRUE when every file below pDirName1 is found with equal content below
// pDirName2. The names are not changed.
BOOLEAN U_MOVINAND_bCompareDirectory(char* pDirName1, char* pDirName2);

// The steps of the update, apart so the card task's flow can be followed:
// read and check a card's script (TRUE: the update is to run), then run it.
BOOLEAN U_MOVINAND_bCheckCard(int numID, MOVINAND_INF_DATA* pInfData);
BOOLEAN U_MOVINAND_bRunMethod(int numID, const MOVINAND_INF_DATA* pInfData);
void U_MOVINAND_vFreeInfData(MOVINAND_INF_DATA* pInfData);

// The progress line and the detail of the result.
const char* U_MOVINAND_pcMessage(void);
const char* U_MOVINAND_pcSubMessage(void);

// The storage folder (with a trailing "/") and the raw image standing in for
// the device.
std::string U_MOVINAND_sStorageFolder(void);
std::string U_MOVINAND_sRawImagePath(void);

// Test seams: called after each progress change; forgets the cached state.
typedef void (*MOVINAND_PROGRESS_HOOK)(const char* pcMessage);
void U_MOVINAND_vSetProgressHook(MOVINAND_PROGRESS_HOOK hook);
void U_MOVINAND_vForgetState(void);
