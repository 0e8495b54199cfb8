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
#include <initializer_list>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "support/t_card_reads.h"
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

// TARROW_DEVROOT set to a folder while this lives, then put back as it was.
struct DevRootFor {
    const char* saved;
    std::string savedRoot;
    explicit DevRootFor(const std::string& dev) : saved(getenv("TARROW_DEVROOT"))
    {
        savedRoot = saved ? saved : "";
        setenv("TARROW_DEVROOT", dev.c_str(), 1);
    }
    ~DevRootFor()
    {
        if (saved)
            setenv("TARROW_DEVROOT", savedRoot.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
    }
};

using tsupport::CardFolder;
using tsupport::CardsIn;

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
    void TearDown() override
    {
        tsupport::RemoveTree(base);
        // The refusals of files now gone: others are named as if none were.
        U_FILE_vForgetRefusals(-1);
    }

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
    const std::string card = CardFolder(dev, 0);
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
    bool out = false; // the stand-in is done with the record
};
Hang* s_pHang = nullptr;

ssize_t HangingRead(int, void* buf, size_t n, off_t)
{
    std::unique_lock<std::mutex> lock(s_pHang->m);
    s_pHang->in = true;
    s_pHang->cv.notify_all();
    s_pHang->cv.wait(lock, [] { return s_pHang->letGo; });
    s_pHang->out = true;
    s_pHang->cv.notify_all();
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

// A read has reached the stand-in (a guard against one that never does, not
// a timing).
bool ReadIsInside(Hang& h)
{
    std::unique_lock<std::mutex> lock(h.m);
    return h.cv.wait_for(lock, std::chrono::seconds(60), [&h] { return h.in; });
}

// Reads go to the hanging stand-in while this lives; at its end the stand-in
// lets go and the hanging read ends before its record goes.
struct HangingReads {
    Hang& hang;
    explicit HangingReads(Hang& h) : hang(h) { U_FILE_vSetReadHook(HangingRead); }
    ~HangingReads()
    {
        U_FILE_vSetReadHook(nullptr);
        LetGo(hang);
        std::unique_lock<std::mutex> lock(hang.m);
        hang.cv.wait_for(lock, std::chrono::seconds(60), [this] { return hang.out || !hang.in; });
    }
};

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
        ASSERT_TRUE(ReadIsInside(hang));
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

std::string ReadStream(FILE* f)
{
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// A small file comes back whole from memory, or not at all: one larger than
// its kind can be is refused before a byte of it is read.
TEST_F(Below, AFileReadWholeIsParsedFromMemory)
{
    Put(root + "/empty", "");
    const struct {
        const char* rest;
        size_t max;
        int err; // 0: read
        const char* text;
        const char* log;
    } cases[] = {
        {"/a.txt", 6, 0, "inside", nullptr},
        {"/a.txt", 1000, 0, "inside", nullptr},
        {"/a.txt", 5, EFBIG, nullptr, "holds 6 bytes, more than the 5 its kind can have: not read"},
        {"/empty", 0, 0, "", nullptr},
        {"/ln", 100, ELOOP, nullptr, "is a link, not followed"},
        {"/pipe.img", 100, EINVAL, nullptr, nullptr},
        {"/missing", 100, ENOENT, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rest) + " within " + std::to_string(c.max));
        testing::internal::CaptureStdout();
        errno = 0;
        FILE* f = U_FILE_pfReadInPlace((root + c.rest).c_str(), c.max);
        const int err = errno;
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.err == 0) {
            ASSERT_NE(nullptr, f);
            EXPECT_EQ(c.text, ReadStream(f));
            fclose(f);
        } else {
            EXPECT_EQ(nullptr, f);
            EXPECT_EQ(c.err, err);
        }
        if (c.log) {
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        }
    }
    // The bytes are the reader's own: the file may change or go meanwhile.
    FILE* f = U_FILE_pfReadInPlace((root + "/sub/b.txt").c_str(), 64);
    ASSERT_NE(nullptr, f);
    unlink((root + "/sub/b.txt").c_str());
    ASSERT_EQ(0, fseek(f, 0, SEEK_END));
    EXPECT_EQ(6, ftell(f));
    ASSERT_EQ(0, fseek(f, 2, SEEK_SET));
    EXPECT_EQ("eper", ReadStream(f));
    fclose(f);
}

