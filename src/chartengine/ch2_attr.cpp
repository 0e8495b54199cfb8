// Attribute lists of features and the port-services directory.
#include "chartengine/ch2_attr.h"

#include "chartengine/ch2_record.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_try.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

// A read position inside one attribute list.
struct ListReader {
    // The read position and chart; each read moves its Address on past the bytes taken.
    CHARTCONTEXT2 c;
    // The first address past the list, against which every read and skip is checked.
    UINT32 end;

    // Succeeds only when n more bytes fit before end. The first test keeps end - Address from
    // wrapping once the position has passed the end: with Address 110 and end 100 it fails, where
    // the difference alone would be huge and let the read through.
    ERRORCODE Need(UINT32 n) const
    {
        if (c.Address > end || end - c.Address < n)
            return CH2_STATUS_BAD_RECORD;
        return CH2_STATUS_SUCCESS;
    }
    // Byte, Word and Long each check room before reading, so none of them reads past the list's
    // end into whatever follows it.
    ERRORCODE Byte(UINT* v)
    {
        CH2_TRY(Need(1));
        return ch2_ReadByte(&c, v);
    }
    ERRORCODE Word(UINT* v)
    {
        CH2_TRY(Need(2));
        return ch2_ReadWord(&c, v);
    }
    ERRORCODE Long(UINT32* v)
    {
        CH2_TRY(Need(4));
        return ch2_ReadLong(&c, v);
    }
    // Moves the position without reading, after the same room check, so a skip cannot carry the
    // position past end.
    ERRORCODE Skip(UINT32 n)
    {
        CH2_TRY(Need(n));
        c.Address += n;
        return CH2_STATUS_SUCCESS;
    }
};

// Opens the feature's list; CH2_STATUS_BAD_RECORD when it would end past 2^32.
ERRORCODE OpenList(const MAPCONTEXT2* pMap, const FEATURECONTEXT2* f, UINT32 from, ListReader* r)
{
    // The end is added in 64 bits so the sum cannot wrap: a list at 0xFFFFFFF0 with 32 bytes would
    // end at 0x100000010 and is refused instead of ending at 0x10.
    const U64 end = (U64)f->ulAddressOfStartOfAttributes + f->usLengthOfAttributeData;
    if (end > 0xFFFFFFFFu)
        return CH2_STATUS_BAD_RECORD;
    // The list lies inside its feature record when the feature reader has told where
    // that record ends.
    if (f->ulEndOfFeatureRecord != 0 && end > f->ulEndOfFeatureRecord)
        return CH2_STATUS_BAD_RECORD;
    // The reader may start inside the list (the walk of ch2_GetAttribute goes on from where the
    // last call stopped), but its bound is always the whole list's end.
    r->c.ChartId = pMap->sRecordContext.sChartContext.ChartId;
    r->c.Address = from;
    r->c.ReadingType = CH2_READ_VECTOR_POINTERS;
    r->end = (UINT32)end;
    return CH2_STATUS_SUCCESS;
}

// Position 0 is the highest bit of the first mask and 31 its lowest; positions 32 to 63 use the
// second mask the same way, so position 33 tests bit 30 of ulAttributeBitMask2.
bool IsPresent(const ATTRIBUTESPRESENT2& m, SINT p)
{
    if (p < 32)
        return (m.ulAttributeBitMask1 >> (31 - p)) & 1;
    return (m.ulAttributeBitMask2 >> (63 - p)) & 1;
}

// Zoom levels a display control covers; a range the wrong way round counts as one.
SINT DisplayEntries(const FEATURECONTEXT2* f)
{
    // Zoom 3 to 7 gives 5 entries; a minimum of 7 and maximum of 3 gives -3, so one entry; a span
    // above CH2_DISPLAY_LEVELS is capped there.
    const SINT n = f->sFeatureRecordInfo.cMaxZoomLevel - f->sFeatureRecordInfo.cMinZoomLevel + 1;
    if (n <= 0)
        return 1;
    return n > CH2_DISPLAY_LEVELS ? CH2_DISPLAY_LEVELS : n;
}

