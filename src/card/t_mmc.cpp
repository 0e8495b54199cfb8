#include "card/t_mmc.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "card/u_png.h"
#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/dd_sd.h"
#include "platform/p_host.h"
#include "ui/t_capture.h"

namespace {

std::mutex s_folderLock;
std::string s_testFolder;

// The folder of the first card that takes writes; empty for none.
std::string CaptureFolder()
{
    {
        std::lock_guard<std::mutex> g(s_folderLock);
        if (!s_testFolder.empty())
            return s_testFolder;
    }
    for (U32 slot = 0; slot < 2; ++slot) {
        const SD_STATUS* st = DD_SD_psGetStatus(slot);
        if (st && st->eCardPresent != NO_CARD_PRESENT && st->eCardPresent != CARD_ERROR && !st->bReadOnly)
            return P_HOST_DevicePath(slot == 0 ? "/mnt/mmc0" : "/mnt/mmc1");
    }
    return {};
}

// One above the highest capture number on the card.
U32 NextCaptureNumber(const std::string& folder)
{
    U32 highest = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d)) {
            unsigned n = 0;
            char ext[4] = {};
            if (strlen(e->d_name) == 10 && sscanf(e->d_name, "S%5u.%3s", &n, ext) == 2 && n > highest)
                highest = n;
        }
        closedir(d);
    }
    return highest + 1;
}

bool WriteAll(FILE* f, const void* data, size_t len)
{
    return fwrite(data, 1, len, f) == len;
}

bool Finish(FILE* f)
{
    bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
    return (fclose(f) == 0) && ok;
}

bool WritePng(const std::string& path, const BITMAP* bmp)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = U_PNG_bWriteBitmap(f, bmp);
    return Finish(f) && ok;
}

bool WriteThumbnail(const std::string& path, const BITMAP* bmp)
{
    std::vector<U8> file(THUMBNAIL_FILE_BYTES, 0);
    file[0] = 1; // version; no waypoint
    U8* px = file.data() + THUMBNAIL_HEADER_BYTES;
    const S32 stepX = bmp->pixels_wide_full_screen / (S32)THUMBNAIL_WIDTH;
    const S32 stepY = bmp->pixels_high_full_screen / (S32)THUMBNAIL_HEIGHT;
    for (U32 row = 0; row < THUMBNAIL_HEIGHT; ++row) {
        for (U32 x = 0; x < THUMBNAIL_WIDTH; ++x) {
            COLOR c = *G_BITMAP_pcolLogical(bmp, (PIXEL)(x * stepX), (PIXEL)(row * stepY));
            *px++ = (U8)(c >> 8);
            *px++ = (U8)c;
        }
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = WriteAll(f, file.data(), file.size());
    return Finish(f) && ok;
}

void ServeScreenDump(const BITMAP* bmp)
{
    char name[64];
    if (!T_MMC_bSaveCapture(bmp, name, sizeof name))
        log_me("[%d]%s: screen capture not saved", __LINE__, __func__);
    L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
    T_VIEW_vSnapshotSaveComplete();
}

} // namespace

void T_MMC_vSetCaptureFolder(const char* pFolder)
{
    std::lock_guard<std::mutex> g(s_folderLock);
    s_testFolder = pFolder ? pFolder : "";
}

BOOLEAN T_MMC_bSaveCapture(const BITMAP* pBitmap, char* pNameOut, U32 u32NameSize)
{
    if (pNameOut && u32NameSize)
        pNameOut[0] = 0;
    if (!pBitmap || !pBitmap->pBuffer || pBitmap->pixels_wide_full_screen != SCREEN_WIDTH ||
        pBitmap->pixels_high_full_screen != SCREEN_HEIGHT)
        return FALSE;
    std::string folder = CaptureFolder();
    if (folder.empty()) {
        log_me("[%d]%s: no writable card for the capture", __LINE__, __func__);
        return FALSE;
    }
    char base[16];
    snprintf(base, sizeof base, "S%05u", (unsigned)(NextCaptureNumber(folder) % 100000));
    std::string png = folder + "/" + base + ".PNG";
    std::string dat = folder + "/" + base + ".DAT";
    // Whole files only: a full or read-only card leaves nothing that looks valid.
    std::string pngTmp = png + ".tmp", datTmp = dat + ".tmp";
    bool ok = WritePng(pngTmp, pBitmap) && WriteThumbnail(datTmp, pBitmap);
    int err = errno;
    ok = ok && rename(pngTmp.c_str(), png.c_str()) == 0;
    ok = ok && rename(datTmp.c_str(), dat.c_str()) == 0;
    if (!ok) {
        if (err == 0)
            err = errno;
        log_me("[%d]%s: capture %s failed: %s", __LINE__, __func__, base, strerror(err));
        unlink(pngTmp.c_str());
        unlink(datTmp.c_str());
        unlink(png.c_str());
        return FALSE;
    }
    if (pNameOut && u32NameSize)
        snprintf(pNameOut, u32NameSize, "%s", base);
    log_me("[%d]%s: saved %s", __LINE__, __func__, png.c_str());
    return TRUE;
}

void T_MMC_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SCREEN_DUMP:
        ServeScreenDump(reinterpret_cast<MSG_GET_SCREEN_DUMP*>(gm)->pBitmap);
        break;
    case CMD_ID_LOAD_BMP: {
        // Reading captures back is not served yet; the name is ours to free.
        auto* m = reinterpret_cast<MSG_LOAD_BITMAP*>(gm);
        if (m->pFileName)
            H_MEMORY_vFree(m->pFileName);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        break;
    }
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

void T_MMC_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    if (H_DATABASE_bUpdateEverythingU32(FCID_TMMC, (U32)M_MMC, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES)) {
        ERROR_error(__FILE__, __LINE__, "Somebody else registered the MMC Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
}

void T_MMC_vMain(void)
{
    T_MMC_vStart();
    static const SEMA waitList[] = {SEMA_MBOX_MMC, SEMA_TIMER_MMC, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waitList);
        if (s == SEMA_MBOX_MMC) {
            while (MsgHeader* m = L_MBOX_Receive(M_MMC))
                T_MMC_vHandleMessage(m);
        } else if (s == SEMA_TIMER_MMC) {
            for (U32 slot = 0; slot < 2; ++slot) {
                const SD_STATUS* st = DD_SD_psGetStatus(slot);
                BOOLEAN present = DD_SD_bIsCardPresent(slot);
                BOOLEAN mounted = st && st->eCardPresent != NO_CARD_PRESENT;
                if (present && !mounted)
                    DD_SD_bInitCard(slot);
                else if (!present && mounted)
                    DD_SD_vUmount(slot);
            }
        } else if (s <= 0) {
            L_TASK_ExitIfStopped();
        }
    }
}
