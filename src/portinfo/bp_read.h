// Reads of the port-services section for the bp_ modules: a read position on
// the chart cache that remembers the first failed read, and the bounds checks
// every address taken from the card goes through.
#pragma once
#include <cstring>

#include "chart/t_chart_readb.h"
#include "chart/u_chart_cache.h"
#include "portinfo/bp_dir.h"

class BpReader {
public:
    explicit BpReader(SINT nChartId) : m_c{nChartId, 0, CH2_STATUS_SUCCESS}, m_sFile{}
    {
        U_CHART_CACHE_bGetSlot(nChartId, &m_sFile);
    }
    U32 Byte(U64 a) { return At(a, 1) ? (U32)ch_ReadByte(&m_c) : 0; }
    U32 Word(U64 a) { return At(a, 2) ? (U32)ch_ReadWord(&m_c) & 0xFFFFu : 0; }
    U32 Long(U64 a) { return At(a, 4) ? ch_GetChUDblWord(&m_c) : 0; }
    S32 SLong(U64 a) { return (S32)Long(a); }
    void Block(U64 a, U32 n, UCHAR* p)
    {
        if (n == 0)
            return;
        if (At(a, n))
            ch_ReadBlock(&m_c, n, p);
        else
            memset(p, 0, n);
    }
    // The first failure (card gone, read past the file); BP_OK while none.
    ERRORCODE Status() const { return m_c.eStatus == CH2_STATUS_SUCCESS ? BP_OK : m_c.eStatus; }
    bool Failed() const { return m_c.eStatus != CH2_STATUS_SUCCESS; }

private:
    // Within the file it measured: a read past its end would take the chart
    // out of use. A file closed or opened anew in the slot since is not that
    // file: it answers as a closed one does.
    bool At(U64 a, U32 n)
    {
        if (m_c.eStatus != CH2_STATUS_SUCCESS)
            return false;
        if (U_CHART_CACHE_u32Opening(m_c.ChartId) != m_sFile.u32Opening) {
            m_c.eStatus = CH2_STATUS_CARD_REMOVED;
            return false;
        }
        if (a + n > m_sFile.u32Size) {
            m_c.eStatus = CH2_STATUS_BEYOND_FILE;
            return false;
        }
        m_c.Address = (UINT32)a;
        return true;
    }
    CHART_CONTEXT m_c;
    U_CHART_CACHE_SLOT m_sFile; // the slot as the reader began
};

inline bool BP_bHasTable(const INFOTABLE& t) { return t.BeginOfTabAddr != 0; }

// True when n bytes at a lie inside the table (header included).
inline bool BP_bInTable(const INFOTABLE& t, U64 a, U64 n)
{
    return BP_bHasTable(t) && a >= t.BeginOfTabAddr && a + n <= t.EndOfTabAddr;
}

// Card address of record k (from 0); 0 when k is not a record of the table.
inline U64 BP_RecordAddr(const INFOTABLE& t, S64 k)
{
    if (!BP_bHasTable(t) || k < 0 || k >= t.nrecords)
        return 0;
    return (U64)t.BeginOfTabAddr + BP_TABLE_HEADER + (U64)k * (U64)t.recordsize;
}

// The section base of the table's format (the directory's offsets are relative to it).
inline U32 BP_SectionBase(const BPTABLE* p) { return p->BPDirTab.BeginOfTabAddr; }

// Reads a zero-terminated text at a into pc (length n > 0), never past
// uEnd: BP_OK, or BP_ERR_OVERRUN when the end comes before the zero. The
// text is cut to n - 1 bytes and always terminated.
ERRORCODE BP_eReadText(BpReader& r, U64 a, U64 uEnd, char* pc, SINT n);

// The first valid table of the type in directory order (the directory read
// again from the card): BP_OK, BP_ERR_NO_TABLE or a check's status.
ERRORCODE BP_eFindTable(const BPTABLE* pBP, U32 u32Type, INFOTABLE* pOut, SINT nChartId);

// Runs the chart signature check before and after body; a failing check
// replaces the body's status.
template <class F> ERRORCODE BP_eChecked(const BPTABLE* p, F body)
{
    ERRORCODE e = bp_ChartPresence(p, p->ChartId);
    if (e != BP_OK)
        return e;
    const ERRORCODE r = body();
    if (r < 0x10000000u && (r == CH2_STATUS_CARD_REMOVED || r == CH2_STATUS_BEYOND_FILE))
        return r;
    e = bp_ChartPresence(p, p->ChartId);
    return e != BP_OK ? e : r;
}

// ---- Sites (bp_site.cpp) ----

// A site's header, checked: its site record (8 bytes in SiteDataTab) and the
// offsets of its position and name-index records (checked where used).
struct BpSite {
    U64 record = 0;
    U32 posOffset = 0;
    U32 nameOffset = 0;
};
// BP_ERR_OUTSIDE_TABLE for a code outside 1..nrecords or a record outside the table.
ERRORCODE BP_eSite(const BPTABLE* p, BpReader& r, SLONG code, BpSite* pSite);
// The site's kind (BP_ERR_BAD_KIND, kind 0, for an unlisted code) and flag word.
ERRORCODE BP_eSiteKind(const BPTABLE* p, BpReader& r, SLONG code, SITE_QUALIFIER* pQual, U32* pFlag = nullptr,
                       BpSite* pSite = nullptr);
bool BP_bKindPasses(const BPTABLE* p, SITE_QUALIFIER q);
// The site's service entries: first entry address and count; BP_ERR_OVERRUN
// when the list reaches the end of the site data table.
ERRORCODE BP_eSiteItems(const BPTABLE* p, BpReader& r, SLONG code, U64* pFirst, U32* pCount);
// The same for a site record already found.
ERRORCODE BP_eRecordItems(const BPTABLE* p, BpReader& r, U64 record, U64* pFirst, U32* pCount);
// The port code of a header position; BP_ERR_OUTSIDE_TABLE unless it is on a site header record.
ERRORCODE BP_eCodeOfPosition(const BPTABLE* p, U32 pos, SLONG* pCode);
// The site's name-index record (12 bytes in NameIndTab).
ERRORCODE BP_eNameRecord(const BPTABLE* p, BpReader& r, const BpSite& s, U64* pRecord);
// Main port of the site without the signature checks (see bp_GetMainPort).
ERRORCODE BP_eMainPort(const BPTABLE* p, BpReader& r, SLONG code, SLONG* pMain);
// Both filters, as the name walk and the queries apply them; *pPasses 0 or 1.
ERRORCODE BP_eSitePasses(const BPTABLE* p, BpReader& r, SLONG code, bool* pPasses);

// ---- Services (bp_serv.cpp) ----

// The table holding the item's data (by the item-to-table map) with its type.
ERRORCODE BP_eServiceTable(BPTABLE* p, SINT nItem, INFOTABLE* pTable, U32* pType = nullptr);
// A site's data offset checked against the table's records.
bool BP_bOnRecords(const INFOTABLE& t, U32 offset);
// Reads token t of the selected language into pc (length n).
ERRORCODE BP_eToken(const BPTABLE* p, BpReader& r, U32 t, char* pc, SINT n);
