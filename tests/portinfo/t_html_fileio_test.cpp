// The page file layer: explicit positions, start and end flags, block reads
// and the suffix table.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>

#include "platform/dd_sd.h"
#include "portinfo/t_html_fileio.h"
#include "support/t_card_reads.h"

namespace {

class PageFile : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override
    {
        char tmpl[] = "/tmp/pbfileXXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override { unlink(path.c_str()); }
    void Write(const std::string& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    HT_FILE Open()
    {
        HT_FILE f{};
        EXPECT_EQ(pb_fileopen((const unsigned char*)path.c_str(), &f), 0);
        return f;
    }
};

TEST_F(PageFile, EmptyFileGivesOneEmptyBlockAtTheEnd)
{
    Write("");
    HT_FILE f = Open();
    unsigned char buf[PB_BLOCK_SIZE];
    unsigned int n = PB_BLOCK_SIZE;
    pb_readblock(buf, &n, &f);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(f.end, 1u);
    EXPECT_EQ(f.start, 1u);
    EXPECT_EQ(pb_fileclose(&f), 0);
}

TEST_F(PageFile, LengthOfWholeBlocksEndsWithAnEmptyBlock)
{
    Write(std::string(1024, 'x'));
    HT_FILE f = Open();
    unsigned char buf[PB_BLOCK_SIZE];
    unsigned int sizes[3];
    unsigned int ends[3];
    for (int i = 0; i < 3; i++) {
        sizes[i] = PB_BLOCK_SIZE;
        pb_readblock(buf, &sizes[i], &f);
        ends[i] = f.end;
    }
    EXPECT_EQ(sizes[0], 512u);
    EXPECT_EQ(ends[0], 0u);
    EXPECT_EQ(sizes[1], 512u);
    EXPECT_EQ(ends[1], 1u);
    EXPECT_EQ(sizes[2], 0u);
    EXPECT_EQ(f.offset, 1024u);
    EXPECT_EQ(f.start, 0u);
    pb_fileclose(&f);
}

TEST_F(PageFile, ValuesAreLittleEndianAndEveryReadSeeksToTheOffset)
{
    Write(std::string("\x34\x12\x78\x56\x34\x12\xAB", 7));
    HT_FILE f = Open();
    EXPECT_EQ(pb_readword(&f), 0x1234u);
    EXPECT_EQ(f.offset, 2u);
    EXPECT_EQ(pb_readlong(&f), 0x12345678ul);
    // The stream is moved behind the layer's back: the next read still uses offset.
    fseek(f.fileid, 0, SEEK_SET);
    EXPECT_EQ(pb_readbyte(&f), 0xABu);
    EXPECT_EQ(f.end, 1u);
    f.offset = 0;
    EXPECT_EQ(pb_readbyte(&f), 0x34u);
    EXPECT_EQ(f.start, 0u);
    pb_fileclose(&f);
}

TEST_F(PageFile, MissingFileClearsTheRecord)
{
    HT_FILE f{(FILE*)1, 1, 1, 99};
    EXPECT_EQ(pb_fileopen((const unsigned char*)"/nonexistent/page.pbp", &f), -1);
    EXPECT_EQ(f.fileid, nullptr);
    EXPECT_EQ(f.offset, 0u);
    EXPECT_EQ(f.start + f.end, 0u);
}

// Pages of a card's pilot book ("<card>/rudirara/charts/pb/").
class CardPage : public ::testing::Test {
protected:
    tsupport::CardDeviceRoot dev{"pbcard"};
    std::string Page(int slot, const std::string& name) const
    {
        return dev.Card(slot) + "/rudirara/charts/pb/" + name;
    }
    void SetUp() override
    {
        for (const std::string& d : {dev.Root() + "/mnt", dev.Card(0), dev.Card(1), dev.Root() + "/outside"})
            mkdir(d.c_str(), 0755);
        for (int slot : {0, 1}) {
            mkdir((dev.Card(slot) + "/rudirara").c_str(), 0755);
            mkdir((dev.Card(slot) + "/rudirara/charts").c_str(), 0755);
            mkdir((dev.Card(slot) + "/rudirara/charts/pb").c_str(), 0755);
        }
    }
    static void Put(const std::string& path, const std::string& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The page's first block as the page reader reads it; "(not opened)" when
    // it does not open.
    static std::string FirstBlock(const std::string& path)
    {
        HT_FILE f{};
        if (pb_fileopen((const unsigned char*)path.c_str(), &f) != 0)
            return "(not opened)";
        unsigned char buf[PB_BLOCK_SIZE];
        unsigned int n = PB_BLOCK_SIZE;
        pb_readblock(buf, &n, &f);
        pb_fileclose(&f);
        return std::string((const char*)buf, n);
    }
};

// A page of the card that links off it is not opened; a FIFO named like a
// page is refused at once; a page inside the card is read on the reader
// thread.
TEST_F(CardPage, OnlyRegularFilesInsideTheCardAreOpened)
{
    Put(dev.Root() + "/outside/secret.pbp", "secret");
    ASSERT_EQ(0, symlink((dev.Root() + "/outside/secret.pbp").c_str(), Page(0, "index.pbp").c_str()));
    ASSERT_EQ(0, symlink((dev.Root() + "/outside").c_str(), Page(0, "sub").c_str()));
    ASSERT_EQ(0, mkfifo(Page(0, "7.pbp").c_str(), 0644));
    Put(Page(0, "6.pbp"), "six");
    const struct {
        std::string path;
        const char* first;
    } cases[] = {
        {Page(0, "index.pbp"), "(not opened)"},
        {Page(0, "sub/secret.pbp"), "(not opened)"},
        {Page(0, "7.pbp"), "(not opened)"},
        {Page(0, "6.pbp"), "six"},
    };
    for (const auto& c : cases) {
        std::string first;
        testing::internal::CaptureStdout();
        const bool returned = tsupport::ReturnsPastFifos([&] { first = FirstBlock(c.path); }, {Page(0, "7.pbp")});
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(returned) << c.path;
        EXPECT_EQ(first, c.first) << c.path;
    }
    tsupport::CountedCardReads counted;
    EXPECT_EQ(FirstBlock(Page(0, "6.pbp")), "six");
    EXPECT_GT(counted.Reads(), 0);
}

// A page read hanging on a failing card holds the HTML task only until the
// card's slot shows no card: the read ends with nothing. Slot 1 is emptied
// here for the rest of the run.
TEST_F(CardPage, AReadHangingOnAPulledCardIsGivenUp)
{
    Put(Page(1, "index.pbp"), std::string(40000, 'p')); // beyond what the stream buffers
    HT_FILE f{};
    ASSERT_EQ(0, pb_fileopen((const unsigned char*)Page(1, "index.pbp").c_str(), &f));
    std::future<unsigned int> reading; // outlives the let-go below
    {
        tsupport::HangingCardReads hanging;
        reading = std::async(std::launch::async, [&f] {
            unsigned char buf[PB_BLOCK_SIZE];
            unsigned int n = PB_BLOCK_SIZE;
            f.offset = 30000; // past what the open looked at
            pb_readblock(buf, &n, &f);
            return n;
        });
        ASSERT_TRUE(hanging.ReadIsWaiting()) << "the page was not read on the reader thread";
        DD_SD_vUmount(1);
        ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(tsupport::ScaledMs(60000))), std::future_status::ready)
            << "the read still waits on the pulled card";
        EXPECT_EQ(reading.get(), 0u);
    }
    pb_fileclose(&f);
}

TEST(PageSuffix, OnlyHtmlSuffixesArePages)
{
    struct Case {
        const char* name;
        bool page;
        const char* type;
    } cases[] = {
        {"a/index.pbp", true, "text/html"}, {"x.HTM", true, "text/html"},       {"x.html", true, "text/html"},
        {"p.jpg", false, "image/jpeg"},     {"n.txt", false, "text/plain"},     {"dir.v/noext", false, "www/unknown"},
        {"z.bin", false, "www/unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTBind_bIsPage(c.name) == TRUE, c.page) << c.name;
        EXPECT_STREQ(HTBind_getSuffix(c.name)->content_type, c.type) << c.name;
    }
    EXPECT_STREQ(HTBind_getSuffix("noext")->suffix, "*");
    EXPECT_STREQ(HTBind_getSuffix("z.bin")->suffix, "*.*");
}

} // namespace
