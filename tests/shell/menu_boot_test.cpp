// Booting from the menu: the call order, the checks made before a loaded
// game is replaced, failures that leave no game, state slots.
#include "shell/menu_support.h"

#include "core/machine_fixture.h"
#include "core/pad.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/cdr.h"
#include "disc/savestate.h"
#include "shell/components.h"
#include "shell/game_loop.h"
#include "shell/input.h"
#include "test_files.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace menutest;
namespace fs = std::filesystem;

namespace {

// The component entry points, wrapped to record each call and whether a
// machine (its memory map) existed then.
ComponentEntryPoints real;
std::vector<std::string> calls;
std::string failing; // the entry point that fails

long note(const char *name, long result) {
    calls.push_back(std::string(name) + (psxM ? "" : " (no machine)"));
    return failing == name ? -1 : result;
}
#define WRAP(name) [] { return note(#name, real.name ? real.name() : 0); }
#define WRAP_PORT(name) [](long port) { return note(#name, real.name ? real.name(port) : 0); }

void recordComponents() {
    real = psxComponents;
    psxComponents.GPU_SelectPluggin = [](int n) {
        return static_cast<int>(note("GPU_SelectPluggin", real.GPU_SelectPluggin(n)));
    };
    psxComponents.CDR_init = WRAP(CDR_init);
    psxComponents.CDR_open = WRAP(CDR_open);
    psxComponents.CDR_close = WRAP(CDR_close);
    psxComponents.CDR_shutdown = WRAP(CDR_shutdown);
    psxComponents.SPU_init = WRAP(SPU_init);
    psxComponents.SPU_open = WRAP(SPU_open);
    psxComponents.SPU_close = WRAP(SPU_close);
    psxComponents.SPU_shutdown = WRAP(SPU_shutdown);
    psxComponents.PAD1_init = WRAP_PORT(PAD1_init);
    psxComponents.PAD2_init = WRAP_PORT(PAD2_init);
    psxComponents.PAD1_open = WRAP(PAD1_open);
    psxComponents.PAD2_open = WRAP(PAD2_open);
    psxComponents.PAD1_close = WRAP(PAD1_close);
    psxComponents.PAD2_close = WRAP(PAD2_close);
    psxComponents.PAD1_shutdown = WRAP(PAD1_shutdown);
    psxComponents.PAD2_shutdown = WRAP(PAD2_shutdown);
}

const std::vector<std::string> OPEN = {"GPU_SelectPluggin", "CDR_init",  "SPU_init",
                                       "PAD1_init",         "PAD2_init", "CDR_open",
                                       "SPU_open",          "PAD1_open", "PAD2_open"};
const std::vector<std::string> CLOSE_AFTER_SHUTDOWN = {
    "CDR_close (no machine)",     "SPU_close (no machine)",    "PAD1_close (no machine)",
    "PAD2_close (no machine)",    "CDR_shutdown (no machine)", "SPU_shutdown (no machine)",
    "PAD1_shutdown (no machine)", "PAD2_shutdown (no machine)"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int count(const std::vector<uint32_t> &v, uint32_t value) {
    return static_cast<int>(std::count(v.begin(), v.end(), value));
}

class MenuBootTest : public MenuTest {
  protected:
    std::string dir, disc;

    void SetUp() override {
        MenuTest::SetUp();
        if (!fs::exists("disc-images/disc.bin")) GTEST_SKIP() << "no mastered disc";
        dir = useTempCardFolder("menu");
        ASSERT_FALSE(dir.empty());
        disc = dir + "/GAME.BIN";
        fs::copy_file("disc-images/disc.bin", disc);
        Config.hleBios = 1;
        recordComponents();
        calls.clear();
    }
    void TearDown() override {
        MenuTest::TearDown();
        if (real.CDR_init) psxComponents = real;
        failing.clear();
        packfile = nullptr;
        if (!dir.empty()) fs::remove_all(dir);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    // Boots the disc with the high-level BIOS; the record starts after.
    void bootDisc() {
        ASSERT_EQ(BootGame(disc.c_str()), 1);
        ASSERT_EQ(vireo_emulating, 1);
        calls.clear();
        headless_clear_record();
    }
};

TEST_F(MenuBootTest, BootOrderAndReplacingTheGame) {
    ASSERT_EQ(BootGame(disc.c_str()), 1);
    EXPECT_EQ(calls, OPEN); // psxInit came first: the machine existed
    EXPECT_EQ(vireo_emulating, 1);
    EXPECT_STREQ(packfile, disc.c_str());
    EXPECT_EQ(psxRegs->pc, 0x80010000u); // reset, then the executable loaded
    EXPECT_EQ(lastTextAt(120, 90), "LOADING BIOS");
    EXPECT_FALSE(shown("LOADED!")); // only with a BIOS image

    // A second boot shuts the machine down before closing the devices, and
    // builds the new one before opening them.
    calls.clear();
    ASSERT_EQ(BootGame(disc.c_str()), 1);
    EXPECT_EQ(calls, concat(CLOSE_AFTER_SHUTDOWN, OPEN));
    EXPECT_EQ(psxRegs->pc, 0x80010000u);
}

// Every bad choice is refused with a message before anything of the loaded
// game is touched: its machine, its image, its BIOS mode.
TEST_F(MenuBootTest, BadChoicesLeaveTheGame) {
    bootDisc();
    ASSERT_EQ(SaveState(path("GAME.BIN-0001.svs").c_str()), 0);
    write("GAME.BIN-0007.svs", "not a state");
    fs::create_directory(path("FOLDER.BIN"));
    struct Case {
        std::string chosen;
        const char *message;
    } cases[] = {
        {path("NONE.BIN"), "Cannot read the disc image"},
        {path("FOLDER.BIN"), "not a file"},
        {dir + "/" + std::string(300, 'x') + ".bin", "name too long"},
        {path("GAME.BIN-1x.svs"), "Not a state file name"},
        {path("GAME.BIN.svs"), "Not a state file name"},
        {path("NONE.BIN-0001.svs"), "Cannot read the disc image"},
        {path("GAME.BIN-0007.svs"), "Cannot load state"},
        {path("GAME.BIN-0008.svs"), "Cannot read the state file"},
    };
    const uint8_t *ram = psxM;
    const uint32_t pc = psxRegs->pc;
    for (int32_t mode : {0, 1}) {
        Config.hleBios = mode;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.chosen.substr(0, 80));
            headless_clear_record();
            EXPECT_EQ(BootGameAs(c.chosen.c_str(), !mode), 0);
            EXPECT_TRUE(shown(c.message));
            EXPECT_EQ(count(headless_delays(), 2000), 1);
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(vireo_emulating, 1);
            EXPECT_EQ(Config.hleBios, mode);
            EXPECT_STREQ(packfile, disc.c_str());
            EXPECT_EQ(psxM, ram);
            EXPECT_EQ(psxRegs->pc, pc);
        }
    }
}

TEST_F(MenuBootTest, AFailedBootLeavesNoGame) {
    bootDisc();
    // A disc with no file system, so no executable to load.
    write("EMPTY.BIN", std::string(30 * 2352, '\0'));
    EXPECT_EQ(BootGame(path("EMPTY.BIN").c_str()), 0);
    EXPECT_EQ(lastTextAt(120, 120), "LOAD FAILED");
    EXPECT_EQ(count(headless_delays(), 2000), 1);
    EXPECT_EQ(vireo_emulating, 0);
    EXPECT_FALSE(MenuMachineBuilt());
    EXPECT_EQ(psxM, nullptr);
    EXPECT_EQ(calls, concat(concat(CLOSE_AFTER_SHUTDOWN, OPEN), CLOSE_AFTER_SHUTDOWN));

    // The menu has no game to resume or save: L does nothing, SAVE does
    // nothing, the last item quits.
    Keys k;
    k.idle().tap(BTN_L).tap(BTN_DOWN, 2).tap(BTN_B).tap(BTN_B).tap(BTN_L);
    EXPECT_EQ(runMenu(k.leave()), 0);
    EXPECT_EQ(lastTextAt(100, 80), "QUIT TO EMULATOR");
    EXPECT_FALSE(shown("Saving"));

    // The next boot has nothing left to shut down.
    calls.clear();
    EXPECT_EQ(BootGame(disc.c_str()), 1);
    EXPECT_EQ(calls, OPEN);
}

TEST_F(MenuBootTest, DevicesThatFailToOpenLeaveNoGame) {
    failing = "PAD2_open";
    EXPECT_EQ(BootGame(disc.c_str()), 0);
    EXPECT_TRUE(shown("Error Opening PAD2 Component"));
    EXPECT_EQ(lastTextAt(120, 120), "LOAD FAILED");
    EXPECT_EQ(vireo_emulating, 0);
    EXPECT_FALSE(MenuMachineBuilt());
    EXPECT_EQ(calls, concat(OPEN, CLOSE_AFTER_SHUTDOWN));
}

TEST_F(MenuBootTest, ResumeWaitsForTheButtonsToBeUp) {
    bootDisc();
    const uint8_t *ram = psxM;
    // The chord that opened the menu is still held: it does nothing.
    Keys k;
    k.hold(BTN_START | BTN_SELECT, 2).idle().hold(BTN_L, 3).hold(BTN_Y, 2).idle();
    EXPECT_EQ(runMenu(k), 0);
    EXPECT_EQ(lastTextAt(100, 80), "RESUME EMULATION");
    EXPECT_EQ(headless_poll_count(), 9u); // returned only once all were up
    EXPECT_EQ(vireo_emulating, 1);
    EXPECT_EQ(psxM, ram);
    EXPECT_TRUE(calls.empty());

    // The item resumes too.
    EXPECT_EQ(runMenu(Keys().idle().leave()), 0);
    EXPECT_EQ(vireo_emulating, 1);
}

TEST_F(MenuBootTest, SavesFillTheFirstFreeSlot) {
    bootDisc();
    Keys k;
    k.idle().tap(BTN_DOWN, 2).tap(BTN_B).tap(BTN_B, 3).tap(BTN_L);
    ASSERT_EQ(runMenu(k.leave()), 0);
    for (const char *slot : {"-0001.svs", "-0002.svs", "-0003.svs"})
        EXPECT_TRUE(fs::exists(disc + slot)) << slot;
    EXPECT_EQ(textsAt(100, 130).size(), 3u);
    EXPECT_EQ(lastTextAt(100, 130), "Saving...");
    EXPECT_EQ(textsAt(100, 140), std::vector<std::string>(3, "Saved!"));
    EXPECT_EQ(count(headless_delays(), 900), 3);

    fs::remove(disc + "-0001.svs");
    ASSERT_EQ(runMenu(k), 0);
    EXPECT_TRUE(fs::exists(disc + "-0001.svs"));
    EXPECT_TRUE(fs::exists(disc + "-0004.svs"));
    EXPECT_TRUE(fs::exists(disc + "-0005.svs"));
    EXPECT_FALSE(fs::exists(disc + "-0006.svs"));
}

TEST_F(MenuBootTest, LoadingAStateBootsItsImageInItsMode) {
    bootDisc();
    ASSERT_EQ(SaveState(path("GAME.BIN-0002.svs").c_str()), 0);
    fs::copy_file(path("GAME.BIN-0002.svs"), path("GAME.BIN-12.SVS"));
    for (const char *name : {"GAME.BIN-0002.svs", "GAME.BIN-12.SVS"}) {
        SCOPED_TRACE(name);
        headless_clear_record();
        Config.hleBios = 0; // the state's mode wins
        ASSERT_EQ(BootGame(path(name).c_str()), 1);
        EXPECT_EQ(Config.hleBios, 1);
        EXPECT_EQ(lastTextAt(120, 90), "LOADING SAVE STATE");
        EXPECT_STREQ(packfile, disc.c_str());
        EXPECT_EQ(vireo_emulating, 1);
    }
}

TEST_F(MenuBootTest, ErrorSaving) {
    bootDisc();
    // A slot whose file cannot be checked is not free.
    write("FILE", "");
    std::string unreachable = path("FILE/GAME.BIN");
    packfile = unreachable.data();
    EXPECT_EQ(MenuSaveState(), -1);
    EXPECT_TRUE(shown("Cannot check"));
    EXPECT_EQ(lastTextAt(100, 140), "Error Saving!");
    EXPECT_EQ(count(headless_delays(), 900), 1);

    // A full file system: the child may write no more than 1 KiB per file.
    packfile = disc.data();
    EXPECT_TRUE(withFileSizeLimit(1024, [] {
        headless_clear_record();
        return MenuSaveState() == -1 && lastTextAt(100, 140) == "Error Saving!";
    }));
    EXPECT_FALSE(fs::exists(disc + "-0001.svs"));
    EXPECT_FALSE(fs::exists(disc + "-0001.svs.tmp"));
}

// The whole loop over a real program: the chord stops the game between
// blocks, the menu saves a state and resumes the same machine, which runs on.
namespace loop {
uint32_t scriptLength, flipsAfter, flipsTotal;
void stopWhenDone(const uint16_t *) {
    if (++flipsTotal > 200000) throw MenuStuck{};
    if (headless_poll_count() >= scriptLength && ++flipsAfter > 10) psxExecuteStop = 1;
}
} // namespace loop

TEST_F(MenuBootTest, MenuOverTheRunningGame) {
    const char *viewer = "../guest/play-pad-disc.bin";
    if (!fs::exists(viewer)) GTEST_SKIP() << "no pad viewer disc";
    const std::string pad = path("PAD.BIN");
    fs::copy_file(viewer, pad);
    ASSERT_EQ(BootGame(pad.c_str()), 1);
    const uint8_t *ram = psxM;
    calls.clear();

    Keys k;
    k.idle(5).hold(BTN_START | BTN_SELECT, 3).idle();
    k.tap(BTN_DOWN, 2).tap(BTN_B).tap(BTN_B).tap(BTN_L).leave(); // save, resume
    headless_clear_record();
    headless_script_buttons(k.masks.data(), k.masks.size());
    loop::scriptLength = static_cast<uint32_t>(k.masks.size());
    loop::flipsAfter = loop::flipsTotal = 0;
    headless_on_flip(loop::stopWhenDone);
    EXPECT_NO_THROW(RunGames());
    headless_on_flip(nullptr);

    EXPECT_EQ(textsAt(100, 140), std::vector<std::string>{"Saved!"});
    EXPECT_TRUE(fs::exists(pad + "-0001.svs"));
    EXPECT_EQ(lastTextAt(100, 80), "RESUME EMULATION");
    EXPECT_EQ(vireo_emulating, 1);
    EXPECT_EQ(vireo_menu_request, 0);
    EXPECT_EQ(psxM, ram);
    EXPECT_TRUE(calls.empty()) << "the machine was not rebuilt";
    EXPECT_EQ(keystate, 0xffffu); // the game runs on with nothing held
    EXPECT_GT(loop::flipsAfter, 10u);
}

TEST(MenuSlots, StateNames) {
    struct Case {
        const char *state;
        const char *image; // null: refused
    } cases[] = {
        {"/g/A.ISO-0002.svs", "/g/A.ISO"},
        {"/g/A.ISO-0002.SVS", "/g/A.ISO"},
        {"/g/A-B.ISO-12345.svs", "/g/A-B.ISO"},
        {"A.ISO-7.svs", "A.ISO"},
        {"/g/A.ISO-02x.svs", nullptr},
        {"/g/A.ISO-.svs", nullptr},
        {"/g/A.ISO.svs", nullptr},
        {"/g/A.ISO-0002.svs.bak", nullptr},
        {"/g/-0001.svs", nullptr},
        {"-0001.svs", nullptr},
        {"/g/A.ISO-0002.svsx", nullptr},
        {"/g-1/A.ISO.svs", nullptr},
    };
    for (const Case &c : cases) {
        std::string image = "unchanged";
        EXPECT_EQ(StateImageOf(c.state, image), c.image != nullptr) << c.state;
        if (c.image) {
            EXPECT_EQ(image, c.image) << c.state;
        }
    }
    EXPECT_EQ(StateSlotName("/g/A.ISO", 1), "/g/A.ISO-0001.svs");
    EXPECT_EQ(StateSlotName("/g/A.ISO", 12345), "/g/A.ISO-12345.svs");
}

TEST(MenuSlots, NamesTooLongAreRefused) {
    // The image's own name fits; with the slot's ending it no longer does.
    const std::string image = "/tmp/" + std::string(250, 'x');
    EXPECT_FALSE(PathTooLong(image));
    std::string name;
    const std::string out = captureMessages([&] { EXPECT_EQ(FindFreeSlot(image, name), -1); });
    EXPECT_NE(out.find("State name too long"), std::string::npos);

    std::string deep;
    while (deep.size() < PATH_MAX)
        deep += "/" + std::string(200, 'd');
    EXPECT_TRUE(PathTooLong(deep));
    EXPECT_TRUE(PathTooLong("/a/" + std::string(NAME_MAX + 1, 'n') + "/b"));
    EXPECT_FALSE(PathTooLong("/a/" + std::string(NAME_MAX, 'n') + "/b"));
}

} // namespace
