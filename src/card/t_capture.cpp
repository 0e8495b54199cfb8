/*
 * Runs the view task's side of screen capture and capture loading, plus the memory-card task's end
 * of a load request. A long MARK, or a MARK that captures, freezes the screen and mails it to the
 * card task. s_bCaptureAllowed then stays FALSE until the card task reports the save done, which
 * also records the latest capture type for one reader to take. A load either fills the caller's
 * bitmap later or takes a display page, sends the request and waits on a reply semaphore.
 * s_u32LatestRequest numbers every request so the card task can skip one that a newer request
 * overtook.
 */
#include "card/t_capture.h"
#include "kernel/l_seam.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "graphics/g_buffers.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "card/t_review.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_view.h"

namespace {

constexpr PRIORITY kCardPriority = 3;
// A second MARK-like key bit the view task takes.
constexpr U32 kKeyMarkAlt = 0x800;

// Held by value, so the caller's table need not outlive the install; each entry is tested for NULL
// where it is used.
T_CAPTURE_MARK_HOOKS s_markHooks; // installed before the tasks start

// The memory-card task clears and sets these from its own thread.
std::atomic<BOOLEAN> s_bCaptureAllowed{TRUE};
// Read with an exchange to THUMBNAIL_NONE, so each finished capture is reported once.
std::atomic<S32> s_latestType{THUMBNAIL_NONE};
U32 s_u32LatestRequest; // atomic builtins: the memory-card task reads it

void LongMark()
{
    T_VIEW_vScreenCapture();
}

void KeyChange(MsgHeader* pMsg)
{
    // Both MARK codes go to the mark handler; every other key goes to the capture review.
    const auto* k = reinterpret_cast<const MSG_KEY_CHANGE*>(pMsg);
    if (k->key == KEY_MARK || k->key == kKeyMarkAlt)
        T_VIEW_vHandleMarkKeyMessage(k);
    else
        T_REVIEW_bKeyChange(pMsg);
}

// "SCSC" on: MARK captures instead of marking; a recording keeps MARK a mark.
bool MarkCaptures()
{
    U32 scsc = 0;
    // A failed or unset fetch leaves scsc at 0, so MARK keeps marking.
    return H_DATABASE_bFetchU32(FCID_SCSC, &scsc, nullptr, nullptr) && scsc != 0 &&
           T_VIEW_eSRViewState() != SR_VIEW_RECORDING;
}

void NewData(const MESSAGE_NEW_DATA* pMsg)
{
    if (pMsg->FourCharId == FCID_CVEW)
        T_REVIEW_vNewView((LAYER_ID)pMsg->dbValue.s32Val);
    else if (pMsg->FourCharId == FCID_CSD0 || pMsg->FourCharId == FCID_CSD1)
        T_REVIEW_vCardChanged();
}

// Filled by position, so this order must match the members of T_VIEW_CAPTURE_HOOKS.
const T_VIEW_CAPTURE_HOOKS kHooks = {T_REVIEW_vStart, T_REVIEW_vRunSystem, T_REVIEW_vResetPos,         KeyChange,
                                      LongMark,        NewData,             T_VIEW_vReturnFullImagePage};

} // namespace

BOOLEAN T_VIEW_bCaptureAllowed(void)
{
    return s_bCaptureAllowed.load();
}

