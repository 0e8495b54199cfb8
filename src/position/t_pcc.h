// The PC link on the external port: "#" and a command letter, answered
// "#ACK" or "#NAK", with bulk data by XMODEM-1K.
#pragma once
#include "kernel/l_types.h"
#include "ui/u_view.h"

typedef enum tag_RX_STATE : U32 {
    RX_WAIT_PREFIX = 1,
    RX_WAIT_COMMAND = 2,
    RX_WAIT_DATA = 3,
    RX_WAIT_CR = 4,
} RX_STATE;

typedef enum tag_PCC_UPDATE : U32 {
    PCC_UPDATE_NONE = 1,
    PCC_UPDATE_DOWNLOAD = 2,
    PCC_UPDATE_REFLASH = 3,
} PCC_UPDATE;

typedef BOOLEAN PCC_HANDLER(U8* pu8Buffer);

typedef struct tag_PCC_COMMAND {
    PCC_HANDLER* pFunction;
    U8 u8FunctionCode;
    BOOLEAN bHasData;
} PCC_COMMAND;

// Longest data field of a command line.
constexpr U32 PCC_MAX_DATA = 512;
// Largest software image taken over the link.
constexpr U32 PCC_MAX_UPDATE_BYTES = 64u * 1024u * 1024u;

// Task entry (PCCTASK, mailbox M_PCCOM published under "TPCC").
void T_PCC_vMain(void);
// Enters and leaves the PC-link state.
void T_PCC_vSetPCConnectMode(void);
void T_PCC_vLeavePCConnectMode(void);
// Runs every byte waiting on channel 2; FALSE once the PC asked to quit.
BOOLEAN T_PCC_bProcessInput(void);
// Back to the initial state (task start).
void T_PCC_vReset(void);
PCC_UPDATE T_PCC_eUpdateState(void);
// The PC-link screen (layer PC_CONNECT_VIEW, drawn by the view task): the
// notification, the "G" warning and the download progress, stepping the
// backlight one level per redraw while one of those shows.
void T_PCC_vDrawScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// The backlight level the screen set last.
U32 T_PCC_u32BacklightLevel(void);
// Where a downloaded software image is kept: the application root's own
// scratch folder.
void T_PCC_vUpdateFilePath(char* pPath, U32 u32Size);
// The download's file and progress, handed to the block sink.
typedef struct tag_PCC_DOWNLOAD {
    int fd;
    U64 u64Total;
    BOOLEAN bFailed;
} PCC_DOWNLOAD;

// XMODEM block sink of the download (pParam: PCC_DOWNLOAD); count 0 trims
// the sender's padding.
void T_PCC_vSaveXmodemBlock(U32 u32Count, U8* pu8Buffer, void* pParam);

BOOLEAN T_PCC_bSendAccessories(U8* pu8Buffer);
BOOLEAN T_PCC_bStartReFlash(U8* pu8Buffer);
BOOLEAN T_PCC_bFetchNavNVRAMVer(U8* pu8Buffer);
BOOLEAN T_PCC_bGetGPSData(U8* pu8Buffer);
BOOLEAN T_PCC_bGetNavDataSpace(U8* pu8Buffer);
BOOLEAN T_PCC_bSendModel(U8* pu8Buffer);
BOOLEAN T_PCC_bPersonalize(U8* pu8Buffer);
BOOLEAN T_PCC_bQuit(U8* pu8Buffer);
BOOLEAN T_PCC_bSendSItems(U8* pu8Buffer);
BOOLEAN T_PCC_bSendSerialNum(U8* pu8Buffer);
BOOLEAN T_PCC_bSendTest(U8* pu8Buffer);
BOOLEAN T_PCC_bSendVersion(U8* pu8Buffer);
BOOLEAN T_PCC_bWipeFlash(U8* pu8Buffer);
BOOLEAN T_PCC_bSetFastBaudRate(U8* pu8Buffer);
BOOLEAN T_PCC_bFetchNavVersions(U8* pu8Buffer);
BOOLEAN T_PCC_bSendGPSData(U8* pu8Buffer);
BOOLEAN T_PCC_bSetNormalBaudRate(U8* pu8Buffer);
BOOLEAN T_PCC_bWriteSettings(U8* pu8Buffer);
BOOLEAN T_PCC_bGetExGPSData(U8* pu8Buffer);
BOOLEAN T_PCC_bSendExGPSData(U8* pu8Buffer);
