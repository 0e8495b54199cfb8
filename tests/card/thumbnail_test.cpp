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
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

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
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    fclose(f);
}

// Ages a file so the list order does not hang on the write order.
void SetAge(const std::string& path, time_t when)
{
    struct timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

// A thumbnail file whose pixel (x, row) is x + 256 * row, big-endian.
std::vector<U8> ThumbFile(const char* wpName, bool waypoint)
{
    std::vector<U8> f(THUMBNAIL_FILE_BYTES, 0);
    f[0] = 1;
    f[1] = waypoint ? 1 : 0;
    f[8] = 0x12, f[9] = 0x34, f[10] = 0x56, f[11] = 0x78; // creation time
    f[12] = 0xFF, f[13] = 0xFF, f[14] = 0xFF, f[15] = 0xFE; // x = -2
    memcpy(&f[20], wpName, strnlen(wpName, 12));
    for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r)
        for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x) {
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
        T_MMC_vSetCaptureFolder(dir.c_str());
        H_DATABASE_vDeleteEntry(FCID_SFID);
    }
    void TearDown() override
    {
        T_MMC_vSetCaptureFolder(nullptr);
        tsupport::RemoveTree(dir);
    }
    // Writes "<base>.DAT" (and a PNG for captures) aged `age` seconds.
    void Add(const char* base, time_t age, size_t size = THUMBNAIL_FILE_BYTES)
    {
        std::vector<U8> t = ThumbFile(base, false);
        t.resize(size);
        WriteFile(dir + "/" + base + ".DAT", t);
        SetAge(dir + "/" + base + ".DAT", 1000000 + age);
        if (base[0] == 'S')
            WriteFile(dir + "/" + base + ".PNG", {1});
    }
    std::string dir;
};

std::string Card(const char* base)
{
    return std::string("/mnt/mmc0/") + base + ".DAT";
}

