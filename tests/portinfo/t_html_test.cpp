// The HTML task on the test thread: its requests, the home-page search, page
// loads with their buttons and start positions, refused paths, the redirect
// of an empty page, the pane geometry and the scroll keys.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "portinfo/t_html_internal.h"
#include "support/t_card_reads.h"
#include "support/t_support.h"
#include "ui/u_keyboard.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"

#include "htk_support.h"

namespace {

// One load request as Take copies it out of the mailbox. The strings are copied, so the message's
// own buffers can be freed at once.
struct Request {
    std::string url; // "(null)" for a reload
    std::string comment;
    HTML_DEVICE device;
    BOOLEAN relative;
    BOOLEAN redirect;
};

// Each test gets a fresh temporary device root, a reset task and an empty M_HTML. The task's
// messages are handled on this thread by T_HTML_vHandleMessage, and requests it queues wait in
// M_HTML until Run handles them or Take drains them.
class HtmlTask : public ::testing::Test {
protected:
    // Temporary folder exported as TARROW_DEVROOT. Card pages live under its "mnt/<card>"
    // subfolder.
    std::string root;
    void SetUp() override
    {
        static std::once_flag once;
        // Kernel start and the mailbox's semaphore are set up once per process. Every other step
        // here repeats for each test.
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_MBOX_DefineSema(M_HTML, SEMA_MBOX_HTML);
        });
        H_DATABASE_vInit();
        htk_test::InstallFonts();
        root = tsupport::MakeTempDir("html");
        // The last argument 1 overwrites any earlier value, so each test points at its own folder.
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        T_HTML_vReset();
        // Discards requests left in M_HTML by an earlier test or by the reset.
        Take();
        // Both click semaphores start pending, so a later L_SEMA_bSignalled check sees only clicks
        // raised during this test.
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
    }
    void TearDown() override
    {
        // The mailbox is emptied before the reset, so queued messages and their strings are freed
        // rather than left for the next test.
        Take();
        T_HTML_vReset();
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }
    // A page file under a card's mount folder.
    void Write(const std::string& card, const std::string& path, const std::string& html)
    {
        // For example, card "mmc0" and path "a/b.pbp" give root + "/mnt/mmc0/a/b.pbp".
        std::string full = root + "/mnt/" + card + "/" + path;
        // Creates every parent folder, one '/' at a time. Starting at index 1 skips the leading
        // '/', and mkdir failing on a folder that already exists is ignored.
        for (size_t i = 1; i < full.size(); i++)
            if (full[i] == '/')
                mkdir(full.substr(0, i).c_str(), 0755);
        FILE* f = fopen(full.c_str(), "wb");
        // ASSERT in a void helper ends only this call; the test carries on and fails later on the
        // missing page.
        ASSERT_NE(f, nullptr) << full;
        fwrite(html.data(), 1, html.size(), f);
        fclose(f);
    }
    // The requests waiting in the task's mailbox, taken out.
    std::vector<Request> Take()
    {
        std::vector<Request> out;
        while (MsgHeader* m = L_MBOX_Receive(M_HTML)) {
            auto* r = reinterpret_cast<MSG_HTML_LOAD_URL*>(m);
            // Only load requests are recorded; every other message is just freed.
            if (r->header.Cmd == CMD_ID_HTML_LOAD_URL) {
                // A null URL, as a refresh sends, is recorded as "(null)".
                out.push_back({r->pURL ? r->pURL : "(null)", r->pSearchComment ? r->pSearchComment : "(null)",
                               r->eDevice, r->bRelative, r->bRedirect});
                // The URL and the comment are separate H_MEMORY blocks and are freed before the
                // message itself.
                if (r->pURL)
                    H_MEMORY_vFree(r->pURL);
                if (r->pSearchComment)
                    H_MEMORY_vFree(r->pSearchComment);
            }
            H_MEMORY_vFree(m);
        }
        return out;
    }
    // Runs the task on what waits in its mailbox until it is empty.
    void Run()
    {
        // Handling one message may queue further requests, so twenty rounds bound a task that
        // keeps feeding itself.
        for (int guard = 0; guard < 20; guard++) {
            MsgHeader* m = L_MBOX_Receive(M_HTML);
            if (m == nullptr)
                return;
            T_HTML_vHandleMessage(m);
        }
        // Reached after twenty handled messages, even if the twentieth left the mailbox empty.
        FAIL() << "the task keeps sending itself requests";
    }
    // Puts the database in the state the task looks at when it starts: cards present or not, a 50
    // percent split, and the pilot-book view in the right pane.
    void Start(BOOLEAN card0, BOOLEAN card1 = FALSE)
    {
        H_DATABASE_bUpdateValueBoolean(FCID_CSD0, card0, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_CSD1, card1, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SZCH, 50, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CVAS, SPLIT_RIGHT_WINDOW, P_NORMAL);
        // Drops requests the updates above may have queued, so only what RUN_SYSTEM causes
        // remains.
        Take();
        // The message is built in H_MEMORY storage, like those Take frees, and handed to the task
        // without passing through the mailbox.
        auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        m->Cmd = CMD_ID_RUN_SYSTEM;
        T_HTML_vHandleMessage(&m->msghdr);
    }
    void Open(const char* url, BOOLEAN relative = FALSE, const char* comment = nullptr,
              HTML_DEVICE device = HTML_DEVICE_MMC0)
    {
        // Queues the request in M_HTML and lets Run handle it together with anything it causes.
        T_HTML_vLoadURL(0, url, device, comment, relative);
        Run();
    }
    // Builds a key message and handles it at once. count is the number of steps: 2 moves the page
    // two cursor steps, 19 to 38.
    void Key(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP, U32 count = 1)
    {
        auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
        m->header.Cmd = CMD_ID_KEY_CHANGE;
        m->key = key;
        m->state = state;
        m->cursor = cursor;
        m->count = count;
        T_HTML_vHandleMessage(&m->header.msghdr);
        Run();
    }
    BOOLEAN Ippb()
    {
        // 2 is neither TRUE nor FALSE, so a fetch that leaves v untouched fails a comparison with
        // either.
        BOOLEAN v = 2;
        H_DATABASE_bFetchBoolean(FCID_IPPB, &v, nullptr, nullptr);
        return v;
    }
    // Returned by reference, so tests may read fields and also set ones such as eLinkState or
    // StartPos.
    HTML_BROWSER_INFO& B() { return T_HTML_Browser(); }
};