// A full entry is the first byte, already read by the caller and passed in, then a word of size
// and rotation and two signed offset bytes: four more bytes in all.
ERRORCODE ReadFullEntry(ListReader* r, UINT first, ATTRIBUTEDSPCNT2* d)
{
    UINT word = 0, x = 0, y = 0;
    CH2_TRY(r->Word(&word));
    CH2_TRY(r->Byte(&x));
    CH2_TRY(r->Byte(&y));
    d->ucDirectionAlignmentAndJustification = (UCHAR)first;
    d->iSymbolSizeAndRotation = (SINT)word;
    d->cOffsetX = (SCHAR)x;
    d->cOffsetY = (SCHAR)y;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadDisplayControl(ListReader* r, const FEATURECONTEXT2* f, ATTRIBUTEINFO2* out)
{
    auto& dc = out->uAttributeValue.sDisplayControl;
    const SINT n = DisplayEntries(f);
    dc.iNoInDisplayControl = 0;
    // One entry per zoom level. From the second entry on, a first byte 0xFF copies the previous
    // entry and takes no further bytes; on the first entry 0xFF has nothing to copy and is read as
    // a full entry.
    for (SINT i = 0; i < n; i++) {
        UINT first = 0;
        CH2_TRY(r->Byte(&first));
        if (i > 0 && first == 0xFF)
            dc.sForZoomLevel[i] = dc.sForZoomLevel[i - 1];
        else
            CH2_TRY(ReadFullEntry(r, first, &dc.sForZoomLevel[i]));
        // The count rises only once an entry is whole, so after a failed read it tells how many
        // entries hold values.
        dc.iNoInDisplayControl = i + 1;
    }
    return CH2_STATUS_SUCCESS;
}

// Maps a field's two reserved values to their own statuses; the callers below have already read
// the value, so the position is past it either way.
ERRORCODE Reserved(UINT v, UINT first, UINT second)
{
    if (v == first)
        return CH2_STATUS_RESERVED_VALUE_1;
    if (v == second)
        return CH2_STATUS_RESERVED_VALUE_2;
    return CH2_STATUS_SUCCESS;
}

// Count byte and bytes of A, S and L values; the count is kept with a reserved value.
ERRORCODE ReadCounted(ListReader* r, UCHAR* dest, SINT* pCount)
{
    // The count is stored in pCount even when it is reserved (255 or 254), and then no bytes
    // follow. Otherwise the count is checked against the list's end before that many bytes are
    // copied into dest.
    UINT count = 0;
    CH2_TRY(r->Byte(&count));
    *pCount = (SINT)count;
    const ERRORCODE reserved = Reserved(count, 255, 254);
    if (reserved != CH2_STATUS_SUCCESS)
        return reserved;
    CH2_TRY(r->Need(count));
    CH2_TRY(ch2_ReadBlock(dest, (SINT)count, &r->c));
    return CH2_STATUS_SUCCESS;
}

// Reads the value at r's position as the code's storage type, fills code, type, unit and value in
// out, and leaves r just past the value, which ch2_GetAttribute takes as the start of the next
// one.
ERRORCODE Decode(ListReader* r, const FEATURECONTEXT2* f, ATTRIBUTEINFO2* out, SINT code)
{
    auto& v = out->uAttributeValue;
    // The union's integer member is cleared first, so a failed or reserved read leaves zero there.
    v.ulUnsignedInteger = 0;
    if (code == 0) {
        out->usAttributeCode = 0;
        out->ucAttributeType = CH2_ATTR_NONE;
        return CH2_STATUS_BAD_STORAGE;
    }
    const UCHAR storage = ch2_GetAttributeStorageType(code);
    out->usAttributeCode = (UINT16)code;
    SINT divisor = 0;
    UCHAR units[2] = {0, 0};
    // An unknown code fails before any byte is read, so the position has not moved.
    if (ch2_GetAttributeDetailsFromAttributeCode(code, &divisor, units) != 0)
        return CH2_STATUS_UNKNOWN_ATTRIBUTE;
    // A length in the chart's unit takes the unit of the feature's depth layer.
    out->ucUnitOfMeasure = units[0] == 2 && f->ucUnitOfMeasure != 0 ? f->ucUnitOfMeasure : units[0];

    UINT w = 0;
    UINT32 l = 0;
    ERRORCODE e = CH2_STATUS_SUCCESS;
    switch (storage) {
    case 'A':
    case 'S':
        out->ucAttributeType = CH2_ATTR_STRING;
        // A and S are counted text read into the string; L below is a counted list of bytes read
        // the same way.
        return ReadCounted(r, (UCHAR*)v.sString.cString, &v.sString.iNoOfCharsInString);
    case 'L':
        out->ucAttributeType = CH2_ATTR_LIST;
        return ReadCounted(r, v.sList.ucAttributeListValue, &v.sList.iNoInList);
    case 'B':
    case 'T':
        out->ucAttributeType = CH2_ATTR_RESOURCE;
        // For B, T, G and E the value is stored before the reserved test, so a reserved value can
        // still be seen in the field.
        CH2_TRY(r->Word(&w));
        v.ulResourceId = w;
        return Reserved(w, 1, 2);
    case 'G':
        out->ucAttributeType = CH2_ATTR_WORD;
        CH2_TRY(r->Word(&w));
        v.ulUnsignedInteger = w;
        return Reserved(w, 1, 2);
    case 'E':
        out->ucAttributeType = CH2_ATTR_ENUM;
        CH2_TRY(r->Byte(&w));
        v.ucEnum = (UCHAR)w;
        return Reserved(w, 255, 254);
    case 'H':
        // Signed like its reserved values: negative variations are stored so.
        out->ucAttributeType = CH2_ATTR_FLOAT;
        CH2_TRY(r->Word(&w));
        e = Reserved(w, 0x7FFF, 0x7FFE);
        if (e == CH2_STATUS_SUCCESS)
            v.fFloat = divisor ? (SINT16)w / (FLOAT)divisor : (SINT16)w;
        return e;
    case 'J':
        out->ucAttributeType = CH2_ATTR_FLOAT;
        // An unsigned word; its reserved values are the top two, 0xFFFF and 0xFFFE.
        CH2_TRY(r->Word(&w));
        e = Reserved(w, 0xFFFF, 0xFFFE);
        if (e == CH2_STATUS_SUCCESS)
            v.fFloat = divisor ? w / (FLOAT)divisor : w;
        return e;
    case 'K':
        out->ucAttributeType = CH2_ATTR_FLOAT;
        // K is an unsigned long and M below a signed one, each divided as a float like H and J.
        CH2_TRY(r->Long(&l));
        e = Reserved(l, 0xFFFFFFFFu, 0xFFFFFFFEu);
        if (e == CH2_STATUS_SUCCESS)
            v.fFloat = divisor ? l / (FLOAT)divisor : l;
        return e;
    case 'M':
        out->ucAttributeType = CH2_ATTR_FLOAT;
        CH2_TRY(r->Long(&l));
        e = Reserved(l, 0x7FFFFFFF, 0x7FFFFFFE);
        if (e == CH2_STATUS_SUCCESS)
            v.fFloat = divisor ? (SLONG)l / (FLOAT)divisor : (SLONG)l;
        return e;
    case 'I':
        out->ucAttributeType = CH2_ATTR_SIGNED;
        CH2_TRY(r->Long(&l));
        e = Reserved(l, 0x7FFFFFFF, 0x7FFFFFFE);
        if (e == CH2_STATUS_SUCCESS)
            v.slSignedInteger = divisor ? (SLONG)l / divisor : (SLONG)l;
        return e;
    case 'N':
        // A signed word (icon offsets); it has no reserved values.
        out->ucAttributeType = CH2_ATTR_SIGNED;
        CH2_TRY(r->Word(&w));
        v.slSignedInteger = divisor ? (SINT16)w / divisor : (SINT16)w;
        return CH2_STATUS_SUCCESS;
    case 'O':
        out->ucAttributeType = CH2_ATTR_UNSIGNED;
        CH2_TRY(r->Word(&w));
        e = Reserved(w, 0xFFFF, 0xFFFE);
        if (e == CH2_STATUS_SUCCESS)
            v.ulUnsignedInteger = divisor ? w / (UINT)divisor : w;
        return e;
    case 'P':
        out->ucAttributeType = CH2_ATTR_UNSIGNED;
        CH2_TRY(r->Long(&l));
        e = Reserved(l, 0xFFFFFFFFu, 0xFFFFFFFEu);
        if (e == CH2_STATUS_SUCCESS)
            v.ulUnsignedInteger = divisor ? l / (UINT32)divisor : l;
        return e;
    case 'D':
        out->ucAttributeType = CH2_ATTR_DISPLAY;
        return ReadDisplayControl(r, f, out);
    default:
        out->ucAttributeType = CH2_ATTR_NONE;
        return CH2_STATUS_BAD_STORAGE;
    }
}

// Passes over one value by its storage type.
ERRORCODE SkipValue(ListReader* r, const FEATURECONTEXT2* f, UCHAR storage)
{
    // Passes over a value by the same sizes Decode reads; the index and the fallback walk both
    // rely on the two agreeing, or a later value would be read from inside an earlier one.
    UINT v = 0;
    switch (storage) {
    case 'A':
    case 'L':
    case 'S':
        CH2_TRY(r->Byte(&v));
        // A count of 254 or 255 is reserved and has no bytes after it, as in ReadCounted.
        return v >= 254 ? CH2_STATUS_SUCCESS : r->Skip(v);
    case 'E':
        return r->Skip(1);
    case 'I':
    case 'K':
    case 'M':
    case 'P':
        return r->Skip(4);
    case 'B':
    case 'G':
    case 'H':
    case 'J':
    case 'N':
    case 'O':
    case 'T':
        return r->Skip(2);
    case 'D': {
        const SINT n = DisplayEntries(f);
        // The first entry is always full, its first byte and four more; each later entry takes one
        // byte when its first byte is 0xFF and five otherwise, as ReadDisplayControl reads them.
        CH2_TRY(r->Skip(5));
        for (SINT i = 1; i < n; i++) {
            CH2_TRY(r->Byte(&v));
            if (v != 0xFF)
                CH2_TRY(r->Skip(4));
        }
        return CH2_STATUS_SUCCESS;
    }
    default:
        return CH2_STATUS_BAD_STORAGE;
    }
}

// A position taken from the masks indexes the per-position tables of the attribute structures, so
// the two counts must be equal.
static_assert(CH2_ATTRIBUTE_POSITIONS == CH2_S57_MAX_ATTRIBUTES);

bool IndexFits(const ATTRIBUTEINDEX2& x, const MAPCONTEXT2* pMap, const FEATURECONTEXT2* f)
{
    // The index belongs to the feature only while chart, list address and length, class, zoom
    // range (which sets display-control sizes) and both masks all match, so a FEATURECONTEXT2
    // reused for another feature rebuilds it.
    return x.bValid && x.iChartId == pMap->sRecordContext.sChartContext.ChartId &&
           x.ulListAddress == f->ulAddressOfStartOfAttributes && x.usListLength == f->usLengthOfAttributeData &&
           x.ucS57Type == f->sFeatureRecordInfo.ucS57Type && x.cMinZoomLevel == f->sFeatureRecordInfo.cMinZoomLevel &&
           x.cMaxZoomLevel == f->sFeatureRecordInfo.cMaxZoomLevel &&
           x.sMask.ulAttributeBitMask1 == f->sAttributesPresentMask.ulAttributeBitMask1 &&
           x.sMask.ulAttributeBitMask2 == f->sAttributesPresentMask.ulAttributeBitMask2;
}

// Walks the whole list once and keeps where each value starts. A list the walk cannot
// pass to its end (a bad value, a failed read) is not indexed: its look-ups walk as far
// as they need each time, and meet the fault only past what they look for.
void BuildIndex(const MAPCONTEXT2* pMap, FEATURECONTEXT2* f, const ListReader& start)
{
    ATTRIBUTEINDEX2& x = f->sAttributeIndex;
    // Marked unused first, so any early return leaves an index that is never consulted.
    x.bValid = FALSE;
    const SINT type = f->sFeatureRecordInfo.ucS57Type;
    const ATTRIBUTESPRESENT2& mask = f->sAttributesPresentMask;
    ListReader r = start;
    // Absent positions keep address 0.
    std::fill(std::begin(x.ulValueAddress), std::end(x.ulValueAddress), 0);
    // The present positions in order, the highest mask bit first.
    const U64 present = (U64)mask.ulAttributeBitMask1 << 32 | mask.ulAttributeBitMask2;
    // Each round clears the highest set bit, so positions come out in rising order: a present
    // value of 0x8000000000000001 gives position 0, then 63.
    for (U64 m = present; m != 0; m &= ~(1ull << (63 - std::countl_zero(m)))) {
        const SINT p = std::countl_zero(m);
        const SINT code = ch2_AttributeAtPositionForS57(type, (UINT)p);
        // A present position without a code takes no bytes, matching the fallback walk of
        // ch2_GetSpecificAttribute; ch2_GetAttribute instead ends its walk at such a position.
        if (code == 0)
            continue;
        // Kept before the skip, so it is where the value starts.
        x.ulValueAddress[p] = r.c.Address;
        if (SkipValue(&r, f, ch2_GetAttributeStorageType(code)) != CH2_STATUS_SUCCESS)
            return;
    }
    // The keys IndexFits compares are stored only now, after the walk has passed every value.
    x.iChartId = pMap->sRecordContext.sChartContext.ChartId;
    x.ulListAddress = f->ulAddressOfStartOfAttributes;
    x.usListLength = f->usLengthOfAttributeData;
    x.ucS57Type = f->sFeatureRecordInfo.ucS57Type;
    x.cMinZoomLevel = f->sFeatureRecordInfo.cMinZoomLevel;
    x.cMaxZoomLevel = f->sFeatureRecordInfo.cMaxZoomLevel;
    x.sMask = mask;
    x.bValid = TRUE;
}

} // namespace

