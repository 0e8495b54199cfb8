/*
 * Runs the kernel set-up once before all the navigation tests.
 */
#include "nav_fixture.h"

namespace {
const auto* g_env = ::testing::AddGlobalTestEnvironment(new navtest::KernelEnvironment);
}
