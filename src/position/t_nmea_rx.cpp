// Receive framing: NMEA text, u-blox and SiRF binary messages interleaved on
// one line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/h_items.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

namespace {

// Store keeps counting past this bound but writes nothing beyond it, so nCharCount stays the true
// frame length while sSentence holds at most the first 150 bytes.
constexpr int kMaxStored = 150;    // bytes a message may occupy in sSentence
// Completed frames, not bytes, handled per T_NMEA_vHandleReceive call before it stops reading.
constexpr int kMessagesPerCall = 12;
// Timeout argument given to each database update made from a received binary message.
constexpr U32 kTimeout = 4;

// One parser state per port index, attached to a port on its first receive; index 0 also serves
// any port whose index comes back negative.
RX_PARSE_INFO s_aRxParse[PORT_INDEX_MAX];
// The factory test reads the identity texts from its own task.
std::mutex s_efuseLock;

// Value of one hex digit in either case, or -1 for any other byte; callers test for -1 before
// using the value.
int HexValue(U8 b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

// u-blox fields arrive low byte first; Be32 reads the SiRF fields, which arrive high byte first.
U32 Le32(const U8* p)
{
    return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}

U32 Be32(const U8* p)
{
    return ((U32)p[0] << 24) | ((U32)p[1] << 16) | ((U32)p[2] << 8) | (U32)p[3];
}

void Store(RX_PARSE_INFO* r, U8 b)
{
    if (r->nCharCount < kMaxStored)
        r->sSentence[r->nCharCount] = (char)b;
    r->nCharCount++;
}

// Used after '$' or '!': the start character itself is neither stored nor XORed into the checksum.
void StartText(RX_PARSE_INFO* r)
{
    r->cRunningChecksum = 0;
    r->nCharCount = 0;
    r->eReceiveState = WAITING_STAR;
}

BOOLEAN SimulatedInput(void)
{
    return g_NmeaTask.u32SystemState == STATE_SIMULATION;
}

// Writes three characters ("%02x ") per byte and only while at least four bytes of room remain, so
// the terminating NUL always fits; bytes that don't fit are left out.
void HexDump(const U8* data, int n, char* out, size_t outSize)
{
    size_t used = 0;
    out[0] = 0;
    for (int i = 0; i < n && used + 3 < outSize; i++)
        used += (size_t)snprintf(out + used, outSize - used, "%02x ", data[i]);
}

// Runs only for a u-blox frame whose two checksum bytes matched. sSentence holds two sync bytes,
// class, id and two length bytes, so the payload starts at offset 6; ids not handled below return
// without marking the GPS detected.
void EvaluateUblox(NMEA_PORT_INFO* pPort, RX_PARSE_INFO* r)
{
    const U8* msg = reinterpret_cast<const U8*>(r->sSentence);
    const U8 id = msg[3];
    const U8* payload = msg + 6;
    const U32 len = r->u32Length;
    switch (id) {
    case 0x02:
        if (len < 28)
            return; // shorter than a position message: the field is not there
        // Unsigned 32-bit value at payload offset 20, scaled by 0.001: a raw 2500 is stored as
        // 2.5.
        pPort->fPositionError = (float)(Le32(payload + 20) * 0.001);
        H_DATABASE_bUpdateEverythingFloat(FCID_IEPE, pPort->fPositionError, pPort->GPSWritePriority, D_DISTANCE,
                                          nullptr, kTimeout);
        break;
    case 0x12: {
        if (len < 36 || !pPort->bCalculateCOG)
            return;
        pPort->bReceivedVELNED = TRUE;
        // Signed north and east velocities scaled by 0.01; s2 is the squared ground speed in those
        // units.
        const double vN = (S32)Le32(payload + 4) * 0.01;
        const double vE = (S32)Le32(payload + 8) * 0.01;
        const double s2 = vN * vN + vE * vE;
        if (s2 > 0.0001) {
            // Bearing of the velocity vector in degrees clockwise from north, folded into 0..360:
            // vN = 0 and vE = -1 give -90, stored as 270.
            double c = atan2(vE, vN) * 57.29577951308232;
            if (c < 0)
                c += 360.0;
            // k is the smoothing divisor, larger the slower the movement: 32 below s2 0.01, 16
            // below 1.0. Faster than that, the bearing is taken unsmoothed when the value at
            // payload offset 32, scaled by 0.00001, is at most 360, and smoothed with k = 8
            // otherwise.
            double k = 0;
            if (s2 < 0.01)
                k = 32;
            else if (s2 < 1.0)
                k = 16;
            else if (Le32(payload + 32) * 0.00001 <= 360.0)
                pPort->fLastCOG = (float)c;
            else
                k = 8;
            if (k > 0) {
                // Moves the new bearing by 360 so the two bearings are less than 180 apart before
                // averaging: old 350 and new 10 give d = 340, so c becomes 370.
                double d = pPort->fLastCOG - c;
                if (d > 180) {
                    c += 360;
                    d = pPort->fLastCOG - c;
                }
                if (d < -180)
                    c -= 360;
                // Weighted average that gives the new bearing 1/k of the weight: k = 16, old 350,
                // new 370 gives (370 + 15*350)/16 = 351.25, then folded back into 0..360.
                double f = (c + (k - 1) * pPort->fLastCOG) / k;
                if (f < 0)
                    f += 360;
                else if (f >= 360)
                    f -= 360;
                pPort->fLastCOG = (float)f;
            }
        }
        float course = pPort->fLastCOG;
        float current = 0;
        // Below s2 0.0625 the heading already in the database, when it can be fetched, is written
        // back in place of the course.
        if (s2 < 0.0625 && H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr))
            course = current;
        H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, course, pPort->eSourceID, D_HEADING, nullptr, kTimeout);
        break;
    }
    case 0x41:
    case 0x0D:
        // The frame as counted, from the sync bytes to the checksum, is turned into one of the
        // identity texts.
        T_NMEA_vStoreEfuseData(id, msg, r->nCharCount);
        break;
    default:
        return;
    }
    T_NMEA_vGPSDetected(pPort);
}

