// Reading the verdict a guest program leaves in its result record (layout in
// guest/lib/result_record.h, described in guest/README.md).
#pragma once
#include <cstdint>

enum class GuestStatus { None, Running, Pass, Fail };

struct GuestResult {
    GuestStatus status;
    uint32_t check; // failing check number
    uint32_t got;   // detail values of the failing check
    uint32_t expected;
    uint32_t progress; // counter a long-running program advances
};

// Reads the record from guest RAM. A missing magic word, or a status value
// the convention does not know, reads as GuestStatus::None.
GuestResult guestResultRead();

// True once the program has given its verdict (pass or fail).
inline bool guestResultFinished(const GuestResult &r) {
    return r.status == GuestStatus::Pass || r.status == GuestStatus::Fail;
}

const char *guestStatusName(GuestStatus s);

// Describes r in a few words for a summary line, e.g. "guest fail at check 3
// (got 00000001, expected 00000002)"; returns buf.
const char *guestResultDescribe(const GuestResult &r, char *buf, unsigned size);
