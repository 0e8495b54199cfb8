/*
 * Applies a maintenance script from a removable card to the unit's internal storage, and shows its
 * progress on a full-screen layer. U_MOVINAND_bUpdateMoviNAND drives the run.
 * U_MOVINAND_bCheckCard reads movinand.inf (FILE, METHOD, SIGNATURE), and U_MOVINAND_bRunMethod
 * then copies a folder or image onto the storage, compares card and storage, or writes the storage
 * back to the card as an image. A signature file in the storage folder records what was last
 * installed; U_MOVINAND_eGetMovinandState reads it once and caches the result. Each step reports
 * through two buffers: s_cMvnMessage holds the live progress line and s_cMvnSubMsg holds the
 * latest outcome, shown at the end.
 */
#include "card/u_movinand.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_language.h"
#include "core/u_shutdown.h"
#include "graphics/g_box.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"
#include "ui/u_dialog.h"

namespace {

// Upper bound for both the script text and the signature read back; a script value of this length
// or longer is rejected.
constexpr size_t SCRIPT_BYTES = 512;
// Only this many non-empty lines of the script are scanned for keys.
constexpr int SCRIPT_LINES = 10;
// Size of one copy or compare piece and of each Buffer's allocation (1 MiB); progress is reported
// once per piece.
constexpr size_t PIECE = 1024 * 1024;
// When imaging, the signature is looked for only at multiples of this offset inside each piece,
// and the kept data is cut at the end of the 16 KiB block that holds it.
constexpr size_t SIG_BLOCK = 16 * 1024;
// Number of leading bytes compared against a state signature; it equals the length of each name in
// s_StateSignatures.
constexpr size_t SIG_LEN = 25;
// Folder nesting limit for copy and compare; a deeper tree fails with "nested too deep".
constexpr int MAX_DEPTH = 16;
constexpr const char* SIG_FILE = "movinand.sig";
constexpr COLOR PROGRESS_BACKGROUND = 0x2080;

// Progress line drawn by U_MOVINAND_vDrawProgressScreen; 100 bytes, so formatted text is cut at 99
// characters.
char s_cMvnMessage[100];
// Outcome of the last failing or finished step; U_MOVINAND_bUpdateMoviNAND appends it to "DONE:"
// or "ERROR:".
char s_cMvnSubMsg[100];
// While TRUE, U_MOVINAND_eGetMovinandState returns s_eMoviNANDState without reading the signature
// file again.
BOOLEAN s_bCheckedMoviNANDState = FALSE;
MOVINAND_STATE s_eMoviNANDState = MOVINAND_STATE_BLANK;
MOVINAND_PROGRESS_HOOK s_pfnProgressHook = nullptr;

// The order matters: U_MOVINAND_eGetMovinandState maps index 0, 1 and 2 to VEXMAP, LINDEL and NVB,
// and MakeImage picks index 0 or 2 by the current state.
const char* const s_StateSignatures[] = {
    "MOVINAND_SIGNATURE_VEXMAP",
    "MOVINAND_SIGNATURE_LNXMAP",
    "MOVINAND_SIGNATURE_NVBMAP",
};

void SetMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into the progress line, wakes the view task through SEMA_VIEW_UPDATE so the progress
// layer redraws, then passes the same text to the hook if one is set.
void SetMessage(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_cMvnMessage, sizeof s_cMvnMessage, fmt, ap);
    va_end(ap);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    if (s_pfnProgressHook != nullptr)
        s_pfnProgressHook(s_cMvnMessage);
}

void SetSubMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Only stores the text; nothing redraws until the next SetMessage or the final message.
void SetSubMessage(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_cMvnSubMsg, sizeof s_cMvnSubMsg, fmt, ap);
    va_end(ap);
}

// Card text goes to the log and the screen: no control bytes.
std::string Printable(const char* s)
{
    // Output is capped at 200 characters, and each byte below 0x20 or equal to 0x7F becomes '?';
    // for example "a\tb" gives "a?b".
    std::string out;
    for (; *s != '\0' && out.size() < 200; ++s)
        out += ((unsigned char)*s < 0x20 || *s == 0x7F) ? '?' : *s;
    return out;
}

std::string AppRoot() { return L_UTILS_cpGetPathnamePtr(); }
// Staging folder for a directory copy; it is emptied before and after each copy.
std::string StagePath() { return AppRoot() + "/mvn.stage"; }
// The storage folder already ends in '/', so the file name is appended directly.
std::string SigPath() { return U_MOVINAND_sStorageFolder() + SIG_FILE; }

// lstat does not follow links, so a link to a folder is neither a folder here nor a file in
// IsFile; tree walks skip such entries.
bool IsDir(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FitsPath(const std::string& p) { return p.size() < PATH_MAX; }

// Flushing a folder makes a rename or unlink inside it durable; an open failure is ignored.
void FsyncPath(const std::string& p)
{
    int fd = open(p.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// How a walk over a directory ended.
enum class Walk { DONE, STOPPED, READ_FAILED };

// Calls `fn(name)` for each entry of an open directory but "." and "..",
// until it returns false, then closes the directory.
template <class Fn> Walk EachEntry(DIR* d, Fn fn)
{
    // errno is cleared before each readdir because a null result means either the end or an error,
    // and only errno tells them apart.
    Walk w = Walk::DONE;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0)
                w = Walk::READ_FAILED;
            break;
        }
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (!fn(e->d_name)) {
            w = Walk::STOPPED;
            break;
        }
    }
    closedir(d);
    return w;
}

