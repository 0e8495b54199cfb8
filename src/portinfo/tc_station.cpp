/*
 * Loads station blocks from the port service data into the engine's structures: tide stations with
 * their own constituents, secondary tide and current stations given as offsets from a reference,
 * rotary currents with a major and a minor axis, and Admiralty tide and stream stations. Every
 * read goes through Copy into the table's one scratch buffer, so each new Copy replaces the bytes
 * that an earlier pointer `b` still points at. Secondary loaders therefore take everything from
 * their own block first, then look up and load the reference, which overwrites the scratch.
 * Constituent lists are not copied out: they point into the table's MHC storage.
 */
#include "portinfo/tc_station.h"

#include <cmath>
#include <cstring>

#include "chart/t_chart_readb.h"
#include "portinfo/bp_serv.h"

using namespace tce;

namespace {

// Byte sizes of the headers that come before the constituent rows: 36 for tides and 44 for
// currents. The rotary size adds the 4-byte minor-axis mean.
constexpr U32 kTideHead = 36;
constexpr U32 kCurrentHead = 44;
constexpr U32 kRotaryHead = 48;
// Sums and means must stay strictly inside this bound, so that the integer part of a 16.16 value
// can hold them.
constexpr S32 kFixedCapacity = 32767; // integer part of a 16.16 value

HARMONICINFOTABLE& Hi(TC_GLOBALS* g) { return g->pTable->HarmonicInfoTable; }

// All 0xFF bytes make an IEEE NaN bit pattern. It stands in for a value the block leaves out.
DOUBLE Marker()
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    return d;
}

// A little-endian signed 16-bit read: bytes 0x10, 0xFF give 0xFF10, which is -240.
S32 Word(const UCHAR* p) { return (S16)(p[0] | p[1] << 8); }

// The reader takes a non-const pointer and moves it forward. Working on a local copy leaves p
// where it was.
DOUBLE Float(const UCHAR* p)
{
    UCHAR* q = const_cast<UCHAR*>(p);
    return ch_ReadFloatCache(&q);
}

// A present value, or false for the missing marker.
bool Value(const UCHAR* p, DOUBLE* out)
{
    // The local copy stops the caller's pointer from moving. `out` is what IsNaN hands back, and
    // callers keep it even when the value is missing.
    UCHAR* q = const_cast<UCHAR*>(p);
    return !IsNaN(&q, out);
}

// A direction off the card in arc minutes; one outside a turn is taken round
// into it, one that is no number at all as north.
U16 ArcMinutes(DOUBLE deg)
{
    if (!std::isfinite(deg))
        return 0;
    // Only angles outside 0..360 are wrapped: -90 gives fmod -90, plus 360 is 270; 370 gives 10.
    // 360 itself is kept.
    if (deg < 0 || deg > 360)
        deg = fmod(fmod(deg, 360.0) + 360.0, 360.0);
    // Rounds to the nearest arc-minute: 12.345° is 740.7, plus 0.5, giving 741. 360° gives 21600.
    return (U16)(U32)(deg * 60 + 0.5);
}

// Copies the first n bytes of a station block into the scratch. Blocks that
// do not fit the scratch are refused rather than cut.
U32 Copy(BPTABLE* t, SINT nItem, UINT32 ulEntry, U32 n, UINT32 ulFrom = 0)
{
    HARMONICINFOTABLE& h = t->HarmonicInfoTable;
    // The check comes before any read, so a block that is too large never touches the scratch.
    if (n > TC_UC_BUFFER_BYTES)
        return TC_STATUS_BAD_BLOCK;
    UC_BUFFER b{0, h.UC_Buffer.Buff};
    // Reads n bytes starting at byte ulFrom of the entry. The offset is a by-value copy, so it may
    // be moved here without affecting the caller.
    const ERRORCODE e = bp_GetPortServiceDataOffset(t, nItem, ulEntry, &ulFrom, &b, (SINT)n);
    if (e != BP_OK)
        return e;
    // A short read counts as a broken block, not a partial one.
    if ((U32)b.Count < n)
        return TC_STATUS_BAD_BLOCK;
    h.UC_Buffer.Count = b.Count;
    return TC_STATUS_OK;
}