ERRORCODE ch2_GetSpecificAttribute(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, ATTRIBUTEINFO2* pOut,
                                   UINT16 attributeCode)
{
    // The output is marked empty first, so every early return leaves no code and no type.
    pOut->usAttributeCode = 0;
    pOut->ucAttributeType = CH2_ATTR_NONE;
    // A feature without list data answers before its masks are looked at.
    if (pFeature->usLengthOfAttributeData == 0)
        return CH2_STATUS_NO_ATTRIBUTES;
    const SINT type = pFeature->sFeatureRecordInfo.ucS57Type;
    const ATTRIBUTESPRESENT2& mask = pFeature->sAttributesPresentMask;
    // A code the class does not list gives a negative position, and a listed one whose mask bit is
    // clear is absent too; both answer before any byte is read.
    const SINT wanted = ch2_PositionOfAttributeInList(type, attributeCode);
    if (wanted < 0 || !IsPresent(mask, wanted))
        return CH2_STATUS_ATTRIBUTE_ABSENT;
    ListReader r;
    // Refused when the list would end past 2^32 or past its feature record.
    CH2_TRY(OpenList(pMap, pFeature, pFeature->ulAddressOfStartOfAttributes, &r));
    // The presenters ask a feature for several attributes in turn: the list is walked
    // once and each value read where the walk found it.
    if (!IndexFits(pFeature->sAttributeIndex, pMap, pFeature))
        BuildIndex(pMap, pFeature, r);
    if (pFeature->sAttributeIndex.bValid) {
        // wanted is the code's first position in the class's list, and present.
        r.c.Address = pFeature->sAttributeIndex.ulValueAddress[wanted];
        return Decode(&r, pFeature, pOut, attributeCode);
    }
    // Without a valid index the list is walked from its start in position order, skipping present
    // values until the wanted code; a failed skip returns its own error.
    for (SINT p = 0; p < CH2_S57_MAX_ATTRIBUTES; p++) {
        if (!IsPresent(mask, p))
            continue;
        const SINT code = ch2_AttributeAtPositionForS57(type, (UINT)p);
        if (code == 0)
            continue;
        if (code == attributeCode)
            return Decode(&r, pFeature, pOut, code);
        CH2_TRY(SkipValue(&r, pFeature, ch2_GetAttributeStorageType(code)));
    }
    // Reached when no present position in the walk holds the code.
    return CH2_STATUS_ATTRIBUTE_NOT_MET;
}