// Each case checks that the URL is lower-cased and cut after its first ".htm" in any case, with
// ".pbp" put in its place. "A.HTM.htm" shows the cut is at the first match, and "x.pbp" shows
// other names pass unchanged.
TEST_F(HtmlTask, RequestsLowerCaseTheUrlAndEndItAtTheFirstHtm)
{
    struct Case {
        const char* in;
        const char* sent;
    } cases[] = {{"Pages/Port.HTML", "pages/port.pbp"}, {"a.htm#b", "a.pbp"}, {"x.pbp", "x.pbp"},
                 {"A.HTM.htm", "a.pbp"}};
    for (const Case& c : cases) {
        T_HTML_vLoadURL(0, c.in, HTML_DEVICE_MMC1, "Harbour Office", TRUE);
        std::vector<Request> r = Take();
        ASSERT_EQ(r.size(), 1u) << c.in;
        EXPECT_EQ(r[0].url, c.sent);
        EXPECT_EQ(r[0].comment, "Harbour Office");
        EXPECT_EQ(r[0].device, HTML_DEVICE_MMC1);
        EXPECT_TRUE(r[0].relative);
    }
    // A refresh is a request with no URL and an undefined device.
    T_HTML_vRefreshAllBrowsers();
    std::vector<Request> r = Take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].url, "(null)");
    EXPECT_EQ(r[0].device, HTML_DEVICE_UNDEF);
    // A URL the task could not keep is not sent at all.
    T_HTML_vLoadURL(0, std::string(600, 'a').c_str(), HTML_DEVICE_MMC0, nullptr, FALSE);
    EXPECT_TRUE(Take().empty());
}

