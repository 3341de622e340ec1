// Start-up configuration: the one global EmulatorConfig, the program
// directory and the emulating flag.
#pragma once
#include <cstdint>

struct EmulatorConfig {
    char mcd1Path[256];
    char mcd2Path[256];
    char biosName[256];
    char biosDir[256];
    int32_t noXaAudio;
    int32_t sioIrqAlways;
    int32_t mdecMono;
    int32_t autoRegion;
    int32_t palMode;
    int32_t noCdAudio;
    int32_t useInterpreter;
    int32_t consoleOutput;
    int32_t spuIrqAlways;
    int32_t hleBios;
};

extern EmulatorConfig Config;
extern char gamepath[256];
extern int32_t vireo_emulating;

// Makes the directory part of argv0 (if it has a "/") the working directory
// and stores the working directory in gamepath.
void StartupDirectory(const char *argv0);
// Zeroes Config and fills in the defaults, built from gamepath.
void ConfigDefaults();
