// The capture's own PNG (deflate settings, chunking, shift-widened pixels),
// its compression pool, the status dialog that follows saving, pictures from
// the remote and the built-in brand picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "card/t_mmc.h"
#include "card/u_png.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "graphics/gfx_canvas.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "platform/p_cmd_ids.h"
#include "support/t_permissions.h"
#include "support/t_support.h"

namespace {

// Returns the whole file as bytes, or an empty vector when the file cannot be opened, so a missing
// file compares unequal to any nonempty content.
std::vector<U8> ReadAll(const std::string& path)
{
    std::vector<U8> out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            out.push_back((U8)c);
        fclose(f);
    }
    return out;
}

bool Exists(const std::string& p)
{
    struct stat st;
    // True for any existing path, file or folder.
    return stat(p.c_str(), &st) == 0;
}

// Big-endian, as PNG stores lengths and CRCs.
U32 Be32(const U8* p)
{
    return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3];
}

struct Chunk {
    std::string type;
    std::vector<U8> body;
};

// The chunks of a PNG file, their CRCs checked.
std::vector<Chunk> Chunks(const std::vector<U8>& f)
{
    std::vector<Chunk> out;
    // Skips the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the body and a
    // 4-byte CRC, so an empty chunk such as IEND takes 12 bytes.
    size_t at = 8;
    while (at + 12 <= f.size()) {
        const U32 n = Be32(&f[at]);
        // A length running past the end stops the walk, and the check after the loop then fails
        // because bytes are left over.
        if (at + 12 + n > f.size())
            break;
        Chunk c{std::string(reinterpret_cast<const char*>(&f[at + 4]), 4),
                std::vector<U8>(f.begin() + (long)at + 8, f.begin() + (long)(at + 8 + n))};
        // The CRC covers the type and the body but not the length.
        uLong crc = crc32(0, &f[at + 4], 4);
        if (n != 0)
            crc = crc32(crc, c.body.data(), (uInt)c.body.size());
        EXPECT_EQ(crc, Be32(&f[at + 8 + n])) << c.type;
        out.push_back(std::move(c));
        at += 12 + n;
    }
    // Every byte must belong to a whole chunk: nothing trailing and nothing cut short.
    EXPECT_EQ(at, f.size());
    return out;
}

class CaptureFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
            G_TRUETYPE_bInit();
        });
        dir = tsupport::MakeTempDir("capfile");
        snap = dir + "/SNAPSHOT";
        ASSERT_EQ(0, mkdir(snap.c_str(), 0700));
        T_MMC_vSetCaptureFolder(dir.c_str());
        // Removing the stored number makes each test's first capture S00001, as the expectations
        // assume.
        for (FOURCHARID k : {FCID_SFID, FCID_DCIP, FCID_DLIP, FCID_SCSC})
            H_DATABASE_vDeleteEntry(k);
        px.resize(SCREEN_WIDTH * SCREEN_HEIGHT);
        screen = G_BUFFERS_pCreateFullScreenBitmapHeader();
        // The bitmap header only points into px, which owns the pixels; TearDown frees the header
        // but not this buffer.
        screen->pBuffer = reinterpret_cast<U32*>(px.data());
        // Gives varied pixel values from a multiplicative spread of the index, so rows differ and
        // the compressed stream is not trivial.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = (U16)((i * 2654435761u) >> 13);
    }
    void TearDown() override
    {
        // Restores the defaults, and write permission on SNAPSHOT, before the tree is removed; a
        // case that stops between its two chmod calls would otherwise leave the folder read-only.
        T_MMC_vSetCompressPoolBytes(0);
        T_MMC_vSetCaptureFolder(nullptr);
        G_BUFFERS_vFreeFullScreenBitmapHeader(screen);
        chmod(snap.c_str(), 0700);
        tsupport::RemoveTree(dir);
        for (FOURCHARID k : {FCID_SFID, FCID_DCIP, FCID_DLIP, FCID_SLNG})
            H_DATABASE_vDeleteEntry(k);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        L_CLOCK_UseManualClock(FALSE);
    }
    static std::string Text()
    {
        char t[300];
        // "(gone)" marks that no status text is available, which the tests read as the dialog
        // having closed.
        return T_MMC_bStatusText(t, sizeof t) ? std::string(t) : std::string("(gone)");
    }
    std::string dir, snap;
    std::vector<U16> px;
    BITMAP* screen = nullptr;
};

