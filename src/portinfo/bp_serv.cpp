/*
 * Reads the port-services catalogue: a site's service tree, lists of groups and items, their
 * tokens and icons, and the data blocks of a site's services. A site's tree is built by taking
 * each item in its service list and walking up the item's parent chain of groups, reusing any
 * group node already in the tree. Lists follow the {count, pairs} layout, with list[0] the count
 * and each (kind, number) pair after it. Each BpReader keeps its first failed read, so loops check
 * Failed() after each read. Most public calls run their reads inside BP_eChecked, so the chart
 * check runs before and after them.
 */
#include "portinfo/bp_serv.h"

#include <cstring>

#include "portinfo/bp_read.h"

namespace {

// Kind 1 selects the item table; any other kind selects the group table.
const INFOTABLE& KindTable(const BPTABLE* p, SINT kind) { return kind == 1 ? p->ItemTab : p->GroupTab; }

bool NeedCatalogue(const BPTABLE* p) { return BP_bHasTable(p->ItemTab) && BP_bHasTable(p->GroupTab); }

// Field +f (0 icon, 2 token, 4 group) of item or group n.
ERRORCODE NodeField(const BPTABLE* p, BpReader& r, SINT kind, S64 n, U32 f, U32* pValue)
{
    // Numbers start at 1, so n = 3 reads record 2, at BeginOfTabAddr + BP_TABLE_HEADER + 2 *
    // recordsize + f; n = 0, n above nrecords, or a missing table give address 0.
    const U64 rec = BP_RecordAddr(KindTable(p, kind), n - 1);
    if (rec == 0)
        return BP_NUMBER_OUT_OF_RANGE;
    *pValue = r.Word(rec + f);
    return r.Status();
}

// Pair c is stored at list[1 + 2c] and list[2 + 2c], so the list needs 2m + 1 elements; with count
// 2 the new pair goes to indices 5 and 6. A full list is left untouched.
ERRORCODE AppendService(SLONG* list, SINT m, SLONG type, SLONG code)
{
    if (list[0] >= m)
        return BP_LIST_CUT;
    list[1 + 2 * list[0]] = type;
    list[2 + 2 * list[0]] = code;
    list[0]++;
    return BP_OK;
}

// Appends (kind, number) of the records of the table whose field +4 is parent.
ERRORCODE ScanDown(BPTABLE* p, SINT kind, U32 parent, SLONG* list, SINT m)
{
    // Record k is reported as number k + 1. Parent 0 selects the top level. On BP_LIST_CUT the
    // pairs that fit stay in the list.
    BpReader r(p->ChartId);
    const INFOTABLE& t = KindTable(p, kind);
    for (SLONG k = 0; k < t.nrecords; k++) {
        const U32 g = r.Word(BP_RecordAddr(t, k) + 4);
        if (r.Failed())
            return r.Status();
        if (g == parent && AppendService(list, m, kind == 1 ? 1 : 0, k + 1) != BP_OK)
            return BP_LIST_CUT;
    }
    return BP_OK;
}

// bp_CreateItemPath with errors: 1 added, 0 the nodes ran out, or an error status.
ERRORCODE ItemPath(BPTABLE* p, BpReader& r, PORTSERV* root, PORTSERV** next, SINT item, SINT* count, SINT N, bool* pAdded)
{
    *pAdded = false;
    // The item node (type 1) always takes the next free slot. Each group above it that is not yet
    // in the tree gets a new type-0 node whose only child is the chain built so far. For item 7 in
    // top-level group 3 in an empty tree: node item 7, then node group 3 holding it, then group
    // 3's parent field reads 0 and group 3 is hung under the root, so the count grows by 2.
    SINT n = *count;
    PORTSERV* free = *next;
    PORTSERV* top = free;
    *free++ = {item, 1, nullptr, nullptr};
    n++;
    U32 g = 0;
    ERRORCODE e = NodeField(p, r, 1, item, 4, &g);
    if (e != BP_OK)
        return e;
    for (;;) {
        // When the node budget is reached before the chain is linked, the nodes already written
        // are left unused, and *count and *next keep their old values.
        if (g == 0 || n >= N) {
            if (n >= N)
                return BP_OK; // nothing linked, the counters as they were
            top->Brothers = root->Children;
            root->Children = top;
            break;
        }
        // Only type-0 nodes match here, so the chain joins an existing group node, as that node's
        // first child.
        if (PORTSERV* node = bp_VisitTree(root->Children, 0, (SLONG)g)) {
            top->Brothers = node->Children;
            node->Children = top;
            break;
        }
        *free = {(SLONG)g, 0, top, nullptr};
        top = free++;
        n++;
        // An item's field +4 gives its group, and a group's field +4 gives its parent group; the
        // walk ends at 0 or at a group already in the tree.
        if ((e = NodeField(p, r, 0, g, 4, &g)) != BP_OK)
            return e;
    }
    *count = n;
    *next = free;
    *pAdded = true;
    return BP_OK;
}

ERRORCODE ReadBytes(BpReader& r, U64 a, U32 n, UC_BUFFER* out)
{
    // On failure Count is not set; Buff must hold n bytes.
    r.Block(a, n, out->Buff);
    if (r.Failed())
        return r.Status();
    out->Count = (SLONG)n;
    return BP_OK;
}

// The common data record of the id: data address and length.
ERRORCODE Common(BPTABLE* p, BpReader& r, SINT id, U64* pData, U32* pLength)
{
    // Each record is a word id, a word length and a long offset from the table start; the first
    // record with a matching id is used, and its data must lie inside the table.
    const INFOTABLE& t = p->CommonDataTab;
    for (SLONG k = 0; k < t.nrecords; k++) {
        const U64 rec = BP_RecordAddr(t, k);
        const U32 rid = r.Word(rec), len = r.Word(rec + 2), off = r.Long(rec + 4);
        if (r.Failed())
            return r.Status();
        if ((SINT)rid != id)
            continue;
        if (!BP_bInTable(t, (U64)t.BeginOfTabAddr + off, len))
            return BP_ERR_OUTSIDE_TABLE;
        *pData = (U64)t.BeginOfTabAddr + off;
        *pLength = len;
        return BP_OK;
    }
    return BP_ERR_NOT_MAPPED;
}

// A service record's header word, then the block it points to: a word, a long value, a word
// length, and the data that follows the 8-byte block head.
struct Block {
    U32 header = 0, word = 0, value = 0, length = 0;
    U64 data = 0;
};

// The record at offset o of the item's table and its block, checked against the table.
ERRORCODE ServiceBlock(BPTABLE* p, SINT item, U32 o, Block* b)
{
    // o is an offset from the start of the item's table. The 6-byte record (a header word and a
    // long block offset) and the whole data length must lie inside that table.
    INFOTABLE t;
    ERRORCODE e = BP_eServiceTable(p, item, &t);
    if (e != BP_OK)
        return e;
    if (!BP_bOnRecords(t, o) || !BP_bInTable(t, (U64)t.BeginOfTabAddr + o, 6))
        return BP_ERR_OUTSIDE_TABLE;
    BpReader r(p->ChartId);
    b->header = r.Word((U64)t.BeginOfTabAddr + o);
    const U32 k = r.Long((U64)t.BeginOfTabAddr + o + 2);
    const U64 block = (U64)t.BeginOfTabAddr + k;
    if (r.Failed())
        return r.Status();
    if (k < BP_TABLE_HEADER || !BP_bInTable(t, block, 8))
        return BP_ERR_OUTSIDE_TABLE;
    b->word = r.Word(block);
    b->value = r.Long(block + 2);
    b->length = r.Word(block + 6);
    b->data = block + 8;
    if (r.Failed())
        return r.Status();
    return BP_bInTable(t, b->data, b->length) ? BP_OK : BP_ERR_OUTSIDE_TABLE;
}

} // namespace

