// Shared set-up for tests of the machine core: a built memory map on a
// bare machine, and capture of the messages shown to the user.
#pragma once
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstdio>
#include <cstdlib>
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

// A new folder under /tmp named after tag, with Config's card paths pointing
// at mcd001.mcr and mcd002.mcr in it; the caller removes it. Empty when the
// folder cannot be made.
inline std::string useTempCardFolder(const char *tag) {
    std::string folder = std::string("/tmp/vireo-") + tag + "-XXXXXX";
    if (!mkdtemp(folder.data())) return {};
    std::snprintf(Config.mcd1Path, sizeof Config.mcd1Path, "%s/mcd001.mcr", folder.c_str());
    std::snprintf(Config.mcd2Path, sizeof Config.mcd2Path, "%s/mcd002.mcr", folder.c_str());
    return folder;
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
