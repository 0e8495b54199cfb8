// PC link scenarios: a scripted PC on channel 2's queues.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <atomic>
#include <future>
#include <thread>
#include <unistd.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/t_nvram.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "ui/u_keyboard.h"
#include "kernel/l_queue.h"
#include "link_support.h"
#include "platform/p_ids.h"
#include "position/t_pcc.h"
#include "position/u_storelink.h"
#include "position/u_xmodem.h"
#include "support/t_support.h"

using namespace linktest;

namespace {

const std::string kAck = "#ACK\n\r";
const std::string kNak = "#NAK\n\r";

// Fixture for command-line scenarios where a scripted PC talks over channel 2's queues; each test
// starts from an initialised database, a reset link and empty queues.
class PccTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        T_PCC_vReset();
        // Emptying the queues here keeps bytes from an earlier test from reaching this test's
        // commands or answers.
        PurgeQueues();
    }
    void TearDown() override { PurgeQueues(); }

    // Sends a line from the PC and returns what the unit answered. The unit
    // reads and the PC listens meanwhile, so lines longer than the queues pass.
    static std::string Say(const std::string& line, BOOLEAN* stay = nullptr)
    {
        // quit records whether any pass of T_PCC_bProcessInput returned false; Say reports it
        // through stay.
        std::atomic<bool> stopUnit{false}, stopPc{false}, quit{false};
        std::string heard;
        // The unit polls every 200 microseconds. Once stopped, it makes one last pass so bytes
        // that arrived just before the stop are still handled.
        std::thread unit([&] {
            while (!stopUnit) {
                if (!T_PCC_bProcessInput())
                    quit = true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (!T_PCC_bProcessInput())
                quit = true;
        });
        std::thread pc([&] {
            // The PC keeps draining until it is told to stop and the transmit queue is empty, so
            // answers written in the unit's last pass are still heard.
            while (!stopPc || L_QUEUE_Inquire(Q_TRANSMIT_UART2) > 0) {
                const Bytes b = PeerReadAll();
                heard.append(b.begin(), b.end());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        PeerSend(line);
        // The unit may only stop after it has taken every byte of the line from the receive queue,
        // which is how lines longer than the queue get through.
        WaitUntil([] { return L_QUEUE_Inquire(Q_RECEIVE_UART2) == 0; });
        // The unit is joined before the PC is stopped, so everything the unit wrote is collected.
        stopUnit = true;
        unit.join();
        stopPc = true;
        pc.join();
        // stay is FALSE if any pass returned false. For example "#Q\r" ends one pass with false,
        // as QuitLeavesTheStateAndRestoresIt checks.
        if (stay)
            *stay = quit ? FALSE : TRUE;
        return heard;
    }
    // For commands with a transfer: the test plays the PC itself.
    static void Run(const std::string& line)
    {
        // Makes a single pass on the caller's thread. The tests run it through std::async and play
        // the PC from the test thread.
        PeerSend(line);
        T_PCC_bProcessInput();
    }
    static void Set(const char* k, U32 v) { H_DATABASE_bUpdateValueU32(H_ITEMS_KeyFromText(k), v, P_NORMAL); }
    // A missing key reads as 0, so callers pass present when they need to tell a missing key from
    // a stored zero.
    static U32 Get(const char* k, bool* present = nullptr)
    {
        U32 v = 0;
        const bool ok = H_DATABASE_bFetchU32(H_ITEMS_KeyFromText(k), &v, nullptr, nullptr);
        if (present)
            *present = ok;
        return v;
    }
};

TEST_F(PccTest, SimpleCommands)
{
    Set("SMDL", 1000);
    Set("SEIB", 0xDEADBEEF);
    // With the two XX keys set, "#A" answers "#03,30".
    Set("XX03", 1);
    Set("XX30", 1);
    struct Case {
        std::string line, want;
    } cases[] = {
        {"#T\r", "#1234567890\r\n"},
        {"noise#T\n", "#1234567890\r\n"},
        {"#Tx", kNak}, // anything but a line end runs nothing
        {"#M\r", "#000003E8\r\n"},
        {"#C\r", "#2\r\n"},
        {"#c\r", "#3,3,3\r\n"},
        {"#S\r", "#SEIB0xDEADBEEF,SMDL0x000003E8\r\n"},
        {"#A\r", "#03,30\r\n"},
        {"#G\r", kNak},
        {"#RSMDL\r", "#SMDL0x000003E8\r\n"},
        {"#RSXYZ\r", kNak},
        {"#RSMD\r", kNak},
    };
    // Each line gets its own Say, and the whole answer must match.
    for (const Case& c : cases)
        EXPECT_EQ(Say(c.line), c.want) << c.line;
}

TEST_F(PccTest, UnknownLetterIsRefusedAtOnce)
{
    // No line end yet: the refusal comes with the letter.
    EXPECT_EQ(Say("#Z"), kNak);
    // After a refused letter, a line end followed by "#T" is answered normally.
    EXPECT_EQ(Say("\r#T\r"), "#1234567890\r\n");
}

TEST_F(PccTest, MissingItemsAreRefused)
{
    // After a fresh database init, none of the items these commands read exists, so each one is
    // refused.
    for (const char* line : {"#M\r", "#S\r", "#A\r", "#R\r"})
        EXPECT_EQ(Say(line), kNak) << line;
}

TEST_F(PccTest, ReadAllSettings)
{
    Set("SNTP", 1);
    Set("SNOE", 0);
    Set("CCST", 3);
    const std::string r = Say("#R\r");
    EXPECT_NE(r.find("SNTP0x00000001"), std::string::npos) << r;
    EXPECT_NE(r.find("SNOE0x00000000"), std::string::npos) << r;
    // CCST holds a value but is not among the settings "#R" lists.
    EXPECT_EQ(r.find("CCST"), std::string::npos) << r;
    EXPECT_EQ(r.substr(r.size() - 2), "\r\n");
}

TEST_F(PccTest, WriteSettings)
{
    Set("SNTP", 0);
    Set("SNOE", 0);
    // Each entry in a write line is answered by itself: two entries give two ACKs.
    EXPECT_EQ(Say("#sSNTP0x00000001,SNOE0x00000001\r"), kAck + kAck);
    EXPECT_EQ(Get("SNTP"), 1u);
    EXPECT_EQ(Get("SNOE"), 1u);
    // Lowercase hexadecimal is accepted: 0x0000000a stores 10.
    EXPECT_EQ(Say("#sSNTP0x0000000a\r"), kAck); // either case
    EXPECT_EQ(Get("SNTP"), 10u);
}

TEST_F(PccTest, SettingWritesReachOnlyExistingSettings)
{
    Set("SNTP", 0);
    Set("CCST", 3);
    // SMBX holds a mailbox item rather than a setting, so a write to it must be refused.
    H_DATABASE_bUpdateEverythingU32(FOURCC("SMBX"), 5, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        {"#sCCST0x00000008\r", "#NAK\n\r"},                // not a setting
        {"#sSNEW0x00000001\r", "#NAK\n\r"},                // no such setting
        {"#sSMBX0x00000001\r", "#NAK\n\r"},                // a mailbox key
        {"#sSNTP0x0000001\r", "#NAK\n\r"},                 // seven digits
        {"#sSNTP0x0000000G\r", "#NAK\n\r"},                // not hexadecimal
        {"#sSNTP0x00000002;SNTP0x00000003\r", "#NAK\n\r"}, // bad separator
        {"#sSNTP0x00000004,CCST0x00000008\r", "#ACK\n\r#NAK\n\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Say(c.line), c.want) << c.line;
    // Entries are applied one at a time. In the mixed line, SNTP took 4 before CCST was refused,
    // and CCST kept 3.
    EXPECT_EQ(Get("CCST"), 3u);
    EXPECT_EQ(Get("SNTP"), 4u);
    bool present = true;
    Get("SNEW", &present);
    // A refused write to an unknown key creates no entry.
    EXPECT_FALSE(present);
}

TEST_F(PccTest, LongDataFieldIsCutAt512)
{
    Set("SNTP", 0);
    // 600 characters: the command runs with the first 512, the rest is noise
    // until the next "#".
    std::string line = "#s";
    // Each entry "SNTP0x00000002," is 15 characters, so 36 of them make 540.
    for (int i = 0; i < 36; i++)
        line += "SNTP0x00000002,";
    // Adds 600 - 540 = 60 'x', so the data field after "#s" is exactly 600 characters, followed by
    // a line end and a fresh "#T".
    line += std::string(600 - (line.size() - 2), 'x') + "\r#T\r";
    const std::string r = Say(line);
    std::string acks;
    // 34 entries take 34 × 15 = 510 characters. Only "SN" of the 35th fits before 512, so that
    // entry is refused.
    for (int i = 0; i < 34; i++)
        acks += kAck;
    // 34 whole entries fit in 512 characters; the 35th is cut short.
    EXPECT_EQ(r, acks + kNak + "#1234567890\r\n");
}

TEST_F(PccTest, QuitLeavesTheStateAndRestoresIt)
{
    Set("CCST", 3);
    T_PCC_vSetPCConnectMode();
    // Entering connect mode sets CCST to 8, SVPC to 1 and CVEW to 5.
    EXPECT_EQ(Get("CCST"), 8u);
    EXPECT_EQ(Get("SVPC"), 1u);
    EXPECT_EQ(Get("CVEW"), 5u);
    BOOLEAN stay = FALSE;
    EXPECT_EQ(Say("#T\r", &stay), "#1234567890\r\n");
    EXPECT_TRUE(stay);
    EXPECT_EQ(Say("#Q\r", &stay), kAck);
    EXPECT_FALSE(stay);
    // Leaving the mode puts CCST back at the 3 it held before and clears SVPC.
    T_PCC_vLeavePCConnectMode();
    EXPECT_EQ(Get("CCST"), 3u);
    EXPECT_EQ(Get("SVPC"), 0u);
}

TEST_F(PccTest, ConnectedModeShowsItsScreenAndTakesTheKeys)
{
    // The keyboard and view tasks are entered as mailbox items so connect mode has mailboxes to
    // send to. Any earlier mail in them is freed first, so the next receives see only this mode's
    // messages.
    H_DATABASE_bUpdateEverythingU32(FCID_TKBD, M_KEYB, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_TVUE, M_VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    while (MsgHeader* m = L_MBOX_Receive(M_KEYB))
        H_MEMORY_vDumpMail(m);
    while (MsgHeader* m = L_MBOX_Receive(M_VIEW))
        H_MEMORY_vDumpMail(m);
    Set("CCST", 3);
    T_PCC_vSetPCConnectMode();
    MsgHeader* k = L_MBOX_Receive(M_KEYB);
    ASSERT_NE(k, nullptr);
    const auto* keys = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(k);
    EXPECT_EQ(keys->header.Cmd, CMD_ID_REGISTER_FOR_KEYS);
    EXPECT_EQ(keys->keys, 0xfffeu); // all but POWER
    EXPECT_EQ(keys->mailbox, (MBOX)M_PCCOM);
    EXPECT_EQ(keys->usage, REGISTER_PC_CONNECT);
    EXPECT_EQ(keys->state, KEY_DOWN);
    // Each message is freed once checked, so none is left behind in the mail pools.
    H_MEMORY_vDumpMail(k);
    MsgHeader* v = L_MBOX_Receive(M_VIEW);
    ASSERT_NE(v, nullptr);
    const auto* layer = reinterpret_cast<MSG_REGISTER_LAYER*>(v);
    EXPECT_EQ(layer->header.Cmd, CMD_ID_REGISTER_LAYER);
    EXPECT_EQ(layer->layer, PC_CONNECT_VIEW);
    EXPECT_EQ(layer->pDrawFunction, &T_PCC_vDrawScreen);
    EXPECT_EQ(layer->fcidDisplayFlag, FCID_SVPC);
    EXPECT_TRUE(layer->bDisplay);
    H_MEMORY_vDumpMail(v);
    // With no warning showing, the backlight stays at level 3.
    EXPECT_EQ(T_PCC_u32BacklightLevel(), 3u);
    T_PCC_vLeavePCConnectMode();
    MsgHeader* ku = L_MBOX_Receive(M_KEYB);
    ASSERT_NE(ku, nullptr);
    EXPECT_EQ(reinterpret_cast<GENERIC_MESSAGE*>(ku)->Cmd, CMD_ID_UNREGISTER_FOR_KEYS);
    H_MEMORY_vDumpMail(ku);
    MsgHeader* vu = L_MBOX_Receive(M_VIEW);
    ASSERT_NE(vu, nullptr);
    EXPECT_EQ(reinterpret_cast<GENERIC_MESSAGE*>(vu)->Cmd, CMD_ID_UNREGISTER_LAYER);
    EXPECT_EQ(reinterpret_cast<MSG_UNREGISTER_LAYER*>(vu)->layer, PC_CONNECT_VIEW);
    H_MEMORY_vDumpMail(vu);
}

TEST_F(PccTest, ScreenPulsesTheBacklightOnlyWhileItWarns)
{
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    // Draws the screen n times and records the backlight level after each draw.
    auto draws = [&](int n) {
        std::vector<U32> levels;
        for (int i = 0; i < n; i++) {
            T_PCC_vDrawScreen(bmp, nullptr);
            levels.push_back(T_PCC_u32BacklightLevel());
        }
        return levels;
    };
    EXPECT_EQ(draws(2), (std::vector<U32>{3, 3}));
    // Something is drawn over the background.
    bool drawn = false;
    for (S32 y = 0; y < bmp->pixels_high && !drawn; y += 4)
        for (S32 x = 0; x < bmp->pixels_wide && !drawn; x += 4)
            drawn = *G_BITMAP_pcolLogical(bmp, x, y) != 0;
    EXPECT_TRUE(drawn);
    // A refused "#G" starts the warning that the following draws show.
    EXPECT_EQ(Say("#G\r"), kNak);
    // While warning, the level rises by one per draw from 4 to 10, then starts again at 3, a cycle
    // of eight draws.
    EXPECT_EQ(draws(10), (std::vector<U32>{4, 5, 6, 7, 8, 9, 10, 3, 4, 5}));
    // Entering the mode again clears the warning: the light settles at 3.
    T_PCC_vSetPCConnectMode();
    EXPECT_EQ(draws(2), (std::vector<U32>{3, 3}));
    T_PCC_vLeavePCConnectMode();
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
}

TEST_F(PccTest, NavigationSetReceiveWithoutStoreIsRefused)
{
    // With no store services set, "#E" is refused before any transfer starts.
    U_STORELINK_vSetServices(nullptr);
    EXPECT_EQ(Say("#E\r"), kNak);
    // Nothing follows the refusal, such as an XMODEM 'C'.
    EXPECT_TRUE(PeerReadAll().empty());
}

TEST_F(PccTest, PersonalisationWithoutSettingsTaskIsRefused)
{
    // PccTest registers no settings task, so both a write ("#PHello") and a read ("#P") are
    // refused.
    EXPECT_EQ(Say("#PHello\r"), kNak);
    EXPECT_EQ(Say("#P\r"), kNak);
}

TEST_F(PccTest, EveryRefusedLineIsAnswered)
{
    // A wipe of something unknown, and a command letter followed by anything
    // but the line end: nothing runs, and the PC is not left waiting.
    for (const char* line : {"#W\r", "#WXYZ\r", "#Wall\r", "#Bjunk", "#dx", "#Q#"})
        EXPECT_EQ(Say(line), kNak) << line;
    // The next command right behind a refused one is still heard.
    EXPECT_EQ(Say("#T#T\r"), kNak + "#1234567890\r\n");
}

// The PC's personal text with the real settings task's handler behind the
// link, on the test's clock: the test plays the settings task and says when
// it gets to its mailbox.
class PccPersonalTest : public PccTest {
protected:
    void SetUp() override
    {
        PccTest::SetUp();
        ASSERT_NE(TestAppRoot(), "") << "application root fixed elsewhere";
        // Keeps any stored personal data so TearDown can put it back.
        had = H_NVRAM_bReadPersonalizationData(&kept);
        L_CLOCK_UseManualClock(TRUE);
        // Entering the settings task as M_NVRAM gives the link a mailbox to send its requests to.
        // The task's work is then done only when the test calls ServeSettings.
        H_DATABASE_bUpdateEverythingU32(FCID_TNVR, M_NVRAM, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        // Pending requests are handled before the item is removed, so none is left in the mailbox
        // for the next test.
        ServeSettings();
        H_DATABASE_vDeleteEntry(FCID_TNVR);
        L_CLOCK_UseManualClock(FALSE);
        if (had)
            H_NVRAM_bWritePersonalizationData(&kept);
        else
            unlink((TestAppRoot() + "/personal.dat").c_str());
        PccTest::TearDown();
    }
    // Plays the settings task by handling every message waiting in its mailbox.
    static void ServeSettings()
    {
        while (MsgHeader* m = L_MBOX_Receive(M_NVRAM))
            T_NVRAM_vHandleMessage(m);
    }
    // Counts the free blocks of each memory pool. Equal counts before and after a test mean every
    // request was freed.
    static std::vector<U32> FreeBlocks()
    {
        std::vector<U32> n;
        for (U32 p = 0; p < H_MEMORY_POOLS; ++p)
            n.push_back(H_MEMORY_u32FreeBlocks(p));
        return n;
    }
    static std::string Heard(size_t n)
    {
        const Bytes b = PeerRead(n);
        return std::string(b.begin(), b.end());
    }
    // One "#P" command run as the link task runs it. It ends answered or
    // when its wait runs out, so on the way out the settings task is served
    // and the clock moved until it has.
    class Command {
    public:
        // A null text means a read. An empty string becomes a read too.
        explicit Command(const char* text) : m_text(text ? text : "")
        {
            m_thread = std::thread([this] {
                T_PCC_bPersonalize(m_text.empty() ? nullptr : reinterpret_cast<U8*>(m_text.data()));
                m_done = true;
            });
        }
        ~Command()
        {
            // Serves the settings task and advances the clock 1000 per try until the command ends,
            // within a bound of 20000.
            tsupport::WaitUntil([this] {
                if (m_done)
                    return true;
                ServeSettings();
                L_CLOCK_Advance(1000);
                return m_done.load();
            }, 20000);
            m_thread.join();
        }
        bool Done() const { return m_done; }

    private:
        std::string m_text;
        std::atomic<bool> m_done{false};
        std::thread m_thread;
    };
    PERSONALIZATION_DATA_BLOCK kept = {};
    bool had = false;
};

// A read the link gave up on is answered only after the PC's next write was
// sent: the write stores its own text, a read then returns it, and every
// request is freed.
TEST_F(PccPersonalTest, WriteAfterAGivenUpReadStoresItsOwnText)
{
    PERSONALIZATION_DATA_BLOCK old = {};
    // The 10 bytes copied include the terminating zero.
    memcpy(&old, "Old owner", 10);
    ASSERT_TRUE(H_NVRAM_bWritePersonalizationData(&old));
    const std::vector<U32> before = FreeBlocks();
    // The waiter count before any command. A higher count means the command is blocked waiting for
    // its answer.
    const U32 idle = L_CLOCK_ManualWaiters();
    {
        Command read(nullptr);
        ASSERT_TRUE(WaitUntil([&] { return L_CLOCK_ManualWaiters() > idle; }));
        // With nobody serving the mailbox, advancing 5000 lets the read's wait run out, and the PC
        // hears a refusal.
        L_CLOCK_Advance(5000);
        EXPECT_EQ(Heard(6), kNak);
        ASSERT_TRUE(WaitUntil([&] { return read.Done(); }));
    }
    ASSERT_TRUE(L_MBOX_bHasMail(M_NVRAM)) << "the given-up read left to the settings task";
    {
        Command write("New owner");
        ASSERT_TRUE(WaitUntil([&] { return L_CLOCK_ManualWaiters() > idle; }));
        ServeSettings(); // the late read, then the write
        EXPECT_EQ(Heard(6), kAck);
        ASSERT_TRUE(WaitUntil([&] { return write.Done(); }));
    }
    PERSONALIZATION_DATA_BLOCK stored = {};
    ASSERT_TRUE(H_NVRAM_bReadPersonalizationData(&stored));
    EXPECT_STREQ(reinterpret_cast<const char*>(&stored), "New owner");
    {
        Command read(nullptr);
        ASSERT_TRUE(WaitUntil([&] { return L_CLOCK_ManualWaiters() > idle; }));
        ServeSettings();
        // A read answers with the stored text between "#" and "\r\n".
        EXPECT_EQ(Heard(12), "#New owner\r\n");
        ASSERT_TRUE(WaitUntil([&] { return read.Done(); }));
    }
    // Every request, including the late read, was freed.
    EXPECT_EQ(FreeBlocks(), before);
}

class PccDownloadTest : public PccTest {
protected:
    void SetUp() override
    {
        PccTest::SetUp();
        // Each test gets its own temporary folder, which TearDown removes.
        root = tsupport::MakeTempDir("pcc");
        ASSERT_FALSE(root.empty());
        const std::string appRoot = TestAppRoot();
        char path[512];
        // Asks the unit where a download is written.
        T_PCC_vUpdateFilePath(path, sizeof path);
        file = path;
        ASSERT_FALSE(appRoot.empty()) << "application root fixed elsewhere, at " << file;
    }
    void TearDown() override
    {
        tsupport::RemoveTree(root);
        PccTest::TearDown();
    }
    std::string root, file;
};

TEST_F(PccDownloadTest, RefusedImageIsRemovedAndTheRefusalAnswered)
{
    ASSERT_NE(file.find("/tmp/tarrow_update.bin"), std::string::npos);
    // The path must end in the update file name without starting at the shared /tmp.
    ASSERT_NE(file.rfind("/tmp/tarrow_update.bin", 0), 0u) << "not the shared /tmp";
    // 1500 random bytes with seed 77 travel as two blocks: 1024 bytes, then 476.
    const Bytes image = RandomBytes(1500, 77);
    auto done = std::async(std::launch::async, [] { Run("#B\r"); });
    // The ACK, then the receiver's "C".
    EXPECT_EQ(PeerRead(7), (Bytes{'#', 'A', 'C', 'K', '\n', '\r', 'C'}));
    PeerSend(Block(1, Bytes(image.begin(), image.begin() + 1024)));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    struct stat st;
    // The image goes to the private scratch folder while it arrives.
    EXPECT_TRUE(WaitUntil([&] { return stat(file.c_str(), &st) == 0 && st.st_size == 1024; }));
    PeerSend(Block(2, Bytes(image.begin() + 1024, image.end())));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    PeerSend(Bytes{XMODEM_EOT, XMODEM_EOT});
    // The first EOT is answered with NAK and the repeated EOT with ACK.
    EXPECT_EQ(PeerRead(2), (Bytes{XMODEM_NAK, XMODEM_ACK}));
    // Random bytes carry no update trailer: refused, and nothing kept.
    EXPECT_EQ(PeerRead(6), Bytes(kNak.begin(), kNak.end()));
    done.get();
    // After the refusal the update state remains PCC_UPDATE_DOWNLOAD.
    EXPECT_EQ(T_PCC_eUpdateState(), PCC_UPDATE_DOWNLOAD);
    EXPECT_NE(stat(file.c_str(), &st), 0);
    const size_t slash = file.rfind('/');
    ASSERT_EQ(stat(file.substr(0, slash).c_str(), &st), 0);
    // The scratch folder is created readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PccDownloadTest, DownloadWithoutScratchFolderIsRefused)
{
    // The scratch folder is moved aside and a plain file takes its name, so a download cannot open
    // its image there. The folder is restored afterwards.
    const std::string folder = file.substr(0, file.rfind('/'));
    // The result is ignored; this only makes sure the folder exists so the rename can succeed.
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(rename(folder.c_str(), (folder + ".aside").c_str()), 0);
    {
        const int fd = open(folder.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    EXPECT_EQ(Say("#B\r"), kNak);
    unlink(folder.c_str());
    ASSERT_EQ(rename((folder + ".aside").c_str(), folder.c_str()), 0);
}

// Only a run of the block's final byte value is cut, and only when that value is 0x1A or 0xFF. In
// {0x1A, 1, 0x1A, 0xFF} just the 0xFF goes, leaving 3 bytes.
TEST_F(PccDownloadTest, SaveBlockTrimsOnlyTrailingPadding)
{
    struct Case {
        Bytes data;
        size_t want;
    } cases[] = {
        {Bytes{1, 2, 3, 0x1A, 0x1A}, 3},
        {Bytes{1, 0xFF, 0xFF, 0xFF}, 1},
        {Bytes{0x1A, 1, 0x1A, 0xFF}, 3}, // only a run of the last byte
        {Bytes(1024, 0x1A), 0},
        {Bytes{5, 6}, 2},
    };
    for (const Case& c : cases) {
        const std::string p = root + "/img";
        const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        PCC_DOWNLOAD d = {fd, 0, FALSE};
        Bytes head = RandomBytes(2048, 1);
        // The head ends in 0, which none of the cases trims, so its 2048 bytes are always kept.
        head.back() = 0;
        T_PCC_vSaveXmodemBlock((U32)head.size(), head.data(), &d);
        Bytes tail(c.data);
        T_PCC_vSaveXmodemBlock((U32)tail.size(), tail.data(), &d);
        // A call with no data ends the download, so the size is checked only after it.
        T_PCC_vSaveXmodemBlock(0, nullptr, &d);
        struct stat st;
        fstat(fd, &st);
        EXPECT_EQ((size_t)st.st_size, 2048 + c.want);
        close(fd);
    }
}

TEST_F(PccDownloadTest, AbandonedDownloadLeavesTheLinkWorking)
{
    // Lowercase "#d" starts a download that the PC cancels right after the 'C'.
    auto done = std::async(std::launch::async, [] { Run("#d\r"); });
    EXPECT_EQ(PeerRead(7), (Bytes{'#', 'A', 'C', 'K', '\n', '\r', 'C'}));
    PeerSend(Bytes{XMODEM_CAN, XMODEM_CAN});
    EXPECT_EQ(PeerRead(6), Bytes(kNak.begin(), kNak.end()));
    done.get();
    EXPECT_EQ(T_PCC_eUpdateState(), PCC_UPDATE_DOWNLOAD);
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0);
    PurgeQueues();
    // Once the queues are emptied, an ordinary command is answered again.
    EXPECT_EQ(Say("#T\r"), "#1234567890\r\n");
}

} // namespace
