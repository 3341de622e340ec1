// The guest's own pad driver (guest/sio/pad.c) reading port 1 through the
// serial port while the host holds a scripted series of button words.
#include "core/psxcounters.h"
#include "core/psxexe.h"
#include "core/r3000a.h"
#include "core/sio.h"
#include "runner/guest_result.h"
#include "shell/config.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The program beside this build's tests: BUILD/guest/sio-pad.exe.
std::string guestExe() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return (std::filesystem::path(self).parent_path().parent_path() / "guest" / "sio-pad.exe")
        .string();
}

TEST(SioGuest, PadReadThroughTheSerialPort) {
    const std::string exe = guestExe();
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "guest program not built: " << exe;

    // The words the program expects, each held for three frames; the input
    // mapping would put them in keystate once per frame.
    const uint32_t script[] = {0xffff, 0xbfff, 0xffef, 0x7ff7, 0xffff};
    constexpr uint32_t FRAMES_EACH = 3, FRAMES = 60;

    ConfigDefaults();
    Config.hleBios = 1; // a bare machine: no BIOS run-up
    ASSERT_EQ(psxInit(), 0);
    psxReset();
    Config.hleBios = 0; // exceptions enter the program's own handler
    ASSERT_EQ(psxExeLoad(exe.c_str()), 0);

    GuestResult result = guestResultRead();
    for (uint32_t frame = 0; frame < FRAMES && !guestResultFinished(result); frame++) {
        keystate = script[std::min<size_t>(frame / FRAMES_EACH, std::size(script) - 1)];
        const uint32_t start = psxFrameCount;
        while (psxFrameCount == start)
            psxCpu->ExecuteBlock();
        result = guestResultRead();
    }
    char verdict[96];
    EXPECT_EQ(result.status, GuestStatus::Pass)
        << guestResultDescribe(result, verdict, sizeof verdict);
    psxShutdown();
}

} // namespace
