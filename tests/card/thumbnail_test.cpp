// Reading captures back: the thumbnail list, thumbnail files, PNG decoding
// of card files (outside input) and deletion.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header comes with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                        void (*)(const volatile void*));
#endif

#include <atomic>
#include <fstream>
#include <memory>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "card/t_mmc.h"
#include "card/u_png.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "ui/t_keyboard_pos.h"

namespace {

// Several fixtures and plain tests share this process, so the kernel and database are initialised
// only on the first call.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    });
}

void WriteFile(const std::string& path, const std::vector<U8>& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT in a helper ends only this helper. The calling test carries on, but the failure is
    // still recorded.
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    fclose(f);
}

// A thumbnail file whose pixel (x, row) is x + 256 * row, big-endian; with a
// waypoint its header holds the capture time `when`.
std::vector<U8> ThumbFile(const char* wpName, bool waypoint, U32 when = 0x12345678)
{
    // The header layout: byte 0 is 1, byte 1 is the waypoint flag, bytes 8–11 hold the time and
    // bytes 12–15 the x position, both big-endian, and the name starts at byte 20.
    std::vector<U8> f(THUMBNAIL_FILE_BYTES, 0);
    f[0] = 1;
    f[1] = waypoint ? 1 : 0;
    f[8] = (U8)(when >> 24), f[9] = (U8)(when >> 16), f[10] = (U8)(when >> 8), f[11] = (U8)when;
    // The four bytes FF FF FF FE read as a big-endian signed value give x = -2, which the load
    // test expects back.
    f[12] = 0xFF, f[13] = 0xFF, f[14] = 0xFF, f[15] = 0xFE; // x = -2
    // At most 12 name bytes are copied. The zero-filled file supplies the terminator for shorter
    // names.
    memcpy(&f[20], wpName, strnlen(wpName, 12));
    for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r)
        for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x) {
            // For example, pixel (3, 2) is 3 + 512 = 515, stored as the bytes 0x02 0x03. Reading
            // back 515 shows the loader swapped them into machine order.
            const U16 v = (U16)(x + 256 * r);
            f[THUMBNAIL_HEADER_BYTES + 2 * (r * THUMBNAIL_WIDTH + x)] = (U8)(v >> 8);
            f[THUMBNAIL_HEADER_BYTES + 2 * (r * THUMBNAIL_WIDTH + x) + 1] = (U8)v;
        }
    return f;
}

class CardFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        dir = tsupport::MakeTempDir("thumbs");
        // ROVEO is made too, as a folder that exists on the card but whose files must not be
        // listed.
        for (const char* f : {"/IMAGES", "/SNAPSHOT", "/RECORD", "/ROVEO"})
            ASSERT_EQ(0, mkdir((dir + f).c_str(), 0700));
        T_MMC_vSetCaptureFolder(dir.c_str());
        // Clearing the latest-capture items means each test starts with no latest capture until it
        // sets one.
        H_DATABASE_vDeleteEntry(FCID_SFID);
        H_DATABASE_vDeleteEntry(FCID_SFSR);
    }
    void TearDown() override
    {
        T_MMC_vSetCaptureFolder(nullptr);
        tsupport::RemoveTree(dir);
    }
    // Writes "<folder>/<base>.DAT" (and a PNG for captures) taken at `when`
    // (0: no waypoint, so undated).
    void Add(const char* base, U32 when, size_t size = THUMBNAIL_FILE_BYTES, const char* folder = "SNAPSHOT")
    {
        std::vector<U8> t = ThumbFile(base, when != 0, when);
        // Resizing either cuts the file short or pads it with zeros. This is how the tests make
        // thumbnails of the wrong size.
        t.resize(size);
        WriteFile(dir + "/" + folder + "/" + base + ".DAT", t);
        // Only names starting with S get a PNG beside them, one byte long, enough for the file to
        // exist. Recordings, starting with R, get none.
        if (base[0] == 'S')
            WriteFile(dir + "/" + folder + "/" + base + ".PNG", {1});
    }
    std::string dir;
};

std::string Card(const char* base, const char* folder = "SNAPSHOT")
{
    // Builds the name under which the card task lists a file: slot 0's mount path, then the
    // folder, then the base name with .DAT.
    return std::string("/mnt/mmc0/") + folder + "/" + base + ".DAT";
}

