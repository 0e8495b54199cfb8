/*
 * Reads a port's description data from a chart's bp_ tables through BpReader: external file names,
 * XF2 service links grouped by S-57 code, and named description fields. Each of these walks can be
 * resumed, because its position lives in a context the caller owns (SECTION_CONTEXT,
 * XF2_SECTION_CONTEXT or BP_FIELD_WALK), and each returns BP_LIST_FULL while more remains. For
 * fields, bp_FillSectionContext finds the next item-map table that the site lists and sets two
 * sections: the data section of the site's values and the field section of their descriptors. The
 * callers step past a 2-byte head at the start of the field section, and each descriptor then
 * decodes or skips its value, which keeps the two sections in step. Reads are grouped and then
 * checked once through Failed and Status, and a failed read outranks range errors.
 */
#include "portinfo/bp_desc.h"

#include <cstring>

#include "portinfo/bp_read.h"

namespace {

// A file name at a: at most 127 characters and its zero, inside the table.
ERRORCODE FileName(BpReader& r, U64 a, const INFOTABLE& t, char* out)
{
    // Every byte is checked against the table's end before it is read, and on every failure out is
    // reset to an empty string.
    for (SINT i = 0; i < BP_NAME_BYTES; i++) {
        if (a + i >= t.EndOfTabAddr) {
            out[0] = 0;
            return BP_ERR_OVERRUN;
        }
        out[i] = (char)r.Byte(a + i);
        if (r.Failed()) {
            out[0] = 0;
            return r.Status();
        }
        if (out[i] == 0)
            return BP_OK;
    }
    out[0] = 0;
    // BP_NAME_BYTES bytes passed without a zero.
    return BP_ERR_UNTERMINATED_NAME;
}

// ---- Field values ----

struct Descriptor {
    // Type and kind are one byte each, the name token is a 16-bit word and choices is one byte,
    // read from offsets 0, 1, 2 and 4 of the descriptor.
    U32 type = 0, kind = 0, token = 0, choices = 0;
    U64 choiceAt = 0; // the choice tokens of an enumeration
};

// Reads the descriptor at the walk's descriptor position and moves past it.
ERRORCODE ReadDescriptor(BpReader& r, BP_FIELD_WALK* w, Descriptor* d)
{
    const U64 a = w->FieldSection.uNextHandle;
    d->type = r.Byte(a);
    d->kind = r.Byte(a + 1);
    d->token = r.Word(a + 2);
    d->choices = r.Byte(a + 4);
    if (r.Failed())
        return r.Status();
    // The choice tokens follow right after the five fixed bytes.
    d->choiceAt = a + 5;
    // Only an enumeration (type 0) carries its 2-byte choice tokens; for example, type 0 with 3
    // choices at a puts the next descriptor at a + 11, and every other type at a + 5 whatever its
    // choice count.
    U64 next = a + 5 + (d->type == 0 ? 2ull * d->choices : 0);
    // A descriptor that runs past the section is refused and the position is left where it was.
    if (next > w->FieldSection.uEndHandle)
        return BP_ERR_OVERRUN;
    w->FieldSection.uNextHandle = (UINT32)next;
    return BP_OK;
}

// Descriptors left in the section (each at least 5 bytes; the card's rule
// wants 8 bytes before the table's end).
bool DescriptorsLeft(const BPTABLE* p, const BP_FIELD_WALK* w)
{
    const U64 a = w->FieldSection.uNextHandle;
    // The done marker is tested first, so a finished walk never reads its stale addresses.
    return w->FieldSection.uNextHandle != BP_WALK_DONE && a + 5 <= w->FieldSection.uEndHandle &&
           a + 8 < p->FieldDescriptiveTab.EndOfTabAddr;
}

// n bytes of the data section at the read position, as a little-endian number.
ERRORCODE TakeData(BpReader& r, BP_FIELD_WALK* w, U32 n, U32* pValue)
{
    const U64 a = w->DataSection.uNextHandle;
    // The bound is checked before the read, and the position moves only once the value has been
    // read without failure.
    if (a + n > w->DataSection.uEndHandle)
        return BP_ERR_OVERRUN;
    *pValue = n == 1 ? r.Byte(a) : n == 2 ? r.Word(a) : r.Long(a);
    if (r.Failed())
        return r.Status();
    w->DataSection.uNextHandle = (UINT32)(a + n);
    return BP_OK;
}

ERRORCODE TokenText(const BPTABLE* p, BpReader& r, U32 token, char* out)
{
    return BP_eToken(p, r, token, out, BP_NAME_BYTES);
}

// Width of a number kind (1 to 4), 0 for others.
U32 Width(U32 kind) { return kind == 1 || kind == 3 ? 2 : kind == 2 || kind == 4 ? 4 : 0; }

ERRORCODE Marker(U32 v, U32 width, bool bSigned)
{
    // The largest value of the width and sign means the value is not listed, and the one below it
    // means not applicable; for example, unsigned 2-byte 0xFFFF is BP_NOT_LISTED, 0xFFFE is
    // BP_NOT_APPLICABLE, and 12 is a real value reported as BP_LIST_FULL.
    const U32 absent = bSigned ? (width == 2 ? 0x7FFFu : 0x7FFFFFFFu) : (width == 2 ? 0xFFFFu : 0xFFFFFFFFu);
    return v == absent ? BP_NOT_LISTED : v == absent - 1 ? BP_NOT_APPLICABLE : BP_LIST_FULL;
}

// Fills w->Data from the data section as the descriptor says: type 0 is a one-byte choice mapped
// to its token's text, type 1 is text, type 2 is a number with an optional scale, and type 4 is an
// id number. BP_LIST_FULL means a value was filled, and the marker codes mean it is absent.
ERRORCODE Decode(BPTABLE* p, BpReader& r, BP_FIELD_WALK* w, const Descriptor& d)
{
    OTHERDATA& o = w->Data;
    U32 v = 0;
    ERRORCODE e = BP_OK;
    switch (d.type) {
    case 0: {
        if (d.kind != 0)
            return BP_ERR_BAD_FIELD;
        if ((e = TakeData(r, w, 1, &v)) != BP_OK)
            return e;
        // Choices count from 1, so 0 and anything above the descriptor's count are outside its
        // list.
        if (v == 0 || v > d.choices)
            return BP_ERR_OUTSIDE_TABLE;
        // With 3 choices and v = 3, the token is read at choiceAt + 4.
        const U32 token = r.Word(d.choiceAt + 2ull * (v - 1));
        if (r.Failed())
            return r.Status();
        o.AttributeType = ATTRIB_STRING;
        o.NoOfAttributeValues = 1;
        return (e = TokenText(p, r, token, o.AttribValue.String)) != BP_OK ? e : BP_LIST_FULL;
    }
    case 1:
        if (d.kind == 0 || d.kind == 6) {
            if ((e = TakeData(r, w, 1, &v)) != BP_OK)
                return e;
            // Kinds 0 and 6 hold a length byte followed by that many bytes of text.
            const U64 a = w->DataSection.uNextHandle;
            if (a + v > w->DataSection.uEndHandle)
                return BP_ERR_OVERRUN;
            // A text of up to 255 bytes into a 128-byte value: the first 127 are kept.
            const U32 n = v < (U32)BP_NAME_BYTES - 1 ? v : (U32)BP_NAME_BYTES - 1;
            r.Block(a, n, (UCHAR*)o.AttribValue.String);
            o.AttribValue.String[n] = 0;
            if (r.Failed())
                return r.Status();
            // The position moves past the whole text, including any bytes the truncation dropped,
            // so the next field is read from its true start.
            w->DataSection.uNextHandle = (UINT32)(a + v);
            o.AttributeType = ATTRIB_STRING;
            o.NoOfAttributeValues = 1;
            return BP_LIST_FULL;
        }
        if (d.kind == 1) {
            if ((e = TakeData(r, w, 2, &v)) != BP_OK)
                return e;
            o.AttributeType = ATTRIB_STRING;
            o.NoOfAttributeValues = 1;
            // Cleared first, so a token that is not listed or not applicable leaves an empty text.
            o.AttribValue.String[0] = 0;
            if ((e = Marker(v, 2, false)) != BP_LIST_FULL)
                return e;
            return (e = TokenText(p, r, v, o.AttribValue.String)) != BP_OK ? e : BP_LIST_FULL;
        }
        return BP_ERR_BAD_FIELD;
    case 2:
    case 4: {
        // For type 2 the bits 0x60 of kind hold the divisor, and the rest give the width and sign;
        // for example, kind 0x23 reads a signed 2-byte value, and raw 0xFFC0 becomes -64 / 32 =
        // -2.0.
        const U32 scale = d.type == 2 ? d.kind & 0x60u : 0;
        const U32 kind = d.type == 2 ? d.kind & ~0x60u : d.kind;
        const U32 width = Width(kind);
        // Id numbers allow only the unsigned kinds 1 and 2.
        if (width == 0 || (d.type == 4 && kind > 2))
            return BP_ERR_BAD_FIELD;
        if ((e = TakeData(r, w, width, &v)) != BP_OK)
            return e;
        const bool bSigned = kind == 3 || kind == 4;
        // Kind 3 sign-extends its 16 bits, and kind 4 reuses the 32 bits read.
        const SLONG s = kind == 3 ? (SLONG)(S16)v : (SLONG)v;
        o.NoOfAttributeValues = 1;
        // A scaled value is always reported as filled; the absent markers are checked only for
        // unscaled ones.
        if (scale != 0) {
            o.AttributeType = ATTRIB_FLOAT;
            o.AttribValue.Float = (bSigned ? (DOUBLE)s : (DOUBLE)v) / scale;
            return BP_LIST_FULL;
        }
        if (d.type == 4) {
            o.AttributeType = ATTRIB_IDNUMBER;
            o.AttribValue.UnSignedInteger = v;
        } else if (bSigned) {
            o.AttributeType = ATTRIB_INTEGER;
            o.AttribValue.SignedInteger = s;
        } else {
            o.AttributeType = ATTRIB_UNSIGNED;
            o.AttribValue.UnSignedInteger = v;
        }
        return Marker(v, width, bSigned);
    }
    default: return BP_ERR_BAD_FIELD;
    }
}

// Moves the data position past a value without decoding it, using kind as it stands. Kind 128 of
// type 0 is a count byte and that many one-byte choices, and kinds 129 to 132 are a count byte and
// that many 2-byte (129, 131) or 4-byte numbers; for example, kind 130 with a count of 3 skips 12
// bytes after the count.
ERRORCODE Skip(BpReader& r, BP_FIELD_WALK* w, const Descriptor& d)
{
    U32 n = 0, v = 0;
    ERRORCODE e = BP_OK;
    switch (d.type) {
    case 0:
        if (d.kind == 0)
            n = 1;
        else if (d.kind == 128) {
            if ((e = TakeData(r, w, 1, &v)) != BP_OK)
                return e;
            n = v;
        } else
            return BP_ERR_BAD_FIELD;
        break;
    case 1:
        if (d.kind == 0 || d.kind == 6) {
            if ((e = TakeData(r, w, 1, &v)) != BP_OK)
                return e;
            n = v;
        } else if (d.kind == 1)
            n = 2;
        else
            return BP_ERR_BAD_FIELD;
        break;
    case 2:
    case 4:
        if (d.kind >= 1 && d.kind <= 4)
            n = Width(d.kind);
        else if (d.kind >= 129 && d.kind <= 132) {
            if ((e = TakeData(r, w, 1, &v)) != BP_OK)
                return e;
            n = v * (d.kind == 129 || d.kind == 131 ? 2 : 4);
        } else
            return BP_ERR_BAD_FIELD;
        break;
    default: return BP_ERR_BAD_FIELD;
    }
    // The sum is taken in 64 bits, so a large count cannot wrap past the bound check.
    const U64 a = (U64)w->DataSection.uNextHandle + n;
    if (a > w->DataSection.uEndHandle)
        return BP_ERR_OVERRUN;
    w->DataSection.uNextHandle = (UINT32)a;
    return BP_OK;
}

// The field name in language 1, the selected token table kept.
ERRORCODE NameInLanguage1(BPTABLE* p, BpReader& r, U32 token, char* out)
{
    // Setting the language replaces p->TokenTab, so it is saved and put back on every path, and
    // the caller's chosen language survives the lookup.
    const INFOTABLE saved = p->TokenTab;
    ERRORCODE e = bp_SetLanguage(p, 1);
    if (e == BP_OK)
        e = TokenText(p, r, token, out);
    p->TokenTab = saved;
    return e;
}

// The XF2 section of a site's record at offset o of table t.
ERRORCODE Xf2Section(BpReader& r, const INFOTABLE& t, U32 o, U64* pStart, U64* pEnd)
{
    // The offset has to fall on a record, with that record's 4-byte start inside the table.
    if (!BP_bOnRecords(t, o) || !BP_bInTable(t, (U64)t.BeginOfTabAddr + o, 4))
        return BP_ERR_OUTSIDE_TABLE;
    const U64 rec = (U64)t.BeginOfTabAddr + o;
    // The record's long is the section's start, counted from the table's begin.
    const U64 start = (U64)t.BeginOfTabAddr + r.Long(rec);
    // The record index is (o - header) / recordsize; for example, with a 4-byte record size, o =
    // header + 8 is record 2, which is the last record when nrecords is 3.
    const bool last = (o - BP_TABLE_HEADER) / (U32)t.recordsize == (U32)t.nrecords - 1;
    // A section ends where the next record's section starts, except the last one, which runs to 4
    // bytes before the table's end.
    const U64 end = last ? (U64)t.EndOfTabAddr - 4 : (U64)t.BeginOfTabAddr + r.Long(rec + t.recordsize);
    if (r.Failed())
        return r.Status();
    // The section has to start after the table head and lie inside the table in the right order.
    if (start < (U64)t.BeginOfTabAddr + BP_TABLE_HEADER || start > end || end > t.EndOfTabAddr)
        return BP_ERR_OUTSIDE_TABLE;
    *pStart = start;
    *pEnd = end;
    return BP_OK;
}

ERRORCODE Xf2Entry(BPTABLE* p, BpReader& r, U64 a, U32 code, XF2DATA* out)
{
    // An entry is 6 bytes: a 2-byte file number, then the 4-byte unique id.
    const U32 file = r.Word(a);
    out->UniqueID = r.Long(a + 2);
    out->S57Code = (UCHAR)code;
    if (r.Failed())
        return r.Status();
    // The file name is looked up by number (mode 0), so number n is the file table's record n - 1.
    const ERRORCODE e = bp_GetExtFileName(p, file, out->FileName, 0);
    // A chart with no item map still gives a usable name, so that code counts as success here.
    return e == BP_NO_ITEM_MAP ? BP_OK : e;
}

} // namespace

