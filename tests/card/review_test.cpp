/*
 * Drives the capture review through its public calls while the test thread stands in for the
 * memory-card task. SetUp points the capture folder at a temporary card tree and registers M_MMC
 * as that task's mailbox. Whatever the review sends stays queued there until Pump hands it to
 * T_MMC_vHandleMessage. Draw renders twice so that the second pass paints what the served requests
 * loaded. Key sends one cursor press and reports which click semaphore fired. Results are read
 * pixel by pixel through Page::At or compared whole against golden PNGs.
 */
#include <fcntl.h>
// The capture review against real card files: paging with wrap, the full
// image, refused keys and deletion down to "No Images Found". The test
// thread plays the memory-card task by serving its mailbox.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "card/t_review.h"
#include "card/t_review_internal.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

namespace {

// Tells whether s had been signalled since it was last reset. A signal on a semaphore that is
// already signalled reports overrun, so that return value means "yes". Either way s is put back to
// pending, so each probe only sees signals raised after the one before it.
bool Signalled(SEMA s)
{
    const bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
    L_SEMA_SetPending(s);
    return was;
}

// A full-screen bitmap header whose buffer is a vector owned by the test, so pixels can be read
// straight after drawing. The header comes from G_BUFFERS and is handed back in the destructor.
struct Page {
    std::vector<U16> px = std::vector<U16>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    BITMAP* bmp;
    Page()
    {
        bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
        bmp->pBuffer = reinterpret_cast<U32*>(px.data());
    }
    ~Page() { G_BUFFERS_vFreeFullScreenBitmapHeader(bmp); }
    // y counts up from the bottom stored row. For example, At(0, 0) reads px[479 * 800], the first
    // pixel of the last row in memory.
    U16 At(int x, int y) const { return px[(size_t)(479 - y) * 800 + (size_t)x]; }
};

// Compares with golden/<name>.png next to this file; TARROW_UPDATE_GOLDEN=1
// rewrites the reference instead.
void ExpectMatchesReference(const Page& p, const std::string& name)
{
    // Widens each RGB565 pixel to 8-bit RGB by copying the top bits of each channel into the low
    // bits. For example, r = 31 becomes (31 << 3) | (31 >> 2) = 255 and r = 0 stays 0, so full and
    // empty channels map exactly.
    std::vector<png_byte> rgb;
    for (U16 v : p.px) { // physical rows: top row first
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        rgb.push_back((png_byte)((r << 3) | (r >> 2)));
        rgb.push_back((png_byte)((g << 2) | (g >> 4)));
        rgb.push_back((png_byte)((b << 3) | (b >> 2)));
    }
    // The golden folder is found from this source file's own path, so the test does not depend on
    // the working directory.
    const std::string here = tsupport::SourceFile(__FILE__);
    const std::string path = here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // Update mode writes the current picture as the new reference and skips the comparison
    // entirely.
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        img.width = SCREEN_WIDTH;
        img.height = SCREEN_HEIGHT;
        img.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    img.format = PNG_FORMAT_RGB;
    // The reference is decoded as RGB whatever its stored format, so its size matches rgb only if
    // its dimensions are the screen's.
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    ASSERT_EQ(want.size(), rgb.size());
    // Counts differing bytes rather than stopping at the first, so the failure message shows how
    // much of the picture changed.
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != rgb[i];
    EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
}

class Review : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The once flag is a function static, so the kernel, database and fonts are set up once
        // per process even if the suite is instantiated again.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
            G_TRUETYPE_bInit();
        });
    }
    void SetUp() override
    {
        root = tsupport::MakeTempDir("review");
        mkdir((root + "/dev").c_str(), 0755);
        mkdir((root + "/card").c_str(), 0755);
        // The device root is pointed at the temporary tree only while the screen is initialised,
        // then restored to its earlier value (empty if it had none).
        const char* old = getenv("TARROW_DEVROOT");
        savedRoot = old ? old : "";
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        // Removing "SFID" first means no latest-capture number from an earlier test reaches the
        // screen set-up or the review.
        H_DATABASE_vDeleteEntry(FCID_SFID);
        H_DISPLAY_vInitScreen(0);
        setenv("TARROW_DEVROOT", savedRoot.c_str(), 1);
        T_MMC_vSetCaptureFolder((root + "/card").c_str());
        // Registering the card task's mailbox is what lets the review send requests at all; see
        // the test that deletes this entry.
        H_DATABASE_bUpdateEverythingU32(FCID_TMMC, (U32)M_MMC, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        treview::ResetState();
        // Clears any "just taken" capture left over, so the review opens on the list rather than
        // on a fresh capture.
        T_VIEW_eTakeLatestCaptureType();
        // Starting all three semaphores pending means Key and Signalled only see signals raised by
        // this test.
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        // Serves any requests still queued, so no message from this test is left for the next
        // one's mailbox.
        Pump();
        treview::ResetState();
        H_DATABASE_vDeleteEntry(FCID_TMMC);
        T_MMC_vSetCaptureFolder(nullptr);
        DD_LCD_vRelease();
        tsupport::RemoveTree(root);
    }

    // Captures numbered 1..n, each screen one flat colour; with a time
    // ("IDTM") each a second after the one before.
    void MakeCaptures(int n)
    {
        Page p;
        U32 when = 0;
        // Only when a capture time item exists are the captures dated. Without it they stay
        // undated and the list orders them by name.
        const bool dated = H_DATABASE_bFetchU32(FCID_IDTM, &when, nullptr, nullptr) != FALSE;
        for (int i = 1; i <= n; ++i) {
            if (dated)
                H_DATABASE_bUpdateValueU32(FCID_IDTM, when + (U32)i - 1, P_NORMAL);
            // Capture i is one flat colour 0x1000 * i + i. For example, capture 3 is 0x3003, the
            // value the pixel checks look for.
            std::fill(p.px.begin(), p.px.end(), (U16)(0x1000 * i + i));
            ASSERT_TRUE(T_MMC_bSaveCapture(p.bmp, nullptr, 0));
        }
        T_VIEW_eTakeLatestCaptureType(); // these are not "just taken"
    }

    // Serves what the review sent to the memory-card task.
    void Pump()
    {
        // Drains the mailbox completely, including requests the handler queues while serving an
        // earlier one.
        while (MsgHeader* m = L_MBOX_Receive(M_MMC))
            T_MMC_vHandleMessage(m);
    }

    // A drawing, then the redraw that the memory-card task's answers ask for.
    void Draw(Page& p)
    {
        T_VIEW_vDrawCaptureReviewView(p.bmp, nullptr);
        Pump();
        T_VIEW_vDrawCaptureReviewView(p.bmp, nullptr);
        Pump();
    }

    // One cursor press; the answer is its click.
    bool Key(CURSOR_POSITION dir)
    {
        // Builds a key-down press of the cursor key in the given direction, as the keyboard would
        // send it.
        MSG_KEY_CHANGE k = {};
        k.header.Cmd = CMD_ID_KEY_CHANGE;
        k.key = KEY_CURSOR;
        k.state = KEY_DOWN;
        k.cursor = dir;
        EXPECT_TRUE(T_REVIEW_bKeyChange(&k.header.msghdr));
        Pump();
        const bool good = Signalled(SEMA_KEYCLICK_GOOD);
        const bool bad = Signalled(SEMA_KEYCLICK_BAD);
        // Exactly one of the good and bad clicks must have fired for each press.
        EXPECT_NE(good, bad);
        EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE)) << "every key redraws";
        return good;
    }

    std::string Top() { return T_REVIEW_pcCurrentName(); }
    static std::string Card(int n)
    {
        char b[32];
        // For example, n = 3 gives "/mnt/mmc0/SNAPSHOT/S00003.DAT", the card-side name the review
        // reports for the top capture.
        snprintf(b, sizeof b, "/mnt/mmc0/SNAPSHOT/S%05d.DAT", n);
        return b;
    }

    std::string root, savedRoot;
};

