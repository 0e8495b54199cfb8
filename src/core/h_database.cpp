// The data dictionary. One table of items hashed into 512 chains; every
// operation holds RES_DATABASE, notifications are sent from the caller's
// thread while it is held. Fetches alone take no lock: they read a copy of
// what they return that writers publish under a sequence count, and chains
// are only ever appended to.
#include "core/h_database.h"

#include <time.h>

#include <atomic>
#include <new>

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

// Must stay a power of two: Bucket masks with kBuckets - 1, which matches a modulo only for powers
// of two.
constexpr U32 kBuckets = 512;
// Every subscriber notification goes out at this mailbox priority.
constexpr PRIORITY kNotifyPriority = 3;

// One subscription of one item. The list is singly linked, new entries go to the front, and it is
// read or changed only with RES_DATABASE held.
struct MAILBOX_LIST_NODE {
    REGISTERED_MBOX RegisteredMbox;
    MAILBOX_LIST_NODE* pNext;
};

// The writer-side fields are touched only under RES_DATABASE. The pub* atomics below mirror them
// so that fetches can read without the lock.
struct DATABASE_ELEMENT {
    FOURCHARID Id;
    DB_DATA_TYPE dbValue;
    DB_ATTRIBUTES ExtraData;
    U32 TimeStamp; // monotonic seconds
    // Priority of the last accepted write, and P_UNOWNED when the item is new or has been
    // relinquished; ApplyWrite lets a write through when its number is equal or smaller.
    U32 u32Priority;
    MBOX mboxOwner;
    MAILBOX_LIST_NODE* pMboxList;
    // Pending events that Notify matches against each subscriber. bChanged and bUpdated are
    // cleared after each Notify; bInvalid stays set until a write is accepted.
    DB_CONDITION_FLAGS Condition;
    // FALSE until a value is first written, and again after H_DATABASE_vDeleteEntry; fetches then
    // return FALSE, and the walks skip the item.
    BOOLEAN bCreated;

    // What a fetch returns, published by the writers; odd while changing.
    std::atomic<U32> seq{0};
    std::atomic<U64> pubValue{0};
    std::atomic<U32> pubStamp{0};
    std::atomic<U32> pubType{D_UNKNOWN};
    // Only the pointer is published, so the text array it points to has to outlive any reader of
    // the item.
    std::atomic<const ARRAY_OF_STRING_PTRS*> pubText{nullptr};
    std::atomic<U32> pubTimeOut{DB_NEVER_EXPIRES};
    std::atomic<BOOLEAN> pubCreated{FALSE};
};

// Nodes are linked only at a chain's tail and unlinked only by H_DATABASE_vInit; pNext is atomic
// so that fetches can walk a chain while a writer appends.
struct DATABASE_LIST_NODE {
    DATABASE_ELEMENT Element;
    std::atomic<DATABASE_LIST_NODE*> pNext{nullptr};
};

// One chain head per bucket. As statics they start out null.
std::atomic<DATABASE_LIST_NODE*> s_pDataBase[kBuckets];

// Called with RES_DATABASE held after every change a fetch can see.
void Publish(DATABASE_ELEMENT& e)
{
    // Release stores keep the odd count ahead of the data for readers.
    constexpr auto rel = std::memory_order_release;
    // Relaxed is enough here because only lock-holding writers change seq, so the writer always
    // sees its own latest store.
    U32 seq = e.seq.load(std::memory_order_relaxed);
    // The odd count tells fetches that the item is changing; they wait while it is odd and retry
    // when it has moved.
    e.seq.store(seq + 1, std::memory_order_relaxed);
    e.pubValue.store(e.dbValue.u64Raw, rel);
    e.pubStamp.store(e.TimeStamp, rel);
    e.pubType.store(e.ExtraData.DataType, rel);
    e.pubText.store(e.ExtraData.ppcText, rel);
    e.pubTimeOut.store(e.ExtraData.u32TimeOut, rel);
    e.pubCreated.store(e.bCreated, rel);
    // Even again, two past the start: a count of 4 becomes 5 during the stores and 6 once they are
    // done.
    e.seq.store(seq + 2, rel);
}

