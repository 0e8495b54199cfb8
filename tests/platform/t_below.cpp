// Opening and making files inside a root without following links.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/u_file.h"
#include "support/t_support.h"

namespace {

void Put(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string Get(const std::string& path)
{
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}

std::string ReadFd(int fd)
{
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    return s;
}

class Below : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = tsupport::MakeTempDir("below");
        root = base + "/root";
        out = base + "/outside";
        mkdir(root.c_str(), 0755);
        mkdir(out.c_str(), 0755);
        mkdir((root + "/sub").c_str(), 0755);
        Put(root + "/a.txt", "inside");
        Put(root + "/sub/b.txt", "deeper");
        Put(out + "/secret", "keep");
        symlink((out + "/secret").c_str(), (root + "/ln").c_str());
        symlink(out.c_str(), (root + "/lnsub").c_str());
        symlink((out + "/secret").c_str(), (root + "/sub/ln2").c_str());
        symlink((root + "/a.txt").c_str(), (root + "/inner").c_str());
        symlink(root.c_str(), (base + "/mount").c_str());
        mkfifo((root + "/pipe.img").c_str(), 0644);
    }
    void TearDown() override { tsupport::RemoveTree(base); }

    std::string base, root, out;
};

struct ReadCase {
    const char* rest; // appended to the root
    int err;          // 0: opens
    const char* text;
    const char* log; // a line the unit writes, or nullptr
};

TEST_F(Below, ReadsOnlyWhatLiesInsideTheRoot)
{
    const ReadCase cases[] = {
        {"/a.txt", 0, "inside", nullptr},
        {"//sub/b.txt", 0, "deeper", nullptr},
        {"/ln", ELOOP, nullptr, "is a link, not followed"},
        {"/inner", ELOOP, nullptr, "is a link, not followed"},
        {"/lnsub/secret", ELOOP, nullptr, "leads through a link, not followed"},
        {"/sub/ln2", ELOOP, nullptr, "is a link, not followed"},
        {"/sub/../a.txt", EINVAL, nullptr, nullptr},
        {"/./a.txt", EINVAL, nullptr, nullptr},
        {"x/a.txt", EINVAL, nullptr, nullptr},
        {"/missing", ENOENT, nullptr, nullptr},
        {"/", EISDIR, nullptr, nullptr},
        // Named like files, but a read of them could wait for ever or mean nothing.
        {"/pipe.img", EINVAL, nullptr, "is not a regular file, not opened"},
        {"/sub", EISDIR, nullptr, "is not a regular file, not opened"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.rest);
        testing::internal::CaptureStdout();
        errno = 0;
        const int fd = U_FILE_nOpenBelow(root.c_str(), (root + c.rest).c_str(), O_RDONLY);
        const int err = errno;
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.err == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(c.text, ReadFd(fd));
            close(fd);
        } else {
            EXPECT_EQ(-1, fd);
            EXPECT_EQ(c.err, err);
        }
        if (c.log) {
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        }
    }
    // A file opened for blocking reads is left blocking.
    const int plain = U_FILE_nOpenBelow(root.c_str(), (root + "/a.txt").c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(0, fcntl(plain, F_GETFL) & O_NONBLOCK);
    close(plain);
    // Appending to a FIFO is refused without waiting for a reader too.
    EXPECT_EQ(-1, U_FILE_nOpenBelow(root.c_str(), (root + "/pipe.img").c_str(), O_WRONLY | O_APPEND));
    // A path outside the root is refused whatever it is.
    EXPECT_EQ(-1, U_FILE_nOpenBelow(root.c_str(), (out + "/secret").c_str(), O_RDONLY));
    EXPECT_EQ(EINVAL, errno);
    // The root itself may be a link (a mount point), with a trailing "/".
    FILE* f = U_FILE_pfOpenBelow((base + "/mount/").c_str(), (base + "/mount/a.txt").c_str());
    ASSERT_NE(nullptr, f);
    fclose(f);
    EXPECT_EQ(nullptr, U_FILE_pfOpenBelow((base + "/mount").c_str(), (base + "/mount/ln").c_str()));
    // Appending never reaches through a link either.
    EXPECT_EQ(-1, U_FILE_nOpenBelow(root.c_str(), (root + "/ln").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644));
    EXPECT_EQ("keep", Get(out + "/secret"));
}