// ---- Internal ----

bool BP_bOnRecords(const INFOTABLE& t, U32 offset)
{
    // With recordsize 6 and 4 records, offsets BP_TABLE_HEADER through BP_TABLE_HEADER + 23 pass;
    // the offset need not fall on the start of a record.
    return offset >= BP_TABLE_HEADER && (U64)offset < BP_TABLE_HEADER + (U64)t.recordsize * (U64)t.nrecords;
}

ERRORCODE BP_eToken(const BPTABLE* p, BpReader& r, U32 t, char* pc, SINT n)
{
    const INFOTABLE& tt = p->TokenTab;
    // Tokens are numbered from 1; the record's first word is the offset of a zero-terminated text
    // from the table start, and reading it stops at the table end.
    const U64 rec = BP_RecordAddr(tt, (S64)t - 1);
    if (rec == 0)
        return BP_NUMBER_OUT_OF_RANGE;
    const U32 off = r.Word(rec);
    if (r.Failed())
        return r.Status();
    return BP_eReadText(r, (U64)tt.BeginOfTabAddr + off, tt.EndOfTabAddr, pc, n);
}

ERRORCODE BP_eServiceTable(BPTABLE* p, SINT nItem, INFOTABLE* pTable, U32* pType)
{
    if (!BP_bHasTable(p->ItemToTableTab))
        return BP_NO_ITEM_MAP;
    BpReader r(p->ChartId);
    const INFOTABLE& m = p->ItemToTableTab;
    // Map records are a word table type followed by a word item; the first record for the item
    // decides which table is used.
    for (SLONG k = 0; k < m.nrecords; k++) {
        const U64 rec = BP_RecordAddr(m, k);
        const U32 type = r.Word(rec), item = r.Word(rec + 2);
        if (r.Failed())
            return r.Status();
        if ((SINT)item != nItem)
            continue;
        if (pType != nullptr)
            *pType = type;
        return BP_eFindTable(p, type, pTable, p->ChartId);
    }
    return BP_ERR_NOT_MAPPED;
}

