// The factory test over its serial protocol: the connection lines, the frame
// receiver, the commands, the tests by number, the keypad sequence, the host
// check and the stored parameter record. Replies are drained from the
// transmit queue while the task's code runs on another thread.
#include "factory/t_inlinetest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/t_nvram.h"
#include "factory/h_inlinetest.h"
#include "factory/u_inlinetest.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "platform/dd_sd.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

// Runs the work, collecting what it sends to the host.
std::string Capture(const std::function<void()>& work)
{
    // The work runs on its own thread while this thread drains the transmit queue, so replies are
    // collected as they are produced rather than only after the work ends.
    auto done = std::async(std::launch::async, work);
    std::string out;
    for (;;) {
        char c;
        // A return of 0 means a character was taken; the loop goes straight back for the next one
        // without waiting, so a burst of output is read back to back.
        if (L_QUEUE_Get(Q_TRANSMIT_UART2, &c) == 0) {
            out += c;
            continue;
        }
        // Both conditions are needed. Characters queued just before the work finished must still
        // be drained, and an empty queue alone does not mean the work has nothing left to send.
        // The 1 ms wait paces the polling while the queue is empty.
        if (done.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready && L_QUEUE_Inquire(Q_TRANSMIT_UART2) == 0)
            break;
    }
    // get() rethrows any exception thrown inside the work, so a failure there surfaces in the
    // calling test instead of being lost with the future.
    done.get();
    return out;
}

// Feeds the characters one at a time through the receive handler, as if they came from the serial
// line, and returns everything transmitted in reply.
std::string Say(const std::string& chars)
{
    // Capturing by reference is sound here because Capture returns only after the work has
    // finished.
    return Capture([&] {
        for (char c : chars)
            T_INLINETEST_vRxChar((U8)c);
    });
}

// Every frame the receiver accepts is answered with this line first. Frames it drops, such as
// "#Sx" or "#q" in FramesAndCommands, get no output at all.
const std::string kBusy = "Command received--processing\r\n";

// The settings files "e" erases are the application root's: a folder of
// this process, chosen before anything reads the root.
const std::string s_appRoot = [] {
    const std::string r = tsupport::ProcessTempDir() + "approot";
    mkdir(r.c_str(), 0700);
    // The overwrite flag 1 replaces any value inherited from the environment.
    setenv("TARROW_CWD", r.c_str(), 1);
    return r;
}();

// Shutdown requests no task answered, left in the tasks' mailboxes.
void DropUnansweredMail()
{
    // Each mailbox is emptied completely. Only messages whose sema is 0 are freed; the others are
    // still taken off the mailbox.
    for (MBOX m : {(MBOX)M_VIEW, (MBOX)M_NMEA, (MBOX)M_MMC, (MBOX)M_DEPTHWEAVE_LIVE})
        while (MsgHeader* h = L_MBOX_Receive(m))
            if (h->sema == 0)
                H_MEMORY_vFree(h);
}

