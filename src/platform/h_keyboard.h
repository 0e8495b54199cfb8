// Key scanner: turns the raw key states into press, release and repeat events.
#pragma once
#include <atomic>

#include "kernel/l_types.h"

typedef enum tag_HKEY_ID : S32 {
    HKEY_POWER = 0,
    HKEY_MENU = 1,
    HKEY_EXIT = 2,
    HKEY_VIEW = 3,
    HKEY_CURSOR = 4,
    HKEY_ZOOM_IN = 5,
    HKEY_ZOOM_OUT = 6,
    HKEY_MARK = 7,
    HKEY_GOTO = 8,
    HKEY_INFO = 9,
    HKEY_NUM_KEYS = 10,
} HKEY_ID;

typedef enum tag_KEY_STATE : S32 {
    KEY_UP = 1,
    KEY_DOWN = 2,
    KEY_CHANGE = 3, // registrations only: both edges
} KEY_STATE;

typedef enum tag_CURSOR_POSITION : S32 {
    CURSOR_NORTH = 1,
    CURSOR_NORTH_EAST = 2,
    CURSOR_EAST = 3,
    CURSOR_SOUTH_EAST = 4,
    CURSOR_SOUTH = 5,
    CURSOR_SOUTH_WEST = 6,
    CURSOR_WEST = 7,
    CURSOR_NORTH_WEST = 8,
    CURSOR_UP = 9, // no direction held
    CURSOR_ILLEGAL = 10,
} CURSOR_POSITION;

typedef enum tag_CURSOR_MODE : S32 {
    CURSOR_4 = 1,
    CURSOR_8 = 2,
    NOT_CURSOR_KEY = 3,
} CURSOR_MODE;

typedef struct tag_H_KEY_STATE {
    KEY_STATE state;
    CURSOR_POSITION cursor;
    CURSOR_MODE c_mode;
    BOOLEAN changed;
    BOOLEAN repeat;
    BOOLEAN accelerate;
    S32 count_down;
    U32 acceleration_count;
    TICKS elapsed;
} H_KEY_STATE;

void H_KEYBOARD_vInit(void);
BOOLEAN H_KEYBOARD_bProcessKeys(void);
BOOLEAN H_KEYBOARD_bCheck(HKEY_ID hKey, BOOLEAN bKeyState);
void H_KEYBOARD_vSetupKey(HKEY_ID key, BOOLEAN bRepeat, BOOLEAN bAccelerate, CURSOR_MODE cursor_mode);
BOOLEAN H_KEYBOARD_bFetchKeyEvent(HKEY_ID* phKey, KEY_STATE* pState, U32* pu32RepeatCount, CURSOR_POSITION* pCursor);
BOOLEAN H_KEYBOARD_bIsDown(HKEY_ID hKey);
BOOLEAN H_KEYBOARD_bIsPowerPressed(void);
// The scan may stop while the keypad rests: TRUE when no key is down and
// the raw states are those of the last scan; `s` is then signalled once at
// the keypad's next change. FALSE (a key down, a change not yet scanned,
// the fake key): scan on.
BOOLEAN H_KEYBOARD_bSleepUntilChange(SEMA s);
// Scanning again: the wake armed by H_KEYBOARD_bSleepUntilChange is dropped.
void H_KEYBOARD_vStayAwake(void);
// 1 while a menu is open, 3 otherwise (set by the navigation task).
void H_KEYBOARD_vSetCursorKeyMode(U32 mode);
