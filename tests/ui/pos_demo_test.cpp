// Point-of-sale demonstration: script reading and stepping, a card script
// with two chapters and key presses, and hostile card scripts.
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/g_color.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_buffers.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "keys_support.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "platform/dd_keyboard.h"
#include "card/t_capture.h"
#include "ui/t_keyboard.h"
#include "startup/t_startup.h"
#include "ui/t_keyboard_pos.h"
#include "ui/t_view_internal.h"

namespace {

using keystest::Signalled;

// Mailbox for a view that takes keys through RegisterView; key changes the demonstration sends to
// that view queue here.
constexpr MBOX kViewBox = 60;
// The lake-chart demonstration switches the script asked for.
std::vector<BOOLEAN> g_lakeDemo;
// Records each on or off switch that the SHOALBOOKON and SHOALBOOKOFF lines ask for, in order.
void RecordLakeDemo(BOOLEAN bOn) { g_lakeDemo.push_back(bOn); }

// The demonstration's services as the application fills them in.
const T_KEYBOARD_POS_SERVICES kPosServices = {T_STARTUP_vRegisterSplashScreen, T_STARTUP_vUnRegisterSplashScreen,
                                              T_VIEW_bLoadSnapshotImage, RecordLakeDemo};

// Fetches a database item by its text key. The start value 0xDEAD is returned if the fetch leaves
// v unwritten; the valid flag is fetched but not checked.
U32 Item(const char* id)
{
    U32 v = 0xDEAD;
    BOOLEAN valid = FALSE;
    H_DATABASE_bFetchU32(H_ITEMS_KeyFromText(id), &v, &valid, nullptr);
    return v;
}

class PosDemo : public ::testing::Test {
protected:
    // Each test gets a started keyboard task with the application's services installed. It also
    // gets a temporary directory whose mnt/mmc0 acts as card 0, with the device-root environment
    // variable pointing there, plus SDBO at 0 and SDBV TRUE. The old value of the variable is kept
    // for TearDown.
    void SetUp() override
    {
        keystest::InitKernelOnce();
        keystest::KeypadWriter();
        T_KEYBOARD_vPOSInstall(&kPosServices);
        T_KEYBOARD_vStart();
        const char* old = getenv("TARROW_DEVROOT");
        oldRoot_ = old ? old : "";
        root_ = tsupport::MakeTempDir("posdemo");
        // The path is single-quoted for the shell, and the test stops at once if the directory
        // cannot be made.
        ASSERT_EQ(system(("mkdir -p '" + root_ + "/mnt/mmc0'").c_str()), 0);
        setenv("TARROW_DEVROOT", root_.c_str(), 1);
        // SDBO is the item most scripts here SET, so its start value is known. SDBV TRUE lets
        // balloons show; HiddenBalloonsAreParsedButNotShown sets it FALSE.
        H_DATABASE_bUpdateEverythingU32(FCID_SDBO, 0, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingBoolean(FCID_SDBV, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        // Restarting and starting again leaves the demonstration as the next test expects to find
        // it. The task is then forgotten and the view mailbox emptied.
        T_KEYBOARD_vRestartTutorial();
        T_KEYBOARD_vStart();
        keystest::ForgetKeyboardTask();
        for (MsgHeader* m : keystest::Drain(kViewBox))
            H_MEMORY_vFree(m);
        // What the task and the scripts wrote, the current view among them.
        for (FOURCHARID id : {FCID_CVEW, FCID_CCST, FCID_CKCK, FCID_CDSM, FCID_SDBO, FCID_SDBV})
            H_DATABASE_vDeleteEntry(id);
        // The saved value is set back, as an empty string when the variable was unset before.
        setenv("TARROW_DEVROOT", oldRoot_.c_str(), 1);
        tsupport::RemoveTree(root_);
    }
    // Written in binary mode, so the script's \r\n line ends reach the reader exactly as written.
    void Card(const std::string& text)
    {
        std::ofstream(root_ + "/mnt/mmc0/POSDemo.txt", std::ios::binary) << text;
    }
    // Loads the card script and steps past the preamble.
    void Start(const std::string& text)
    {
        Card(text);
        T_KEYBOARD_vRestartTutorial();
        ASSERT_TRUE(T_KEYBOARD_bLoadPOSScript());
        // After the preamble is skipped, the first step runs the script's first command line.
        T_KEYBOARD_vPOSSkipPreamble();
    }
    std::string root_, oldRoot_;
};

// Registers kViewBox for the given keys, with usage REGISTER_VIEW and key-change state, so that
// both script KEY lines and tapped keys have a view to reach.
void RegisterView(U32 keys)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_FOR_KEYS))) MSG_REGISTER_FOR_KEYS();
    msg->header.Cmd = CMD_ID_REGISTER_FOR_KEYS;
    msg->keys = keys;
    msg->mailbox = kViewBox;
    msg->state = KEY_CHANGE;
    msg->usage = REGISTER_VIEW;
    msg->cursor_mode = NOT_CURSOR_KEY;
    T_KEYBOARD_vHandleMessage(&msg->header.msghdr);
}

