/*
 * Runs the non-volatile settings task. At start it checks the store's version, rebuilding the
 * store when the version is absent or differs, then restores stored header entries and 'F' and 'S'
 * entries into the data dictionary. The task loop then waits on its mailbox and on a periodic
 * timer semaphore. Messages store single items at once, while each timer tick and shutdown writes
 * every 'F' and 'S' key whose value differs from the stored one. s_bPersistent is cleared on a
 * hardware failure and turns every store path off.
 */
#include "core/t_nvram.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/h_backlight.h"
#include "core/h_items.h"
#include "core/h_profile.h"
#include "core/h_sysstate.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

// Returned by T_NVRAM_u32FetchItemNumber for an id not found in the header table.
constexpr U32 kNoItem = 0xFFFFFFFFu;

// Saved even in the burn-in and point-of-sale states.
const FOURCHARID s_4chSaveAlways[] = {
    FCID_SCUO, FCID_CREV, FCID_SCFO, FCID_SFVR, FCID_SMDL, FCID_SENB, FCID_SENU,
    FCID_SEDB, FCID_SEDU, FCID_SEIB, FCID_SEIU, FCID_SETB, FCID_SLNG, FCID_SIMT,
    FCID_SCOM, FCID_SCOP, FCID_SNNS, FCID_SFID, FCID_SFSR, FCID_STMD, FCID_SDBV,
    FCID_SDEN, FCID_SNNT, FCID_SMAC, FCID_SNMV,
};

// The periodic save timer, released by StopTimer before a new one is started and at shutdown.
TIMER_INFO* s_pSaveSettings;
// FALSE when the application root is unusable: the unit runs on defaults.
BOOLEAN s_bPersistent = TRUE;

[[noreturn]] void Fatal(int line, const char* text)
{
    ERROR_error(__FILE__, (U32)line, text);
    U_RESET_vReset(FALSE, FALSE);
}

// Only the 32-bit view goes to the store: every kind is written as its u32Val bits.
BOOLEAN Store(FOURCHARID id, DB_DATA_TYPE value)
{
    NVR_ENTRY e;
    e.id = id;
    e.data = DB_DATA_U32(value.u32Val);
    return H_NVRAM_bWriteFCID(&e);
}

