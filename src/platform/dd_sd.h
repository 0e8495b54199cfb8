// Memory-card slots 0 and 1: finding a card through sysfs, mounting it on
// "/mnt/mmc0" or "/mnt/mmc1", and the card-watch thread that wakes the
// memory-card task when a card's block device comes or goes.
#pragma once
#include "kernel/l_types.h"

typedef enum tagCARD_PRESENT {
    NO_CARD_PRESENT = 1,
    MMC_CARD_PRESENT = 2,
    SD_CARD_PRESENT = 3,
    HCSD_CARD_PRESENT = 4,
    CARD_ERROR = 5,
    CHART_CARD_PRESENT = 6,
} CARD_PRESENT;

typedef struct tagSD_STATUS {
    char cDeviceName[12]; // MMC host of the slot: mmc0, mmc2
    char cFullName[12];   // the card's entry under the host
    char dir_name[256];   // sysfs folder of the card, as the board names it
    int nLogicalID;       // N of the card's block device mmcblkN
    CARD_PRESENT eCardPresent;
    BOOLEAN bReadOnly; // mounted read-only, or nothing mounted
} SD_STATUS;

struct tagRUDIRARAS_QUERY_CALLBACK;
typedef struct tagRUDIRARAS_QUERY_CALLBACK RUDIRARAS_QUERY_CALLBACK;

void DD_SD_vInit(void);
BOOLEAN DD_SD_vFindDevice(U32 slot);
BOOLEAN DD_SD_bMount(int nBlockDeviceID, U32 slot);
BOOLEAN DD_SD_bInitCard(U32 slot);
void DD_SD_vFetchType(U32 slot);
BOOLEAN DD_SD_bIsCardPresent(U32 slot);
BOOLEAN DD_SD_bIsHardwareWriteEnabled(U32 slot);
// The slot's card as the card task last found it; any task may ask.
CARD_PRESENT DD_SD_eReadCardType(U32 slot);
void DD_SD_vUmount(U32 slot);
void DD_SD_vWriteProtect(U32 slot, int flags);
void DD_SD_vSetCallback(RUDIRARAS_QUERY_CALLBACK* pfn);
void* DD_SD_vThread(void*);

// The slot's record, NULL for a bad slot. Its presence is the card task's to
// read there; other tasks ask DD_SD_eReadCardType.
const SD_STATUS* DD_SD_psGetStatus(U32 slot);

// Test hooks: the waits between mount and unmount tries and before the wake-up
// after a card event (1000 and 2000 ms on the board); the wake-up itself
// (signals SEMA_TIMER_MMC unless replaced; NULL restores it); and the end of
// the watch thread.
void DD_SD_vSetDelays(U32 u32RetryMs, U32 u32EventMs);
typedef void (*DD_SD_WAKE)(void);
void DD_SD_vSetWakeHook(DD_SD_WAKE pfn);
void DD_SD_vStopWatch(void);
// Test hook: a slot's record put back as a test found it (a copy of what
// DD_SD_psGetStatus gave), with the watch stopped; mounts are left as they are.
void DD_SD_vRestoreStatus(U32 slot, const SD_STATUS* psStatus);
