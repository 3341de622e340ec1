// The game browser's listing: which names a folder shows, their types, their
// order, and the path arithmetic of moving between folders.
#pragma once
#include <string>
#include <vector>

// One row of the listing. type 0 is a folder (or an entry whose status
// cannot be read), 1 a file ending in ".Z", ".bin" or ".ZNX", 2 any other
// file; only 0 against non-zero matters to the browser.
struct DirItem {
    std::string name;
    int type;
};

// Most entries one listing holds; the rest of a folder is not shown.
constexpr size_t FILEREQ_MAX_ITEMS = 1024;

// Whether the browser lists the entry name: with ext, names of 5 characters
// or more ending in ext (any case); without, folders-to-be and the endings of
// disc images, sheets and archives.
bool FileReqWanted(const char *name, const char *ext);

// Reads dir into items, sorted: ".." first, then folders, then files, each
// group in strcmp order. Without ext ".." is always there (added when the
// folder lacks it, e.g. at "/"); with ext only files are listed, so the
// listing may be empty. False, with items untouched, when dir cannot be
// opened.
bool FileReqList(const std::string &dir, const char *ext, std::vector<DirItem> &items);

// path without "//", trailing "/", "." components and with ".." applied
// (the parent of "/" is "/"; a relative path keeps the ".." it cannot
// resolve). "" becomes ".".
std::string FileReqNormalise(const std::string &path);

// dir and name joined by one "/".
std::string FileReqJoin(const std::string &dir, const std::string &name);
