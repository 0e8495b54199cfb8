/*
 * Finds and checks the port-services tables of a chart file and fills a BPTABLE with their
 * addresses, record counts and record sizes. bp_ReadBPTableAddr checks the signature and finds the
 * section base, from the file header in format 1 or otherwise from bp_SetBluePagesStatus. It then
 * walks the directory and passes each entry through ReadTable, which keeps only tables that fit
 * their length, their records and the file. bp_SetLanguage and bp_SetGrphMode then pick the token
 * and icon-data tables from the language and graphic-mode lists. A card-removed status from a read
 * is passed back rather than taken for a missing table.
 */
#include "portinfo/bp_dir.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "portinfo/bp_read.h"

namespace {

// Smallest record each table's layout needs; a table with records shorter
// than that is taken for absent, so no record read leaves its table.
U32 MinRecordSize(U32 type)
{
    // Each minimum matches the furthest field its layout is read at. A language record, for
    // example, has its code at +0, its sub-table offset at +2 and its name offset at +6, so it
    // needs 8 bytes. Description tables (type 256 and above) need 8, and an unknown type needs
    // only 1.
    switch (type) {
    case BP_TAB_LANGUAGES: return 8;
    case BP_TAB_TOKENS: return 2;
    case BP_TAB_GRAPHIC_MODES: return 6;
    case BP_TAB_ICON_DATA: return 2;
    case BP_TAB_GROUPS:
    case BP_TAB_ITEMS: return 6;
    case BP_TAB_GEO_INDEX:
    case BP_TAB_NAME_INDEX:
    case BP_TAB_SITE_DATA: return 12;
    case BP_TAB_ITEM_MAP: return 4;
    case BP_TAB_COMMON_DATA: return 8;
    case BP_TAB_TIDE_STATIONS:
    case BP_TAB_CURRENT_STATIONS: return 6;
    case BP_TAB_XF2:
    case BP_TAB_EXTERNAL_FILES: return 4;
    case BP_TAB_FIELD_DESCRIPTIONS: return 8;
    default: return type >= BP_TAB_FIRST_DESCRIPTION ? 8 : 1;
    }
}

// A table's type from its header, with the INFOTABLE that ReadTable built for it.
struct TableHeader {
    U32 type = 0;
    INFOTABLE info = {};
};

// The header of the table at t, checked: BP_OK, BP_ERR_NO_TABLE when the
// table does not fit its length or the file, or the card-gone status.
ERRORCODE ReadTable(SINT nChartId, U64 t, TableHeader* pOut)
{
    // The header holds a 32-bit length at t, then 16-bit words for the type at +4, the record size
    // at +8 and the record count at +10; records start at t + 12. Example: 3 records of 8 bytes
    // need 12 + 24 = 36 bytes and fit a length of 40, but a fourth record would need 44 and the
    // table is dropped.
    BpReader r(nChartId);
    const U32 length = r.Long(t);
    const U32 type = r.Word(t + 4);
    const U32 size = r.Word(t + 8);
    const U32 count = r.Word(t + 10);
    // This is checked before Failed, so a removed card is reported as such and not as an absent
    // table.
    if (r.Status() == CH2_STATUS_CARD_REMOVED)
        return CH2_STATUS_CARD_REMOVED;
    // t + length must stay within 32 bits because INFOTABLE keeps the table's end as a UINT32.
    if (r.Failed() || t == 0 || length < BP_TABLE_HEADER || t + length > 0xFFFFFFFFull ||
        BP_TABLE_HEADER + (U64)count * size > length || (count > 0 && size < MinRecordSize(type)))
        return BP_ERR_NO_TABLE;
    // Reading the last byte shows that the file reaches the table's end; the value read is not
    // used.
    r.Byte(t + length - 1); // the whole table lies in the file
    if (r.Status() == CH2_STATUS_CARD_REMOVED)
        return CH2_STATUS_CARD_REMOVED;
    if (r.Failed())
        return BP_ERR_NO_TABLE;
    pOut->type = type;
    // EndOfTabAddr is exclusive: t + length is the first byte after the table.
    pOut->info = {(UINT32)t, (UINT32)(t + length), (SLONG)count, (SLONG)size};
    return BP_OK;
}

// Section base of the format: BP_OK, or BP_BAD_FILE_HEADER.
ERRORCODE SectionBase(const BPTABLE* p, SINT nChartId, U32* pBase)
{
    // Every format but 1 takes the base given to bp_SetBluePagesStatus, and this function does not
    // check it.
    if (p->ucChartFormat != 1) {
        *pBase = p->ulBPTableAddress;
        return BP_OK;
    }
    BpReader r(nChartId);
    // Format 1 has a 58-byte file header. Its word at 0 is the header's own length and its long at
    // 54 is the section base; a base that points inside the header is rejected.
    const U32 headerLength = r.Word(0);
    const U32 base = r.Long(54);
    if (r.Status() == CH2_STATUS_CARD_REMOVED)
        return CH2_STATUS_CARD_REMOVED;
    if (r.Failed() || headerLength != BP_FORMAT1_HEADER_LENGTH || base < BP_FORMAT1_HEADER_LENGTH)
        return BP_BAD_FILE_HEADER;
    *pBase = base;
    return BP_OK;
}

// Where the directory starts: after a leading chart-file header in format 3.
U64 DirectoryStart(const BPTABLE* p, BpReader& r, U32 base)
{
    // A format-3 section may begin with a chart-file header, recognised by the chart signature at
    // base + 4, and the length word at base says how far to skip. In other formats, or in format 3
    // without that signature, the directory starts at the base.
    if (p->ucChartFormat == 3 && r.Long((U64)base + 4) == BP_CHART_SIGNATURE)
        return (U64)base + r.Word(base);
    return base;
}

// Tokens and icon data have no case here: SelectSubTable fills those slots per language and
// graphic mode, not from the directory. Types without a slot, such as description tables, are
// found through BP_eFindTable instead.
INFOTABLE* Slot(BPTABLE* p, U32 type)
{
    switch (type) {
    case BP_TAB_LANGUAGES: return &p->LangTab;
    case BP_TAB_GRAPHIC_MODES: return &p->IconTab;
    case BP_TAB_GROUPS: return &p->GroupTab;
    case BP_TAB_ITEMS: return &p->ItemTab;
    case BP_TAB_GEO_INDEX: return &p->GeoIndTab;
    case BP_TAB_NAME_INDEX: return &p->NameIndTab;
    case BP_TAB_SITE_DATA: return &p->SiteDataTab;
    case BP_TAB_ITEM_MAP: return &p->ItemToTableTab;
    case BP_TAB_COMMON_DATA: return &p->CommonDataTab;
    case BP_TAB_TIDE_STATIONS: return &p->TideStationDataTab;
    case BP_TAB_CURRENT_STATIONS: return &p->CurrentStationDataTab;
    case BP_TAB_XF2: return &p->Bp2Xf2DataTab;
    case BP_TAB_EXTERNAL_FILES: return &p->ExternalFileNameDataTab;
    case BP_TAB_FIELD_DESCRIPTIONS: return &p->FieldDescriptiveTab;
    default: return nullptr;
    }
}

// Every table slot empty: one left over would read another file's addresses.
void ClearTables(BPTABLE* p)
{
    for (INFOTABLE* t : {&p->LangTab, &p->IconTab, &p->ItemTab, &p->GroupTab, &p->GeoIndTab, &p->NameIndTab,
                         &p->SiteDataTab, &p->TokenTab, &p->IconDataTab, &p->ItemToTableTab, &p->CommonDataTab,
                         &p->TideStationDataTab, &p->CurrentStationDataTab, &p->Bp2Xf2DataTab,
                         &p->ExternalFileNameDataTab, &p->FieldDescriptiveTab})
        *t = {};
}

// Selects the sub-table (token or icon data) that record field +2 of the
// first record of list whose u16 code is nCode points at.
ERRORCODE SelectSubTable(BPTABLE* p, const INFOTABLE& list, SINT nCode, INFOTABLE* pOut, ERRORCODE eNotFound)
{
    if (!BP_bHasTable(list))
        return BP_ERR_NO_TABLE;
    return BP_eChecked(p, [&]() -> ERRORCODE {
        BpReader r(p->ChartId);
        for (SLONG k = 0; k < list.nrecords; k++) {
            // Each record's sub-table offset counts from the section base, as the directory
            // entries do. The first record with the code wins, and a sub-table that fails
            // ReadTable's checks ends the call with BP_ERR_OUTSIDE_TABLE; later records are not
            // tried.
            const U64 a = BP_RecordAddr(list, k);
            const U32 code = r.Word(a);
            const U32 offset = r.Long(a + 2);
            if (r.Failed())
                return r.Status();
            if ((SINT)code != nCode)
                continue;
            TableHeader h;
            const ERRORCODE e = ReadTable(p->ChartId, (U64)BP_SectionBase(p) + offset, &h);
            if (e != BP_OK)
                return e == BP_ERR_NO_TABLE ? BP_ERR_OUTSIDE_TABLE : e;
            *pOut = h.info;
            return BP_OK;
        }
        return eNotFound;
    });
}

} // namespace