using DbLock = L_MUTEX_Scope<RES_DATABASE>;

// Item times are monotonic seconds (the calendar clock is set from GPS). A
// coarse reading is plenty for seconds and keeps fetches cheap; the manual
// clock of the tests shares the same base.
U32 NowSeconds()
{
    struct timespec now;
    // Under the manual test clock the time comes from L_CLOCK, so tests can move item ages forward
    // by hand.
    if (L_CLOCK_IsManual())
        L_CLOCK_GetMonotonic(&now);
    else
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Truncated to 32 bits. Ages are unsigned differences, so a wrap still gives the right age: a
    // stamp of 0xFFFFFFF0 read at 0x10 gives 0x20.
    return (U32)now.tv_sec;
}

U32 Bucket(FOURCHARID id)
{
    // Folds shifted copies of the key into its low bits and keeps 9 of them, for a bucket in
    // 0..511. For example, key 0x41 gives 0x41 ^ 0 ^ 0x2 = 0x43, bucket 67.
    return (id ^ (id >> 10) ^ (id >> 5)) & (kBuckets - 1);
}

bool IsDefaultAttributes(const DB_ATTRIBUTES& a)
{
    // These are the attributes FindOrCreate gives an item made without any; Update uses this test
    // to let a first set of attributes in even when the value write is refused.
    return a.DataType == D_UNKNOWN && a.ppcText == nullptr && a.u32TimeOut == DB_NEVER_EXPIRES;
}

bool TimedOut(const DATABASE_ELEMENT& e, U32 now)
{
    // An item stamped at 100 with a time-out of 5 has timed out from second 105 on, since 105 -
    // 100 >= 5. DB_NEVER_EXPIRES switches the check off.
    return e.ExtraData.u32TimeOut != DB_NEVER_EXPIRES && (U32)(now - e.TimeStamp) >= e.ExtraData.u32TimeOut;
}

bool IsValidNow(const DATABASE_ELEMENT& e, U32 now)
{
    // Exactly the negation of TimedOut for the same now, so a single reading of the clock never
    // counts an item as both valid and timed out.
    return e.ExtraData.u32TimeOut == DB_NEVER_EXPIRES || (U32)(now - e.TimeStamp) < e.ExtraData.u32TimeOut;
}

// Plain loads are enough because every caller holds RES_DATABASE. Unlike FindOrCreate, this never
// adds an item.
DATABASE_ELEMENT* Find(FOURCHARID id)
{
    for (DATABASE_LIST_NODE* n = s_pDataBase[Bucket(id)]; n; n = n->pNext)
        if (n->Element.Id == id)
            return &n->Element;
    return nullptr;
}

// The dictionary's memory is taken without waiting: the lock is held, and a
// wait could last for ever (no block is freed while it is held).
void* NodeMemory(U32 size, FOURCHARID id)
{
    void* p = H_MEMORY_pvMallocNoWait(size);
    // Callers get null and treat the item as not stored. The log prints the key's bytes low byte
    // first.
    if (p == nullptr)
        log_me("Database: no memory for item %c%c%c%c, not stored", (char)id, (char)(id >> 8), (char)(id >> 16),
               (char)(id >> 24));
    return p;
}

// NULL when a new item cannot be had.
DATABASE_ELEMENT* FindOrCreate(FOURCHARID id, const DB_ATTRIBUTES* attr)
{
    // Walking pointers-to-links leaves link at the tail's null pointer on a miss, which is where
    // the new node is stored. Relaxed loads suffice because only lock-holding writers store these
    // links.
    std::atomic<DATABASE_LIST_NODE*>* link = &s_pDataBase[Bucket(id)];
    for (DATABASE_LIST_NODE* n; (n = link->load(std::memory_order_relaxed)) != nullptr; link = &n->pNext)
        if (n->Element.Id == id)
            return &n->Element;
    void* memory = NodeMemory(sizeof(DATABASE_LIST_NODE), id);
    if (memory == nullptr)
        return nullptr;
    // Placement new builds the atomics inside the raw block; H_DATABASE_vInit runs the destructor
    // before freeing it.
    auto* node = new (memory) DATABASE_LIST_NODE();
    DATABASE_ELEMENT& e = node->Element;
    e.Id = id;
    e.ExtraData = {D_UNKNOWN, nullptr, DB_NEVER_EXPIRES};
    if (attr)
        e.ExtraData = *attr;
    e.TimeStamp = NowSeconds();
    e.u32Priority = P_UNOWNED;
    e.mboxOwner = 0;
    e.pMboxList = nullptr;
    // In field order this is changed FALSE, updated FALSE, invalid TRUE, so the first accepted
    // write reports a change even when the value is 0.
    e.Condition = {FALSE, FALSE, TRUE};
    e.bCreated = FALSE;
    // Published before the release store links the node in, so a fetch that reaches the node
    // through the acquire walk finds its published fields already set.
    Publish(e);
    link->store(node, std::memory_order_release);
    return &e;
}

