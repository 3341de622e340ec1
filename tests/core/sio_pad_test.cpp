// The controller exchange through the data register: the pad on port 1
// reports keystate, port 2 has nothing; every byte but the last is
// acknowledged.
#include "sio_fixture.h"

namespace {

using SioPad = SioTest;

struct PadCase {
    const char *name;
    uint16_t ctrl;
    uint32_t keys;
    Bytes out, replies;
    std::vector<bool> acks;
    bool ends; // the last reply ends the exchange
};

TEST_F(SioPad, ExchangeOnBothPorts) {
    // Cross (bit 14), Up (bit 4) and Start (bit 3) pressed: 0xbfe7.
    const PadCase cases[] = {
        {"port 1, nothing pressed",
         CTRL_PORT1,
         0xffff,
         {0x01, 0x42, 0x00, 0x00, 0x00},
         {0x00, 0x41, 0x5a, 0xff, 0xff},
         {1, 1, 1, 1, 0},
         true},
        {"port 1, Cross Up Start",
         CTRL_PORT1,
         0xbfe7,
         {0x01, 0x42, 0x00, 0x00, 0x00},
         {0x00, 0x41, 0x5a, 0xe7, 0xbf},
         {1, 1, 1, 1, 0},
         true},
        {"port 1, all pressed",
         CTRL_PORT1,
         0x0000,
         {0x01, 0x42, 0x00, 0x00, 0x00},
         {0x00, 0x41, 0x5a, 0x00, 0x00},
         {1, 1, 1, 1, 0},
         true},
        {"port 1, command 0x43",
         CTRL_PORT1,
         0xfffe,
         {0x01, 0x43, 0x00, 0x00, 0x00},
         {0x00, 0x43, 0x5a, 0xfe, 0xff},
         {1, 1, 1, 1, 0},
         true},
        {"port 1, command 0x45",
         CTRL_PORT1,
         0xffff,
         {0x01, 0x45, 0x00, 0x00, 0x00},
         {0x00, 0xf3, 0x5a, 0xff, 0xff},
         {1, 1, 1, 1, 0},
         true},
        {"port 2, no controller",
         CTRL_PORT2,
         0x0000,
         {0x01, 0x42, 0x00, 0x00, 0x00, 0x00},
         {0x00, 0xff, 0xff, 0xff, 0xff, 0xff},
         {1, 1, 1, 1, 1, 1},
         false},
    };
    for (const PadCase &c : cases) {
        SCOPED_TRACE(c.name);
        sioWriteCtrl16(0x0040);
        keystate = c.keys;
        std::vector<bool> acks;
        EXPECT_EQ(exchange(c.ctrl, c.out, &acks), c.replies);
        EXPECT_EQ(acks, c.acks);
        if (c.ends) {
            EXPECT_EQ(StatReg & 0x0002, 0) << "no reply byte waiting";
            EXPECT_EQ(sioRead8(), 0x00);
            EXPECT_EQ(sio.padst, 0);
        }
    }
}

TEST_F(SioPad, ExchangesFollowOneAnother) {
    keystate = 0xffff;
    const Bytes poll = {0x01, 0x42, 0x00, 0x00, 0x00};
    EXPECT_EQ(exchange(CTRL_PORT1, poll), Bytes({0x00, 0x41, 0x5a, 0xff, 0xff}));
    keystate = 0x7fff; // Square pressed by the next frame
    EXPECT_EQ(exchange(CTRL_PORT1, poll), Bytes({0x00, 0x41, 0x5a, 0xff, 0x7f}));
}

TEST_F(SioPad, NotAControllerCommandEndsTheExchange) {
    keystate = 0x0000;
    exchange(CTRL_PORT1, {0x01, 0x02});
    EXPECT_EQ(sio.padst, 0);
    // The next bytes are not taken as pad data.
    EXPECT_EQ(exchange(CTRL_PORT1, {0x42, 0x00}), Bytes({0x00, 0x00}));
    EXPECT_EQ(sio.padst, 0);
}

TEST(PadRoutines, PortOneIsAStandardPadPortTwoIsEmpty) {
    keystate = 0x1234;
    PadDataS pad{};
    EXPECT_EQ(PAD1_readPort1(&pad), 0);
    EXPECT_EQ(pad.controllerType, 4);
    EXPECT_EQ(pad.buttonStatus, 0x1234);
    PadDataS none{7, 7};
    EXPECT_EQ(PAD2_readPort2(&none), -1);
    EXPECT_EQ(none.controllerType, 7) << "nothing filled in";
    // Past the fifth byte the pad answers 0xff.
    EXPECT_EQ(PAD1_startPoll(1), 0x00);
    const uint8_t expected[] = {0x41, 0x5a, 0x34, 0x12, 0xff, 0xff};
    for (uint8_t e : expected)
        EXPECT_EQ(PAD1_poll(0), e);
}

} // namespace