TEST_F(CardFolder, ListIsOrderedByCaptureTimeAndSkipsForeignFiles)
{
    Add("S00003", 10);
    Add("S00001", 30); // renumbered card: time decides, not the number
    Add("R00002", 20);
    Add("S00004", 40);
    for (const char* junk : {"s00005.DAT", "S0005.DAT", "S00006.DAT.tmp", "S0000x.DAT", "X00007.DAT", "S00008.PNG"})
        WriteFile(dir + "/" + junk, {0});
    mkdir((dir + "/S00009.DAT").c_str(), 0700);

    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 4u);
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    ASSERT_EQ(T_MMC_eFindFirstThumbNail(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00003"));
    EXPECT_EQ(pos, 1u);

    struct Step {
        const char* from;
        bool next, imagesOnly;
        THUMBNAIL_TYPE type;
        const char* to;
        U32 pos;
    } steps[] = {
        {"S00003", true, false, THUMBNAIL_RECORDING_TYPE, "R00002", 2},
        {"S00003", true, true, THUMBNAIL_IMAGE_TYPE, "S00001", 3},
        {"S00001", false, false, THUMBNAIL_RECORDING_TYPE, "R00002", 2},
        {"S00001", false, true, THUMBNAIL_IMAGE_TYPE, "S00003", 1},
        {"S00004", true, false, THUMBNAIL_NONE, nullptr, 0},
        {"S00003", false, true, THUMBNAIL_NONE, nullptr, 0},
        {"S00042", true, false, THUMBNAIL_NONE, nullptr, 0}, // not in the list
    };
    for (const Step& s : steps) {
        const std::string from = Card(s.from);
        pos = 0;
        THUMBNAIL_TYPE t;
        if (s.next)
            t = s.imagesOnly ? T_MMC_eFindNextThumbNailImage(from.c_str(), name, &pos)
                             : T_MMC_eFindNextThumbNail(from.c_str(), name, &pos);
        else
            t = s.imagesOnly ? T_MMC_eFindPreviousThumbNailImage(from.c_str(), name, &pos)
                             : T_MMC_eFindPreviousThumbNail(from.c_str(), name, &pos);
        SCOPED_TRACE(s.from);
        EXPECT_EQ(t, s.type);
        EXPECT_EQ(std::string(name), s.to ? Card(s.to) : std::string("None"));
        if (s.to) {
            EXPECT_EQ(pos, s.pos);
        }
    }
    // NULL outputs are allowed.
    EXPECT_EQ(T_MMC_eFindNextThumbNail(Card("S00003").c_str(), nullptr, nullptr), THUMBNAIL_RECORDING_TYPE);

    ASSERT_EQ(T_MMC_eFindLastThumbNail(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00004"));
    EXPECT_EQ(pos, 4u);
    Add("R00005", 50);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 4u) << "the list is rebuilt only when marked";
    T_MMC_vInvalidateThumbNailList();
    EXPECT_EQ(T_MMC_eFindLastThumbNail(name, &pos), THUMBNAIL_RECORDING_TYPE);
    ASSERT_EQ(T_MMC_eFindLastThumbNailImage(name, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00004"));
    EXPECT_EQ(pos, 4u);
}

TEST_F(CardFolder, EmptyCardAndLatestCapture)
{
    char name[THUMBNAIL_NAME_SIZE] = "x";
    U32 pos = 7;
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
    EXPECT_EQ(T_MMC_eFindFirstThumbNail(name, &pos), THUMBNAIL_NONE);
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_NONE);

    Add("S00002", 20);
    Add("S00007", 10);
    Add("R00009", 30);
    T_MMC_vInvalidateThumbNailList();
    // Without a capture made here, the highest capture number counts.
    ASSERT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00007"));
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_RECORDING_TYPE, &pos), THUMBNAIL_RECORDING_TYPE);
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_NONE, &pos), THUMBNAIL_NONE);

    // A capture made now is the latest, whatever the numbers on the card;
    // without "SFID" it takes the first number no name uses.
    std::vector<U16> px(SCREEN_WIDTH * SCREEN_HEIGHT, 0x1234);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
    bmp->pBuffer = reinterpret_cast<U32*>(px.data());
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(bmp, base, sizeof base));
    G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
    EXPECT_STREQ(base, "S00001");
    ASSERT_EQ(T_MMC_eFindLatestThumbnail(name, THUMBNAIL_IMAGE_TYPE, &pos), THUMBNAIL_IMAGE_TYPE);
    EXPECT_EQ(name, Card("S00001"));
    EXPECT_EQ(pos, 4u);
}

TEST_F(CardFolder, CardNamesNeverLeaveTheCardFolder)
{
    struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"/mnt/mmc0/S00001.DAT", true},
        {"/mnt/mmc0/S00001.PNG", true},
        {"/mnt/mmc1/S00001.DAT", false}, // no card in slot 1 here
        {"/mnt/mmc2/S00001.DAT", false},
        {"/mnt/mmc0/../../etc/pw", false},
        {"/mnt/mmc0/S0000/.DAT", false},
        {"/mnt/mmc0/S00001.DA/", false},
        {"/mnt/mmc0/..0001.DAT", false},
        {"/mnt/mmc0/S00001.DATX", false},
        {"/mnt/mmc0//S0001.DAT", false},
        {"mnt/mmc0/S00001.DATT", false},
        {"", false},
    };
    for (const auto& c : cases) {
        char path[512] = "x";
        EXPECT_EQ(T_MMC_bCardPath(c.name, path, sizeof path), c.ok ? TRUE : FALSE) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(path), dir + "/" + (c.name + 10));
        } else {
            EXPECT_STREQ(path, "") << c.name;
        }
    }
    char tiny[8];
    EXPECT_FALSE(T_MMC_bCardPath("/mnt/mmc0/S00001.DAT", tiny, sizeof tiny));
}

// Sends one message through the task's handler, as its loop would.
template <typename M>
M* NewMsg(CMD_ID cmd)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(M))) M();
    m->header.Cmd = cmd;
    return m;
}

