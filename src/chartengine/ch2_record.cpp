// Record heads and the walk along a chart file's record chain.
#include "chartengine/ch2_record.h"

void SetRecordContext(RECORDCONTEXT2* r, SINT chartId, UINT32 address)
{
    r->sChartContext.ChartId = chartId;
    r->sChartContext.Address = address;
    r->sChartContext.ReadingType = CH2_READ_PLAIN;
}

void SetRecordPointer(RECORDCONTEXT2* r, UINT32 address) { r->sChartContext.Address = address; }

void SetRecordReadingType(RECORDCONTEXT2* r, SINT type) { r->sChartContext.ReadingType = type; }

ERRORCODE MoveRecordPointer(RECORDCONTEXT2* r, SINT n)
{
    // Computed in 64 bits so a move past either end is caught: address 5 with n = -10 gives -5 and
    // fails.
    const S64 a = (S64)r->sChartContext.Address + n;
    if (a < 0 || a > (S64)0xFFFFFFFFu)
        return CH2_STATUS_BAD_RECORD;
    r->sChartContext.Address = (UINT32)a;
    return CH2_STATUS_SUCCESS;
}

void ResetRecordPointer(RECORDCONTEXT2* r) { r->sChartContext.Address = 0; }

void NextRecord(RECORDCONTEXT2* r) { r->sChartContext.Address = r->ulNextRecordAddress; }

ERRORCODE GetRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType)
{
    *pType = 0;
    UINT word = 0;
    ERRORCODE e = ch2_ReadWord(&r->sChartContext, &word);
    if (CH2_bIsError(e))
        return e;
    r->usRecordType = (UINT16)word;
    // Bits 6 and 7 give the width of the length field. Header 0x8040 gives 01, a 2-byte length,
    // while 10 and 11 both mean 4 bytes.
    const UINT widthBits = (word >> 6) & 3;
    UINT32 length = 0;
    if (widthBits == 0) {
        r->ucNoOfBytesForLengthsWithinRecord = 1;
        UINT v = 0;
        e = ch2_ReadByte(&r->sChartContext, &v);
        length = v;
    } else if (widthBits == 1) {
        r->ucNoOfBytesForLengthsWithinRecord = 2;
        UINT v = 0;
        e = ch2_ReadWord(&r->sChartContext, &v);
        length = v;
    } else {
        r->ucNoOfBytesForLengthsWithinRecord = 4;
        e = ch2_ReadLong(&r->sChartContext, &length);
    }
    if (CH2_bIsError(e))
        return e;
    r->ulRecordLength = length;
    // ulRecordAddress is the body's address after the head, not the head's own address.
    r->ulRecordAddress = r->sChartContext.Address;
    const U64 next = (U64)r->ulRecordAddress + length;
    if (next > 0xFFFFFFFFu) {
        // A body ending past the address space is no record; keep the chain from
        // wrapping back to the file's start.
        r->ulNextRecordAddress = r->ulRecordAddress;
        return CH2_STATUS_BAD_RECORD;
    }
    r->ulNextRecordAddress = (UINT32)next;
    *pType = (SINT)(word & CH2_HEADER_TYPE_MASK);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE GetNextRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType)
{
    NextRecord(r);
    return GetRecordTypeAndLength(r, pType);
}

void ch2_InitLoopGuard(CH2_LOOPGUARD* g)
{
    g->ulSaved = 0;
    g->ulPower = 1;
    g->ulSteps = 0;
    g->bSaved = FALSE;
}

// Each jump is compared with a single saved address. After ulPower jumps without a match, the
// current address is saved and the window doubles, capped so that ulPower cannot overflow.
ERRORCODE ch2_LoopGuardStep(CH2_LOOPGUARD* g, UINT32 address)
{
    if (g->bSaved && address == g->ulSaved)
        return CH2_STATUS_BAD_RECORD;
    g->ulSteps++;
    if (!g->bSaved || g->ulSteps >= g->ulPower) {
        g->ulSaved = address;
        g->bSaved = TRUE;
        if (g->ulPower < 0x80000000u)
            g->ulPower *= 2;
        g->ulSteps = 0;
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE FindRecord(RECORDCONTEXT2* r, SINT type, SINT* pFound)
{
    *pFound = 0;
    CH2_LOOPGUARD guard;
    ch2_InitLoopGuard(&guard);
    for (;;) {
        SINT t = 0;
        ERRORCODE e = GetRecordTypeAndLength(r, &t);
        if (CH2_bIsError(e))
            return e;
        // A record of the wanted type whose valid bit is clear is passed like any other record.
        if (t == type && IsRecordValid(r)) {
            *pFound = t;
            return CH2_STATUS_SUCCESS;
        }
        if (t == CH2_RECORD_LINK) {
            // Links are followed whatever their valid bit says.
            if (r->ulRecordLength < 4)
                return CH2_STATUS_BAD_RECORD;
            UINT32 target = 0;
            e = ch2_ReadLong(&r->sChartContext, &target);
            if (CH2_bIsError(e))
                return e;
            // The end marker returns success with *pFound still 0.
            if (target == CH2_END_OF_CHAIN)
                return CH2_STATUS_SUCCESS;
            // Only link targets feed the guard, because steps between links always move forward.
            e = ch2_LoopGuardStep(&guard, target);
            if (CH2_bIsError(e))
                return e;
            SetRecordPointer(r, target);
        } else {
            // Every head is at least 3 bytes and the end cannot wrap, so this step
            // always moves forward.
            NextRecord(r);
        }
    }
}

ERRORCODE SkipBlockWithinRecord(CHARTCONTEXT2* c, SINT* pLength)
{
    *pLength = 0;
    UINT length = 0;
    ERRORCODE e = ch2_ReadWord(c, &length);
    if (CH2_bIsError(e))
        return e;
    // Refuses a skip that would carry the address past 2^32 - 1, leaving the address unchanged.
    if ((U64)c->Address + length > 0xFFFFFFFFu)
        return CH2_STATUS_BAD_RECORD;
    c->Address += length;
    *pLength = (SINT)length;
    return CH2_STATUS_SUCCESS;
}

BOOL IsEndOfRecord(const RECORDCONTEXT2* r) { return r->sChartContext.Address >= r->ulNextRecordAddress; }

BOOL NotEndOfRecord(const RECORDCONTEXT2* r) { return !IsEndOfRecord(r); }

BOOL IsRecordValid(const RECORDCONTEXT2* r) { return (r->usRecordType & CH2_HEADER_VALID) != 0; }

BOOL IsRecordDeleted(const RECORDCONTEXT2* r) { return !IsRecordValid(r); }

ERRORCODE ch2_ChartPresence(SINT chartId)
{
    CHARTCONTEXT2 c = {chartId, CH2_PRESENCE_ADDRESS, CH2_READ_PLAIN};
    UINT32 mark = 0;
    // The mark is read with the plain reading type at the fixed presence address.
    const ERRORCODE e = ch2_ReadLong(&c, &mark);
    if (e == CH2_STATUS_BEYOND_FILE)
        return CH2_STATUS_NO_CHART_IMAGE; // too short to hold a chart image
    if (CH2_bIsError(e))
        return e;
    return mark == CH2_PRESENCE_MARK ? CH2_STATUS_SUCCESS : CH2_STATUS_NO_CHART_IMAGE;
}
