/*
 * Reads the factory test limits from the unit's sonar data block through the settings task's
 * mailbox and converts an older layout (V1 or V2) into V3_TEST_PARAMETERS. A converted record is
 * written back over the block's start, and "STTP" is then set to INLINETEST_CONVERTED_PASSED. The
 * block used for loading is one shared static, SDBSonar. The load function holds s_lock across its
 * read, convert and write, so two loads cannot interleave on it. The rest are dialog helpers that
 * draw the test screen's status, key and sonar lines in one size-17 font.
 */
#include "factory/u_inlinetest.h"

#include <string.h>

#include <algorithm>
#include <mutex>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/t_nvram.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_dialog.h"

namespace {

constexpr PRIORITY kMsgPriority = 3;

// Field offsets of the older layouts (little-endian, as stored).
constexpr size_t kBeamData = 8;
// Each V2 array slot starts at offset 12 and is 32 bytes long. Array a sits at 12 + a·32, so the
// max-depth array (a = 2) starts at 76.
constexpr size_t kV2BeamsArrays = 4, kV2Stride = 32; // 8-entry U32 arrays
// V1 arrays are 20 bytes each from the same offset 12, so its max-depth array starts at 12 + 2·20
// = 52.
constexpr size_t kV1Stride = 20;                     // 5-entry U32 arrays
constexpr size_t kV2Floats = 396, kV1Floats = 252;
constexpr size_t kV2Model = 440, kV1Model = 296;
constexpr size_t kV2Contrast = 444, kV1Contrast = 300;
constexpr size_t kV2TestType = 446, kV1TestType = 302;
constexpr size_t kV2MaxCno = 448, kV2MinCno = 449, kV2SatNo = 450;
constexpr size_t kV2AuxMin = 464, kV2AuxMax = 468, kV2Bandwidth = 472;
constexpr size_t kV2Bytes = 476;
constexpr size_t kArrays = 6; // frequency, min depth, max depth, min peak, max peak, noise floor

SONAR_DATA_BLOCK SDBSonar;
std::mutex s_lock;

U32 GetU32(const U8* p)
{
    U32 v;
    memcpy(&v, p, 4);
    return v;
}

float GetFloat(const U8* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

// Sends a read or write request for the block to the settings task and waits for its reply. It
// returns the reply's bSuccess flag, or false when the task's mailbox is not found or the send
// fails. The message is freed on every path that allocated it.
bool SendSonar(CMD_ID cmd, SONAR_DATA_BLOCK* block)
{
    const MBOX nvr = U_TASK_MAILBOX_Find(FCID_TNVR);
    if (nvr == 0)
        return false;
    auto* msg = static_cast<MSG_READ_SONAR_DATA*>(H_MEMORY_pvMalloc(sizeof(MSG_READ_SONAR_DATA)));
    memset(msg, 0, sizeof *msg);
    msg->header.Cmd = cmd;
    msg->pSonarData = block;
    if (L_MBOX_SendWait(nvr, &msg->header.msghdr, kMsgPriority, SEMA_TEST_PARAMS) != 0) {
        H_MEMORY_vFree(msg); // never sent: an unlimited wait ends only answered
        return false;
    }
    const bool ok = msg->bSuccess != FALSE;
    H_MEMORY_vFree(msg);
    return ok;
}

// V1 widened into a zeroed V2 image: fields copied by name.
void WidenV1(const U8* v1, U8* v2)
{
    // The zeroing matters: V1 arrays hold only 5 entries, so entries 5 to 7 of every widened V2
    // array stay zero.
    memset(v2, 0, kV2Bytes);
    memcpy(v2, v1, 12); // beam counts and the beam data's own count
    for (size_t a = 0; a < kArrays; ++a)
        memcpy(v2 + kBeamData + kV2BeamsArrays + a * kV2Stride, v1 + kBeamData + kV2BeamsArrays + a * kV1Stride,
               kV1Stride);
    // Eight floats: speed, water, LCD and battery, each as a min/max pair.
    memcpy(v2 + kV2Floats, v1 + kV1Floats, 32);
    memcpy(v2 + kV2Model, v1 + kV1Model, 4);
    memcpy(v2 + kV2Contrast, v1 + kV1Contrast, 2);
    memcpy(v2 + kV2TestType, v1 + kV1TestType, 2);
}

S16 Cut(float f)
{
    return (S16)(S32)f;
}

// out is not cleared, so fields left unassigned here (receiver number and the reserves) keep
// whatever pOut held. The LCD pair at f+16 and f+20 is not carried over.
void FromV2(const U8* v2, V3_TEST_PARAMETERS* out)
{
    out->u32Version_X10 = V3_TEST_PARAMETERS_VERSION_X10;
    const U8* f = v2 + kV2Floats; // speed min/max, water min/max, lcd min/max, battery min/max
    out->s16MinSpeed = Cut(GetFloat(f + 0));
    out->s16MaxSpeed = Cut(GetFloat(f + 4));
    out->s16MinTransducerTemp = Cut(GetFloat(f + 8));
    out->s16MaxTransducerTemp = Cut(GetFloat(f + 12));
    out->s16MinVoltage = Cut(GetFloat(f + 24));
    out->s16MaxVoltage = Cut(GetFloat(f + 28));
    out->s16MinPaddleWheelTemp = Cut(GetFloat(v2 + kV2AuxMin));
    out->s16MaxPaddleWheelTemp = Cut(GetFloat(v2 + kV2AuxMax));
    out->s16SatelliteNo = v2[kV2SatNo];
    out->s16MinCNOvalue = v2[kV2MinCno];
    out->s16MaxCNOvalue = v2[kV2MaxCno];
    // All eight beams are filled whatever the beam count says. The single V2 bandwidth byte goes
    // to every beam, and each U32 entry is narrowed to S16.
    out->u8NumberMMC_Slots = 1;
    out->u8NumberSonarBeams = v2[0];
    const U8 bandwidth = v2[kV2Bandwidth];
    const U8* arrays = v2 + kBeamData + kV2BeamsArrays;
    for (size_t i = 0; i < 8; ++i) {
        auto at = [&](size_t a) { return (S16)GetU32(arrays + a * kV2Stride + i * 4); };
        V3_BEAM_DATA& b = out->aBeamData[i];
        b.s16TransmitFrequency = at(0);
        b.s16Bandwidth = bandwidth;
        b.s16MinDepth = at(1);
        b.s16MaxDepth = at(2);
        b.s16MinSignalLevel = at(3);
        b.s16MaxSignalLevel = at(4);
        b.s16NoiseFloor = at(5);
    }
}

} // namespace

BOOLEAN U_INLINETEST_bWriteSonarData(SONAR_DATA_BLOCK* pSonar)
{
    return SendSonar(CMD_ID_WRITE_SONAR_DATA, pSonar) ? TRUE : FALSE;
}

BOOLEAN U_INLINETEST_bConvertBlock(SONAR_DATA_BLOCK* pBlock, V3_TEST_PARAMETERS* pOut)
{
    U8* b = reinterpret_cast<U8*>(pBlock);
    // The first two 16-bit words, the first in the upper half.
    const U32 head = ((U32)pBlock->au16Data[0] << 16) | pBlock->au16Data[1];
    // The result is at most 9 only when au16Data[0] is 0 and au16Data[1] is 9 or less. A current
    // record starts with version 30, so au16Data[0] is 30, head is 30·65536, and its bytes are
    // copied unchanged.
    if (head > 9) {
        memcpy(pOut, b, sizeof *pOut);
        return FALSE;
    }
    // last ends as one past the final nonzero byte of the block, or 0 for an all-zero block.
    size_t last = sizeof *pBlock;
    while (last > 0 && b[last - 1] == 0)
        --last;
    U8 v2[kV2Bytes];
    // An all-zero block, or one whose last nonzero byte sits at offset 300 or lower, is taken as
    // V1 and widened. Anything longer is read as V2 from its first 476 bytes.
    if (last == 0 || last - 1 <= 300)
        WidenV1(b, v2);
    else
        memcpy(v2, b, kV2Bytes);
    FromV2(v2, pOut);
    // Only the first 264 bytes are overwritten; the rest of the block keeps its old bytes.
    memcpy(b, pOut, sizeof *pOut);
    return TRUE;
}

void U_INLINETEST_vLoadTestParametersUserTest(V3_TEST_PARAMETERS* pOut)
{
    std::lock_guard<std::mutex> lock(s_lock);
    // The read's result is ignored. If it fails, SDBSonar keeps what the previous load left in it.
    SendSonar(CMD_ID_READ_SONAR_DATA, &SDBSonar);
    if (!U_INLINETEST_bConvertBlock(&SDBSonar, pOut))
        return;
    // Runs only after a conversion, so a record already in the current layout is never rewritten.
    SendSonar(CMD_ID_WRITE_SONAR_DATA, &SDBSonar);
    H_DATABASE_bUpdateEverythingU32(FCID_STTP, INLINETEST_CONVERTED_PASSED, 1, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

namespace {

const FONT_DEF* Font()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

} // namespace

void U_INLINETEST_vDrawStatusMessage(BITMAP* pBitmap, const char* pText)
{
    U_DIALOG_vDrawDialog(pBitmap, pText, Font(), nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_SCREEN_CENTER);
}

void U_INLINETEST_vDrawKeyMessage(BITMAP* pBitmap, const char* pPrompt, const char* pLast, const char* pPrevious)
{
    U_INLINETEST_vDrawStatusMessage(pBitmap, pPrompt);
    POINT at = {2, 28};
    const U32 height = U_DIALOG_u32DrawMessageBlock(pBitmap, pLast, Font(), 0, JUSTIFICATION_LEFT, JUSTIFICATION_TOP,
                                                    &at, 800, gCOLOR_pcolColorTable[35], gCOLOR_pcolColorTable[32]);
    // The previous-key block starts directly below the last-key block, using the height that call
    // returned.
    at = {2, 28 + (S32)height};
    U_DIALOG_u32DrawMessageBlock(pBitmap, pPrevious, Font(), 0, JUSTIFICATION_LEFT, JUSTIFICATION_TOP, &at, 800,
                                 gCOLOR_pcolColorTable[35], gCOLOR_pcolColorTable[32]);
}

void U_INLINETEST_vDrawSonarData(BITMAP* pBitmap, const char* pText, U32 u32Line)
{
    const S32 y = pBitmap->s32ClipTop - pBitmap->pixels_high * ((S32)u32Line - 1) / 8 - 2;
    POINT at = {0, y};
    // The box is the text width plus 8, capped at the bitmap width minus 2, or 0 when that is
    // negative.
    const U32 width = std::min<U32>(G_STRING_u32GetWidth(Font(), reinterpret_cast<const BYTE*>(pText)) + 8,
                                    (U32)std::max(pBitmap->pixels_wide - 2, 0));
    U_DIALOG_vDrawMessageBlockOutlined(pBitmap, pText, Font(), 0, JUSTIFICATION_CENTER, JUSTIFICATION_TOP, &at, width,
                                       gCOLOR_pcolColorTable[35], gCOLOR_pcolColorTable[32],
                                       gCOLOR_pcolColorTable[32]);
}
