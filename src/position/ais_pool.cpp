// The AIS target pool: decoding a sentence into a record and merging it.
#include "position/ais_pool.h"

#include <string.h>

#include "position/ais_manager.h"

using ais_manager::aisDataABM;
using ais_manager::aisDataBBM;
using ais_manager::aisDataVDM;
using ais_manager::AISManager;

namespace {

AISManager& Manager()
{
    static AISManager s_manager;
    return s_manager;
}

void ClearEntry(ais_DeviceInfo& e)
{
    memset(&e, 0, sizeof e);
    e.aisInfo.NavStatus = NAV_STATUS_NOT_DEFINED;
    e.aisInfo.PosAccuracy = LOWER_TEN_METERS;
}

// Entries move whole, so a record never mixes with its neighbour's.
U32 ais_InsertTarget(AISPOOL* pPool, const aisTargetINFO& info, ULONG time)
{
    UINT n = pPool->NumOfTargets;
    if (n >= (UINT)AIS_MAX_TARGETS)
        return AIS_POOL_FULL; // live targets keep their places; the newcomer waits for one to age out
    UINT i = 0;
    while (i < n && pPool->TargetStruct[i].aisInfo.MMSI < info.MMSI)
        ++i;
    for (UINT k = n; k > i; --k)
        pPool->TargetStruct[k] = pPool->TargetStruct[k - 1];
    ais_DeviceInfo& e = pPool->TargetStruct[i];
    ClearEntry(e);
    e.aisInfo = info;
    e.ReceiveLastTime = (UT_TIMEOFS)time;
    e.bAisAlarmActive = FALSE;
    e.bAisAlarmCleared = FALSE;
    pPool->NumOfTargets = n + 1;
    return AIS_OK;
}

} // namespace

U32 ais_InitStruct(AISPOOL* pPool)
{
    for (ais_DeviceInfo& e : pPool->TargetStruct)
        ClearEntry(e);
    pPool->NumOfTargets = 0;
    return AIS_OK;
}

void ais_ResetAssembly(void) { Manager().ResetAssembly(); }

U32 ais_ResetABM(AISPOOL* pPool, unsigned*, unsigned*, char*) { return ais_InitStruct(pPool); }

U32 ais_DecodeVDM(AISPOOL* pPool, unsigned* pTotal, unsigned* pNumber, char* pSentence, ULONG* pTime)
{
    if (!pPool || !pSentence)
        return AIS_ERR_NO_SENTENCE;
    unsigned total = 0, number = 0;
    aisDataVDM data;
    memset(&data, 0, sizeof data);
    U32 r = Manager().ais_DecodeSentence(pSentence, total, number, data);
    if (r == AIS_OK || r == AIS_BAD_HEADER) {
        if (pTotal && (total || number))
            *pTotal = total;
        if (pNumber && (total || number))
            *pNumber = number;
    }
    AISMessage* msg = data.Message;
    if (r != AIS_OK) {
        AISReader::FreeMessage(msg);
        return r;
    }
    if (!msg)
        return AIS_OK;
    // Parts 2 and 3 of message 24 are not defined: they carry nothing to merge.
    if (data.FragmentNumber != data.FragmentCount || (msg->MessageNumber == 24 && msg->PartNumber > 1)) {
        AISReader::FreeMessage(msg);
        return AIS_OK;
    }

    aisTargetINFO info;
    memset(&info, 0, sizeof info);
    U32 st = Manager().DecodeData(msg, info);
    info.validTarget = st == AIS_OK ? TRUE : FALSE;
    ULONG now = pTime ? *pTime : 0;

    int found = -1;
    for (UINT i = 0; i < pPool->NumOfTargets; ++i) {
        const aisTargetINFO& t = pPool->TargetStruct[i].aisInfo;
        if (t.validityFlag[MMSI_FLAG_INDEX] && t.MMSI == info.MMSI) {
            found = (int)i;
            break;
        }
    }
    if (found >= 0) {
        Manager().UpdateData(msg->MessageNumber, msg->PartNumber, info, pPool->TargetStruct[found].aisInfo);
        pPool->TargetStruct[found].ReceiveLastTime = (UT_TIMEOFS)now;
    } else {
        U32 ins = ais_InsertTarget(pPool, info, now);
        if (ins != AIS_OK)
            st = ins;
    }
    AISReader::FreeMessage(msg);
    return st;
}

