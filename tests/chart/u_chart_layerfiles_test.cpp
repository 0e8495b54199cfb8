// Layer folder files: metadata entries (versions, empty and over-long
// entries, lengths that do not fit the file), the setup prefix, and the code tables.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "chart/u_chart_layerfiles.h"
#include "chart_files.h"
#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "support/t_card_reads.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v as four bytes, lowest first, whatever the host's byte order; for example 65536 + 3
// gives 03 00 01 00.
void Word(Bytes& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}

// A metadata file: entries 1..19 from texts (entry n at n-1), then the nine numbers.
Bytes Meta(std::vector<std::string> texts, int32_t priority = 3, double lat = 49.5)
{
    // Layout built here: a 16-byte prefix, 19 entries each led by a word (entry number in the high
    // 16 bits, text length in the low 16), then five numbers and two doubles each led by a zero
    // word, then two pairs of zero words.
    Bytes b;
    // The four zero words put entry 1's header at offset 16, which BrokenEntriesFailTheRead
    // overwrites.
    for (int i = 0; i < 4; ++i)
        Word(b, 0);
    // Entries the caller leaves out become "-" rather than empty; a longer vector is cut to 19.
    texts.resize(19, "-");
    for (int n = 1; n <= 19; ++n) {
        // For example entry 2, "Clear Lake,Lake County,CA" (25 bytes), gives 2 * 65536 + 25 =
        // 0x00020019. A text of 65536 bytes or more would carry into the entry number.
        Word(b, n * 65536 + (int32_t)texts[n - 1].size());
        b.insert(b.end(), texts[n - 1].begin(), texts[n - 1].end());
    }
    // In order these are read back as u32GroupID 7, u32GroupDisplayType 2, s32Priority, u32Acres
    // 250, and a last field of 0.
    const int32_t nums[5] = {7, 2, priority, 250, 0};
    for (int32_t v : nums) {
        Word(b, 0);
        Word(b, v);
    }
    // The doubles go in host byte order through memcpy, unlike Word; they are read back as dLon
    // 9.25 and dLat.
    for (double d : {9.25, lat}) {
        Word(b, 0);
        uint8_t raw[8];
        memcpy(raw, &d, 8);
        b.insert(b.end(), raw, raw + 8);
    }
    for (int i = 0; i < 2; ++i) {
        Word(b, 0);
        Word(b, 0);
    }
    return b;
}

// Entries 1 to 8: an optional first text, "lake,county,state", descriptor, layer type, a filler,
// the version text, layer id and group lake id; Meta fills the rest.
std::vector<std::string> Texts(const std::string& version, const std::string& first = "")
{
    return {first, "Clear Lake,Lake County,CA", "Bottom", "BT2", "x", version, "PID-1", "GL-7"};
}

class LayerFiles : public ::testing::Test {
protected:
    // Each call writes a new numbered file, so the buffers of one test never overwrite each other.
    std::string File(const Bytes& b)
    {
        const std::string p = m_dev.Root() + "/m" + std::to_string(m_n++) + ".bin";
        chart_test::WriteFile(p, b);
        return p;
    }
    chart_test::DeviceRoot m_dev;
    int m_n = 0;
};

TEST_F(LayerFiles, MetadataFillsTheRecord)
{
    LAYERITEM r;
    memset(&r, 0, sizeof r);
    BOOLEAN valid = FALSE;
    // A record pointer with TRUE asks for a storing read; the last two arguments are only for the
    // non-storing read.
    ASSERT_TRUE(U_CHART_GENERIC_bReadMetaData(File(Meta(Texts("V15"))).c_str(), &r, &valid, TRUE, nullptr, nullptr));
    EXPECT_TRUE(valid);
    EXPECT_STREQ(r.cLakeName, "Clear Lake");
    EXPECT_STREQ(r.cCountyName, "Lake County");
    EXPECT_STREQ(r.cStateName, "CA");
    EXPECT_STREQ(r.cLayerDescriptor, "Bottom");
    EXPECT_STREQ(r.cLayerType, "BT2");
    EXPECT_STREQ(r.cVersion, "1.5");
    EXPECT_STREQ(r.cLayerId, "PID-1");
    EXPECT_STREQ(r.cGroupLakeId, "GL-7");
    EXPECT_EQ(r.u32GroupID, 7u);
    EXPECT_EQ(r.u32GroupDisplayType, 2u);
    EXPECT_EQ(r.s32Priority, 3);
    EXPECT_EQ(r.u32Acres, 250u);
    EXPECT_DOUBLE_EQ(r.dLon, 9.25);
    EXPECT_DOUBLE_EQ(r.dLat, 49.5);
}

