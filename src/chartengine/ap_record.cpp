// The aerial-photo files share the vector charts' record layout, so the reader
// is the same code; only the mark differs.
#include "chartengine/ap_record.h"

#include "chartengine/ch2_record.h"

// Each ap_ function hands its arguments unchanged to the vector charts' reader of the same name
// and returns its result, so a RECORDCONTEXT2 set here may be moved on with either set of calls.
void ap_SetRecordContext(RECORDCONTEXT2* r, SINT chartId, UINT32 address) { SetRecordContext(r, chartId, address); }

void ap_SetRecordPointer(RECORDCONTEXT2* r, UINT32 address) { SetRecordPointer(r, address); }

void ap_SetRecordReadingType(RECORDCONTEXT2* r, SINT type) { SetRecordReadingType(r, type); }

ERRORCODE ap_MoveRecordPointer(RECORDCONTEXT2* r, SINT n) { return MoveRecordPointer(r, n); }

void ap_NextRecord(RECORDCONTEXT2* r) { NextRecord(r); }

ERRORCODE ap_GetRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType) { return GetRecordTypeAndLength(r, pType); }

ERRORCODE ap_GetNextRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType)
{
    return GetNextRecordTypeAndLength(r, pType);
}

ERRORCODE ap_FindRecord(RECORDCONTEXT2* r, SINT type, SINT* pFound) { return FindRecord(r, type, pFound); }

BOOL ap_IsEndOfRecord(const RECORDCONTEXT2* r) { return IsEndOfRecord(r); }

BOOL ap_IsRecordDeleted(const RECORDCONTEXT2* r) { return IsRecordDeleted(r); }

ERRORCODE ap_ChartPresence(SINT chartId)
{
    // The long at CH2_PRESENCE_ADDRESS is read as plain bytes. A read beyond the file's end means
    // the file is too short to hold the mark, so it counts as no chart; any other error is passed
    // out as it is.
    CHARTCONTEXT2 c = {chartId, CH2_PRESENCE_ADDRESS, CH2_READ_PLAIN};
    UINT32 mark = 0;
    const ERRORCODE e = ch2_ReadLong(&c, &mark);
    if (e == CH2_STATUS_BEYOND_FILE)
        return AP_STATUS_NO_CHART;
    if (CH2_bIsError(e))
        return e;
    return mark == AP_PRESENCE_MARK ? AP_STATUS_SUCCESS : AP_STATUS_NO_CHART;
}