TEST_F(Review, DownPagesToTheLastThenWrapsToTheFirstAndUpWrapsBack)
{
    // No capture time is set here, so the five captures are listed in name order: 1, 2, 3, 4, 5.
    MakeCaptures(5);
    Page p;
    Draw(p);
    EXPECT_EQ(T_VIEW_eSRViewState(), SR_VIEW_THUMBNAILS);
    ASSERT_EQ(Top(), Card(1));
    // Thumbnails are pictures of the captures, first row lowest.
    EXPECT_EQ(p.At(38, 324 + 3), 0x1001);
    // The slot bands start at y = 324, 156 and 12 in At's bottom-up coordinates and hold the top
    // capture and the two after it.
    EXPECT_EQ(p.At(237, 156 + 122), 0x2002);
    EXPECT_EQ(p.At(100, 12 + 60), 0x3003);

    // Each South press moves the top down by one list position, and that position is 1-based, so
    // it equals the capture number.
    for (int i = 2; i <= 5; ++i) {
        ASSERT_TRUE(Key(CURSOR_SOUTH));
        Draw(p);
        EXPECT_EQ(Top(), Card(i));
        EXPECT_EQ(T_REVIEW_sScrollInfo().u32TopThumbNailPosition, (U32)i);
    }
    EXPECT_EQ(p.At(100, 324 + 60), 0x5005);
    // With capture 5 on top, the second slot shows the same background as the third: there is
    // nothing after 5 to put in it.
    EXPECT_EQ(p.At(100, 156 + 60), p.At(100, 12 + 60)) << "no slots below the last";
    // South on the last capture wraps back to the first, and the second slot fills again with
    // capture 2.
    ASSERT_TRUE(Key(CURSOR_SOUTH));
    Draw(p);
    EXPECT_EQ(Top(), Card(1));
    EXPECT_EQ(p.At(100, 156 + 60), 0x2002);

    ASSERT_TRUE(Key(CURSOR_NORTH)); // from the first: to the last
    Draw(p);
    EXPECT_EQ(Top(), Card(5));
    ASSERT_TRUE(Key(CURSOR_NORTH));
    Draw(p);
    EXPECT_EQ(Top(), Card(4));
    EXPECT_EQ(p.At(100, 156 + 60), 0x5005) << "the old top moved down";
}

