// Accesses to the I/O page reach the device behind each register.
#include "core/sio.h"
#include "hw_fixture.h"

#include <vector>

namespace {

using RoutingTest = HwTest;

// Hold the words the GPU callbacks receive, and are cleared before the checks.
std::vector<uint32_t> gpuData, gpuStatus;
void recordData(uint32_t w) {
    gpuData.push_back(w);
}
void recordStatus(uint32_t w) {
    gpuStatus.push_back(w);
}
uint32_t readData() {
    return 0xcafef00d;
}

TEST_F(RoutingTest, GpuPorts) {
    psxMemWrite32(HW_GPU_DATA, 0x11);
    psxMemWrite32(HW_GPU_STATUS, 0x22); // no GPU: dropped
    // With no GPU hooked up, the data word is not kept in the I/O page either.
    EXPECT_EQ(psxHwLoad32(HW_GPU_DATA), 0u);

    // Installs recording callbacks for writes and a fixed value for data reads.
    GPU_writeData = recordData;
    GPU_writeStatus = recordStatus;
    GPU_readData = readData;
    gpuData.clear();
    gpuStatus.clear();
    psxMemWrite32(HW_GPU_DATA, 0x01020304);
    psxMemWrite32(HW_GPU_STATUS, 0x08000001);
    EXPECT_EQ(gpuData, std::vector<uint32_t>{0x01020304});
    EXPECT_EQ(gpuStatus, std::vector<uint32_t>{0x08000001});
    // Writes go only to the callback, and the I/O page at the data port stays zero.
    EXPECT_EQ(psxHwLoad32(HW_GPU_DATA), 0u); // not stored
    EXPECT_EQ(psxMemRead32(HW_GPU_DATA), 0xcafef00du);
    // Status reads return GPU_GP1.
    GPU_GP1 = 0x14802000;
    EXPECT_EQ(psxMemRead32(HW_GPU_STATUS), 0x14802000u);
}

TEST_F(RoutingTest, SerialPortRegisters) {
    psxMemWrite16(HW_SIO_MODE, 0x000d);
    psxMemWrite16(HW_SIO_BAUD, 0x0088);
    EXPECT_EQ(ModeReg, 0x000d);
    EXPECT_EQ(BaudReg, 0x0088);
    EXPECT_EQ(psxMemRead16(HW_SIO_MODE), 0x000d);
    EXPECT_EQ(psxMemRead16(HW_SIO_BAUD), 0x0088);

    // Writes to the status register are ignored, so it still reads its earlier value.
    const uint16_t stat = StatReg;
    psxMemWrite16(HW_SIO_STAT, 0xffff); // read only
    EXPECT_EQ(psxMemRead16(HW_SIO_STAT), stat);
    psxMemWrite16(HW_SIO_CTRL, 0x1003);
    // CTRL reads come from CtrlReg rather than echoing the written 0x1003.
    EXPECT_EQ(psxMemRead16(HW_SIO_CTRL), CtrlReg);
    psxMemWrite16(HW_SIO_CTRL, 0x0040); // reset
}

TEST_F(RoutingTest, PlainStorageAndDevicesNotBuiltYet) {
    EXPECT_EQ(psxMemRead8(HW_CDROM_BASE), 0x18); // port 0: the controller's status after reset
    EXPECT_EQ(psxH[0x1800], 0x18);               // port reads are copied into the I/O page
    psxMemWrite32(HW_MDEC_DATA, 0x30000010);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0x30000010u);

    // Widths and alignment of plain registers.
    psxMemWrite32(0x1f801060, 0x11223344);
    EXPECT_EQ(psxMemRead16(0x1f801062), 0x1122);
    EXPECT_EQ(psxMemRead8(0x1f801061), 0x33);
    psxMemWrite16(0x1f801063, 0xaabb); // aligned down
    EXPECT_EQ(psxMemRead32(0x1f801060), 0xaabb3344u);
    // The write at 0x1f80ffff is taken down to 0x1f80fffc, the I/O page's last word.
    psxMemWrite32(0x1f80ffff, 0x01020304);
    EXPECT_EQ(psxMemRead32(0x1f80fffc), 0x01020304u);
}

} // namespace