// The directory record of a service entry: its method bits, its byte length, and the item and
// entry of its own reference.
struct Entry {
    U16 method, length, refItem;
    UINT32 refEntry;
};

// Maps BP_OK to TC_STATUS_OK. Any other service error is passed back unchanged.
U32 Info(BPTABLE* t, SINT nItem, UINT32 ulEntry, Entry* e)
{
    const ERRORCODE s = bp_GetPortServiceDataInfo(t, nItem, ulEntry, &e->method, &e->length, &e->refItem, &e->refEntry);
    return s == BP_OK ? TC_STATUS_OK : s;
}

// The constituent list: zero amplitudes skipped, indices kept. Amplitudes
// whose sum with the mean would leave the 16.16 range are refused.
U32 Constituents(const UCHAR* p, U32 n, DOUBLE factor, DOUBLE mean, tide_component* out, S32* pCount)
{
    // Each row is 8 bytes, amplitude then phase. k counts the kept rows, i the row in the block,
    // and the two drift apart once a zero row is skipped.
    S32 k = 0;
    // Starts from |mean| and adds each truncated amplitude. With a mean of 1000 and amplitudes of
    // 20000 and 12000, the sum reaches 33000 and the block is refused.
    DOUBLE sum = mean < 0 ? -mean : mean;
    for (U32 i = 0; i < n; ++i, p += 8) {
        const DOUBLE a = Float(p);
        if (a == 0)
            continue;
        const DOUBLE ph = Float(p + 4);
        const DOUBLE amp = a * factor;
        // NaN or negative amplitudes fail the `> 0` test. A NaN phase fails the range test.
        if (i >= TC_CONSTITUENT_ROWS || !(amp > 0) || amp > kFixedCapacity || !(ph > -1e6 && ph < 1e6))
            return TC_STATUS_BAD_BLOCK;
        sum += (U32)amp;
        if (sum > kFixedCapacity)
            return TC_STATUS_BAD_BLOCK;
        // Phase in degrees becomes a fraction of a turn: 90 gives 0.25 in fixed point. The
        // amplitude is truncated to an integer.
        out[k].phase = tc_ToFixed(ph / 360);
        out[k].amplitude = (U16)(U32)amp;
        out[k].index = (U16)i;
        ++k;
    }
    *pCount = k;
    return TC_STATUS_OK;
}

// Truncates toward zero. Callers must check DatumFits first so the value fits an S16.
S16 Datum(DOUBLE v) { return (S16)(S32)v; }
bool DatumFits(DOUBLE v) { return v > -kFixedCapacity && v < kFixedCapacity; }

// Steps 1 to 3 of a tide station with data of its own.
U32 LoadPrimaryTide(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, U16 u16Length, U16 u16Method)
{
    // Scales to thousandths of the unit: 304.8 (millimetres in a foot) when the low two method
    // bits are 1, otherwise 1000.
    const DOUBLE factor = (u16Method & 3) == 1 ? 304.8 : 1000;
    if (u16Length < kTideHead)
        return TC_STATUS_BAD_BLOCK;
    // A 332-byte block holds (332 - 36) / 8 = 37 constituent rows.
    const U32 n = (u16Length - kTideHead) / 8;
    if (n > TC_MAX_CONSTITUENTS)
        return TC_STATUS_TOO_MANY_CONSTITUENTS;
    U32 e = Copy(g->pTable, nItem, ulEntry, u16Length);
    if (e != TC_STATUS_OK)
        return e;
    HARMONICINFOTABLE& h = Hi(g);
    const UCHAR* b = h.UC_Buffer.Buff;
    // A primary station is its own reference, so both meridians are set to the same value.
    const S32 meridian = tc_StationMeridian(b);
    g->ReferenceMeridian = g->OwnMeridian = meridian;
    g->Shift = h.LocalTimeOffset - meridian;
    PRIMARY_TIDE_DATA& p = g->PrimaryTide;
    p.meridian = meridian;
    p.shift = g->Shift;
    for (int i = 0; i < 4; ++i) {
        DOUBLE v;
        // Four datum levels at offsets 16 to 28. A missing one keeps the marker that Value
        // returned, unscaled.
        g->Datum[i] = Value(b + 16 + 4 * i, &v) ? v * factor : v;
    }
    g->MeanLevel = Float(b + 32) * factor;
    if (!DatumFits(g->MeanLevel))
        return TC_STATUS_BAD_BLOCK;
    p.datum = Datum(g->MeanLevel);
    // The list is written into the table's component store. Later loads that use the same store
    // overwrite it.
    p.components = h.MHC.HarmonicComponentA;
    e = Constituents(b + kTideHead, n, factor, g->MeanLevel, p.components, &p.count);
    if (e != TC_STATUS_OK)
        return e;
    // num_cst is the number of rows in the block, counting skipped zero rows. p.count counts only
    // the kept ones.
    h.num_cst = (SINT)n;
    return TC_STATUS_OK;
}

