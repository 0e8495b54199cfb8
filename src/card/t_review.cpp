// The capture review view (view 155): three rotating thumbnail slots filled
// by the memory-card task, a full-screen image page and the delete actions.
#include "card/t_review.h"
#include "card/t_review_internal.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <new>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "geo/u_nav.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_info_text.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"

using namespace treview;

namespace {

// Priority given to every mail this file sends to the memory-card task's mailbox: thumbnail loads,
// full-image loads and deletions.
constexpr PRIORITY kCardPriority = 3;
// Layer id of this view, used to register the layer and its hot and express menus, and to tell in
// T_REVIEW_vNewView whether the review became the current view.
constexpr LAYER_ID kReview = CAPTURE_REVIEW_VIEW_PRIORITY;
// Frame anchor of each slot, indexed by Role: CUR at 324, NEXT at 156, NEXTNEXT at 12. Each frame
// is 126 high, so with 168 between anchors there is a 42-pixel gap where the up and down arrows
// are drawn.
constexpr S32 kSlotY[3] = {324, 156, 12};
// Arrow marks (drawn, not icons): width and height.
constexpr S32 kArrowLong = 21;
// Also the number of lines Arrow draws, one per step from base to tip.
constexpr S32 kArrowShort = 11;
// Offsets the left arrow in the full-image page: it is drawn at x 40 + 9 = 49.
constexpr S32 kZoomOutIconWidth = 40;

// Screen positions, not slots: s_review.role maps each role to a slot index, so scrolling rotates
// three integers instead of copying thumbnail buffers.
enum Role { CUR = 0, NEXT = 1, NEXTNEXT = 2 };

// The view task, the view-key task and the menu task all reach the review.
std::recursive_mutex s_lock;
// Atomic builtins: the memory-card task reads it. It only ever grows, so a
// load still on its way from before a reset never lands.
U32 s_u32Request = 0;

// Set by the delete-complete calls from another task without the lock. Cleared whenever a current
// entry is drawn. If it is still set when DrawThumbnails ends, the "no images" dialog is drawn.
std::atomic<BOOLEAN> s_bEverythingDeleted{FALSE};
// When TRUE, the next drawing refills the slots from the first entry of the list. It starts TRUE
// so the first drawing loads something, and card changes and wrap-arounds set it again.
std::atomic<BOOLEAN> s_bSearchFromFirst{TRUE};

// The three slots, each header pointing at its own buffers; the caller holds
// the review's lock.
void PrepareSlots()
{
    // Allocated once and value-initialised. The loop runs on every call and points each header at
    // its own slot's buffers, which is where the memory-card task writes the loaded thumbnail.
    if (s_review.slots == nullptr)
        s_review.slots = new Slot[3]();
    for (int i = 0; i < 3; ++i) {
        Slot& s = s_review.slots[i];
        s.h.snapshot = &s.data;
        s.h.recording = &s.rec;
    }
}

// Maps a role to its slot through s_review.role. Every read or write of a thumbnail goes through
// it, so after a rotation the same role names a different slot.
Slot& At(Role r)
{
    // Modules that run the review without a view task prepare on first use.
    if (s_review.slots == nullptr)
        PrepareSlots();
    return s_review.slots[s_review.role[r]];
}

// A slot holds an entry unless its type is THUMBNAIL_NONE; EmptySlot and Fill with THUMBNAIL_NONE
// are what clear it.
bool Holds(Role r)
{
    return At(r).h.eType != THUMBNAIL_NONE;
}

// Falls back to the table's first language when the current language has no text.
const char* Text(const ARRAY_OF_STRING_PTRS& t)
{
    const char* s = t[nCurrentLanguage()];
    return s ? s : t[0];
}

// A Unicode language always gets the arialuni face, so bold is ignored there. Otherwise size 19 is
// always the bold face, and any other size is treated as 14, where bold chooses the face.
const FONT_DEF* Font(int size, bool bold)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        return size == 19 ? arialuni_size19_font_def_ptr : arialuni_size14_font_def_ptr;
    if (size == 19)
        return myriad_pro_bold_size19_font_def_ptr;
    return bold ? myriad_pro_bold_size14_font_def_ptr : myriad_pro_size14_font_def_ptr;
}

// A mail the mailbox refuses is handed to H_MEMORY_vDumpMail; this function does not free it.
void Send(MBOX box, GENERIC_MESSAGE* m)
{
    if (L_MBOX_Send(box, &m->msghdr, kCardPriority, 0) != lsOK)
        H_MEMORY_vDumpMail(&m->msghdr);
}

// Key feedback: one semaphore for a key that acted and another for one that did nothing.
void Click(bool good)
{
    L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
}

// ---- loading ------------------------------------------------------------

void EmptySlot(Slot& s)
{
    // Only the type and name are cleared; the pixel and recording buffers keep their old contents
    // until the next Fill.
    s.h.eType = THUMBNAIL_NONE;
    s.h.sName[0] = 0;
}

// Resets the slot's status and pre-fills the buffer for its type before asking the memory-card
// task. Until the answer arrives, the slot draws as a plain fill rather than the previous entry.
// With no card mailbox the slot keeps the fill; if the send fails, the name copy and the mail are
// freed here.
void RequestThumbnail(Slot& s)
{
    s.h.bWrongSizeThumbnail = FALSE;
    s.h.u32CardSizeKB = 0;
    s.h.u32CardAvailableKB = 0;
    s.h.snapshot = &s.data;
    s.h.recording = &s.rec;
    // Only the buffer of the slot's current type is reset: an image fills every thumbnail pixel
    // with colour index 34; a recording clears its waypoint and ping count.
    if (s.h.eType == THUMBNAIL_IMAGE_TYPE) {
        const COLOR fill = gCOLOR_pcolColorTable[34];
        for (auto& row : s.data.ImageData)
            for (COLOR& c : row)
                c = fill;
        s.data.header.WaypointValid = FALSE;
    } else {
        s.rec.bWaypointValid = FALSE;
        s.rec.u32NumberOfPings = 0;
        s.rec.StartWaypoint.sName[0] = 0;
    }
    const MBOX card = U_TASK_MAILBOX_Find(FCID_TMMC);
    if (card == 0)
        return;
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_LOAD_THUMBNAIL))) MSG_LOAD_THUMBNAIL();
    // A recording asks for CMD_ID_LOAD_RECORDING; any other type asks for a thumbnail.
    m->header.Cmd = s.h.eType == THUMBNAIL_RECORDING_TYPE ? CMD_ID_LOAD_RECORDING : CMD_ID_LOAD_THUMBNAIL;
    m->pFilename = U_UTILS_strdup(s.h.sName);
    // The destination is the slot header, not a role. A result therefore lands in this slot even
    // if scrolling has since moved the slot to another role.
    m->pThumbnailDestination = &s.h;
    if (L_MBOX_Send(card, &m->header.msghdr, kCardPriority, 0) != lsOK) {
        H_MEMORY_vFree(m->pFilename);
        H_MEMORY_vFree(m);
    }
}