ERRORCODE ch2_GetAttribute(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, ATTRIBUTEINFO2* pOut, BOOL bFirst)
{
    pOut->usAttributeCode = 0;
    pOut->ucAttributeType = CH2_ATTR_NONE;
    // bFirst restarts the walk at the list's start with position -1, so the search begins at
    // position 0.
    if (bFirst) {
        pFeature->slCurrentAttributePosition = -1;
        pFeature->ulAddressOfNextAttribute = pFeature->ulAddressOfStartOfAttributes;
    }
    // The masks are the layer's, shared by all features of the type: a feature without
    // a list simply has nothing to walk.
    if (pFeature->usLengthOfAttributeData == 0)
        return CH2_STATUS_NO_MORE_ATTRIBUTES;
    const ATTRIBUTESPRESENT2& mask = pFeature->sAttributesPresentMask;
    // The search starts at the position after the last one reported; a stored position below -1
    // counts as the start.
    SINT p = pFeature->slCurrentAttributePosition + 1;
    if (p < 0)
        p = 0;
    for (; p < CH2_S57_MAX_ATTRIBUTES; p++) {
        // From position 32 on, an empty second mask means nothing more is present, so the search
        // stops without testing each bit.
        if (p >= 32 && mask.ulAttributeBitMask2 == 0)
            return CH2_STATUS_NO_MORE_ATTRIBUTES;
        if (IsPresent(mask, p))
            break;
    }
    if (p >= CH2_S57_MAX_ATTRIBUTES)
        return CH2_STATUS_NO_MORE_ATTRIBUTES;
    const SINT code = ch2_AttributeAtPositionForS57(pFeature->sFeatureRecordInfo.ucS57Type, (UINT)p);
    // The position is stored before the value is read, so the next call moves past it whether or
    // not this read succeeds.
    pFeature->slCurrentAttributePosition = p;
    // Past a value that cannot be read nothing further can be located: the walk goes on
    // from the list's end, so every later value is reported unreadable, never misread.
    const UINT32 listEnd = pFeature->ulAddressOfStartOfAttributes + pFeature->usLengthOfAttributeData;
    if (code == 0) {
        // A present position without a code moves the walk to the list's end and counts one
        // skipped attribute.
        pFeature->ulAddressOfNextAttribute = listEnd;
        pMap->sSkipped.ulAttributes++;
        return CH2_STATUS_NO_CODE_AT_POSITION;
    }
    ListReader r;
    // Opens at the address left by the previous call; the list's bounds still come from the
    // feature.
    ERRORCODE e = OpenList(pMap, pFeature, pFeature->ulAddressOfNextAttribute, &r);
    if (e == CH2_STATUS_SUCCESS)
        e = Decode(&r, pFeature, pOut, code);
    const bool unreadable = ch2_IsUnreadableAttribute(e);
    // A readable value, reserved ones included, leaves the next address just past it; only an
    // unreadable one sends the walk to the end.
    pFeature->ulAddressOfNextAttribute = unreadable ? listEnd : r.c.Address;
    if (unreadable)
        pMap->sSkipped.ulAttributes++;
    return e;
}

