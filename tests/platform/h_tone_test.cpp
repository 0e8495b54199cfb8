#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/h_tone.h"
#include "platform/p_options.h"
#include "support/t_support.h"

namespace {

class ToneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = tsupport::MakeTempDir("tone");
        ASSERT_FALSE(root_.empty());
        mkdir((root_ + "/dev").c_str(), 0755);
        setenv("TARROW_DEVROOT", root_.c_str(), 1);
        opt_notone = FALSE;
    }
    void TearDown() override
    {
        H_TONE_vStopTone();
        opt_notone = FALSE;
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root_);
    }
    void Touch(const char* dev) { std::ofstream(root_ + dev).flush(); }
    std::string Read(const char* dev)
    {
        std::ifstream f(root_ + dev, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static std::string Bytes(S32 v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
    std::string root_;
};

TEST_F(ToneTest, WritesTruncatedFrequencyToTheFirstBeeperFound)
{
    struct Case {
        bool buzzer0, buzzer;
        float hz;
        S32 written;
        const char* dev;
    } cases[] = {
        {true, true, 1000.7f, 1000, "/dev/buzzer0"},
        {false, true, 2500.2f, 2500, "/dev/buzzer"},
        {true, false, 0.9f, 0, "/dev/buzzer0"},
    };
    for (const Case& c : cases) {
        unlink((root_ + "/dev/buzzer0").c_str());
        unlink((root_ + "/dev/buzzer").c_str());
        if (c.buzzer0)
            Touch("/dev/buzzer0");
        if (c.buzzer)
            Touch("/dev/buzzer");
        H_TONE_vStartTone(c.hz);
        H_TONE_vStopTone();
        EXPECT_EQ(Read(c.dev), Bytes(c.written)) << c.hz;
        if (c.buzzer0 && c.buzzer) {
            EXPECT_EQ(Read("/dev/buzzer"), "");
        }
    }
}

TEST_F(ToneTest, MissingBeeperIsSilentAndRetriedAtTheNextStart)
{
    H_TONE_vStartTone(440.0f);
    H_TONE_vStopTone();
    Touch("/dev/buzzer");
    H_TONE_vStartTone(440.0f);
    EXPECT_EQ(Read("/dev/buzzer"), Bytes(440));
}

TEST_F(ToneTest, StopClosesTheDevice)
{
    std::string fifo = root_ + "/dev/buzzer0";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    H_TONE_vStartTone(1000.7f);
    S32 v = 0;
    ASSERT_EQ(read(rd, &v, sizeof v), (ssize_t)sizeof v);
    EXPECT_EQ(v, 1000);
    H_TONE_vStopTone();
    char c;
    EXPECT_EQ(read(rd, &c, 1), 0); // writer gone: end of file
    close(rd);
}

TEST_F(ToneTest, NotoneOpensNothing)
{
    Touch("/dev/buzzer0");
    for (BOOLEAN notone : {TRUE, FALSE}) {
        int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(inotify_add_watch(in, (root_ + "/dev/buzzer0").c_str(), IN_OPEN), 0);
        opt_notone = notone;
        H_TONE_vStartTone(1000.0f);
        H_TONE_vStopTone();
        char buf[256];
        bool opened = read(in, buf, sizeof buf) > 0;
        EXPECT_EQ(opened, !notone) << "notone " << (int)notone;
        close(in);
    }
}

} // namespace