// ---- External file names ----

ERRORCODE bp_GetExtFileName(BPTABLE* pBP, UINT32 ulNumberOrOffset, char* pcName, SINT nByOffset)
{
    // Cleared first, so every failure leaves an empty name.
    pcName[0] = 0;
    const INFOTABLE& t = pBP->ExternalFileNameDataTab;
    if (!BP_bHasTable(t))
        return BP_ERR_NO_TABLE;
    U64 rec = 0;
    if (nByOffset) {
        rec = (U64)t.BeginOfTabAddr + ulNumberOrOffset;
        // A direct offset has to lie past the table head and leave room for the 4-byte name
        // offset.
        if (ulNumberOrOffset < BP_TABLE_HEADER || !BP_bInTable(t, rec, 4))
            return BP_ERR_OVERRUN;
    } else if ((rec = BP_RecordAddr(t, (S64)ulNumberOrOffset - 1)) == 0) {
        return BP_ERR_OUTSIDE_TABLE;
    }
    BpReader r(pBP->ChartId);
    // The record holds the name's offset from the table's begin.
    const U32 name = r.Long(rec);
    if (r.Failed())
        return r.Status();
    const ERRORCODE e = FileName(r, (U64)t.BeginOfTabAddr + name, t, pcName);
    if (e != BP_OK)
        return e;
    // The name is already in pcName when BP_NO_ITEM_MAP is returned.
    return bp_ItemToDataPresence(pBP) == BP_OK ? BP_OK : BP_NO_ITEM_MAP;
}