bool RatioFits(DOUBLE v) { return v > -kFixedCapacity && v < kFixedCapacity; }
// 35791394 × 60 = 2147483640, just under the largest S32, so the minutes can safely become S32
// seconds.
bool SecondsFit(DOUBLE minutes) { return minutes > -35791394.0 && minutes < 35791394.0; }

} // namespace

// The signed word at offset 2 times 60: a word of -5 gives -300.
S32 tc_StationMeridian(const UCHAR* pData) { return Word(pData + 2) * 60; }

// Only the shift and the six secondary tide offsets are reset. The second parameter is not used.
TC_GLOBALS* tc_InitGlobalsStruct(TC_GLOBALS* g, SINT, BPTABLE* pTable)
{
    g->pTable = pTable;
    g->Shift = 0;
    g->HighTime = g->LowTime = g->HighRatio = g->LowRatio = g->HighAdd = g->LowAdd = 0.0;
    return g;
}

U32 tc_NOAATideDataLoad(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, UINT32 ulRefEntry, U16 u16Length, U16* pMethod)
{
    // Entry 0 means no reference, so the block is a primary station.
    if (ulRefEntry == 0)
        return LoadPrimaryTide(g, nItem, ulEntry, u16Length, *pMethod);

    if (u16Length < 28)
        return TC_STATUS_BAD_BLOCK;
    // The secondary block is 28 bytes: meridian word, then six floats at 4 to 24 covering high and
    // low time, ratio and add.
    U32 e = Copy(g->pTable, nItem, ulEntry, 28);
    if (e != TC_STATUS_OK)
        return e;
    HARMONICINFOTABLE& h = Hi(g);
    const UCHAR* b = h.UC_Buffer.Buff;
    SECONDARY_TIDE_DATA& s = g->SecondaryTide;
    s.meridian = g->OwnMeridian = tc_StationMeridian(b);
    s.shift = h.LocalTimeOffset - s.meridian;
    DOUBLE v;
    // The adds are held back because their scaling depends on the reference's method, which is
    // read only after this loop.
    DOUBLE highAdd = 0, lowAdd = 0;
    bool bHighAdd = false, bLowAdd = false;
    struct {
        int off;
        DOUBLE* keep;
    } const fields[6] = {{4, &g->HighTime}, {8, &g->HighRatio}, {12, &g->HighAdd},
                         {16, &g->LowTime}, {20, &g->LowRatio}, {24, &g->LowAdd}};
    for (const auto& f : fields) {
        const bool present = Value(b + f.off, &v);
        *f.keep = v; // a missing value keeps its marker for the front end
        if (!present)
            continue;
        // Times are minutes, stored as S32 seconds. Ratios become 16.16 fixed.
        switch (f.off) {
        case 4:
        case 16:
            if (!SecondsFit(v))
                return TC_STATUS_BAD_BLOCK;
            (f.off == 4 ? s.high_time : s.low_time) = (S32)(v * 60);
            break;
        case 8:
        case 20:
            if (!RatioFits(v))
                return TC_STATUS_BAD_BLOCK;
            (f.off == 8 ? s.high_ratio : s.low_ratio) = tc_ToFixed(v);
            break;
        case 12:
            highAdd = v, bHighAdd = true;
            break;
        default:
            lowAdd = v, bLowAdd = true;
            break;
        }
    }

    // The reference is looked up in the same item as this station.
    Entry ref;
    e = Info(g->pTable, nItem, ulRefEntry, &ref);
    if (e != TC_STATUS_OK)
        return e;
    if ((ref.method & 0xF0) != 0)
        return TC_STATUS_REFERENCE_METHOD;
    // The adds use the reference's units, not the secondary station's own.
    const DOUBLE factor = (ref.method & 3) == 1 ? 304.8 : 1000;
    if (bHighAdd) {
        g->HighAdd = highAdd * factor;
        if (!DatumFits(g->HighAdd))
            return TC_STATUS_BAD_BLOCK;
        // Rounds by adding 0.5 before truncating: 1234.6 becomes 1235.
        s.high_add = (S16)(S32)(g->HighAdd + 0.5);
    }
    if (bLowAdd) {
        g->LowAdd = lowAdd * factor;
        if (!DatumFits(g->LowAdd))
            return TC_STATUS_BAD_BLOCK;
        s.low_add = (S16)(S32)(g->LowAdd + 0.5);
    }
    *pMethod = ref.method;
    // LoadPrimaryTide sets OwnMeridian to the reference's meridian. It is saved here and restored
    // afterwards, so it keeps this station's value while ReferenceMeridian takes the reference's.
    const S32 own = g->OwnMeridian;
    e = LoadPrimaryTide(g, nItem, ulRefEntry, ref.length, ref.method);
    g->OwnMeridian = own;
    // The link is set even when the reference load failed. Callers must check the returned status.
    s.reference = &g->PrimaryTide;
    return e;
}