// Newest first by the time in the headers, the undated after them by name;
// the three capture folders are read, recordings and foreign names are not.
TEST_F(CardFolder, ListIsOrderedByCaptureTimeAndSkipsForeignFiles)
{
    Add("S00003", 100);
    Add("S00001", 300, THUMBNAIL_FILE_BYTES, "IMAGES"); // renumbered card: time decides
    Add("S00008", 0);
    Add("S00002", 200, THUMBNAIL_FILE_BYTES, "RECORD");
    Add("S00005", 0);
    Add("S00009", 50, THUMBNAIL_FILE_BYTES, "RECORD"); // read last: dated still goes before the undated
    Add("R00004", 400);
    Add("S00006", 500, THUMBNAIL_FILE_BYTES, "ROVEO"); // not a capture folder
    // A capture at the card root, outside every capture folder, must not be listed.
    WriteFile(dir + "/S00007.DAT", ThumbFile("root", true, 600));
    for (const char* junk : {"S0005.DAT", "S00006.DAT.tmp", "S0000x.DAT", "S00008.PNG", "S00009999999.DAT"})
        WriteFile(dir + "/SNAPSHOT/" + junk, {0});
    // A folder named like a thumbnail in SNAPSHOT is skipped; only the RECORD file of that name is
    // listed.
    mkdir((dir + "/SNAPSHOT/S00009.DAT").c_str(), 0700);

    // Six are listed: the four dated captures by time (300, 200, 100, 50), then S00005 and S00008
    // by name. R00004, ROVEO, the root file and the junk names are left out.
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 6u);
    const std::string order[] = {Card("S00001", "IMAGES"), Card("S00002", "RECORD"), Card("S00003"),
                                 Card("S00009", "RECORD"), Card("S00005"), Card("S00008")};
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    ASSERT_EQ(T_MMC_eFindFirstThumbNail(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, order[0]);
    EXPECT_EQ(pos, 1u);
    // Positions are 1-based. Stepping forward from entry i - 1 gives entry i at position i + 1,
    // and stepping back gives position i again.
    for (U32 i = 1; i < 6; ++i) {
        ASSERT_EQ(T_MMC_eFindNextThumbNail(order[i - 1].c_str(), name, &pos), THUMBNAIL_IMAGE_TYPE);
        EXPECT_EQ(name, order[i]);
        EXPECT_EQ(pos, i + 1);
        ASSERT_EQ(T_MMC_eFindPreviousThumbNailImage(order[i].c_str(), name, &pos), THUMBNAIL_IMAGE_TYPE);
        EXPECT_EQ(name, order[i - 1]);
        EXPECT_EQ(pos, i);
    }

    struct Step {
        const char* what;
        std::string from;
        bool next, imagesOnly;
    } ends[] = {
        {"after the last", order[5], true, false},
        {"image after the last", order[5], true, true},
        {"before the first", order[0], false, true},
        {"not in the list", Card("S00042"), true, false},
    };
    for (const Step& s : ends) {
        SCOPED_TRACE(s.what);
        // pos is set to 9 before each call, so the check shows that a failed search resets it to 0
        // rather than leaving it as it was.
        pos = 9;
        THUMBNAIL_TYPE t;
        if (s.next)
            t = s.imagesOnly ? T_MMC_eFindNextThumbNailImage(s.from.c_str(), name, &pos)
                             : T_MMC_eFindNextThumbNail(s.from.c_str(), name, &pos);
        else
            t = T_MMC_eFindPreviousThumbNailImage(s.from.c_str(), name, &pos);
        EXPECT_EQ(t, THUMBNAIL_NONE);
        EXPECT_STREQ(name, "None");
        EXPECT_EQ(pos, 0u);
    }
    // NULL outputs are allowed.
    EXPECT_EQ(T_MMC_eFindNextThumbNail(order[0].c_str(), nullptr, nullptr), THUMBNAIL_IMAGE_TYPE);

    ASSERT_EQ(T_MMC_eFindLastThumbNail(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, order[5]);
    EXPECT_EQ(pos, 6u);
    Add("S00010", 1000);
    // The list is cached: a file added afterwards is not seen until the list is marked invalid.
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 6u) << "the list is rebuilt only when marked";
    T_MMC_vInvalidateThumbNailList();
    ASSERT_EQ(T_MMC_eFindFirstThumbNailImage(name, &pos), THUMBNAIL_IMAGE_TYPE);
    // S00010's time of 1000 is the newest, so after the rebuild it comes first and the last entry
    // moves to position 7.
    EXPECT_EQ(name, Card("S00010"));
    ASSERT_EQ(T_MMC_eFindLastThumbNailImage(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, order[5]);
    EXPECT_EQ(pos, 7u);
}

// The latest capture is the one "SFID" names, wherever it lies.
// A capture folder that links off the card is neither a file nor a folder
// of it: nothing behind it is listed.
TEST_F(CardFolder, AFolderLinkedOffTheCardIsNotListed)
{
    Add("S00001", 100, THUMBNAIL_FILE_BYTES, "IMAGES");
    Add("S00002", 200);
    const tsupport::TempTree made("thumbsout");
    const std::string& outside = made.path;
    // The real SNAPSHOT folder moves outside the card and a link to it takes its place, so the
    // files behind the link do exist.
    ASSERT_EQ(0, rename((dir + "/SNAPSHOT").c_str(), (outside + "/SNAPSHOT").c_str()));
    ASSERT_EQ(0, symlink((outside + "/SNAPSHOT").c_str(), (dir + "/SNAPSHOT").c_str()));
    T_MMC_vInvalidateThumbNailList();
    char name[THUMBNAIL_NAME_SIZE];
    std::vector<std::string> listed;
    // Captures the log lines the listing prints about the link, keeping them out of the test
    // output.
    testing::internal::CaptureStdout();
    // Walks the list from first to next. The current name is copied before each call because the
    // same buffer also receives the result.
    for (THUMBNAIL_TYPE t = T_MMC_eFindFirstThumbNail(name, nullptr); t != THUMBNAIL_NONE;
         t = T_MMC_eFindNextThumbNail(std::string(name).c_str(), name, nullptr))
        listed.push_back(name);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(listed, std::vector<std::string>{Card("S00001", "IMAGES")});
}

TEST_F(CardFolder, EmptyCardAndLatestCapture)
{
    // The name and position start non-empty and non-zero, so the checks show that a search over an
    // empty card resets them.
    char name[THUMBNAIL_NAME_SIZE] = "x";
    U32 pos = 7;
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
    EXPECT_EQ(T_MMC_eFindFirstThumbNail(name, &pos), THUMBNAIL_NONE);
    EXPECT_EQ(T_MMC_eFindLastThumbNail(name, &pos), THUMBNAIL_NONE);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_NONE);

    Add("S00002", 20);
    Add("S00012", 10, THUMBNAIL_FILE_BYTES, "IMAGES");
    Add("R00009", 30);
    T_MMC_vInvalidateThumbNailList();
    // Without "SFID" there is no latest capture, even though captures exist.
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_NONE) << "no SFID";
    H_DATABASE_bUpdateEverythingS32(FCID_SFID, 12, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    ASSERT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00012", "IMAGES"));
    // Position 2 because S00002's time of 20 is newer than S00012's time of 10, and the recording
    // R00009 is not listed.
    EXPECT_EQ(pos, 2u);
    H_DATABASE_bUpdateEverythingS32(FCID_SFSR, 9, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_RECORDING_TYPE, &pos), THUMBNAIL_NONE)
        << "recordings are not listed";
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_NONE, &pos), THUMBNAIL_NONE);

    // A capture made now is the latest; it goes into the existing folder.
    std::vector<U16> px(SCREEN_WIDTH * SCREEN_HEIGHT, 0x1234);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
    bmp->pBuffer = reinterpret_cast<U32*>(px.data());
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(bmp, base, sizeof base));
    G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
    // The new capture comes back as S00013, one past the number in "SFID", and it becomes the
    // latest.
    EXPECT_STREQ(base, "S00013");
    ASSERT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00013"));
}