U32 ais_DecodeABM(AISPOOL*, unsigned* pTotal, unsigned* pNumber, char* pSentence)
{
    unsigned t = 0, n = 0;
    aisDataABM data{};
    U32 r = Manager().ais_DecodeSentence(pSentence, pTotal ? *pTotal : t, pNumber ? *pNumber : n, data);
    return r;
}

U32 ais_DecodeBBM(AISPOOL*, unsigned* pTotal, unsigned* pNumber, char* pSentence)
{
    unsigned t = 0, n = 0;
    aisDataBBM data{};
    U32 r = Manager().ais_DecodeSentence(pSentence, pTotal ? *pTotal : t, pNumber ? *pNumber : n, data);
    return r;
}

U32 ais_RemoveTarget(AISPOOL* pPool, UINT index)
{
    UINT n = pPool->NumOfTargets;
    if (index >= n)
        return AIS_NOT_ACCEPTABLE;
    for (UINT k = index; k + 1 < n; ++k)
        pPool->TargetStruct[k] = pPool->TargetStruct[k + 1];
    pPool->TargetStruct[n - 1].aisInfo.validTarget = FALSE;
    pPool->NumOfTargets = n - 1;
    return AIS_OK;
}

U32 ais_CopyTarget(aisTargetINFO* pDst, aisTargetINFO* pSrc)
{
    if (!pSrc->validTarget) {
        pDst->validTarget = FALSE;
        return AIS_OK;
    }
    *pDst = *pSrc;
    // Strings end at their first NUL; nothing after it is carried over.
    memset(pDst->Name, 0, sizeof pDst->Name);
    memset(pDst->CallSign, 0, sizeof pDst->CallSign);
    memset(pDst->Destination, 0, sizeof pDst->Destination);
    memcpy(pDst->Name, pSrc->Name, strnlen((const char*)pSrc->Name, sizeof pDst->Name - 1));
    memcpy(pDst->CallSign, pSrc->CallSign, strnlen((const char*)pSrc->CallSign, sizeof pDst->CallSign - 1));
    memcpy(pDst->Destination, pSrc->Destination,
           strnlen((const char*)pSrc->Destination, sizeof pDst->Destination - 1));
    pDst->validTarget = TRUE;
    return AIS_OK;
}

U32 ais_CopyData(AISPOOL* pSrc, AISPOOL* pDst)
{
    memcpy(pDst, pSrc, sizeof *pDst);
    return AIS_OK;
}

U32 ais_MsgCheck(char* pSentence, enCode_ais* pKind)
{
    enCode_ais kind = AIS_CODE_NONE;
    U32 r = AISManager::ais_MsgCheck(pSentence, kind);
    if (r == AIS_BAD_CHECKSUM) {
        // Some receivers send "<" as "?"; try again with it restored.
        char* payload = nullptr;
        bool changed = false;
        if (AISManager::ais_GetEncaplsulatedString(pSentence, payload) == AIS_OK) {
            for (char* p = payload; *p && *p != ',' && *p != '*' && *p != '\r'; ++p)
                if (*p == '?') {
                    *p = '<';
                    changed = true;
                }
        }
        if (changed) {
            r = AISManager::ais_MsgCheck(pSentence, kind);
            if (r == AIS_NO_CHECKSUM)
                r = AIS_OK;
        }
    }
    if (pKind)
        *pKind = kind;
    return r;
}
