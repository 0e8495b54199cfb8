// Software update from the card: the key table of the two questions, the
// version marks, and the checks and hand-over of T_MMC_vUpdateFlash over a
// fake device tree (keys posted to the task's mailbox before the call).
#include "card/t_mmc_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_update.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_utils.h"
#include "card/t_capture.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_keyboard.h"
#include "support/t_support.h"

namespace {

constexpr U32 kExit = 0x8, kCursor = 0x10, kMenu = 0x4;

std::vector<std::string> g_notes;
void RecordNote(const char* text)
{
    g_notes.emplace_back(text);
}

TEST(UpdateMarks, VersionTextsFillTheMarksInOrder)
{
    char out[600];
    const U32 v[2] = {1900, 2015};
    T_MMC_vFillVersionMarks("Replace software version #.### with version #.###?", v, 2, out, sizeof out);
    EXPECT_STREQ(out, "Replace software version 1.900 with version 2.015?");
    const U32 one[1] = {1007};
    T_MMC_vFillVersionMarks("Abort software update to version #.###", one, 1, out, sizeof out);
    EXPECT_STREQ(out, "Abort software update to version 1.007");
    // More marks than versions: the rest stay.
    T_MMC_vFillVersionMarks("#.### #.###", one, 1, out, sizeof out);
    EXPECT_STREQ(out, "1.007 #.###");
    T_MMC_vFillVersionMarks("#.###", v, 2, out, 4);
    EXPECT_STREQ(out, "1.9");
}

// A 512-byte trailer after some image bytes.
std::string Image(const std::string& model, const std::string& version)
{
    std::string t = "model=" + model + '\0' + "version=" + version + '\0';
    t.resize(UPDATE_TRAILER_BYTES, '\0');
    return std::string(1024, '\x5a') + t;
}

struct Key {
    U32 key;
    CURSOR_POSITION cursor;
};

class CardUpdate : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
        });
        root = tsupport::MakeTempDir("cardupdate");
        for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc1", "/tmp"})
            ASSERT_EQ(0, mkdir((root + d).c_str(), 0755)) << d;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        H_DATABASE_vDeleteEntry(FCID_CBMI);
        H_DATABASE_vDeleteEntry(FCID_SMDL);
        H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
        T_MMC_vClearUpdateQueried();
        static const T_CAPTURE_MARK_HOOKS kHooks = {nullptr, nullptr, nullptr, RecordNote};
        T_CAPTURE_vSetMarkHooks(&kHooks);
        g_notes.clear();
        Drain();
    }
    void TearDown() override
    {
        Drain();
        T_CAPTURE_vSetMarkHooks(nullptr);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }
    static void Drain()
    {
        while (MsgHeader* h = L_MBOX_Receive(M_MMC))
            H_MEMORY_vDumpMail(h);
    }
    void Put(const std::string& name, const std::string& body)
    {
        std::ofstream(root + name, std::ios::binary) << body;
    }
    static void Press(const std::vector<Key>& keys)
    {
        for (const Key& k : keys) {
            auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
            memset(m, 0, sizeof *m);
            m->header.Cmd = CMD_ID_KEY_CHANGE;
            m->key = k.key;
            m->state = KEY_DOWN;
            m->cursor = k.cursor;
            L_MBOX_Send(M_MMC, &m->header.msghdr, 1, 0);
        }
    }
    static SYSTEM_STATE State()
    {
        SYSTEM_STATE s = STATE_STARTUP;
        H_SYSSTATE_bFetch(&s);
        return s;
    }
    std::string HandOver() const
    {
        std::ifstream in(root + "/tmp/up_fname.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Every answer but Yes then No declines: the unit runs on as it was. An
// accepted answer with no room for the hand-over file is refused with a note.
TEST_F(CardUpdate, OnlyRightThenLeftProceeds)
{
    const Key east{kCursor, CURSOR_EAST}, west{kCursor, CURSOR_WEST}, exitKey{kExit, CURSOR_UP},
        menu{kMenu, CURSOR_UP}, north{kCursor, CURSOR_NORTH};
    struct Case {
        std::vector<Key> keys;
        bool proceeds;
    } cases[] = {
        {{east, west}, true},
        {{menu, north, east, menu, west}, true}, // other keys change nothing
        {{west}, false},
        {{exitKey}, false},
        {{east, east}, false},
        {{east, exitKey}, false},
    };
    Put("/mnt/mmc0/new.bin", Image("all", "2015"));
    tsupport::RemoveTree(root + "/tmp");
    for (const Case& c : cases) {
        g_notes.clear();
        T_MMC_vClearUpdateQueried();
        Press(c.keys);
        T_MMC_vUpdateFlash(0);
        EXPECT_EQ(g_notes.size(), c.proceeds ? 1u : 0u) << c.keys.size();
        EXPECT_EQ(State(), STATE_NORMAL_RUN);
        EXPECT_TRUE(T_MMC_bUpdateQueried());
        EXPECT_NE(T_MMC_eReflashState(), REFLASH_STARTING);
        EXPECT_FALSE(L_MBOX_bHasMail(M_MMC));
    }
    EXPECT_EQ(std::string(T_MMC_pcReflashMessage()), "Abort software update to version 2.015");
}

// The question is asked in the updating state ("CCST" 12), which goes back
// to the state before once it is answered.
TEST_F(CardUpdate, StateIsUpdatingWhileTheQuestionIsUp)
{
    Put("/mnt/mmc0/new.bin", Image("all", "2015"));
    L_MBOX_DefineSema(M_MMC, SEMA_MBOX_MMC); // the key comes while the task waits
    std::atomic<bool> seen{false};
    std::thread answer([&] {
        seen = tsupport::WaitUntil([] { return State() == STATE_UPDATING_CODE; }, 10000);
        Press({{kExit, CURSOR_UP}});
    });
    T_MMC_vUpdateFlash(0);
    answer.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(State(), STATE_NORMAL_RUN);
    EXPECT_EQ(HandOver(), "");
}

TEST_F(CardUpdate, ImagesPassedOverAskNothing)
{
    Put("/mnt/mmc1/same.BIN", Image("all", "1900"));
    Put("/mnt/mmc1/other.bin", Image("TR123", "2000"));
    Put("/mnt/mmc1/alls.bin", Image("alls", "2000"));
    Put("/mnt/mmc1/none.bin", Image("all", "0"));
    Put("/mnt/mmc1/short.bin", std::string(100, 'x'));
    Put("/mnt/mmc1/note.txt", Image("all", "2000"));
    T_MMC_vUpdateFlash(1);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], "Current software version 1.900, MMC/SD card version 1.900. No update required.");
    EXPECT_FALSE(T_MMC_bUpdateQueried());
    EXPECT_EQ(State(), STATE_NORMAL_RUN);
}