TEST_F(CardFolder, CardNamesNeverLeaveTheCardFolder)
{
    struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"/mnt/mmc0/SNAPSHOT/S00001.DAT", true},
        {"/mnt/mmc0/IMAGES/S00001.PNG", true},
        {"/mnt/mmc0/RECORD/s00001.bmp", true},
        {"/mnt/mmc0/ROVEO/S00001.PNG", false}, // not a capture folder
        {"/mnt/mmc0/S00001.DAT", false},
        {"/mnt/mmc1/SNAPSHOT/S00001.DAT", false}, // no card in slot 1 here
        {"/mnt/mmc2/SNAPSHOT/S00001.DAT", false},
        {"/mnt/mmc0/SNAPSHOT/../../etc/pw", false},
        {"/mnt/mmc0/SNAPSHOT/S0000/.DAT", false},
        {"/mnt/mmc0/SNAPSHOT/S00001.DA/", false},
        {"/mnt/mmc0/SNAPSHOT/..0001.DAT", false},
        {"/mnt/mmc0/SNAPSHOT/S00001.DATX", false},
        {"/mnt/mmc0/SNAPSHOT//S0001.DAT", false},
        {"/mnt/mmc0/SNAPSHOTS/S00001.DAT", false},
        {"mnt/mmc0/SNAPSHOT/S00001.DATT", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The output buffer starts as "x", so a refusal must actively leave it empty.
        char path[512] = "x";
        EXPECT_EQ(T_MMC_bCardPath(c.name, path, sizeof path), c.ok ? TRUE : FALSE) << c.name;
        if (c.ok) {
            // Skipping the 10 characters of "/mnt/mmc0/" leaves the part under the card. For
            // example, "SNAPSHOT/S00001.DAT" becomes dir + "/SNAPSHOT/S00001.DAT".
            EXPECT_EQ(std::string(path), dir + "/" + (c.name + 10));
        } else {
            EXPECT_STREQ(path, "") << c.name;
        }
    }
    char tiny[8];
    // An 8-byte buffer cannot hold the full path, so the call fails instead of returning a cut
    // path.
    EXPECT_FALSE(T_MMC_bCardPath("/mnt/mmc0/SNAPSHOT/S00001.DAT", tiny, sizeof tiny));
}

// Sends one message through the task's handler, as its loop would.
template <typename M>
M* NewMsg(CMD_ID cmd)
{
    // The message is built in H_MEMORY storage, as task messages are. The test keeps no pointer to
    // it after handing it to the handler.
    auto* m = new (H_MEMORY_pvMalloc(sizeof(M))) M();
    m->header.Cmd = cmd;
    return m;
}

TEST_F(CardFolder, ThumbnailIsReadInMachineOrderOrFlaggedWhenItHasAnotherSize)
{
    WriteFile(dir + "/SNAPSHOT/S00001.DAT", ThumbFile("Harbour", true));
    // 40000 bytes is short of a full thumbnail file, S00003 is one byte too long and S00004 is
    // empty. Each is flagged as the wrong size.
    Add("S00002", 0, 40000);
    Add("S00003", 0, THUMBNAIL_FILE_BYTES + 1);
    Add("S00004", 0, 0);
    struct {
        const char* name;
        bool wrong;
    } cases[] = {
        {"/mnt/mmc0/SNAPSHOT/S00001.DAT", false}, {"/mnt/mmc0/SNAPSHOT/S00002.DAT", true},
        {"/mnt/mmc0/SNAPSHOT/S00003.DAT", true},  {"/mnt/mmc0/SNAPSHOT/S00004.DAT", true},
        {"/mnt/mmc0/SNAPSHOT/S00099.DAT", true},  {"/mnt/mmc0/SNAPSHOT/../S00001.DAT", true},
    };
    // One data buffer is shared by every load, so the final check also shows that the failed loads
    // did not overwrite the last good one.
    auto* data = new THUMBNAIL_DATA_FILE();
    for (const auto& c : cases) {
        THUMBNAIL_HEADER_TYPE slot = {};
        slot.snapshot = data;
        slot.eType = THUMBNAIL_IMAGE_TYPE;
        auto* m = NewMsg<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
        m->pFilename = U_UTILS_strdup(c.name);
        m->pThumbnailDestination = &slot;
        T_MMC_vHandleMessage(&m->header.msghdr);
        EXPECT_EQ(slot.bWrongSizeThumbnail, c.wrong ? TRUE : FALSE) << c.name;
        if (!c.wrong) {
            // A good read also reports the card's size and free space, and free space can never
            // exceed the size.
            EXPECT_GT(slot.u32CardSizeKB, 0u);
            EXPECT_LE(slot.u32CardAvailableKB, slot.u32CardSizeKB);
        }
    }
    // The last good read still holds its data.
    THUMBNAIL_HEADER_TYPE slot = {};
    slot.snapshot = data;
    auto* m = NewMsg<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
    m->pFilename = U_UTILS_strdup("/mnt/mmc0/SNAPSHOT/S00001.DAT");
    m->pThumbnailDestination = &slot;
    T_MMC_vHandleMessage(&m->header.msghdr);
    ASSERT_FALSE(slot.bWrongSizeThumbnail);
    EXPECT_EQ(data->ImageData[0][1], 1);
    EXPECT_EQ(data->ImageData[2][3], 3 + 512);
    EXPECT_EQ(data->ImageData[119][199], (U16)(199 + 256 * 119));
    EXPECT_TRUE(data->header.WaypointValid);
    EXPECT_STREQ(data->header.Image_Waypoint.sName, "Harbour");
    EXPECT_EQ(data->header.Image_Waypoint.u32CreationTime, 0x12345678u);
    // The signed big-endian x written by ThumbFile comes back as -2.
    EXPECT_EQ(data->header.Image_Waypoint.ptPosition.x, -2);
    delete data;
}

bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

void Delete(const char* what)
{
    auto* m = NewMsg<MSG_DELETE_IMAGE>(CMD_ID_DELETE_IMAGE);
    // Filling the field with 'x' first means that a name longer than the field arrives with no
    // terminator.
    memset(m->FileName, 'x', sizeof m->FileName); // a name without its end is cut
    // Copies the terminator too when it fits, so short names arrive as ordinary strings.
    memcpy(m->FileName, what, std::min(strlen(what) + 1, sizeof m->FileName));
    T_MMC_vHandleMessage(&m->header.msghdr);
}

std::string StatusText()
{
    char text[300];
    // "(none)" stands for a call that reported no status text.
    return T_MMC_bStatusText(text, sizeof text) ? text : "(none)";
}

