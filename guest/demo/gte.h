/* GTE access for the demo: moves between the CPU and the GTE and the
   commands the renderer uses, as inline COP2 instructions. A move into the
   GTE is followed by a nop before a command may read it; reads of results
   (MFC2, CFC2) have a load delay, covered by a nop as well. */
#ifndef VIREO_DEMO_GTE_H
#define VIREO_DEMO_GTE_H

#include <stdint.h>

#define GTE_MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define GTE_CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define GTE_MFC2(reg)                                                                              \
    ({                                                                                             \
        uint32_t v_;                                                                               \
        __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(v_));                                  \
        v_;                                                                                        \
    })
#define GTE_LWC2(reg, p) __asm__ volatile("lwc2 $" #reg ", 0(%0)\n\tnop" : : "r"(p) : "memory")
#define GTE_SWC2(reg, p) __asm__ volatile("swc2 $" #reg ", 0(%0)" : : "r"(p) : "memory")
#define GTE_CMD(word) __asm__ volatile("nop\n\tnop\n\t.word %0" : : "i"(word) : "memory")

/* Commands (sf = 1 and lm as the command wants). */
#define GTE_RTPT() GTE_CMD(0x4a280030)
#define GTE_NCLIP() GTE_CMD(0x4b400006)
#define GTE_AVSZ3() GTE_CMD(0x4b58002d)
#define GTE_AVSZ4() GTE_CMD(0x4b68002e)
#define GTE_NCCS() GTE_CMD(0x4b08041b)
#define GTE_NCCT() GTE_CMD(0x4b18043f)
#define GTE_NCDS() GTE_CMD(0x4ae80413)

/* A model vertex or normal as the GTE loads it: (x, y) in one word, z in
   the next. */
typedef struct {
    int16_t x, y, z, pad;
} gte_vec;

/* A 3 x 3 matrix of 4.12 fixed-point values, row by row. */
typedef struct {
    int16_t m[3][3];
} gte_mat;

/* Loads vertices 0, 1 and 2 (VXY0/VZ0 ... VXY2/VZ2). */
static inline void gte_load3(const gte_vec *a, const gte_vec *b, const gte_vec *c) {
    GTE_LWC2(0, &a->x);
    GTE_LWC2(1, &a->z);
    GTE_LWC2(2, &b->x);
    GTE_LWC2(3, &b->z);
    GTE_LWC2(4, &c->x);
    GTE_LWC2(5, &c->z);
}

/* Loads vertex 0 only. */
static inline void gte_load1(const gte_vec *a) {
    GTE_LWC2(0, &a->x);
    GTE_LWC2(1, &a->z);
}

static inline uint32_t gte_pair(int32_t lo, int32_t hi) {
    return ((uint32_t)lo & 0xffff) | (uint32_t)hi << 16;
}

/* The rotation (control registers 0-4) and the translation (5-7). */
static inline void gte_set_rotation(const gte_mat *r, int32_t tx, int32_t ty, int32_t tz) {
    GTE_CTC2(0, gte_pair(r->m[0][0], r->m[0][1]));
    GTE_CTC2(1, gte_pair(r->m[0][2], r->m[1][0]));
    GTE_CTC2(2, gte_pair(r->m[1][1], r->m[1][2]));
    GTE_CTC2(3, gte_pair(r->m[2][0], r->m[2][1]));
    GTE_CTC2(4, r->m[2][2]);
    GTE_CTC2(5, tx);
    GTE_CTC2(6, ty);
    GTE_CTC2(7, tz);
}

/* The light-direction matrix (control registers 8-12). */
static inline void gte_set_light(const gte_mat *l) {
    GTE_CTC2(8, gte_pair(l->m[0][0], l->m[0][1]));
    GTE_CTC2(9, gte_pair(l->m[0][2], l->m[1][0]));
    GTE_CTC2(10, gte_pair(l->m[1][1], l->m[1][2]));
    GTE_CTC2(11, gte_pair(l->m[2][0], l->m[2][1]));
    GTE_CTC2(12, l->m[2][2]);
}

/* The light-colour matrix (16-20) and the background colour (13-15). */
static inline void gte_set_colour(const gte_mat *lc, int32_t r, int32_t g, int32_t b) {
    GTE_CTC2(16, gte_pair(lc->m[0][0], lc->m[0][1]));
    GTE_CTC2(17, gte_pair(lc->m[0][2], lc->m[1][0]));
    GTE_CTC2(18, gte_pair(lc->m[1][1], lc->m[1][2]));
    GTE_CTC2(19, gte_pair(lc->m[2][0], lc->m[2][1]));
    GTE_CTC2(20, lc->m[2][2]);
    GTE_CTC2(13, r);
    GTE_CTC2(14, g);
    GTE_CTC2(15, b);
}

#endif
