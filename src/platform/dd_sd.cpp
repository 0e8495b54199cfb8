/*
 * Keeps the state of two memory-card slots and mounts their cards. DD_SD_vInit starts the
 * card-watch thread, waits until its inotify watch on /dev is in place, resets both slot records
 * and unmounts leftovers. The watch thread turns mmcblk device creation and removal into a delayed
 * wake of the card task. That task calls DD_SD_bInitCard, which finds the card in sysfs, mounts it
 * and only then publishes its presence, or DD_SD_vUmount. Presence is read atomically by any task;
 * the rest of a record belongs to the card task.
 */
#include "platform/dd_sd.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/p_mount.h"
#include "platform/u_file.h"

namespace {

// Slot 0 is MMC host mmc0, slot 1 is mmc2.
constexpr U32 NUM_SLOTS = 2;
// Of the six mount attempts the first three try partition p1 and the last three the whole device.
constexpr int MOUNT_ATTEMPTS = 6;
constexpr int PARTITION_ATTEMPTS = 3;
// Unmount tries made while the mount point stays busy.
constexpr int UMOUNT_TRIES = 5;
// Card media carry no programs or device nodes the unit should honour.
constexpr unsigned long CARD_MOUNT_FLAGS = MS_NOSUID | MS_NODEV | MS_NOEXEC;

// Reset by DD_SD_vInit and written by the card task; eCardPresent is reached only through
// Presence.
SD_STATUS s_sd[NUM_SLOTS];

// The presence of a slot's card: every task that reads a card file asks it
// while the card task takes the card out or puts it in, so it is read and
// written whole, and what the card task set up before it is seen with it.
std::atomic_ref<CARD_PRESENT> Presence(U32 slot) { return std::atomic_ref<CARD_PRESENT>(s_sd[slot].eCardPresent); }

// Waits in ms between mount or unmount tries, and before waking the card task after a card event.
std::atomic<U32> s_u32RetryMs{1000};
std::atomic<U32> s_u32EventMs{2000};
std::atomic<DD_SD_WAKE> s_pfnWake{nullptr};

pthread_t s_watchThread = 0;
// Stop eventfd the watch thread waits on beside its inotify descriptor; created once, kept across
// restarts, closed only by DD_SD_vStopWatch.
int s_watchWakeFd = -1;
// True from just before the thread is created until it ends; DD_SD_vInit joins a thread that has
// cleared it.
std::atomic<bool> s_bWatchAlive{false};
// Set once the watch is in place (or the thread gave up).
std::mutex s_readyMutex;
std::condition_variable s_readyCond;
// Guarded by s_readyMutex and cleared before each thread start.
bool s_bWatchReady = false;

// Wakes DD_SD_vInit, which waits for this after creating the thread; the thread calls it on each
// of its return paths, so that wait ends.
void ReportReady()
{
    std::lock_guard<std::mutex> lock(s_readyMutex);
    s_bWatchReady = true;
    s_readyCond.notify_all();
}

void SleepMs(U32 ms)
{
    // For example 1500 ms gives one second and 500000000 ns; an interrupted nanosleep leaves the
    // remainder in ts and sleeps again with it.
    struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string MountPoint(U32 slot)
{
    return "/mnt/mmc" + std::to_string(slot);
}

void WakeCardTask()
{
    DD_SD_WAKE pfn = s_pfnWake.load();
    if (pfn != nullptr)
        pfn();
    else
        L_SEMA_Signal(SEMA_TIMER_MMC);
}

// Unmounts with the busy retries; the slot's state is the caller's business.
void UnmountPoint(U32 slot)
{
    // The plain path is only logged; the prefixed one is unmounted.
    const std::string real = MountPoint(slot);
    const std::string path = P_HOST_DevicePath(real);
    for (int tries = UMOUNT_TRIES; tries > 0; tries--) {
        int rc = P_MOUNT_nUmount(path.c_str());
        int err = rc == 0 ? 0 : errno;
        log_me("Unmounting %s, retry = %d, result = %d, error = %d, %s", real.c_str(), tries, rc, err, strerror(err));
        // Only EBUSY is retried; success or any other error ends the loop.
        if (rc == 0 || err != EBUSY)
            break;
        SleepMs(s_u32RetryMs.load());
    }
}

// Logged text from the card's sysfs files: no line breaks or control bytes.
void Printable(char* text)
{
    // Edits in place: cuts at the first line break and turns other control bytes and DEL into '?',
    // so "SD\n" becomes "SD".
    for (char* p = text; *p != '\0'; p++) {
        if (*p == '\n' || *p == '\r') {
            *p = '\0';
            break;
        }
        if ((unsigned char)*p < 0x20 || (unsigned char)*p == 0x7f)
            *p = '?';
    }
}

void SetRealtime()
{
    struct sched_param sp = {};
    sp.sched_priority = 98;
    // The watch asks for SCHED_FIFO priority 98; a refusal is only logged.
    int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    if (rc != 0)
        log_me("DD_SD card watch runs at normal priority: %s", strerror(rc));
}

// Waits ms or until the watch is told to stop; true when told to stop.
bool WaitOrStop(int wakeFd, U32 ms)
{
    struct pollfd p = {wakeFd, POLLIN, 0};
    int rc;
    do {
        // The timeout is the wait itself; rc 0 means the time ran out, and an error other than
        // EINTR also returns false.
        rc = poll(&p, 1, (int)ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

} // namespace

void* DD_SD_vThread(void* arg)
{
    // The argument carries the stop eventfd as an integer.
    const int wakeFd = (int)(intptr_t)arg;
    SetRealtime();
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) {
        ERROR_error(__FILE__, __LINE__, "DD_SD inotify_init_fail");
        U_RESET_vReset(FALSE, FALSE);
    }
    const std::string dev = P_HOST_DevicePath("/dev");
    int wd = inotify_add_watch(fd, dev.c_str(), IN_CREATE | IN_DELETE);
    // errno is saved at once, before later calls can change it.
    const int err = errno;
    // A failed watch resets the unit only when P_HOST_DeviceRoot is empty; otherwise the thread
    // logs, reports ready and ends.
    if (wd < 0 && P_HOST_DeviceRoot().empty()) {
        ERROR_error(__FILE__, __LINE__, "DD_SD inotify_add_watch fail");
        U_RESET_vReset(FALSE, FALSE);
    }
    if (wd < 0) {
        // A host device tree without the folder still runs, only without
        // noticing cards come and go.
        log_me("DD_SD cannot watch %s (%s): cards are not watched", dev.c_str(), strerror(err));
        close(fd);
        s_bWatchAlive.store(false);
        ReportReady();
        return nullptr;
    }
    // Ready is reported only once the watch exists, so a card inserted after DD_SD_vInit returns
    // raises an event.
    ReportReady();
    // Last event kind per slot: a repeat of the same kind, such as the create of mmcblk0p1 after
    // mmcblk0, is dropped.
    U32 lastMask[NUM_SLOTS] = {0, 0};
    // Aligned so events can be read in place.
    alignas(struct inotify_event) char buf[512];
    bool stop = false;
    while (!stop) {
        // Waits for inotify data or the stop eventfd; false ends the loop.
        if (!P_HOST_bWaitReadable(fd, wakeFd))
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Each event is its header plus len name bytes; a header is read only when it fits in what
        // was read.
        for (ssize_t off = 0; off + (ssize_t)sizeof(struct inotify_event) <= n && !stop;) {
            const struct inotify_event* ev = (const struct inotify_event*)(buf + off);
            off += (ssize_t)sizeof(struct inotify_event) + ev->len;
            // Events of other watches and nameless ones are skipped.
            if (ev->wd != wd || ev->len == 0)
                continue;
            int num = -1;
            // "mmcblk0p1" counts as its card's "mmcblk0".
            if (sscanf(ev->name, "mmcblk%d", &num) != 1 || num < 0 || num > 2)
                continue;
            // mmcblk2 is slot 1; mmcblk0 and mmcblk1 both go to slot 0.
            const U32 slot = num == 2 ? 1 : 0;
            const U32 mask = ev->mask & (IN_CREATE | IN_DELETE);
            if (mask == 0 || mask == lastMask[slot])
                continue;
            lastMask[slot] = mask;
            // Block 0 is logged as MMC 1, the others by their own number.
            const int logged = num == 0 ? 1 : num;
            // An event carrying both bits is logged as an insertion.
            if (mask & IN_CREATE)
                log_me("DD_SD inserting MMC %d", logged);
            else
                log_me("DD_SD removing MMC %d", logged);
            // Let the card's partitions appear before the card task looks.
            if (WaitOrStop(wakeFd, s_u32EventMs.load())) {
                // A stop during the settle wait ends the thread without waking the card task.
                stop = true;
                break;
            }
            // One wake per accepted event, s_u32EventMs after it.
            WakeCardTask();
        }
    }
    // Reached on stop, read error or end of data; slot records are left as they are.
    close(fd);
    s_bWatchAlive.store(false);
    ReportReady();
    return nullptr;
}

void DD_SD_vInit(void)
{
    // A watch thread that has ended is joined so a new one can start; a live one is kept.
    if (s_watchThread != 0 && !s_bWatchAlive.load()) {
        pthread_join(s_watchThread, nullptr);
        s_watchThread = 0;
    }
    if (s_watchThread == 0) {
        if (s_watchWakeFd < 0)
            s_watchWakeFd = eventfd(0, EFD_CLOEXEC);
        if (s_watchWakeFd >= 0) {
            {
                std::lock_guard<std::mutex> lock(s_readyMutex);
                s_bWatchReady = false;
            }
            s_bWatchAlive.store(true);
            s_watchThread = L_UTILS_threadCreateSimpleThread("sd", DD_SD_vThread, (void*)(intptr_t)s_watchWakeFd);
            if (s_watchThread == 0) {
                // Creation failed: nothing waits, and cards are not watched.
                s_bWatchAlive.store(false);
            } else {
                // A card inserted once this returns is noticed.
                std::unique_lock<std::mutex> lock(s_readyMutex);
                s_readyCond.wait(lock, [] { return s_bWatchReady; });
            }
        }
    }
    static const char* const hosts[NUM_SLOTS] = {"mmc0", "mmc2"};
    for (U32 slot = 0; slot < NUM_SLOTS; slot++) {
        // Each slot starts with no card, read-only, cleared sysfs names and its host name.
        Presence(slot).store(NO_CARD_PRESENT, std::memory_order_release);
        SD_STATUS& s = s_sd[slot];
        memset(s.cDeviceName, 0, sizeof s.cDeviceName);
        memset(s.cFullName, 0, sizeof s.cFullName);
        memset(s.dir_name, 0, sizeof s.dir_name);
        s.nLogicalID = 0;
        snprintf(s.cDeviceName, sizeof s.cDeviceName, "%s", hosts[slot]);
        s.bReadOnly = TRUE;
    }
    // Mounts left over from an earlier run.
    UnmountPoint(0);
    // Both mount points are unmounted before any card is looked for.
    UnmountPoint(1);
}

// Finds the slot's card in sysfs: the first entry under the host named host plus ':' that fits
// cFullName, then the first mmcblk entry in its block folder, which sets nLogicalID. For example
// entry "mmc0:0001" with block "mmcblk0" gives dir_name "/sys/class/mmc_host/mmc0/mmc0:0001" and
// nLogicalID 0. The names are written once an entry is found, even if the block step then fails.
BOOLEAN DD_SD_vFindDevice(U32 slot)
{
    if (slot >= NUM_SLOTS)
        return FALSE;
    SD_STATUS* s = &s_sd[slot];
    // The board's path is kept; the device root goes in front only to open
    // it, so a long one does not overflow the status.
    const std::string host = std::string("/sys/class/mmc_host/") + s->cDeviceName;
    DIR* d = opendir(P_HOST_DevicePath(host).c_str());
    if (d == nullptr)
        return FALSE;
    const std::string prefix = std::string(s->cDeviceName) + ":";
    std::string entry;
    while (struct dirent* e = readdir(d)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 && strlen(e->d_name) < sizeof s->cFullName) {
            entry = e->d_name;
            break;
        }
    }
    closedir(d);
    if (entry.empty())
        return FALSE;
    // Refuses a path that would not fit dir_name with its slash and terminator.
    if (host.size() + 1 + entry.size() >= sizeof s->dir_name)
        return FALSE;
    snprintf(s->cFullName, sizeof s->cFullName, "%s", entry.c_str());
    snprintf(s->dir_name, sizeof s->dir_name, "%s/%s", host.c_str(), entry.c_str());

    const std::string block = P_HOST_DevicePath(std::string(s->dir_name) + "/block");
    d = opendir(block.c_str());
    if (d == nullptr)
        return FALSE;
    BOOLEAN found = FALSE;
    while (struct dirent* e = readdir(d)) {
        int num = -1;
        if (strncmp(e->d_name, "mmcblk", 6) == 0) {
            if (sscanf(e->d_name, "mmcblk%d", &num) == 1 && num >= 0 && num <= 9) {
                s->nLogicalID = num;
                found = TRUE;
            }
            // Only the first mmcblk entry counts; a number outside 0 to 9 is a failure, not a
            // skip.
            break;
        }
    }
    closedir(d);
    return found;
}

BOOLEAN DD_SD_bMount(int nBlockDeviceID, U32 slot)
{
    // Block numbers above 9 are refused, the range DD_SD_vFindDevice accepts.
    if (slot >= NUM_SLOTS || nBlockDeviceID < 0 || nBlockDeviceID > 9)
        return FALSE;
    P_MOUNT_vSync();
    const std::string mnt = P_HOST_DevicePath(MountPoint(slot));
    for (int attempt = 0; attempt < MOUNT_ATTEMPTS; attempt++) {
        // For block 0, attempts 0 to 2 mount /dev/mmcblk0p1 and attempts 3 to 5 /dev/mmcblk0, with
        // a retry wait after each failure but the last.
        const bool whole = attempt >= PARTITION_ATTEMPTS;
        std::string dev = "/dev/mmcblk" + std::to_string(nBlockDeviceID) + (whole ? "" : "p1");
        dev = P_HOST_DevicePath(dev);
        // FAT with relaxed name checking and the card flags.
        int rc = P_MOUNT_nMount(dev.c_str(), mnt.c_str(), "msdos", CARD_MOUNT_FLAGS, "check=r");
        int err = rc == 0 ? 0 : errno;
        bool readOnly = false;
        // A medium refused as read-only is mounted again read-only in the same attempt.
        if (rc != 0 && err == EROFS) {
            rc = P_MOUNT_nMount(dev.c_str(), mnt.c_str(), "msdos", CARD_MOUNT_FLAGS | MS_RDONLY, "check=r");
            err = rc == 0 ? 0 : errno;
            readOnly = rc == 0;
        }
        if (rc == 0) {
            s_sd[slot].bReadOnly = readOnly ? TRUE : FALSE;
            return TRUE;
        }
        // Only whole-device failures are logged.
        if (whole)
            log_me("mount failed %d, %s", err, strerror(err));
        if (attempt + 1 < MOUNT_ATTEMPTS)
            SleepMs(s_u32RetryMs.load());
    }
    return FALSE;
}

// Only logs up to five bytes of the card's sysfs type file; an unreadable file logs an empty type,
// and nothing is stored.
void DD_SD_vFetchType(U32 slot)
{
    if (slot >= NUM_SLOTS)
        return;
    char text[6] = {0};
    const std::string path = P_HOST_DevicePath(std::string(s_sd[slot].dir_name) + "/type");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = read(fd, text, 5);
        text[n > 0 ? n : 0] = '\0';
        close(fd);
    }
    Printable(text);
    log_me("%s:%d type = %s", "./Working/SOURCE/Platform/AM335X/dd_sd", 647, text);
}

// Finds, mounts and logs the type before marking the slot present; every card is recorded as
// SD_CARD_PRESENT, and a failure leaves presence untouched.
BOOLEAN DD_SD_bInitCard(U32 slot)
{
    if (!DD_SD_vFindDevice(slot))
        return FALSE;
    if (!DD_SD_bMount(s_sd[slot].nLogicalID, slot))
        return FALSE;
    DD_SD_vFetchType(slot);
    // The release store makes the record written before it visible to tasks that read presence
    // with acquire.
    Presence(slot).store(SD_CARD_PRESENT, std::memory_order_release);
    // Another card, or the same one mended: its refused files are named anew.
    U_FILE_vForgetRefusals((int)slot);
    return TRUE;
}

BOOLEAN DD_SD_bIsCardPresent(U32 slot)
{
    // Here presence only means the sysfs entries exist; the call also rewrites the names and
    // nLogicalID.
    return DD_SD_vFindDevice(slot);
}

BOOLEAN DD_SD_bIsHardwareWriteEnabled(U32 slot)
{
    if (slot >= NUM_SLOTS)
        return FALSE;
    // TRUE only after a read-write mount; no mount reads as FALSE.
    return s_sd[slot].bReadOnly ? FALSE : TRUE;
}

CARD_PRESENT DD_SD_eReadCardType(U32 slot)
{
    if (slot >= NUM_SLOTS)
        return NO_CARD_PRESENT;
    return Presence(slot).load(std::memory_order_acquire);
}

void DD_SD_vUmount(U32 slot)
{
    if (slot >= NUM_SLOTS)
        return;
    UnmountPoint(slot);
    // Presence drops to no card even when the unmount failed.
    Presence(slot).store(NO_CARD_PRESENT, std::memory_order_release);
    s_sd[slot].bReadOnly = TRUE;
    U_FILE_vForgetRefusals((int)slot);
}

// Write protection and the query callback are accepted and ignored.
void DD_SD_vWriteProtect(U32, int)
{
}

void DD_SD_vSetCallback(RUDIRARAS_QUERY_CALLBACK*)
{
}

const SD_STATUS* DD_SD_psGetStatus(U32 slot)
{
    return slot < NUM_SLOTS ? &s_sd[slot] : nullptr;
}

// Presence is stored last, with release, so its readers see the copied fields.
void DD_SD_vRestoreStatus(U32 slot, const SD_STATUS* psStatus)
{
    if (slot >= NUM_SLOTS || psStatus == nullptr)
        return;
    SD_STATUS& s = s_sd[slot];
    memcpy(s.cDeviceName, psStatus->cDeviceName, sizeof s.cDeviceName);
    memcpy(s.cFullName, psStatus->cFullName, sizeof s.cFullName);
    memcpy(s.dir_name, psStatus->dir_name, sizeof s.dir_name);
    s.nLogicalID = psStatus->nLogicalID;
    s.bReadOnly = psStatus->bReadOnly;
    Presence(slot).store(psStatus->eCardPresent, std::memory_order_release);
}

void DD_SD_vSetDelays(U32 u32RetryMs, U32 u32EventMs)
{
    s_u32RetryMs.store(u32RetryMs);
    s_u32EventMs.store(u32EventMs);
}

void DD_SD_vSetWakeHook(DD_SD_WAKE pfn)
{
    s_pfnWake.store(pfn);
}

// Writing the eventfd ends the thread's waits; the thread is joined before the eventfd is closed.
// With no thread nothing happens.
void DD_SD_vStopWatch(void)
{
    if (s_watchThread == 0)
        return;
    U64 one = 1;
    ssize_t w = write(s_watchWakeFd, &one, sizeof one);
    (void)w;
    pthread_join(s_watchThread, nullptr);
    s_watchThread = 0;
    close(s_watchWakeFd);
    s_watchWakeFd = -1;
}
