// The port's registers: control writes with acknowledge and reset, the
// serial interrupt, and the save blob.
#include "core/le.h"
#include "core/psxhw.h"
#include "sio_fixture.h"

namespace {

using SioPort = SioTest;

TEST_F(SioPort, ControlWrites) {
    struct {
        uint16_t v;
        uint16_t ctrl;   // CtrlReg afterwards
        bool reset;      // the exchange and the status are reset, the event cancelled
        bool irqCleared; // status bit 9 cleared
    } cases[] = {
        {0x0002, 0x0002, false, false},
        {0x1012, 0x1002, false, true}, // acknowledge, bit 4 not stored
        {0x2012, 0x2002, false, true},
        {0x0040, 0x0040, true, false},
        {0x2042, 0x2042, true, false},
        {0x0052, 0x0042, true, true},
        {0x0010, 0x0000, true, true}, // acknowledge alone leaves nothing selected
        {0x0000, 0x0000, true, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.v);
        // Halfway through a card read, with the interrupt raised.
        sioWriteCtrl16(0x0040);
        exchange(CTRL_PORT1, {0x81, 'R', 0x00, 0x00, 0x00, 0x12, 0x00, 0x00});
        sioInterrupt();
        ASSERT_EQ(sio.mcdst, 5);
        ASSERT_TRUE(psxRegs->interrupt & EVENT_SIO.bit);
        const uint16_t stat = StatReg;

        sioWriteCtrl16(c.v);
        EXPECT_EQ(CtrlReg, c.ctrl);
        EXPECT_EQ(sio.mcdst, c.reset ? 0 : 5);
        EXPECT_EQ(sio.parp, c.reset ? 0 : 1);
        EXPECT_EQ(bool(psxRegs->interrupt & EVENT_SIO.bit), !c.reset);
        uint16_t expected = c.reset ? 0x0005 : stat;
        if (c.irqCleared) expected &= ~0x0200;
        EXPECT_EQ(StatReg, expected);
    }
}

TEST_F(SioPort, ResetEndsAPadExchange) {
    exchange(CTRL_PORT1, {0x01, 0x42});
    ASSERT_EQ(sio.padst, 2);
    sioWriteCtrl16(0x0040);
    EXPECT_EQ(sio.padst, 0);
    EXPECT_EQ(sioRead8(), 0x00) << "no reply waiting";
}

TEST_F(SioPort, InterruptRaisesTheSerialIrq) {
    psxHwStore32(HW_IREG, 0);
    sioInterrupt();
    EXPECT_EQ(psxHwLoad32(HW_IREG), IRQ_SIO);
    EXPECT_EQ(StatReg & 0x0200, 0x0200);
    EXPECT_TRUE(psxRegs->interrupt & EVENT_TESTIRQ);
}

TEST_F(SioPort, EventsAreLeftToTheRegisterWritesWhenIrqAlways) {
    Config.sioIrqAlways = 1;
    exchange(CTRL_PORT1, {0x01, 0x42, 0x00});
    EXPECT_FALSE(psxRegs->interrupt & EVENT_SIO.bit);
    Config.sioIrqAlways = 0;
}

// A byte takes 1088 clock cycles (eight bits at 250 kHz), stamped with the
// guest time.
TEST_F(SioPort, EventDelayIsAByteTime) {
    psxTime = 12345;
    exchange(CTRL_PORT1, {0x01});
    EXPECT_EQ(psxRegs->intCycle[EVENT_SIO.stamp], static_cast<uint32_t>(psxTimeNow()));
    EXPECT_EQ(psxRegs->intCycle[EVENT_SIO.stamp + 1], 1088u);
}

class SioFreeze : public SioTest {
  protected:
    std::string path;
    void SetUp() override {
        SioTest::SetUp();
        path = dir + "/state.gz";
    }
    int freeze(const char *mode, int save) {
        gzFile f = gzopen(path.c_str(), mode);
        if (!f) return -2;
        int r = sioFreeze(f, save);
        gzclose(f);
        return r;
    }
    Bytes contents() {
        Bytes data(8192);
        gzFile f = gzopen(path.c_str(), "rb");
        int n = gzread(f, data.data(), static_cast<unsigned>(data.size()));
        gzclose(f);
        data.resize(n > 0 ? n : 0);
        return data;
    }
    void store(const Bytes &blob) {
        gzFile f = gzopen(path.c_str(), "wb");
        gzwrite(f, blob.data(), static_cast<unsigned>(blob.size()));
        gzclose(f);
    }
};

TEST_F(SioFreeze, BlobLayout) {
    writeFile(Config.mcd2Path, Bytes(131072, 0x00));
    LoadMcd(2, Config.mcd2Path);
    // Stopped in the middle of a card write on port 2.
    exchange(CTRL_PORT2, {0x81, 'W', 0x00, 0x00, 0x01, 0x02, 0xaa, 0xbb});
    ModeReg = 0x004d;
    BaudReg = 0x0088;
    ASSERT_EQ(freeze("wb", 1), 0);
    const Bytes blob = contents();
    ASSERT_EQ(blob.size(), 4396u);
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 3), Bytes({0x02, 0xaa, 0xbb}));
    const uint32_t fields[11] = {StatReg, 0x004d, 0x2002, 0x0088, 131, 1, 5, 2, 0x01, 0x02, 0};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(le_load32(blob.data() + 256 + 4 * i), fields[i]) << "field " << i;
    EXPECT_EQ(Bytes(blob.begin() + 300, blob.end()), Bytes(4096, 0x00));

    // Loaded into a reset port, the write goes on where it stopped.
    sioWriteCtrl16(0x0040);
    ModeReg = BaudReg = 0;
    ASSERT_EQ(freeze("rb", 0), 0);
    EXPECT_EQ(CtrlReg, 0x2002);
    EXPECT_EQ(ModeReg, 0x004d);
    EXPECT_EQ(BaudReg, 0x0088);
    const Bytes rest = pattern(126, 0x30);
    for (uint8_t b : rest) {
        sioWrite8(b);
        sioRead8();
    }
    for (int i = 0; i < 4; i++) {
        sioWrite8(0);
        sioRead8();
    }
    EXPECT_EQ(sio.mcdst, 0);
    EXPECT_EQ(Mcd2Data[0x102 * 128], 0xaa);
    EXPECT_EQ(Mcd2Data[0x102 * 128 + 1], 0xbb);
    EXPECT_EQ(Bytes(Mcd2Data + 0x102 * 128 + 2, Mcd2Data + 0x102 * 128 + 128), rest);
    EXPECT_EQ(readFile(Config.mcd2Path)[0x102 * 128 + 127], rest.back());
}