// The IDAT data is exactly zlib's stream of the shift-widened rows (filter 0)
// at level 1, window bits 12, memory level 5; every chunk but the last holds
// 16,384 bytes.
TEST_F(CaptureFile, PngIsTheShiftedRowsDeflatedWithTheCaptureSettings)
{
    // The first capture in a fresh folder is S00001.
    ASSERT_TRUE(T_MMC_bSaveCapture(screen, nullptr, 0));
    const std::vector<U8> file = ReadAll(snap + "/S00001.PNG");
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(0, memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8));
    const std::vector<Chunk> chunks = Chunks(file);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.front().body, (std::vector<U8>{0, 0, 3, 0x20, 0, 0, 1, 0xE0, 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().body.empty());
    std::vector<U8> stream;
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        ASSERT_EQ(chunks[i].type, "IDAT");
        // Every IDAT chunk except the last is full; the last holds between 1 and U_PNG_IDAT_BYTES
        // bytes.
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(chunks[i].body.size(), (size_t)U_PNG_IDAT_BYTES) << "chunk " << i;
        } else {
            EXPECT_GT(chunks[i].body.size(), 0u);
            EXPECT_LE(chunks[i].body.size(), (size_t)U_PNG_IDAT_BYTES);
        }
        stream.insert(stream.end(), chunks[i].body.begin(), chunks[i].body.end());
    }
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0], 0x48) << "deflate with a 4 KiB window";

    z_stream zs = {};
    // Builds a reference stream with the same level, method, window bits and memory level;
    // matching it byte for byte shows that the capture used these settings.
    ASSERT_EQ(Z_OK, deflateInit2(&zs, 1, Z_DEFLATED, 12, 5, Z_DEFAULT_STRATEGY));
    // deflateBound sizes the output for the whole screen, so one buffer takes the finished stream.
    std::vector<U8> want(deflateBound(&zs, U_PNG_SCREEN_RAW_BYTES));
    zs.next_out = want.data();
    zs.avail_out = (uInt)want.size();
    std::vector<U8> row(1 + 3 * SCREEN_WIDTH);
    for (S32 r = 0; r < SCREEN_HEIGHT; ++r) {
        const COLOR* p = G_BITMAP_pcolPhysical(screen, 0, r);
        // Each row starts with filter byte 0, followed by three bytes per pixel.
        row[0] = 0;
        for (S32 x = 0; x < SCREEN_WIDTH; ++x) {
            // Each field is shifted to the top of its byte: pixel 0xFFFF becomes 248, 252, 248,
            // and 0x0000 stays 0, 0, 0.
            row[1 + 3 * x] = (U8)((p[x] >> 11) << 3);
            row[2 + 3 * x] = (U8)(((p[x] >> 5) & 0x3F) << 2);
            row[3 + 3 * x] = (U8)((p[x] & 0x1F) << 3);
        }
        zs.next_in = row.data();
        zs.avail_in = (uInt)row.size();
        // No flush between rows, so the stream ends only at the Z_FINISH below.
        ASSERT_EQ(Z_OK, deflate(&zs, Z_NO_FLUSH));
    }
    ASSERT_EQ(Z_STREAM_END, deflate(&zs, Z_FINISH));
    // Trims the buffer to what deflate produced.
    want.resize(zs.total_out);
    deflateEnd(&zs);
    EXPECT_TRUE(stream == want) << stream.size() << " bytes, zlib's " << want.size();
}