// A read of a card's file that hangs holds the caller only until the card's
// slot shows no card.
TEST_F(Below, AFileReadWholeFromAPulledCardIsGivenUp)
{
    const std::string dev = base + "/dev";
    DevRootFor devRoot(dev);
    CardsIn cards(dev, {1});
    ASSERT_TRUE(cards.In()) << cards.Log();
    const std::string card = CardFolder(dev, 1);
    Put(card + "/setup.bin", "abcdefgh");

    Hang hang;
    s_pHang = &hang;
    std::future<std::pair<FILE*, int>> reading; // outlives the let-go below
    HangingReads hanging(hang);
    const std::string path = card + "/setup.bin";
    reading = std::async(std::launch::async, [&path] {
        FILE* f = U_FILE_pfReadInPlace(path.c_str(), 64);
        return std::make_pair(f, errno);
    });
    ASSERT_TRUE(ReadIsInside(hang)) << "the card's file was not read on the reader thread";
    DD_SD_vUmount(1);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the read still waits on the pulled card";
    const auto r = reading.get();
    EXPECT_EQ(nullptr, r.first);
    EXPECT_EQ(ECANCELED, r.second);
}

// A card file's stream reads and seeks as any stream, on the reader thread;
// a read hanging there ends in a stream error once the slot shows no card.
TEST_F(Below, AStreamOfACardFileIsGivenUpWhenTheCardGoes)
{
    const std::string dev = base + "/dev";
    DevRootFor devRoot(dev);
    CardsIn cards(dev, {0});
    ASSERT_TRUE(cards.In()) << cards.Log();
    const std::string card = CardFolder(dev, 0);
    std::string text;
    for (int i = 0; i < 40000; ++i) // beyond what the stream buffers
        text += (char)('a' + i % 26);
    Put(card + "/tiles.bin", text);
    symlink((out + "/secret").c_str(), (card + "/ln.bin").c_str());

    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, U_FILE_pfOpenInPlaceWithin((card + "/ln.bin").c_str()));
    EXPECT_EQ(ELOOP, errno);
    testing::internal::GetCapturedStdout();
    // Off a card: a plain stream.
    FILE* plain = U_FILE_pfOpenInPlaceWithin((root + "/a.txt").c_str());
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ("inside", ReadStream(plain));
    fclose(plain);

    FILE* f = U_FILE_pfOpenInPlaceWithin((card + "/tiles.bin").c_str());
    ASSERT_NE(nullptr, f);
    const struct {
        long offset;
        int whence;
        long at;
        size_t n;
    } seeks[] = {{39990, SEEK_SET, 39990, 10}, {-26, SEEK_END, 39974, 4}, {-100, SEEK_CUR, 39878, 3}, {0, SEEK_SET, 0, 26}};
    for (const auto& sk : seeks) {
        SCOPED_TRACE(std::to_string(sk.offset) + " from " + std::to_string(sk.whence));
        ASSERT_EQ(0, fseek(f, sk.offset, sk.whence));
        EXPECT_EQ(sk.at, ftell(f));
        char buf[32] = {};
        ASSERT_EQ(sk.n, fread(buf, 1, sk.n, f));
        EXPECT_EQ(text.substr((size_t)sk.at, sk.n), std::string(buf, sk.n));
    }
    EXPECT_NE(0, fseek(f, -1, SEEK_SET));
    ASSERT_EQ(0, fseek(f, 30000, SEEK_SET));

    Hang hang;
    s_pHang = &hang;
    std::future<std::pair<size_t, bool>> reading; // outlives the let-go below
    HangingReads hanging(hang);
    // Past what the stream holds from its seek: a read of the card is made.
    reading = std::async(std::launch::async, [f] {
        char buf[8000];
        const size_t got = fread(buf, 1, sizeof buf, f);
        return std::make_pair(got, ferror(f) != 0);
    });
    ASSERT_TRUE(ReadIsInside(hang)) << "the card's file was not read on the reader thread";
    DD_SD_vUmount(0);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the read still waits on the pulled card";
    const auto r = reading.get();
    EXPECT_LT(r.first, 8000u);
    EXPECT_TRUE(r.second);
    fclose(f);
}