// ---- Service tree and lists ----

PORTSERV* bp_VisitTree(PORTSERV* pFirst, SLONG lType, SLONG lCode)
{
    // Depth-first and in chain order, so the first match found is returned; the recursion goes as
    // deep as the tree.
    for (PORTSERV* n = pFirst; n != nullptr; n = n->Brothers) {
        if (n->ServType == lType && n->ServCode == lCode)
            return n;
        if (PORTSERV* f = bp_VisitTree(n->Children, lType, lCode))
            return f;
    }
    return nullptr;
}

SINT bp_CreateItemPath(BPTABLE* pBP, PORTSERV* pRoot, PORTSERV** ppNextFree, SINT nItem, SINT* pCount, SINT nMax)
{
    BpReader r(pBP->ChartId);
    bool added = false;
    // Read errors and a full node array both give 0.
    ItemPath(pBP, r, pRoot, ppNextFree, nItem, pCount, nMax, &added);
    return added ? 1 : 0;
}

ERRORCODE bp_GetPortBPServices(BPTABLE* pBP, SLONG lCode, PORTSERV* pNodes, SINT nMax)
{
    if (!BP_bHasTable(pBP->SiteDataTab) || !NeedCatalogue(pBP))
        return BP_ERR_NO_TABLE;
    if (pNodes == nullptr || nMax < 1)
        return BP_LIST_CUT;
    pNodes[0] = {0, 0, nullptr, nullptr}; // a tree that fails to build is empty
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        SITE_QUALIFIER q = VOID_QUALIFIER;
        ERRORCODE e = BP_eSiteKind(pBP, r, lCode, &q);
        if (e != BP_OK)
            return e;
        U64 first = 0;
        U32 n = 0;
        if ((e = BP_eSiteItems(pBP, r, lCode, &first, &n)) != BP_OK)
            return e;
        if (n == 0)
            return BP_NO_SERVICES;
        // pNodes[0] is the root, so node slots start at 1.
        SINT count = 1;
        PORTSERV* next = pNodes + 1;
        bool cut = false;
        // Each service entry is 6 bytes, an item word then a long data offset. The loop stops once
        // the node array is full.
        for (U32 i = 0; i < n && count < nMax; i++) {
            const U32 item = r.Word(first + 6ull * i);
            if (r.Failed())
                return r.Status();
            bool added = false;
            if ((e = ItemPath(pBP, r, pNodes, &next, (SINT)item, &count, nMax, &added)) != BP_OK)
                return e;
            cut |= !added;
        }
        if (cut)
            return BP_LIST_CUT;
        // The kind filter is applied only after the tree is built, so BP_FILTERED_OUT comes back
        // with the tree filled in.
        return BP_bKindPasses(pBP, q) ? BP_OK : BP_FILTERED_OUT;
    });
}

ERRORCODE bp_GetPortPrincipalServices(const PORTSERV* pRoot, SLONG* plList, SINT nMax)
{
    plList[0] = 0;
    if (pRoot->Children == nullptr)
        return BP_NO_SERVICES_FOUND;
    // Nodes are linked at the front of their chain, so siblings come out in reverse order of
    // insertion.
    for (const PORTSERV* n = pRoot->Children; n != nullptr; n = n->Brothers)
        if (AppendService(plList, nMax, n->ServType, n->ServCode) != BP_OK)
            return BP_LIST_CUT;
    return BP_OK;
}

