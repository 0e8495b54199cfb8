// Coordinate runs: a start point and a stream of relative steps, scaled down to
// the view with exact carry of the part below one pixel, or multiplied up when
// over-zoomed. A run is read at most CH2_MAX_STEPS_PER_RUN steps far: a run
// without its end code is corrupt, not a reason to decode the rest of the file.
#include "chartengine/ch2_vector.h"

#include "chartengine/ch2_fieldread.h"
#include "chartengine/ch2_try.h"

namespace {

constexpr SINT kMinScaling = -14;
constexpr SINT kMaxScaling = 6;
constexpr UINT kStepEnd = 0x00;
constexpr UINT kStepAbsolute = 0x88;
constexpr UINT kStepBytePair = 0x89;
// A step takes at most 5 bytes (0x88 and two words).
constexpr UINT32 kMaxRunBytes = 4 + 5 * CH2_MAX_STEPS_PER_RUN;

SINT Nibble(UINT n) { return n <= 8 ? (SINT)n : (SINT)n - 16; }

// The last address a run starting at runStart may read below.
UINT32 RunLimit(UINT32 runStart)
{
    return runStart > 0xFFFFFFFFu - kMaxRunBytes ? 0xFFFFFFFFu : runStart + kMaxRunBytes;
}

struct Step {
    bool end;
    bool absolute;
    SINT dx, dy; // relative step, or the absolute point minus the view origin
};

ERRORCODE ReadStep(CHARTCONTEXT2* c, UINT32 limit, const CHARTVIEW2* view, Step* s)
{
    UINT code;
    // Running into the limit means the run has no end code.
    CH2_TRY_SUCCESS(ch2_FieldByte(c, limit, &code));
    s->end = code == kStepEnd;
    s->absolute = code == kStepAbsolute;
    s->dx = s->dy = 0;
    UINT hi = code >> 4, lo = code & 0x0F;
    UINT a, b;
    if (s->end)
        return CH2_STATUS_SUCCESS;
    if (s->absolute) {
        CH2_TRY_SUCCESS(ch2_FieldWord(c, limit, &a));
        CH2_TRY_SUCCESS(ch2_FieldWord(c, limit, &b));
        s->dx = (SINT)(a - view->ulViewOrigX);
        s->dy = (SINT)(b - view->ulViewOrigY);
    } else if (code == kStepBytePair) {
        CH2_TRY_SUCCESS(ch2_FieldByte(c, limit, &a));
        CH2_TRY_SUCCESS(ch2_FieldByte(c, limit, &b));
        s->dx = (SCHAR)a;
        s->dy = (SCHAR)b;
    } else if (hi == 8) {
        CH2_TRY_SUCCESS(ch2_FieldByte(c, limit, &a));
        s->dx = (SCHAR)a;
        s->dy = Nibble(lo);
    } else if (lo == 8) {
        CH2_TRY_SUCCESS(ch2_FieldByte(c, limit, &b));
        s->dx = Nibble(hi);
        s->dy = (SCHAR)b;
    } else {
        s->dx = Nibble(hi);
        s->dy = Nibble(lo);
    }
    return CH2_STATUS_SUCCESS;
}

// Appends the vector context's current point; true when the buffer is full.
bool Append(VECTORCONTEXT2* v, MAPDATA2* out)
{
    out->iBuf[out->iCount++] = v->iAbsoluteX;
    out->iBuf[out->iCount++] = v->iAbsoluteY;
    return out->iCount > CH2_MAPDATA_SIZE - 1;
}

// Places an absolute point (view-relative card units) at scaling s.
void PlaceAbsolute(VECTORCONTEXT2* v, SINT x, SINT y, SINT s)
{
    if (s >= 0) {
        SINT mask = (1 << s) - 1;
        v->iAbsoluteX = x >> s;
        v->iAbsoluteY = y >> s;
        v->iRemdX = x & mask;
        v->iRemdY = y & mask;
    } else {
        v->iAbsoluteX = (SINT)((UINT)x << -s);
        v->iAbsoluteY = (SINT)((UINT)y << -s);
        v->iRemdX = v->iRemdY = 0;
    }
}

// Whole-pixel move of one axis at scaling s, carrying the remainder.
SINT Carry(SINT d, SINT s, SINT* remainder)
{
    SINT unit = 1 << s;
    SINT whole = d / unit; // toward zero, like the step tables
    *remainder += d - whole * unit;
    if (*remainder < 0) {
        *remainder += unit;
        whole--;
    } else if (*remainder >= unit) {
        *remainder -= unit;
        whole++;
    }
    return whole;
}

bool ScalingUsable(SINT s) { return s >= kMinScaling && s <= kMaxScaling; }

ERRORCODE Decode(CHARTCONTEXT2* c, CHARTVIEW2* view, VECTORCONTEXT2* v, MAPDATA2* out)
{
    return view->iScaling >= 0 ? ch2_ScaleVector(c, view, v, out) : ch2_OverzoomVector(c, view, v, out);
}

// Reads the pointer at the read position and decodes its run from the start.
ERRORCODE StartRun(CHARTCONTEXT2* c, CHARTVIEW2* view, VECTORCONTEXT2* v, MAPDATA2* out)
{
    c->ReadingType = CH2_READ_VECTOR_POINTERS;
    UINT32 pointer;
    CH2_TRY_SUCCESS(ch2_ReadLong(c, &pointer));
    v->ulCurrentAddressOfSpatialData = pointer & 0x3FFFFFFFu;
    v->bIsHiddenLine = (pointer & 0x40000000u) ? TRUE : FALSE;
    v->ulAddressOfNextCOORDS = c->Address;
    c->Address = v->ulCurrentAddressOfSpatialData;
    c->ReadingType = CH2_READ_COORDINATES;
    UINT x, y;
    CH2_TRY_SUCCESS(ch2_ReadWord(c, &x));
    CH2_TRY_SUCCESS(ch2_ReadWord(c, &y));
    PlaceAbsolute(v, (SINT)(x - view->ulViewOrigX), (SINT)(y - view->ulViewOrigY), view->iScaling);
    if (Append(v, out))
        return CH2_STATUS_BUFFER_FULL;
    return Decode(c, view, v, out);
}

ERRORCODE Walk(MAPCONTEXT2* m, LAYERCONTEXT2* l, FEATURECONTEXT2* f, VECTORCONTEXT2* v, MAPDATA2* out,
               bool secondList)
{
    out->iCount = 0;
    CHARTVIEW2* view = &m->sChartView;
    if (!ScalingUsable(view->iScaling))
        return CH2_STATUS_BAD_RECORD;
    CHARTCONTEXT2* c = &m->sRecordContext.sChartContext;
    const UINT32 end = f->ulEndOfFeatureRecord;
    ERRORCODE e;
    switch (l->usCurrentState) {
    case LAYERSTATE_RETRIVED_FEATURE2: {
        c->Address = f->ulVectorOrRelationDataAddress;
        c->ReadingType = CH2_READ_VECTOR_POINTERS;
        UINT32 n;
        CH2_TRY_SUCCESS(ch2_FieldLength(c, end, f->ucLengthWidthOfFeatureRecord, &n));
        if (secondList) {
            if (n > (end - c->Address) / 4)
                return CH2_STATUS_BAD_RECORD;
            c->Address += n * 4;
            CH2_TRY_SUCCESS(ch2_FieldLength(c, end, f->ucLengthWidthOfFeatureRecord, &n));
        }
        // Every pointer must lie inside the feature's record.
        if (n > (end - c->Address) / 4)
            return CH2_STATUS_BAD_RECORD;
        v->ulNumberOfPointerInTheCOORDS = n;
        v->ulCOORDSPointerCounter = 0;
        if (n == 0) {
            l->usCurrentState = LAYERSTATE_ENDOF_RECORD2;
            return CH2_STATUS_SUCCESS;
        }
        e = StartRun(c, view, v, out);
        break;
    }
    case LAYERSTATE_BUFFER_RETURNED2:
        c->Address = v->ulAddressOfNextCOORDS;
        if (v->ulCOORDSPointerCounter >= v->ulNumberOfPointerInTheCOORDS || !ch2_FieldFits(c, end, 4))
            return CH2_STATUS_BAD_RECORD;
        e = StartRun(c, view, v, out);
        break;
    case LAYERSTATE_BUFFER_FULL2:
        c->Address = v->uiCurrentMemoryLocation;
        c->ReadingType = CH2_READ_COORDINATES;
        Append(v, out);
        e = Decode(c, view, v, out);
        break;
    default:
        return CH2_STATUS_SUCCESS;
    }
    if (e == CH2_STATUS_BUFFER_FULL) {
        l->usCurrentState = LAYERSTATE_BUFFER_FULL2;
        v->uiCurrentMemoryLocation = c->Address;
        return e;
    }
    if (e != CH2_STATUS_SUCCESS)
        return e;
    v->ulCOORDSPointerCounter++;
    if (v->ulCOORDSPointerCounter >= v->ulNumberOfPointerInTheCOORDS) {
        l->usCurrentState = LAYERSTATE_ENDOF_RECORD2;
        return CH2_STATUS_SUCCESS;
    }
    l->usCurrentState = LAYERSTATE_BUFFER_RETURNED2;
    CHARTCONTEXT2 peek = {c->ChartId, v->ulAddressOfNextCOORDS, CH2_READ_VECTOR_POINTERS};
    UINT32 next;
    CH2_TRY_SUCCESS(ch2_FieldLong(&peek, end, &next));
    return (next & 0x80000000u) ? CH2_STATUS_SUCCESS : CH2_STATUS_RUN_NOT_CONTINUED;
}

} // namespace