// Copies at most n - 1 bytes and, for a non-null pc with n of at least 1, always leaves pc
// terminated. A name longer than the buffer is cut with BP_OK, while reaching uEnd before a 0
// gives BP_ERR_OVERRUN. Example with n = 4: the bytes "AB\0" give "AB", and the bytes "ABCDE" give
// "ABC".
ERRORCODE BP_eReadText(BpReader& r, U64 a, U64 uEnd, char* pc, SINT n)
{
    if (pc == nullptr || n < 1)
        return BP_OK;
    for (SINT i = 0;; i++) {
        if (i == n - 1) {
            pc[i] = 0;
            return BP_OK;
        }
        if (a + i >= uEnd) {
            pc[i] = 0;
            return BP_ERR_OVERRUN;
        }
        const char ch = (char)r.Byte(a + i);
        if (r.Failed()) {
            pc[i] = 0;
            return r.Status();
        }
        pc[i] = ch;
        if (ch == 0)
            return BP_OK;
    }
}

ERRORCODE bp_ResetBPTable(BPTABLE* pBP)
{
    // ChartId -1 and format 2 are the state before any chart is read. Of the harmonic table, only
    // the time offset and the magnetic variation are reset.
    pBP->ChartId = -1;
    pBP->SiteQual = VOID_QUALIFIER;
    pBP->SiteType = ALL_SITES;
    pBP->WalkNameInd = {};
    pBP->BPDirTab = {};
    ClearTables(pBP);
    pBP->HarmonicInfoTable.LocalTimeOffset = 0;
    pBP->HarmonicInfoTable.MagneticVariation = 0.0;
    pBP->ucChartFormat = 2;
    pBP->ulBPTableAddress = 0;
    return BP_OK;
}

