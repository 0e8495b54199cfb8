/*
 * Sends register writes and reads to an accessory through the accessory task's mailbox, and
 * downloads a code image to it as a chain of register-write frames. Each request is a heap frame
 * wrapped in a heap MSG_SEND_2_ACCESSORY whose reply goes to the caller's mailbox. During a
 * download the caller hands each reply to U_ACCESSORY_eProcessProgramming, which frees it and
 * sends the next frame. The steps run in order: switch to program mode, block 0 carrying the first
 * word, data blocks, then a flagged last block, with up to two resends per step. It also packs and
 * unpacks big-endian registers, computes an LRC and turns waypoint-group slots to host order.
 */
#include "bluetooth/u_accessory.h"

#include <cstring>

#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "navdata/t_nav_data.h"
#include "platform/p_cmd_ids.h"

namespace {

constexpr TICKS kPollTicks = 8;
constexpr TICKS kProgramModeTicks = 2000;
constexpr TICKS kRetryTicks = 250;
// Resends allowed for one step; the count is reloaded whenever a step succeeds, so three bad
// replies in a row to the same frame end the download.
constexpr U32 kRetries = 2;
constexpr U16 kModeRegister = 5;
constexpr U16 kProgramMode = 2;
constexpr U16 kBlockRegister = 16;
// Top bit of the sequence register marks the final block, so a plain sequence number must stay
// below this bit.
constexpr U16 kLastBlockFlag = 0x8000;

MBOX U_ACCESSORY_mboxFetchAccessoryTaskMailbox()
{
    MBOX m;
    // Blocks the calling task, polling every kPollTicks, until the accessory task has published
    // its mailbox; it never gives up.
    while ((m = U_TASK_MAILBOX_Find(FCID_TACC)) == 0)
        L_CLOCK_Sleep(kPollTicks);
    return m;
}

U8* U_ACCESSORY_pu8GetTxMessageBuffer(int registers, U8 address)
{
    // Layout: address, function code, start register (two bytes), register count (two bytes), byte
    // count, then two bytes per register from offset 7. Zeroed allocation leaves the start
    // register 0 until SetStartRegister writes it.
    auto* frame = (U8*)H_MEMORY_pvCalloc(1, (U32)(2 * registers + 7));
    frame[0] = address;
    frame[1] = ACCESSORY_PRESET_MULTIPLE_REGISTERS;
    frame[4] = (U8)(registers >> 8);
    frame[5] = (U8)registers;
    frame[6] = (U8)(2 * registers);
    return frame;
}

void SetStartRegister(U8* frame, U16 reg)
{
    frame[2] = (U8)(reg >> 8);
    frame[3] = (U8)reg;
}

void U_ACCESSORY_vSend2Accessory(MSG_SEND_2_ACCESSORY* msg, MBOX destination, MBOX reply)
{
    msg->replyMailbox = reply;
    msg->error = ERROR_NO_ERROR;
    msg->header.Cmd = CMD_ID_SEND_2_ACCESSORY;
    L_MBOX_Send(destination, &msg->header.msghdr, ACCESSORY_PRIORITY, 0);
}

void SendFrame(U8* frame, U32 txCount, U32 rxCount, U32 response1, U32 response2, MBOX destination, MBOX reply)
{
    auto* msg = (MSG_SEND_2_ACCESSORY*)H_MEMORY_pvCalloc(1, sizeof(MSG_SEND_2_ACCESSORY));
    msg->pu8Transmit = frame;
    msg->pu8Receive = frame;
    msg->u32TxCount = txCount;
    msg->u32RxCount = rxCount;
    msg->private1 = response1;
    msg->private2 = response2;
    U_ACCESSORY_vSend2Accessory(msg, destination, reply);
}

void U_ACCESSORY_vSendTransmitMessage(U8* frame, U32 response1, U32 response2, MBOX destination, MBOX reply)
{
    // Both counts cover the whole frame, header plus frame[6] data bytes, because the reply is
    // read back into the same buffer.
    SendFrame(frame, (U32)frame[6] + 7, (U32)frame[6] + 7, response1, response2, destination, reply);
}

// Image bytes go by whole 16-bit words, swapped for a little-endian destination.
void U_ACCESSORY_vStuffBuffer(U8* frame, const U8* source, int firstRegister, int registers,
                              DESTINATION_ENDIAN_MODE endian)
{
    // Data begins at offset 7, so register firstRegister starts 2*firstRegister bytes in. For
    // example, source bytes AA BB go out as BB AA for a little-endian destination and unchanged
    // otherwise.
    U8* out = frame + 7 + 2 * firstRegister;
    for (int i = 0; i < registers; i++) {
        const U8 a = source[2 * i], b = source[2 * i + 1];
        out[2 * i] = endian == DESTINATION_LITTLE_ENDIAN ? b : a;
        out[2 * i + 1] = endian == DESTINATION_LITTLE_ENDIAN ? a : b;
    }
}

void SendBlockFrame(ACCESSORY_CODE_UPDATE* d, U16 sequence, int headerRegisters, U32 imageBytes)
{
    // One register for the sequence, then any header registers, then the image. Block 0 therefore
    // has the sequence in register 0, the first word in registers 1 and 2, and image words from
    // register 3.
    const int registers = 1 + headerRegisters + (int)(imageBytes / 2);
    U8* frame = U_ACCESSORY_pu8GetTxMessageBuffer(registers, d->u8AccessoryAddress);
    SetStartRegister(frame, kBlockRegister);
    U_ACCESSORY_vInsertRegister(frame, 0, sequence);
    if (headerRegisters)
        U_ACCESSORY_vInsertRegister32(frame, 1, d->u32FirstWord);
    U_ACCESSORY_vStuffBuffer(frame, d->pu8Current, 1 + headerRegisters, (int)(imageBytes / 2), d->eEndian);
    U_ACCESSORY_vSendTransmitMessage(frame, d->u32ResponseCode1, 0, d->mboxAccComm, d->mboxHost);
}

void SendSwitchToProgramMode(ACCESSORY_CODE_UPDATE* d)
{
    U8* frame = U_ACCESSORY_pu8GetTxMessageBuffer(1, d->u8AccessoryAddress);
    SetStartRegister(frame, kModeRegister);
    U_ACCESSORY_vInsertRegister(frame, 0, kProgramMode);
    U_ACCESSORY_vSendTransmitMessage(frame, d->u32ResponseCode1, 0, d->mboxAccComm, d->mboxHost);
}

// Every send of block 0 starts the image over.
void U_ACCESSORY_vSendBlock0(ACCESSORY_CODE_UPDATE* d)
{
    // Rewinding here means a resend of block 0 restarts the pointer and byte count, and does not
    // depend on where a failed attempt left them.
    d->u16Sequence = 0;
    d->pu8Current = d->pu8CodeStart;
    d->u32BytesLeft = d->u32ImageSize;
    d->u32LastTransmitSize = ACCESSORY_BLOCK0_IMAGE_BYTES;
    SendBlockFrame(d, 0, 2, ACCESSORY_BLOCK0_IMAGE_BYTES);
}

void U_ACCESSORY_vSendCurrentBlock(ACCESSORY_CODE_UPDATE* d)
{
    SendBlockFrame(d, d->u16Sequence, 0, d->u32LastTransmitSize);
}

void U_ACCESSORY_vSendLastBlock(ACCESSORY_CODE_UPDATE* d)
{
    d->eInternalStatus = SENDING_LAST_RECORD;
    SendBlockFrame(d, (U16)(d->u16Sequence | kLastBlockFlag), 0, d->u32LastTransmitSize);
}

void Advance(ACCESSORY_CODE_UPDATE* d)
{
    // Block 0 is followed by the next block with sequence 1. When exactly ACCESSORY_BLOCK_BYTES
    // remain, they go as the flagged last block rather than as a data block followed by an empty
    // one.
    d->u32BytesLeft -= d->u32LastTransmitSize;
    d->pu8Current += d->u32LastTransmitSize;
    d->u16Sequence++;
    d->u32RetryCount = kRetries;
    if (d->u32BytesLeft > ACCESSORY_BLOCK_BYTES) {
        d->u32LastTransmitSize = ACCESSORY_BLOCK_BYTES;
        U_ACCESSORY_vSendCurrentBlock(d);
    } else {
        d->u32LastTransmitSize = d->u32BytesLeft;
        U_ACCESSORY_vSendLastBlock(d);
    }
}

// Resends the frame of the current state after a pause; false when the
// allowance is spent.
bool Retry(ACCESSORY_CODE_UPDATE* d)
{
    // The pause comes before the allowance check, so even the attempt that ends in failure waits
    // kRetryTicks.
    L_CLOCK_Sleep(kRetryTicks);
    if (d->u32RetryCount == 0)
        return false;
    d->u32RetryCount--;
    switch (d->eInternalStatus) {
    case SENDING_SWITCH_TO_PROGRAM_MODE: SendSwitchToProgramMode(d); return true;
    case SENDING_RECORD_0: U_ACCESSORY_vSendBlock0(d); return true;
    case SENDING_DATA: U_ACCESSORY_vSendCurrentBlock(d); return true;
    case SENDING_LAST_RECORD: U_ACCESSORY_vSendLastBlock(d); return true;
    default: return false;
    }
}

} // namespace

