/*
 * Runs one XMODEM-CRC transfer at a time over a UART channel's queues, holding RES_XMODEM
 * throughout and keeping the port, buffer, byte count and block functions in file-scope state that
 * the helpers read. Sending waits for the peer's 'C', then sends numbered 1024-byte blocks, padded
 * and CRC-checked, each retried on NAK or silence, and ends with EOT. Receiving keeps sending 'C'
 * until a header arrives. It then reads 128- or 1024-byte blocks, ACKs good ones and repeats, and
 * NAKs bad ones. It stops on EOT, a double CAN, silence or too many errors.
 */
#include "position/u_xmodem.h"

#include <string.h>

#include "core/u_crc16.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "platform/p_ids.h"

namespace {

// {transmit queue, receive queue} per UART channel.
const QUEUE s_queues[3][2] = {
    {Q_TRANSMIT_UART0, Q_RECEIVE_UART0},
    {Q_TRANSMIT_UART1, Q_RECEIVE_UART1},
    {Q_TRANSMIT_UART2, Q_RECEIVE_UART2},
};

constexpr TICKS kCharTimeout = 1000;
constexpr TICKS kStartTimeout = 120000;
constexpr TICKS kBlockGapTimeout = 5000;
constexpr TICKS kRetryPause = 100;
constexpr TICKS kEndAnswerTimeout = 10000;
constexpr int kAttempts = 10;
constexpr int kMaxErrors = 10;

U8 s_u8Port;
U8* s_pu8Buffer;
// When receiving, this is the room left in the caller's buffer. When sending without a block
// function, it is the bytes not yet sent, which can go negative after the last partial block.
S32 s_s32BytesRemainingInBuffer;
TRANSMIT_BLOCK_FUNCTION* s_pfnTransmitBlock;
RECEIVE_BLOCK_FUNCTION* s_pfnReceiveBlock;
void* s_pParam;

// Indexes by s_u8Port, so the port must have been checked to be at most 2 and stored before any
// queue call.
QUEUE TxQueue()
{
    return s_queues[s_u8Port][0];
}

QUEUE RxQueue()
{
    return s_queues[s_u8Port][1];
}

bool PutChar(U8 b)
{
    return L_QUEUE_PutWaitTicks(TxQueue(), &b, kCharTimeout) == 0;
}

// Receive queue entries are 16 bits wide; only the low byte is the character.
bool GetChar(U8* b, TICKS t = kCharTimeout)
{
    U16 w = 0;
    if (L_QUEUE_GetWaitTicks(RxQueue(), &w, t) != 0)
        return false;
    *b = (U8)w;
    return true;
}

// Empties the receive queue; false when the peer cancelled meanwhile.
bool Drain()
{
    U16 w;
    bool cancelled = false;
    while (L_QUEUE_Get(RxQueue(), &w) == 0)
        if ((U8)w == XMODEM_CAN)
            cancelled = true;
    return !cancelled;
}

void SendCancel()
{
    for (int i = 0; i < 8; i++)
        PutChar(XMODEM_CAN);
}

U32 NowMs()
{
    return (U32)L_CLOCK_qwGetTimeInMillis();
}

// Holds RES_XMODEM for one transfer.
using TransferLock = L_MUTEX_Scope<RES_XMODEM>;

// Any other byte is skipped and starts a fresh wait, so line noise can stretch the start beyond
// kStartTimeout.
bool WaitForCrcRequest()
{
    for (;;) {
        U8 b;
        if (!GetChar(&b, kStartTimeout))
            return false;
        if (b == XMODEM_CRC_REQUEST)
            return true;
    }
}

// One block: up to ten attempts, each ending on ACK, NAK, CAN or ten reads.
bool SendBlock(U8 u8Number, const U8* pu8Data, U32 u32Count)
{
    U8 block[XMODEM_BLOCK_SIZE];
    memcpy(block, pu8Data, u32Count);
    // A short block is filled with XMODEM_PAD: 300 data bytes get 724 pad bytes, and the CRC
    // covers all 1024.
    memset(block + u32Count, XMODEM_PAD, XMODEM_BLOCK_SIZE - u32Count);
    const U16 crc = U_XMODEM_u16Crc(block, XMODEM_BLOCK_SIZE);
    for (int attempt = 0; attempt < kAttempts; attempt++) {
        if (attempt > 0)
            L_CLOCK_Sleep(kRetryPause);
        // Stale bytes are dropped before each send, so the answer read next belongs to this block;
        // a CAN among them ends the transfer.
        if (!Drain())
            return false;
        bool sent = PutChar(XMODEM_STX) && PutChar(u8Number) && PutChar((U8)~u8Number);
        for (int i = 0; sent && i < XMODEM_BLOCK_SIZE; i++)
            sent = PutChar(block[i]);
        sent = sent && PutChar((U8)(crc >> 8)) && PutChar((U8)crc);
        // A byte that could not be queued in time costs only this attempt.
        if (!sent)
            continue;
        // Other bytes are ignored; ten empty or foreign reads end the attempt.
        for (int i = 0; i < 10; i++) {
            U8 b;
            if (!GetChar(&b))
                continue;
            if (b == XMODEM_ACK)
                return true;
            if (b == XMODEM_CAN)
                return false;
            // A NAK asks for the block again at once; waiting out the other
            // reads would outlast the receiver's patience.
            if (b == XMODEM_NAK)
                break;
        }
    }
    return false;
}

bool SendEnd()
{
    if (!Drain())
        return false;
    PutChar(XMODEM_EOT);
    // Common receivers confirm the end only after a second of silence, so
    // the answer gets the full ten-second allowance of a block answer.
    U8 b;
    if (!GetChar(&b, kEndAnswerTimeout))
        return false;
    if (b == XMODEM_ACK)
        return true;
    // Only a NAK earns a second EOT; any other answer fails the end.
    if (b != XMODEM_NAK)
        return false;
    if (!Drain())
        return false;
    PutChar(XMODEM_EOT);
    for (int i = 0; i < 10; i++) {
        if (!GetChar(&b))
            continue;
        if (b == XMODEM_ACK)
            return true;
        if (b == XMODEM_CAN)
            return false;
    }
    return false;
}

// After the first EOT: NAK it and wait for the confirming one. The transfer
// counts as complete either way.
void FinishOnEot()
{
    // Asks for the EOT to be repeated. A second EOT is answered with ACK, while a CAN or ten empty
    // reads end with the cancel.
    PutChar(XMODEM_NAK);
    for (int i = 0; i < 10; i++) {
        U8 b;
        if (!GetChar(&b))
            continue;
        if (b == XMODEM_EOT) {
            PutChar(XMODEM_ACK);
            return;
        }
        if (b == XMODEM_CAN)
            break;
    }
    SendCancel();
}

enum class Header { Block128, Block1024, End, Cancelled, Silence };

// Waits for the next block header, skipping anything else; a lone CAN is
// taken for line noise.
Header NextHeader(TICKS t)
{
    for (;;) {
        U8 b;
        if (!GetChar(&b, t))
            return Header::Silence;
        switch (b) {
        case XMODEM_SOH:
            return Header::Block128;
        case XMODEM_STX:
            return Header::Block1024;
        case XMODEM_EOT:
            return Header::End;
        case XMODEM_CAN:
            // The second CAN must arrive within kCharTimeout; if another byte comes instead, it is
            // consumed and the wait goes on.
            if (GetChar(&b) && b == XMODEM_CAN)
                return Header::Cancelled;
            break;
        default:
            break;
        }
    }
}

enum class BlockResult { Good, Repeat, Bad, Overflow };

BlockResult ReadBlock(U8 u8Expected, bool bAnyTaken, S32 s32Size, U8* pu8Into)
{
    U8 num, cpl;
    if (!GetChar(&num) || !GetChar(&cpl))
        return BlockResult::Bad;
    bool headerOk = (U8)~num == cpl;
    // A repeat is the previous number sent again after some block was taken. Numbers wrap in U8,
    // so after 255 the expected number is 0, and a repeat of 255 is still recognised.
    const bool repeat = bAnyTaken && headerOk && num == (U8)(u8Expected - 1);
    headerOk = headerOk && (num == u8Expected || repeat);
    // A repeat needs no room. With the buffer full, the block is Bad and gets a NAK. With some
    // room but less than the block, it is Overflow and the transfer is cancelled, e.g. 1000 bytes
    // left for a 1024-byte block.
    if (!repeat && s32Size > s_s32BytesRemainingInBuffer)
        return s_s32BytesRemainingInBuffer == 0 ? BlockResult::Bad : BlockResult::Overflow;
    U16 crc = 0;
    // Every data byte is read and added to the CRC even when the header is bad, so the stream
    // stays in step; only the expected block is stored.
    for (S32 i = 0; i < s32Size; i++) {
        U8 b;
        if (!GetChar(&b))
            return BlockResult::Bad;
        crc = U_CRC16_u16CrcByte(b, crc);
        if (!repeat && headerOk)
            pu8Into[i] = b;
    }
    // Two zero bytes close the CRC, as in U_XMODEM_u16Crc, so the result compares directly with
    // the received value.
    crc = U_CRC16_u16CrcByte(0, U_CRC16_u16CrcByte(0, crc));
    U8 hi, lo;
    if (!GetChar(&hi) || !GetChar(&lo))
        return BlockResult::Bad;
    if (!headerOk || (U16)((hi << 8) | lo) != crc)
        return BlockResult::Bad;
    return repeat ? BlockResult::Repeat : BlockResult::Good;
}

} // namespace

