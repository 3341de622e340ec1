/* Reads a file through the CD-ROM controller, the way a game's own driver
   does: commands and their responses on the four ports, the volume
   descriptor and the root directory found on the disc, the file's sectors
   at double speed copied by DMA channel 3 with the drive pausing itself at
   the end of the file, and one whole sector read through port 2. Every byte
   is checked against the pattern the disc was made with. The program is
   booted from the disc it reads. */
#include "../hw/hw.h"
#include "result.h"
#include "system.h"

#define CD(n) (*(volatile uint8_t *)(0x1f801800 + (n)))
#define IRQ_CDROM 0x04

/* Responses. */
#define INT_DATA 1
#define INT_COMPLETE 2
#define INT_ACK 3

/* Commands. */
#define CMD_SETLOC 0x02
#define CMD_READ 0x06
#define CMD_PAUSE 0x09
#define CMD_SETMODE 0x0e
#define CMD_GETLOCL 0x10
#define CMD_TEST 0x19

#define MODE_DOUBLE 0x80
#define MODE_WHOLE 0x20
#define MODE_AUTOPAUSE 0x02

/* The file the disc carries: DATA_SIZE bytes of DATA_BYTE(k). */
#define DATA_NAME "DATA.BIN;1"
#define DATA_SIZE 7144
#define DATA_SECTORS 4
#define DATA_BYTE(k) (0x21 + ((k)*7 + ((k) >> 11) * 13) % 94)

/* Polls long enough for several sector periods of the slowest back-end. */
#define TIMEOUT 4000000

static uint8_t sector[2048] __attribute__((aligned(4)));
static uint8_t file[DATA_SECTORS * 2048] __attribute__((aligned(4)));
static uint8_t response[8];
static uint32_t response_length;

static void cd_index(uint8_t i) {
    CD(0) = i;
}

/* Waits for a response and returns its type, 0 after a timeout of n polls;
   its bytes go to response. */
static uint32_t cd_wait(uint32_t n) {
    cd_index(1);
    uint32_t type = 0;
    while (n-- && !(type = CD(3) & 7))
        ;
    response_length = 0;
    while ((CD(0) & 0x20) && response_length < sizeof response)
        response[response_length++] = CD(1);
    return type;
}

static void cd_ack(void) {
    cd_index(1);
    CD(3) = 7;
}

/* Sends a command and returns the type of its first response, which is
   acknowledged. */
static uint32_t cd_command(uint8_t cmd, const uint8_t *params, uint32_t n) {
    cd_index(0);
    for (uint32_t i = 0; i < n; i++)
        CD(2) = params[i];
    CD(1) = cmd;
    uint32_t type = cd_wait(TIMEOUT);
    cd_ack();
    return type;
}

static uint8_t bcd(uint32_t v) {
    return (uint8_t)((v / 10) << 4 | v % 10);
}

static uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Sets the mode and the position of sector lba, and starts reading. The
   checks are numbered from base. */
static void cd_start(uint32_t base, uint8_t mode, uint32_t lba) {
    uint32_t t = lba + 150;
    const uint8_t loc[3] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)};
    CHECK_EQ(base, cd_command(CMD_SETMODE, &mode, 1), INT_ACK);
    CHECK_EQ(base + 1, cd_command(CMD_SETLOC, loc, 3), INT_ACK);
    CHECK_EQ(base + 2, cd_command(CMD_READ, 0, 0), INT_ACK);
}

/* Waits for the next sector and arms it for port 2 and DMA. */
static void cd_next(uint32_t check) {
    CHECK_EQ(check, cd_wait(TIMEOUT), INT_DATA);
    CHECK_EQ(check + 1, response[0] & 0x20, 0x20); /* reading */
    cd_ack();
    cd_index(0);
    CD(3) = 0x80;
}

/* Copies the armed sector's 2048 bytes of user data to dst. */
static void cd_dma(uint32_t check, uint8_t *dst) {
    DMA_MADR(3) = (uint32_t)dst;
    DMA_BCR(3) = 0x00010200; /* one block of 512 words */
    DMA_CHCR(3) = 0x11000000;
    CHECK_EQ(check, DMA_CHCR(3) & DMA_BUSY, 0);
}

