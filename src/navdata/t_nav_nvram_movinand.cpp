#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "kernel/l_seam.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_utils.h"
#include "navdata/u_nav_track.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace tnavnvram {
void (*g_pfnBatchStep)(void) = NULL;
void (*g_pfnLiveWrite)(void) = NULL;
void (*g_pfnFolderEmptied)(const char*) = NULL;
int (*g_pfnMarkFlush)(int) = NULL;
int (*g_pfnTopUnlink)(const char*) = NULL;
int (*g_pfnReadFault)(const char*, long) = NULL;
int (*g_pfnRemoveFault)(const char*) = NULL;
int (*g_pfnWriteFault)(const char*) = NULL;
} // namespace tnavnvram

namespace {

constexpr U32 STATE_NORMAL_RUN = 3;
constexpr U32 STATE_POINT_OF_SALE = 6;

std::string s_root;
bool s_bRootSet = false;
// Counted by the live-track write too, which runs without RES_NAV_DATA.
std::atomic<U32> s_u32WriteFailures{0};
// The live file's size, and how many times the live track was erased: a
// write composed before an erase is dropped. Changed under s_liveMutex, which
// is held for the files' names only, never across a write's data or sync.
std::atomic<S32> s_currentTrackOffset{0};
std::atomic<U32> s_u32LiveErasures{0};
std::mutex s_liveMutex;
TRACK s_sharedTrack;
U8 s_trackBytes[NAV_TRACK_BYTES + NAV_FILE_HEADER_BYTES];
T_NAV_NVRAM_SERVICES s_upper = {};
std::atomic<bool> s_bMissingSaid{false};
// Moved on after every change to a track's file, so that a copy kept with
// the number read before its load is known to be stale.
std::atomic<U32> s_au32TrackGeneration[NAV_MAX_TRACKS];

void trackChanged(U32 nIndex)
{
    if (nIndex < NAV_MAX_TRACKS)
        s_au32TrackGeneration[nIndex].fetch_add(1);
}

void allTracksChanged()
{
    for (std::atomic<U32>& g : s_au32TrackGeneration)
        g.fetch_add(1);
}

// Every track counts as changed when the scope ends, however it ends.
struct AllTracksChangedAtEnd {
    bool bTracks;
    ~AllTracksChangedAtEnd()
    {
        if (bTracks)
            allTracksChanged();
    }
};

// An entry the record module has not filled in is said once; the caller
// then does without it.
bool installed(bool bPresent, const char* pName)
{
    if (!bPresent && !s_bMissingSaid.exchange(true))
        log_me("nav flash: %s is not installed\n", pName);
    return bPresent;
}

std::string root() { return s_bRootSet ? s_root : std::string(L_UTILS_cpGetPathnamePtr()); }
std::string dirPath(const char* name) { return root() + "/" + name; }
std::string recordPath(const char* dir, U32 index) { return dirPath(dir) + "/" + std::to_string(index); }

const char* const kWpts = "wpts";
const char* const kRoutes = "routes";
const char* const kTracks = "tracks";
const char* const kCrTrack = "cr_track";

bool flashAllowed(BOOLEAN bOverride)
{
    if (bOverride)
        return true;
    U32 state = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_CCST, &state, &valid, NULL))
        return false;
    return state != STATE_POINT_OF_SALE;
}

bool normalRun()
{
    U32 state = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(FCID_CCST, &state, &valid, NULL) && state == STATE_NORMAL_RUN;
}

void failure(const char* what, const std::string& path, int err)
{
    s_u32WriteFailures++;
    log_me("nav flash: %s %s failed: %s\n", what, path.c_str(), strerror(err));
}

bool writeAll(int fd, const U8* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= (size_t)w;
    }
    return true;
}

void syncDir(const std::string& dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Slot, route and track records held back while a batch is open, by final
// path: the bytes to write, or none for a delete. They reach flash together
// when the batch closes.
struct Pending {
    const char* dir;
    U32 index;
    bool bDelete;
    std::vector<U8> bytes;
};
bool s_bBatch = false;
std::map<std::string, Pending> s_batched;

bool batched(const char* dir) { return s_bBatch && (dir == kWpts || dir == kRoutes || dir == kTracks); }

// The list of a closing batch's changes, put in place once every new record
// is on flash: while it exists the batch counts as done, and a start after a
// cut finishes it. One line per change ("w wpts 5": "5.tmp" renamed over
// "5"; "d routes 2": "2" deleted), then "end". A list this run could not
// finish starts with the line "unfinished".
const char* const kJournal = "navbatch";
const char* const kUnfinished = "unfinished";

// Put down, once the new folders of a whole-set replacement are on flash,
// before the first of them is swapped in: a start that finds it swaps in the
// rest.
const char* const kReplaced = "navreplace";

// The mark is down but a new folder could not be swapped in, or the list of
// changes of the old set or the mark itself could not be removed: the new
// set counts, and is read from beside its place until a later change or
// start finishes the swap. Changes wait (fail) meanwhile, as the swap
// replaces the folders they would go to and the mark voids the lists they
// would put down. Read by track loads of any task.
std::atomic<bool> s_bSwapPending{false};

// Put down before an erase of the whole store removes anything: from then
// on the store counts as empty, and a start that finds the mark removes
// what is left. While something cannot be removed the erase stays pending:
// nothing is read, and changes and live-track writes wait for it.
const char* const kErased = "naverase";
std::atomic<bool> s_bErasePending{false};
bool readyForChange();

// The last start could not read all of the store: a record or a folder
// (its open, listing or read failed, not "no such file"), or the list of a
// batch's changes. What it could not read stays on flash as it is, and the
// store takes no change until a start reads everything: a change could be
// written over a record it never read, be undone by a kept step of a list
// it could not read, or leave a group it could not read naming nothing.
std::atomic<bool> s_bNotReadWhole{false};
// The list itself could not be read: every "N.tmp" may be a kept write.
bool s_bListUnread = false;

// Items on flash that wait for a group link, one hexadecimal id a line and
// "end": read at start, written whole by rename. Without it an item no
// group names could not be told from one the boater deleted.
const char* const kUnlinked = "navunlinked";
std::vector<U16> s_unlinked;
// The list was found damaged: which items wait cannot be told.
bool s_bUnlinkedUnknown = false;

// The live track's files, oldest first: "track.1", "track.2" and "track.3",
// the last begun beside them when "track.2" could not be set aside or the
// run could not read the files before it. Points go to the newest; a start
// reads them in order. Under s_liveMutex, with s_currentTrackOffset (the
// bytes of the file points go to that are on flash).
struct LiveFiles {
    // The file points go to; 0 when none can take them in this run.
    int current = 2;
    // Files up to this one could not be read at the last start (0: none).
    // They hold points the run does not hold: it neither clears nor cuts
    // them, and writes after them only.
    int unread = 0;
    // Points composed that did not reach flash yet: written with the next,
    // after the offset.
    std::vector<U8> pending;
    // The boater was told that points do not reach flash.
    bool told = false;
};
LiveFiles s_live;

void batchStep()
{
    if (tnavnvram::g_pfnBatchStep != NULL)
        tnavnvram::g_pfnBatchStep();
}

struct Step {
    bool bDelete;
    const char* dir;
    U32 index;
};

// What the list on flash still names after a rename or delete of its batch
// failed. Until it is done, the list (and for a write, the record's ".tmp")
// holds the only copy of that change: a later change to the same record
// finishes it first, and fails while it still cannot be finished, and the
// record is read as the step leaves it.
std::vector<Step> s_unfinished;

// The same for the tracks, for track loads of any task: TRACK_KEPT_WRITE,
// the track is read from its ".tmp"; TRACK_KEPT_DELETE, it is gone.
constexpr U8 TRACK_KEPT_WRITE = 1;
constexpr U8 TRACK_KEPT_DELETE = 2;
std::atomic<U8> s_au8TrackKept[NAV_MAX_TRACKS];

void setUnfinished(std::vector<Step> steps)
{
    s_unfinished = std::move(steps);
    U8 kept[NAV_MAX_TRACKS] = {};
    for (const Step& s : s_unfinished)
        if (s.dir == kTracks && s.index < NAV_MAX_TRACKS)
            kept[s.index] = s.bDelete ? TRACK_KEPT_DELETE : TRACK_KEPT_WRITE;
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        s_au8TrackKept[t] = kept[t];
}

bool sameRecord(const Step& s, const char* dir, U32 index) { return s.dir == dir && s.index == index; }

const Step* keptStep(const char* dir, U32 index)
{
    for (const Step& s : s_unfinished)
        if (strcmp(s.dir, dir) == 0 && s.index == index)
            return &s;
    return NULL;
}

bool stepDone(const Step& s)
{
    const std::string final = recordPath(s.dir, s.index);
    if (s.bDelete)
        return unlink(final.c_str()) == 0 || errno == ENOENT;
    const std::string tmp = final + ".tmp";
    struct stat st;
    if (lstat(tmp.c_str(), &st) != 0)
        return errno == ENOENT; // nothing of the batch left to put in place
    if (!S_ISREG(st.st_mode))
        return true;
    return rename(tmp.c_str(), final.c_str()) == 0;
}

std::string listText(const std::vector<Step>& steps, bool bUnfinished)
{
    std::string list = bUnfinished ? std::string(kUnfinished) + "\n" : std::string();
    for (const Step& s : steps)
        list += std::string(s.bDelete ? "d " : "w ") + s.dir + " " + std::to_string(s.index) + "\n";
    return list + "end\n";
}

// Puts a file of the root in place by rename. bEverything flushes the whole
// file system first (a batch's new records with it), else the file alone.
bool putTopFile(const char* name, const std::string& list, bool bEverything)
{
    const std::string journal = dirPath(name), tmp = journal + ".tmp";
    int fd = U_FILE_nCreateBelow(root().c_str(), tmp.c_str(), 0666);
    bool ok = fd >= 0 && writeAll(fd, reinterpret_cast<const U8*>(list.data()), list.size());
    int err = errno;
    if (ok && !bEverything && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && bEverything) {
        int rootFd = open(root().c_str(), O_RDONLY | O_DIRECTORY);
        if (rootFd < 0 || syncfs(rootFd) != 0)
            sync();
        if (rootFd >= 0)
            close(rootFd);
    }
    if (ok && rename(tmp.c_str(), journal.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        failure("write", journal, err);
        unlink(tmp.c_str());
        return false;
    }
    syncDir(root());
    return true;
}

bool putList(const std::string& list, bool bEverything) { return putTopFile(kJournal, list, bEverything); }

int unlinkTop(const std::string& path)
{
    return tnavnvram::g_pfnTopUnlink != NULL ? tnavnvram::g_pfnTopUnlink(path.c_str()) : unlink(path.c_str());
}

// Removes a file of the root (a list or a mark) and flushes the root;
// FALSE, counted as a failure, while it stays.
bool dropTopFile(const char* name)
{
    const std::string path = dirPath(name);
    if (unlinkTop(path) != 0 && errno != ENOENT) {
        failure("delete", path, errno);
        return false;
    }
    syncDir(root());
    return true;
}

bool dropList() { return dropTopFile(kJournal); }

// Tries the unfinished steps again and puts the list on flash back to those
// still failing. FALSE when the list could not be changed (it then names
// what it did before), or when a step of a record `mine` names still fails:
// that record cannot change before it is done.
template <class Mine> bool settle(Mine mine)
{
    if (s_unfinished.empty())
        return true;
    std::vector<Step> left;
    int err = 0;
    for (const Step& s : s_unfinished)
        if (!stepDone(s)) {
            if (mine(s))
                err = errno;
            left.push_back(s);
        }
    for (const char* d : {kWpts, kRoutes, kTracks})
        syncDir(dirPath(d));
    if (left.size() != s_unfinished.size() && !(left.empty() ? dropList() : putList(listText(left, true), false)))
        return false;
    setUnfinished(std::move(left));
    for (const Step& s : s_unfinished)
        if (mine(s)) {
            failure(s.bDelete ? "delete" : "write", recordPath(s.dir, s.index), err);
            return false;
        }
    return true;
}

// Before a record is written or deleted outside a batch: a step of an
// unfinished list for it is finished first.
bool finishStepFor(const char* dir, U32 index)
{
    for (const Step& s : s_unfinished)
        if (sameRecord(s, dir, index))
            return settle([&](const Step& t) { return sameRecord(t, dir, index); });
    return true;
}

void fileHeader(U8 head[NAV_FILE_HEADER_BYTES], U32 index, U8 type)
{
    for (int i = 0; i < 4; i++)
        head[i] = (U8)(NAV_FS_VERSION >> (8 * i));
    head[4] = type;
    head[5] = NAV_FILE_VERSION;
    head[6] = (U8)index;
    head[7] = (U8)(index >> 8);
}

// Writes "<index>.tmp", forces it to flash and renames it over "<index>",
// so a power cut leaves either the old or the new record, never a torn one.
bool writeRecordFile(const char* dir, U32 index, U8 type, const U8* body, size_t n)
{
    std::string final = recordPath(dir, index);
    U8 head[NAV_FILE_HEADER_BYTES];
    fileHeader(head, index, type);
    if (batched(dir)) {
        Pending& rec = s_batched[final];
        rec = Pending{dir, index, false, std::vector<U8>(head, head + sizeof head)};
        rec.bytes.insert(rec.bytes.end(), body, body + n);
        return true;
    }
    if (!readyForChange() || !finishStepFor(dir, index))
        return false;
    if (const int err = tnavnvram::g_pfnWriteFault != NULL ? tnavnvram::g_pfnWriteFault(final.c_str()) : 0) {
        failure("write", final, err);
        return false;
    }
    std::string tmp = final + ".tmp";
    // Made afresh, so a link in its place is never written through.
    int fd = U_FILE_nCreateBelow(root().c_str(), tmp.c_str(), 0666);
    if (fd < 0) {
        failure("create", tmp, errno);
        return false;
    }
    bool ok = writeAll(fd, head, sizeof head) && writeAll(fd, body, n);
    int err = errno;
    if (ok && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), final.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        failure("write", final, err);
        return false;
    }
    syncDir(dirPath(dir));
    return true;
}

bool deleteRecordFile(const char* dir, U32 index)
{
    std::string path = recordPath(dir, index);
    if (batched(dir)) {
        s_batched[path] = Pending{dir, index, true, {}};
        return true;
    }
    s_batched.erase(path);
    if (!readyForChange() || !finishStepFor(dir, index))
        return false;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        failure("delete", path, errno);
        return false;
    }
    return true;
}

