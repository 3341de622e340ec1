/*
 * Parses a cue sheet and, when it describes a raw data track that begins at the start of a single
 * binary image, gives back that image's path. readSheet loads the whole text with a size bound and
 * rejects NUL bytes. cueDataImage splits the text into lines and feeds each one to parseLine,
 * which fills one CueSheet: the name and type of its only FILE, and one CueTrack per TRACK with
 * that track's first INDEX 01. Afterwards the first non-AUDIO track's mode, start and file type
 * are checked, and resolve finds the image beside the sheet before it is stat'ed and opened once.
 */
#include "disc/cue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// One TRACK entry: number is 1 to 99, and mode is kept as written and later compared without
// regard to case.
struct CueTrack {
    int number;
    std::string mode;
    int line;
    bool hasStart;   // an INDEX 01 was given
    long startFrame; // INDEX 01 as frames from the start of the file
};

// files counts FILE lines, and parsing fails at the second one, so fileName and fileType always
// describe the only FILE.
struct CueSheet {
    int files = 0;
    std::string fileName, fileType;
    std::vector<CueTrack> tracks;
};

bool sameWord(const std::string &a, const char *b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs count as blanks; cueDataImage removes a trailing '\r' before any trimming.
std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Splits off the first word of rest (a quoted string without its quotes).
// False on an unterminated quote.
bool nextWord(std::string &rest, std::string &word) {
    // For rest `"a b.bin" BINARY` the word is `a b.bin` and rest becomes ` BINARY`; an empty rest
    // gives an empty word and still returns true.
    rest = trim(rest);
    if (!rest.empty() && rest[0] == '"') {
        const size_t end = rest.find('"', 1);
        if (end == std::string::npos) return false;
        word = rest.substr(1, end - 1);
        rest = rest.substr(end + 1);
        return true;
    }
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    word = rest.substr(0, end);
    rest = rest.substr(end);
    return true;
}

// A decimal number of at most max.
bool parseNumber(const std::string &s, long max, long &value) {
    // At most six digits keeps value well inside a long before it is compared with max, so "75"
    // with max 74 fails.
    if (s.empty() || s.size() > 6) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= max;
}

// mm:ss:ff as a frame count (75 frames a second).
bool parseTime(const std::string &s, long &frames) {
    const size_t a = s.find(':');
    // When there is no first colon, b is set to npos directly, because npos + 1 wraps to 0 and
    // would search from the start.
    const size_t b = a == std::string::npos ? a : s.find(':', a + 1);
    if (b == std::string::npos) return false;
    long mm, ss, ff;
    if (!parseNumber(s.substr(0, a), 9999, mm) ||
        !parseNumber(s.substr(a + 1, b - a - 1), 59, ss) || !parseNumber(s.substr(b + 1), 74, ff))
        return false;
    // "01:02:03" gives (1*60+2)*75+3 = 4653 frames.
    frames = (mm * 60 + ss) * 75 + ff;
    return true;
}

std::string lineError(int line, const char *what) {
    return "cue sheet line " + std::to_string(line) + ": " + what;
}

bool parseLine(const std::string &text, int line, CueSheet &sheet, std::string &error) {
    std::string rest = text, keyword;
    // The comma expression stores the message and then returns false.
    if (!nextWord(rest, keyword)) return error = lineError(line, "unterminated quote"), false;
    // A blank line yields an empty keyword and is skipped like REM.
    if (keyword.empty() || sameWord(keyword, "REM")) return true;

    if (sameWord(keyword, "FILE")) {
        // The count is raised before the test, so a second FILE line is what fails.
        if (++sheet.files > 1) {
            error = "cue sheets with several files are not supported";
            return false;
        }
        rest = trim(rest);
        if (!rest.empty() && rest[0] == '"') {
            if (!nextWord(rest, sheet.fileName))
                return error = lineError(line, "unterminated quote"), false;
            // With a quoted name, the type is whatever follows the closing quote, trimmed.
            sheet.fileType = trim(rest);
        } else {
            // A bare name may hold blanks: the type is the last word.
            const size_t cut = rest.find_last_of(" \t");
            if (cut == std::string::npos) return error = lineError(line, "FILE has no type"), false;
            // rest has been trimmed, so for `my game.bin BINARY` the cut falls before the type:
            // name "my game.bin", type "BINARY".
            sheet.fileName = trim(rest.substr(0, cut));
            sheet.fileType = rest.substr(cut + 1);
        }
        if (sheet.fileName.empty()) return error = lineError(line, "FILE has no name"), false;
        if (sheet.fileType.empty()) return error = lineError(line, "FILE has no type"), false;
        return true;
    }

    if (sameWord(keyword, "TRACK")) {
        if (sheet.files == 0) return error = lineError(line, "TRACK before any FILE"), false;
        std::string number, mode;
        long n;
        if (!nextWord(rest, number) || !nextWord(rest, mode) || !parseNumber(number, 99, n) ||
            n < 1 || mode.empty())
            return error = lineError(line, "bad TRACK"), false;
        sheet.tracks.push_back({int(n), mode, line, false, 0});
        return true;
    }

    if (sameWord(keyword, "INDEX")) {
        if (sheet.tracks.empty()) return error = lineError(line, "INDEX before any TRACK"), false;
        std::string number, time;
        long n, frames;
        if (!nextWord(rest, number) || !nextWord(rest, time) || !parseNumber(number, 99, n) ||
            !parseTime(time, frames))
            return error = lineError(line, "bad INDEX"), false;
        CueTrack &track = sheet.tracks.back();
        // Only the first INDEX 01 of a track is kept; INDEX 00 and other numbers are checked for
        // syntax but otherwise ignored.
        if (n == 1 && !track.hasStart) {
            track.hasStart = true;
            track.startFrame = frames;
        }
        return true;
    }
    // CATALOG, PERFORMER, TITLE, FLAGS, PREGAP, ISRC and the like say
    // nothing about where the data lies.
    return true;
}

bool readSheet(const char *path, std::string &text, std::string &error) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("cannot read the cue sheet '") + path + "': " + std::strerror(errno);
        return false;
    }
    // Asking for one byte past the limit makes an oversized file show up as got > CUE_MAX_SIZE
    // without a separate size query.
    text.assign(CUE_MAX_SIZE + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), f);
    const int readError = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (readError) {
        error =
            std::string("cannot read the cue sheet '") + path + "': " + std::strerror(readError);
        return false;
    }
    if (got > CUE_MAX_SIZE) {
        error = std::string("the cue sheet '") + path + "' is larger than 64 KiB";
        return false;
    }
    text.resize(got);
    // A NUL byte marks a binary file that was named by mistake.
    if (text.find('\0') != std::string::npos) {
        error = std::string("'") + path + "' is not a cue sheet";
        return false;
    }
    return true;
}