void T_VIEW_vScreenCapture(void)
{
    // While a capture is still being saved, a new one is refused with a bad click.
    if (!s_bCaptureAllowed.load()) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    const MBOX card = U_TASK_MAILBOX_Find(FCID_TMMC);
    if (card == 0) {
        // Nobody would ever release a frozen screen.
        log_me("[%d]%s: no memory-card task, no capture", __LINE__, __func__);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    BITMAP* frozen = T_VIEW_pFreezeScreen();
    if (frozen == nullptr) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // Placement-new into pool memory. It is freed here only if the send fails; after a successful
    // send the card task disposes of it.
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_GET_SCREEN_DUMP))) MSG_GET_SCREEN_DUMP();
    msg->header.Cmd = CMD_ID_SCREEN_DUMP;
    msg->pBitmap = frozen;
    // On a failed send the frozen screen must be released here, because the card task never saw
    // it.
    if (L_MBOX_Send(card, &msg->header.msghdr, kCardPriority, 0) != lsOK) {
        H_MEMORY_vFree(msg);
        T_VIEW_vReleaseFrozenScreen();
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // Capture stays blocked until the card task calls T_VIEW_vSnapshotSaveComplete.
    s_bCaptureAllowed = FALSE;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_VIEW_vHandleMarkKeyMessage(const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr || pKey->state != KEY_DOWN)
        return;
    // SCSC decides first: with it on, either MARK code captures. Otherwise only KEY_MARK with an
    // installed hook marks, and the alternate bit gets a bad click.
    if (MarkCaptures()) {
        T_VIEW_vScreenCapture();
    } else if (pKey->key == KEY_MARK && s_markHooks.pfnHandleMarkKey != nullptr) {
        s_markHooks.pfnHandleMarkKey();
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    } else {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    }
    // A redraw is asked for after every key-down, whatever the outcome.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_CAPTURE_vSetMarkHooks(const T_CAPTURE_MARK_HOOKS* pHooks)
{
    // NULL clears every entry.
    s_markHooks = pHooks ? *pHooks : T_CAPTURE_MARK_HOOKS{};
}

const T_CAPTURE_MARK_HOOKS* T_CAPTURE_pGetMarkHooks(void)
{
    return &s_markHooks;
}

void T_VIEW_vSnapshotSaveComplete(void)
{
    s_latestType = THUMBNAIL_IMAGE_TYPE;
    s_bCaptureAllowed = TRUE;
}

void T_VIEW_vRecordingSaveComplete(void)
{
    s_latestType = THUMBNAIL_RECORDING_TYPE;
    s_bCaptureAllowed = TRUE;
}

THUMBNAIL_TYPE T_VIEW_eTakeLatestCaptureType(void)
{
    return (THUMBNAIL_TYPE)s_latestType.exchange(THUMBNAIL_NONE);
}

namespace {

// The full-screen page to load into: the caller's, or a display page taken
// now (*pbTaken). NULL when no page is idle.
BITMAP* LoadTarget(BITMAP* given, BOOLEAN* pbTaken)
{
    *pbTaken = FALSE;
    // Without a caller's bitmap, a display page is wrapped in a new full-screen header;
    // GiveBackPage returns the two together.
    BITMAP* bmp = given;
    if (bmp == nullptr) {
        U32* page = H_DISPLAY_pu32GetDisplayBuffer();
        if (page == nullptr)
            return nullptr;
        bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
        bmp->pBuffer = page;
        *pbTaken = TRUE;
    }
    // The whole target is cleared to one colour before the load, so anything the card task fails
    // to draw shows as a plain page.
    COLOR fill = gCOLOR_pcolColorTable[34];
    COLOR* px = reinterpret_cast<COLOR*>(bmp->pBuffer);
    for (S32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        px[i] = fill;
    return bmp;
}

void GiveBackPage(BITMAP* bmp)
{
    H_DISPLAY_vFreeDisplayBuffer(bmp->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
}

// The request for the capture `sName` into bmp, for the card task's mailbox
// (*pCard); NULL without a card task.
MSG_LOAD_BITMAP* NewLoadRequest(BITMAP* bmp, const char* sName, BOOLEAN bPageWithMessage, MBOX* pCard)
{
    *pCard = U_TASK_MAILBOX_Find(FCID_TMMC);
    if (*pCard == 0)
        return nullptr;
    char name[64];
    // The name is cut at its first "." and ".PNG" is added within 64 bytes: "S00012.DAT" becomes
    // "S00012.PNG".
    snprintf(name, sizeof name, "%s", sName);
    if (char* dot = strchr(name, '.'))
        *dot = 0;
    strncat(name, ".PNG", sizeof name - strlen(name) - 1);
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_LOAD_BITMAP))) MSG_LOAD_BITMAP();
    msg->header.Cmd = CMD_ID_LOAD_BMP;
    msg->pBitmap = bmp;
    msg->pFileName = U_UTILS_strdup(name);
    // Each request takes the next number, and the shared latest value goes with it. The card task
    // compares the two, so of several pending loads only the newest is carried out.
    msg->u32RequestID = __atomic_add_fetch(&s_u32LatestRequest, 1, __ATOMIC_ACQ_REL);
    msg->pu32LatestRequestID = &s_u32LatestRequest;
    msg->bPageWithMessage = bPageWithMessage;
    return msg;
}

void FreeLoadRequest(MSG_LOAD_BITMAP* msg)
{
    H_MEMORY_vFree(msg->pFileName);
    H_MEMORY_vFree(msg);
}

} // namespace

