// Shared set-up for the serial-port tests: a bare machine, a fresh port with
// one port selected, card files in a scratch directory, and a driver that
// plays bytes through the data register the way a guest does.
#pragma once
#include "core/machine_fixture.h"
#include "core/psxcounters.h"
#include "core/sio.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

constexpr uint16_t CTRL_PORT1 = 0x0002;
constexpr uint16_t CTRL_PORT2 = 0x2002;

inline Bytes readFile(const std::string &path) {
    Bytes data;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return data;
}

inline void writeFile(const std::string &path, const Bytes &data) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty()) {
        ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    }
    std::fclose(f);
}

// n bytes of a pattern that differs from its neighbours at every offset.
inline Bytes pattern(size_t n, uint8_t seed) {
    Bytes data(n);
    for (size_t i = 0; i < n; i++)
        data[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return data;
}

class SioTest : public MachineTest {
  protected:
    std::string dir;

    void SetUp() override {
        MachineTest::SetUp();
        dir = useTempCardFolder("sio");
        ASSERT_FALSE(dir.empty());
        psxRegs->interrupt = 0;
        sioWriteCtrl16(0x0040); // port reset
        keystate = 0xffff;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        MachineTest::TearDown();
    }

    // Selects a port, writes each byte and reads its reply. acks gets, per
    // byte, whether it scheduled the serial event.
    static Bytes exchange(uint16_t ctrl, const Bytes &out, std::vector<bool> *acks = nullptr) {
        sioWriteCtrl16(ctrl);
        Bytes replies;
        for (uint8_t b : out) {
            psxRegs->interrupt &= ~EVENT_SIO.bit;
            sioWrite8(b);
            if (acks) acks->push_back(psxRegs->interrupt & EVENT_SIO.bit);
            replies.push_back(sioRead8());
        }
        return replies;
    }

    // The bytes a guest sends to read sector `sector` of a card.
    static Bytes cardRead(uint16_t sector) {
        // Then 134 zeros for 0x5c 0x5d, the address, 128 data, checksum, end.
        Bytes out(140, 0x00);
        out[0] = 0x81;
        out[1] = 'R';
        out[4] = uint8_t(sector >> 8);
        out[5] = uint8_t(sector);
        return out;
    }

    // The bytes a guest sends to write `data` (128 bytes) to sector `sector`.
    static Bytes cardWrite(uint16_t sector, const Bytes &data) {
        Bytes out = {0x81, 'W', 0x00, 0x00, uint8_t(sector >> 8), uint8_t(sector)};
        uint8_t sum = uint8_t(sector >> 8) ^ uint8_t(sector);
        for (uint8_t b : data) {
            out.push_back(b);
            sum ^= b;
        }
        out.insert(out.end(), {sum, 0x00, 0x00, 0x00});
        return out;
    }
};
