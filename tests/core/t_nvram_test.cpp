// Settings task: restore before "TNVR", store versions, saves by state and
// by request, the block messages, and settings that survive a kill during a
// write-back.
#include "core/t_nvram.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/h_backlight.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

FOURCHARID Key(const char* s)
{
    return H_ITEMS_KeyFromText(s);
}

std::string Root()
{
    // Folder of the settings files; SetUp stops any test whose folder is not under /tmp/.
    return L_UTILS_cpGetPathnamePtr();
}

// Writes one U32 entry through the store; a refusal fails the test.
void Put(const char* key, U32 value)
{
    NVR_ENTRY e;
    e.id = Key(key);
    e.data = DB_DATA_U32(value);
    ASSERT_TRUE(H_NVRAM_bWriteFCID(&e));
}

// What a restarted unit finds in the files.
std::map<FOURCHARID, U32> StoredAfterRestart()
{
    // Closing first makes the reads see only what the files hold, as a restarted unit would.
    // Entries from both readers go into one map, and the second reader wins on a shared key.
    H_NVRAM_vClose();
    std::map<FOURCHARID, U32> out;
    NVR_ENTRY e;
    for (U32 i = 0; H_NVRAM_bReadFEntry(i, &e); ++i)
        out[e.id] = e.data.u32Val;
    for (U32 i = 0; H_NVRAM_bReadSEntry(i, &e); ++i)
        out[e.id] = e.data.u32Val;
    return out;
}

U32 Fetch(const char* key, BOOLEAN* valid = nullptr)
{
    // Returns 0xDEAD when the key is missing; a caller that needs to know passes valid.
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(Key(key), &v, valid, nullptr);
    return v;
}

// Gives 0 when stat fails. A save that replaces the entries file gives it a new inode, while an
// untouched file keeps the old one.
ino_t InodeOf(const std::string& path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

template <typename T>
T* NewMessage(CMD_ID cmd)
{
    // Builds the message in memory from the kernel allocator with placement new, so it can be
    // released with H_MEMORY_vFree. The command id goes into the generic header that starts every
    // message type.
    auto* m = new (H_MEMORY_pvMalloc(sizeof(T))) T();
    reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd = cmd;
    return m;
}

void Send(GENERIC_MESSAGE* m)
{
    // Calls the handler directly on this thread, with no mailbox and no acknowledgement.
    T_NVRAM_vHandleMessage(&m->msghdr);
}

void DrainMailbox()
{
    // Handles queued messages until the mailbox is empty.
    while (MsgHeader* m = L_MBOX_Receive(M_NVRAM))
        T_NVRAM_vHandleMessage(m);
}

class SettingsTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kernel start and the device folder happen once per process; the folder name is kept in a
        // static for every later test.
        static std::once_flag once;
        static std::string dev;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            // This process's folder, taken away when it exits.
            dev = tsupport::ProcessTempDir() + "nvrdev";
            mkdir(dev.c_str(), 0700);
        });
        // The backlight files of a device root, never the real ones.
        setenv("TARROW_DEVROOT", dev.c_str(), 1);
        // Erasing must never reach a real unit's store.
        ASSERT_EQ(Root().rfind("/tmp/", 0), 0u) << Root();
        H_DATABASE_vInit();
        // Clearing every header registration makes the next start register them afresh.
        for (UNIT_HEADER_CONTROL& h : s_4chHeader)
            h.bRegistered = FALSE;
        // The store is erased and closed, so each test begins on an empty root.
        H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
        H_NVRAM_vClose();
    }
    void TearDown() override
    {
        DrainMailbox();
        Send(NewMessage<GENERIC_MESSAGE>(CMD_ID_SHUTDOWN)); // releases the timer
        H_NVRAM_vClose();
    }
    // A store as an earlier run of this version left it.
    void Seed(std::initializer_list<std::pair<const char*, U32>> values)
    {
        // Opens the store, writes the current "NVER" and the given values, writes back and closes,
        // so a later start finds a store of this version.
        H_NVRAM_eInit();
        Put("NVER", NVR_STORE_VERSION);
        for (auto& kv : values)
            Put(kv.first, kv.second);
        H_NVRAM_vFlashWriteBack();
        H_NVRAM_vClose();
    }
    // Clears as SetUp does but without erasing, then a fresh start reads the files back.
    void Restart()
    {
        H_NVRAM_vClose();
        H_DATABASE_vInit();
        for (UNIT_HEADER_CONTROL& h : s_4chHeader)
            h.bRegistered = FALSE;
        T_NVRAM_vStart();
    }
};

