#include "shell/config.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

EmulatorConfig Config;
char gamepath[256];
int32_t vireo_emulating;

void StartupDirectory(const char *argv0) {
    if (argv0) {
        std::string path(argv0);
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            std::string dir = slash == 0 ? "/" : path.substr(0, slash);
            if (chdir(dir.c_str()) != 0) {
                // Stay where we are; gamepath below says where that is.
            }
        }
    }
    if (!getcwd(gamepath, sizeof gamepath)) gamepath[0] = '\0';
}

// A path that does not fit is left empty rather than cut short: a cut path
// names some other file, and a memory card written there would be lost.
static void setPath(char (&field)[256], const char *dir, const char *name) {
    int n = std::snprintf(field, sizeof field, "%s%s", dir, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof field) field[0] = '\0';
}

void ConfigDefaults() {
    std::memset(&Config, 0, sizeof Config);
    setPath(Config.mcd1Path, gamepath, "/mcd001.mcr");
    setPath(Config.mcd2Path, gamepath, "/mcd002.mcr");
    setPath(Config.biosName, "", "/scph7502.bin");
    setPath(Config.biosDir, gamepath, "");
    Config.autoRegion = 1;
    Config.noCdAudio = 1;
    Config.spuIrqAlways = 1;
}
