// Point-of-sale demonstration, run in the keyboard task through its key
// hooks: plays a text script from card 0 or the built-in one, else cycles
// four views.
#pragma once
#include <string>

#include "kernel/l_seam.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_SCRIPT_LINE : S32 {
    NO_LINE = 0, // nothing read: no script
    BLANK_LINE = 1,
    COMMENT_LINE = 2,
    VALID_LINE = 3,
} SCRIPT_LINE;

typedef enum tag_POS_COMMAND : S32 {
    BAD_COMMAND = 1,
    CHAPTER = 2,
    END_CHAPTER = 3,
    CHANGE_VIEW = 4,
    CHANGE_KEY = 5,
    WAIT = 6,
    BALLOON = 7,
    END_BALLOON = 8,
    NO_BALLOON = 9,
    MORE_INFO = 10,
    END_MORE_INFO = 11,
    SET_DB_ITEM = 12,
    SHOALBOOKON = 13,
    SHOALBOOKOFF = 14,
    PHOTO = 15,
    SPLASH = 16,
    EXIT_MESSAGE_BOX = 17,
    SELECT_CHAPTER = 18,
    SUB_CHAPTER = 19,
} POS_COMMAND;

typedef enum tag_ERROR_CODE : S32 {
    NO_ERROR = 0,
    ERR_NO_VIEW = 1,
    ERR_BAD_VIEW = 2,
    ERR_NO_CHAPTER = 3,
    ERR_NO_KEY = 4,
    ERR_BAD_KEY = 5,
    ERR_NO_WAIT = 6,
    ERR_NO_BALLOON = 7,
    ERR_BALLOON_PARAMETERS = 8,
    ERR_NO_FCID = 9,
    ERR_NO_FCID_DATA = 10,
    ERR_POINTER_IN_BALLOON = 11,
    ERR_BAD_ANNOTATION = 12,
    ERR_NO_NAME = 13,
    ERR_NO_PHOTO = 14,
    MAX_ERROR_CODES = 15,
} ERROR_CODE;

typedef struct tag_D_BALLOON {
    char title[40];
    U32 widthPixels;
    U8 heightLines;
    POINT llAnchor;
    POINT pointerAnchor;
    char text[500];
    BOOLEAN bActive;
    BOOLEAN bMoreInfo;
} D_BALLOON;

typedef struct tag_CHAPTER_ITEM {
    char chapterName[30];
    U32 chapterStart;
    U32 chapterResume;
} CHAPTER_ITEM;

// Script interface.
void T_KEYBOARD_vProcessPOSScript(void);
SCRIPT_LINE T_KEYBOARD_eGetScriptLine(char* scriptLine, U32* lineOffset, U32* gotoOffset);
POS_COMMAND T_KEYBOARD_eGetCommand(char* scriptLine);
void T_KEYBOARD_vHandlePOSKeyChange(char* scriptLine);
char* T_KEYBOARD_psTrim(char* psIn);
void T_KEYBOARD_vRestartTutorial(void);
void T_KEYBOARD_vDrawPOSMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);

// The unit's folder of the built-in script's photos, under its application
// root; a script's PHOTO looks there after the two cards.
#define T_KEYBOARD_POS_PHOTO_FOLDER "/usr/tarrow/posphoto/480_800/"
// Where that folder lies here (it follows the application root), with its
// closing "/".
std::string T_KEYBOARD_sPOSPhotoFolder(void);

// Loads "POSDemo.txt" from card 0 (bounded in size) or the built-in script
// of the current language; FALSE when neither holds a command.
BOOLEAN T_KEYBOARD_bLoadPOSScript(void);
// Read-outs for tests: the delay before the next step, the script error,
// the balloon, the chapter level being played.
U32 T_KEYBOARD_u32POSNextStepMs(void);
ERROR_CODE T_KEYBOARD_ePOSError(void);
D_BALLOON T_KEYBOARD_GetPOSBalloon(void);
S32 T_KEYBOARD_s32POSActiveChapter(void);
const char* T_KEYBOARD_pcPOSChapterName(S32 level);
BOOLEAN T_KEYBOARD_bPOSUsingCardScript(void);
// Skips the power-on preamble of simulated VIEW presses.
void T_KEYBOARD_vPOSSkipPreamble(void);

// What the demonstration uses of the libraries above it: the start-up
// task's splash screen, shown under a script, the loader of a photo (a PNG
// into a full-screen page it takes, waiting on `reply` at most `limit`: TRUE
// with the page in *ppBitmap, the caller's to give back; FALSE with nothing
// to give back), and the chart source's demonstration picture in place of
// the lake chart.
typedef struct tag_T_KEYBOARD_POS_SERVICES {
    void (*pfnShowSplash)(void);
    void (*pfnHideSplash)(void);
    BOOLEAN (*pfnLoadPhoto)(BITMAP** ppBitmap, const char* sName, SEMA reply, TICKS limit);
    void (*pfnSetLakeChartDemo)(BOOLEAN bOn);
} T_KEYBOARD_POS_SERVICES;
// Attaches the demonstration to the keyboard task (its key hooks) and gives
// it its services; at start-up, before the task runs.
void T_KEYBOARD_vPOSInstall(const T_KEYBOARD_POS_SERVICES* pServices);
// Demonstration control, in the keyboard task: start at CMD_ID_RUN_SYSTEM,
// notifications of "CCST", "CSD0", "CSD1" and "SDBV", one demonstration
// timer step, a key change the script took over, a key scan with events.
void T_KEYBOARD_vPOSRunSystem(void);
void T_KEYBOARD_vPOSNewData(FOURCHARID id);
void T_KEYBOARD_vPOSTimerStep(void);
void T_KEYBOARD_vPOSKeyChange(const MSG_KEY_CHANGE* pKey);
void T_KEYBOARD_vPOSKeyActivity(void);

typedef struct tag_POS_STATUS {
    BOOLEAN bPOSMode;
    BOOLEAN bTutorialStarted;
    BOOLEAN bInTutorial;
    BOOLEAN bUseDefaultPOS;
    BOOLEAN bPOSKeyPressDetected;
    U32 u32POSScriptIndex;
    BOOLEAN bTimer;
    TICKS timerMs; // delay the timer was last started with
} POS_STATUS;
POS_STATUS T_KEYBOARD_POSStatus(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_KEYBOARD_POS_SEAM;