// A navigation store of its own holding one waypoint, and a folder in the
// place of the erase's mark, which stops any erase from beginning.
struct NavStore {
    // Each store gets its own folder, so nothing one test writes is seen by another.
    std::string root = tsupport::MakeTempDir("factorynav");
    // Stays NAV_ID_NONE unless the add succeeds; Kept treats that as nothing kept.
    U16 slot = NAV_ID_NONE;
    NavStore()
    {
        // The root is set before the services are installed and the lists are initialised, so the
        // waypoint added below is written under this folder, where Kept looks for
        // root/wpts/<slot>.
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(nullptr);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        // Zero-initialised, so every field not set below is zero, including the rest of sName
        // after the four copied characters.
        WAYPOINT w = {};
        w.u8Status = WPT_STATUS_STORED;
        w.pt = POINT{10, 20};
        memcpy(w.sName, "KEPT", 4);
        slot = T_NAV_nAddWaypoint(&w, TRUE);
    }
    ~NavStore()
    {
        // The root is cleared before its folder is removed, so the navigation code no longer
        // points at it.
        T_NAV_NVRAM_vSetRoot(nullptr);
        tsupport::RemoveTree(root);
    }
    // True only when the add succeeded, the waypoint is still marked stored in memory, and its
    // file is still on disk. An erase that clears either the memory copy or the file makes this
    // false.
    bool Kept() const
    {
        struct stat st;
        return slot != NAV_ID_NONE && T_NAV_pGetWaypoint(slot)->u8Status == WPT_STATUS_STORED &&
               stat((root + "/wpts/" + std::to_string(slot)).c_str(), &st) == 0;
    }
    // The inner folder makes the mark a non-empty folder. Unblocking removes the child before the
    // parent, because rmdir fails on a non-empty folder.
    void Block(bool on) const
    {
        const std::string mark = root + "/naverase";
        if (on) {
            mkdir(mark.c_str(), 0777);
            mkdir((mark + "/stuck").c_str(), 0777);
        } else {
            rmdir((mark + "/stuck").c_str());
            rmdir(mark.c_str());
        }
    }
};

// The settings task's sonar block, kept by a stand-in.
struct FakeNvr {
    // Holds the last sonar block written; a read request is answered with a copy of it.
    SONAR_DATA_BLOCK block = {};
    std::thread thread;
    void Start()
    {
        // Publishes M_NVRAM under FCID_TNVR, the same entry that Stop deletes, for the duration of
        // a test that needs a settings task.
        H_DATABASE_bUpdateEverythingU32(FCID_TNVR, M_NVRAM, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        thread = std::thread([this] {
            for (;;) {
                // Blocks until mail arrives; the loop ends only on a shutdown command.
                MsgHeader* h = L_MBOX_ReceiveWait(M_NVRAM);
                // Every message is viewed through this layout, so the write and read commands are
                // both handled through pSonarData.
                auto* m = reinterpret_cast<MSG_READ_SONAR_DATA*>(h);
                if (m->header.Cmd == CMD_ID_SHUTDOWN) {
                    H_MEMORY_vDumpMail(h);
                    return;
                }
                if (m->header.Cmd == CMD_ID_WRITE_SONAR_DATA)
                    block = *m->pSonarData;
                else if (m->header.Cmd == CMD_ID_READ_SONAR_DATA)
                    *m->pSonarData = block;
                // Every command other than shutdown is answered with success, including any
                // command not handled above.
                m->bSuccess = TRUE;
                H_MEMORY_vDumpMail(h);
            }
        });
    }
    void Stop()
    {
        // Stop sends a shutdown and then joins the thread, so by the time the entry is deleted the
        // thread has dumped its last mail and exited.
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        m->Cmd = CMD_ID_SHUTDOWN;
        L_MBOX_Send(M_NVRAM, &m->msghdr, 1, 0);
        thread.join();
        H_DATABASE_vDeleteEntry(FCID_TNVR);
    }
};

// With this reader, test 46 in TestsByNumber answers "MFI Chip--PASS".
MFI_READ GoodChip(U8 out[8])
{
    const U8 b[8] = {5, 1, 2, 0, 0, 0, 2, 0};
    memcpy(out, b, 8);
    return MFI_READ_OK;
}

// Differs from GoodChip in two bytes; with this reader, test 46 answers "FAIL--error code 0x0a".
MFI_READ OddChip(U8 out[8])
{
    const U8 b[8] = {5, 9, 2, 1, 0, 0, 2, 0};
    memcpy(out, b, 8);
    return MFI_READ_OK;
}

class FactoryHost : public ::testing::Test {
protected:
    // Output of the single connection made in SetUpTestSuite; only ConnectionTakesTheUnitIntoTest
    // checks it, and every other test runs with the unit already in test.
    static std::string connection;
    static std::string root;