void EvaluateSirf(NMEA_PORT_INFO* pPort, RX_PARSE_INFO* r)
{
    // The payload follows two sync bytes and two length bytes; its first byte is the message id.
    const U8* payload = reinterpret_cast<const U8*>(r->sSentence) + 4;
    if (payload[0] == 41) {
        // The error estimate (cm) follows climb and heading rate at offset 50.
        if (r->u16Length >= 54) {
            // Big-endian 32-bit value at payload offset 50, scaled by 0.01.
            pPort->fPositionError = (float)(Be32(payload + 50) * 0.01);
            H_DATABASE_bUpdateEverythingFloat(FCID_IEPE, pPort->fPositionError, pPort->GPSWritePriority,
                                              D_DISTANCE, nullptr, kTimeout);
        }
    } else if (pPort->pSerialInfo) {
        // Any other SiRF message id leads to T_NMEA_vNavmanSwitchToNMEA on the port's serial line,
        // when it has one.
        T_NMEA_vNavmanSwitchToNMEA(pPort->pSerialInfo);
    }
    T_NMEA_vGPSDetected(pPort);
}

void PassText(NMEA_PORT_INFO* pPort, RX_PARSE_INFO* r, BOOLEAN bChecksummed)
{
    // Terminates the text in place, at the last stored position when the line ran past the buffer.
    r->sSentence[r->nCharCount < kMaxStored ? r->nCharCount : kMaxStored] = 0;
    // In simulation, and for lines without a checksum also in point-of-sale state, a framed line
    // only marks the port alive and is not parsed.
    const BOOLEAN aliveOnly =
        bChecksummed ? SimulatedInput() : (g_NmeaTask.u32SystemState == STATE_SIMULATION || g_NmeaTask.u32SystemState == STATE_POINT_OF_SALE);
    if (aliveOnly)
        pPort->bSentenceReceived = TRUE;
    else
        T_NMEA_vParseSentence(r->sSentence, pPort);
}

} // namespace

