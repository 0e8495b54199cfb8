/*
 * Tests the non-volatile store: keyed values are held in memory until a flush writes a slot file
 * and a bitmap file under the application root, and sonar and personalization blocks go to files
 * of their own. Each test scratches the store with both codes and expects a virgin start, and a
 * vClose drops what is in memory, so the next read reloads from disk. A replaceable write function
 * lets a test stop a flush after a budget of bytes and then check what a reload sees. Environment
 * variables set during static initialization point the application and device roots into a folder
 * named after this process, which is removed once all tests end.
 */
#include "core/h_nvram.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/h_items.h"
#include "kernel/l_utils.h"
#include "support/t_support.h"

namespace {

// Whether the machine's own scratch folder was there before any test ran.
const bool s_hostScratchExisted = access("/tmp/tarrow", F_OK) == 0;

// The application root is read once per process: name a folder of this
// process before anything asks for it. The store creates it on first use.
// The device root keeps the unit's fixed paths off the machine's own.
const std::string s_tmp = [] {
    // The process id keeps test processes that run side by side out of each other's folders.
    std::string t = "/tmp/tarrow-nvram-" + std::to_string(getpid());
    // The last argument 1 overwrites any value inherited from the shell.
    setenv("TARROW_CWD", (t + "/root").c_str(), 1);
    setenv("TARROW_DEVROOT", (t + "/dev").c_str(), 1);
    return t;
}();

// A global environment's TearDown runs once after every test, so the whole per-process folder goes
// at the very end.
class RemoveRoot : public ::testing::Environment {
    void TearDown() override { tsupport::RemoveTree(s_tmp); }
};
::testing::Environment* const s_removeRoot = ::testing::AddGlobalTestEnvironment(new RemoveRoot);

std::string Root()
{
    return L_UTILS_cpGetPathnamePtr();
}
// The store's files sit directly in the root folder, so a path is the root, a slash and the file
// name.
std::string PathOf(const char* name)
{
    return Root() + "/" + name;
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    // If the file is missing the stream fails and the vector comes back empty, which the size
    // checks then catch.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // trunc makes the file exactly these bytes even if a longer one was there.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

U32 Word(const std::vector<unsigned char>& b, size_t index)
{
    // Little-endian: bytes 44 33 22 11 at index*4 give 0x11223344. The caller must keep index*4+3
    // inside the vector.
    return (U32)b[index * 4] | (U32)b[index * 4 + 1] << 8 | (U32)b[index * 4 + 2] << 16 | (U32)b[index * 4 + 3] << 24;
}

FOURCHARID Key(const char* s)
{
    return H_ITEMS_KeyFromText(s);
}

BOOLEAN Put(const char* key, U32 value)
{
    NVR_ENTRY e;
    e.id = Key(key);
    e.data = DB_DATA_U32(value);
    // Returns whether the store accepted the key; the value stays in memory until the next flush.
    return H_NVRAM_bWriteFCID(&e);
}

// Every stored key and value, read through both iterators.
std::map<FOURCHARID, U32> Stored()
{
    // Each loop stops at the first index the iterator refuses; a key returned by both loops keeps
    // the value of the second.
    std::map<FOURCHARID, U32> out;
    NVR_ENTRY e;
    for (U32 i = 0; H_NVRAM_bReadFEntry(i, &e); ++i)
        out[e.id] = e.data.u32Val;
    for (U32 i = 0; H_NVRAM_bReadSEntry(i, &e); ++i)
        out[e.id] = e.data.u32Val;
    return out;
}

int CountLines(const std::string& text, const std::string& what)
{
    int n = 0;
    // Searching again from p + 1 counts every occurrence, overlapping ones included.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// A write that stops after a budget of bytes, as a power cut would.
long s_budget = 0;
ssize_t CutWrite(int fd, const void* buffer, size_t size)
{
    // Once the budget is spent every call fails as write(2) does, with -1 and errno set.
    if (s_budget <= 0) {
        errno = EIO;
        return -1;
    }
    // Writes at most what is left, so with a budget of 10 a 4096-byte request writes 10 bytes and
    // the call after that fails.
    size_t n = size < (size_t)s_budget ? size : (size_t)s_budget;
    ssize_t w = ::write(fd, buffer, n);
    if (w > 0)
        s_budget -= w;
    return w;
}

class NvramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Suites sharing this process may have pointed the device root elsewhere.
        setenv("TARROW_DEVROOT", (s_tmp + "/dev").c_str(), 1);
        H_NVRAM_vSetWriteFunction(nullptr);
        // Scratching before eInit removes files left by the previous test, so eInit must report a
        // virgin store.
        H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
        ASSERT_EQ(H_NVRAM_eInit(), STATE_VIRGIN);
    }
    void TearDown() override
    {
        // Putting the default write function back first means a test that fails while CutWrite is
        // set cannot hand it to the next test.
        H_NVRAM_vSetWriteFunction(nullptr);
        H_NVRAM_vClose();
    }
};

TEST_F(NvramTest, ScratchFolderLiesUnderTheDeviceRoot)
{
    struct stat st;
    ASSERT_EQ(stat((s_tmp + "/dev/tmp/tarrow").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only checked when /tmp/tarrow was absent at start-up; otherwise its presence proves nothing.
    if (!s_hostScratchExisted) {
        EXPECT_NE(access("/tmp/tarrow", F_OK), 0) << "the machine's own folder was made";
    }
}

TEST_F(NvramTest, SlotLayoutOfAKey)
{
    // The slot file ends with SLNG's slot: 112244 bytes are 28061 four-byte slots, and the last,
    // index 28060, holds the value low byte first, so byte 112240 is 0x44.
    ASSERT_TRUE(Put("SLNG", 0x11223344));
    H_NVRAM_vFlashWriteBack();
    auto entries = ReadBytes(PathOf("nvr_entries.dat"));
    ASSERT_EQ(entries.size(), 112244u); // ends with the slot of SLNG
    EXPECT_EQ(Word(entries, 28060), 0x11223344u);
    EXPECT_EQ(entries[112240], 0x44);
    auto bits = ReadBytes(PathOf("nvr_statbit.dat"));
    ASSERT_EQ(bits.size(), 5836u);
    // 5836 bytes are 1459 words; slot 28060 is word 876, bit 28 (876 × 32 + 28 = 28060), and no
    // other bit may be set.
    for (size_t w = 0; w < 1459; ++w)
        EXPECT_EQ(Word(bits, w), w == 876 ? 1u << 28 : 0u) << w;
}

TEST_F(NvramTest, VirginStartStoresOnlyTheVersion)
{
    struct stat st;
    // A virgin start creates the root folder with mode 0755.
    ASSERT_EQ(stat(Root().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_TRUE(Put("NVER", 0xFFFFFFF8));
    H_NVRAM_vFlashWriteBack();
    auto bits = ReadBytes(PathOf("nvr_statbit.dat"));
    ASSERT_EQ(bits.size(), 5836u);
    // NVER's only bit is bit 0 of the last word, slot 1458 × 32 = 46656, the number RoundTrip
    // later reads it back by.
    for (size_t w = 0; w < 1459; ++w)
        EXPECT_EQ(Word(bits, w), w == 1458 ? 1u : 0u) << w;
    ASSERT_EQ(stat(PathOf("nvr_statbit.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Once flushed files exist, eInit reports an active store rather than a virgin one.
    EXPECT_EQ(H_NVRAM_eInit(), STATE_ACTIVE);
}

TEST_F(NvramTest, ReadsOfKeysNotStored)
{
    Put("SMDL", 599);
    NVR_ENTRY e;
    e.id = Key("SLNG");
    e.data = DB_DATA_U32(5);
    // A setting that was never written fails, and both the id and the data come back set to
    // 0xFFFFFFFF.
    EXPECT_FALSE(H_NVRAM_bGetItemByID(&e));
    EXPECT_EQ(e.id, 0xFFFFFFFFu);
    EXPECT_EQ(e.data.u32Val, 0xFFFFFFFFu);
    // Neither a setting nor a header key: not even looked up.
    e.id = Key("CCST");
    e.data = DB_DATA_U32(5);
    EXPECT_FALSE(H_NVRAM_bGetItemByID(&e));
    EXPECT_EQ(e.id, Key("CCST"));
    EXPECT_EQ(e.data.u32Val, 5u);
    // Header entries: a stored key, an end key, an index out of range.
    EXPECT_TRUE(H_NVRAM_bReadUnitHeaderEntry(3, &e));
    EXPECT_EQ(e.id, Key("SMDL"));
    EXPECT_EQ(e.data.u32Val, 599u);
    EXPECT_FALSE(H_NVRAM_bReadUnitHeaderEntry(14, &e));
    EXPECT_EQ(e.id, 0xFFFFFFFFu);
    EXPECT_FALSE(H_NVRAM_bReadUnitHeaderEntry(20, &e));
}

TEST_F(NvramTest, KeysWithoutASlotOfTheirOwnAreRefused)
{
    // S000 is accepted first so that the loop can show a refused write leaves a stored value
    // untouched.
    ASSERT_TRUE(Put("S000", 42));
    for (const char* key : {"Sabc", "S0a0", "S-00", "FXYZ", "XNVR"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Put(key, 7));
    }
    NVR_ENTRY e;
    e.id = Key("S000");
    ASSERT_TRUE(H_NVRAM_bGetItemByID(&e));
    EXPECT_EQ(e.data.u32Val, 42u);
}

TEST_F(NvramTest, RoundTripThroughTheFilesRestoresEveryValue)
{
    // The values include 0, 0xFFFFFFFF and 0x80000000, so no bit pattern is kept back as a marker
    // for an empty slot.
    const std::map<FOURCHARID, U32> want = {
        {Key("S000"), 1},          {Key("SZZZ"), 2},          {Key("SLNG"), 21},        {Key("SMDL"), 599},
        {Key("SUDP"), 0},          {Key("S9A9"), 0xFFFFFFFF}, {Key("NVER"), 0xFFFFFFF8}, {Key("CREV"), 3},
        {Key("FFST"), 0x80000000},
    };
    for (auto& [id, v] : want) {
        NVR_ENTRY e;
        e.id = id;
        e.data = DB_DATA_U32(v);
        ASSERT_TRUE(H_NVRAM_bWriteFCID(&e));
    }
    H_NVRAM_vFlashWriteBack();
    // Closing drops the memory copy, so Stored reads only what the flush put on disk.
    H_NVRAM_vClose();
    EXPECT_EQ(Stored(), want);
    NVR_ENTRY e;
    // Slot 46656 is the one NVER's bitmap bit names, so reading by number must give NVER's value.
    ASSERT_TRUE(H_NVRAM_bGetItemByNumber(46656, &e));
    EXPECT_EQ(e.data.u32Val, 0xFFFFFFF8u);
}

TEST_F(NvramTest, WriteCutShortLeavesOldOrNewValues)
{
    Put("SLNG", 1);
    Put("SMDL", 599);
    Put("NVER", 0xFFFFFFF8);
    H_NVRAM_vFlashWriteBack();
    const std::map<FOURCHARID, U32> before = Stored();
    const long entriesSize = (long)ReadBytes(PathOf("nvr_entries.dat")).size();

    // The budgets cut the flush at its very first byte, a few bytes in, one byte short of a whole
    // slot file, and partway through the bitmap once the slot file is done.
    struct Cut {
        const char* what;
        long budget;
    } cuts[] = {
        {"nothing written", 0},
        {"a few bytes", 10},
        {"all but the last byte of the slots", entriesSize - 1},
        {"slots done, bitmap half written", entriesSize + 3000},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        Put("SLNG", 2);    // changed
        // SZZZ is set only in the new bitmap, so finding it after a reload would mean a
        // half-written bitmap was used.
        Put("SZZZ", 77);   // a key the old bitmap does not name
        s_budget = c.budget;
        H_NVRAM_vSetWriteFunction(CutWrite);
        H_NVRAM_vFlashWriteBack();
        H_NVRAM_vSetWriteFunction(nullptr);
        // Whatever the cut, no temporary file may be left behind.
        EXPECT_NE(access(PathOf("nvr_entries.dat.tmp").c_str(), F_OK), 0);
        EXPECT_NE(access(PathOf("nvr_statbit.dat.tmp").c_str(), F_OK), 0);

        H_NVRAM_vClose(); // the power came back
        auto after = Stored();
        EXPECT_EQ(after.count(Key("SZZZ")), 0u); // the new bitmap never landed
        for (auto& [id, v] : before) {
            ASSERT_EQ(after.count(id), 1u);
            if (id == Key("SLNG")) {
                // SLNG may show either value, since the slot file can be complete even when the
                // bitmap is not.
                EXPECT_TRUE(after[id] == 1 || after[id] == 2);
            } else {
                EXPECT_EQ(after[id], v);
            }
        }
        // When the slot file itself was cut short, everything must read exactly as before the
        // flush.
        if (c.budget < entriesSize) {
            EXPECT_EQ(after, before);
        }
        // Back to the state before the cut for the next case.
        Put("SLNG", 1);
        H_NVRAM_vFlashWriteBack();
        H_NVRAM_vClose();
    }
}

TEST_F(NvramTest, FailedFlushIsRetriedByTheNextOne)
{
    Put("SLNG", 1);
    s_budget = 0;
    H_NVRAM_vSetWriteFunction(CutWrite);
    // With a budget of 0 every write fails, so this flush leaves nothing on disk.
    H_NVRAM_vFlashWriteBack();
    H_NVRAM_vSetWriteFunction(nullptr);
    // The value is still pending after the failed flush, so this flush with the default write
    // function must write it.
    H_NVRAM_vFlashWriteBack();
    H_NVRAM_vClose();
    EXPECT_EQ(Stored(), (std::map<FOURCHARID, U32>{{Key("SLNG"), 1}}));
}

TEST_F(NvramTest, LeftoverTemporaryFileIsNotTakenAsValid)
{
    Put("SLNG", 1);
    H_NVRAM_vFlashWriteBack();
    H_NVRAM_vClose();
    // Temporary files full of 0xFF and 0xAB must not replace the committed files when the store
    // loads.
    WriteBytes(PathOf("nvr_statbit.dat.tmp"), std::vector<unsigned char>(5836, 0xFF));
    WriteBytes(PathOf("nvr_entries.dat.tmp"), std::vector<unsigned char>(100, 0xAB));
    EXPECT_EQ(Stored(), (std::map<FOURCHARID, U32>{{Key("SLNG"), 1}}));
    // Loading also removes the stale bitmap temporary.
    EXPECT_NE(access(PathOf("nvr_statbit.dat.tmp").c_str(), F_OK), 0);
}

// A link in place of a temporary the store writes, pointing off the store:
// the file it names stays as it was and the store is written all the same.
TEST_F(NvramTest, LinksInPlaceOfTemporariesAreNotWrittenThrough)
{
    const std::string outside = s_tmp + "/outside";
    const struct {
        const char* tmp;
        const char* log;
    } cases[] = {
        {"nvr_entries.dat.tmp", "nvr_entries.dat.tmp was a link, removed before writing"},
        {"nvr_statbit.dat.tmp", "nvr_statbit.dat.tmp was a link, removed before writing"},
        {"personal.dat.tmp", "discarded an unfinished write of personal.dat"},
    };
    // Each case puts a symbolic link at one temporary path, pointing at a file outside the store,
    // then flushes and writes personalization data.
    for (const auto& c : cases) {
        const char* tmp = c.tmp;
        SCOPED_TRACE(tmp);
        WriteBytes(outside, {'k', 'e', 'e', 'p'});
        ASSERT_EQ(Put("SLNG", 1), TRUE); // the store is loaded
        // symlink fails if the path exists, so anything left there is removed first.
        unlink(PathOf(tmp).c_str());
        ASSERT_EQ(symlink(outside.c_str(), PathOf(tmp).c_str()), 0);
        ASSERT_EQ(Put("SLNG", 2), TRUE);
        PERSONALIZATION_DATA_BLOCK person = {};
        person.au16Data[0] = 0x4142;
        // Output is captured around both writes, since the log line for a case can come from
        // either of them.
        testing::internal::CaptureStdout();
        H_NVRAM_vFlashWriteBack();
        EXPECT_TRUE(H_NVRAM_bWritePersonalizationData(&person));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The file behind the link must still read "keep".
        EXPECT_EQ(ReadBytes(outside), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
        H_NVRAM_vClose();
        EXPECT_EQ(Stored(), (std::map<FOURCHARID, U32>{{Key("SLNG"), 2}}));
        PERSONALIZATION_DATA_BLOCK back = {};
        EXPECT_TRUE(H_NVRAM_bReadPersonalizationData(&back));
        EXPECT_EQ(back.au16Data[0], 0x4142);
        // Closing again makes the next case load the store afresh from disk.
        H_NVRAM_vClose();
    }
    unlink(outside.c_str());
}

TEST_F(NvramTest, DamagedFilesGiveDefaultsForWhatIsUnreadable)
{
    struct Damage {
        const char* what;
        std::vector<unsigned char> statbit; // empty: leave as written
        size_t entriesSize;                 // 0: leave as written
        std::map<FOURCHARID, U32> survives;
    };
    // Oversized: byte 876*4+3 = 0x10 is SLNG's bit 28 of word 876, and byte 5836+5 lies past the
    // bitmap's length, so only SLNG should survive.
    std::vector<unsigned char> oversized(5836 + 40, 0);
    oversized[876 * 4 + 3] = 0x10; // SLNG
    oversized[5836 + 5] = 0xFF;    // beyond the bitmap
    std::vector<unsigned char> lastWordJunk(5836, 0);
    // 0xF9 sets bit 0, NVER's, along with bits 3 to 7, and the top byte sets bits 24 to 31; only
    // NVER survives.
    lastWordJunk[1458 * 4] = 0xF9; // NVER plus bits that name no slot
    lastWordJunk[1458 * 4 + 3] = 0xFF;
    const Damage cases[] = {
        {"bitmap cut short", std::vector<unsigned char>(100, 0), 0, {}},
        {"bitmap oversized", oversized, 0, {{Key("SLNG"), 21}}},
        {"bits that name no slot", lastWordJunk, 0, {{Key("NVER"), 0xFFFFFFF8}}},
        {"slot file cut short", {}, 400, {{Key("S005"), 5}}},
        {"every bit set, tiny slot file", std::vector<unsigned char>(5836, 0xFF), 8, {{Key("S000"), 0}, {Key("S001"), 0}}},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Scratching here discards the damaged files from the previous case before the three
        // values are written again.
        H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
        Put("S005", 5);
        Put("SLNG", 21);
        Put("NVER", 0xFFFFFFF8);
        H_NVRAM_vFlashWriteBack();
        H_NVRAM_vClose();
        if (!d.statbit.empty())
            WriteBytes(PathOf("nvr_statbit.dat"), d.statbit);
        if (d.entriesSize) {
            auto entries = ReadBytes(PathOf("nvr_entries.dat"));
            entries.resize(d.entriesSize);
            // The first 8 bytes are slots 0 and 1, S000 and S001, as the last case shows by
            // reading both back as 0 when every bit is set.
            std::fill(entries.begin(), entries.begin() + 8, 0);
            WriteBytes(PathOf("nvr_entries.dat"), entries);
        }
        testing::internal::CaptureStdout();
        auto got = Stored();
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, d.survives);
        // Damage must be logged, with one or two lines prefixed "NVRAM:".
        EXPECT_GE(CountLines(log, "NVRAM:"), 1);
        EXPECT_LE(CountLines(log, "NVRAM:"), 2);
        NVR_ENTRY e;
        e.id = Key("SLNG");
        // When SLNG was lost, a read by id fails and the data comes back as 0xFFFFFFFF.
        if (!d.survives.count(e.id)) {
            EXPECT_FALSE(H_NVRAM_bGetItemByID(&e));
            EXPECT_EQ(e.data.u32Val, 0xFFFFFFFFu);
        }
        // The next flush writes sound files again.
        Put("S00A", 10);
        H_NVRAM_vFlashWriteBack();
        EXPECT_EQ(ReadBytes(PathOf("nvr_statbit.dat")).size(), 5836u);
    }
}

TEST_F(NvramTest, ScratchNeedsBothCodes)
{
    Put("SLNG", 1);
    H_NVRAM_vFlashWriteBack();
    SONAR_DATA_BLOCK sonar = {};
    PERSONALIZATION_DATA_BLOCK person = {};
    ASSERT_TRUE(H_NVRAM_bWriteSonarData(&sonar));
    ASSERT_TRUE(H_NVRAM_bWritePersonalizationData(&person));
    const char* files[] = {"sonar.dat", "personal.dat", "nvr_statbit.dat", "nvr_entries.dat"};

    // A repeated first code or a zero first code is refused, and all four files stay.
    EXPECT_FALSE(H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_1));
    EXPECT_FALSE(H_NVRAM_bScratchNVR(0, NVR_SCRATCH_CODE_2));
    for (const char* f : files)
        EXPECT_EQ(access(PathOf(f).c_str(), F_OK), 0) << f;

    // With both codes in order, every file is deleted, nothing reads back and the store starts
    // virgin again.
    EXPECT_TRUE(H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2));
    for (const char* f : files)
        EXPECT_NE(access(PathOf(f).c_str(), F_OK), 0) << f;
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(H_NVRAM_eInit(), STATE_VIRGIN);
}

TEST_F(NvramTest, BlockFiles)
{
    SONAR_DATA_BLOCK sonar;
    for (U32 i = 0; i < 254; ++i)
        sonar.au16Data[i] = (U16)(i * 257);
    ASSERT_TRUE(H_NVRAM_bWriteSonarData(&sonar));
    SONAR_DATA_BLOCK back = {};
    ASSERT_TRUE(H_NVRAM_bReadSonarData(&back));
    EXPECT_EQ(memcmp(&sonar, &back, sizeof sonar), 0);
    // The file is the block's 254 16-bit values, 508 bytes.
    EXPECT_EQ(ReadBytes(PathOf("sonar.dat")).size(), 508u);

    PERSONALIZATION_DATA_BLOCK person = {};
    EXPECT_FALSE(H_NVRAM_bReadPersonalizationData(&person)); // none yet
    person.au16Data[0] = 0x4142;
    ASSERT_TRUE(H_NVRAM_bWritePersonalizationData(&person));
    struct stat st;
    ASSERT_EQ(stat(PathOf("personal.dat").c_str(), &st), 0);
    // Personalization data is created with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A short file is not taken as a block.
    auto bytes = ReadBytes(PathOf("sonar.dat"));
    bytes.resize(100);
    WriteBytes(PathOf("sonar.dat"), bytes);
    testing::internal::CaptureStdout();
    // A 100-byte file is refused with one log line instead of being read as part of a block.
    EXPECT_FALSE(H_NVRAM_bReadSonarData(&back));
    EXPECT_EQ(CountLines(testing::internal::GetCapturedStdout(), "NVRAM:"), 1);
}

TEST_F(NvramTest, IteratorsRestartAtIndexZero)
{
    Put("S001", 1);
    Put("S002", 2);
    NVR_ENTRY e;
    // S entries come back in key order, and the read after the last one fails.
    ASSERT_TRUE(H_NVRAM_bReadSEntry(0, &e));
    EXPECT_EQ(e.id, Key("S001"));
    ASSERT_TRUE(H_NVRAM_bReadSEntry(1, &e));
    EXPECT_EQ(e.id, Key("S002"));
    EXPECT_FALSE(H_NVRAM_bReadSEntry(2, &e));
    // Asking for index 0 again goes back to the first entry.
    ASSERT_TRUE(H_NVRAM_bReadSEntry(0, &e));
    EXPECT_EQ(e.id, Key("S001"));
    // No F key was written, so the F iterator fails at once.
    EXPECT_FALSE(H_NVRAM_bReadFEntry(0, &e));
}

TEST_F(NvramTest, VersionChangeCarriesAStoredSettingIntoTheDictionary)
{
    // Starts the settings dictionary empty so that only what is carried over shows in it.
    H_DATABASE_vInit();
    Put("SMDL", 610);
    H_NVRAM_vVersionChangeFindAndSave(Key("SMDL"));
    // A key the store does not hold adds nothing to the dictionary.
    H_NVRAM_vVersionChangeFindAndSave(Key("SCFO")); // not stored: left alone
    U32 v = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(Key("SMDL"), &v, nullptr, nullptr));
    EXPECT_EQ(v, 610u);
    EXPECT_FALSE(H_DATABASE_bFetchU32(Key("SCFO"), &v, nullptr, nullptr));
    // Written at P_NORMAL: a default setting can no longer replace it.
    EXPECT_TRUE(H_DATABASE_bUpdateValueU32(Key("SMDL"), 599, P_DEFAULT_SETTING));
    // Empties the dictionary again so the value carried over here does not reach other tests.
    H_DATABASE_vInit();
}

} // namespace
