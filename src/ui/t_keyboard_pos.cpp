/*
 * Runs the point-of-sale demonstration inside the keyboard task, reached through the key hooks
 * that T_KEYBOARD_vPOSInstall sets. A one-shot timer drives it. The first step loads a script from
 * the card or the built-in one. Each later step reads one command line, acts on it (view, photo,
 * balloon, database item, chapter jump, key press) and chooses the delay to the next step; with no
 * script a four-row view cycle plays instead. All of it lives in one PosState, which the view task
 * reads in T_KEYBOARD_vDrawPOSMessage, so the steps that change it take RES_POS_TUTORIAL. A script
 * error stops the steps until T_KEYBOARD_vRestartTutorial, which the EXIT key, a new card script
 * or leaving the point-of-sale state call.
 */
#include "ui/t_keyboard_pos.h"
#include "kernel/l_seam.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_model.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "graphics/g_color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_host.h"
#include "platform/u_file.h"
#include "ui/t_keyboard.h"
#include "ui/t_view.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "ui/u_viewselectmenu.h"

namespace {

// T_KEYBOARD_eGetScriptLine cuts lines to 99 characters plus the terminator, and every line buffer
// here has this size.
constexpr U32 kLineSize = 100;
// Depth of the chapter stack: the playing chapter plus pending MOREINFO chapters; DoMoreInfo
// refuses a push that would reach it.
constexpr U32 kStackSize = 5;
// A card script is outside input: anything larger is not read at all.
constexpr off_t kMaxScriptBytes = 64 * 1024;
// WAIT counts in tenths of a second. "WAIT 2.5" gives 25 tenths, a 2500 ms step, and larger waits
// are held at 6000 tenths, 600000 ms.
constexpr U32 kMaxWaitTenths = 6000; // ten minutes
// The bound handed to the photo loader with each request.
constexpr TICKS kPhotoWaitMs = 5000;

// Indexed by ERROR_CODE: SetError logs the entry with the bad line, and the draw callback shows it
// in a centred dialog while the error stands.
const char* const errorMessages[MAX_ERROR_CODES] = {
    "",
    "No View name in POS script",
    "Bad view name in POS script",
    "No Chapter name in POS script",
    "No Key name in POS script",
    "Bad Key name in POS script",
    "No wait time in POS script",
    "No Balloon info in POS script",
    "Error: Not enough balloon parameters",
    "No FCID following SET cmd",
    "No FCID data to set",
    "Pointer end inside balloon",
    "Error in text annotation",
    "Error no photo name",
    "Error photo not found",
};

// Plays as one chapter. ENDCHAPTER at the top level sends the read position back to just after the
// CHAPTER line, so the chapter repeats from its first command until the demonstration is
// restarted. Each round shows a photo for 2.5 s, puts up the splash view, drops the photo and then
// holds a view for 2 s.
const char english_script[] =
    "// Built-in shop-window demonstration: pictures of days on the water,\n"
    "// each followed by one of the unit's views. Views this unit cannot show\n"
    "// (sonar views, bird's-eye views without a chart card) are passed over.\n"
    "CHAPTER SHOWCASE\n"
    "EXITMESSAGEBOX\n"
    "WAIT 2\n"
    "SET SDBO 1\n"
    "VIEW Chart View\n"
    "WAIT 4\n"
    "// 1: leaving harbour at first light\n"
    "PHOTO PHOTO1.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart View\n"
    "WAIT 2\n"
    "// 2: planning the day's course\n"
    "PHOTO PHOTO2.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Sonar View\n"
    "WAIT 2\n"
    "// 3: islands ahead\n"
    "PHOTO PHOTO3.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart/Chart Combo View\n"
    "WAIT 2\n"
    "// 4: rounding the lighthouse\n"
    "PHOTO PHOTO4.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart No Readouts View\n"
    "WAIT 2\n"
    "// 5: a buoyed channel\n"
    "PHOTO PHOTO5.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart View\n"
    "WAIT 2\n"
    "// 6: fish on the drop-off\n"
    "PHOTO PHOTO6.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart/Sonar Combo View\n"
    "WAIT 2\n"
    "// 7: calm water\n"
    "PHOTO PHOTO7.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart/Chart Combo View\n"
    "WAIT 2\n"
    "// 8: coming into harbour\n"
    "PHOTO PHOTO8.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart No Readouts View\n"
    "WAIT 2\n"
    "// 9: a day on the lake\n"
    "PHOTO PHOTO9.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart View\n"
    "WAIT 2\n"
    "// 10: marking a spot\n"
    "PHOTO PHOTO10.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Bird's Eye View\n"
    "WAIT 2\n"
    "// 11: a safe passage in poor light\n"
    "PHOTO PHOTO11.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart/Chart Combo View\n"
    "WAIT 2\n"
    "// 12: the evening run home\n"
    "PHOTO PHOTO12.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart No Readouts View\n"
    "WAIT 2\n"
    "// 13: under the stars\n"
    "PHOTO PHOTO13.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart/Bird's Eye Combo View\n"
    "WAIT 2\n"
    "// 14: see you on the water\n"
    "PHOTO PHOTO14.png\n"
    "WAIT 2.5\n"
    "SPLASH\n"
    "PHOTO OFF\n"
    "VIEW Chart View\n"
    "WAIT 2\n"
    "ENDCHAPTER\n";

// A built-in script's bytes and their count without the terminating NUL (sizeof minus one).
struct TUTORIAL_DATA {
    const U8* data;
    U32 dataSize;
};

// Only English has a script of its own.
const TUTORIAL_DATA s_internalScripts[28] = {
    {(const U8*)english_script, sizeof english_script - 1},
};

// Everything the demonstration keeps between steps. The view task reads the photo, balloon, error
// and exit-box fields while drawing, so the steps that change them take RES_POS_TUTORIAL through
// PosLock.
struct PosState {
    std::string script;
    // TRUE when the script came from the card; T_KEYBOARD_vRestartTutorial then drops it so the
    // next start reads the card again.
    BOOLEAN bUsingExtScript = FALSE;
    // Byte offset of the next line to read. T_KEYBOARD_eGetScriptLine wraps it to 0 once it
    // reaches the script's end, and the chapter commands and the right cursor key set it directly.
    U32 u32CurOffset = 0;
    // Anything but NO_ERROR stops the steps: the step returns at once, the timer step does not
    // restart the timer, and the drawing shows only the error dialog.
    ERROR_CODE scriptError = NO_ERROR;
    D_BALLOON curBalloon{};
    // Entry 0 is the first CHAPTER met, and higher entries are MOREINFO chapters. Each keeps the
    // offset after its CHAPTER line (start) and where it goes on after a deeper chapter ends
    // (resume).
    CHAPTER_ITEM chptStack[kStackSize]{};
    // -1 for an empty stack. While stackTop exceeds activeChapter, a MOREINFO chapter is offered
    // but not entered, and the right cursor key enters it.
    S8 stackTop = -1;
    S8 activeChapter = -1;
    // Steps spent pressing VIEW, 10 s apart, before the first script line; a restart sets 7.
    U32 u32PreambleCount = 6;
    // An x below 0 hides the "Press EXIT" box.
    POINT exitBoxAnchor{-1, -1};
    // Slot 1 holds the DEFAULT chapter number and slot 2 the ICE one; slot 0 is never read.
    U32 chapterAssignment[3]{};
    // The SUBCHAPTER number that SELECTCHAPTER chose for this model; 0 means none.
    U32 chapterSelection = 0;
    // A display page holding the loaded photo, kept until FreePhoto gives it back.
    BITMAP* pPhotoImage = nullptr;
    BOOLEAN bShowImage = FALSE;
    // The photo's name, and whether its first drawing has been logged.
    char cPhotoName[64] = "";
    BOOLEAN bPhotoDrawn = FALSE;
    // Delay in ms the current step asks for before the next. Execute resets it to 100 for each
    // command, and StartTimer turns 0 into 1 ms.
    U32 u32NextStepMs = 100;
    U32 u32Rounds = 0; // times the script came to its end, since it was loaded
    // Demonstration control.
    BOOLEAN bPOSMode = FALSE;
    // The script or view cycle has been started; a restart clears it so the next timer step starts
    // it again.
    BOOLEAN bTutorialStarted = FALSE;
    // StartTutorial sets it whichever of the two plays; key changes reach the demonstration only
    // while it is set.
    BOOLEAN bInTutorial = FALSE;
    // No script was loaded, so the fixed view cycle of s_scriptItems plays.
    BOOLEAN bUseDefaultPOS = FALSE;
    // A key was pressed during the view cycle; the next timer step restarts the cycle from row 0.
    BOOLEAN bPOSKeyPressDetected = FALSE;
    // Set only while T_KEYBOARD_vProcessPOSScript holds the lock as its outermost holder, so
    // DoPhoto may let it go during the card search and the load.
    BOOLEAN bStepLocked = FALSE;
    // Next row of s_scriptItems, 0 to 3.
    U32 u32POSScriptIndex = 0;
    // The one-shot timer that signals SEMA_TIMER_POS; nullptr while none is held.
    TIMER_INFO* pPOSTimer = nullptr;
    // Last delay asked of StartTimer, reported by T_KEYBOARD_POSStatus.
    TICKS timerMs = 0;
};

PosState s;

// Set by T_KEYBOARD_vPOSInstall. Each wrapper below reads it again per call, and a missing table
// or an empty entry makes the call do nothing.
std::atomic<const T_KEYBOARD_POS_SERVICES*> s_pServices{nullptr};

void ShowSplash()
{
    const T_KEYBOARD_POS_SERVICES* sv = s_pServices.load();
    if (sv != nullptr && sv->pfnShowSplash != nullptr)
        sv->pfnShowSplash();
}

void HideSplash()
{
    const T_KEYBOARD_POS_SERVICES* sv = s_pServices.load();
    if (sv != nullptr && sv->pfnHideSplash != nullptr)
        sv->pfnHideSplash();
}

void SetLakeChartDemo(BOOLEAN bOn)
{
    const T_KEYBOARD_POS_SERVICES* sv = s_pServices.load();
    if (sv != nullptr && sv->pfnSetLakeChartDemo != nullptr)
        sv->pfnSetLakeChartDemo(bOn);
}

// Lets DoPhoto tell a photo not loaded in time from a unit with no loader at all.
BOOLEAN HasPhotoLoader()
{
    const T_KEYBOARD_POS_SERVICES* sv = s_pServices.load();
    return sv != nullptr && sv->pfnLoadPhoto != nullptr;
}

// TRUE with the photo's page in *ppBitmap once loaded.
BOOLEAN LoadPhoto(BITMAP** ppBitmap, const char* sName)
{
    const T_KEYBOARD_POS_SERVICES* sv = s_pServices.load();
    if (sv == nullptr || sv->pfnLoadPhoto == nullptr)
        return FALSE;
    // Hands the loader SEMA_SERIAL_KEYBOARD_DISABLE and the 5000 ms bound along with the name.
    return sv->pfnLoadPhoto(ppBitmap, sName, SEMA_SERIAL_KEYBOARD_DISABLE, kPhotoWaitMs);
}

// The state the view task draws (the photo, the balloon, the error, the exit
// box) against the keyboard task's steps. The lock waits; the view task holds
// it only while it draws, and the keyboard task never across a card read or a
// wait on another task, so no wait goes round through it.
BOOLEAN LockHeld(ERC erc) { return erc == 0 || erc == -lsMUTEX_NESTED ? TRUE : FALSE; }

// Takes RES_POS_TUTORIAL for one scope, waiting for it. The result is remembered so the destructor
// lets go only a hold it got, either fresh (0) or nested (-lsMUTEX_NESTED). Most callers return at
// once when bHeld is FALSE.
class PosLock {
public:
    PosLock() : m_erc(L_MUTEX_LockWait(RES_POS_TUTORIAL)) {}
    ~PosLock()
    {
        if (LockHeld(m_erc))
            L_MUTEX_Unlock(RES_POS_TUTORIAL);
    }
    PosLock(const PosLock&) = delete;
    PosLock& operator=(const PosLock&) = delete;
    BOOLEAN bHeld() const { return LockHeld(m_erc); }
    // Taken here, not nested in an outer hold: one unlock lets it go.
    BOOLEAN bOutermost() const { return m_erc == 0 ? TRUE : FALSE; }

private:
    ERC m_erc;
};

// TRUE only when FCID_SDBV, the item the Demo_Balloons menu edits, is fetched, valid and set.
BOOLEAN BalloonsVisible()
{
    BOOLEAN v = FALSE, valid = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_SDBV, &v, &valid, nullptr) && valid && v;
}