TEST_F(CardFolder, ThumbnailIsReadInMachineOrderOrFlaggedWhenItHasAnotherSize)
{
    WriteFile(dir + "/S00001.DAT", ThumbFile("Harbour", true));
    Add("S00002", 0, THUMBNAIL_FILE_BYTES - 1);
    Add("S00003", 0, THUMBNAIL_FILE_BYTES + 1);
    Add("S00004", 0, 0);
    struct {
        const char* name;
        bool wrong;
    } cases[] = {
        {"/mnt/mmc0/S00001.DAT", false}, {"/mnt/mmc0/S00002.DAT", true}, {"/mnt/mmc0/S00003.DAT", true},
        {"/mnt/mmc0/S00004.DAT", true},  {"/mnt/mmc0/S00099.DAT", true}, {"/mnt/mmc0/../S00001.DAT", true},
    };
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
            EXPECT_GT(slot.u32CardSizeKB, 0u);
            EXPECT_LE(slot.u32CardAvailableKB, slot.u32CardSizeKB);
        }
    }
    // The last good read still holds its data.
    THUMBNAIL_HEADER_TYPE slot = {};
    slot.snapshot = data;
    auto* m = NewMsg<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
    m->pFilename = U_UTILS_strdup("/mnt/mmc0/S00001.DAT");
    m->pThumbnailDestination = &slot;
    T_MMC_vHandleMessage(&m->header.msghdr);
    ASSERT_FALSE(slot.bWrongSizeThumbnail);
    EXPECT_EQ(data->ImageData[0][1], 1);
    EXPECT_EQ(data->ImageData[2][3], 3 + 512);
    EXPECT_EQ(data->ImageData[119][199], (U16)(199 + 256 * 119));
    EXPECT_TRUE(data->header.WaypointValid);
    EXPECT_STREQ(data->header.Image_Waypoint.sName, "Harbour");
    EXPECT_EQ(data->header.Image_Waypoint.u32CreationTime, 0x12345678u);
    EXPECT_EQ(data->header.Image_Waypoint.ptPosition.x, -2);
    delete data;
}

TEST_F(CardFolder, DeleteOneOrAllImages)
{
    Add("S00001", 1);
    Add("S00002", 2);
    Add("R00003", 3);
    Add("S00004", 4);
    ASSERT_EQ(T_MMC_u32ThumbNailsInList(), 4u);

    auto* one = NewMsg<MSG_DELETE_IMAGE>(CMD_ID_DELETE_IMAGE);
    snprintf(one->FileName, sizeof one->FileName, "%s", "/mnt/mmc0/S00002.DAT");
    T_MMC_vHandleMessage(&one->header.msghdr);
    struct stat st;
    EXPECT_NE(stat((dir + "/S00002.DAT").c_str(), &st), 0);
    EXPECT_NE(stat((dir + "/S00002.PNG").c_str(), &st), 0);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 3u);

    // A name that is not in the list deletes nothing, even a real file.
    WriteFile(dir + "/keep.txt", {1});
    auto* bad = NewMsg<MSG_DELETE_IMAGE>(CMD_ID_DELETE_IMAGE);
    snprintf(bad->FileName, sizeof bad->FileName, "%s", "/mnt/mmc0/../keep.txt");
    T_MMC_vHandleMessage(&bad->header.msghdr);
    EXPECT_EQ(stat((dir + "/keep.txt").c_str(), &st), 0);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 3u);

    auto* all = NewMsg<MSG_DELETE_IMAGE>(CMD_ID_DELETE_IMAGE);
    snprintf(all->FileName, sizeof all->FileName, "%s", "all images");
    T_MMC_vHandleMessage(&all->header.msghdr);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 1u);
    char name[THUMBNAIL_NAME_SIZE];
    EXPECT_EQ(T_MMC_eFindFirstThumbNail(name, nullptr), THUMBNAIL_RECORDING_TYPE);
    EXPECT_NE(stat((dir + "/S00001.PNG").c_str(), &st), 0);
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
    rewind(f);
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((U8)c);
    return out;
}

void Put32(std::vector<U8>& v, U32 x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((U8)(x >> s));
}

void Chunk(std::vector<U8>& png, const char* type, const std::vector<U8>& body)
{
    Put32(png, (U32)body.size());
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!body.empty())
        crc = crc32(crc, body.data(), (uInt)body.size());
    Put32(png, (U32)crc);
}