// Feeds one received word to the port's framing state machine. Returns TRUE only when a text
// checksum's second character was a hex digit or a SiRF frame reached its checksum, matched or
// not; u-blox frames and lines ended by CR return FALSE and so are not counted by
// T_NMEA_vHandleReceive.
BOOLEAN T_NMEA_bFrameByte(NMEA_PORT_INFO* pPort, U16 u16Word)
{
    RX_PARSE_INFO* r = pPort->pRxParseInfo;
    // Any of bits 8-11 set abandons the frame in progress, and this byte is not framed at all.
    if (u16Word & 0x0F00) {
        r->eReceiveState = WAITING_DOLLAR;
        return FALSE;
    }
    // A frame of any kind that has counted more than NMEA_MAX_TEXT bytes is abandoned before this
    // byte is looked at, so binary frames share the text limit.
    if (r->nCharCount > NMEA_MAX_TEXT)
        r->eReceiveState = WAITING_DOLLAR;
    const U8 b = (U8)u16Word;
    // A binary frame may start inside an unfinished text line.
    if (r->eReceiveState == WAITING_STAR && (b == 0xB5 || b == 0xA0))
        r->eReceiveState = WAITING_DOLLAR;
    switch (r->eReceiveState) {
    case WAITING_DOLLAR:
        if (b == '$' || b == '!') {
            StartText(r);
        } else if (b == 0xB5) {
            // 0xB5 starts a u-blox frame; the sync bytes are stored so the payload sits at offset
            // 6 for EvaluateUblox.
            r->nCharCount = 0;
            Store(r, b);
            r->cRunningChecksumA = r->cRunningChecksumB = 0;
            r->eReceiveState = WAITING_SCHAR2;
        } else if (b == 0xA0) {
            r->nCharCount = 0;
            Store(r, b);
            // 0xA0 starts a SiRF frame; its length and both checksums are cleared for the new
            // frame.
            r->u16Length = r->u16RunningChecksum = r->u16GivenChecksum = 0;
            r->eReceiveState = WAITING_NM_SCHAR2;
        }
        break;
    case WAITING_STAR:
        // A CR with no '*' before it ends a line that has no checksum, which is passed on
        // unverified.
        if (b == '\r') {
            PassText(pPort, r, FALSE);
            r->eReceiveState = WAITING_DOLLAR;
        } else if (b == '*') {
            Store(r, b);
            r->eReceiveState = WAITING_CHECKSUM1;
        } else if (b == '$' || b == '!') {
            StartText(r);
        } else if (b >= 0x20 && b <= 0x7E && r->nCharCount < NMEA_MAX_TEXT) {
            Store(r, b);
            r->cRunningChecksum ^= b;
        } else {
            r->eReceiveState = WAITING_DOLLAR;
        }
        break;
    case WAITING_CHECKSUM1:
        Store(r, b);
        if (HexValue(b) >= 0) {
            // The first digit is the high nibble: for "*4F" this gives 64, and the second digit
            // makes it 64+15 = 79.
            r->cGivenChecksum = (U8)(HexValue(b) * 16);
            r->eReceiveState = WAITING_CHECKSUM2;
        } else {
            r->eReceiveState = WAITING_DOLLAR;
        }
        break;
    case WAITING_CHECKSUM2:
        // Returns to waiting for a start whatever the outcome; a mismatched checksum still counts
        // as a finished message.
        r->eReceiveState = WAITING_DOLLAR;
        if (HexValue(b) < 0)
            break;
        Store(r, b);
        r->cGivenChecksum = (U8)(r->cGivenChecksum + HexValue(b));
        if (r->cGivenChecksum == r->cRunningChecksum)
            PassText(pPort, r, TRUE);
        return TRUE;
    case WAITING_SCHAR2:
        if (b == 0x62) {
            Store(r, b);
            r->cRunningChecksumA = r->cRunningChecksumB = 0;
            r->eReceiveState = WAITING_CLASS;
        } else {
            r->eReceiveState = WAITING_DOLLAR;
        }
        break;
    case WAITING_CLASS:
    case WAITING_ID:
    case WAITING_LENGTH1:
    case WAITING_LENGTH2:
    case WAITING_PAYLOAD: {
        const NMEA_RECEIVE_STATE s = r->eReceiveState;
        if (s == WAITING_CLASS && b != 0x01 && b != 0x0A && b != 0x06) {
            r->eReceiveState = WAITING_DOLLAR;
            break;
        }
        if (s == WAITING_ID && b != 0x02 && b != 0x12 && b != 0x0D && b != 0x41) {
            r->eReceiveState = WAITING_DOLLAR;
            break;
        }
        Store(r, b);
        // Fletcher-style sums over class, id, length and payload but not the sync bytes: A adds
        // each byte and B adds each new A, both modulo 256.
        r->cRunningChecksumA = (U8)(r->cRunningChecksumA + b);
        r->cRunningChecksumB = (U8)(r->cRunningChecksumB + r->cRunningChecksumA);
        if (s == WAITING_CLASS) {
            r->eReceiveState = WAITING_ID;
        } else if (s == WAITING_ID) {
            r->u32LengthLSW = r->u32Length = 0;
            r->eReceiveState = WAITING_LENGTH1;
        } else if (s == WAITING_LENGTH1) {
            r->u32LengthLSW = b;
            r->eReceiveState = WAITING_LENGTH2;
        } else if (s == WAITING_LENGTH2) {
            // Length is low byte first: bytes 0x24 and 0x00 give 36.
            r->u32Length = r->u32LengthLSW + 256u * b;
            r->eReceiveState = r->u32Length == 0 ? WAITING_CHECKSUMA : WAITING_PAYLOAD;
        } else if ((U32)r->nCharCount >= 6 + r->u32Length) {
            r->eReceiveState = WAITING_CHECKSUMA;
        }
        break;
    }
    case WAITING_CHECKSUMA:
        Store(r, b);
        r->cGivenChecksumA = b;
        r->eReceiveState = b == r->cRunningChecksumA ? WAITING_CHECKSUMB : WAITING_DOLLAR;
        break;
    case WAITING_CHECKSUMB:
        Store(r, b);
        r->cGivenChecksumB = b;
        r->eReceiveState = WAITING_DOLLAR;
        // Only a frame whose two checksum bytes both match is used; in simulation it only marks
        // the port alive.
        if (b == r->cRunningChecksumB) {
            if (SimulatedInput())
                pPort->bSentenceReceived = TRUE;
            else
                EvaluateUblox(pPort, r);
        }
        break;
    case WAITING_NM_SCHAR2:
        if (b == 0xA2) {
            Store(r, b);
            r->eReceiveState = WAITING_NM_LENGTH1;
        } else {
            r->eReceiveState = WAITING_DOLLAR;
        }
        break;
    case WAITING_NM_LENGTH1:
        Store(r, b);
        // SiRF length is high byte first: 0x00 then 0x5B gives 91.
        r->u16Length = (U16)(b * 256);
        r->eReceiveState = WAITING_NM_LENGTH2;
        break;
    case WAITING_NM_LENGTH2:
        Store(r, b);
        r->u16Length = (U16)(r->u16Length + b);
        r->eReceiveState = WAITING_NM_PAYLOAD;
        break;
    case WAITING_NM_PAYLOAD:
        // nCharCount includes two sync and two length bytes, so the payload ends when it reaches
        // length + 4.
        if (r->nCharCount > r->u16Length + 3) {
            r->eReceiveState = WAITING_DOLLAR;
            break;
        }
        Store(r, b);
        r->u16RunningChecksum = (U16)(r->u16RunningChecksum + b);
        if (r->nCharCount == r->u16Length + 4) {
            // The checksum compared is the payload byte sum, wrapped at 16 bits and then cut to
            // 15.
            r->u16RunningChecksum &= 0x7FFF;
            r->eReceiveState = WAITING_NM_CHECKSUM1;
        }
        break;
    case WAITING_NM_CHECKSUM1:
        Store(r, b);
        r->u16GivenChecksum = (U16)(b * 256);
        r->eReceiveState = WAITING_NM_CHECKSUM2;
        break;
    case WAITING_NM_CHECKSUM2:
        Store(r, b);
        r->u16GivenChecksum = (U16)(r->u16GivenChecksum + b);
        r->eReceiveState = WAITING_DOLLAR;
        // Unlike u-blox frames, a matching SiRF frame is evaluated in simulation too.
        if (r->u16GivenChecksum == r->u16RunningChecksum) {
            pPort->bBinaryMsgReceived = TRUE;
            EvaluateSirf(pPort, r);
        }
        return TRUE;
    }
    return FALSE;
}

