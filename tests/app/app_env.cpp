#include <gtest/gtest.h>

#include <stdlib.h>

#include "support/t_support.h"

namespace {

// One application root for the whole test program, set before anything
// reads it (the root is read once). Re-executed death-test children inherit
// it and leave it alone.
class AppRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (getenv("TARROW_CWD") != nullptr)
            return;
        dir_ = tsupport::MakeTempDir("app-root");
        setenv("TARROW_CWD", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            tsupport::RemoveTree(dir_);
    }

private:
    std::string dir_;
};

[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AppRootEnvironment);

} // namespace