ERRORCODE bp_GetExternFileName(BPTABLE* pBP, SLONG lCode, SINT nFirst, EXTERNALFILENAME_INFO* pInfo)
{
    // Walks the site's service items, 6 bytes each (a 2-byte item id and a 4-byte offset), and
    // delivers one file name per call.
    BpReader r(pBP->ChartId);
    SECTION_CONTEXT& c = pInfo->ServiceContext;
    if (nFirst) {
        pInfo->ExtFileName[0] = 0;
        U64 first = 0;
        U32 n = 0;
        const ERRORCODE e = BP_eSiteItems(pBP, r, lCode, &first, &n);
        if (e != BP_OK)
            return e;
        // First and next start at the first item, and end lies 6 bytes per item later; for
        // example, 3 items at 1000 end at 1018.
        c = {(UINT32)first, (UINT32)(first + 6ull * n), (UINT32)first};
    } else if (c.uNextHandle < c.uFirstHandle || c.uNextHandle > c.uEndHandle ||
               (c.uNextHandle - c.uFirstHandle) % 6 != 0 || !BP_bInTable(pBP->SiteDataTab, c.uFirstHandle, 0) ||
               !BP_bInTable(pBP->SiteDataTab, c.uEndHandle, 0)) {
        return BP_ERR_OUTSIDE_TABLE;
    }
    const U32 files = pBP->ExternalFileNameDataTab.BeginOfTabAddr;
    bool delivered = false;
    for (U64 a = c.uNextHandle; a + 6 <= c.uEndHandle; a += 6) {
        const U32 item = r.Word(a), offset = r.Long(a + 2);
        if (r.Failed())
            return r.Status();
        INFOTABLE t;
        // Only items whose service table is the external file name table count; with no such
        // table, every item is passed over.
        if (files == 0 || BP_eServiceTable(pBP, (SINT)item, &t) != BP_OK || t.BeginOfTabAddr != files)
            continue;
        // The second matching item is not read: it becomes the resume point, and BP_LIST_FULL
        // tells the caller another name remains.
        if (delivered) {
            c.uNextHandle = (UINT32)a;
            return BP_LIST_FULL;
        }
        // The offset is used directly (mode 1), and only error codes stop the walk, so
        // BP_NO_ITEM_MAP still delivers the name.
        const ERRORCODE e = bp_GetExtFileName(pBP, offset, pInfo->ExtFileName, 1);
        if (BP_bIsError(e))
            return e;
        delivered = true;
    }
    // The items are used up, so a later call finds next at end and returns BP_PAST_END.
    c.uNextHandle = c.uEndHandle;
    if (delivered)
        return BP_OK;
    pInfo->ExtFileName[0] = 0;
    // A first call with no file items gives BP_NO_SERVICES, and a continuing one gives
    // BP_PAST_END.
    return nFirst ? BP_NO_SERVICES : BP_PAST_END;
}