ERRORCODE bp_GetPortSubServices(PORTSERV* pRoot, SLONG lType, SLONG lCode, SLONG* plList, SINT nMax)
{
    plList[0] = 0;
    if (pRoot->Children == nullptr)
        return BP_NO_SERVICES_FOUND;
    const PORTSERV* node = bp_VisitTree(pRoot->Children, lType, lCode);
    if (node == nullptr || node->Children == nullptr)
        return BP_NO_SERVICES_FOUND;
    // Checked after the lookup, so a missing node reports BP_NO_SERVICES_FOUND even when nMax is
    // 0.
    if (nMax <= 0)
        return BP_LIST_CUT;
    for (const PORTSERV* n = node->Children; n != nullptr; n = n->Brothers)
        if (AppendService(plList, nMax, n->ServType, n->ServCode) != BP_OK)
            return BP_LIST_CUT;
    return BP_OK;
}

ERRORCODE bp_GetPrincipalGroups(BPTABLE* pBP, SLONG* plList, SINT nMax) { return ScanDown(pBP, 0, 0, plList, nMax); }
ERRORCODE bp_GetPrincipalItems(BPTABLE* pBP, SLONG* plList, SINT nMax) { return ScanDown(pBP, 1, 0, plList, nMax); }
ERRORCODE bp_GetGroupsDown(BPTABLE* pBP, SINT nParent, SLONG* plList, SINT nMax)
{
    return ScanDown(pBP, 0, (U32)nParent, plList, nMax);
}
ERRORCODE bp_GetItemsDown(BPTABLE* pBP, SINT nParent, SLONG* plList, SINT nMax)
{
    return ScanDown(pBP, 1, (U32)nParent, plList, nMax);
}

ERRORCODE bp_GetAllPrincipalServices(BPTABLE* pBP, SLONG* plList, SINT nMax)
{
    if (!NeedCatalogue(pBP))
        return BP_ERR_NO_TABLE;
    // Cleared once, so the group pairs and the item pairs build up in one list, groups first.
    plList[0] = 0;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        ERRORCODE e = bp_GetPrincipalGroups(pBP, plList, nMax);
        if (e == BP_OK)
            e = bp_GetPrincipalItems(pBP, plList, nMax);
        if (e == BP_OK && plList[0] == 0)
            return BP_NO_SERVICES_FOUND;
        return e;
    });
}

ERRORCODE bp_GetAllSubServices(BPTABLE* pBP, SINT nKind, SINT nGroup, SLONG* plList, SINT nMax)
{
    if (!NeedCatalogue(pBP))
        return BP_ERR_NO_TABLE;
    plList[0] = 0;
    // Only groups (kind 0) have children.
    if (nKind != 0)
        return BP_ITEM_HAS_NO_SUBSERVICES;
    if (nGroup <= 0)
        return BP_GROUP_EMPTY; // group 0 would list the top level
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        ERRORCODE e = bp_GetGroupsDown(pBP, nGroup, plList, nMax);
        if (e == BP_OK)
            e = bp_GetItemsDown(pBP, nGroup, plList, nMax);
        if (e == BP_OK && plList[0] == 0)
            return BP_GROUP_EMPTY;
        return e;
    });
}

// ---- Tokens and icons ----

ERRORCODE bp_GetTokenCode(BPTABLE* pBP, SINT nKind, SINT nNumber, U16* pToken)
{
    // Runs without the chart check; a missing table yields BP_NUMBER_OUT_OF_RANGE through the
    // record lookup.
    BpReader r(pBP->ChartId);
    U32 v = 0;
    const ERRORCODE e = NodeField(pBP, r, nKind, nNumber, 2, &v);
    if (e == BP_OK)
        *pToken = (U16)v;
    return e;
}

ERRORCODE bp_GetIconCode(BPTABLE* pBP, SINT nKind, SINT nNumber, U16* pIcon)
{
    BpReader r(pBP->ChartId);
    U32 v = 0;
    const ERRORCODE e = NodeField(pBP, r, nKind, nNumber, 0, &v);
    if (e == BP_OK)
        *pIcon = (U16)v;
    return e;
}

ERRORCODE bp_GetTokenStringById(BPTABLE* pBP, SINT nToken, char* pcText, SINT nLength)
{
    if (!BP_bHasTable(pBP->TokenTab))
        return BP_ERR_NO_TABLE;
    BpReader r(pBP->ChartId);
    return BP_eToken(pBP, r, (U32)nToken, pcText, nLength);
}