BOOLEAN T_VIEW_bRequestSnapshotImage(BITMAP** ppBitmap, char* sName)
{
    if (!ppBitmap || !sName)
        return FALSE;
    BOOLEAN taken = FALSE;
    // The caller's pointer gets the target before anything is sent, so a page taken here becomes
    // the caller's to give back.
    BITMAP* bmp = LoadTarget(*ppBitmap, &taken);
    if (bmp == nullptr)
        return FALSE;
    *ppBitmap = bmp;
    MBOX card = 0;
    MSG_LOAD_BITMAP* msg = NewLoadRequest(bmp, sName, FALSE, &card);
    if (msg == nullptr)
        return FALSE;
    // Sent without waiting. The card task later fills the bitmap and ends the request through
    // T_CAPTURE_vEndLoadBitmap.
    if (L_MBOX_Send(card, &msg->header.msghdr, kCardPriority, 0) != lsOK) {
        FreeLoadRequest(msg);
        return FALSE;
    }
    return TRUE;
}

BOOLEAN T_VIEW_bLoadSnapshotImage(BITMAP** ppBitmap, const char* sName, SEMA reply, TICKS limit)
{
    if (!ppBitmap || !sName || reply == 0)
        return FALSE;
    *ppBitmap = nullptr;
    BOOLEAN taken = FALSE;
    BITMAP* bmp = LoadTarget(nullptr, &taken);
    if (bmp == nullptr)
        return FALSE;
    MBOX card = 0;
    MSG_LOAD_BITMAP* msg = NewLoadRequest(bmp, sName, TRUE, &card);
    if (msg == nullptr) {
        GiveBackPage(bmp);
        return FALSE;
    }
    // Waits at most limit ticks for the answer on reply. On lsOK the request has come back with
    // the page filled, and only the message is freed.
    switch (L_MBOX_SendWaitTicks(card, &msg->header.msghdr, kCardPriority, reply, limit)) {
    case lsOK:
        FreeLoadRequest(msg);
        *ppBitmap = bmp;
        return TRUE;
    // The message still lies with the card task, so touching it here would race the card task's
    // end of the request.
    case -lsTIMEOUT:
        return FALSE; // the card task frees the request and the page
    default:
        FreeLoadRequest(msg);
        GiveBackPage(bmp);
        return FALSE;
    }
}

// Runs on the card task. When L_MBOX_bAnswer returns TRUE the message is left to its sender.
// Otherwise it is freed here, together with a page that came with it.
void T_CAPTURE_vEndLoadBitmap(MSG_LOAD_BITMAP* pMsg)
{
    if (pMsg == nullptr)
        return;
    if (pMsg->pFileName)
        H_MEMORY_vFree(pMsg->pFileName);
    pMsg->pFileName = nullptr;
    // Read before the answer: the message is the sender's from then on.
    BITMAP* page = pMsg->bPageWithMessage ? pMsg->pBitmap : nullptr;
    if (L_MBOX_bAnswer(&pMsg->header.msghdr))
        return;
    if (page != nullptr)
        GiveBackPage(page);
    H_MEMORY_vFree(pMsg);
}

void T_CAPTURE_vInstall(void)
{
    // kHooks has static storage, so the view task may keep the pointer it receives.
    T_VIEW_vSetCaptureHooks(&kHooks);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_CAPTURE_MARK_SEAM, T_CAPTURE_MARK_HOOKS, &s_markHooks,
    pfnHandleMarkKey, pfnHandleMark, pfnHandleNamedMarkWithIcon, pfnSetNavUIRawNote);