void* U_ACCESSORY_pvStartCodeDownload(U8 u8AccessoryAddress, U8* pu8Program, U32 u32CodeSize, MBOX mboxHost,
                                      U32 u32FirstWord, U32 u32ResponseCode1, DESTINATION_ENDIAN_MODE eEndian)
{
    // Rejected with nullptr: no image, an image too short to fill block 0, or an odd size, since
    // the image is sent in whole 16-bit words.
    if (!pu8Program || u32CodeSize < ACCESSORY_BLOCK0_IMAGE_BYTES || (u32CodeSize & 1))
        return nullptr;
    auto* d = (ACCESSORY_CODE_UPDATE*)H_MEMORY_pvCalloc(1, sizeof(ACCESSORY_CODE_UPDATE));
    d->mboxAccComm = U_ACCESSORY_mboxFetchAccessoryTaskMailbox();
    d->mboxHost = mboxHost;
    d->u8AccessoryAddress = u8AccessoryAddress;
    d->pu8CodeStart = pu8Program;
    d->pu8Current = pu8Program;
    d->u32ImageSize = u32CodeSize;
    d->u32BytesLeft = u32CodeSize;
    d->u32ResponseCode1 = u32ResponseCode1;
    d->eEndian = eEndian;
    // For a little-endian destination the 16-bit halves trade places, e.g. 0x12345678 becomes
    // 0x56781234, before the word is written high half first.
    d->u32FirstWord = eEndian == DESTINATION_LITTLE_ENDIAN ? (u32FirstWord << 16) | (u32FirstWord >> 16) : u32FirstWord;
    d->eInternalStatus = SENDING_SWITCH_TO_PROGRAM_MODE;
    d->u32RetryCount = kRetries;
    SendSwitchToProgramMode(d);
    // The returned pointer is the opaque handle for U_ACCESSORY_eProcessProgramming; the reply to
    // the mode switch arrives on mboxHost.
    return d;
}

