// The keyboard task: owns the keys, sends each key event to the head of that
// key's registration list, and turns long presses into system actions.
#pragma once
#include "kernel/l_seam.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_SHUTDOWN_MESSAGE : S32 {
    FIRST_SHUTDOWN_MESSAGE = 1,
    SECOND_SHUTDOWN_MESSAGE = 2,
    LAST_SHUTDOWN_MESSAGE = 3,
} SHUTDOWN_MESSAGE;

// One registration of one key; owned by the keyboard task.
typedef struct tag_KEY_USER {
    U32 key_ID;
    KEY_USAGE usage;
    KEY_STATE state;
    CURSOR_MODE cursor_mode;
    BOOLEAN repeat;
    BOOLEAN accelerate;
    MBOX mailbox;
    U32 flag;
    struct tag_KEY_USER* next;
} KEY_USER;

typedef struct tag_KEY_CROSS_REFERENCE {
    HKEY_ID hKey;
    U32 KeyName;
    KEY_USER** pListHead;
} KEY_CROSS_REFERENCE;

// Task entry (KBDTASK, mailbox 10 published as "TKBD").
void T_KEYBOARD_vMain(void);
// The "Restore Defaults" action, run by the menu task.
void T_KEYBOARD_vRestoreFactoryDefaults(void);
// Draw callback of SHUTDOWN_LAYER: the POWER-hold countdown.
void T_KEYBOARD_vDrawShutdownMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// Sends CMD_ID_RESET_POS to every task mailbox but the keyboard task's own.
void T_KEYBOARD_vSendResetToAllTasks(void);

// The pieces of the task's loop, in the task's thread (tests drive them):
// start-up without the poll timer, one 25 ms key scan, one message.
void T_KEYBOARD_vStart(void);
void T_KEYBOARD_vScanKeys(void);
void T_KEYBOARD_vHandleMessage(MsgHeader* pMsg);
// TRUE while the running task's scan waits for the keypad's next change
// (no key down): an idle keypad costs no scans.
BOOLEAN T_KEYBOARD_bScanIdle(void);
// The head of a key's registration list (NULL for none).
const KEY_USER* T_KEYBOARD_pHeadOf(HKEY_ID hKey);
// The countdown text shown now ("" while POWER is not held long enough).
void T_KEYBOARD_vShutdownText(char* pOut, U32 u32Size);

// A module attached to the keyboard task (the point-of-sale demonstration)
// gets what the task does not handle itself; every entry may be NULL.
typedef struct tag_T_KEYBOARD_KEY_HOOKS {
    void (*pfnRunSystem)(void);                       // CMD_ID_RUN_SYSTEM
    void (*pfnNewData)(FOURCHARID id);                // CMD_ID_NEW_DATA but for "SMDL"
    void (*pfnKeyChange)(const MSG_KEY_CHANGE* pKey); // CMD_ID_KEY_CHANGE on the task's own mailbox
    void (*pfnKeyActivity)(void);                     // a key scan that saw a change
    void (*pfnTimerStep)(void);                       // SEMA_TIMER_POS
} T_KEYBOARD_KEY_HOOKS;
void T_KEYBOARD_vSetKeyHooks(const T_KEYBOARD_KEY_HOOKS* pHooks);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_KEYBOARD_KEY_SEAM;
