// The record chain of a chart file: record heads, the walk along the chain and across
// link records, and the presence test.
//
// A record is a 16-bit header word (bits 0-5 type, bits 6-7 width of the length field:
// 00 one byte, 01 two, 1x four; bit 14 group flag; bit 15 valid), the body length in
// that width, and the body. Reads go through the port; every failed read's status is
// answered as it came. A head whose body end passes 2^32 is CH2_STATUS_BAD_RECORD.
#pragma once
#include "chartengine/ch2_types.h"

void SetRecordContext(RECORDCONTEXT2* r, SINT chartId, UINT32 address); // reading type 0
void SetRecordPointer(RECORDCONTEXT2* r, UINT32 address);
void SetRecordReadingType(RECORDCONTEXT2* r, SINT type);
// Adds n to the address; an address that would leave 0 .. 2^32-1 is BAD_RECORD and
// leaves it unchanged.
ERRORCODE MoveRecordPointer(RECORDCONTEXT2* r, SINT n);
void ResetRecordPointer(RECORDCONTEXT2* r);
void NextRecord(RECORDCONTEXT2* r); // address = ulNextRecordAddress

// Reads the head at the address into the context and leaves the address at the body;
// *pType = header word & 0x3F (0 on an error).
ERRORCODE GetRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType);
ERRORCODE GetNextRecordTypeAndLength(RECORDCONTEXT2* r, SINT* pType);

// From the address, walks the chain to the first valid record of the type, following
// links (0xFFFFFFFF ends the chain). *pFound = type, positioned at its body, or 0 when the
// chain ends. A chain that comes back to a link target it already passed is BAD_RECORD,
// as is a link whose body cannot hold its address.
ERRORCODE FindRecord(RECORDCONTEXT2* r, SINT type, SINT* pFound);

// Reads a 16-bit length and skips that many further bytes; *pLength = the length.
ERRORCODE SkipBlockWithinRecord(CHARTCONTEXT2* c, SINT* pLength);

BOOL IsEndOfRecord(const RECORDCONTEXT2* r); // address >= ulNextRecordAddress
BOOL NotEndOfRecord(const RECORDCONTEXT2* r);
BOOL IsRecordValid(const RECORDCONTEXT2* r); // bit 15 of the header word
BOOL IsRecordDeleted(const RECORDCONTEXT2* r);

// CH2_STATUS_SUCCESS when bytes 4 to 7 hold the presence mark, CH2_STATUS_NO_CHART_IMAGE
// when they differ or the file is shorter; a removed card answers CH2_STATUS_CARD_REMOVED.
ERRORCODE ch2_ChartPresence(SINT chartId);

// Loop guard for chains that may jump backwards (links, continuation addresses): feed it
// each address jumped to; it answers BAD_RECORD once the jumps repeat an earlier one in a
// cycle (Brent's method, constant memory: a cycle of lambda jumps after a tail of mu is
// caught within 2 (mu + lambda) + lambda jumps). For deterministic chains only, where a
// repeated address always means a loop.
typedef struct tag_CH2_LOOPGUARD {
    UINT32 ulSaved;
    UINT32 ulPower;
    UINT32 ulSteps;
    BOOL bSaved;
} CH2_LOOPGUARD;

void ch2_InitLoopGuard(CH2_LOOPGUARD* g);
ERRORCODE ch2_LoopGuardStep(CH2_LOOPGUARD* g, UINT32 address);