// Loads `type`/`name` into the slot and asks for its thumbnail.
void Fill(Slot& s, THUMBNAIL_TYPE type, const char* name)
{
    // THUMBNAIL_NONE leaves an empty name and sends no request. A name longer than sName is cut by
    // snprintf.
    s.h.eType = type;
    snprintf(s.h.sName, sizeof s.h.sName, "%s", type != THUMBNAIL_NONE ? name : "");
    if (type != THUMBNAIL_NONE)
        RequestThumbnail(s);
}

// The slot in role `r` takes the entry after the one in role `after`.
void FillAfter(Role r, Role after, U32* pPos)
{
    // name stays unset when nothing is found; Fill does not read it when the type is
    // THUMBNAIL_NONE.
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    THUMBNAIL_TYPE t = THUMBNAIL_NONE;
    // If `after` is empty, `r` is emptied too and its position set to 0, so emptiness cascades
    // down the column.
    if (Holds(after))
        t = T_MMC_eFindNextThumbNail(At(after).h.sName, name, &pos);
    Fill(At(r), t, name);
    *pPos = t != THUMBNAIL_NONE ? pos : 0;
}

// Order matters: NEXTNEXT searches from the name just placed in NEXT.
void FillFollowing()
{
    FillAfter(NEXT, CUR, &s_review.scroll.u32MiddleThumbNailPosition);
    FillAfter(NEXTNEXT, NEXT, &s_review.scroll.u32BottomThumbNailPosition);
}

// Only the previous entry's type is kept (name and position are not asked for). It decides whether
// the up arrow shows and whether Up scrolls back or wraps.
void LookUpPrevious()
{
    s_review.prevType = Holds(CUR) ? T_MMC_eFindPreviousThumbNail(At(CUR).h.sName, nullptr, nullptr) : THUMBNAIL_NONE;
}

// Neighbouring images only, skipping recordings. StepFullImage refuses to move when both are
// THUMBNAIL_NONE.
void LookUpImages()
{
    if (!Holds(CUR)) {
        s_review.prevImageType = s_review.nextImageType = THUMBNAIL_NONE;
        return;
    }
    s_review.prevImageType = T_MMC_eFindPreviousThumbNailImage(At(CUR).h.sName, nullptr, nullptr);
    s_review.nextImageType = T_MMC_eFindNextThumbNailImage(At(CUR).h.sName, nullptr, nullptr);
}

// Sends the request for the full image of the current slot.
bool LoadFullImage()
{
    // A display buffer is borrowed once as the full-screen page and kept across image steps until
    // ReturnPage. If none is free, the menu is refreshed and false keeps KeyRight from entering
    // the full-image state.
    LookUpImages();
    LookUpPrevious();
    if (s_review.pFullImage == nullptr) {
        U32* page = H_DISPLAY_pu32GetDisplayBuffer();
        if (page == nullptr) {
            T_VIEW_vUpdateSnapshotMenu();
            return false;
        }
        s_review.pFullImage = G_BUFFERS_pCreateFullScreenBitmapHeader();
        s_review.pFullImage->pBuffer = page;
    }
    // The page is filled first so the previous picture does not show while the new one loads.
    const COLOR fill = gCOLOR_pcolColorTable[34];
    COLOR* px = reinterpret_cast<COLOR*>(s_review.pFullImage->pBuffer);
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        px[i] = fill;
    const MBOX card = U_TASK_MAILBOX_Find(FCID_TMMC);
    // Without a card task the filled page is still shown, so this counts as success.
    if (card == 0)
        return true;
    char name[THUMBNAIL_NAME_SIZE];
    snprintf(name, sizeof name, "%s", At(CUR).h.sName);
    // The last extension is replaced, e.g. "CAP0001.JPG" becomes "CAP0001.PNG". A name without a
    // dot just gets ".PNG" appended, cut to fit the buffer.
    if (char* dot = strrchr(name, '.'))
        *dot = 0;
    strncat(name, ".PNG", sizeof name - strlen(name) - 1);
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_LOAD_BITMAP))) MSG_LOAD_BITMAP();
    m->header.Cmd = CMD_ID_LOAD_BMP;
    m->pBitmap = s_review.pFullImage;
    m->pFileName = U_UTILS_strdup(name);
    // Each load gets a new, higher id along with a pointer to the counter. ReturnPage also raises
    // the counter, so an id sent before it no longer equals the latest value.
    m->u32RequestID = __atomic_add_fetch(&s_u32Request, 1, __ATOMIC_ACQ_REL);
    m->pu32LatestRequestID = &s_u32Request;
    if (L_MBOX_Send(card, &m->header.msghdr, kCardPriority, 0) != lsOK) {
        H_MEMORY_vFree(m->pFileName);
        H_MEMORY_vFree(m);
    }
    return true;
}

