// The page file layer: explicit positions, start and end flags, block reads
// and the suffix table.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "portinfo/t_html_fileio.h"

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
