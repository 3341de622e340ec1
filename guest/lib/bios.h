/* Calls into the BIOS the way SDK libraries make them: a jump to 0xA0, 0xB0
   or 0xC0 with the function number in t1 (bios.S). Every name is the BIOS
   function's with the prefix bios_; the B0 forms of the file and console
   calls carry a b_ after it. */
#ifndef VIREO_BIOS_H
#define VIREO_BIOS_H

#include <stdint.h>

/* The execution block that Load fills and Exec starts from. */
struct bios_exec {
    /* The block is shared with the BIOS by pointer, so these 32-bit words must keep their order
       and width; Load and Exec find each one by its offset. */
    uint32_t pc0, gp0, tAddr, tSize, dAddr, dSize, bAddr, bSize, sAddr, sSize;
    /* The five saved words belong to the same block and count in its size, after the ten words
       above. */
    uint32_t savedSp, savedFp, savedGp, savedRa, savedS0;
};

/* A directory entry filled by firstfile and nextfile. */
struct bios_dirent {
    /* Twenty bytes, so attr starts at offset 20; like bios_exec, the layout is read and written by
       the BIOS and must keep its order. */
    char name[20];
    uint32_t attr;
    int32_t size;
    uint32_t next;
    uint32_t head;
    char system[4];
};

/* 0xA0 */
int bios_open(const char *name, int flags);
int bios_lseek(int fd, int offset, int whence);
/* The boot program expects the full count back: 128 for a 128-byte card transfer, read or written. */
int bios_read(int fd, void *buf, int n);
int bios_write(int fd, const void *buf, int n);
int bios_close(int fd);
int bios_abs(int x);
long bios_labs(long x);
int bios_atoi(const char *s);
long bios_atol(const char *s);
int bios_setjmp(uint32_t *buf);
void bios_longjmp(uint32_t *buf, int value);
char *bios_strcat(char *dst, const char *src);
char *bios_strncat(char *dst, const char *src, int n);
int bios_strcmp(const char *a, const char *b);
int bios_strncmp(const char *a, const char *b, int n);
char *bios_strcpy(char *dst, const char *src);
char *bios_strncpy(char *dst, const char *src, int n);
int bios_strlen(const char *s);
char *bios_index(const char *s, int c);
char *bios_rindex(const char *s, int c);
char *bios_strchr(const char *s, int c);
char *bios_strrchr(const char *s, int c);
char *bios_strpbrk(const char *s, const char *set);
int bios_strspn(const char *s, const char *set);
int bios_strcspn(const char *s, const char *set);
char *bios_strtok(char *s, const char *delim);
char *bios_strstr(const char *s, const char *sub);
int bios_toupper(int c);
int bios_tolower(int c);
void bios_bcopy(const void *src, void *dst, int n);
void bios_bzero(void *p, int n);
int bios_bcmp(const void *a, const void *b, int n);
void *bios_memcpy(void *dst, const void *src, int n);
void *bios_memset(void *p, int c, int n);
void *bios_memmove(void *dst, const void *src, int n);
int bios_memcmp(const void *a, const void *b, int n);
void *bios_memchr(const void *p, int c, int n);
int bios_rand(void);
void bios_srand(unsigned seed);
void *bios_malloc(unsigned size);
void bios_free(void *p);
void *bios_calloc(unsigned count, unsigned size);
void *bios_realloc(void *p, unsigned size);
void bios_InitHeap(void *address, unsigned size);
int bios_getchar(void);
void bios_putchar(int c);
void bios_puts(const char *s);
/* The boot program relies on %d, %c, %s and %04x. */
int bios_printf(const char *fmt, ...);
int bios_Load(const char *path, struct bios_exec *block);
int bios_Exec(struct bios_exec *block, int argc, char **argv);
void bios_FlushCache(void);
void bios_GPU_dw(int x, int y, int w, int h, const void *data);
void bios_mem2vram(int x, int y, int w, int h, const void *data);
void bios_SendGPU(uint32_t word);
void bios_GPU_cw(uint32_t word);
void bios_GPU_cwb(const uint32_t *words, int count);
void bios_GPU_SendPackets(const void *list);
void bios_sys_a0_4c(void);
uint32_t bios_GPU_GetGPUStatus(void);
void bios_LoadExec(const char *path, uint32_t stackAddress, uint32_t stackSize);
void bios__bu_init(void);
void bios__96_init(void);
void bios__96_remove(void);
int bios__card_info(int port);
int bios__card_load(int port);