U32 tc_SecondaryCurrentDataLoad(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, UINT32 ulLength)
{
    // Only two lengths are accepted: exactly 28 bytes, or 64 and more. A 40-byte block is refused,
    // and a 100-byte block is read as its first 64.
    if (ulLength < 28 || (ulLength > 28 && ulLength < 64))
        return TC_STATUS_BAD_BLOCK;
    const U32 n = ulLength > 64 ? 64 : ulLength;
    U32 e = Copy(g->pTable, nItem, ulEntry, n);
    if (e != TC_STATUS_OK)
        return e;
    HARMONICINFOTABLE& h = Hi(g);
    const UCHAR* b = h.UC_Buffer.Buff;
    SECONDARY_CURRENT_DATA& s = g->SecondaryCurrent;
    s.meridian = g->OwnMeridian = tc_StationMeridian(b);
    s.shift = h.LocalTimeOffset - s.meridian;
    struct {
        int off;
        DOUBLE* keep;
        S32* secs;
    } const times[4] = {{4, &g->SlackFloodTime, &s.slack_flood_time},
                        {8, &g->MaxFloodTime, &s.flood_time},
                        {12, &g->SlackEbbTime, &s.slack_ebb_time},
                        {16, &g->MaxEbbTime, &s.ebb_time}};
    DOUBLE v;
    for (const auto& t : times) {
        if (!Value(b + t.off, &v)) {
            *t.keep = v; // the missing-value marker
            continue;
        }
        if (!SecondsFit(v))
            return TC_STATUS_BAD_BLOCK;
        *t.keep = v * 60;
        *t.secs = (S32)(v * 60);
    }
    // Both ratios start as the missing marker. The fixed-point fields are written only when a
    // ratio is present.
    g->FloodRatio = g->EbbRatio = Marker();
    if (Value(b + 20, &v)) {
        if (!RatioFits(v))
            return TC_STATUS_BAD_BLOCK;
        g->FloodRatio = v;
        s.flood_ratio = tc_ToFixed(v);
    }
    if (Value(b + 24, &v)) {
        if (!RatioFits(v))
            return TC_STATUS_BAD_BLOCK;
        g->EbbRatio = v;
        s.ebb_ratio = tc_ToFixed(v);
    }
    s.flood_add = s.ebb_add = 0;
    s.flood_direction = s.ebb_direction = 0;
    // Flood and ebb directions exist only in the long layout, at offsets 44 and 60. Otherwise they
    // stay 0.
    if (ulLength > 28) {
        if (Value(b + 44, &v))
            g->SecFloodDirection = v, s.flood_direction = ArcMinutes(v);
        if (Value(b + 60, &v))
            g->SecEbbDirection = v, s.ebb_direction = ArcMinutes(v);
    }
    return TC_STATUS_OK;
}