ERRORCODE bp_GetToken(BPTABLE* pBP, SINT nKind, SINT nNumber, char* pcText, SINT nLength)
{
    if (!NeedCatalogue(pBP) || !BP_bHasTable(pBP->TokenTab))
        return BP_ERR_NO_TABLE;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        U32 t = 0;
        const ERRORCODE e = NodeField(pBP, r, nKind, nNumber, 2, &t);
        return e != BP_OK ? e : BP_eToken(pBP, r, t, pcText, nLength);
    });
}

static ERRORCODE IconRecord(BPTABLE* p, BpReader& r, U64 rec, BP_ICON* pIcon)
{
    const INFOTABLE& t = p->IconDataTab;
    // A record is an id word followed by recordsize - 2 bytes of data. Size reports the full
    // length, and at most Capacity bytes are copied: recordsize 130 with Capacity 64 gives Size
    // 128 and 64 bytes copied. Nothing is copied when there is no buffer.
    const U32 size = (U32)t.recordsize - 2;
    pIcon->Id = (SLONG)r.Word(rec);
    pIcon->Size = (SLONG)size;
    const U32 n = pIcon->Capacity <= 0 || pIcon->Data == nullptr ? 0
                  : size < (U32)pIcon->Capacity                 ? size
                                                                : (U32)pIcon->Capacity;
    if (n > 0)
        r.Block(rec + 2, n, pIcon->Data);
    return r.Status();
}

ERRORCODE bp_GetIcon(BPTABLE* pBP, SINT nKind, SINT nNumber, BP_ICON* pIcon)
{
    if (!NeedCatalogue(pBP) || !BP_bHasTable(pBP->IconDataTab))
        return BP_ERR_NO_TABLE;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        U32 c = 0;
        const ERRORCODE e = NodeField(pBP, r, nKind, nNumber, 0, &c);
        if (e != BP_OK)
            return e;
        // The icon field is an icon record number counted from 1; 0 gives BP_NUMBER_OUT_OF_RANGE.
        const U64 rec = BP_RecordAddr(pBP->IconDataTab, (S64)c - 1);
        return rec == 0 ? BP_NUMBER_OUT_OF_RANGE : IconRecord(pBP, r, rec, pIcon);
    });
}

ERRORCODE bp_GetStandardIcon(BPTABLE* pBP, SINT nId, BP_ICON* pIcon)
{
    if (!BP_bHasTable(pBP->IconDataTab))
        return BP_ERR_NO_TABLE;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        for (SLONG k = 0; k < pBP->IconDataTab.nrecords; k++) {
            const U64 rec = BP_RecordAddr(pBP->IconDataTab, k);
            const U32 id = r.Word(rec);
            if (r.Failed())
                return r.Status();
            if ((SINT)id == nId)
                return IconRecord(pBP, r, rec, pIcon);
        }
        return BP_NO_STANDARD_ICON;
    });
}

// ---- Service data ----

ERRORCODE bp_GetItemId(BPTABLE* pBP, SINT nTableType, U16* pItem)
{
    if (!BP_bHasTable(pBP->ItemToTableTab))
        return BP_NO_ITEM_MAP;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        const INFOTABLE& m = pBP->ItemToTableTab;
        // This is the reverse of the item-to-table lookup; the first record with the table type
        // gives the item.
        for (SLONG k = 0; k < m.nrecords; k++) {
            const U64 rec = BP_RecordAddr(m, k);
            const U32 type = r.Word(rec), item = r.Word(rec + 2);
            if (r.Failed())
                return r.Status();
            if ((SINT)type == nTableType) {
                *pItem = (U16)item;
                return BP_OK;
            }
        }
        return BP_NO_ITEM_FOR_TYPE;
    });
}

ERRORCODE bp_GetServiceTableAddr(BPTABLE* pBP, SINT nItem, UINT32* pAddr)
{
    if (!BP_bHasTable(pBP->ItemToTableTab))
        return BP_NO_ITEM_MAP;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        INFOTABLE t;
        const ERRORCODE e = BP_eServiceTable(pBP, nItem, &t);
        if (e == BP_OK)
            *pAddr = t.BeginOfTabAddr;
        return e;
    });
}