struct CreateCase {
    const char* rest;
    int err; // 0: made
    const char* log;
};

TEST_F(Below, MakesNewFilesWithoutFollowingLinks)
{
    Put(root + "/stale.tmp", "left by a cut");
    const CreateCase cases[] = {
        {"/new.tmp", 0, nullptr},
        {"/stale.tmp", 0, nullptr},
        // A link in place of the file loses the link only.
        {"/ln", 0, "was a link, removed before writing"},
        {"/sub/ln2", 0, "was a link, removed before writing"},
        {"/lnsub/made.tmp", ELOOP, "leads through a link, not followed"},
        {"/sub", EEXIST, "is in the way, not written"},
        {"/../outside/x", EINVAL, nullptr},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.rest);
        const std::string path = root + c.rest;
        testing::internal::CaptureStdout();
        errno = 0;
        FILE* f = U_FILE_pfCreateBelow(root.c_str(), path.c_str(), 0600);
        const int err = errno;
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.err == 0) {
            ASSERT_NE(nullptr, f);
            fputs("new", f);
            fclose(f);
            struct stat st;
            ASSERT_EQ(0, lstat(path.c_str(), &st));
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(0600u, st.st_mode & 0777);
            EXPECT_EQ("new", Get(path));
        } else {
            EXPECT_EQ(nullptr, f);
            EXPECT_EQ(c.err, err);
        }
        if (c.log) {
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        }
        EXPECT_EQ("keep", Get(out + "/secret"));
    }
    struct stat st;
    EXPECT_NE(0, lstat((out + "/made.tmp").c_str(), &st));
    EXPECT_NE(0, lstat((base + "/x").c_str(), &st));
}

