// Keypad driver: a reader thread keeps the up/down state of the thirteen keys
// from the Linux input device.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_DKEY : S32 {
    DKEY_POWER = 0,
    DKEY_MENU = 1,
    DKEY_EXIT = 2,
    DKEY_VIEW = 3,
    DKEY_ZOOM_IN = 4,
    DKEY_ZOOM_OUT = 5,
    DKEY_MARK = 6,
    DKEY_GOTO = 7,
    DKEY_INFO = 8,
    DKEY_CURSOR_UP = 9,
    DKEY_CURSOR_DOWN = 10,
    DKEY_CURSOR_LEFT = 11,
    DKEY_CURSOR_RIGHT = 12,
    DKEY_NUM_KEYS = 13,
} DKEY;

// Starts the reader thread once; later calls do nothing.
void DD_KEYBOARD_vInit(void);
void* DD_KEYBOARD_vThread(void* arg);
// Copies the 13 raw states (1 = held); applies the "fake_key" option first.
void DD_KEYBOARD_vGetState(BOOLEAN* pbList);
void DD_KEYBOARD_vPhasedScan(void);

// The raw index the keypad's kernel driver code sets, or -1 for an unknown code.
S32 DD_KEYBOARD_s32IndexOfCode(U16 code);
// The Linux key code of a raw index (tools and tests feed the device with it).
U16 DD_KEYBOARD_u16CodeOfIndex(S32 index);

// For a scanner that sleeps while the keypad rests: arms one signal of `s`
// at the next change of a raw state and returns TRUE, or returns FALSE with
// nothing armed when the states already differ from `pbSeen` (the caller's
// last copy) or the fake key runs. `s` 0 disarms.
BOOLEAN DD_KEYBOARD_bWakeOnChange(SEMA s, const BOOLEAN* pbSeen);

// Test hook: sets a raw state as the reader thread would.
void DD_KEYBOARD_vSetRawState(S32 index, BOOLEAN bDown);