/* 0xB0 */
void bios_SetRCnt(int counter, unsigned target, unsigned mode);
unsigned bios_GetRCnt(int counter);
int bios_StartRCnt(int counter);
void bios_StopRCnt(int counter);
void bios_ResetRCnt(int counter);
void bios_DeliverEvent(uint32_t cls, uint32_t spec);
/* The result is the handle passed to EnableEvent and TestEvent; the boot program opens the
   vertical blank (class 0xf2000003, spec 2, mode 0x2000) with no handler and polls it. */
uint32_t bios_OpenEvent(uint32_t cls, uint32_t spec, uint32_t mode, void (*handler)(void));
int bios_CloseEvent(uint32_t event);
int bios_WaitEvent(uint32_t event);
/* The boot program counts each nonzero result as one vertical blank and expects 30 within ten
   million calls. */
int bios_TestEvent(uint32_t event);
int bios_EnableEvent(uint32_t event);
int bios_DisableEvent(uint32_t event);
/* The thread checks expect indices 1 to 7 in order and -1 once all seven are open; a closed index
   is handed out again. */
int bios_OpenTh(void (*entry)(void), uint32_t sp, uint32_t gp);
/* 1 for an open thread; 0 for one already closed or out of range, such as 8. */
int bios_CloseTh(int thread);
/* Returns 1 when control comes back to the caller; 0 for the running thread (0 in main), a closed
   thread, 8 or 0xffffffff. */
int bios_ChangeTh(int thread);
int bios_InitPAD(void *buf1, int len1, void *buf2, int len2);
void bios_StartPAD(void);
void bios_StopPAD(void);
/* The boot program prints the low 16 bits of buf after its vertical blanks. */
void bios_PAD_init(uint32_t type, uint32_t *buf);
int bios_PAD_dr(void);
void bios_ReturnFromException(void);
void bios_ResetEntryInt(void);
void bios_HookEntryInt(uint32_t *jmpbuf);
void bios_UnDeliverEvent(uint32_t cls, uint32_t spec);
/* Declared with the same arguments and results as the A0 file and console calls above. */
int bios_b_open(const char *name, int flags);
int bios_b_lseek(int fd, int offset, int whence);
int bios_b_read(int fd, void *buf, int n);
int bios_b_write(int fd, const void *buf, int n);
int bios_b_close(int fd);
int bios_b_getchar(void);
void bios_b_putchar(int c);
void bios_b_puts(const char *s);
struct bios_dirent *bios_firstfile(const char *pattern, struct bios_dirent *entry);
struct bios_dirent *bios_nextfile(struct bios_dirent *entry);
int bios_delete(const char *name);
void bios_InitCARD(int padEnable);
void bios_StartCARD(void);
void bios_StopCARD(void);
int bios__card_write(int port, int sector, const void *buf);
int bios__card_read(int port, int sector, void *buf);
void bios__new_card(void);
uint32_t bios_GetC0Table(void);
uint32_t bios_GetB0Table(void);
void bios_ChangeClearPad(int value);

/* 0xC0 */
int bios_SysEnqIntRP(int priority, uint32_t *record);
int bios_SysDeqIntRP(int priority, uint32_t *record);
uint32_t bios_ChangeClearRCnt(int counter, uint32_t value);

/* System calls */
void bios_EnterCriticalSection(void);
/* The boot program leaves the critical section only after its event is enabled and counter 3
   started, so the blanks it counts come after that setup. */
void bios_ExitCriticalSection(void);

#endif