TEST_F(SettingsTask, FirstStartOnAnEmptyRootStoresOnlyTheVersion)
{
    T_NVRAM_vStart();
    // After the start, "TNVR" holds the task's mailbox id, and "CNVR" is TRUE because the root can
    // be written.
    EXPECT_EQ(Fetch("TNVR"), (U32)M_NVRAM);
    BOOLEAN valid = FALSE;
    EXPECT_EQ(Fetch("CNVR", &valid), (U32)TRUE);
    EXPECT_TRUE(valid);
    auto stored = StoredAfterRestart();
    // On an empty root only "NVER" is written.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[Key("NVER")], NVR_STORE_VERSION);
}

TEST_F(SettingsTask, StoredSettingsBeatDefaultsBeforeTnvrAppears)
{
    // Stored values are seeded, then defaults of lower priority are written before the start, so
    // the start must let the stored ones win.
    Seed({{"SLNG", 5}, {"SDEN", 0}, {"SMDL", 612}});
    H_DATABASE_bUpdateEverythingU32(Key("SLNG"), 0, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(Key("SDEN"), 1, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_NVRAM_vStart();
    EXPECT_EQ(Fetch("SLNG"), 5u);
    EXPECT_EQ(Fetch("SDEN"), 0u);
    EXPECT_EQ(Fetch("SMDL"), 612u);
    // A later default cannot undo the stored value.
    H_DATABASE_bUpdateValueU32(Key("SLNG"), 0, P_DEFAULT_SETTING);
    EXPECT_EQ(Fetch("SLNG"), 5u);
}

TEST_F(SettingsTask, ForeignOrLostVersionKeepsOnlyModelAndConfiguration)
{
    struct Case {
        const char* name;
        void (*damage)();
    } const cases[] = {
        {"foreign version", [] { Put("NVER", 0x12345678u); }},
        {"version bit lost",
         [] {
             // Bits without a version: the last bitmap word cleared.
             U32 zero = 0;
             U8 bits[NVR_STATBIT_WORDS * 4];
             H_NVRAM_bReadBlock(nfFCID_STATBIT, bits, sizeof bits);
             std::memcpy(&bits[(NVR_STATBIT_WORDS - 1) * 4], &zero, 4);
             H_NVRAM_bWriteBlock(nfFCID_STATBIT, bits, sizeof bits);
         }},
        {"bitmap cut short",
         [] {
             H_NVRAM_vFlashWriteBack();
             // The write-back comes first so the bitmap file exists, then the file is cut to 3000
             // bytes.
             ASSERT_EQ(truncate((Root() + "/nvr_statbit.dat").c_str(), 3000), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called by hand because this test runs three cases, each needing an erased
        // store; the TearDown at the end of the loop matches it.
        SetUp();
        H_NVRAM_eInit();
        Put("NVER", NVR_STORE_VERSION);
        Put("SMDL", 612);
        Put("SCFO", 3);
        Put("SLNG", 5);
        c.damage();
        H_NVRAM_vFlashWriteBack();
        H_NVRAM_vClose();

        testing::internal::CaptureStdout();
        T_NVRAM_vStart();
        std::string log = testing::internal::GetCapturedStdout();
        // Every kind of damage must print the rebuild message.
        EXPECT_NE(log.find("rebuilding the settings store"), std::string::npos) << log;
        EXPECT_EQ(Fetch("TNVR"), (U32)M_NVRAM);
        auto stored = StoredAfterRestart();
        EXPECT_EQ(stored[Key("NVER")], NVR_STORE_VERSION);
        EXPECT_EQ(stored.count(Key("SLNG")), 0u);
        if (std::string(c.name) == "bitmap cut short") {
            // Only bits before the cut survive ("SCFO"); "SMDL" lay beyond it.
            EXPECT_EQ(stored.count(Key("SMDL")), 0u);
            EXPECT_EQ(stored[Key("SCFO")], 3u);
            EXPECT_EQ(stored.size(), 2u);
        } else {
            EXPECT_EQ(stored[Key("SMDL")], 612u);
            EXPECT_EQ(stored[Key("SCFO")], 3u);
            EXPECT_EQ(stored.size(), 3u);
            EXPECT_EQ(Fetch("SMDL"), 612u);
        }
        TearDown();
    }
}

// A store of this version with every "S" bit set, whatever the values: the
// unit comes up, known keys get their stored values, the others their
// defaults, and the store is rewritten with only what the program knows.
TEST_F(SettingsTask, StoreWithEveryBitSetStartsAndIsRewrittenSound)
{
    // Image of the entries file: four bytes per slot up to NVR_SLOT_FFST, with 7 in the first byte
    // of every "S" slot.
    std::vector<U8> entries((NVR_SLOT_FFST + 1) * 4, 0);
    for (U32 slot = 0; slot < NVR_SLOTS_S; ++slot)
        entries[slot * 4] = 7;
    const U32 version = NVR_STORE_VERSION;
    // The "NVER" slot holds the current version in native byte order.
    std::memcpy(&entries[NVR_SLOT_NVER * 4], &version, 4);
    std::vector<U8> bits(NVR_STATBIT_WORDS * 4, 0);
    // One bit per slot, slot s at bit s%8 of byte s/8, so slot 10 sets bit 2 of byte 1; every slot
    // up to the version slot is marked.
    for (U32 slot = 0; slot <= NVR_SLOT_NVER; ++slot)
        bits[slot / 8] |= (U8)(1u << (slot % 8));
    // Closes the store before overwriting both files, so no open handle writes over them
    // afterwards.
    auto writeStore = [&] {
        H_NVRAM_vClose();
        std::ofstream(Root() + "/nvr_entries.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(entries.data()), (std::streamsize)entries.size());
        std::ofstream(Root() + "/nvr_statbit.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bits.data()), (std::streamsize)bits.size());
    };
    writeStore();

    // First apart: a start that never ends must not hold up the tests.
    const unsigned limitSec = (unsigned)tsupport::ScaledMs(30000) / 1000;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(limitSec);
        T_NVRAM_vStart();
        // _exit skips the child's exit handlers and static destructors; the status tells the
        // parent whether the start set "TNVR".
        _exit(Fetch("TNVR") == (U32)M_NVRAM ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    writeStore(); // as the unit found it, again
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    // A default "SDEN" of 1 is set before the start so the stored 7 can be seen beating it.
    H_DATABASE_bUpdateEverythingU32(Key("SDEN"), 1, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    testing::internal::CaptureStdout();
    T_NVRAM_vStart();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Fetch("TNVR"), (U32)M_NVRAM);
    EXPECT_NE(log.find("stored settings name no known key, dropped"), std::string::npos) << log;
    // Known keys, listed or composed, are restored.
    EXPECT_EQ(Fetch("SDEN"), 7u);
    EXPECT_EQ(Fetch("SNS1"), 7u);
    EXPECT_EQ(Fetch("S101"), 7u);
    // An unknown one is not in the dictionary at all.
    EXPECT_FALSE(H_DATABASE_bFetch(Key("SZZZ"), nullptr, nullptr, nullptr));

    auto stored = StoredAfterRestart();
    EXPECT_EQ(stored[Key("NVER")], NVR_STORE_VERSION);
    EXPECT_EQ(stored.count(Key("SZZZ")), 0u);
    EXPECT_EQ(stored.count(Key("SDEN")), 1u);
    EXPECT_LT(stored.size(), 1000u);
    // The rewritten store starts without a word.
    testing::internal::CaptureStdout();
    Restart();
    const std::string again = testing::internal::GetCapturedStdout();
    // The next start prints no line containing "NVRAM:".
    EXPECT_EQ(again.find("NVRAM:"), std::string::npos) << again;
    EXPECT_EQ(Fetch("SDEN"), 7u);
}

TEST_F(SettingsTask, RootThatIsNoFolderRunsWithoutPersistence)
{
    std::string root = Root();
    // Putting a plain file where the folder was leaves no folder to store in.
    tsupport::RemoveTree(root);
    std::ofstream(root) << "x";
    T_NVRAM_vStart();
    EXPECT_FALSE(T_NVRAM_bPersistent());
    EXPECT_EQ(Fetch("TNVR"), (U32)M_NVRAM);
    EXPECT_EQ(Fetch("CNVR"), (U32)FALSE);
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(Key("SLNG"), 4, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // A save still runs with no persistence.
    T_NVRAM_vHandleDataSave();
    // Once the file is gone, setting up the hardware again brings persistence back.
    unlink(root.c_str());
    T_NVRAM_vInitHardware();
    EXPECT_TRUE(T_NVRAM_bPersistent());
}

TEST_F(SettingsTask, SaveByStateWritesOnlyWhatItShould)
{
    struct Case {
        S32 state; // -1: "CCST" never written
        bool language, other;
    } const cases[] = {
        {-1, false, false},
        {STATE_NORMAL_RUN, true, true},
        {STATE_POINT_OF_SALE, true, false},
        {STATE_BURN_IN, true, false},
        {STATE_SIMULATION, true, true},
    };
    // Normal run and simulation store both keys; point of sale and burn-in store only "SLNG"; with
    // no state written nothing is stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SetUp();
        T_NVRAM_vStart();
        if (c.state >= 0)
            H_SYSSTATE_bSet((SYSTEM_STATE)c.state, P_NORMAL);
        H_DATABASE_bUpdateEverythingU32(Key("SLNG"), 21, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(Key("SXYZ"), 77, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_NVRAM_vHandleDataSave();
        auto stored = StoredAfterRestart();
        EXPECT_EQ(stored.count(Key("SLNG")), c.language ? 1u : 0u);
        EXPECT_EQ(stored.count(Key("SXYZ")), c.other ? 1u : 0u);
        EXPECT_EQ(stored.count(Key("CCST")), 0u); // the state is never a setting
        TearDown();
    }
}

TEST_F(SettingsTask, ChangedAndChangedBackIsNotRewritten)
{
    Seed({{"SLNG", 5}, {"SDEN", 1}});
    T_NVRAM_vStart();
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    // "SMDL" is written and the mailbox drained so the start's change messages are handled before
    // the inode is taken.
    H_DATABASE_bUpdateEverythingU32(Key("SMDL"), 599, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    DrainMailbox();
    T_NVRAM_vHandleDataSave(); // the backlight level set up at start
    std::string entries = Root() + "/nvr_entries.dat";
    ino_t before = InodeOf(entries);
    // Changing "SLNG" to 7 and back to 5 leaves it equal to the stored value, so the save must
    // keep the file.
    H_DATABASE_bUpdateValueU32(Key("SLNG"), 7, P_NORMAL);
    H_DATABASE_bUpdateValueU32(Key("SLNG"), 5, P_NORMAL);
    T_NVRAM_vHandleDataSave();
    EXPECT_EQ(InodeOf(entries), before);

    H_DATABASE_bUpdateValueU32(Key("SDEN"), 0, P_NORMAL);
    T_NVRAM_vHandleDataSave();
    // A real change replaces the file, shown by its new inode.
    EXPECT_NE(InodeOf(entries), before);
    EXPECT_EQ(StoredAfterRestart()[Key("SDEN")], 0u);
}

TEST_F(SettingsTask, PeriodicSaveEveryTenMinutesStopsAtShutdown)
{
    L_CLOCK_UseManualClock(TRUE);
    // With the semaphore pending, the test's own signal reports an overrun only if the timer has
    // already signalled, so an overrun means one expiry arrived; pending is set again before every
    // check.
    L_SEMA_SetPending(SEMA_NVRAM_UPDATE);
    T_NVRAM_vStart();
    auto signalled = [] {
        // Up to 200 tries, half a millisecond apart, give the timer thread time to deliver.
        for (int i = 0; i < 200; ++i) {
            if (L_SEMA_Signal(SEMA_NVRAM_UPDATE) == -lsSEMA_OVERRUN) {
                L_SEMA_SetPending(SEMA_NVRAM_UPDATE);
                return true;
            }
            L_SEMA_SetPending(SEMA_NVRAM_UPDATE);
            usleep(500); // the timer thread delivers the expiry
        }
        return false;
    };
    // One millisecond short of the period no expiry may arrive; the last millisecond brings one,
    // and every further period brings one more.
    L_CLOCK_Advance(NVR_SAVE_PERIOD_MS - 1);
    EXPECT_FALSE(signalled());
    L_CLOCK_Advance(1);
    EXPECT_TRUE(signalled());
    L_CLOCK_Advance(NVR_SAVE_PERIOD_MS);
    EXPECT_TRUE(signalled());
    // Shutdown releases the timer, so a further full period brings no signal.
    Send(NewMessage<GENERIC_MESSAGE>(CMD_ID_SHUTDOWN));
    L_CLOCK_Advance(NVR_SAVE_PERIOD_MS);
    EXPECT_FALSE(signalled());
    L_CLOCK_UseManualClock(FALSE);
}

TEST_F(SettingsTask, RestartAfterAChangeShowsTheChangedSetting)
{
    Seed({{"SLNG", 5}});
    T_NVRAM_vStart();
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    // The shutdown before the restart must save both the changed "SLNG" and the newly written
    // "SCOP".
    H_DATABASE_bUpdateValueU32(Key("SLNG"), 9, P_NORMAL);
    // A setting first written in this run.
    H_DATABASE_bUpdateEverythingU32(Key("SCOP"), 3, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Send(NewMessage<GENERIC_MESSAGE>(CMD_ID_SHUTDOWN));
    Restart();
    EXPECT_EQ(Fetch("SLNG"), 9u);
    EXPECT_EQ(Fetch("SCOP"), 3u);
}

TEST_F(SettingsTask, HeaderKeysAreStoredAsSoonAsTheyChange)
{
    H_DATABASE_bUpdateEverythingU32(Key("SMDL"), 599, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_NVRAM_vStart();
    EXPECT_EQ(StoredAfterRestart()[Key("SMDL")], 599u); // valid at start: stored then
    H_DATABASE_bUpdateValueU32(Key("SMDL"), 612, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(Key("SCOM"), 2, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    DrainMailbox(); // the subscriptions' change messages
    auto stored = StoredAfterRestart();
    EXPECT_EQ(stored[Key("SMDL")], 612u);
    EXPECT_EQ(stored[Key("SCOM")], 2u);
}

TEST_F(SettingsTask, RequestsWriteOnlyWhatExists)
{
    T_NVRAM_vStart();
    auto writeToNvr = [](const char* key) {
        auto* m = NewMessage<MSG_NVRAM_WRITE_TO_NVR>(CMD_ID_WRITE_TO_NVR);
        m->id = Key(key);
        Send(&m->header);
    };
    writeToNvr("SNEV"); // never written
    H_DATABASE_bUpdateEverythingU32(Key("SONE"), 11, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(Key("CXYZ"), 12, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    writeToNvr("SONE");
    writeToNvr("CXYZ"); // no setting
    auto stored = StoredAfterRestart();
    EXPECT_EQ(stored.count(Key("SNEV")), 0u);
    EXPECT_EQ(stored[Key("SONE")], 11u);
    EXPECT_EQ(stored.count(Key("CXYZ")), 0u);

    // A header key registered late is stored with its current value.
    s_4chHeader[T_NVRAM_u32FetchItemNumber(Key("SMAC"))].bRegistered = FALSE;
    H_DATABASE_bUpdateEverythingU32(Key("SMAC"), 0xABCD, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    auto* h = NewMessage<MSG_NVRAM_WRITE_TO_HEADER>(CMD_ID_WRITE_TO_HEADER);
    h->id = Key("SMAC");
    Send(&h->header);
    EXPECT_EQ(StoredAfterRestart()[Key("SMAC")], 0xABCDu);
    // "SLNG" is not a header key, and neither is the end marker; both give 0xFFFFFFFF.
    EXPECT_EQ(T_NVRAM_u32FetchItemNumber(Key("SLNG")), 0xFFFFFFFFu);
    EXPECT_EQ(T_NVRAM_u32FetchItemNumber(NVR_HEADER_END), 0xFFFFFFFFu);
}

TEST_F(SettingsTask, FactoryResetBringsBackTheStoredLanguage)
{
    Seed({{"SLNG", 21}});
    T_NVRAM_vStart();
    H_DATABASE_bUpdateValueU32(Key("SLNG"), 0, P_NORMAL);
    // The reset reloads "SLNG" from the store, so the live 0 becomes the stored 21.
    Send(NewMessage<GENERIC_MESSAGE>(CMD_ID_RESET_POS));
    EXPECT_EQ(Fetch("SLNG"), 21u);
}

TEST_F(SettingsTask, BlockMessagesRoundTripAndScratchErases)
{
    T_NVRAM_vStart();
    SONAR_DATA_BLOCK sonar = {};
    PERSONALIZATION_DATA_BLOCK person = {};
    // Known patterns fill 254 sonar words and 126 personal words, so the round trip compares known
    // data.
    for (U32 i = 0; i < 254; ++i)
        sonar.au16Data[i] = (U16)(i * 7);
    for (U32 i = 0; i < 126; ++i)
        person.au16Data[i] = (U16)(0x4100 + i);
    auto* ws = NewMessage<MSG_WRITE_SONAR_DATA>(CMD_ID_WRITE_SONAR_DATA);
    ws->pSonarData = &sonar;
    // The caller reads bSuccess after the acknowledgement.
    L_SEMA_SetPending(SEMA_NVRAM_UPDATE);
    // Sent through the mailbox with SEMA_NVRAM_UPDATE as the acknowledgement; the wait returns 0
    // once the handler signals, and only then is bSuccess read.
    L_MBOX_Send(M_NVRAM, &ws->header.msghdr, 3, SEMA_NVRAM_UPDATE);
    DrainMailbox();
    EXPECT_EQ(L_SEMA_Wait(SEMA_NVRAM_UPDATE), 0);
    EXPECT_TRUE(ws->bSuccess);
    H_MEMORY_vFree(ws);
    auto* wp = NewMessage<MSG_WRITE_PERSONALIZED>(CMD_ID_WRITE_PERSONALIZED);
    wp->block = person;
    // Sent directly, with no acknowledgement to wait for.
    Send(&wp->header);

    SONAR_DATA_BLOCK sonarBack = {};
    auto* rs = NewMessage<MSG_READ_SONAR_DATA>(CMD_ID_READ_SONAR_DATA);
    rs->pSonarData = &sonarBack;
    auto* rp = NewMessage<MSG_READ_PERSONALIZED>(CMD_ID_READ_PERSONALIZED);
    // Each read waits for its own acknowledgement before the next is sent, since both use the same
    // semaphore.
    L_MBOX_Send(M_NVRAM, &rs->header.msghdr, 3, SEMA_NVRAM_UPDATE);
    DrainMailbox();
    L_SEMA_Wait(SEMA_NVRAM_UPDATE);
    L_MBOX_Send(M_NVRAM, &rp->header.msghdr, 3, SEMA_NVRAM_UPDATE);
    DrainMailbox();
    L_SEMA_Wait(SEMA_NVRAM_UPDATE);
    EXPECT_TRUE(rs->bSuccess);
    EXPECT_TRUE(rp->bSuccess);
    EXPECT_EQ(std::memcmp(&sonar, &sonarBack, sizeof sonar), 0);
    EXPECT_EQ(std::memcmp(&person, &rp->block, sizeof person), 0);
    H_MEMORY_vFree(rs);
    H_MEMORY_vFree(rp);

    // After scratching, the sonar block can no longer be read and opening the store finds it
    // virgin.
    Send(NewMessage<GENERIC_MESSAGE>(CMD_ID_SCRATCH_NVR));
    EXPECT_FALSE(H_NVRAM_bReadSonarData(&sonarBack));
    EXPECT_EQ(H_NVRAM_eInit(), STATE_VIRGIN);
}

// A child process saves changing settings in a loop; the parent kills it
// at a random moment and looks at what a restart would find.
TEST_F(SettingsTask, KilledDuringWriteBackLeavesOldOrNewValues)
{
    constexpr int kSettings = 40;
    // Keys run from "SKAA" to "SKBN"; setting 27 is "SKBB".
    auto key = [](int i) { return MAKE_FOURCHARID('S', 'K', (char)('A' + i / 26), (char)('A' + i % 26)); };
    // Generation in the upper bits, setting number in the low byte: generation 3, setting 5 gives
    // 0x305, so every value shows which save it came from.
    auto value = [](U32 generation, int i) { return generation << 8 | (U32)i; };
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    // A fixed seed gives the same kill moments on every run.
    std::mt19937 rng(20240611);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE(run);
        // Closes whatever store the last run left open, before it is opened again.
        StoredAfterRestart();
        H_NVRAM_eInit();
        U32 previous = 0;
        // The generation the last run left, or a fresh seed.
        NVR_ENTRY e;
        e.id = key(0);
        // The first run, or a store without "SKAA", is seeded with generation 1; otherwise the
        // generation left by the last kill is read from setting 0.
        if (run == 0 || !H_NVRAM_bGetItemByID(&e)) {
            Put("NVER", NVR_STORE_VERSION);
            for (int i = 0; i < kSettings; ++i) {
                NVR_ENTRY s{key(i), DB_DATA_U32(value(1, i))};
                H_NVRAM_bWriteFCID(&s);
            }
            H_NVRAM_vFlashWriteBack();
            previous = 1;
        } else {
            previous = e.data.u32Val >> 8;
        }
        H_NVRAM_vClose();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            // The child writes one generation after another. It tells the parent only after the
            // first new generation is in the dictionary, so the kill never comes before that
            // point.
            for (U32 g = previous + 1;; ++g) {
                for (int i = 0; i < kSettings; ++i)
                    H_DATABASE_bUpdateEverythingU32(key(i), value(g, i), P_NORMAL, D_UNKNOWN, nullptr,
                                                    DB_NEVER_EXPIRES);
                if (g == previous + 1) {
                    char c = 1;
                    if (write(ready[1], &c, 1) != 1)
                        _exit(2);
                }
                T_NVRAM_vHandleDataSave();
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Waits 0 to 4 ms before SIGKILL, so the kill lands anywhere in a save or between saves.
        usleep(std::uniform_int_distribution<int>(0, 4000)(rng));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto stored = StoredAfterRestart();
        ASSERT_EQ(stored[Key("NVER")], NVR_STORE_VERSION);
        // Only "NVER" and the 40 settings may be stored, all from one generation; a mix of old and
        // new values fails here.
        ASSERT_EQ(stored.size(), (size_t)kSettings + 1);
        U32 generation = stored[key(0)] >> 8;
        // The generation can stay at previous when the kill came before any save finished.
        EXPECT_GE(generation, previous);
        for (int i = 0; i < kSettings; ++i)
            ASSERT_EQ(stored[key(i)], value(generation, i)) << "setting " << i;
    }
}

} // namespace
