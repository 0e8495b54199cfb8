// Software update from a card or the download folder: the images found, the
// two questions, the progress screen and the hand-over to the system around
// the program. Runs in the memory-card task.
#pragma once
#include "kernel/l_seam.h"
#include "graphics/g_bitmap.h"
#include "platform/h_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_REFLASH_STATUS : S32 {
    REFLASH_IDLE = 0,
    REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE = 1,
    REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE = 2,
    REFLASH_ABORT = 3,
    REFLASH_PROCEED = 4,
    REFLASH_STARTING = 5,
} REFLASH_STATUS;

// numID 0 or 1: that card slot's root; 10: the download folder of the
// application root. Returns only when nothing is updated; an accepted image
// ends the process with status 20 + numID once the hand-over file names it.
void T_MMC_vUpdateFlash(int numID);
// The trailer's first "model" entry is this unit's update name or "all".
BOOLEAN T_MMC_bVerifyNewCodeModel(const char* pTrailer);
// The trailer's "version" (x 1000); 0 when absent.
U32 T_MMC_u32FetchNewCodeVersion(const char* pTrailer);
// Key handling while a question is up (key-down events).
void T_MMC_vHandleKeysReflash(U32 u32Key, CURSOR_POSITION eCursor);
REFLASH_STATUS T_MMC_eReflashState(void);
// TRUE once a question was asked, or skipped because "CBMI" was 1.
BOOLEAN T_MMC_bUpdateQueried(void);
void T_MMC_vClearUpdateQueried(void);
// The text of the question or progress screen now shown.
const char* T_MMC_pcReflashMessage(void);
// Fills each "#.###" of an 8-bit text, from the first on, with the next
// version text ("%1d.%03d"); wide texts go through the wide fill.
void T_MMC_vFillVersionMarks(const char* pTemplate, const U32* pu32Versions, int nVersions, char* pOut,
                             U32 u32OutSize);

// Draw callbacks of MMC_MESSAGE_LAYER and MMC_FULL_SCREEN (view task).
void T_MMC_vDrawConfirmMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MMC_vDrawReflashProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
