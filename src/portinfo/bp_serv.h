// Services of the port-services section: a site's service tree and lists,
// the catalogue of groups and items, their tokens (labels) and icons, the
// item-to-table map, a site's service data and the section's common data.
#pragma once
#include "portinfo/bp_site.h"

// One node of a site's service tree; the caller owns the array, node 0 is the root.
typedef struct tag_PortServ {
    SLONG ServCode;
    SLONG ServType; // 1 item, 0 group
    struct tag_PortServ* Children;
    struct tag_PortServ* Brothers;
} PORTSERV;

// An icon: Data receives at most Capacity bytes of the image; Size is the
// image's whole size.
typedef struct tag_BP_ICON {
    SLONG Id;
    SLONG Size;
    UCHAR* Data;
    SLONG Capacity;
} BP_ICON;

// Bytes delivered into Buff (the caller's, of the maximum given).
typedef struct tag_UC_BUFFER {
    SLONG Count;
    UCHAR* Buff;
} UC_BUFFER;

// Service lists: count n, then n pairs (ServType, ServCode): 1 + 2m elements.
ERRORCODE bp_GetPortBPServices(BPTABLE* pBP, SLONG lCode, PORTSERV* pNodes, SINT nMax);
SINT bp_CreateItemPath(BPTABLE* pBP, PORTSERV* pRoot, PORTSERV** ppNextFree, SINT nItem, SINT* pCount, SINT nMax);
PORTSERV* bp_VisitTree(PORTSERV* pFirst, SLONG lType, SLONG lCode);
ERRORCODE bp_GetPortPrincipalServices(const PORTSERV* pRoot, SLONG* plList, SINT nMax);
ERRORCODE bp_GetPortSubServices(PORTSERV* pRoot, SLONG lType, SLONG lCode, SLONG* plList, SINT nMax);
ERRORCODE bp_GetAllPrincipalServices(BPTABLE* pBP, SLONG* plList, SINT nMax);
ERRORCODE bp_GetAllSubServices(BPTABLE* pBP, SINT nKind, SINT nGroup, SLONG* plList, SINT nMax);
ERRORCODE bp_GetPrincipalGroups(BPTABLE* pBP, SLONG* plList, SINT nMax);
ERRORCODE bp_GetPrincipalItems(BPTABLE* pBP, SLONG* plList, SINT nMax);
ERRORCODE bp_GetGroupsDown(BPTABLE* pBP, SINT nParent, SLONG* plList, SINT nMax);
ERRORCODE bp_GetItemsDown(BPTABLE* pBP, SINT nParent, SLONG* plList, SINT nMax);

ERRORCODE bp_GetToken(BPTABLE* pBP, SINT nKind, SINT nNumber, char* pcText, SINT nLength);
ERRORCODE bp_GetTokenCode(BPTABLE* pBP, SINT nKind, SINT nNumber, U16* pToken);
ERRORCODE bp_GetIconCode(BPTABLE* pBP, SINT nKind, SINT nNumber, U16* pIcon);
ERRORCODE bp_GetTokenStringById(BPTABLE* pBP, SINT nToken, char* pcText, SINT nLength);
ERRORCODE bp_GetIcon(BPTABLE* pBP, SINT nKind, SINT nNumber, BP_ICON* pIcon);
ERRORCODE bp_GetStandardIcon(BPTABLE* pBP, SINT nId, BP_ICON* pIcon);

ERRORCODE bp_GetItemId(BPTABLE* pBP, SINT nTableType, U16* pItem);
ERRORCODE bp_GetServiceTableAddr(BPTABLE* pBP, SINT nItem, UINT32* pAddr);
ERRORCODE bp_CheckPortDataService(BPTABLE* pBP, SLONG lCode, SINT nItem, UINT32* pOffset);
ERRORCODE bp_GetPortServiceDataInfo(BPTABLE* pBP, SINT nItem, UINT32 ulOffset, U16* pHeader, U16* pLength,
                                    U16* pBlockWord, UINT32* pBlockValue);
ERRORCODE bp_GetPortServiceDataOffset(BPTABLE* pBP, SINT nItem, UINT32 ulOffset, UINT32* pPosition, UC_BUFFER* pOut,
                                      SINT nMax);
ERRORCODE bp_GetPortServiceData(BPTABLE* pBP, SINT nItem, UINT32 ulOffset, U16* pLength, UC_BUFFER* pOut, SINT nMax);
ERRORCODE bp_GetCommonData(BPTABLE* pBP, SINT nId, UC_BUFFER* pOut, SINT nMax);
ERRORCODE bp_GetnCommonData(BPTABLE* pBP, SINT nId, SINT nStart, SINT nMax, UC_BUFFER* pOut);
