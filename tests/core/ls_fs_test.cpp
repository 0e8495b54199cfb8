#include "core/ls_fs.h"

#include <errno.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/l_clock.h"
#include "support/t_card_reads.h"
#include "support/t_clock_drive.h"
#include "support/t_support.h"
#include "support/t_tree_watch.h"

namespace {

std::atomic<int> s_flushes{0};
void CountFlush()
{
    ++s_flushes;
}

class FsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LS_sync_vSetFlushFunction(CountFlush);
        m_dir = tsupport::MakeTempDir("fs");
    }
    void TearDown() override
    {
        tsupport::RemoveTree(m_dir);
        L_CLOCK_UseManualClock(FALSE);
    }
    std::string File(const std::string& name, size_t size)
    {
        std::string path = m_dir + "/" + name;
        std::ofstream(path) << std::string(size, 'x');
        return path;
    }
    std::string m_dir;
};

// Moves the manual clock on by total in small steps, each with a moment of
// real time for the flush thread.
void PassClock(TICKS total)
{
    for (TICKS t = 0; t < total; t += 100) {
        L_CLOCK_Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// The flush thread running on the manual clock, with any flush asked for
// by earlier tests gone by: quiet for a whole flush period, also in real
// time, so a starved thread catches up.
void StartQuietFlushThread()
{
    L_CLOCK_UseManualClock(TRUE);
    LS_sync_vInit();
    LS_sync_vInit(); // a second start does nothing
    for (int round = 0; round < 20; ++round) {
        int before = s_flushes.load();
        PassClock(7000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (s_flushes.load() == before)
            break;
    }
    s_flushes = 0;
}

TEST_F(FsTest, RequestsWithinASecondCauseOneFlush)
{
    StartQuietFlushThread();
    for (int i = 0; i < 10; ++i)
        LS_sync();
    // The flush thread reads the clock between plain sleeps: it parks nowhere.
    EXPECT_TRUE(tsupport::DriveClockUntil([] { return s_flushes.load() >= 1; }, 10000,
                                          {.stepMs = 100, .pause = std::chrono::milliseconds(3), .whileParked = false}));
    PassClock(10000);
    EXPECT_EQ(s_flushes.load(), 1);
}

// What each file sync saw: the size of the descriptor's file at that moment.
std::vector<long> s_synced;
int RecordSync(int fd)
{
    struct stat st;
    s_synced.push_back(fstat(fd, &st) == 0 ? (long)st.st_size : -1);
    return 0;
}
int FailSync(int)
{
    errno = EIO;
    return -1;
}

// A close flushes no file system: a file read is not synced at all, a file
// written is synced by its own descriptor once its bytes are in it, and a
// failed sync is the close's failure.
TEST_F(FsTest, ClosingSyncsOnlyWhatWasWritten)
{
    StartQuietFlushThread();
    s_synced.clear();
    LS_sync_vSetFileSyncFunction(RecordSync);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(LS_fclose(fopen(File("r" + std::to_string(i), 1).c_str(), "r")), 0);
    EXPECT_TRUE(s_synced.empty());

    FILE* w = fopen((m_dir + "/written").c_str(), "w");
    ASSERT_NE(w, nullptr);
    fputs("kept", w); // still in the stream's buffer
    EXPECT_EQ(LS_fclose(w), 0);
    FILE* a = fopen(File("appended", 2).c_str(), "r+");
    ASSERT_NE(a, nullptr);
    fseek(a, 0, SEEK_END);
    fputs("yz!", a);
    EXPECT_EQ(LS_fclose(a), 0);
    EXPECT_EQ(s_synced, (std::vector<long>{4, 5}));

    LS_sync_vSetFileSyncFunction(FailSync);
    FILE* lost = fopen((m_dir + "/lost").c_str(), "w");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(LS_fclose(lost), EOF);
    LS_sync_vSetFileSyncFunction(nullptr);

    PassClock(10000);
    EXPECT_EQ(s_flushes.load(), 0);
}

TEST_F(FsTest, RemoveReportsTheRealResult)
{
    std::string path = File("gone", 3);
    s_flushes = 0;
    EXPECT_EQ(FS_Remove(path.c_str()), 0);
    EXPECT_EQ(s_flushes.load(), 1);
    errno = 0;
    EXPECT_EQ(FS_Remove(path.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FsTest, Attributes)
{
    std::string file = File("a.txt", 1);
    EXPECT_EQ(FS_GetFileAttributes((m_dir + "/missing").c_str()), 255);
    EXPECT_EQ(FS_GetFileAttributes(m_dir.c_str()), 16);
    EXPECT_EQ(FS_GetFileAttributes(file.c_str()), 0);
}

TEST_F(FsTest, SizeAndEndOfFileKeepThePosition)
{
    FILE* f = fopen(File("sized", 1234).c_str(), "r");
    ASSERT_NE(f, nullptr);
    fseek(f, 10, SEEK_SET);
    EXPECT_EQ(FS_GetFileSize(f), 1234u);
    EXPECT_EQ(ftell(f), 10);
    EXPECT_EQ(LS_feof(f), 0);
    EXPECT_EQ(ftell(f), 10);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(LS_feof(f), 1);
    LS_fclose(f);
}

TEST_F(FsTest, DirectoryWithOnlyDotsReadsNothing)
{
    TARROW_DIR* dir = FS_OpenDir(m_dir.c_str());
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(FS_ReadDir(dir), nullptr);
    FS_CloseDir(dir);
    EXPECT_EQ(FS_OpenDir((m_dir + "/none").c_str()), nullptr);
    EXPECT_EQ(FS_ReadDir(nullptr), nullptr);
    FS_CloseDir(nullptr);
}

TEST_F(FsTest, EntriesCarryFullPathTypeAndSize)
{
    File("data.bin", 77);
    mkdir((m_dir + "/sub").c_str(), 0755);
    // A name that would not fit a full path is skipped, not cut.
    std::string deep = m_dir + "/" + std::string(200 - m_dir.size(), 'd');
    mkdir(deep.c_str(), 0755);
    std::ofstream(deep + "/" + std::string(100, 'n')) << "x";
    std::ofstream(deep + "/short") << "xy";

    TARROW_DIR* dir = FS_OpenDir(m_dir.c_str());
    ASSERT_NE(dir, nullptr);
    std::set<std::string> seen;
    while (TARROW_DIRENT* e = FS_ReadDir(dir)) {
        char name[256];
        FS_DirEnt2Name(e, name);
        U8 attr = 0;
        FS_DirEnt2Attr(e, &attr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(e->full_name)), m_dir + "/" + name);
        if (std::string(name) == "data.bin") {
            EXPECT_EQ(attr, 0);
            EXPECT_EQ(FS_DirEnt2Size(e), 77u);
        } else {
            EXPECT_EQ(attr, 16);
        }
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 3u);
    FS_RewindDir(dir);
    EXPECT_NE(FS_ReadDir(dir), nullptr);
    FS_CloseDir(dir);

    dir = FS_OpenDir(deep.c_str());
    ASSERT_NE(dir, nullptr);
    TARROW_DIRENT* e = FS_ReadDir(dir);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FS_DirEnt2Size(e), 2u);
    EXPECT_EQ(FS_ReadDir(dir), nullptr);
    FS_CloseDir(dir);
}

} // namespace

namespace {

std::set<std::string> Listed(const std::string& path)
{
    std::set<std::string> names;
    TARROW_DIR* dir = FS_OpenDir(path.c_str());
    if (dir == nullptr)
        return {"(not opened)"};
    while (TARROW_DIRENT* e = FS_ReadDir(dir)) {
        char name[256];
        FS_DirEnt2Name(e, name);
        U8 attr = 0;
        FS_DirEnt2Attr(e, &attr);
        names.insert(std::string(name) + (attr == FS_ATTR_DIRECTORY ? "/" : ""));
    }
    FS_CloseDir(dir);
    return names;
}

// A card in slot 0 of a device root with links off it: a file and a folder
// of the chart folder, and a folder at the card's root.
class FsLinks : public FsTest {
protected:
    void SetUp() override
    {
        FsTest::SetUp();
        outside = m_dir + "/outside";
        for (const std::string& d : {m_dev.Root() + "/mnt", card, card + "/RUDIRARA", card + "/RUDIRARA/CHARTS", outside})
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
        std::ofstream(card + "/RUDIRARA/CHARTS/A.NV2") << "xxx";
        File("outside/B.NV2", 3);
        ASSERT_EQ(symlink((outside + "/B.NV2").c_str(), (card + "/RUDIRARA/CHARTS/B.NV2").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (card + "/RUDIRARA/CHARTS/SUB").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (card + "/OTHER").c_str()), 0);
    }
    tsupport::CardDeviceRoot m_dev{"fslinks"};
    const std::string card = m_dev.Card(0);
    std::string outside;
};

// A link on a card is neither a file nor a folder: it is not listed, and a
// folder reached through one is not opened.
TEST_F(FsLinks, LinksAreListedAsNeitherFileNorFolder)
{
    const struct {
        std::string path;
        std::set<std::string> names;
    } cases[] = {
        {card + "/", {"RUDIRARA/"}}, // the card's root itself
        {card, {"RUDIRARA/"}},
        {card + "/RUDIRARA/CHARTS/", {"A.NV2"}},
        {card + "/OTHER/", {"(not opened)"}},
        {card + "/RUDIRARA/CHARTS/SUB", {"(not opened)"}},
        {m_dev.Root() + "/mnt/mmc0/OTHER", {"(not opened)"}},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const std::set<std::string> names = Listed(c.path);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(names, c.names) << c.path;
    }
}

// A link, or a path through one, is not found: nothing behind it is looked at.
TEST_F(FsLinks, AttributesAreFoundWithoutFollowingLinks)
{
    tsupport::TreeWatch watch(outside);
    ASSERT_TRUE(watch.Valid());
    const struct {
        std::string path;
        U8 attr;
    } cases[] = {
        {card, FS_ATTR_DIRECTORY},
        {card + "/RUDIRARA", FS_ATTR_DIRECTORY},
        {card + "/RUDIRARA/CHARTS/A.NV2", FS_ATTR_OTHER},
        {card + "/RUDIRARA/CHARTS/B.NV2", FS_ATTR_NOT_FOUND},
        {card + "/RUDIRARA/CHARTS/SUB", FS_ATTR_NOT_FOUND},
        {card + "/OTHER", FS_ATTR_NOT_FOUND},
        {card + "/OTHER/", FS_ATTR_NOT_FOUND},
        {card + "/OTHER/B.NV2", FS_ATTR_NOT_FOUND},
        {card + "/RUDIRARA/CHARTS/SUB/B.NV2", FS_ATTR_NOT_FOUND},
    };
    std::vector<U8> got;
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
        got.push_back(FS_GetFileAttributes(c.path.c_str()));
    const std::string log = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], cases[i].attr) << cases[i].path;
    EXPECT_EQ(log, "") << "a question is no refusal";
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
}

} // namespace
