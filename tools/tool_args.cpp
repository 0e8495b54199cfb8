#include "tool_args.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tool {

namespace {

// "-5" and "-.5" are numbers (a longitude, an offset), not options.
bool LooksLikeOption(const char* w)
{
    return w[0] == '-' && w[1] != 0 && !(std::isdigit((unsigned char)w[1]) || w[1] == '.');
}

bool ParseReal(const char* s, double* out, char** end)
{
    errno = 0;
    *out = std::strtod(s, end);
    return *end != s && errno == 0 && std::isfinite(*out);
}

} // namespace

Args::Args(int argc, char** argv, const char* help, int usage)
    : argc_(argc), argv_(argv), help_(help), name_("tool"), usage_(usage)
{
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = std::strrchr(argv[0], '/');
        name_ = slash ? slash + 1 : argv[0];
    }
}

bool Args::More()
{
    if (stopped_ || at_ >= argc_)
        return false;
    // A word the loop did not take would be met again for ever.
    if (at_ == seen_) {
        Refuse();
        return false;
    }
    seen_ = at_;
    option_ = nullptr;
    // "--" ends the options: every word after it is an operand ("--" -out.png).
    if (!operands_ && std::strcmp(argv_[at_], "--") == 0) {
        operands_ = true;
        seen_ = ++at_;
        if (at_ >= argc_)
            return false;
    }
    if (operands_)
        return true;
    if (std::strcmp(argv_[at_], "--help") == 0 || std::strcmp(argv_[at_], "-h") == 0) {
        std::fputs(help_, stdout);
        stopped_ = true;
        status_ = kDone;
        return false;
    }
    return true;
}

bool Args::Option(const char* name)
{
    if (stopped_ || operands_ || at_ >= argc_ || std::strcmp(argv_[at_], name) != 0)
        return false;
    option_ = name;
    at_++;
    return true;
}

const char* Args::Label(const char* what) const
{
    return what ? what : option_ ? option_ : "argument";
}

const char* Args::Next(const char* what)
{
    if (stopped_)
        return nullptr;
    if (at_ >= argc_) {
        if (what)
            Missing(what);
        else
            Fail("%s needs a value", Label(what));
        return nullptr;
    }
    // An operand is never an option (but after "--"); an option's value may look like one.
    if (what && !operands_ && LooksLikeOption(argv_[at_])) {
        Refuse();
        return nullptr;
    }
    return argv_[at_++];
}

const char* Args::Text(const char* what)
{
    const char* v = Next(what);
    return v ? v : "";
}

