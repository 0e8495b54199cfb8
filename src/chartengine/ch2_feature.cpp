// The feature walk of a layer. Every field is read within its record: a record
// whose inner fields (attribute part, vector lists, entries, relation data) do
// not fit its body is passed over and the walk goes on with the next record.
// The chain itself only moves forward (a group's skip address must lie past the
// group record), so a corrupt card cannot make the walk loop.
#include "chartengine/ch2_feature.h"

#include "chartengine/ch2_fieldread.h"
#include "chartengine/ch2_record.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_zoom.h"
#include "geo/nv_calc.h"

namespace {

// Image pixels of a chart-view coordinate: (v - origin) shifted by the scaling.
SINT ViewPixel(UINT v, UINT32 origin, SINT scaling)
{
    // The offset from the view origin is taken as a signed difference, so a coordinate left of or
    // below the origin gives a negative pixel. A positive scaling shifts right, capped at 31. A
    // negative one shifts left on the unsigned value, and a shift of 32 or more gives 0. For
    // example, with v=1000 and origin=200, scaling 2 gives 800>>2=200 and scaling -1 gives 1600.
    SINT d = (SINT)(v - origin);
    if (scaling > 0)
        return d >> (scaling > 31 ? 31 : scaling);
    UINT shift = (UINT)(-scaling);
    if (shift >= 32)
        return 0;
    return (SINT)((UINT)d << shift);
}

// State of one ch2_GetFeature call, shared by every reader below. end is the first address past
// the current record and bounds every field read. width is the record's byte width for lengths.
// The four filters are chosen once from the caller's flags.
struct Walk {
    MAPCONTEXT2* m;
    LAYERCONTEXT2* l;
    FEATURECONTEXT2* f;
    CHARTCONTEXT2* c;
    UINT32 end;
    UCHAR width;
    CH2_FEATURE_FILTER zoom;
    CH2_FEATURE_FILTER pixelBox;
    CH2_FEATURE_FILTER metreBox;
    CH2_FEATURE_FILTER point;
    // Set only when a group's skip address does not lie past its record; ch2_GetFeature then
    // returns the error instead of passing the record over.
    bool chainFault; // the chain itself is broken, not just one record
};

// Four words in order: lower-left x, lower-left y, upper-right x, upper-right y. Each is turned
// into image pixels against the current chart view, and the first read that fails returns its
// status with the box left unchanged.
ERRORCODE ReadPixelBox(Walk& w)
{
    UINT v[4];
    for (UINT& x : v)
        CH2_TRY_SUCCESS(ch2_FieldWord(w.c, w.end, &x));
    const CHARTVIEW2& cv = w.m->sChartView;
    w.f->iLowerLeftLonInPixels = ViewPixel(v[0], cv.ulViewOrigX, cv.iScaling);
    w.f->iLowerLeftLatInPixels = ViewPixel(v[1], cv.ulViewOrigY, cv.iScaling);
    w.f->iUpperRightLonInPixels = ViewPixel(v[2], cv.ulViewOrigX, cv.iScaling);
    w.f->iUpperRightLatInPixels = ViewPixel(v[3], cv.ulViewOrigY, cv.iScaling);
    return CH2_STATUS_SUCCESS;
}

// Two longs give the lower-left corner in metres and two words give the width and height; for
// example x0=1000 and width=50 give a right edge of 1050. The metre values also go into the
// pixel-named box fields because ch2_CheckBoundBoxInMeters reads the box from those fields. The
// lower-left metres also serve as the origin for point-entry offsets.
ERRORCODE ReadMetreBox(Walk& w)
{
    UINT32 x0, y0;
    UINT width, height;
    CH2_TRY_SUCCESS(ch2_FieldLong(w.c, w.end, &x0));
    CH2_TRY_SUCCESS(ch2_FieldLong(w.c, w.end, &y0));
    CH2_TRY_SUCCESS(ch2_FieldWord(w.c, w.end, &width));
    CH2_TRY_SUCCESS(ch2_FieldWord(w.c, w.end, &height));
    w.f->slLowerLeftLonInMercatorMeters = (SLONG)x0;
    w.f->slLowerLeftLatInMercatorMeters = (SLONG)y0;
    w.f->iLowerLeftLonInPixels = (SINT)x0;
    w.f->iLowerLeftLatInPixels = (SINT)y0;
    w.f->iUpperRightLonInPixels = (SINT)(x0 + width);
    w.f->iUpperRightLatInPixels = (SINT)(y0 + height);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadS57(Walk& w)
{
    UINT v;
    CH2_TRY_SUCCESS(ch2_FieldByte(w.c, w.end, &v));
    w.f->sFeatureRecordInfo.ucS57Type = (UCHAR)v;
    return CH2_STATUS_SUCCESS;
}

// One byte holds both limits: the high nibble is the minimum and the low nibble the maximum, so
// 0x3A gives min 3 and max 10.
ERRORCODE ReadZoom(Walk& w)
{
    UINT v;
    CH2_TRY_SUCCESS(ch2_FieldByte(w.c, w.end, &v));
    w.f->sFeatureRecordInfo.cMinZoomLevel = (SCHAR)(v >> 4);
    w.f->sFeatureRecordInfo.cMaxZoomLevel = (SCHAR)(v & 0x0F);
    return CH2_STATUS_SUCCESS;
}

// Length, address and body of an attribute list; a length beyond 16 bits could
// not be kept in the context and is refused.
ERRORCODE ReadAttributePart(Walk& w)
{
    UINT32 length;
    CH2_TRY_SUCCESS(ch2_FieldLength(w.c, w.end, w.width, &length));
    if (length > 0xFFFF)
        return CH2_STATUS_BAD_RECORD;
    // The attribute address is the position just after the length field. The stored index is
    // marked invalid because it described the previous list.
    w.f->usLengthOfAttributeData = (UINT16)length;
    w.f->ulAddressOfStartOfAttributes = w.c->Address;
    w.f->sAttributeIndex.bValid = FALSE;
    // The body is passed over, so the read position ends at the field that follows the list.
    return ch2_FieldSkip(w.c, w.end, length);
}

// One pointer list (count and 4-byte pointers), checked and passed over.
ERRORCODE SkipPointerList(Walk& w)
{
    UINT32 n;
    CH2_TRY_SUCCESS(ch2_FieldLength(w.c, w.end, w.width, &n));
    // The count is compared with the whole pointers left in the record rather than computing n*4
    // first, so a huge count cannot wrap the address. For example, 10 bytes left allows at most 2
    // pointers.
    if (n > (w.end - w.c->Address) / 4)
        return CH2_STATUS_BAD_RECORD;
    w.c->Address += n * 4;
    return CH2_STATUS_SUCCESS;
}

// Every kind numbered from CH2_FEATURE_AREA through CH2_FEATURE_AREAS2 counts as an area and gets
// a second pointer list.
bool IsArea(SINT kind) { return kind >= CH2_FEATURE_AREA && kind <= CH2_FEATURE_AREAS2; }

ERRORCODE SkipVectorPart(Walk& w, SINT kind)
{
    // The address of the first list is kept so the vectors can be found later; the read position
    // then moves past the lists.
    w.f->ulVectorOrRelationDataAddress = w.c->Address;
    CH2_TRY_SUCCESS(SkipPointerList(w));
    if (IsArea(kind))
        CH2_TRY_SUCCESS(SkipPointerList(w));
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadPoint(Walk& w)
{
    UINT32 x, y;
    CH2_TRY_SUCCESS(ch2_FieldLong(w.c, w.end, &x));
    CH2_TRY_SUCCESS(ch2_FieldLong(w.c, w.end, &y));
    w.f->sFeatureRecordInfo.lLongitudeCoordinates = (SLONG)x;
    w.f->sFeatureRecordInfo.lLatitudeCoordinates = (SLONG)y;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadSoundingValue(Walk& w)
{
    UINT v;
    CH2_TRY_SUCCESS(ch2_FieldWord(w.c, w.end, &v));
    w.f->sFeatureRecordInfo.fValue = ch2_SoundingValue(v);
    return CH2_STATUS_SUCCESS;
}

// True when x lies east of the view's right edge (entries are sorted by x, so
// nothing later in the record can be inside).
bool EastOfView(const MAPCONTEXT2* m, SLONG x)
{
    // Entries are sorted by plain x, which does not order them along a view
    // that crosses the 180th meridian: there every entry is looked at.
    if (m->sMapView.sRightTopInMM.x < m->sMapView.sLeftBottomInMM.x)
        return false;
    return x > m->sMapView.sRightTopInMM.x;
}

// The entry readers of the multiple records: each returns the next entry of
// the open record that its filter passes, from where the walk continues (the
// layer's ulAddressOfNextFeature), and sets *pFound; without one the record has
// run out. A status other than success is a record that does not hold together.
//
// Line and area entries: the read position stands at the entry's end after it.
ERRORCODE NextVectorEntry(Walk& w, SINT kind, CH2_FEATURE_FILTER filter, bool* pFound)
{
    // Form 1 entries each start with their own zoom byte, while form 2 entries go straight to the
    // attribute part.
    const bool form1 = kind == CH2_FEATURE_AREAS1 || kind == CH2_FEATURE_LINES1;
    *pFound = false;
    while (w.c->Address < w.end) {
        if (form1)
            CH2_TRY_SUCCESS(ReadZoom(w));
        CH2_TRY_SUCCESS(ReadAttributePart(w));
        CH2_TRY_SUCCESS(SkipVectorPart(w, kind));
        // This is updated after every entry, rejected or not, so a resumed walk starts at the
        // entry after the one just read.
        w.l->ulAddressOfNextFeature = w.c->Address;
        if (filter(w.m, w.f) != CH2_FILTER_REJECT) {
            *pFound = true;
            break;
        }
    }
    // When the record is used up, the next ch2_GetFeature pass reads a new record head instead of
    // resuming inside this one.
    w.f->bIsFeatureRecord = w.c->Address >= w.end;
    return CH2_STATUS_SUCCESS;
}

// Point entries of kinds 41, 42 and 45.
ERRORCODE NextPointEntry(Walk& w, SINT kind, CH2_FEATURE_FILTER point, bool* pFound)
{
    *pFound = false;
    while (w.c->Address < w.end) {
        if (kind == CH2_FEATURE_POINTS1)
            CH2_TRY_SUCCESS(ReadS57(w));
        // A sounding entry carries a depth word in place of an attribute list, so every sounding
        // shares the record's list read in HandleKind.
        if (kind == CH2_FEATURE_SOUNDINGS)
            CH2_TRY_SUCCESS(ReadSoundingValue(w));
        else
            CH2_TRY_SUCCESS(ReadAttributePart(w));
        UINT dx, dy;
        CH2_TRY_SUCCESS(ch2_FieldWord(w.c, w.end, &dx));
        CH2_TRY_SUCCESS(ch2_FieldWord(w.c, w.end, &dy));
        FEATUREINFO2& info = w.f->sFeatureRecordInfo;
        // Entry offsets are added to the record's lower-left metres in unsigned arithmetic, so an
        // overflow wraps instead of being undefined; origin 1000 with dx 25 gives 1025.
        info.lLongitudeCoordinates = (SLONG)((UINT32)w.f->slLowerLeftLonInMercatorMeters + dx);
        info.lLatitudeCoordinates = (SLONG)((UINT32)w.f->slLowerLeftLatInMercatorMeters + dy);
        if (point(w.m, w.f) != CH2_FILTER_REJECT) {
            *pFound = true;
            break;
        }
        // A rejected point east of the view ends the record, because later entries lie further
        // east.
        if (EastOfView(w.m, info.lLongitudeCoordinates))
            w.c->Address = w.end;
    }
    // After a found entry this is the following entry, and after the loop it is the record's end.
    w.l->ulAddressOfNextFeature = w.c->Address;
    w.f->bIsFeatureRecord = w.c->Address >= w.end;
    return CH2_STATUS_SUCCESS;
}

// These wrappers only bind the record kind, so that EntryReaderOf can return one plain EntryReader
// pointer type.
ERRORCODE ch2_GetMultiple1PolygonVector(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextVectorEntry(w, CH2_FEATURE_AREAS1, filter, pFound);
}
ERRORCODE ch2_GetMultiple2PolygonVector(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextVectorEntry(w, CH2_FEATURE_AREAS2, filter, pFound);
}
ERRORCODE ch2_GetMultiple1LineVector(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextVectorEntry(w, CH2_FEATURE_LINES1, filter, pFound);
}
ERRORCODE ch2_GetMultiple2LineVector(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextVectorEntry(w, CH2_FEATURE_LINES2, filter, pFound);
}
ERRORCODE ch2_GetMultiple1Point(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextPointEntry(w, CH2_FEATURE_POINTS1, filter, pFound);
}
ERRORCODE ch2_GetMultiple2Point(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextPointEntry(w, CH2_FEATURE_POINTS2, filter, pFound);
}
ERRORCODE ch2_GetMultiple3DPoint(Walk& w, CH2_FEATURE_FILTER filter, bool* pFound)
{
    return NextPointEntry(w, CH2_FEATURE_SOUNDINGS, filter, pFound);
}

using EntryReader = ERRORCODE (*)(Walk&, CH2_FEATURE_FILTER, bool*);

// The entry reader of a multiple record kind.
EntryReader EntryReaderOf(SINT kind)
{
    switch (kind) {
    case CH2_FEATURE_AREAS1: return ch2_GetMultiple1PolygonVector;
    case CH2_FEATURE_AREAS2: return ch2_GetMultiple2PolygonVector;
    case CH2_FEATURE_LINES1: return ch2_GetMultiple1LineVector;
    case CH2_FEATURE_LINES2: return ch2_GetMultiple2LineVector;
    case CH2_FEATURE_POINTS1: return ch2_GetMultiple1Point;
    case CH2_FEATURE_POINTS2: return ch2_GetMultiple2Point;
    // Any other kind also falls here, but HandleKind calls this only for the seven multiple kinds.
    default: return ch2_GetMultiple3DPoint; // CH2_FEATURE_SOUNDINGS, the last multiple kind
    }
}

// The filter of an open multiple-point record's entries.
CH2_FEATURE_FILTER EntryPointFilter(const Walk& w)
{
    // A record box wholly inside the view skips the per-point position check, but
    // ch2_PointWithoutFilter still works out each point's view coordinates.
    return w.f->bCheckWithinView ? w.point : ch2_PointWithoutFilter;
}

// Zoom and metre-box filters of a new multiple-point record; false: pass it over.
bool AcceptPointRecord(Walk& w)
{
    // Zoom is judged before the box; a rejection by either means the whole record is passed over.
    if (w.zoom(w.m, w.f) == CH2_FILTER_REJECT)
        return false;
    SINT box = w.metreBox(w.m, w.f);
    if (box == CH2_FILTER_REJECT)
        return false;
    // PARTLY means the box crosses a view edge, so each point must then be checked against the
    // view.
    w.f->bCheckWithinView = box == CH2_FILTER_ACCEPT ? FALSE : TRUE;
    return true;
}

// Handles one record (or the rest of an open multiple record). *pDone is set
// when a feature is in the context.
ERRORCODE HandleKind(Walk& w, SINT kind, bool fresh, bool* pDone)
{
    *pDone = false;
    FEATURECONTEXT2* f = w.f;
    switch (kind) {
    case CH2_FEATURE_GROUP: {
        SINT filter;
        // These record-type bits select a box of four metre longs instead of a pixel box of four
        // words.
        if (w.m->sRecordContext.usRecordType & 0x0300) {
            UINT32 v[4];
            for (UINT32& x : v)
                CH2_TRY_SUCCESS(ch2_FieldLong(w.c, w.end, &x));
            f->slLowerLeftLonInMercatorMeters = (SLONG)v[0];
            f->slLowerLeftLatInMercatorMeters = (SLONG)v[1];
            f->iLowerLeftLonInPixels = (SINT)v[0];
            f->iLowerLeftLatInPixels = (SINT)v[1];
            f->iUpperRightLonInPixels = (SINT)v[2];
            f->iUpperRightLatInPixels = (SINT)v[3];
            filter = w.metreBox(w.m, f);
        } else {
            CH2_TRY_SUCCESS(ReadPixelBox(w));
            filter = w.pixelBox(w.m, f);
        }
        // The walk enters an accepted group's records one by one. For a rejected group it reads
        // the skip address and jumps past all of the group's records in one step.
        if (filter == CH2_FILTER_REJECT) {
            UINT32 skip;
            CH2_TRY_SUCCESS(ch2_FieldLong(w.c, w.end, &skip));
            if (skip < w.end) {
                w.chainFault = true; // a skip that walks back could loop for ever
                return CH2_STATUS_BAD_RECORD;
            }
            w.l->ulAddressOfNextFeature = skip;
        }
        return CH2_STATUS_SUCCESS;
    }
    // Box, type and zoom are judged before the attribute part is read, so a rejected record's
    // remaining fields are never checked.
    case CH2_FEATURE_AREA:
    case CH2_FEATURE_LINE:
        CH2_TRY_SUCCESS(ReadPixelBox(w));
        CH2_TRY_SUCCESS(ReadS57(w));
        CH2_TRY_SUCCESS(ReadZoom(w));
        if (w.pixelBox(w.m, f) == CH2_FILTER_REJECT || w.zoom(w.m, f) == CH2_FILTER_REJECT)
            return CH2_STATUS_SUCCESS;
        CH2_TRY_SUCCESS(ReadAttributePart(w));
        CH2_TRY_SUCCESS(SkipVectorPart(w, kind));
        f->bIsFeatureRecord = TRUE;
        *pDone = true;
        return CH2_STATUS_SUCCESS;
    case CH2_FEATURE_AREAS1:
    case CH2_FEATURE_LINES1:
    case CH2_FEATURE_AREAS2:
    case CH2_FEATURE_LINES2: {
        bool form1 = kind == CH2_FEATURE_AREAS1 || kind == CH2_FEATURE_LINES1;
        // The record head is read only on the first visit; a resumed record goes straight to its
        // entries at the saved address.
        if (fresh) {
            CH2_TRY_SUCCESS(ReadPixelBox(w));
            CH2_TRY_SUCCESS(ReadS57(w));
            if (!form1)
                CH2_TRY_SUCCESS(ReadZoom(w));
            if (w.pixelBox(w.m, f) == CH2_FILTER_REJECT || (!form1 && w.zoom(w.m, f) == CH2_FILTER_REJECT))
                return CH2_STATUS_SUCCESS;
        }
        // Form 2 carries one zoom range for the record, judged above.
        bool found;
        // Form 1 judges each entry's own zoom, while form 2 entries pass unfiltered because the
        // record-level zoom was already judged.
        CH2_TRY_SUCCESS(EntryReaderOf(kind)(w, form1 ? w.zoom : ch2_NoFilter, &found));
        *pDone = found;
        return CH2_STATUS_SUCCESS;
    }
    // Zoom is judged before anything else, and the sounding word follows the attribute list. The
    // point filter runs last because it also fills in the view coordinates.
    case CH2_FEATURE_POINT:
    case CH2_FEATURE_SOUNDING:
        CH2_TRY_SUCCESS(ReadS57(w));
        CH2_TRY_SUCCESS(ReadZoom(w));
        if (w.zoom(w.m, f) == CH2_FILTER_REJECT)
            return CH2_STATUS_SUCCESS;
        CH2_TRY_SUCCESS(ReadAttributePart(w));
        if (kind == CH2_FEATURE_SOUNDING)
            CH2_TRY_SUCCESS(ReadSoundingValue(w));
        CH2_TRY_SUCCESS(ReadPoint(w));
        if (w.point(w.m, f) == CH2_FILTER_REJECT)
            return CH2_STATUS_SUCCESS;
        f->bIsFeatureRecord = TRUE;
        *pDone = true;
        return CH2_STATUS_SUCCESS;
    case CH2_FEATURE_POINTS1:
    case CH2_FEATURE_POINTS2:
    case CH2_FEATURE_SOUNDINGS: {
        if (fresh) {
            CH2_TRY_SUCCESS(ReadMetreBox(w));
            // A POINTS1 record has no record-level S-57 type, because each of its entries carries
            // one.
            if (kind != CH2_FEATURE_POINTS1)
                CH2_TRY_SUCCESS(ReadS57(w));
            CH2_TRY_SUCCESS(ReadZoom(w));
            if (kind == CH2_FEATURE_SOUNDINGS) {
                CH2_TRY_SUCCESS(ReadAttributePart(w));
                // For a sounding record, the entries begin right after the shared attribute list.
                f->ulVectorOrRelationDataAddress = w.c->Address;
            }
            if (!AcceptPointRecord(w))
                return CH2_STATUS_SUCCESS;
        }
        bool found;
        CH2_TRY_SUCCESS(EntryReaderOf(kind)(w, EntryPointFilter(w), &found));
        *pDone = found;
        return CH2_STATUS_SUCCESS;
    }
    case CH2_FEATURE_RELATION: {
        CH2_TRY_SUCCESS(ReadS57(w));
        CH2_TRY_SUCCESS(ReadAttributePart(w));
        // Everything left in the record after the attribute part is relation data; its length must
        // fit the context's 16-bit field.
        UINT32 length = w.end - w.c->Address;
        if (length > 0xFFFF)
            return CH2_STATUS_BAD_RECORD;
        f->ulVectorOrRelationDataAddress = w.c->Address;
        f->usLengthOfRelationData = (UINT16)length;
        f->bIsFeatureRecord = TRUE;
        *pDone = true;
        return CH2_STATUS_SUCCESS;
    }
    default:
        return CH2_STATUS_SUCCESS;
    }
}

// Record kinds outside this set are passed over by the walk without being read.
bool IsFeatureKind(SINT kind)
{
    switch (kind) {
    case CH2_FEATURE_END:
    case CH2_FEATURE_GROUP:
    case CH2_FEATURE_AREA:
    case CH2_FEATURE_AREAS1:
    case CH2_FEATURE_AREAS2:
    case CH2_FEATURE_LINE:
    case CH2_FEATURE_LINES1:
    case CH2_FEATURE_LINES2:
    case CH2_FEATURE_POINT:
    case CH2_FEATURE_POINTS1:
    case CH2_FEATURE_POINTS2:
    case CH2_FEATURE_SOUNDING:
    case CH2_FEATURE_SOUNDINGS:
    case CH2_FEATURE_RELATION:
        return true;
    default:
        return false;
    }
}

// Reads the head of the next valid record of the chain into the map's record
// context. Deleted records are passed over; every step moves forward.
ERRORCODE NextRecordHead(MAPCONTEXT2* m, UINT32 address, SINT* pKind)
{
    // The read starts at the given address in vector-pointer mode. A header without
    // CH2_HEADER_VALID is a deleted record, and its next-record address is followed.
    RECORDCONTEXT2* rc = &m->sRecordContext;
    rc->sChartContext.Address = address;
    rc->sChartContext.ReadingType = CH2_READ_VECTOR_POINTERS;
    for (;;) {
        CH2_TRY_SUCCESS(GetRecordTypeAndLength(rc, pKind));
        if (rc->usRecordType & CH2_HEADER_VALID)
            return CH2_STATUS_SUCCESS;
        rc->sChartContext.Address = rc->ulNextRecordAddress;
    }
}

} // namespace

FLOAT ch2_SoundingValue(UINT word)
{
    // The low 14 bits are a two's-complement value from -8192 to 8191. Bits 14-15 choose the
    // scale: 0 divides by 10, 1 leaves it, 2 multiplies by 10 and 3 by 100. For example, 0x8005
    // gives 50, and 0x3FFF gives -1, which scale 0 makes -0.1.
    SINT v = (SINT)(word & 0x3FFF);
    if (v & 0x2000)
        v -= 0x4000;
    switch ((word >> 14) & 3) {
    case 0:
        return v / 10.0;
    case 1:
        return v;
    case 2:
        return v * 10.0;
    default:
        return v * 100.0;
    }
}

SINT ch2_CheckPointAgainstRect(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top)
{
    // Each axis adds at most one flag, and edges count as inside, so 0 means inside the rectangle.
    SINT code = 0;
    if (x > right)
        code = CH2_OUT_RIGHT;
    else if (x < left)
        code = CH2_OUT_LEFT;
    if (y > top)
        code |= CH2_OUT_ABOVE;
    else if (y < bottom)
        code |= CH2_OUT_BELOW;
    return code;
}

SINT ch2_CheckPointAgainstRectInMeter(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top)
{
    // A right edge below the left edge means the rectangle crosses the 180th meridian. All three x
    // values then go through nv_AllAround before they are compared.
    if (right < left) {
        x = nv_AllAround(x);
        left = nv_AllAround(left);
        right = nv_AllAround(right);
    }
    return ch2_CheckPointAgainstRect(x, y, left, bottom, right, top);
}

SINT ch2_NoFilter(MAPCONTEXT2*, FEATURECONTEXT2*) { return CH2_FILTER_ACCEPT; }

SINT ch2_WithinZoomRange(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature)
{
    SINT zoom = pMap->sChartView.iZoomLevel;
    const FEATUREINFO2& info = pFeature->sFeatureRecordInfo;
    // Both limits are inclusive, so with min 3 and max 10, zoom 10 passes and zoom 11 is rejected.
    return info.cMinZoomLevel <= zoom && zoom <= info.cMaxZoomLevel ? CH2_FILTER_ACCEPT : CH2_FILTER_REJECT;
}

SINT ch2_CheckBoundBoxInPixels(MAPCONTEXT2* pMap, FEATURECONTEXT2* f)
{
    // The screen runs from 0 to size-1, so a width of 640 gives a right edge of 639.
    SINT right = pMap->sVideoSize.iWidth - 1;
    SINT top = pMap->sVideoSize.iHeight - 1;
    SINT a = ch2_CheckPointAgainstRect(f->iLowerLeftLonInPixels, f->iLowerLeftLatInPixels, 0, 0, right, top);
    SINT b = ch2_CheckPointAgainstRect(f->iUpperRightLonInPixels, f->iUpperRightLatInPixels, 0, 0, right, top);
    if (a == 0 && b == 0)
        return CH2_FILTER_ACCEPT;
    // The box is rejected only when both corners lie past the same edge, for example both beyond x
    // 639. Corners past opposite edges, as with a box wider than the screen, give PARTLY.
    return (a & b) ? CH2_FILTER_REJECT : CH2_FILTER_PARTLY;
}

SINT ch2_CheckBoundBoxInMeters(MAPCONTEXT2* pMap, FEATURECONTEXT2* f)
{
    const MAPVIEW2& v = pMap->sMapView;
    // The box corners are read from the pixel-named fields, which ReadMetreBox and the group case
    // fill with metres.
    SINT a = ch2_CheckPointAgainstRectInMeter(f->iLowerLeftLonInPixels, f->iLowerLeftLatInPixels, v.sLeftBottomInMM.x,
                                              v.sLeftBottomInMM.y, v.sRightTopInMM.x, v.sRightTopInMM.y);
    SINT b = ch2_CheckPointAgainstRectInMeter(f->iUpperRightLonInPixels, f->iUpperRightLatInPixels,
                                              v.sLeftBottomInMM.x, v.sLeftBottomInMM.y, v.sRightTopInMM.x,
                                              v.sRightTopInMM.y);
    if (a == 0 && b == 0)
        return CH2_FILTER_ACCEPT;
    if ((a & b) == 0)
        return CH2_FILTER_PARTLY;
    // A box that crosses the 180th meridian is not judged by its corners.
    return f->iUpperRightLonInPixels < f->iLowerLeftLonInPixels ? CH2_FILTER_PARTLY : CH2_FILTER_REJECT;
}

SINT ch2_PointWithoutFilter(MAPCONTEXT2* pMap, FEATURECONTEXT2* f)
{
    // This rejects only a point that cannot be converted. The coordinates go from metres to map
    // pixels and then to pixels relative to the image, and the result is stored as the view
    // coordinates.
    FEATUREINFO2& info = f->sFeatureRecordInfo;
    POINT metres = {info.lLongitudeCoordinates, info.lLatitudeCoordinates};
    POINT pixel = {0, 0};
    POINT image = {0, 0};
    // A point the map cannot place cannot be drawn or hit.
    if (CH2_bIsError(ch2_MeterToPixel(pMap, &metres, &pixel)) ||
        CH2_bIsError(ch2_RelativePixels(pMap, &pixel, &image)))
        return CH2_FILTER_REJECT;
    info.lxViewCoordinates = image.x;
    info.lyViewCoordinates = image.y;
    return CH2_FILTER_ACCEPT;
}

SINT ch2_PointWithinView(MAPCONTEXT2* pMap, FEATURECONTEXT2* f)
{
    const MAPVIEW2& v = pMap->sMapView;
    const FEATUREINFO2& info = f->sFeatureRecordInfo;
    // Edges count as inside. The view coordinates are worked out only for a point that passes.
    if (ch2_CheckPointAgainstRectInMeter(info.lLongitudeCoordinates, info.lLatitudeCoordinates, v.sLeftBottomInMM.x,
                                         v.sLeftBottomInMM.y, v.sRightTopInMM.x, v.sRightTopInMM.y) != 0)
        return CH2_FILTER_REJECT;
    return ch2_PointWithoutFilter(pMap, f);
}

ERRORCODE ch2_GetFeature(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, UINT32 flags)
{
    // The layer state decides where the walk starts. Once the layer's end is reached, every later
    // call returns end of features.
    if (pLayer->usCurrentState == LAYERSTATE_NONESPECIFIED2)
        return CH2_STATUS_NO_LAYER;
    if (pLayer->usCurrentState == LAYERSTATE_ENDOF_LAYER2)
        return CH2_STATUS_END_OF_FEATURES;
    // The first call after a layer is chosen starts at its first feature record and reads a fresh
    // record head.
    if (pLayer->usCurrentState == LAYERSTATE_LAYERSPECIFIED2) {
        pLayer->ulAddressOfNextFeature = pLayer->sLayerInformation.ulAddressOfFirstFeatureRecord;
        pFeature->bIsFeatureRecord = TRUE;
    }
    pLayer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;

    Walk w;
    w.m = pMap;
    w.l = pLayer;
    w.f = pFeature;
    w.c = &pMap->sRecordContext.sChartContext;
    w.zoom = (flags & CH2_FEATURE_FILTER_ZOOM) ? ch2_WithinZoomRange : ch2_NoFilter;
    bool view = (flags & CH2_FEATURE_FILTER_VIEW) != 0;
    w.pixelBox = view ? ch2_CheckBoundBoxInPixels : ch2_NoFilter;
    w.metreBox = view ? ch2_CheckBoundBoxInMeters : ch2_NoFilter;
    // Even without the view flag, point features go through ch2_PointWithoutFilter so that their
    // view coordinates are filled in.
    w.point = view ? ch2_PointWithinView : ch2_PointWithoutFilter;
    w.chainFault = false;
    w.end = 0;
    w.width = 0;

    // Each pass either reads a new record head or resumes inside an open multiple record, and it
    // loops until a feature is found, the layer ends or an error occurs.
    for (;;) {
        SINT kind;
        bool fresh = pFeature->bIsFeatureRecord != FALSE;
        if (fresh) {
            ERRORCODE e = NextRecordHead(pMap, pLayer->ulAddressOfNextFeature, &kind);
            if (e != CH2_STATUS_SUCCESS)
                return e;
            const RECORDCONTEXT2& rc = pMap->sRecordContext;
            // The following record is the default next address; the entry readers and a rejected
            // group's skip address replace it.
            pLayer->ulAddressOfNextFeature = rc.ulNextRecordAddress;
            pFeature->usRecordTypeOfFeature = (UINT16)kind;
            pFeature->sFeatureRecordInfo.bGroupFlag = (rc.usRecordType & CH2_HEADER_GROUP_FLAG) ? TRUE : FALSE;
            // The record's end is kept in the feature context so a resumed multiple record keeps
            // the same read bound.
            pFeature->ulEndOfFeatureRecord = rc.ulNextRecordAddress;
            pFeature->ucLengthWidthOfFeatureRecord = rc.ucNoOfBytesForLengthsWithinRecord;
            if (!IsFeatureKind(kind))
                continue;
        } else {
            // To resume, the read position goes to the saved entry address and the kind is taken
            // from the context.
            w.c->Address = pLayer->ulAddressOfNextFeature;
            w.c->ReadingType = CH2_READ_VECTOR_POINTERS;
            kind = pFeature->usRecordTypeOfFeature;
        }
        if (kind == CH2_FEATURE_END) {
            pLayer->usCurrentState = LAYERSTATE_ENDOF_LAYER2;
            return CH2_STATUS_END_OF_FEATURES;
        }
        w.end = pFeature->ulEndOfFeatureRecord;
        w.width = pFeature->ucLengthWidthOfFeatureRecord;

        bool done = false;
        ERRORCODE e = HandleKind(w, kind, fresh, &done);
        // A record that does not hold together is counted and passed over whole. A broken chain is
        // returned instead, since its next address cannot be relied on.
        if (e == CH2_STATUS_BAD_RECORD && !w.chainFault) {
            // The record does not hold together: pass it over whole, counted for the caller.
            pMap->sSkipped.ulFeatureRecords++;
            pLayer->ulAddressOfNextFeature = pFeature->ulEndOfFeatureRecord;
            pFeature->bIsFeatureRecord = TRUE;
            continue;
        }
        if (e != CH2_STATUS_SUCCESS)
            return e;
        if (!done) {
            // An open record whose read position has reached its end is not resumed; the next pass
            // reads a new head.
            if (!pFeature->bIsFeatureRecord && w.c->Address >= w.end)
                pFeature->bIsFeatureRecord = TRUE;
            continue;
        }
        UCHAR type = pFeature->sFeatureRecordInfo.ucS57Type;
        // The mask comes from the layer's table, indexed by the feature's S-57 type byte; for a
        // POINTS1 entry this is the entry's own type.
        pFeature->sAttributesPresentMask = pLayer->sLayerInformation.sAttributesPresentMask[type];
        pFeature->ucUnitOfMeasure = pLayer->ucUnitOfMeasure;
        return CH2_STATUS_SUCCESS;
    }
}

ERRORCODE ch2_GetRelationData(SINT chartId, FEATURECONTEXT2* pFeature, RELATIONDATA2* pRelation, BOOL bFirst)
{
    if (pFeature->usRecordTypeOfFeature != CH2_FEATURE_RELATION)
        return CH2_STATUS_NO_RELATION;
    UINT32 start = pFeature->ulVectorOrRelationDataAddress;
    // A start near the top of the address range would wrap the end, and this is refused.
    UINT32 end = start + pFeature->usLengthOfRelationData;
    if (end < start)
        return CH2_STATUS_BAD_RECORD;
    // With bFirst the read restarts at the start; otherwise it goes on from where the last call
    // stopped. The count is reset each call, so a call that returns CH2_STATUS_BUFFER_FULL is
    // followed by another with bFirst FALSE.
    if (bFirst)
        pRelation->ulReadAddress = start;
    pRelation->iCount = 0;
    if (pRelation->ulReadAddress < start)
        return CH2_STATUS_BAD_RECORD;
    CHARTCONTEXT2 c = {chartId, pRelation->ulReadAddress, CH2_READ_PLAIN};
    // A trailing part shorter than an entry is not an entry.
    while (ch2_FieldFits(&c, end, 5)) {
        if (pRelation->iCount == CH2_RELATION_ENTRIES)
            return CH2_STATUS_BUFFER_FULL;
        // Each entry is five bytes: a code byte and a four-byte value. For example, 12 bytes of
        // data give two entries and 2 leftover bytes.
        RELATIONENTRY2& entry = pRelation->sEntry[pRelation->iCount];
        UINT code;
        UINT32 value;
        CH2_TRY_SUCCESS(ch2_ReadByte(&c, &code));
        CH2_TRY_SUCCESS(ch2_ReadLong(&c, &value));
        entry.ucCode = (UCHAR)code;
        entry.ulValue = value;
        pRelation->iCount++;
        // The address is saved after each entry, so a full buffer resumes at the first entry not
        // yet returned.
        pRelation->ulReadAddress = c.Address;
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_ReadNumberOfLineSegments(MAPCONTEXT2* pMap, UINT32* pCount)
{
    RECORDCONTEXT2* rc = &pMap->sRecordContext;
    rc->sChartContext.ReadingType = CH2_READ_VECTOR_POINTERS;
    *pCount = 0;
    // The count has the record's length width: 1 or 2 bytes, otherwise 4. It is read at wherever
    // the record context's position already stands.
    UCHAR width = rc->ucNoOfBytesForLengthsWithinRecord;
    if (width == 1 || width == 2) {
        UINT v = 0;
        ERRORCODE e = width == 1 ? ch2_ReadByte(&rc->sChartContext, &v) : ch2_ReadWord(&rc->sChartContext, &v);
        *pCount = v;
        return e;
    }
    return ch2_ReadLong(&rc->sChartContext, pCount);
}

ERRORCODE ch_ResetFeatureContext(FEATURECONTEXT2* pFeature)
{
    // The feature-info values and the attribute and vector addresses are cleared, and the
    // attribute index is marked invalid.
    FEATUREINFO2& info = pFeature->sFeatureRecordInfo;
    info.cMinZoomLevel = 0;
    info.cMaxZoomLevel = 0;
    info.ucS57Type = 0;
    info.lLatitudeCoordinates = 0;
    info.lLongitudeCoordinates = 0;
    info.lxViewCoordinates = 0;
    info.lyViewCoordinates = 0;
    info.fValue = 0.0;
    pFeature->usRecordTypeOfFeature = 0;
    pFeature->ulVectorOrRelationDataAddress = 0;
    pFeature->usLengthOfAttributeData = 0;
    pFeature->ulAddressOfStartOfAttributes = 0;
    pFeature->sAttributeIndex.bValid = FALSE;
    return CH2_STATUS_SUCCESS;
}