    static void SetUpTestSuite()
    {
        // The kernel and the database are set up before anything that registers entries or sends
        // mail.
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        root = tsupport::MakeTempDir("factory");
        // Builds the device tree under root, and sets TARROW_DEVROOT to it before DD_SD_vInit
        // runs.
        for (const char* d : {"/dev", "/mnt", "/mnt/mmc0", "/mnt/mmc1", "/sys", "/sys/class", "/sys/class/mmc_host"})
            mkdir((root + d).c_str(), 0755);
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        // Zero SD delays keep the card tests from waiting.
        DD_SD_vSetDelays(0, 0);
        DD_SD_vInit();
        // The NMEA and view mailboxes are registered so the shutdown requests sent during the
        // connection have somewhere to land; DropUnansweredMail clears them afterwards.
        H_DATABASE_bUpdateEverythingU32(FCID_TNME, M_NMEA, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_TVUE, M_VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // The passed bits start at 0x5. After test 31,
        // RunPassedSetsItsBitAndStoresARecordTheLoaderKeeps expects 0x40000005, which is this
        // value with 0x40000000 added.
        H_DATABASE_bUpdateEverythingU32(FCID_STTP, 0x5, 1, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        // The backlight starts at 10; the backlight steps in OperatorTestsEndByMenuOrExit end at
        // that same level.
        H_DATABASE_bUpdateEverythingU32(FCID_SBAK, 10, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
        T_INLINETEST_vInit();
        // The connection is made once for the whole suite, so later tests depend on it having
        // succeeded.
        connection = Capture([] { T_INLINETEST_vInitPCTest(); });
        DropUnansweredMail();
    }
    static void TearDownTestSuite()
    {
        // The device-root variable is unset before its folder is removed.
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }
};
std::string FactoryHost::connection;
std::string FactoryHost::root;

TEST_F(FactoryHost, ConnectionTakesTheUnitIntoTest)
{
    // Only the head and tail of the connection reply are compared, because the number of seconds
    // between them is not fixed.
    const std::string start = "#ACK\r\nShutting down Tasks\r\nAll Conflicting tasks shut down\r\nUnit Ready for Test--";
    ASSERT_EQ(connection.substr(0, start.size()), start);
    EXPECT_EQ(connection.substr(connection.size() - 10), " seconds\r\n");
    SYSTEM_STATE s = STATE_STARTUP;
    H_SYSSTATE_bFetch(&s);
    EXPECT_EQ(s, STATE_INLINE_TEST);
    INLINETEST_STATUS st;
    T_INLINETEST_vGetStatus(&st);
    EXPECT_TRUE(st.bInInlineTest);
    EXPECT_EQ(st.eTestControl, PC_DRIVEN_TEST);
    // A second '?' is an ordinary character.
    EXPECT_EQ(Capture([] { T_INLINETEST_vInitPCTest(); }), "");
}

TEST_F(FactoryHost, FramesAndCommands)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"#v\r\n", kBusy + "app version 1.900\r\n"},
        {"?junk#v-app\r", kBusy + "app version 1.900\r\n"},
        {"#vapp\r", kBusy + "app\r\n"},
        {"#v-other\r", kBusy + "-other\r\n"},
        {"#S\r", kBusy + "\r\n"},
        {"#Sx", ""},
        {"#q\r", ""},
        {"#wSBAK,5\r", kBusy + "#ACK\r\n"},
        {"#rSBAK\r", kBusy + "5\r\n"},
        {"#wSBAK,-3\n", kBusy + "#ACK\r\n"},
        {"#rSBAKtrailing\r", kBusy + "-3\r\n"},
        {"#wSBA\r", kBusy + "#NAK\r\n"},        // too short: no stale key
        {"#wSBAK,\r", kBusy + "#NAK\r\n"},      // no number
        {"#wQQQQ,5\r", kBusy + "#NAK\r\n"},     // no such item: not created
        {"#rQQQQ\r", kBusy + "#NAK\r\n"},
        {"#dHello line\r", kBusy + "Hello line\r\n"},
        {"#i  spaced \r", kBusy + "  spaced \r\n"},
        {"#p\r", kBusy + "No GPU\r\n"},
        {"#f7\r", kBusy + "7\r\n"},
        {"#c\r", kBusy + "#NAK\r\n"}, // no settings task to clear the owner's data
    };
    // The cases share one running state and run in order. For example, "#rSBAK" reads back 5 only
    // because the write before it stored 5, and "#rSBAKtrailing" reads -3 from the write just
    // before it.
    for (const Case& c : cases)
        EXPECT_EQ(Say(c.in), c.out) << c.in;
    // The kernel's version, asked of the kernel itself.
    const std::string fs = Say("#v-fs\r");
    EXPECT_EQ(fs.rfind(kBusy + "root_fs version ", 0), 0u) << fs;
    EXPECT_EQ(fs.substr(fs.size() - 3), "\n\r\n");
    U32 v = 0;
    // Confirms that the refused write to QQQQ created no database entry.
    EXPECT_FALSE(H_DATABASE_bFetchU32(MAKE_FOURCHARID('Q', 'Q', 'Q', 'Q'), &v, nullptr, nullptr));
}

TEST_F(FactoryHost, LongDataRunsWithTheFirst511Characters)
{
    const std::string data(600, 'a');
    // Of the 600 characters after "#i", the reply echoes only the first 511.
    EXPECT_EQ(Say("#i" + data + "\r"), kBusy + std::string(511, 'a') + "\r\n");
    // The rest up to the next '#' was skipped.
    EXPECT_EQ(Say("#S\r"), kBusy + "\r\n");
    // The same 600 characters sent as "#d" leave 199 of them in the status text.
    Say("#d" + data + "\r");
    INLINETEST_STATUS st;
    T_INLINETEST_vGetStatus(&st);
    EXPECT_EQ(std::string(st.strStartingTest), std::string(199, 'a'));
}

TEST_F(FactoryHost, PodVerdictLines)
{
    struct Case {
        U32 result, position;
        std::string line;
    } const cases[] = {
        {1, 7, "PASS\r\n"},
        {2, 0, "FAILED - timeout\r\n"},
        {3, 0, "FAILED - not enough parameters\r\n"},
        {4, 0, "FAILED - FAULT or OVERTEMP\r\n"},
        {5, 1234, "Encoder Count = 1234\r\n"},
        {5, 0xFFFFFFFFu, "Encoder Count = -1\r\n"},
        {0, 5, ""},
        {6, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capture([&] { T_INLINETEST_vKQXTestResults(c.result, c.position); }), c.line) << c.result;
}

TEST_F(FactoryHost, TestsByNumber)
{
    // root/a exists and root/b does not; the NAND cases below name both.
    std::ofstream(root + "/a") << "x";
    // A reading of 12.4 lies inside limits 14 and 11, so that case passes; it lies above the upper
    // limit of 11 in the "11,5" case, so that one fails. The reply prints it as 12.
    H_DATABASE_bUpdateEverythingFloat(FCID_IVLT, 12.4f, P_NORMAL, D_VOLTAGE, nullptr, DB_NEVER_EXPIRES);
    // With no temperature or speed reading, test 8 reports that no speed was detected, and test 9
    // is answered #NAK.
    H_DATABASE_vDeleteEntry(FCID_ISTW);
    H_DATABASE_vDeleteEntry(FCID_ITMT);
    H_INLINETEST_vSetMfiReader(GoodChip);
    struct Case {
        std::string frame, reply;
    } cases[] = {
        {"#t8,30,5,0\r", "Paddle Wheel Test --No speed detected"},
        {"#t9,30,5,0\r", "#NAK"},
        {"#t12,14,11,0\r", "Battery Test Pass , 12"},
        {"#t12,11,5,0\r", "Battery Test Fail , 12"},
        {"#t16,0\r", "MMC Test Fail Card not Found in Left slot"},
        {"#t16,1\r", "MMC Test Fail Card not Found in Right slot"},
        {"#t16,7\r", "MMC Test Fail"},
        {"#t17,0\r", "MMC Test Pass in Left slot"},
        {"#t17,3\r", "MMC Test Fail"},
        {"#t13," + root + "/a," + root + "/b,1\r", "NAND Map Test Fail "},
        {"#t14," + root + "/a," + root + "/b,0\r", "NAND Simulator Test Pass "},
        {"#t11\r", "11"},
        {"#t3\r", ""},
        {"#t7\r", ""},
        {"#t46\r", "MFI Chip--PASS"},
        {"#t47\r", "Bluetooth Test--Fail--RSSI value: 9999"},
        {"#t47,00:00:00:00:00:01\r", "Bluetooth Test--Fail--RSSI value: 9999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Say(c.frame), kBusy + c.reply + "\r\n") << c.frame;
    // With the temperatures read, against their limits; the GPS figure 998:
    // the receiver never sent a byte.
    H_DATABASE_bUpdateEverythingFloat(FCID_ITMT, 21.6f, P_NORMAL, D_TEMPERATURE, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ISTW, 0.0f, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ITMS, 18.2f, P_NORMAL, D_TEMPERATURE, nullptr, DB_NEVER_EXPIRES);
    const Case read[] = {
        {"#t9,30,5,0\r", "Transducer Water Test Pass , 22"},
        {"#t9,20,5,0\r", "Transducer Water Test Fail , 22"},
        {"#t10,30,5,0\r", "Speed Water Test Pass , 18"},
        {"#t10,30,19,0\r", "Speed Water Test Fail , 18"},
        {"#t15,4,30,50\r", "GPS Test Fail , 998"},
    };
    for (const Case& c : read)
        EXPECT_EQ(Say(c.frame), kBusy + c.reply + "\r\n") << c.frame;
    // These readings are removed so later tests find them missing again.
    for (FOURCHARID k : {FCID_ITMT, FCID_ISTW, FCID_ITMS})
        H_DATABASE_vDeleteEntry(k);
    // 18: the test line comes back on a looped port, or nothing does.
    for (bool looped : {true, false}) {
        const std::string line = "%TEST PASSED\n";
        for (char c : line) {
            // Each character is widened to a U16 before it is queued on the receive side.
            const U16 w = (U8)c;
            if (looped) {
                // For the looped case, the line is queued before the command runs, standing in for
                // the echo from a looped port. The reply starts with the line either way, because
                // the command itself sends it.
                ASSERT_EQ(L_QUEUE_Put(Q_RECEIVE_UART2, &w), 0);
            }
        }
        EXPECT_EQ(Say("#t18\r"), kBusy + line + (looped ? "External NMEA Test Pass " + line : "External NMEA Test Fail") +
                                      "\r\n")
            << looped;
    }
    H_INLINETEST_vSetMfiReader(OddChip);
    EXPECT_EQ(Say("#t46\r"), kBusy + "FAIL--error code 0x0a\r\n");
    // With no reader installed, test 46 reports that the bus cannot be opened.
    H_INLINETEST_vSetMfiReader(nullptr);
    EXPECT_EQ(Say("#t46\r"), kBusy + "MFI Chip--FAIL--cant open i2c bus\r\n");
    // The speed limits were kept for the record.
    Say("#t8,30,5,0\r");
    INLINETEST_STATUS st;
    T_INLINETEST_vGetStatus(&st);
    EXPECT_EQ(st.eCurrentTest, TESTING_SPEED); // a missing reading leaves it on screen
    char text[200];
    T_INLINETEST_vScreenText(text, sizeof text);
    // With no speed reading, the screen still shows the speed test, marked as missing.
    EXPECT_STREQ(text, "Speed = Missing");
}

TEST_F(FactoryHost, RunPassedSetsItsBitAndStoresARecordTheLoaderKeeps)
{
    // The fake settings task keeps the stored record, so the loader below reads back exactly what
    // test 31 wrote.
    FakeNvr nvr;
    nvr.Start();
    // Test 8 with 30 and 5 sets the limits that the record must carry: s16MaxSpeed 30 and
    // s16MinSpeed 5.
    Say("#t8,30,5,0\r");
    EXPECT_EQ(Say("#t31\r"), kBusy + "#ACK\r\n");
    U32 passed = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_STTP, &passed, nullptr, nullptr));
    // The starting 0x5 with bit 0x40000000 added.
    EXPECT_EQ(passed, 0x40000005u);
    V3_TEST_PARAMETERS p = {};
    U_INLINETEST_vLoadTestParametersUserTest(&p);
    EXPECT_EQ(p.u32Version_X10, 30u);
    EXPECT_EQ(p.s16MaxSpeed, 30);
    EXPECT_EQ(p.s16MinSpeed, 5);
    // Kept as it was: not taken for an older layout.
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_STTP, &passed, nullptr, nullptr));
    EXPECT_EQ(passed, 0x40000005u);
    // Test 32 answers #NAK and leaves the status at TESTING_FINISHED_FAIL.
    EXPECT_EQ(Say("#t32\r"), kBusy + "#NAK\r\n");
    INLINETEST_STATUS st;
    T_INLINETEST_vGetStatus(&st);
    EXPECT_EQ(st.eCurrentTest, TESTING_FINISHED_FAIL);
    nvr.Stop();
}