long long Args::Int(long long lo, long long hi, const char* what, int base)
{
    const char* v = Next(what);
    if (!v)
        return lo;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(v, &end, base);
    if (end == v || *end != 0 || errno != 0 || n < lo || n > hi) {
        Bad(v, ("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)).c_str(), what);
        return lo;
    }
    return n;
}

double Args::Real(double lo, double hi, const char* what)
{
    const char* v = Next(what);
    if (!v)
        return lo;
    char* end = nullptr;
    double x = 0;
    if (!ParseReal(v, &x, &end) || *end != 0 || x < lo || x > hi) {
        char wanted[96];
        std::snprintf(wanted, sizeof wanted, "a number from %g to %g", lo, hi);
        Bad(v, wanted, what);
        return lo;
    }
    return x;
}

void Args::Pair(double* a, double* b, double alo, double ahi, double blo, double bhi, const char* what)
{
    const char* v = Next(what);
    if (!v)
        return;
    char* end = nullptr;
    double x = 0, y = 0;
    const bool ok = ParseReal(v, &x, &end) && *end == ',' && ParseReal(end + 1, &y, &end) && *end == 0 &&
                    x >= alo && x <= ahi && y >= blo && y <= bhi;
    if (!ok) {
        char wanted[160];
        std::snprintf(wanted, sizeof wanted, "A,B with A from %g to %g and B from %g to %g", alo, ahi, blo, bhi);
        Bad(v, wanted, what);
        return;
    }
    *a = x;
    *b = y;
}

int Args::Choice(const char* const* choices, const char* what)
{
    const char* v = Next(what);
    if (!v)
        return 0;
    std::string all;
    for (int i = 0; choices[i] != nullptr; i++) {
        if (std::strcmp(v, choices[i]) == 0)
            return i;
        all += (i ? ", " : "one of ") + std::string(choices[i]);
    }
    Bad(v, all.c_str(), what);
    return 0;
}

const char* Args::Operand(const char* what)
{
    return Text(what);
}

void Args::Operands(const char** out, const char* const* names)
{
    int n = 0;
    while (More()) {
        if (names[n] != nullptr) {
            out[n] = Operand(names[n]);
            n++;
        } else {
            Refuse();
        }
    }
    if (names[n] != nullptr)
        Missing(names[n]);
}

void Args::Refuse()
{
    if (stopped_ || at_ >= argc_)
        return;
    const char* w = argv_[at_];
    if (!operands_ && LooksLikeOption(w))
        Fail("unknown option %s", w);
    else
        Fail("unexpected argument %s", w);
}

void Args::Missing(const char* what)
{
    Fail("missing %s", what);
}

void Args::Bad(const char* value, const char* wanted, const char* what)
{
    Fail("bad argument %s \"%s\": %s wanted", Label(what), value, wanted);
}

void Args::Fail(const char* format, ...)
{
    if (stopped_)
        return;
    std::fprintf(stderr, "%s: ", name_);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    Refused();
}

void Args::Refused()
{
    const char* end = std::strstr(help_, "\n\n");
    size_t n = end ? (size_t)(end - help_) : std::strlen(help_);
    while (n > 0 && help_[n - 1] == '\n')
        n--;
    std::fprintf(stderr, "%.*s\n", (int)n, help_);
    stopped_ = true;
    status_ = usage_;
}

std::FILE* AnswerStream(const char* tool)
{
    std::fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    std::FILE* answers = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (answers != nullptr && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        return answers;
    std::fprintf(stderr, "%s: standard output cannot be kept for the answer: %s\n", tool, std::strerror(errno));
    if (answers != nullptr)
        std::fclose(answers);
    else if (fd >= 0)
        close(fd);
    return nullptr;
}

bool Readable(const char* tool, const char* path)
{
    if (access(path, R_OK) == 0)
        return true;
    std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path, std::strerror(errno));
    return false;
}

bool ReadableFile(const char* tool, const char* path)
{
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path,
                     S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return false;
    }
    return Readable(tool, path);
}

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What a write at `path` lands on: the file a link there names.
std::string TargetOf(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

// Refusal's answer for a FIFO, a device or the like at the path.
constexpr int kNotRegular = -1;

const char* Why(int error) { return error == kNotRegular ? "not a regular file" : std::strerror(error); }

// 0 when a file can be put at `target`, else why not: an errno or kNotRegular. A file there that
// could not be opened to write (read-only to this user, immutable) is not replaced either.
int Refusal(const std::string& target)
{
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
        return access(target.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT)
        return errno;
    const std::string folder = FolderOf(target);
    if (stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// A temporary is named ".<pid>.<random>.tmp" beside its file, as tool_args.py names its own: one
// whose process is gone was left by a run killed before its end, and the next run writing in that
// folder takes it away (a live run's, another tool's included, is left alone).
std::string TemporaryPattern(const std::string& folder)
{
    return folder + "/." + std::to_string(getpid()) + ".XXXXXX.tmp";
}

bool LeftByADeadRun(const char* name)
{
    if (name[0] != '.' || !std::isdigit((unsigned char)name[1]))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long pid = std::strtoll(name + 1, &end, 10);
    if (errno != 0 || *end != '.' || pid <= 0 || pid > INT32_MAX)
        return false;
    const char* random = end + 1;
    const size_t n = std::strlen(random);
    if (n <= 4 || std::strcmp(random + n - 4, ".tmp") != 0)
        return false;
    for (const char* c = random; c < random + n - 4; c++)
        if (!std::isalnum((unsigned char)*c) && *c != '_')
            return false;
    return (pid_t)pid != getpid() && kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

// Once a run: what killed runs left in `folder`.
void Sweep(const std::string& folder)
{
    static std::set<std::string>* swept = new std::set<std::string>;
    if (!swept->insert(folder).second)
        return;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return;
    while (const dirent* e = readdir(d)) {
        struct stat st;
        if (LeftByADeadRun(e->d_name) && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// The temporaries not yet moved into place, taken away when the program exits.
std::vector<std::string>& Temporaries()
{
    static std::vector<std::string>* live = [] {
        std::atexit([] {
            for (const std::string& t : Temporaries())
                unlink(t.c_str());
        });
        return new std::vector<std::string>;
    }();
    return *live;
}

void Forget(const std::string& temp)
{
    std::vector<std::string>& live = Temporaries();
    live.erase(std::remove(live.begin(), live.end(), temp), live.end());
}

void Say(const char* tool, const std::string& path, int error)
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), Why(error));
}

// A file written whole while a Made is unkept, waiting for the last Keep() to move it into place.
struct Waiting {
    const char* tool;
    std::string path;
    std::string temp;
    std::string target;
};

std::vector<Waiting>& WaitingFiles()
{
    static std::vector<Waiting>* waiting = new std::vector<Waiting>;
    return *waiting;
}

void Drop(const Waiting& w)
{
    unlink(w.temp.c_str());
    Forget(w.temp);
}

// The run failed: none of its files moves in.
void DropWaiting()
{
    for (const Waiting& w : WaitingFiles())
        Drop(w);
    WaitingFiles().clear();
}

void Wait(Waiting w)
{
    std::vector<Waiting>& waiting = WaitingFiles();
    // Written again: the last writing is the file.
    for (auto it = waiting.begin(); it != waiting.end();)
        if (it->target == w.target) {
            Drop(*it);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    waiting.push_back(std::move(w));
}

// What is at `target` (a regular file, checked) kept under a hidden temporary's name beside it while
// the files move in: a second link to it, so that a run killed now leaves the old file in place, or,
// where the file system links no files, the file itself moved there (*moved). Empty: nothing there,
// or it could not be kept (*error set).
std::string Aside(const std::string& target, bool* moved, int* error)
{
    *moved = false;
    *error = 0;
    struct stat st;
    if (lstat(target.c_str(), &st) != 0)
        return "";
    const std::string folder = FolderOf(target);
    for (unsigned n = 0;; n++) {
        char name[64];
        std::snprintf(name, sizeof name, "/.%d.%08lx%x.tmp", (int)getpid(), (unsigned long)random(), n);
        const std::string aside = folder + name;
        if (link(target.c_str(), aside.c_str()) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
            *error = errno;
            return "";
        }
        if (lstat(aside.c_str(), &st) == 0)
            continue;
        if (rename(target.c_str(), aside.c_str()) != 0) {
            *error = errno;
            return "";
        }
        *moved = true;
        return aside;
    }
}

// A file moved in, with what was there kept aside (empty: nothing was).
struct Moved {
    const Waiting* file;
    std::string aside;
};

// The files that moved in taken out again, the last first, what was there back in place. False
// when one cannot be (said on stderr).
bool PutBack(const std::vector<Moved>& moved)
{
    bool whole = true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const Waiting& w = *it->file;
        if (it->aside.empty() ? unlink(w.target.c_str()) == 0 || errno == ENOENT
                              : std::rename(it->aside.c_str(), w.target.c_str()) == 0)
            continue;
        whole = false;
        if (it->aside.empty())
            std::fprintf(stderr, "%s: %s: %s, not taken away\n", w.tool, w.path.c_str(), std::strerror(errno));
        else
            std::fprintf(stderr, "%s: %s: %s, the old file kept as %s\n", w.tool, w.path.c_str(),
                         std::strerror(errno), it->aside.c_str());
    }
    return whole;
}

// How the moves of a run's files ended.
enum class Moves {
    kDone,
    kRefused, // before the first: nothing moved
    kPutBack, // partway: those moved were taken out again, every old file back
    kLeft,    // partway, and a file could not be put back
};

// The run succeeded: its files move into place in the order written, all or none; one that cannot
// is said on stderr, and those moved before are taken out again, the old files put back.
Moves MoveWaiting()
{
    std::vector<Waiting>& waiting = WaitingFiles();
    // What came since where a file goes (a folder, a file that cannot be replaced) would stop the
    // moves halfway: refused before the first.
    for (const Waiting& w : waiting) {
        const int refusal = Refusal(w.target);
        if (refusal != 0) {
            Say(w.tool, w.path, refusal);
            DropWaiting();
            return Moves::kRefused;
        }
    }
    // A file can still fail to move in (an append-only one, a folder entry that cannot be
    // replaced): the old files are kept aside until the last is in, and put back then.
    std::vector<Moved> moved;
    for (const Waiting& w : waiting) {
        bool asideMoved = false;
        int error = 0;
        const std::string aside = Aside(w.target, &asideMoved, &error);
        if (error == 0 && std::rename(w.temp.c_str(), w.target.c_str()) == 0) {
            moved.push_back({&w, aside});
            continue;
        }
        if (error == 0) {
            error = errno;
            if (asideMoved)
                moved.push_back({&w, aside}); // moved back below
            else if (!aside.empty())
                unlink(aside.c_str()); // still in place (a rename between two links to one file does nothing)
        }
        Say(w.tool, w.path, error);
        const bool whole = PutBack(moved);
        DropWaiting();
        return whole ? Moves::kPutBack : Moves::kLeft;
    }
    for (const Moved& m : moved) {
        Forget(m.file->temp);
        if (!m.aside.empty())
            unlink(m.aside.c_str());
    }
    waiting.clear();
    return Moves::kDone;
}

} // namespace

bool Writable(const char* tool, const char* path)
{
    const int refusal = Refusal(TargetOf(path));
    if (refusal == 0)
        return true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path, Why(refusal));
    return false;
}

OutFile::OutFile(const char* tool, const char* path) : tool_(tool), path_(path), target_(TargetOf(path))
{
    const int refusal = Refusal(target_);
    if (refusal != 0) {
        Say(refusal);
        return;
    }
    struct stat st;
    mode_t mode;
    if (stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    Sweep(FolderOf(target_));
    std::string name = TemporaryPattern(FolderOf(target_));
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        Say(errno);
        return;
    }
    temp_ = name;
    Temporaries().push_back(temp_);
    if (fchmod(fd, mode) != 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
        Say(errno);
        close(fd);
        Drop();
    }
}

OutFile::~OutFile()
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    Drop();
}

bool OutFile::Commit()
{
    if (file_ == nullptr)
        return false;
    const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int error = errno;
    const bool closed = std::fclose(file_) == 0;
    if (written && !closed)
        error = errno;
    file_ = nullptr;
    if (written && closed && !Made::Unkept().empty()) {
        Wait({tool_, path_, temp_, target_});
        temp_.clear();
        return true;
    }
    if (written && closed && std::rename(temp_.c_str(), target_.c_str()) == 0) {
        Forget(temp_);
        temp_.clear();
        return true;
    }
    if (written && closed)
        error = errno;
    Say(error != 0 ? error : EIO);
    Drop();
    return false;
}

void OutFile::Say(int error) const
{
    tool::Say(tool_, path_, error);
}

void OutFile::Drop()
{
    if (temp_.empty())
        return;
    unlink(temp_.c_str());
    Forget(temp_);
    temp_.clear();
}

namespace {

namespace fs = std::filesystem;

// Every path at and under `top`, no link followed; empty when nothing is at `top`.
std::set<std::string> Listing(const std::string& top)
{
    std::set<std::string> found;
    struct stat st;
    if (lstat(top.c_str(), &st) != 0)
        return found;
    found.insert(top);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        found.insert(it->path().string());
    return found;
}

} // namespace

Made::Made(const char* path) : top_(path)
{
    while (top_.size() > 1 && top_.back() == '/')
        top_.pop_back();
    // The highest folder a writer would make for the path.
    for (size_t slash; (slash = top_.rfind('/')) != std::string::npos && slash > 0;) {
        struct stat st;
        const std::string up = top_.substr(0, slash);
        if (lstat(up.c_str(), &st) == 0 || errno != ENOENT)
            break;
        top_ = up;
    }
    had_ = Listing(top_);
    Unkept().push_back(this);
}

Made::~Made()
{
    if (!kept_) {
        Undo();
        kept_ = true;
        std::vector<Made*>& live = Unkept(); // off the exit's list
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
}

bool Made::Keep()
{
    if (kept_)
        return true;
    kept_ = true;
    std::vector<Made*>& live = Unkept();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (!live.empty())
        return true;
    const Moves moves = MoveWaiting();
    // Files moved in and taken out again: what the run made goes too, as when it fails before its
    // Keep(). One refused before the first move leaves what came since where it goes alone.
    if (moves == Moves::kPutBack)
        Undo();
    return moves == Moves::kDone;
}

std::vector<Made*>& Made::Unkept()
{
    static std::vector<Made*>* live = [] {
        std::atexit([] {
            for (Made* m : Unkept())
                m->Undo();
        });
        return new std::vector<Made*>;
    }();
    return *live;
}

void Made::Undo()
{
    DropWaiting();
    std::error_code ec;
    if (had_.count(top_) == 0) {
        fs::remove_all(top_, ec);
        return;
    }
    std::vector<fs::path> made;
    for (fs::recursive_directory_iterator it(top_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (had_.count(it->path().string()) != 0)
            continue;
        made.push_back(it->path());
        it.disable_recursion_pending();
    }
    for (const fs::path& p : made)
        fs::remove_all(p, ec);
}

} // namespace tool
