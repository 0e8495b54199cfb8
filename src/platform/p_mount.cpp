/*
 * On the board, mount, umount and sync go straight to the system calls. With a device root set, a
 * mount replaces the empty mount-point folder with a symlink to the folder the device path
 * resolves to. That mount is recorded, with its read-only flag, in a list guarded by s_mutex.
 * Unmount removes the link and restores an empty folder. Tests can make writable mounts fail as
 * write-protected or make some unmounts fail as busy.
 */
#include "platform/p_mount.h"

#include <errno.h>
#include <limits.h>
#include <mutex>
#include <stdlib.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/p_host.h"

namespace {

struct HostMount {
    std::string dir;
    BOOLEAN bReadOnly;
};

std::mutex s_mutex;
std::vector<HostMount> s_mounts;
// Both are read and changed only under s_mutex.
BOOLEAN s_bWriteProtected = FALSE;
int s_nBusy = 0;

bool OnHost()
{
    // The environment is read on every call, so each call follows the root in force at that
    // moment.
    return !P_HOST_DeviceRoot().empty();
}

HostMount* FindMount(const std::string& dir)
{
    for (HostMount& m : s_mounts)
        if (m.dir == dir)
            return &m;
    return nullptr;
}

int Fail(int err)
{
    errno = err;
    return -1;
}

int HostMountLocked(const char* pcDevice, const char* pcDir, unsigned long ulFlags)
{
    struct stat st;
    if (stat(pcDevice, &st) != 0)
        return Fail(ENOENT); // no such partition
    // On the host the device must be a folder; a plain file gives EINVAL.
    if (!S_ISDIR(st.st_mode))
        return Fail(EINVAL); // no file system the stand-in knows
    char target[PATH_MAX];
    // The link points at the resolved absolute path, so it does not depend on the working
    // directory.
    if (realpath(pcDevice, target) == nullptr)
        return Fail(ENOENT);
    struct stat dst;
    if (lstat(pcDir, &dst) != 0)
        return Fail(ENOENT);
    // A link already at the mount point, or a recorded mount there, counts as mounted and gives
    // EBUSY.
    if (S_ISLNK(dst.st_mode) || FindMount(pcDir) != nullptr)
        return Fail(EBUSY);
    if (!S_ISDIR(dst.st_mode))
        return Fail(ENOTDIR);
    if (s_bWriteProtected && !(ulFlags & MS_RDONLY))
        return Fail(EROFS);
    // The empty mount point folder is replaced by a link to the card's folder.
    if (rmdir(pcDir) != 0)
        return Fail(EBUSY);
    // If linking fails, the folder is made again so the mount point is left empty, and symlink's
    // errno is returned.
    if (symlink(target, pcDir) != 0) {
        int e = errno;
        mkdir(pcDir, 0755);
        return Fail(e);
    }
    // Recorded with pcDir as given, so later lookups match only the same spelling.
    s_mounts.push_back({pcDir, (ulFlags & MS_RDONLY) ? (BOOLEAN)TRUE : (BOOLEAN)FALSE});
    return 0;
}

int HostUmountLocked(const char* pcDir)
{
    struct stat st;
    if (lstat(pcDir, &st) != 0)
        return Fail(ENOENT);
    HostMount* m = FindMount(pcDir);
    // A real folder is no mount point and gives EINVAL before the list is consulted.
    if (!S_ISLNK(st.st_mode))
        return Fail(EINVAL); // not a mount point
    // An unrecorded link is removed without using up a busy count.
    if (m == nullptr) {
        // A mount left by an earlier run of the unit (a reboot would have dropped it).
        unlink(pcDir);
        mkdir(pcDir, 0755);
        return 0;
    }
    // Each refused unmount uses up one count: after P_MOUNT_vHostSetBusy(2), two recorded unmounts
    // fail and the third succeeds.
    if (s_nBusy > 0) {
        s_nBusy--;
        return Fail(EBUSY);
    }
    unlink(pcDir);
    mkdir(pcDir, 0755);
    s_mounts.erase(s_mounts.begin() + (m - s_mounts.data()));
    return 0;
}

} // namespace

int P_MOUNT_nMount(const char* pcDevice, const char* pcDir, const char* pcType, unsigned long ulFlags,
                   const char* pcData)
{
    if (!OnHost())
        return mount(pcDevice, pcDir, pcType, ulFlags, pcData);
    std::lock_guard<std::mutex> lock(s_mutex);
    return HostMountLocked(pcDevice, pcDir, ulFlags);
}

int P_MOUNT_nUmount(const char* pcDir)
{
    if (!OnHost())
        return umount(pcDir);
    std::lock_guard<std::mutex> lock(s_mutex);
    return HostUmountLocked(pcDir);
}

void P_MOUNT_vSync(void)
{
    if (!OnHost())
        sync();
}

BOOLEAN P_MOUNT_bIsReadOnlyPath(const char* pcPath)
{
    if (pcPath == nullptr || !OnHost())
        return FALSE;
    std::string path(pcPath);
    std::lock_guard<std::mutex> lock(s_mutex);
    // Only paths strictly below a read-only mount match. With dir "/mnt/mmc0", neither "/mnt/mmc0"
    // itself nor "/mnt/mmc01/x" matches.
    for (const HostMount& m : s_mounts)
        if (m.bReadOnly && path.size() > m.dir.size() && path.compare(0, m.dir.size(), m.dir) == 0 &&
            path[m.dir.size()] == '/')
            return TRUE;
    return FALSE;
}

void P_MOUNT_vHostSetWriteProtected(BOOLEAN bProtected)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Only later mounts are affected; existing mounts keep their flag.
    s_bWriteProtected = bProtected;
}

void P_MOUNT_vHostSetBusy(int nCount)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_nBusy = nCount;
}
