// Packet assembly and dispatch: the packet length and handler of every
// command byte, and the walk of a linked-list DMA chain.
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"

#include <array>
#include <utility>

uint32_t PacketBuffer[16];
int PacketCount;
int PacketIndex;

namespace {

// Words after the first one, by command byte.
constexpr uint8_t packetSize(int cmd) {
    if (cmd == 0x02) return 2;
    if (cmd >= 0x20 && cmd <= 0x23) return 3;
    if (cmd >= 0x24 && cmd <= 0x27) return 6;
    if (cmd >= 0x28 && cmd <= 0x2B) return 4;
    if (cmd >= 0x2C && cmd <= 0x2F) return 8;
    if (cmd >= 0x30 && cmd <= 0x33) return 5;
    if (cmd >= 0x34 && cmd <= 0x37) return 8;
    if (cmd >= 0x38 && cmd <= 0x3B) return 7;
    if (cmd >= 0x3C && cmd <= 0x3F) return 11;
    if (cmd >= 0x40 && cmd <= 0x43) return 2;
    if (cmd >= 0x48 && cmd <= 0x4F) return 3;
    if (cmd >= 0x50 && cmd <= 0x53) return 3;
    if (cmd >= 0x58 && cmd <= 0x5F) return 4;
    if (cmd >= 0x60 && cmd <= 0x63) return 2;
    if (cmd >= 0x64 && cmd <= 0x67) return 3;
    if (cmd >= 0x68 && cmd <= 0x6B) return 1;
    if (cmd >= 0x6C && cmd <= 0x6F) return 2;
    if (cmd >= 0x70 && cmd <= 0x73) return 1;
    if (cmd >= 0x74 && cmd <= 0x77) return 2;
    if (cmd >= 0x78 && cmd <= 0x7B) return 1;
    if (cmd >= 0x7C && cmd <= 0x7F) return 2;
    if (cmd == 0x80) return 3;
    if (cmd == 0xA0 || cmd == 0xC0) return 2;
    return 0;
}

template <size_t... N> constexpr auto makeSizes(std::index_sequence<N...>) {
    return std::array<uint8_t, sizeof...(N)>{packetSize(N)...};
}

} // namespace

// The handler of command N: each command byte has its own instance, so no
// handler tests the command bits at run time.
template <int N> void gpuSendPacketFunction() {
    if constexpr (N == 0x01)
        gpuClutForget(); // clear the cache
    else if constexpr (N == 0x02)
        gpuClearImage();
    else if constexpr (N == 0x80)
        gpuMoveImage();
    else if constexpr (N == 0xA0)
        gpuLoadImage();
    else if constexpr (N == 0xC0)
        gpuStoreImage();
    else if constexpr (gpuIsPrimCommand(N))
        gpuPrimCommand<N>();
}

template <size_t... N> constexpr auto makeDrivers(std::index_sequence<N...>) {
    return std::array<GpuPacketFn, sizeof...(N)>{gpuSendPacketFunction<int(N)>...};
}

const std::array<uint8_t, 256> PacketSize = makeSizes(std::make_index_sequence<256>());
const std::array<GpuPacketFn, 256> gpuSendPackedDriver =
    makeDrivers(std::make_index_sequence<256>());

void gpuPacketWord(uint32_t w) {
    if (PacketCount == 0) {
        PacketBuffer[0] = w;
        PacketIndex = 1;
        PacketCount = PacketSize[w >> 24];
    } else {
        PacketBuffer[PacketIndex++] = w;
        PacketCount--;
    }
    if (PacketCount == 0) gpuSendPackedDriver[PacketBuffer[0] >> 24]();
}

// Nodes: a header word (bits 24-31 the number of command words that follow,
// bits 0-23 the next node) and its words. A node that points to itself, or
// the address 0xFFFFFF, ends the list. Addresses wrap inside the 2 MiB of
// RAM. A list whose links loop through several nodes ends when the walk
// comes back to a node it marked (Brent's cycle detection: the mark moves
// to the current node after 1, 2, 4 ... steps), by which time every node of
// the loop has been sent at least once and none more than a few times; so
// a loop of drawing commands costs a few rounds, not GPU_DMA_CHAIN_MAX_NODES
// nodes. Returns whether the list reached its end (0xFFFFFF): false for a
// list that loops or runs past GPU_DMA_CHAIN_MAX_NODES.
bool NEWGPU_dmaChain(uint32_t *ram, uint32_t address) {
    constexpr uint32_t wordMask = 0x200000 / 4 - 1;
    GPU_GP1 &= ~GPU_STATUS_READY;
    uint32_t a = address & 0xFFFFFF;
    uint32_t mark = a, power = 1, steps = 0;
    for (uint32_t nodes = 0; a != 0xFFFFFF && nodes < GPU_DMA_CHAIN_MAX_NODES; nodes++) {
        uint32_t word = (a >> 2) & wordMask;
        const uint32_t header = ram[word];
        for (uint32_t n = header >> 24; n > 0; n--) {
            word = (word + 1) & wordMask;
            gpuPacketWord(ram[word]);
        }
        const uint32_t next = header & 0xFFFFFF;
        if (next == a || next == mark) break;
        if (++steps == power) {
            mark = next;
            power *= 2;
            steps = 0;
        }
        a = next;
    }
    GPU_GP1 |= GPU_STATUS_READY; // the DMA direction stays as GP1 0x04 set it
    return a == 0xFFFFFF;
}
