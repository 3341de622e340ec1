#include "core/psxexe.h"

#include "core/psxmem.h"
#include "core/r3000a.h"
#include "shell/gp2x.h"

#include <cerrno>
#include <cstdio>
#include <vector>

void psxExeSetRegisters(const EXE_HEADER &h) {
    psxRegs->pc = h.pc0;
    psxRegs->gpr[28] = h.gp0;
    psxRegs->gpr[29] = h.sAddr ? h.sAddr : EXE_DEFAULT_STACK;
}

// The header sector must be whole and the text must lie in RAM; reports the
// first problem and returns false.
static bool checkHeader(const EXE_HEADER &h, const char *name) {
    if (const char *problem = psxExeTextProblem(h)) {
        SysPrintf("%s: %s (text of %u bytes at %08x)\n", name, problem, h.tSize, h.tAddr);
        return false;
    }
    return true;
}

// Copies checked text into RAM and starts the executable.
static void install(const EXE_HEADER &h, const uint8_t *text) {
    if (h.tSize) std::memcpy(psxM + (h.tAddr & 0x1fffff), text, h.tSize);
    // Every word the bytes touch, an unaligned start's first and last too.
    if (psxCpu && h.tSize) psxCpu->Clear(h.tAddr & ~3u, ((h.tAddr & 3) + h.tSize + 3) / 4);
    psxExeSetRegisters(h);
}

int psxExeLoadImage(const uint8_t *data, size_t size, const char *name) {
    if (size < EXE_SECTOR_SIZE) {
        SysPrintf("%s: too short for an executable (%zu bytes, the header alone takes %zu)\n", name,
                  size, EXE_SECTOR_SIZE);
        return -1;
    }
    EXE_HEADER h;
    psxExeHeaderLoad(h, data);
    if (!checkHeader(h, name)) return -1;
    if (size - EXE_SECTOR_SIZE < h.tSize) {
        SysPrintf("%s: truncated executable (%zu bytes of text, the header says %u)\n", name,
                  size - EXE_SECTOR_SIZE, h.tSize);
        return -1;
    }
    install(h, data + EXE_SECTOR_SIZE);
    return 0;
}

int psxExeLoad(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        SysPrintf("%s: cannot open: %s\n", path, std::strerror(errno));
        return -1;
    }
    // The header first: it bounds how much text there is to read.
    std::vector<uint8_t> image(EXE_SECTOR_SIZE);
    size_t got = std::fread(image.data(), 1, EXE_SECTOR_SIZE, f);
    int result = -1;
    if (got == EXE_SECTOR_SIZE) {
        EXE_HEADER h;
        psxExeHeaderLoad(h, image.data());
        if (!checkHeader(h, path)) {
            std::fclose(f);
            return -1;
        }
        image.resize(EXE_SECTOR_SIZE + h.tSize);
        got += std::fread(image.data() + EXE_SECTOR_SIZE, 1, h.tSize, f);
    }
    if (std::ferror(f)) {
        SysPrintf("%s: read error: %s\n", path, std::strerror(errno));
    } else {
        result = psxExeLoadImage(image.data(), got, path);
    }
    std::fclose(f);
    return result;
}