// One capture goes with its thumbnail, PNG and older BMP, the dialog naming
// what went; a name not in the list deletes nothing; "all images" takes
// every image. The list is edited in place and renumbered.
TEST_F(CardFolder, DeleteOneOrAllImages)
{
    Add("S00001", 10);
    Add("S00002", 20);
    Add("S00003", 30, THUMBNAIL_FILE_BYTES, "IMAGES");
    Add("S00004", 40);
    WriteFile(dir + "/SNAPSHOT/S00002.BMP", {1});
    WriteFile(dir + "/IMAGES/S00003.BMP", {1});
    ASSERT_EQ(T_MMC_u32ThumbNailsInList(), 4u);

    struct Case {
        const char* path;
        const char* shown;
        U32 left;
    } cases[] = {
        {"/mnt/mmc0/SNAPSHOT/S00002.DAT", "Successfully deleted S00002.BMP", 3},
        {"/mnt/mmc0/SNAPSHOT/S00004.DAT", "Successfully deleted S00004.PNG", 2},
        {"/mnt/mmc0/SNAPSHOT/S00004.DAT", "Successfully deleted S00004.PNG", 2}, // gone already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Delete(c.path);
        EXPECT_EQ(T_MMC_eSaveStatus(), DELETED);
        EXPECT_EQ(StatusText(), c.shown);
        EXPECT_EQ(T_MMC_u32ThumbNailsInList(), c.left);
    }
    for (const char* gone : {"S00002.DAT", "S00002.PNG", "S00002.BMP", "S00004.DAT", "S00004.PNG"})
        EXPECT_FALSE(Exists(dir + "/SNAPSHOT/" + gone)) << gone;
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    ASSERT_EQ(T_MMC_eFindLastThumbNail(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00001"));
    // S00001 moves from position 3 to 2: only S00003 (time 30) still comes before it.
    EXPECT_EQ(pos, 2u) << "renumbered";

    // A name that is not in the list deletes nothing, even a real file.
    WriteFile(dir + "/keep.txt", {1});
    // "../keep.txt" resolves to a real file at the card root. It is kept because deletion is
    // decided by the list, not by the file system.
    Delete("/mnt/mmc0/SNAPSHOT/../keep.txt");
    EXPECT_TRUE(Exists(dir + "/keep.txt"));
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 2u);
    // The status still reads DELETED from the earlier deletion.
    EXPECT_EQ(T_MMC_eSaveStatus(), DELETED);

    // A recording (its thumbnail and its folder of pings) is never listed,
    // so neither "all images" nor "all recordings" takes it.
    Add("R00005", 50, THUMBNAIL_FILE_BYTES, "RECORD");
    ASSERT_EQ(0, mkdir((dir + "/RECORD/R00005").c_str(), 0700));
    WriteFile(dir + "/RECORD/R00005/P0001.BIN", {1});
    T_MMC_vInvalidateThumbNailList();

    Delete("all images");
    EXPECT_EQ(StatusText(), "Successfully deleted all images");
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
    for (const char* gone : {"IMAGES/S00003.DAT", "IMAGES/S00003.PNG", "IMAGES/S00003.BMP", "SNAPSHOT/S00001.PNG"})
        EXPECT_FALSE(Exists(dir + "/" + gone)) << gone;
    // Rebuilding the list from the card also finds nothing, so the files are really gone and not
    // just dropped from the list.
    T_MMC_vInvalidateThumbNailList();
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);

    Delete("all recordings");
    EXPECT_EQ(StatusText(), "Successfully deleted all recordings");
    EXPECT_EQ(T_MMC_eSaveStatus(), DELETED);
    for (const char* kept : {"RECORD/R00005.DAT", "RECORD/R00005/P0001.BIN"})
        EXPECT_TRUE(Exists(dir + "/" + kept)) << kept;
}

// ---- PNG reading ------------------------------------------------------------

struct Screen {
    std::vector<U16> px = std::vector<U16>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    BITMAP* bmp;
    Screen()
    {
        bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
        bmp->pBuffer = reinterpret_cast<U32*>(px.data());
    }
    ~Screen() { G_BUFFERS_vFreeFullScreenBitmapHeader(bmp); }
};

std::vector<U8> Slurp(FILE* f)
{
    std::vector<U8> out;
    // Reads back from the start, because the writer left the position at the end of the file.
    rewind(f);
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((U8)c);
    return out;
}

void Put32(std::vector<U8>& v, U32 x)
{
    // Writes x most significant byte first, as PNG stores its lengths, sizes and checksums.
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((U8)(x >> s));
}

void Chunk(std::vector<U8>& png, const char* type, const std::vector<U8>& body)
{
    Put32(png, (U32)body.size());
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    // The checksum covers the four type bytes and then the body, but not the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!body.empty())
        crc = crc32(crc, body.data(), (uInt)body.size());
    Put32(png, (U32)crc);
}

