/* qemu-mipsel plugin (plugin API v1, qemu 7.x): counts the instructions
 * executed at every guest address and writes "address count" lines, for
 * bench/recompiler/profile.sh to sort into translated code, translation,
 * dispatch and the rest. Options: out=FILE (default stderr). */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef struct {
    const char *target_name;
    int min, cur;
    bool system_emulation;
} qemu_info_t;
/* Only the inline 64-bit add is used, so the enum holds that one operation, with the value 0 that
   qemu receives. */
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*tb_trans_cb)(qemu_plugin_id_t, struct qemu_plugin_tb *);
typedef void (*atexit_cb)(qemu_plugin_id_t, void *);
extern void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, tb_trans_cb);
extern size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
extern struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *, size_t);
extern uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn *);
extern void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *, enum qemu_plugin_op,
                                                     void *, uint64_t);
extern void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, atexit_cb, void *);
/* qemu reads this exported symbol when it loads the plugin, to check which plugin API version the
   plugin was built for. */
__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* One record per translated block of qemu: its instruction addresses and
 * how often it ran. */
struct block {
    /* Raised by one by qemu's inline add on each execution of the block; every instruction address
       of the block is reported with this same count. */
    uint64_t runs;
    uint32_t n;
    /* Guest addresses of the block's n instructions, in order, cut to 32 bits. */
    uint32_t *addr;
    struct block *next;
};
/* Newest-first list of every block record; nothing frees it, so the runs counters stay valid for
   qemu's inline adds until the exit callback reads them. */
static struct block *blocks;
static const char *out = "/dev/stderr";

/* Called on each translation. A block that qemu translates again gets a second record, so one
   address can appear on several output lines. */
static void on_tb(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    struct block *b = calloc(1, sizeof *b);
    if (!b) return;
    b->n = (uint32_t)qemu_plugin_tb_n_insns(tb);
    /* At least one slot is allocated, so a block with no instructions still gets a non-null array. */
    b->addr = calloc(b->n ? b->n : 1, sizeof *b->addr);
    if (!b->addr) return;
    for (uint32_t i = 0; i < b->n; i++)
        b->addr[i] = (uint32_t)qemu_plugin_insn_vaddr(qemu_plugin_tb_get_insn(tb, i));
    b->next = blocks;
    blocks = b;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->runs, 1);
}

/* Writes one line per instruction of each block that ran. For example, a block of three
   instructions run 5 times gives three lines, each ending in 5. Blocks that never ran are left
   out. */
static void on_exit_(qemu_plugin_id_t id, void *p) {
    (void)id;
    (void)p;
    /* Mode "w" empties an existing file before writing. */
    FILE *f = fopen(out, "w");
    if (!f) return;
    for (struct block *b = blocks; b; b = b->next)
        if (b->runs)
            for (uint32_t i = 0; i < b->n; i++)
                fprintf(f, "%08x %llu\n", b->addr[i], (unsigned long long)b->runs);
    fclose(f);
}

__attribute__((visibility("default"))) int
qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv) {
    (void)info;
    /* Each character is compared in turn, so a shorter argument stops at its terminating NUL and
       no byte past it is read. A later out= option replaces an earlier one. */
    for (int i = 0; i < argc; i++)
        if (argv[i][0] == 'o' && argv[i][1] == 'u' && argv[i][2] == 't' && argv[i][3] == '=')
            out = argv[i] + 4;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_tb);
    qemu_plugin_register_atexit_cb(id, on_exit_, NULL);
    return 0;
}