void BP_vCopyQueryTable(BPTABLE* pQuery, const BPTABLE* pShared)
{
    // Everything but the constituents and the station block: about 350 of
    // the table's 4300 bytes.
    constexpr size_t kHead = offsetof(BPTABLE, HarmonicInfoTable) + offsetof(HARMONICINFOTABLE, MHC);
    constexpr size_t kTail = offsetof(BPTABLE, ucChartFormat);
    // The assert keeps the skipped range to the harmonic table's own tail; a member placed between
    // that table and ucChartFormat would otherwise not be copied.
    static_assert(kTail == offsetof(BPTABLE, HarmonicInfoTable) + sizeof(HARMONICINFOTABLE),
                  "the working area's scratch ends the harmonic table");
    memcpy(pQuery, pShared, kHead);
    memcpy(reinterpret_cast<UCHAR*>(pQuery) + kTail, reinterpret_cast<const UCHAR*>(pShared) + kTail,
           sizeof(BPTABLE) - kTail);
}

ERRORCODE bp_SetBluePagesStatus(BPTABLE* pBP, UCHAR ucFormat, UINT32 ulAddress)
{
    // The values are only stored here. SectionBase reads ulBPTableAddress for every format but 1,
    // so for those formats this call comes before bp_ReadBPTableAddr.
    pBP->ucChartFormat = ucFormat;
    pBP->ulBPTableAddress = ulAddress;
    return BP_OK;
}

UCHAR bp_GetChartFormat(const BPTABLE* pBP) { return pBP->ucChartFormat; }