// Does nothing when no page is held. The counter is raised before the buffer is freed.
void ReturnPage()
{
    if (s_review.pFullImage == nullptr)
        return;
    // A load still on its way must not land in a page someone else owns.
    __atomic_add_fetch(&s_u32Request, 1, __ATOMIC_ACQ_REL);
    H_DISPLAY_vFreeDisplayBuffer(s_review.pFullImage->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(s_review.pFullImage);
    s_review.pFullImage = nullptr;
}

// Every state change refreshes the hot menu, because the menu's delete items depend on the state.
void SetState(SR_VIEW_STATE s)
{
    s_review.state = s;
    T_VIEW_vUpdateSnapshotMenu();
}

// ---- keys -----------------------------------------------------------------

bool UpThumbnails()
{
    // Two cases. If there is a previous entry, the roles rotate so the old NEXTNEXT slot becomes
    // CUR and is refilled with that entry, and positions shift, e.g. 5,6,7 becomes 4,5,6. At
    // position 1 with nothing before it, the list wraps: CUR takes the last entry alone and the
    // other two slots are emptied.
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    if (s_review.prevType != THUMBNAIL_NONE && Holds(CUR)) {
        const THUMBNAIL_TYPE t = T_MMC_eFindPreviousThumbNail(At(CUR).h.sName, name, &pos);
        if (t == THUMBNAIL_NONE)
            return false;
        const int oldCur = s_review.role[CUR], oldNext = s_review.role[NEXT], oldNN = s_review.role[NEXTNEXT];
        s_review.role[CUR] = oldNN;
        s_review.role[NEXT] = oldCur;
        s_review.role[NEXTNEXT] = oldNext;
        s_review.scroll.u32BottomThumbNailPosition = s_review.scroll.u32MiddleThumbNailPosition;
        s_review.scroll.u32MiddleThumbNailPosition = s_review.scroll.u32TopThumbNailPosition;
        s_review.scroll.u32TopThumbNailPosition = pos;
        Fill(At(CUR), t, name);
        LookUpPrevious();
        T_VIEW_vUpdateSnapshotMenu();
        return true;
    }
    if (s_review.scroll.u32TopThumbNailPosition == 1) {
        EmptySlot(At(NEXT));
        EmptySlot(At(NEXTNEXT));
        s_review.scroll.u32MiddleThumbNailPosition = s_review.scroll.u32BottomThumbNailPosition = 0;
        const THUMBNAIL_TYPE t = T_MMC_eFindLastThumbNail(name, &pos);
        Fill(At(CUR), t, name);
        s_review.scroll.u32TopThumbNailPosition = t != THUMBNAIL_NONE ? pos : 0;
        LookUpPrevious();
        T_VIEW_vUpdateSnapshotMenu();
        return true;
    }
    return false;
}

// If NEXT holds an entry, the roles rotate forward: the old CUR slot becomes NEXTNEXT and is
// refilled after the new NEXT. prevType takes the type of the entry that left the top, so no
// lookup is needed. If CUR is the last entry, every slot is emptied and the next drawing starts
// again from the first entry.
bool DownThumbnails()
{
    if (Holds(NEXT)) {
        const int oldCur = s_review.role[CUR], oldNext = s_review.role[NEXT], oldNN = s_review.role[NEXTNEXT];
        s_review.role[CUR] = oldNext;
        s_review.role[NEXT] = oldNN;
        s_review.role[NEXTNEXT] = oldCur;
        s_review.prevType = s_review.slots[oldCur].h.eType;
        s_review.scroll.u32TopThumbNailPosition = s_review.scroll.u32MiddleThumbNailPosition;
        s_review.scroll.u32MiddleThumbNailPosition = s_review.scroll.u32BottomThumbNailPosition;
        FillAfter(NEXTNEXT, NEXT, &s_review.scroll.u32BottomThumbNailPosition);
        T_VIEW_vUpdateSnapshotMenu();
        return true;
    }
    // The non-zero test keeps an empty list, where position and count are both 0, from counting as
    // being at the end.
    if (s_review.scroll.u32TopThumbNailPosition != 0 &&
        s_review.scroll.u32TopThumbNailPosition == T_MMC_u32ThumbNailsInList()) {
        for (Role r : {CUR, NEXT, NEXTNEXT})
            EmptySlot(At(r));
        s_review.scroll.u32TopThumbNailPosition = s_review.scroll.u32MiddleThumbNailPosition =
            s_review.scroll.u32BottomThumbNailPosition = 0;
        s_bSearchFromFirst = TRUE;
        return true;
    }
    return false;
}

// Up (back) or Down (forward) while a full image is shown.
bool StepFullImage(bool forward)
{
    // Moves among images only and wraps to the first or last image. LoadFullImage also recomputes
    // the previous and neighbouring lookups for the new CUR.
    if (s_review.prevImageType == THUMBNAIL_NONE && s_review.nextImageType == THUMBNAIL_NONE)
        return false;
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    THUMBNAIL_TYPE t = forward ? T_MMC_eFindNextThumbNailImage(At(CUR).h.sName, name, &pos)
                               : T_MMC_eFindPreviousThumbNailImage(At(CUR).h.sName, name, &pos);
    if (t == THUMBNAIL_NONE)
        t = forward ? T_MMC_eFindFirstThumbNailImage(name, &pos) : T_MMC_eFindLastThumbNailImage(name, &pos);
    if (t == THUMBNAIL_NONE)
        return false;
    Fill(At(CUR), t, name);
    s_review.scroll.u32TopThumbNailPosition = pos;
    FillFollowing();
    LoadFullImage();
    return true;
}

bool KeyRight()
{
    // Only a properly sized image in the thumbnail list opens full screen; recordings and
    // placeholders do not.
    if (s_review.state != SR_VIEW_THUMBNAILS || !Holds(CUR) || At(CUR).h.eType != THUMBNAIL_IMAGE_TYPE ||
        At(CUR).h.bWrongSizeThumbnail)
        return false;
    if (!LoadFullImage())
        return false;
    SetState(SR_VIEW_FULLIMAGE);
    return true;
}

bool KeyLeft()
{
    // The page is given back before the state changes, so no load started in full-image view can
    // still land in it.
    if (s_review.state != SR_VIEW_FULLIMAGE)
        return false;
    ReturnPage();
    SetState(SR_VIEW_THUMBNAILS);
    return true;
}

// ---- drawing --------------------------------------------------------------

COLOR Ct(int i)
{
    // An index into the shared colour table; each drawing helper below takes indices, not colours.
    return gCOLOR_pcolColorTable[i];
}

void Outline(BITMAP* b, int c, S32 x, S32 y, S32 w, S32 h)
{
    POINT at = {x, y};
    G_BOX_vDraw(b, Ct(c), &at, (U32)w, (U32)h);
}

void Filled(BITMAP* b, int c, S32 x, S32 y, S32 w, S32 h)
{
    POINT at = {x, y};
    G_BOX_vDrawFilled(b, Ct(c), &at, (U32)w, (U32)h);
}

void Line(BITMAP* b, int c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0}, e = {x1, y1};
    G_LINE_vDraw(b, Ct(c), &a, &e);
}