// Copies at most size-1 bytes and always ends the copy.
void CopyBounded(char* dst, size_t size, const char* src)
{
    // The precision keeps snprintf from reading more than size-1 bytes of src; with size 0 nothing
    // is written.
    snprintf(dst, size, "%.*s", (int)(size > 0 ? size - 1 : 0), src);
}

void UpperCase(char* p)
{
    for (; *p; ++p)
        *p = (char)toupper((unsigned char)*p);
}

// Only spaces and tabs are skipped, and the scan stops at the terminator.
char* SkipBlank(char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Argument part of a command line (after the word and one separator).
char* Arguments(char* line)
{
    // Example: "VIEW Chart View" gives "Chart View". A line of one word gives its terminator, an
    // empty argument.
    char* p = line;
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    return SkipBlank(p);
}

// One pass over the file at most: a script of comments only never spins.
BOOLEAN NextValidLine(char* line, U32* lineOffset, U32* gotoOffset)
{
    // The bound, the script's size plus two, exceeds its line count, and T_KEYBOARD_eGetScriptLine
    // wraps at the end, so at least one full pass is tried. The jump offset goes only to the first
    // read, so the later reads carry on from there. FALSE when the script is empty or holds only
    // blank and comment lines.
    U32 bound = (U32)s.script.size() + 2;
    for (U32 i = 0; i < bound; ++i) {
        SCRIPT_LINE t = T_KEYBOARD_eGetScriptLine(line, lineOffset, i == 0 ? gotoOffset : nullptr);
        if (t == NO_LINE)
            return FALSE;
        if (t == VALID_LINE)
            return TRUE;
    }
    return FALSE;
}

// Finds the line with `cmd` whose argument equals `arg`, searching the file
// once from the start; the read position is left after it.
BOOLEAN FindCommand(POS_COMMAND cmd, const char* arg, U32* after)
{
    // The search starts at offset 0 and stops once the read offset comes back to 0, so a missing
    // command gives FALSE after one pass. The read position changes either way, and callers put it
    // back on FALSE. arg must already be upper-case, since the line's argument is upper-cased
    // before comparing.
    U32 start = 0;
    char line[kLineSize];
    U32 lineOffset = 0;
    U32 bound = (U32)s.script.size() + 2;
    s.u32CurOffset = 0;
    for (U32 i = 0; i < bound; ++i) {
        SCRIPT_LINE t = T_KEYBOARD_eGetScriptLine(line, &lineOffset, i == 0 ? &start : nullptr);
        if (t == NO_LINE || (i > 0 && lineOffset == 0))
            return FALSE; // wrapped
        if (t != VALID_LINE || T_KEYBOARD_eGetCommand(line) != cmd)
            continue;
        char* a = T_KEYBOARD_psTrim(Arguments(line));
        UpperCase(a);
        if (strcmp(a, arg) == 0) {
            *after = s.u32CurOffset;
            return TRUE;
        }
    }
    return FALSE;
}

void SetError(ERROR_CODE e, const char* line)
{
    // Logging and a redraw let the error dialog appear at once; the next timer step sees the error
    // and does not restart the timer.
    s.scriptError = e;
    log_me("demo script: %s: \"%s\"", errorMessages[e], line);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Items a card script must never write: task mailboxes, current states,
// inputs, navigation and factory data.
BOOLEAN ScriptMayWrite(FOURCHARID id)
{
    // Execute packs the FOURCHARID with the first character in the low byte. So only items whose
    // name starts with 'S' pass, less the eight listed.
    static const FOURCHARID kFactory[] = {FCID_SMDL, FCID_SEDU, FCID_SCOM, FCID_SMAC,
                                          FCID_SLNS, FCID_SQCD, FCID_SLNG, FCID_SDEN};
    char first = (char)(id & 0xFF);
    if (first != 'S')
        return FALSE;
    for (FOURCHARID f : kFactory)
        if (f == id)
            return FALSE;
    return TRUE;
}

// A loaded photo sits in a display page: the page goes back to the display.
void FreePhotoBitmap(BITMAP* bmp)
{
    if (!bmp)
        return;
    if (bmp->pBuffer)
        H_DISPLAY_vFreeDisplayBuffer(bmp->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
}

// The flag is cleared along with the page so the drawing no longer copies it.
void FreePhoto()
{
    s.bShowImage = FALSE;
    FreePhotoBitmap(s.pPhotoImage);
    s.pPhotoImage = nullptr;
}

// "PHOTO name" looks for the file in the two card roots and then the built-in photo folder, in
// that order, and loads the first found. "PHOTO OFF" drops the photo, while an empty name or one
// not found sets an error. A name found but not loaded leaves no photo shown.
void DoPhoto(char* line)
{
    char* name = T_KEYBOARD_psTrim(Arguments(line));
    // An empty name also drops the current photo before the error stops the script.
    if (!*name) {
        FreePhoto();
        SetError(ERR_NO_NAME, line);
        return;
    }
    if (strcasecmp(name, "OFF") == 0) {
        FreePhoto();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    // Names only: nothing from a card reaches another folder.
    if (strchr(name, '/') || strstr(name, "..") || strlen(name) > 60) {
        // The 60-character limit also keeps an accepted name within cPhotoName.
        SetError(ERR_NO_PHOTO, line);
        return;
    }
    // The cards are looked at and the photo loaded with the lock let go: the
    // view task draws meanwhile.
    const BOOLEAN release = s.bStepLocked;
    // The lock is let go only when the step's own lock is outermost; otherwise it stays held
    // through the load.
    if (release)
        L_MUTEX_Unlock(RES_POS_TUTORIAL);
    // Each folder by the unit's own name for it, which the loader is handed,
    // and where it lies here.
    const struct {
        const char* unit;
        std::string here;
    } roots[3] = {{"/mnt/mmc0/", P_HOST_DevicePath("/mnt/mmc0/")},
                  {"/mnt/mmc1/", P_HOST_DevicePath("/mnt/mmc1/")},
                  {T_KEYBOARD_POS_PHOTO_FOLDER, T_KEYBOARD_sPOSPhotoFolder()}};
    BOOLEAN found = FALSE, loaded = FALSE;
    BITMAP* bmp = nullptr;
    // The first folder where the name opens as a file wins, and later folders are not tried even
    // if the load fails.
    for (const auto& r : roots) {
        // Only a file that lies in the folder itself, not one a link names.
        const int fd = U_FILE_nOpenBelow(r.here.c_str(), (r.here + name).c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        // The file is only checked for here; the loader gets the path under the unit's own folder
        // name.
        close(fd);
        found = TRUE;
        std::string path = std::string(r.unit) + name;
        // Example: "PHOTO1.png" on the first card gives "/mnt/mmc0/PHOTO1". The extension after
        // the last dot is dropped, and a dot in the folder part never counts because the name
        // holds no slash.
        path.erase(path.rfind('.') > path.rfind('/') ? path.rfind('.') : std::string::npos);
        // Timed: a request dropped on the way must not stop the keyboard task.
        loaded = LoadPhoto(&bmp, path.c_str());
        break;
    }
    // If the lock cannot be taken back, the shared state is left alone and a loaded page goes
    // straight back to the display.
    if (release && !LockHeld(L_MUTEX_LockWait(RES_POS_TUTORIAL))) {
        if (loaded)
            FreePhotoBitmap(bmp);
        return;
    }
    if (!found) {
        SetError(ERR_NO_PHOTO, line);
        return;
    }
    // The old photo is freed only once the new name has been found.
    FreePhoto();
    if (loaded && bmp) {
        s.pPhotoImage = bmp;
        s.bShowImage = TRUE;
        CopyBounded(s.cPhotoName, sizeof s.cPhotoName, name);
        s.bPhotoDrawn = FALSE;
        log_me("demo script: photo %s shown", name);
    } else if (HasPhotoLoader()) {
        log_me("demo script: photo %s not loaded in time", name);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Balloon text lines up to ENDBALLOON, cut at the text's size.
void ReadBalloonText()
{
    // Reads on from the current position, so the balloon's text lines and its ENDBALLOON line are
    // used up here and never executed. The '\r' marks the text's end for DrawBalloonText.
    char line[kLineSize];
    U32 off = 0;
    D_BALLOON& b = s.curBalloon;
    b.text[0] = 0;
    size_t len = 0;
    U32 bound = (U32)s.script.size() + 2;
    for (U32 i = 0; i < bound; ++i) {
        if (!NextValidLine(line, &off, nullptr))
            break;
        if (T_KEYBOARD_eGetCommand(line) == END_BALLOON)
            break;
        size_t n = strlen(line);
        // A line of n bytes is taken only while len + n + 2 < size, leaving room for its '\n', so
        // the final '\r' and NUL always fit; longer text is dropped line by line.
        if (len + n + 2 < sizeof b.text) {
            memcpy(b.text + len, line, n);
            len += n;
            b.text[len++] = '\n';
        }
    }
    b.text[len++] = '\r';
    b.text[len] = 0;
}

// The format is BALLOON x y width lines "title" [px py], then text lines and ENDBALLOON. Example:
// BALLOON 100 200 300 3 "Depth" 50 60 sets the anchor to (100, 200), a width of 300 px, 3 lines
// and a pointer at (50, 60). x is clamped to 0–799, y to 0–479, width to 1–764 and lines to 1–12.
void DoBalloon(char* line)
{
    char* a = Arguments(line);
    D_BALLOON& b = s.curBalloon;
    const BOOLEAN moreInfo = b.bMoreInfo; // the offer outlives the balloon
    // The balloon is rebuilt from nothing. pointerAnchor (-1, -1) means no pointer unless two
    // numbers follow the title.
    b = D_BALLOON{};
    b.bMoreInfo = moreInfo;
    b.pointerAnchor = POINT{-1, -1};
    if (!*a) {
        // The text is read even on error so the read position moves past the balloon's lines.
        ReadBalloonText();
        SetError(ERR_NO_BALLOON, line);
        return;
    }
    long v[4];
    int got = 0;
    char* p = a;
    while (got < 4) {
        p = SkipBlank(p);
        char* end = nullptr;
        long n = strtol(p, &end, 10);
        if (end == p)
            break;
        v[got++] = n;
        p = end;
    }
    char* q1 = strchr(p, '"');
    char* q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
    ReadBalloonText();
    if (got < 4 || !q2) {
        SetError(ERR_BALLOON_PARAMETERS, line);
        return;
    }
    *q2 = 0;
    CopyBounded(b.title, sizeof b.title, q1 + 1);
    b.llAnchor = POINT{(PIXEL)std::clamp(v[0], 0L, 799L), (PIXEL)std::clamp(v[1], 0L, 479L)};
    b.widthPixels = (U32)std::clamp(v[2], 1L, 764L);
    b.heightLines = (U8)std::clamp(v[3], 1L, 12L);
    long px, py;
    if (sscanf(q2 + 1, "%ld %ld", &px, &py) == 2)
        b.pointerAnchor = POINT{(PIXEL)std::clamp(px, 0L, 799L), (PIXEL)std::clamp(py, 0L, 479L)};
    // The balloon is drawn only when balloons are switched on; otherwise it is kept but not drawn.
    b.bActive = BalloonsVisible();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// There is no bounds check here: Execute pushes only while no chapter is active, and DoMoreInfo
// refuses a full stack. resume starts equal to start.
void PushChapter(const char* name, U32 start)
{
    CHAPTER_ITEM& c = s.chptStack[++s.stackTop];
    CopyBounded(c.chapterName, sizeof c.chapterName, name);
    c.chapterStart = c.chapterResume = start;
}

// MOREINFO name offers the named chapter. The lines up to ENDMOREINFO play on, and pressing right
// enters the chapter; when it ends, its parent goes on after ENDMOREINFO. The chapter is pushed
// but not made active. A name already offered is ignored, while no active chapter, a full stack or
// a chapter not found set an error.
void DoMoreInfo(char* line)
{
    char* name = T_KEYBOARD_psTrim(Arguments(line));
    if (!*name || s.activeChapter < 0) {
        SetError(ERR_NO_CHAPTER, line);
        return;
    }
    UpperCase(name);
    char want[sizeof s.chptStack[0].chapterName];
    CopyBounded(want, sizeof want, name);
    if (s.stackTop >= 0 && strcmp(s.chptStack[s.stackTop].chapterName, want) == 0)
        return;
    if (s.stackTop + 1 >= (S8)kStackSize) {
        SetError(ERR_NO_CHAPTER, line);
        return;
    }
    U32 after = s.u32CurOffset;
    // Resume point after ENDMOREINFO.
    char l[kLineSize];
    U32 off = 0;
    U32 bound = (U32)s.script.size() + 2;
    U32 resume = after;
    for (U32 i = 0; i < bound; ++i) {
        // The scan stops at ENDMOREINFO or once the offset wraps behind the MOREINFO line; with no
        // ENDMOREINFO the parent resumes right after MOREINFO.
        if (!NextValidLine(l, &off, nullptr) || (off < after && i > 0))
            break;
        if (T_KEYBOARD_eGetCommand(l) == END_MORE_INFO) {
            resume = s.u32CurOffset;
            break;
        }
    }
    U32 start = 0;
    if (!FindCommand(CHAPTER, want, &start)) {
        s.u32CurOffset = after;
        SetError(ERR_NO_CHAPTER, line);
        return;
    }
    s.chptStack[s.activeChapter].chapterResume = resume;
    PushChapter(want, start);
    s.curBalloon.bMoreInfo = TRUE;
    // Back to the line after MOREINFO, since the scan and FindCommand moved the position.
    s.u32CurOffset = after;
}

// Example: "SELECTCHAPTER DEFAULT 3 ICE 4" stores 3 in slot 1 and 4 in slot 2. An ice model then
// jumps to the line after "SUBCHAPTER 4", and other models to the line after "SUBCHAPTER 3".
// Numbers before DEFAULT or ICE, or above 99, are ignored, and the last number for a slot wins.
// Slots keep their numbers until a restart.
void DoSelectChapter(char* line)
{
    char* p = Arguments(line);
    U32 slot = 0;
    while (*p) {
        char* w = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        // Words are cut in place so each comparison sees one word.
        if (*p)
            *p++ = 0;
        if (strcasecmp(w, "DEFAULT") == 0)
            slot = 1;
        else if (strcasecmp(w, "ICE") == 0)
            slot = 2;
        else if (slot && isdigit((unsigned char)*w) && strtoul(w, nullptr, 10) <= 99)
            s.chapterAssignment[slot] = (U32)strtoul(w, nullptr, 10);
    }
    s.chapterSelection = s.chapterAssignment[MODEL_bIceModel() ? 2 : 1];
    U32 after = s.u32CurOffset;
    char num[12];
    snprintf(num, sizeof num, "%u", s.chapterSelection);
    U32 target = 0;
    // No number for this model, or no such SUBCHAPTER, stops the script with the position
    // unchanged.
    if (s.chapterSelection == 0 || !FindCommand(SUB_CHAPTER, num, &target)) {
        s.u32CurOffset = after;
        SetError(ERR_NO_CHAPTER, line);
        return;
    }
    s.u32CurOffset = target;
}

void SendResetToAll() { T_KEYBOARD_vSendResetToAllTasks(); }

// A view's name as the current language writes it, upper-cased as a script's
// names are.
void UpperViewName(const ARRAY_OF_STRING_PTRS* pText, char* out, size_t size)
{
    // A missing table or entry gives an empty name, which never equals a script's name, since VIEW
    // with no name is refused first.
    const char* t = pText != nullptr ? (*pText)[nCurrentLanguage()] : nullptr;
    CopyBounded(out, size, t != nullptr ? t : "");
    UpperCase(out);
}

// The view a VIEW line names: a registered view by its display name, also
// written without its last word ("CHART" for "CHART VIEW"). UNKNOWN_VIEW when
// this unit has no such view now; *pbElsewhere then tells whether it is a
// view of the product all the same (the view-selection menu's rows).
LAYER_ID ScriptView(char* name, BOOLEAN* pbElsewhere)
{
    *pbElsewhere = FALSE;
    // The name with " VIEW" added, so "CHART" is also tried as "CHART VIEW"; the buffer holds any
    // cut line plus the suffix.
    char full[kLineSize + 8];
    snprintf(full, sizeof full, "%s VIEW", name);
    for (char* n : {name, full}) {
        const LAYER_ID v = T_VIEW_GetSelectableView(n);
        if (v != UNKNOWN_VIEW)
            return v;
    }
    // A name matched only in the view-select table counts as a product view that this unit cannot
    // show now.
    const VIEW* rows = CViewSelectMenu_pTable();
    for (U32 i = 0; i < VIEW_SELECT_ROWS; ++i) {
        char known[64];
        UpperViewName(rows[i].pSubMenuItem, known, sizeof known);
        if (strcmp(known, name) == 0 || strcmp(known, full) == 0)
            *pbElsewhere = TRUE;
    }
    return UNKNOWN_VIEW;
}

// Runs one command line. Every command starts from a 100 ms step, which WAIT and SET change.
// ENDBALLOON, SUBCHAPTER and unknown words reach the default case and are only logged.
void Execute(char* line)
{
    s.u32NextStepMs = 100;
    switch (T_KEYBOARD_eGetCommand(line)) {
    case CHAPTER:
        // Only the first CHAPTER is entered; CHAPTER lines met later in play are passed over.
        if (s.activeChapter < 0) {
            char* name = T_KEYBOARD_psTrim(Arguments(line));
            if (!*name) {
                SetError(ERR_NO_CHAPTER, line);
                break;
            }
            UpperCase(name);
            PushChapter(name, s.u32CurOffset);
            s.activeChapter = 0;
        }
        break;
    case END_CHAPTER:
        // Leaving a MOREINFO chapter resets all tasks and drops the stack to the parent, which
        // goes on at its resume offset after its ENDMOREINFO.
        if (s.activeChapter > 0) {
            SendResetToAll();
            s.stackTop = (S8)(s.activeChapter - 1);
            s.activeChapter = s.stackTop;
            s.u32CurOffset = s.chptStack[s.activeChapter].chapterResume;
        } else if (s.activeChapter == 0) {
            s.u32CurOffset = s.chptStack[0].chapterStart;
            log_me("demo script: round %u of %s played, again from its start", (unsigned)++s.u32Rounds,
                   s.chptStack[0].chapterName);
        } else {
            // ENDCHAPTER with no chapter begins the script again.
            s.u32CurOffset = 0;
        }
        break;
    case CHANGE_VIEW: {
        char* name = T_KEYBOARD_psTrim(Arguments(line));
        if (!*name) {
            SetError(ERR_NO_VIEW, line);
            break;
        }
        UpperCase(name);
        BOOLEAN elsewhere = FALSE;
        LAYER_ID v = ScriptView(name, &elsewhere);
        if (v == UNKNOWN_VIEW) {
            // A view of the product this unit cannot show (no sonar here):
            // the show goes on without it.
            if (elsewhere)
                log_me("demo script: view %s is not on this unit, skipped", name);
            else
                SetError(ERR_BAD_VIEW, line);
            break;
        }
        log_me("demo script: view %s (%d)", name, (int)v);
        // The view changes through the database item FCID_CVEW.
        H_DATABASE_bUpdateValueS32(FCID_CVEW, (S32)v, P_NORMAL);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    }
    case CHANGE_KEY:
        T_KEYBOARD_vHandlePOSKeyChange(line);
        break;
    case WAIT: {
        char* a = Arguments(line);
        char* end = nullptr;
        // strtod allows fractions: WAIT 0.3 gives 3 tenths, a 300 ms step, and any fraction of a
        // tenth is cut.
        double secs = strtod(a, &end);
        if (end == a) {
            SetError(ERR_NO_WAIT, line);
            break;
        }
        if (secs < 0)
            secs = 0;
        // WAIT 0 gives a 0 ms step, which StartTimer turns into 1 ms.
        U32 tenths = secs * 10 > kMaxWaitTenths ? kMaxWaitTenths : (U32)(secs * 10);
        s.u32NextStepMs = tenths * 100;
        break;
    }
    case BALLOON:
        DoBalloon(line);
        break;
    case NO_BALLOON:
        s.curBalloon.bActive = FALSE;
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    case MORE_INFO:
        DoMoreInfo(line);
        break;
    case END_MORE_INFO:
        if (s.stackTop > s.activeChapter) {
            s.stackTop = s.activeChapter;
            s.curBalloon.bMoreInfo = FALSE;
        }
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    case SET_DB_ITEM: {
        // A SET step waits 300 ms, even when it fails.
        s.u32NextStepMs = 300;
        char* a = Arguments(line);
        if (!*a) {
            SetError(ERR_NO_FCID, line);
            break;
        }
        char* v = a;
        while (*v && *v != ' ' && *v != '\t')
            ++v;
        size_t keyLen = (size_t)(v - a);
        v = SkipBlank(v);
        char* end = nullptr;
        // Base 0: "0x10" and "16" both give 16, and a leading 0 reads octal.
        unsigned long value = strtoul(v, &end, 0);
        if (keyLen < 4 || end == v) {
            SetError(keyLen < 4 ? ERR_NO_FCID : ERR_NO_FCID_DATA, line);
            break;
        }
        // The first four bytes of the word, first byte lowest; a longer word uses only its first
        // four.
        FOURCHARID id = (FOURCHARID)((U8)a[0] | ((U8)a[1] << 8) | ((U8)a[2] << 16) | ((U32)(U8)a[3] << 24));
        // A refused write is logged and the script goes on.
        if (!ScriptMayWrite(id)) {
            log_me("demo script: write refused: \"%s\"", line);
            break;
        }
        H_DATABASE_bUpdateValueU32(id, (U32)value, P_NORMAL);
        break;
    }
    case SHOALBOOKON:
    case SHOALBOOKOFF:
        SetLakeChartDemo(T_KEYBOARD_eGetCommand(line) == SHOALBOOKON ? TRUE : FALSE);
        break;
    case PHOTO:
        DoPhoto(line);
        break;
    case SPLASH:
        // The splash is shown as a view change to STARTUP_SPLASH_VIEW_PRIORITY.
        H_DATABASE_bUpdateValueS32(FCID_CVEW, (S32)STARTUP_SPLASH_VIEW_PRIORITY, P_NORMAL);
        break;
    case EXIT_MESSAGE_BOX: {
        const FONT_DEF* f = myriad_pro_bold_size17_font_def_ptr;
        U32 w = G_STRING_u32GetWidth(f, (const BYTE*)Press_exit_to_leave_demo[nCurrentLanguage()]);
        // The box is w+34 wide, so x = (766 - w) / 2 centres it on an 800-pixel width. Text 200
        // wide gives x = 283 and a box from 283 to 517.
        s.exitBoxAnchor = {(PIXEL)(((S32)766 - (S32)w) / 2), 0};
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    }
    case SELECT_CHAPTER:
        DoSelectChapter(line);
        break;
    default:
        log_me("demo script: line skipped: \"%s\"", line);
        break;
    }
}

// After EXIT, or a key during the view cycle, the user has 180 s before the next timer step starts
// the demonstration again.
constexpr TICKS kFreeUseMs = 180000;

// One-shot: every step chooses the delay to the next.
void StartTimer(TICKS ms)
{
    // The delay is recorded even when no timer is held.
    s.timerMs = ms;
    if (s.pPOSTimer)
        L_TIMER_Start(s.pPOSTimer, ms ? ms : 1, 0, SEMA_TIMER_POS);
}

void TakeTimer()
{
    if (s.pPOSTimer)
        return;
    // The timer is taken once and kept until ReleaseTimer; when none can be had, the unit is
    // reset.
    s.pPOSTimer = L_TIMER_Allocate();
    if (!s.pPOSTimer) {
        ERROR_error(__FILE__, __LINE__, "No POS timer");
        U_RESET_vReset(FALSE, FALSE);
    }
}

void ReleaseTimer()
{
    if (!s.pPOSTimer)
        return;
    // Stopped, released, then forgotten so TakeTimer can take a new one.
    L_TIMER_Stop(s.pPOSTimer);
    L_TIMER_Release(s.pPOSTimer);
    s.pPOSTimer = nullptr;
}

// FCID_CKCK switches the key clicks on or off.
void SetClicks(BOOLEAN on)
{
    H_DATABASE_bUpdateValueBoolean(FCID_CKCK, on, P_NORMAL);
}

void Redraw()
{
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Registers T_KEYBOARD_vDrawPOSMessage on POS_MESSAGE_LAYER. ViewCycleStep, leaving the state and
// key activity remove it again.
void ShowLayer()
{
    U_VIEW_bRegisterLayer(T_KEYBOARD_vDrawPOSMessage, POS_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
}

// TRUE only when FCID_CCST is fetched, valid and equal to STATE_POINT_OF_SALE.
BOOLEAN SystemIsPOS()
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(FCID_CCST, &v, &valid, nullptr) && valid && v == STATE_POINT_OF_SALE;
}

// A loaded script, not the view cycle, is playing.
BOOLEAN ScriptPlaying()
{
    return s.bInTutorial && !s.bUseDefaultPOS;
}

// One row of the view cycle played when no script is loaded: what it changes and the delay before
// the next row.
struct POS_SCRIPT_ITEM {
    LAYER_ID changeView;
    FOURCHARID changeDatabaseItem;
    U32 changeDatabaseItemTo;
    U32 issueKeyStroke;
    KEY_STATE changeKeyState;
    CURSOR_POSITION changeCursorPosition;
    U32 repeatCount;
    FOURCHARID sendKeyTo;
    const ARRAY_OF_STRING_PTRS* pMessageString;
    POINT anchor;
    U32 boxWidth;
    TICKS delayToNextState;
};

// All four rows only change the view, for 5 s, 25 s, 15 s and 15 s, so one pass takes 60 s.
const POS_SCRIPT_ITEM s_scriptItems[4] = {
    {CHART_PLUS_2D_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_UP, 0, 0, nullptr, {0, 0}, 0, 5000},
    {CHART_PLUS_2D_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_UP, 0, 0, nullptr, {0, 0}, 0, 25000},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_UP, 0, 0, nullptr, {0, 0}, 0, 15000},
    {SONAR_VIEW_PRIORITY, 0, 0, 0, KEY_DOWN, CURSOR_UP, 0, 0, nullptr, {0, 0}, 0, 15000},
};

void PlayViewCycleRow()
{
    const POS_SCRIPT_ITEM& row = s_scriptItems[s.u32POSScriptIndex];
    // (LAYER_ID)-2 leaves the view alone, and item 0 writes nothing.
    if (row.changeView != (LAYER_ID)-2)
        H_DATABASE_bUpdateValueS32(FCID_CVEW, (S32)row.changeView, P_NORMAL);
    if (row.changeDatabaseItem)
        H_DATABASE_bUpdateValueU32(row.changeDatabaseItem, row.changeDatabaseItemTo, P_NORMAL);
    U32 box = 0;
    BOOLEAN valid = FALSE;
    // A key press is sent only when the row names a key and an item holding the target mailbox,
    // and that item reads valid.
    if (row.issueKeyStroke && row.sendKeyTo && H_DATABASE_bFetchU32(row.sendKeyTo, &box, &valid, nullptr) && valid) {
        auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
        msg->header.Cmd = CMD_ID_KEY_CHANGE;
        msg->key = row.issueKeyStroke;
        msg->state = row.changeKeyState;
        msg->count = row.repeatCount;
        msg->cursor = row.changeCursorPosition;
        // A message that could not be sent is freed here.
        if (L_MBOX_Send((MBOX)box, &msg->header.msghdr, 3, 0) != lsOK)
            H_MEMORY_vFree(msg);
    }
    StartTimer(row.delayToNextState);
    // After row 3 the cycle wraps to row 0.
    s.u32POSScriptIndex = (s.u32POSScriptIndex + 1) % 4;
}

// Outside the point-of-sale state this step takes everything down. After a key it restarts the
// cycle from row 0 within 2 ms, and otherwise it plays the next row.
void ViewCycleStep()
{
    if (!SystemIsPOS()) {
        ReleaseTimer();
        s.bPOSMode = FALSE;
        U_VIEW_bUnRegisterLayer(POS_MESSAGE_LAYER);
        Redraw();
        return;
    }
    if (s.bPOSKeyPressDetected) {
        s.bPOSKeyPressDetected = FALSE;
        SetClicks(FALSE);
        SendResetToAll();
        s.u32POSScriptIndex = 0;
        ShowLayer();
        Redraw();
        StartTimer(2);
        return;
    }
    PlayViewCycleRow();
}

// Called without the lock: the script is read from the card first.
void StartTutorial()
{
    // Other tasks are reset and the script read before the lock is taken.
    SendResetToAll();
    const BOOLEAN script = T_KEYBOARD_bLoadPOSScript();
    PosLock lock;
    if (!lock.bHeld())
        return;
    s.bTutorialStarted = TRUE;
    s.bPOSKeyPressDetected = FALSE;
    // With no script, bUseDefaultPOS makes later timer steps play the view cycle.
    if (!script) {
        s.bUseDefaultPOS = TRUE;
    } else {
        s.bUseDefaultPOS = FALSE;
        // Keys are registered to this task's mailbox while a script plays;
        // T_KEYBOARD_vRestartTutorial unregisters them.
        U_KEYBOARD_bRegisterKeys(M_KEYB, 0xFFFE, KEY_CHANGE, FALSE, FALSE, CURSOR_4, REGISTER_POS_TUTORIAL);
        SetClicks(FALSE);
        // A default: the user's stored choice stays.
        H_DATABASE_bUpdateValueBoolean(FCID_SDBV, TRUE, P_DEFAULT_SETTING);
        // Changes of FCID_SDBV come back through T_KEYBOARD_vPOSNewData.
        H_DATABASE_bRegisterForDataWithConditions(FCID_SDBV, M_KEYB, TRUE, FALSE, FALSE);
        static const MENU_TEXT kChoices[2] = {&Hidden, &Visible};
        static const U32 kValues[2] = {0, 1};
        U_MENU_bRegisterMainSelectorMenu(&Demo_Balloons, &Setup, MENU_PRIORITY_0, FCID_SDBV, 2, kChoices, kValues,
                                         M_ADVANCED);
        const FONT_DEF* f = myriad_pro_bold_size17_font_def_ptr;
        U32 w = G_STRING_u32GetWidth(f, (const BYTE*)Press_exit_to_leave_demo[nCurrentLanguage()]);
        // The exit box is placed as EXITMESSAGEBOX places it.
        s.exitBoxAnchor = {(PIXEL)(((S32)766 - (S32)w) / 2), 0};
    }
    ShowLayer();
    ShowSplash();
    // The first script step or view-cycle step follows in 100 ms.
    StartTimer(100);
    s.bInTutorial = TRUE;
}

} // namespace

// Example: "VIEW Chart // note" becomes "VIEW Chart". Any "//" counts, inside an argument too. The
// cut is made in place and the same pointer is returned.
char* T_KEYBOARD_psTrim(char* psIn)
{
    char* c = strstr(psIn, "//");
    if (!c)
        return psIn;
    *c = 0;
    while (c > psIn && (c[-1] == ' ' || c[-1] == '\t'))
        *--c = 0;
    return psIn;
}

// Copies the line at the read position, or at *gotoOffset when given, into scriptLine. It stores
// where the line began in *lineOffset and moves the position past its end. CR, LF or CR LF end a
// line, and past the end the position wraps to 0. Leading blanks are removed, and a valid line
// also loses trailing white space. NO_LINE comes only from an empty script.
SCRIPT_LINE T_KEYBOARD_eGetScriptLine(char* scriptLine, U32* lineOffset, U32* gotoOffset)
{
    scriptLine[0] = 0;
    const U32 size = (U32)s.script.size();
    if (size == 0)
        return NO_LINE;
    if (gotoOffset)
        s.u32CurOffset = *gotoOffset;
    if (s.u32CurOffset >= size)
        s.u32CurOffset = 0;
    const char* d = s.script.data();
    U32 o = s.u32CurOffset;
    *lineOffset = o;
    U32 n = 0;
    while (o < size && d[o] != '\n' && d[o] != '\r') {
        if (n < kLineSize - 1) // longer lines are cut
            scriptLine[n++] = d[o];
        ++o;
    }
    scriptLine[n] = 0;
    if (o < size && d[o] == '\r')
        ++o;
    if (o < size && d[o] == '\n')
        ++o;
    s.u32CurOffset = o;
    char* p = SkipBlank(scriptLine);
    // memmove keeps the text at scriptLine's start, where callers read it.
    memmove(scriptLine, p, strlen(p) + 1);
    if (!scriptLine[0])
        return BLANK_LINE;
    if (scriptLine[0] == '/' && scriptLine[1] == '/')
        return COMMENT_LINE;
    size_t len = strlen(scriptLine);
    while (len && isspace((unsigned char)scriptLine[len - 1]))
        scriptLine[--len] = 0;
    return VALID_LINE;
}

// Matches the first word, in any case, against the table. A word of 15 or more characters, or one
// not in the table, gives BAD_COMMAND. The line is not changed.
POS_COMMAND T_KEYBOARD_eGetCommand(char* scriptLine)
{
    static const struct {
        const char* word;
        POS_COMMAND cmd;
    } kCommands[] = {
        {"CHAPTER", CHAPTER},           {"ENDCHAPTER", END_CHAPTER},         {"VIEW", CHANGE_VIEW},
        {"KEY", CHANGE_KEY},            {"WAIT", WAIT},                      {"BALLOON", BALLOON},
        {"ENDBALLOON", END_BALLOON},    {"NOBALLOON", NO_BALLOON},           {"MOREINFO", MORE_INFO},
        {"ENDMOREINFO", END_MORE_INFO}, {"SET", SET_DB_ITEM},                {"SHOALBOOKON", SHOALBOOKON},
        {"SHOALBOOKOFF", SHOALBOOKOFF}, {"PHOTO", PHOTO},                    {"SPLASH", SPLASH},
        {"EXITMESSAGEBOX", EXIT_MESSAGE_BOX}, {"SELECTCHAPTER", SELECT_CHAPTER}, {"SUBCHAPTER", SUB_CHAPTER},
    };
    char word[16];
    U32 n = 0;
    while (scriptLine[n] && scriptLine[n] != ' ' && scriptLine[n] != '\t') {
        if (n >= sizeof word - 1)
            return BAD_COMMAND;
        word[n] = scriptLine[n];
        ++n;
    }
    word[n] = 0;
    for (const auto& c : kCommands)
        if (strcasecmp(word, c.word) == 0)
            return c.cmd;
    return BAD_COMMAND;
}

// Presses a key for the script. It walks the key's registration list, skips entries whose mailbox
// is this task's own, and sends the first other registrant a down and then an up change with that
// registrant's key ID and flag. A known key with no other registrant does nothing, and an unknown
// name stops the script.
void T_KEYBOARD_vHandlePOSKeyChange(char* scriptLine)
{
    static const struct {
        const char* name;
        HKEY_ID key;
        CURSOR_POSITION cursor;
    } kKeys[] = {
        {"POWER", HKEY_POWER, CURSOR_ILLEGAL},        {"VIEW", HKEY_VIEW, CURSOR_ILLEGAL},
        {"MENU", HKEY_MENU, CURSOR_ILLEGAL},          {"EXIT", HKEY_EXIT, CURSOR_ILLEGAL},
        {"CURSOR_RIGHT", HKEY_CURSOR, CURSOR_EAST},   {"CURSOR_LEFT", HKEY_CURSOR, CURSOR_WEST},
        {"CURSOR_DOWN", HKEY_CURSOR, CURSOR_SOUTH},   {"CURSOR_UP", HKEY_CURSOR, CURSOR_NORTH},
        {"+", HKEY_ZOOM_IN, CURSOR_ILLEGAL},          {"-", HKEY_ZOOM_OUT, CURSOR_ILLEGAL},
        {"MARK", HKEY_MARK, CURSOR_ILLEGAL},          {"GOTO", HKEY_GOTO, CURSOR_ILLEGAL},
        {"INFO", HKEY_INFO, CURSOR_ILLEGAL},
    };
    char* name = T_KEYBOARD_psTrim(Arguments(scriptLine));
    if (!*name) {
        SetError(ERR_NO_KEY, scriptLine);
        return;
    }
    UpperCase(name);
    for (const auto& k : kKeys) {
        if (strcmp(name, k.name) != 0)
            continue;
        const KEY_USER* u = T_KEYBOARD_pHeadOf(k.key);
        while (u && u->mailbox == M_KEYB)
            u = u->next;
        if (!u)
            return;
        const KEY_STATE states[2] = {KEY_DOWN, KEY_UP};
        for (KEY_STATE st : states) {
            auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
            msg->header.Cmd = CMD_ID_KEY_CHANGE;
            msg->key = u->key_ID;
            msg->state = st;
            msg->count = 1;
            msg->cursor = k.cursor;
            msg->flag = u->flag;
            // A failed send frees the message here.
            if (L_MBOX_Send(u->mailbox, &msg->header.msghdr, 1, 0) != lsOK)
                H_MEMORY_vFree(msg);
        }
        return;
    }
    SetError(ERR_BAD_KEY, scriptLine);
}

std::string T_KEYBOARD_sPOSPhotoFolder(void)
{
    // The built-in photos sit under the path that L_UTILS_cpGetPathnamePtr gives.
    return std::string(L_UTILS_cpGetPathnamePtr()) + "/posphoto/480_800/";
}

// Loads the card script from /mnt/mmc0, or else the built-in one for the current language, and
// resets the read position and round count. FALSE when no script resulted, which makes
// StartTutorial choose the view cycle.
BOOLEAN T_KEYBOARD_bLoadPOSScript(void)
{
    // Read before the lock is taken: the view task's drawing never waits on
    // the card.
    std::string card;
    BOOLEAN fromCard = FALSE;
    std::string path = P_HOST_DevicePath("/mnt/mmc0/POSDemo.txt");
    // Read where it lies on the card, never through a link; a FIFO there
    // must not hold the task up before it is found not to be a file.
    const int fd = U_FILE_nOpenBelow(P_HOST_DevicePath("/mnt/mmc0").c_str(), path.c_str(), O_RDONLY | O_NONBLOCK);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    // When fdopen fails, the descriptor is still open and is closed here.
    if (fd >= 0 && f == nullptr)
        close(fd);
    struct stat st;
    if (f != nullptr && fstat(fileno(f), &st) == 0) {
        // Anything but a regular file, or a file over 64 KiB, is logged and ignored, and the
        // built-in script is used.
        if (!S_ISREG(st.st_mode) || st.st_size > kMaxScriptBytes) {
            log_me("demo script %s ignored: %lld bytes", path.c_str(), (long long)st.st_size);
        } else {
            card.resize((size_t)st.st_size);
            size_t got = fread(card.data(), 1, card.size(), f);
            // A short read keeps what was read.
            card.resize(got);
            fromCard = TRUE;
        }
    }
    if (f != nullptr)
        fclose(f);
    PosLock lock;
    if (!lock.bHeld())
        return FALSE;
    // Even with nothing from the card the old script is replaced, by an empty one.
    s.script.swap(card);
    s.bUsingExtScript = fromCard;
    char line[kLineSize];
    U32 off = 0, zero = 0;
    // A card script of only blank and comment lines counts as none.
    if (s.bUsingExtScript && !NextValidLine(line, &off, &zero)) {
        log_me("demo script %s has no command; built-in script used", path.c_str());
        s.script.clear();
        s.bUsingExtScript = FALSE;
    }
    if (!s.bUsingExtScript) {
        // Entries 1 to 27 carry no data, so for them the script stays empty.
        const TUTORIAL_DATA& t = s_internalScripts[nCurrentLanguage() % 28];
        if (t.data)
            s.script.assign((const char*)t.data, t.dataSize);
    }
    s.u32CurOffset = 0;
    s.u32Rounds = 0;
    BOOLEAN ok = s.script.empty() ? FALSE : TRUE;
    if (ok)
        log_me("demo script: %s, %u bytes", s.bUsingExtScript ? path.c_str() : "built-in",
               (unsigned)s.script.size());
    return ok;
}

// One script step: a preamble press; nothing, with a 0 ms delay, while an error stands or no line
// is found; or one command. The caller restarts the timer with the delay left in u32NextStepMs.
void T_KEYBOARD_vProcessPOSScript(void)
{
    // FCID_CDSM is set on each step while balloons are shown.
    if (BalloonsVisible())
        H_DATABASE_bUpdateValueBoolean(FCID_CDSM, TRUE, P_NORMAL);
    PosLock lock;
    if (!lock.bHeld())
        return;
    // A photo step lets the lock go while it loads; only a lock of its own
    // can be let go.
    struct StepMark {
        explicit StepMark(BOOLEAN on) { s.bStepLocked = on; }
        ~StepMark() { s.bStepLocked = FALSE; }
    } mark(lock.bOutermost());
    if (s.u32PreambleCount) {
        --s.u32PreambleCount;
        // A writable array, since T_KEYBOARD_vHandlePOSKeyChange cuts and upper-cases its argument
        // in place.
        char key[] = "KEY VIEW";
        T_KEYBOARD_vHandlePOSKeyChange(key);
        s.u32NextStepMs = 10000;
        return;
    }
    if (s.scriptError != NO_ERROR) {
        s.u32NextStepMs = 0;
        return;
    }
    char line[kLineSize];
    U32 off = 0;
    if (!NextValidLine(line, &off, nullptr)) {
        s.u32NextStepMs = 0;
        return;
    }
    Execute(line);
}

// Puts the demonstration back to its unstarted state. The next timer step, 100 ms on unless the
// caller starts the timer otherwise, calls StartTutorial. Keys registered to this task are given
// back, the photo freed and the splash hidden.
void T_KEYBOARD_vRestartTutorial(void)
{
    PosLock lock;
    if (!lock.bHeld())
        return;
    s.scriptError = NO_ERROR;
    s.bTutorialStarted = FALSE;
    s.bInTutorial = FALSE;
    s.bPOSKeyPressDetected = FALSE;
    s.curBalloon = D_BALLOON{};
    // Seven presses after a restart, against six at first start.
    s.u32PreambleCount = 7;
    s.u32CurOffset = 0;
    s.stackTop = s.activeChapter = -1;
    s.exitBoxAnchor = {-1, -1};
    if (s.bUsingExtScript) {
        s.script.clear();
        s.bUsingExtScript = FALSE;
    }
    FreePhoto();
    s.chapterAssignment[0] = s.chapterAssignment[1] = s.chapterAssignment[2] = 0;
    s.chapterSelection = 0;
    s.u32NextStepMs = 100;
    U_KEYBOARD_bUnregisterKeys(M_KEYB, 0xFFFE);
    H_DATABASE_bUpdateValueBoolean(FCID_CDSM, FALSE, P_NORMAL);
    HideSplash();
    StartTimer(100);
}

namespace {

// Pixels between balloon lines; each next line sits 34 less in y.
constexpr PIXEL kLineStep = 34;
constexpr U32 kBulletDiameter = 7;
// Drawn after the balloon text while a MOREINFO offer stands.
const char kMoreInfoText[] = "Press > for more information";

COLOR Pal(U32 index) { return gCOLOR_pcolColorTable[index]; }

// Reads "[NAME n]" at p (just after the '['): the two-letter name upper-cased
// and, for the spacing markers, the number. Returns the closing ']' or nullptr.
const char* ParseMarker(const char* p, char name[3], S32* pValue)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!p[0] || !p[1])
        return nullptr;
    name[0] = (char)toupper((unsigned char)p[0]);
    name[1] = (char)toupper((unsigned char)p[1]);
    name[2] = 0;
    p += 2;
    *pValue = 0;
    // Only HS and VS take a number, so "[HS 20]" gives 20. It is held at SCREEN_WIDTH while being
    // read, so it cannot overflow.
    if (strcmp(name, "HS") == 0 || strcmp(name, "VS") == 0) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!isdigit((unsigned char)*p))
            return nullptr;
        S32 v = 0;
        for (; isdigit((unsigned char)*p); ++p)
            v = std::min<S32>(v * 10 + (*p - '0'), SCREEN_WIDTH); // no use beyond the screen
        *pValue = v;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == ']' ? p : nullptr;
}

// The balloon's text with its markers; FALSE at a marker it does not know.
// The pen is left where the next line would start.
BOOLEAN DrawBalloonText(BITMAP* pBitmap, const D_BALLOON& b, const FONT_DEF* font, POINT* pPen)
{
    // Text starts 18 px in from the anchor, and the first line has the largest y. For anchor y 100
    // and 3 lines it sits at 100 + 29 + 68 = 197, then 163 and 129.
    const PIXEL left = b.llAnchor.x + 18;
    POINT& pen = *pPen;
    pen = {left, (PIXEL)(b.llAnchor.y + 29 + kLineStep * (b.heightLines - 1))};
    for (const char* c = b.text; *c && *c != '\r'; ++c) {
        if (*c == '\n') {
            pen = {left, (PIXEL)(pen.y - kLineStep)};
            continue;
        }
        if (*c != '[') {
            G_FONTS_vPut(pBitmap, Pal(35), &pen, font, (BYTE)*c); // moves the pen on
            continue;
        }
        char name[3];
        S32 n = 0;
        const char* close = ParseMarker(c + 1, name, &n);
        if (!close)
            return FALSE;
        // A bullet centred 5 px right of the pen; the pen then moves 20 px on.
        if (strcmp(name, "BU") == 0) {
            POINT centre{(PIXEL)(pen.x + 5), (PIXEL)(pen.y + 9)};
            G_CIRCLE_vDrawFilled(pBitmap, Pal(35), &centre, kBulletDiameter);
            pen.x = (PIXEL)(centre.x + 15);
        } else if (strcmp(name, "HS") == 0) {
            pen.x = (PIXEL)(pen.x + n);
        } else if (strcmp(name, "VS") == 0) {
            if (pen.x != left)
                pen = {left, (PIXEL)(pen.y - kLineStep)};
            pen.y = (PIXEL)(pen.y - n);
        } else if (strcmp(name, "IC") != 0 && strcmp(name, "BI") != 0) {
            return FALSE;
        }
        c = close;
    }
    // The "more information" line goes below the text. Text from ReadBalloonText already ends with
    // '\n', so the pen is usually at the line start already.
    if (pen.x != left)
        pen = {left, (PIXEL)(pen.y - kLineStep)};
    return TRUE;
}

// The "Press EXIT to leave demo" box: open at the screen's bottom edge.
void DrawExitBox(BITMAP* pBitmap, const FONT_DEF* font)
{
    const BYTE* t = (const BYTE*)Press_exit_to_leave_demo[nCurrentLanguage()];
    const U32 w = G_STRING_u32GetWidth(font, t);
    const PIXEL x = s.exitBoxAnchor.x, y = s.exitBoxAnchor.y;
    // Dark 2-px edges on the left, at dy 35 and on the right, each with a 1-px lighter inner line;
    // there is no edge at dy 0.
    struct Edge {
        PIXEL dx, dy;
        U32 w, h;
        U32 colour;
    } const edges[] = {
        {0, 0, 2, 37, 32},
        {2, 0, 1, 35, 236},
        {0, 35, w + 34, 2, 32},
        {2, 34, w + 30, 1, 236},
        {(PIXEL)(w + 32), 0, 2, 37, 32},
        {(PIXEL)(w + 31), 0, 1, 34, 239},
    };
    for (const Edge& e : edges) {
        POINT p{(PIXEL)(x + e.dx), (PIXEL)(y + e.dy)};
        G_BOX_vDrawFilled(pBitmap, Pal(e.colour), &p, e.w, e.h);
    }
    POINT p{(PIXEL)(x + 3), y};
    // A translucent fill between the edges.
    G_BOX_vDrawFilledAlpha(pBitmap, Pal(238), &p, w + 28, 34, 63);
    // The text is centred on the screen, as the anchor centres the box.
    POINT tp{(PIXEL)((SCREEN_WIDTH - (S32)w) / 2), (PIXEL)(y + 10)};
    G_STRING_vPut(pBitmap, Pal(35), &tp, font, t);
}

} // namespace

// Draw callback of POS_MESSAGE_LAYER, run by the view task under the lock; if the lock cannot be
// had, the frame is skipped. An error draws only its dialog. Otherwise the photo, the balloon and
// the exit box are drawn in that order.
void T_KEYBOARD_vDrawPOSMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    PosLock lock;
    if (!lock.bHeld())
        return;
    // Font sets from FONT_SET_3 on use the Unicode font for both weights.
    const bool uni = g_eFontSet[nCurrentLanguage()] >= FONT_SET_3;
    const FONT_DEF* bold17 = uni ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    const FONT_DEF* reg17 = uni ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
    if (s.scriptError != NO_ERROR) {
        U_DIALOG_vDrawDialog(pBitmap, errorMessages[s.scriptError], bold17, nullptr, nullptr, JUSTIFICATION_CENTER,
                             JUSTIFICATION_CENTER);
        return;
    }
    BITMAP* photo = s.bShowImage ? s.pPhotoImage : nullptr;
    // Only a full-screen photo that fits the target is copied.
    if (photo && pBitmap && photo->pBuffer && pBitmap->pBuffer && photo->__u32PixelWidthOfBuffer >= 800 &&
        pBitmap->__u32PixelWidthOfBuffer >= 800 && photo->pixels_high_full_screen > 0 &&
        (U32)photo->pixels_high_full_screen <= pBitmap->__u32PixelHeightOfBuffer &&
        (U32)photo->pixels_high_full_screen <= photo->__u32PixelHeightOfBuffer) {
        G_BMP_vCopyRegion(photo, pBitmap, 0, 0, 800);
        if (!s.bPhotoDrawn) {
            s.bPhotoDrawn = TRUE;
            log_me("demo script: photo %s drawn", s.cPhotoName);
        }
    }
    const D_BALLOON& b = s.curBalloon;
    if (b.bActive) {
        // Example: 3 lines give 34*3+20 = 122. The frame is widthPixels+36 wide and body+55 high,
        // title included.
        int body = kLineStep * b.heightLines + 20;
        if (body < 43)
            body = 43;
        POINT a = b.llAnchor;
        U_DIALOG_vDrawBorderAndTitle(pBitmap, &a, b.title, JUSTIFICATION_LEFT, (int)b.widthPixels + 36, body + 55,
                                     body, FALSE);
        POINT pen{};
        if (!DrawBalloonText(pBitmap, b, reg17, &pen)) {
            // The script stops; the next picture shows the error.
            s.scriptError = ERR_BAD_ANNOTATION;
            log_me("demo script: %s in balloon \"%s\"", errorMessages[ERR_BAD_ANNOTATION], b.title);
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            return;
        }
        if (b.bMoreInfo)
            G_STRING_vPut(pBitmap, Pal(35), &pen, reg17, (const BYTE*)kMoreInfoText);
    }
    if (s.exitBoxAnchor.x >= 0)
        DrawExitBox(pBitmap, bold17);
}

// Read-outs of the state, taken without the lock.
U32 T_KEYBOARD_u32POSNextStepMs(void) { return s.u32NextStepMs; }
ERROR_CODE T_KEYBOARD_ePOSError(void) { return s.scriptError; }
D_BALLOON T_KEYBOARD_GetPOSBalloon(void) { return s.curBalloon; }
S32 T_KEYBOARD_s32POSActiveChapter(void) { return s.activeChapter; }
const char* T_KEYBOARD_pcPOSChapterName(S32 level)
{
    // "" for a level outside 0 to stackTop.
    return level >= 0 && level <= s.stackTop ? s.chptStack[level].chapterName : "";
}
BOOLEAN T_KEYBOARD_bPOSUsingCardScript(void) { return s.bUsingExtScript; }
// The first script line then runs on the next step.
void T_KEYBOARD_vPOSSkipPreamble(void) { s.u32PreambleCount = 0; }

// The CMD_ID_RUN_SYSTEM hook, which acts only in the point-of-sale state. It starts the timer when
// nothing has started yet and registers for FCID_CSD0 and FCID_CSD1. The message layer shows
// unless a script plays. Tasks are reset after the lock is let go.
void T_KEYBOARD_vPOSRunSystem(void)
{
    if (!SystemIsPOS())
        return;
    {
        PosLock lock;
        if (!lock.bHeld())
            return;
        s.bPOSMode = TRUE;
        SetClicks(FALSE);
        H_DATABASE_bRegisterForDataWithConditions(FCID_CSD0, M_KEYB, TRUE, FALSE, FALSE);
        H_DATABASE_bRegisterForDataWithConditions(FCID_CSD1, M_KEYB, TRUE, FALSE, FALSE);
        if (!s.bTutorialStarted) {
            s.exitBoxAnchor = {-1, -1};
            if (!s.pPOSTimer) {
                TakeTimer();
                StartTimer(100);
            }
        }
        if (!ScriptPlaying()) {
            ShowLayer();
            Redraw();
        }
    }
    SendResetToAll();
}

// Entering the point-of-sale state starts the demonstration within 2 ms. Leaving it takes
// everything down, including the keys a running script holds. A card change while in the state
// restarts the demonstration when POSDemo.txt is readable on that card. FCID_SDBV switched off
// clears FCID_CDSM.
void T_KEYBOARD_vPOSNewData(FOURCHARID id)
{
    if (id == FCID_CCST) {
        if (SystemIsPOS()) {
            {
                PosLock lock;
                if (!lock.bHeld())
                    return;
                s.bPOSMode = TRUE;
                SetClicks(FALSE);
                TakeTimer();
                StartTimer(2);
                ShowLayer();
                Redraw();
            }
            SendResetToAll();
            return;
        }
        {
            PosLock lock;
            if (!lock.bHeld())
                return;
            if (!s.bPOSMode && !s.pPOSTimer)
                return; // one state to another, neither of them point of sale
            // Leaving: give back the keys a running script holds.
            if (s.bTutorialStarted)
                T_KEYBOARD_vRestartTutorial();
            s.bPOSMode = FALSE;
            SetClicks(TRUE);
            U_VIEW_bUnRegisterLayer(POS_MESSAGE_LAYER);
            // Released after a restart has started it, so no further step runs.
            ReleaseTimer();
        }
        Redraw();
    } else if (id == FCID_CSD0 || id == FCID_CSD1) {
        if (!s.bPOSMode)
            return;
        std::string path = P_HOST_DevicePath(id == FCID_CSD0 ? "/mnt/mmc0/POSDemo.txt" : "/mnt/mmc1/POSDemo.txt");
        // access only checks the file. The next start reads the script, and only from /mnt/mmc0.
        if (access(path.c_str(), R_OK) == 0)
            T_KEYBOARD_vRestartTutorial();
    } else if (id == FCID_SDBV) {
        if (!BalloonsVisible())
            H_DATABASE_bUpdateValueBoolean(FCID_CDSM, FALSE, P_NORMAL);
    }
}

// The keyboard task's own fields (started, playing) are read without the
// lock: only this task writes them.
void T_KEYBOARD_vPOSTimerStep(void)
{
    if (!s.bTutorialStarted) {
        StartTutorial();
    } else if (ScriptPlaying()) {
        // The timer is restarted after the step, under the lock taken again, so the delay the step
        // chose holds.
        T_KEYBOARD_vProcessPOSScript();
        PosLock lock;
        // A script error freezes the script until a restart.
        if (lock.bHeld() && s.scriptError == NO_ERROR)
            StartTimer(s.u32NextStepMs);
    } else {
        PosLock lock;
        if (lock.bHeld())
            ViewCycleStep();
    }
    // Clicks are switched off after every step.
    SetClicks(FALSE);
}

// The KEY_CHANGE hook for keys the script registered. EXIT down restarts the demonstration and
// leaves the user 180 s. Right cursor takes a pending MOREINFO offer, and other down keys give the
// bad click. Any key up switches clicks off, except EXIT, which leaves them on.
void T_KEYBOARD_vPOSKeyChange(const MSG_KEY_CHANGE* pKey)
{
    if (!s.bInTutorial)
        return;
    PosLock lock;
    if (!lock.bHeld())
        return;
    if (pKey->key == KEY_EXIT) {
        SetClicks(TRUE);
        if (pKey->state == KEY_DOWN) {
            T_KEYBOARD_vRestartTutorial();
            StartTimer(kFreeUseMs);
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        }
    } else if (pKey->state == KEY_DOWN) {
        SetClicks(TRUE);
        if (pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_EAST) {
            if (!s.curBalloon.bMoreInfo) {
                L_SEMA_Signal(SEMA_KEYCLICK_BAD);
            } else {
                // Only a chapter pushed but not entered is entered; it plays from just after its
                // CHAPTER line.
                if (s.stackTop > s.activeChapter) {
                    SendResetToAll();
                    s.activeChapter = s.stackTop;
                    s.u32CurOffset = s.chptStack[s.activeChapter].chapterStart;
                    s.curBalloon.bMoreInfo = FALSE; // the offer is taken
                    Redraw();
                }
                L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            }
        } else {
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        }
    } else {
        SetClicks(FALSE);
    }
}

// Key activity during the view cycle. Each key holds the cycle off for 180 s and hides the
// message; the first key also turns clicks on and writes 0 to FCID_SCPP.
void T_KEYBOARD_vPOSKeyActivity(void)
{
    if (!s.bPOSMode || ScriptPlaying())
        return;
    {
        PosLock lock;
        if (!lock.bHeld())
            return;
        if (!s.bPOSKeyPressDetected) {
            s.bPOSKeyPressDetected = TRUE;
            SetClicks(TRUE);
            H_DATABASE_bUpdateValueU32(FCID_SCPP, 0, P_NORMAL);
        }
        StartTimer(kFreeUseMs);
        U_VIEW_bUnRegisterLayer(POS_MESSAGE_LAYER);
    }
    Redraw();
}

// The services are stored before the hooks go in, so the hooks find them; the hooks follow the
// field order of T_KEYBOARD_KEY_HOOKS.
void T_KEYBOARD_vPOSInstall(const T_KEYBOARD_POS_SERVICES* pServices)
{
    s_pServices = pServices;
    static const T_KEYBOARD_KEY_HOOKS kHooks = {T_KEYBOARD_vPOSRunSystem, T_KEYBOARD_vPOSNewData,
                                                 T_KEYBOARD_vPOSKeyChange, T_KEYBOARD_vPOSKeyActivity,
                                                 T_KEYBOARD_vPOSTimerStep};
    T_KEYBOARD_vSetKeyHooks(&kHooks);
}

// A copy of the demonstration flags, the view-cycle row, whether a timer is held and the last
// delay.
POS_STATUS T_KEYBOARD_POSStatus(void)
{
    PosLock lock;
    POS_STATUS st{s.bPOSMode,         s.bTutorialStarted, s.bInTutorial, s.bUseDefaultPOS,
                  s.bPOSKeyPressDetected, s.u32POSScriptIndex, s.pPOSTimer != nullptr, s.timerMs};
    return st;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_KEYBOARD_POS_SEAM, T_KEYBOARD_POS_SERVICES, s_pServices.load(),
    pfnShowSplash, pfnHideSplash, pfnLoadPhoto, pfnSetLakeChartDemo);