// ---- XF2 links ----

ERRORCODE bp_getSpecificS57CodeData(BPTABLE* pBP, SERVICEDATA_INFO* pInfo, UINT32 ulPosition)
{
    // Reads the entries of the one group at uFirstHandle: its head is a 4-byte entry count and a
    // 2-byte code, and its 6-byte entries follow the head.
    XF2_SECTION_CONTEXT& c = pInfo->ServiceContext;
    SERVICE_DATA& d = pInfo->ServiceData;
    d.uNoOfEntites = 0;
    // A position at or beyond the section's end has nothing more to give.
    if (ulPosition >= c.uEndHandle)
        return BP_PAST_END;
    BpReader r(pBP->ChartId);
    const U32 n = r.Long(c.uFirstHandle);
    const U32 code = r.Word(c.uFirstHandle + 4);
    if (r.Failed())
        return r.Status();
    U64 a = ulPosition;
    // Entries beyond the section are not the site's: the count stops there.
    while (c.uNextEntityIndex + d.uNoOfEntites < n && d.uNoOfEntites < (U32)BP_XF2_PER_CALL && a + 6 <= c.uEndHandle) {
        // Only the low byte of the group code is stored as the entry's S-57 code.
        const ERRORCODE e = Xf2Entry(pBP, r, a, code & 0xFF, &d.XF2Data[d.uNoOfEntites]);
        if (e != BP_OK)
            return e;
        d.uNoOfEntites++;
        a += 6;
    }
    // Tells "no more entries" after earlier batches apart from a group that had none at all.
    const bool earlier = c.uNextEntityIndex > 0;
    c.uNextEntityIndex += d.uNoOfEntites;
    c.uNextHandle = (UINT32)a;
    if (d.uNoOfEntites == 0)
        return earlier ? BP_PAST_END : BP_NO_DATA;
    // A full batch asks for another call; if exactly that many entries remained, the next call
    // gives BP_PAST_END.
    return d.uNoOfEntites == (U32)BP_XF2_PER_CALL ? BP_LIST_FULL : BP_OK;
}