// A solid triangle pointing `dir` in a kArrowLong by kArrowShort box (turned
// for left and right) with its lower-left corner at (x, y).
void Arrow(BITMAP* b, THUMBNAIL_SCROLL_STATE dir, S32 x, S32 y, bool lit)
{
    const int c = lit ? 35 : 241;
    // The half-length shrinks linearly from kArrowLong/2 = 10 at the base to 0 at the tip: half =
    // 10 * (10 - i) / 10. For example, i = 3 gives half 7, a line from x+3 to x+17. UP puts its
    // 21-wide base at y, DOWN at y+10, RIGHT at x, and every other direction at x+10.
    for (S32 i = 0; i < kArrowShort; ++i) {
        const S32 half = (kArrowLong / 2) * (kArrowShort - 1 - i) / (kArrowShort - 1);
        const S32 mid = kArrowLong / 2;
        switch (dir) {
        case THUMBNAIL_SCROLL_STATE_UP:
            Line(b, c, x + mid - half, y + i, x + mid + half, y + i);
            break;
        case THUMBNAIL_SCROLL_STATE_DOWN:
            Line(b, c, x + mid - half, y + kArrowShort - 1 - i, x + mid + half, y + kArrowShort - 1 - i);
            break;
        case THUMBNAIL_SCROLL_STATE_RIGHT:
            Line(b, c, x + i, y + mid - half, x + i, y + mid + half);
            break;
        default:
            Line(b, c, x + kArrowShort - 1 - i, y + mid - half, x + kArrowShort - 1 - i, y + mid + half);
            break;
        }
    }
}

// Stands in for the broken-picture icon: a framed box with a cross.
void ImproperScreenMark(BITMAP* b, S32 x, S32 y)
{
    // A 94 by 60 frame with both diagonals.
    Outline(b, 241, x, y, 94, 60);
    Line(b, 241, x, y, x + 93, y + 59);
    Line(b, 241, x, y + 59, x + 93, y);
}

void PutText(BITMAP* b, int colour, S32 x, S32 y, const FONT_DEF* f, const char* t)
{
    POINT at = {x, y};
    // Bytes go to the font as they are, so a wide text must already be in the wide form the
    // current face expects.
    G_STRING_vPut(b, Ct(colour), &at, f, reinterpret_cast<const BYTE*>(t));
}

S32 TextWidth(const FONT_DEF* f, const char* t)
{
    return (S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(t));
}

void DrawBackground(BITMAP* b)
{
    // A left panel 271 wide for thumbnails, with a 6-wide strip at x 1 where ScrollBar draws, and
    // a right panel 530 wide from x 270. The title is centred in the right panel: a title 130 wide
    // starts at 270 + 200 = 470.
    Outline(b, 32, 0, 0, 271, 480);
    Filled(b, 237, 1, 1, 269, 478);
    Line(b, 239, 1, 478, 269, 478);
    Line(b, 236, 269, 1, 269, 478);
    Filled(b, 239, 1, 1, 6, 477);
    Outline(b, 32, 270, 0, 530, 480);
    Filled(b, 237, 271, 1, 528, 478);
    Filled(b, 238, 271, 480 - 38, 528, 37);
    const char* title = Text(ScreenCapture_View);
    const FONT_DEF* f = Font(19, true);
    PutText(b, 35, 270 + (530 - TextWidth(f, title)) / 2, 452, f, title);
}

void Placeholder(BITMAP* b, S32 anchor, bool withText)
{
    // The same 3-pixel frame as a thumbnail. The cross mark is centred on the 200 by 120 interior:
    // 38 + (200 - 94) / 2 = 91 and anchor + 3 + (120 - 60) / 2 = anchor + 33.
    for (S32 i = 0; i < 3; ++i)
        Outline(b, 241, 35 + i, anchor + i, 206 - 2 * i, 126 - 2 * i);
    Filled(b, 238, 38, anchor + 3, 200, 120);
    ImproperScreenMark(b, 91, anchor + 33);
    if (withText) {
        const char* t = Text(No_Images_Found);
        const FONT_DEF* f = Font(14, true);
        PutText(b, 241, 38 + (200 - TextWidth(f, t)) / 2, anchor + 17, f, t);
    }
}

// A text as the current language's face draws it: 8-bit texts are widened in
// a Unicode language; a text already wide stays as it is.
void ShownText(const char* text, char* out, size_t n)
{
    // Zeroing the whole buffer first leaves a wide result terminated; widening writes at most n -
    // 2 bytes.
    memset(out, 0, n);
    if (U_WSTRING_bIsUnicodeLanguage())
        U_WSTRING_vAscii2Unicode(out, text, (U32)n - 2, FALSE);
    else
        snprintf(out, n, "%s", text);
}

// value is an 8-bit text, or a wide one in a Unicode language; "" skips the
// row, a single blank shows the label alone.
void InfoRow(BITMAP* b, S32 y, const ARRAY_OF_STRING_PTRS& label, const char* value)
{
    // Labels start at x 309 and values end at x 758. A leader line joins them from 10 past the
    // label to 10 before the value, except for a single blank value. Four bytes are kept free so
    // the ":" fits after the label.
    if (value == nullptr || U_WSTRING_bIsStringNull(value))
        return;
    char l[160], v[160];
    memset(l, 0, sizeof l);
    U_WSTRING_vw_strncpy(l, Text(label), sizeof l - 4, FALSE);
    U_WSTRING_vAscii2UnicodeCat(l, ":", 2);
    ShownText(value, v, sizeof v);
    const FONT_DEF* fl = Font(14, false);
    const FONT_DEF* fv = Font(14, true);
    PutText(b, 35, 309, y, fl, l);
    const S32 vx = 758 - TextWidth(fv, v);
    if (strcmp(value, " ") != 0)
        Line(b, 236, 309 + TextWidth(fl, l) + 10, y + 4, vx - 10, y + 4);
    PutText(b, 241, vx, y, fv, v);
}

void FormatPosition(const THUMBNAIL_WAYPOINT& w, char* lat, char* lon)
{
    POSITION pos = {};
    // Positions are stored in metres and converted to degrees. They are moved to the user's datum
    // only when that setting exists and is non-zero. The format falls back to F_DD_MM_MMM when its
    // setting can't be fetched.
    nv_MeterToDegr(&w.ptPosition, &pos);
    U32 datum = 0;
    if (H_DATABASE_bFetchU32(FCID_SDTM, &datum, nullptr, nullptr) && datum != 0)
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)datum);
    U32 fmt = F_DD_MM_MMM;
    H_DATABASE_bFetchU32(FCID_SIPF, &fmt, nullptr, nullptr);
    U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, lat, (NAV_FORMAT_ENUM)fmt, nCurrentLanguage(), IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, lon, (NAV_FORMAT_ENUM)fmt, nCurrentLanguage(), IPS_SPACE);
}