TEST_F(PosDemo, TwoChaptersWithKeysWaitsAndMoreInfo)
{
    // The leading comment, the \r\n ends, the indented CHAPTER and the blank line are all skipped.
    // Names are kept in upper case. A comment may follow a command or fill a line inside a
    // balloon, and is not text.
    Start("// two chapters\r\n"
          "  CHAPTER Main\r\n"
          "SET SDBO 0x10\n"
          "KEY +   // zoom in\n"
          "WAIT 2.5\n"
          "\n"
          "MOREINFO Extra\n"
          "BALLOON 10 20 300 2 \"Tips\"\n"
          "[BU] first\n"
          "// not text\n"
          "ENDBALLOON\n"
          "ENDMOREINFO\n"
          "wait 0.05\n"
          "ENDCHAPTER\n"
          "CHAPTER Extra\n"
          "SET SDBO 1\n"
          "ENDCHAPTER\n");
    EXPECT_TRUE(T_KEYBOARD_bPOSUsingCardScript());
    // The view registers KEY_ZOOM_IN so that the messages from the KEY + line arrive in kViewBox.
    RegisterView(KEY_ZOOM_IN);

    T_KEYBOARD_vProcessPOSScript(); // CHAPTER
    EXPECT_EQ(T_KEYBOARD_s32POSActiveChapter(), 0);
    EXPECT_STREQ(T_KEYBOARD_pcPOSChapterName(0), "MAIN");
    // 0x10 is read as hex, giving 16. After a SET, the next step is due in 300 ms.
    T_KEYBOARD_vProcessPOSScript(); // SET
    EXPECT_EQ(Item("SDBO"), 16u);
    EXPECT_EQ(T_KEYBOARD_u32POSNextStepMs(), 300u);

    // One KEY line sends a down message and then an up message, each with count 1.
    T_KEYBOARD_vProcessPOSScript(); // KEY +
    std::vector<MsgHeader*> got = keystest::Drain(kViewBox);
    ASSERT_EQ(got.size(), 2u);
    const KEY_STATE want[2] = {KEY_DOWN, KEY_UP};
    for (size_t i = 0; i < 2; ++i) {
        auto* k = reinterpret_cast<MSG_KEY_CHANGE*>(got[i]);
        EXPECT_EQ(k->key, KEY_ZOOM_IN);
        EXPECT_EQ(k->state, want[i]);
        EXPECT_EQ(k->count, 1u);
        H_MEMORY_vFree(got[i]);
    }

    // WAIT takes seconds with a fraction: 2.5 gives 2500 ms.
    T_KEYBOARD_vProcessPOSScript(); // WAIT 2.5
    EXPECT_EQ(T_KEYBOARD_u32POSNextStepMs(), 2500u);
    // MOREINFO offers chapter Extra as chapter 1 under its upper-case name; ENDMOREINFO withdraws
    // the offer and the name.
    T_KEYBOARD_vProcessPOSScript(); // MOREINFO
    EXPECT_STREQ(T_KEYBOARD_pcPOSChapterName(1), "EXTRA");
    // The fourth number, 2, becomes heightLines, and the quoted word becomes the title. Each text
    // line is stored followed by \n\r, and the comment line inside is dropped.
    T_KEYBOARD_vProcessPOSScript(); // BALLOON
    D_BALLOON b = T_KEYBOARD_GetPOSBalloon();
    EXPECT_TRUE(b.bActive);
    EXPECT_TRUE(b.bMoreInfo);
    EXPECT_STREQ(b.title, "Tips");
    EXPECT_STREQ(b.text, "[BU] first\n\r");
    EXPECT_EQ(b.heightLines, 2);
    T_KEYBOARD_vProcessPOSScript(); // ENDMOREINFO
    EXPECT_FALSE(T_KEYBOARD_GetPOSBalloon().bMoreInfo);
    EXPECT_STREQ(T_KEYBOARD_pcPOSChapterName(1), "");
    // The command word is matched in any letter case, and 0.05 seconds gives a 0 ms wait.
    T_KEYBOARD_vProcessPOSScript(); // wait 0.05: next step at once
    EXPECT_EQ(T_KEYBOARD_u32POSNextStepMs(), 0u);
    // ENDCHAPTER of the outermost chapter goes back to the start. SDBO is changed to 5 so that the
    // next single step can be seen to run the SET line again, bringing it back to 16.
    T_KEYBOARD_vProcessPOSScript(); // ENDCHAPTER at level 0 loops
    H_DATABASE_bUpdateValueU32(FCID_SDBO, 5, P_NORMAL);
    T_KEYBOARD_vProcessPOSScript();
    EXPECT_EQ(Item("SDBO"), 16u);
    EXPECT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
}

// Running off the last line also wraps. Two steps run CHAPTER and SET. SDBO is then cleared to 0,
// and two more steps, CHAPTER again and SET, bring it back to 7.
TEST_F(PosDemo, ScriptWithoutEndChapterWrapsToItsFirstLine)
{
    Start("CHAPTER A\nSET SDBO 7\n");
    for (int i = 0; i < 2; ++i)
        T_KEYBOARD_vProcessPOSScript();
    EXPECT_EQ(Item("SDBO"), 7u);
    H_DATABASE_bUpdateValueU32(FCID_SDBO, 0, P_NORMAL);
    T_KEYBOARD_vProcessPOSScript(); // CHAPTER again, now a marker
    T_KEYBOARD_vProcessPOSScript();
    EXPECT_EQ(Item("SDBO"), 7u);
}

TEST_F(PosDemo, ShoalbookCommandsSwitchTheLakeChartDemonstration)
{
    // Cleared because the vector lives for the whole program.
    g_lakeDemo.clear();
    Start("CHAPTER A\nSHOALBOOKON\nSHOALBOOKOFF\nENDCHAPTER\n");
    for (int i = 0; i < 3; ++i)
        T_KEYBOARD_vProcessPOSScript();
    EXPECT_EQ((std::vector<BOOLEAN>{TRUE, FALSE}), g_lakeDemo);
}

TEST_F(PosDemo, HiddenBalloonsAreParsedButNotShown)
{
    // With SDBV FALSE the balloon is read and its text kept, but it is not made active, and the
    // script goes on to the SET after it.
    H_DATABASE_bUpdateValueBoolean(FCID_SDBV, FALSE, P_NORMAL);
    Start("CHAPTER A\nBALLOON 1 2 3 1 \"T\"\nline\nENDBALLOON\nSET SDBO 9\n");
    for (int i = 0; i < 3; ++i)
        T_KEYBOARD_vProcessPOSScript();
    EXPECT_FALSE(T_KEYBOARD_GetPOSBalloon().bActive);
    EXPECT_STREQ(T_KEYBOARD_GetPOSBalloon().text, "line\n\r");
    EXPECT_EQ(Item("SDBO"), 9u);
}