TEST_F(HtmlTask, MadeUrlsAndPageNumbers)
{
    char* u = T_HTML_psMakeURL("file", nullptr, HTML_DEVICE_MMC0, "rudirara/charts/pb/index.pbp");
    EXPECT_STREQ(u, "file:///mnt/mmc0/rudirara/charts/pb/index.pbp");
    H_MEMORY_vFree(u);
    u = T_HTML_psMakeURL("file", "h", HTML_DEVICE_NAND, "x");
    EXPECT_STREQ(u, "file://hx");
    H_MEMORY_vFree(u);
    // An over-long path is cut so the whole URL is 511 characters.
    u = T_HTML_psMakeURL("file", nullptr, HTML_DEVICE_MMC1, std::string(600, 'p').c_str());
    EXPECT_EQ(strlen(u), 511u);
    H_MEMORY_vFree(u);

    struct Case {
        const char* url;
        S32 n;
    } cases[] = {{"file:/mnt/mmc0/pb/7.pbp", 7},       {"file:/mnt/mmc0/pb/intro.pbp", 0},
                 {"file:/mnt/mmc0/pb/12a.pbp", 0},     {"file:/mnt/mmc0/p.b/7", 0},
                 {"file:/x/1234567890123456.pbp", 0}, {"file:/x/123456789012345.pbp", 0},
                 {"file:/x/.pbp", 0},                 {"7.pbp", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(T_HTML_nGetPageNumber(c.url), c.n) << c.url;
    // The 15-digit "123456789012345" gives 0 while the 15-digit "000000000000042" gives 42:
    // leading zeros are accepted and a large value gives 0.
    EXPECT_EQ(T_HTML_nGetPageNumber("file:/x/000000000000042.pbp"), 42);
}

TEST_F(HtmlTask, HomePageOfSlotZeroWinsAndIppbTellsWhetherThereIsOne)
{
    // Both cards are present but neither has an index, so there is no pilot book and no request.
    Start(TRUE, TRUE);
    EXPECT_EQ(Ippb(), FALSE);
    EXPECT_TRUE(Take().empty());

    Write("mmc0", "rudirara/charts/pb/index.pbp", "zero");
    Write("mmc1", "rudirara/charts/pb/index.pbp", "one");
    // The home page loads inside the call rather than through a queued request.
    T_HTML_vLoadHomepage();
    EXPECT_TRUE(Take().empty()) << "loaded at once";
    // The stored URL has a single slash after "file:".
    EXPECT_STREQ(B().cURL, "file:/mnt/mmc0/rudirara/charts/pb/index.pbp");
    EXPECT_EQ(B().eDevice, HTML_DEVICE_MMC0);
    EXPECT_TRUE(B().bActiveBitmapValid);
    EXPECT_EQ(Ippb(), TRUE);

    // With slot 0 gone, the home page comes from slot 1.
    H_DATABASE_bUpdateValueBoolean(FCID_CSD0, FALSE, P_NORMAL);
    Take();
    T_HTML_vLoadHomepage();
    EXPECT_STREQ(B().cURL, "file:/mnt/mmc1/rudirara/charts/pb/index.pbp");
    EXPECT_EQ(B().eDevice, HTML_DEVICE_MMC1);
    EXPECT_EQ(Ippb(), TRUE);
}

// "IPPB" follows the home page's load, not the index file's existence: an
// index the load refuses announces no pilot book, and the other card's
// index is tried.
TEST_F(HtmlTask, PilotBookIsAnnouncedOnlyWhenItsIndexLoads)
{
    // A file outside the card folders, used as the symlink target.
    const std::string outside = root + "/outside.pbp";
    FILE* f = fopen(outside.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("off the card", f);
    fclose(f);
    struct Case {
        const char* name;
        const char* index0; // nullptr: none; "->": a link off the card
        const char* index1;
        BOOLEAN ippb;
        const char* shown; // the page loaded, or nullptr for none
    } cases[] = {
        {"empty index", "", nullptr, FALSE, nullptr},
        {"index linked off the card", "->", nullptr, FALSE, nullptr},
        {"empty index, other card whole", "", "one", TRUE, "file:/mnt/mmc1/rudirara/charts/pb/index.pbp"},
        {"both whole", "zero", "one", TRUE, "file:/mnt/mmc0/rudirara/charts/pb/index.pbp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty cards and a reset task, so nothing carries over from the
        // case before.
        tsupport::RemoveTree(root + "/mnt");
        const char* indexes[2] = {c.index0, c.index1};
        for (int slot = 0; slot < 2; slot++) {
            const std::string card = slot == 0 ? "mmc0" : "mmc1";
            if (indexes[slot] == nullptr)
                continue;
            if (strcmp(indexes[slot], "->") == 0) {
                // An empty file written only to create the folders the symlink goes into.
                Write(card, "rudirara/charts/pb/x", "");
                ASSERT_EQ(symlink(outside.c_str(), (root + "/mnt/" + card + "/rudirara/charts/pb/index.pbp").c_str()),
                          0);
            } else {
                Write(card, "rudirara/charts/pb/index.pbp", indexes[slot]);
            }
        }
        T_HTML_vReset();
        Start(TRUE, TRUE);
        // Handles any requests the start queued before the checks.
        Run();
        EXPECT_EQ(Ippb(), c.ippb);
        // When no page loaded, cURL is expected to be empty.
        EXPECT_STREQ(B().cURL, c.shown != nullptr ? c.shown : "");
    }
}

TEST_F(HtmlTask, ButtonsFollowTheNeighbouringPages)
{
    Write("mmc0", "rudirara/charts/pb/index.pbp", "<a href=\"sub/index.pbp\">sub</a>");
    Write("mmc0", "rudirara/charts/pb/6.pbp", "six");
    Write("mmc0", "rudirara/charts/pb/7.pbp", "seven");
    Write("mmc0", "rudirara/charts/pb/intro.pbp", "intro");
    Write("mmc0", "rudirara/charts/pb/sub/index.pbp", "sub index");
    Start(TRUE);
    Run();
    // Previous and next need a neighbouring numbered page on the card: 7 has 6 but no 8, and 6 has
    // 7 but no 5. A named page has neither, and home is off only on the top index.
    struct Case {
        const char* page;
        BOOLEAN prev, home, next;
    } cases[] = {
        {"file:///mnt/mmc0/rudirara/charts/pb/7.pbp", TRUE, TRUE, FALSE},
        {"file:///mnt/mmc0/rudirara/charts/pb/6.pbp", FALSE, TRUE, TRUE},
        {"file:///mnt/mmc0/rudirara/charts/pb/intro.pbp", FALSE, TRUE, FALSE},
        {"file:///mnt/mmc0/rudirara/charts/pb/index.pbp", FALSE, FALSE, FALSE},
        {"file:///mnt/mmc0/rudirara/charts/pb/sub/index.pbp", FALSE, TRUE, FALSE},
    };
    for (const Case& c : cases) {
        Open(c.page);
        EXPECT_EQ(std::string(B().cURL), std::string("file:") + (c.page + 7)) << c.page;
        EXPECT_EQ(B().bPrevEnable, c.prev) << c.page;
        EXPECT_EQ(B().bHomeEnable, c.home) << c.page;
        EXPECT_EQ(B().bNextEnable, c.next) << c.page;
    }
    // On the sub-folder's index, home leads one folder up.
    B().eLinkState = LINK_STATE_HOME;
    Key(KEY_GOTO, KEY_DOWN);
    EXPECT_STREQ(B().cURL, "file:/mnt/mmc0/rudirara/charts/pb/index.pbp");
    // Previous from 7 requests ./6.pbp relative to it.
    Open("file:///mnt/mmc0/rudirara/charts/pb/7.pbp");
    B().eLinkState = LINK_STATE_PREVIOUS;
    // Sent without Run, so the request stays in the mailbox to be read instead of handled.
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = KEY_GOTO;
    m->state = KEY_DOWN;
    T_HTML_vHandleMessage(&m->header.msghdr);
    std::vector<Request> r = Take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].url, "./6.pbp");
    EXPECT_TRUE(r[0].relative);
}

TEST_F(HtmlTask, PathsOffTheCardAreRefusedAndTheShownPageStays)
{
    Write("mmc0", "rudirara/charts/pb/index.pbp", "home");
    Write("mmc1", "rudirara/charts/pb/index.pbp", "other card");
    std::string outside = root + "/outside.pbp";
    FILE* f = fopen(outside.c_str(), "wb");
    fputs("secret", f);
    fclose(f);
    mkdir((root + "/mnt/mmc0/rudirara/charts/pb/lnk").c_str(), 0755);
    ASSERT_EQ(symlink(outside.c_str(), (root + "/mnt/mmc0/rudirara/charts/pb/lnk/out.pbp").c_str()), 0);
    Start(TRUE);
    Run();
    ASSERT_STREQ(B().cURL, "file:/mnt/mmc0/rudirara/charts/pb/index.pbp");
    const char* refused[] = {
        "../../../../../outside.pbp",        // relative ".." chain
        "file:///mnt/mmc1/rudirara/charts/pb/index.pbp", // the other card, asked for as slot 0
        "lnk/out.pbp",                       // a link on the card leading off it
        "http://example.org/index.pbp",      // another scheme
    };
    for (const char* url : refused) {
        HTML_BROWSER_INFO& b = B();
        // A start position the refused load must not reset.
        b.StartPos.py = 7;
        // bRelative is TRUE, so each URL is resolved against the shown page.
        EXPECT_FALSE(T_HTML_bLoadPage(0, url, HTML_DEVICE_MMC0, nullptr, TRUE, FALSE)) << url;
        EXPECT_STREQ(b.cURL, "file:/mnt/mmc0/rudirara/charts/pb/index.pbp") << url;
        EXPECT_EQ(b.StartPos.py, 7) << url;
        // A refusal queues nothing, not even a redirect.
        EXPECT_TRUE(Take().empty()) << url;
    }
    // A relative load asked for on the NAND device is refused.
    EXPECT_FALSE(T_HTML_bLoadPage(0, "index.pbp", HTML_DEVICE_NAND, nullptr, TRUE, FALSE));
    // The mmc1 page refused above as slot 0 loads when asked for with its own device.
    EXPECT_TRUE(T_HTML_bLoadPage(0, "file:///mnt/mmc1/rudirara/charts/pb/index.pbp", HTML_DEVICE_MMC1, nullptr,
                                 FALSE, FALSE));
}

// A FIFO named "index.pbp" on one card does not hold the task: the other
// card's pages still load.
TEST_F(HtmlTask, AFifoNamedLikeAPageDoesNotHoldTheTask)
{
    Write("mmc1", "rudirara/charts/pb/index.pbp", "other card");
    const std::string fifo = root + "/mnt/mmc0/rudirara/charts/pb/index.pbp";
    std::filesystem::create_directories(root + "/mnt/mmc0/rudirara/charts/pb");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    BOOLEAN loaded = FALSE;
    // Output during the run is captured and thrown away.
    testing::internal::CaptureStdout();
    // ReturnsPastFifos receives the FIFO's path along with the lambda, and the test needs it to
    // report TRUE.
    EXPECT_TRUE(tsupport::ReturnsPastFifos(
        [&] {
            Start(TRUE, TRUE);
            Run();
            // The result of the load on the FIFO is not checked.
            T_HTML_bLoadPage(0, "file:///mnt/mmc0/rudirara/charts/pb/index.pbp", HTML_DEVICE_MMC0, nullptr, FALSE,
                             FALSE);
            Run();
            loaded = T_HTML_bLoadPage(0, "file:///mnt/mmc1/rudirara/charts/pb/index.pbp", HTML_DEVICE_MMC1,
                                      nullptr, FALSE, FALSE);
        },
        {fifo}));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded);
    EXPECT_STREQ(B().cURL, "file:/mnt/mmc1/rudirara/charts/pb/index.pbp");
}

TEST_F(HtmlTask, AnEmptyPageRedirectsToItsIndexOnce)
{
    Write("mmc0", "rudirara/charts/pb/sub/1.pbp", "one");
    Write("mmc0", "rudirara/charts/pb/sub/2.pbp", "");
    Start(TRUE);
    Open("file:///mnt/mmc0/rudirara/charts/pb/sub/1.pbp");
    ASSERT_STREQ(B().cURL, "file:/mnt/mmc0/rudirara/charts/pb/sub/1.pbp");
    // The empty page fails to load and queues one redirect, to the index one folder up, with the
    // redirect flag set.
    EXPECT_FALSE(T_HTML_bLoadPage(0, "2.pbp", HTML_DEVICE_MMC0, nullptr, TRUE, FALSE));
    std::vector<Request> r = Take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].url, "../index.pbp");
    EXPECT_TRUE(r[0].redirect);
    // The folder above has no index either: the redirect ends there.
    EXPECT_FALSE(T_HTML_bLoadPage(0, "../index.pbp", HTML_DEVICE_MMC0, nullptr, TRUE, TRUE));
    EXPECT_TRUE(Take().empty());
    EXPECT_STREQ(B().cURL, "file:/mnt/mmc0/rudirara/charts/pb/sub/1.pbp");
}