void makeDir(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        log_me("nav flash: cannot create %s: %s\n", path.c_str(), strerror(errno));
}

bool parseIndex(const char* name, U32* pIndex)
{
    if (name[0] == '\0' || strlen(name) > 5)
        return false;
    U32 v = 0;
    for (const char* p = name; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (U32)(*p - '0');
    }
    if (name[0] == '0' && name[1] != '\0')
        return false; // written names have no leading zeros
    *pIndex = v;
    return true;
}

bool pointInWorld(const POINT& p) { return p.x >= -NAV_MAX_X_MM && p.x <= NAV_MAX_X_MM && p.y >= -NAV_MAX_Y_MM && p.y <= NAV_MAX_Y_MM; }

void terminateName(char* s, size_t n)
{
    s[n - 1] = '\0';
    s[n - 2] = '\0'; // also ends a wide name
}

// Contents a slot file may carry: stored and man-overboard waypoints and
// group headers and bodies; anything else cannot have been written.
bool slotSound(WAYPOINT* w)
{
    switch (w->u8Status) {
    case WPT_STATUS_STORED:
    case WPT_STATUS_MOB:
        if (!pointInWorld(w->pt))
            return false;
        terminateName(w->sName, sizeof w->sName);
        return true;
    case WPT_STATUS_GROUP_HEADER:
        terminateName(reinterpret_cast<GROUP_HEADER*>(w)->sName, sizeof w->sName);
        return true;
    case WPT_STATUS_GROUP_BODY:
        return true;
    default:
        return false;
    }
}

bool routeSound(ROUTE* r)
{
    if (r->nCount > NAV_MAX_ROUTE_POINTS)
        return false;
    for (U32 i = 0; i < r->nCount; i++)
        if (r->anWaypoint[i] >= NAV_MAX_WAYPOINTS)
            return false;
    if (r->nCount == 0 && r->u32DateTime == 0)
        return false;
    terminateName(r->sName, sizeof r->sName);
    return true;
}

bool trackHeaderSound(TRACK_HEADER* h)
{
    if (h->u16Count == 0 || h->u16Count > TRACK_MAX_POINTS || h->u16FirstDelta >= TRACK_DELTA_COUNT)
        return false;
    if (!pointInWorld(h->ptFirst) || !pointInWorld(h->ptLast) || !pointInWorld(h->ptLowerLeft) ||
        !pointInWorld(h->ptUpperRight))
        return false;
    terminateName(h->sName, sizeof h->sName);
    return true;
}

struct FolderKind {
    U8 type;
    U32 limit;
    U32 body;
};

FolderKind kindOf(const char* dir)
{
    if (strcmp(dir, kWpts) == 0)
        return {NAV_FILE_TYPE_WAYPOINT, NAV_MAX_WAYPOINTS, NAV_WAYPOINT_BYTES};
    if (strcmp(dir, kRoutes) == 0)
        return {NAV_FILE_TYPE_ROUTE, NAV_MAX_ROUTES, NAV_ROUTE_BYTES};
    return {NAV_FILE_TYPE_TRACK, NAV_MAX_TRACKS, NAV_TRACK_BYTES};
}

void dropFile(const std::string& path, const char* why)
{
    log_me("nav flash: dropping %s: %s\n", path.c_str(), why);
    unlink(path.c_str());
}

int readFault(const std::string& path, long offset)
{
    return tnavnvram::g_pfnReadFault != NULL ? tnavnvram::g_pfnReadFault(path.c_str(), offset) : 0;
}