TEST_F(PosDemo, BadCardScripts)
{
    // 600 characters appended to a SET line, making that line longer than the reader keeps.
    const std::string longText(600, 'x');
    struct Case {
        const char* name;
        std::string script;
        int steps;
        ERROR_CODE error;
    };
    // Each case loads its script, takes the given number of steps (CHAPTER counts as one) and
    // checks the error left behind. Unknown commands of any length are skipped with no error.
    // PHOTO off is taken in any letter case, and a photo name starting with ../ is not found.
    const Case cases[] = {
        {"balloon with only x", "CHAPTER A\nBALLOON 10\nENDBALLOON\n", 2, ERR_BALLOON_PARAMETERS},
        {"balloon without arguments", "CHAPTER A\nBALLOON\nENDBALLOON\n", 2, ERR_NO_BALLOON},
        {"view without name", "CHAPTER A\nVIEW // none\n", 2, ERR_NO_VIEW},
        {"unknown view", "CHAPTER A\nVIEW NOWHERE\n", 2, ERR_BAD_VIEW},
        {"chapter without name", "CHAPTER\n", 1, ERR_NO_CHAPTER},
        {"key without name", "CHAPTER A\nKEY\n", 2, ERR_NO_KEY},
        {"unknown key", "CHAPTER A\nKEY ENTER\n", 2, ERR_BAD_KEY},
        {"wait without time", "CHAPTER A\nWAIT\n", 2, ERR_NO_WAIT},
        {"set without key", "CHAPTER A\nSET\n", 2, ERR_NO_FCID},
        {"set without value", "CHAPTER A\nSET SDBO\n", 2, ERR_NO_FCID_DATA},
        {"photo without name", "CHAPTER A\nPHOTO\n", 2, ERR_NO_NAME},
        {"photo not on any card", "CHAPTER A\nPHOTO PHOTO99.png\n", 2, ERR_NO_PHOTO},
        {"photo name leaving the card", "CHAPTER A\nPHOTO ../mmc1/x.png\n", 2, ERR_NO_PHOTO},
        {"photo off in any case", "CHAPTER A\nPHOTO oFf\n", 2, NO_ERROR},
        {"unknown command skipped", "CHAPTER A\nDANCE now\nTHISWORDISFARTOOLONGFORACOMMAND\n", 3, NO_ERROR},
        {"more info for a missing chapter", "CHAPTER A\nMOREINFO NOPE\nENDMOREINFO\n", 2, ERR_NO_CHAPTER},
        {"more info before any chapter", "MOREINFO B\n", 1, ERR_NO_CHAPTER},
        {"sub-chapter that does not exist", "CHAPTER A\nSELECTCHAPTER DEFAULT 4 ICE 5\n", 2, ERR_NO_CHAPTER},
        {"long title and text are cut",
         "CHAPTER A\nBALLOON 1 2 3 99 \"" + std::string(80, 't') + "\"\n" + std::string(99, 'y') + "\n" +
             std::string(99, 'y') + "\n" + std::string(99, 'y') + "\n" + std::string(99, 'y') + "\n" +
             std::string(99, 'y') + "\n" + std::string(99, 'y') + "\nENDBALLOON\n",
         2, NO_ERROR},
        {"over-long line is cut", "CHAPTER A\nSET SDBO 3" + longText + "\n", 2, NO_ERROR},
        {"chapter stack deeper than five",
         "CHAPTER A\nMOREINFO B\nCHAPTER B\nMOREINFO C\nCHAPTER C\nMOREINFO D\nCHAPTER D\nMOREINFO E\n"
         "CHAPTER E\nMOREINFO F\nCHAPTER F\n",
         11, ERR_NO_CHAPTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start loads each case's script anew before its steps.
        Start(c.script);
        for (int i = 0; i < c.steps; ++i)
            T_KEYBOARD_vProcessPOSScript();
        EXPECT_EQ(T_KEYBOARD_ePOSError(), c.error);
        // Whatever the script asked, the title and text stay terminated inside their arrays, and
        // the balloon height stays at 12 lines or fewer, even where the script asked for 99.
        D_BALLOON b = T_KEYBOARD_GetPOSBalloon();
        EXPECT_LT(strnlen(b.title, sizeof b.title), sizeof b.title);
        EXPECT_LT(strnlen(b.text, sizeof b.text), sizeof b.text);
        EXPECT_EQ(b.heightLines <= 12, true);
    }
}

// Card files that are links leading off the card are not read: the script
// falls back to the built-in one, a photo is not found, and the log says why.
TEST_F(PosDemo, CardLinksLeadingOffTheCardAreNotRead)
{
    // A directory off the card, holding a script and a photo, which the cases below link to from
    // the card.
    const tsupport::TempTree made("posoff");
    const std::string& outside = made.path;
    std::ofstream(outside + "/script.txt") << "CHAPTER OUTSIDE\nWAIT 1\n";
    std::ofstream(outside + "/photo.png") << "png";
    const std::string card = root_ + "/mnt/mmc0";
    struct Case {
        const char* what;
        std::function<void()> put; // what lies on the card
        std::function<bool()> behaves;
        const char* log; // nullptr: nothing to say
    };
    // Each case clears both card names, puts its file in place, and runs its check with standard
    // output captured. Where a log text is given, that text must appear in the output. The script
    // cases pass when loading still succeeds but falls back to the built-in script; the photo case
    // passes when the PHOTO step ends in ERR_NO_PHOTO.
    const Case cases[] = {
        {"script",
         [&] { ASSERT_EQ(0, symlink((outside + "/script.txt").c_str(), (card + "/POSDemo.txt").c_str())); },
         [&] {
             T_KEYBOARD_vRestartTutorial();
             return T_KEYBOARD_bLoadPOSScript() && !T_KEYBOARD_bPOSUsingCardScript();
         },
         "POSDemo.txt is a link, not followed"},
        {"photo",
         [&] {
             Card("CHAPTER A\nPHOTO PHOTO3.png\n");
             ASSERT_EQ(0, symlink((outside + "/photo.png").c_str(), (card + "/PHOTO3.png").c_str()));
         },
         [&] {
             T_KEYBOARD_vRestartTutorial();
             if (!T_KEYBOARD_bLoadPOSScript())
                 return false;
             T_KEYBOARD_vPOSSkipPreamble();
             T_KEYBOARD_vProcessPOSScript();
             T_KEYBOARD_vProcessPOSScript();
             return T_KEYBOARD_ePOSError() == ERR_NO_PHOTO;
         },
         "PHOTO3.png is a link, not followed"},
        // Not a file at all: found out without waiting for a writer.
        {"script that is a FIFO", [&] { ASSERT_EQ(0, mkfifo((card + "/POSDemo.txt").c_str(), 0644)); },
         [&] {
             T_KEYBOARD_vRestartTutorial();
             return T_KEYBOARD_bLoadPOSScript() && !T_KEYBOARD_bPOSUsingCardScript();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are unlinked before every case, so a link or FIFO left by the previous case
        // never carries over.
        unlink((card + "/POSDemo.txt").c_str());
        unlink((card + "/PHOTO3.png").c_str());
        c.put();
        testing::internal::CaptureStdout();
        const bool behaves = c.behaves();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(behaves);
        if (c.log) {
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        }
    }
}

TEST_F(PosDemo, CardScriptNeverWritesTaskStateOrFactoryItems)
{
    // CCST starts at 6, and TKBD and SMDL are read first, so each can be checked unchanged after
    // the script tries to SET it.
    H_DATABASE_bUpdateEverythingU32(FCID_CCST, 6, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    const U32 tkbd = Item("TKBD");
    const U32 smdl = Item("SMDL");
    Start("CHAPTER A\nSET TKBD 44\nSET CCST 1\nSET SMDL 3\nSET IHDG 1\nSET SDBO 2\n");
    // Six steps: CHAPTER and the five SET lines. The refused SETs raise no error, while SDBO,
    // which a script may write, does change.
    for (int i = 0; i < 6; ++i)
        T_KEYBOARD_vProcessPOSScript();
    EXPECT_EQ(Item("TKBD"), tkbd);
    EXPECT_EQ(Item("CCST"), 6u);
    EXPECT_EQ(Item("SMDL"), smdl);
    EXPECT_EQ(Item("SDBO"), 2u); // allowed items still go through
    EXPECT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
}

TEST_F(PosDemo, UnusableCardScriptFallsBackToBuiltIn)
{
    struct Case {
        const char* name;
        std::string script;
    };
    // Each of these leaves no usable card script. Loading still succeeds with the built-in script,
    // whose first chapter is SHOWCASE. The third file is one line followed by 70 * 1024 newlines.
    const Case cases[] = {
        {"empty file", ""},
        {"comments and blanks only", "// nothing\n\n   \r\n  // more\n"},
        {"larger than the cap", "CHAPTER A\n" + std::string(70 * 1024, '\n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card(c.script);
        T_KEYBOARD_vRestartTutorial();
        EXPECT_TRUE(T_KEYBOARD_bLoadPOSScript()); // English has a built-in script
        EXPECT_FALSE(T_KEYBOARD_bPOSUsingCardScript());
        T_KEYBOARD_vPOSSkipPreamble();
        T_KEYBOARD_vProcessPOSScript();
        EXPECT_STREQ(T_KEYBOARD_pcPOSChapterName(0), "SHOWCASE");
    }
}

// The photos asked of the loader, by the names it was handed.
std::vector<std::string> g_photos;
// Photo loader that only records each name it is asked for and reports that nothing was loaded.
BOOLEAN RecordPhoto(BITMAP**, const char* sName, SEMA, TICKS)
{
    g_photos.push_back(sName);
    return FALSE; // nothing loaded
}
// Only the photo loader is filled in; the splash and lake-chart services are null.
const T_KEYBOARD_POS_SERVICES kRecordingServices = {nullptr, nullptr, RecordPhoto, nullptr};

// The views a unit has by the base map alone, as the view task lists them
// (no view task runs here), until the end of the test.
class ViewList {
public:
    // Builds the view task's list of layers by hand, with one record per chart view. It sets each
    // view's display flag item TRUE with its name, and sets the current view to NO_VIEW_PRIORITY
    // so that the effect of a VIEW line can be seen.
    ViewList()
    {
        struct {
            LAYER_ID layer;
            FOURCHARID flag;
            const ARRAY_OF_STRING_PTRS* name;
        } const views[] = {
            {CHART_VIEW_PRIORITY, FCID_SVNA, &Chart_View},
            {CHART_PLUS_CHART_VIEW_PRIORITY, FCID_SVCC, &Chart_Chart_Combo_View},
            {NO_INFO_CHART_VIEW_PRIORITY, FCID_SVCN, &Chart_No_Readouts_View},
        };
        // tail always points at the field the next record goes into, starting with the list head,
        // so the records stay in table order.
        tview::LAYER_ITEM** tail = &tview::s_view.pHead;
        for (const auto& v : views) {
            auto* rec = static_cast<tview::LAYER_ITEM*>(H_MEMORY_pvMalloc(sizeof(tview::LAYER_ITEM)));
            // Zeroed so that every field not set below starts at zero or null, including the last
            // record's next.
            memset(rec, 0, sizeof *rec);
            rec->layer = v.layer;
            rec->where_used = USED_BY_NONE;
            rec->fcidDisplay = v.flag;
            rec->pString = v.name;
            H_DATABASE_bUpdateEverythingBoolean(v.flag, TRUE, P_NORMAL, D_UNKNOWN, v.name, DB_NEVER_EXPIRES);
            *tail = rec;
            tail = &rec->next;
        }
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, NO_VIEW_PRIORITY, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    // Resets the view task's state and deletes the three flag items the constructor wrote.
    ~ViewList()
    {
        tview::ResetState();
        for (FOURCHARID id : {FCID_SVNA, FCID_SVCC, FCID_SVCN})
            H_DATABASE_vDeleteEntry(id);
    }
};

// Current view from the database; 0 if the fetch leaves v unwritten.
S32 CurrentView()
{
    S32 v = 0;
    H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr);
    return v;
}

// Two whole rounds of the built-in script, its photos on card 0: every VIEW
// line shows a view the unit has or is passed over with a log line, every
// photo is found, and the script comes back to its start.
TEST_F(PosDemo, BuiltInScriptRunsAFullRoundWithoutError)
{
    // ViewList gives the unit only the three chart views. Fourteen files named PHOTO1.png to
    // PHOTO14.png lie on card 0, and the recording loader is installed for the run.
    ViewList views;
    for (int n = 1; n <= 14; ++n)
        std::ofstream(root_ + "/mnt/mmc0/PHOTO" + std::to_string(n) + ".png") << "png";
    T_KEYBOARD_vPOSInstall(&kRecordingServices);
    g_photos.clear();
    T_KEYBOARD_vRestartTutorial();
    ASSERT_TRUE(T_KEYBOARD_bLoadPOSScript());
    EXPECT_FALSE(T_KEYBOARD_bPOSUsingCardScript());
    T_KEYBOARD_vPOSSkipPreamble();

    std::string log;
    std::vector<S32> shown; // each view the script made current, in turn
    // Steps until the log reports round 2, at most 1000 times, so a script that never gets there
    // ends the loop and fails below. Each step's output is captured. A change of view, other than
    // to the splash, is recorded. An error stops the test and prints the log so far.
    for (int step = 0; step < 1000 && log.find("round 2 of") == std::string::npos; ++step) {
        testing::internal::CaptureStdout();
        const S32 before = CurrentView();
        T_KEYBOARD_vProcessPOSScript();
        if (CurrentView() != before && CurrentView() != STARTUP_SPLASH_VIEW_PRIORITY)
            shown.push_back(CurrentView());
        log += testing::internal::GetCapturedStdout();
        ASSERT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR) << log;
    }
    // The application's services are put back before the checks, so a failing ASSERT below does
    // not leave the recording loader installed.
    T_KEYBOARD_vPOSInstall(&kPosServices);
    EXPECT_NE(std::string::npos, log.find("round 1 of SHOWCASE played")) << log;
    ASSERT_NE(std::string::npos, log.find("round 2 of SHOWCASE played")) << log;
    // SDBO ends at 1 after two rounds of the built-in script.
    EXPECT_EQ(Item("SDBO"), 1u);

    // The same fourteen photos each round, by the unit's names for them.
    std::vector<std::string> round;
    // The loader is handed card-root names without the .png ending: /mnt/mmc0/PHOTO1 to PHOTO14,
    // in order, once per round.
    for (int n = 1; n <= 14; ++n)
        round.push_back("/mnt/mmc0/PHOTO" + std::to_string(n));
    std::vector<std::string> twice = round;
    twice.insert(twice.end(), round.begin(), round.end());
    EXPECT_EQ(g_photos, twice);
    // Each of the unit's views comes up; the sonar and bird's-eye views are
    // passed over, said in the log.
    for (S32 v : {CHART_VIEW_PRIORITY, CHART_PLUS_CHART_VIEW_PRIORITY, NO_INFO_CHART_VIEW_PRIORITY})
        EXPECT_NE(std::find(shown.begin(), shown.end(), v), shown.end()) << v;
    for (const char* v : {"SONAR VIEW", "CHART/SONAR COMBO VIEW", "BIRD'S EYE VIEW", "CHART/BIRD'S EYE COMBO VIEW"})
        EXPECT_NE(std::string::npos, log.find(std::string("view ") + v + " is not on this unit, skipped")) << v;
}

// A VIEW line names a view by its display name, in any case, or without its
// last word; a view of the product this unit does not have is passed over,
// any other name stops the script.
TEST_F(PosDemo, ViewLinesNameTheUnitsViewsAndPassOverOthers)
{
    ViewList views;
    struct Case {
        const char* line;
        S32 view; // NO_VIEW_PRIORITY: left as it was
        ERROR_CODE error;
        const char* log;
    } const cases[] = {
        {"VIEW Chart View", CHART_VIEW_PRIORITY, NO_ERROR, "view CHART VIEW (39)"},
        {"view chart/chart combo view   // two charts", CHART_PLUS_CHART_VIEW_PRIORITY, NO_ERROR, nullptr},
        {"VIEW CHART", CHART_VIEW_PRIORITY, NO_ERROR, nullptr},
        {"VIEW Chart No Readouts", NO_INFO_CHART_VIEW_PRIORITY, NO_ERROR, nullptr},
        {"VIEW Sonar View", NO_VIEW_PRIORITY, NO_ERROR, "view SONAR VIEW is not on this unit, skipped"},
        {"VIEW SONAR", NO_VIEW_PRIORITY, NO_ERROR, "view SONAR is not on this unit, skipped"},
        {"VIEW Bird's Eye View", NO_VIEW_PRIORITY, NO_ERROR, "view BIRD'S EYE VIEW is not on this unit, skipped"},
        {"VIEW NOWHERE", NO_VIEW_PRIORITY, ERR_BAD_VIEW, nullptr},
        {"VIEW CHART VIEW VIEW", NO_VIEW_PRIORITY, ERR_BAD_VIEW, nullptr},
    };
    // Each case loads CHAPTER A plus the line, sets the current view to NO_VIEW_PRIORITY after
    // loading so that a skipped or refused line shows as no change, and steps twice. Names match
    // the display name in any case, with a trailing comment and extra spaces allowed. Dropping the
    // last word still matches, as VIEW CHART shows, but adding a word does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start(std::string("CHAPTER A\n") + c.line + "\n");
        H_DATABASE_bUpdateValueS32(FCID_CVEW, NO_VIEW_PRIORITY, P_NORMAL);
        testing::internal::CaptureStdout();
        T_KEYBOARD_vProcessPOSScript();
        T_KEYBOARD_vProcessPOSScript();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(CurrentView(), c.view);
        EXPECT_EQ(T_KEYBOARD_ePOSError(), c.error);
        if (c.log != nullptr) {
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        }
    }
}

// The demonstration layer drawn over a plain screen.
class PosDraw : public PosDemo {
protected:
    // Adds TrueType fonts and a full-screen bitmap to the PosDemo setup; TearDown frees the bitmap
    // before the base teardown runs.
    void SetUp() override
    {
        PosDemo::SetUp();
        G_TRUETYPE_bInit();
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
    }
    void TearDown() override
    {
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        PosDemo::TearDown();
    }
    // Every pixel is painted kBackground first, so any pixel the layer leaves alone reads as
    // kBackground.
    void Draw()
    {
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(bmp, x, y) = kBackground;
        T_KEYBOARD_vDrawPOSMessage(bmp, nullptr);
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            T_KEYBOARD_vProcessPOSScript();
    }
    COLOR At(int x, int y) const { return *G_BITMAP_pcolLogical(bmp, x, y); }
    // Colour of a palette entry, by index.
    static COLOR Pal(U32 i) { return gCOLOR_pcolColorTable[i]; }
    // Reference images are kept as name.png in golden/, next to this source file.
    static std::string ReferencePath(const std::string& name)
    {
        std::string here = tsupport::SourceFile(__FILE__);
        return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
    }
    // Converts the screen to 8-bit RGB bytes, from the bottom row (y = 479) up to row 0. Each
    // pixel splits into 5-bit red, 6-bit green and 5-bit blue, and each field is widened by
    // repeating its top bits. For red, 31 becomes 255 and 16 becomes 132; for green, 63 becomes
    // 255.
    std::vector<png_byte> Rgb() const
    {
        std::vector<png_byte> out;
        for (int y = 479; y >= 0; y--)
            for (int x = 0; x < 800; x++) {
                COLOR v = At(x, y);
                unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                out.push_back((png_byte)((r << 3) | (r >> 2)));
                out.push_back((png_byte)((g << 2) | (g >> 4)));
                out.push_back((png_byte)((b << 3) | (b >> 2)));
            }
        return out;
    }
    // TARROW_UPDATE_GOLDEN=1 rewrites the reference instead of comparing.
    void ExpectMatchesReference(const std::string& name) const
    {
        // With the update variable set, the current screen is written as the reference and nothing
        // is compared. Otherwise the reference is read as RGB, must be 800 × 480 × 3 = 1,152,000
        // bytes, and must match the screen byte for byte; the count of differing bytes is
        // reported.
        std::string path = ReferencePath(name);
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
            std::vector<png_byte> rgb = Rgb();
            img.width = 800;
            img.height = 480;
            img.format = PNG_FORMAT_RGB;
            ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
            return;
        }
        ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
        img.format = PNG_FORMAT_RGB;
        std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
        ASSERT_EQ(want.size(), (size_t)800 * 480 * 3);
        std::vector<png_byte> got = Rgb();
        size_t diff = 0;
        for (size_t i = 0; i < want.size(); i++)
            diff += want[i] != got[i];
        EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
    }
    static constexpr COLOR kBackground = 0x0010;
    BITMAP* bmp = nullptr;
};

TEST_F(PosDraw, BalloonWithMarkersMoreInfoAndExitBox)
{
    // Four steps reach the balloon: CHAPTER, EXITMESSAGEBOX, MOREINFO and BALLOON. The text mixes
    // markers in upper and lower case and with inner spaces, spacing markers that take numbers,
    // and a marker in the middle of a line.
    Start("CHAPTER A\nEXITMESSAGEBOX\nMOREINFO B\n"
          "BALLOON 150 60 420 6 \"Sonar\"\n"
          "[BU] Bullet [ic]and[ BI ] more\n"
          "[HS 40]Indented\n"
          "[vs 12]After a gap\n"
          "Two[VS 0]lines\n"
          "ENDBALLOON\nENDMOREINFO\nCHAPTER B\n");
    Steps(4);
    ASSERT_TRUE(T_KEYBOARD_GetPOSBalloon().bMoreInfo);
    Draw();
    EXPECT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    ExpectMatchesReference("pos_balloon");

    // The bullet sits 5 right and 9 up from the first line's pen.
    const int penX = 150 + 18, penY = 60 + 29 + 34 * 5;
    // With penX = 168 and penY = 60 + 29 + 170 = 259, the probe is pixel (173, 268), and it must
    // be palette colour 35.
    EXPECT_EQ(At(penX + 5, penY + 9), Pal(35));
}

TEST_F(PosDraw, ExitBoxEdges)
{
    Start("CHAPTER A\nEXITMESSAGEBOX\n");
    Steps(2);
    Draw();
    // The box is sized from the width of the exit text in the bold 17 font for the current
    // language, and x = (766 - w) / 2 is its left edge. For example, a text 200 pixels wide puts
    // the edge at 283.
    const U32 w = G_STRING_u32GetWidth(myriad_pro_bold_size17_font_def_ptr,
                                       (const BYTE*)Press_exit_to_leave_demo[nCurrentLanguage()]);
    const int x = (766 - (int)w) / 2;
    // Offsets from the box's left edge and from the top of the screen, with the palette index
    // expected at each.
    struct Probe {
        int dx, dy;
        U32 colour;
    } const probes[] = {
        {0, 0, 32},         {1, 36, 32},           {2, 0, 236},           {2, 34, 236},
        {20, 35, 32},       {(int)w + 33, 36, 32}, {(int)w + 30, 34, 236}, {(int)w + 32, 0, 32},
        {(int)w + 31, 0, 239}, {(int)w + 31, 33, 239},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "at +" << p.dx << ",+" << p.dy);
        EXPECT_EQ(At(x + p.dx, p.dy), Pal(p.colour));
    }
    // Inside: the translucent fill, neither the background nor a frame colour.
    const COLOR inside = At(x + 5, 2);
    EXPECT_NE(inside, kBackground);
    EXPECT_NE(inside, Pal(238));
    // Open at the bottom, nothing outside.
    EXPECT_EQ(At(x - 1, 0), kBackground);
    EXPECT_EQ(At(x + (int)w + 34, 0), kBackground);
    EXPECT_EQ(At(x + 10, 37), kBackground);
}

TEST_F(PosDraw, UnknownTextMarkerStopsTheScript)
{
    struct Case {
        const char* text;
        ERROR_CODE error;
    } const cases[] = {
        {"[XX] what", ERR_BAD_ANNOTATION},
        {"[HS] no number", ERR_BAD_ANNOTATION},
        {"[VS x]", ERR_BAD_ANNOTATION},
        {"[BU never closed", ERR_BAD_ANNOTATION},
        {"ends in [", ERR_BAD_ANNOTATION},
        {"[B]", ERR_BAD_ANNOTATION},
        {"[ ic ][Bi][bu][hs 9999]", NO_ERROR},
        {"plain ] text", NO_ERROR},
    };
    // Each case puts the text in a one-line balloon followed by SET SDBO 5, steps through CHAPTER
    // and BALLOON, draws, and checks the error. [B] is refused, while [hs 9999] and a lone ] are
    // accepted. SDBO is then cleared and one more step taken: it comes back as 5 only when there
    // was no error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Start(std::string("CHAPTER A\nBALLOON 10 10 300 1 \"T\"\n") + c.text + "\nENDBALLOON\nSET SDBO 5\n");
        Steps(2);
        Draw();
        EXPECT_EQ(T_KEYBOARD_ePOSError(), c.error);
        H_DATABASE_bUpdateValueU32(FCID_SDBO, 0, P_NORMAL);
        Steps(1);
        EXPECT_EQ(Item("SDBO"), c.error == NO_ERROR ? 5u : 0u); // an error freezes the script
    }
    // The frozen script shows the error text alone.
    Start("CHAPTER A\nBALLOON 10 10 300 1 \"T\"\n[ZZ]\nENDBALLOON\n");
    // The two drawings of the frozen script are compared with the pos_annotation_error reference.
    Steps(2);
    Draw();
    Draw();
    ExpectMatchesReference("pos_annotation_error");
}

// A stand-in memory-card task that fills the requested photo page.
class PosPhoto : public PosDraw {
protected:
    // Adds an empty dev directory under the root, an initialised screen, and a thread answering
    // M_MMC, which FCID_TMMC publishes as the card task's mailbox.
    void SetUp() override
    {
        PosDraw::SetUp();
        ASSERT_EQ(mkdir((root_ + "/dev").c_str(), 0755), 0);
        H_DISPLAY_vInitScreen(0);
        H_DATABASE_bUpdateEverythingU32(FCID_TMMC, M_MMC, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        server = std::thread([this] {
            // Polls M_MMC every millisecond until stop is set. For a bitmap load request, the file
            // name is recorded under namesLock, the page is filled with kPhoto, and the name is
            // freed and cleared. Every message received is then dumped.
            while (!stop) {
                MsgHeader* m = L_MBOX_Receive(M_MMC);
                if (!m) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                auto* load = reinterpret_cast<MSG_LOAD_BITMAP*>(m);
                if (load->header.Cmd == CMD_ID_LOAD_BMP) {
                    {
                        std::lock_guard<std::mutex> lock(namesLock);
                        names.push_back(load->pFileName);
                    }
                    for (int y = 0; y < 480; y++)
                        for (int x = 0; x < 800; x++)
                            *G_BITMAP_pcolLogical(load->pBitmap, x, y) = kPhoto;
                    H_MEMORY_vFree(load->pFileName);
                    load->pFileName = nullptr;
                }
                H_MEMORY_vDumpMail(m);
            }
        });
    }
    void TearDown() override
    {
        // The thread is stopped and joined before the restart, so no request is still being
        // answered while the demonstration shuts down.
        stop = true;
        server.join();
        T_KEYBOARD_vRestartTutorial(); // gives the photo's page back
        H_DATABASE_vDeleteEntry(FCID_TMMC);
        DD_LCD_vRelease();
        PosDraw::TearDown();
    }
    static constexpr COLOR kPhoto = 0x07E0;
    // names is written by the server thread and read by the test, so both take namesLock.
    std::mutex namesLock;
    std::vector<std::string> names; // the pictures asked for, as named
    std::atomic<bool> stop{false};
    std::thread server;
};

TEST_F(PosPhoto, PhotoFromTheCardIsDrawnUnderTheBalloonUntilOff)
{
    // Three steps: CHAPTER, PHOTO and BALLOON. The file only has to exist, since the server thread
    // supplies the picture.
    std::ofstream(root_ + "/mnt/mmc0/PHOTO3.png") << "png";
    Start("CHAPTER A\nPHOTO PHOTO3.png\nBALLOON 100 100 300 1 \"T\"\nline\nENDBALLOON\nPHOTO off\n");
    Steps(3);
    ASSERT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    {
        // Named as the unit names the card's root, wherever it lies here.
        std::lock_guard<std::mutex> lock(namesLock);
        // The requested name ends in an upper-case .PNG, although the script wrote .png.
        EXPECT_EQ(names, std::vector<std::string>{"/mnt/mmc0/PHOTO3.PNG"});
    }
    Draw();
    // The photo covers the corners of the screen and lies under the balloon, which is drawn over
    // it near (150, 120).
    EXPECT_EQ(At(5, 400), kPhoto);
    EXPECT_EQ(At(790, 5), kPhoto);
    EXPECT_NE(At(150, 120), kPhoto); // the balloon over it
    // The PHOTO off step takes the photo away, and the screen shows the background again.
    Steps(1);
    Draw();
    EXPECT_EQ(At(5, 400), kBackground);
    EXPECT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
}

// The view task draws the demonstration holding its lock; a step that takes
// the photo away waits for the drawing instead of freeing the page under it.
TEST_F(PosPhoto, PhotoOffWaitsWhileTheDrawingHoldsTheDemonstration)
{
    std::ofstream(root_ + "/mnt/mmc0/PHOTO3.png") << "png";
    Start("CHAPTER A\nPHOTO PHOTO3.png\nPHOTO OFF\n");
    // After CHAPTER and PHOTO the photo is up; the PHOTO OFF step then runs on its own thread.
    Steps(2);
    ASSERT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    std::atomic<bool> stepped{false};
    std::thread step;
    {
        // While this scope holds RES_POS_TUTORIAL, the step must block. The wait ends as soon as
        // the step finishes or a waiter appears on the mutex, and only the second outcome passes
        // the checks below.
        L_MUTEX_Scope<RES_POS_TUTORIAL> drawing; // as the view task holds it
        step = std::thread([&] {
            T_KEYBOARD_vProcessPOSScript(); // PHOTO OFF
            stepped = true;
        });
        EXPECT_TRUE(tsupport::WaitUntil(
            [&] { return stepped.load() || L_MUTEX_u32Waiters(RES_POS_TUTORIAL) > 0; }, 10000));
        Draw(); // the drawing thread's own lock again
        EXPECT_EQ(At(5, 400), kPhoto) << "the photo was taken away while it was being drawn";
        EXPECT_FALSE(stepped.load()) << "the step ran while the demonstration was held";
    }
    // Once the scope has ended the step gets the lock and finishes, and the next drawing shows the
    // background.
    step.join();
    Draw();
    EXPECT_EQ(At(5, 400), kBackground);
}

// Each photo's request to the card task is freed once answered: a few
// hundred photos leave every pool as they found it.
TEST_F(PosPhoto, PhotoStepsLeaveEveryPoolAsTheyFoundIt)
{
    std::ofstream(root_ + "/mnt/mmc0/PHOTO3.png") << "png";
    // The first round is CHAPTER plus five lines; each later round is taken as five steps below,
    // showing and removing the photo once.
    Start("CHAPTER A\nPHOTO PHOTO3.png\nWAIT 0.1\nSPLASH\nPHOTO OFF\nENDCHAPTER\n");
    // Free block count of every memory pool, in pool order.
    auto freeBlocks = [] {
        std::vector<U32> n;
        for (U32 p = 0; p < H_MEMORY_POOLS; ++p)
            n.push_back(H_MEMORY_u32FreeBlocks(p));
        return n;
    };
    Steps(6); // one round first: anything taken once for good is taken
    ASSERT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    const std::vector<U32> before = freeBlocks();
    constexpr int kPhotos = 300;
    testing::internal::CaptureStdout();
    // 300 rounds: the log must report the photo shown 300 times, and every pool must have as many
    // free blocks as before.
    for (int i = 0; i < kPhotos; ++i)
        Steps(5);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    size_t shown = 0;
    // Counts occurrences by searching again from one character past each hit.
    for (size_t at = log.find("photo PHOTO3.png shown"); at != std::string::npos;
         at = log.find("photo PHOTO3.png shown", at + 1))
        ++shown;
    EXPECT_EQ(shown, (size_t)kPhotos);
    EXPECT_EQ(freeBlocks(), before);
}

// The demonstration driven through the keyboard task: its messages, its
// key scans and its timer steps.
class PosDemoTask : public PosDemo {
protected:
    void SetUp() override
    {
        PosDemo::SetUp();
        // Starts with every raw key released, cursor key mode 3, both click semaphores set
        // pending, and the task's mailbox emptied.
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        H_KEYBOARD_vSetCursorKeyMode(3);
        for (SEMA sm : {SEMA_KEYCLICK_BAD, SEMA_KEYCLICK_GOOD})
            L_SEMA_SetPending(sm);
        Pump();
        // As at power-on: the keyboard task takes the system state's
        // notifications only from CMD_ID_RUN_SYSTEM on.
        H_DATABASE_vUnregisterMailbox(FCID_CCST, M_KEYB);
        // State 6 is written while the task is not registered for it. The run-system message and
        // the pump that follows bring the task into point-of-sale mode, which the tests check
        // through bPOSMode.
        SetState(STATE_POINT_OF_SALE_VALUE);
        Message(CMD_ID_RUN_SYSTEM);
        Pump();
    }
    void TearDown() override
    {
        // Releases every key and scans once so that no key is left down. It then leaves
        // point-of-sale mode with state 1, lets the task handle that, and deletes the language
        // item before the base teardown.
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        T_KEYBOARD_vScanKeys();
        SetState(1);
        Pump();
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        PosDemo::TearDown();
    }
    static constexpr U32 STATE_POINT_OF_SALE_VALUE = 6;
    void SetState(U32 state)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_CCST, state, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    }
    void Message(CMD_ID cmd)
    {
        auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        m->Cmd = cmd;
        T_KEYBOARD_vHandleMessage(&m->msghdr);
    }
    // Tells the task that an item changed, as the database's notification would; the card tests
    // use it for CSD0 and CSD1.
    void NewData(const char* id)
    {
        auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = H_ITEMS_KeyFromText(id);
        T_KEYBOARD_vHandleMessage(&m->Header.msghdr);
    }
    // The keyboard task reading its own mailbox.
    void Pump()
    {
        // Handles messages until the mailbox is empty, including any that the handling itself
        // posts to M_KEYB.
        while (MsgHeader* m = L_MBOX_Receive(M_KEYB))
            T_KEYBOARD_vHandleMessage(m);
    }
    // A press and a release, each followed by a scan and a pump, so the task sees one full key
    // change.
    void Tap(DKEY k)
    {
        for (BOOLEAN down : {TRUE, FALSE}) {
            DD_KEYBOARD_vSetRawState(k, down);
            T_KEYBOARD_vScanKeys();
            Pump();
        }
    }
    // One firing of the demonstration timer, after which whatever it posted is handled.
    void Step()
    {
        T_KEYBOARD_vPOSTimerStep();
        Pump();
    }
    // A manual clock, so time passes only when a test moves it.
    keystest::ManualClock clock;
};

TEST_F(PosDemoTask, WithoutAnyScriptTheFourViewsCycleAndAShopperPausesThem)
{
    // With the language item at 1 and no card script, the first step starts the built-in view
    // cycle (bUseDefaultPOS), which takes no keys.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 1, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    POS_STATUS st = T_KEYBOARD_POSStatus();
    ASSERT_TRUE(st.bPOSMode);
    EXPECT_TRUE(st.bTimer);
    EXPECT_EQ(st.timerMs, 100);
    // Before the first step the task is in point-of-sale mode, with a 100 ms timer and CKCK FALSE.
    EXPECT_EQ(Item("CKCK"), (U32)FALSE);

    Step();
    st = T_KEYBOARD_POSStatus();
    EXPECT_TRUE(st.bTutorialStarted);
    EXPECT_TRUE(st.bUseDefaultPOS);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT), nullptr); // no keys taken

    // The view each step of the cycle makes current, and the time it sets until the next step.
    struct Row {
        LAYER_ID view;
        TICKS ms;
    } const rows[] = {{CHART_PLUS_2D_VIEW_PRIORITY, 5000},
                      {CHART_PLUS_2D_VIEW_PRIORITY, 25000},
                      {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 15000},
                      {SONAR_VIEW_PRIORITY, 15000}};
    // The step is kept from an earlier demonstration; five steps also wrap.
    const U32 first = T_KEYBOARD_POSStatus().u32POSScriptIndex;
    // Five steps from the kept index. With first = 2, for example, rows 2, 3, 0, 1 and 2 are used,
    // so one row repeats and the wrap is checked.
    for (U32 i = 0; i < 5; ++i) {
        const Row& r = rows[(first + i) % 4];
        Step();
        EXPECT_EQ((S32)Item("CVEW"), (S32)r.view);
        EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, r.ms);
    }

    // A shopper's key: MENU still reaches the view as a down and an up, and the timer becomes
    // 180000 ms with CKCK set TRUE.
    RegisterView(KEY_MENU);
    Tap(DKEY_MENU); // the shopper's key still reaches the view
    EXPECT_EQ(keystest::Drain(kViewBox).size(), 2u);
    st = T_KEYBOARD_POSStatus();
    EXPECT_TRUE(st.bPOSKeyPressDetected);
    EXPECT_EQ(st.timerMs, 180000);
    EXPECT_EQ(Item("CKCK"), (U32)TRUE);

    // The next step ends the pause: the key press is forgotten, CKCK goes back to FALSE, and the
    // timer is 2 ms. The step after that shows the first row, with 5000 ms, and advances the index
    // to 1.
    Step(); // three minutes later: back to the first view
    EXPECT_FALSE(T_KEYBOARD_POSStatus().bPOSKeyPressDetected);
    EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, 2);
    EXPECT_EQ(Item("CKCK"), (U32)FALSE);
    Step();
    EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, 5000);
    EXPECT_EQ(T_KEYBOARD_POSStatus().u32POSScriptIndex, 1u);
}