TEST_F(HtmlTask, SearchCommentSetsTheStartAndGeometryFollowsTheSplit)
{
    // Forty lines push the marked text below the first window, so a match must move the start
    // down.
    std::string page = "<p>top</p>";
    for (int i = 0; i < 40; i++)
        page += "line " + std::to_string(i) + "<br>";
    page += "<!-- Harbour Office -->Harbour office text<br>";
    Write("mmc0", "rudirara/charts/pb/1.pbp", page);
    Start(TRUE);
    // These follow the 50 percent split, as the 30 and 40 percent cases below do: 800 - 400 - 3 =
    // 397. The draw bitmap is one pixel wider, matching the one-pixel left margin.
    EXPECT_EQ(B().s32ScreenBitmapWidth, 397);
    EXPECT_EQ(B().s32DrawBitmapWidth, 398);
    EXPECT_EQ(B().s32LeftBitmapMargin, 1);
    EXPECT_EQ(B().GrContext.nHeight, HTML_PAGE_ROWS);
    // "harbour" finds the comment "Harbour Office", so the search ignores case.
    Open("file:///mnt/mmc0/rudirara/charts/pb/1.pbp", FALSE, "harbour");
    EXPECT_GT(B().StartPos.py, 0);
    EXPECT_TRUE(B().bActiveBitmapValid);
    // A comment with no match leaves the page at its top.
    Open("file:///mnt/mmc0/rudirara/charts/pb/1.pbp", FALSE, "Lighthouse");
    EXPECT_EQ(B().StartPos.py, 0);
}

