// GTE colour commands: depth cueing and lighting, with the colour rule and
// the colour FIFO. Expected values are worked out by hand or in plain
// 64-bit arithmetic in the test.
#include "gte_fixture.h"

#include <vector>

using namespace gtetest;

namespace {

constexpr uint32_t F_ERR = 1u << 31;

// The colour rule for component i (bits 21, 20, 19).
uint32_t colourRef(int64_t mac, int i, uint32_t &flag) {
    const int64_t v = clampTo(mac, 0, 4095, 1u << (21 - i), flag);
    return mac > 4095 ? 255 : static_cast<uint32_t>(v >> 4);
}

struct Scene {
    Mat3 l, lc;
    Vec3 bk, fc;
    uint32_t rgb;
    int32_t ir0;
    Vec3 v[3];
    Vec3 ir;
    uint32_t rgbFifo[3];
};

const Scene scenes[] = {
    // Ordinary lighting: unit normals, a white-ish light, fog half way.
    {{{0x93c, 0x93c, -0x93c}, {-0x1000, 0, 0}, {0, 0x800, 0xddb}},
     {{0x1000, 0x800, 0x400}, {0xc00, 0x1000, 0x200}, {0x800, 0x800, 0x1000}},
     {0x200, 0x180, 0x100},
     {0x40, 0x80, 0xc0},
     0x2a604020,
     0x800,
     {{0, 0, 0x1000}, {0xb50, 0, 0xb50}, {-0x800, 0xddb, 0}},
     {0x400, 0x800, 0xc00},
     {0x10203040, 0x50607080, 0x90a0b0c0}},
    // Vertex 0 saturates everything; vertices 1 and 2 are ordinary.
    {{{-0x8000, 0x7fff, 0}, {0x7fff, 0x7fff, 0x7fff}, {0x1000, 0, 0}},
     {{0x7fff, 0x7fff, 0x7fff}, {-0x8000, 0, 0}, {0x1000, 0x1000, 0}},
     {0x7000000, -0x10, 0x300},
     {0x7fffff, -0x800000, 0x20},
     0xffffffff,
     0x1000,
     {{0x7fff, -0x8000, 0x7fff}, {0x100, 0x200, 0x300}, {0x800, 0x10, 0x400}},
     {0x7fff, -0x8000, 0x100},
     {1, 2, 3}},
    // Negative IR0, a dark colour, a large background, a far colour just past
    // the depth-cue bound.
    {{{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x1000}},
     {{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x1000}},
     {0x12345, -0x400, 0x7fff000},
     {-0x100, 0x7fff8, 0x1000},
     0x00010203,
     -0x400,
     {{0x1000, 0x2000, -0x3000}, {-0x7fff, 0x10, 0x7fff}, {0x40, 0x40, 0x40}},
     {-0x20, 0x7fff, 0},
     {0xaaaaaaaa, 0xbbbbbbbb, 0xcccccccc}},
};

class GteColourTest : public GteTest {
  protected:
    void setScene(const Scene &s) {
        std::memset(d, 0, 32 * 4);
        setMatrix(GTE_L11L12, s.l);
        setMatrix(GTE_LR1LR2, s.lc);
        setVector(GTE_RBK, s.bk);
        setVector(GTE_RFC, s.fc);
        d[GTE_RGB] = s.rgb;
        d[GTE_IR0] = static_cast<uint32_t>(s.ir0);
        for (uint32_t n = 0; n < 3; n++)
            setVertex(n, s.v[n]);
        setIR(s.ir[0], s.ir[1], s.ir[2]);
        for (int i = 0; i < 3; i++)
            d[GTE_RGB0 + i] = s.rgbFifo[i];
        c[GTE_FLAG] = 0xffffffff;
    }

    // What the test expects of the registers after a command.
    struct Expected {
        int32_t mac[3], ir[3];
        std::vector<uint32_t> pushed; // colours pushed, in order
        uint32_t flag;
    };

    // Pushes the colour of mac into e, as the colour FIFO does.
    static void push(const Scene &s, Expected &e, const int64_t (&mac)[3], uint32_t &flag) {
        uint32_t rgb = s.rgb & 0xff000000;
        for (int i = 0; i < 3; i++)
            rgb |= colourRef(mac[i], i, flag) << (8 * i);
        e.pushed.push_back(rgb);
        for (int i = 0; i < 3; i++)
            e.mac[i] = static_cast<int32_t>(mac[i]);
    }
    // IR1-IR3 from the MACs by the IR rule.
    static void irFromMac(Expected &e, int64_t lower, uint32_t &flag) {
        for (int i = 0; i < 3; i++)
            e.ir[i] = static_cast<int32_t>(clampTo(e.mac[i], lower, 0x7fff, irBit(i), flag));
    }

