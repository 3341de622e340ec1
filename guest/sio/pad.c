/* Reads the pads through the serial port the way a game's pad driver does:
   select a port, send the poll bytes one at a time, read each reply, and
   wait for the acknowledge interrupt between bytes (none after the last).
   Port 2 answers with no controller. On port 1 the host holds a scripted
   series of button words, a few frames each; the program must see them in
   order and passes once it has seen the last. */
#include "result.h"

#include <stdint.h>

/* The registers through their KUSEG addresses: the only view of the I/O
   page this machine decodes. */
#define SIO_DATA (*(volatile uint8_t *)0x1f801040)
#define SIO_STAT (*(volatile uint16_t *)0x1f801044)
#define SIO_CTRL (*(volatile uint16_t *)0x1f80104a)
#define I_STAT (*(volatile uint32_t *)0x1f801070)

#define STAT_RX_READY 0x0002
#define STAT_IRQ 0x0200
#define CTRL_SELECT 0x0002
#define CTRL_PORT2 0x2000
#define CTRL_ACK 0x0010
#define CTRL_RESET 0x0040
#define IRQ_SIO 0x80

/* Loop bounds: the acknowledge comes some thousands of instructions after a
   byte; a wait of this many polls is far longer. */
#define ACK_WAIT 20000
#define NO_ACK_WAIT 3000

/* The button words the host holds, in order (0 bits are pressed buttons):
   nothing, Cross, Up, Square with Start, nothing. */
static const uint16_t script[] = {0xffff, 0xbfff, 0xffef, 0x7ff7, 0xffff};
#define SCRIPT_LENGTH (sizeof script / sizeof script[0])

static int acknowledged(uint32_t polls) {
    while (polls--)
        if (I_STAT & IRQ_SIO) return 1;
    return 0;
}

/* One exchange of n bytes on a port; the replies go to in. Checks base and
   up: reply waiting after each byte and, with acks set, the acknowledge
   after every byte but the last with the status bit that goes with it. */
static void exchange(uint32_t base, uint16_t select, const uint8_t *out, uint8_t *in, uint32_t n,
                     int acks) {
    SIO_CTRL = select;
    for (uint32_t i = 0; i < n; i++) {
        SIO_DATA = out[i];
        CHECK_EQ(base + 0, SIO_STAT & STAT_RX_READY, STAT_RX_READY);
        in[i] = SIO_DATA;
        if (!acks) continue;
        if (i + 1 < n) {
            CHECK_EQ(base + 1, acknowledged(ACK_WAIT), 1);
            CHECK_EQ(base + 2, SIO_STAT & STAT_IRQ, STAT_IRQ);
            I_STAT = ~(uint32_t)IRQ_SIO;
            SIO_CTRL = select | CTRL_ACK;
            CHECK_EQ(base + 3, I_STAT & IRQ_SIO, 0);
            CHECK_EQ(base + 4, SIO_STAT & STAT_IRQ, 0);
        } else {
            CHECK_EQ(base + 5, acknowledged(NO_ACK_WAIT), 0);
        }
    }
    if (acks) CHECK_EQ(base + 6, SIO_STAT & STAT_RX_READY, 0);
    SIO_CTRL = 0;
}

static const uint8_t poll[5] = {0x01, 0x42, 0x00, 0x00, 0x00};

static uint16_t read_pad1(void) {
    uint8_t in[5];
    exchange(10, CTRL_SELECT, poll, in, 5, 1);
    CHECK_EQ(20, in[1], 0x41); /* digital pad */
    CHECK_EQ(21, in[2], 0x5a);
    return (uint16_t)(in[3] | in[4] << 8);
}

int main(void) {
    SIO_CTRL = CTRL_RESET;
    CHECK_EQ(1, SIO_STAT & (STAT_RX_READY | STAT_IRQ), 0);
    I_STAT = ~(uint32_t)IRQ_SIO;

    /* Port 2: the id byte reads 0xff, nothing is there; the driver gives up
       and resets the port. */
    uint8_t in[3];
    exchange(30, CTRL_SELECT | CTRL_PORT2, poll, in, 3, 0);
    CHECK_EQ(40, in[1], 0xff);
    CHECK_EQ(41, in[2], 0xff);
    SIO_CTRL = CTRL_RESET;
    CHECK_EQ(42, SIO_STAT & STAT_RX_READY, 0);
    I_STAT = ~(uint32_t)IRQ_SIO;

    /* Port 1: follow the script. A word that is neither the current one nor
       the next fails the check 100 + its place. */
    uint32_t at = 0;
    uint32_t reads = 0;
    while (at + 1 < SCRIPT_LENGTH) {
        uint16_t keys = read_pad1();
        result_progress(++reads);
        if (keys == script[at + 1])
            at++;
        else
            CHECK_EQ(100 + at, keys, script[at]);
    }
    return 0;
}
