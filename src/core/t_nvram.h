// The settings task: restores every stored setting into the data dictionary
// before it publishes "TNVR", and writes changed settings back every ten
// minutes, on request and at shutdown.
#pragma once
#include "core/h_nvram.h"

typedef struct tag_MSG_NVRAM_WRITE_TO_HEADER {
    GENERIC_MESSAGE header; // CMD_ID_WRITE_TO_HEADER
    FOURCHARID id;
} MSG_NVRAM_WRITE_TO_HEADER;

typedef struct tag_MSG_NVRAM_WRITE_TO_NVR {
    GENERIC_MESSAGE header; // CMD_ID_WRITE_TO_NVR
    FOURCHARID id;
} MSG_NVRAM_WRITE_TO_NVR;

// The sonar messages point at the caller's block; send them with a reply
// semaphore and read bSuccess after the acknowledgement.
typedef struct tag_MSG_READ_SONAR_DATA {
    GENERIC_MESSAGE header; // CMD_ID_READ_SONAR_DATA
    SONAR_DATA_BLOCK* pSonarData;
    BOOLEAN bSuccess;
} MSG_READ_SONAR_DATA;
typedef MSG_READ_SONAR_DATA MSG_WRITE_SONAR_DATA; // CMD_ID_WRITE_SONAR_DATA

// The personalisation messages carry their block: the text to store, or
// the text read. A request whose sender stopped waiting is freed by the
// settings task, its block with it; a late answer touches nothing else.
typedef struct tag_MSG_READ_PERSONALIZED {
    GENERIC_MESSAGE header; // CMD_ID_READ_PERSONALIZED
    PERSONALIZATION_DATA_BLOCK block;
    BOOLEAN bSuccess;
} MSG_READ_PERSONALIZED;
typedef MSG_READ_PERSONALIZED MSG_WRITE_PERSONALIZED; // CMD_ID_WRITE_PERSONALIZED

constexpr U32 NVR_STORE_VERSION = 0xFFFFFFF8u;
constexpr TICKS NVR_SAVE_PERIOD_MS = 600000;

// Task entry (NVRTASK, mailbox 14).
void T_NVRAM_vMain(void);
// Opens and checks the store; again after an erase.
void T_NVRAM_vInitHardware(void);
// Writes every changed setting back and flushes.
void T_NVRAM_vHandleDataSave(void);
// Index of a key in the unit-header list, or 0xFFFFFFFF.
U32 T_NVRAM_u32FetchItemNumber(FOURCHARID id);

// The pieces of the task, in the task's thread (tests drive them): start-up
// up to the periodic timer and the backlight, and one message.
void T_NVRAM_vStart(void);
void T_NVRAM_vHandleMessage(MsgHeader* pMsg);
// FALSE when the store could not be used and settings are not kept.
BOOLEAN T_NVRAM_bPersistent(void);
