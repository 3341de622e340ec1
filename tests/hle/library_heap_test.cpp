// The BIOS heap: addresses, splitting, exhaustion, the edges of RAM, free,
// and headers the guest has written over.
#include "hle/hle_fixture.h"

namespace {

enum : uint32_t { MALLOC = 0x33, FREE = 0x34, CALLOC = 0x37, REALLOC = 0x38, INIT_HEAP = 0x39 };

constexpr uint32_t HEAP = 0x80100000;

class HleLibraryHeap : public HleTest {
  protected:
    void initHeap(uint32_t address, uint32_t size) { call(0xa0, INIT_HEAP, {address, size}); }
    uint32_t malloc(uint32_t size) { return call(0xa0, MALLOC, {size}); }
    void free(uint32_t address) { call(0xa0, FREE, {address}); }
    // Header words of the block whose data start at data.
    static uint32_t status(uint32_t data) { return ram32(data - 16); }
    static uint32_t size(uint32_t data) { return ram32(data - 12); }
};

TEST_F(HleLibraryHeap, BlocksFollowEachOtherWithTheirHeaders) {
    initHeap(HEAP, 0x1000);
    EXPECT_EQ(ram32(HEAP + 4), 0x1000u);
    const uint32_t a = malloc(0x100), b = malloc(0x100);
    EXPECT_EQ(a, 0x80100010u);
    EXPECT_EQ(b, 0x80100120u);
    EXPECT_EQ(status(a), 1u);
    EXPECT_EQ(size(a), 0x100u);
    // The rest: 0x1000 - 2 * (0x100 + 16), free.
    EXPECT_EQ(status(b + 0x110), 0u);
    EXPECT_EQ(size(b + 0x110), 0x1000u - 0x220);

    // Requests round up to whole words.
    const uint32_t c = malloc(5);
    EXPECT_EQ(c, 0x80100230u);
    EXPECT_EQ(size(c), 8u);
    EXPECT_EQ(malloc(0), c + 8 + 16) << "an empty request still gets a block of its own";
}

TEST_F(HleLibraryHeap, ExhaustionAndNoHeapReturnZero) {
    EXPECT_EQ(malloc(16), 0u) << "before InitHeap";

    initHeap(HEAP, 0x100);
    EXPECT_EQ(malloc(0x101), 0u);
    EXPECT_EQ(malloc(0xfffffffe), 0u) << "a size that wraps when rounded";
    EXPECT_EQ(malloc(0x100), HEAP + 16) << "an exact fit takes the whole block";
    EXPECT_EQ(malloc(4), 0u);

    // A block too small to split is given whole.
    initHeap(HEAP, 0x100);
    const uint32_t a = malloc(0x100 - 16);
    EXPECT_EQ(size(a), 0x100u);
    EXPECT_EQ(malloc(4), 0u);

    // A reset forgets the heap.
    psxBiosInit();
    EXPECT_EQ(malloc(16), 0u);
}

TEST_F(HleLibraryHeap, TheHeapStaysInsideRam) {
    struct Case {
        uint32_t address, size;
        uint32_t firstSize; // 0xffffffff: no heap
    } cases[] = {
        {HEAP, 0x200000, 0x200000 - 0x100000 - 16},
        {0x801ffff0, 0x1000, 0},
        {0x801ffff8, 0x1000, 0xffffffff},
        {0x00100000, 0x1000, 0x1000},    // KUSEG and
        {0xa0100000, 0x1000, 0x1000},    // KSEG1 name the same RAM
        {0x1f800000, 0x100, 0xffffffff}, // scratchpad
        {0xbfc00000, 0x100, 0xffffffff}, // ROM
        {HEAP, 0x103, 0x100},            // whole words
    };
    for (const Case &c : cases) {
        psxBiosInit();
        initHeap(c.address, c.size);
        const uint32_t header = 0x80000000u + (c.address & 0x1fffff);
        const uint32_t first = ram32(header + 4);
        const uint32_t p = malloc(4);
        if (c.firstSize == 0xffffffff) {
            EXPECT_EQ(p, 0u) << std::hex << c.address;
            continue;
        }
        EXPECT_EQ(first, c.firstSize) << std::hex << c.address;
        EXPECT_EQ(p, c.firstSize >= 4 ? header + 16 : 0) << std::hex << c.address;
    }

    // Filling a heap that reaches the end of RAM never writes past it.
    psxBiosInit();
    const uint8_t first = psxM[0];
    initHeap(0x801fff00, 0x10000);
    uint32_t last = 0;
    for (uint32_t p; (p = malloc(12));)
        last = p;
    EXPECT_LE((last & 0x1fffff) + size(last), 0x200000u);
    EXPECT_EQ(psxM[0], first);
}

TEST_F(HleLibraryHeap, FreedBlocksAreReusedAndJoined) {
    initHeap(HEAP, 0x1000);
    const uint32_t a = malloc(0x100), b = malloc(0x100), c = malloc(0x100);
    free(b);
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(malloc(0x80), b) << "first fit";
    EXPECT_EQ(malloc(0x60), b + 0x90) << "the rest of the freed block";
    free(b);
    free(b + 0x90);
    EXPECT_EQ(size(b), 0x100u) << "neighbours joined";

    free(a);
    EXPECT_EQ(size(a), 0x210u) << "a joins the free block after it";
    free(c);
    EXPECT_EQ(size(a), 0x1000u) << "all free again: one block";
    EXPECT_EQ(malloc(0x1000), a);

    // Addresses that are no block's, and a second free, change nothing.
    initHeap(HEAP, 0x1000);
    const uint32_t d = malloc(0x100);
    for (uint32_t bad : {d + 4, d - 16, 0u, 0x1f800000u, 0xffffffffu, HEAP + 0x2000})
        free(bad);
    EXPECT_EQ(status(d), 1u);
    free(d);
    free(d);
    EXPECT_EQ(status(d), 0u);
    EXPECT_EQ(size(d), 0x1000u);
}

TEST_F(HleLibraryHeap, HeadersWrittenOverByTheGuestEndTheWalk) {
    struct Corruption {
        uint32_t word, value;
    } cases[] = {
        {8, HEAP + 0x10},       // next points back into the block
        {8, HEAP},              // next points at itself
        {8, 0x80000000},        // next points below the heap
        {8, 0x80300000},        // next points past the heap
        {4, 0xfffffff0},        // size runs past the heap
        {8, HEAP + 0x1000 - 8}, // next leaves no room for a header
    };
    for (const Corruption &c : cases) {
        psxBiosInit();
        initHeap(HEAP, 0x1000);
        const uint32_t a = malloc(0x100);
        setRam32(a - 16 + c.word, c.value);
        EXPECT_EQ(malloc(0x2000), 0u);
        malloc(0x10);
        free(a + 0x200);
    }
}

} // namespace