TEST_F(Review, FullImageShowsTheCaptureAndRefusedKeysClickBad)
{
    MakeCaptures(3);
    // S00002's thumbnail has the wrong size; undated, the list keeps the
    // name order.
    const std::string dat = root + "/card/SNAPSHOT/S00002.DAT";
    struct stat before;
    ASSERT_EQ(stat(dat.c_str(), &before), 0);
    // Cutting the file to this length gives S00002 a thumbnail of the wrong size while it stays in
    // the list.
    ASSERT_EQ(truncate(dat.c_str(), 48031), 0);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Puts back the access and modification times that truncate changed, so the file differs from
    // the others only in its size.
    ASSERT_EQ(utimensat(AT_FDCWD, dat.c_str(), times, 0), 0);
    Page p;
    Draw(p);
    EXPECT_FALSE(Key(CURSOR_WEST)) << "Left outside the full image";
    ASSERT_TRUE(Key(CURSOR_SOUTH));
    Draw(p);
    ASSERT_EQ(Top(), Card(2));
    EXPECT_FALSE(Key(CURSOR_EAST)) << "Right on a thumbnail of the wrong size";
    EXPECT_EQ(T_VIEW_eSRViewState(), SR_VIEW_THUMBNAILS);

    ASSERT_TRUE(Key(CURSOR_SOUTH));
    Draw(p);
    // East on capture 3 opens its full image; the state changes at once, before any drawing.
    ASSERT_TRUE(Key(CURSOR_EAST));
    EXPECT_EQ(T_VIEW_eSRViewState(), SR_VIEW_FULLIMAGE);
    Draw(p);
    EXPECT_EQ(p.At(400, 240), 0x3003) << "the capture, full screen";
    // The corner pixel keeps the frame colour, so the capture is drawn inside a frame rather than
    // edge to edge.
    EXPECT_EQ(p.At(0, 0), gCOLOR_pcolColorTable[241]) << "inside its frame";

    // In the full image, South and North step through the list with the same wrap as on the
    // thumbnails.
    ASSERT_TRUE(Key(CURSOR_SOUTH)); // next image wraps to the first
    Draw(p);
    EXPECT_EQ(Top(), Card(1));
    EXPECT_EQ(p.At(400, 240), 0x1001);
    ASSERT_TRUE(Key(CURSOR_NORTH));
    Draw(p);
    EXPECT_EQ(Top(), Card(3));
    EXPECT_EQ(p.At(400, 240), 0x3003);

    ASSERT_TRUE(Key(CURSOR_WEST));
    EXPECT_EQ(T_VIEW_eSRViewState(), SR_VIEW_THUMBNAILS);
    // All four LCD pages are checked, so the full-image page must have been given back by West
    // whichever page it was.
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(DD_LCD_eGetBufferStatus(k), BUFFER_IS_ALLOCATED) << "page " << k << " returned";
}

