// Runs code with the debug log going to a temporary file and returns what
// it logged.
#pragma once
#include "platform/headless/headless.h"
#include "shell/gp2x.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

template <typename F> std::string captureDebugLog(F fn) {
    char path[] = "/tmp/vireo-hle-log-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "(no temporary file)";
    close(fd);
    headless_open_log(path);
    fn();
    std::fclose(fdbg);
    fdbg = nullptr;
    std::string text;
    if (FILE *f = std::fopen(path, "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    std::remove(path);
    return text;
}
