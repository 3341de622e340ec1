/* The console-decoded picture with its output through DMA 1. */
#define HW_FRAME_DMA
#include "hw_frame.c"
