// Update images: the trailer's model and version entries, the whole-image
// read and the hand-over file.
#include "core/u_update.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/h_database.h"
#include "support/t_support.h"

namespace {

// A 512-byte trailer of the given entries, each NUL-ended, then zeros; with
// bFill the last entry runs to the end without its NUL.
std::string Trailer(std::initializer_list<std::string> entries, bool bFill = false)
{
    std::string t;
    for (const std::string& e : entries)
        t += e + '\0';
    if (bFill) {
        t.pop_back();
        while (t.size() < UPDATE_TRAILER_BYTES)
            t += 'x';
    }
    t.resize(UPDATE_TRAILER_BYTES, '\0');
    return t;
}

TEST(UpdateTrailer, ModelAndVersionEntries)
{
    struct Case {
        std::string trailer;
        BOOLEAN accepted;
        U32 version;
    } cases[] = {
        {Trailer({"model=TR599", "version=1901"}), TRUE, 1901},
        {Trailer({"version=2000", "model=all"}), TRUE, 2000},         // any order
        {Trailer({"model=alls", "version=2000"}), FALSE, 2000},       // not "all"
        {Trailer({"model=TR598", "model=TR599", "version=5"}), FALSE, 5}, // second never looked at
        {Trailer({"model= TR599", "version= 1950 beta"}), TRUE, 1950}, // white space as scanf
        {Trailer({"model=TR599"}), TRUE, 0},                          // no version
        {Trailer({"model=TR599", "version=1.950"}), TRUE, 0},         // not an integer
        {Trailer({"model=TR599", "version=99999999999"}), TRUE, 0},   // too long
        {Trailer({"model=TR599", "", "version=1901"}), TRUE, 0},      // empty text ends the list
        {Trailer({"xmodel=TR599", "version=7"}), FALSE, 7},
        {Trailer({"model=TR599", "version=1234"}, true), TRUE, 0},    // runs to the end
        {Trailer({"version=77", "model=all"}, true), FALSE, 77},      // no final NUL: bounded
        {std::string(UPDATE_TRAILER_BYTES, 'A'), FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trailer.substr(0, 40));
        EXPECT_EQ(U_UPDATE_bModelAccepted(c.trailer.data(), 599), c.accepted);
        EXPECT_EQ(U_UPDATE_u32TrailerVersion(c.trailer.data()), c.version);
    }
    EXPECT_FALSE(U_UPDATE_bModelAccepted(Trailer({"model=TR599"}).data(), 123));
    EXPECT_TRUE(U_UPDATE_bModelAccepted(Trailer({"model=all"}).data(), 123));
}

TEST(UpdateTrailer, VersionTextsAreIntegers)
{
    struct Case {
        const char* text;
        U32 version;
    } cases[] = {{"1.900", 1900}, {"1.009", 1009}, {"2.9", 2900}, {"12.345", 12345}, {"1.0001", 0},
                 {"1", 0},        {"a.100", 0},    {"1.x", 0},   {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(U_UPDATE_u32ParseVersionText(c.text), c.version) << c.text;
    H_DATABASE_vInit();
    EXPECT_EQ(U_UPDATE_u32CurrentVersion(), 1900u);
}

class UpdateFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = tsupport::MakeTempDir("update");
        ASSERT_EQ(mkdir((m_root + "/tmp").c_str(), 0700), 0);
        // Other suites of this program keep their own device root.
        const char* before = getenv("TARROW_DEVROOT");
        m_before = before ? before : "";
        m_hadRoot = before != nullptr;
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadRoot)
            setenv("TARROW_DEVROOT", m_before.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    void Write(const std::string& name, const std::string& body)
    {
        std::ofstream(m_root + "/" + name, std::ios::binary) << body;
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_root, m_before;
    bool m_hadRoot = false;
};

TEST_F(UpdateFiles, ReadsTheLastBytesOfRegularImagesOnly)
{
    const std::string trailer = Trailer({"model=all", "version=1901"});
    Write("A.BIN", std::string(70000, '\x55') + trailer);
    Write("EXACT.BIN", trailer);
    Write("SHORT.BIN", trailer.substr(0, 511));
    ASSERT_EQ(symlink((m_root + "/A.BIN").c_str(), (m_root + "/LINK.BIN").c_str()), 0);
    ASSERT_EQ(mkdir((m_root + "/DIR.BIN").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((m_root + "/PIPE.BIN").c_str(), 0600), 0);
    // Past 64 MiB, sparse so the test stays small on disk.
    const int big = open((m_root + "/BIG.BIN").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(big, 0);
    ASSERT_EQ(ftruncate(big, (off_t)UPDATE_MAX_IMAGE_BYTES + 1), 0);
    close(big);

    char out[UPDATE_TRAILER_BYTES];
    ASSERT_TRUE(U_UPDATE_bReadTrailer(m_root.c_str(), "A.BIN", out));
    EXPECT_EQ(std::string(out, sizeof out), trailer);
    ASSERT_TRUE(U_UPDATE_bReadTrailer((m_root + "/").c_str(), "EXACT.BIN", out));
    EXPECT_EQ(std::string(out, sizeof out), trailer);
    for (const char* bad : {"SHORT.BIN", "LINK.BIN", "DIR.BIN", "PIPE.BIN", "BIG.BIN", "NONE.BIN", "../x/A.BIN", ""})
        EXPECT_FALSE(U_UPDATE_bReadTrailer(m_root.c_str(), bad, out)) << bad;
}

TEST_F(UpdateFiles, HandOverHoldsThePathExactlyAndReplacesALink)
{
    const std::string handOver = m_root + "/tmp/up_fname.txt";
    EXPECT_EQ(std::string(U_UPDATE_pcHandOverPath()), handOver);
    // A link planted at the name is replaced, its target left alone.
    Write("victim", "keep");
    ASSERT_EQ(symlink((m_root + "/victim").c_str(), handOver.c_str()), 0);
    ASSERT_TRUE(U_UPDATE_bWriteHandOver("/mnt/mmc1/NEW.BIN"));
    EXPECT_EQ(Read(handOver), "/mnt/mmc1/NEW.BIN");
    EXPECT_EQ(Read(m_root + "/victim"), "keep");
    struct stat st;
    ASSERT_EQ(lstat(handOver.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(access((handOver + ".new").c_str(), F_OK), 0);

    // Without its folder nothing is written and the failure is told.
    ASSERT_EQ(system(("rm -rf '" + m_root + "/tmp'").c_str()), 0);
    EXPECT_FALSE(U_UPDATE_bWriteHandOver("/mnt/mmc1/NEW.BIN"));
    EXPECT_FALSE(U_UPDATE_bWriteHandOver(""));
}

} // namespace