// A hand-made PNG: header fields as given, `rows` rows of filtered data.
std::vector<U8> MakePng(U32 w, U32 h, U8 depth, U8 colour, U8 interlace, U32 rows, U8 filter)
{
    // The eight-byte PNG signature.
    std::vector<U8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<U8> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    // After width and height: depth, colour type, compression 0, filter method 0, and the
    // interlace flag.
    ihdr.insert(ihdr.end(), {depth, colour, 0, 0, interlace});
    Chunk(png, "IHDR", ihdr);
    std::vector<U8> raw;
    // Each row is a filter byte followed by SCREEN_WIDTH * 3 bytes of value r, whatever the header
    // says. The row count and row length therefore only fit a screen-sized 8-bit RGB header.
    for (U32 r = 0; r < rows; ++r) {
        raw.push_back(filter);
        raw.insert(raw.end(), (size_t)SCREEN_WIDTH * 3, (U8)r);
    }
    uLongf n = compressBound((uLong)raw.size());
    std::vector<U8> packed(n);
    // Compresses at level 6, and the buffer is cut to the length actually written.
    compress2(packed.data(), &n, raw.data(), (uLong)raw.size(), 6);
    packed.resize(n);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

TEST(PngRead, OwnCapturesAndOtherEncodersFiltersReadBack)
{
    Screen src, dst;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        src.px[i] = (U16)(i * 2654435761u >> 16);
    FILE* f = tmpfile();
    ASSERT_TRUE(U_PNG_bWriteBitmap(f, src.bmp));
    std::vector<U8> mine = Slurp(f);
    fclose(f);
    // The unit's own writer and reader must round-trip every pixel exactly.
    ASSERT_TRUE(U_PNG_bReadBitmap(mine.data(), mine.size(), dst.bmp));
    EXPECT_EQ(src.px, dst.px);

    // libpng picks its own row filters (all five over a varied picture) and RGBA.
    std::vector<U8> rgba((size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 4);
    for (S32 y = 0; y < SCREEN_HEIGHT; ++y)
        for (S32 x = 0; x < SCREEN_WIDTH; ++x) {
            // Rows are stored top first, four bytes per pixel, with alpha fully opaque.
            U8* p = &rgba[((size_t)y * SCREEN_WIDTH + x) * 4];
            p[0] = (U8)(x * 3 + y), p[1] = (U8)(y * 5), p[2] = (U8)((x ^ y) * 7), p[3] = 255;
        }
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    img.width = SCREEN_WIDTH;
    img.height = SCREEN_HEIGHT;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call only asks libpng for the size, the second writes into a buffer of that size,
    // and the vector is cut to the final length.
    ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<U8> theirs(size);
    ASSERT_TRUE(png_image_write_to_memory(&img, theirs.data(), &size, 0, rgba.data(), 0, nullptr));
    theirs.resize(size);
    ASSERT_TRUE(U_PNG_bReadBitmap(theirs.data(), theirs.size(), dst.bmp));
    for (S32 y = 0; y < SCREEN_HEIGHT; y += 37)
        for (S32 x = 0; x < SCREEN_WIDTH; x += 13) {
            const U8* p = &rgba[((size_t)y * SCREEN_WIDTH + x) * 4];
            // The expected colour keeps the top 5, 6 and 5 bits of each channel. For example,
            // (255, 255, 255) becomes 0xFFFF.
            const COLOR want = (COLOR)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            // Only every 37th row and 13th column is compared, which is enough to cover varied
            // pixels over the whole picture.
            ASSERT_EQ(*G_BITMAP_pcolPhysical(dst.bmp, x, y), want) << x << "," << y;
        }
}

TEST(PngRead, BadFilesAreRefusedWithoutOverflow)
{
    const std::vector<U8> good = MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT, 0);
    {
        Screen s;
        ASSERT_TRUE(U_PNG_bReadBitmap(good.data(), good.size(), s.bmp)) << "the fixture itself is sound";
    }
    std::vector<U8> badCrc = good;
    // Byte 30 lies in the header chunk's checksum (bytes 29 to 32, after the 8-byte signature, 8
    // bytes of length and type, and 13 bytes of data).
    badCrc[30] ^= 1;
    std::vector<U8> cut(good.begin(), good.begin() + (long)good.size() / 2);
    // The last 12 bytes are the end chunk: length, type and checksum, with no body.
    std::vector<U8> noEnd(good.begin(), good.end() - 12);
    struct {
        const char* what;
        std::vector<U8> png;
    } cases[] = {
        {"empty", {}},
        {"signature only", std::vector<U8>(good.begin(), good.begin() + 8)},
        {"cut in half", cut},
        {"no end chunk", noEnd},
        {"bad checksum", badCrc},
        {"wider than the screen", MakePng(SCREEN_WIDTH + 1, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT, 0)},
        {"huge", MakePng(0x7FFFFFFF, 0x7FFFFFFF, 8, 2, 0, SCREEN_HEIGHT, 0)},
        {"too few rows", MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT - 1, 0)},
        {"too many rows", MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT + 40, 0)},
        {"16-bit", MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 16, 2, 0, SCREEN_HEIGHT, 0)},
        {"palette", MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 8, 3, 0, SCREEN_HEIGHT, 0)},
        {"interlaced", MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 8, 2, 1, SCREEN_HEIGHT, 0)},
        {"unknown filter", MakePng(SCREEN_WIDTH, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT, 5)},
    };
    for (const auto& c : cases) {
        Screen s;
        EXPECT_FALSE(U_PNG_bReadBitmap(c.png.data(), c.png.size(), s.bmp)) << c.what;
    }
}

TEST_F(CardFolder, LoadBitmapReadsTheCaptureUnlessOvertaken)
{
    Screen shot;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        shot.px[i] = (U16)(i * 7);
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(shot.bmp, base, sizeof base));
    WriteFile(dir + "/SNAPSHOT/S00002.PNG", MakePng(SCREEN_WIDTH + 1, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT, 0));

    // An older capture kept as a BMP only, and one of another size.
    std::vector<U8> bmp(54 + (size_t)SCREEN_WIDTH * 3 * SCREEN_HEIGHT, 0);
    // Builds a BMP of 54 header bytes and 3 bytes per pixel: rows from logical row 0 up, each
    // pixel blue, green, red, widened from RGB565.
    for (S32 row = 0; row < SCREEN_HEIGHT; ++row) // bottom row first, B G R
        for (S32 x = 0; x < SCREEN_WIDTH; ++x) {
            const COLOR c = *G_BITMAP_pcolLogical(shot.bmp, x, row);
            U8* p = &bmp[54 + ((size_t)row * SCREEN_WIDTH + x) * 3];
            p[0] = (U8)((c & 0x1F) << 3), p[1] = (U8)(((c >> 5) & 0x3F) << 2), p[2] = (U8)((c >> 11) << 3);
        }
    WriteFile(dir + "/SNAPSHOT/S00004.BMP", bmp);
    // One byte short of the full size, so that BMP must be refused.
    bmp.pop_back();
    WriteFile(dir + "/SNAPSHOT/S00005.BMP", bmp);

    U32 latest = 5;
    // The colour a failed load paints over the whole target.
    const COLOR fill = gCOLOR_pcolColorTable[34];
    enum Result { LOADS, FILLED, UNTOUCHED };
    struct {
        const char* name;
        U32 request;
        Result result;
        SAVE_STATUS status;
    } cases[] = {
        {"/mnt/mmc0/SNAPSHOT/S00001.PNG", 5, LOADS, SUCCESS},
        {"/mnt/mmc0/SNAPSHOT/S00001.PNG", 4, UNTOUCHED, SUCCESS}, // a newer request is on its way
        {"/mnt/mmc0/SNAPSHOT/S00002.PNG", 5, FILLED, FAILURE},    // not a screen
        {"/mnt/mmc0/SNAPSHOT/S00003.PNG", 5, FILLED, FAILURE},    // missing
        {"/mnt/mmc0/SNAPSHOT/S00004.PNG", 5, LOADS, SUCCESS},     // the BMP instead
        {"/mnt/mmc0/SNAPSHOT/S00005.PNG", 5, FILLED, FAILURE},    // a BMP a byte short
        {"/mnt/mmc0/SNAPSHOT/../S00001.PNG", 5, FILLED, FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen dst;
        // The target starts as 0xBEEF, so an untouched bitmap can be told apart from a filled one.
        std::fill(dst.px.begin(), dst.px.end(), 0xBEEF);
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        auto* m = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        m->pBitmap = dst.bmp;
        m->pFileName = U_UTILS_strdup(c.name);
        m->u32RequestID = c.request;
        m->pu32LatestRequestID = &latest;
        T_MMC_vHandleMessage(&m->header.msghdr);
        // Every load request signals a view update, whether it loads, fills or is overtaken.
        EXPECT_EQ(L_SEMA_Signal(SEMA_VIEW_UPDATE), -lsSEMA_OVERRUN) << "asks for a redraw";
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        EXPECT_EQ(T_MMC_eSaveStatus(), c.status);
        if (c.result == LOADS) {
            EXPECT_TRUE(dst.px == shot.px);
        } else {
            EXPECT_EQ(dst.px[0], c.result == FILLED ? fill : 0xBEEF);
            EXPECT_EQ(dst.px.back(), c.result == FILLED ? fill : 0xBEEF);
        }
    }
}

