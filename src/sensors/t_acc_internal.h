// The accessory task's state and steps, for the module and its tests.
#pragma once
#include "kernel/l_mbox.h"
#include "sensors/t_acc.h"

typedef enum tag_UNIT_CONNECT {
    CONNECT_STARTUP_OFFLINE = 1,
    CONNECT_STARTUP_ONLINE_NO_DRIVER = 2,
    CONNECT_NO_DRIVER = 3,
    CONNECT_ONLINE = 4,
    CONNECT_OFFLINE = 5,
    CONNECT_GATEWAY = 6,
} UNIT_CONNECT;

namespace tacc {

constexpr U32 UNIT_STATUS_COUNT = 31; // bus addresses 1..30
constexpr U8 NO_BUS_ADDRESS = 0xFF;   // an announced key whose address is out of range

// No accessory bus runs here: every status stays 0.
extern U32 s_unit_status[UNIT_STATUS_COUNT];

struct AccTask {
    BOOLEAN bDiagnostic;  // entered at run-system in the diagnostic state
    BOOLEAN bSavedSvac;   // "SVAC" before diagnostic mode
    BOOLEAN bShutDown;
};

AccTask& State();
// Empties the list and the state.
void ResetState();

} // namespace tacc

// The task's steps, as T_ACC_vMain runs them.
void T_ACC_vInit(void);
void T_ACC_vHandleMessage(MsgHeader* pMsg);
// The built-in entries in name order (a new list).
void T_ACC_vInitSupportedAccessories(void);
// Adds the accessories announced under "X..." items.
void T_ACC_vFindAllSupportedAccessories(void);
// <0, 0, >0 as the first name sorts before, with or after the second in the
// current language.
int T_ACC_nNameCompare(const char* pName1, const char* pName2);