TEST_F(HtmlTask, ScrollKeys)
{
    Write("mmc0", "rudirara/charts/pb/short.pbp", "short");
    std::string page;
    for (int i = 0; i < 60; i++)
        page += "line " + std::to_string(i) + "<br>";
    Write("mmc0", "rudirara/charts/pb/long.pbp", page);
    Start(TRUE);
    Open("file:///mnt/mmc0/rudirara/charts/pb/short.pbp");
    // The short page fits its window, so a downward step is refused with a bad click.
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(B().StartPos.py, 0);
    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);

    Open("file:///mnt/mmc0/rudirara/charts/pb/long.pbp");
    // M is the page's full height and H the window's rows.
    S32 M = B().PageInfo.displayinfo.page_details.max_height, H = HTML_PAGE_ROWS;
    ASSERT_GT(M, H);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH);
    // One cursor step moves 19 rows.
    EXPECT_EQ(B().StartPos.py, 19);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH, 2);
    EXPECT_EQ(B().StartPos.py, 38);
    // ZOOM_OUT pages forward by H - 19 rows and stops where the window meets the page end, at M -
    // H.
    Key(KEY_ZOOM_OUT, KEY_DOWN);
    EXPECT_EQ(B().StartPos.py, std::min(38 + H - 19, M - H));
    Key(KEY_ZOOM_OUT, KEY_DOWN);
    Key(KEY_ZOOM_OUT, KEY_DOWN);
    // By the third press the end is reached and a bad click is signalled.
    EXPECT_EQ(B().StartPos.py, M - H);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    // ZOOM_IN pages back by the same H - 19 rows, stopping at 0.
    Key(KEY_ZOOM_IN, KEY_DOWN);
    EXPECT_EQ(B().StartPos.py, std::max(0, M - H + 19 - H));
    // Up by steps of 19 to the top, where a step is refused.
    B().StartPos.py = 25;
    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_NORTH);
    // From 25: 25 - 19 = 6. The next step stops at 0 with no bad click, and only a step taken from
    // 0 is refused.
    EXPECT_EQ(B().StartPos.py, 6);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_NORTH);
    EXPECT_EQ(B().StartPos.py, 0);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_NORTH);
    EXPECT_EQ(B().StartPos.py, 0);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    // Letting CURSOR go redraws the page, without a click.
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
    Key(KEY_CURSOR, KEY_UP, CURSOR_UP);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_VIEW_UPDATE));
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD));
    // Not showing: the page stays and is not drawn.
    H_DATABASE_bUpdateValueS32(FCID_CVEW, 39, P_NORMAL);
    S32 before = B().StartPos.py;
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH);
    EXPECT_EQ(B().StartPos.py, before);
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    Key(KEY_CURSOR, KEY_UP, CURSOR_UP);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_VIEW_UPDATE));
}

} // namespace