U32 tc_NOAACurrentDataLoad(TC_GLOBALS* g, SINT nItem, UINT32 ulEntry, U16 u16RefItemCode, UINT32 ulRefEntry,
                           U16 u16Length, U16* pMethod)
{
    U32 e;
    SINT item = nItem;
    UINT32 entry = ulEntry;
    U16 length = u16Length;
    U16 method = *pMethod;
    const bool bSecondary = ulRefEntry != 0;
    // The secondary block is loaded first because the reference's Copy then replaces the scratch.
    if (bSecondary) {
        e = tc_SecondaryCurrentDataLoad(g, nItem, ulEntry, u16Length);
        if (e != TC_STATUS_OK)
            return e;
        // The reference lives under the service of its table type.
        U16 refItem = 0;
        // Unlike tides, the reference of a current may sit under another item, found through its
        // item code.
        const ERRORCODE ei = bp_GetItemId(g->pTable, u16RefItemCode, &refItem);
        if (ei != BP_OK)
            return ei;
        Entry ref;
        e = Info(g->pTable, refItem, ulRefEntry, &ref);
        if (e != TC_STATUS_OK)
            return e;
        if ((ref.method & 0xF0) != 0)
            return TC_STATUS_REFERENCE_METHOD;
        item = refItem;
        entry = ulRefEntry;
        length = ref.length;
        method = ref.method;
        *pMethod = ref.method;
    }
    // The same method bit that picks factor 100 also sets the square_root flag below.
    const DOUBLE factor = (method & 3) == 2 ? 100 : 1000;
    // Kind bits 8 and 12 both mean rotary. They differ only in the reference direction chosen
    // further down.
    const U32 kind = method & 0x0C;
    const bool bRotary = kind == 8 || kind == 12;
    const U32 head = bRotary ? kRotaryHead : kCurrentHead;
    if (length < head)
        return TC_STATUS_BAD_BLOCK;
    // A rotary row pairs a major and a minor constituent. At 208 bytes, (208 - 48) / 16 = 10
    // pairs.
    const U32 n = bRotary ? (length - kRotaryHead) / 16 : (length - kCurrentHead) / 8;
    if (n > TC_MAX_CONSTITUENTS)
        return TC_STATUS_TOO_MANY_CONSTITUENTS;
    // The first pass reads only the head and the major list: 44 + 8n bytes, which is 124 when n =
    // 10.
    e = Copy(g->pTable, item, entry, kCurrentHead + 8 * n);
    if (e != TC_STATUS_OK)
        return e;
    HARMONICINFOTABLE& h = Hi(g);
    const UCHAR* b = h.UC_Buffer.Buff;
    const S32 meridian = tc_StationMeridian(b);
    g->ReferenceMeridian = meridian;
    if (!bSecondary)
        g->OwnMeridian = meridian;
    g->Shift = h.LocalTimeOffset - meridian;
    PRIMARY_CURRENT_DATA& m = g->Major;
    m.meridian = meridian;
    m.shift = g->Shift;
    // Square-root mode goes with the factor-100 method, as set above.
    m.square_root = (method & 3) == 2 ? 1 : 0;
    DOUBLE v;
    m.flood_direction = m.ebb_direction = 0;
    if (Value(b + 20, &v))
        g->FloodDirection = v, m.flood_direction = ArcMinutes(v);
    if (Value(b + 36, &v))
        g->EbbDirection = v, m.ebb_direction = ArcMinutes(v);
    g->MeanLevel = Float(b + 40) * factor;
    if (!DatumFits(g->MeanLevel))
        return TC_STATUS_BAD_BLOCK;
    m.datum = Datum(g->MeanLevel);
    m.components = h.MHC.HarmonicComponentA;
    e = Constituents(b + kCurrentHead, n, factor, g->MeanLevel, m.components, &m.count);
    if (e != TC_STATUS_OK)
        return e;
    h.num_cst = (SINT)n;
    if (bRotary) {
        // The minor axis in a second pass over the scratch.
        e = Copy(g->pTable, item, entry, 4 + 8 * n, kCurrentHead + 8 * n);
        if (e != TC_STATUS_OK)
            return e;
        // After the second Copy, the scratch begins with the minor mean, so q is the same address
        // as b.
        const UCHAR* q = b;
        PRIMARY_CURRENT_DATA& mi = g->Minor;
        // The minor axis copies the major's meridian, shift, directions and square-root flag. Only
        // its datum and list are replaced.
        mi = m;
        g->MinorMean = Float(q) * factor;
        if (!DatumFits(g->MinorMean))
            return TC_STATUS_BAD_BLOCK;
        mi.datum = Datum(g->MinorMean);
        mi.components = h.MHC.HarmonicComponentB;
        e = Constituents(q + 4, n, factor, g->MinorMean, mi.components, &mi.count);
        if (e != TC_STATUS_OK)
            return e;
        PRIMARY_ROTARY_DATA& r = g->Rotary;
        r.major = &g->Major;
        r.minor = &g->Minor;
        // Kind 8 measures against 0. Kind 12 measures against the flood direction.
        r.reference_direction = kind == 8 ? 0 : m.flood_direction;
        r.flood_direction = m.flood_direction;
        r.ebb_direction = m.ebb_direction;
    }
    if (bSecondary)
        g->SecondaryCurrent.reference = bRotary ? (void*)&g->Rotary : (void*)&g->Major;
    return TC_STATUS_OK;
}