void SendNewData(MBOX mbox, const DATABASE_ELEMENT& e, BOOLEAN valid)
{
    // The message carries a copy of the 64-bit value, so later writes to the item do not alter
    // messages already queued.
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    msg->Header.Cmd = CMD_ID_NEW_DATA;
    msg->FourCharId = e.Id;
    msg->dbValue = e.dbValue;
    msg->bValid = valid;
    // A refused send leaves the block ours.
    if (L_MBOX_Send(mbox, &msg->Header.msghdr, kNotifyPriority, 0) != lsOK)
        H_MEMORY_vFree(msg);
}

// Sends to each subscriber whose wishes overlap the pending flags, leaving out mailbox 0 and
// `except`. Example: a subscriber that wants only changes hears nothing when the same value is
// rewritten, since that sets only bUpdated.
void Notify(DATABASE_ELEMENT& e, MBOX except)
{
    const DB_CONDITION_FLAGS& c = e.Condition;
    for (MAILBOX_LIST_NODE* n = e.pMboxList; n; n = n->pNext) {
        const REGISTERED_MBOX& r = n->RegisteredMbox;
        if (r.Mailbox == 0 || r.Mailbox == except)
            continue;
        if ((r.Condition.bChanged && c.bChanged) || (r.Condition.bUpdated && c.bUpdated) ||
            (r.Condition.bInvalid && c.bInvalid))
            SendNewData(r.Mailbox, e, !c.bInvalid);
    }
    // Clearing these means the next Notify reports only new events. bInvalid is kept so that later
    // calls still see the item as invalid.
    e.Condition.bChanged = FALSE;
    e.Condition.bUpdated = FALSE;
}

// The write rule. TRUE when the write took effect.
bool ApplyWrite(DATABASE_ELEMENT& e, DB_DATA_TYPE value, U32 priority, U32 now)
{
    // Accepted when the writer's number is equal or smaller than the owner's, when the item has
    // never been written, or when its time-out has run out. With owner P_NORMAL (2), a write at
    // P_NVR (14) is refused and a write at P_HIGHEST (0) is taken and becomes the new owner.
    if (!(e.u32Priority >= priority || !e.bCreated || TimedOut(e, now)))
        return false;
    e.u32Priority = priority;
    e.TimeStamp = now;
    e.Condition.bUpdated = TRUE;
    // Leaving the invalid state always counts as a change; otherwise all 64 bits are compared, so
    // writing 5 over a valid 5 is updated but not changed.
    e.Condition.bChanged = e.Condition.bInvalid ? TRUE : (BOOLEAN)(value.u64Raw != e.dbValue.u64Raw);
    e.Condition.bInvalid = FALSE;
    e.dbValue = value;
    e.bCreated = TRUE;
    return true;
}

// A time-out of 0 means "keep the item's own".
void StoreAttributes(DATABASE_ELEMENT& e, const DB_ATTRIBUTES& a)
{
    // Example: if the item has time-out 10 and the new attributes carry 0, the item keeps 10 while
    // the type and text are replaced.
    U32 timeOut = a.u32TimeOut ? a.u32TimeOut : e.ExtraData.u32TimeOut;
    e.ExtraData = a;
    e.ExtraData.u32TimeOut = timeOut;
}