// One IDAT chunk as written, and a write that fails at each of its three
// pieces: FALSE, and nothing more is written after it.
TEST(PngChunk, IdatSectionIsWholeOrStopsAtTheFailedWrite)
{
    // Collects the written bytes, counts each write call, and fails the call whose number equals
    // failAt; -1 never fails.
    struct Sink {
        std::vector<U8> bytes = std::vector<U8>(8, 0); // where the signature would be
        int calls = 0;
        int failAt = -1;
    };
    auto write = [](void* ctx, const U8* p, U32 n) -> BOOLEAN {
        auto* s = static_cast<Sink*>(ctx);
        // The failing call is counted but writes nothing.
        if (s->calls++ == s->failAt)
            return FALSE;
        s->bytes.insert(s->bytes.end(), p, p + n);
        return TRUE;
    };
    const U8 data[] = {0x78, 0x01, 0xAB, 0xCD, 0x00};
    Sink whole;
    // A first pass without failures learns how many write calls one section makes.
    ASSERT_TRUE(T_MMC_bWritePngIDATSection(write, &whole, data, sizeof data));
    const std::vector<Chunk> chunks = Chunks(whole.bytes);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].type, "IDAT");
    EXPECT_EQ(chunks[0].body, std::vector<U8>(data, data + sizeof data));
    for (int failAt = 0; failAt < whole.calls; failAt++) {
        Sink s;
        s.failAt = failAt;
        EXPECT_FALSE(T_MMC_bWritePngIDATSection(write, &s, data, sizeof data)) << failAt;
        // The call count equals failAt + 1, so the failed write is the last one tried.
        EXPECT_EQ(s.calls, failAt + 1);
    }
}

// The pool holds what the linked zlib asks for; one that runs dry fails the
// capture (no reset, no file), and the next capture is whole again.
TEST_F(CaptureFile, DeflatePoolRunningDryFailsTheCaptureOnly)
{
    EXPECT_GE(U_PNG_u32DeflateMemoryBytes(), 38584u) << "at least what the 32-bit board's zlib needs";
    EXPECT_EQ(U_PNG_u32DeflateMemoryBytes() % 8, 0u);
    // 20,000 bytes is below the deflate need checked above, so the compression pool runs dry.
    T_MMC_vSetCompressPoolBytes(20000);
    EXPECT_FALSE(T_MMC_bSaveCapture(screen, nullptr, 0));
    EXPECT_EQ(T_MMC_eSaveStatus(), FAILURE);
    // Neither the final names nor their .tmp forms remain.
    for (const char* f : {"/S00001.PNG", "/S00001.DAT", "/S00001.PNG.tmp", "/S00001.DAT.tmp"})
        EXPECT_FALSE(Exists(snap + f)) << f;
    // 0 returns to the default pool size.
    T_MMC_vSetCompressPoolBytes(0);
    char name[16];
    ASSERT_TRUE(T_MMC_bSaveCapture(screen, name, sizeof name));
    // The failed attempt still used number 1, so the next capture is S00002.
    EXPECT_STREQ(name, "S00002");
    EXPECT_EQ(T_MMC_eSaveStatus(), SUCCESS);
}

// The dialog names the outcome and the file, and leaves 3 s after its first
// draw once the work has ended.
TEST_F(CaptureFile, StatusDialogNamesTheOutcomeAndGoesThreeSecondsAfterItsFirstDraw)
{
    // The manual clock makes the dialog's 3 s measurable in exact milliseconds.
    L_CLOCK_UseManualClock(TRUE);
    gfxtest::Canvas page(SCREEN_WIDTH, SCREEN_HEIGHT, 0x1234);
    struct Case {
        const char* what;
        std::function<void()> act;
        SAVE_STATUS status;
        const char* text;
    } cases[] = {
        {"saved", [&] { T_MMC_bSaveCapture(screen, nullptr, 0); }, SUCCESS, "Successfully saved S00001.PNG"},
        {"card refuses the file",
         [&] {
             // A read-only SNAPSHOT makes the save fail; the mode is restored before the next case
             // needs to write.
             chmod(snap.c_str(), 0500);
             tsupport::WithoutPermissionOverride bound;
             ASSERT_TRUE(bound.ok);
             T_MMC_bSaveCapture(screen, nullptr, 0);
             chmod(snap.c_str(), 0700);
         },
         FAILURE, "Failure Saving S00002.PNG"},
        {"no card",
         [&] {
             T_MMC_vSetCaptureFolder(nullptr);
             T_MMC_bSaveCapture(screen, nullptr, 0);
         },
         NO_MMC, "No writable MMC/SD card found"},
        {"no card during a phone transfer",
         [&] {
             // With a phone transfer marked active, the no-card text gains a second sentence.
             H_DATABASE_bUpdateEverythingBoolean(FCID_DLIP, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
             T_MMC_bSaveCapture(screen, nullptr, 0);
         },
         NO_MMC,
         "No writable MMC/SD card found.  Unit cannot write to an SD card with an active Castline Transfer."},
    };
    // The cases run in order on one fixture, so numbering and settings carry over. The failed save
    // is S00002, and the last case still has no capture folder from the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(T_MMC_eSaveStatus(), c.status);
        EXPECT_TRUE(T_MMC_bStatusShown());
        EXPECT_EQ(Text(), c.text);
        L_CLOCK_Advance(10000); // time before the first draw does not count
        T_MMC_vDrawMessage(&page.bm, nullptr);
        EXPECT_FALSE(page.Changed().empty()) << "drawn";
        // At 2,999 ms after the first draw the dialog is still shown; the next millisecond reaches
        // 3,000 and it closes.
        L_CLOCK_Advance(2999);
        T_MMC_vDrawMessage(&page.bm, nullptr);
        EXPECT_TRUE(T_MMC_bStatusShown());
        L_CLOCK_Advance(1);
        T_MMC_vDrawMessage(&page.bm, nullptr);
        EXPECT_FALSE(T_MMC_bStatusShown());
        EXPECT_EQ(Text(), "(gone)");
    }
}

