// Screen captures on the card: a PNG that decodes to the screen's pixels and
// a thumbnail file; nothing that looks valid when the card cannot take them.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_golden.h"
#include "support/t_permissions.h"
#include "support/t_support.h"
#include "card/t_capture.h"
#include "card/t_review.h"
#include "core/u_wstring.h"
#include "platform/dd_sd.h"

namespace {

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    });
}

// A screen with distinct pixels everywhere, top and bottom told apart.
BITMAP* MakeScreen(std::vector<U16>& store)
{
    store.resize(SCREEN_WIDTH * SCREEN_HEIGHT);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
    bmp->pBuffer = reinterpret_cast<U32*>(store.data());
    for (S32 y = 0; y < SCREEN_HEIGHT; ++y)
        for (S32 x = 0; x < SCREEN_WIDTH; ++x)
            *G_BITMAP_pcolLogical(bmp, x, y) = (COLOR)((x * 7 + y * 131) ^ (y << 11));
    return bmp;
}


// Widened by shifting: the low bits stay 0.
U8 Expand(U32 v, int bits)
{
    return (U8)(bits == 5 ? v << 3 : v << 2);
}

bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

off_t SizeOf(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        dir = tsupport::MakeTempDir("capture");
        snap = dir + "/SNAPSHOT";
        ASSERT_EQ(0, mkdir(snap.c_str(), 0700));
        T_MMC_vSetCaptureFolder(dir.c_str());
        H_DATABASE_vDeleteEntry(FCID_SFID);
        screen = MakeScreen(store);
    }
    void TearDown() override
    {
        T_MMC_vSetCaptureFolder(nullptr);
        G_BUFFERS_vFreeFullScreenBitmapHeader(screen);
        chmod(dir.c_str(), 0700);
        chmod(snap.c_str(), 0700);
        tsupport::RemoveTree(dir);
    }
    std::string dir;
    std::string snap; // the card's capture folder
    std::vector<U16> store;
    BITMAP* screen = nullptr;
};