namespace {

TEST_F(HtmlTask, SelectionStepsThroughVisibleLinksThenEnabledButtons)
{
    // Links to 6 and 8 sit at the top; far.pbp follows 60 line breaks, below the first window.
    std::string page = "<a href=\"6.pbp\">six</a> <a href=\"8.pbp\">eight</a>";
    for (int i = 0; i < 60; i++)
        page += "<br>line";
    page += "<a href=\"far.pbp\">far</a>";
    Write("mmc0", "rudirara/charts/pb/7.pbp", page);
    Write("mmc0", "rudirara/charts/pb/6.pbp", "six");
    Write("mmc0", "rudirara/charts/pb/index.pbp", "no links");
    Start(TRUE);
    Run();
    Open("file:///mnt/mmc0/rudirara/charts/pb/7.pbp");
    struct Step {
        CURSOR_POSITION dir;
        LINK_STATE state;
        const char* link;
    } steps[] = {
        {CURSOR_EAST, LINK_STATE_HYPERLINK, "6.pbp"}, {CURSOR_EAST, LINK_STATE_HYPERLINK, "8.pbp"},
        // "far.pbp" lies below the window; next is disabled (no 8.pbp on the card).
        {CURSOR_EAST, LINK_STATE_PREVIOUS, nullptr}, {CURSOR_EAST, LINK_STATE_HOME, nullptr},
        {CURSOR_EAST, LINK_STATE_HYPERLINK, "6.pbp"}, {CURSOR_WEST, LINK_STATE_HOME, nullptr},
        {CURSOR_WEST, LINK_STATE_PREVIOUS, nullptr},  {CURSOR_WEST, LINK_STATE_HYPERLINK, "8.pbp"},
    };
    // East steps run through the visible links, then the enabled buttons, then wrap to the first
    // link. West walks the same order backwards.
    for (const Step& s : steps) {
        Key(KEY_CURSOR, KEY_DOWN, s.dir);
        EXPECT_EQ(B().eLinkState, s.state);
        if (s.link != nullptr) {
            EXPECT_STREQ((const char*)B().LinkInfo.hyper_link, s.link);
        }
    }
    // Following the selected link opens it relative to the page.
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_WEST);
    ASSERT_EQ(B().eLinkState, LINK_STATE_HYPERLINK);
    Key(KEY_GOTO, KEY_DOWN);
    EXPECT_STREQ(B().cURL, "file:/mnt/mmc0/rudirara/charts/pb/6.pbp");