E_STATUS U_ACCESSORY_eProcessProgramming(void* pvDownload, MSG_SEND_2_ACCESSORY* pReply)
{
    auto* d = (ACCESSORY_CODE_UPDATE*)pvDownload;
    const bool good = U_ACCESSORY_bTransmitGood(pReply);
    // SendFrame points transmit and receive at one buffer, so the buffer is freed once unless the
    // reply carries a separate receive buffer.
    if (pReply->pu8Transmit != pReply->pu8Receive)
        H_MEMORY_vFree(pReply->pu8Receive);
    H_MEMORY_vFree(pReply->pu8Transmit);
    H_MEMORY_vFree(pReply);
    E_STATUS result = DOWNLOAD_RUNNING;
    if (!good) {
        // Relies on the four download states being consecutive in their enum; any other state
        // fails at once.
        const bool known = d->eInternalStatus >= SENDING_SWITCH_TO_PROGRAM_MODE &&
                           d->eInternalStatus <= SENDING_LAST_RECORD;
        if (!known || !Retry(d))
            result = DOWNLOAD_FAIL;
    } else {
        switch (d->eInternalStatus) {
        case SENDING_SWITCH_TO_PROGRAM_MODE:
            // Gives the accessory time to enter program mode; the caller's task is blocked for the
            // whole pause.
            L_CLOCK_Sleep(kProgramModeTicks);
            d->eInternalStatus = SENDING_RECORD_0;
            d->u32RetryCount = kRetries;
            U_ACCESSORY_vSendBlock0(d);
            break;
        case SENDING_RECORD_0:
            d->eInternalStatus = SENDING_DATA;
            Advance(d);
            break;
        case SENDING_DATA: Advance(d); break;
        case SENDING_LAST_RECORD: result = DOWNLOAD_SUCCESS; break;
        default: result = DOWNLOAD_FAIL; break;
        }
    }
    // The handle is freed on success or failure, so the caller must drop it once anything but
    // DOWNLOAD_RUNNING comes back.
    if (result != DOWNLOAD_RUNNING)
        H_MEMORY_vFree(d);
    return result;
}

void U_ACCESSORY_vSendReceiveMessage(U32 u32Response1, U32 u32Response2, MBOX mboxDestination, MBOX mboxReply,
                                     U16 u16StartRegister, int nReadRegisterCount, U8 u8Destination)
{
    // Only the six header bytes are transmitted; a read request carries no byte count or data.
    auto* frame = (U8*)H_MEMORY_pvCalloc(1, (U32)(2 * nReadRegisterCount + 7));
    frame[0] = u8Destination;
    frame[1] = ACCESSORY_READ_HOLDING_REGISTERS;
    frame[2] = (U8)(u16StartRegister >> 8);
    frame[3] = (U8)u16StartRegister;
    frame[4] = (U8)(nReadRegisterCount >> 8);
    frame[5] = (U8)nReadRegisterCount;
    // The reply may fill the whole buffer.
    SendFrame(frame, 6, (U32)(2 * nReadRegisterCount + 7), u32Response1, u32Response2, mboxDestination, mboxReply);
}