TEST_F(CardUpdate, NoQuestionWhileImportBlocked)
{
    H_DATABASE_bUpdateEverythingU32(FCID_CBMI, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Put("/mnt/mmc0/new.bin", Image("TR599", "2015"));
    Press({{kCursor, CURSOR_EAST}, {kCursor, CURSOR_WEST}});
    T_MMC_vUpdateFlash(0);
    EXPECT_TRUE(T_MMC_bUpdateQueried());
    EXPECT_EQ(State(), STATE_NORMAL_RUN);
    // The keys were never taken.
    EXPECT_TRUE(L_MBOX_bHasMail(M_MMC));
    EXPECT_EQ(HandOver(), "");
}

// A screenshot asked meanwhile is refused, and the view task gets back the
// page it lent for it (else the screen stays frozen).
TEST_F(CardUpdate, ScreenshotDuringAQuestionReleasesThePage)
{
    Put("/mnt/mmc0/new.bin", Image("all", "2015"));
    L_SEMA_WaitTicks(SEMA_VIEW_RELEASE_BITMAP, 0);
    auto* dump = static_cast<MSG_GET_SCREEN_DUMP*>(H_MEMORY_pvMalloc(sizeof(MSG_GET_SCREEN_DUMP)));
    memset(dump, 0, sizeof *dump);
    dump->header.Cmd = CMD_ID_SCREEN_DUMP;
    L_MBOX_Send(M_MMC, &dump->header.msghdr, 1, 0);
    Press({{kExit, CURSOR_UP}});
    T_MMC_vUpdateFlash(0);
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_RELEASE_BITMAP, 0), lsOK);
    EXPECT_TRUE(T_VIEW_bCaptureAllowed());
    EXPECT_FALSE(L_MBOX_bHasMail(M_MMC));
    // Nothing was written to the card.
    EXPECT_NE(access((root + "/mnt/mmc0/SNAPSHOT").c_str(), F_OK), 0);
    EXPECT_NE(access((root + "/mnt/mmc0/S00001.PNG").c_str(), F_OK), 0);
}

TEST_F(CardUpdate, AcceptedImageOnSlotOneEndsWithStatus21AfterTheHandOver)
{
    Put("/mnt/mmc1/NEW.BIN", Image("all", "1950"));
    EXPECT_EXIT(
        {
            Press({{kCursor, CURSOR_EAST}, {kCursor, CURSOR_WEST}});
            T_MMC_vUpdateFlash(1);
        },
        ::testing::ExitedWithCode(21), "");
    EXPECT_EQ(HandOver(), "/mnt/mmc1/NEW.BIN");
}

} // namespace

namespace {

// A change of "DLUA" checks the application root's download folder; an
// accepted image there ends with status 30. The root is read once per
// process, so the child is a fresh one that sets it first.
TEST_F(CardUpdate, DownloadFolderImageAskedOnDluaEndsWithStatus30)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: it works in the
    // parent's folder, where the parent reads the hand-over.
    if (const char* parent = getenv("CARDUPDATE_PARENT_ROOT")) {
        tsupport::RemoveTree(root);
        root = parent;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
    } else {
        setenv("CARDUPDATE_PARENT_ROOT", root.c_str(), 1);
    }
    const std::string app = root + "/app";
    mkdir(app.c_str(), 0755);
    mkdir((app + "/download").c_str(), 0755);
    Put("/app/download/Unit.Bin", Image("all", "1950"));
    setenv("TARROW_CWD", app.c_str(), 1);
    EXPECT_EXIT(
        {
            if (std::string(L_UTILS_cpGetPathnamePtr()) != app)
                _exit(99); // the root was read before: nothing to test here
            Press({{kCursor, CURSOR_EAST}, {kCursor, CURSOR_WEST}});
            auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
            m->Header.Cmd = CMD_ID_NEW_DATA;
            m->FourCharId = FCID_DLUA;
            m->bValid = TRUE;
            T_MMC_vHandleMessage(&m->Header.msghdr);
        },
        ::testing::ExitedWithCode(30), "");
    unsetenv("TARROW_CWD");
    unsetenv("CARDUPDATE_PARENT_ROOT");
    EXPECT_EQ(HandOver(), app + "/download/Unit.Bin");
}

} // namespace
