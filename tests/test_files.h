// Files for tests: a temporary folder removed with all it holds, and a run
// in a child process that may write only a few bytes to any file (a full
// file system without one).
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A new folder under /tmp named after tag; removed with everything in it,
// folders without permissions included. root is empty when it cannot be
// made.
struct TempFolder {
    std::string root;
    explicit TempFolder(const char *tag) {
        std::string tmpl = std::string("/tmp/vireo-") + tag + "-XXXXXX";
        if (mkdtemp(tmpl.data())) root = tmpl;
    }
    ~TempFolder() {
        namespace fs = std::filesystem;
        if (root.empty()) return;
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto &e : fs::recursive_directory_iterator(root, ec))
            if (e.is_directory(ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    std::string path(const std::string &name) const { return root + "/" + name; }
};

// Runs fn in a child process that may write at most `bytes` to any file;
// true when fn returned true there.
inline bool withFileSizeLimit(rlim_t bytes, const std::function<bool()> &fn) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