// "c" answers #ACK once the owner's data and every track, route and
// waypoint are gone; when flash cannot be erased no navigation data goes,
// and the host hears #NAK.
TEST_F(FactoryHost, ClearingTheOwnersDataAnswersWhetherTheNavigationDataWent)
{
    NavStore store;
    ASSERT_TRUE(store.Kept());
    // The fake settings task answers the owner's-data request, so the reply depends only on
    // whether the navigation erase can run.
    FakeNvr nvr;
    nvr.Start();
    // The blocked pass runs first, so the waypoint is still there for the pass that goes through.
    // Unblocking at the end of each pass gives the next pass a clean start.
    for (bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "the erase cannot begin" : "the erase goes through");
        store.Block(blocked);
        EXPECT_EQ(Say("#c\r"), kBusy + (blocked ? "#NAK" : "#ACK") + "\r\n");
        EXPECT_EQ(store.Kept(), blocked);
        store.Block(false);
    }
    nvr.Stop();
}

// "c" whose answer comes after its wait ran out: the host hears #NAK, and
// the settings task's late answer frees the request whole.
TEST_F(FactoryHost, ClearingAnsweredTooLateLeavesThePoolsAsTheyWere)
{
    // Takes the free-block count of every pool, so the counts before and after can be compared
    // pool by pool.
    auto freeBlocks = [] {
        std::vector<U32> n;
        for (U32 p = 0; p < H_MEMORY_POOLS; ++p)
            n.push_back(H_MEMORY_u32FreeBlocks(p));
        return n;
    };
    // The mailbox is published, but no thread reads it, so the request sits there unanswered until
    // the test picks it up below.
    H_DATABASE_bUpdateEverythingU32(FCID_TNVR, M_NVRAM, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    const std::vector<U32> before = freeBlocks();
    L_CLOCK_UseManualClock(TRUE);
    // The test's clock runs only while the command waits for its answer.
    const U32 idle = L_CLOCK_ManualWaiters();
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        // While the command waits, the clock advances 1000 per poll until its wait runs out. The
        // 60000 bounds the helper's own wait.
        tsupport::WaitUntil([&] {
            if (L_CLOCK_ManualWaiters() > idle)
                L_CLOCK_Advance(1000);
            return stop.load();
        }, 60000);
    });
    const std::string heard = Say("#c\r");
    stop = true;
    clock.join();
    L_CLOCK_UseManualClock(FALSE);
    EXPECT_EQ(heard, kBusy + "#NAK\r\n");
    // The request is still in the mailbox. Marking it successful and dumping it plays the part of
    // the settings task answering late.
    MsgHeader* late = L_MBOX_Receive(M_NVRAM);
    ASSERT_NE(late, nullptr);
    reinterpret_cast<MSG_WRITE_PERSONALIZED*>(late)->bSuccess = TRUE;
    H_MEMORY_vDumpMail(late);
    H_DATABASE_vDeleteEntry(FCID_TNVR);
    // Equal counts in every pool mean each block the command took is back.
    EXPECT_EQ(freeBlocks(), before);
}