ERRORCODE bp_getAllS57CodeData(BPTABLE* pBP, SERVICEDATA_INFO* pInfo, UINT32 ulPosition)
{
    XF2_SECTION_CONTEXT& c = pInfo->ServiceContext;
    SERVICE_DATA& d = pInfo->ServiceData;
    d.uNoOfEntites = 0;
    if (ulPosition >= c.uEndHandle)
        return BP_PAST_END;
    BpReader r(pBP->ChartId);
    // Walks every group in turn from the stored group, entry index and position, stopping when a
    // batch is full.
    U64 group = c.uFirstHandle, a = ulPosition;
    U32 index = c.uNextEntityIndex;
    while (d.uNoOfEntites < (U32)BP_XF2_PER_CALL) {
        const U32 n = r.Long(group);
        const U32 code = r.Word(group + 4);
        if (r.Failed())
            return r.Status();
        if (index < n && a + 6 <= c.uEndHandle) {
            const ERRORCODE e = Xf2Entry(pBP, r, a, code & 0xFF, &d.XF2Data[d.uNoOfEntites]);
            if (e != BP_OK)
                return e;
            d.uNoOfEntites++;
            index++;
            a += 6;
            continue;
        }
        // The group is used up: the next one starts after its entries.
        const U64 next = group + 6 + 6ull * n;
        // With no room left for another group head, the position is set to the section's end, so
        // the next call gives BP_PAST_END.
        if (next + 6 > c.uEndHandle) {
            a = c.uEndHandle;
            break;
        }
        group = next;
        a = next + 6;
        index = 0;
    }
    // The group and index are kept, so a later call resumes in the middle of a group.
    c.uFirstHandle = (UINT32)group;
    c.uNextEntityIndex = index;
    c.uNextHandle = (UINT32)a;
    if (d.uNoOfEntites == 0)
        return BP_NO_DATA;
    return d.uNoOfEntites == (U32)BP_XF2_PER_CALL ? BP_LIST_FULL : BP_OK;
}

