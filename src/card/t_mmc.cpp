/*
 * Runs the memory-card task. A timer polls both slots, mounting and classifying new cards and
 * tearing down removed ones. Its mailbox serves screen captures, capture and thumbnail loads,
 * deletions, remote pictures and navigation-data export. Captures are saved as a PNG plus a
 * thumbnail file with a 32-byte header, in a folder chosen by T_MMC_pcDeviceMakeDirectory and
 * numbered through SFID. The capture list is built on first use under s_listLock and marked stale
 * after each change. A status dialog layer shows the last save or delete and takes itself down a
 * few seconds after a final state.
 */
#include "card/t_mmc.h"
#include "kernel/l_seam.h"
#include "card/u_movinand.h"
#include "card/t_mmc_update.h"
#include "card/t_mmc_profile.h"

#include <ctype.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "card/u_png.h"
#include "graphics/g_bmp.h"
#include "platform/u_mmc.h"
#include <strings.h>
#include "core/h_sysstate.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_timer.h"
#include "ui/t_keyboard_pos.h"
#include "ui/u_dialog.h"
#include "ui/u_view.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/dd_sd.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"
#include "card/t_capture.h"

namespace {

// Upward hooks into navigation. Each is loaded once where it is used, and a NULL hook is skipped
// or replaced by a local fallback.
std::atomic<T_MMC_NAV_DATA_FN> s_pfnNavDataCard{nullptr};
std::atomic<T_MMC_NAV_DATA_FN> s_pfnNavDataCardGone{nullptr};
std::atomic<T_MMC_NAV_DATA_CHECK_FN> s_pfnNavDataCheck{nullptr};
std::atomic<T_MMC_NAV_EXPORT_FN> s_pfnNavDataExport{nullptr};
std::atomic<T_MMC_NAV_EXPORT_FN> s_pfnNavDataSelectedExport{nullptr};
std::atomic<T_MMC_WAYPOINT_PLACE_FN> s_pfnWaypointPlace{nullptr};
std::mutex s_folderLock;
// When not empty, it replaces slot 0's card root, and slot 1 then has no root.
std::string s_testFolder;

constexpr char kCardRoot0[] = "/mnt/mmc0";
constexpr char kCardRoot1[] = "/mnt/mmc1";

// A slot's card root without the closing "/"; empty for none.
std::string SlotRoot(U32 slot)
{
    {
        std::lock_guard<std::mutex> g(s_folderLock);
        if (!s_testFolder.empty())
            return slot == 0 ? s_testFolder : std::string();
    }
    return P_HOST_DevicePath(slot == 0 ? kCardRoot0 : kCardRoot1);
}

// The root of a mounted card; empty while none is mounted there.
std::string SlotFolder(U32 slot)
{
    // Slots above 1, and slots whose present flag is clear, give an empty root, which every caller
    // treats as no card.
    if (slot >= 2 || !T_MMC_sCardFlags(slot).bCardPresent)
        return {};
    return SlotRoot(slot);
}

// ---- status dialog ---------------------------------------------------------

std::atomic<S32> s_eSuccess{BUSY};
// TRUE while this module's status layer is registered; T_MMC_vYieldStatusLayer clears it when the
// import refusal takes the layer.
std::atomic<bool> s_bRegistered{false};
// The PNG encoder moves it forward as rows are written; the BUSY text shows it as a percentage of
// the screen height.
volatile int s_numLineCnt = 0; // rows compressed, read by the dialog
// Tick at which a final state was first drawn; the layer comes down kStatusTicks after it.
std::atomic<U64> s_qwStartTime{0};
std::atomic<bool> s_bStartNoted{false};
std::mutex s_nameLock;
// The shown file name, cut to 24 characters by SetFileName.
char s_cFileName[25];
constexpr U64 kStatusTicks = 3000;
constexpr U32 kStatusTextBytes = 256;

void SetFileName(const char* name)
{
    std::lock_guard<std::mutex> g(s_nameLock);
    const size_t n = strnlen(name, sizeof s_cFileName - 1);
    memcpy(s_cFileName, name, n);
    s_cFileName[n] = 0;
}

std::string FileName()
{
    std::lock_guard<std::mutex> g(s_nameLock);
    return s_cFileName;
}

void SetStatus(SAVE_STATUS e)
{
    s_eSuccess = e;
}

// The status dialog and the import refusal share their layer: whichever
// comes last takes it over.
void RegisterStatusLayer()
{
    // Every call restarts the take-down clock, even when the layer is already up.
    s_bStartNoted = false;
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    // Unregistering first removes whatever drawer another user left on the shared layer.
    U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
    U_VIEW_bRegisterLayer(T_MMC_vDrawMessage, MMC_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Texts of the dialog: language texts as they are, our own ASCII pieces
// widened in the wide languages; cut at the dialog's 256 bytes.
class StatusText {
public:
    // In wide languages every character is two bytes and a text ends with two zero bytes.
    StatusText() : m_wide(U_WSTRING_bIsUnicodeLanguage() != FALSE) {}
    void Text(const ARRAY_OF_STRING_PTRS& t)
    {
        const char* p = t[nCurrentLanguage()];
        if (p == nullptr)
            return;
        if (!m_wide) {
            m_s.append(p);
            return;
        }
        // Copies two-byte units up to the double-zero end, so a wide character with a zero high or
        // low byte is kept.
        for (size_t k = 0; p[k] != 0 || p[k + 1] != 0; k += 2)
            m_s.append(p + k, 2);
    }
    void Ascii(const std::string& a)
    {
        for (char c : a) {
            // In wide languages a zero byte goes before each ASCII byte, the same order
            // CaptureWaypointName writes.
            if (m_wide)
                m_s.push_back(0);
            m_s.push_back(c);
        }
    }
    void Out(char* pOut, U32 size) const
    {
        // Room for the end mark: one zero byte, or two in wide languages.
        const U32 end = m_wide ? 2 : 1;
        if (size < end)
            return;
        // At most 256 bytes including the end mark, and an even count in wide languages so no
        // character is split. A wide text of 300 bytes written into 258 gives n = 254, then two
        // zero bytes.
        U32 n = (U32)std::min<size_t>(m_s.size(), std::min<U32>(size, kStatusTextBytes) - end);
        if (m_wide)
            n &= ~1u;
        memcpy(pOut, m_s.data(), n);
        memset(pOut + n, 0, end);
    }

private:
    bool m_wide;
    std::string m_s;
};

bool Transferring()
{
    // Either transfer item being set and valid picks the BT-transfer wording of the no-card text.
    for (FOURCHARID id : {FCID_DCIP, FCID_DLIP}) {
        BOOLEAN v = FALSE, valid = FALSE;
        if (H_DATABASE_bFetchBoolean(id, &v, &valid, nullptr) && valid && v)
            return true;
    }
    return false;
}

void ComposeStatus(char* pOut, U32 size)
{
    StatusText t;
    const std::string name = FileName();
    switch ((SAVE_STATUS)s_eSuccess.load()) {
    case SUCCESS:
        t.Text(Successfully_saved);
        t.Ascii(" " + name);
        break;
    case FAILURE:
        t.Text(Failure_saving);
        t.Ascii(" " + name);
        break;
    case BUSY:
        t.Text(Saving);
        // Progress is rows done over the screen height: 240 of 480 rows shows 50%.
        t.Ascii(" " + name + ": " + std::to_string(s_numLineCnt * 100 / (int)U_PNG_SCREEN_HEIGHT) + "%");
        break;
    case NO_MMC:
        t.Text(Transferring() ? No_card_found_BT_transfer : No_card_found);
        break;
    case DELETING:
        // T_MMC_vDeleteImages sets these two literal names as the file name, so here they choose
        // the delete-all texts.
        if (name == "all images")
            t.Text(Deleting_all_images);
        else if (name == "all recordings")
            t.Text(Deleting_all_recordings);
        else {
            t.Text(Deleting);
            t.Ascii(" " + name);
        }
        break;
    case DELETED:
        if (name == "all images")
            t.Text(Deleted_all_images);
        else if (name == "all recordings")
            t.Text(Deleted_all_recordings);
        else {
            t.Text(Successfully_deleted);
            t.Ascii(" " + name);
        }
        break;
    }
    t.Out(pOut, size);
}

// ---- capture numbers and files ----------------------------------------------

// Names in the folder beginning "S%05u" (any case), as a set of numbers.
std::vector<bool> UsedNumbers(const std::string& folder, bool* pReadable)
{
    // One flag for each value 0 to 99999 that five digits can hold.
    std::vector<bool> used(100000, false);
    DIR* d = U_FILE_pdOpenDirInPlace(folder.c_str());
    *pReadable = d != nullptr;
    if (d == nullptr)
        return used;
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (toupper((unsigned char)n[0]) != 'S')
            continue;
        U32 v = 0;
        int i = 1;
        // Exactly five digits must follow the S, and any characters after them are ignored.
        // "S00042.PNG" and "s00042.dat" both mark 42, while "S42.PNG" marks nothing.
        for (; i <= 5 && isdigit((unsigned char)n[i]); ++i)
            v = v * 10 + (U32)(n[i] - '0');
        if (i == 6)
            used[v] = true;
    }
    closedir(d);
    return used;
}

// The next capture number after "SFID" that no name in the folder uses, 1 to
// 99999 (99999 is followed by 1, never 0); 0 when the folder cannot be read
// or every number is taken. "SFID" is the number taken.
U32 NextCaptureNumber(const std::string& folder)
{
    S32 last = 0;
    BOOLEAN valid = FALSE;
    U32 start = 1;
    // Starts one past the last number handed out. With no valid SFID it starts at 1 and stores 1.
    if (H_DATABASE_bFetchS32(FCID_SFID, &last, &valid, nullptr) && valid)
        start = (U32)last + 1;
    else
        H_DATABASE_bUpdateEverythingS32(FCID_SFID, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    bool readable = false;
    const std::vector<bool> used = UsedNumbers(folder, &readable);
    if (!readable)
        return 0;
    // Goes round all 100000 values at most once. SFID 99999 gives a start of 0, which is turned
    // into 1.
    U32 n = start % 100000u;
    for (U32 tries = 0; tries < 100000u; ++tries) {
        if (n == 0)
            n = 1;
        if (!used[n]) {
            // The number is stored as soon as it is chosen, before any file exists, so a save that
            // then fails still uses it up.
            H_DATABASE_bUpdateEverythingS32(FCID_SFID, (S32)n, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
            return n;
        }
        n = (n + 1) % 100000u;
    }
    return 0;
}

bool WriteAll(FILE* f, const void* data, size_t len)
{
    return fwrite(data, 1, len, f) == len;
}

bool Finish(FILE* f)
{
    // Flushed and synced so the data is on the card before the file counts as finished; the close
    // runs in every case.
    bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
    return (fclose(f) == 0) && ok;
}

BOOLEAN FileSink(void* ctx, const U8* p, U32 n)
{
    return WriteAll(static_cast<FILE*>(ctx), p, n) ? TRUE : FALSE;
}

// The deflate pool: what the linked zlib asks for these settings (8-byte
// blocks), so that it never falls short and never needs the heap mid-capture.
std::vector<U64> s_CompressMemory;
// A bump allocator from the top down; frees are ignored, and the pool is refilled before each PNG.
size_t s_CompressMemoryPtr = 0; // bytes below the top still free
std::atomic<U32> s_u32PoolBytesForTest{0};

void ResetCompressPool()
{
    const U32 want = s_u32PoolBytesForTest.load() != 0 ? s_u32PoolBytesForTest.load() : U_PNG_u32DeflateMemoryBytes();
    // Rounded up to whole 8-byte blocks: 1001 bytes give 126 blocks, that is 1008 bytes.
    s_CompressMemory.assign((want + 7) / 8, 0);
    s_CompressMemoryPtr = s_CompressMemory.size() * 8;
}

// Files are made in the card folder only: a link on the card is never
// written through.
bool WritePng(const std::string& folder, const std::string& path, const BITMAP* bmp)
{
    FILE* f = U_FILE_pfCreateBelow(folder.c_str(), path.c_str(), 0644);
    if (!f)
        return false;
    // Refilled for each file, so every PNG starts with the whole budget.
    ResetCompressPool();
    const U_PNG_ZALLOC pool = {T_MMC_pvCompressMalloc, T_MMC_vCompressFree, nullptr};
    // Finish runs even after a failed encode, so the file is always closed.
    const bool ok = U_PNG_bEncodeScreen(bmp, &pool, FileSink, f, &s_numLineCnt) != FALSE;
    return Finish(f) && ok;
}

void PutBE16(U8* p, U16 v)
{
    p[0] = (U8)(v >> 8);
    p[1] = (U8)v;
}

void PutBE32(U8* p, U32 v)
{
    PutBE16(p, (U16)(v >> 16));
    PutBE16(p + 2, (U16)v);
}

// The capture's waypoint name "S%05u" in the 12-byte field: in the wide
// languages the "S" and the last four digits as wide characters, the last
// three behind the 0xFDFF mark in Korean and Chinese.
void CaptureWaypointName(U32 n, char name[12])
{
    char text[8];
    // For n = 42 the text is "S00042". A wide language without the mark stores S,0,0,4,2 as
    // two-byte characters; with the mark it stores the mark, then S,0,4,2. Either way the field
    // takes at most 10 of its 12 bytes.
    snprintf(text, sizeof text, "S%05u", n % 100000u);
    memset(name, 0, 12);
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        memcpy(name, text, 6);
        return;
    }
    const unsigned lang = nCurrentLanguage();
    // Korean up to traditional Chinese, by the order of the language numbers.
    const bool marked = lang >= LANGUAGE_KOREAN && lang <= LANGUAGE_CHINESE_TRADITIONAL;
    U32 at = 0;
    auto put = [&](U8 hi, U8 lo) {
        name[at] = (char)hi;
        name[at + 1] = (char)lo;
        at += 2;
    };
    if (marked)
        put(0xFD, 0xFF);
    put(0, (U8)text[0]);
    for (const char* p = text + (marked ? 3 : 2); *p; ++p)
        put(0, (U8)*p);
}

bool BoatPlace(POINT* pPt)
{
    S32 lat = 0, lon = 0;
    BOOLEAN vLat = FALSE, vLon = FALSE;
    // Both position items must be present and valid; x takes the longitude and y the latitude.
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &lat, &vLat, nullptr) || !vLat ||
        !H_DATABASE_bFetchS32(FCID_ILON, &lon, &vLon, nullptr) || !vLon)
        return false;
    *pPt = POINT{lon, lat};
    return true;
}

// The capture's waypoint ("SCSC" not 0; unset it counts as on): the
// navigation engine's mark stands one at the cursor or the boat and tells
// where, also when one stood there already. Without the engine's hooks the
// boat's position is the capture's place.
bool CaptureWaypoint(U32 n, POINT* pPt)
{
    *pPt = POINT{0, 0};
    // Starts non-zero so that an unset SCSC counts as on.
    U32 scsc = 2;
    H_DATABASE_bFetchU32(FCID_SCSC, &scsc, nullptr, nullptr);
    if (scsc == 0)
        return false;
    const T_CAPTURE_MARK_HOOKS* hooks = T_CAPTURE_pGetMarkHooks();
    if (hooks->pfnHandleNamedMarkWithIcon == nullptr)
        return BoatPlace(pPt);
    char name[12];
    CaptureWaypointName(n, name);
    BOOLEAN valid = FALSE;
    // The hook stands or finds the waypoint and writes its place into pPt.
    hooks->pfnHandleNamedMarkWithIcon(name, WAYPOINT_SNAPSHOT_ICON, pPt, &valid);
    if (!valid)
        *pPt = POINT{0, 0};
    return valid != FALSE;
}

// The 32-byte header, big-endian: the waypoint-valid flag, then the
// capture's waypoint record (depth in cm, time, place, the PNG's name); the
// bytes no reader looks at stay 0.
void FillThumbnailHeader(U8* h, const char* pngName, bool placed, POINT pt)
{
    // Layout written: byte 1 is the placed flag, 6-7 the depth, 8-11 the time, 12-15 x, 16-19 y,
    // and 20-31 the PNG name with its end.
    h[1] = placed ? 1 : 0;
    float depth = 0;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchFloat(FCID_IDEP, &depth, &valid, nullptr) && valid)
        PutBE16(h + 6, (U16)std::clamp(lrintf(depth * 100.0f), 0L, 65535L));
    U32 when = 0;
    valid = FALSE;
    if (H_DATABASE_bFetchU32(FCID_IDTM, &when, &valid, nullptr) && valid)
        PutBE32(h + 8, when);
    PutBE32(h + 12, (U32)pt.x);
    PutBE32(h + 16, (U32)pt.y);
    // snprintf into 12 bytes keeps 11 characters and the end, which "S00042.PNG" fits.
    snprintf(reinterpret_cast<char*>(h + 20), 12, "%s", pngName);
}

