// Firmware download into a wired accessory over register frames (function 16
// writes, function 3 reads), carried by the accessory-communication task; and
// the big-endian reading of navigation records.
#pragma once
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "navdata/u_nav_records.h"

typedef enum {
    ERROR_TIMEOUT = 1,
    ERROR_LRC = 2,
    ERROR_BAD_CHR = 3,
    ERROR_NO_TERMINATOR = 4,
    ERROR_OVERRUN_ON_INPUT = 5,
    ERROR_OVERRUN_ON_CONVERT = 6,
    ERROR_INTERNAL_ERROR = 7,
    ERROR_BAD_ID = 8,
    ERROR_NO_ERROR = 9,
    ERROR_NOT_SENT = 10
} ACC_COMM_ERROR;

typedef struct {
    GENERIC_MESSAGE header;
    U8* pu8Transmit;
    U32 u32TxCount;
    U8* pu8Receive;
    U32 u32RxCount;
    ACC_COMM_ERROR error;
    MBOX replyMailbox;
    U32 private1;
    U32 private2;
} MSG_SEND_2_ACCESSORY;

typedef enum {
    SENDING_SWITCH_TO_PROGRAM_MODE = 1,
    SENDING_RECORD_0 = 2,
    SENDING_DATA = 3,
    SENDING_LAST_RECORD = 4
} I_STATUS;

typedef enum { DOWNLOAD_RUNNING = 1, DOWNLOAD_FAIL = 2, DOWNLOAD_SUCCESS = 3 } E_STATUS;
typedef enum { DESTINATION_BIG_ENDIAN = 1, DESTINATION_LITTLE_ENDIAN = 2 } DESTINATION_ENDIAN_MODE;

typedef struct {
    MBOX mboxAccComm;
    MBOX mboxHost;
    U8* pu8CodeStart;
    U8* pu8Current;
    U32 u32FirstWord;
    U16 u16Sequence;
    I_STATUS eInternalStatus;
    U32 u32ImageSize;
    U32 u32BytesLeft;
    U8 u8AccessoryAddress;
    U32 u32RetryCount;
    U32 u32LastTransmitSize;
    U32 u32ResponseCode1;
    DESTINATION_ENDIAN_MODE eEndian;
} ACCESSORY_CODE_UPDATE;

constexpr U8 ACCESSORY_PRESET_MULTIPLE_REGISTERS = 16;
constexpr U8 ACCESSORY_READ_HOLDING_REGISTERS = 3;
constexpr U32 ACCESSORY_BLOCK0_IMAGE_BYTES = 60;
constexpr U32 ACCESSORY_BLOCK_BYTES = 64;
constexpr PRIORITY ACCESSORY_PRIORITY = 3;

// Starts a download and sends the switch-to-program-mode frame. An image
// shorter than block 0's 60 bytes or of odd length is refused: NULL, nothing sent.
void* U_ACCESSORY_pvStartCodeDownload(U8 u8AccessoryAddress, U8* pu8Program, U32 u32CodeSize, MBOX mboxHost,
                                      U32 u32FirstWord, U32 u32ResponseCode1, DESTINATION_ENDIAN_MODE eEndian);
// One step per reply; frees the reply, and the download when it ends.
E_STATUS U_ACCESSORY_eProcessProgramming(void* pvDownload, MSG_SEND_2_ACCESSORY* pReply);
void U_ACCESSORY_vSendReceiveMessage(U32 u32Response1, U32 u32Response2, MBOX mboxDestination, MBOX mboxReply,
                                     U16 u16StartRegister, int nReadRegisterCount, U8 u8Destination);

void U_ACCESSORY_vInsertRegister(U8* frame, int index, U16 value);
void U_ACCESSORY_vInsertRegister32(U8* frame, int index, U32 value);
void U_ACCESSORY_vInsertRegisterFloat(U8* frame, int index, float* value);
U16 U_ACCESSORY_vExtractRegister(U8* reply, int index);
U32 U_ACCESSORY_vExtractRegister32(U8* reply, int index);
float U_ACCESSORY_vExtractRegisterFloat(U8* reply, int index);
U32 U_ACCESSORY_u32CalculateLRC(U8* data, U32 length);

// Big-endian bytes of the navigation records. Offered; nothing calls them yet.
U16 U_ACCESSORY_vExtractBigendianU16(const U8* pu8Bytes);
U32 U_ACCESSORY_vExtractBigendianU32(const U8* pu8Bytes);
// A slot body in the record stream's big-endian layout of that form (a
// waypoint, a group header, a group body) turned to host order in place.
void U_ACCESSORY_vReverseGroupWaypoint(WAYPOINT* pWaypoint);
void U_ACCESSORY_vReverseGroupHeader(GROUP_HEADER* pHeader);
void U_ACCESSORY_vReverseGroupBody(GROUP_BODY* pBody);
// A reply without transport error whose function byte has bit 7 clear.
BOOLEAN U_ACCESSORY_bTransmitGood(const MSG_SEND_2_ACCESSORY* pReply);