    // No link and every button disabled: the selection ends inactive.
    Open("file:///mnt/mmc0/rudirara/charts/pb/index.pbp");
    B().eLinkState = LINK_STATE_INACTIVE;
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST);
    EXPECT_EQ(B().eLinkState, LINK_STATE_INACTIVE);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_WEST);
    EXPECT_EQ(B().eLinkState, LINK_STATE_INACTIVE);
}

TEST_F(HtmlTask, PaneDrawingCopiesTheFinishedPageAndLeavesGeometryToTheTask)
{
    Write("mmc0", "rudirara/charts/pb/index.pbp", "page");
    // Zero-filled, so pixels the draw leaves alone read 0.
    std::vector<U32> screen(SCREEN_WIDTH * SCREEN_HEIGHT / 2, 0);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bm, screen.data());
    WINDOW_SPECIFICATION pane{};
    // Only s32ClipLeft is named below; the checks read the pane from x 403 and y just under 479,
    // and x 402 lies outside it.
    pane.drawWindow = WINDOW_LOCATION{403, 479, 799, 0};
    // Before a page: the pane in the background colour.
    gCOLOR_pcolColorTable[238] = 0x1234;
    T_HTML_vDrawHtmlView(&bm, &pane);
    EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 500, 200), 0x1234);
    Start(TRUE);
    Run();
    ASSERT_TRUE(B().bActiveBitmapValid);
    T_HTML_vDrawHtmlView(&bm, &pane);
    // The title band's left half: the page's pixel 1 lands at the pane's left edge.
    const COLOR* page = (const COLOR*)B().HtmlActiveBitmap.pBuffer;
    // Pane column 10 shows page column 11, because the page's first column is its one-pixel
    // margin. Row 5 starts 5 * 398 pixels into the 398-wide page.
    EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 403 + 10, 479 - 5), page[5 * 398 + 11]);
    EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 402, 479 - 5), 0);
    // Drawing with unchanged geometry queues nothing.
    EXPECT_TRUE(Take().empty());
    // The split moved: the view task only asks; the task recomputes and draws.
    pane.drawWindow.s32ClipLeft = 243;
    S32 width = B().s32ScreenBitmapWidth;
    T_HTML_vDrawHtmlView(&bm, &pane);
    EXPECT_EQ(B().s32ScreenBitmapWidth, width);
    std::vector<Request> r = Take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].url, "(null)");
    // With a 30 percent split, Run handles the reload and the width becomes 800 - 240 - 3 = 557.
    H_DATABASE_bUpdateValueU32(FCID_SZCH, 30, P_NORMAL);
    pane.drawWindow.s32ClipLeft = 200;
    T_HTML_vDrawHtmlView(&bm, &pane);
    Run();
    EXPECT_EQ(B().s32ScreenBitmapWidth, 800 - 240 - 3);
    EXPECT_TRUE(B().bActiveBitmapValid);
}

} // namespace

namespace {

// Hands the task a valid new-data message for one item directly, without its mailbox. The value is
// stored in u32Val.
void NewData(FOURCHARID id, U32 value)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = id;
    m->dbValue.u32Val = value;
    m->bValid = TRUE;
    T_HTML_vHandleMessage(&m->Header.msghdr);
}