// Capture files written by tools/capturefiles.py, each with its expected
// result in cases.tsv: row filters, split and extra chunks and the BMP load
// to the one picture (libpng agreeing on every PNG that loads); wrong
// headers, damage and truncation fail; thumbnails whole or cut short.
TEST_F(CardFolder, WrittenCaptureFilesLoadOrFailAsListed)
{
    const std::string folder = dir + "/SNAPSHOT";
    // The script writes the capture files and cases.tsv into SNAPSHOT, and the whole test depends
    // on its success.
    ASSERT_EQ(0, system((std::string(TARROW_PYTHON) + " " + TARROW_CAPTUREFILES_PY + " " + folder).c_str()));

    // The picture by libpng, narrowed as the unit narrows.
    auto libpng = [&](const std::string& name, std::vector<U16>* out) {
        png_image img = {};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, (folder + "/" + name).c_str()))
            return false;
        img.format = PNG_FORMAT_RGB;
        std::vector<U8> rgb(PNG_IMAGE_SIZE(img));
        if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) || img.width != SCREEN_WIDTH ||
            img.height != SCREEN_HEIGHT)
            return false;
        out->resize((size_t)SCREEN_WIDTH * SCREEN_HEIGHT);
        for (size_t i = 0; i < out->size(); ++i) {
            const U8* p = &rgb[i * 3];
            (*out)[i] = (U16)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        }
        return true;
    };
    std::vector<U16> picture;
    ASSERT_TRUE(libpng("S00001.PNG", &picture));

    std::ifstream list(folder + "/cases.tsv");
    std::string line;
    int n = 0;
    auto holder = std::make_unique<THUMBNAIL_DATA_FILE>();
    THUMBNAIL_DATA_FILE* data = holder.get();
    while (std::getline(list, line)) {
        // Each line is tab-separated, starting with the file name and then the expected result;
        // anything after the second tab is not read.
        const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        const std::string name = line.substr(0, tab), expect = line.substr(tab + 1, tab2 - tab - 1);
        SCOPED_TRACE(line);
        ++n;
        const std::string card = "/mnt/mmc0/SNAPSHOT/" + name;
        if (expect == "thumb" || expect == "short") {
            // Filling the buffer with 0xA5 first means the zero check below can only pass if the
            // loader cleared the part the file left out.
            memset(data, 0xA5, sizeof *data);
            THUMBNAIL_HEADER_TYPE slot = {};
            slot.snapshot = data;
            auto* m = NewMsg<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
            m->pFilename = U_UTILS_strdup(card.c_str());
            m->pThumbnailDestination = &slot;
            T_MMC_vHandleMessage(&m->header.msghdr);
            EXPECT_EQ(slot.bWrongSizeThumbnail, expect == "short" ? TRUE : FALSE);
            EXPECT_TRUE(data->header.WaypointValid);
            EXPECT_EQ(data->header.Image_Waypoint.u32CreationTime, 1700000000u);
            EXPECT_EQ(data->header.Image_Waypoint.ptPosition.x, 1000);
            EXPECT_EQ(data->header.Image_Waypoint.ptPosition.y, -2000);
            EXPECT_STREQ(data->header.Image_Waypoint.sName, "S00040.PNG");
            // thumb_pixel(r, c) of the writer; 40,000 bytes hold rows 0 to 98 whole.
            const U32 rows = expect == "short" ? 99 : THUMBNAIL_HEIGHT;
            for (U32 r = 0; r < rows; r += 7)
                for (U32 c = 0; c < THUMBNAIL_WIDTH; c += 13)
                    ASSERT_EQ(data->ImageData[r][c], (U16)((r * 331 + c * 7) & 0xFFFF)) << r << "," << c;
            EXPECT_EQ(data->ImageData[rows - 1][THUMBNAIL_WIDTH - 1],
                      (U16)(((rows - 1) * 331 + (THUMBNAIL_WIDTH - 1) * 7) & 0xFFFF));
            if (expect == "short") {
                EXPECT_EQ(data->ImageData[THUMBNAIL_HEIGHT - 1][THUMBNAIL_WIDTH - 1], 0) << "past the end";
            }
            continue;
        }
        ASSERT_TRUE(expect == "loads" || expect == "fails");
        // Every PNG expected to load is first confirmed to decode through libpng to the same
        // picture, so a failure points at the unit.
        if (expect == "loads" && name.ends_with(".PNG")) {
            std::vector<U16> theirs;
            ASSERT_TRUE(libpng(name, &theirs));
            ASSERT_TRUE(theirs == picture) << "the fixture is a sound PNG of the picture";
        }
        // A BMP is asked for by its PNG name: the unit falls back to it.
        Screen dst;
        U32 latest = 1;
        auto* m = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        m->pBitmap = dst.bmp;
        // The last three characters are replaced with "PNG", so a BMP case is asked for by its PNG
        // name. The request ID matches the latest one, so it is never overtaken.
        m->pFileName = U_UTILS_strdup((card.substr(0, card.size() - 3) + "PNG").c_str());
        m->u32RequestID = 1;
        m->pu32LatestRequestID = &latest;
        T_MMC_vHandleMessage(&m->header.msghdr);
        if (expect == "loads") {
            EXPECT_EQ(T_MMC_eSaveStatus(), SUCCESS);
            EXPECT_TRUE(dst.px == picture);
        } else {
            EXPECT_EQ(T_MMC_eSaveStatus(), FAILURE);
        }
    }
    // Checks the case count, so a shortened or unreadable cases.tsv cannot pass by skipping cases.
    EXPECT_EQ(n, 28) << "every case of the writer was read";
}