void U_ACCESSORY_vInsertRegister(U8* frame, int index, U16 value)
{
    frame[7 + 2 * index] = (U8)(value >> 8);
    frame[8 + 2 * index] = (U8)value;
}

void U_ACCESSORY_vInsertRegister32(U8* frame, int index, U32 value)
{
    U_ACCESSORY_vInsertRegister(frame, index, (U16)(value >> 16));
    U_ACCESSORY_vInsertRegister(frame, index + 1, (U16)value);
}

void U_ACCESSORY_vInsertRegisterFloat(U8* frame, int index, float* value)
{
    U32 bits;
    // The float's bit pattern is copied unchanged and sent as two registers, high half first.
    memcpy(&bits, value, sizeof bits);
    U_ACCESSORY_vInsertRegister32(frame, index, bits);
}

// For example, bytes 0x12 0x34 give 0x1234.
U16 U_ACCESSORY_vExtractBigendianU16(const U8* pu8Bytes) { return (U16)((pu8Bytes[0] << 8) | pu8Bytes[1]); }

U32 U_ACCESSORY_vExtractBigendianU32(const U8* pu8Bytes)
{
    return ((U32)U_ACCESSORY_vExtractBigendianU16(pu8Bytes) << 16) | U_ACCESSORY_vExtractBigendianU16(pu8Bytes + 2);
}

namespace {

// A slot body in stream order turned to host order in place, read in the
// layout of `status` whatever its own status byte says; that byte stays.
void reverseSlotAs(void* pSlot, U8 status)
{
    U8 b[NAV_WAYPOINT_BYTES];
    memcpy(b, pSlot, sizeof b);
    const U8 statusByte = b[0];
    // The forced status picks the layout the decoder reads; the top two bits of the stored byte
    // are kept.
    b[0] = (U8)((statusByte & 0xC0) | status);
    WAYPOINT w;
    T_NAV_DATA_vDecodeSlot(b, &w);
    // Writes sizeof(WAYPOINT) bytes back over the slot, then restores the slot's own status byte.
    memcpy(pSlot, &w, sizeof w);
    static_cast<U8*>(pSlot)[0] = statusByte;
}

} // namespace

void U_ACCESSORY_vReverseGroupWaypoint(WAYPOINT* pWaypoint)
{
    // A null pointer is ignored.
    if (pWaypoint != nullptr)
        reverseSlotAs(pWaypoint, WPT_STATUS_STORED);
}

void U_ACCESSORY_vReverseGroupHeader(GROUP_HEADER* pHeader)
{
    if (pHeader != nullptr)
        reverseSlotAs(pHeader, WPT_STATUS_GROUP_HEADER);
}

void U_ACCESSORY_vReverseGroupBody(GROUP_BODY* pBody)
{
    if (pBody != nullptr)
        reverseSlotAs(pBody, WPT_STATUS_GROUP_BODY);
}

// Reply registers start at offset 3, after the address, function code and byte count.
U16 U_ACCESSORY_vExtractRegister(U8* reply, int index) { return U_ACCESSORY_vExtractBigendianU16(reply + 3 + 2 * index); }

U32 U_ACCESSORY_vExtractRegister32(U8* reply, int index)
{
    return ((U32)U_ACCESSORY_vExtractRegister(reply, index) << 16) | U_ACCESSORY_vExtractRegister(reply, index + 1);
}

float U_ACCESSORY_vExtractRegisterFloat(U8* reply, int index)
{
    const U32 bits = U_ACCESSORY_vExtractRegister32(reply, index);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

U32 U_ACCESSORY_u32CalculateLRC(U8* data, U32 length)
{
    U32 sum = 0;
    for (U32 i = 0; i < length; i++)
        sum += data[i];
    // The two's complement of the byte sum, so the data plus the result's low byte add to a
    // multiple of 256. For example, bytes 01 02 sum to 3 and give 0xFFFFFFFD, and 3 + 0xFD =
    // 0x100.
    return (U32)0 - sum;
}

BOOLEAN U_ACCESSORY_bTransmitGood(const MSG_SEND_2_ACCESSORY* pReply)
{
    // A reply whose function byte has its top bit set counts as failed, as does one shorter than
    // two bytes or with no receive buffer.
    return pReply->error == ERROR_NO_ERROR && pReply->pu8Receive && pReply->u32RxCount >= 2 &&
           (pReply->pu8Receive[1] & 0x80) == 0;
}