    void check(const Scene &s, const Expected &e) {
        EXPECT_EQ(sd(GTE_MAC1), e.mac[0]);
        EXPECT_EQ(sd(GTE_MAC2), e.mac[1]);
        EXPECT_EQ(sd(GTE_MAC3), e.mac[2]);
        EXPECT_EQ(sd(GTE_IR1), e.ir[0]);
        EXPECT_EQ(sd(GTE_IR2), e.ir[1]);
        EXPECT_EQ(sd(GTE_IR3), e.ir[2]);
        // The FIFO holds the old colours that were not pushed out, then the
        // new ones.
        std::vector<uint32_t> fifo(s.rgbFifo, s.rgbFifo + 3);
        fifo.insert(fifo.end(), e.pushed.begin(), e.pushed.end());
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(d[GTE_RGB0 + i], fifo[fifo.size() - 3 + i]) << "RGB" << i;
        EXPECT_EQ(flagReg(), e.flag);
    }
};

// ---- lighting ----

enum Shade { PLAIN, MULTIPLY, DEPTH_CUE };

struct LightCommand {
    const char *name;
    void (*run)();
    Shade shade;
    int vertices;
};

const LightCommand lightCommands[] = {
    {"NCS", [] { gteNCS(); }, PLAIN, 1},       {"NCT", [] { gteNCT(); }, PLAIN, 3},
    {"NCCS", [] { gteNCCS(); }, MULTIPLY, 1},  {"NCCT", [] { gteNCCT(); }, MULTIPLY, 3},
    {"NCDS", [] { gteNCDS(); }, DEPTH_CUE, 1}, {"NCDT", [] { gteNCDT(); }, DEPTH_CUE, 3},
};

// Flags gather over the three vertices, while IR1-IR3 come from the last:
// vertex 0's first light row is negative, the others are ordinary.
TEST_F(GteColourTest, NctGathersFlagsOfEveryVertex) {
    setMatrix(GTE_L11L12, {{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x1000}});
    setMatrix(GTE_LR1LR2, {{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x1000}});
    setVertex(0, {-0x100, 0x100, 0x100});
    setVertex(1, {0x10, 0x20, 0x30});
    setVertex(2, {0x100, 0x200, 0x300});
    d[GTE_RGB] = 0x5c000000;
    setIR(1, 2, 3);
    gteNCT();
    EXPECT_EQ(flagReg(), F_ERR | 1u << 24);
    EXPECT_EQ(sd(GTE_MAC1), 0x100);
    EXPECT_EQ(sd(GTE_IR1), 0x100);
    EXPECT_EQ(sd(GTE_IR2), 0x200);
    EXPECT_EQ(sd(GTE_IR3), 0x300);
    EXPECT_EQ(d[GTE_RGB0], 0x5c101000u);
    EXPECT_EQ(d[GTE_RGB1], 0x5c030201u);
    EXPECT_EQ(d[GTE_RGB2], 0x5c302010u);
}

// NCDS by hand: vertex (0x800, -0x400, 0x1000), the second light row
// negative; light colour (2064, 32, 688); colour (32, 64, 128); IR0 one half.
TEST_F(GteColourTest, NcdsByHand) {
    setMatrix(GTE_L11L12, {{0x1000, 0, 0}, {0, 0x1000, 0}, {0x400, 0x400, 0x400}});
    setMatrix(GTE_LR1LR2, {{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x800}});
    setVector(GTE_RBK, {0x10, 0x20, 0x30});
    setVector(GTE_RFC, {0x1000, 0, 0x100});
    setVertex(0, {0x800, -0x400, 0x1000});
    d[GTE_RGB] = 0x2a804020;
    d[GTE_IR0] = 0x800;
    gteNCDS();
    EXPECT_EQ(sd(GTE_MAC1), 2177);
    EXPECT_EQ(sd(GTE_MAC2), 4);
    EXPECT_EQ(sd(GTE_MAC3), 300);
    EXPECT_EQ(sd(GTE_IR1), 2177);
    EXPECT_EQ(sd(GTE_IR2), 4);
    EXPECT_EQ(sd(GTE_IR3), 300);
    EXPECT_EQ(d[GTE_RGB2], 0x2a120088u);
    EXPECT_EQ(flagReg(), F_ERR | 1u << 23);
}

// CDP by hand, with results inside every bound: light colour
// (0x900, 0x600, 0x500) on colour (32, 64, 128), fog (16, 32, 48).
TEST_F(GteColourTest, CdpByHand) {
    struct {
        int32_t ir0;
        int32_t mac[3];
        uint32_t rgb2;
    } cases[] = {
        {0, {288, 384, 640}, 0x00281812},     // no fog: colour x light >> 8
        {0x800, {152, 208, 344}, 0x00150d09}, // half way to the fog colour
        {0x1000, {16, 32, 48}, 0x00030201},   // all fog
    };
    for (const auto &k : cases) {
        setMatrix(GTE_LR1LR2, {{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x1000}});
        setVector(GTE_RBK, {0x100, 0x200, 0x300});
        setVector(GTE_RFC, {16, 32, 48});
        setIR(0x800, 0x400, 0x200);
        d[GTE_RGB] = 0x00804020;
        d[GTE_IR0] = static_cast<uint32_t>(k.ir0);
        gteCDP();
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(sd(GTE_MAC1 + i), k.mac[i]) << k.ir0;
            EXPECT_EQ(sd(GTE_IR1 + i), k.mac[i]) << k.ir0;
        }
        EXPECT_EQ(d[GTE_RGB2], k.rgb2);
        EXPECT_EQ(flagReg(), 0u);
    }
}

// ---- depth cueing ----

// The colour rule at and past its bounds, through GPF with IR0 = 1.
TEST_F(GteColourTest, ColourRule) {
    struct {
        int32_t ir[3];
        uint32_t rgb, flag;
    } cases[] = {
        {{0, 15, 16}, 0x00010000, 0},
        {{-1, 4095, 4096}, 0x00ffff00, 1u << 21 | 1u << 19},
        {{4080, -0x8000, 0x7fff}, 0x00ff00ff, 1u << 20 | 1u << 19},
    };
    for (const auto &k : cases) {
        d[GTE_IR0] = 1;
        setIR(k.ir[0], k.ir[1], k.ir[2]);
        d[GTE_RGB] = 0x00ffffff;
        gteGPF(0x4a00003d);
        EXPECT_EQ(d[GTE_RGB2], k.rgb);
        EXPECT_EQ(flagReg(), k.flag);
    }
}

} // namespace