TEST_F(Capture, PngDecodesToTheScreenAndThumbnailHasItsSize)
{
    char name[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(screen, name, sizeof name));
    EXPECT_STREQ(name, "S00001");
    U32 w = 0, h = 0;
    auto px = tsupport::ReadPngRgb(snap + "/S00001.PNG", &w, &h);
    ASSERT_EQ(w, (U32)SCREEN_WIDTH);
    ASSERT_EQ(h, (U32)SCREEN_HEIGHT);
    for (U32 row = 0; row < h; ++row)
        for (U32 x = 0; x < w; ++x) {
            COLOR c = *G_BITMAP_pcolLogical(screen, (PIXEL)x, (PIXEL)(SCREEN_HEIGHT - 1 - row));
            const U8* p = &px[(row * w + x) * 3];
            ASSERT_EQ(p[0], Expand(c >> 11, 5)) << x << "," << row;
            ASSERT_EQ(p[1], Expand((c >> 5) & 0x3F, 6)) << x << "," << row;
            ASSERT_EQ(p[2], Expand(c & 0x1F, 5)) << x << "," << row;
        }
    EXPECT_EQ(SizeOf(snap + "/S00001.DAT"), (off_t)THUMBNAIL_FILE_BYTES);
    EXPECT_EQ(SizeOf(snap + "/S00001.DAT"), 48032);

    // The thumbnail's first row is the screen's lowest, big-endian.
    FILE* f = fopen((snap + "/S00001.DAT").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<U8> dat(THUMBNAIL_FILE_BYTES);
    ASSERT_EQ(fread(dat.data(), 1, dat.size(), f), dat.size());
    fclose(f);
    COLOR first = *G_BITMAP_pcolLogical(screen, 4, 0);
    EXPECT_EQ(dat[THUMBNAIL_HEADER_BYTES + 2], (U8)(first >> 8));
    EXPECT_EQ(dat[THUMBNAIL_HEADER_BYTES + 3], (U8)first);

    ASSERT_TRUE(T_MMC_bSaveCapture(screen, name, sizeof name));
    EXPECT_STREQ(name, "S00002");
}

// The thumbnail's header: the PNG's name and the time always, the place
// (the boat's position) when the capture's waypoint step runs and a
// position is known; big-endian.
TEST_F(Capture, ThumbnailHeaderHoldsNameTimeAndThePlace)
{
    struct Case {
        const char* name;
        int scsc; // -1: not set
        bool position;
        U8 valid;
        S32 x, y;
    } cases[] = {
        {"snapshot waypoint unset counts as on", -1, true, 1, -111319, 6446276},
        {"snapshot waypoint on", 2, true, 1, -111319, 6446276},
        {"snapshot waypoint off", 0, true, 0, 0, 0},
        {"no position", 2, false, 0, 0, 0},
    };
    auto be32 = [](const U8* p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; };
    U32 number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* k : {"SCSC", "ILAT", "ILON", "IDTM", "IDEP"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        if (c.scsc >= 0)
            H_DATABASE_bUpdateEverythingU32(FCID_SCSC, (U32)c.scsc, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        if (c.position) {
            H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 6446276, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
            H_DATABASE_bUpdateEverythingS32(FCID_ILON, -111319, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        }
        H_DATABASE_bUpdateEverythingU32(FCID_IDTM, 1700000000u, P_NORMAL, D_DATETIME, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_IDEP, 3.456f, P_NORMAL, D_DEPTH, nullptr, DB_NEVER_EXPIRES);
        char base[16];
        ASSERT_TRUE(T_MMC_bSaveCapture(screen, base, sizeof base));
        char want[16];
        snprintf(want, sizeof want, "S%05u", ++number);
        ASSERT_STREQ(base, want);
        FILE* f = fopen((snap + "/" + base + ".DAT").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        U8 h[THUMBNAIL_HEADER_BYTES];
        ASSERT_EQ(fread(h, 1, sizeof h, f), sizeof h);
        fclose(f);
        EXPECT_EQ(h[1], c.valid);
        for (int i : {0, 2, 3, 4, 5})
            EXPECT_EQ(h[i], 0) << "byte " << i << " has no meaning and stays 0";
        EXPECT_EQ((h[6] << 8) | h[7], 346) << "depth in cm, rounded";
        EXPECT_EQ(be32(h + 8), 1700000000u);
        EXPECT_EQ((S32)be32(h + 12), c.x);
        EXPECT_EQ((S32)be32(h + 16), c.y);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 20)), std::string(base) + ".PNG");
    }
    for (const char* k : {"SCSC", "ILAT", "ILON", "IDTM", "IDEP"})
        H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
}

TEST_F(Capture, NoCardOrReadOnlyCardLeavesNoFile)
{
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    ASSERT_EQ(chmod(snap.c_str(), 0500), 0);
    char name[16] = "x";
    BOOLEAN saved;
    {
        tsupport::WithoutPermissionOverride bound;
        ASSERT_TRUE(bound.ok);
        saved = T_MMC_bSaveCapture(screen, name, sizeof name);
    }
    EXPECT_FALSE(saved);
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(Exists(snap + "/S00001.PNG"));
    EXPECT_FALSE(Exists(snap + "/S00001.DAT"));
}

TEST_F(Capture, FullCardLeavesNoPartialFile)
{
    // A file-size limit stands in for a card that fills up mid-write.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    BOOLEAN saved = T_MMC_bSaveCapture(screen, nullptr, 0);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    for (const char* f : {"/S00001.PNG", "/S00001.DAT", "/S00001.PNG.tmp", "/S00001.DAT.tmp"})
        EXPECT_FALSE(Exists(snap + f)) << f;
}

TEST_F(Capture, MissingCardFolderFailsCleanly)
{
    T_MMC_vSetCaptureFolder((dir + "/gone").c_str());
    EXPECT_FALSE(T_MMC_bSaveCapture(screen, nullptr, 0));
    T_MMC_vSetCaptureFolder(nullptr);
    EXPECT_FALSE(T_MMC_bSaveCapture(screen, nullptr, 0)); // no card mounted at all
}

TEST_F(Capture, ScreenDumpReleasesTheBitmapAndAllowsCapturesAgainEvenOnFailure)
{
    T_MMC_vSetCaptureFolder((dir + "/gone").c_str());
    L_SEMA_SetPending(SEMA_VIEW_RELEASE_BITMAP);
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_GET_SCREEN_DUMP))) MSG_GET_SCREEN_DUMP();
    msg->header.Cmd = CMD_ID_SCREEN_DUMP;
    msg->pBitmap = screen;
    T_MMC_vHandleMessage(&msg->header.msghdr);
    EXPECT_EQ(L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP), -lsSEMA_OVERRUN);
    L_SEMA_SetPending(SEMA_VIEW_RELEASE_BITMAP);
    EXPECT_TRUE(T_VIEW_bCaptureAllowed());
    EXPECT_EQ(T_VIEW_eTakeLatestCaptureType(), THUMBNAIL_IMAGE_TYPE);
}