TEST_F(PosDemoTask, ScriptTakesTheKeysAndExitGivesThreeMinutesOfFreeUse)
{
    // A card script is present, so the first step starts it. The task then holds EXIT itself, on
    // M_KEYB, and leaves POWER alone.
    Card("CHAPTER A\nSET SDBO 4\nWAIT 1\nKEY +\n");
    RegisterView(KEY_VIEW | KEY_ZOOM_IN);
    Step();
    POS_STATUS st = T_KEYBOARD_POSStatus();
    ASSERT_TRUE(st.bInTutorial);
    EXPECT_FALSE(st.bUseDefaultPOS);
    ASSERT_NE(T_KEYBOARD_pHeadOf(HKEY_EXIT), nullptr);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT)->mailbox, M_KEYB);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_POWER), nullptr);

    Step(); // the preamble presses VIEW for the view, not for the demonstration
    auto got = keystest::Drain(kViewBox);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(reinterpret_cast<MSG_KEY_CHANGE*>(got[0])->key, KEY_VIEW);
    for (MsgHeader* m : got)
        H_MEMORY_vFree(m);
    // The preamble then waits 10000 ms. With it skipped, CHAPTER, SET and WAIT run, leaving SDBO
    // at 4 and a 1000 ms timer.
    EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, 10000);
    T_KEYBOARD_vPOSSkipPreamble();
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Item("SDBO"), 4u);
    EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, 1000);

    Tap(DKEY_ZOOM_IN); // the script holds the key: refused, nothing reaches the view
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(keystest::Drain(kViewBox).empty());
    EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, 1000); // not an interruption

    // EXIT ends the script with a good click, gives EXIT back, and starts 180000 ms of free use
    // with CKCK TRUE.
    Tap(DKEY_EXIT);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    st = T_KEYBOARD_POSStatus();
    EXPECT_FALSE(st.bInTutorial);
    EXPECT_EQ(st.timerMs, 180000);
    EXPECT_EQ(Item("CKCK"), (U32)TRUE);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT), nullptr);

    Tap(DKEY_ZOOM_IN); // free use: the view has the key again
    EXPECT_EQ(keystest::Drain(kViewBox).size(), 2u);
    // A key pressed during free use leaves the timer at 180000 ms.
    EXPECT_EQ(T_KEYBOARD_POSStatus().timerMs, 180000);

    Step(); // no key for three minutes: the demonstration starts again
    EXPECT_TRUE(T_KEYBOARD_POSStatus().bInTutorial);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT)->mailbox, M_KEYB);
}