ERRORCODE ch2_ScaleVector(CHARTCONTEXT2* pChart, CHARTVIEW2* pView, VECTORCONTEXT2* pVector, MAPDATA2* pOut)
{
    const SINT s = pView->iScaling;
    if (s < 0 || s > kMaxScaling)
        return CH2_STATUS_BAD_RECORD;
    const UINT32 limit = RunLimit(pVector->ulCurrentAddressOfSpatialData);
    for (;;) {
        Step step;
        CH2_TRY_SUCCESS(ReadStep(pChart, limit, pView, &step));
        if (step.end) {
            pVector->iRemdX = pVector->iRemdY = 0;
            return CH2_STATUS_SUCCESS;
        }
        if (step.absolute) {
            PlaceAbsolute(pVector, step.dx, step.dy, s);
        } else {
            SINT qx = Carry(step.dx, s, &pVector->iRemdX);
            SINT qy = Carry(step.dy, s, &pVector->iRemdY);
            if (qx == 0 && qy == 0)
                continue; // moved by less than a pixel
            pVector->iAbsoluteX = (SINT)((UINT)pVector->iAbsoluteX + (UINT)qx);
            pVector->iAbsoluteY = (SINT)((UINT)pVector->iAbsoluteY + (UINT)qy);
        }
        if (Append(pVector, pOut))
            return CH2_STATUS_BUFFER_FULL;
    }
}

