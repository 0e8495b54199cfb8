/*
 * Scans a card or the download folder for .BIN update images and, when an image's trailer accepts
 * this unit's model and carries a different version, asks the user twice before handing it over
 * and shutting down. The questions run inside the MMC task: Confirmed registers keys and a view
 * layer, then WaitWhile serves the task's mailbox until a key press moves s_eReflashState out of
 * the waiting state. The state, line flag and queried flag are atomics read by the view's draw
 * callbacks, and the message text is guarded by s_messageLock, each reader drawing from its own
 * copy. Proceed never returns; every other path restores the saved system state.
 */
#include "card/t_mmc_update.h"

#include <dirent.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <mutex>
#include <string>

#include "card/t_capture.h"
#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_model.h"
#include "core/u_shutdown.h"
#include "core/u_update.h"
#include "core/u_wstring.h"
#include "graphics/g_bmp.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "ui/t_keyboard.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

namespace {

// Key codes tested in T_MMC_vHandleKeysReflash.
constexpr U32 kKeyExit = 0x8;
constexpr U32 kKeyCursor = 0x10;
constexpr U32 kQuestionKeys = 0xFBFE; // all but POWER
constexpr U32 kAllKeys = 0xFFFF;
// Ticks between background colour changes on the progress screen.
constexpr U64 kBlinkTicks = 5000;
// numID that selects the download folder instead of a card slot.
constexpr int kDownloadFolder = 10;

// Waiting states change only through T_MMC_vHandleKeysReflash or a shutdown mail; Confirmed reads
// the outcome.
std::atomic<S32> s_eReflashState{REFLASH_IDLE};
// Set to -1 while the second question's text is refilled and back to 0 by Ask, so the confirm
// layer skips drawing only in between.
std::atomic<int> s_numLines{0};
// Set once an image reaches a question or FCID_CBMI is 1; cleared only by
// T_MMC_vClearUpdateQueried.
std::atomic<bool> s_bUpdateQueried{false};
std::mutex s_messageLock; // s_cMessage: written here, read by the view task
char s_cMessage[600];
// Blink state used only by the progress drawer.
U64 s_u32OldTime = 0;
bool s_bBlinkStarted = false;
bool s_bBackground37 = true;

void SetMessage(const char* text)
{
    std::lock_guard<std::mutex> lock(s_messageLock);
    // A longer text is cut at 599 characters.
    snprintf(s_cMessage, sizeof s_cMessage, "%s", text);
}

void Note(const char* text)
{
    // The notes are the navigation engine's (T_CAPTURE_MARK_HOOKS).
    if (void (*pfn)(const char*) = T_CAPTURE_pGetMarkHooks()->pfnSetNavUIRawNote)
        pfn(text);
    else
        log_me("[%d]%s: %s", __LINE__, __func__, text);
}

// 1234 gives "1.234" and 20005 gives "20.005".
void VersionText(U32 v, char out[16])
{
    snprintf(out, 16, "%1d.%03d", (int)(v / 1000), (int)(v % 1000));
}

// Callers pass one or two versions; the template is the current language's entry.
void Fill(const ARRAY_OF_STRING_PTRS& texts, std::initializer_list<U32> versions)
{
    char text[sizeof s_cMessage];
    U32 v[2] = {};
    int n = 0;
    for (U32 x : versions)
        v[n++] = x;
    T_MMC_vFillVersionMarks(texts[nCurrentLanguage()], v, n, text, sizeof text);
    SetMessage(text);
}

std::string UpdateFolder(int numID)
{
    if (numID == kDownloadFolder)
        return std::string(L_UTILS_cpGetPathnamePtr()) + "/download/";
    return numID == 0 ? "/mnt/mmc0/" : "/mnt/mmc1/";
}

// A screenshot asked meanwhile is refused, and the view task's lent page
// given back so the screen does not freeze.
void RefuseScreenDump()
{
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
    T_VIEW_vSnapshotSaveComplete();
}

void DisposeUnread(MsgHeader* m)
{
    // Messages owning resources are released first: a bitmap load goes to T_CAPTURE_vEndLoadBitmap
    // and is not dumped here, and a thumbnail or recording request has its file name freed before
    // the dump.
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(m);
    switch (gm->Cmd) {
    case CMD_ID_LOAD_BMP:
        T_CAPTURE_vEndLoadBitmap(reinterpret_cast<MSG_LOAD_BITMAP*>(gm));
        return;
    case CMD_ID_LOAD_THUMBNAIL:
    case CMD_ID_LOAD_RECORDING: {
        auto* lt = reinterpret_cast<MSG_LOAD_THUMBNAIL*>(gm);
        if (lt->pFilename)
            H_MEMORY_vFree(lt->pFilename);
        lt->pFilename = nullptr;
        break;
    }
    default:
        break;
    }
    H_MEMORY_vDumpMail(m);
}

// The task's mailbox served while a question is up.
void WaitWhile(REFLASH_STATUS state)
{
    static const SEMA waitList[] = {SEMA_MBOX_MMC, 0};
    // Each pass takes one mail, or waits on the mailbox semaphore when none is queued.
    while (s_eReflashState.load() == state) {
        MsgHeader* m = L_MBOX_Receive(M_MMC);
        if (m == nullptr) {
            // A wait returning zero or less calls L_TASK_ExitIfStopped before trying again.
            if (L_SEMA_WaitMultiple(waitList) <= 0)
                L_TASK_ExitIfStopped();
            continue;
        }
        auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(m);
        switch (gm->Cmd) {
        case CMD_ID_KEY_CHANGE: {
            auto* k = reinterpret_cast<MSG_KEY_CHANGE*>(gm);
            // Only key presses answer; releases are dropped.
            if (k->state == KEY_DOWN)
                T_MMC_vHandleKeysReflash(k->key, k->cursor);
            H_MEMORY_vDumpMail(m);
            break;
        }
        case CMD_ID_SCREEN_DUMP:
            RefuseScreenDump();
            H_MEMORY_vDumpMail(m);
            break;
        case CMD_ID_SHUTDOWN:
            // Set before the hand-over so the loop ends and Confirmed reports no update.
            s_eReflashState = REFLASH_ABORT;
            T_MMC_vHandleMessage(m); // stops the poll, unmounts, disposes
            break;
        default:
            DisposeUnread(m);
            break;
        }
    }
}

void Ask()
{
    // Resetting the flag lets the confirm layer draw the newly filled text.
    s_numLines = 0;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    sched_yield();
}

void CloseQuestion()
{
    U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
    U_KEYBOARD_bUnregisterKeys(M_MMC, kQuestionKeys);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Both questions: TRUE when the user answered Yes, then No (do not abort).
bool Confirmed(U32 current, U32 update)
{
    // Marked before any answer, so it stays set whatever the user picks.
    s_bUpdateQueried = true;
    U_KEYBOARD_bRegisterKeys(M_MMC, kQuestionKeys, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_REFLASH);
    Fill(flash_update_long1, {current, update});
    // Set before the layer is registered and the view woken, so the first drawing and any key see
    // the waiting state.
    s_eReflashState = REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE;
    U_VIEW_bRegisterLayer(T_MMC_vDrawConfirmMessage, MMC_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    Ask();
    WaitWhile(REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE);
    // Only East on the first question leads here; Exit or West aborts after one question.
    if (s_eReflashState.load() == REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE) {
        log_me("[%d]%s: second question", __LINE__, __func__);
        s_numLines = -1;
        // A lower image version uses the downgrade text with both versions, otherwise the update
        // text with the new one.
        if (update < current)
            Fill(Abort_Flash_Downgrade, {current, update});
        else
            Fill(Abort_Flash_Update, {update});
        Ask();
        WaitWhile(REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE);
    }
    CloseQuestion();
    // Only West on the second question yields REFLASH_PROCEED; aborts and shutdown give false.
    return s_eReflashState.load() == REFLASH_PROCEED;
}

[[noreturn]] void Proceed(int numID, SYSTEM_STATE before, U32 update)
{
    // The system state saved before the question is put back before the shutdown.
    H_SYSSTATE_bSet(before, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SSRD, TRUE, P_NORMAL);
    T_KEYBOARD_vRestoreFactoryDefaults();
    s_eReflashState = REFLASH_STARTING;
    Fill(Updating_Flash, {update});
    U_KEYBOARD_bRegisterKeys(M_MMC, kAllKeys, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_REFLASH);
    H_DATABASE_bUpdateEverythingBoolean(FCID_CMMC, TRUE, P_HIGHEST, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_VIEW_bRegisterLayer(T_MMC_vDrawReflashProgressScreen, MMC_FULL_SCREEN, USED_BY_NONE, 0, FCID_CMMC, TRUE,
                          nullptr, nullptr, nullptr);
    // The full-screen progress layer is made the current view; the view is woken twice around a
    // yield and given a second before shutdown.
    H_DATABASE_bUpdateValueU32(FCID_CVEW, MMC_FULL_SCREEN, P_HIGHEST);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    sched_yield();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    L_CLOCK_Sleep(1000);
    static const FOURCHARID keep[] = {FCID_TMMC, FCID_TVUE, FCID_TDSP, 0};
    U_SHUTDOWN_vShutdown(keep);
    // Exit code is 20 plus numID: 20, 21 or 30.
    lm_exit(__FILE__, __LINE__, 20 + numID);
}

// One image of the folder; returns only when it is not applied.
void ConsiderImage(int numID, const std::string& folder, const char* name)
{
    char trailer[UPDATE_TRAILER_BYTES];
    const std::string real = numID == kDownloadFolder ? folder : P_HOST_DevicePath(folder);
    // Images whose trailer cannot be read or whose model is refused are skipped silently.
    if (!U_UPDATE_bReadTrailer(real.c_str(), name, trailer) || !T_MMC_bVerifyNewCodeModel(trailer))
        return;
    const U32 current = U_UPDATE_u32CurrentVersion();
    const U32 update = T_MMC_u32FetchNewCodeVersion(trailer);
    // A version of 0 counts as none and the image is skipped.
    if (update == 0)
        return;
    // The same version only shows a note; no question is asked and the system state is not
    // touched.
    if (update == current) {
        char text[sizeof s_cMessage];
        const U32 v[2] = {current, update};
        T_MMC_vFillVersionMarks(Flash_no_update[nCurrentLanguage()], v, 2, text, sizeof text);
        Note(text);
        return;
    }
    SYSTEM_STATE before = STATE_NORMAL_RUN;
    H_SYSSTATE_bFetch(&before);
    // Switched to updating before the FCID_CBMI check; every path below sets the saved state back,
    // Proceed included.
    H_SYSSTATE_bSet(STATE_UPDATING_CODE, P_NORMAL);
    U32 cbmi = 0;
    BOOLEAN valid = FALSE;
    // With FCID_CBMI valid and 1 no question is asked; only the queried flag is set.
    if (H_DATABASE_bFetchU32(FCID_CBMI, &cbmi, &valid, nullptr) && valid && cbmi == 1) {
        H_SYSSTATE_bSet(before, P_NORMAL);
        s_bUpdateQueried = true;
        return;
    }
    log_me("[%d]%s: %s%s holds version %u; asking", __LINE__, __func__, folder.c_str(), name, (unsigned)update);
    const bool go = Confirmed(current, update);
    log_me("[%d]%s: answered %s", __LINE__, __func__, go ? "update" : "no update");
    if (go) {
        const std::string path = folder + name;
        // Proceed is reached only after a successful hand-over and never returns; a failure falls
        // through to a note and the reset below.
        if (U_UPDATE_bWriteHandOver(path.c_str()))
            Proceed(numID, before, update);
        log_me("[%d]%s: hand-over of %s failed; no update", __LINE__, __func__, path.c_str());
        Note(Flash_handover_failed[nCurrentLanguage()]);
    }
    // Reset after every question, whether declined, aborted or failed.
    s_eReflashState = REFLASH_IDLE;
    H_SYSSTATE_bSet(before, P_NORMAL);
}

bool IsImageName(const char* name)
{
    const size_t n = strlen(name);
    // Needs a character before the suffix, so ".BIN" alone is refused; case is ignored, so "a.bin"
    // qualifies.
    return n > 4 && strcasecmp(name + n - 4, ".BIN") == 0;
}

} // namespace

BOOLEAN T_MMC_bVerifyNewCodeModel(const char* pTrailer)
{
    U32 model = MODEL_BUILD;
    BOOLEAN valid = FALSE;
    U32 v = 0;
    // The build's model applies unless FCID_SMDL holds a valid value.
    if (H_DATABASE_bFetchU32(FCID_SMDL, &v, &valid, nullptr) && valid)
        model = v;
    return U_UPDATE_bModelAccepted(pTrailer, model);
}

U32 T_MMC_u32FetchNewCodeVersion(const char* pTrailer)
{
    return U_UPDATE_u32TrailerVersion(pTrailer);
}

void T_MMC_vFillVersionMarks(const char* pTemplate, const U32* pu32Versions, int nVersions, char* pOut,
                             U32 u32OutSize)
{
    // Without an output buffer nothing is written; a null template leaves an empty string.
    if (pOut == nullptr || u32OutSize == 0)
        return;
    pOut[0] = 0;
    if (pTemplate == nullptr)
        return;
    char texts[2][16];
    // At most two versions are formatted.
    const int n = nVersions < 2 ? nVersions : 2;
    for (int i = 0; i < n; ++i)
        VersionText(pu32Versions[i], texts[i]);
    if (U_WSTRING_bIsUnicodeLanguage()) {
        char* args[2] = {texts[0], texts[1]};
        for (int i = 0; i < n; ++i)
            texts[i][6] = 0;
        U_WSTRING_vReplaceCrossHatchWithNString(pTemplate, pOut, args, n, TRUE, FALSE, u32OutSize);
        return;
    }
    std::string out;
    const char* p = pTemplate;
    int used = 0;
    while (*p) {
        // Each "#.###" takes the next version in order and later marks stay as written: "From
        // #.### to #.###" with 1200 and 1300 gives "From 1.200 to 1.300".
        if (used < n && strncmp(p, "#.###", 5) == 0) {
            out += texts[used++];
            p += 5;
        } else {
            out += *p++;
        }
    }
    snprintf(pOut, u32OutSize, "%s", out.c_str());
}

void T_MMC_vHandleKeysReflash(U32 u32Key, CURSOR_POSITION eCursor)
{
    const S32 state = s_eReflashState.load();
    S32 next = -1;
    // Keys count only while a question waits; any other key or state signals a bad click and
    // leaves the state alone.
    if (state == REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE || state == REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE) {
        const bool first = state == REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE;
        // Exit aborts either question; East goes on to the second question or aborts it; West
        // aborts the first or proceeds from the second.
        if (u32Key == kKeyExit)
            next = REFLASH_ABORT;
        else if (u32Key == kKeyCursor && eCursor == CURSOR_EAST)
            next = first ? REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE : REFLASH_ABORT;
        else if (u32Key == kKeyCursor && eCursor == CURSOR_WEST)
            next = first ? REFLASH_ABORT : REFLASH_PROCEED;
    }
    if (next < 0) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    s_eReflashState = next;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

REFLASH_STATUS T_MMC_eReflashState(void)
{
    return (REFLASH_STATUS)s_eReflashState.load();
}

BOOLEAN T_MMC_bUpdateQueried(void)
{
    return s_bUpdateQueried ? TRUE : FALSE;
}

void T_MMC_vClearUpdateQueried(void)
{
    s_bUpdateQueried = false;
}

const char* T_MMC_pcReflashMessage(void)
{
    // Each thread gets its own copy taken under the lock, so a drawer keeps a stable text while
    // the MMC task rewrites the message; it stays valid until that thread calls again.
    static thread_local char copy[sizeof s_cMessage];
    std::lock_guard<std::mutex> lock(s_messageLock);
    memcpy(copy, s_cMessage, sizeof copy);
    return copy;
}

void T_MMC_vUpdateFlash(int numID)
{
    // Only slots 0 and 1 and the download folder are scanned.
    if (numID != 0 && numID != 1 && numID != kDownloadFolder)
        return;
    const std::string folder = UpdateFolder(numID);
    const std::string real = numID == kDownloadFolder ? folder : P_HOST_DevicePath(folder);
    DIR* d = opendir(real.c_str());
    if (d == nullptr)
        return;
    // Dot files and names not ending in .BIN are skipped; the rest are tried in directory order,
    // and an applied update never comes back here.
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || !IsImageName(e->d_name))
            continue;
        ConsiderImage(numID, folder, e->d_name);
    }
    closedir(d);
}

void T_MMC_vDrawConfirmMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    // Draws nothing while the second question's text is being filled.
    if (s_numLines.load() == -1)
        return;
    const unsigned lang = nCurrentLanguage();
    const FONT_DEF* font = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
    const char* text = T_MMC_pcReflashMessage();
    U_DIALOG_vDrawDialogWithConfirm(pBitmap, Confirm[lang], text, font, No[lang], Yes[lang], JUSTIFICATION_CENTER,
                                    JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0);
}

void T_MMC_vDrawReflashProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    // Draws only once the update is starting.
    if (s_eReflashState.load() != REFLASH_STARTING)
        return;
    const U64 now = L_CLOCK_qwGetTimeInTicks();
    // The first drawing starts the blink; afterwards the background switches between table colours
    // 37 and 36 every 5000 ticks.
    if (!s_bBlinkStarted) {
        s_bBlinkStarted = true;
        s_bBackground37 = true;
        s_u32OldTime = now;
    } else if (now - s_u32OldTime >= kBlinkTicks) {
        s_bBackground37 = !s_bBackground37;
        s_u32OldTime = now;
    }
    G_BMP_vSet(pBitmap, gCOLOR_pcolColorTable[s_bBackground37 ? 37 : 36]);
    const FONT_DEF* font =
        U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    U_DIALOG_vDrawDialog(pBitmap, T_MMC_pcReflashMessage(), font, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_SCREEN_CENTER);
}
