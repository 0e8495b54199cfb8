// Key registration: tasks register their mailbox for keys with a rank, and
// the keyboard task sends each key event to the strongest registration only.
#pragma once
#include "kernel/l_mbox.h"
#include "platform/h_keyboard.h"

// Key bits; a registration may name several.
constexpr U32 KEY_POWER = 0x001;
constexpr U32 KEY_VIEW = 0x002;
constexpr U32 KEY_MENU = 0x004;
constexpr U32 KEY_EXIT = 0x008;
constexpr U32 KEY_CURSOR = 0x010;
constexpr U32 KEY_ZOOM_IN = 0x020;
constexpr U32 KEY_ZOOM_OUT = 0x040;
constexpr U32 KEY_MARK = 0x080;
constexpr U32 KEY_GOTO = 0x100;
constexpr U32 KEY_INFO = 0x200;

// Rank of a registration: larger wins.
typedef enum tag_KEY_USAGE : S32 {
    REGISTER_BASIC = 1,
    REGISTER_EXCLUSIVE = 2,
    REGISTER_VIEW = 3,
    REGISTER_POP_UP = 4,
    REGISTER_MENU = 5,
    REGISTER_DIALOG_BOX = 6,
    REGISTER_POS_TUTORIAL = 7,
    REGISTER_SYSTEM_STATUS = 8,
    REGISTER_PC_CONNECT = 9,
    REGISTER_ALARM = 10,
    REGISTER_CONTRAST = 11,
    REGISTER_SCREEN_CAPTURE = 12,
    REGISTER_STARTUP = 13,
    REGISTER_REFLASH = 14,
    REGISTER_DIAGNOSTIC = 15,
} KEY_USAGE;

typedef struct tag_MSG_REGISTER_FOR_KEYS {
    GENERIC_MESSAGE header; // CMD_ID_REGISTER_FOR_KEYS
    U32 keys;
    U32 flag;
    MBOX mailbox;
    KEY_STATE state;
    KEY_USAGE usage;
    CURSOR_MODE cursor_mode;
    BOOLEAN repeat;
    BOOLEAN accelerate;
    BOOLEAN pass; // set once the keyboard task took the message in
} MSG_REGISTER_FOR_KEYS;

typedef struct tag_MSG_UNREGISTER_FOR_KEYS {
    GENERIC_MESSAGE header; // CMD_ID_UNREGISTER_FOR_KEYS
    U32 keys;
    MBOX mailbox;
} MSG_UNREGISTER_FOR_KEYS;

// Sent at mailbox priority 1 without a reply semaphore; the receiver frees it.
typedef struct tag_MSG_KEY_CHANGE {
    GENERIC_MESSAGE header; // CMD_ID_KEY_CHANGE
    U32 key;
    KEY_STATE state;
    U32 count;
    CURSOR_POSITION cursor;
    U32 flag;
} MSG_KEY_CHANGE;

typedef struct tag_MSG_INITIATE_SHUTDOWN {
    GENERIC_MESSAGE header; // CMD_ID_INITIATE_SHUTDOWN
    BOOLEAN bReset;
    BOOLEAN bPowerOff;
} MSG_INITIATE_SHUTDOWN;

typedef GENERIC_MESSAGE MSG_SHUTDOWN;

// FALSE, sending nothing, while the keyboard task has not published "TKBD".
// Registration takes effect when the keyboard task reads its mailbox.
BOOLEAN U_KEYBOARD_bRegisterKeys(MBOX mboxOwner, U32 u32Keys, KEY_STATE state, BOOLEAN bRepeat, BOOLEAN bAccelerate,
                                 CURSOR_MODE cursorMode, KEY_USAGE usage);
BOOLEAN U_KEYBOARD_bUnregisterKeys(MBOX mboxOwner, U32 u32Keys);