// Drains the port's receive queue into the framer, at most kMessagesPerCall counted messages per
// call.
void T_NMEA_vHandleReceive(BOOLEAN bIgnoreInput, NMEA_PORT_INFO* pPort)
{
    if (!pPort || !pPort->pSerialInfo)
        return;
    const QUEUE q = pPort->pSerialInfo->RxDataQueue;
    U16 w;
    // Input to be ignored is emptied from the queue and dropped, except in simulation, where it is
    // framed as usual.
    if (bIgnoreInput && g_NmeaTask.u32SystemState != STATE_SIMULATION) {
        while (L_QUEUE_Get(q, &w) == 0) {
        }
        return;
    }
    if (!pPort->pRxParseInfo) {
        const PORT_INDEX i = T_NMEA_eGetPortIndex(pPort->eSourceID);
        // The parser state is zeroed once, when the port first gets it.
        RX_PARSE_INFO* r = &s_aRxParse[i < 0 ? 0 : i];
        memset(r, 0, sizeof *r);
        pPort->pRxParseInfo = r;
    }
    pPort->bDataReceived = TRUE;
    int counted = 0;
    while (counted < kMessagesPerCall && L_QUEUE_Get(q, &w) == 0) {
        // With echo on, each raw byte from the internal GPS is copied to UART2's transmit queue
        // before it is framed.
        if (g_NmeaTask.bEchoReceivedData && pPort->eSourceID == ID_INTERNAL_GPS) {
            const BYTE b = (BYTE)w;
            L_QUEUE_Put(Q_TRANSMIT_UART2, &b);
        }
        if (T_NMEA_bFrameByte(pPort, w))
            counted++;
    }
    // The queue signals only when bytes arrive; come back for the rest even
    // if the line has gone quiet.
    if (counted == kMessagesPerCall && L_QUEUE_Inquire(q) > 0) {
        // UART1 and UART2 queues signal their own semaphore; any other queue signals
        // SEMA_QUEUE_RX3.
        const SEMA s = q == Q_RECEIVE_UART1 ? SEMA_QUEUE_RX1 : q == Q_RECEIVE_UART2 ? SEMA_QUEUE_RX2 : SEMA_QUEUE_RX3;
        L_SEMA_Signal(s);
    }
}