U32 tc_GetGlobalCommonConstituents(BPTABLE* pTable)
{
    // Uses a buffer of its own, so the scratch is not disturbed. It holds three 32-bit words:
    // first year, epoch count and largest constituent count.
    UCHAR buf[12];
    UC_BUFFER b{0, buf};
    const ERRORCODE e = bp_GetCommonData(pTable, 0, &b, 12);
    if (e != BP_OK)
        return e;
    if (b.Count < 12)
        return TC_STATUS_BAD_BLOCK;
    UCHAR* p = buf;
    HARMONICINFOTABLE& h = pTable->HarmonicInfoTable;
    h.first_year = (SINT)ch_GetChUDblWordCache(&p);
    h.num_epochs = (SINT)ch_GetChUDblWordCache(&p);
    h.max_cst = (SINT)ch_GetChUDblWordCache(&p);
    return TC_STATUS_OK;
}

// ---- Admiralty stations ----

namespace {

// Admiralty layouts: a fixed tide block is 84 bytes, or 132 with the seasonal table. A secondary
// block is 64 bytes, or 112 with its seasonal table.
constexpr U32 kBaHead = 32;
constexpr U32 kBaFixed = kBaHead + 13 * 4;         // through f6
constexpr U32 kBaFixedSeasonal = kBaFixed + 12 * 4; // with the seasonal table
constexpr U32 kBaSecondary = 64;
constexpr U32 kBaSecondarySeasonal = kBaSecondary + 12 * 4;
// A stream table is an 8-byte head plus 13 rows of 13 bytes, 177 bytes in all.
constexpr U32 kStream = 8 + 13 * 13;
constexpr DOUBLE kFoot = 0.3048;

DOUBLE NaF()
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    return d;
}

// The high method nibble 0x80 marks the fixed tide layout and 0x90 the grouped one. No other value
// is taken as an Admiralty tide.
bool IsBaTide(U16 method) { return (method & 0xF0) == 0x80 || (method & 0xF0) == 0x90; }

// Missing shallow-water terms count as nothing.
DOUBLE OrZero(const UCHAR* p)
{
    DOUBLE v;
    return Value(p, &v) ? v : 0.0;
}

// Returns whatever Value wrote, so a missing value comes back as the marker.
DOUBLE Raw(const UCHAR* p)
{
    DOUBLE v;
    Value(p, &v);
    return v;
}

// Harmonics and mean levels start as missing. Shallow and seasonal terms start at zero, so absent
// ones add nothing. Times, levels and differences are left untouched.
void ClearBa(BA_TIDE_STATION* ba)
{
    const DOUBLE n = NaF();
    ba->Flags = 0;
    for (auto& row : ba->Harmonic)
        for (DOUBLE& d : row)
            d = n;
    for (auto& row : ba->Shallow)
        for (DOUBLE& d : row)
            d = 0;
    for (DOUBLE& d : ba->MeanLevel)
        d = n;
    for (DOUBLE& d : ba->Seasonal)
        d = 0;
    for (DOUBLE& d : ba->SecSeasonal)
        d = 0;
}

} // namespace

