/*
 * H_TONE_vStartTone writes the frequency, truncated to an S32, into the first of /dev/buzzer0 and
 * /dev/buzzer that exists under TARROW_DEVROOT, and H_TONE_vStopTone closes the device without
 * writing. opt_notone keeps any device from being opened. Each start, and each stop of a sounding
 * tone, is logged as an "ms hz" pair to buzzer0.log beside the device and to an optional recorder
 * hook. Each test gets a fresh root; TearDown stops the tone, removes the hook and clears
 * opt_notone, so nothing crosses tests. FIFOs check that stopping closes the device and that
 * starting never waits for a reader.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <sstream>
#include <utility>
#include <vector>

#include "kernel/l_clock.h"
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
        H_TONE_vSetRecorder(nullptr);
        opt_notone = FALSE;
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root_);
    }
    // Touch creates an empty regular file, and Read returns "" for a file that does not exist.
    void Touch(const char* dev) { std::ofstream(root_ + dev).flush(); }
    std::string Read(const char* dev)
    {
        std::ifstream f(root_ + dev, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Bytes gives the S32 in host byte order, as the driver writes it.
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
        // Both files are removed first, so only the current case decides which beeper exists.
        unlink((root_ + "/dev/buzzer0").c_str());
        unlink((root_ + "/dev/buzzer").c_str());
        if (c.buzzer0)
            Touch("/dev/buzzer0");
        if (c.buzzer)
            Touch("/dev/buzzer");
        H_TONE_vStartTone(c.hz);
        H_TONE_vStopTone();
        EXPECT_EQ(Read(c.dev), Bytes(c.written)) << c.hz;
        // When both exist only buzzer0 is written.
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
    // The read end opens without blocking before the start, so the driver's open of the write end
    // finds a reader.
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    H_TONE_vStartTone(1000.7f);
    S32 v = 0;
    ASSERT_EQ(read(rd, &v, sizeof v), (ssize_t)sizeof v);
    EXPECT_EQ(v, 1000);
    H_TONE_vStopTone();
    char c;
    // Once stop has closed the only writer, read returns 0.
    EXPECT_EQ(read(rd, &c, 1), 0); // writer gone: end of file
    close(rd);
}

TEST_F(ToneTest, NotoneOpensNothing)
{
    Touch("/dev/buzzer0");
    for (BOOLEAN notone : {TRUE, FALSE}) {
        // A new IN_OPEN watch each pass shows whether the driver opened buzzer0 at all; any event
        // read means it did.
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

typedef std::vector<std::pair<U32, U32>> Timeline;
Timeline s_recorded;
void RecordEdge(U32 ms, U32 hz) { s_recorded.push_back({ms, hz}); }

// ParseLog reads "ms hz" pairs until an extraction fails, so a trailing odd number is dropped.
Timeline ParseLog(const std::string& text)
{
    Timeline t;
    std::istringstream in(text);
    U32 ms = 0, hz = 0;
    while (in >> ms >> hz)
        t.push_back({ms, hz});
    return t;
}

// Every start and stop beside the device, in the kernel clock's ms, and the
// same through the recording hook; a stop with nothing sounding is no edge.
TEST_F(ToneTest, TimelineBesideTheDeviceAndThroughTheHook)
{
    Touch("/dev/buzzer0");
    s_recorded.clear();
    H_TONE_vSetRecorder(RecordEdge);
    // The clock readings before and after bracket every logged edge, cast to U32 like the entries.
    const U32 before = (U32)L_CLOCK_qwGetTimeInMillis();
    // This stop comes with nothing sounding, and so does the second stop below; neither adds an
    // edge, which leaves 3 entries.
    H_TONE_vStopTone();
    H_TONE_vStartTone(1575.9f);
    H_TONE_vStartTone(650.0f);
    H_TONE_vStopTone();
    H_TONE_vStopTone();
    const U32 after = (U32)L_CLOCK_qwGetTimeInMillis();
    const Timeline log = ParseLog(Read("/dev/buzzer0.log"));
    ASSERT_EQ(log.size(), 3u) << Read("/dev/buzzer0.log");
    EXPECT_EQ(log[0].second, 1575u);
    EXPECT_EQ(log[1].second, 650u);
    EXPECT_EQ(log[2].second, 0u);
    for (const auto& e : log) {
        EXPECT_GE(e.first, before);
        EXPECT_LE(e.first, after);
    }
    EXPECT_EQ(s_recorded, log);
    // The device only ever receives the two start values; the stop appears as 0 in the log alone.
    EXPECT_EQ(Read("/dev/buzzer0"), Bytes(1575) + Bytes(650));
}

// The timeline is what the beeper was asked for, also when nothing can
// sound; without a device root there is no side file.
TEST_F(ToneTest, TimelineWithoutADeviceAndWithoutADeviceRoot)
{
    opt_notone = TRUE;
    H_TONE_vStartTone(440.0f);
    H_TONE_vStopTone();
    // With notone the device is never opened, yet both edges are logged.
    EXPECT_EQ(ParseLog(Read("/dev/buzzer0.log")).size(), 2u);
    opt_notone = FALSE;
    unlink((root_ + "/dev/buzzer0.log").c_str());
    unsetenv("TARROW_DEVROOT");
    s_recorded.clear();
    H_TONE_vSetRecorder(RecordEdge);
    H_TONE_vStartTone(440.0f);
    H_TONE_vStopTone();
    // The hook still receives both edges after TARROW_DEVROOT is unset.
    EXPECT_EQ(s_recorded.size(), 2u);
    EXPECT_EQ(access((root_ + "/dev/buzzer0.log").c_str(), F_OK), -1);
}

// A FIFO nobody reads: the start returns at once and nothing sounds; once a
// reader is there the next tone reaches it. A reader that goes away ends
// nothing but the tone.
TEST_F(ToneTest, FifoWithoutAReaderNeverHoldsTheCaller)
{
    std::string fifo = root_ + "/dev/buzzer0";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    H_TONE_vStartTone(1000.0f); // would block for ever with a waiting open
    H_TONE_vStopTone();
    int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    H_TONE_vStartTone(2000.0f);
    S32 v = 0;
    ASSERT_EQ(read(rd, &v, sizeof v), (ssize_t)sizeof v);
    EXPECT_EQ(v, 2000);
    close(rd);
    // After the reader is closed this start cannot sound, yet the process carries on and the edge
    // is logged.
    H_TONE_vStartTone(3000.0f); // the reader is gone: no SIGPIPE
    H_TONE_vStopTone();
    const Timeline log = ParseLog(Read("/dev/buzzer0.log"));
    // Start 1000, stop, start 2000, start 3000 and stop make 5 entries, logged whether or not
    // anything sounded, so entry 3 is 3000.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3].second, 3000u);
}

} // namespace