// "e" erases the settings and the navigation data and the screen says so;
// when the navigation data cannot be erased it is all there, and the screen
// says that instead (after the shutdown the host hears nothing either way).
TEST_F(FactoryHost, ErasingTheStoresShowsWhetherTheNavigationDataWent)
{
    for (bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "the erase cannot begin" : "the erase goes through");
        // A fresh store is made for each pass, because a pass that goes through removes the
        // waypoint.
        NavStore store;
        ASSERT_TRUE(store.Kept());
        store.Block(blocked);
        // The reply is not checked; the result is read from the status text instead.
        Say("#e\r");
        // Clears the shutdown requests that "e" sends before the next pass.
        DropUnansweredMail();
        INLINETEST_STATUS st;
        T_INLINETEST_vGetStatus(&st);
        EXPECT_STREQ(st.strStartingTest, blocked ? "NVR Erase FAIL" : "NVR Erased");
        EXPECT_EQ(store.Kept(), blocked);
        store.Block(false);
    }
}

// The cursor defaults to CURSOR_UP for keys that are not cursor keys.
MSG_KEY_CHANGE Key(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP)
{
    MSG_KEY_CHANGE k = {};
    k.header.Cmd = CMD_ID_KEY_CHANGE;
    k.key = key;
    k.state = state;
    k.cursor = cursor;
    return k;
}