U32 tc_BAExtraTideDataLoad(BA_TIDE_STATION* ba, const UCHAR* b, UINT32 ulLength)
{
    U32 pos = kBaHead;
    // After the 32-byte head come up to 14 groups, each a count byte followed by that many 4-byte
    // values. Group 1 holds mean levels, 2 to 9 the harmonic columns, 10 to 13 the shallow
    // columns, and 14 the seasonal table.
    for (int g = 1; g <= 14; ++g) {
        // Only the seasonal group may be missing, and only when the block ends exactly before it.
        if (g == 14 && pos >= ulLength)
            break; // no seasonal table
        if (pos >= ulLength)
            return TC_STATUS_BAD_BLOCK;
        const U32 n = b[pos++];
        // Group 1 may hold up to BA_MEAN_LEVELS values, each other group up to 12. A group whose
        // values would run past the block is refused.
        const U32 cap = g == 1 ? BA_MEAN_LEVELS : 12;
        if (n > cap || pos + 4 * n > ulLength)
            return TC_STATUS_BAD_BLOCK;
        for (U32 k = 0; k < n; ++k, pos += 4) {
            const UCHAR* p = b + pos;
            if (g == 1)
                ba->MeanLevel[k] = Raw(p);
            else if (g <= 9)
                ba->Harmonic[k][g - 2] = Raw(p);
            else if (g <= 13)
                ba->Shallow[k][g - 10] = OrZero(p);
            else
                ba->Seasonal[k] = Raw(p);
        }
        // Bit g-1 marks a group with more rows than one: group 3 with two values sets bit 2.
        if (n > 1)
            ba->Flags |= (U16)(1u << (g - 1));
    }
    return TC_STATUS_OK;
}

U32 tc_BATideDataLoad(BA_TIDE_STATION* ba, SINT nItem, UINT32 ulEntry, UINT32 ulRefEntry, U16 u16Length, U16* pMethod)
{
    // b is the scratch itself, so it shows the bytes of whichever block Copy read last.
    BPTABLE* t = ba->pTable;
    const UCHAR* b = t->HarmonicInfoTable.UC_Buffer.Buff;
    ClearBa(ba);
    U32 e;
    UINT32 entry = ulEntry;
    U32 length = u16Length;
    ba->OwnMethod = *pMethod;
    const bool bSecondary = ulRefEntry != 0;
    if (bSecondary) {
        // Secondary blocks must be exactly 64 bytes, or 112 and more. Only 64 or 112 bytes are
        // read.
        if (length < kBaSecondary || (length > kBaSecondary && length < kBaSecondarySeasonal))
            return TC_STATUS_BAD_BLOCK;
        e = Copy(t, nItem, ulEntry, length > kBaSecondary ? kBaSecondarySeasonal : kBaSecondary);
        if (e != TC_STATUS_OK)
            return e;
        DOUBLE* times[8] = {&ba->HighTimes[0], &ba->HighDiffs[0], &ba->HighTimes[1], &ba->HighDiffs[1],
                            &ba->LowTimes[0],  &ba->LowDiffs[0],  &ba->LowTimes[1],  &ba->LowDiffs[1]};
        // Eight minute values at offsets 16 to 44, alternating time and difference, high then low.
        // Present ones become seconds.
        for (int i = 0; i < 8; ++i) {
            DOUBLE v;
            *times[i] = Value(b + 16 + 4 * i, &v) ? v * 60 : v;
        }
        for (int i = 0; i < 4; ++i)
            ba->HeightDiffs[i] = Raw(b + 48 + 4 * i);
        if (length > kBaSecondary)
            for (int i = 0; i < 12; ++i)
                ba->SecSeasonal[i] = Raw(b + 64 + 4 * i);
        // The reference is taken from the same item, and it must use an Admiralty tide method.
        Entry ref;
        e = Info(t, nItem, ulRefEntry, &ref);
        if (e != TC_STATUS_OK)
            return e;
        if (!IsBaTide(ref.method))
            return TC_STATUS_REFERENCE_METHOD;
        *pMethod = ref.method;
        entry = ulRefEntry;
        length = ref.length;
    }
    ba->RefMethod = *pMethod;
    const bool bFixed = (*pMethod & 0xF0) == 0x80;
    // The fixed layout needs 84 bytes. Lengths from 84 to 88 are taken without a seasonal table,
    // and anything above 88 must reach 132.
    if (length < (bFixed ? kBaFixed : kBaHead) || (bFixed && length > 88 && length < kBaFixedSeasonal))
        return TC_STATUS_BAD_BLOCK;
    e = Copy(t, nItem, entry, length);
    if (e != TC_STATUS_OK)
        return e;
    ba->Meridian = tc_StationMeridian(b);
    for (int i = 0; i < 4; ++i)
        ba->Levels[i] = Raw(b + 16 + 4 * i);
    // The reference's unit bits decide the conversion. They also scale the secondary station's
    // height differences by 0.3048.
    if ((*pMethod & 3) == 1) {
        for (DOUBLE& d : ba->Levels)
            if (!IsNaF(&d))
                d *= kFoot;
        for (DOUBLE& d : ba->HeightDiffs)
            if (bSecondary && !IsNaF(&d))
                d *= kFoot;
    }
    // The grouped layout is parsed from the whole copied block.
    if (!bFixed)
        return tc_BAExtraTideDataLoad(ba, b, length);
    const UCHAR* p = b + kBaHead;
    ba->MeanLevel[0] = Raw(p);
    for (int k = 0; k < 8; ++k)
        ba->Harmonic[0][k] = Raw(p + 4 + 4 * k);
    for (int k = 0; k < 4; ++k)
        ba->Shallow[0][k] = OrZero(p + 36 + 4 * k);
    // In the fixed layout, the mean is at 32, the eight harmonics at 36 to 64, the four shallow
    // terms at 68 to 80, and the seasonal values at 84 to 128.
    if (length >= kBaFixedSeasonal) {
        for (int k = 0; k < 12; ++k)
            ba->Seasonal[k] = Raw(b + kBaFixed + 4 * k);
        ba->Flags |= BA_FLAG_SEASONAL;
    }
    return TC_STATUS_OK;
}