U16 U_XMODEM_u16Crc(const U8* pu8Data, U32 u32Count)
{
    U16 crc = 0;
    for (U32 i = 0; i < u32Count; i++)
        crc = U_CRC16_u16CrcByte(pu8Data[i], crc);
    // Two trailing zero bytes complete the CRC, giving the value that is sent high byte first
    // after the block.
    crc = U_CRC16_u16CrcByte(0, crc);
    return U_CRC16_u16CrcByte(0, crc);
}

BOOLEAN U_XMODEM_bTransmit(U8 u8Port, BYTE* pcBuffer, S32 s32SizeOfBufferBytes, TRANSMIT_BLOCK_FUNCTION* pfnBlock,
                           void* pParam)
{
    // Bad arguments fail before the lock is taken and before anything goes on the line.
    if (u8Port > 2 || pcBuffer == nullptr || s32SizeOfBufferBytes < 0)
        return FALSE;
    // Taken before the shared state is written, so a second transfer cannot change the port or
    // buffer mid-stream.
    TransferLock lock;
    s_u8Port = u8Port;
    s_pu8Buffer = pcBuffer;
    s_s32BytesRemainingInBuffer = s32SizeOfBufferBytes;
    s_pfnTransmitBlock = pfnBlock;
    s_pParam = pParam;
    if (!WaitForCrcRequest())
        return FALSE;
    U8 number = 1;
    for (;;) {
        U32 count;
        if (pfnBlock != nullptr) {
            count = pfnBlock(pcBuffer, pParam);
            if (count == 0)
                break;
            // XMODEM_BLOCK_FAILED is beyond any block: the source broke.
            if (count > (U32)XMODEM_BLOCK_SIZE || count > (U32)s32SizeOfBufferBytes) {
                SendCancel();
                return FALSE;
            }
            s_pu8Buffer = pcBuffer;
        } else {
            if (s_s32BytesRemainingInBuffer <= 0)
                break;
            // Without a block function, the buffer is cut into 1024-byte blocks: 2500 bytes go as
            // 1024, 1024 and 452, while the remaining count runs 2500, 1476, 452, -572.
            count = (U32)(s_s32BytesRemainingInBuffer < XMODEM_BLOCK_SIZE ? s_s32BytesRemainingInBuffer
                                                                           : XMODEM_BLOCK_SIZE);
        }
        if (!SendBlock(number, s_pu8Buffer, count))
            return FALSE;
        if (pfnBlock == nullptr) {
            s_pu8Buffer += count;
            s_s32BytesRemainingInBuffer -= XMODEM_BLOCK_SIZE;
        }
        number++;
    }
    return SendEnd() ? TRUE : FALSE;
}