TEST_F(Review, DeletingTheLastCaptureLeavesNoImagesFound)
{
    Page empty;
    // The empty card's view is kept as the reference for the dialog check further down.
    Draw(empty); // an empty card: the placeholder only
    MakeCaptures(2);
    // The review is told that the card changed, so it rereads the list that now holds the two new
    // captures.
    T_REVIEW_vCardChanged();
    Page p;
    Draw(p);
    ASSERT_EQ(Top(), Card(1));

    T_VIEW_vDeleteCurrentImage();
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    // The deletion only goes to the card task during a drawing. The second Draw below paints the
    // list the deletion left.
    Draw(p); // sends the deletion
    Draw(p);
    EXPECT_EQ(Top(), Card(2));
    struct stat st;
    // Deleting a capture removes its PNG as well as the thumbnail file that the list names.
    EXPECT_NE(stat((root + "/card/SNAPSHOT/S00001.PNG").c_str(), &st), 0);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 1u);

    T_VIEW_vDeleteCurrentImage();
    Draw(p);
    Draw(p);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
    EXPECT_EQ(Top(), "");
    // The dialog sits over the middle of what an empty card shows.
    int differ = 0;
    // The region checked is 200 by 80 pixels around the screen centre. More than 1000 differing
    // pixels shows that a dialog covers it.
    for (int y = 200; y < 280; ++y)
        for (int x = 300; x < 500; ++x)
            differ += p.At(x, y) != empty.At(x, y);
    EXPECT_GT(differ, 1000);

    T_VIEW_vDeleteCurrentImage();
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD)) << "nothing left to delete";
}

TEST_F(Review, DeleteAllImagesFromTheFullImage)
{
    MakeCaptures(2);
    Page p;
    Draw(p);
    ASSERT_TRUE(Key(CURSOR_EAST));
    // Delete-all taken from the full image returns the view to the thumbnails immediately, before
    // any drawing.
    T_VIEW_vDeleteAllImages();
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(T_VIEW_eSRViewState(), SR_VIEW_THUMBNAILS);
    Draw(p);
    Draw(p);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
    EXPECT_EQ(Top(), "");
}

TEST_F(Review, WithoutTheMemoryCardTaskNothingIsSent)
{
    MakeCaptures(1);
    // With the card task's entry gone, the review has no mailbox to send to.
    H_DATABASE_vDeleteEntry(FCID_TMMC);
    Page p;
    T_VIEW_vDrawCaptureReviewView(p.bmp, nullptr);
    // The top name still comes straight from the list, without any request to the card task.
    EXPECT_EQ(Top(), Card(1));
    EXPECT_TRUE(Key(CURSOR_EAST)); // the page is taken, nothing is loaded into it
    EXPECT_EQ(L_MBOX_Receive(M_MMC), nullptr);
    // Hands back the page that the East press took, since no card task will ever fill it or
    // release it.
    T_VIEW_vReturnFullImagePage();
}

TEST_F(Review, ReferencePictures)
{
    // Captured with a position: the top one's (the newest) place and time
    // are listed.
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 6446276, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, -111319, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_IDTM, 1700000000u, P_NORMAL, D_DATETIME, nullptr, DB_NEVER_EXPIRES);
    // The position and time items are set before the captures, so each capture is saved with them;
    // they are removed again right after.
    MakeCaptures(3);
    for (FOURCHARID k : {FCID_ILAT, FCID_ILON, FCID_IDTM})
        H_DATABASE_vDeleteEntry(k);
    // Shown in the user's formats and zone: 24-hour, day.month.year, UTC+1.
    const struct {
        FOURCHARID key;
        S32 value;
    } formats[] = {{FCID_SITF, 4}, {FCID_SIDF, 1}, {FCID_SLTZ, 60}, {FCID_SDST, 0}};
    for (const auto& f : formats)
        H_DATABASE_bUpdateEverythingS32(f.key, f.value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Page p;
    Draw(p);
    ExpectMatchesReference(p, "review_thumbnails");

    // The same in a Unicode language: every label and value in the wide face.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    // Both the language item and the wide-text switch are set, and both are undone before the
    // comparison. A failed match therefore cannot leave later drawing in the wide face.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    Page u;
    Draw(u);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    for (const auto& f : formats)
        H_DATABASE_vDeleteEntry(f.key);
    ExpectMatchesReference(u, "review_thumbnails_unicode");

    T_VIEW_vDeleteAllImages();
    Draw(p);
    // After everything is deleted, the review shows its no-images placeholder.
    ExpectMatchesReference(p, "review_no_images");

    // A dialog over three full-screen layers, two of them translucent.
    Page d;
    static const COLOR kLayer[3] = {0x001F, 0x07E0, 0xF800};
    for (COLOR c : kLayer) {
        POINT at = {0, 0};
        // The first layer is drawn with alpha 0 and the other two with 128 over it; the dialog
        // then goes on top of all three.
        G_BOX_vDrawFilledAlpha(d.bmp, c, &at, SCREEN_WIDTH, SCREEN_HEIGHT, c == 0x001F ? 0 : 128);
    }
    U_DIALOG_vDrawDialog(d.bmp, "Saving screen capture to the memory card, please wait",
                         myriad_pro_bold_size17_font_def_ptr, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
    ExpectMatchesReference(d, "dialog_over_layers");
}

} // namespace