ERRORCODE bp_CheckPortDataService(BPTABLE* pBP, SLONG lCode, SINT nItem, UINT32* pOffset)
{
    if (!BP_bHasTable(pBP->ItemToTableTab))
        return BP_NO_ITEM_MAP;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        SITE_QUALIFIER q = VOID_QUALIFIER;
        ERRORCODE e = BP_eSiteKind(pBP, r, lCode, &q);
        if (e != BP_OK)
            return e;
        U64 first = 0;
        U32 n = 0;
        if ((e = BP_eSiteItems(pBP, r, lCode, &first, &n)) != BP_OK)
            return e;
        *pOffset = 0;
        e = BP_OK;
        // When the site does not list the item, *pOffset stays 0 and the result is BP_OK; a listed
        // item with offset 0 gives BP_NO_DATA.
        for (U32 i = 0; i < n; i++) {
            const U32 item = r.Word(first + 6ull * i);
            const U32 off = r.Long(first + 6ull * i + 2);
            if (r.Failed())
                return r.Status();
            if ((SINT)item == nItem) {
                *pOffset = off;
                e = off == 0 ? BP_NO_DATA : BP_OK;
                break;
            }
        }
        // A site that fails the kind filter gives BP_FILTERED_OUT in place of the lookup's result,
        // even though *pOffset is already written.
        return BP_bKindPasses(pBP, q) ? e : BP_FILTERED_OUT;
    });
}

ERRORCODE bp_GetPortServiceDataInfo(BPTABLE* pBP, SINT nItem, UINT32 ulOffset, U16* pHeader, U16* pLength,
                                    U16* pBlockWord, UINT32* pBlockValue)
{
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        Block b;
        const ERRORCODE e = ServiceBlock(pBP, nItem, ulOffset, &b);
        if (e != BP_OK)
            return e;
        *pHeader = (U16)b.header;
        *pLength = (U16)b.length;
        *pBlockWord = (U16)b.word;
        *pBlockValue = b.value;
        return BP_OK;
    });
}

ERRORCODE bp_GetPortServiceDataOffset(BPTABLE* pBP, SINT nItem, UINT32 ulOffset, UINT32* pPosition, UC_BUFFER* pOut,
                                      SINT nMax)
{
    // Cleared before the checks, so any failure leaves an empty buffer.
    pOut->Count = 0;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        Block b;
        const ERRORCODE e = ServiceBlock(pBP, nItem, ulOffset, &b);
        if (e != BP_OK)
            return e;
        const U32 from = *pPosition;
        // *pPosition is the start within the block's data. With length 100, position 40 and nMax
        // 32, bytes 40..71 are read. A negative nMax reads nothing.
        U32 n = from >= b.length ? 0 : b.length - from;
        if (nMax < 0)
            n = 0;
        else if (n > (U32)nMax)
            n = (U32)nMax;
        *pPosition = b.length;
        BpReader r(pBP->ChartId);
        return ReadBytes(r, b.data + from, n, pOut);
    });
}

ERRORCODE bp_GetPortServiceData(BPTABLE* pBP, SINT nItem, UINT32 ulOffset, U16* pLength, UC_BUFFER* pOut, SINT nMax)
{
    UINT32 position = 0;
    const ERRORCODE e = bp_GetPortServiceDataOffset(pBP, nItem, ulOffset, &position, pOut, nMax);
    // *pLength is the block's full length, even when nMax cut the copy short.
    if (e == BP_OK)
        *pLength = (U16)position;
    return e;
}

ERRORCODE bp_GetnCommonData(BPTABLE* pBP, SINT nId, SINT nStart, SINT nMax, UC_BUFFER* pOut)
{
    if (!BP_bHasTable(pBP->ItemToTableTab))
        return BP_NO_ITEM_MAP;
    pOut->Count = 0;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        U64 data = 0;
        U32 len = 0;
        const ERRORCODE e = Common(pBP, r, nId, &data, &len);
        if (e != BP_OK)
            return e;
        // A negative start counts as 0. With length 50, start 45 and nMax 10, 5 bytes are read.
        const U32 from = nStart < 0 ? 0 : (U32)nStart;
        U32 n = from >= len ? 0 : len - from;
        if (nMax < 0)
            n = 0;
        else if (n > (U32)nMax)
            n = (U32)nMax;
        return ReadBytes(r, data + from, n, pOut);
    });
}

ERRORCODE bp_GetCommonData(BPTABLE* pBP, SINT nId, UC_BUFFER* pOut, SINT nMax)
{
    return bp_GetnCommonData(pBP, nId, 0, nMax, pOut);
}
