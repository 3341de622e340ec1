// Cue sheets: which sheets give an image, and the message for those that do
// not.
#include "disc/cue.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temporary folder; the sheet goes in its "cue" subfolder.
struct CueFolder : TempFolder {
    // The sheet and every file written for it go under root/cue.
    CueFolder() : TempFolder("cue") { fs::create_directories(root + "/cue"); }
    std::string sheet() const { return root + "/cue/game.cue"; }
    // Writes a file by its path from the sheet's folder.
    void write(const std::string &name, const std::string &text) const {
        const fs::path p = fs::path(root) / "cue" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
};

} // namespace

TEST(Cue, SheetsGiveTheImageOfTheFirstDataTrackOrSayWhyNot) {
    // The expected image is root/cue/ followed by image, kept as text, so ../images/g.bin is
    // expected as root/cue/../images/g.bin, and the Windows-style name C:\games\g.bin as
    // root/cue/g.bin.
    const struct {
        const char *what;
        std::string sheet;
        std::vector<const char *> files; // made beside the sheet
        const char *image;               // expected, from the sheet's folder
        const char *error;               // or a part of the message
    } cases[] = {
        {"one raw MODE2 track",
         "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
         {"game.bin"},
         "game.bin",
         nullptr},
        {"MODE1, lower case, bare name, CRLF, byte order mark",
         "\xEF\xBB\xBF"
         "file game.bin binary\r\n track 1 mode1/2352\r\n  index 1 00:00:00\r\n",
         {"game.bin"},
         "game.bin",
         nullptr},
        {"quoted name with blanks, REM, audio after the data",
         "REM GENRE Game\nFILE \"My Game (USA).bin\" BINARY\nTRACK 01 MODE2/2352\nFLAGS DCP\n"
         "INDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 40:10:20\nINDEX 01 40:12:20\n",
         {"My Game (USA).bin"},
         "My Game (USA).bin",
         nullptr},
        {"bare name with blanks",
         "FILE My Game.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {"My Game.bin"},
         "My Game.bin",
         nullptr},
        {"name through another folder",
         "FILE \"../images/g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {"../images/g.bin"},
         "../images/g.bin",
         nullptr},
        {"name with another system's separators",
         "FILE \"C:\\games\\g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {"g.bin"},
         "g.bin",
         nullptr},
        {"several files",
         "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
         "FILE \"b.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {"a.bin", "b.bin"},
         nullptr,
         "cue sheets with several files are not supported"},
        {"cooked MODE1/2048",
         "FILE \"g.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
         {"g.iso"},
         nullptr,
         "track 01 is MODE1/2048: only raw 2352-byte tracks can be read"},
        {"MODE2/2336",
         "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
         {"g.bin"},
         nullptr,
         "track 01 is MODE2/2336"},
        {"audio before the data",
         "FILE \"g.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 MODE2/2352\nINDEX 01 03:00:00\n",
         {"g.bin"},
         nullptr,
         "track 02 does not start at the beginning of its file"},
        {"data after a pregap in the file",
         "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n",
         {"g.bin"},
         nullptr,
         "track 01 does not start at the beginning of its file"},
        {"data track without INDEX 01",
         "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\n",
         {"g.bin"},
         nullptr,
         "track 01 has no INDEX 01"},
        {"audio only",
         "FILE \"g.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {"g.bin"},
         nullptr,
         "the cue sheet has no data track"},
        {"missing image",
         "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {},
         nullptr,
         "gone.bin': No such file or directory"},
        {"audio file type",
         "FILE \"g.wav\" WAVE\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         {"g.wav"},
         nullptr,
         "image files of type WAVE are not supported"},
        {"no FILE", "REM nothing here\r\n\r\n", {}, nullptr, "the cue sheet names no image file"},
        {"TRACK before FILE",
         "TRACK 01 MODE2/2352\n",
         {},
         nullptr,
         "line 1: TRACK before any FILE"},
        {"unterminated quote",
         "REM x\nFILE \"g.bin BINARY\n",
         {"g.bin"},
         nullptr,
         "line 2: unterminated quote"},
        {"FILE without a type", "FILE g.bin\n", {"g.bin"}, nullptr, "line 1: FILE has no type"},
        {"bad track number",
         "FILE g.bin BINARY\nTRACK 100 MODE2/2352\n",
         {"g.bin"},
         nullptr,
         "line 2: bad TRACK"},
        {"bad index time",
         "FILE g.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:60:00\n",
         {"g.bin"},
         nullptr,
         "line 3: bad INDEX"},
        {"binary data", std::string("FILE\0\x01\x02", 7), {}, nullptr, "is not a cue sheet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CueFolder f;
        f.write("game.cue", c.sheet);
        // Each named file is given the content "data", so it exists beside the sheet or under the
        // given path.
        for (const char *name : c.files)
            f.write(name, "data");
        // image starts as "unset" so a failure is seen to leave it untouched.
        std::string image = "unset", error;
        const bool ok = cueDataImage(f.sheet().c_str(), image, error);
        if (c.image) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(image, f.root + "/cue/" + c.image);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(image, "unset");
            // The message only has to contain the expected words, since it may also name paths or
            // line numbers.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(Cue, UnreadableOrOversizedSheetsAndImagesThatAreNotFiles) {
    CueFolder f;
    std::string image, error;
    // A missing sheet and a folder named like a sheet both fail with the same message.
    EXPECT_FALSE(cueDataImage((f.root + "/cue/none.cue").c_str(), image, error));
    EXPECT_NE(error.find("cannot read the cue sheet"), std::string::npos) << error;

    // A folder named like a sheet.
    fs::create_directories(f.root + "/cue/dir.cue");
    EXPECT_FALSE(cueDataImage((f.root + "/cue/dir.cue").c_str(), image, error));
    EXPECT_NE(error.find("cannot read the cue sheet"), std::string::npos) << error;

    // A good sheet padded past the cap.
    const std::string good = "FILE g.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    f.write("g.bin", "data");
    std::string big = good;
    // Padding continues until the sheet is larger than CUE_MAX_SIZE; cut back to exactly
    // CUE_MAX_SIZE bytes, it is accepted, so a sheet at the cap still passes.
    while (big.size() <= CUE_MAX_SIZE)
        big += "REM padding padding padding padding\n";
    f.write("game.cue", big);
    EXPECT_FALSE(cueDataImage(f.sheet().c_str(), image, error));
    EXPECT_NE(error.find("larger than 64 KiB"), std::string::npos) << error;
    f.write("game.cue", big.substr(0, CUE_MAX_SIZE));
    EXPECT_TRUE(cueDataImage(f.sheet().c_str(), image, error)) << error;

    // An image past 2 GiB (sparse) is found by a 32-bit build too.
    f.write("game.cue", "FILE big.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    f.write("big.bin", "");
    std::error_code ec;
    // The 3 GiB file is made sparse with resize_file; when the file system refuses, ec is set and
    // the check is skipped.
    fs::resize_file(f.root + "/cue/big.bin", 3ull << 30, ec);
    if (!ec) {
        EXPECT_TRUE(cueDataImage(f.sheet().c_str(), image, error)) << error;
    }

    // The image a folder.
    f.write("game.cue", "FILE sub BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    fs::create_directories(f.root + "/cue/sub");
    EXPECT_FALSE(cueDataImage(f.sheet().c_str(), image, error));
    EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
}

TEST(Cue, SheetsAreKnownByTheirEnding) {
    // The ending matches in either case, a name that is only "cue" has no ending, and null gives
    // false.
    EXPECT_TRUE(cueIsSheet("/g/game.cue"));
    EXPECT_TRUE(cueIsSheet("GAME.CUE"));
    EXPECT_FALSE(cueIsSheet("game.bin"));
    EXPECT_FALSE(cueIsSheet("cue"));
    EXPECT_FALSE(cueIsSheet(nullptr));
}
