#include "platform/u_file.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <map>
#include <unordered_set>
#include <vector>

#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "platform/dd_sd.h"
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

// The card slot of a full (device-root) path on a card, else -1.
int CardSlotOf(const char* path)
{
    std::string rest(path);
    const std::string devroot = P_HOST_DeviceRoot();
    if (!devroot.empty() && rest.compare(0, devroot.size(), devroot) == 0)
        rest.erase(0, devroot.size());
    if (rest.compare(0, 8, "/mnt/mmc") == 0 && rest.size() > 10 && isdigit((unsigned char)rest[8]) && rest[9] == '/')
        return rest[8] - '0';
    return -1;
}

// Refusals already named. A file is read again on every frame that wants it:
// its refusal is named once while its card stays in (a file off the cards
// once), and past a bound the rest go unnamed. Each card slot and the files
// off the cards keep their own memory: files off the cards, never forgotten,
// must not leave a card's refusals unnamed, nor one card's the other's.
constexpr size_t REFUSALS_NAMED = 256;
struct REFUSALS {
    std::unordered_set<std::string> named;
    bool bFull = false;
};
std::mutex s_refusalsMutex;
std::map<int, REFUSALS> s_refusals; // by card slot, -1 off the cards

void Refused(const char* path, const char* what)
{
    {
        std::lock_guard<std::mutex> lock(s_refusalsMutex);
        REFUSALS& r = s_refusals[CardSlotOf(path)];
        if (r.named.count(path) != 0)
            return;
        if (r.named.size() >= REFUSALS_NAMED) {
            if (!r.bFull)
                log_me("files: more files refused; they are not named");
            r.bFull = true;
            return;
        }
        r.named.insert(path);
    }
    log_me("files: %s %s", Printable(path).c_str(), what);
}

U_FILE_KIND KindOf(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return U_FILE_KIND_LINK;
    if (S_ISDIR(st.st_mode))
        return U_FILE_KIND_FOLDER;
    return S_ISREG(st.st_mode) ? U_FILE_KIND_FILE : U_FILE_KIND_OTHER;
}

bool IsLinkAt(int dir, const std::string& name)
{
    struct stat st;
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The folder of path's last part, opened from root without following a link
// below root; its descriptor, with the last part in *pLast. -1 with errno (a
// link on the way: ELOOP, named in the log unless bQuiet).
int OpenFolderBelow(const char* root, const char* path, std::string* pLast, bool bQuiet = false)
{
    if (root == nullptr || path == nullptr || root[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    size_t rootLen = strlen(root);
    while (rootLen > 1 && root[rootLen - 1] == '/')
        --rootLen;
    const bool slashRoot = rootLen == 1 && root[0] == '/';
    if (strncmp(path, root, rootLen) != 0 || (!slashRoot && path[rootLen] != '/' && path[rootLen] != '\0')) {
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
        if (err == ELOOP && !bQuiet)
            Refused(path, "leads through a link, not followed");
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

// Reader threads of U_FILE_nReadAtWithin. A reader whose read was given up
// serves again once that read ends; one whose read never ends stays with it.
struct READ_JOB {
    int fd = -1; // a duplicate, closed by the reader
    size_t n = 0;
    off_t offset = 0;
    std::unique_ptr<unsigned char[]> data; // the reader's own: a late read lands here
    ssize_t got = -1;
    int err = 0;
    bool done = false;
    bool givenUp = false;
};

struct READER {
    std::mutex m;
    std::condition_variable cv;
    std::shared_ptr<READ_JOB> job;
};

// Readers stuck beyond this many: further reads fail at once (EAGAIN).
constexpr size_t MAX_READERS = 8;
constexpr auto READ_SLICE = std::chrono::milliseconds(50);

// Readers are detached and may give themselves back after the statics of
// the exit are destroyed: the list is never destroyed.
std::mutex& s_readersMutex = *new std::mutex;
std::vector<READER*>& s_idleReaders = *new std::vector<READER*>;
size_t s_nReaders = 0;
std::atomic<U_FILE_PREAD> s_pfnRead{nullptr};

void GiveBack(READER* r)
{
    std::lock_guard<std::mutex> lock(s_readersMutex);
    s_idleReaders.push_back(r);
}

void* ReaderMain(void* p)
{
    READER* r = static_cast<READER*>(p);
    for (;;) {
        std::shared_ptr<READ_JOB> job;
        {
            std::unique_lock<std::mutex> lock(r->m);
            r->cv.wait(lock, [r] { return r->job != nullptr && !r->job->done; });
            job = r->job;
        }
        const U_FILE_PREAD hook = s_pfnRead.load();
        errno = 0;
        const ssize_t got = hook != nullptr ? hook(job->fd, job->data.get(), job->n, job->offset)
                                            : pread(job->fd, job->data.get(), job->n, job->offset);
        const int err = errno;
        close(job->fd);
        bool givenUp = false;
        {
            std::lock_guard<std::mutex> lock(r->m);
            job->got = got;
            job->err = err;
            job->done = true;
            givenUp = job->givenUp;
            r->job = nullptr;
        }
        r->cv.notify_all();
        if (givenUp)
            GiveBack(r);
    }
    return nullptr;
}

// A forked child has none of the readers: it starts its own.
void ForkPrepare() { s_readersMutex.lock(); }
void ForkParent() { s_readersMutex.unlock(); }
void ForkChild()
{
    s_idleReaders.clear();
    s_nReaders = 0;
    s_readersMutex.unlock();
}

constexpr size_t READER_STACK_BYTES = 256 * 1024;

READER* TakeReader()
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(ForkPrepare, ForkParent, ForkChild); });
    std::lock_guard<std::mutex> lock(s_readersMutex);
    if (!s_idleReaders.empty()) {
        READER* r = s_idleReaders.back();
        s_idleReaders.pop_back();
        return r;
    }
    if (s_nReaders >= MAX_READERS)
        return nullptr;
    READER* r = new READER;
    // Created quietly: a reader appears during a tool's dump as well, whose
    // output must hold only what the tool prints.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, READER_STACK_BYTES);
    pthread_t th;
    const int rc = pthread_create(&th, &attr, ReaderMain, r);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete r;
        return nullptr;
    }
    pthread_detach(th);
    s_nReaders++;
    return r;
}

} // namespace

