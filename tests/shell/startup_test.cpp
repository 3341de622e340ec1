/*
 * Checks how the shell prepares its start: StartupDirectory, given the program's path, sets the
 * working directory and gamepath, and ConfigDefaults then fills the configuration's paths and
 * flags. The rest drives InitComponents and CloseComponents through a table of doubles that append
 * their own names to calls, and can make one chosen entry return -7. The fixture swaps the doubles
 * into psxComponents and the GPU hooks, and puts the saved ones back afterwards.
 */
#include "core/machine_fixture.h"
#include "gpu/gpu.h"
#include "shell/components.h"

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives an empty string when getcwd fails, for example on a path longer than PATH_MAX, so
// comparisons fail instead of reading an unset buffer.
std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Captures the directory at construction and changes back to it on destruction, so a test that
// moves into a temporary folder leaves later tests where they started.
struct WorkingDirectory {
    std::string saved = cwd();
    ~WorkingDirectory() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

} // namespace

// A name with no folder part leaves the directory unchanged, and gamepath is expected to equal it.
TEST(Startup, BareProgramNameKeepsTheWorkingDirectory) {
    WorkingDirectory keep;
    std::string before = cwd();
    StartupDirectory("vireo");
    EXPECT_EQ(cwd(), before);
    EXPECT_EQ(std::string(gamepath), before);
}

TEST(Startup, ProgramPathBecomesTheWorkingDirectoryAndDefaults) {
    WorkingDirectory keep;
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/vireo-start-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // The program file itself is never created; only its folder exists.
    std::string program = dir + "/vireo";

    StartupDirectory(program.c_str());
    // ConfigDefaults runs after the directory change, and every path checked below is expected
    // under dir.
    ConfigDefaults();
    EXPECT_EQ(cwd(), dir);
    EXPECT_EQ(std::string(gamepath), dir);
    EXPECT_EQ(std::string(Config.biosDir), dir);
    // biosName is appended to biosDir as is, so together they must give dir followed by
    // "/scph7502.bin".
    EXPECT_EQ(std::string(Config.biosDir) + Config.biosName, dir + "/scph7502.bin");
    EXPECT_EQ(std::string(Config.mcd1Path), dir + "/mcd001.mcr");
    EXPECT_EQ(std::string(Config.mcd2Path), dir + "/mcd002.mcr");

    // Each value is copied when the array is built, after ConfigDefaults has run.
    struct Flag {
        const char *name;
        int32_t value, expected;
    } flags[] = {
        {"noXaAudio", Config.noXaAudio, 0},
        {"sioIrqAlways", Config.sioIrqAlways, 0},
        {"mdecMono", Config.mdecMono, 0},
        {"autoRegion", Config.autoRegion, 1},
        {"palMode", Config.palMode, 0},
        {"noCdAudio", Config.noCdAudio, 1},
        {"useInterpreter", Config.useInterpreter, 0},
        {"consoleOutput", Config.consoleOutput, 0},
        {"spuIrqAlways", Config.spuIrqAlways, 1},
        {"hleBios", Config.hleBios, 0},
    };
    for (const Flag &f : flags)
        EXPECT_EQ(f.value, f.expected) << f.name;
    // Leaves the folder before removing it; keep's destructor then returns to the starting
    // directory.
    EXPECT_EQ(chdir("/"), 0);
    rmdir(dir.c_str());
}