// Links are removed, not followed, since lstat decides the kind; folders deeper than MAX_DEPTH + 1
// are not descended into. A path that does not exist is left alone.
void RemoveAll(const std::string& p, int depth = 0)
{
    struct stat st;
    if (lstat(p.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode) && depth <= MAX_DEPTH + 1) {
        if (DIR* d = opendir(p.c_str())) {
            EachEntry(d, [&](const char* name) {
                RemoveAll(p + "/" + name, depth + 1);
                return true;
            });
        }
        rmdir(p.c_str());
    } else {
        unlink(p.c_str());
    }
}

// Reads up to n bytes, retrying short reads; 0 only at the end or on error.
ssize_t ReadFull(int fd, U8* buf, size_t n)
{
    // A read of 0 (end) or an error ends the loop and returns what was read so far, so a short
    // count means the end or a failure partway through.
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += (size_t)r;
    }
    return (ssize_t)got;
}

bool WriteFull(int fd, const U8* buf, size_t n)
{
    // Unlike ReadFull, any short write that is not interrupted fails the whole call.
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, buf + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += (size_t)w;
    }
    return true;
}

struct Buffer {
    // Stays null when malloc fails; every user checks p before use.
    U8* p = nullptr;
    Buffer() { p = (U8*)malloc(PIECE); }
    ~Buffer() { free(p); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

// An empty total counts as complete. Example: 3 MiB done of 10 MiB gives 300 / 10 = 30.
int Percent(U64 done, U64 total) { return total == 0 ? 100 : (int)(done * 100 / total); }

// Copies total bytes in pieces with a progress line; the file is flushed
// before it counts as copied. finalProgress shows 100% once it is done.
template <typename Progress, typename ReadFail, typename WriteFail>
bool CopyData(int in, int out, U64 total, Buffer& buf, Progress progress, ReadFail readFail, WriteFail writeFail,
              bool finalProgress)
{
    // Progress is shown before each piece, so without finalProgress the last value is below 100.
    // Example: for 2.5 MiB the pieces are 1, 1 and 0.5 MiB, shown as 0, 40 and 80, then 100 with
    // finalProgress. An early end of input fails as a read error.
    U64 done = 0;
    while (done < total) {
        progress(Percent(done, total));
        size_t want = (size_t)std::min<U64>(PIECE, total - done);
        ssize_t r = ReadFull(in, buf.p, want);
        if (r <= 0) {
            readFail();
            return false;
        }
        if (!WriteFull(out, buf.p, (size_t)r)) {
            writeFail();
            return false;
        }
        done += (U64)r;
    }
    if (finalProgress)
        progress(Percent(done, total));
    if (fsync(out) != 0) {
        writeFail();
        return false;
    }
    return true;
}


// The signature file's content up to 512 bytes and the first NUL.
bool ReadSignature(std::string* out)
{
    // A missing file returns false, which callers read as a blank storage. An empty file gives an
    // empty string and returns true.
    int fd = open(SigPath().c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    U8 buf[SCRIPT_BYTES];
    ssize_t n = ReadFull(fd, buf, sizeof buf);
    close(fd);
    if (n < 0)
        return false;
    out->assign((const char*)buf, strnlen((const char*)buf, (size_t)n));
    return true;
}

// Written aside, made durable, then put in place, so the file is either the
// old one or the whole new one.
bool WriteSignature(const char* sig)
{
    // The temporary file is created below the application root. Its folder is flushed after the
    // rename so that the new name survives a power loss.
    const std::string tmp = SigPath() + ".tmp";
    int fd = U_FILE_nCreateBelow(AppRoot().c_str(), tmp.c_str(), 0644);
    if (fd < 0)
        return false;
    bool ok = WriteFull(fd, (const U8*)sig, strlen(sig)) && fsync(fd) == 0;
    close(fd);
    if (ok && rename(tmp.c_str(), SigPath().c_str()) == 0) {
        FsyncPath(U_MOVINAND_sStorageFolder());
        return true;
    }
    // Reached on any failure, so no half-written temporary is left behind.
    unlink(tmp.c_str());
    return false;
}

void RemoveSignature()
{
    // Storage without a signature reads as blank, so removing it first marks the storage as not
    // valid while it is being replaced.
    unlink(SigPath().c_str());
    FsyncPath(U_MOVINAND_sStorageFolder());
}

// A FILE value names something inside the card: relative, no ".." part.
bool SafeRelativeName(const char* name)
{
    // Each part between '/' or '\' separators is checked. "a/../b" and ".." are rejected, while
    // "a..b" and "./x" pass.
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\')
        return false;
    const char* p = name;
    for (;;) {
        const char* end = strpbrk(p, "/\\");
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return false;
        if (end == nullptr)
            return true;
        p = end + 1;
    }
}

std::string CardFolder(int numID)
{
    // The device name comes from the heap and is freed here; a null result gives an empty folder,
    // which callers treat as failure.
    char* dev = U_FILE_psCreateDeviceName("mmc", numID);
    std::string s = dev ? dev : "";
    if (dev)
        H_MEMORY_vFree(dev);
    return s;
}

// The card path of FILE, empty when it would lead outside the card (also
// through links on the card).
std::string CardPath(int numID, const char* fileName, bool mustExist)
{
    // The card folder is joined directly with the name, so CardFolder's result is expected to end
    // in a separator.
    const std::string card = CardFolder(numID);
    if (card.empty() || !SafeRelativeName(fileName))
        return "";
    std::string path = card + fileName;
    // Trailing slashes are dropped, but never into the card folder itself. For example, "maps//"
    // becomes ".../maps".
    while (path.size() > card.size() && path.back() == '/')
        path.pop_back();
    if (!FitsPath(path))
        return "";
    char realCard[PATH_MAX];
    if (realpath(card.c_str(), realCard) == nullptr)
        return "";
    // An entry that does not exist yet is checked through its folder.
    std::string probe = path;
    // For IMAGE the target may not exist yet, so its parent folder is resolved instead; a name
    // that does exist is resolved as is.
    if (!mustExist && access(path.c_str(), F_OK) != 0) {
        size_t slash = path.rfind('/');
        probe = path.substr(0, slash);
    }
    char realPath[PATH_MAX];
    if (realpath(probe.c_str(), realPath) == nullptr)
        return mustExist ? path : ""; // missing: reported by the method
    // Both resolved paths get a trailing '/' before the prefix test, so a sibling such as
    // "/mnt/mmc10" does not match the card "/mnt/mmc1".
    const std::string rc = std::string(realCard) + "/";
    const std::string rp = std::string(realPath) + "/";
    if (rp.compare(0, rc.size(), rc) != 0)
        return "";
    return path;
}


// ---- directory comparison --------------------------------------------------

// The two trees are compared from their tops (root1, root2): nothing below
// them is reached through a link.
bool CompareFile(const std::string& a, const std::string& b, const char* shown, Buffer& b1, Buffer& b2,
                 const std::string& root1, const std::string& root2)
{
    // Both files are opened below their tree tops, so each lookup stays within that tree.
    int fa = U_FILE_nOpenBelow(root1.c_str(), a.c_str(), O_RDONLY);
    int fb = U_FILE_nOpenBelow(root2.c_str(), b.c_str(), O_RDONLY);
    bool ok = false;
    struct stat sa, sb;
    if (fa < 0 || fb < 0) {
        SetSubMessage("Open file failed on compare %s", shown);
    } else if (fstat(fa, &sa) != 0 || fstat(fb, &sb) != 0 || sa.st_size != sb.st_size) {
        SetSubMessage("File size mismatch on compare %s", shown);
    } else {
        const U64 total = (U64)sa.st_size;
        U64 done = 0;
        ok = true;
        while (done < total) {
            SetMessage("Comparing %s to MoviNAND (%d%%)", shown, Percent(done, total));
            size_t want = (size_t)std::min<U64>(PIECE, total - done);
            ssize_t ra = ReadFull(fa, b1.p, want);
            if (ra <= 0) {
                SetSubMessage("MMC Read failed on compare %s", shown);
                ok = false;
                break;
            }
            // Only as many bytes as the first file gave are read from the second; together with
            // the equal sizes, this keeps the two offsets aligned.
            ssize_t rb = ReadFull(fb, b2.p, (size_t)ra);
            if (rb < ra) {
                SetSubMessage("MoviNAND Read failed on compare %s", shown);
                ok = false;
                break;
            }
            if (memcmp(b1.p, b2.p, (size_t)ra) != 0) {
                SetSubMessage("File data mismatch on compare %s", shown);
                ok = false;
                break;
            }
            done += (U64)ra;
        }
    }
    if (fa >= 0)
        close(fa);
    if (fb >= 0)
        close(fb);
    return ok;
}

bool CompareTree(const std::string& d1, const std::string& d2, int depth, Buffer& b1, Buffer& b2, bool skipSig,
                 const std::string& root1, const std::string& root2)
{
    const std::string p1 = d1 + "/";
    const std::string p2 = d2 + "/";
    // The second folder is opened only to test that it exists, and is closed right away.
    DIR* a = opendir(p1.c_str());
    DIR* b = a ? opendir(p2.c_str()) : nullptr;
    if (a == nullptr || b == nullptr) {
        SetSubMessage("Couldn't find directories %s %s", Printable(p1.c_str()).c_str(), Printable(p2.c_str()).c_str());
        if (a)
            closedir(a);
        return false;
    }
    closedir(b);
    if (depth > MAX_DEPTH) {
        closedir(a);
        SetSubMessage("Directories nested too deep at %s", Printable(p1.c_str()).c_str());
        return false;
    }
    // The walk is driven by the first tree alone: each folder and regular file in it must have a
    // match in the second. The signature file is skipped only at the top, and only when skipSig is
    // set.
    return EachEntry(a, [&](const char* name) {
               if (skipSig && depth == 0 && strcmp(name, SIG_FILE) == 0)
                   return true;
               const std::string n1 = p1 + name;
               const std::string n2 = p2 + name;
               if (!FitsPath(n1) || !FitsPath(n2)) {
                   SetSubMessage("Name too long on compare %s", Printable(name).c_str());
                   return false;
               }
               // A folder result that is false stops the walk, which turns into a false return
               // from the whole compare.
               if (IsDir(n1))
                   return CompareTree(n1, n2, depth + 1, b1, b2, false, root1, root2);
               if (IsFile(n1))
                   return CompareFile(n1, n2, Printable(name).c_str(), b1, b2, root1, root2);
               return true;
           }) != Walk::STOPPED;
}

// ---- directory copy ----------------------------------------------------------

bool CopyFile(const std::string& from, const std::string& to, const char* shown, Buffer& buf,
              const std::string& fromRoot)
{
    // The source is opened below the card root, and its size is taken from the open descriptor.
    int in = U_FILE_nOpenBelow(fromRoot.c_str(), from.c_str(), O_RDONLY);
    if (in < 0) {
        SetSubMessage("Couldn't open %s for copy", shown);
        return false;
    }
    struct stat st;
    if (fstat(in, &st) != 0) {
        close(in);
        SetSubMessage("Couldn't open %s for copy", shown);
        return false;
    }
    // Copied data never becomes executable.
    int out = U_FILE_nCreateBelow(AppRoot().c_str(), to.c_str(), 0644);
    if (out < 0) {
        close(in);
        SetSubMessage("Couldn't create %s on MoviNAND", shown);
        return false;
    }
    const bool ok = CopyData(
        in, out, (U64)st.st_size, buf, [&](int pct) { SetMessage("Copying %s to MoviNAND (%d%%)", shown, pct); },
        [&] { SetSubMessage("Read failed on copy from %s", shown); },
        [&] { SetSubMessage("Write failed on copy of %s", shown); }, false);
    close(in);
    close(out);
    return ok;
}

// top marks the card folder itself; only there are the signature file and its temporary skipped.
bool CopyTree(const std::string& from, const std::string& to, int depth, bool top, Buffer& buf,
              const std::string& fromRoot)
{
    if (depth > MAX_DEPTH) {
        SetSubMessage("Directories nested too deep at %s", Printable(from.c_str()).c_str());
        return false;
    }
    // An existing folder is reused, so a repeated copy into the same destination goes on.
    if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) {
        SetSubMessage("Couldn't create directory on MoviNAND");
        return false;
    }
    DIR* d = opendir(from.c_str());
    if (d == nullptr) {
        SetSubMessage("Read failed on copy from %s", Printable(from.c_str()).c_str());
        return false;
    }
    // Each failing child returns false and stops the walk. Entries that are neither folders nor
    // regular files are logged and skipped, not copied.
    const Walk w = EachEntry(d, [&](const char* name) {
        // The signature is ours to write, last.
        if (top && (strcmp(name, SIG_FILE) == 0 || strcmp(name, "movinand.sig.tmp") == 0))
            return true;
        const std::string src = from + "/" + name;
        const std::string dst = to + "/" + name;
        if (!FitsPath(src) || !FitsPath(dst)) {
            SetSubMessage("Name too long on copy %s", Printable(name).c_str());
            return false;
        }
        if (IsDir(src))
            return CopyTree(src, dst, depth + 1, false, buf, fromRoot);
        if (IsFile(src))
            return CopyFile(src, dst, Printable(name).c_str(), buf, fromRoot);
        log_me("movinand: skipped %s (not a file)\n", Printable(name).c_str());
        return true;
    });
    if (w == Walk::READ_FAILED)
        SetSubMessage("Read failed on copy from %s", Printable(from.c_str()).c_str());
    // Only a complete walk counts; a read error or a stop both fail the copy, and only then is the
    // folder not flushed.
    const bool ok = w == Walk::DONE;
    if (ok)
        FsyncPath(to);
    return ok;
}

// A staged entry may replace a file of the same kind only.
bool Conflicts(const std::string& staged, const std::string& target, int depth)
{
    // Returns true when a staged entry would need to replace something of another kind. A staged
    // folder is allowed only onto a folder, and a staged file only onto a regular file. A target
    // that does not exist is not a conflict, and a staged folder that cannot be opened counts as
    // one.
    DIR* d = opendir(staged.c_str());
    if (d == nullptr)
        return true;
    return EachEntry(d, [&](const char* name) {
               const std::string s = staged + "/" + name;
               const std::string t = target + "/" + name;
               struct stat st;
               if (lstat(t.c_str(), &st) != 0)
                   return true;
               if (IsDir(s))
                   return S_ISDIR(st.st_mode) && !Conflicts(s, t, depth + 1);
               return S_ISREG(st.st_mode);
           }) == Walk::STOPPED;
}

// Folders that exist on both sides are merged recursively. Anything else is renamed over the
// target, which replaces a regular file of the same name. The walk stops at the first rename that
// fails.
bool MoveInto(const std::string& staged, const std::string& target)
{
    DIR* d = opendir(staged.c_str());
    if (d == nullptr)
        return false;
    const Walk w = EachEntry(d, [&](const char* name) {
        const std::string s = staged + "/" + name;
        const std::string t = target + "/" + name;
        if (IsDir(s) && IsDir(t))
            return MoveInto(s, t);
        return rename(s.c_str(), t.c_str()) == 0;
    });
    FsyncPath(target);
    return w != Walk::STOPPED;
}

bool CopyDirectory(const std::string& card, const std::string& cardDir, const char* fileName, const char* signature)
{
    // Two buffers are needed because the read-back compare holds one piece of each tree at once.
    Buffer b1, b2;
    if (b1.p == nullptr || b2.p == nullptr) {
        SetSubMessage("Out of memory");
        return false;
    }
    const std::string stage = StagePath();
    const std::string storage = U_MOVINAND_sStorageFolder();
    // The storage path without its trailing '/', as mkdir and the tree walks use it.
    const std::string storageDir = storage.substr(0, storage.size() - 1);
    RemoveAll(stage);
    // The copy goes to the staging folder first, so a failed copy leaves the storage untouched.
    bool ok = CopyTree(cardDir, stage, 0, true, b1, card);
    // The copy is only put in place once it reads back equal to the card.
    if (ok)
        ok = CompareTree(cardDir, stage, 0, b1, b2, true, card, AppRoot());
    // Conflicts is checked before anything in the storage changes, so a mismatch fails with the
    // old content and old signature intact.
    if (ok && mkdir(storageDir.c_str(), 0755) != 0 && errno != EEXIST) {
        SetSubMessage("Couldn't create directory on MoviNAND");
        ok = false;
    }
    if (ok && Conflicts(stage, storageDir, 0)) {
        SetSubMessage("Directory %s does not fit MoviNAND", fileName);
        ok = false;
    }
    if (ok) {
        // From here the storage is only valid once the signature is back.
        RemoveSignature();
        ok = MoveInto(stage, storageDir);
        if (!ok)
            SetSubMessage("Couldn't put %s in place", fileName);
    }
    // The signature is written only after every staged entry is in place, so a run stopped earlier
    // leaves the storage without one.
    if (ok && !WriteSignature(signature)) {
        SetSubMessage("Couldn't write signature");
        ok = false;
    }
    // The stage is removed on success and on failure alike.
    RemoveAll(stage);
    if (ok)
        SetSubMessage("Directory %s was copied successfully", fileName);
    return ok;
}

// A file FILE is copied as a whole raw image. It goes to a ".new" file beside mvn.img and replaces
// the image only after it has been flushed.
bool CopyImage(const std::string& card, const std::string& cardFile, const char* fileName, const char* signature)
{
    Buffer buf;
    if (buf.p == nullptr) {
        SetSubMessage("Out of memory");
        return false;
    }
    int in = U_FILE_nOpenBelow(card.c_str(), cardFile.c_str(), O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        if (in >= 0)
            close(in);
        SetSubMessage("Couldn't open image %s", fileName);
        return false;
    }
    // Creating the storage folder is needed because the signature is written there later; an
    // existing folder is fine.
    mkdir(U_MOVINAND_sStorageFolder().c_str(), 0755);
    const std::string aside = U_MOVINAND_sRawImagePath() + ".new";
    int out = U_FILE_nCreateBelow(AppRoot().c_str(), aside.c_str(), 0644);
    if (out < 0) {
        close(in);
        SetSubMessage("Couldn't open MoviNAND for %s", fileName);
        return false;
    }
    bool ok = CopyData(
        in, out, (U64)st.st_size, buf, [&](int pct) { SetMessage("Copying SD Image to MoviNAND (%d%%)", pct); },
        [&] { SetSubMessage("Read failed on image copy from %s", fileName); },
        [&] { SetSubMessage("Write failed on image copy from %s", fileName); }, true);
    close(in);
    close(out);
    if (ok) {
        // Removing the signature before the rename means that a stop between the two leaves the
        // storage read as blank.
        RemoveSignature();
        ok = rename(aside.c_str(), U_MOVINAND_sRawImagePath().c_str()) == 0;
        FsyncPath(AppRoot());
        if (ok)
            ok = WriteSignature(signature);
        if (!ok)
            SetSubMessage("Couldn't put image %s in place", fileName);
    }
    unlink(aside.c_str());
    if (ok)
        SetSubMessage("Image %s was copied successfully", fileName);
    return ok;
}

// Only as many bytes as the card file holds are compared, so a stored image that is longer than
// the card file with an equal prefix still compares equal.
bool CompareImage(const std::string& card, const std::string& cardFile, const char* fileName)
{
    Buffer b1, b2;
    if (b1.p == nullptr || b2.p == nullptr) {
        SetSubMessage("Out of memory");
        return false;
    }
    int in = U_FILE_nOpenBelow(card.c_str(), cardFile.c_str(), O_RDONLY);
    int raw = open(U_MOVINAND_sRawImagePath().c_str(), O_RDONLY);
    struct stat st;
    bool ok = in >= 0 && raw >= 0 && fstat(in, &st) == 0;
    if (!ok) {
        SetSubMessage("Couldn't open image %s", fileName);
    } else {
        const U64 total = (U64)st.st_size;
        U64 done = 0;
        while (done < total) {
            SetMessage("Comparing SD Image to MoviNAND (%d%%)", Percent(done, total));
            size_t want = (size_t)std::min<U64>(PIECE, total - done);
            ssize_t r = ReadFull(in, b1.p, want);
            if (r <= 0) {
                SetSubMessage("MMC Read failed on compare image %s", fileName);
                ok = false;
                break;
            }
            ssize_t m = ReadFull(raw, b2.p, (size_t)r);
            if (m < r || memcmp(b1.p, b2.p, (size_t)r) != 0) {
                SetSubMessage("File data mismatch on compare image %s", fileName);
                ok = false;
                break;
            }
            done += (U64)r;
        }
        if (ok)
            SetSubMessage("Image %s was compared successfully", fileName);
    }
    if (in >= 0)
        close(in);
    if (raw >= 0)
        close(raw);
    return ok;
}

bool MakeImage(const std::string& card, const std::string& cardFile, const char* fileName)
{
    // IMAGE is allowed only when the stored signature says VEXMAP or NVB; a blank, incomplete or
    // LINDEL storage fails.
    const MOVINAND_STATE state = U_MOVINAND_eGetMovinandState(0);
    if (state != MOVINAND_STATE_VEXMAP && state != MOVINAND_STATE_NVB) {
        SetSubMessage("Nothing to image");
        return false;
    }
    const char* sig = state == MOVINAND_STATE_VEXMAP ? s_StateSignatures[0] : s_StateSignatures[2];
    Buffer buf;
    if (buf.p == nullptr) {
        SetSubMessage("Out of memory");
        return false;
    }
    int raw = open(U_MOVINAND_sRawImagePath().c_str(), O_RDONLY);
    const std::string aside = cardFile + ".tmp";
    // A link put in the temporary's place is removed, never written through.
    int out = raw >= 0 ? U_FILE_nCreateBelow(card.c_str(), aside.c_str(), 0644) : -1;
    if (out < 0) {
        if (raw >= 0)
            close(raw);
        SetSubMessage("Couldn't create image %s", fileName);
        return false;
    }
    U64 blocks = 0;
    bool ok = true;
    bool found = false;
    while (ok && !found) {
        // blocks counts 512-byte blocks, so dividing by 2048 gives MiB.
        SetMessage("Copying MoviNAND to SD Image (%d MB)", (int)(blocks / 2048));
        ssize_t r = ReadFull(raw, buf.p, PIECE);
        // The end of the raw image also ends the loop, so an image without a signature is copied
        // in full.
        if (r <= 0)
            break;
        size_t keep = (size_t)r;
        // The search runs at offsets 0, 16384, 32768, and so on within each piece. Example: a
        // match at 32768 keeps 49152 bytes of the piece, and the loop ends after writing them.
        // With no match the whole piece is kept.
        for (size_t at = 0; at + SIG_LEN <= (size_t)r; at += SIG_BLOCK) {
            if (memcmp(buf.p + at, sig, SIG_LEN) == 0) {
                keep = std::min((size_t)r, at + SIG_BLOCK);
                found = true;
                break;
            }
        }
        if (!WriteFull(out, buf.p, keep)) {
            SetSubMessage("Write failed on imaging to %s", fileName);
            ok = false;
        }
        blocks += keep / 512;
    }
    if (ok && fsync(out) != 0) {
        SetSubMessage("Write failed on imaging to %s", fileName);
        ok = false;
    }
    close(raw);
    close(out);
    // The card file is replaced only after the data has been flushed; on any failure the temporary
    // is removed below.
    if (ok && rename(aside.c_str(), cardFile.c_str()) != 0) {
        SetSubMessage("Write failed on imaging to %s", fileName);
        ok = false;
    }
    unlink(aside.c_str());
    if (ok)
        SetSubMessage("Image %s was created successfully", fileName);
    return ok;
}

} // namespace

// Ends in '/'; SigPath appends the file name directly, and callers that need the folder itself
// strip the slash.
std::string U_MOVINAND_sStorageFolder(void) { return AppRoot() + "/mvn/"; }
std::string U_MOVINAND_sRawImagePath(void) { return AppRoot() + "/mvn.img"; }

void U_MOVINAND_vSetProgressHook(MOVINAND_PROGRESS_HOOK hook) { s_pfnProgressHook = hook; }

// Makes the next U_MOVINAND_eGetMovinandState read the signature file again.
void U_MOVINAND_vForgetState(void) { s_bCheckedMoviNANDState = FALSE; }

const char* U_MOVINAND_pcMessage(void) { return s_cMvnMessage; }
const char* U_MOVINAND_pcSubMessage(void) { return s_cMvnSubMsg; }

// Matches "KEY = value" with any spaces around the key, the '=' and the value. The key must be
// followed by a space or '=', so "FILEX=a" does not match "FILE". Example: "  METHOD = copy  "
// gives "copy". The result is a heap copy that the caller frees with H_MEMORY_vFree. It is null
// when there is no match, the value is empty, or the value is 512 characters or longer.
char* U_MOVINAND_psParseMovinandInfLine(char* pLine, char* pKey)
{
    if (pLine == nullptr || pKey == nullptr)
        return nullptr;
    const char* p = pLine;
    while (*p == ' ')
        ++p;
    const size_t keyLen = strlen(pKey);
    if (keyLen == 0 || strncmp(p, pKey, keyLen) != 0)
        return nullptr;
    p += keyLen;
    while (*p == ' ')
        ++p;
    if (*p != '=')
        return nullptr;
    ++p;
    while (*p == ' ')
        ++p;
    size_t len = strlen(p);
    while (len > 0 && p[len - 1] == ' ')
        --len;
    if (len == 0 || len >= SCRIPT_BYTES)
        return nullptr;
    char* value = (char*)H_MEMORY_pvMalloc((U32)len + 1);
    memcpy(value, p, len);
    value[len] = '\0';
    return value;
}

// Frees both strings and clears the record, so calling it twice on the same record is harmless.
void U_MOVINAND_vFreeInfData(MOVINAND_INF_DATA* pInfData)
{
    if (pInfData == nullptr)
        return;
    if (pInfData->pFileName)
        H_MEMORY_vFree(pInfData->pFileName);
    if (pInfData->pSignature)
        H_MEMORY_vFree(pInfData->pSignature);
    pInfData->pFileName = nullptr;
    pInfData->pSignature = nullptr;
    pInfData->eMethod = MOVINAND_METHOD_UNDEFINED;
}

// The record's fields are cleared first, so on any FALSE return nothing is left for the caller to
// free.
BOOLEAN U_MOVINAND_bParseMovinandInf(char* pMovinandInf, MOVINAND_INF_DATA* pInfData)
{
    if (pMovinandInf == nullptr || pInfData == nullptr)
        return FALSE;
    pInfData->pFileName = nullptr;
    pInfData->pSignature = nullptr;
    pInfData->eMethod = MOVINAND_METHOD_UNDEFINED;
    // The script is read where it lies, never through a link.
    const char* slash = strrchr(pMovinandInf, '/');
    // Without a slash the script is looked up in the current folder "./".
    const std::string folder = slash ? std::string(pMovinandInf, (size_t)(slash - pMovinandInf) + 1) : "./";
    const std::string path = slash ? std::string(pMovinandInf) : folder + pMovinandInf;
    FILE* f = U_FILE_pfOpenBelow(folder.c_str(), path.c_str());
    if (f == nullptr)
        return FALSE;
    char text[SCRIPT_BYTES + 1];
    // Only the first 512 bytes are read; a longer script is cut off there.
    size_t n = fread(text, 1, SCRIPT_BYTES, f);
    fclose(f);
    text[n] = '\0';
    // A NUL inside ends the text as a line end would.
    text[strnlen(text, n)] = '\0';

    char* method = nullptr;
    char key_file[] = "FILE";
    char key_method[] = "METHOD";
    char key_sig[] = "SIGNATURE";
    char* p = text;
    // Each pass skips blank line ends, cuts the line at its end, tries all three keys on it, then
    // restores the byte. The first line that matches a key wins, so a repeated key is ignored.
    for (int line = 0; line < SCRIPT_LINES && *p != '\0'; ++line) {
        while (*p == '\r' || *p == '\n')
            ++p;
        if (*p == '\0')
            break;
        char* end = p + strcspn(p, "\r\n");
        const char saved = *end;
        *end = '\0';
        if (pInfData->pFileName == nullptr)
            pInfData->pFileName = U_MOVINAND_psParseMovinandInfLine(p, key_file);
        if (method == nullptr)
            method = U_MOVINAND_psParseMovinandInfLine(p, key_method);
        if (pInfData->pSignature == nullptr)
            pInfData->pSignature = U_MOVINAND_psParseMovinandInfLine(p, key_sig);
        *end = saved;
        p = end;
    }
    // METHOD is matched ignoring case, so "copy" and "Copy" both work. Any other value leaves the
    // method undefined, and the script is rejected below.
    if (method != nullptr) {
        if (strcasecmp(method, "COPY") == 0)
            pInfData->eMethod = MOVINAND_METHOD_COPY;
        else if (strcasecmp(method, "COMPARE") == 0)
            pInfData->eMethod = MOVINAND_METHOD_COMPARE;
        else if (strcasecmp(method, "IMAGE") == 0)
            pInfData->eMethod = MOVINAND_METHOD_IMAGE;
        H_MEMORY_vFree(method);
    }
    if (pInfData->pFileName == nullptr || pInfData->pSignature == nullptr ||
        pInfData->eMethod == MOVINAND_METHOD_UNDEFINED) {
        U_MOVINAND_vFreeInfData(pInfData);
        return FALSE;
    }
    return TRUE;
}

// Result: BLANK without a signature file, INCOMPLETE when the file does not start with one of the
// three names, otherwise the matching state. It is cached until U_MOVINAND_vForgetState.
MOVINAND_STATE U_MOVINAND_eGetMovinandState(U32 u32DeviceId)
{
    (void)u32DeviceId; // one storage device on this unit
    if (s_bCheckedMoviNANDState)
        return s_eMoviNANDState;
    std::string sig;
    if (!ReadSignature(&sig)) {
        s_eMoviNANDState = MOVINAND_STATE_BLANK;
    } else {
        s_eMoviNANDState = MOVINAND_STATE_INCOMPLETE;
        static const MOVINAND_STATE states[] = {MOVINAND_STATE_VEXMAP, MOVINAND_STATE_LINDEL, MOVINAND_STATE_NVB};
        for (int i = 0; i < 3; ++i)
            if (sig.size() >= SIG_LEN && memcmp(sig.data(), s_StateSignatures[i], SIG_LEN) == 0)
                s_eMoviNANDState = states[i];
    }
    s_bCheckedMoviNANDState = TRUE;
    return s_eMoviNANDState;
}

// Returns static text that the caller must not free; any state not listed, BLANK included, reads
// as blank.
char* U_MOVINAND_pcGetMovinandStateText(MOVINAND_STATE eState)
{
    static char blank[] = "MoviNAND Blank";
    static char incomplete[] = "MoviNAND Incomplete";
    static char vexmap[] = "Vexmap Complete";
    static char nvb[] = "NVB Complete";
    static char lindel[] = "Lindel Complete";
    switch (eState) {
    case MOVINAND_STATE_INCOMPLETE:
        return incomplete;
    case MOVINAND_STATE_VEXMAP:
        return vexmap;
    case MOVINAND_STATE_NVB:
        return nvb;
    case MOVINAND_STATE_LINDEL:
        return lindel;
    default:
        return blank;
    }
}

// Clears the whole screen, then draws the progress line as a centred dialog.
void U_MOVINAND_vDrawProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    POINT origin = {0, 0};
    G_BOX_vDrawFilled(pBitmap, PROGRESS_BACKGROUND, &origin, (U32)pBitmap->pixels_wide_full_screen,
                      (U32)pBitmap->pixels_high_full_screen);
    // The line is copied and terminated before drawing because the update task may rewrite the
    // shared buffer during the redraw.
    char text[sizeof s_cMvnMessage];
    memcpy(text, s_cMvnMessage, sizeof text);
    text[sizeof text - 1] = '\0';
    // Fonts in set 3 and above use the wider-coverage font.
    const FONT_DEF* font =
        g_eFontSet[nCurrentLanguage()] >= FONT_SET_3 ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    U_DIALOG_vDrawDialog(pBitmap, text, font, nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

BOOLEAN U_MOVINAND_bCompareDirectory(char* pDirName1, char* pDirName2)
{
    if (pDirName1 == nullptr || pDirName2 == nullptr)
        return FALSE;
    Buffer b1, b2;
    if (b1.p == nullptr || b2.p == nullptr) {
        SetSubMessage("Out of memory");
        return FALSE;
    }
    std::string d1 = pDirName1, d2 = pDirName2;
    // Trailing slashes are stripped, but a lone "/" is kept. The two folders also serve as the
    // tree tops for opening files.
    while (d1.size() > 1 && d1.back() == '/')
        d1.pop_back();
    while (d2.size() > 1 && d2.back() == '/')
        d2.pop_back();
    return CompareTree(d1, d2, 0, b1, b2, false, d1, d2) ? TRUE : FALSE;
}

// On TRUE the record holds strings that the caller owns; on every FALSE path after parsing they
// have already been freed. A card without movinand.inf returns FALSE quietly.
BOOLEAN U_MOVINAND_bCheckCard(int numID, MOVINAND_INF_DATA* pInfData)
{
    s_cMvnSubMsg[0] = '\0';
    const std::string script = CardFolder(numID) + "movinand.inf";
    std::vector<char> name(script.begin(), script.end());
    name.push_back('\0');
    if (access(script.c_str(), F_OK) != 0)
        return FALSE;
    if (!U_MOVINAND_bParseMovinandInf(name.data(), pInfData)) {
        log_me("movinand: card %d: script incomplete or unreadable, ignored\n", numID);
        return FALSE;
    }
    const bool imaging = pInfData->eMethod == MOVINAND_METHOD_IMAGE;
    // Only IMAGE may name a target that does not exist yet, since it creates the file.
    if (CardPath(numID, pInfData->pFileName, !imaging).empty()) {
        log_me("movinand: card %d: FILE \"%s\" is not a name on the card, ignored\n", numID,
               Printable(pInfData->pFileName).c_str());
        U_MOVINAND_vFreeInfData(pInfData);
        return FALSE;
    }
    std::string sig;
    // A missing signature counts as different. COPY runs only when the storage holds another
    // signature; COMPARE and IMAGE run only when it holds this one. Running the same card again
    // therefore does not repeat a copy.
    const bool differs = !ReadSignature(&sig) || sig != pInfData->pSignature;
    const bool proceed = pInfData->eMethod == MOVINAND_METHOD_COPY ? differs : !differs;
    if (!proceed)
        U_MOVINAND_vFreeInfData(pInfData);
    return proceed ? TRUE : FALSE;
}

BOOLEAN U_MOVINAND_bRunMethod(int numID, const MOVINAND_INF_DATA* pInfData)
{
    const char* name = pInfData->pFileName;
    const std::string shown = Printable(name);
    const bool imaging = pInfData->eMethod == MOVINAND_METHOD_IMAGE;
    // The card path is resolved again here rather than reused from U_MOVINAND_bCheckCard.
    const std::string path = CardPath(numID, name, !imaging);
    const std::string card = CardFolder(numID);
    if (path.empty()) {
        SetSubMessage("Couldn't open image %s", shown.c_str());
        return FALSE;
    }
    switch (pInfData->eMethod) {
    case MOVINAND_METHOD_COPY:
        if (IsDir(path))
            return CopyDirectory(card, path, shown.c_str(), pInfData->pSignature) ? TRUE : FALSE;
        if (IsFile(path))
            return CopyImage(card, path, shown.c_str(), pInfData->pSignature) ? TRUE : FALSE;
        SetSubMessage("Couldn't find image/directory %s for copy", shown.c_str());
        return FALSE;
    case MOVINAND_METHOD_COMPARE:
        if (IsDir(path)) {
            Buffer b1, b2;
            if (b1.p == nullptr || b2.p == nullptr) {
                SetSubMessage("Out of memory");
                return FALSE;
            }
            std::string storage = U_MOVINAND_sStorageFolder();
            storage.pop_back();
            // The signature is checked on its own below.
            if (!CompareTree(path, storage, 0, b1, b2, true, card, AppRoot()))
                return FALSE;
            std::string sig;
            if (!ReadSignature(&sig)) {
                SetSubMessage("Signature open failure");
                return FALSE;
            }
            if (sig != pInfData->pSignature) {
                SetSubMessage("Signature mismatch");
                return FALSE;
            }
            SetSubMessage("Directory %s was compared successfully", shown.c_str());
            return TRUE;
        }
        if (IsFile(path))
            return CompareImage(card, path, shown.c_str()) ? TRUE : FALSE;
        SetSubMessage("Couldn't find image/directory %s for compare", shown.c_str());
        return FALSE;
    case MOVINAND_METHOD_IMAGE:
        return MakeImage(card, path, shown.c_str()) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

BOOLEAN U_MOVINAND_bUpdateMoviNAND(int numID)
{
    // Starts empty so that U_MOVINAND_vFreeInfData is harmless whatever U_MOVINAND_bCheckCard
    // returns.
    MOVINAND_INF_DATA inf = {nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
    if (!U_MOVINAND_bCheckCard(numID, &inf))
        return FALSE;

    snprintf(s_cMvnMessage, sizeof s_cMvnMessage, "Starting");
    // The progress layer is registered and brought to the front before other tasks are shut down,
    // so the screen shows "Starting" during the shutdown.
    H_DATABASE_bUpdateEverythingBoolean(FCID_SVL9, TRUE, P_HIGHEST, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_VIEW_bRegisterLayer(U_MOVINAND_vDrawProgressScreen, COLOR_TEST9_PRIORITY, COLOR_TEST9_PRIORITY, 0,
                          FCID_SVL9, TRUE, nullptr, nullptr, nullptr);
    H_DATABASE_bUpdateValueS32(FCID_CVEW, COLOR_TEST9_PRIORITY, P_HIGHEST);
    H_SYSSTATE_bSet(STATE_UPDATING_CODE, P_NORMAL);
    // The zero ends the list; only the tasks named here keep running through the update.
    static const FOURCHARID keep[] = {FCID_TMMC, FCID_TVUE, FCID_TDSP, 0};
    U_SHUTDOWN_vShutdown(keep);
    L_TASK_Terminate(CHARTTASK);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // Gives the view task a second to draw the progress layer before the work starts.
    L_CLOCK_Sleep(1000);

    const BOOLEAN ok = U_MOVINAND_bRunMethod(numID, &inf);

    L_SEMA_Signal(ok ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
    // The final line joins the outcome with the last sub-message, for example "ERROR: Signature
    // mismatch".
    snprintf(s_cMvnMessage, sizeof s_cMvnMessage, ok ? "DONE: %s" : "ERROR: %s", s_cMvnSubMsg);
    log_me("movinand: %s\n", s_cMvnMessage);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // The result stays up for ten seconds before the script record is freed.
    L_CLOCK_Sleep(10000);
    const MOVINAND_METHOD method = inf.eMethod;
    U_MOVINAND_vFreeInfData(&inf);
    // Only a copy resets the unit, so the new storage content is used; compare and image results
    // stay on screen instead.
    if (method == MOVINAND_METHOD_COPY)
        U_RESET_vReset(FALSE, FALSE);
    // The result stays on screen until the unit is switched off.
    for (;;) {
        L_CLOCK_Sleep(1000);
        L_TASK_ExitIfStopped();
    }
}