// A hand-made PNG: header fields as given, `rows` rows of filtered data.
std::vector<U8> MakePng(U32 w, U32 h, U8 depth, U8 colour, U8 interlace, U32 rows, U8 filter)
{
    std::vector<U8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<U8> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, colour, 0, 0, interlace});
    Chunk(png, "IHDR", ihdr);
    std::vector<U8> raw;
    for (U32 r = 0; r < rows; ++r) {
        raw.push_back(filter);
        raw.insert(raw.end(), (size_t)SCREEN_WIDTH * 3, (U8)r);
    }
    uLongf n = compressBound((uLong)raw.size());
    std::vector<U8> packed(n);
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
    ASSERT_TRUE(U_PNG_bReadBitmap(mine.data(), mine.size(), dst.bmp));
    EXPECT_EQ(src.px, dst.px);

    // libpng picks its own row filters (all five over a varied picture) and RGBA.
    std::vector<U8> rgba((size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 4);
    for (S32 y = 0; y < SCREEN_HEIGHT; ++y)
        for (S32 x = 0; x < SCREEN_WIDTH; ++x) {
            U8* p = &rgba[((size_t)y * SCREEN_WIDTH + x) * 4];
            p[0] = (U8)(x * 3 + y), p[1] = (U8)(y * 5), p[2] = (U8)((x ^ y) * 7), p[3] = 255;
        }
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    img.width = SCREEN_WIDTH;
    img.height = SCREEN_HEIGHT;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<U8> theirs(size);
    ASSERT_TRUE(png_image_write_to_memory(&img, theirs.data(), &size, 0, rgba.data(), 0, nullptr));
    theirs.resize(size);
    ASSERT_TRUE(U_PNG_bReadBitmap(theirs.data(), theirs.size(), dst.bmp));
    for (S32 y = 0; y < SCREEN_HEIGHT; y += 37)
        for (S32 x = 0; x < SCREEN_WIDTH; x += 13) {
            const U8* p = &rgba[((size_t)y * SCREEN_WIDTH + x) * 4];
            const COLOR want = (COLOR)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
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
    badCrc[30] ^= 1;
    std::vector<U8> cut(good.begin(), good.begin() + (long)good.size() / 2);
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
    WriteFile(dir + "/S00002.PNG", MakePng(SCREEN_WIDTH + 1, SCREEN_HEIGHT, 8, 2, 0, SCREEN_HEIGHT, 0));

    U32 latest = 5;
    struct {
        const char* name;
        U32 request;
        bool loads;
    } cases[] = {
        {"/mnt/mmc0/S00001.PNG", 5, true},
        {"/mnt/mmc0/S00001.PNG", 4, false}, // a newer request is on its way
        {"/mnt/mmc0/S00002.PNG", 5, false}, // not a screen
        {"/mnt/mmc0/S00003.PNG", 5, false}, // missing
        {"/mnt/mmc0/../S00001.PNG", 5, false},
    };
    for (const auto& c : cases) {
        Screen dst;
        std::fill(dst.px.begin(), dst.px.end(), 0xBEEF);
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        auto* m = NewMsg<MSG_LOAD_BITMAP>(CMD_ID_LOAD_BMP);
        m->pBitmap = dst.bmp;
        m->pFileName = U_UTILS_strdup(c.name);
        m->u32RequestID = c.request;
        m->pu32LatestRequestID = &latest;
        T_MMC_vHandleMessage(&m->header.msghdr);
        EXPECT_EQ(L_SEMA_Signal(SEMA_VIEW_UPDATE), -lsSEMA_OVERRUN) << c.name << " asks for a redraw";
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        if (c.loads) {
            EXPECT_EQ(dst.px, shot.px) << c.name;
        } else {
            EXPECT_EQ(dst.px[0], 0xBEEF) << c.name;
        }
    }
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
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
void NoteFree(const volatile void*) {}
#endif

// The review reads a capture into a buffer the size of the file, not one the
// size of the largest capture; a file larger than that is not read at all.
TEST_F(CardFolder, CaptureIsReadIntoABufferOfItsOwnSize)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are watched through the address sanitizer";
#else
    static const int installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
    ASSERT_NE(0, installed);
    Screen shot;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        shot.px[i] = (U16)(i * 5);
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(shot.bmp, base, sizeof base));
    // A sparse file far beyond any capture.
    WriteFile(dir + "/S00002.PNG", {0x89, 'P', 'N', 'G'});
    ASSERT_EQ(0, truncate((dir + "/S00002.PNG").c_str(), (off_t)(64u << 20)));
    struct Case {
        const char* name;
        bool loads;
    };
    const Case cases[] = {{"/mnt/mmc0/S00001.PNG", true}, {"/mnt/mmc0/S00002.PNG", false}};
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
        EXPECT_LT(g_largestAllocation.load(), (size_t)(2u << 20));
    }
