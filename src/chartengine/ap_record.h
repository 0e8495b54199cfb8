// The record reader of aerial-photo chart files: the vector charts' record
// chain under its own prefix, on the same RECORDCONTEXT2 and through the same
// reads. Only the presence mark at address 4 differs.
#pragma once
#include "chartengine/ch2_types.h"

constexpr UINT32 AP_PRESENCE_MARK = 0x1103EF70u;
constexpr ERRORCODE AP_STATUS_SUCCESS = 0x80000000u;
constexpr ERRORCODE AP_STATUS_NO_CHART = 0x10040001u; // soft: the presence mark is missing

void ap_SetRecordContext(RECORDCONTEXT2* r, SINT chartId, UINT32 address);
void ap_SetRecordPointer(RECORDCONTEXT2* r, UINT32 address);
void ap_SetRecordReadingType(RECORDCONTEXT2* r, SINT type);
ERRORCODE ap_MoveRecordPointer(RECORDCONTEXT2* r, SINT n);
void ap_NextRecord(RECORDCONTEXT2* r);
ERRORCODE ap_GetRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType);
ERRORCODE ap_GetNextRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType);
ERRORCODE ap_FindRecord(RECORDCONTEXT2* r, SINT type, SINT* pFound);
BOOL ap_IsEndOfRecord(const RECORDCONTEXT2* r);
BOOL ap_IsRecordDeleted(const RECORDCONTEXT2* r);

// AP_STATUS_SUCCESS when bytes 4 to 7 hold AP_PRESENCE_MARK, AP_STATUS_NO_CHART when
// they differ or the file is shorter; a removed card answers CH2_STATUS_CARD_REMOVED.
ERRORCODE ap_ChartPresence(SINT chartId);