// Under the lock: creates the item if it is missing, applies the write rule and any attributes,
// publishes, then notifies from the caller's thread. The value passed in is the one written.
BOOLEAN Update(FOURCHARID id, DB_DATA_TYPE value, U32 priority, const DB_ATTRIBUTES* attr, MBOX except)
{
    DbLock lock;
    DATABASE_ELEMENT* e = FindOrCreate(id, nullptr);
    if (e == nullptr)
        return TRUE; // the item does not hold the value
    // Attributes are stored when the write took or the item still has the defaults, so a refused
    // write can still give a fresh item its type, text and time-out.
    bool wasDefault = IsDefaultAttributes(e->ExtraData);
    // A task's mailbox key belongs to the first task that registered it.
    bool taken = (id & 0xFF) == 'T' && e->bCreated && !e->Condition.bInvalid && e->dbValue.u64Raw != value.u64Raw;
    bool took = !taken && ApplyWrite(*e, value, priority, NowSeconds());
    if (attr && (took || wasDefault))
        StoreAttributes(*e, *attr);
    Publish(*e);
    Notify(*e, except);
    // Compared after the write: a refused write of 7 over 5 returns TRUE, and a refused write of 5
    // over 5 returns FALSE.
    return e->dbValue.u64Raw != value.u64Raw;
}

BOOLEAN UpdateAll(FOURCHARID id, DB_DATA_TYPE value, U32 priority, DATA_TYPE type, const ARRAY_OF_STRING_PTRS* text,
                  U32 timeOut)
{
    // The brace order follows DB_ATTRIBUTES: type, text, time-out. An `except` of 0 leaves no
    // subscriber out, since Notify skips mailbox 0 anyway.
    DB_ATTRIBUTES a{type, text, timeOut};
    return Update(id, value, priority, &a, 0);
}

// Fetches the whole union and hands out the member picked by `pick`; `*out` is left untouched when
// the fetch fails.
template <typename T>
BOOLEAN FetchAs(FOURCHARID id, T* out, BOOLEAN* valid, DB_ATTRIBUTES* attr, T (*pick)(const DB_DATA_TYPE&))
{
    DB_DATA_TYPE v;
    BOOLEAN ok = H_DATABASE_bFetch(id, &v, valid, attr);
    if (ok && out)
        *out = pick(v);
    return ok;
}

} // namespace

// Frees every subscription and node and empties each chain. The destructor call pairs with the
// placement new in FindOrCreate.
void H_DATABASE_vInit(void)
{
    DbLock lock;
    for (U32 b = 0; b < kBuckets; ++b) {
        DATABASE_LIST_NODE* n = s_pDataBase[b];
        while (n) {
            DATABASE_LIST_NODE* next = n->pNext.load();
            for (MAILBOX_LIST_NODE* m = n->Element.pMboxList; m;) {
                MAILBOX_LIST_NODE* mn = m->pNext;
                H_MEMORY_vFree(m);
                m = mn;
            }
            n->~DATABASE_LIST_NODE();
            H_MEMORY_vFree(n);
            n = next;
        }
        s_pDataBase[b] = nullptr;
    }
}

