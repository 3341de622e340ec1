/*
 * Builds the browser's listing of one folder: FileReqWanted filters each name readdir returns,
 * itemType stats every kept name to tell folders from files, and FileReqList caps, trims and sorts
 * the rows. FileReqNormalise and FileReqJoin work on the path text alone.
 */
#include "shell/filereq_list.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool endsWith(const char *name, size_t len, const char *ending) {
    const size_t n = std::strlen(ending);
    return len >= n && strcasecmp(name + len - n, ending) == 0;
}

constexpr const char *kImageEndings[] = {".iso", ".bin", ".img", ".znx", ".cbn",
                                         ".pbp", ".cue", ".psx", ".zip", ".mdf"};

int itemType(const std::string &dir, const std::string &name) {
    struct stat st;
    // A name that stat cannot read counts as a folder (0), so the ext listing drops it as well.
    if (stat(FileReqJoin(dir, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    const size_t len = name.size();
    const char *s = name.c_str();
    // The len >= 4 guard means a name such as "a.Z" (3 characters) is type 2 despite its ending.
    if (len >= 4 &&
        (endsWith(s, len, ".Z") || endsWith(s, len, ".bin") || endsWith(s, len, ".ZNX")))
        return 1;
    return 2;
}

// ".." first, then folders, then files; strcmp order inside each group.
int group(const DirItem &item) {
    if (item.name == "..") return 0;
    return item.type == 0 ? 1 : 2;
}

} // namespace

bool FileReqWanted(const char *name, const char *ext) {
    const size_t len = std::strlen(name);
    if (ext) return len >= 5 && endsWith(name, len, ext);
    // Names without a dot pass, which is how folders get through; a dotted folder passes only if
    // its ending matches.
    if (!std::strchr(name, '.')) return true;
    if (len < 2) return false;
    // Any name starting with ".." passes, not only ".." itself; "." has already failed at len < 2.
    if (std::strncmp(name, "..", 2) == 0) return true;
    if (len == 2) return false;
    if (endsWith(name, len, ".z")) return true;
    if (len < 5) return false;
    for (const char *ending : kImageEndings)
        if (strcasecmp(name + len - 4, ending) == 0) return true;
    return false;
}

bool FileReqList(const std::string &dir, const char *ext, std::vector<DirItem> &items) {
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    std::vector<DirItem> found;
    while (const dirent *e = readdir(d)) {
        // The cap applies while reading, so which entries make it depends on readdir order, not on
        // the sorted order.
        if (found.size() >= FILEREQ_MAX_ITEMS) break;
        if (FileReqWanted(e->d_name, ext)) found.push_back({e->d_name, 0});
    }
    closedir(d);

    for (DirItem &item : found)
        item.type = itemType(dir, item.name);
    if (ext) {
        // The state browser cannot change folder: files only.
        std::erase_if(found, [](const DirItem &item) { return item.type == 0; });
    } else if (std::none_of(found.begin(), found.end(),
                            [](const DirItem &item) { return item.name == ".."; })) {
        // Keeps the total at FILEREQ_MAX_ITEMS: the entry dropped is the last one read, before
        // sorting.
        if (found.size() >= FILEREQ_MAX_ITEMS) found.pop_back();
        found.push_back({"..", 0});
    }
    std::sort(found.begin(), found.end(), [](const DirItem &a, const DirItem &b) {
        const int ga = group(a), gb = group(b);
        return ga != gb ? ga < gb : std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    items = std::move(found);
    return true;
}

std::string FileReqNormalise(const std::string &path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // For "/a/../..", the first ".." pops a and the second finds nothing and is dropped
            // because the path is absolute, giving "/"; "../x/.." keeps the leading ".." and gives
            // "..".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string FileReqJoin(const std::string &dir, const std::string &name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}