// lat, lon and created start as a single blank, so without a valid waypoint their rows show the
// label alone. cur, avg and rem start empty, so they never show for an image.
void InfoText(BITMAP* b, const Slot& s)
{
    // The position texts may be wide: room for them.
    char name[16] = "", cur[24] = "", avg[24] = "", rem[48] = "", lat[96] = " ", lon[96] = " ", created[32] = " ",
         date[32] = "";
    const THUMBNAIL_WAYPOINT* w = nullptr;
    if (s.h.eType == THUMBNAIL_IMAGE_TYPE) {
        snprintf(name, sizeof name, "%s", s.data.header.Image_Waypoint.sName);
        if (s.data.header.WaypointValid)
            w = &s.data.header.Image_Waypoint;
    } else if (s.h.eType == THUMBNAIL_RECORDING_TYPE) {
        const SONAR_RECORD_THUMB_HEADER& r = s.rec;
        snprintf(name, sizeof name, "%s", r.StartWaypoint.sName);
        U32 beams = 0;
        // Counts set bits by clearing the lowest one each pass: mask 0b1011 gives 3 beams.
        for (U32 m = r.u32BeamMask; m; m &= m - 1)
            ++beams;
        // Total time times beams over pings; 10000 ms, 2 beams and 400 pings give 50 mS. With no
        // pings it shows the first ping period.
        const U32 average = r.u32NumberOfPings ? (U32)((U64)r.u32TotalTimeMs * beams / r.u32NumberOfPings)
                                               : r.u32FirstPingPeriodMs;
        snprintf(cur, sizeof cur, "%u mS", (unsigned)r.u32FirstPingPeriodMs);
        snprintf(avg, sizeof avg, "%u mS", (unsigned)average);
        const U32 kb = (U32)((U64)r.u32NumberOfPings * r.u32PingSize / 1024);
        const U32 sec = r.u32TotalTimeMs / 1000;
        char size[24];
        // 2000 pings of 4096 bytes is 8000 KB, shown as "-7.8MB". Under 102400 KB one decimal of
        // MB is shown, up to 1048575 KB whole MB, and above that GB. With 125 s recorded, rem
        // reads "2:05-7.8MB".
        if (kb > 1048575)
            snprintf(size, sizeof size, "-%.1fGB", kb / 1048576.0);
        else if (kb < 102400)
            snprintf(size, sizeof size, "-%.1fMB", kb / 1024.0);
        else
            snprintf(size, sizeof size, "-%.0fMB", kb / 1024.0);
        snprintf(rem, sizeof rem, "%u:%02u%s", (unsigned)(sec / 60), (unsigned)(sec % 60), size);
        if (r.bWaypointValid)
            w = &r.StartWaypoint;
    }
    if (w != nullptr) {
        FormatPosition(*w, lat, lon);
        // Local time in the user's time and date formats, as every screen shows them.
        T_INFO_vFormatTimeAscii(w->u32CreationTime, FALSE, TRUE, created, date, nullptr, FALSE);
    }
    // Rows step 25 to a smaller y from 408, and skipped rows take no space. The date then sits at
    // the last row's y minus 20, right-aligned at 758.
    S32 y = 408;
    const struct {
        const ARRAY_OF_STRING_PTRS& label;
        const char* value;
    } rows[] = {{Name_, name},      {Current_Ping, cur}, {Average_Ping, avg}, {Remaining, rem},
                {Latitude, lat},    {Longitude, lon},    {Created, created}};
    for (const auto& r : rows) {
        if (U_WSTRING_bIsStringNull(r.value))
            continue;
        InfoRow(b, y, r.label, r.value);
        y -= 25;
    }
    if (date[0]) {
        char shown[80];
        ShownText(date, shown, sizeof shown);
        const FONT_DEF* f = Font(14, true);
        PutText(b, 241, 758 - TextWidth(f, shown), y + 25 - 20, f, shown);
    }
}

void InfoBox(BITMAP* b, const Slot& s)
{
    // A double frame 474 by 420 at (300, 11) holding the details, and, for recordings or while
    // recording or playing back, a rounded bar with end marks at x 331 and 734.
    Outline(b, 239, 300, 11, 474, 420);
    Outline(b, 239, 301, 12, 472, 418);
    Filled(b, 238, 302, 13, 472, 416);
    Line(b, 236, 302, 13, 773, 13);
    Line(b, 236, 773, 13, 773, 428);
    InfoText(b, s);
    // The bar shows a recording's play position; a screen capture has none,
    // and an empty bar under its details read as a picture that failed.
    const bool recording = s.h.eType == THUMBNAIL_RECORDING_TYPE || s_review.state == SR_VIEW_RECORDING ||
                           s_review.state == SR_VIEW_PLAYBACK;
    if (!recording)
        return;
    POINT at = {331, 135};
    G_BOX_vDrawRoundedFilled(b, Ct(32), &at, 405, 68, 3);
    Line(b, 239, 332, 202, 734, 202);
    Line(b, 237, 332, 135, 734, 135);
    Filled(b, 35, 331, 165, 2, 8);
    Filled(b, 35, 734, 165, 2, 8);
}

bool DrawThumbNail(BITMAP* b, Role r)
{
    const Slot& s = At(r);
    const S32 anchor = kSlotY[r];
    const bool top = r == CUR;
    // A wrong-size thumbnail gets the placeholder without text. Otherwise each of the
    // THUMBNAIL_HEIGHT rows is copied inside the 3-pixel frame, starting at x 38 and y anchor + 3
    // + row. CUR's frame uses a different colour index from the other two.
    if (s.h.bWrongSizeThumbnail) {
        Placeholder(b, anchor, false);
    } else {
        for (S32 i = 0; i < 3; ++i)
            Outline(b, top ? 241 : 131, 35 + i, anchor + i, 206 - 2 * i, 126 - 2 * i);
        for (U32 row = 0; row < THUMBNAIL_HEIGHT; ++row) {
            COLOR* dst = G_BITMAP_pcolLogical(b, 38, (PIXEL)(anchor + 3 + (S32)row));
            memcpy(dst, s.data.ImageData[row], sizeof s.data.ImageData[row]);
        }
    }
    if (!top)
        return true;
    // Only CUR draws arrows and details. The arrows are centred on the image at x 128, with the up
    // arrow at anchor + 130 and the down arrow at anchor - 18. Each shows whenever its key would
    // scroll or wrap, and lights when its key was just pressed.
    const THUMBNAIL_SCROLL_STATE lit = s_review.scroll.eScrollState;
    if (s_review.prevType != THUMBNAIL_NONE || s_review.scroll.u32TopThumbNailPosition == 1)
        Arrow(b, THUMBNAIL_SCROLL_STATE_UP, 38 + 100 - kArrowLong / 2, anchor + 130, lit == THUMBNAIL_SCROLL_STATE_UP);
    if (Holds(NEXT) || s_review.scroll.u32TopThumbNailPosition == T_MMC_u32ThumbNailsInList())
        Arrow(b, THUMBNAIL_SCROLL_STATE_DOWN, 38 + 100 - kArrowLong / 2, anchor - kArrowShort - 7,
              lit == THUMBNAIL_SCROLL_STATE_DOWN);
    if (!s.h.bWrongSizeThumbnail)
        Arrow(b, THUMBNAIL_SCROLL_STATE_RIGHT, 242, anchor + (120 - kArrowLong) / 2,
              lit == THUMBNAIL_SCROLL_STATE_RIGHT);
    InfoBox(b, s);
    // A drawn current entry clears the no-images flag, so the dialog only appears on a drawing
    // that showed no current entry.
    s_bEverythingDeleted = FALSE;
    return true;
}

