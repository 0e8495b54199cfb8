// The Bluetooth remote task: a small wireless remote drives the unit through a
// dongle on an NMEA port. The NMEA task turns the dongle's sentences into
// messages for mailbox 71 and writes the task's requests; the task keeps the
// link alive (hello, operating-mode query, acknowledgement with one resend,
// heartbeat) and turns the remote's keys into key pairs, semaphores and calls.
#pragma once
#include "kernel/l_types.h"

// The key slot when none is held, and once a held key's action has run.
constexpr S32 REMOTE_KEY_NONE = -2;
constexpr S32 REMOTE_KEY_WAITING_FOR_RELEASE = -1;
constexpr S32 REMOTE_KEY_COUNT = 7;

typedef enum { REMOTE_KEY_RELEASE = 0, REMOTE_KEY_PRESS = 1 } REMOTE_KEY_STATE;

typedef enum {
    REMOTE_STATUS_TYPE_NONE = 0,
    REMOTE_STATUS_TYPE_OP_MODE = 1,
    REMOTE_STATUS_TYPE_BATTERY = 2,
    REMOTE_STATUS_TYPE_ID_PAIRED = 3,
    REMOTE_STATUS_TYPE_DONGLE_VERSION = 4,
    REMOTE_STATUS_TYPE_REMOTE_VERSION = 5,
    REMOTE_STATUS_TYPE_DONGLE_SERIAL = 6,
    REMOTE_STATUS_TYPE_REMOTE_SERIAL = 7
} REMOTE_STATUS_TYPE;

typedef enum {
    REMOTE_MODE_NONE = 0,
    REMOTE_MODE_FACTORY_TEST = 1,
    REMOTE_MODE_NORMAL_OPERATION = 2,
    REMOTE_MODE_DEBUG = 3,
    REMOTE_MODE_PAIRING = 4,
    REMOTE_MODE_RESET = 5,
    REMOTE_MODE_FACTORY_RESET = 6,
    REMOTE_MODE_REPROGRAMMING = 16
} REMOTE_SET_MODE;

typedef enum {
    BT_OP_MODE_NOT_PRESENT = -1,
    BT_OP_MODE_FACTORY = 0,
    BT_OP_MODE_DEBUG = 1,
    BT_OP_MODE_PAIRING = 2,
    BT_OP_MODE_NOT_PAIRED = 3,
    BT_OP_MODE_SCANNING = 4,
    BT_OP_MODE_NORMAL = 5,
    BT_OP_MODE_IDLE = 6
} BT_OP_MODE;

typedef enum {
    REMOTE_VIEW_INVALID = -1,
    REMOTE_VIEW_SONAR_2D = 0,
    REMOTE_VIEW_SONAR_DI = 1,
    REMOTE_VIEW_SONAR_SI = 2,
    REMOTE_VIEW_SONAR_360 = 3,
    REMOTE_VIEW_CHART_NAV = 4,
    REMOTE_VIEW_CHART_CRV = 5,
    REMOTE_VIEW_RADAR = 6,
    REMOTE_VIEW_COUNT = 7
} REMOTE_KEY_VIEW;

// Entry of BTREMOTETASK.
void T_BTREMOTE_vMain(void);

// The task's start (publishes "TBTR", follows its items) and one wake-up of
// its wait: mailbox 71 emptied, or one of its four timers handled.
void T_BTREMOTE_vInit(void);
void T_BTREMOTE_vHandleSemaphore(SEMA s);
const SEMA* T_BTREMOTE_pWaitList(void);