struct VersionCase {
    const char* entry;
    const char* version;
};

TEST_F(LayerFiles, VersionTexts)
{
    // Each entry text is paired with the version the record should hold, covering empty, negative,
    // non-numeric and three-digit texts.
    const VersionCase cases[] = {{"V15", "1.5"}, {"V0", "1.0"}, {"", "1.5"}, {"V-3", "1.0"}, {"abc", "1.0"},
                                 {"V123", "12.3"}};
    for (const VersionCase& c : cases) {
        LAYERITEM r;
        memset(&r, 0, sizeof r);
        BOOLEAN valid = FALSE;
        ASSERT_TRUE(U_CHART_GENERIC_bReadMetaData(File(Meta(Texts(c.entry))).c_str(), &r, &valid, TRUE, nullptr,
                                                  nullptr))
            << c.entry;
        EXPECT_STREQ(r.cVersion, c.version) << c.entry;
    }
}

TEST_F(LayerFiles, ReadingWithoutStoringStopsAfterTheGroupLakeId)
{
    // Cut off right after entry 8: a storing read fails, the other does not.
    Bytes b = Meta(Texts("V20", "optional"));
    // 16 prefix bytes + 8 header words (32) + texts 8 + 25 + 6 + 3 + 1 + 3 + 5 + 4 (55) = 103
    // bytes, ending exactly after "GL-7".
    const std::string cut = File(Bytes(b.begin(), b.begin() + 16 + 8 * 4 + 8 + 25 + 6 + 3 + 1 + 3 + 5 + 4));
    // "untouched" shows that the group lake id really came from the file.
    char gid[20] = "untouched", version[64] = "";
    BOOLEAN valid = TRUE;
    EXPECT_TRUE(U_CHART_GENERIC_bReadMetaData(cut.c_str(), nullptr, &valid, FALSE, gid, version));
    EXPECT_FALSE(valid);
    EXPECT_STREQ(gid, "GL-7");
    EXPECT_STREQ(version, "2.0");
    LAYERITEM r;
    memset(&r, 0, sizeof r);
    // The storing read needs the entries and numbers past entry 8, which the cut file lacks.
    EXPECT_FALSE(U_CHART_GENERIC_bReadMetaData(cut.c_str(), &r, &valid, TRUE, nullptr, nullptr));
}

TEST_F(LayerFiles, OverlongEntriesKeepWhatFitsAndReadOn)
{
    std::vector<std::string> t = Texts("V15");
    // The lake name field keeps 63 characters, so the county and state after the comma are lost
    // with the rest.
    t[1] = std::string(300, 'L') + ",County,ST";
    t[2] = std::string(300, 'D');
    t[6] = std::string(300, 'P');
    LAYERITEM r;
    memset(&r, 0, sizeof r);
    BOOLEAN valid = FALSE;
    // Priority 4, not the default 3, proves the numbers are read at the right offset after the
    // three over-long entries.
    ASSERT_TRUE(U_CHART_GENERIC_bReadMetaData(File(Meta(t, 4)).c_str(), &r, &valid, TRUE, nullptr, nullptr));
    EXPECT_EQ(std::string(r.cLakeName), std::string(63, 'L'));
    EXPECT_EQ(std::string(r.cLayerDescriptor), std::string(127, 'D'));
    EXPECT_EQ(std::string(r.cLayerId), std::string(63, 'P'));
    EXPECT_STREQ(r.cGroupLakeId, "GL-7");
    EXPECT_EQ(r.s32Priority, 4); // the numbers after it are still in step
}

