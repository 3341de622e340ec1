// Cue sheets: a text file that names a disc's image file and its tracks.
// The disc image reader reads one raw image whose first sector is the data
// track's first sector, so a sheet is taken only when it names one image
// file whose first data track is raw (2352-byte sectors) and starts at the
// beginning of that file (INDEX 01 00:00:00). Audio tracks after it are
// ignored.
//
// Understood: FILE "name" BINARY (quoted, or a bare name), TRACK nn mode,
// INDEX nn mm:ss:ff; keywords in any case; LF or CRLF lines; REM and the
// other keywords (PREGAP, FLAGS, TITLE, ...) are skipped. A relative file
// name is taken from the sheet's folder; when no such file exists, a name
// written with another system's separators ("C:\games\x.bin",
// "dir\x.bin") falls back to its last component in the sheet's folder.
#pragma once
#include <string>

// Sheets larger than this are refused.
constexpr size_t CUE_MAX_SIZE = 64 * 1024;

// True when path ends in ".cue" (any case).
bool cueIsSheet(const char *path);

// Reads the sheet at cuePath. True with image set to the path of the first
// data track's image file (it exists and is a readable file); false with
// error set to a one-line message for the user.
bool cueDataImage(const char *cuePath, std::string &image, std::string &error);
