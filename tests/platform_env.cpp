// The core's tests draw messages through the headless platform.
#include "shell/gp2x.h"

#include <gtest/gtest.h>

namespace {
struct PlatformEnvironment : testing::Environment {
    void SetUp() override { gp2x_init(900, 16, 11025, 16, 1, 60, 1); }
};
testing::Environment *const platform = testing::AddGlobalTestEnvironment(new PlatformEnvironment);
} // namespace