// Headers that do not fit: a required entry empty, a negative length, a length past the file.
TEST_F(LayerFiles, BrokenEntriesFailTheRead)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<std::string> noCode = Texts("V15");
    // Index 3 is entry 4, the layer type.
    noCode[3] = "";
    Bytes negative = Meta(Texts("V15"));
    // Entry 1 (empty) is at offset 16: claim -4 bytes.
    const int32_t neg = 1 * 65536 - 4;
    // The word is 65532: its low half 0xFFFC is -4 as a signed 16-bit length. It is copied in host
    // order, where Word writes lowest byte first.
    memcpy(&negative[16], &neg, 4);
    Bytes past = Meta(Texts("V15"));
    // 165536 is 0x286A0: the low half is 34464, far more than the few hundred bytes of the file.
    const int32_t big = 1 * 65536 + 100000;
    memcpy(&past[16], &big, 4);
    const Case cases[] = {{"no layer code", Meta(noCode)}, {"negative length", negative}, {"past the file", past}};
    for (const Case& c : cases) {
        LAYERITEM r;
        memset(&r, 0, sizeof r);
        // valid starts TRUE so the check after each read shows that a failing read clears it.
        BOOLEAN valid = TRUE;
        EXPECT_FALSE(U_CHART_GENERIC_bReadMetaData(File(c.bytes).c_str(), &r, &valid, TRUE, nullptr, nullptr))
            << c.what;
        EXPECT_FALSE(valid) << c.what;
    }
    BOOLEAN valid = TRUE;
    LAYERITEM r;
    EXPECT_FALSE(U_CHART_GENERIC_bReadMetaData("/nonexistent/x.bin", &r, &valid, TRUE, nullptr, nullptr));
}

TEST_F(LayerFiles, SetupPrefix)
{
    // The prefix is bytes 8 and 9; the zero at byte 10 ends the string.
    Bytes setup(24, 0);
    setup[8] = 'm';
    setup[9] = 'n';
    const char* p = U_CHART_GENERIC_pGetPrefix(File(setup).c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "mn");
    // Six bytes do not reach offset 8, so there is no prefix.
    EXPECT_EQ(U_CHART_GENERIC_pGetPrefix(File(Bytes(6, 0)).c_str()), nullptr);
    EXPECT_EQ(U_CHART_GENERIC_pGetPrefix("/nonexistent/setup.bin"), nullptr);
}