BOOLEAN H_DATABASE_bUpdateValue(FOURCHARID id, DB_DATA_TYPE value, U32 priority)
{
    return Update(id, value, priority, nullptr, 0);
}
BOOLEAN H_DATABASE_bUpdateValueU32(FOURCHARID id, U32 value, U32 priority)
{
    return Update(id, DB_DATA_U32(value), priority, nullptr, 0);
}
BOOLEAN H_DATABASE_bUpdateValueS32(FOURCHARID id, S32 value, U32 priority)
{
    return Update(id, DB_DATA_S32(value), priority, nullptr, 0);
}
BOOLEAN H_DATABASE_bUpdateValueS32IfEqual(FOURCHARID id, S32 expected, S32 value, U32 priority)
{
    // The fetch and the update run inside this one hold, so no other writer can change the item
    // between the comparison and the write.
    DbLock lock;
    S32 now = 0;
    // An item never written, or one holding a different value, gives FALSE and is left as it is.
    if (!H_DATABASE_bFetchS32(id, &now, nullptr, nullptr) || now != expected)
        return FALSE;
    // Update returns TRUE when the value did not stick, so the result is turned over: 3 expected,
    // 3 held, and 4 accepted gives TRUE.
    return Update(id, DB_DATA_S32(value), priority, nullptr, 0) ? FALSE : TRUE;
}
BOOLEAN H_DATABASE_bUpdateValueFloat(FOURCHARID id, float value, U32 priority)
{
    return Update(id, DB_DATA_FLOAT(value), priority, nullptr, 0);
}
BOOLEAN H_DATABASE_bUpdateValueVoidPointer(FOURCHARID id, void* value, U32 priority)
{
    return Update(id, DB_DATA_POINTER(value), priority, nullptr, 0);
}
BOOLEAN H_DATABASE_bUpdateValueBoolean(FOURCHARID id, BOOLEAN value, U32 priority)
{
    // Stored in u32Val; H_DATABASE_bFetchBoolean reads back only the low byte.
    return Update(id, DB_DATA_U32(value), priority, nullptr, 0);
}
BOOLEAN H_DATABASE_bUpdateValueU32Except(FOURCHARID id, U32 value, U32 priority, MBOX except)
{
    return Update(id, DB_DATA_U32(value), priority, nullptr, except);
}

BOOLEAN H_DATABASE_bUpdateEverything(FOURCHARID id, DB_DATA_TYPE value, U32 priority, DATA_TYPE type,
                                     const ARRAY_OF_STRING_PTRS* text, U32 timeOut)
{
    return UpdateAll(id, value, priority, type, text, timeOut);
}
BOOLEAN H_DATABASE_bUpdateEverythingU32(FOURCHARID id, U32 value, U32 priority, DATA_TYPE type,
                                        const ARRAY_OF_STRING_PTRS* text, U32 timeOut)
{
    return UpdateAll(id, DB_DATA_U32(value), priority, type, text, timeOut);
}
BOOLEAN H_DATABASE_bUpdateEverythingS32(FOURCHARID id, S32 value, U32 priority, DATA_TYPE type,
                                        const ARRAY_OF_STRING_PTRS* text, U32 timeOut)
{
    return UpdateAll(id, DB_DATA_S32(value), priority, type, text, timeOut);
}
BOOLEAN H_DATABASE_bUpdateEverythingFloat(FOURCHARID id, float value, U32 priority, DATA_TYPE type,
                                          const ARRAY_OF_STRING_PTRS* text, U32 timeOut)
{
    return UpdateAll(id, DB_DATA_FLOAT(value), priority, type, text, timeOut);
}
BOOLEAN H_DATABASE_bUpdateEverythingVoidPointer(FOURCHARID id, void* value, U32 priority, DATA_TYPE type,
                                                const ARRAY_OF_STRING_PTRS* text, U32 timeOut)
{
    return UpdateAll(id, DB_DATA_POINTER(value), priority, type, text, timeOut);
}
BOOLEAN H_DATABASE_bUpdateEverythingBoolean(FOURCHARID id, BOOLEAN value, U32 priority, DATA_TYPE type,
                                            const ARRAY_OF_STRING_PTRS* text, U32 timeOut)
{
    return UpdateAll(id, DB_DATA_U32(value), priority, type, text, timeOut);
}