#if defined(__SANITIZE_ADDRESS__)
// The largest single allocation while recording is on (the sanitizer's hook).
std::atomic<bool> g_recordAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
void NoteAllocation(const volatile void*, size_t size)
{
    if (!g_recordAllocations)
        return;
    size_t seen = g_largestAllocation.load();
    // Raises the maximum only when size beats it. A failed compare-exchange reloads seen, so a
    // larger value from another thread ends the loop.
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
// The hook installer takes a free hook as well, so an empty one is supplied.
void NoteFree(const volatile void*) {}
#endif

// The review reads a capture into a buffer the size of the file, not one the
// size of the largest capture; a file larger than that is not read at all.
TEST_F(CardFolder, CaptureIsReadIntoABufferOfItsOwnSize)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are watched through the address sanitizer";
#else
    // The static runs the installation once even if the test is repeated. A non-zero result means
    // the hooks are in place.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
    ASSERT_NE(0, installed);
    Screen shot;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        shot.px[i] = (U16)(i * 5);
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(shot.bmp, base, sizeof base));
    // A sparse file far beyond any capture.
    WriteFile(dir + "/SNAPSHOT/S00002.PNG", {0x89, 'P', 'N', 'G'});
    // Extends the four-byte file to 64 MiB without writing the bytes, so the file is large on
    // paper but cheap to create.
    ASSERT_EQ(0, truncate((dir + "/SNAPSHOT/S00002.PNG").c_str(), (off_t)(64u << 20)));
    struct Case {
        const char* name;
        bool loads;
    };
    const Case cases[] = {{"/mnt/mmc0/SNAPSHOT/S00001.PNG", true}, {"/mnt/mmc0/SNAPSHOT/S00002.PNG", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen dst;
        std::fill(dst.px.begin(), dst.px.end(), 0xBEEF);
        auto* m = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        m->pBitmap = dst.bmp;
        m->pFileName = U_UTILS_strdup(c.name);
        g_largestAllocation = 0;
        g_recordAllocations = true;
        T_MMC_vHandleMessage(&m->header.msghdr);
        g_recordAllocations = false;
        EXPECT_EQ(c.loads, dst.px == shot.px);
        // A 2 MiB ceiling holds for both cases: a screen-sized capture fits under it, and the 64
        // MiB file must not cause a buffer of its own size.
        EXPECT_LT(g_largestAllocation.load(), (size_t)(2u << 20));
    }
#endif
}

std::vector<U8> ReadAll(const std::string& path)
{
    std::vector<U8> out;
    // A file that cannot be opened reads as empty.
    if (FILE* f = fopen(path.c_str(), "rb")) {
        out = Slurp(f);
        fclose(f);
    }
    return out;
}

struct CardLinkCase {
    const char* site;
    const char* link;   // the name on the card
    const char* target; // the file off the card it points at
    // Returns true when the code under test either refused the link or finished its job without
    // using it.
    std::function<bool()> behaves; // refuses the link, or works without it
    // Text that must appear in the captured log for the case.
    const char* log;
};