ERRORCODE bp_ChartPresence(const BPTABLE* pBP, SINT nChartId)
{
    BpReader r(nChartId);
    bool ok = true;
    // Format 1 has two signature words at 4 and 6, and format 2 has a signature long at 4. Any
    // other format passes without a check.
    if (pBP->ucChartFormat == 1)
        ok = r.Word(4) == BP_FORMAT1_SIGNATURE1 && r.Word(6) == BP_FORMAT1_SIGNATURE2;
    else if (pBP->ucChartFormat == 2)
        ok = r.Long(4) == BP_CHART_SIGNATURE;
    if (r.Status() == CH2_STATUS_CARD_REMOVED)
        return CH2_STATUS_CARD_REMOVED;
    return ok ? BP_OK : BP_BAD_SIGNATURE;
}

ERRORCODE bp_ReadBPTableAddr(BPTABLE* pBP, SINT nChartId)
{
    ERRORCODE e = bp_ChartPresence(pBP, nChartId);
    if (e != BP_OK)
        return e;
    U32 base = 0;
    e = SectionBase(pBP, nChartId, &base);
    if (e != BP_OK)
        return e;
    // From here on, a failure leaves the table with the new chart id and every slot cleared, so
    // earlier addresses never mix with this file's.
    pBP->ChartId = nChartId;
    pBP->SiteQual = PORT;
    pBP->WalkNameInd = {};
    pBP->BPDirTab = {};
    pBP->BPDirTab.BeginOfTabAddr = base;
    ClearTables(pBP);

    BpReader r(nChartId);
    const U64 dir = DirectoryStart(pBP, r, base);
    // The directory's header keeps the entry count at +10, and the 32-bit entries follow its 12
    // bytes, each an offset from the section base. A count of 8 or fewer is read as an empty
    // directory, which then fails the completeness test.
    const U32 n = r.Word(dir + 10);
    U32 met = 0; // bit per type met
    for (U32 i = 0; n > 8 && i < n; i++) {
        const U32 entry = r.Long(dir + BP_TABLE_HEADER + 4ull * i);
        if (r.Failed())
            break; // the directory runs past the file
        TableHeader h;
        e = ReadTable(nChartId, (U64)base + entry, &h);
        if (e == CH2_STATUS_CARD_REMOVED)
            return e;
        if (e != BP_OK)
            continue; // outside the file or not fitting its length: absent
        // Types of 32 and above, such as description tables, leave no bit and have no slot here.
        if (h.type < 32)
            met |= 1u << h.type;
        // A later table of the same type replaces an earlier one; BP_eFindTable, by contrast,
        // keeps the first.
        if (INFOTABLE* t = Slot(pBP, h.type))
            *t = h.info;
    }
    if (r.Status() == CH2_STATUS_CARD_REMOVED)
        return CH2_STATUS_CARD_REMOVED;
    // The signature is read again after the walk, so if it no longer reads the result is that
    // status rather than BP_OK.
    e = bp_ChartPresence(pBP, nChartId);
    if (e != BP_OK)
        return e;
    // Bits 2 to 9 cover the languages through the name index, and bit 10 (site data) is also
    // required. A file without, say, its name index gives BP_ERR_INCOMPLETE, while the tables it
    // does have stay stored.
    const U32 needed = 0x3FCu; // types 2 to 9
    return (met & needed) == needed && (met & (1u << BP_TAB_SITE_DATA)) ? BP_OK : BP_ERR_INCOMPLETE;
}

// The first valid table of the type, searched in directory order.
ERRORCODE BP_eFindTable(const BPTABLE* pBP, U32 u32Type, INFOTABLE* pOut, SINT nChartId)
{
    // Repeats the directory walk of bp_ReadBPTableAddr without changing pBP, so it also finds
    // types that have no slot; tables that fail ReadTable are passed over.
    ERRORCODE e = bp_ChartPresence(pBP, nChartId);
    if (e != BP_OK)
        return e;
    U32 base = 0;
    e = SectionBase(pBP, nChartId, &base);
    if (e != BP_OK)
        return e;
    BpReader r(nChartId);
    const U64 dir = DirectoryStart(pBP, r, base);
    const U32 n = r.Word(dir + 10);
    for (U32 i = 0; n > 8 && i < n; i++) {
        const U32 entry = r.Long(dir + BP_TABLE_HEADER + 4ull * i);
        if (r.Failed())
            break;
        TableHeader h;
        e = ReadTable(nChartId, (U64)base + entry, &h);
        if (e == CH2_STATUS_CARD_REMOVED)
            return e;
        if (e == BP_OK && h.type == u32Type) {
            *pOut = h.info;
            return BP_OK;
        }
    }
    return r.Status() == CH2_STATUS_CARD_REMOVED ? CH2_STATUS_CARD_REMOVED : BP_ERR_NO_TABLE;
}