void ScrollBar(BITMAP* b)
{
    const U32 n = T_MMC_u32ThumbNailsInList();
    if (n == 0)
        return;
    // Height is (300 / n) * 477 / 100 in integers: n = 10 gives 143; n = 100 gives 14. Fewer than
    // 3 entries fill the strip, and from n = 150 on it is held at 10.
    S32 h;
    if (n < 3)
        h = 477;
    else if (300 / n > 2)
        h = (S32)((300 / n) * 477 / 100);
    else
        h = 10;
    // Slots without an entry have position 0, so this falls back to the lowest filled slot. n = 10
    // with bottom 3 gives y = 478 - 143 = 335. y is kept at least 1, and the height is trimmed so
    // y + h stays within 479.
    const U32 bottom = s_review.scroll.u32BottomThumbNailPosition
                           ? s_review.scroll.u32BottomThumbNailPosition
                           : (s_review.scroll.u32MiddleThumbNailPosition ? s_review.scroll.u32MiddleThumbNailPosition
                                                                  : s_review.scroll.u32TopThumbNailPosition);
    S32 y = 478 - (S32)((bottom * 100 / n) * 477 / 100);
    if (y < 1)
        y = 1;
    if (y + h > 479)
        h = 479 - y;
    Outline(b, 240, 1, y, 6, h);
    Filled(b, 241, 2, y + 1, 4, h - 2);
    Line(b, 242, 2, y, 6, y);
    Line(b, 242, 6, y, 6, y + h - 2);
}

void SendDelete(const char* what)
{
    // FileName carries either an entry name or the literal "all images" or "all recordings", cut
    // to fit the field; a refused mail goes through Send to the dump.
    const MBOX card = U_TASK_MAILBOX_Find(FCID_TMMC);
    if (card == 0)
        return;
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_DELETE_IMAGE))) MSG_DELETE_IMAGE();
    m->header.Cmd = CMD_ID_DELETE_IMAGE;
    snprintf(m->FileName, sizeof m->FileName, "%s", what);
    Send(card, &m->header);
}

void PendingDeletions()
{
    // Runs after the slots are drawn, so the drawing that sends a deletion still shows the old
    // entries. For delete-all, both flags are cleared and images win if both were set.
    if (s_review.deleteAllImages || s_review.deleteAllRecordings) {
        const bool images = s_review.deleteAllImages;
        s_review.deleteAllImages = s_review.deleteAllRecordings = false;
        for (Role r : {CUR, NEXT, NEXTNEXT})
            EmptySlot(At(r));
        SendDelete(images ? "all images" : "all recordings");
    }
    if (s_review.deleteCurrent) {
        s_review.deleteCurrent = false;
        if (!Holds(CUR))
            return;
        char doomed[THUMBNAIL_NAME_SIZE];
        // The name is copied out because the slot may be refilled below.
        snprintf(doomed, sizeof doomed, "%s", At(CUR).h.sName);
        SendDelete(doomed);
        // Three cases for the rows: if there is a next entry it moves up into CUR; failing that,
        // CUR takes the entry before the deleted one, with its position and previous type
        // recomputed; with neither, the list shows empty.
        if (Holds(NEXT)) {
            const int oldCur = s_review.role[CUR];
            s_review.role[CUR] = s_review.role[NEXT];
            s_review.role[NEXT] = s_review.role[NEXTNEXT];
            s_review.role[NEXTNEXT] = oldCur;
            // Positions stay: the entry that was next takes the deleted one's.
            s_review.scroll.u32BottomThumbNailPosition = s_review.scroll.u32MiddleThumbNailPosition;
            FillAfter(NEXTNEXT, NEXT, &s_review.scroll.u32BottomThumbNailPosition);
        } else if (s_review.prevType != THUMBNAIL_NONE) {
            char name[THUMBNAIL_NAME_SIZE];
            U32 pos = 0;
            const THUMBNAIL_TYPE t = T_MMC_eFindPreviousThumbNail(doomed, name, &pos);
            Fill(At(CUR), t, name);
            s_review.scroll.u32TopThumbNailPosition = pos;
            s_review.prevType =
                t != THUMBNAIL_NONE ? T_MMC_eFindPreviousThumbNail(name, nullptr, nullptr) : THUMBNAIL_NONE;
        } else {
            EmptySlot(At(CUR));
            s_review.scroll.u32TopThumbNailPosition = 0;
        }
        T_VIEW_vUpdateSnapshotMenu();
    }
}