BOOLEAN H_DATABASE_bFetch(FOURCHARID id, DB_DATA_TYPE* value, BOOLEAN* valid, DB_ATTRIBUTES* attr)
{
    const DATABASE_ELEMENT* e = nullptr;
    // These acquire loads pair with the release store in FindOrCreate, so a node reached here has
    // its Id and published fields visible.
    for (DATABASE_LIST_NODE* n = s_pDataBase[Bucket(id)].load(std::memory_order_acquire); n;
         n = n->pNext.load(std::memory_order_acquire)) {
        if (n->Element.Id == id) {
            e = &n->Element;
            break;
        }
    }
    BOOLEAN created = FALSE;
    DB_DATA_TYPE v;
    DB_ATTRIBUTES a;
    U32 stamp = 0;
    if (e) {
        // Sequence-count read: take the count, copy the fields, and accept the copy only if the
        // count is unchanged. If a writer moves it from 6 through 7 to 8 in between, the second
        // look sees 8 and the loop starts over.
        for (;;) {
            U32 seq = e->seq.load(std::memory_order_acquire);
            // Spins without a lock or a pause until the writer's closing store makes the count
            // even.
            if (seq & 1u)
                continue;
            // Acquire loads keep the second look at the count behind the data.
            constexpr auto acq = std::memory_order_acquire;
            created = e->pubCreated.load(acq);
            v.u64Raw = e->pubValue.load(acq);
            stamp = e->pubStamp.load(acq);
            a.DataType = (DATA_TYPE)e->pubType.load(acq);
            a.ppcText = e->pubText.load(acq);
            a.u32TimeOut = e->pubTimeOut.load(acq);
            if (e->seq.load(std::memory_order_relaxed) == seq)
                break;
        }
    }
    // Covers a key with no node, a node made only by a subscription, and a deleted item; none of
    // them writes to value or attr.
    if (!created) {
        if (valid)
            *valid = FALSE;
        return FALSE;
    }
    if (value)
        *value = v;
    if (valid)
        *valid = a.u32TimeOut == DB_NEVER_EXPIRES || (U32)(NowSeconds() - stamp) < a.u32TimeOut;
    if (attr)
        *attr = a;
    return TRUE;
}

BOOLEAN H_DATABASE_bFetchU32(FOURCHARID id, U32* value, BOOLEAN* valid, DB_ATTRIBUTES* attr)
{
    return FetchAs<U32>(id, value, valid, attr, [](const DB_DATA_TYPE& v) { return v.u32Val; });
}
BOOLEAN H_DATABASE_bFetchS32(FOURCHARID id, S32* value, BOOLEAN* valid, DB_ATTRIBUTES* attr)
{
    return FetchAs<S32>(id, value, valid, attr, [](const DB_DATA_TYPE& v) { return v.s32Val; });
}
BOOLEAN H_DATABASE_bFetchFloat(FOURCHARID id, float* value, BOOLEAN* valid, DB_ATTRIBUTES* attr)
{
    return FetchAs<float>(id, value, valid, attr, [](const DB_DATA_TYPE& v) { return v.fVal; });
}
BOOLEAN H_DATABASE_bFetchVoidPointer(FOURCHARID id, void** value, BOOLEAN* valid, DB_ATTRIBUTES* attr)
{
    return FetchAs<void*>(id, value, valid, attr, [](const DB_DATA_TYPE& v) { return v.vpPointer; });
}
BOOLEAN H_DATABASE_bFetchBoolean(FOURCHARID id, BOOLEAN* value, BOOLEAN* valid, DB_ATTRIBUTES* attr)
{
    // Only the low byte counts, so a stored 0x100 reads back as FALSE.
    return FetchAs<BOOLEAN>(id, value, valid, attr, [](const DB_DATA_TYPE& v) { return (BOOLEAN)(v.u32Val & 0xFF); });
}

namespace {
// The fetched value goes into a local and is copied out only once the item is known to exist and
// be valid, so *value is untouched otherwise.
template <typename T, typename F> BOOLEAN FetchValid(FOURCHARID id, T* value, F fetch)
{
    BOOLEAN valid = FALSE;
    T v{};
    if (!fetch(id, &v, &valid, nullptr) || !valid)
        return FALSE;
    *value = v;
    return TRUE;
}
} // namespace

BOOLEAN H_DATABASE_bFetchValidU32(FOURCHARID id, U32* value) { return FetchValid(id, value, H_DATABASE_bFetchU32); }
BOOLEAN H_DATABASE_bFetchValidS32(FOURCHARID id, S32* value) { return FetchValid(id, value, H_DATABASE_bFetchS32); }
BOOLEAN H_DATABASE_bFetchValidFloat(FOURCHARID id, float* value)
{
    return FetchValid(id, value, H_DATABASE_bFetchFloat);
}
BOOLEAN H_DATABASE_bFetchValidBoolean(FOURCHARID id, BOOLEAN* value)
{
    return FetchValid(id, value, H_DATABASE_bFetchBoolean);
}