TEST_F(FactoryHost, KeypadSequencePasses)
{
    EXPECT_EQ(Say("#t1,60000\r"), kBusy + "\r\n");
    // A wrong key: named, refused, VIEW still expected.
    EXPECT_EQ(Capture([] {
                  // Key 4 is named as the Menu key and refused, because the sequence expects key 2
                  // (VIEW) first.
                  const MSG_KEY_CHANGE k = Key(4, KEY_DOWN);
                  T_INLINETEST_vHandleKeys(&k);
              }),
              "Menu Key--Pressed\r\n");
    char text[200];
    T_INLINETEST_vScreenText(text, sizeof text);
    EXPECT_STREQ(text, "Press VIEW Key.");
    struct Step {
        U32 key;
        CURSOR_POSITION cursor;
    } order[] = {{2, CURSOR_UP},     {4, CURSOR_UP},     {8, CURSOR_UP},        {1, CURSOR_UP},
                 {0x100, CURSOR_UP}, {0x80, CURSOR_UP},  {0x200, CURSOR_UP},    {0x40, CURSOR_UP},
                 {0x20, CURSOR_UP},  {0x10, CURSOR_NORTH}, {0x10, CURSOR_SOUTH}, {0x10, CURSOR_EAST},
                 {0x10, CURSOR_WEST}};
    std::string out = Capture([&] {
        for (const Step& s : order) {
            const MSG_KEY_CHANGE down = Key(s.key, KEY_DOWN, s.cursor);
            T_INLINETEST_vHandleKeys(&down);
            const MSG_KEY_CHANGE up = Key(s.key, KEY_UP, CURSOR_UP);
            T_INLINETEST_vHandleKeys(&up);
        }
    });
    // 38 is the length of the two lines of 19 characters each, with the second line's "\n"
    // excluded.
    EXPECT_EQ(out.substr(0, 38), "View Key--Pressed\r\nView Key--Released\r");
    EXPECT_NE(out.find("Cursor West Key--Pressed\r\nCursor Key--Released\r\nPass\r\n"), std::string::npos);
    INLINETEST_STATUS st;
    T_INLINETEST_vGetStatus(&st);
    // After the sequence passes, the status returns to WAITING_FOR_TEST.
    EXPECT_EQ(st.eCurrentTest, WAITING_FOR_TEST);
}