TEST_F(PosDemoTask, CursorRightEntersTheOfferedChapter)
{
    // MAIN offers EXTRA for nine seconds. EXTRA sets SDBO to 7, and MAIN sets it to 1 once the
    // offer has ended.
    Card("CHAPTER MAIN\nMOREINFO EXTRA\nWAIT 9\nENDMOREINFO\nSET SDBO 1\nENDCHAPTER\n"
         "CHAPTER EXTRA\nSET SDBO 7\nENDCHAPTER\n");
    Step();
    T_KEYBOARD_vPOSSkipPreamble();
    Tap(DKEY_CURSOR_RIGHT); // nothing offered yet
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    Step(); // CHAPTER
    Step(); // MOREINFO
    // After CHAPTER and MOREINFO the offer is up. Cursor right gives a good click and makes
    // chapter 1 active, and its SET runs on the next step.
    Tap(DKEY_CURSOR_RIGHT);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(T_KEYBOARD_s32POSActiveChapter(), 1);
    Step();
    EXPECT_EQ(Item("SDBO"), 7u);
    Step(); // its end returns after ENDMOREINFO
    // Back in chapter 0, this step runs the line after ENDMOREINFO, SET SDBO 1.
    Step();
    EXPECT_EQ(T_KEYBOARD_s32POSActiveChapter(), 0);
    EXPECT_EQ(Item("SDBO"), 1u);
}

