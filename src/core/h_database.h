// The data dictionary: process-wide items under four-character keys, with
// owner priorities, validity time-outs and subscriptions.
#pragma once
#include "kernel/l_mbox.h"
#include "core/h_units.h"

// An item's value. Wide enough for a pointer on the host; a default-made
// value is all zero, so a 32-bit member written into it compares cleanly.
typedef union tag_DB_DATA_TYPE {
    constexpr tag_DB_DATA_TYPE() : u64Raw(0) {}
    U64 u64Raw; // every bit of the value; what the dictionary compares
    U32 RawData;
    U32 u32Val;
    S32 s32Val;
    float fVal;
    void* vpPointer;
} DB_DATA_TYPE;

inline DB_DATA_TYPE DB_DATA_U32(U32 v) { DB_DATA_TYPE d; d.u32Val = v; return d; }
inline DB_DATA_TYPE DB_DATA_S32(S32 v) { DB_DATA_TYPE d; d.s32Val = v; return d; }
inline DB_DATA_TYPE DB_DATA_FLOAT(float v) { DB_DATA_TYPE d; d.fVal = v; return d; }
inline DB_DATA_TYPE DB_DATA_POINTER(void* v) { DB_DATA_TYPE d; d.vpPointer = v; return d; }

typedef struct tag_DB_ATTRIBUTES {
    DATA_TYPE DataType;
    const ARRAY_OF_STRING_PTRS* ppcText; // the item's name, may be NULL
    U32 u32TimeOut;                      // seconds of validity; DB_NEVER_EXPIRES
} DB_ATTRIBUTES;

constexpr U32 DB_NEVER_EXPIRES = 0xFFFFFFFFu;

// Owner priorities: smaller is stronger.
typedef enum tag_ITEM_PRIORITY : U32 {
    P_HIGHEST = 0,
    P_TESTMODE = 1,
    P_NORMAL = 2,
    P_SELECTED_GPS_OVERRIDE = 3,
    P_NETWORK_GPS = 4,
    P_GATEWAY_ATTACHED_GPS = 5,
    P_EXTERNAL_GPS = 6,
    P_INTERNAL_GPS = 7,
    P_REMOTE_EXTERNAL_GPS = 8,
    P_REMOTE_INTERNAL_GPS = 9,
    P_ROVEO_GPS = 10,
    P_NMEA2K_GPS = 11,
    P_EXTERNAL_AIS = 12,
    P_EXTERNAL_AIS2 = 13,
    P_NVR = 14,
    P_DEFAULT_SETTING = 15,
    P_UNOWNED = 16,
} ITEM_PRIORITY;

typedef struct tag_DB_CONDITION_FLAGS {
    BOOLEAN bChanged;
    BOOLEAN bUpdated;
    BOOLEAN bInvalid;
} DB_CONDITION_FLAGS;

typedef struct tag_REGISTERED_MBOX {
    DB_CONDITION_FLAGS Condition; // what the subscriber wants to hear of
    MBOX Mailbox;
} REGISTERED_MBOX;

// Sent to subscribers (priority 3, no reply); the receiver frees it.
typedef struct tag_MESSAGE_NEW_DATA {
    GENERIC_MESSAGE Header; // Cmd = CMD_ID_NEW_DATA
    FOURCHARID FourCharId;
    DB_DATA_TYPE dbValue;
    BOOLEAN bValid;
} MESSAGE_NEW_DATA;

// Iterator of H_DATABASE_bFetchNextBeginningWith: zero it, set cMatch.
typedef struct tag_MULTI_FETCH_CONTROL_STRUCTURE {
    FOURCHARID id;
    DB_DATA_TYPE data;
    DB_ATTRIBUTES extras;
    BOOLEAN bValid;
    char cMatch;
    // private
    BOOLEAN __bNotFirst;
    U32 __index;
    void* __pItem;
    char __cMatch;
} MULTI_FETCH_CONTROL_STRUCTURE;

void H_DATABASE_vInit(void);

// Writes: TRUE when the item does not hold the written value afterwards
// (the write was refused and the old value differs, or a new item could not
// be made for want of memory, which is logged).
BOOLEAN H_DATABASE_bUpdateValue(FOURCHARID id, DB_DATA_TYPE value, U32 priority);
BOOLEAN H_DATABASE_bUpdateValueU32(FOURCHARID id, U32 value, U32 priority);
BOOLEAN H_DATABASE_bUpdateValueS32(FOURCHARID id, S32 value, U32 priority);
BOOLEAN H_DATABASE_bUpdateValueFloat(FOURCHARID id, float value, U32 priority);
BOOLEAN H_DATABASE_bUpdateValueVoidPointer(FOURCHARID id, void* value, U32 priority);
BOOLEAN H_DATABASE_bUpdateValueBoolean(FOURCHARID id, BOOLEAN value, U32 priority);