TEST_F(FactoryHost, OperatorTestsEndByMenuOrExit)
{
    // Display: pure red, MENU passes at once.
    EXPECT_EQ(Say("#t2,2,255,0,0\r"), kBusy + "\r\n");
    INLINETEST_STATUS st;
    T_INLINETEST_vGetStatus(&st);
    // Pure red 255,0,0 in 5-6-5 form: 255 shifted right by 3 gives 31, and 31 shifted left by 11
    // gives 0xF800.
    EXPECT_EQ(st.s32DisplayColor, 0xF800);
    EXPECT_EQ(Capture([] {
                  const MSG_KEY_CHANGE k = Key(4, KEY_DOWN);
                  T_INLINETEST_vHandleKeys(&k);
              }),
              "Pass\r\n");
    // Backlight: MENU refused while steps are left, EXIT fails at any time.
    EXPECT_EQ(Say("#t5,1\r"), kBusy + "5\r\n");
    // Menu is refused while backlight steps remain, so nothing is printed.
    EXPECT_EQ(Capture([] {
                  const MSG_KEY_CHANGE k = Key(4, KEY_DOWN);
                  T_INLINETEST_vHandleKeys(&k);
              }),
              "");
    U32 levels[3] = {};
    for (U32& l : levels) {
        // Each tick moves the backlight one step, and the level is read after each tick: 3, then
        // 6, then 10.
        T_INLINETEST_vHandleTick();
        H_DATABASE_bFetchU32(FCID_SBAK, &l, nullptr, nullptr);
    }
    EXPECT_EQ(std::vector<U32>(levels, levels + 3), (std::vector<U32>{3, 6, 10}));
    // With no steps left, Menu passes.
    EXPECT_EQ(Capture([] {
                  const MSG_KEY_CHANGE k = Key(4, KEY_DOWN);
                  T_INLINETEST_vHandleKeys(&k);
              }),
              "Pass\r\n");
    EXPECT_EQ(Say("#t6\r"), kBusy + "6\r\n");
    EXPECT_EQ(Capture([] {
                  // Key 8 is the EXIT key, which fails the operator test.
                  const MSG_KEY_CHANGE k = Key(8, KEY_DOWN);
                  T_INLINETEST_vHandleKeys(&k);
              }),
              "Fail\r\n");
    Say("#S\r");
}