namespace {

// The log of opening path (a link) the given number of times.
std::string Opened(const std::string& path, int times)
{
    testing::internal::CaptureStdout();
    for (int i = 0; i < times; i++)
        EXPECT_EQ(-1, U_FILE_nOpenInPlace(path.c_str(), O_RDONLY)) << path;
    return testing::internal::GetCapturedStdout();
}

size_t Count(const std::string& log, const char* what)
{
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        n++;
    return n;
}

// Times path's refusal is named over the given number of openings.
size_t Named(const std::string& path, int times) { return Count(Opened(path, times), "is a link"); }

} // namespace

// A refusal is named once: a card's until that slot's card changes, one off
// the cards for good; past a bound the rest go unnamed with one line.
TEST_F(Below, ARefusedFileIsNamedOncePerCard)
{
    const std::string dev = base + "/dev";
    DevRootFor devroot(dev);
    CardsIn cards(dev, {0, 1});
    ASSERT_TRUE(cards.In()) << cards.Log();
    const std::string card0 = CardFolder(dev, 0), card1 = CardFolder(dev, 1);
    for (const std::string& card : {card0, card1})
        ASSERT_EQ(0, symlink((out + "/secret").c_str(), (card + "/PHOTO.JPG").c_str()));
    U_FILE_vForgetRefusals(-1);
    EXPECT_EQ(1u, Named(card0 + "/PHOTO.JPG", 3));
    EXPECT_EQ(1u, Named(card1 + "/PHOTO.JPG", 2));
    EXPECT_EQ(1u, Named(root + "/ln", 2));
    testing::internal::CaptureStdout();
    DD_SD_vUmount(0); // the card taken out and put in again: its refusals are named again
    const bool back = DD_SD_bInitCard(0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(back);
    EXPECT_EQ(1u, Named(card0 + "/PHOTO.JPG", 2));
    EXPECT_EQ(0u, Named(card1 + "/PHOTO.JPG", 1));
    EXPECT_EQ(0u, Named(root + "/ln", 1));

    // A card of many links: the memory of names is bounded.
    U_FILE_vForgetRefusals(-1);
    std::string log;
    for (int i = 0; i < 300; i++) {
        const std::string link = card1 + "/L" + std::to_string(i);
        ASSERT_EQ(0, symlink((out + "/secret").c_str(), link.c_str()));
        log += Opened(link, 2);
    }
    EXPECT_EQ(256u, Count(log, "is a link"));
    EXPECT_EQ(1u, Count(log, "more files refused"));
    U_FILE_vForgetRefusals(1);
    EXPECT_EQ(1u, Named(card1 + "/L299", 1));
}

// Each card slot and the files off the cards remember their own refusals:
// files off the cards past the bound leave a card's refusals named, as does
// the other card past it; a card's change forgets only its own.
TEST_F(Below, ACardsRefusalsAreNamedWhateverWasRefusedBesideIt)
{
    const std::string dev = base + "/dev";
    const std::string card0 = CardFolder(dev, 0), card1 = CardFolder(dev, 1);
    DevRootFor devroot(dev);
    U_FILE_vForgetRefusals(-1);
    std::string log;
    for (int i = 0; i < 300; i++)
        for (const std::string& folder : {root, card1}) {
            const std::string link = folder + "/L" + std::to_string(i);
            ASSERT_EQ(0, symlink((out + "/secret").c_str(), link.c_str()));
            log += Opened(link, 1);
        }
    EXPECT_EQ(512u, Count(log, "is a link"));
    EXPECT_EQ(2u, Count(log, "more files refused"));
    ASSERT_EQ(0, symlink((out + "/secret").c_str(), (card0 + "/PHOTO.JPG").c_str()));
    EXPECT_EQ(1u, Named(card0 + "/PHOTO.JPG", 2));
    U_FILE_vForgetRefusals(1);
    EXPECT_EQ(1u, Named(card1 + "/L299", 1));
    EXPECT_EQ(0u, Named(card0 + "/PHOTO.JPG", 1));
    EXPECT_EQ(0u, Count(Opened(root + "/L299", 1) + Opened(root + "/L0", 1), "files:"));
}