// A stored value beats any default written before.
void Restore(const NVR_ENTRY& e)
{
    // An item the dictionary already holds takes only the value. An unseen item is created with
    // unknown kind and no expiry.
    if (H_DATABASE_bFetch(e.id, nullptr, nullptr, nullptr))
        H_DATABASE_bUpdateValue(e.id, e.data, P_NORMAL);
    else
        H_DATABASE_bUpdateEverything(e.id, e.data, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

BOOLEAN FetchValid(FOURCHARID id, DB_DATA_TYPE* value)
{
    BOOLEAN valid = FALSE;
    // An item that exists but is marked not valid fails here, so its value is never stored.
    return H_DATABASE_bFetch(id, value, &valid, nullptr) && valid;
}

bool SavedAlways(FOURCHARID id)
{
    for (FOURCHARID k : s_4chSaveAlways)
        if (k == id)
            return true;
    return false;
}

// Stamps the store with the version this build expects, so the next start's check passes.
void WriteVersion()
{
    Store(FCID_NVER, DB_DATA_U32(NVR_STORE_VERSION));
    H_NVRAM_vFlashWriteBack();
}

// A header key not stored yet: follow its changes and store what it holds.
void RegisterHeader(U32 index)
{
    UNIT_HEADER_CONTROL& h = s_4chHeader[index];
    // Registering makes later changes arrive as new-data messages, which HandleNewData stores
    // because the id is a header key. A key with no valid value yet is only registered.
    H_DATABASE_bRegisterForDataWithConditions(h.id, M_NVRAM, TRUE, FALSE, FALSE);
    DB_DATA_TYPE value;
    if (FetchValid(h.id, &value)) {
        if (!Store(h.id, value))
            Fatal(__LINE__, "NVRAM - error writing header");
        H_NVRAM_vFlashWriteBack();
    }
    h.bRegistered = TRUE;
}

void RestoreHeaderKeys()
{
    for (U32 i = 0; i < NVR_HEADER_ENTRIES; ++i) {
        UNIT_HEADER_CONTROL& h = s_4chHeader[i];
        NVR_ENTRY e;
        // When a slot has nothing stored, its key is registered so that its first valid value gets
        // stored. This is skipped for the end marker and for keys already registered.
        if (!H_NVRAM_bReadUnitHeaderEntry(i, &e)) {
            if (h.id != NVR_HEADER_END && !h.bRegistered)
                RegisterHeader(i);
            continue;
        }
        // The version entry is never restored into the dictionary.
        if (e.id == FCID_NVER)
            continue;
        Restore(e);
        if (!h.bRegistered) {
            if (!H_DATABASE_bRegisterForDataWithConditions(h.id, M_NVRAM, TRUE, FALSE, FALSE))
                Fatal(__LINE__, "Database: problem registering");
            h.bRegistered = TRUE;
        }
    }
}

// A key the program reads: a listed one, a profile slot's or a track's.
bool KnownKey(FOURCHARID id)
{
    // Built once from the item table and sorted, so each lookup is a binary search.
    static const std::vector<FOURCHARID> listed = [] {
        std::vector<FOURCHARID> v;
        for (const H_ITEM_INFO& item : H_ITEMS_aTable)
            v.push_back(item.id);
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(listed.begin(), listed.end(), id) || H_ITEMS_bIsTrackKey(id) ||
           H_PROFILE_bIsStoredKey(id);
}

// Only known keys come back: any other stored bit names nothing the program
// reads, and restoring thousands of them would take the dictionary's whole
// memory. They are dropped and the store rewritten without them.
void RestoreStored()
{
    NVR_ENTRY e;
    U32 dropped = 0;
    auto take = [&](const NVR_ENTRY& entry) {
        if (KnownKey(entry.id)) {
            Restore(entry);
        } else {
            H_NVRAM_vForgetFCID(entry.id);
            ++dropped;
        }
    };
    for (U32 i = 0; H_NVRAM_bReadFEntry(i, &e); ++i)
        take(e);
    for (U32 i = 0; H_NVRAM_bReadSEntry(i, &e); ++i)
        take(e);
    // The store is rewritten only when something was dropped, so a clean start causes no flash
    // write.
    if (dropped != 0) {
        log_me("NVRAM: %u stored settings name no known key, dropped", (unsigned)dropped);
        H_NVRAM_vFlashWriteBack();
    }
}

void StopTimer()
{
    if (!s_pSaveSettings)
        return;
    L_TIMER_Stop(s_pSaveSettings);
    L_TIMER_Release(s_pSaveSettings);
    s_pSaveSettings = nullptr;
}

void SaveKeysBeginningWith(char first, bool restricted)
{
    MULTI_FETCH_CONTROL_STRUCTURE ctl = {};
    ctl.cMatch = first;
    // Walks every dictionary key whose first character is first. When restricted, only keys listed
    // in s_4chSaveAlways are considered.
    while (H_DATABASE_bFetchNextBeginningWith(&ctl)) {
        if (restricted && !SavedAlways(ctl.id))
            continue;
        // Header keys too: an equal value needs no write, and an unchanged
        // store is not rewritten.
        NVR_ENTRY stored;
        stored.id = ctl.id;
        if (H_NVRAM_bGetItemByID(&stored) && stored.data.u32Val == ctl.data.u32Val)
            continue;
        // A failed write is tried again at the next save: the stored value
        // still differs.
        Store(ctl.id, ctl.data);
    }
}

void HandleNewData(const MESSAGE_NEW_DATA* msg)
{
    // Only an id in the header table is stored here. Any other key reaches the store only through
    // the periodic save or a write-to-NVR request.
    if (!s_bPersistent || T_NVRAM_u32FetchItemNumber(msg->FourCharId) == kNoItem)
        return;
    Store(msg->FourCharId, msg->dbValue);
    H_NVRAM_vFlashWriteBack();
}

void HandleWriteToHeader(const MSG_NVRAM_WRITE_TO_HEADER* msg)
{
    U32 index = T_NVRAM_u32FetchItemNumber(msg->id);
    // A request for a key outside the header table, or for one already registered, is ignored.
    if (!s_bPersistent || index == kNoItem || s_4chHeader[index].bRegistered)
        return;
    RegisterHeader(index);
}

void HandleWriteToNvr(const MSG_NVRAM_WRITE_TO_NVR* msg)
{
    // The key's first character is its low byte, and only 'F' and 'S' keys are stored. The value
    // written is the dictionary's current one, fetched here.
    char first = (char)(msg->id & 0xFF);
    DB_DATA_TYPE value;
    if (!s_bPersistent || (first != 'F' && first != 'S') || !H_DATABASE_bFetch(msg->id, &value, nullptr, nullptr))
        return;
    Store(msg->id, value);
    H_NVRAM_vFlashWriteBack();
}

void HandleResetPos()
{
    NVR_ENTRY e;
    e.id = FCID_SLNG;
    // Puts the stored FCID_SLNG value back into the dictionary. Nothing happens when no such value
    // is stored.
    if (s_bPersistent && H_NVRAM_bGetItemByID(&e))
        H_DATABASE_bUpdateValue(e.id, e.data, P_NORMAL);
}

} // namespace

U32 T_NVRAM_u32FetchItemNumber(FOURCHARID id)
{
    // The end marker never matches, even though unused header slots can hold it.
    if (id == NVR_HEADER_END)
        return kNoItem;
    for (U32 i = 0; i < NVR_HEADER_ENTRIES; ++i)
        if (s_4chHeader[i].id == id)
            return i;
    return kNoItem;
}

BOOLEAN T_NVRAM_bPersistent(void)
{
    return s_bPersistent;
}

void T_NVRAM_vInitHardware(void)
{
    s_bPersistent = TRUE;
    NVR_STATE state = H_NVRAM_eInit();
    if (state == STATE_HARDWARE_FAILURE) {
        // Resetting would only come back here; run on defaults instead.
        log_me("NVR Hardware Failure: settings are not kept");
        s_bPersistent = FALSE;
        return;
    }
    H_DATABASE_bUpdateValueBoolean(FCID_CNVR, TRUE, P_NORMAL);
    // A blank store is stamped at once, so the version check below passes and nothing is rebuilt.
    if (state == STATE_VIRGIN)
        WriteVersion();

    NVR_ENTRY e;
    e.id = FCID_NVER;
    BOOLEAN stored = H_NVRAM_bGetItemByID(&e);
    if (stored && e.data.u32Val == NVR_STORE_VERSION)
        return;
    // A foreign store, or one whose version was lost (a damaged bitmap),
    // is rebuilt; only the model and its configuration survive.
    if (stored)
        log_me("NVRAM: store version 0x%08x, rebuilding the settings store", (unsigned)e.data.u32Val);
    else
        log_me("NVRAM - no NVR version number, rebuilding the settings store on defaults");
    // The two values are set aside before the scratch wipes the store. The store must then be
    // initialised again before the version can be written.
    H_NVRAM_vVersionChangeFindAndSave(FCID_SMDL);
    H_NVRAM_vVersionChangeFindAndSave(FCID_SCFO);
    H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
    H_NVRAM_eInit();
    WriteVersion();
}

void T_NVRAM_vHandleDataSave(void)
{
    if (!s_bPersistent)
        return;
    U32 state = 0;
    if (!H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr))
        return;
    // Compared as raw U32s: state 2 (burn-in) or state 6 (point of sale) limits the save to
    // s_4chSaveAlways.
    bool restricted = state == STATE_BURN_IN || state == STATE_POINT_OF_SALE;
    SaveKeysBeginningWith('F', restricted);
    SaveKeysBeginningWith('S', restricted);
    H_NVRAM_vFlashWriteBack();
}

void T_NVRAM_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    // Creating CNVR as FALSE must succeed. A TRUE result means another owner already holds the
    // item.
    if (H_DATABASE_bUpdateEverythingBoolean(FCID_CNVR, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES))
        Fatal(__LINE__, "Somebody else registered the NVR status");
    T_NVRAM_vInitHardware();
    if (s_bPersistent) {
        RestoreHeaderKeys();
        RestoreStored();
    }
    U_TASK_MAILBOX_vPublish(FCID_TNVR, M_NVRAM, "Somebody else registered the NVR Task Maibox", __FILE__, __LINE__);
    // Any earlier timer is released first, so a repeated start holds only one timer.
    StopTimer();
    s_pSaveSettings = L_TIMER_Allocate();
    if (s_pSaveSettings)
        L_TIMER_Start(s_pSaveSettings, NVR_SAVE_PERIOD_MS, NVR_SAVE_PERIOD_MS, SEMA_NVRAM_UPDATE);
    H_BACKLIGHT_vSetup(M_DISPLAY);
}