BOOLEAN H_DATABASE_bUpdateEverything(FOURCHARID id, DB_DATA_TYPE value, U32 priority, DATA_TYPE type,
                                     const ARRAY_OF_STRING_PTRS* text, U32 timeOut);
BOOLEAN H_DATABASE_bUpdateEverythingU32(FOURCHARID id, U32 value, U32 priority, DATA_TYPE type,
                                        const ARRAY_OF_STRING_PTRS* text, U32 timeOut);
BOOLEAN H_DATABASE_bUpdateEverythingS32(FOURCHARID id, S32 value, U32 priority, DATA_TYPE type,
                                        const ARRAY_OF_STRING_PTRS* text, U32 timeOut);
BOOLEAN H_DATABASE_bUpdateEverythingFloat(FOURCHARID id, float value, U32 priority, DATA_TYPE type,
                                          const ARRAY_OF_STRING_PTRS* text, U32 timeOut);
BOOLEAN H_DATABASE_bUpdateEverythingVoidPointer(FOURCHARID id, void* value, U32 priority, DATA_TYPE type,
                                                const ARRAY_OF_STRING_PTRS* text, U32 timeOut);
BOOLEAN H_DATABASE_bUpdateEverythingBoolean(FOURCHARID id, BOOLEAN value, U32 priority, DATA_TYPE type,
                                            const ARRAY_OF_STRING_PTRS* text, U32 timeOut);

// As H_DATABASE_bUpdateValueS32, but only while the item still holds
// `expected`, checked and written under one hold of the dictionary: a value
// another thread wrote after the caller read `expected` stays. TRUE when the
// item holds `value` afterwards.
BOOLEAN H_DATABASE_bUpdateValueS32IfEqual(FOURCHARID id, S32 expected, S32 value, U32 priority);

// As H_DATABASE_bUpdateValueU32, without notifying the given mailbox.
BOOLEAN H_DATABASE_bUpdateValueU32Except(FOURCHARID id, U32 value, U32 priority, MBOX except);

// FALSE (valid FALSE, outputs untouched) for an item never written. Any out
// pointer may be NULL.
BOOLEAN H_DATABASE_bFetch(FOURCHARID id, DB_DATA_TYPE* value, BOOLEAN* valid, DB_ATTRIBUTES* attr);
BOOLEAN H_DATABASE_bFetchU32(FOURCHARID id, U32* value, BOOLEAN* valid, DB_ATTRIBUTES* attr);
BOOLEAN H_DATABASE_bFetchS32(FOURCHARID id, S32* value, BOOLEAN* valid, DB_ATTRIBUTES* attr);
BOOLEAN H_DATABASE_bFetchFloat(FOURCHARID id, float* value, BOOLEAN* valid, DB_ATTRIBUTES* attr);
BOOLEAN H_DATABASE_bFetchVoidPointer(FOURCHARID id, void** value, BOOLEAN* valid, DB_ATTRIBUTES* attr);
BOOLEAN H_DATABASE_bFetchBoolean(FOURCHARID id, BOOLEAN* value, BOOLEAN* valid, DB_ATTRIBUTES* attr);

// TRUE only for an item that exists and is valid; the value is then written.
BOOLEAN H_DATABASE_bFetchValidU32(FOURCHARID id, U32* value);
BOOLEAN H_DATABASE_bFetchValidS32(FOURCHARID id, S32* value);
BOOLEAN H_DATABASE_bFetchValidFloat(FOURCHARID id, float* value);
BOOLEAN H_DATABASE_bFetchValidBoolean(FOURCHARID id, BOOLEAN* value);

// Note the order: changed, invalid, updated.
BOOLEAN H_DATABASE_bRegisterForDataWithConditions(FOURCHARID id, MBOX mbox, BOOLEAN changed, BOOLEAN invalid,
                                                  BOOLEAN updated);
void H_DATABASE_vUnregisterMailbox(FOURCHARID id, MBOX mbox);

// Time-out sweep: items whose finite time-out ran out become invalid.
void H_DATABASE_vSendAllInvalidData(void);
void H_DATABASE_vRelinquishOwnership(FOURCHARID id);
void H_DATABASE_vReadOrSetDefault(FOURCHARID id, DB_DATA_TYPE* value, U32 priority, const DB_ATTRIBUTES* attr);
void H_DATABASE_vDeleteEntry(FOURCHARID id);
BOOLEAN H_DATABASE_bFetchNextBeginningWith(MULTI_FETCH_CONTROL_STRUCTURE* ctl);
void H_DATABASE_vSendMailboxAllRegisteredItems(MBOX mbox);
void H_DATABASE_vSendMailboxAllItemsBeginningWith(char first, MBOX mbox);
