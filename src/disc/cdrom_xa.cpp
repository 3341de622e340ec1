// The hand-off point for XA audio sectors. The decoder is not built yet:
// until it is, no sector is decoded, so the controller stops passing the
// stream on after its first sector.
#include "disc/cdrom.h"

int xa_decode_sector(xa_decode_t *, const uint8_t *, int) {
    return -1;
}
