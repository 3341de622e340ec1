// Shared set-up for tests of the machine core: a built memory map on a
// bare machine, and capture of the messages shown to the user.
#pragma once
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <gtest/gtest.h>
#include <string>

// Runs fn with SysPrintf echoing to stdout and returns what it printed.
template <typename F> std::string captureMessages(F fn) {
    int old = Config.consoleOutput;
    Config.consoleOutput = 1;
    testing::internal::CaptureStdout();
    fn();
    std::string out = testing::internal::GetCapturedStdout();
    Config.consoleOutput = old;
    return out;
}

// A machine whose memory map exists, with no BIOS image.
class MachineTest : public testing::Test {
  protected:
    void SetUp() override {
        ConfigDefaults();
        Config.hleBios = 1;
        ASSERT_EQ(psxMemInit(), 0);
        psxMemReset();
    }
    void TearDown() override { psxMemShutdown(); }
};