ERRORCODE bp_GetXF2ServiceData(BPTABLE* pBP, SLONG lCode, SINT nS57Code, SINT nMode, SERVICEDATA_INFO* pInfo)
{
    XF2_SECTION_CONTEXT& c = pInfo->ServiceContext;
    // Any mode other than 1 continues from the stored context, and a context that was never
    // started or whose handles lie beyond its end gives BP_PAST_END.
    if (nMode != 1) {
        if (c.uEndHandle == 0 || c.uNextHandle > c.uEndHandle || c.uFirstHandle > c.uEndHandle)
            return BP_PAST_END;
        // A code of 0 asks for every group, and any other code asks for just the group found by
        // the first call.
        return nS57Code == 0 ? bp_getAllS57CodeData(pBP, pInfo, c.uNextHandle)
                             : bp_getSpecificS57CodeData(pBP, pInfo, c.uNextHandle);
    }
    pInfo->ServiceData.uNoOfEntites = 0;
    // Mode 1 clears the context before the site is looked up, so a failure leaves nothing to
    // continue from.
    c = {};
    U16 item = 0;
    ERRORCODE e = bp_GetItemId(pBP, BP_TAB_XF2, &item);
    if (e != BP_OK)
        return e;
    UINT32 offset = 0;
    if ((e = bp_CheckPortDataService(pBP, lCode, item, &offset)) != BP_OK)
        return e;
    // An offset of 0 means the site has no XF2 record.
    if (offset == 0)
        return BP_NOT_LISTED;
    INFOTABLE t;
    if ((e = BP_eServiceTable(pBP, item, &t)) != BP_OK)
        return e;
    BpReader r(pBP->ChartId);
    U64 start = 0, end = 0;
    if ((e = Xf2Section(r, t, offset, &start, &end)) != BP_OK)
        return e;
    // The section needs room for at least one 6-byte group head.
    if (start + 6 > end)
        return BP_NO_DATA;
    c.uEndHandle = (UINT32)end;
    c.uFirstHandle = (UINT32)start;
    c.uLastS57Code = (U16)r.Word(start + 4);
    if (nS57Code == 0)
        return bp_getAllS57CodeData(pBP, pInfo, (UINT32)(start + 6));
    // Groups are scanned by the low byte of their code; the first match becomes uFirstHandle, and
    // later calls read only that group.
    for (U64 g = start;;) {
        const U32 n = r.Long(g);
        const U32 code = r.Word(g + 4);
        if (r.Failed())
            return r.Status();
        if ((SINT)(code & 0xFF) == nS57Code) {
            c.uFirstHandle = (UINT32)g;
            c.uLastS57Code = (U16)code;
            return bp_getSpecificS57CodeData(pBP, pInfo, (UINT32)(g + 6));
        }
        // For example, a group with 4 entries at g puts the next head at g + 30.
        g += 6 + 6ull * n;
        if (g + 6 > end)
            return BP_NO_DATA;
    }
}

// ---- Description fields ----

SLONG bp_Power(SLONG a, SLONG b) { return a == 0 ? 0 : b == 0 ? 1 : b; }

// Searches the field descriptive table for a record whose first long equals ulType, and reports
// its position counting from 1; for example, a match in record 2 gives entry 3. The flag is 1 only
// on a match, and the table has to be the one that starts at ulFieldTable.
ERRORCODE bp_CheckValidDescTable(BPTABLE* pBP, UINT32 ulType, SINT nChartId, UINT32 ulFieldTable, U16* pEntry,
                                 SINT* pFlag)
{
    *pFlag = 0;
    const INFOTABLE& t = pBP->FieldDescriptiveTab;
    if (!BP_bHasTable(t) || ulFieldTable != t.BeginOfTabAddr)
        return BP_NO_DATA;
    BpReader r(nChartId);
    for (SLONG k = 0; k < t.nrecords; k++) {
        const U32 type = r.Long(BP_RecordAddr(t, k));
        if (r.Failed())
            return r.Status();
        if (type == ulType) {
            *pEntry = (U16)(k + 1);
            *pFlag = 1;
            return BP_OK;
        }
    }
    return BP_NO_DATA;
}