TEST_F(PosDemoTask, CardChangeRestartsOnlyWithAScriptAndLeavingGivesTheKeysBack)
{
    // A one-line card script that waits; the first step starts it.
    Card("CHAPTER A\nWAIT 1\n");
    Step();
    ASSERT_TRUE(T_KEYBOARD_POSStatus().bInTutorial);

    NewData("CSD1"); // card 1 holds no script
    EXPECT_TRUE(T_KEYBOARD_POSStatus().bInTutorial);
    // A change on card 0 stops the demonstration once the message is pumped: it is no longer
    // started, the timer is 100 ms, and EXIT is given back. The next step starts it again and
    // takes EXIT.
    NewData("CSD0");
    Pump();
    POS_STATUS st = T_KEYBOARD_POSStatus();
    EXPECT_FALSE(st.bTutorialStarted);
    EXPECT_EQ(st.timerMs, 100);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT), nullptr);

    Step();
    ASSERT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT)->mailbox, M_KEYB);
    // Leaving the point-of-sale state turns mode and timer off, sets CKCK TRUE and gives EXIT
    // back.
    SetState(1);
    Pump();
    st = T_KEYBOARD_POSStatus();
    EXPECT_FALSE(st.bPOSMode);
    EXPECT_FALSE(st.bTimer);
    EXPECT_EQ(Item("CKCK"), (U32)TRUE);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT), nullptr);
    Tap(DKEY_MENU); // not a demonstration any more: no interruption
    EXPECT_FALSE(T_KEYBOARD_POSStatus().bPOSKeyPressDetected);
}

} // namespace