U32 tc_BACurrentDataLoad(BA_TIDE_STATION* ba, BA_CURRENT_STATION* bc, SINT nItem, UINT32 ulEntry, U16 u16RefItemCode,
                         UINT32 ulRefEntry, U16 u16Length, U16* pMethod)
{
    BPTABLE* t = bc->pTable;
    // Common constituent data is read into its own buffer first, so this order leaves the stream
    // block in the scratch intact.
    U32 e = tc_GetGlobalCommonConstituents(t);
    if (e != TC_STATUS_OK)
        return e;
    if (u16Length < kStream)
        return TC_STATUS_BAD_BLOCK;
    e = Copy(t, nItem, ulEntry, kStream);
    if (e != TC_STATUS_OK)
        return e;
    const UCHAR* b = t->HarmonicInfoTable.UC_Buffer.Buff;
    bc->Meridian = tc_StationMeridian(b);
    // Each 13-byte row holds a signed byte, a direction word, a spring float, a word and a neap
    // float.
    for (int i = 0; i < 13; ++i) {
        const UCHAR* p = b + 8 + 13 * i;
        DOUBLE spring, neap;
        const S32 dir = Word(p + 1);
        // A negative direction or a missing spring or neap value fails the whole table with
        // TC_STATUS_NO_DATA, not just one row.
        if (dir < 0 || !Value(p + 3, &spring) || !Value(p + 9, &neap))
            return TC_STATUS_NO_DATA;
        bc->Entries[i][0] = (SCHAR)p[0];
        bc->Entries[i][1] = dir;
        bc->Entries[i][2] = spring;
        bc->Entries[i][3] = Word(p + 7);
        bc->Entries[i][4] = neap;
    }
    if (ulRefEntry == 0)
        return TC_STATUS_OK;
    U16 refItem = 0;
    const ERRORCODE ei = bp_GetItemId(t, u16RefItemCode, &refItem);
    if (ei != BP_OK)
        return ei;
    Entry ref;
    e = Info(t, refItem, ulRefEntry, &ref);
    if (e != TC_STATUS_OK)
        return e;
    if (!IsBaTide(ref.method))
        return TC_STATUS_REFERENCE_METHOD;
    *pMethod = ref.method;
    // The tide loader reads its table from ba, so ba->pTable must be set before the call.
    ba->pTable = t;
    // The reference's own reference entry is passed on, so a secondary tide reference is loaded
    // together with its primary.
    return tc_BATideDataLoad(ba, refItem, ulRefEntry, ref.refEntry, ref.length, pMethod);
}