// Files named by full path are read below the root they lie in, whatever
// folder of that root a link replaces.
TEST_F(Below, FullPathsAreReadBelowTheirCardOrFolder)
{
    const std::string dev = base + "/dev";
    const std::string card = dev + "/mnt/mmc0";
    mkdir(dev.c_str(), 0755);
    mkdir((dev + "/mnt").c_str(), 0755);
    mkdir(card.c_str(), 0755);
    mkdir((card + "/Charts").c_str(), 0755);
    Put(card + "/Charts/good.bin", "chart");
    symlink(out.c_str(), (card + "/Shoalbk").c_str());
    symlink((out + "/secret").c_str(), (card + "/Charts/setup.bin").c_str());
    symlink(root.c_str(), (dev + "/mnt/mmc1").c_str()); // a mount point may be a link
    const char* saved = getenv("TARROW_DEVROOT");
    const std::string savedRoot = saved ? saved : "";
    setenv("TARROW_DEVROOT", dev.c_str(), 1);
    const struct {
        std::string path;
        int err;
        const char* text;
    } cases[] = {
        {card + "/Charts/good.bin", 0, "chart"},
        {card + "/Shoalbk/secret", ELOOP, nullptr},
        {card + "/Charts/setup.bin", ELOOP, nullptr},
        {dev + "/mnt/mmc1/sub/b.txt", 0, "deeper"},
        {dev + "/mnt/mmc1/lnsub/secret", ELOOP, nullptr},
        {root + "/a.txt", 0, "inside"}, // no card: its own folder
        {root + "/ln", ELOOP, nullptr},
        {root + "/pipe.img", EINVAL, nullptr},
        {"", EINVAL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        errno = 0;
        FILE* f = U_FILE_pfOpenInPlace(c.path.c_str());
        const int err = errno;
        testing::internal::GetCapturedStdout();
        if (c.err == 0) {
            ASSERT_NE(nullptr, f);
            EXPECT_EQ(c.text, ReadFd(fileno(f)));
            fclose(f);
        } else {
            EXPECT_EQ(nullptr, f);
            EXPECT_EQ(c.err, err);
        }
    }
    if (saved)
        setenv("TARROW_DEVROOT", savedRoot.c_str(), 1);
    else
        unsetenv("TARROW_DEVROOT");
}

// Reads on the reader thread give what pread gives.
TEST_F(Below, ReadAtWithinGivesTheBytesAtTheOffset)
{
    const int fd = U_FILE_nOpenBelow(root.c_str(), (root + "/a.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Case {
        off_t offset;
        size_t n;
        ssize_t got;
        const char* text;
    };
    const Case cases[] = {{0, 6, 6, "inside"}, {2, 3, 3, "sid"}, {4, 10, 2, "de"}, {6, 4, 0, ""}, {100, 4, 0, ""}};
    for (const Case& c : cases) {
        char buf[16] = {};
        EXPECT_EQ(U_FILE_nReadAtWithin(fd, buf, c.n, c.offset, nullptr, nullptr), c.got) << c.offset;
        EXPECT_EQ(std::string(buf), c.text) << c.offset;
    }
    close(fd);
    char buf[4];
    EXPECT_EQ(U_FILE_nReadAtWithin(fd, buf, sizeof buf, 0, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EBADF);
}

struct Hang {
    std::mutex m;
    std::condition_variable cv;
    bool in = false;
    bool letGo = false;
};
Hang* s_pHang = nullptr;

ssize_t HangingRead(int, void* buf, size_t n, off_t)
{
    std::unique_lock<std::mutex> lock(s_pHang->m);
    s_pHang->in = true;
    s_pHang->cv.notify_all();
    s_pHang->cv.wait(lock, [] { return s_pHang->letGo; });
    memset(buf, 'L', n); // a late read's bytes must not reach a caller that gave up
    return (ssize_t)n;
}

void LetGo(Hang& h)
{
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.letGo = true;
    }
    h.cv.notify_all();
}

std::atomic<bool> s_bGiveUp{false};
BOOLEAN GiveUpWhenTold(void*) { return s_bGiveUp.load() ? TRUE : FALSE; }

// A read hanging in the kernel holds its caller only until the caller gives
// up; without a way to give up the caller waits for the read's end.
TEST_F(Below, AHangingReadIsGivenUpWhenTheCallerSaysSo)
{
    const int fd = U_FILE_nOpenBelow(root.c_str(), (root + "/a.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const bool canGiveUp : {true, false}) {
        Hang hang;
        s_pHang = &hang;
        s_bGiveUp = false;
        U_FILE_vSetReadHook(HangingRead);
        char buf[4] = {'x', 'x', 'x', 'x'};
        auto reading = std::async(std::launch::async, [&] {
            const ssize_t got = U_FILE_nReadAtWithin(fd, buf, sizeof buf, 0, canGiveUp ? GiveUpWhenTold : nullptr,
                                                     nullptr);
            return std::make_pair(got, errno);
        });
        {
            std::unique_lock<std::mutex> lock(hang.m);
            // A guard against a read that never reaches the stand-in, not a timing.
            ASSERT_TRUE(hang.cv.wait_for(lock, std::chrono::seconds(60), [&hang] { return hang.in; }));
        }
        U_FILE_vSetReadHook(nullptr);
        if (canGiveUp) {
            s_bGiveUp = true;
            const auto r = reading.get();
            EXPECT_EQ(r.first, -1);
            EXPECT_EQ(r.second, ECANCELED);
            LetGo(hang);
            EXPECT_EQ(std::string(buf, 4), "xxxx");
        } else {
            s_bGiveUp = true; // not asked
            LetGo(hang);
            EXPECT_EQ(reading.get().first, 4);
            EXPECT_EQ(std::string(buf, 4), "LLLL");
        }
        // Reads go on, on a fresh reader or the one let go.
        char again[6] = {};
        EXPECT_EQ(U_FILE_nReadAtWithin(fd, again, 6, 0, nullptr, nullptr), 6);
        EXPECT_EQ(std::string(again, 6), "inside");
    }
    close(fd);
}

} // namespace
