/*
 * Reads the verdict a guest program leaves at RESULT_ADDRESS in emulated RAM and turns it into
 * text for the runner's summary. guestResultRead checks the magic word and the status word before
 * it copies the detail words. guestStatusName and guestResultDescribe only format a GuestResult
 * that has already been read.
 */
#include "runner/guest_result.h"

#include "../../guest/lib/result_record.h"
#include "core/psxmem.h"

#include <cstdio>

GuestResult guestResultRead() {
    auto field = [](uint32_t offset) { return psxMemRead32(RESULT_ADDRESS + offset); };
    GuestResult r{GuestStatus::None, 0, 0, 0, 0};
    // Without the magic word the other words are just whatever RAM holds, so none of them is read
    // and the result stays None with every field zero.
    if (field(RESULT_MAGIC_OFFSET) != RESULT_MAGIC) return r;
    switch (field(RESULT_STATUS_OFFSET)) {
    case RESULT_RUNNING: r.status = GuestStatus::Running; break;
    case RESULT_PASS: r.status = GuestStatus::Pass; break;
    case RESULT_FAIL: r.status = GuestStatus::Fail; break;
    // An unknown status also returns None, with check, got, expected and progress still zero.
    default: return r;
    }
    r.check = field(RESULT_CHECK_OFFSET);
    r.got = field(RESULT_GOT_OFFSET);
    r.expected = field(RESULT_EXPECTED_OFFSET);
    r.progress = field(RESULT_PROGRESS_OFFSET);
    return r;
}

const char *guestStatusName(GuestStatus s) {
    switch (s) {
    case GuestStatus::Running: return "running";
    case GuestStatus::Pass: return "pass";
    case GuestStatus::Fail: return "fail";
    default: return "none";
    }
}

const char *guestResultDescribe(const GuestResult &r, char *buf, unsigned size) {
    switch (r.status) {
    case GuestStatus::Fail:
        // For the exception check, got and expected carry the Cause and EPC registers rather than
        // two compared values.
        if (r.check == RESULT_CHECK_EXCEPTION) {
            std::snprintf(buf, size, "guest fail: unexpected exception (Cause %08x, EPC %08x)",
                          r.got, r.expected);
            break;
        }
        std::snprintf(buf, size, "guest fail at check %u (got %08x, expected %08x)", r.check, r.got,
                      r.expected);
        break;
    case GuestStatus::Running:
        std::snprintf(buf, size, "guest running (progress %u)", r.progress);
        break;
    case GuestStatus::Pass: std::snprintf(buf, size, "guest pass"); break;
    default: std::snprintf(buf, size, "no guest result"); break;
    }
    // snprintf cuts long text to size and ends it with a terminator when size is above zero.
    return buf;
}