// A card's layer folder, or one of its files, linked to files elsewhere: read
// through, they would be taken as the card's own.
TEST_F(LayerFiles, FilesBehindLinksOnTheCardAreNotRead)
{
    Bytes setup(24, 0);
    setup[8] = 'm';
    setup[9] = 'n';
    const std::string outside = m_dev.Root() + "/outside";
    chart_test::WriteFile(outside + "/setup.bin", setup);
    chart_test::WriteFile(outside + "/meta.bin", Meta(Texts("V15")));
    const std::string card = m_dev.Root() + "/mnt/mmc0";
    chart_test::MakeDirs(card + "/Lake1");
    // Shoalbk is a linked folder, while Lake1 is a real folder holding linked files: both ways are
    // covered.
    ASSERT_EQ(0, symlink(outside.c_str(), (card + "/Shoalbk").c_str()));
    ASSERT_EQ(0, symlink((outside + "/setup.bin").c_str(), (card + "/Lake1/setup.bin").c_str()));
    ASSERT_EQ(0, symlink((outside + "/meta.bin").c_str(), (card + "/Lake1/meta.bin").c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(U_CHART_GENERIC_pGetPrefix((card + "/Shoalbk/setup.bin").c_str()), nullptr);
    EXPECT_EQ(U_CHART_GENERIC_pGetPrefix((card + "/Lake1/setup.bin").c_str()), nullptr);
    LAYERITEM r = {};
    BOOLEAN valid = FALSE;
    EXPECT_FALSE(U_CHART_GENERIC_bReadMetaData((card + "/Shoalbk/meta.bin").c_str(), &r, &valid, TRUE, nullptr, nullptr));
    EXPECT_FALSE(U_CHART_GENERIC_bReadMetaData((card + "/Lake1/meta.bin").c_str(), &r, &valid, TRUE, nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    // The same files in place are read.
    EXPECT_NE(U_CHART_GENERIC_pGetPrefix((outside + "/setup.bin").c_str()), nullptr);
    EXPECT_TRUE(U_CHART_GENERIC_bReadMetaData((outside + "/meta.bin").c_str(), &r, &valid, TRUE, nullptr, nullptr));
}

// A card read that hangs in the kernel until let go.
struct Hang {
    // All four fields are guarded by m; bIn marks that the hooked read has started waiting.
    std::mutex m;
    std::condition_variable cv;
    bool bIn = false;
    bool bLetGo = false;
    bool bOut = false; // the stand-in is done with the record
};
// The hook is a plain function pointer with no context, so the hang state is reached through this
// global.
Hang* s_pHang = nullptr;

// Takes pread's arguments, blocks until bLetGo, marks bOut, then does the real pread.
ssize_t HangingRead(int fd, void* pBuf, size_t n, off_t offset)
{
    {
        std::unique_lock<std::mutex> lock(s_pHang->m);
        s_pHang->bIn = true;
        s_pHang->cv.notify_all();
        s_pHang->cv.wait(lock, [] { return s_pHang->bLetGo; });
        s_pHang->bOut = true;
        s_pHang->cv.notify_all();
    }
    return pread(fd, pBuf, n, offset);
}

// The setup record of a layer on a card is read on the reader thread: a read
// that hangs there holds the caller only until the slot shows no card.
TEST_F(LayerFiles, ASetupReadHangingOnAPulledCardIsGivenUp)
{
    // Whatever an earlier test left in slot 1.
    tsupport::CardsIn cards(m_dev.Root(), {0, 1});
    ASSERT_TRUE(cards.In()) << cards.Log();
    Bytes setup(24, 0);
    setup[8] = 'm';
    setup[9] = 'n';
    const std::string path = m_dev.Root() + "/mnt/mmc1/Lake1/shoalbk/setup.bin";
    chart_test::WriteFile(path, setup);
    // A read before the hook shows the file itself is readable, so a later failure comes from the
    // pulled card.
    ASSERT_NE(U_CHART_GENERIC_pGetPrefix(path.c_str()), nullptr);

    Hang hang;
    s_pHang = &hang;
    // Declared before letGo so it is destroyed after it: a std::async future's destructor waits
    // for its task, which can only end once letGo has released the hook.
    std::future<bool> reading; // outlives the let-go below
    U_FILE_vSetReadHook(HangingRead);
    struct LetGo {
        Hang& hang;
        ~LetGo()
        {
            // The hook is removed before the release, so no later read can hang on it.
            U_FILE_vSetReadHook(nullptr);
            std::unique_lock<std::mutex> lock(hang.m);
            hang.bLetGo = true;
            hang.cv.notify_all();
            // The hanging read ends before its record goes.
            hang.cv.wait_for(lock, std::chrono::seconds(60), [this] { return hang.bOut || !hang.bIn; });
        }
    } letGo{hang};
    // The read runs on its own thread so this thread can pull the card while it hangs.
    reading = std::async(std::launch::async, [&path] { return U_CHART_GENERIC_pGetPrefix(path.c_str()) != nullptr; });
    {
        std::unique_lock<std::mutex> lock(hang.m);
        // Guards against a read that never reaches the stand-in, not a timing.
        ASSERT_TRUE(hang.cv.wait_for(lock, std::chrono::seconds(60), [&hang] { return hang.bIn; }))
            << "the setup record was not read on the reader thread";
    }
    // Pulling the card in slot 1 is what should release the waiting caller.
    DD_SD_vUmount(1);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the read still waits on the pulled card";
    // A given-up read yields a null prefix.
    EXPECT_FALSE(reading.get());
}

TEST(LayerCodeTables, DescriptorsAndShorelineOrder)
{
    // Codes match in any case; a code the table does not know, such as "AER2051" or "ZZZ", comes
    // back unchanged.
    const std::pair<const char*, const char*> names[] = {
        {"bt2", "Bottom Hardness (2)"}, {"AER1940", "Aerial (1940)"}, {"aer2050", "Aerial (2050)"},
        {"AER2051", "AER2051"},         {"CUST20", "Custom (20)"},     {"water current", "Currents"},
        {"Dwv", "Depthweave"},          {"ZZZ", "ZZZ"},                {"HIGHRES10", "High-res (10)"}};
    for (const auto& n : names)
        EXPECT_STREQ(U_CHART_GENERIC_pcFindLayerDescriptor(n.first), n.second) << n.first;
    // A code with no shoreline priority, such as "XX", gets 10000.
    const std::pair<const char*, U32> prio[] = {{"Dwv", 2}, {"BT", 6}, {"bt3", 7}, {"LQ1", 5}, {"XX", 10000}};
    for (const auto& p : prio)
        EXPECT_EQ(U_CHART_GENERIC_u32ShorelinePriority(p.first), p.second) << p.first;
}

} // namespace