TEST_F(HleLibraryHeap, CallocClearsAndReallocKeepsTheData) {
    initHeap(HEAP, 0x1000);
    const uint32_t dirty = malloc(0x40);
    for (uint32_t i = 0; i < 0x40; i += 4)
        setRam32(dirty + i, 0xdeadbeef);
    free(dirty);
    const uint32_t zeroed = call(0xa0, CALLOC, {4, 0x10});
    EXPECT_EQ(zeroed, dirty) << "the freed block is reused";
    for (uint32_t i = 0; i < 0x40; i += 4)
        EXPECT_EQ(ram32(zeroed + i), 0u) << i;
    EXPECT_EQ(call(0xa0, CALLOC, {0x10000, 0x10000}), 0u) << "a product past RAM";

    for (uint32_t i = 0; i < 0x40; i += 4)
        setRam32(zeroed + i, i);
    const uint32_t grown = call(0xa0, REALLOC, {zeroed, 0x80});
    ASSERT_NE(grown, 0u);
    EXPECT_NE(grown, zeroed);
    for (uint32_t i = 0; i < 0x40; i += 4)
        EXPECT_EQ(ram32(grown + i), i) << i;
    EXPECT_EQ(status(zeroed), 0u) << "the old block is freed";
    EXPECT_EQ(call(0xa0, REALLOC, {grown, 0x100000}), 0u) << "nothing fits";
    EXPECT_EQ(status(grown), 1u) << "the old block stays";
    EXPECT_EQ(call(0xa0, REALLOC, {grown, 0}), 0u);
    EXPECT_EQ(status(grown), 0u) << "size 0 frees";
    const uint32_t fresh = call(0xa0, REALLOC, {0, 0x20});
    EXPECT_NE(fresh, 0u) << "address 0 allocates";
}
