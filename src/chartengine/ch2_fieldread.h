// Reads of fields inside one record body: a field that would reach past the
// record's end answers CH2_STATUS_BAD_RECORD without reading, so a corrupt
// length or count never walks into the next record or past the file.
#pragma once
#include "chartengine/ch2_types.h"

inline bool ch2_FieldFits(const CHARTCONTEXT2* c, UINT32 end, UINT32 n)
{
    return c->Address <= end && end - c->Address >= n;
}

inline ERRORCODE ch2_FieldByte(CHARTCONTEXT2* c, UINT32 end, UINT* pValue)
{
    *pValue = 0;
    if (!ch2_FieldFits(c, end, 1))
        return CH2_STATUS_BAD_RECORD;
    return ch2_ReadByte(c, pValue);
}

inline ERRORCODE ch2_FieldWord(CHARTCONTEXT2* c, UINT32 end, UINT* pValue)
{
    *pValue = 0;
    if (!ch2_FieldFits(c, end, 2))
        return CH2_STATUS_BAD_RECORD;
    return ch2_ReadWord(c, pValue);
}

inline ERRORCODE ch2_FieldLong(CHARTCONTEXT2* c, UINT32 end, UINT32* pValue)
{
    *pValue = 0;
    if (!ch2_FieldFits(c, end, 4))
        return CH2_STATUS_BAD_RECORD;
    return ch2_ReadLong(c, pValue);
}

// A length or count of the record's length width (1, 2, otherwise 4 bytes).
inline ERRORCODE ch2_FieldLength(CHARTCONTEXT2* c, UINT32 end, UCHAR width, UINT32* pValue)
{
    UINT v = 0;
    ERRORCODE e;
    if (width == 1)
        e = ch2_FieldByte(c, end, &v);
    else if (width == 2)
        e = ch2_FieldWord(c, end, &v);
    else
        return ch2_FieldLong(c, end, pValue);
    *pValue = v;
    return e;
}

// Moves past n bytes of the body.
inline ERRORCODE ch2_FieldSkip(CHARTCONTEXT2* c, UINT32 end, UINT32 n)
{
    if (!ch2_FieldFits(c, end, n))
        return CH2_STATUS_BAD_RECORD;
    c->Address += n;
    return CH2_STATUS_SUCCESS;
}