TEST_F(SioFreeze, BadBlobsAreBounded) {
    ASSERT_EQ(freeze("wb", 1), 0);
    Bytes blob = contents();
    // Indices far outside the reply buffer, high bits in the narrow fields.
    le_store32(blob.data() + 256, 0xffff0007);         // StatReg
    le_store32(blob.data() + 256 + 4 * 4, 0x7fffffff); // bufcount
    le_store32(blob.data() + 256 + 5 * 4, 0x80000000); // parp
    le_store32(blob.data() + 256 + 6 * 4, 5);          // mcdst: card transfer
    le_store32(blob.data() + 256 + 7 * 4, 2);          // rdwr: write
    le_store32(blob.data() + 256 + 8 * 4, 0x1234);     // adrH
    le_store32(blob.data() + 256 + 10 * 4, 2);         // padst: transferring
    store(blob);
    ASSERT_EQ(freeze("rb", 0), 0);
    EXPECT_EQ(StatReg, 0x0007);
    EXPECT_EQ(sio.adrH, 0x34);
    EXPECT_LE(sio.bufcount, 255);
    EXPECT_LE(sio.parp, sio.bufcount);
    for (int i = 0; i < 600; i++) { // the sanitizers watch the buffer
        sioWrite8(0x00);
        sioRead8();
    }

    // A short blob is refused and changes nothing.
    sioWriteCtrl16(0x0040);
    store(Bytes(100, 0x77));
    EXPECT_EQ(freeze("rb", 0), -1);
    EXPECT_EQ(StatReg, 0x0005);
    EXPECT_EQ(sio.buf[0], blob[0]);
}

} // namespace
