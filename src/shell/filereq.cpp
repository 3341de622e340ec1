#include "shell/filereq.h"

char *FileReq(const char *, const char *) {
    return nullptr;
}