int U_FILE_nOpenBelow(const char* root, const char* path, int flags, mode_t mode)
{
    std::string last;
    const int dir = OpenFolderBelow(root, path, &last);
    // The root itself, asked for as a folder: taken as it is.
    if (dir < 0 && errno == EISDIR && (flags & O_DIRECTORY) != 0)
        return open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        Refused(path, "is a link, not followed");
    if (fd >= 0) {
        struct stat st = {};
        const bool folder = (flags & O_DIRECTORY) != 0;
        if (fstat(fd, &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
            err = !folder && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            Refused(path, "is not a regular file, not opened");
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

namespace {

// Where a full path lies: the root it is looked up below (its card's mount
// point, the application root, else its own folder; "." for a relative
// name) and the path as looked up. FALSE (EINVAL) for no path.
bool PlaceOf(const char* path, bool bFolder, std::string* pRoot, std::string* pFull)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return false;
    }
    std::string full = path[0] == '/' ? std::string(path) : std::string("./") + path;
    // A folder's trailing "/" (or "/.") would leave its own name out of the check.
    while (bFolder) {
        if (full.size() > 1 && full.back() == '/')
            full.pop_back();
        else if (full.size() > 2 && full.compare(full.size() - 2, 2, "/.") == 0)
            full.resize(full.size() - 2);
        else
            break;
    }
    if (path[0] != '/') {
        *pRoot = ".";
        *pFull = full;
        return true;
    }
    std::string root;
    const std::string devroot = P_HOST_DeviceRoot();
    std::string rest = full;
    if (!devroot.empty() && full.compare(0, devroot.size(), devroot) == 0)
        rest.erase(0, devroot.size());
    const std::string app = L_UTILS_cpGetPathnamePtr();
    // A card's mount point itself is its own root.
    if (rest.compare(0, 8, "/mnt/mmc") == 0 && rest.size() >= 9 && isdigit((unsigned char)rest[8]) &&
        (rest.size() == 9 || rest[9] == '/'))
        root = full.substr(0, full.size() - rest.size() + 9);
    else if (full.size() > app.size() + 1 && full.compare(0, app.size(), app) == 0 && full[app.size()] == '/')
        root = app;
    else
        root = full.substr(0, full.rfind('/'));
    if (root.empty())
        root = "/";
    *pRoot = root;
    *pFull = full;
    return true;
}

} // namespace

int U_FILE_nOpenInPlace(const char* path, int flags)
{
    std::string root, full;
    if (!PlaceOf(path, (flags & O_DIRECTORY) != 0, &root, &full))
        return -1;
    return U_FILE_nOpenBelow(root.c_str(), full.c_str(), flags);
}

U_FILE_KIND U_FILE_eKindInPlace(const char* path, struct stat* pSt)
{
    std::string root, full, last;
    if (!PlaceOf(path, true, &root, &full))
        return U_FILE_KIND_NONE;
    // Asked only: a link on the way is an answer, not a refusal to name.
    const int dir = OpenFolderBelow(root.c_str(), full.c_str(), &last, true);
    if (dir < 0 && errno == EISDIR) {
        // The root itself, taken as it is.
        struct stat st;
        if (stat(root.c_str(), &st) != 0)
            return U_FILE_KIND_NONE;
        if (pSt != nullptr)
            *pSt = st;
        return KindOf(st);
    }
    if (dir < 0)
        return errno == ELOOP ? U_FILE_KIND_LINK : U_FILE_KIND_NONE;
    struct stat st;
    const int rc = fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int err = errno;
    close(dir);
    errno = err;
    if (rc != 0)
        return U_FILE_KIND_NONE;
    if (pSt != nullptr)
        *pSt = st;
    return KindOf(st);
}

FILE* U_FILE_pfOpenInPlace(const char* path) { return Stream(U_FILE_nOpenInPlace(path, O_RDONLY), "rb"); }

DIR* U_FILE_pdOpenDirInPlace(const char* path)
{
    const int fd = U_FILE_nOpenInPlace(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return nullptr;
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return d;
}

U_FILE_KIND U_FILE_eKindIn(DIR* pDir, const char* name, struct stat* pSt)
{
    struct stat st;
    if (pDir == nullptr || name == nullptr || fstatat(dirfd(pDir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return U_FILE_KIND_NONE;
    if (pSt != nullptr)
        *pSt = st;
    return KindOf(st);
}

BOOLEAN U_FILE_bFindNameIn(const char* folder, const char* name, U_FILE_KIND want, std::string* pFound)
{
    // Asked only: a folder that is not there (a link, say) is no refusal to name.
    if (name == nullptr || U_FILE_eKindInPlace(folder, nullptr) != U_FILE_KIND_FOLDER)
        return FALSE;
    DIR* d = U_FILE_pdOpenDirInPlace(folder);
    if (d == nullptr)
        return FALSE;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0)
            continue;
        const U_FILE_KIND kind = U_FILE_eKindIn(d, e->d_name, nullptr);
        if (kind == U_FILE_KIND_NONE || kind == U_FILE_KIND_LINK || (want != U_FILE_KIND_NONE && kind != want))
            continue;
        *pFound = e->d_name;
        found = true;
        if (strcmp(e->d_name, name) == 0)
            break;
    }
    closedir(d);
    return found ? TRUE : FALSE;
}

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

ssize_t U_FILE_nReadAtWithin(int fd, void* pBuf, size_t n, off_t offset, U_FILE_GIVE_UP pfnGiveUp, void* pCtx)
{
    READER* r = TakeReader();
    if (r == nullptr) {
        errno = EAGAIN;
        return -1;
    }
    auto job = std::make_shared<READ_JOB>();
    job->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (job->fd < 0) {
        const int err = errno;
        GiveBack(r);
        errno = err;
        return -1;
    }
    job->n = n;
    job->offset = offset;
    job->data.reset(new unsigned char[n > 0 ? n : 1]);
    std::unique_lock<std::mutex> lock(r->m);
    r->job = job;
    r->cv.notify_all();
    while (!r->cv.wait_for(lock, READ_SLICE, [&job] { return job->done; })) {
        if (pfnGiveUp == nullptr)
            continue;
        lock.unlock();
        const bool stop = pfnGiveUp(pCtx) != FALSE;
        lock.lock();
        if (stop && !job->done) {
            job->givenUp = true; // the reader comes back to the pool by itself
            errno = ECANCELED;
            return -1;
        }
    }
    lock.unlock();
    GiveBack(r);
    if (job->got > 0)
        memcpy(pBuf, job->data.get(), (size_t)job->got);
    errno = job->err;
    return job->got;
}

void U_FILE_vSetReadHook(U_FILE_PREAD pfn) { s_pfnRead.store(pfn); }

void U_FILE_vForgetRefusals(int slot)
{
    std::lock_guard<std::mutex> lock(s_refusalsMutex);
    if (slot < 0)
        s_refusals.clear();
    else
        s_refusals.erase(slot);
}

namespace {

struct CARD_WATCH {
    int slot;
    bool bShownAtStart;
};

// The card is seen going: its slot showed a card when the read began and
// shows none now. A slot that showed none from the start (files laid out
// without the card driver) is no sign of a pull.
BOOLEAN CardSeenGoing(void* pCtx)
{
    const CARD_WATCH* w = static_cast<const CARD_WATCH*>(pCtx);
    return w->bShownAtStart && DD_SD_eReadCardType((U32)w->slot) == NO_CARD_PRESENT ? TRUE : FALSE;
}

// A file's bytes read whole, as a stream.
struct MEM_STREAM {
    std::vector<char> data;
    size_t pos;
};

ssize_t MemStreamRead(void* pCookie, char* pBuf, size_t n)
{
    MEM_STREAM* m = static_cast<MEM_STREAM*>(pCookie);
    const size_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    const size_t take = n < left ? n : left;
    if (take > 0)
        memcpy(pBuf, m->data.data() + m->pos, take);
    m->pos += take;
    return (ssize_t)take;
}

// New position from base and offset; -1 (EINVAL) before the start or beyond off64_t.
int SeekFrom(off64_t base, off64_t* pOffset)
{
    if ((*pOffset > 0 && base > INT64_MAX - *pOffset) || base + *pOffset < 0) {
        errno = EINVAL;
        return -1;
    }
    *pOffset = base + *pOffset;
    return 0;
}

int MemStreamSeek(void* pCookie, off64_t* pOffset, int whence)
{
    MEM_STREAM* m = static_cast<MEM_STREAM*>(pCookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (off64_t)m->pos : (off64_t)m->data.size();
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        errno = EINVAL;
        return -1;
    }
    if (SeekFrom(base, pOffset) != 0)
        return -1;
    m->pos = (size_t)*pOffset;
    return 0;
}

int MemStreamClose(void* pCookie)
{
    delete static_cast<MEM_STREAM*>(pCookie);
    return 0;
}

} // namespace

FILE* U_FILE_pfReadInPlace(const char* path, size_t nMax)
{
    const int fd = U_FILE_nOpenInPlace(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    if ((unsigned long long)st.st_size > nMax) {
        char what[96];
        snprintf(what, sizeof what, "holds %lld bytes, more than the %zu its kind can have: not read",
                 (long long)st.st_size, nMax);
        Refused(path, what);
        close(fd);
        errno = EFBIG;
        return nullptr;
    }
    const size_t size = (size_t)st.st_size;
    const int slot = CardSlotOf(path);
    CARD_WATCH watch = {slot, slot >= 0 && DD_SD_eReadCardType((U32)slot) != NO_CARD_PRESENT};
    std::vector<char> data(size);
    size_t got = 0;
    while (got < size) {
        // Only a card can go away under a read; the unit's own files are read here.
        const ssize_t r = slot >= 0
                              ? U_FILE_nReadAtWithin(fd, data.data() + got, size - got, (off_t)got, CardSeenGoing, &watch)
                              : pread(fd, data.data() + got, size - got, (off_t)got);
        if (r < 0 && errno == EINTR && slot < 0)
            continue;
        if (r < 0) {
            const int err = errno;
            close(fd);
            errno = err;
            return nullptr;
        }
        if (r == 0)
            break; // the file got shorter: what was there is the file
        got += (size_t)r;
    }
    close(fd);
    data.resize(got);
    MEM_STREAM* m = new MEM_STREAM{std::move(data), 0};
    cookie_io_functions_t io = {MemStreamRead, nullptr, MemStreamSeek, MemStreamClose};
    FILE* f = fopencookie(m, "rb", io);
    if (f == nullptr) {
        const int err = errno;
        delete m;
        errno = err;
    }
    return f;
}

namespace {

// A card file's stream: its position and the watch on its card.
struct CARD_STREAM {
    int fd;
    off_t pos;
    CARD_WATCH watch;
};

ssize_t CardStreamRead(void* pCookie, char* pBuf, size_t n)
{
    CARD_STREAM* s = static_cast<CARD_STREAM*>(pCookie);
    const ssize_t got = U_FILE_nReadAtWithin(s->fd, pBuf, n, s->pos, CardSeenGoing, &s->watch);
    if (got > 0)
        s->pos += got;
    return got;
}

int CardStreamSeek(void* pCookie, off64_t* pOffset, int whence)
{
    CARD_STREAM* s = static_cast<CARD_STREAM*>(pCookie);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = s->pos;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(s->fd, &st) != 0)
            return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (SeekFrom((off64_t)base, pOffset) != 0)
        return -1;
    s->pos = (off_t)*pOffset;
    return 0;
}

int CardStreamClose(void* pCookie)
{
    CARD_STREAM* s = static_cast<CARD_STREAM*>(pCookie);
    const int rc = close(s->fd);
    delete s;
    return rc;
}

} // namespace

FILE* U_FILE_pfOpenInPlaceWithin(const char* path)
{
    const int slot = path != nullptr ? CardSlotOf(path) : -1;
    if (slot < 0)
        return U_FILE_pfOpenInPlace(path);
    const int fd = U_FILE_nOpenInPlace(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    CARD_STREAM* s = new CARD_STREAM{fd, 0, {slot, DD_SD_eReadCardType((U32)slot) != NO_CARD_PRESENT}};
    cookie_io_functions_t io = {CardStreamRead, nullptr, CardStreamSeek, CardStreamClose};
    FILE* f = fopencookie(s, "rb", io);
    if (f == nullptr) {
        const int err = errno;
        close(fd);
        delete s;
        errno = err;
    }
    return f;
}