// Creates an unwritten item when needed, so a mailbox can subscribe before the first write.
// Registering the same mailbox again replaces its wishes rather than adding a second entry.
BOOLEAN H_DATABASE_bRegisterForDataWithConditions(FOURCHARID id, MBOX mbox, BOOLEAN changed, BOOLEAN invalid,
                                                  BOOLEAN updated)
{
    DbLock lock;
    DATABASE_ELEMENT* e = FindOrCreate(id, nullptr);
    if (e == nullptr)
        return FALSE;
    // The brace order follows DB_CONDITION_FLAGS (changed, updated, invalid), not the order of the
    // parameters.
    DB_CONDITION_FLAGS wishes{changed, updated, invalid};
    for (MAILBOX_LIST_NODE* n = e->pMboxList; n; n = n->pNext) {
        if (n->RegisteredMbox.Mailbox == mbox) {
            n->RegisteredMbox.Condition = wishes;
            return TRUE;
        }
    }
    void* memory = NodeMemory(sizeof(MAILBOX_LIST_NODE), id);
    if (memory == nullptr)
        return FALSE;
    auto* node = new (memory) MAILBOX_LIST_NODE();
    node->RegisteredMbox.Condition = wishes;
    node->RegisteredMbox.Mailbox = mbox;
    node->pNext = e->pMboxList;
    e->pMboxList = node;
    return TRUE;
}

void H_DATABASE_vUnregisterMailbox(FOURCHARID id, MBOX mbox)
{
    DbLock lock;
    DATABASE_ELEMENT* e = Find(id);
    // An item that was never written, or has been deleted, keeps its subscriptions, because the
    // call returns here.
    if (!e || !e->bCreated)
        return;
    // Walking pointers-to-links lets the head and inner nodes be removed the same way, and it
    // removes every entry for the mailbox.
    MAILBOX_LIST_NODE** link = &e->pMboxList;
    while (*link) {
        MAILBOX_LIST_NODE* n = *link;
        if (n->RegisteredMbox.Mailbox == mbox) {
            *link = n->pNext;
            H_MEMORY_vFree(n);
        } else {
            link = &n->pNext;
        }
    }
}

// Time-out sweep: only written, still-valid items whose time-out has run out are flagged. bInvalid
// then stays set, so each item is reported once until it is written again.
void H_DATABASE_vSendAllInvalidData(void)
{
    DbLock lock;
    U32 now = NowSeconds();
    for (U32 b = 0; b < kBuckets; ++b) {
        for (DATABASE_LIST_NODE* n = s_pDataBase[b]; n; n = n->pNext) {
            DATABASE_ELEMENT& e = n->Element;
            if (!e.bCreated || e.Condition.bInvalid || !TimedOut(e, now))
                continue;
            // All three flags are set so that subscribers of any condition hear of it; Notify
            // clears the other two but leaves bInvalid set.
            e.Condition = {TRUE, TRUE, TRUE};
            Notify(e, 0);
        }
    }
}

void H_DATABASE_vRelinquishOwnership(FOURCHARID id)
{
    {
        DbLock lock;
        DATABASE_ELEMENT* e = Find(id);
        if (e && e->bCreated) {
            e->Condition = {TRUE, TRUE, TRUE};
            // With P_UNOWNED (16) as the owner, any write priority up to 16 is accepted next.
            e->u32Priority = P_UNOWNED;
            Notify(*e, 0);
            return;
        }
    }
    // Reached after the lock's scope has closed, for a key that is unknown or unwritten; it
    // reports an error and resets.
    ERROR_error(__FILE__, __LINE__, "Requested ID not found");
    U_RESET_vReset(FALSE, FALSE);
}

// For an item already written, stores the given attributes and returns the held value in *value.
// Otherwise it writes *value as a default at the given priority, without notifying anyone.
void H_DATABASE_vReadOrSetDefault(FOURCHARID id, DB_DATA_TYPE* value, U32 priority, const DB_ATTRIBUTES* attr)
{
    DbLock lock;
    DATABASE_ELEMENT* e = FindOrCreate(id, attr);
    if (e == nullptr)
        return; // *value keeps the default
    // The caller's priority is ignored here, and *value is overwritten with what the item holds.
    if (e->bCreated) {
        if (attr)
            e->ExtraData = *attr;
        Publish(*e);
        if (value)
            *value = e->dbValue;
        return;
    }
    if (attr)
        e->ExtraData = *attr;
    // Always accepted, because the item is not yet created; with a null value the item stays
    // unwritten, although its attributes are set.
    if (value)
        ApplyWrite(*e, *value, priority, NowSeconds());
    Publish(*e);
    // Cleared without calling Notify, so subscribers are not told about the default.
    e->Condition.bChanged = FALSE;
    e->Condition.bUpdated = FALSE;
}

