/* Events: open, enable, deliver, test, wait, undeliver and close a
   software event; a handler run by DeliverEvent; the vertical-blank event
   counting frames by TestEvent and by its handler; WaitEvent returning once
   the blank has delivered it. */
#include "bios.h"
#include "result.h"
#include "sys.h"

#define CARD_CLASS 0xf4000001u /* category 4, class 1: ev 0x81 */
#define CARD_SPEC 0x0004       /* bit 2 */

static volatile uint32_t handler_calls, blank_calls;

static void on_event(void) {
    handler_calls++;
}
static void on_blank(void) {
    blank_calls++;
}

int main(void) {
    /* The descriptor is ev | spec << 8. */
    uint32_t ev = bios_OpenEvent(CARD_CLASS, CARD_SPEC, EV_MODE_MARK, 0);
    CHECK_EQ(1, ev, 0x0281);
    CHECK_EQ(2, bios_TestEvent(ev), 0);
    bios_DeliverEvent(CARD_CLASS, CARD_SPEC); /* not enabled yet: ignored */
    CHECK_EQ(3, bios_EnableEvent(ev), 1);
    CHECK_EQ(4, bios_TestEvent(ev), 0);
    bios_DeliverEvent(CARD_CLASS, CARD_SPEC);
    CHECK_EQ(5, bios_TestEvent(ev), 1);
    CHECK_EQ(6, bios_TestEvent(ev), 0);

    bios_DeliverEvent(CARD_CLASS, CARD_SPEC);
    bios_UnDeliverEvent(CARD_CLASS, CARD_SPEC);
    CHECK_EQ(7, bios_TestEvent(ev), 0);

    /* Delivered already: WaitEvent returns at once and takes it. */
    bios_DeliverEvent(CARD_CLASS, CARD_SPEC);
    CHECK_EQ(8, bios_WaitEvent(ev), 1);
    CHECK_EQ(9, bios_TestEvent(ev), 0);

    /* Disabled: nothing could deliver it, so WaitEvent does not wait. */
    CHECK_EQ(10, bios_DisableEvent(ev), 1);
    CHECK_EQ(11, bios_WaitEvent(ev), 0);
    CHECK_EQ(12, bios_CloseEvent(ev), 1);

    /* Categories 6 to 14 have no blocks. */
    CHECK_EQ(13, bios_OpenEvent(0xf6000001u, CARD_SPEC, EV_MODE_MARK, 0), 0xffffffffu);
    CHECK_EQ(14, bios_TestEvent(0xffffffffu), 0);

    /* Mode 0x1000: delivering runs the handler and comes back here. */
    uint32_t cb = bios_OpenEvent(0xf0000010u, 0x0301, EV_MODE_CALL, on_event);
    CHECK_EQ(15, cb, 0x1010);
    bios_EnableEvent(cb);
    bios_DeliverEvent(0xf0000010u, 0x0301);
    bios_DeliverEvent(0xf0000010u, 0x0301);
    CHECK_EQ(16, handler_calls, 2);
    CHECK_EQ(17, bios_TestEvent(cb), 0);
    bios_CloseEvent(cb);

    /* The vertical blank marks its event once a frame. */
    uint32_t blank = bios_OpenEvent(RCNT_CLASS(3), RCNT_SPEC, EV_MODE_MARK, 0);
    CHECK_EQ(18, blank, 0x0143);
    bios_EnableEvent(blank);
    CHECK_EQ(19, bios_StartRCnt(3), 1);
    leave_critical();
    uint32_t frames = 0;
    for (uint32_t n = 0; n < SPIN_LIMIT && frames < 3; n++)
        frames += bios_TestEvent(blank);
    CHECK_EQ(20, frames, 3);

    /* WaitEvent waits for the next blank. */
    CHECK_EQ(21, bios_WaitEvent(blank), 1);
    CHECK_EQ(22, bios_TestEvent(blank), 0);
    bios_CloseEvent(blank);

    /* Mode 0x1000: the blank runs the handler instead. */
    blank = bios_OpenEvent(RCNT_CLASS(3), RCNT_SPEC, EV_MODE_CALL, on_blank);
    bios_EnableEvent(blank);
    for (uint32_t n = 0; n < SPIN_LIMIT && blank_calls < 3; n++)
        ;
    CHECK_EQ(23, blank_calls >= 3, 1);
    CHECK_EQ(24, bios_TestEvent(blank), 0);
    CHECK_EQ(25, bios_WaitEvent(blank), 0); /* it never becomes delivered */

    /* Interrupts off: a waited-for blank could never come. */
    bios_CloseEvent(blank);
    blank = bios_OpenEvent(RCNT_CLASS(3), RCNT_SPEC, EV_MODE_MARK, 0);
    bios_EnableEvent(blank);
    enter_critical();
    CHECK_EQ(26, bios_WaitEvent(blank), 0);
    leave_critical();
    return 0;
}