bool WriteThumbnail(const std::string& folder, const std::string& path, const BITMAP* bmp, const char* pngName,
                    bool placed, POINT place)
{
    std::vector<U8> file(THUMBNAIL_FILE_BYTES, 0);
    FillThumbnailHeader(file.data(), pngName, placed, place);
    U8* px = file.data() + THUMBNAIL_HEADER_BYTES;
    // Whole-number steps sample every stepX-th pixel: an 800-pixel-wide screen gives a step of 4
    // over the 200 columns.
    const S32 stepX = bmp->pixels_wide_full_screen / (S32)THUMBNAIL_WIDTH;
    const S32 stepY = bmp->pixels_high_full_screen / (S32)THUMBNAIL_HEIGHT;
    for (U32 row = 0; row < THUMBNAIL_HEIGHT; ++row) {
        for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x) {
            // Read in logical coordinates and written high byte first, as Get16 reads it back.
            COLOR c = *G_BITMAP_pcolLogical(bmp, (PIXEL)(x * stepX), (PIXEL)(row * stepY));
            *px++ = (U8)(c >> 8);
            *px++ = (U8)c;
        }
    }
    FILE* f = U_FILE_pfCreateBelow(folder.c_str(), path.c_str(), 0644);
    if (!f)
        return false;
    bool ok = WriteAll(f, file.data(), file.size());
    return Finish(f) && ok;
}

