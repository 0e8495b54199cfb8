#include "platform/u_file.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_utils.h"
#include "platform/p_host.h"

namespace {

char* PoolString(const std::string& s)
{
    if (s.size() >= U_FILE_NAME_SIZE)
        return nullptr;
    char* p = (char*)H_MEMORY_pvMalloc(U_FILE_NAME_SIZE);
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A ".." component would lead out of the folder the name is put in.
bool LeadsUp(const char* name)
{
    const char* p = name;
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return true;
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return false;
}

// Names from a card go to the log: no control bytes.
std::string Printable(const char* s)
{
    std::string out;
    for (; *s != '\0' && out.size() < 200; ++s)
        out += ((unsigned char)*s < 0x20 || *s == 0x7F) ? '?' : *s;
    return out;
}

bool IsLinkAt(int dir, const std::string& name)
{
    struct stat st;
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The folder of path's last part, opened from root without following a link
// below root; its descriptor, with the last part in *pLast. -1 with errno.
int OpenFolderBelow(const char* root, const char* path, std::string* pLast)
{
    if (root == nullptr || path == nullptr || root[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    size_t rootLen = strlen(root);
    while (rootLen > 1 && root[rootLen - 1] == '/')
        --rootLen;
    const bool slashRoot = rootLen == 1 && root[0] == '/';
    if (strncmp(path, root, rootLen) != 0 || (!slashRoot && path[rootLen] != '/')) {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> parts;
    for (const char* p = path + rootLen; *p != '\0';) {
        while (*p == '/')
            ++p;
        const char* end = strchr(p, '/');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == 0)
            break;
        std::string part(p, len);
        if (part == "." || part == "..") {
            errno = EINVAL;
            return -1;
        }
        parts.push_back(part);
        p += len;
    }
    if (parts.empty()) {
        errno = EISDIR;
        return -1;
    }
    const std::string top(root, rootLen);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int err = errno;
        // A link to a folder is refused as a link, not as "no folder".
        if (next < 0 && err == ENOTDIR && IsLinkAt(fd, parts[i]))
            err = ELOOP;
        close(fd);
        fd = next;
        errno = err;
    }
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP)
            log_me("files: %s leads through a link, not followed", Printable(path).c_str());
        errno = err;
        return -1;
    }
    *pLast = parts.back();
    return fd;
}

FILE* Stream(int fd, const char* mode)
{
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode);
    if (f == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

} // namespace

int U_FILE_nOpenBelow(const char* root, const char* path, int flags, mode_t mode)
{
    std::string last;
    const int dir = OpenFolderBelow(root, path, &last);
    if (dir < 0)
        return -1;
    // Non-blocking until the kind is known: a FIFO or device named like a
    // card file would otherwise hold the caller in open() for good.
    int fd = openat(dir, last.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    int err = errno;
    // With O_DIRECTORY a link may show as "not a folder".
    if (fd < 0 && err != ELOOP && IsLinkAt(dir, last))
        err = ELOOP;
    close(dir);
    if (fd < 0 && err == ELOOP)
        log_me("files: %s is a link, not followed", Printable(path).c_str());
    if (fd >= 0) {
        struct stat st = {};
        const bool folder = (flags & O_DIRECTORY) != 0;
        if (fstat(fd, &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
            err = !folder && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            log_me("files: %s is not a regular file, not opened", Printable(path).c_str());
            close(fd);
            fd = -1;
        } else if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            err = errno;
            close(fd);
            fd = -1;
        }
    }
    errno = err;
    return fd;
}

int U_FILE_nCreateBelow(const char* root, const char* path, mode_t mode)
{
    std::string last;
    const int dir = OpenFolderBelow(root, path, &last);
    if (dir < 0)
        return -1;
    struct stat st;
    if (fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        if (S_ISLNK(st.st_mode))
            log_me("files: %s was a link, removed before writing", Printable(path).c_str());
        unlinkat(dir, last.c_str(), 0);
    }
    // Whatever is still there (a folder, or a link put in meanwhile) makes
    // this fail rather than redirect it.
    const int fd = openat(dir, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const int err = errno;
    close(dir);
    if (fd < 0 && err == EEXIST)
        log_me("files: %s is in the way, not written", Printable(path).c_str());
    errno = err;
    return fd;
}

int U_FILE_nOpenInPlace(const char* path, int flags)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    // A relative name lies below the working folder.
    if (path[0] != '/')
        return U_FILE_nOpenBelow(".", (std::string("./") + path).c_str(), flags);
    const std::string full(path);
    std::string root;
    const std::string devroot = P_HOST_DeviceRoot();
    std::string rest = full;
    if (!devroot.empty() && full.compare(0, devroot.size(), devroot) == 0)
        rest.erase(0, devroot.size());
    const std::string app = L_UTILS_cpGetPathnamePtr();
    if (rest.compare(0, 8, "/mnt/mmc") == 0 && rest.size() > 10 && isdigit((unsigned char)rest[8]) &&
        rest[9] == '/')
        root = full.substr(0, full.size() - rest.size() + 9);
    else if (full.size() > app.size() + 1 && full.compare(0, app.size(), app) == 0 && full[app.size()] == '/')
        root = app;
    else
        root = full.substr(0, full.rfind('/'));
    if (root.empty())
        root = "/";
    return U_FILE_nOpenBelow(root.c_str(), path, flags);
}

FILE* U_FILE_pfOpenInPlace(const char* path) { return Stream(U_FILE_nOpenInPlace(path, O_RDONLY), "rb"); }

FILE* U_FILE_pfOpenBelow(const char* root, const char* path)
{
    return Stream(U_FILE_nOpenBelow(root, path, O_RDONLY), "rb");
}

FILE* U_FILE_pfCreateBelow(const char* root, const char* path, mode_t mode)
{
    return Stream(U_FILE_nCreateBelow(root, path, mode), "wb");
}

char* U_FILE_psCreateDeviceName(const char* psDevice, const int numUnit)
{
    if (psDevice == nullptr)
        return nullptr;
    const char unit = (char)('0' + numUnit);
    const std::string root = L_UTILS_cpGetPathnamePtr();
    std::string folder;
    if (strcmp(psDevice, "mmc") == 0)
        folder = P_HOST_DevicePath(std::string("/mnt/mmc") + unit) + "/";
    else if (strcmp(psDevice, "mvn") == 0)
        folder = numUnit == 0 ? root + "/" : root + "/data" + unit + "/";
    else
        folder = root + "/" + psDevice + unit + "/";
    return PoolString(folder);
}

char* U_FILE_psComposeFileName(const char* psDevice, const char* psFileName)
{
    if (psDevice == nullptr || psFileName == nullptr || LeadsUp(psFileName))
        return nullptr;
    return PoolString(std::string(psDevice) + psFileName);
}

BOOLEAN U_FILE_bCheckExtension(const char* pcFileName, const char* pcExtension)
{
    if (pcFileName == nullptr || pcExtension == nullptr)
        return FALSE;
    const size_t n = strlen(pcFileName);
    const size_t e = strlen(pcExtension);
    if (e == 0 || n <= e)
        return FALSE;
    if (pcFileName[n - e - 1] != '.')
        return FALSE;
    return strcasecmp(pcFileName + n - e, pcExtension) == 0 ? TRUE : FALSE;
}

BOOLEAN U_FILE_vAddExtension(char* pcFileName, const char* pcExtension, size_t nSize)
{
    if (pcFileName == nullptr || pcExtension == nullptr)
        return FALSE;
    const size_t n = strnlen(pcFileName, nSize);
    const size_t e = strlen(pcExtension);
    if (n + 1 + e + 1 > nSize)
        return FALSE;
    pcFileName[n] = '.';
    memcpy(pcFileName + n + 1, pcExtension, e + 1);
    return TRUE;
}

void U_FILE_vIsolateFileName(const char* pcFullName, char* pShortName, size_t nSize)
{
    if (pShortName == nullptr || nSize == 0)
        return;
    pShortName[0] = '\0';
    if (pcFullName == nullptr)
        return;
    const char* slash = strrchr(pcFullName, '/');
    const char* name = slash ? slash + 1 : pcFullName;
    const size_t len = strlen(name);
    if (len < nSize)
        memcpy(pShortName, name, len + 1);
}

void U_FILE_vMarkDeviceName(char* pFileName)
{
    if (pFileName == nullptr)
        return;
    // Card paths lie under the device root on the host; the rule applies
    // to the board path behind it.
    const std::string root = P_HOST_DeviceRoot();
    char* p = pFileName;
    if (!root.empty() && strncmp(p, root.c_str(), root.size()) == 0 && p[root.size()] == '/')
        p += root.size();
    if (p[0] != '/')
        return;
    if (strncmp(p + 1, "mnt", 3) != 0) {
        p[1] = '\0';
        return;
    }
    for (char* q = p + 1; *q != '\0'; q++) {
        if (isdigit((unsigned char)*q)) {
            q[1] = '\0';
            return;
        }
    }
}