TEST(FactoryClaim, OnlyUntestedUnitsOrServiceStates)
{
    // Runs without the fixture, so the database is initialised here.
    H_DATABASE_vInit();
    struct Case {
        U32 passed;
        SYSTEM_STATE state;
        BOOLEAN allowed;
    } cases[] = {
        {0, STATE_NORMAL_RUN, TRUE},
        {0x0002CBB7, STATE_NORMAL_RUN, TRUE},
        {0x40000000, STATE_NORMAL_RUN, FALSE},
        {0x40000000, STATE_BURN_IN, TRUE},
        {0x40000000, STATE_DIAGNOSTIC, TRUE},
        {0x40000000, STATE_INLINE_TEST, FALSE},
    };
    for (const Case& c : cases) {
        // The passed bits and the state are set directly for each case. Bit 0x40000000 denies the
        // host in STATE_NORMAL_RUN and STATE_INLINE_TEST but not in the burn-in or diagnostic
        // states. 0x0002CBB7 does not have that bit, so it is allowed.
        H_DATABASE_bUpdateEverythingU32(FCID_STTP, c.passed, 0, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_CCST, c.state, 0, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        EXPECT_EQ(T_INLINETEST_bHostAllowed(), c.allowed) << c.passed << " " << c.state;
    }
}

} // namespace