// Component lifecycle, driven through doubles that record the calls.
namespace {

std::vector<std::string> calls;
// Each double returns -7 when its name equals failing, and 0 otherwise.
const char *failing; // the entry point that fails, or null

// The name is recorded before the comparison, so the failing entry still shows up last in calls.
long record(const char *name) {
    calls.emplace_back(name);
    return failing && calls.back() == failing ? -7 : 0;
}

// The lambdas capture nothing, so they convert to plain function pointers; #name records the
// entry's own name, and the pad init variant takes and ignores a long.
#define ENTRY(name) [] { return record(#name); }
#define PAD_ENTRY(name) [](long) { return record(#name); }
// Aggregate initialisation is positional, so these entries must follow the field order of
// ComponentEntryPoints.
ComponentEntryPoints doubles = {
    [](int) { return static_cast<int>(record("GPU_SelectPluggin")); },
    ENTRY(CDR_init),
    ENTRY(CDR_open),
    ENTRY(CDR_close),
    ENTRY(CDR_shutdown),
    ENTRY(SPU_init),
    ENTRY(SPU_open),
    ENTRY(SPU_close),
    ENTRY(SPU_shutdown),
    PAD_ENTRY(PAD1_init),
    PAD_ENTRY(PAD2_init),
    ENTRY(PAD1_open),
    ENTRY(PAD2_open),
    ENTRY(PAD1_close),
    ENTRY(PAD2_close),
    ENTRY(PAD1_shutdown),
    ENTRY(PAD2_shutdown),
};
#undef ENTRY
#undef PAD_ENTRY

class Components : public testing::Test {
  protected:
    // Initialised when the fixture is built, before SetUp replaces the table.
    ComponentEntryPoints saved = psxComponents;
    void SetUp() override {
        psxComponents = doubles;
        calls.clear();
        failing = nullptr;
        GPU_init = [] { return static_cast<int>(record("GPU_init")); };
        GPU_done = [] { record("GPU_done"); };
    }
    void TearDown() override {
        psxComponents = saved;
        GPU_init = nullptr;
        GPU_done = nullptr;
    }
};

// GPU selection, then every init, with GPU_init between CDR_init and SPU_init, then every open.
const std::vector<std::string> initOrder = {
    "GPU_SelectPluggin", "CDR_init", "GPU_init", "SPU_init",  "PAD1_init",
    "PAD2_init",         "CDR_open", "SPU_open", "PAD1_open", "PAD2_open",
};

} // namespace

TEST_F(Components, InitOpensEveryDeviceInOrder) {
    EXPECT_EQ(InitComponents(), 0);
    EXPECT_EQ(calls, initOrder);
}

TEST_F(Components, InitStopsAtTheFirstFailureWithItsMessage) {
    struct Case {
        const char *entry, *message;
    } cases[] = {
        {"CDR_init", "CDRinit error : -7"},
        {"SPU_init", "SPUinit error: -7"},
        {"PAD1_init", "PAD1init error: -7"},
        {"PAD2_init", "PAD2init error: -7"},
        {"CDR_open", "Error Opening CDR Component"},
        {"SPU_open", "Error Opening SPU Component"},
        {"PAD1_open", "Error Opening PAD1 Component"},
        {"PAD2_open", "Error Opening PAD2 Component"},
    };
    for (const Case &c : cases) {
        calls.clear();
        failing = c.entry;
        int result = 0;
        // The messages expected have uneven spacing around the colon, and are compared exactly.
        std::string out = captureMessages([&] { result = InitComponents(); });
        EXPECT_EQ(result, -1) << c.entry;
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(calls.back(), c.entry) << "nothing runs after the failing step";
        auto expected = initOrder;
        // Cutting initOrder to the length of calls requires calls to be an exact prefix; failing
        // CDR_open gives seven calls that end there, with no close or shutdown after.
        expected.resize(calls.size());
        EXPECT_EQ(calls, expected) << "and nothing opened before it is closed again";
    }
}

TEST_F(Components, CloseRunsEveryStepEvenAfterFailures) {
    const std::vector<std::string> order = {"CDR_close",    "SPU_close",     "PAD1_close",
                                            "PAD2_close",   "CDR_shutdown",  "GPU_done",
                                            "SPU_shutdown", "PAD1_shutdown", "PAD2_shutdown"};
    // The cast gives the initializer list one element type, const char pointer.
    for (const char *fail : {static_cast<const char *>(nullptr), "CDR_close", "PAD2_close"}) {
        calls.clear();
        failing = fail;
        std::string out = captureMessages([] { EXPECT_EQ(CloseComponents(), 0); });
        EXPECT_EQ(calls, order);
        EXPECT_EQ(out, "") << "close failures are not shown to the user";
    }
}

// With an empty table and no GPU hooks, both calls return 0 and record nothing.
TEST_F(Components, AbsentDevicesAreSkipped) {
    psxComponents = {};
    GPU_init = nullptr;
    GPU_done = nullptr;
    EXPECT_EQ(InitComponents(), 0);
    EXPECT_EQ(CloseComponents(), 0);
    EXPECT_TRUE(calls.empty());
}