// A file written aside and renamed into place when whole.
bool WriteAside(const std::string& folder, const std::string& path, const U8* data, size_t len)
{
    // Only a complete file is renamed to path, so a half-written one never carries the final name;
    // the .tmp file is removed on any failure.
    const std::string tmp = path + ".tmp";
    FILE* f = U_FILE_pfCreateBelow(folder.c_str(), tmp.c_str(), 0644);
    bool ok = f != nullptr && WriteAll(f, data, len);
    if (f != nullptr)
        ok = Finish(f) && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

void DropPlainMark()
{
    if (const auto fn = T_CAPTURE_pGetMarkHooks()->pfnHandleMark)
        fn();
}

void ServeScreenDump(const BITMAP* bmp)
{
    char name[64];
    // The release and the completion are signalled whatever the result, so capture does not stay
    // blocked after a failed save.
    if (!T_MMC_bSaveCapture(bmp, name, sizeof name))
        log_me("[%d]%s: screen capture not saved", __LINE__, __func__);
    L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
    T_VIEW_vSnapshotSaveComplete();
}

// A picture from the trolling-motor remote, numbered like the captures.
void HandleRoveoScreenshot(MSG_ROVEO_SCREENSHOT* m)
{
    SetStatus(BUSY);
    SetFileName("");
    RegisterStatusLayer();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // The room asked for is the picture's byte count.
    static const char* const kDirs[] = {"ROVEO", nullptr};
    const U32 sizes[] = {m->u32Length, 0};
    // An empty picture skips the folder choice and ends as NO_MMC.
    char* dir = m->pData != nullptr && m->u32Length != 0 ? T_MMC_pcDeviceMakeDirectory(kDirs, sizes) : nullptr;
    const U32 n = dir != nullptr ? NextCaptureNumber(dir) : 0;
    if (n == 0) {
        SetStatus(NO_MMC);
    } else {
        char base[16];
        snprintf(base, sizeof base, "S%05u.PNG", (unsigned)n);
        SetFileName(base);
        const std::string folder = dir;
        // The bytes are written as they came, under a capture number and a .PNG name; their
        // content is not checked.
        const bool ok = WriteAside(folder, folder + "/" + base, m->pData, m->u32Length);
        SetStatus(ok ? SUCCESS : FAILURE);
        log_me("[%d]%s: remote picture %s/%s %s", __LINE__, __func__, dir, base, ok ? "saved" : "not saved");
    }
    if (dir != nullptr)
        H_MEMORY_vFree(dir);
    // The picture's bytes are freed here; the message itself goes back through H_MEMORY_vDumpMail
    // in the dispatcher.
    if (m->pData != nullptr)
        H_MEMORY_vFree(m->pData);
    m->pData = nullptr;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// ---- capture list -------------------------------------------------------------

struct ThumbEntry {
    std::string file; // "S00001.DAT"
    std::string dir;  // "/mnt/mmc0/SNAPSHOT/"
    THUMBNAIL_TYPE type;
    // Set when the file header's placed flag was set; only then are time and pt read, otherwise
    // both stay 0.
    bool dated;
    U32 time;
    POINT pt;
    // The file's change time, which tells whether a cached thumbnail place is still current.
    struct timespec mtime;
    std::string Path() const { return dir + file; }
};

// The capture folders searched by the list; T_MMC_bCardPath accepts only these.
constexpr const char* kListFolders[] = {"IMAGES", "SNAPSHOT", "RECORD"};

std::mutex s_listLock;
std::vector<ThumbEntry> s_list; // head first: the newest capture
// Cleared by T_MMC_vInvalidateThumbNailList; the next reader rebuilds the list under s_listLock.
bool s_bListValid = false;

U16 Get16(const U8* p)
{
    return (U16)((p[0] << 8) | p[1]);
}

U32 GetBE32(const U8* p)
{
    return ((U32)p[0] << 24) | ((U32)p[1] << 16) | ((U32)p[2] << 8) | p[3];
}

void ParseHeader(const U8* b, THUMBNAIL_FILE_HEADER* h)
{
    // Reads the layout FillThumbnailHeader writes, adding byte 0 as version, 2 as priority, 3 as
    // status and 4 as icon; sName gets its own end after 12 bytes.
    h->Version = b[0];
    h->WaypointValid = b[1] ? TRUE : FALSE;
    h->Priority = b[2];
    THUMBNAIL_WAYPOINT& w = h->Image_Waypoint;
    w.u8Status = b[3];
    w.u8Icon = b[4];
    w.s16DepthDm = (S16)Get16(b + 6);
    w.u32CreationTime = GetBE32(b + 8);
    w.ptPosition.x = (S32)GetBE32(b + 12);
    w.ptPosition.y = (S32)GetBE32(b + 16);
    memcpy(w.sName, b + 20, 12);
    w.sName[12] = 0;
}

// A thumbnail name we list: a letter, five digits and ".DAT" (any case),
// which fits every field the name goes into.
bool ListedName(const char* n)
{
    // Exactly 10 characters. "S00042.DAT" passes; "S0042.DAT" and "S00042.PNG" do not.
    if (strlen(n) != 10 || !isalpha((unsigned char)n[0]) || n[6] != '.' || strcasecmp(n + 7, "DAT") != 0)
        return false;
    for (int i = 1; i <= 5; ++i)
        if (!isdigit((unsigned char)n[i]))
            return false;
    return true;
}

// Newest first; undated ones after the dated, by name. A dated capture goes
// before the first undated one whatever their names.
void Insert(ThumbEntry&& n)
{
    size_t at = 0;
    // Skips every entry newer than n, so n goes before entries of equal time. An undated n has
    // time 0 and so passes every dated entry with a time above 0.
    while (at < s_list.size() && s_list[at].time > n.time)
        ++at;
    if (!n.dated) {
        // Among the undated entries, names ascend: S00003 goes before S00007.
        while (at < s_list.size() && strcmp(s_list[at].file.c_str(), n.file.c_str()) < 0)
            ++at;
    }
    s_list.insert(s_list.begin() + (std::ptrdiff_t)at, std::move(n));
}

// Caller holds s_listLock.
void T_MMC_vBuildThumbNailList(void)
{
    s_list.clear();
    for (U32 slot = 0; slot < 2; ++slot) {
        const std::string root = SlotFolder(slot);
        if (root.empty())
            continue;
        for (const char* sub : kListFolders) {
            const std::string folder = root + "/" + sub;
            // The folder as it lies on the card: one that links off it is not listed.
            DIR* d = U_FILE_pdOpenDirInPlace(folder.c_str());
            if (!d)
                continue;
            while (struct dirent* e = readdir(d)) {
                if (!ListedName(e->d_name))
                    continue;
                // Names starting with R are skipped, so every entry added here is an image.
                if (toupper((unsigned char)e->d_name[0]) == 'R')
                    continue; // recordings are not listed
                const std::string path = folder + "/" + e->d_name;
                struct stat st;
                // The kind is taken from the open directory, so a link standing in place of a file
                // is seen as a link and never followed.
                const U_FILE_KIND kind = U_FILE_eKindIn(d, e->d_name, &st);
                if (kind == U_FILE_KIND_LINK)
                    log_me("[%d]%s: %s is a link, not listed", __LINE__, __func__, e->d_name);
                if (kind != U_FILE_KIND_FILE)
                    continue;
                FILE* f = U_FILE_pfOpenInPlace(path.c_str());
                if (!f)
                    continue;
                U8 head[THUMBNAIL_HEADER_BYTES] = {};
                // A file shorter than the header is still listed, but undated.
                const bool whole = fread(head, 1, sizeof head, f) == sizeof head;
                fclose(f);
                ThumbEntry t{};
                t.file = e->d_name;
                // Listed names always use the fixed "/mnt/mmcN/" form, also under a test folder;
                // T_MMC_bCardPath maps them back to the slot's real root.
                t.dir = std::string(slot == 0 ? kCardRoot0 : kCardRoot1) + "/" + sub + "/";
                t.type = THUMBNAIL_IMAGE_TYPE;
                t.mtime = st.st_mtim;
                if (whole && head[1]) {
                    t.dated = true;
                    t.time = GetBE32(head + 8);
                    t.pt = POINT{(S32)GetBE32(head + 12), (S32)GetBE32(head + 16)};
                }
                Insert(std::move(t));
            }
            closedir(d);
        }
    }
    s_bListValid = true;
}

void EnsureList()
{
    if (!s_bListValid)
        T_MMC_vBuildThumbNailList();
}

void PutName(char* pOut, const char* text)
{
    if (pOut)
        snprintf(pOut, THUMBNAIL_NAME_SIZE, "%s", text);
}

THUMBNAIL_TYPE Report(size_t index, char* pName, U32* pPos)
{
    // Names are cut at THUMBNAIL_NAME_SIZE - 1 characters, and positions count from 1.
    PutName(pName, s_list[index].Path().c_str());
    if (pPos)
        *pPos = (U32)index + 1;
    return s_list[index].type;
}

THUMBNAIL_TYPE NoEntry(char* pName)
{
    // The language's none text, or "None" when the language has none.
    const char* none = None_[nCurrentLanguage()];
    PutName(pName, none ? none : "None");
    return THUMBNAIL_NONE;
}

bool Counts(const ThumbEntry& t, bool imagesOnly)
{
    return !imagesOnly || t.type == THUMBNAIL_IMAGE_TYPE;
}

THUMBNAIL_TYPE FindEnd(bool last, bool imagesOnly, char* pName, U32* pPos)
{
    std::lock_guard<std::mutex> g(s_listLock);
    EnsureList();
    const size_t n = s_list.size();
    for (size_t k = 0; k < n; ++k) {
        // last walks from the tail, where the oldest entry is.
        const size_t i = last ? n - 1 - k : k;
        if (Counts(s_list[i], imagesOnly))
            return Report(i, pName, pPos);
    }
    // With no match pName is left as it was and the position is 0.
    if (pPos)
        *pPos = 0;
    return THUMBNAIL_NONE;
}

THUMBNAIL_TYPE FindStep(const char* pCurrent, bool forward, bool imagesOnly, char* pName, U32* pPos)
{
    std::lock_guard<std::mutex> g(s_listLock);
    EnsureList();
    const size_t n = s_list.size();
    size_t at = n;
    // pCurrent is looked up by full path. A name that is not in the list, or NULL, gives the none
    // text.
    for (size_t i = 0; pCurrent && i < n && at == n; ++i)
        if (s_list[i].Path() == pCurrent)
            at = i;
    if (at < n) {
        if (forward) {
            for (size_t i = at + 1; i < n; ++i)
                if (Counts(s_list[i], imagesOnly))
                    return Report(i, pName, pPos);
        } else {
            // Counts from at - 1 down to 0 without unsigned wrap-around.
            for (size_t i = at; i-- > 0;)
                if (Counts(s_list[i], imagesOnly))
                    return Report(i, pName, pPos);
        }
    }
    return NoEntry(pName);
}

// A card file named by T_MMC_bCardPath, read where it lies (never through a
// link).
FILE* OpenOnCard(const char* path)
{
    // U_FILE_pfOpenBelow gets the folder part, up to the last "/", together with the full path.
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        return nullptr;
    const std::string folder(path, (size_t)(slash - path));
    return U_FILE_pfOpenBelow(folder.c_str(), path);
}

void CardSizes(const char* pName, THUMBNAIL_HEADER_TYPE* slot)
{
    slot->u32CardSizeKB = 0;
    slot->u32CardAvailableKB = 0;
    // Only names under "/mnt/mmc0" or "/mnt/mmc1" get sizes; for any other name both stay 0.
    if (strncmp(pName, "/mnt/mmc", 8) != 0 || (pName[8] != '0' && pName[8] != '1'))
        return;
    const std::string root = SlotFolder((U32)(pName[8] - '0'));
    VOL_INFO v;
    if (!root.empty() && T_MMC_bGetVolumeInfoFromDeviceName(root.c_str(), &v)) {
        slot->u32CardSizeKB = v.u32TotalKB;
        slot->u32CardAvailableKB = v.u32FreeKB;
    }
}

void ServeLoadThumbnail(const char* pName, THUMBNAIL_HEADER_TYPE* slot)
{
    if (!slot || !pName)
        return;
    char path[512];
    // Only names that pass T_MMC_bCardPath are opened, so no other file can be read through this
    // message.
    if (!T_MMC_bCardPath(pName, path, sizeof path)) {
        log_me("[%d]%s: not a thumbnail name", __LINE__, __func__);
        slot->bWrongSizeThumbnail = TRUE;
        return;
    }
    CardSizes(pName, slot);
    FILE* f = OpenOnCard(path);
    if (!f) {
        slot->bWrongSizeThumbnail = TRUE;
        return;
    }
    // A file of another size is loaded as far as it goes (the rest zero)
    // and flagged.
    std::vector<U8> file(THUMBNAIL_FILE_BYTES + 1, 0);
    const size_t got = fread(file.data(), 1, file.size(), f);
    fclose(f);
    if (got != THUMBNAIL_FILE_BYTES)
        log_me("[%d]%s: %s holds %zu bytes", __LINE__, __func__, pName, got);
    // A slot without snapshot storage receives only the card sizes and the flag.
    if (slot->snapshot) {
        ParseHeader(file.data(), &slot->snapshot->header);
        const U8* px = file.data() + THUMBNAIL_HEADER_BYTES;
        for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r)
            for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x, px += 2)
                slot->snapshot->ImageData[r][x] = Get16(px);
    }
    slot->bWrongSizeThumbnail = got == THUMBNAIL_FILE_BYTES ? FALSE : TRUE;
}

bool ReadWhole(const char* path, std::vector<U8>& out, U64 limit)
{
    FILE* f = OpenOnCard(path);
    if (!f)
        return false;
    // Sized from the file, and a file larger than any capture is not read at
    // all; the byte beyond shows a file that grew meanwhile.
    struct stat st;
    // A file larger than limit is refused without being read.
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || (U64)st.st_size > limit) {
        fclose(f);
        return false;
    }
    // Read with one byte to spare: getting that byte means the file grew after fstat.
    out.resize((size_t)st.st_size + 1);
    const size_t got = fread(out.data(), 1, out.size(), f);
    fclose(f);
    if (got > (size_t)st.st_size)
        return false;
    out.resize(got);
    return true;
}