// In a wide language the texts and the file name are wide characters.
TEST_F(CaptureFile, StatusDialogInAWideLanguage)
{
    // Both the stored language and the wide-string mode are switched on before saving.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    ASSERT_TRUE(T_MMC_bSaveCapture(screen, nullptr, 0));
    char t[300];
    ASSERT_TRUE(T_MMC_bStatusText(t, sizeof t));
    std::string narrow;
    size_t k = 0;
    // Each character takes two bytes, high byte first, and the high byte is zero for these texts;
    // a zero pair ends the text.
    for (; t[k] != 0 || t[k + 1] != 0; k += 2) {
        EXPECT_EQ(t[k], 0) << k;
        narrow.push_back(t[k + 1]);
    }
    EXPECT_EQ(narrow, "Successfully saved S00001.PNG");
}

// A picture from the remote goes into "ROVEO" with the captures' numbering;
// without a card nothing is written and its data is still freed.
TEST_F(CaptureFile, RemotePictureIsSavedIntoRoveo)
{
    // A stored number of 41 makes the picture S00042, and 42 is stored back afterwards.
    H_DATABASE_bUpdateEverythingS32(FCID_SFID, 41, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    const std::vector<U8> picture = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
    auto send = [&] {
        // The message and its data come from H_MEMORY_pvMalloc and are handed to the handler; the
        // test frees neither.
        auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_ROVEO_SCREENSHOT))) MSG_ROVEO_SCREENSHOT();
        m->header.Cmd = CMD_ID_ROVEO_SCREENSHOT;
        m->u32Length = (U32)picture.size();
        m->pData = static_cast<U8*>(H_MEMORY_pvMalloc(picture.size()));
        memcpy(m->pData, picture.data(), picture.size());
        T_MMC_vHandleMessage(&m->header.msghdr);
    };
    send();
    // The picture's bytes are written unchanged.
    EXPECT_EQ(ReadAll(dir + "/ROVEO/S00042.PNG"), picture);
    EXPECT_EQ(T_MMC_eSaveStatus(), SUCCESS);
    EXPECT_EQ(Text(), "Successfully saved S00042.PNG");
    S32 sfid = 0;
    EXPECT_TRUE(H_DATABASE_bFetchS32(FCID_SFID, &sfid, nullptr, nullptr));
    EXPECT_EQ(sfid, 42);

    // Without a folder the status is NO_MMC.
    T_MMC_vSetCaptureFolder(nullptr);
    send();
    EXPECT_EQ(T_MMC_eSaveStatus(), NO_MMC);
}