// Links on the card pointing off it, in place of the capture's temporaries
// and of the files the review reads: nothing off the card is written or
// read, and the log says why.
TEST_F(CardFolder, LinksOnTheCardAreNeitherWrittenThroughNorRead)
{
    const tsupport::TempTree made("offcard");
    const std::string& outside = made.path;
    // A real capture, moved off the card: what a link would show if followed.
    Screen shot;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        shot.px[i] = (U16)(i * 3);
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(shot.bmp, base, sizeof base));
    // The capture's files are moved off the card, so any read through a link would see this real
    // picture and thumbnail.
    ASSERT_EQ(0, rename((dir + "/SNAPSHOT/S00001.PNG").c_str(), (outside + "/shot.png").c_str()));
    ASSERT_EQ(0, rename((dir + "/SNAPSHOT/S00001.DAT").c_str(), (outside + "/shot.dat").c_str()));
    WriteFile(outside + "/keep", {'k', 'e', 'e', 'p'});
    const std::vector<U8> keptPng = ReadAll(outside + "/shot.png");
    const std::vector<U8> keptDat = ReadAll(outside + "/shot.dat");

    Add("S00002", 0);
    auto listed = [](const char* name) {
        char n[THUMBNAIL_NAME_SIZE];
        for (THUMBNAIL_TYPE t = T_MMC_eFindFirstThumbNail(n, nullptr); t != THUMBNAIL_NONE;
             t = T_MMC_eFindNextThumbNail(std::string(n).c_str(), n, nullptr))
            if (strcmp(n, name) == 0)
                return true;
        return false;
    };
    auto thumbLoads = [](const char* name) {
        auto* data = new THUMBNAIL_DATA_FILE();
        THUMBNAIL_HEADER_TYPE slot = {};
        slot.snapshot = data;
        auto* m = NewMsg<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
        m->pFilename = U_UTILS_strdup(name);
        m->pThumbnailDestination = &slot;
        T_MMC_vHandleMessage(&m->header.msghdr);
        delete data;
        return !slot.bWrongSizeThumbnail;
    };
    auto captureLoads = [](const char* name) {
        Screen dst;
        std::fill(dst.px.begin(), dst.px.end(), 0xBEEF);
        auto* m = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        m->pBitmap = dst.bmp;
        m->pFileName = U_UTILS_strdup(name);
        T_MMC_vHandleMessage(&m->header.msghdr);
        // Returns whether something other than the failure fill landed in the target.
        return dst.px[0] != gCOLOR_pcolColorTable[34];
    };
    // A number whose name is taken on the card, by a link too, is passed
    // over: a link at a temporary name is never written through.
    auto saves = [&](const char* expected) {
        char b[16];
        return T_MMC_bSaveCapture(shot.bmp, b, sizeof b) && strcmp(b, expected) == 0 &&
               ReadAll(dir + "/SNAPSHOT/" + b + ".DAT").size() == THUMBNAIL_FILE_BYTES;
    };
    const CardLinkCase cases[] = {
        {"capture list", "S00003.DAT", "shot.dat", [&] { return !listed("/mnt/mmc0/SNAPSHOT/S00003.DAT"); },
         "S00003.DAT is a link, not listed"},
        {"thumbnail", "S00004.DAT", "shot.dat", [&] { return !thumbLoads("/mnt/mmc0/SNAPSHOT/S00004.DAT"); },
         "S00004.DAT is a link, not followed"},
        {"capture", "S00005.PNG", "shot.png", [&] { return !captureLoads("/mnt/mmc0/SNAPSHOT/S00005.PNG"); },
         "S00005.PNG is a link, not followed"},
        {"capture temporary", "S00006.PNG.tmp", "keep", [&] { return saves("S00007"); }, "saved"},
        {"thumbnail temporary", "S00008.DAT.tmp", "keep", [&] { return saves("S00009"); }, "saved"},
    };
    // "SFID" 5 makes the next save try number 6, whose temporary name is a link, so it ends at
    // S00007. The later save then tries 8 and ends at S00009.
    H_DATABASE_bUpdateEverythingS32(FCID_SFID, 5, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    for (const CardLinkCase& c : cases) {
        SCOPED_TRACE(c.site);
        // Each link is added before its case runs and stays in place, so later cases also run with
        // the earlier links present.
        ASSERT_EQ(0, symlink((outside + "/" + c.target).c_str(), (dir + "/SNAPSHOT/" + c.link).c_str()));
        T_MMC_vInvalidateThumbNailList();
        testing::internal::CaptureStdout();
        const bool behaves = c.behaves();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(behaves);
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        // After every case, the three off-card files must be byte for byte what they were before.
        EXPECT_TRUE(keptPng == ReadAll(outside + "/shot.png"));
        EXPECT_TRUE(keptDat == ReadAll(outside + "/shot.dat"));
        EXPECT_EQ((std::vector<U8>{'k', 'e', 'e', 'p'}), ReadAll(outside + "/keep"));
    }
    // The card's own capture is still listed and read.
    EXPECT_TRUE(listed("/mnt/mmc0/SNAPSHOT/S00002.DAT"));
    EXPECT_TRUE(thumbLoads("/mnt/mmc0/SNAPSHOT/S00002.DAT"));
}

// The shop-window demonstration's pictures, named as the unit names them: at
// a card's root or in the unit's own folder of them, with their extension in
// either case; nothing from a folder below, through "..", or through a link.
TEST_F(CardFolder, DemonstrationPhotosLoadFromTheCardRootAndTheUnitsFolder)
{
    // The application root of this test program (set before it is read).
    ASSERT_STRNE(L_UTILS_cpGetPathnamePtr(), "/usr/tarrow");
    Screen shot;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        shot.px[i] = (U16)(i * 5);
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(shot.bmp, base, sizeof base));
    const std::vector<U8> png = ReadAll(dir + "/SNAPSHOT/" + base + ".PNG");
    ASSERT_FALSE(png.empty());
    const std::string own = T_KEYBOARD_sPOSPhotoFolder();
    const tsupport::TempTree made("photooff");
    const std::string& outside = made.path;
    // Uses mkdir -p because the photo folder and its sub folder may not exist yet.
    ASSERT_EQ(0, system(("mkdir -p '" + own + "sub'").c_str()));
    // Stored with lowercase and uppercase extensions, while the requests below all use ".PNG".
    WriteFile(dir + "/PHOTO1.png", png);
    WriteFile(dir + "/PHOTO2.PNG", png);
    WriteFile(own + "PHOTO3.png", png);
    WriteFile(own + "sub/PHOTO4.png", png);
    WriteFile(outside + "/far.png", png);
    ASSERT_EQ(0, symlink((outside + "/far.png").c_str(), (own + "PHOTO5.png").c_str()));
    ASSERT_EQ(0, symlink((outside + "/far.png").c_str(), (dir + "/PHOTO6.png").c_str()));
    struct {
        const char* name;
        bool loads;
    } const cases[] = {
        {"/mnt/mmc0/PHOTO1.PNG", true},
        {"/mnt/mmc0/PHOTO2.PNG", true},
        {T_KEYBOARD_POS_PHOTO_FOLDER "PHOTO3.PNG", true},
        {T_KEYBOARD_POS_PHOTO_FOLDER "sub/PHOTO4.PNG", false},
        {T_KEYBOARD_POS_PHOTO_FOLDER "../480_800/PHOTO3.PNG", false},
        {T_KEYBOARD_POS_PHOTO_FOLDER "PHOTO5.PNG", false},
        {"/mnt/mmc0/PHOTO6.PNG", false},
        {"/mnt/mmc0/PHOTO7.PNG", false},
        {"/mnt/mmc1/PHOTO1.PNG", false}, // no card in slot 1
        {"/usr/tarrow/PHOTO3.PNG", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen dst;
        std::fill(dst.px.begin(), dst.px.end(), 0xBEEF);
        auto* m = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        m->pBitmap = dst.bmp;
        m->pFileName = U_UTILS_strdup(c.name);
        T_MMC_vHandleMessage(&m->header.msghdr);
        if (c.loads) {
            EXPECT_TRUE(dst.px == shot.px);
        } else {
            // Every refusal paints the failure fill over the target.
            EXPECT_EQ(dst.px[0], gCOLOR_pcolColorTable[34]);
        }
    }
    // Removes the posphoto tree under the application root. It lies outside the fixture's
    // temporary folder, so TearDown does not clear it.
    tsupport::RemoveTree(std::string(L_UTILS_cpGetPathnamePtr()) + "/posphoto");
}

} // namespace