// Only bad storage, an unknown code, a position without a code and a value beyond the record
// count; reserved values and read errors do not.
BOOL ch2_IsUnreadableAttribute(ERRORCODE e)
{
    return e == CH2_STATUS_BAD_STORAGE || e == CH2_STATUS_UNKNOWN_ATTRIBUTE || e == CH2_STATUS_NO_CODE_AT_POSITION ||
                   e == CH2_STATUS_BAD_RECORD
               ? TRUE
               : FALSE;
}

ERRORCODE ch2_DecodeAttributeDisplayControl(const ATTRIBUTEDSPCNT2* pEntry, SINT* pAlignment, SINT* pDirection,
                                            SINT* pBit4, SINT* pBit7, SINT* pSize, SINT* pRotation,
                                            SINT* pOffsetX, SINT* pOffsetY)
{
    // The first byte holds direction in bits 0 to 3, alignment in bits 5 and 6, and bits 4 and 7
    // passed on as they are. The word holds size in bits 9 to 13 and rotation in bits 0 to 8:
    // 0x0A2D gives size 5, rotation 45.
    const UINT b = pEntry->ucDirectionAlignmentAndJustification;
    const UINT w = (UINT)pEntry->iSymbolSizeAndRotation;
    *pAlignment = (SINT)((b >> 5) & 3);
    *pDirection = (SINT)(b & 0x0F);
    *pBit4 = (SINT)((b >> 4) & 1);
    *pBit7 = (SINT)((b >> 7) & 1);
    *pSize = (SINT)((w >> 9) & 0x1F);
    *pRotation = (SINT)(w & 0x1FF);
    *pOffsetX = pEntry->cOffsetX;
    *pOffsetY = pEntry->cOffsetY;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_LoadBluePagesDirectory(SINT chartId, BLUEPAGESCONTEXT2* pOut)
{
    // The context is marked unloaded (chart -1, addresses all ones) first, so after a failed load
    // ch2_GetBluePagesAddress refuses it.
    pOut->iChartId = -1;
    pOut->ulBeginAddress = pOut->ulEndAddress = pOut->ulNextAddress = 0xFFFFFFFFu;
    const ERRORCODE presence = ch2_ChartPresence(chartId);
    if (presence != CH2_STATUS_SUCCESS)
        return presence;
    RECORDCONTEXT2 r{};
    SetRecordContext(&r, chartId, 0);
    SetRecordReadingType(&r, CH2_READ_PORT_SERVICES);
    SINT found = 0;
    // The search runs from address 0; ending on a record of another type means the chart has no
    // port directory.
    CH2_TRY(FindRecord(&r, CH2_RECORD_PORT_DIRECTORY, &found));
    if (found != CH2_RECORD_PORT_DIRECTORY)
        return CH2_STATUS_NO_PORT_DIRECTORY;
    pOut->iChartId = chartId;
    // The walk covers the addresses FindRecord left for the found record and for the record after
    // it.
    pOut->ulBeginAddress = r.ulRecordAddress;
    pOut->ulEndAddress = r.ulNextRecordAddress;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_GetBluePagesAddress(BLUEPAGESCONTEXT2* pContext, UINT32* pAddress, BOOL bFirst)
{
    *pAddress = 0xFFFFFFFFu;
    // A context never loaded, or whose load failed, holds chart -1 and ends here.
    if (pContext->iChartId < 0 || pContext->iChartId >= CH2_MAX_CHARTS)
        return CH2_STATUS_NO_PORT_DIRECTORY;
    if (bFirst)
        pContext->ulNextAddress = pContext->ulBeginAddress;
    // At or past the end, or too close to it for a whole address: a body whose length is
    // not a multiple of 4 must still end the walk.
    if (pContext->ulNextAddress >= pContext->ulEndAddress || pContext->ulEndAddress - pContext->ulNextAddress < 4)
        return CH2_STATUS_PORT_DIRECTORY_END;
    // Presence is checked before and after the read, so a card change around the read is reported
    // through the status, though *pAddress already holds what was read.
    ERRORCODE e = ch2_ChartPresence(pContext->iChartId);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    CHARTCONTEXT2 c = {pContext->iChartId, pContext->ulNextAddress, CH2_READ_PORT_SERVICES};
    UINT32 address = 0;
    CH2_TRY(ch2_ReadLong(&c, &address));
    *pAddress = address;
    // Each call takes the next 4-byte address: with begin 1000 and end 1010 the calls give 1000
    // and 1004, then 1008 ends the walk with only 2 bytes left.
    pContext->ulNextAddress += 4;
    e = ch2_ChartPresence(pContext->iChartId);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    return CH2_STATUS_SUCCESS;
}