void H_DATABASE_vDeleteEntry(FOURCHARID id)
{
    DbLock lock;
    DATABASE_ELEMENT* e = Find(id);
    if (e) {
        // The node stays in its chain and keeps its value and subscriptions. The next write is
        // accepted at any priority because bCreated is FALSE.
        e->bCreated = FALSE;
        Publish(*e);
    }
}

// Resumable walk: __index is the current bucket and __pItem the node last returned. cMatch is
// checked (A..Z) only on the first call, and later calls use the saved __cMatch.
BOOLEAN H_DATABASE_bFetchNextBeginningWith(MULTI_FETCH_CONTROL_STRUCTURE* ctl)
{
    if (!ctl)
        return FALSE;
    if (!ctl->__bNotFirst) {
        if (ctl->cMatch < 'A' || ctl->cMatch > 'Z')
            return FALSE;
        ctl->__bNotFirst = TRUE;
        ctl->__cMatch = ctl->cMatch;
        ctl->__index = 0;
        ctl->__pItem = nullptr;
    }
    DbLock lock;
    U32 now = NowSeconds();
    auto* cur = static_cast<DATABASE_LIST_NODE*>(ctl->__pItem);
    while (ctl->__index < kBuckets) {
        // Resumes after the node returned last time, or at the chain head when a new bucket
        // starts; the lock is taken anew on each call.
        DATABASE_LIST_NODE* n = cur ? cur->pNext.load() : s_pDataBase[ctl->__index].load();
        for (; n; n = n->pNext) {
            const DATABASE_ELEMENT& e = n->Element;
            if (e.bCreated && (char)(e.Id & 0xFF) == ctl->__cMatch) {
                ctl->__pItem = n;
                ctl->id = e.Id;
                ctl->data = e.dbValue;
                ctl->extras = e.ExtraData;
                // Validity uses this call's clock reading, not the bInvalid flag.
                ctl->bValid = IsValidNow(e, now);
                return TRUE;
            }
        }
        cur = nullptr;
        ctl->__pItem = nullptr;
        // Once all 512 buckets are done, __index stays at 512, so every further call returns
        // FALSE.
        ++ctl->__index;
    }
    return FALSE;
}

// Both walks hold the lock: subscriptions can be freed by an unregister.
void H_DATABASE_vSendMailboxAllRegisteredItems(MBOX mbox)
{
    DbLock lock;
    for (U32 b = 0; b < kBuckets; ++b) {
        for (DATABASE_LIST_NODE* n = s_pDataBase[b]; n; n = n->pNext) {
            const DATABASE_ELEMENT& e = n->Element;
            if (!e.bCreated)
                continue;
            for (MAILBOX_LIST_NODE* m = e.pMboxList; m; m = m->pNext) {
                if (m->RegisteredMbox.Mailbox == mbox) {
                    // Validity here comes from the bInvalid flag, so an item that has timed out
                    // but has not yet been swept is reported as valid.
                    SendNewData(mbox, e, !e.Condition.bInvalid);
                    break;
                }
            }
        }
    }
}

void H_DATABASE_vSendMailboxAllItemsBeginningWith(char first, MBOX mbox)
{
    DbLock lock;
    for (U32 b = 0; b < kBuckets; ++b) {
        for (DATABASE_LIST_NODE* n = s_pDataBase[b]; n; n = n->pNext) {
            const DATABASE_ELEMENT& e = n->Element;
            // A `first` of 0 sends every written item; otherwise it matches on the key's low byte.
            if (e.bCreated && (first == 0 || (char)(e.Id & 0xFF) == first))
                SendNewData(mbox, e, !e.Condition.bInvalid);
        }
    }
}