#endif
}

std::vector<U8> ReadAll(const std::string& path)
{
    std::vector<U8> out;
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
    std::function<bool()> behaves; // refuses the link, or works without it
    const char* log;
};

// Links on the card pointing off it, in place of the capture's temporaries
// and of the files the review reads: nothing off the card is written or
// read, and the log says why.
TEST_F(CardFolder, LinksOnTheCardAreNeitherWrittenThroughNorRead)
{
    const std::string outside = tsupport::MakeTempDir("offcard");
    // A real capture, moved off the card: what a link would show if followed.
    Screen shot;
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        shot.px[i] = (U16)(i * 3);
    char base[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(shot.bmp, base, sizeof base));
    ASSERT_EQ(0, rename((dir + "/S00001.PNG").c_str(), (outside + "/shot.png").c_str()));
    ASSERT_EQ(0, rename((dir + "/S00001.DAT").c_str(), (outside + "/shot.dat").c_str()));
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
        return dst.px[0] != 0xBEEF;
    };
    // A number whose name is taken on the card, by a link too, is passed
    // over: a link at a temporary name is never written through.
    auto saves = [&](const char* expected) {
        char b[16];
        return T_MMC_bSaveCapture(shot.bmp, b, sizeof b) && strcmp(b, expected) == 0 &&
               ReadAll(dir + "/" + b + ".DAT").size() == THUMBNAIL_FILE_BYTES;
    };
    const CardLinkCase cases[] = {
        {"capture list", "S00003.DAT", "shot.dat", [&] { return !listed("/mnt/mmc0/S00003.DAT"); },
         "S00003.DAT is a link, not listed"},
        {"thumbnail", "S00004.DAT", "shot.dat", [&] { return !thumbLoads("/mnt/mmc0/S00004.DAT"); },
         "S00004.DAT is a link, not followed"},
        {"capture", "S00005.PNG", "shot.png", [&] { return !captureLoads("/mnt/mmc0/S00005.PNG"); },
         "S00005.PNG is a link, not followed"},
        {"capture temporary", "S00006.PNG.tmp", "keep", [&] { return saves("S00007"); }, "saved"},
        {"thumbnail temporary", "S00008.DAT.tmp", "keep", [&] { return saves("S00009"); }, "saved"},
    };
    H_DATABASE_bUpdateEverythingS32(FCID_SFID, 5, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    for (const CardLinkCase& c : cases) {
        SCOPED_TRACE(c.site);
        ASSERT_EQ(0, symlink((outside + "/" + c.target).c_str(), (dir + "/" + c.link).c_str()));
        T_MMC_vInvalidateThumbNailList();
        testing::internal::CaptureStdout();
        const bool behaves = c.behaves();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(behaves);
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        EXPECT_TRUE(keptPng == ReadAll(outside + "/shot.png"));
        EXPECT_TRUE(keptDat == ReadAll(outside + "/shot.dat"));
        EXPECT_EQ((std::vector<U8>{'k', 'e', 'e', 'p'}), ReadAll(outside + "/keep"));
    }
    // The card's own capture is still listed and read.
    EXPECT_TRUE(listed("/mnt/mmc0/S00002.DAT"));
    EXPECT_TRUE(thumbLoads("/mnt/mmc0/S00002.DAT"));
    tsupport::RemoveTree(outside);
}

} // namespace
