// The card-read stand-ins the readers' tests share.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>

#include "support/t_card_reads.h"
#include "support/t_support.h"

namespace {

// A reader thread may load the stand-in, then the stand-in end before the
// reader reaches it: the late read goes through at once instead of touching
// the ended stand-in.
TEST(CardReadStandIns, ReadArrivingAfterTheHangEndedGoesThrough)
{
    const std::string path = tsupport::ProcessTempDir() + "late-read";
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "card", 4), 4);
        close(fd);
    }
    U_FILE_PREAD loaded;
    {
        auto hanging = std::make_unique<tsupport::HangingCardReads>();
        loaded = tsupport::HangingCardReads::Hook();
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char got[4] = {};
    ssize_t n = -1;
    EXPECT_TRUE(tsupport::ReturnsPastFifos([&] { n = loaded(fd, got, sizeof got, 0); }, {}));
    close(fd);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(got, 4), "card");
}

// A call held by something no FIFO lets go ends the program after the bound
// instead of keeping it for ever.
TEST(CardReadStandIns, CallHeldElsewhereEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::promise<void> never;
            tsupport::ReturnsPastFifos([&never] { never.get_future().wait(); }, {}, 50);
        },
        "held elsewhere");
}

} // namespace
