// The unit's operating state: the data-dictionary item "CCST". There is no
// state machine object; the item is the state.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_SYSTEM_STATE : U32 {
    STATE_STARTUP = 1,
    STATE_BURN_IN = 2,
    STATE_NORMAL_RUN = 3,
    STATE_SIMULATION = 4,
    STATE_PRE_POINT_OF_SALE = 5,
    STATE_POINT_OF_SALE = 6,
    STATE_DIAGNOSTIC = 7,
    STATE_PC_CONNECT = 8,
    STATE_INLINE_TEST = 9,
    STATE_SPECIAL_IN_HOUSE = 10,
    STATE_PLAYBACK = 11,
    STATE_UPDATING_CODE = 12,
} SYSTEM_STATE;

// FALSE while "CCST" was never written or is not valid.
BOOLEAN H_SYSSTATE_bFetch(SYSTEM_STATE* pState);
// Writes "CCST" at the writer's owner priority; TRUE when it now holds the
// state (a stronger owner refuses weaker writers).
BOOLEAN H_SYSSTATE_bSet(SYSTEM_STATE eState, U32 priority);