void T_NVRAM_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        // The timer is stopped before the final save, so no periodic save follows it.
        StopTimer();
        T_NVRAM_vHandleDataSave();
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_RESET_POS:
        HandleResetPos();
        break;
    case CMD_ID_WRITE_TO_HEADER:
        HandleWriteToHeader(reinterpret_cast<MSG_NVRAM_WRITE_TO_HEADER*>(gm));
        break;
    case CMD_ID_WRITE_TO_NVR:
        HandleWriteToNvr(reinterpret_cast<MSG_NVRAM_WRITE_TO_NVR*>(gm));
        break;
    case CMD_ID_SCRATCH_NVR:
        H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
        break;
    case CMD_ID_READ_SONAR_DATA: {
        auto* m = reinterpret_cast<MSG_READ_SONAR_DATA*>(gm);
        // A null buffer is answered with failure instead of a read, and the result goes back in
        // the same message.
        m->bSuccess = m->pSonarData ? H_NVRAM_bReadSonarData(m->pSonarData) : FALSE;
        break;
    }
    case CMD_ID_WRITE_SONAR_DATA: {
        auto* m = reinterpret_cast<MSG_WRITE_SONAR_DATA*>(gm);
        m->bSuccess = m->pSonarData ? H_NVRAM_bWriteSonarData(m->pSonarData) : FALSE;
        break;
    }
    case CMD_ID_READ_PERSONALIZED: {
        auto* m = reinterpret_cast<MSG_READ_PERSONALIZED*>(gm);
        m->bSuccess = H_NVRAM_bReadPersonalizationData(&m->block);
        break;
    }
    case CMD_ID_WRITE_PERSONALIZED: {
        auto* m = reinterpret_cast<MSG_WRITE_PERSONALIZED*>(gm);
        m->bSuccess = H_NVRAM_bWritePersonalizationData(&m->block);
        break;
    }
    default:
        break;
    }
    // Every message, including one with an unknown command, is freed here after handling, so
    // handlers must not keep the pointer.
    H_MEMORY_vDumpMail(pMsg);
}

void T_NVRAM_vMain(void)
{
    T_NVRAM_vStart();
    static const SEMA waitList[] = {SEMA_MBOX_NVRAM, SEMA_NVRAM_UPDATE, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waitList);
        if (s == SEMA_MBOX_NVRAM) {
            // Drains the mailbox until it is empty on each wake.
            while (MsgHeader* m = L_MBOX_Receive(M_NVRAM))
                T_NVRAM_vHandleMessage(m);
        } else if (s == SEMA_NVRAM_UPDATE) {
            T_NVRAM_vHandleDataSave();
        } else if (s <= 0) {
            L_TASK_ExitIfStopped();
        }
    }
}
