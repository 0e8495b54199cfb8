// Publishing a task's mailbox: the key takes the mailbox and others find it
// there; a key another writer holds records the task's error and resets.
#include "core/u_task_mailbox.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include "core/h_database.h"
#include "platform/p_ids.h"

namespace {

constexpr FOURCHARID kKey = FOURCC("TXTM");

class TaskMailbox : public ::testing::Test {
  protected:
    void SetUp() override { H_DATABASE_vDeleteEntry(kKey); }
    void TearDown() override { H_DATABASE_vDeleteEntry(kKey); }
};

TEST_F(TaskMailbox, KeyTakesTheMailboxAsAMailboxItemThatOthersFind)
{
    EXPECT_EQ(0, U_TASK_MAILBOX_Find(kKey)); // not published yet
    U_TASK_MAILBOX_vPublish(kKey, M_PLUMEO, "taken", __FILE__, __LINE__);
    EXPECT_EQ(M_PLUMEO, U_TASK_MAILBOX_Find(kKey));
    U32 v = 0;
    BOOLEAN valid = FALSE;
    DB_ATTRIBUTES attr = {};
    ASSERT_TRUE(H_DATABASE_bFetchU32(kKey, &v, &valid, &attr));
    EXPECT_TRUE(valid);
    EXPECT_EQ((U32)M_PLUMEO, v);
    EXPECT_EQ(D_MAILBOX, attr.DataType);
    // The same task starting again takes its own key back.
    U_TASK_MAILBOX_vPublish(kKey, M_PLUMEO, "taken", __FILE__, __LINE__);
}

TEST_F(TaskMailbox, KeyHeldByAnotherWriterIsFatalWithTheTasksText)
{
    H_DATABASE_bUpdateEverythingU32(kKey, 1, P_HIGHEST, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    // The record is echoed to standard output, which the child hands to the
    // death test's standard error.
    auto publish = [] {
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        U_TASK_MAILBOX_vPublish(kKey, M_PLUMEO, "Somebody else registered the Test Task Mailbox",
                                "./Working/SOURCE/t_test", 77);
    };
    EXPECT_EXIT(publish(), ::testing::ExitedWithCode(10),
                "error: Somebody else registered the Test Task Mailbox in \\./Working/SOURCE/t_test at 77");
}

} // namespace