// The brand picture fills an 800 x 480 pane exactly; in a larger pane it
// lies at x 35 to 834 and y 144 to 623, the rest in colour 34.
TEST_F(CaptureFile, BrandPictureIsPlacedByThePaneSize)
{
    // The colour that fills the pane outside the picture.
    const COLOR fill = gCOLOR_pcolColorTable[34];
    gfxtest::Canvas exact(800, 480, 0x0001);
    T_MMC_vReadShoalbookBMP(&exact.bm);
    ASSERT_EQ(T_MMC_eSaveStatus(), SUCCESS);
    size_t filled = 0;
    // Counts pixels still in the fill or background colour; fewer than half means the picture
    // covers the pane.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x)
            filled += exact.At(x, y) == fill || exact.At(x, y) == 0x0001;
    EXPECT_LT(filled, (size_t)(800 * 480 / 2)) << "the picture covers the pane";

    gfxtest::Canvas wide(900, 700, 0x0001);
    T_MMC_vReadShoalbookBMP(&wide.bm);
    ASSERT_EQ(T_MMC_eSaveStatus(), SUCCESS);
    // Samples every 7th row and every 5th column against the exact placement shifted by 35 and
    // 144.
    for (int y = 0; y < 700; y += 7)
        for (int x = 0; x < 900; x += 5) {
            const bool inside = x >= 35 && x <= 834 && y >= 144 && y <= 623;
            ASSERT_EQ(wide.At(x, y), inside ? exact.At(x - 35, y - 144) : fill) << x << "," << y;
        }

    // The chart pane's request (command 71) is served the same way.
    struct PaneRequest {
        // A header followed by the bitmap pointer, the layout sent with this command.
        GENERIC_MESSAGE header;
        BITMAP* pBitmap;
    };
    gfxtest::Canvas pane(800, 480, 0x0001);
    auto* m = new (H_MEMORY_pvMalloc(sizeof(PaneRequest))) PaneRequest();
    m->header.Cmd = CMD_ID_LOAD_SHOALBOOK_IMAGE;
    m->pBitmap = &pane.bm;
    // Marking the semaphore pending first lets the signal below show whether the handler signalled
    // it as well; an overrun means it did.
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    T_MMC_vHandleMessage(&m->header.msghdr);
    EXPECT_EQ(L_SEMA_Signal(SEMA_VIEW_UPDATE), -lsSEMA_OVERRUN) << "a redraw is asked for";
    // Puts the semaphore back to pending after the probing signal.
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    // The message path draws the same pixels as the direct call.
    EXPECT_TRUE(pane.words == exact.words);

    gfxtest::Canvas narrow(820, 500, 0x0001); // right-aligned, lifted to the top
    T_MMC_vReadShoalbookBMP(&narrow.bm);
    // In an 820 × 500 pane the picture occupies x 20 to 819 and y 20 to 499, with fill to its left
    // and above it.
    EXPECT_EQ(narrow.At(20, 20), exact.At(0, 0));
    EXPECT_EQ(narrow.At(819, 499), exact.At(799, 479));
    EXPECT_EQ(narrow.At(19, 20), fill);
    EXPECT_EQ(narrow.At(20, 19), fill);
}

// The import refusal and the status dialog share a layer: each takes it
// over from the other, and a later capture still shows its dialog.
TEST_F(CaptureFile, ImportRefusalAndStatusDialogTakeTheLayerInTurn)
{
    // The capture's dialog is already up when the import check starts.
    ASSERT_TRUE(T_MMC_bSaveCapture(screen, nullptr, 0));
    EXPECT_TRUE(T_MMC_bStatusShown());
    ASSERT_EQ(0, mkdir((dir + "/TARROW").c_str(), 0700));
    // An empty DATA.CWR in TARROW gives the mount something to import.
    fclose(fopen((dir + "/TARROW/DATA.CWR").c_str(), "wb"));
    // No pause, and a reset module with the folder set again, so the mount below starts from a
    // fresh state.
    T_MMC_vSetPauseMs(0);
    T_MMC_vResetForTest(TRUE);
    T_MMC_vSetCaptureFolder(dir.c_str());
    H_DATABASE_bUpdateEverythingU32(FCID_INIP, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_MMC_vCardMounted(0); // navigating: refused
    // The refusal takes the layer, so the capture's dialog is gone.
    EXPECT_FALSE(T_MMC_bStatusShown());
    ASSERT_TRUE(T_MMC_bSaveCapture(screen, nullptr, 0));
    EXPECT_TRUE(T_MMC_bStatusShown());
    // Numbering survived the reset, so the next capture is S00002.
    EXPECT_EQ(Text(), "Successfully saved S00002.PNG");
    // Restores the setting and the default pause for later tests.
    H_DATABASE_vDeleteEntry(FCID_INIP);
    T_MMC_vSetPauseMs(1000);
}

} // namespace