// A file of the store opened for reading; -1 with errno set.
int openFile(const std::string& path)
{
    if (const int err = readFault(path, -1)) {
        errno = err;
        return -1;
    }
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Up to n bytes from the file's current place: fewer only at its end; -1,
// errno set, when a read fails.
ssize_t readFile(int fd, const std::string& path, void* p, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (const int err = readFault(path, (long)at)) {
            errno = err;
            return -1;
        }
        const ssize_t r = read(fd, static_cast<U8*>(p) + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += (size_t)r;
    }
    return (ssize_t)got;
}

// The whole of a file, read in pieces; FALSE, errno set, when it could not
// be opened or a read failed.
bool readWhole(const std::string& path, std::vector<U8>* pOut)
{
    pOut->clear();
    const int fd = openFile(path);
    if (fd < 0)
        return false;
    U8 buf[4096];
    ssize_t n;
    while ((n = readFile(fd, path, buf, sizeof buf)) > 0)
        pOut->insert(pOut->end(), buf, buf + n);
    const int err = errno;
    close(fd);
    errno = err;
    return n == 0;
}

// A folder of the store opened for listing; NULL with errno set.
DIR* openToList(const std::string& path)
{
    if (const int err = readFault(path, -1)) {
        errno = err;
        return NULL;
    }
    return opendir(path.c_str());
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Deletes every file of a folder, then the folder.
void removeDir(const char* pPath)
{
    AllTracksChangedAtEnd touched{true};
    DIR* d = opendir(pPath);
    if (d == NULL)
        return;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string entry = std::string(pPath) + "/" + e->d_name;
        if (unlink(entry.c_str()) != 0)
            log_me("nav flash: cannot delete %s: %s\n", entry.c_str(), strerror(errno));
    }
    closedir(d);
    if (tnavnvram::g_pfnFolderEmptied != NULL)
        tnavnvram::g_pfnFolderEmptied(pPath);
    if (rmdir(pPath) != 0)
        log_me("nav flash: cannot remove %s: %s\n", pPath, strerror(errno));
}

// A folder of a whole-set replacement ("wpts.new", "wpts.old"): removed
// with its files; anything else in its place, a link included, only the
// entry.
void removeAside(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        removeDir(path.c_str());
    else
        unlink(path.c_str());
}

int removeFault(const std::string& path)
{
    return tnavnvram::g_pfnRemoveFault != NULL ? tnavnvram::g_pfnRemoveFault(path.c_str()) : 0;
}

// Whatever stands at a path of the store, for its erase: a folder with all
// it holds (a fault may leave one where a file should be, and with it in
// place the erase could never end), anything else as an entry (a link
// alone, never what it names). Each removal is a step a test may cut the
// work off at; what cannot go is logged and stays.
void removeAll(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    int err = removeFault(path);
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (struct dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            closedir(d);
        }
        for (const std::string& name : names)
            removeAll(path + "/" + name);
        if (tnavnvram::g_pfnFolderEmptied != NULL)
            tnavnvram::g_pfnFolderEmptied(path.c_str());
        if (err == 0 && rmdir(path.c_str()) != 0)
            err = errno;
    } else if (err == 0 && unlink(path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0)
        log_me("nav flash: cannot remove %s: %s\n", path.c_str(), strerror(err));
    else
        batchStep();
}

bool isRealDir(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeFolders()
{
    for (const char* d : {kWpts, kRoutes, kTracks, kCrTrack})
        makeDir(dirPath(d));
}

// Does the steps of a list on flash, each tried twice, and puts the list
// back to those that still fail (kept for a later change or start), or
// removes it when none does. While the list cannot be changed it still
// names every step, and every step is kept.
void finishSteps(const std::vector<Step>& steps, bool bListedUnfinished)
{
    std::vector<Step> left;
    for (const Step& s : steps) {
        if (!stepDone(s)) {
            const int err = errno;
            if (!stepDone(s)) {
                failure(s.bDelete ? "delete" : "write", recordPath(s.dir, s.index), err);
                left.push_back(s);
            }
        }
        batchStep();
    }
    for (const char* d : {kWpts, kRoutes, kTracks})
        syncDir(dirPath(d));
    const bool unchanged = bListedUnfinished && left.size() == steps.size();
    if (unchanged || (left.empty() ? dropList() : putList(listText(left, true), false)))
        setUnfinished(std::move(left));
    else
        setUnfinished(steps);
}

// A list of the root read whole (up to 1 MiB); FALSE when there is none, or
// when it cannot be read, which `unreadable` is told (with the errno): a
// list that cannot be read is not an absent one.
template <class Unreadable> bool readTopFile(const std::string& path, std::vector<U8>* pBytes, Unreadable unreadable)
{
    pBytes->clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            unreadable(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        unreadable(EISDIR);
        return false;
    }
    if (st.st_size < 1 << 20 && !readWhole(path, pBytes)) {
        if (errno != ENOENT)
            unreadable(errno);
        return false;
    }
    return true;
}

// At start, a batch whose list of changes is in place: cut off after it, or
// left by a run whose rename or delete failed. Its new records are on flash
// as temporaries (or already renamed), so its renames and deletes are done
// again; one that still fails stays listed, as in the run, and the load
// reads its record as the step leaves it. Without the list the temporaries
// are dropped by the load, and the old records stand.
void finishBatch()
{
    setUnfinished({});
    const std::string journal = dirPath(kJournal);
    unlink((journal + ".tmp").c_str());
    // The list is put down whole (flushed, then renamed into place): one
    // that cannot be read is a fault of the device, not a cut write. It
    // stays, with the records it names, for a start that can read it.
    auto unreadable = [&](int err) {
        s_bNotReadWhole = true;
        s_bListUnread = true;
        log_me("nav flash: cannot read the batch list %s: %s; kept, and no change is saved until a start reads it\n",
               journal.c_str(), strerror(err));
    };
    std::vector<U8> bytes;
    if (!readTopFile(journal, &bytes, unreadable))
        return;
    const std::string list(bytes.begin(), bytes.end());
    if (list.size() < 4 || list.compare(list.size() - 4, 4, "end\n") != 0) {
        log_me("nav flash: dropping a damaged batch list\n");
        unlink(journal.c_str());
        return;
    }
    const bool bUnfinished = list.compare(0, strlen(kUnfinished) + 1, std::string(kUnfinished) + "\n") == 0;
    if (bUnfinished)
        log_me("nav flash: finishing a batch an earlier run could not finish\n");
    else
        log_me("nav flash: finishing a batch cut off by a power loss\n");
    std::vector<Step> steps;
    size_t at = 0;
    for (size_t nl; (nl = list.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = list.substr(at, nl - at);
        const size_t sp = line.find(' ', 2);
        if (line.size() < 5 || (line[0] != 'w' && line[0] != 'd') || line[1] != ' ' || sp == std::string::npos)
            continue;
        const std::string dir = line.substr(2, sp - 2);
        const char* const d = dir == kWpts ? kWpts : dir == kRoutes ? kRoutes : dir == kTracks ? kTracks : NULL;
        U32 index = 0;
        if (d == NULL || !parseIndex(line.c_str() + sp + 1, &index) || index >= kindOf(d).limit)
            continue;
        steps.push_back(Step{line[0] == 'd', d, index});
    }
    finishSteps(steps, bUnfinished);
    if (!s_unfinished.empty())
        log_me("nav flash: %u steps of the batch still fail; kept for a later change or start\n",
               (unsigned)s_unfinished.size());
}

bool isRegular(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a folder of the set is read from: beside its place while a new
// folder waits to be swapped in; nowhere ("") while an erase waits.
std::string readDir(const char* name)
{
    if (s_bErasePending)
        return std::string();
    const std::string dir = dirPath(name);
    return s_bSwapPending && isRealDir(dir + ".new") ? dir + ".new" : dir;
}

// With every new folder in: the list of changes, which names records of the
// old set, and then the mark go; then what is left beside the folders.
// FALSE, the swap still pending, while the list or the mark stays.
bool endSwap()
{
    const bool ok = dropList() && dropTopFile(kReplaced);
    s_bSwapPending = !ok;
    if (!ok) {
        log_me("nav flash: the replacement of the whole set ends once its mark can go\n");
        return false;
    }
    batchStep();
    for (const char* d : {kWpts, kRoutes, kTracks}) {
        removeAside(dirPath(d) + ".old");
        removeAside(dirPath(d) + ".new"); // only something that was never a folder
        batchStep();
    }
    return true;
}

// With the mark down the old set is void: every new folder not yet in place
// goes in, the old one moved aside, or removed where it stands when the
// place aside cannot be cleared. TRUE once all are in and the swap has
// ended. Else the swap stays pending.
bool swapInRest()
{
    bool all = true;
    for (const char* d : {kWpts, kRoutes, kTracks}) {
        const std::string dir = dirPath(d);
        if (!isRealDir(dir + ".new"))
            continue;
        removeAside(dir + ".old");
        if (rename(dir.c_str(), (dir + ".old").c_str()) != 0 && errno != ENOENT)
            removeAside(dir);
        if (rename((dir + ".new").c_str(), dir.c_str()) != 0) {
            failure("rename", dir + ".new", errno);
            all = false;
        }
    }
    syncDir(root());
    allTracksChanged();
    if (!all) {
        s_bSwapPending = true;
        log_me("nav flash: the new set is read from beside its folders until it can be swapped in\n");
        return false;
    }
    return endSwap();
}

// Writes an empty file and flushes it and its folder: a mark that counts
// once it is on flash. One whose flush failed is removed; one that cannot
// be removed either may be found by the next start, so it counts as put
// down (TRUE) and goes as the work it marks ends.
bool putMark(const char* name)
{
    const std::string mark = dirPath(name);
    int fd = U_FILE_nCreateBelow(root().c_str(), mark.c_str(), 0666);
    bool ok = fd >= 0 && (tnavnvram::g_pfnMarkFlush != NULL ? tnavnvram::g_pfnMarkFlush(fd) : fsync(fd)) == 0;
    int err = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        failure("write", mark, err);
        for (int attempt = 0; attempt < 2 && isRegular(mark); attempt++)
            if (unlinkTop(mark) != 0 && errno != ENOENT)
                failure("delete", mark, errno);
        if (!isRegular(mark))
            return false;
        log_me("nav flash: %s stays, and counts as put down\n", mark.c_str());
    }
    syncDir(root());
    return true;
}

// With the erase's mark down: everything of the store goes, the mark last.
// FALSE, the erase still pending, while anything cannot be removed.
bool eraseRest()
{
    {
        // First, so that a live-track write composed before finds the count
        // moved on and starts no file while the folder is emptied.
        std::lock_guard<std::mutex> live(s_liveMutex);
        s_u32LiveErasures.fetch_add(1);
        s_currentTrackOffset = 0;
    }
    AllTracksChangedAtEnd touched{true};
    std::vector<std::string> paths;
    for (const char* d : {kWpts, kRoutes, kTracks, kCrTrack})
        paths.push_back(dirPath(d));
    for (const char* d : {kWpts, kRoutes, kTracks})
        for (const char* aside : {".old", ".new"})
            paths.push_back(dirPath(d) + aside);
    // A list of changes names records that are gone now; a replacement's
    // mark, folders that are gone too.
    for (const char* f : {kJournal, kReplaced, kUnlinked})
        paths.push_back(dirPath(f));
    paths.push_back(dirPath(kJournal) + ".tmp");
    paths.push_back(dirPath(kUnlinked) + ".tmp");
    bool all = true;
    for (const std::string& p : paths) {
        removeAll(p);
        if (exists(p)) {
            s_u32WriteFailures++;
            log_me("nav flash: cannot remove %s\n", p.c_str());
            all = false;
        }
    }
    syncDir(root());
    all = all && dropTopFile(kErased);
    s_bErasePending = !all;
    if (!all) {
        log_me("nav flash: the erase of the store ends once everything can go\n");
        return false;
    }
    // What a start could not read is gone with the rest.
    s_bNotReadWhole = false;
    s_bListUnread = false;
    s_unlinked.clear();
    s_bUnlinkedUnknown = false;
    {
        std::lock_guard<std::mutex> live(s_liveMutex);
        s_live = LiveFiles{};
    }
    batchStep();
    return true;
}

// An erase that waits is tried again; TRUE once none waits. One that ends
// here, in the run, lets the root group built meanwhile go down.
bool endWaitingErase()
{
    if (!s_bErasePending)
        return true;
    if (!eraseRest())
        return false;
    makeFolders();
    if (installed(s_upper.pfnEraseEnded != NULL, "T_NAV_GROUP_DATA_vPutRootDown"))
        s_upper.pfnEraseEnded();
    return true;
}

// Before a change: a pending erase or swap is tried again, and the change
// fails while it still cannot be done, or while the last start could not
// read everything.
bool readyForChange()
{
    if (!endWaitingErase())
        return false;
    if (s_bNotReadWhole) {
        s_u32WriteFailures++;
        log_me("nav flash: no change is saved until a start reads the whole store\n");
        return false;
    }
    return !s_bSwapPending || swapInRest();
}

// At start, a whole-set replacement that did not end. With its mark in place
// it counts as done: every new folder not yet swapped in is (or, while one
// cannot be, the set is read from beside it), and a batch list from before
// it goes with the old set. Without the mark the new set was
// never complete and goes; a folder moved aside without a mark comes back.
void finishReplacement()
{
    s_bSwapPending = false;
    if (isRegular(dirPath(kReplaced))) {
        log_me("nav flash: finishing a replacement of the whole set\n");
        swapInRest();
        return;
    }
    for (const char* d : {kWpts, kRoutes, kTracks}) {
        const std::string dir = dirPath(d);
        struct stat st;
        if (lstat(dir.c_str(), &st) != 0 && isRealDir(dir + ".old")) {
            log_me("nav flash: restoring %s from before an unfinished replacement\n", d);
            rename((dir + ".old").c_str(), dir.c_str());
        }
    }
    syncDir(root());
    for (const char* d : {kWpts, kRoutes, kTracks}) {
        removeAside(dirPath(d) + ".old");
        removeAside(dirPath(d) + ".new");
    }
}

// At start, the list of items waiting for a link. One that cannot be read
// is not an empty one: the start then reads the store as not whole.
void readUnlinked()
{
    s_unlinked.clear();
    s_bUnlinkedUnknown = false;
    if (s_bErasePending)
        return;
    const std::string path = dirPath(kUnlinked);
    unlink((path + ".tmp").c_str());
    auto unreadable = [&](int err) {
        s_bNotReadWhole = true;
        log_me("nav flash: cannot read %s: %s; kept, and no change is saved until a start reads it\n", path.c_str(),
               strerror(err));
    };
    std::vector<U8> bytes;
    if (!readTopFile(path, &bytes, unreadable))
        return;
    const std::string text(bytes.begin(), bytes.end());
    std::vector<U16> ids;
    bool ended = false;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = text.substr(at, nl - at);
        if (line == "end") {
            ended = nl + 1 == text.size();
            break;
        }
        char* end = NULL;
        const unsigned long id = strtoul(line.c_str(), &end, 16);
        if (line.empty() || line.size() > 4 || *end != 0 || id == NAV_ID_NONE)
            break;
        if (std::find(ids.begin(), ids.end(), (U16)id) == ids.end())
            ids.push_back((U16)id);
    }
    if (!ended) {
        s_bUnlinkedUnknown = true;
        log_me("nav flash: the list of items waiting for a group link is damaged\n");
        return;
    }
    s_unlinked = std::move(ids);
}

std::string unlinkedText(const std::vector<U16>& ids)
{
    std::string text;
    char line[8];
    for (U16 id : ids) {
        snprintf(line, sizeof line, "%04X\n", (unsigned)id);
        text += line;
    }
    return text + "end\n";
}

} // namespace

void T_NAV_NVRAM_vSetServices(const T_NAV_NVRAM_SERVICES* pServices)
{
    s_upper = pServices ? *pServices : T_NAV_NVRAM_SERVICES{};
}

void T_NAV_NVRAM_vSetRoot(const char* pRoot)
{
    s_bRootSet = pRoot != NULL;
    s_root = pRoot != NULL ? pRoot : "";
    setUnfinished({});
    s_bSwapPending = false;
    s_bErasePending = false;
    s_bNotReadWhole = false;
    s_bListUnread = false;
    s_unlinked.clear();
    s_bUnlinkedUnknown = false;
    {
        std::lock_guard<std::mutex> live(s_liveMutex);
        s_live = LiveFiles{};
        s_currentTrackOffset = 0;
    }
    allTracksChanged();
}

const char* T_NAV_NVRAM_pGetRoot(void)
{
    static std::string r;
    r = root();
    return r.c_str();
}

void T_NAV_NVRAM_vInit(void)
{
    makeDir(root());
    setUnfinished({});
    s_bSwapPending = false;
    s_bNotReadWhole = false;
    s_bListUnread = false;
    // An erase whose mark is down goes before anything else: what it
    // removes, a replacement or a list of changes included, is void.
    s_bErasePending = isRegular(dirPath(kErased));
    if (s_bErasePending) {
        log_me("nav flash: finishing an erase of the whole store\n");
        eraseRest();
    }
    if (!s_bErasePending)
        finishReplacement();
    makeFolders();
    // A list of changes while a replacement's mark is down names the old set.
    if (!s_bErasePending && !s_bSwapPending)
        finishBatch();
    readUnlinked();
    allTracksChanged();
}

void T_NAV_NVRAM_vRemoveDir(const char* pPath)
{
    if (pPath != NULL)
        removeDir(pPath);
}

BOOLEAN T_NAV_NVRAM_bBeginErase(void)
{
    // The commit point: from the mark on the store counts as empty. A mark
    // already down stays; an erase that cannot put one down changes nothing.
    return isRegular(dirPath(kErased)) || putMark(kErased) ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_vErase(void)
{
    if (!T_NAV_NVRAM_bBeginErase())
        return FALSE;
    batchStep();
    s_bSwapPending = false;
    setUnfinished({});
    s_bErasePending = true;
    eraseRest();
    return TRUE;
}

void T_NAV_NVRAM_vScan(TRACK_HEADER* pTrackHeader, WAYPOINT* pWaypoint, S32* pnWaypointsUsed, ROUTE* pRoute)
{
    T_NAV_NVRAM_vScanData(pWaypoint, kWpts, pnWaypointsUsed);
    T_NAV_NVRAM_vScanData(pRoute, kRoutes, NULL);
    T_NAV_NVRAM_vScanData(pTrackHeader, kTracks, NULL);
}

void T_NAV_NVRAM_vScanData(void* pNavData, const char* pDirName, S32* s32Out)
{
    std::string dir = readDir(pDirName);
    FolderKind kind = kindOf(pDirName);
    // Damaged track files are dropped or cut on the way.
    AllTracksChangedAtEnd touched{kind.type == NAV_FILE_TYPE_TRACK};
    // Without the record bytes every file would look unsound and be dropped.
    bool bReadable = kind.type == NAV_FILE_TYPE_WAYPOINT ? installed(s_upper.pfnUnpackSlot != NULL, "T_NAV_DATA_vUnpackSlot")
                     : kind.type == NAV_FILE_TYPE_ROUTE  ? installed(s_upper.pfnUnpackRoute != NULL, "T_NAV_DATA_vUnpackRoute")
                                                         : installed(s_upper.pfnUnpackTrackHeader != NULL,
                                                                     "T_NAV_DATA_vUnpackTrackHeader");
    if (!bReadable || dir.empty())
        return;
    // Only a record known to be absent counts as gone; one that cannot be
    // read stays as it is, and so does every link to it.
    auto unreadable = [](const std::string& path, int err) {
        s_bNotReadWhole = true;
        log_me("nav flash: cannot read %s: %s; kept, and no change is saved until a start reads it\n", path.c_str(),
               strerror(err));
    };
    DIR* d = openToList(dir);
    if (d == NULL) {
        if (errno != ENOENT)
            unreadable(dir, errno);
        return;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == NULL) {
            if (errno != 0)
                unreadable(dir, errno);
            break;
        }
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    // A record that an unfinished step of a batch names is read as the step
    // leaves it: from its ".tmp" for a write while that is there (once
    // renamed, from its place), not at all for a delete.
    std::vector<std::pair<std::string, U32>> files;
    for (const std::string& name : names) {
        U32 index = 0;
        if (parseIndex(name.c_str(), &index)) {
            const Step* kept = keptStep(pDirName, index);
            if (kept == NULL || (!kept->bDelete && !isRegular(dir + "/" + name + ".tmp")))
                files.emplace_back(dir + "/" + name, index);
            continue;
        }
        const size_t dot = name.size() > 4 ? name.size() - 4 : 0;
        const Step* kept = dot > 0 && name.compare(dot, 4, ".tmp") == 0 &&
                                   parseIndex(name.substr(0, dot).c_str(), &index)
                               ? keptStep(pDirName, index)
                               : NULL;
        if (kept != NULL && !kept->bDelete)
            files.emplace_back(dir + "/" + name, index);
        else if (!(s_bListUnread && dot > 0 && name.compare(dot, 4, ".tmp") == 0))
            dropFile(dir + "/" + name, "not a record file"); // any other ".tmp" is a write cut off
    }
    for (const auto& [path, nameIndex] : files) {
        const int fd = openFile(path);
        if (fd < 0) {
            if (errno != ENOENT)
                unreadable(path, errno);
            continue;
        }
        // A record this start cannot read: nothing is dropped on its account.
        auto cannotRead = [&, fd](int err) {
            close(fd);
            unreadable(path, err);
        };
        struct stat st;
        if (fstat(fd, &st) != 0) {
            cannotRead(errno);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            cannotRead(EISDIR);
            continue;
        }
        U8 head[NAV_FILE_HEADER_BYTES];
        const ssize_t got = readFile(fd, path, head, sizeof head);
        if (got < 0) {
            cannotRead(errno);
            continue;
        }
        if (got < (ssize_t)sizeof head) {
            close(fd);
            dropFile(path, "short header");
            continue;
        }
        U32 magic = (U32)head[0] | ((U32)head[1] << 8) | ((U32)head[2] << 16) | ((U32)head[3] << 24);
        U8 type = head[4];
        U8 version = head[5];
        U32 index = (U32)head[6] | ((U32)head[7] << 8);
        if (magic != NAV_FS_VERSION) {
            close(fd);
            dropFile(path, "bad magic");
            continue;
        }
        if (type != kind.type) {
            close(fd); // another folder's record: not ours to load or delete
            continue;
        }
        if (index >= kind.limit || index != nameIndex) {
            close(fd);
            dropFile(path, "index out of range");
            continue;
        }
        U64 want = NAV_FILE_HEADER_BYTES + kind.body;
        if ((U64)st.st_size < want) {
            close(fd);
            dropFile(path, "short record");
            continue;
        }
        bool tooLong = (U64)st.st_size > want;
        // Of a track only its header is read here.
        U8 body[std::max({NAV_WAYPOINT_BYTES, NAV_ROUTE_BYTES, NAV_TRACK_HEADER_BYTES})];
        const size_t need = kind.type == NAV_FILE_TYPE_TRACK ? NAV_TRACK_HEADER_BYTES : kind.body;
        const ssize_t gotBody = readFile(fd, path, body, need);
        if (gotBody != (ssize_t)need) {
            cannotRead(gotBody < 0 ? errno : EIO); // shorter than it was a moment ago
            continue;
        }
        close(fd);
        bool sound = false;
        if (kind.type == NAV_FILE_TYPE_WAYPOINT) {
            WAYPOINT w;
            s_upper.pfnUnpackSlot(body, &w);
            sound = slotSound(&w);
            if (sound) {
                static_cast<WAYPOINT*>(pNavData)[index] = w;
                if (s32Out != NULL && *s32Out < (S32)index + 1)
                    *s32Out = (S32)index + 1;
                if (installed(s_upper.pfnFixBadStayfixIcon != NULL, "T_NAV_DATA_vFixBadStayfixIcon"))
                    s_upper.pfnFixBadStayfixIcon((U16)index, tooLong ? 0xFF : version, &w);
            }
        } else if (kind.type == NAV_FILE_TYPE_ROUTE) {
            ROUTE r;
            s_upper.pfnUnpackRoute(body, &r);
            sound = routeSound(&r);
            if (sound)
                static_cast<ROUTE*>(pNavData)[index] = r;
        } else {
            TRACK_HEADER h;
            s_upper.pfnUnpackTrackHeader(body, &h);
            sound = trackHeaderSound(&h);
            if (sound)
                static_cast<TRACK_HEADER*>(pNavData)[index] = h;
        }
        if (!sound) {
            dropFile(path, "unsound record");
        } else if (tooLong) {
            log_me("nav flash: %s is too long; keeping its record\n", path.c_str());
            if (kind.type != NAV_FILE_TYPE_WAYPOINT)
                truncate(path.c_str(), (off_t)want); // slot files are rewritten whole after the load
        }
    }
}

BOOLEAN T_NAV_NVRAM_vSaveWaypoint(const WAYPOINT* pWaypoint, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (u16Index >= NAV_MAX_WAYPOINTS)
        return FALSE;
    if (!flashAllowed(bOverridePointOfSale))
        return TRUE;
    if (!installed(s_upper.pfnPackSlot != NULL, "T_NAV_DATA_vPackSlot"))
        return FALSE;
    U8 body[NAV_WAYPOINT_BYTES];
    s_upper.pfnPackSlot(pWaypoint, body);
    return writeRecordFile(kWpts, u16Index, NAV_FILE_TYPE_WAYPOINT, body, sizeof body) ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_vSaveRoute(const ROUTE* pRoute, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (u16Index >= NAV_MAX_ROUTES)
        return FALSE;
    if (!flashAllowed(bOverridePointOfSale))
        return TRUE;
    if (!installed(s_upper.pfnPackRoute != NULL, "T_NAV_DATA_vPackRoute"))
        return FALSE;
    U8 body[NAV_ROUTE_BYTES];
    s_upper.pfnPackRoute(pRoute, body);
    return writeRecordFile(kRoutes, u16Index, NAV_FILE_TYPE_ROUTE, body, sizeof body) ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_vSaveTrack(const TRACK* pTrack, U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (u16Index >= NAV_MAX_TRACKS)
        return FALSE;
    if (!flashAllowed(bOverridePointOfSale))
        return TRUE;
    if (!installed(s_upper.pfnPackTrack != NULL, "T_NAV_DATA_vPackTrack"))
        return FALSE;
    static U8 body[NAV_TRACK_BYTES];
    s_upper.pfnPackTrack(pTrack, body);
    const bool ok = writeRecordFile(kTracks, u16Index, NAV_FILE_TYPE_TRACK, body, sizeof body);
    trackChanged(u16Index);
    return ok ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_vDeleteWaypoint(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (u16Index >= NAV_MAX_WAYPOINTS)
        return FALSE;
    return !flashAllowed(bOverridePointOfSale) || deleteRecordFile(kWpts, u16Index) ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_vDeleteRoute(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (u16Index >= NAV_MAX_ROUTES)
        return FALSE;
    return !flashAllowed(bOverridePointOfSale) || deleteRecordFile(kRoutes, u16Index) ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_vDeleteTrack(U16 u16Index, BOOLEAN bOverridePointOfSale)
{
    if (u16Index >= NAV_MAX_TRACKS)
        return FALSE;
    if (!flashAllowed(bOverridePointOfSale))
        return TRUE;
    const bool ok = deleteRecordFile(kTracks, u16Index);
    trackChanged(u16Index);
    return ok ? TRUE : FALSE;
}

BOOLEAN T_NAV_NVRAM_bSetUnlinked(const U16* pIds, U32 nIds, BOOLEAN bWaiting)
{
    std::vector<U16> ids = s_unlinked;
    for (U32 i = 0; pIds != NULL && i < nIds; i++) {
        const auto at = std::find(ids.begin(), ids.end(), pIds[i]);
        if (bWaiting && at == ids.end() && pIds[i] != NAV_ID_NONE)
            ids.push_back(pIds[i]);
        else if (!bWaiting && at != ids.end())
            ids.erase(at);
    }
    if (ids == s_unlinked && !s_bUnlinkedUnknown)
        return TRUE;
    if (!flashAllowed(FALSE)) {
        s_unlinked = std::move(ids);
        return TRUE;
    }
    if (!readyForChange())
        return FALSE;
    const std::string path = dirPath(kUnlinked);
    if (const int err = tnavnvram::g_pfnWriteFault != NULL ? tnavnvram::g_pfnWriteFault(path.c_str()) : 0) {
        failure("write", path, err);
        return FALSE;
    }
    if (!(ids.empty() ? dropTopFile(kUnlinked) : putTopFile(kUnlinked, unlinkedText(ids), false)))
        return FALSE;
    s_unlinked = std::move(ids);
    s_bUnlinkedUnknown = false;
    return TRUE;
}

BOOLEAN T_NAV_NVRAM_bIsUnlinked(U16 id)
{
    return std::find(s_unlinked.begin(), s_unlinked.end(), id) != s_unlinked.end() ? TRUE : FALSE;
}

std::vector<U16> T_NAV_NVRAM_vUnlinked(void) { return s_unlinked; }

BOOLEAN T_NAV_NVRAM_bUnlinkedUnknown(void) { return s_bUnlinkedUnknown ? TRUE : FALSE; }

void T_NAV_NVRAM_vBeginBatch(void) { s_bBatch = true; }

// All or nothing for the whole batch, with one flush for all the records:
// every temporary file is on flash before the list of changes is put in
// place, and that list before any record is renamed or deleted. A record
// that cannot be written drops the batch: the old records all stay. A cut
// before the list leaves the old records (the temporaries are dropped at the
// next load); after it, the next start finishes the list.
BOOLEAN T_NAV_NVRAM_bEndBatch(void)
{
    s_bBatch = false;
    std::map<std::string, Pending> recs = std::move(s_batched);
    s_batched.clear();
    if (recs.empty())
        return TRUE;
    if (!readyForChange())
        return FALSE;
    // What an earlier batch left unfinished is tried again; what still
    // fails goes into this batch's list, which takes the old one's place.
    // A record this batch changes again must have its earlier step done
    // first: its ".tmp" is about to be written over.
    if (!settle([&](const Step& s) { return recs.count(recordPath(s.dir, s.index)) != 0; }))
        return FALSE;
    std::vector<Step> steps;
    auto dropTemporaries = [&] {
        for (const Step& s : steps)
            if (!s.bDelete)
                unlink((recordPath(s.dir, s.index) + ".tmp").c_str());
    };
    for (const auto& [final, rec] : recs) {
        if (rec.bDelete) {
            steps.push_back(Step{true, rec.dir, rec.index});
            continue;
        }
        std::string tmp = final + ".tmp";
        int fd = U_FILE_nCreateBelow(root().c_str(), tmp.c_str(), 0666);
        bool ok = fd >= 0 && writeAll(fd, rec.bytes.data(), rec.bytes.size());
        int err = errno;
        if (fd >= 0 && close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            failure("write", final, err);
            unlink(tmp.c_str());
            dropTemporaries();
            return FALSE;
        }
        steps.push_back(Step{false, rec.dir, rec.index});
        batchStep();
    }
    const size_t own = steps.size();
    steps.insert(steps.end(), s_unfinished.begin(), s_unfinished.end());
    if (!putList(listText(steps, false), true)) {
        // Nothing changed on flash: the old records stay, every one.
        steps.resize(own);
        dropTemporaries();
        return FALSE;
    }
    setUnfinished(steps);
    batchStep();
    // From here the batch counts as done. A step that fails is tried once
    // more; one that still fails stays listed for the next batch or start.
    finishSteps(steps, false);
    for (const auto& [final, rec] : recs)
        if (rec.dir == kTracks)
            trackChanged(rec.index);
    return TRUE;
}

namespace {

// One record file without its own flush; the caller flushes them together.
bool writeUnsynced(const std::string& path, U32 index, U8 type, const U8* body, size_t n)
{
    U8 head[NAV_FILE_HEADER_BYTES];
    fileHeader(head, index, type);
    int fd = U_FILE_nCreateBelow(root().c_str(), path.c_str(), 0666);
    if (fd < 0) {
        failure("create", path, errno);
        return false;
    }
    bool ok = writeAll(fd, head, sizeof head) && writeAll(fd, body, n);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        failure("write", path, err);
    return ok;
}

bool writeSet(const std::string& suffix, const WAYPOINT* pWaypoint, const ROUTE* pRoute, TRACK* const* ppTrack)
{
    for (const char* d : {kWpts, kRoutes, kTracks}) {
        removeAside(dirPath(d) + suffix);
        if (mkdir((dirPath(d) + suffix).c_str(), 0777) != 0)
            return false;
    }
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        U8 st = pWaypoint[i].u8Status;
        if (st != WPT_STATUS_STORED && st != WPT_STATUS_MOB && st != WPT_STATUS_GROUP_HEADER &&
            st != WPT_STATUS_GROUP_BODY)
            continue;
        U8 body[NAV_WAYPOINT_BYTES];
        s_upper.pfnPackSlot(&pWaypoint[i], body);
        if (!writeUnsynced(dirPath(kWpts) + suffix + "/" + std::to_string(i), i, NAV_FILE_TYPE_WAYPOINT, body,
                           sizeof body))
            return false;
    }
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++) {
        if (pRoute[i].nCount == 0 && pRoute[i].u32DateTime == 0)
            continue;
        U8 body[NAV_ROUTE_BYTES];
        s_upper.pfnPackRoute(&pRoute[i], body);
        if (!writeUnsynced(dirPath(kRoutes) + suffix + "/" + std::to_string(i), i, NAV_FILE_TYPE_ROUTE, body,
                           sizeof body))
            return false;
    }
    std::vector<U8> body;
    for (U32 i = 0; i < NAV_MAX_TRACKS; i++) {
        if (ppTrack[i] == NULL || ppTrack[i]->sHeader.u16Count == 0)
            continue;
        body.resize(NAV_TRACK_BYTES);
        s_upper.pfnPackTrack(ppTrack[i], body.data());
        if (!writeUnsynced(dirPath(kTracks) + suffix + "/" + std::to_string(i), i, NAV_FILE_TYPE_TRACK, body.data(),
                           body.size()))
            return false;
    }
    // Everything on flash before any folder is swapped.
    int dirFd = open(root().c_str(), O_RDONLY | O_DIRECTORY);
    bool synced = dirFd >= 0 && syncfs(dirFd) == 0;
    if (dirFd >= 0)
        close(dirFd);
    if (!synced)
        sync();
    return true;
}

} // namespace

BOOLEAN T_NAV_NVRAM_bReplaceAll(const WAYPOINT* pWaypoint, const ROUTE* pRoute, TRACK* const* ppTrack)
{
    if (pWaypoint == NULL || pRoute == NULL || ppTrack == NULL ||
        !installed(s_upper.pfnPackSlot != NULL && s_upper.pfnPackRoute != NULL && s_upper.pfnPackTrack != NULL,
                   "T_NAV_DATA_vPackSlot"))
        return FALSE;
    // A new set still waiting beside its place goes in first: writing this
    // one would clear its folders. So does an erase still waiting: it would
    // remove them.
    if (!readyForChange())
        return FALSE;
    AllTracksChangedAtEnd touched{true};
    const char* const dirs[] = {kWpts, kRoutes, kTracks};
    const std::string kNew = ".new", kOld = ".old";
    auto dropNew = [&] {
        for (const char* d : dirs)
            removeAside(dirPath(d) + kNew);
    };
    if (!writeSet(kNew, pWaypoint, pRoute, ppTrack)) {
        dropNew();
        return FALSE;
    }
    batchStep();
    for (const char* d : dirs)
        removeAside(dirPath(d) + kOld);
    // From the mark on, a start swaps in whatever new folder is left.
    if (!putMark(kReplaced)) {
        dropNew();
        return FALSE;
    }
    batchStep();
    // had[k]: dirs[k] was there and is aside now (a missing one is no error).
    bool had[3] = {false, false, false};
    int at = 0;         // folders swapped in whole
    bool moved = false; // dirs[at] itself moved aside before its swap failed
    for (; at < 3; at++) {
        const std::string dir = dirPath(dirs[at]);
        had[at] = rename(dir.c_str(), (dir + kOld).c_str()) == 0;
        if (!had[at] && errno != ENOENT) {
            failure("rename", dir, errno);
            break;
        }
        batchStep();
        if (rename((dir + kNew).c_str(), dir.c_str()) != 0) {
            failure("rename", dir + kNew, errno);
            moved = true;
            break;
        }
        batchStep();
    }
    if (at < 3) {
        // Back to the folders we started with; only then does the mark go.
        bool back = true;
        for (int k = at; k >= 0; k--) {
            const std::string dir = dirPath(dirs[k]);
            const bool clear = k == at || rename(dir.c_str(), (dir + kNew).c_str()) == 0;
            if (!clear || ((k < at || moved) && had[k] && rename((dir + kOld).c_str(), dir.c_str()) != 0))
                back = false;
        }
        syncDir(root());
        if (back && dropTopFile(kReplaced)) {
            dropNew();
            return FALSE;
        }
        // Neither way through, or the old folders are back but the mark
        // stays: with its mark down the new set counts, as it will at the
        // next start. It goes in now if it can, else it is read from beside
        // its place and changes wait until it does.
        log_me("nav flash: a replacement could not be put back; the new set stands\n");
        setUnfinished({});
        s_batched.clear();
        swapInRest();
        return TRUE;
    }
    syncDir(root());
    // The steps of a list of changes are records of the old set; the list
    // itself goes before the mark, or the swap stays pending until it can.
    setUnfinished({});
    s_batched.clear();
    endSwap();
    return TRUE;
}

BOOLEAN T_NAV_NVRAM_bFlashAllowed(BOOLEAN bOverridePointOfSale) { return flashAllowed(bOverridePointOfSale) ? TRUE : FALSE; }

BOOLEAN T_NAV_NVRAM_bReadWhole(void) { return s_bNotReadWhole ? FALSE : TRUE; }

BOOLEAN T_NAV_NVRAM_bEraseWaits(void) { return s_bErasePending ? TRUE : FALSE; }

U32 T_NAV_NVRAM_u32GetWriteFailures(void) { return s_u32WriteFailures; }

TRACK* T_NAV_NVRAM_pLoadTrackChecked(U32 nIndex, BOOLEAN* pbLoaded)
{
    L_MUTEX_LockWait(RES_STATIC_TRACK);
    bool loaded = false;
    const std::string dir = readDir(kTracks);
    if (nIndex < NAV_MAX_TRACKS && !dir.empty() && s_au8TrackKept[nIndex] != TRACK_KEPT_DELETE) {
        // A write a batch could not finish is read from its ".tmp" while
        // that is there.
        const std::string path = dir + "/" + std::to_string(nIndex);
        int fd = s_au8TrackKept[nIndex] == TRACK_KEPT_WRITE ? openFile(path + ".tmp") : -1;
        if (fd < 0)
            fd = openFile(path);
        if (fd >= 0) {
            loaded = readFile(fd, path, s_trackBytes, sizeof s_trackBytes) == (ssize_t)sizeof s_trackBytes;
            close(fd);
        }
    }
    if (loaded && !installed(s_upper.pfnUnpackTrack != NULL, "T_NAV_DATA_vUnpackTrack"))
        loaded = false;
    if (loaded) {
        s_upper.pfnUnpackTrack(s_trackBytes + NAV_FILE_HEADER_BYTES, &s_sharedTrack);
        TRACK_HEADER& h = s_sharedTrack.sHeader;
        if (h.u16Count > TRACK_MAX_POINTS || h.u16FirstDelta >= TRACK_DELTA_COUNT)
            loaded = false;
    }
    if (!loaded) {
        // A short read must not leave another track's points behind.
        memset(&s_sharedTrack.sHeader, 0, sizeof s_sharedTrack.sHeader);
    }
    if (pbLoaded)
        *pbLoaded = loaded ? TRUE : FALSE;
    return &s_sharedTrack;
}

TRACK* T_NAV_NVRAM_pLoadTrack(U32 nIndex) { return T_NAV_NVRAM_pLoadTrackChecked(nIndex, NULL); }

U32 T_NAV_NVRAM_u32TrackGeneration(U32 nIndex) { return nIndex < NAV_MAX_TRACKS ? s_au32TrackGeneration[nIndex].load() : 0; }

void T_NAV_NVRAM_vReleaseTrack(void) { L_MUTEX_Unlock(RES_STATIC_TRACK); }

// ---- live track ----

namespace {

constexpr int kLiveFiles = 3;

std::string liveFile(int n) { return dirPath(kCrTrack) + "/track." + std::to_string(n); }

void putRecord(std::vector<U8>& out, S32 a, S32 b, U16 depth, bool wide)
{
    auto p16 = [&](U16 v) {
        out.push_back((U8)v);
        out.push_back((U8)(v >> 8));
    };
    if (wide) {
        p16((U16)a);
        p16((U16)((U32)a >> 16));
        p16((U16)b);
        p16((U16)((U32)b >> 16));
    } else {
        p16((U16)a);
        p16((U16)b);
    }
    p16(depth);
}

// Says once, until points reach flash again, that they do not.
void tellNotSaved()
{
    {
        std::lock_guard<std::mutex> live(s_liveMutex);
        if (s_live.told)
            return;
        s_live.told = true;
    }
    if (installed(s_upper.pfnLivePointsNotSaved != NULL, "T_NAV_TWR_vNoteNotSaved"))
        s_upper.pfnLivePointsNotSaved();
}

enum class Landed { WRITTEN, FAILED, CLEARED };

// Writes bytes at `at` of a live file (made when missing), anything after
// `at` cut off first (what a failed write left), the first records of a
// file forced to flash. A write that fails is cut back to `at`, so the file
// ends on a whole record, and the same bytes written there again later land
// whole. CLEARED, nothing written, when the track was cleared since
// `erasures` was read.
Landed writeLive(const std::string& path, S32 at, const std::vector<U8>& bytes, U32 erasures)
{
    const int fd = U_FILE_nOpenBelow(root().c_str(), path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        failure("append", path, errno);
        return Landed::FAILED;
    }
    {
        // A clear before the open may have left this a new file, which
        // must not start with deltas; one after it only unlinked what is
        // written here.
        std::lock_guard<std::mutex> live(s_liveMutex);
        if (s_u32LiveErasures.load() != erasures) {
            close(fd);
            return Landed::CLEARED;
        }
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && (st.st_size <= at || ftruncate(fd, at) == 0);
    int err = errno;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t w = pwrite(fd, bytes.data() + done, bytes.size() - done, (off_t)at + (off_t)done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            err = w < 0 ? errno : EIO;
        } else {
            done += (size_t)w;
        }
    }
    if (ok && at == 0 && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok)
        ftruncate(fd, at);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        failure("append", path, err);
        return Landed::FAILED;
    }
    return Landed::WRITTEN;
}

// The file points go to is full: it becomes the older part ("track.1") and
// points go on in a new file. One begun beside first takes the place of
// "track.2", which it outdates as a full file outdates all before it. Each
// step is one rename, so a cut leaves files a start reads in order; when
// "track.2" cannot be set aside, the new file is begun beside it. FALSE
// when no file can take the points. Under s_liveMutex.
bool rotateLive()
{
    if (s_live.current == kLiveFiles) {
        if (rename(liveFile(3).c_str(), liveFile(2).c_str()) != 0) {
            failure("rename", liveFile(3), errno);
            return false;
        }
        s_live.current = 2;
        s_live.unread = std::min(s_live.unread, 1);
        batchStep();
    }
    if (rename(liveFile(2).c_str(), liveFile(1).c_str()) != 0) {
        failure("rename", liveFile(2), errno);
        s_live.current = kLiveFiles;
    } else {
        s_live.unread = 0;
        batchStep();
    }
    s_currentTrackOffset = 0;
    return true;
}

} // namespace

void T_NAV_NVRAM_vComposeCurrentTrackPoint(T_NAV_NVRAM_LIVE_POINTS* pPoints, const TRACK* pTrack, U32 nDeltaIndex,
                                           U32 nLastDeltaIndex, BOOLEAN bGapPoint)
{
    bool afterUnread = false;
    if (pPoints->s32Base < 0) {
        // An erase that waits is tried again here too (the caller holds
        // RES_NAV_DATA, as a change does), so that the points recorded once
        // it can end are kept, though nothing else changes the store.
        endWaitingErase();
        std::lock_guard<std::mutex> live(s_liveMutex);
        pPoints->u32Erasures = s_u32LiveErasures.load();
        // Points that did not reach flash yet go first.
        const S32 size = s_currentTrackOffset.load() + (S32)s_live.pending.size();
        pPoints->bRotate = size > NAV_LIVE_TRACK_FILE_LIMIT - 1 ? TRUE : FALSE;
        pPoints->s32Base = pPoints->bRotate ? 0 : size;
        // A file begun after points this run could not read starts after a
        // break, as the first point of any run does.
        afterUnread = !pPoints->bRotate && s_live.unread > 0;
    }
    std::vector<U8>& out = pPoints->bytes;
    const TRACK_HEADER& h = pTrack->sHeader;
    if (pPoints->s32Base + (S32)out.size() == 0) {
        POINT p = h.ptLast;
        U16 depth = 0;
        if (nLastDeltaIndex != 0xFFFF && nDeltaIndex < TRACK_DELTA_COUNT && nLastDeltaIndex < TRACK_DELTA_COUNT) {
            U32 lastCovered = bGapPoint ? (nDeltaIndex + 2) % TRACK_DELTA_COUNT : nDeltaIndex;
            depth = pTrack->aDelta[lastCovered].u16Depth;
            // Walk back from the newest delta to the covered one.
            U32 pos = nLastDeltaIndex;
            for (U32 guard = 0; pos != lastCovered && guard < TRACK_DELTA_COUNT; guard++) {
                const TRACK_DELTA_DEPTH_TRIPLE& d = pTrack->aDelta[pos];
                bool mark = (d.x == 0x7FFF && d.y == 0x7FFF) || (d.x == (S16)0x8000 && d.y == (S16)0x8000);
                if (!mark) {
                    p.x = U_NAV_s32WrapX((S64)p.x - d.x);
                    p.y = U_NAV_s32ClampY((S64)p.y - d.y);
                }
                pos = (pos + TRACK_DELTA_COUNT - 1) % TRACK_DELTA_COUNT;
            }
        }
        putRecord(out, p.x, p.y, depth, true);
        if (bGapPoint || afterUnread) {
            putRecord(out, 0x7FFF, 0x7FFF, depth, false);
            putRecord(out, (S16)0x8000, (S16)0x8000, depth, false);
            putRecord(out, 1, 1, depth, false);
        }
    } else if (nDeltaIndex < TRACK_DELTA_COUNT) {
        for (U32 i = 0; i < (bGapPoint ? 3u : 1u); i++) {
            const TRACK_DELTA_DEPTH_TRIPLE& d = pTrack->aDelta[(nDeltaIndex + i) % TRACK_DELTA_COUNT];
            putRecord(out, d.x, d.y, d.u16Depth, false);
        }
    }
}

void T_NAV_NVRAM_vWriteCurrentTrackPoints(const T_NAV_NVRAM_LIVE_POINTS* pPoints)
{
    if (pPoints->bytes.empty())
        return;
    if (tnavnvram::g_pfnLiveWrite != NULL)
        tnavnvram::g_pfnLiveWrite();
    const U32 erasures = pPoints->u32Erasures;
    auto gone = [&] { return s_u32LiveErasures.load() != erasures || s_bErasePending; };
    std::string path;
    S32 at = 0;
    std::vector<U8> bytes;
    bool lost = false;
    {
        std::lock_guard<std::mutex> live(s_liveMutex);
        if (gone())
            return; // the track was cleared since (its points went with it), or is being
        if (pPoints->bRotate && s_live.current != 0 && !s_live.pending.empty()) {
            path = liveFile(s_live.current);
            at = s_currentTrackOffset;
            bytes = s_live.pending;
        }
    }
    if (!bytes.empty()) {
        // The last points of a full file go into it before it is set aside.
        const Landed landed = writeLive(path, at, bytes, erasures);
        std::lock_guard<std::mutex> live(s_liveMutex);
        if (landed == Landed::CLEARED || gone())
            return;
        if (landed == Landed::WRITTEN)
            s_currentTrackOffset = at + (S32)bytes.size();
        lost = landed != Landed::WRITTEN;
        s_live.pending.clear();
    }
    bool rotated = false;
    {
        std::lock_guard<std::mutex> live(s_liveMutex);
        if (gone())
            return;
        if (pPoints->bRotate && s_live.current != 0) {
            rotated = rotateLive();
            lost = lost || !rotated;
        }
        bytes.clear();
        if (s_live.current != 0 && (rotated || !pPoints->bRotate)) {
            path = liveFile(s_live.current);
            at = s_currentTrackOffset;
            bytes = s_live.pending;
            bytes.insert(bytes.end(), pPoints->bytes.begin(), pPoints->bytes.end());
        }
    }
    if (rotated)
        syncDir(dirPath(kCrTrack));
    if (bytes.empty()) {
        tellNotSaved(); // no file this run can keep them in
        return;
    }
    const Landed landed = writeLive(path, at, bytes, erasures);
    if (rotated)
        batchStep();
    {
        std::lock_guard<std::mutex> live(s_liveMutex);
        if (landed == Landed::CLEARED || gone())
            return;
        if (landed == Landed::WRITTEN) {
            s_currentTrackOffset = at + (S32)bytes.size();
            s_live.pending.clear();
            s_live.told = s_live.told && lost;
        } else {
            // Written with the next points, at the same place.
            s_live.pending = bytes;
            lost = true;
        }
    }
    if (lost)
        tellNotSaved();
}

void T_NAV_NVRAM_vAddCurrentTrackPoint(const TRACK* pTrack, U32 nDeltaIndex, U32 nLastDeltaIndex, BOOLEAN bGapPoint)
{
    T_NAV_NVRAM_LIVE_POINTS points;
    T_NAV_NVRAM_vComposeCurrentTrackPoint(&points, pTrack, nDeltaIndex, nLastDeltaIndex, bGapPoint);
    T_NAV_NVRAM_vWriteCurrentTrackPoints(&points);
}

S32 T_NAV_NVRAM_vScanCurrentTrackFile(TRACK* pTrack, const char* pFullFileName)
{
    std::vector<U8> data;
    if (!readWhole(pFullFileName, &data)) {
        if (errno == ENOENT)
            return 0;
        log_me("nav flash: cannot read %s: %s\n", pFullFileName, strerror(errno));
        return -1; // its end is not known: nothing is cut or dropped
    }
    if (data.empty())
        return 0;
    auto g16 = [&](size_t at) { return (U16)(data[at] | (data[at + 1] << 8)); };
    if (data.size() < 10) {
        dropFile(pFullFileName, "live track without its first point");
        return 0;
    }
    POINT abs{(S32)((U32)g16(0) | ((U32)g16(2) << 16)), (S32)((U32)g16(4) | ((U32)g16(6) << 16))};
    U16 absDepth = g16(8);
    if (!pointInWorld(abs)) {
        dropFile(pFullFileName, "bad first point");
        return 0;
    }
    size_t count = (data.size() - 10) / 6;
    auto rec = [&](size_t i, S16* x, S16* y, U16* d) {
        size_t at = 10 + 6 * i;
        *x = (S16)g16(at);
        *y = (S16)g16(at + 2);
        *d = g16(at + 4);
    };
    size_t i = 0;
    bool absGap = false;
    if (count >= 3) {
        S16 x0, y0, x1, y1, x2, y2;
        U16 d0, d1, d2;
        rec(0, &x0, &y0, &d0);
        rec(1, &x1, &y1, &d1);
        rec(2, &x2, &y2, &d2);
        if (x0 == 0x7FFF && y0 == 0x7FFF && x1 == (S16)0x8000 && y1 == (S16)0x8000 && x2 == 1 && y2 == 1) {
            absGap = true;
            i = 3;
        }
    }
    U_NAV_vAddTrackPoint(pTrack, abs, absDepth, absGap ? TRUE : FALSE);
    while (i < count) {
        S16 x, y;
        U16 d;
        rec(i, &x, &y, &d);
        bool gap = false;
        if (x == 0x7FFF && y == 0x7FFF && i + 2 < count) {
            S16 x1, y1;
            U16 d1;
            rec(i + 1, &x1, &y1, &d1);
            if (x1 == (S16)0x8000 && y1 == (S16)0x8000) {
                gap = true;
                i += 2;
                rec(i, &x, &y, &d);
            }
        }
        const POINT& last = pTrack->sHeader.ptLast;
        POINT next{U_NAV_s32WrapX((S64)last.x + x), U_NAV_s32ClampY((S64)last.y + y)};
        U_NAV_vAddTrackPoint(pTrack, next, d, gap ? TRUE : FALSE);
        i++;
    }
    S32 consumed = (S32)(10 + 6 * count);
    if (data.size() != (size_t)consumed) {
        // A power cut mid-append left a partial record: cut it off so the
        // next append stays aligned.
        log_me("nav flash: %s ends in a partial record; truncating\n", pFullFileName);
        if (truncate(pFullFileName, consumed) != 0)
            failure("truncate", pFullFileName, errno);
    }
    return consumed;
}

void T_NAV_NVRAM_vScanCurrentTrack(TRACK* pTrack)
{
    if (!normalRun())
        return;
    U_NAV_vClearTrack(&pTrack->sHeader);
    LiveFiles files;
    S32 size[kLiveFiles + 1] = {};
    if (!s_bErasePending) { // else its files are what an erase could not yet remove
        for (int n = 1; n <= kLiveFiles; n++) {
            size[n] = T_NAV_NVRAM_vScanCurrentTrackFile(pTrack, liveFile(n).c_str());
            if (size[n] < 0) {
                // The points before it are not all there: the run holds
                // those after it, and writes after them.
                files.unread = n;
                U_NAV_vClearTrack(&pTrack->sHeader);
            }
        }
    }
    files.current = files.unread == kLiveFiles ? 0 : size[3] > 0 || files.unread == 2 ? 3 : 2;
    if (files.current == 0)
        log_me("nav flash: the live track cannot be read; no point is kept until a start reads it\n");
    else if (files.unread != 0)
        log_me("nav flash: the live track cannot be read whole; points go on in track.%d, after what a start that "
               "reads it shows\n",
               files.current);
    std::lock_guard<std::mutex> live(s_liveMutex);
    s_live = files;
    s_currentTrackOffset = files.current != 0 ? size[files.current] : 0;
}

void T_NAV_NVRAM_vEraseCurrentTrack(void)
{
    if (!normalRun())
        return;
    std::lock_guard<std::mutex> live(s_liveMutex);
    s_u32LiveErasures.fetch_add(1);
    s_currentTrackOffset = 0;
    s_live.pending.clear();
    // Files this run could not read hold points it never showed: they stay
    // for the start that can read them. The files after them go; one that
    // cannot takes the next points, cut to nothing first, so that no
    // cleared point comes after them.
    if (s_live.unread == kLiveFiles)
        return;
    int next = s_live.unread == 2 ? 3 : 2;
    for (int n = kLiveFiles; n > s_live.unread; n--)
        if (unlink(liveFile(n).c_str()) != 0 && errno != ENOENT) {
            failure("delete", liveFile(n), errno);
            next = std::max(next, n);
        }
    s_live.current = next;
}

S32 T_NAV_NVRAM_s32GetCurrentTrackOffset(void) { return s_currentTrackOffset; }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_NVRAM_SEAM, T_NAV_NVRAM_SERVICES, &s_upper,
    pfnPackSlot, pfnUnpackSlot, pfnPackRoute, pfnUnpackRoute, pfnUnpackTrackHeader, pfnPackTrack, pfnUnpackTrack,
    pfnFixBadStayfixIcon, pfnEraseEnded, pfnLivePointsNotSaved);