/* Pauses and waits for both responses. */
static void cd_pause(uint32_t check) {
    CHECK_EQ(check, cd_command(CMD_PAUSE, 0, 0), INT_ACK);
    CHECK_EQ(check + 1, cd_wait(TIMEOUT), INT_COMPLETE);
    CHECK_EQ(check + 2, response[0] & 0x20, 0); /* no longer reading */
    cd_ack();
}

/* Reads the one sector at lba into sector. */
static void read_sector(uint32_t base, uint32_t lba) {
    cd_start(base, MODE_DOUBLE, lba);
    cd_next(base + 3);
    cd_dma(base + 5, sector);
    cd_pause(base + 6);
}

int main(void) {
    IMASK = 0;
    IREG = 0;
    DPCR |= 0x8000; /* DMA channel 3 */

    /* The controller answers, and its response raises the interrupt. */
    const uint8_t version = 0x20;
    CHECK_EQ(1, cd_command(CMD_TEST, &version, 1), INT_ACK);
    CHECK_EQ(2, response_length, 4);
    CHECK_EQ(3, le32(response), 0xc0190994);
    CHECK_EQ(4, IREG & IRQ_CDROM, IRQ_CDROM);
    IREG = 0;

    /* The volume descriptor, then the root directory it points at. */
    read_sector(10, 16);
    CHECK_EQ(20, sector[0], 1);
    CHECK_EQ(21, memcmp(sector + 1, "CD001", 5), 0);
    read_sector(30, le32(sector + 158));
    uint32_t lba = 0, size = 0;
    for (uint32_t at = 0; at + 33 < sizeof sector && sector[at]; at += sector[at]) {
        const uint8_t *r = sector + at;
        if (r[32] == sizeof DATA_NAME - 1 && !memcmp(r + 33, DATA_NAME, r[32])) {
            lba = le32(r + 2);
            size = le32(r + 10);
        }
    }
    CHECK_EQ(40, lba != 0, 1);
    CHECK_EQ(41, size, DATA_SIZE);

    /* The whole file at double speed by DMA; the drive pauses by itself
       after its last sector. */
    cd_start(50, MODE_DOUBLE | MODE_AUTOPAUSE, lba);
    for (uint32_t i = 0; i < DATA_SECTORS; i++) {
        cd_next(60);
        cd_dma(62, file + i * 2048);
    }
    CHECK_EQ(63, cd_wait(TIMEOUT), INT_ACK); /* the pause */
    cd_ack();
    CHECK_EQ(64, cd_wait(TIMEOUT), INT_COMPLETE);
    CHECK_EQ(65, response[0] & 0x20, 0);
    cd_ack();
    CHECK_EQ(66, cd_wait(TIMEOUT / 4), 0); /* no sector after the pause */
    for (uint32_t k = 0; k < sizeof file; k++) {
        uint32_t expected = k < DATA_SIZE ? DATA_BYTE(k) : 0;
        if (file[k] != expected) result_fail(67, k, expected);
    }

    /* The file's second sector whole, through port 2: header, subheader,
       then the data. */
    cd_start(70, MODE_DOUBLE | MODE_WHOLE, lba + 1);
    cd_next(73);
    const uint32_t t = lba + 1 + 150;
    const uint8_t header[8] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75), 2, 0, 0, 0x08, 0};
    for (uint32_t k = 0; k < 8; k++)
        CHECK_EQ(80 + k, CD(2), header[k]);
    for (uint32_t k = 0; k < 4; k++) /* the subheader's copy */
        (void)CD(2);
    for (uint32_t k = 2048; k < 2048 + 64; k++)
        CHECK_EQ(90, CD(2), DATA_BYTE(k));
    /* The sector header, as the controller reports it. */
    CHECK_EQ(91, cd_command(CMD_GETLOCL, 0, 0), INT_ACK);
    CHECK_EQ(92, memcmp(response, header, 8), 0);
    cd_pause(93);
    return 0;
}
