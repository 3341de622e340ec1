// The kernel's part of the state block: a save loads back to the same
// state; a truncated block, another version, a foreign block and values
// that would index past the kernel's tables are refused with nothing
// changed.
#include "hle_fixture.h"

#include "core/le.h"
#include "hle/kernel.h"

#include <vector>

namespace {

class HleState : public HleTest {
  protected:
    // Pads, handler records, a jump buffer, a second thread running and an
    // interrupt's saved registers.
    void makeState(uint32_t base) {
        call(0xb0, 0x15, {0, base + 0x100});
        call(0xb0, 0x12, {base + 0x200, 34, base + 0x300, 34});
        call(0xc0, 0x02, {2, base + 0x400});
        call(0xc0, 0x02, {7, base + 0x500});
        call(0xb0, 0x19, {base + 0x600});
        call(0xb0, 0x0e, {base + 0x700, base + 0x800, base + 0x900});
        call(0xb0, 0x10, {1}, false);
        for (uint32_t i = 0; i < 32; i++)
            hleInt.reg[i] = base + i;
        hleInt.epc = base + 0x1000;
    }
    static std::vector<uint8_t> save() {
        std::vector<uint8_t> block(8192);
        block.resize(psxBiosStateSave(block.data(), block.size()));
        return block;
    }
};

} // namespace

TEST_F(HleState, RoundTrip) {
    makeState(0x80020000);
    const std::vector<uint8_t> saved = save();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(le_load32(saved.data()), 0x42454c48u) << "\"HLEB\"";
    EXPECT_EQ(le_load32(saved.data() + 4), 1u) << "version";

    psxBiosInit();
    EXPECT_EQ(hlePads.buf, 0u);
    EXPECT_NE(save(), saved);
    ASSERT_EQ(psxBiosStateLoad(saved.data(), saved.size()), 0);
    EXPECT_EQ(save(), saved);
    EXPECT_EQ(hlePads.buf1, 0x80020200u);
    EXPECT_EQ(hleInt.sysIntRP[7], 0x80020500u);
    EXPECT_EQ(hleInt.jmpInt, 0x80020600u);
    EXPECT_EQ(hleCurThread, 1u);
    EXPECT_EQ(hleThreads[0].pc, RETURN);

    std::vector<uint8_t> small(saved.size() - 1);
    EXPECT_EQ(psxBiosStateSave(small.data(), small.size()), 0u) << "does not fit";
}

TEST_F(HleState, BadBlocksChangeNothing) {
    makeState(0x80020000);
    const std::vector<uint8_t> good = save();
    psxBiosInit();
    makeState(0x80050000);
    const std::vector<uint8_t> current = save();

    auto withWord = [&](size_t offset, uint32_t v) {
        std::vector<uint8_t> b = good;
        le_store32(b.data() + offset, v);
        return b;
    };
    // Offsets: magic 0, version 4, then the kernel: 3 pad words, 8 records,
    // the jump buffer, 35 saved words, the current thread, then the threads.
    constexpr size_t curThread = 8 + 4 * (3 + 8 + 1 + 35);
    constexpr size_t thread2Status = curThread + 4 + 2 * 4 * 34;
    const std::vector<uint8_t> bad[] = {
        std::vector<uint8_t>(good.begin(), good.end() - 1),
        std::vector<uint8_t>(good.begin(), good.begin() + 8),
        {},
        withWord(0, 0x534f4942),
        withWord(4, 2),
        withWord(4, 0),
        withWord(curThread, 8),
        withWord(curThread, 0xffffffff),
        withWord(thread2Status, 3),
    };
    for (size_t i = 0; i < std::size(bad); i++) {
        EXPECT_EQ(psxBiosStateLoad(bad[i].data(), bad[i].size()), -1) << i;
        EXPECT_EQ(save(), current) << i;
    }
    EXPECT_EQ(psxBiosStateLoad(good.data(), good.size()), 0);
}