TEST_F(HtmlTask, PaletteAndSplitChangesReload)
{
    struct Case {
        FOURCHARID id;
        U32 value;
        bool linkColour;
    } cases[] = {{FCID_SPAL, 1, true}, {FCID_SPAL, 3, true}, {FCID_SPAL, 2, false}, {FCID_SZCH, 40, false}};
    Start(FALSE);
    for (const Case& c : cases) {
        // Reset before each case, so a rewrite is seen case by case.
        gCOLOR_pcolColorTable[177] = gCOLOR_pcolColorTable[178] = 0x0001;
        H_DATABASE_bUpdateValueU32(c.id, c.value, P_NORMAL);
        NewData(c.id, c.value);
        std::vector<Request> r = Take();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].url, "(null)");
        EXPECT_EQ(gCOLOR_pcolColorTable[177], c.linkColour ? 0xFDC4 : 0x0001) << c.value;
        EXPECT_EQ(gCOLOR_pcolColorTable[178], c.linkColour ? 0xFDC4 : 0x0001) << c.value;
    }
    // The split of 40 percent: the right pane is 800 - 320 - 3 wide.
    EXPECT_EQ(B().s32ScreenBitmapWidth, 477);
    EXPECT_EQ(B().s32DrawBitmapWidth, 478);
    EXPECT_EQ(B().s32LeftBitmapMargin, 1);
}

// The keys are the task's only while its pane shows: GOTO pressed, the zooms
// pressed and let go, CURSOR with repeat; withdrawn once when the view or the
// pane changes away, registered once when it comes back.
TEST_F(HtmlTask, KeysAreRegisteredWhileThePaneShows)
{
    // Points the keyboard item at M_KEYB, so the task's register messages land where drain reads
    // them.
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TKBD, (U32)M_KEYB, P_NORMAL, D_MAILBOX, nullptr,
                                                 DB_NEVER_EXPIRES));
    using Sent = std::vector<std::pair<U32, U32>>; // command, keys
    // Records register and unregister messages and frees every message. Each register must be for
    // M_HTML's view, repeat only on CURSOR, and GOTO only on press while the others act on any
    // change.
    auto drain = [] {
        Sent out;
        while (MsgHeader* m = L_MBOX_Receive(M_KEYB)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
                auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(m);
                EXPECT_EQ(r->mailbox, M_HTML);
                EXPECT_EQ(r->usage, REGISTER_VIEW);
                EXPECT_EQ(r->repeat, r->keys == KEY_CURSOR ? TRUE : FALSE) << r->keys;
                EXPECT_EQ(r->state, r->keys == KEY_GOTO ? KEY_DOWN : KEY_CHANGE) << r->keys;
                out.push_back({(U32)g->Cmd, r->keys});
            } else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
                out.push_back({(U32)g->Cmd, reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(m)->keys});
            }
            H_MEMORY_vFree(m);
        }
        return out;
    };
    // The item written, then its change handed to the task.
    auto change = [](FOURCHARID id, S32 value) {
        H_DATABASE_bUpdateValueS32(id, value, P_NORMAL);
        NewData(id, (U32)value);
    };
    const Sent registered = {{(U32)CMD_ID_REGISTER_FOR_KEYS, KEY_GOTO},
                             {(U32)CMD_ID_REGISTER_FOR_KEYS, KEY_ZOOM_IN | KEY_ZOOM_OUT},
                             {(U32)CMD_ID_REGISTER_FOR_KEYS, KEY_CURSOR}};
    // Withdrawal is one message naming all four keys.
    const Sent withdrawn = {{(U32)CMD_ID_UNREGISTER_FOR_KEYS, KEY_GOTO | KEY_ZOOM_IN | KEY_ZOOM_OUT | KEY_CURSOR}};
    Start(FALSE);
    // Discards what the start sent.
    drain();
    change(FCID_CVEW, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY);
    EXPECT_EQ(drain(), registered);
    change(FCID_CVAS, SPLIT_RIGHT_WINDOW);
    EXPECT_TRUE(drain().empty()) << "registered once";
    change(FCID_CVAS, SPLIT_LEFT_WINDOW);
    EXPECT_EQ(drain(), withdrawn) << "the left pane";
    change(FCID_CVEW, 39);
    EXPECT_TRUE(drain().empty()) << "withdrawn once";
    change(FCID_CVAS, SPLIT_RIGHT_WINDOW);
    EXPECT_TRUE(drain().empty()) << "another view's right pane";
    change(FCID_CVEW, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY);
    EXPECT_EQ(drain(), registered);
    // Removed so later tests do not send key messages to M_KEYB.
    H_DATABASE_vDeleteEntry(FCID_TKBD);
}

} // namespace