ERRORCODE ch2_OverzoomVector(CHARTCONTEXT2* pChart, CHARTVIEW2* pView, VECTORCONTEXT2* pVector, MAPDATA2* pOut)
{
    const SINT s = pView->iScaling;
    if (s >= 0 || s < kMinScaling)
        return CH2_STATUS_BAD_RECORD;
    const UINT32 limit = RunLimit(pVector->ulCurrentAddressOfSpatialData);
    const SINT factor = 1 << -s;
    for (;;) {
        Step step;
        CH2_TRY_SUCCESS(ReadStep(pChart, limit, pView, &step));
        if (step.end)
            return CH2_STATUS_SUCCESS;
        if (step.absolute) {
            PlaceAbsolute(pVector, step.dx, step.dy, s);
        } else {
            // Wraps rather than overflows on a corrupt run of huge steps.
            pVector->iAbsoluteX = (SINT)((UINT)pVector->iAbsoluteX + (UINT)(step.dx * factor));
            pVector->iAbsoluteY = (SINT)((UINT)pVector->iAbsoluteY + (UINT)(step.dy * factor));
        }
        if (Append(pVector, pOut))
            return CH2_STATUS_BUFFER_FULL;
    }
}

ERRORCODE ch2_InterpretCOORDData(MAPCONTEXT2* pMap, VECTORCONTEXT2* pVector, MAPDATA2* pOut)
{
    pOut->iCount = 0;
    if (!ScalingUsable(pMap->sChartView.iScaling))
        return CH2_STATUS_BAD_RECORD;
    return StartRun(&pMap->sRecordContext.sChartContext, &pMap->sChartView, pVector, pOut);
}

ERRORCODE ch2_GetVector(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, VECTORCONTEXT2* pVector,
                        MAPDATA2* pOut)
{
    return Walk(pMap, pLayer, pFeature, pVector, pOut, false);
}

ERRORCODE ch2_GetVectorForBridge(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature,
                                 VECTORCONTEXT2* pVector, MAPDATA2* pOut)
{
    return Walk(pMap, pLayer, pFeature, pVector, pOut, true);
}