// Id 0x41 fills the OTP text; any other id, here 0x0D from EvaluateUblox, fills the LLC text.
void T_NMEA_vStoreEfuseData(U8 u8Id, const U8* pData, int nSize)
{
    char text[sizeof g_NmeaTask.cEfuseOtpString];
    char* dst = u8Id == 0x41 ? g_NmeaTask.cEfuseOtpString : g_NmeaTask.cEfuseLlcString;
    const size_t room = u8Id == 0x41 ? sizeof g_NmeaTask.cEfuseOtpString : sizeof g_NmeaTask.cEfuseLlcString;
    // Formatted outside the lock into a local buffer, but capped at the destination's size so the
    // copy below fits it.
    HexDump(pData, nSize, text, room);
    // The lock is held only for the copy, and the readers and the clearing function take the same
    // lock.
    std::lock_guard<std::mutex> g(s_efuseLock);
    memcpy(dst, text, strlen(text) + 1);
}

void T_NMEA_vGetEfuseData(char* pBuffer, U32 u32Size, U8 which)
{
    if (!pBuffer || u32Size == 0)
        return;
    std::lock_guard<std::mutex> g(s_efuseLock);
    // which == 1 selects the OTP text and any other value the LLC text; snprintf cuts the text to
    // u32Size and terminates it.
    snprintf(pBuffer, u32Size, "%s", which == 1 ? g_NmeaTask.cEfuseOtpString : g_NmeaTask.cEfuseLlcString);
}

void T_NMEA_vClearEfuseData(void)
{
    std::lock_guard<std::mutex> g(s_efuseLock);
    g_NmeaTask.cEfuseOtpString[0] = 0;
    g_NmeaTask.cEfuseLlcString[0] = 0;
}