ERRORCODE bp_GetTableAddr(const BPTABLE* pBP, U16 u16Type, UINT32* pAddr, SINT nChartId)
{
    INFOTABLE t = {};
    // pAddr may be null, which only tests whether the table exists.
    const ERRORCODE e = BP_eFindTable(pBP, u16Type, &t, nChartId);
    if (e == BP_OK && pAddr != nullptr)
        *pAddr = t.BeginOfTabAddr;
    return e;
}

ERRORCODE bp_ItemToDataPresence(const BPTABLE* pBP)
{
    return BP_bHasTable(pBP->ItemToTableTab) ? BP_OK : BP_NO_ITEM_MAP;
}

ERRORCODE bp_SetLanguage(BPTABLE* pBP, SINT nLanguage)
{
    // TokenTab becomes the token table that the language record with this code points at.
    // ClearTables empties it, so a language set before bp_ReadBPTableAddr is lost.
    return SelectSubTable(pBP, pBP->LangTab, nLanguage, &pBP->TokenTab, BP_NO_LANGUAGE);
}

ERRORCODE bp_SetGrphMode(BPTABLE* pBP, SINT nMode)
{
    // IconDataTab is chosen in the same way, from the graphic-mode list.
    return SelectSubTable(pBP, pBP->IconTab, nMode, &pBP->IconDataTab, BP_NO_GRAPHIC_MODE);
}

ERRORCODE bp_GetSupportedGrphMode(BPTABLE* pBP, SLONG* psList, SINT nMax)
{
    if (!BP_bHasTable(pBP->IconTab))
        return BP_ERR_NO_TABLE;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        SINT n = 0;
        // psList[0] always equals the number of codes written, so on BP_LIST_FULL the list holds
        // the first nMax modes. With nMax of 0 and any mode present, the call answers BP_LIST_FULL
        // at once.
        psList[0] = 0;
        for (SLONG k = 0; k < pBP->IconTab.nrecords; k++) {
            if (n >= nMax)
                return BP_LIST_FULL;
            const U32 code = r.Word(BP_RecordAddr(pBP->IconTab, k));
            if (r.Failed())
                return r.Status();
            psList[++n] = (SLONG)code;
            psList[0] = n;
        }
        return BP_OK;
    });
}

ERRORCODE bp_GetSupportedLanguage(BPTABLE* pBP, SLONG* psList, SINT nMax, SINT nListLen)
{
    if (!BP_bHasTable(pBP->LangTab))
        return BP_ERR_NO_TABLE;
    if (psList == nullptr || nListLen < 1)
        return BP_LIST_FULL;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        const INFOTABLE& t = pBP->LangTab;
        // used is the next free element of psList, whose element 0 holds the count.
        SINT used = 1, n = 0;
        psList[0] = 0;
        for (SLONG k = 0; k < t.nrecords; k++) {
            if (n >= nMax)
                return BP_LIST_FULL;
            const U64 a = BP_RecordAddr(t, k);
            const U32 code = r.Word(a);
            // A record's name offset, the word at +6, counts from the language table's start, and
            // the name must end inside that table.
            U64 name = (U64)t.BeginOfTabAddr + r.Word(a + 6);
            if (r.Failed())
                return r.Status();
            if (used >= nListLen)
                return BP_LIST_FULL;
            psList[used++] = (SLONG)code;
            for (;; name++) {
                if (name >= t.EndOfTabAddr)
                    return BP_ERR_OVERRUN;
                const U32 ch = r.Byte(name);
                if (r.Failed())
                    return r.Status();
                if (used >= nListLen)
                    return BP_LIST_FULL;
                psList[used++] = (SLONG)ch;
                if (ch == 0)
                    break;
            }
            // The count rises only after a whole name and its 0 are written, so after BP_LIST_FULL
            // it counts complete entries only. Example: languages 1 "EN" and 2 "FR" fill 9
            // elements: 2, 1, 'E', 'N', 0, 2, 'F', 'R', 0.
            psList[0] = ++n;
        }
        return BP_OK;
    });
}