bool isFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where the sheet's file name points: relative names from the sheet's
// folder; a name written with backslashes or a drive letter that does not
// exist as written falls back to its last component beside the sheet.
std::string resolve(const std::string &cuePath, const std::string &name) {
    // folder keeps its trailing slash and is empty for a bare sheet name; only '/' is treated as a
    // separator in cuePath.
    const size_t slash = cuePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : cuePath.substr(0, slash + 1);
    // name is never empty here, because parseLine refuses an empty FILE name.
    const std::string direct = name[0] == '/' ? name : folder + name;
    if (isFile(direct)) return direct;
    const bool foreign =
        name.find('\\') != std::string::npos || (name.size() >= 2 && name[1] == ':');
    if (foreign) {
        const size_t cut = name.find_last_of("/\\");
        // A drive letter without a separator, as in "C:x.bin", leaves "x.bin".
        const std::string base = cut == std::string::npos ? name.substr(2) : name.substr(cut + 1);
        if (!base.empty() && isFile(folder + base)) return folder + base;
    }
    // The direct path is returned even when it is missing, so the caller's error message names it.
    return direct;
}

std::string trackName(const CueTrack &t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "track %02d", t.number);
    return buf;
}

} // namespace

bool cueIsSheet(const char *path) {
    const size_t len = path ? std::strlen(path) : 0;
    // A null path, or one shorter than ".cue", is not a sheet.
    return len >= 4 && strcasecmp(path + len - 4, ".cue") == 0;
}

bool cueDataImage(const char *cuePath, std::string &image, std::string &error) {
    std::string text;
    if (!readSheet(cuePath, text, error)) return false;
    // A leading UTF-8 byte order mark is dropped so that the first keyword matches.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    CueSheet sheet;
    size_t pos = 0;
    for (int line = 1; pos < text.size(); ++line) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(pos, end - pos);
        if (!one.empty() && one.back() == '\r') one.pop_back();
        // A last line with no newline is still parsed; end + 1 then passes the text's size and
        // ends the loop.
        pos = end + 1;
        if (!parseLine(one, line, sheet, error)) return false;
    }

    if (sheet.files == 0) {
        error = "the cue sheet names no image file";
        return false;
    }
    const CueTrack *data = nullptr;
    // Audio tracks that come before the data track are passed over.
    for (const CueTrack &t : sheet.tracks)
        if (!sameWord(t.mode, "AUDIO")) {
            data = &t;
            break;
        }
    if (!data) {
        error = "the cue sheet has no data track";
        return false;
    }
    if (!sameWord(data->mode, "MODE1/2352") && !sameWord(data->mode, "MODE2/2352")) {
        error = trackName(*data) + " is " + data->mode + ": only raw 2352-byte tracks can be read";
        return false;
    }
    if (!data->hasStart) {
        error = trackName(*data) + " has no INDEX 01";
        return false;
    }
    // The image reader takes the file's first sector as the data track's first sector, so any
    // offset is refused.
    if (data->startFrame != 0) {
        error = trackName(*data) + " does not start at the beginning of its file";
        return false;
    }
    if (!sameWord(sheet.fileType, "BINARY")) {
        error = "image files of type " + sheet.fileType + " are not supported";
        return false;
    }

    const std::string path = resolve(cuePath, sheet.fileName);
    struct stat st;
    // stat runs first so that a missing path and a folder give different messages; fopen then
    // checks that the file can be read, and the handle is closed straight away.
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open the image '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "the image '" + path + "' is not a file";
        return false;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open the image '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    image = path;
    return true;
}