ERRORCODE bp_FillSectionContext(BPTABLE* pBP, SLONG lCode, BP_FIELD_WALK* pWalk)
{
    // The search resumes at the item-map record MapIndex, and each map record starts with a 2-byte
    // table type.
    const INFOTABLE& map = pBP->ItemToTableTab;
    const INFOTABLE& fd = pBP->FieldDescriptiveTab;
    if (!BP_bHasTable(map))
        return BP_NO_ITEM_MAP;
    if (!BP_bHasTable(fd))
        return BP_ERR_NO_TABLE;
    BpReader r(pBP->ChartId);
    for (SLONG i = pWalk->MapIndex; i < map.nrecords; i++) {
        const U32 type = r.Word(BP_RecordAddr(map, i));
        if (r.Failed())
            return r.Status();
        U16 entry = 0;
        SINT flag = 0;
        // Types below the first description type, or with no field-descriptive entry, hold no
        // fields and are passed over.
        if (type < BP_TAB_FIRST_DESCRIPTION || bp_CheckValidDescTable(pBP, type, pBP->ChartId, fd.BeginOfTabAddr,
                                                                       &entry, &flag) != BP_OK)
            continue;
        U16 item = 0;
        ERRORCODE e = bp_GetItemId(pBP, (SINT)type, &item);
        // Only error codes stop the search; other codes go on with the item found.
        if (BP_bIsError(e))
            return e;
        UINT32 offset = 0;
        e = bp_CheckPortDataService(pBP, lCode, item, &offset);
        // A table the site does not list: the next one may hold the field.
        if (e != BP_OK || offset == 0)
            continue;
        // MapIndex moves past this table before its records are checked, so a call made after a
        // failure continues with the next table.
        pWalk->MapIndex = (U16)(i + 1);
        INFOTABLE t;
        if ((e = BP_eServiceTable(pBP, item, &t)) != BP_OK)
            return e;
        // The site's record needs 8 bytes: the start and end offsets of its data.
        if (!BP_bOnRecords(t, offset) || !BP_bInTable(t, (U64)t.BeginOfTabAddr + offset, 8))
            return BP_ERR_OUTSIDE_TABLE;
        // Both sections are read before either is judged, and the walk
        // takes them only when both are sound; a failed read comes first.
        BP_FIELD_WALK next = *pWalk;
        const ERRORCODE data = bp_FillDescSectionContext(&next, r, (U64)t.BeginOfTabAddr + offset, t);
        const ERRORCODE fields = bp_FillFieldSectionContext(&next, r, fd, entry);
        if (r.Failed())
            return r.Status();
        if (data != BP_OK)
            return data;
        if (fields != BP_OK)
            return fields;
        pWalk->DataSection = next.DataSection;
        pWalk->FieldSection = next.FieldSection;
        return BP_OK;
    }
    // After a full pass MapIndex sits at the end, so later calls return BP_PAST_END without
    // reading.
    pWalk->MapIndex = (U16)(map.nrecords > 0 ? map.nrecords : 0);
    return BP_PAST_END;
}

ERRORCODE bp_FillDescSectionContext(BP_FIELD_WALK* pWalk, BpReader& r, U64 u64Record, const INFOTABLE& table)
{
    // Both longs are offsets from the table's begin, and they give the start and end of the site's
    // values.
    const U64 start = (U64)table.BeginOfTabAddr + r.Long(u64Record);
    const U64 end = (U64)table.BeginOfTabAddr + r.Long(u64Record + 4);
    if (r.Failed())
        return r.Status();
    // An end before the start, or a range outside the table, is refused.
    if (start > end || !BP_bInTable(table, start, end - start))
        return BP_ERR_OUTSIDE_TABLE;
    pWalk->DataSection = {(UINT32)start, (UINT32)end, (UINT32)start};
    return BP_OK;
}

ERRORCODE bp_FillFieldSectionContext(BP_FIELD_WALK* pWalk, BpReader& r, const INFOTABLE& fieldTable, U16 u16Entry)
{
    // Entries count from 1; the list offset is the record's second long, and the next record's
    // list offset is read 8 bytes further on.
    const U64 fe = BP_RecordAddr(fieldTable, u16Entry - 1);
    const U64 list = (U64)fieldTable.BeginOfTabAddr + r.Long(fe + 4);
    const U64 listEnd =
        u16Entry < fieldTable.nrecords ? (U64)fieldTable.BeginOfTabAddr + r.Long(fe + 8 + 4) : fieldTable.EndOfTabAddr;
    if (r.Failed())
        return r.Status();
    if (list > listEnd || !BP_bInTable(fieldTable, list, listEnd - list))
        return BP_ERR_OUTSIDE_TABLE;
    pWalk->FieldSection = {(UINT32)list, (UINT32)listEnd, (UINT32)list};
    return BP_OK;
}

ERRORCODE bp_FillAttributeValue(BPTABLE* pBP, BP_FIELD_WALK* pWalk, SINT nType, SINT nKind)
{
    BpReader r(pBP->ChartId);
    Descriptor d;
    // Only type and kind are set; the descriptor's other fields stay at zero.
    d.type = (U32)nType, d.kind = (U32)nKind;
    return Decode(pBP, r, pWalk, d);
}

ERRORCODE bp_SkipAttributeValue(BPTABLE* pBP, BP_FIELD_WALK* pWalk, SINT nType, SINT nKind)
{
    BpReader r(pBP->ChartId);
    Descriptor d;
    d.type = (U32)nType, d.kind = (U32)nKind;
    return Skip(r, pWalk, d);
}