void DrawThumbnails(BITMAP* b)
{
    DrawBackground(b);
    // Order: the latest capture is jumped to first, then a requested restart from the first entry,
    // then held slots are drawn. Deletions flagged by the menu go out only after drawing.
    const THUMBNAIL_TYPE latest = T_VIEW_eTakeLatestCaptureType();
    char name[THUMBNAIL_NAME_SIZE];
    U32 pos = 0;
    if (latest != THUMBNAIL_NONE) {
        const THUMBNAIL_TYPE t = T_MMC_eFindLatestThumbnail(name, latest, &pos);
        if (t != THUMBNAIL_NONE) {
            Fill(At(CUR), t, name);
            s_review.scroll.u32TopThumbNailPosition = pos;
            FillFollowing();
            LookUpPrevious();
            s_bSearchFromFirst = FALSE;
        } else {
            s_bSearchFromFirst = TRUE;
        }
        T_VIEW_vUpdateSnapshotMenu();
    }
    // An empty list draws the "no images" placeholder in CUR's place and zeroes every scroll
    // position.
    if (s_bSearchFromFirst) {
        const THUMBNAIL_TYPE t = T_MMC_eFindFirstThumbNail(name, &pos);
        Fill(At(CUR), t, name);
        if (t != THUMBNAIL_NONE) {
            s_review.scroll.u32TopThumbNailPosition = pos;
            s_bSearchFromFirst = FALSE;
            FillFollowing();
            s_review.prevType = THUMBNAIL_NONE;
            T_VIEW_vUpdateSnapshotMenu();
        } else {
            Placeholder(b, kSlotY[CUR], true);
            EmptySlot(At(NEXT));
            EmptySlot(At(NEXTNEXT));
            s_review.scroll = {};
            s_review.prevType = THUMBNAIL_NONE;
        }
    }
    bool drawn = false;
    // The call comes before || so every held slot is drawn.
    for (Role r : {CUR, NEXT, NEXTNEXT})
        if (Holds(r))
            drawn = DrawThumbNail(b, r) || drawn;
    if (drawn)
        ScrollBar(b);
    // The lit arrow is reset after each drawing, so a key press lights it for one drawing only.
    s_review.scroll.eScrollState = THUMBNAIL_SCROLL_STATE_NONE;
    PendingDeletions();
    if (s_bEverythingDeleted)
        U_DIALOG_vDrawDialog(b, Text(No_Images_Found),
                             U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr
                                                            : myriad_pro_bold_size17_font_def_ptr,
                             nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

void DrawFullImage(BITMAP* b)
{
    // The page is shown only while CUR is an image; otherwise just the background. There is no
    // right arrow here because Right does nothing in full-image view.
    if (s_review.pFullImage != nullptr && At(CUR).h.eType == THUMBNAIL_IMAGE_TYPE)
        memcpy(b->pBuffer, s_review.pFullImage->pBuffer, sizeof(SCREEN_BUFFER));
    else
        DrawBackground(b);
    T_VIEW_vDrawSnapshotPreviewBorder(b);
    const THUMBNAIL_SCROLL_STATE lit = s_review.scroll.eScrollState;
    Arrow(b, THUMBNAIL_SCROLL_STATE_UP, 400 - kArrowLong / 2, 473 - kArrowShort, lit == THUMBNAIL_SCROLL_STATE_UP);
    Arrow(b, THUMBNAIL_SCROLL_STATE_DOWN, 400 - kArrowLong / 2, 7, lit == THUMBNAIL_SCROLL_STATE_DOWN);
    Arrow(b, THUMBNAIL_SCROLL_STATE_LEFT, kZoomOutIconWidth + 9, 240 - kArrowLong / 2,
          lit == THUMBNAIL_SCROLL_STATE_LEFT);
    s_review.scroll.eScrollState = THUMBNAIL_SCROLL_STATE_NONE;
}

// Menu actions: the deletion itself goes out at the next drawing.
void FlagDelete(bool all)
{
    // With no current entry, or outside the thumbnail and full-image states, it refuses with a bad
    // click. "All" sets only deleteAllImages. The view update signal makes the drawing that sends
    // the mail happen.
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if ((s_review.state != SR_VIEW_THUMBNAILS && s_review.state != SR_VIEW_FULLIMAGE) || !Holds(CUR)) {
        Click(false);
        return;
    }
    if (all)
        s_review.deleteAllImages = true;
    else
        s_review.deleteCurrent = true;
    Click(true);
    if (s_review.state == SR_VIEW_FULLIMAGE)
        SetState(SR_VIEW_THUMBNAILS);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

} // namespace

// Constant-initialised, so it is ready before any task calls in.
constinit treview::REVIEW_STATE treview::s_review;

// Recording and playback show only the details of CUR; the default case covers both the thumbnail
// and the initial state.
void T_VIEW_vDrawCaptureReviewView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    switch (s_review.state) {
    case SR_VIEW_FULLIMAGE:
        DrawFullImage(pBitmap);
        break;
    case SR_VIEW_RECORDING:
    case SR_VIEW_PLAYBACK:
        DrawBackground(pBitmap);
        InfoBox(pBitmap, At(CUR));
        break;
    default:
        DrawThumbnails(pBitmap);
        break;
    }
}

void T_VIEW_vDrawSnapshotPreviewBorder(BITMAP* pBitmap)
{
    // Three nested one-pixel outlines make a 3-pixel border around the 800 by 480 screen.
    Outline(pBitmap, 241, 0, 0, 800, 480);
    Outline(pBitmap, 241, 1, 1, 798, 478);
    Outline(pBitmap, 241, 2, 2, 796, 476);
}

void T_VIEW_vSetSRViewState(SR_VIEW_STATE eState)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // The state changes, and the menu refreshes, only on a real change.
    if (eState != s_review.state)
        SetState(eState);
}

SR_VIEW_STATE T_VIEW_eSRViewState(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    return s_review.state;
}

void T_VIEW_vDeleteCurrentImage(void)
{
    FlagDelete(false);
}

void T_VIEW_vDeleteAllImages(void)
{
    FlagDelete(true);
}

