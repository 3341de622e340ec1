// Reading a guest program's result record from RAM.
#include "../../guest/lib/result_record.h"
#include "core/machine_fixture.h"
#include "runner/guest_result.h"

namespace {

using GuestResultRecord = MachineTest;

// Writes all six fields each time, with unset ones as zero, so no field from an earlier record
// stays behind.
void writeRecord(uint32_t magic, uint32_t status, uint32_t check = 0, uint32_t got = 0,
                 uint32_t expected = 0, uint32_t progress = 0) {
    psxMemWrite32(RESULT_ADDRESS + RESULT_MAGIC_OFFSET, magic);
    psxMemWrite32(RESULT_ADDRESS + RESULT_STATUS_OFFSET, status);
    psxMemWrite32(RESULT_ADDRESS + RESULT_CHECK_OFFSET, check);
    psxMemWrite32(RESULT_ADDRESS + RESULT_GOT_OFFSET, got);
    psxMemWrite32(RESULT_ADDRESS + RESULT_EXPECTED_OFFSET, expected);
    psxMemWrite32(RESULT_ADDRESS + RESULT_PROGRESS_OFFSET, progress);
}

TEST_F(GuestResultRecord, StatusesAndDetails) {
    // With zeroed RAM the magic does not match, so the record reads as None.
    EXPECT_EQ(guestResultRead().status, GuestStatus::None) << "RAM starts zeroed";

    writeRecord(RESULT_MAGIC, RESULT_RUNNING, 0, 0, 0, 42);
    GuestResult r = guestResultRead();
    EXPECT_EQ(r.status, GuestStatus::Running);
    EXPECT_EQ(r.progress, 42u);
    // Only Pass and Fail count as finished. A Running record, even one with progress, does not.
    EXPECT_FALSE(guestResultFinished(r));

    writeRecord(RESULT_MAGIC, RESULT_PASS);
    EXPECT_EQ(guestResultRead().status, GuestStatus::Pass);
    EXPECT_TRUE(guestResultFinished(guestResultRead()));

    writeRecord(RESULT_MAGIC, RESULT_FAIL, 7, 0x11, 0x22);
    r = guestResultRead();
    EXPECT_EQ(r.status, GuestStatus::Fail);
    EXPECT_TRUE(guestResultFinished(r));
    EXPECT_EQ(r.check, 7u);
    EXPECT_EQ(r.got, 0x11u);
    EXPECT_EQ(r.expected, 0x22u);
    // The description prints got and expected as eight hex digits: 0x11 becomes 00000011.
    char text[96];
    EXPECT_STREQ(guestResultDescribe(r, text, sizeof text),
                 "guest fail at check 7 (got 00000011, expected 00000022)");
}

TEST_F(GuestResultRecord, ForeignContentsReadAsNoResult) {
    // A record with the wrong magic reads as None whatever its status. So does one whose status,
    // here 4, is not a known value.
    writeRecord(RESULT_MAGIC + 1, RESULT_FAIL, 1);
    EXPECT_EQ(guestResultRead().status, GuestStatus::None) << "wrong magic";
    writeRecord(RESULT_MAGIC, 4, 1);
    EXPECT_EQ(guestResultRead().status, GuestStatus::None) << "unknown status";
}

} // namespace