// The capture number follows "SFID", passes over names already on the card
// (any case, any ending) and wraps from 99999 to 1; S00000 never occurs.
TEST_F(Capture, NumberFollowsSfidAndSkipsNamesInUse)
{
    struct Case {
        int sfid; // -1: no item
        std::vector<const char*> onCard;
        const char* saved;
    } cases[] = {
        {-1, {}, "S00001"},
        {6, {"S00007.png"}, "S00008"},
        {8, {"S00009X"}, "S00010"},
        {99999, {}, "S00001"},
        {99998, {"S99999.PNG", "S00001.DAT"}, "S00002"},
        {3, {"S00001.PNG", "S00002.DAT"}, "S00004"}, // lower numbers on the card don't matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        tsupport::RemoveTree(dir);
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
        ASSERT_EQ(0, mkdir(snap.c_str(), 0700));
        for (const char* f : c.onCard)
            fclose(fopen((snap + "/" + f).c_str(), "wb"));
        if (c.sfid < 0)
            H_DATABASE_vDeleteEntry(FCID_SFID);
        else
            H_DATABASE_bUpdateEverythingS32(FCID_SFID, c.sfid, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        char name[16];
        ASSERT_TRUE(T_MMC_bSaveCapture(screen, name, sizeof name));
        EXPECT_STREQ(c.saved, name);
        EXPECT_TRUE(Exists(snap + "/" + c.saved + ".PNG"));
        S32 sfid = 0;
        EXPECT_TRUE(H_DATABASE_bFetchS32(FCID_SFID, &sfid, nullptr, nullptr));
        EXPECT_EQ(atoi(c.saved + 1), sfid);
    }
}

// Every number taken: nothing is written or replaced, a plain mark is left.
TEST_F(Capture, AllNumbersTakenSavesNothing)
{
    for (int n = 1; n <= 99999; ++n) {
        char f[16];
        snprintf(f, sizeof f, "/S%05d", n);
        fclose(fopen((snap + f).c_str(), "wb"));
    }
    char name[16];
    EXPECT_FALSE(T_MMC_bSaveCapture(screen, name, sizeof name));
    EXPECT_EQ(0, SizeOf(snap + "/S00001"));
    EXPECT_FALSE(Exists(snap + "/S00001.PNG"));
    EXPECT_FALSE(Exists(snap + "/S00000.PNG"));
}

// A mounted card is announced: the chart task opens its charts on "CSD0"/"CSD1".
TEST_F(Capture, MountedCardIsPublishedAsPresent)
{
    for (U32 slot : {0u, 1u}) {
        const FOURCHARID id = slot == 0 ? FCID_CSD0 : FCID_CSD1;
        H_DATABASE_vDeleteEntry(id);
        T_MMC_vCardMounted(slot);
        BOOLEAN present = FALSE, valid = FALSE;
        ASSERT_TRUE(H_DATABASE_bFetchBoolean(id, &present, &valid, nullptr));
        EXPECT_TRUE(present && valid);
    }
}

std::vector<S32> s_navDataCards;
void NavDataCard(S32 slot) { s_navDataCards.push_back(slot); }

// A card that comes in after the first poll, while not navigating, is told
// to the store only when it holds navigation data in its "TARROW" folder.
TEST_F(Capture, MountedCardWithNavDataIsReported)
{
    T_MMC_vSetNavDataCardHook(NavDataCard);
    T_MMC_vSetPauseMs(0);
    T_MMC_vResetForTest(TRUE);
    T_MMC_vSetCaptureFolder(dir.c_str()); // the card in slot 0 again
    H_DATABASE_bUpdateEverythingU32(FCID_INIP, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    struct Case {
        const char* file; // in TARROW; NULL: no folder
        bool reported;
    } cases[] = {{nullptr, false}, {"README.TXT", false}, {".DATA.CWR", false}, {"DATA.CWR", true}, {"003.CT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no folder");
        tsupport::RemoveTree(dir + "/TARROW");
        if (c.file != nullptr) {
            mkdir((dir + "/TARROW").c_str(), 0700);
            FILE* f = fopen((dir + "/TARROW/" + c.file).c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fclose(f);
        }
        s_navDataCards.clear();
        T_MMC_vCardMounted(0);
        EXPECT_EQ(c.reported ? std::vector<S32>{0} : std::vector<S32>{}, s_navDataCards);
    }
    s_navDataCards.clear();
    T_MMC_vCardMounted(1); // nothing mounted there
    EXPECT_TRUE(s_navDataCards.empty());
    T_MMC_vSetNavDataCardHook(nullptr);
    H_DATABASE_vDeleteEntry(FCID_INIP);
}

} // namespace

namespace {
int s_exports = 0;
void CountExport() { s_exports++; }
} // namespace

// "Export all" asked by the navigation engine runs the store's export once;
// without a store installed it is dropped.
TEST_F(Capture, ExportRequestRunsTheStoreExport)
{
    auto send = [] {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = CMD_ID_EXPORT_NAV_DATA;
        T_MMC_vHandleMessage(&m->msghdr);
    };
    s_exports = 0;
    send();
    EXPECT_EQ(s_exports, 0);
    T_MMC_vSetNavDataExportHook(CountExport);
    send();
    EXPECT_EQ(s_exports, 1);
    T_MMC_vSetNavDataExportHook(nullptr);
}

namespace {
int s_selectedExports = 0;
void CountSelectedExport() { s_selectedExports++; }
} // namespace

// Each export request runs its own export of the store: all, or the items
// selected in the waypoint manager.
TEST_F(Capture, EachExportRequestRunsItsOwnExport)
{
    auto send = [](CMD_ID cmd) {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = cmd;
        T_MMC_vHandleMessage(&m->msghdr);
    };
    T_MMC_vSetNavDataExportHook(CountExport);
    T_MMC_vSetNavDataSelectedExportHook(CountSelectedExport);
    struct Case {
        CMD_ID cmd;
        int all, selected;
    } cases[] = {{CMD_ID_EXPORT_NAV_DATA, 1, 0}, {CMD_ID_EXPORT_SELECTED_NAV_DATA, 0, 1}};
    for (const Case& c : cases) {
        s_exports = s_selectedExports = 0;
        send(c.cmd);
        EXPECT_EQ(c.all, s_exports) << (int)c.cmd;
        EXPECT_EQ(c.selected, s_selectedExports) << (int)c.cmd;
    }
    // Without the store's selected export the request is dropped.
    T_MMC_vSetNavDataSelectedExportHook(nullptr);
    s_exports = s_selectedExports = 0;
    send(CMD_ID_EXPORT_SELECTED_NAV_DATA);
    EXPECT_EQ(0, s_exports + s_selectedExports);
    T_MMC_vSetNavDataExportHook(nullptr);
}

namespace {

// The navigation engine's marks as the program installs them: recorded.
struct MarkCalls {
    std::vector<std::string> names; // all 12 bytes
    std::vector<U8> icons;
    int marks = 0, markKeys = 0;
    BOOLEAN placed = TRUE;
    POINT place = {-5000, 7000};
};
MarkCalls s_mark;

void NamedMark(const char* name, U8 icon, POINT* pt, BOOLEAN* valid)
{
    s_mark.names.emplace_back(name, 12);
    s_mark.icons.push_back(icon);
    if (valid)
        *valid = s_mark.placed;
    if (pt && s_mark.placed)
        *pt = s_mark.place;
}

class CaptureMark : public Capture {
protected:
    void SetUp() override
    {
        Capture::SetUp();
        s_mark = MarkCalls{};
        static const T_CAPTURE_MARK_HOOKS kHooks = {[] { s_mark.markKeys++; }, [] { s_mark.marks++; }, NamedMark,
                                                    nullptr};
        T_CAPTURE_vSetMarkHooks(&kHooks);
        for (const char* k : {"SCSC", "SLNG", "ILAT", "ILON"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        H_DATABASE_bUpdateValueS32(FCID_ILAT, 111, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, 222, P_NORMAL);
    }
    void TearDown() override
    {
        T_CAPTURE_vSetMarkHooks(nullptr);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        for (const char* k : {"SCSC", "SLNG", "ILAT", "ILON"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        Capture::TearDown();
    }
    // The waypoint flag and place of a capture's thumbnail header.
    void Header(const char* base, U8* valid, POINT* pt)
    {
        std::vector<U8> h(THUMBNAIL_HEADER_BYTES);
        FILE* f = fopen((snap + "/" + base + ".DAT").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fread(h.data(), 1, h.size(), f), h.size());
        fclose(f);
        auto be32 = [](const U8* p) { return (S32)((U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]); };
        *valid = h[1];
        *pt = POINT{be32(&h[12]), be32(&h[16])};
    }
    static bool Took(SEMA s)
    {
        bool was = L_SEMA_bSignalled(s) != FALSE;
        L_SEMA_SetPending(s);
        return was;
    }
};

// With "SCSC" on the capture's waypoint is the engine's mark, named after
// the capture with the snapshot icon; the thumbnail keeps where it stands.
TEST_F(CaptureMark, CaptureWaypointIsTheMark)
{
    struct Case {
        const char* what;
        int scsc; // -1: unset
        BOOLEAN placed;
        bool asked;
        U8 valid;
        S32 x, y;
    } cases[] = {
        {"on, the mark stood", 2, TRUE, true, 1, -5000, 7000},
        {"unset counts as on", -1, TRUE, true, 1, -5000, 7000},
        {"on, no place for a mark", 2, FALSE, true, 0, 0, 0},
        {"off: no mark", 0, TRUE, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_vDeleteEntry(FCID_SCSC);
        if (c.scsc >= 0)
            H_DATABASE_bUpdateValueU32(FCID_SCSC, (U32)c.scsc, P_NORMAL);
        s_mark.names.clear();
        s_mark.icons.clear();
        s_mark.placed = c.placed;
        char base[16];
        ASSERT_TRUE(T_MMC_bSaveCapture(screen, base, sizeof base));
        if (c.asked) {
            ASSERT_EQ(s_mark.names.size(), 1u);
            EXPECT_EQ(s_mark.names[0], std::string(base) + std::string(6, '\0'));
            EXPECT_EQ(s_mark.icons[0], WAYPOINT_SNAPSHOT_ICON);
        } else {
            EXPECT_TRUE(s_mark.names.empty());
        }
        U8 valid = 9;
        POINT pt = {1, 1};
        Header(base, &valid, &pt);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(pt.x, c.x);
        EXPECT_EQ(pt.y, c.y);
    }
    EXPECT_EQ(s_mark.marks, 0);
}

// In the wide languages the name is the "S" and the last four digits as
// wide characters; Korean and Chinese put the 0xFDFF mark first and keep
// three. Always 12 bytes with a 16-bit zero at the end.
TEST_F(CaptureMark, CaptureWaypointNameInTheWideLanguages)
{
    struct Case {
        const char* what;
        U32 language;
        std::vector<U8> name; // after "S0001n", n the capture number
    } cases[] = {
        {"Japanese", 22, {0, 'S', 0, '0', 0, '0', 0, '0', 0, '1', 0, 0}},
        {"Korean", 23, {0xFD, 0xFF, 0, 'S', 0, '0', 0, '0', 0, '2', 0, 0}},
        {"Traditional Chinese", 25, {0xFD, 0xFF, 0, 'S', 0, '0', 0, '0', 0, '3', 0, 0}},
        {"English Unicode", 26, {0, 'S', 0, '0', 0, '0', 0, '0', 0, '4', 0, 0}},
    };
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.language, P_NORMAL);
        s_mark.names.clear();
        ASSERT_TRUE(T_MMC_bSaveCapture(screen, nullptr, 0));
        ASSERT_EQ(s_mark.names.size(), 1u);
        EXPECT_EQ(std::vector<U8>(s_mark.names[0].begin(), s_mark.names[0].end()), c.name);
    }
}

// No writable card: no files, but the press still makes a plain mark.
TEST_F(CaptureMark, NoCardMakesAPlainMark)
{
    // Both slots empty; the device root keeps the host's mounts out of it.
    setenv("TARROW_DEVROOT", dir.c_str(), 1);
    DD_SD_vUmount(0);
    DD_SD_vUmount(1);
    unsetenv("TARROW_DEVROOT");
    T_MMC_vSetCaptureFolder(nullptr);
    EXPECT_FALSE(T_MMC_bSaveCapture(screen, nullptr, 0));
    EXPECT_EQ(s_mark.marks, 1);
    EXPECT_TRUE(s_mark.names.empty());
}

// The MARK key message in the view task: a mark with "SCSC" off, a capture
// (here refused: no memory-card task) with it on, except while recording.
TEST_F(CaptureMark, MarkKeyMessageMarksOrCaptures)
{
    struct Case {
        const char* what;
        int scsc; // -1: unset
        U32 key;
        KEY_STATE state;
        bool recording;
        int markKeys;
        bool good, bad, redraw;
    } cases[] = {
        {"off: the mark", 0, KEY_MARK, KEY_DOWN, false, 1, true, false, true},
        {"unset: the mark", -1, KEY_MARK, KEY_DOWN, false, 1, true, false, true},
        {"off, second key: refused", 0, 0x800, KEY_DOWN, false, 0, false, true, true},
        {"on: the capture", 2, KEY_MARK, KEY_DOWN, false, 0, false, true, true},
        {"on, second key: the capture", 2, 0x800, KEY_DOWN, false, 0, false, true, true},
        {"on while recording: the mark", 2, KEY_MARK, KEY_DOWN, true, 1, true, false, true},
        {"release: nothing", 0, KEY_MARK, KEY_UP, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_vDeleteEntry(FCID_SCSC);
        if (c.scsc >= 0)
            H_DATABASE_bUpdateValueU32(FCID_SCSC, (U32)c.scsc, P_NORMAL);
        T_VIEW_vSetSRViewState(c.recording ? SR_VIEW_RECORDING : SR_VIEW_INIT);
        s_mark.markKeys = 0;
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE})
            Took(s);
        MSG_KEY_CHANGE k = {};
        k.header.Cmd = CMD_ID_KEY_CHANGE;
        k.key = c.key;
        k.state = c.state;
        T_VIEW_vHandleMarkKeyMessage(&k);
        EXPECT_EQ(s_mark.markKeys, c.markKeys);
        EXPECT_EQ(Took(SEMA_KEYCLICK_GOOD), c.good);
        EXPECT_EQ(Took(SEMA_KEYCLICK_BAD), c.bad);
        EXPECT_EQ(Took(SEMA_VIEW_UPDATE), c.redraw);
        EXPECT_TRUE(T_VIEW_bCaptureAllowed());
    }
    T_VIEW_vSetSRViewState(SR_VIEW_INIT);
}

} // namespace