void T_VIEW_vUpdateSnapshotMenu(void)
{
    // Remembers the state and type it last registered for and returns early when both match.
    // Otherwise it unregisters the old delete items, then registers for the current state.
    // SR_VIEW_INIT is promoted here directly, not through SetState, which calls this.
    // Delete_All_Images is offered even when CUR is empty.
    std::lock_guard<std::recursive_mutex> g(s_lock);
    const THUMBNAIL_TYPE type = At(CUR).h.eType;
    if (s_review.menuUpdated && s_review.state == s_review.menuState && type == s_review.menuType)
        return;
    if (s_review.menuUpdated && (s_review.menuState == SR_VIEW_THUMBNAILS || s_review.menuState == SR_VIEW_FULLIMAGE)) {
        U_MENU_bUnregisterHotMenuItem(s_review.menuType == THUMBNAIL_RECORDING_TYPE ? &Delete_Recording : &Delete_Image,
                                      kReview, SPLIT_FULL_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Delete_All_Images, kReview, SPLIT_FULL_WINDOW);
    }
    if (s_review.state == SR_VIEW_INIT)
        s_review.state = SR_VIEW_THUMBNAILS;
    if (s_review.state == SR_VIEW_THUMBNAILS || s_review.state == SR_VIEW_FULLIMAGE) {
        if (type == THUMBNAIL_IMAGE_TYPE)
            U_MENU_bRegisterHotActionMenu(&Delete_Image, nullptr, MENU_DELETE_IMAGE, T_VIEW_vDeleteCurrentImage, TRUE,
                                          M_BASIC, kReview, SPLIT_FULL_WINDOW);
        else if (type == THUMBNAIL_RECORDING_TYPE)
            U_MENU_bRegisterHotActionMenu(&Delete_Recording, nullptr, MENU_DELETE_RECORDING,
                                          T_VIEW_vDeleteCurrentImage, TRUE, M_BASIC, kReview, SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotActionMenu(&Delete_All_Images, nullptr, MENU_DELETE_ALL_IMAGES, T_VIEW_vDeleteAllImages,
                                      TRUE, M_BASIC, kReview, SPLIT_FULL_WINDOW);
    }
    s_review.menuUpdated = true;
    s_review.menuState = s_review.state;
    s_review.menuType = type;
}

void T_VIEW_vDeleteComplete(void)
{
    // Set without the lock; the flag is atomic.
    s_bEverythingDeleted = TRUE;
}

void T_VIEW_vDeleteAllComplete(void)
{
    // A finished delete-all also makes the next drawing start from the first entry.
    s_bEverythingDeleted = TRUE;
    s_bSearchFromFirst = TRUE;
}

void T_VIEW_vReturnFullImagePage(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    ReturnPage();
}

void T_REVIEW_vRunSystem(void)
{
    // Creates the view setting with TRUE when it is missing, registers the layer and its express
    // menu, then does the first menu update, which moves SR_VIEW_INIT to thumbnails.
    BOOLEAN v = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID_SVCR, &v, nullptr, nullptr))
        H_DATABASE_bUpdateEverythingBoolean(FCID_SVCR, TRUE, P_DEFAULT_SETTING, D_UNKNOWN, &ScreenCapture_View,
                                            DB_NEVER_EXPIRES);
    U_VIEW_bRegisterLayer(T_VIEW_vDrawCaptureReviewView, kReview, USED_BY_NONE, 0, FCID_SVCR, TRUE, &Playback,
                          &Simulation, &Simulation);
    U_MENU_bRegisterExpressMenu(kReview, SPLIT_FULL_WINDOW);
    T_VIEW_vUpdateSnapshotMenu();
}

void T_REVIEW_vResetPos(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // Leaves full-image, recording or playback for the thumbnail list.
    if (s_review.state != SR_VIEW_THUMBNAILS)
        SetState(SR_VIEW_THUMBNAILS);
}

void T_REVIEW_vNewView(LAYER_ID view)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // The cursor keys are taken once, when the review becomes the current view, and released when
    // another view does. Any view change leaves full-image view.
    if (view == kReview && !s_review.cursorTaken)
        s_review.cursorTaken =
            U_KEYBOARD_bRegisterKeys(M_VIEW, KEY_CURSOR, KEY_DOWN, TRUE, FALSE, CURSOR_4, REGISTER_VIEW);
    else if (view != kReview && s_review.cursorTaken) {
        U_KEYBOARD_bUnregisterKeys(M_VIEW, KEY_CURSOR);
        s_review.cursorTaken = false;
    }
    if (s_review.state == SR_VIEW_FULLIMAGE)
        SetState(SR_VIEW_THUMBNAILS);
}

void T_REVIEW_vCardChanged(void)
{
    // Not locked: the list is invalidated and the next drawing refills from the first entry.
    T_MMC_vInvalidateThumbNailList();
    s_bSearchFromFirst = TRUE;
}

BOOLEAN T_REVIEW_bKeyChange(MsgHeader* pMsg)
{
    const auto* k = reinterpret_cast<const MSG_KEY_CHANGE*>(pMsg);
    // Other keys return FALSE for other handlers. A cursor key-up is consumed with no action.
    if (k->key != KEY_CURSOR)
        return FALSE;
    if (k->state != KEY_DOWN)
        return TRUE;
    std::lock_guard<std::recursive_mutex> g(s_lock);
    THUMBNAIL_SCROLL_STATE dir = THUMBNAIL_SCROLL_STATE_NONE;
    switch (k->cursor) {
    case CURSOR_NORTH:
        dir = THUMBNAIL_SCROLL_STATE_UP;
        break;
    case CURSOR_SOUTH:
        dir = THUMBNAIL_SCROLL_STATE_DOWN;
        break;
    case CURSOR_EAST:
        dir = THUMBNAIL_SCROLL_STATE_RIGHT;
        break;
    case CURSOR_WEST:
        dir = THUMBNAIL_SCROLL_STATE_LEFT;
        break;
    default:
        break;
    }
    // The arrow lights as feedback.
    if (dir == THUMBNAIL_SCROLL_STATE_UP || dir == THUMBNAIL_SCROLL_STATE_DOWN ||
        (dir == THUMBNAIL_SCROLL_STATE_RIGHT && s_review.state == SR_VIEW_THUMBNAILS) ||
        (dir == THUMBNAIL_SCROLL_STATE_LEFT && s_review.state == SR_VIEW_FULLIMAGE))
        s_review.scroll.eScrollState = dir;
    bool ok = false;
    const bool full = s_review.state == SR_VIEW_FULLIMAGE;
    switch (dir) {
    case THUMBNAIL_SCROLL_STATE_UP:
        ok = full ? StepFullImage(false) : (s_review.state == SR_VIEW_THUMBNAILS && UpThumbnails());
        break;
    case THUMBNAIL_SCROLL_STATE_DOWN:
        ok = full ? StepFullImage(true) : (s_review.state == SR_VIEW_THUMBNAILS && DownThumbnails());
        break;
    case THUMBNAIL_SCROLL_STATE_RIGHT:
        ok = KeyRight();
        break;
    case THUMBNAIL_SCROLL_STATE_LEFT:
        ok = KeyLeft();
        break;
    default:
        break;
    }
    Click(ok);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

void T_REVIEW_vStart(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // Allocates the three slots before the view first draws.
    PrepareSlots();
}

const char* T_REVIEW_pcCurrentName(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // Returns the slot's own name buffer, not a copy, so a later Fill or scroll may rewrite it.
    return At(CUR).h.sName;
}

THUMBNAIL_SCROLL_INFO T_REVIEW_sScrollInfo(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // A copy, taken under the lock.
    return s_review.scroll;
}

void treview::ResetState(void)
{
    // The page is returned first, which raises the request counter. The slots are freed and every
    // field goes back to its initial value. At or PrepareSlots allocates new slots on next use.
    std::lock_guard<std::recursive_mutex> g(s_lock);
    ReturnPage();
    delete[] s_review.slots;
    s_review = REVIEW_STATE{};
    s_bEverythingDeleted = FALSE;
    s_bSearchFromFirst = TRUE;
}