BOOLEAN U_XMODEM_bReceive(U8 u8Port, BYTE* pcBuffer, S32* ps32SizeOfBufferBytes, RECEIVE_BLOCK_FUNCTION* pfnBlock,
                          void* pParam)
{
    if (u8Port > 2 || pcBuffer == nullptr || ps32SizeOfBufferBytes == nullptr || *ps32SizeOfBufferBytes < 0) {
        // The closing call with count 0 is made even here, so the block function can always
        // release what it holds.
        if (pfnBlock != nullptr)
            pfnBlock(0, nullptr, pParam);
        return FALSE;
    }
    TransferLock lock;
    s_u8Port = u8Port;
    s_pu8Buffer = pcBuffer;
    const S32 capacity = *ps32SizeOfBufferBytes;
    s_s32BytesRemainingInBuffer = capacity;
    s_pfnReceiveBlock = pfnBlock;
    s_pParam = pParam;
    S32 count = 0;
    BOOLEAN result = FALSE;

    // Start: ask for CRC mode until the first header arrives.
    Header h = Header::Silence;
    const U32 start = NowMs();
    bool started = false;
    while (!started) {
        if (!PutChar(XMODEM_CRC_REQUEST))
            goto done;
        U8 b;
        if (GetChar(&b)) {
            if (b == XMODEM_SOH || b == XMODEM_STX) {
                h = b == XMODEM_SOH ? Header::Block128 : Header::Block1024;
                started = true;
                break;
            }
            // An EOT before any block is a complete, empty transfer.
            if (b == XMODEM_EOT) {
                FinishOnEot();
                result = TRUE;
                goto done;
            }
            if (b == XMODEM_CAN && GetChar(&b) && b == XMODEM_CAN)
                goto done;
        }
        if (NowMs() - start > kStartTimeout)
            goto done;
    }

    {
        U8 expected = 1;
        bool anyTaken = false;
        int errors = 0;
        for (;;) {
            // The header byte sets each block's size, so 128- and 1024-byte blocks may be mixed.
            const S32 size = h == Header::Block128 ? 128 : XMODEM_BLOCK_SIZE;
            const BlockResult r = ReadBlock(expected, anyTaken, size, s_pu8Buffer);
            if (r == BlockResult::Overflow) {
                SendCancel();
                goto done;
            }
            if (r == BlockResult::Good) {
                expected++;
                anyTaken = true;
                if (pfnBlock != nullptr) {
                    pfnBlock((U32)size, s_pu8Buffer, pParam);
                    count = size;
                } else {
                    s_pu8Buffer += size;
                    s_s32BytesRemainingInBuffer -= size;
                    count += size;
                }
                PutChar(XMODEM_ACK);
                errors = 0;
            } else if (r == BlockResult::Repeat) {
                // Our ACK was lost: confirm again, keep the data once.
                PutChar(XMODEM_ACK);
            } else {
                PutChar(XMODEM_NAK);
                // errors resets on every good block, so the eleventh bad block in a row cancels;
                // repeats neither add to nor reset it.
                if (++errors > kMaxErrors) {
                    SendCancel();
                    goto done;
                }
            }
            // The next header must come within kBlockGapTimeout; silence or a double CAN ends the
            // transfer without success.
            h = NextHeader(kBlockGapTimeout);
            if (h == Header::End) {
                FinishOnEot();
                result = TRUE;
                goto done;
            }
            if (h == Header::Cancelled || h == Header::Silence)
                goto done;
        }
    }

// Every exit path ends here: the byte count is written back and the block function gets its
// closing call.
done:
    *ps32SizeOfBufferBytes = count;
    if (pfnBlock != nullptr)
        pfnBlock(0, nullptr, pParam);
    return result;
}

void U_XMODEM_vAbortReceive(void)
{
    // Uses the port of the latest transfer and does not take RES_XMODEM.
    SendCancel();
}