ERRORCODE bp_FillSpecificOtherDataInfo(BPTABLE* pBP, SLONG lCode, BP_FIELD_WALK* pWalk, const char* pcName,
                                       OTHERDATA* pOut)
{
    // Searches descriptors across all the site's sections for the field whose language-1 name
    // equals pcName, and decodes the first match.
    BpReader r(pBP->ChartId);
    ERRORCODE e = BP_OK;
    // Stays BP_NO_DATA when the sections run out without a match.
    ERRORCODE result = BP_NO_DATA;
    for (;;) {
        if (!DescriptorsLeft(pBP, pWalk)) {
            if (bp_FillSectionContext(pBP, lCode, pWalk) != BP_OK)
                break;
            // Each new field section starts with a 2-byte head that holds no descriptor.
            pWalk->FieldSection.uNextHandle += 2;
            continue;
        }
        Descriptor d;
        if ((e = ReadDescriptor(r, pWalk, &d)) != BP_OK)
            return e;
        // The name is compared in language 1, so a search by name gives the same result whatever
        // language is shown.
        if ((e = NameInLanguage1(pBP, r, d.token, pWalk->Data.AttributeName)) != BP_OK)
            return e;
        if (strcmp(pWalk->Data.AttributeName, pcName) != 0) {
            // Values that do not match are skipped, so the data position stays in step with the
            // descriptors.
            if ((e = Skip(r, pWalk, d)) != BP_OK)
                return e;
            continue;
        }
        // The match is named again in the selected language before it is handed to the caller.
        if ((e = TokenText(pBP, r, d.token, pWalk->Data.AttributeName)) != BP_OK)
            return e;
        result = Decode(pBP, r, pWalk, d);
        // A filled value is success; the marker codes pass through so an absent value can be told
        // apart.
        if (result == BP_LIST_FULL)
            result = BP_OK;
        break;
    }
    *pOut = pWalk->Data;
    return result;
}

ERRORCODE bp_GetOtherDataByName(BPTABLE* pBP, SLONG lCode, const char* pcName, OTHERDATA* pOut)
{
    BP_FIELD_WALK w = {};
    const ERRORCODE e = bp_FillSectionContext(pBP, lCode, &w);
    if (e != BP_OK)
        return e;
    // Steps past the first section's 2-byte head.
    w.FieldSection.uNextHandle += 2;
    return bp_FillSpecificOtherDataInfo(pBP, lCode, &w, pcName, pOut);
}

ERRORCODE bp_FillOtherDataInfo(BPTABLE* pBP, SLONG lCode, BP_FIELD_WALK* pWalk)
{
    // Gives one field per call and moves to the next section as soon as the current one is used
    // up.
    if (pWalk->FieldSection.uNextHandle == BP_WALK_DONE)
        return BP_PAST_END;
    // Loads the next section past its head, or marks the walk done once no section remains.
    auto nextSection = [&]() {
        if (bp_FillSectionContext(pBP, lCode, pWalk) == BP_OK)
            pWalk->FieldSection.uNextHandle += 2;
        else
            pWalk->FieldSection.uNextHandle = BP_WALK_DONE;
    };
    // A section with nothing left moves the walk on and returns BP_OK without filling Data, so the
    // caller has to call again.
    if (!DescriptorsLeft(pBP, pWalk)) {
        nextSection();
        return BP_OK;
    }
    BpReader r(pBP->ChartId);
    Descriptor d;
    ERRORCODE e = BP_OK;
    if ((e = ReadDescriptor(r, pWalk, &d)) != BP_OK || (e = TokenText(pBP, r, d.token, pWalk->Data.AttributeName)) != BP_OK)
        return e;
    e = Decode(pBP, r, pWalk, d);
    if (BP_bIsError(e))
        return e;
    // While descriptors remain, the decoder's code is returned as it is, and BP_LIST_FULL then
    // means a value was filled and more follow.
    if (DescriptorsLeft(pBP, pWalk))
        return e;
    // After the section's last field the walk moves on now, so the next call starts in the next
    // section, and a filled value is reported as BP_OK.
    nextSection();
    return e == BP_LIST_FULL ? BP_OK : e;
}

ERRORCODE bp_GetOtherData(BPTABLE* pBP, SLONG lCode, SINT nFirst, BP_FIELD_WALK* pWalk)
{
    // A first call clears the walk and loads the first section past its head; every call then
    // yields one field.
    if (nFirst) {
        *pWalk = {};
        const ERRORCODE e = bp_FillSectionContext(pBP, lCode, pWalk);
        if (e != BP_OK)
            return e;
        pWalk->FieldSection.uNextHandle += 2;
    }
    return bp_FillOtherDataInfo(pBP, lCode, pWalk);
}