// An older capture as a 24-bit BMP: exactly the screen's size, rows from
// the bottom, B G R, rows padded to 4 bytes.
bool ReadBmp(const std::vector<U8>& d, BITMAP* bmp)
{
    const U32 w = (U32)bmp->pixels_wide_full_screen, h = (U32)bmp->pixels_high_full_screen;
    // Rows are padded to 4 bytes: 800 pixels take 2400 bytes, and 799 pixels take 2397 rounded up
    // to 2400.
    const size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    // Only the size is tested: it must be the 54-byte header plus every padded row.
    if (w == 0 || h == 0 || w > bmp->__u32PixelWidthOfBuffer || d.size() != 54 + stride * h)
        return false;
    const U8* p = d.data() + 54;
    for (U32 k = 0; k < h; ++k, p += stride) {
        // The file's rows run bottom up, so file row k goes to screen row h-1-k.
        COLOR* out = G_BITMAP_pcolPhysical(bmp, 0, (PIXEL)(h - 1 - k));
        for (U32 x = 0; x < w; ++x) {
            const U8* s = p + 3 * x;
            // Keeps the top 5, 6 and 5 bits of R, G and B as RGB565: (255,128,8) gives 0xFC01.
            out[x] = (COLOR)(((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
        }
    }
    return true;
}

void Fill34(BITMAP* bmp)
{
    if (bmp != nullptr && bmp->pBuffer != nullptr)
        G_BMP_vSet(bmp, gCOLOR_pcolColorTable[34]);
}

// Removal with the sync the card wants; FALSE when there was nothing.
bool RemoveFile(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        return false;
    // sync after each removal pushes the change out to the card.
    sync();
    return true;
}

std::string WithExtension(const std::string& path, const char* ext)
{
    const size_t dot = path.rfind('.');
    // Replaces what follows the last ".", or adds one: "S00042.DAT" with PNG gives "S00042.PNG".
    return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + ext;
}

// Removes one listed capture's files; the name the dialog shows.
std::string RemoveCapture(const ThumbEntry& t)
{
    // The shown name starts as the PNG (SON for recordings) and becomes the BMP when an older BMP
    // was what got removed.
    std::string shown = WithExtension(t.file, t.type == THUMBNAIL_IMAGE_TYPE ? "PNG" : "SON");
    char path[512];
    if (!T_MMC_bCardPath(t.Path().c_str(), path, sizeof path))
        return shown;
    // The .DAT file goes first, then the image files beside it; any of these removals may find
    // nothing.
    RemoveFile(path);
    if (t.type == THUMBNAIL_IMAGE_TYPE) {
        RemoveFile(WithExtension(path, "PNG"));
        if (RemoveFile(WithExtension(path, "BMP")))
            shown = WithExtension(t.file, "BMP");
    }
    return shown;
}

} // namespace

// Slot 1 is always marked absent and protected. Slot 0 becomes a present, writable card on the
// test folder, or absent when pFolder is NULL. The list is then marked stale so it is rebuilt from
// the new root.
void T_MMC_vSetCaptureFolder(const char* pFolder)
{
    {
        std::lock_guard<std::mutex> g(s_folderLock);
        s_testFolder = pFolder ? pFolder : "";
    }
    CARD_FLAGS f = {};
    f.bHardwareWP = 1;
    f.bRudirarasWP = 1;
    T_MMC_vSetCardFlags(1, f);
    if (pFolder != nullptr) {
        f.bCardPresent = 1;
        f.bWriteEnabled = 1;
        f.bHardwareWP = 0;
        f.bRudirarasWP = 0;
    }
    T_MMC_vSetCardFlags(0, f);
    T_MMC_vInvalidateThumbNailList();
}

void* T_MMC_pvCompressMalloc(void*, unsigned nItems, unsigned nSize)
{
    // Requests are rounded up to 8 bytes and taken from the top down. A request larger than what
    // is left gets NULL, which zlib treats as a memory error.
    const U64 n = ((U64)nItems * nSize + 7) & ~(U64)7;
    if (n > s_CompressMemoryPtr) {
        log_me("[%d]%s: Out of PNG compression memory", __LINE__, __func__);
        return nullptr;
    }
    s_CompressMemoryPtr -= (size_t)n;
    return reinterpret_cast<U8*>(s_CompressMemory.data()) + s_CompressMemoryPtr;
}

// Frees do nothing here; ResetCompressPool takes back the whole pool before the next PNG.
void T_MMC_vCompressFree(void*, void*) {}

void T_MMC_vSetCompressPoolBytes(U32 u32Bytes)
{
    s_u32PoolBytesForTest = u32Bytes;
}

BOOLEAN T_MMC_bSaveCapture(const BITMAP* pBitmap, char* pNameOut, U32 u32NameSize)
{
    if (pNameOut && u32NameSize)
        pNameOut[0] = 0;
    SetStatus(BUSY);
    SetFileName("");
    s_numLineCnt = 0;
    RegisterStatusLayer();
    BOOLEAN saved = FALSE;
    // Only a bitmap of exactly the screen's size is saved; anything else ends as FAILURE.
    const bool screen = pBitmap && pBitmap->pBuffer && pBitmap->pixels_wide_full_screen == SCREEN_WIDTH &&
                        pBitmap->pixels_high_full_screen == SCREEN_HEIGHT;
    static const char* const kDirs[] = {"SNAPSHOT", "IMAGES", nullptr};
    // Room for the thumbnail: a quarter of each side, rounded up, plus 16, at two bytes each. An
    // 800x480 screen gives (200*120+16)*2 = 48032.
    const U32 thumbBytes = (U32)(((SCREEN_WIDTH + 3) / 4 * ((SCREEN_HEIGHT + 3) / 4) + 16) * 2);
    const U32 sizes[] = {U_PNG_SCREEN_RAW_BYTES, thumbBytes, 0};
    char* dir = screen ? T_MMC_pcDeviceMakeDirectory(kDirs, sizes) : nullptr;
    // Number 0 means the folder could not be read or every number is taken, and it is handled like
    // having no card.
    const U32 number = dir != nullptr ? NextCaptureNumber(dir) : 0;
    if (!screen) {
        SetStatus(FAILURE);
    } else if (number == 0) {
        log_me("[%d]%s: no writable card for the capture", __LINE__, __func__);
        // The press still leaves its mark.
        DropPlainMark();
        SetStatus(NO_MMC);
    } else {
        const std::string folder = dir;
        char base[16];
        snprintf(base, sizeof base, "S%05u", (unsigned)number);
        POINT place = {0, 0};
        // The waypoint is placed before any file is written, so its place goes into the thumbnail
        // header.
        const bool placed = CaptureWaypoint(number, &place);
        const std::string pngName = std::string(base) + ".PNG";
        SetFileName(pngName.c_str());
        // A redraw so the dialog shows the name while the PNG is being encoded.
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        const std::string png = folder + "/" + pngName;
        const std::string dat = folder + "/" + base + ".DAT";
        // Whole files only: a full or read-only card leaves nothing that looks valid.
        const std::string pngTmp = png + ".tmp", datTmp = dat + ".tmp";
        bool ok = WritePng(folder, pngTmp, pBitmap) &&
                  WriteThumbnail(folder, datTmp, pBitmap, pngName.c_str(), placed, place);
        // errno is saved right after the writes, before the renames can change it.
        int err = errno;
        // The PNG is renamed first. If the .DAT rename then fails, the PNG already in place is
        // removed as well.
        ok = ok && rename(pngTmp.c_str(), png.c_str()) == 0;
        ok = ok && rename(datTmp.c_str(), dat.c_str()) == 0;
        if (!ok) {
            if (err == 0)
                err = errno;
            log_me("[%d]%s: capture %s failed: %s", __LINE__, __func__, base, strerror(err));
            unlink(pngTmp.c_str());
            unlink(datTmp.c_str());
            unlink(png.c_str());
            SetStatus(FAILURE);
        } else {
            if (pNameOut && u32NameSize)
                snprintf(pNameOut, u32NameSize, "%s", base);
            log_me("[%d]%s: saved %s", __LINE__, __func__, png.c_str());
            SetStatus(SUCCESS);
            saved = TRUE;
        }
    }
    if (dir != nullptr)
        H_MEMORY_vFree(dir);
    // The list is marked stale in every outcome. The layer is registered again so its take-down
    // clock starts from this final state.
    T_MMC_vInvalidateThumbNailList();
    RegisterStatusLayer();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return saved;
}

void T_MMC_vYieldStatusLayer(void)
{
    // The exchange makes sure only one caller unregisters the layer.
    if (s_bRegistered.exchange(false))
        U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
}

SAVE_STATUS T_MMC_eSaveStatus(void)
{
    return (SAVE_STATUS)s_eSuccess.load();
}

BOOLEAN T_MMC_bStatusShown(void)
{
    return s_bRegistered ? TRUE : FALSE;
}

BOOLEAN T_MMC_bStatusText(char* pOut, U32 u32Size)
{
    // Needs room for a wide end mark. The buffer is emptied first, so a FALSE return leaves an
    // empty text.
    if (pOut == nullptr || u32Size < 2)
        return FALSE;
    pOut[0] = pOut[1] = 0;
    if (!s_bRegistered)
        return FALSE;
    ComposeStatus(pOut, u32Size);
    return TRUE;
}

void T_MMC_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    if (!s_bRegistered)
        return;
    const SAVE_STATUS e = (SAVE_STATUS)s_eSuccess.load();
    bool first = false;
    // Busy states keep the dialog up. The first draw of a final state starts the clock, and a draw
    // kStatusTicks later takes the layer down instead of drawing.
    if (e == BUSY || e == DELETING) {
        s_bStartNoted = false;
    } else if (!s_bStartNoted) {
        s_qwStartTime = L_CLOCK_qwGetTimeInTicks();
        s_bStartNoted = true;
        first = true;
    } else if (L_CLOCK_qwGetTimeInTicks() - s_qwStartTime.load() >= kStatusTicks) {
        U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
        s_bRegistered = false;
        s_bStartNoted = false;
        log_me("[%d]%s: status dialog taken down", __LINE__, __func__);
        return;
    }
    // Two bytes beyond the 256 that Out writes at most.
    char text[kStatusTextBytes + 2];
    ComposeStatus(text, sizeof text);
    const FONT_DEF* font =
        U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    U_DIALOG_vDrawDialog(pBitmap, text, font, nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
    if (first)
        log_me("[%d]%s: status dialog drawn", __LINE__, __func__);
}

namespace {

// A picture of the shop-window demonstration, as the unit names it: a file at
// a card's root ("/mnt/mmcN/NAME.PNG") or in the unit's own folder of them.
// The picture may carry its extension in lower case.
bool DemoPhotoPath(const char* pName, char* pPath, U32 u32PathSize)
{
    const size_t own = strlen(T_KEYBOARD_POS_PHOTO_FOLDER);
    std::string folder;
    const char* file = nullptr;
    if (strncmp(pName, T_KEYBOARD_POS_PHOTO_FOLDER, own) == 0) {
        folder = T_KEYBOARD_sPOSPhotoFolder();
        file = pName + own;
    } else if (strncmp(pName, "/mnt/mmc", 8) == 0 && (pName[8] == '0' || pName[8] == '1') && pName[9] == '/') {
        folder = SlotFolder((U32)(pName[8] - '0'));
        if (!folder.empty())
            folder += "/";
        file = pName + 10;
    }
    // Only one plain file name is accepted: not empty, with no "/" and no "..".
    if (folder.empty() || file == nullptr || !*file || strchr(file, '/') != nullptr || strstr(file, "..") != nullptr)
        return false;
    std::string path = folder + file;
    struct stat st;
    const size_t dot = path.rfind('.');
    // When the name as given does not exist, its extension is lowered, so "PIC.PNG" is tried as
    // "PIC.png". The lowered path is returned without checking it again.
    if (lstat(path.c_str(), &st) != 0 && dot != std::string::npos && dot > path.rfind('/'))
        for (size_t i = dot + 1; i < path.size(); ++i)
            path[i] = (char)tolower((unsigned char)path[i]);
    const int n = snprintf(pPath, u32PathSize, "%s", path.c_str());
    return n >= 0 && (U32)n < u32PathSize;
}

} // namespace

void T_MMC_vReadBMP16(const char* pFileName, BITMAP* pTarget, U32 u32RequestID, U32* pu32LatestRequestID)
{
    SetStatus(BUSY);
    // A request whose number is no longer the latest is skipped without touching the bitmap and
    // reported as SUCCESS.
    if (pu32LatestRequestID && __atomic_load_n(pu32LatestRequestID, __ATOMIC_ACQUIRE) != u32RequestID) {
        log_me("[%d]%s: request %u overtaken", __LINE__, __func__, (unsigned)u32RequestID);
        SetStatus(SUCCESS);
        return;
    }
    // The target is cleared before any reading, so every failure leaves a plain page.
    Fill34(pTarget);
    char path[512];
    std::vector<U8> data;
    bool ok = false;
    if (pTarget == nullptr || pTarget->pBuffer == nullptr || !pFileName ||
        (!T_MMC_bCardPath(pFileName, path, sizeof path) && !DemoPhotoPath(pFileName, path, sizeof path))) {
        log_me("[%d]%s: no capture %s", __LINE__, __func__, pFileName ? pFileName : "(null)");
    } else if (ReadWhole(path, data, U_PNG_MAX_FILE_BYTES)) {
        ok = U_PNG_bReadBitmap(data.data(), data.size(), pTarget) != FALSE;
        if (!ok)
            log_me("[%d]%s: %s is not a screen capture", __LINE__, __func__, pFileName);
    } else {
        // Older captures were saved as BMP.
        const std::string bmp = WithExtension(path, "BMP");
        // The BMP limit equals exactly the size ReadBmp accepts for the target's screen.
        const U64 limit = 54 + (U64)(((U32)pTarget->pixels_wide_full_screen * 3 + 3) & ~3u) *
                                   (U32)pTarget->pixels_high_full_screen;
        ok = ReadWhole(bmp.c_str(), data, limit) && ReadBmp(data, pTarget);
        if (!ok)
            log_me("[%d]%s: no capture %s", __LINE__, __func__, pFileName);
    }
    SetStatus(ok ? SUCCESS : FAILURE);
}

void T_MMC_vReadShoalbookBMP(BITMAP* pTarget)
{
    SetStatus(BUSY);
    if (pTarget == nullptr || pTarget->pBuffer == nullptr) {
        SetStatus(FAILURE);
        return;
    }
    Fill34(pTarget);
    const int size = U_MMC_nShoalbookImageSize();
    if (size <= 0 || (size_t)size > U_PNG_MAX_FILE_BYTES)
        return;
    std::vector<U8> data((size_t)size);
    int pos = 0;
    while (pos < size) {
        // The reader moves pos itself. A zero or negative return stops the loop, and the picture
        // is used only if every byte arrived.
        const int got = U_MMC_nShoalbookImageRead(data.data() + pos, size - pos, &pos);
        if (got <= 0)
            break;
    }
    // Targets 624 rows or taller place the picture from row 144 down; smaller ones place it at the
    // bottom. Targets narrower than 835 align it to the right, and wider ones start at column 35.
    const S32 base = pTarget->pixels_high >= 624 ? 144 : pTarget->pixels_high - (S32)U_PNG_SCREEN_HEIGHT;
    const S32 x0 = pTarget->pixels_wide < 835 ? pTarget->pixels_wide - (S32)U_PNG_SCREEN_WIDTH : 35;
    const bool ok = pos == size && U_PNG_bReadScreenAt(data.data(), data.size(), pTarget, x0,
                                                         base + (S32)U_PNG_SCREEN_HEIGHT - 1);
    SetStatus(ok ? SUCCESS : FAILURE);
}

void T_MMC_vDeleteImages(const MSG_DELETE_IMAGE* pMsg)
{
    // The received name may lack its end.
    char name[sizeof pMsg->FileName + 1];
    // Copies the fixed field and adds an end, so even a full 50-byte name is a string.
    memcpy(name, pMsg->FileName, sizeof pMsg->FileName);
    name[sizeof pMsg->FileName] = 0;
    const bool allImages = strcmp(name, "all images") == 0;
    const bool allRecordings = strcmp(name, "all recordings") == 0;
    // For a single delete, the shown name is set later from the file that was actually removed.
    if (allImages || allRecordings)
        SetFileName(name);
    SetStatus(DELETING);
    RegisterStatusLayer();
    bool found = false;
    {
        std::unique_lock<std::mutex> g(s_listLock);
        EnsureList();
        // An erase leaves i where it is so the next entry is not skipped; a single delete matches
        // only the first entry with that path.
        for (size_t i = 0; i < s_list.size();) {
            const ThumbEntry& t = s_list[i];
            const bool hit = (allImages && t.type == THUMBNAIL_IMAGE_TYPE) ||
                             (allRecordings && t.type == THUMBNAIL_RECORDING_TYPE) ||
                             (!allImages && !allRecordings && !found && t.Path() == name);
            if (!hit) {
                ++i;
                continue;
            }
            const std::string shown = RemoveCapture(t);
            if (!allImages && !allRecordings) {
                SetFileName(shown.c_str());
                found = true;
            }
            s_list.erase(s_list.begin() + (std::ptrdiff_t)i);
        }
    }
    // The view is told while the status still reads DELETING; DELETED follows.
    if (allImages || allRecordings)
        T_VIEW_vDeleteAllComplete();
    else
        T_VIEW_vDeleteComplete();
    SetStatus(DELETED);
}

namespace {

// The place of each capture's thumbnail, read once per file version: the
// cursor asks at every move, the card is read only for a match.
struct ThumbPlace {
    // For each listed name: the file's change time when its header was last read, and whether and
    // where that header placed it.
    struct timespec mtime;
    bool bPlaced;
    POINT pt;
};
std::mutex s_placeLock;
std::map<std::string, ThumbPlace> s_places;

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The shared result of T_MMC_pFindThumbNailInListByLocation; each call overwrites it.
THUMBNAIL_HEADER_TYPE s_u8aThumbNailPreviewBuffer;
THUMBNAIL_DATA_FILE s_u8aThumbNailPreviewData;

} // namespace

BOOLEAN T_MMC_bFindThumbNailByLocation(POINT ptMM, THUMBNAIL_HEADER_TYPE* pOut)
{
    if (pOut == nullptr || pOut->snapshot == nullptr)
        return FALSE;
    // The names are copied out so the list lock is not held while files are read.
    std::vector<std::pair<std::string, struct timespec>> images;
    {
        std::lock_guard<std::mutex> g(s_listLock);
        EnsureList();
        for (const ThumbEntry& t : s_list)
            if (t.type == THUMBNAIL_IMAGE_TYPE)
                images.emplace_back(t.Path(), t.mtime);
    }
    for (const auto& [name, mtime] : images) {
        char path[512];
        if (!T_MMC_bCardPath(name.c_str(), path, sizeof path))
            continue;
        {
            std::lock_guard<std::mutex> g(s_placeLock);
            auto known = s_places.find(name);
            // A current cache entry that cannot match (unplaced, or placed elsewhere) skips the
            // file. Only misses, stale entries and matches read the card.
            if (known != s_places.end() && SameTime(known->second.mtime, mtime) &&
                (!known->second.bPlaced || known->second.pt.x != ptMM.x || known->second.pt.y != ptMM.y))
                continue;
        }
        FILE* f = OpenOnCard(path);
        if (!f)
            continue;
        std::vector<U8> file(THUMBNAIL_FILE_BYTES + 1);
        const size_t got = fread(file.data(), 1, file.size(), f);
        fclose(f);
        // The header alone is enough to test the place; pixels come only from a file of exact
        // size.
        if (got < THUMBNAIL_HEADER_BYTES)
            continue;
        THUMBNAIL_FILE_HEADER h;
        ParseHeader(file.data(), &h);
        {
            std::lock_guard<std::mutex> g(s_placeLock);
            // The cache is updated for every file read, whether it matched or not.
            s_places[name] = ThumbPlace{mtime, h.WaypointValid != FALSE, h.Image_Waypoint.ptPosition};
        }
        if (!h.WaypointValid || h.Image_Waypoint.ptPosition.x != ptMM.x || h.Image_Waypoint.ptPosition.y != ptMM.y)
            continue;
        pOut->eType = THUMBNAIL_IMAGE_TYPE;
        snprintf(pOut->sName, sizeof pOut->sName, "%s", name.c_str());
        pOut->snapshot->header = h;
        // Pixels only from a file of exactly the thumbnail's size.
        pOut->bWrongSizeThumbnail = got != THUMBNAIL_FILE_BYTES ? TRUE : FALSE;
        if (!pOut->bWrongSizeThumbnail) {
            const U8* px = file.data() + THUMBNAIL_HEADER_BYTES;
            for (U32 r = 0; r < THUMBNAIL_HEIGHT; ++r)
                for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x, px += 2)
                    pOut->snapshot->ImageData[r][x] = Get16(px);
        }
        return TRUE;
    }
    return FALSE;
}

THUMBNAIL_HEADER_TYPE* T_MMC_pFindThumbNailInListByLocation(U32 u32WaypointIndex)
{
    // Needs the waypoint-place hook. Without it, or without such a waypoint, the result is NULL.
    const T_MMC_WAYPOINT_PLACE_FN pfn = s_pfnWaypointPlace.load();
    POINT pt = {0, 0};
    if (pfn == nullptr || !pfn(u32WaypointIndex, &pt))
        return nullptr;
    // The buffer is cleared and pointed at the shared pixel store before every search.
    s_u8aThumbNailPreviewBuffer = THUMBNAIL_HEADER_TYPE{};
    s_u8aThumbNailPreviewData.header.WaypointValid = FALSE;
    s_u8aThumbNailPreviewBuffer.snapshot = &s_u8aThumbNailPreviewData;
    if (!T_MMC_bFindThumbNailByLocation(pt, &s_u8aThumbNailPreviewBuffer))
        return nullptr;
    return &s_u8aThumbNailPreviewBuffer;
}

void T_MMC_vSetWaypointPlaceHook(T_MMC_WAYPOINT_PLACE_FN pfn)
{
    s_pfnWaypointPlace.store(pfn);
}

void T_MMC_vLoad_Snapshot_Thumbnail(const char* pFileName, THUMBNAIL_HEADER_TYPE* pDest)
{
    ServeLoadThumbnail(pFileName, pDest);
}

void T_MMC_vInvalidateThumbNailList(void)
{
    std::lock_guard<std::mutex> g(s_listLock);
    // Only marks the list stale; the next lookup rebuilds it.
    s_bListValid = false;
}

U32 T_MMC_u32ThumbNailsInList(void)
{
    std::lock_guard<std::mutex> g(s_listLock);
    EnsureList();
    return (U32)s_list.size();
}

THUMBNAIL_TYPE T_MMC_eFindFirstThumbNail(char* pName, U32* pu32Position)
{
    return FindEnd(false, false, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindLastThumbNail(char* pName, U32* pu32Position)
{
    return FindEnd(true, false, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindNextThumbNail(const char* pCurrent, char* pName, U32* pu32Position)
{
    // The position is set to 0 first, so a failed step reports 0.
    if (pu32Position)
        *pu32Position = 0;
    return FindStep(pCurrent, true, false, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNail(const char* pCurrent, char* pName, U32* pu32Position)
{
    return FindStep(pCurrent, false, false, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindFirstThumbNailImage(char* pName, U32* pu32Position)
{
    return FindEnd(false, true, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindLastThumbNailImage(char* pName, U32* pu32Position)
{
    return FindEnd(true, true, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindNextThumbNailImage(const char* pCurrent, char* pName, U32* pu32Position)
{
    if (pu32Position)
        *pu32Position = 0;
    return FindStep(pCurrent, true, true, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNailImage(const char* pCurrent, char* pName, U32* pu32Position)
{
    if (pu32Position)
        *pu32Position = 0;
    return FindStep(pCurrent, false, true, pName, pu32Position);
}

THUMBNAIL_TYPE T_MMC_eFindLatestThumbnail(char* pName, THUMBNAIL_TYPE eType, U32* pu32Position)
{
    // Only the image and recording types are searched; any other type gives THUMBNAIL_NONE.
    if (eType != THUMBNAIL_IMAGE_TYPE && eType != THUMBNAIL_RECORDING_TYPE)
        return THUMBNAIL_NONE;
    S32 counter = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(eType == THUMBNAIL_IMAGE_TYPE ? FCID_SFID : FCID_SFSR, &counter, &valid, nullptr) ||
        !valid)
        return THUMBNAIL_NONE;
    char file[24];
    // The name is built from the type's counter: SFID 42 gives "S00042.DAT".
    snprintf(file, sizeof file, "%c%05d.DAT", eType == THUMBNAIL_IMAGE_TYPE ? 'S' : 'R', (int)counter);
    std::lock_guard<std::mutex> g(s_listLock);
    EnsureList();
    for (size_t i = 0; i < s_list.size(); ++i)
        if (s_list[i].file == file)
            return Report(i, pName, pu32Position);
    return THUMBNAIL_NONE;
}

// Accepts only "/mnt/mmcN/FOLDER/XNNNNN.EXT", with N 0 or 1 and FOLDER one of kListFolders, and
// maps it onto the slot's real root. With a test folder T, "/mnt/mmc0/SNAPSHOT/S00042.DAT" becomes
// "T/SNAPSHOT/S00042.DAT". A result that does not fit leaves pPath empty and returns FALSE.
BOOLEAN T_MMC_bCardPath(const char* pName, char* pPath, U32 u32PathSize)
{
    if (!pName || !pPath || u32PathSize == 0)
        return FALSE;
    pPath[0] = 0;
    // "/mnt/mmcN/" + one of the capture folders + "/" + a letter, five
    // digits, "." and three letters.
    if (strncmp(pName, "/mnt/mmc", 8) != 0 || (pName[8] != '0' && pName[8] != '1') || pName[9] != '/')
        return FALSE;
    const char* sub = pName + 10;
    const char* slash = strchr(sub, '/');
    if (slash == nullptr)
        return FALSE;
    bool known = false;
    for (const char* f : kListFolders)
        known = known || (strlen(f) == (size_t)(slash - sub) && strncmp(sub, f, strlen(f)) == 0);
    const char* file = slash + 1;
    if (!known || strlen(file) != 10 || !isalpha((unsigned char)file[0]) || file[6] != '.')
        return FALSE;
    for (int i = 1; i <= 5; ++i)
        if (!isdigit((unsigned char)file[i]))
            return FALSE;
    for (int i = 7; i <= 9; ++i)
        if (!isalpha((unsigned char)file[i]))
            return FALSE;
    const std::string root = SlotFolder((U32)(pName[8] - '0'));
    if (root.empty())
        return FALSE;
    const int n = snprintf(pPath, u32PathSize, "%s/%s", root.c_str(), sub);
    if (n < 0 || (U32)n >= u32PathSize) {
        pPath[0] = 0;
        return FALSE;
    }
    return TRUE;
}

namespace {
void HandleShutdown();
void HandleNewData(const MESSAGE_NEW_DATA* m);
} // namespace

void T_MMC_vHandleMessage(MsgHeader* pMsg)
{
    // Cmd gives the message's real type for each cast below.
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        HandleShutdown();
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_SCREEN_DUMP:
        ServeScreenDump(reinterpret_cast<MSG_GET_SCREEN_DUMP*>(gm)->pBitmap);
        break;
    case CMD_ID_LOAD_BMP: {
        auto* m = reinterpret_cast<MSG_LOAD_BITMAP*>(gm);
        // Load, redraw, then the end of the request. The return skips H_MEMORY_vDumpMail because
        // T_CAPTURE_vEndLoadBitmap has already answered or freed the message.
        T_MMC_vReadBMP16(m->pFileName, m->pBitmap, m->u32RequestID, m->pu32LatestRequestID);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        T_CAPTURE_vEndLoadBitmap(m);
        return;
    }
    case CMD_ID_LOAD_SHOALBOOK_IMAGE: {
        // The chart pane's request: {header, bitmap}.
        struct ShoalbookRequest {
            GENERIC_MESSAGE header;
            BITMAP* pBitmap;
        };
        {
            // RES_CHART_IMAGES is held only while the target bitmap is being written.
            L_MUTEX_Scope<RES_CHART_IMAGES> lock;
            T_MMC_vReadShoalbookBMP(reinterpret_cast<ShoalbookRequest*>(gm)->pBitmap);
        }
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    }
    case CMD_ID_ROVEO_SCREENSHOT:
        HandleRoveoScreenshot(reinterpret_cast<MSG_ROVEO_SCREENSHOT*>(gm));
        break;
    case CMD_ID_EXPORT_NAV_DATA: {
        // CSNE is set before the export runs, even when no hook is installed.
        H_DATABASE_bUpdateEverythingBoolean(FCID_CSNE, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_MMC_NAV_EXPORT_FN pfn = s_pfnNavDataExport.load();
        if (pfn != nullptr)
            pfn();
        else
            log_me("[%d]%s: no navigation store to export", __LINE__, __func__);
        break;
    }
    case CMD_ID_EXPORT_SELECTED_NAV_DATA: {
        T_MMC_NAV_EXPORT_FN pfn = s_pfnNavDataSelectedExport.load();
        if (pfn != nullptr)
            pfn();
        else
            log_me("[%d]%s: no navigation store to export", __LINE__, __func__);
        break;
    }
    case CMD_ID_DELETE_IMAGE:
        T_MMC_vDeleteImages(reinterpret_cast<MSG_DELETE_IMAGE*>(gm));
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    case CMD_ID_LOAD_THUMBNAIL:
    case CMD_ID_LOAD_RECORDING: {
        auto* m = reinterpret_cast<MSG_LOAD_THUMBNAIL*>(gm);
        if (gm->Cmd == CMD_ID_LOAD_THUMBNAIL)
            ServeLoadThumbnail(m->pFilename, m->pThumbnailDestination);
        else
            log_me("[%d]%s: recordings are not served", __LINE__, __func__);
        // The file name came from the pools and is freed here; the message itself goes back
        // through H_MEMORY_vDumpMail below.
        if (m->pFilename)
            H_MEMORY_vFree(m->pFilename);
        m->pFilename = nullptr;
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    }
    default:
        break;
    }
    // Every message except CMD_ID_LOAD_BMP ends here.
    H_MEMORY_vDumpMail(pMsg);
}

void T_MMC_vSetNavDataCardHook(T_MMC_NAV_DATA_FN pfn)
{
    s_pfnNavDataCard.store(pfn);
}

void T_MMC_vSetNavDataCardGoneHook(T_MMC_NAV_DATA_FN pfn)
{
    s_pfnNavDataCardGone.store(pfn);
}

void T_MMC_vSetNavDataCheckHook(T_MMC_NAV_DATA_CHECK_FN pfn)
{
    s_pfnNavDataCheck.store(pfn);
}

void T_MMC_vSetNavDataExportHook(T_MMC_NAV_EXPORT_FN pfn)
{
    s_pfnNavDataExport.store(pfn);
}

void T_MMC_vSetNavDataSelectedExportHook(T_MMC_NAV_EXPORT_FN pfn)
{
    s_pfnNavDataSelectedExport.store(pfn);
}

BOOLEAN T_MMC_bCardHasNavData(U32 slot)
{
    std::string folder = SlotFolder(slot);
    if (folder.empty())
        return FALSE;
    // An installed check hook decides; the TARROW scan runs only without one.
    if (T_MMC_NAV_DATA_CHECK_FN pfn = s_pfnNavDataCheck.load())
        return pfn((S32)slot);
    DIR* d = U_FILE_pdOpenDirInPlace((folder + "/TARROW").c_str());
    if (d == nullptr)
        return FALSE;
    BOOLEAN found = FALSE;
    while (struct dirent* e = readdir(d)) {
        // Any entry not starting with "." whose extension is CWR or CT counts as navigation data.
        if (e->d_name[0] != '.' && (U_FILE_bCheckExtension(e->d_name, "CWR") || U_FILE_bCheckExtension(e->d_name, "CT"))) {
            found = TRUE;
            break;
        }
    }
    closedir(d);
    return found;
}

namespace {

// Card flags, one byte per slot (bit order as CARD_FLAGS).
std::atomic<U8> s_sCardFlags[2] = {0, 0};
// TRUE until the first timer poll has finished, so cards already in at start-up are not offered
// for import.
std::atomic<bool> s_bSDcardInitCheck{true};
// Cleared by shutdown; after that, timer polls do nothing.
std::atomic<bool> s_bRunning{true};
std::atomic<bool> s_bWarningMsgDisplayed{false};
// Delay after the navigation-data check in ImportOffer; 0 skips it.
std::atomic<U32> s_u32PauseMs{1000};
std::atomic<U64> s_qwImportRefusedAt{0};
SYSTEM_STATE s_eSystemState = STATE_STARTUP;
TIMER_INFO* s_pTimer = nullptr;
TIMER_INFO* s_pRudirarasMsgTimer = nullptr;

constexpr TICKS kStartPollTicks = 2;
constexpr TICKS kCardWarningTicks = 6000;
constexpr U64 kImportRefusalTicks = 10000;

// Only the first byte of CARD_FLAGS is kept, so each slot's flags are swapped as one atomic byte.
U8 FlagsByte(CARD_FLAGS f)
{
    U8 b = 0;
    memcpy(&b, &f, 1);
    return b;
}

CARD_FLAGS FlagsOf(U8 b)
{
    CARD_FLAGS f;
    memcpy(&f, &b, 1);
    return f;
}

// No card: nothing may be written; the chart-card answer and the folder
// choice's mark stay.
void ResetFlags(U32 slot)
{
    CARD_FLAGS f = T_MMC_sCardFlags(slot);
    f.bWriteEnabled = 0;
    f.bQuestionAsked = 0;
    f.bCardPresent = 0;
    // Both protection bits are set, so a removed or failing slot never reads as writable.
    f.bHardwareWP = 1;
    f.bRudirarasWP = 1;
    T_MMC_vSetCardFlags(slot, f);
}

// The card-present items the chart task and the view task follow.
void PublishPresence(U32 slot, BOOLEAN bPresent)
{
    H_DATABASE_bUpdateEverythingBoolean(slot == 0 ? FCID_CSD0 : FCID_CSD1, bPresent, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
}

void ClearChartPointer(U32 slot)
{
    H_DATABASE_bUpdateEverythingVoidPointer(slot == 0 ? FCID_CCHA : FCID_CCH1, nullptr, P_NORMAL, D_POINTER, nullptr,
                                            DB_NEVER_EXPIRES);
}

void Pause()
{
    const U32 ms = s_u32PauseMs.load();
    if (ms != 0)
        L_CLOCK_Sleep((TICKS)ms);
}

std::string MountedRoot(U32 slot)
{
    return P_HOST_DevicePath(slot == 0 ? kCardRoot0 : kCardRoot1);
}

// A folder that links off the card is not the card's.
bool HasFolder(const std::string& root, const char* name)
{
    DIR* d = U_FILE_pdOpenDirInPlace((root + "/" + name).c_str());
    if (d == nullptr)
        return false;
    closedir(d);
    return true;
}

// Every mounted card is tested for the chart folder, write-protected ones
// too: a read-only card must not inherit the previous card's answer.
void ClassifyCard(U32 slot)
{
    CARD_FLAGS f = T_MMC_sCardFlags(slot);
    // Hardware protection comes from the driver. A RUDIRARA folder marks a chart card and also
    // counts as its question answered.
    f.bHardwareWP = DD_SD_bIsHardwareWriteEnabled(slot) ? 0 : 1;
    if (HasFolder(MountedRoot(slot), "RUDIRARA")) {
        f.bCardRudiraras = 1;
        f.bQuestionAsked = 1;
    } else {
        f.bCardRudiraras = 0;
    }
    f.bRudirarasWP = 0;
    // bRudirarasWP was just cleared, so only hardware protection decides whether the card is
    // writable.
    f.bWriteEnabled = (!f.bHardwareWP && !f.bRudirarasWP) ? 1 : 0;
    T_MMC_vSetCardFlags(slot, f);
}

void ProfileStep(U32 slot)
{
    SYSTEM_STATE state = STATE_STARTUP;
    if (!H_SYSSTATE_bFetch(&state))
        return;
    // STATE_UPDATING_CODE is not recorded, so the stored state stays the one from before the
    // update.
    if (state != STATE_UPDATING_CODE)
        s_eSystemState = state;
    // No profile exchange in burn-in, diagnostic or inline-test states, nor on a chart card.
    if (state == STATE_BURN_IN || state == STATE_DIAGNOSTIC || state == STATE_INLINE_TEST ||
        T_MMC_sCardFlags(slot).bCardRudiraras)
        return;
    T_MMC_vProfileExchange(slot, T_MMC_sCardFlags(slot).bWriteEnabled);
}

void ChartCardNotice(U32 slot)
{
    // Only in wide languages, and only for a chart card.
    if (!U_WSTRING_bIsUnicodeLanguage() || !T_MMC_sCardFlags(slot).bCardRudiraras)
        return;
    if (s_pRudirarasMsgTimer == nullptr)
        s_pRudirarasMsgTimer = L_TIMER_Allocate();
    // A notice that is already up keeps its layer; only its timer is started over.
    if (s_bWarningMsgDisplayed) {
        // A second chart card: the notice lasts 6 s from this one.
        if (s_pRudirarasMsgTimer != nullptr)
            L_TIMER_Stop(s_pRudirarasMsgTimer);
        L_SEMA_SetPending(SEMA_TIMER_RUDIRARAS_MSG);
        if (s_pRudirarasMsgTimer != nullptr)
            L_TIMER_Start(s_pRudirarasMsgTimer, kCardWarningTicks, 0, SEMA_TIMER_RUDIRARAS_MSG);
        return;
    }
    if (s_pRudirarasMsgTimer != nullptr)
        L_TIMER_Start(s_pRudirarasMsgTimer, kCardWarningTicks, 0, SEMA_TIMER_RUDIRARAS_MSG);
    U_VIEW_bRegisterLayer(T_MMC_vDrawCardWarningMessage, MMC_WARNING_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    s_bWarningMsgDisplayed = true;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void RemoveWarningMsg()
{
    U_VIEW_bUnRegisterLayer(MMC_WARNING_MESSAGE_LAYER);
    s_bWarningMsgDisplayed = false;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void ImportOffer(U32 slot)
{
    // No offer for cards found before the first poll finished.
    if (s_bSDcardInitCheck)
        return;
    const std::string folder = SlotFolder(slot);
    // Needs a TARROW folder on the card itself, then the navigation-data check.
    if (folder.empty() || !HasFolder(folder, "TARROW"))
        return;
    const bool found = T_MMC_bCardHasNavData(slot) != FALSE;
    Pause();
    if (!found)
        return;
    U32 inip = 1;
    BOOLEAN valid = FALSE;
    // A valid INIP of 0 lets the import offer run. Unset, invalid or non-zero refuses it with the
    // timed message.
    if (H_DATABASE_bFetchU32(FCID_INIP, &inip, &valid, nullptr) && valid && inip == 0) {
        log_me("[%d]%s: slot %u holds navigation data; import offered", __LINE__, __func__, (unsigned)slot);
        if (T_MMC_NAV_DATA_FN pfn = s_pfnNavDataCard.load())
            pfn((S32)slot);
        return;
    }
    log_me("[%d]%s: slot %u holds navigation data; no import while navigating", __LINE__, __func__, (unsigned)slot);
    s_qwImportRefusedAt = L_CLOCK_qwGetTimeInTicks();
    // The status dialog gives up the shared layer so the refusal can draw on it.
    T_MMC_vYieldStatusLayer();
    U_VIEW_bRegisterLayer(T_MMC_vDrawImportMessage, MMC_MESSAGE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void Mount(U32 slot)
{
    ResetFlags(slot);
    // If initialisation fails the slot stays absent, and the next poll tries again.
    if (!DD_SD_bInitCard(slot)) {
        T_MMC_vInvalidateThumbNailList();
        return;
    }
    log_me("[%d]%s: card remounted as MSDOS", __LINE__, "T_MMC_bInitMMC");
    CARD_FLAGS f = T_MMC_sCardFlags(slot);
    f.bCardPresent = 1;
    T_MMC_vSetCardFlags(slot, f);
    // Order: classify, profile exchange, chart notice, update checks, then T_MMC_vCardMounted
    // offers import and publishes CSDn, so followers see the card only after it has been
    // classified.
    ClassifyCard(slot);
    ProfileStep(slot);
    ChartCardNotice(slot);
    T_MMC_vUpdateFlash((int)slot);
    U_MOVINAND_bUpdateMoviNAND((int)slot);
    T_MMC_vCardMounted(slot);
}

// The card is gone: unmounted before it is reported gone, so that a chart
// task looking again at "CSDn" no longer finds the card's files (the mount
// point shows them until the unmount).
void Remove(U32 slot)
{
    ResetFlags(slot);
    DD_SD_vUmount(slot);
    PublishPresence(slot, FALSE);
    ClearChartPointer(slot);
    T_MMC_vInvalidateThumbNailList();
    if (T_MMC_NAV_DATA_FN pfn = s_pfnNavDataCardGone.load())
        pfn((S32)slot);
    log_me("[%d]%s: CSD%d to FALSE", __LINE__, "T_MMC_vHandleTimer", (int)slot);
}

void HandleShutdown()
{
    // Stops and releases the poll timer, so no further timer poll is started.
    if (s_pTimer != nullptr) {
        L_TIMER_Stop(s_pTimer);
        L_TIMER_Release(s_pTimer);
        L_SEMA_SetPending(SEMA_TIMER_MMC);
        s_pTimer = nullptr;
    }
    s_bRunning = false;
    DD_SD_vUmount(0);
    DD_SD_vUmount(1);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    // Acts only on DLUA, and only while T_MMC_bUpdateQueried reports FALSE.
    if (m->FourCharId != FCID_DLUA || T_MMC_bUpdateQueried())
        return;
    log_me("\33[31;5m Calling T_MMC_vUpdateFlash(10) \33[0m");
    T_MMC_vUpdateFlash(10);
    // DLUA is set back to FALSE after the update check has run.
    H_DATABASE_bUpdateValueBoolean(FCID_DLUA, FALSE, P_NORMAL);
}

const FONT_DEF* Font14()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

const FONT_DEF* Font17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

} // namespace

CARD_FLAGS T_MMC_sCardFlags(U32 slot)
{
    // Slots above 1 read as all flags clear.
    return FlagsOf(slot < 2 ? s_sCardFlags[slot].load() : (U8)0);
}

void T_MMC_vSetCardFlags(U32 slot, CARD_FLAGS flags)
{
    if (slot < 2)
        s_sCardFlags[slot] = FlagsByte(flags);
}

BOOLEAN T_MMC_bCardWarningShown(void)
{
    return s_bWarningMsgDisplayed ? TRUE : FALSE;
}

void T_MMC_vSetPauseMs(U32 u32Ms)
{
    s_u32PauseMs = u32Ms;
}

void T_MMC_vResetForTest(BOOLEAN bFirstPollDone)
{
    s_sCardFlags[0] = 0;
    s_sCardFlags[1] = 0;
    // bFirstPollDone TRUE lets cards found by the very first poll be offered for import.
    s_bSDcardInitCheck = bFirstPollDone == FALSE;
    s_bRunning = true;
    T_MMC_vClearUpdateQueried();
    s_bWarningMsgDisplayed = false;
}

void T_MMC_vDrawImportMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    U_DIALOG_vDrawDialog(pBitmap, Importing_Not_Allowed_While_Navigating[nCurrentLanguage()], Font14(), nullptr,
                         nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
    // The refusal removes its own layer once more than kImportRefusalTicks have passed since it
    // was raised.
    if (L_CLOCK_qwGetTimeInTicks() - s_qwImportRefusedAt.load() > kImportRefusalTicks)
        U_VIEW_bUnRegisterLayer(MMC_MESSAGE_LAYER);
}

void T_MMC_vDrawCardWarningMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const char* text = Japanese_CD_Rudiraras[nCurrentLanguage()];
    const FONT_DEF* font = Font17();
    const S32 wide = pBitmap->pixels_wide;
    S32 boxWidth = (S32)G_STRING_u32GetWidth(font, reinterpret_cast<const BYTE*>(text)) + 4;
    S32 lines = 1;
    S32 extra = 4;
    // A text too wide for the screen is split. The box then spans the widest of the first five
    // lines, and its margin grows by 2 per line.
    if (boxWidth >= wide - 4) {
        LINEOFTEXT split[DIALOG_MAX_LINES] = {};
        lines = U_DIALOG_u16ExtractTextIntoLines(text, split, font, (U16)std::max<S32>(wide - 4, 1), FALSE);
        extra = 2 * (lines + 1);
        if (lines > 1) {
            S32 widest = 0;
            for (S32 i = 0; i < std::min<S32>(lines, 5); ++i)
                widest = std::max<S32>(widest, split[i].u16WidthOfLine);
            boxWidth = widest + 4;
        }
    }
    // One line takes 4 plus the font height; split text takes 2*(lines+1) plus lines times the
    // font height.
    const S32 height = extra + lines * (S32)G_STRING_u32GetHeight(font);
    POINT at = {wide / 2 - boxWidth / 2, pBitmap->pixels_high / 2 - height / 2};
    U_DIALOG_vDrawMessageBlockOutlined(pBitmap, text, font, 0, JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &at,
                                       (U32)boxWidth, gCOLOR_pcolColorTable[196], gCOLOR_pcolColorTable[199],
                                       gCOLOR_pcolColorTable[130]);
}

void T_MMC_vCardMounted(U32 slot)
{
    if (slot >= 2)
        return;
    // Import offer first, then CSDn set TRUE and CBMI reset to 0.
    ImportOffer(slot);
    PublishPresence(slot, TRUE);
    T_MMC_vInvalidateThumbNailList();
    H_DATABASE_bUpdateEverythingU32(FCID_CBMI, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    log_me("[%d]%s: CBMI to 0, CSD%d to TRUE", __LINE__, "T_MMC_vHandleTimer", (int)slot);
}

void T_MMC_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_MMC_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_TMMC, M_MMC, "Somebody else registered the MMC Task Maibox", __FILE__, __LINE__);
    for (U32 slot = 0; slot < 2; ++slot) {
        PublishPresence(slot, FALSE);
        ClearChartPointer(slot);
    }
    s_pTimer = L_TIMER_Allocate();
    // The first poll comes kStartPollTicks after start.
    if (s_pTimer != nullptr)
        L_TIMER_Start(s_pTimer, kStartPollTicks, 0, SEMA_TIMER_MMC);
    ResetFlags(0);
    ResetFlags(1);
    if (s_pRudirarasMsgTimer == nullptr)
        s_pRudirarasMsgTimer = L_TIMER_Allocate();
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSNE, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bRegisterForDataWithConditions(FCID_DLUA, M_MMC, TRUE, FALSE, FALSE);
    T_MMC_vClearUpdateQueried();
    s_bRunning = true;
}

void T_MMC_vHandleTimer(void)
{
    if (!s_bRunning)
        return;
    for (U32 slot = 0; slot < 2; ++slot) {
        // A present card is only checked for removal; an empty slot tries a mount on every poll.
        if (T_MMC_sCardFlags(slot).bCardPresent) {
            if (!DD_SD_bIsCardPresent(slot))
                Remove(slot);
        } else {
            Mount(slot);
        }
    }
    // From the second poll on, newly mounted cards may be offered for import.
    s_bSDcardInitCheck = false;
}

void T_MMC_vMain(void)
{
    T_MMC_vStart();
    static const SEMA waitList[] = {SEMA_MBOX_MMC, SEMA_TIMER_MMC, SEMA_TIMER_RUDIRARAS_MSG, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waitList);
        if (s == SEMA_MBOX_MMC) {
            // Each signal drains the whole mailbox.
            while (MsgHeader* m = L_MBOX_Receive(M_MMC))
                T_MMC_vHandleMessage(m);
        } else if (s == SEMA_TIMER_MMC) {
            T_MMC_vHandleTimer();
        } else if (s == SEMA_TIMER_RUDIRARAS_MSG) {
            RemoveWarningMsg();
        } else if (s <= 0) {
            // A zero or negative wait result lets the task exit if it was asked to stop.
            L_TASK_ExitIfStopped();
        }
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_MMC_NAV_DATA_CARD_SEAM, "T_MMC_vSetNavDataCardHook", s_pfnNavDataCard);
L_SEAM_DEFINE_HOOK(T_MMC_NAV_DATA_CARD_GONE_SEAM, "T_MMC_vSetNavDataCardGoneHook", s_pfnNavDataCardGone);
L_SEAM_DEFINE_HOOK(T_MMC_NAV_DATA_CHECK_SEAM, "T_MMC_vSetNavDataCheckHook", s_pfnNavDataCheck);
L_SEAM_DEFINE_HOOK(T_MMC_NAV_DATA_EXPORT_SEAM, "T_MMC_vSetNavDataExportHook", s_pfnNavDataExport);
L_SEAM_DEFINE_HOOK(T_MMC_NAV_DATA_SELECTED_EXPORT_SEAM, "T_MMC_vSetNavDataSelectedExportHook", s_pfnNavDataSelectedExport);
L_SEAM_DEFINE_HOOK(T_MMC_WAYPOINT_PLACE_SEAM, "T_MMC_vSetWaypointPlaceHook", s_pfnWaypointPlace);

// ---- folder choice and volume information --------------------------------

namespace {

std::atomic<T_MMC_STATVFS_FN> s_pfnStatvfs{nullptr};
// Slot reserved for charts, or -1 for none; T_MMC_vEnableMMCWrite clears it. The first
// folder-choice pass avoids this slot.
std::atomic<S32> s_s32ChartSelectDevice{-1};
// Returned path buffers get at least this many bytes, even for shorter paths.
constexpr size_t kDirPathBytes = 127;

int VolumeStat(const char* path, struct statvfs* out)
{
    if (T_MMC_STATVFS_FN pfn = s_pfnStatvfs.load())
        return pfn(path, out);
    return statvfs(path, out);
}

std::string SlotDevicePath(int slot)
{
    const std::string root = SlotRoot((U32)slot);
    return root.empty() ? root : root + "/";
}

// Counted in 64 bits: a card past 4 GiB with small blocks would wrap.
bool HasRoom(int slot, const U32* sizes)
{
    struct statvfs v = {};
    // A failing stat, or a zero block size, means no room.
    if (VolumeStat(SlotDevicePath(slot).c_str(), &v) != 0 || v.f_bsize == 0)
        return false;
    // One block of margin plus each size rounded up to whole blocks. With 4096-byte blocks, sizes
    // 5000 and 100 need 1+2+1 = 4 free blocks.
    U64 need = 1;
    for (const U32* p = sizes; p && *p; ++p)
        need += ((U64)*p + v.f_bsize - 1) / v.f_bsize;
    return (U64)v.f_bfree >= need;
}

void MarkCandidate(U32 slot, bool on)
{
    CARD_FLAGS f = T_MMC_sCardFlags(slot);
    f.bWriteCandidate = on ? 1 : 0;
    T_MMC_vSetCardFlags(slot, f);
}

char* NewPath(const std::string& path)
{
    const size_t bytes = std::max(kDirPathBytes, path.size() + 1);
    char* p = static_cast<char*>(H_MEMORY_pvMalloc(bytes));
    if (p != nullptr)
        snprintf(p, bytes, "%s", path.c_str());
    return p;
}

// A folder name from a list: one plain name, never a way out of the root.
bool PlainName(const char* name)
{
    return name && *name && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

U32 KiB(U64 blocks, U64 blockSize)
{
    // Whole-KiB block sizes divide before multiplying; other sizes divide at the end. The result
    // is held within the U32 range: 1,000,000 blocks of 4096 bytes give 4,000,000.
    const U64 kb = blockSize % 1024 == 0 ? blocks * (blockSize / 1024) : blocks * blockSize / 1024;
    return (U32)std::min<U64>(kb, UINT32_MAX);
}

BOOLEAN VolumeInfo(const char* path, VOL_INFO* out, bool raw)
{
    if (out == nullptr)
        return FALSE;
    *out = VOL_INFO{};
    struct statvfs v = {};
    if (path == nullptr || VolumeStat(path, &v) != 0)
        return FALSE;
    out->u32BytesPerBlock = (U32)std::min<U64>(v.f_bsize, UINT32_MAX);
    // raw puts block counts, not kilobytes, into the KB fields.
    if (raw) {
        out->u32TotalKB = (U32)std::min<U64>(v.f_blocks, UINT32_MAX);
        out->u32FreeKB = (U32)std::min<U64>(v.f_bfree, UINT32_MAX);
    } else {
        out->u32TotalKB = KiB(v.f_blocks, v.f_bsize);
        out->u32FreeKB = KiB(v.f_bfree, v.f_bsize);
    }
    // A zero block size returns FALSE with the fields already filled.
    return v.f_bsize != 0 ? TRUE : FALSE;
}

} // namespace

char* T_MMC_pcDeviceMakeDirectory(const char* const* ppDirectories, const U32* pu32Sizes)
{
    // The first name must be plain, because it is the one created when no listed folder exists.
    if (ppDirectories == nullptr || !PlainName(ppDirectories[0]))
        return nullptr;
    bool candidate[2] = {false, false};
    for (U32 slot = 0; slot < 2; ++slot) {
        const CARD_FLAGS f = T_MMC_sCardFlags(slot);
        // Every call refreshes both slots' candidate marks.
        candidate[slot] = f.bCardPresent && f.bWriteEnabled && (pu32Sizes == nullptr || HasRoom((int)slot, pu32Sizes));
        MarkCandidate(slot, candidate[slot]);
    }
    if (!candidate[0] && !candidate[1])
        return nullptr;
    const S32 reserved = s_s32ChartSelectDevice.load();
    // The first listed name that exists under the root as a real folder and not as a link.
    auto existing = [&](U32 slot) -> char* {
        const std::string root = SlotDevicePath((int)slot);
        for (const char* const* n = ppDirectories; *n; ++n) {
            if (!PlainName(*n) || !HasFolder(root, *n))
                continue;
            // A link on the card could lead the writes off it.
            struct stat st;
            // SlotDevicePath ends with "/", so root plus name is the folder's full path.
            if (lstat((root + *n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                log_me("[%d]%s: %s%s is not a plain folder, not used", __LINE__, __func__, root.c_str(), *n);
                continue;
            }
            return NewPath(root + *n);
        }
        return nullptr;
    };
    auto create = [&](U32 slot) -> char* {
        const std::string root = SlotDevicePath((int)slot);
        if (root.empty())
            return nullptr;
        const std::string path = root + ppDirectories[0];
        // A failed mkdir, such as on a name already taken by a file or link, gives up on that
        // slot.
        if (mkdir(path.c_str(), 0777) != 0) {
            log_me("[%d]%s: %s not made: %s", __LINE__, __func__, path.c_str(), strerror(errno));
            return nullptr;
        }
        return NewPath(path);
    };
    // A plain card first, then a chart card only when nothing else will do.
    for (bool chartCardsToo : {false, true}) {
        auto usable = [&](U32 slot) {
            if (!candidate[slot])
                return false;
            if (chartCardsToo)
                return true;
            // The first pass leaves out chart cards and the reserved chart slot.
            return !T_MMC_sCardFlags(slot).bCardRudiraras && (S32)slot != reserved;
        };
        // Within a pass, an existing folder on either slot wins over creating one, and slot 0 is
        // tried before slot 1.
        for (U32 slot = 0; slot < 2; ++slot)
            if (usable(slot))
                if (char* p = existing(slot))
                    return p;
        for (U32 slot = 0; slot < 2; ++slot)
            if (usable(slot))
                if (char* p = create(slot))
                    return p;
    }
    return nullptr;
}

BOOLEAN T_MMC_bDeviceSpaceCheck(int nSlot, const U32* pu32Sizes)
{
    // Only slots 0 and 1; any other slot gives FALSE.
    if (nSlot != 0 && nSlot != 1)
        return FALSE;
    return HasRoom(nSlot, pu32Sizes) ? TRUE : FALSE;
}

BOOLEAN T_MMC_bGetVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo)
{
    if (nSlot != 0 && nSlot != 1) {
        if (pInfo)
            *pInfo = VOL_INFO{};
        return FALSE;
    }
    return VolumeInfo(SlotDevicePath(nSlot).c_str(), pInfo, false);
}

BOOLEAN T_MMC_bGetVolumeInfoFromDeviceName(const char* pPath, VOL_INFO* pInfo)
{
    return VolumeInfo(pPath, pInfo, false);
}

BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo)
{
    if (nSlot != 0 && nSlot != 1) {
        if (pInfo)
            *pInfo = VOL_INFO{};
        return FALSE;
    }
    return VolumeInfo(SlotDevicePath(nSlot).c_str(), pInfo, true);
}

BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceName(const char* pPath, VOL_INFO* pInfo)
{
    return VolumeInfo(pPath, pInfo, true);
}

BOOLEAN T_MMC_bIsCardWriteable(S32 s32Slot)
{
    if (s32Slot != 0 && s32Slot != 1)
        return FALSE;
    return T_MMC_sCardFlags((U32)s32Slot).bWriteEnabled ? TRUE : FALSE;
}

CARD_PRESENT T_MMC_eReadMMCCardType(int nSlot)
{
    return DD_SD_eReadCardType((U32)nSlot);
}

int T_MMC_vFindMMCSlot(int nSlot)
{
    return nSlot;
}

S32 T_MMC_vChartSelectDevice(void)
{
    return s_s32ChartSelectDevice.load();
}

void T_MMC_vEnableMMCWrite(void)
{
    s_s32ChartSelectDevice = -1;
}

void T_MMC_vSetStatvfsHook(T_MMC_STATVFS_FN pfn)
{
    s_pfnStatvfs.store(pfn);
}
