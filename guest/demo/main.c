/* The demo disc's program, booted through SYSTEM.CNF. It uses the BIOS the
   way SDK-built games do: console output, the heap, the vertical-blank
   event, the pad buffers of InitPAD and a save file on the memory card; its
   data is found in the disc's directory and read through the CD-ROM
   controller by DMA (cd.c).

   Boot: a loading screen, the saved progress read from card 1, the title
   picture read from the disc and decoded by the MDEC into VRAM (640, 0).
   Title screen: the picture as every frame's backdrop, the progress of the
   last run and a blinking "PRESS START"; START (or 20 seconds) goes on.
   Scenes (scene.c): the d-pad turns the view, Cross and Circle zoom,
   Triangle switches scenes, START pauses. Every full turn of the view in one
   run (either way, added up) scores 100. Pausing saves the progress to the
   card. */
#include "bios.h"
#include "card.h"
#include "cd.h"
#include "gfx.h"
#include "scene.h"
#include "title.h"

#define EVENT_VBLANK 0xf2000003u /* root counter 3: the vertical blank */
#define SPEC_INTERRUPT 0x0002u
#define MODE_MARK 0x2000u

#define TITLE_STREAM_PATH "DATA\\TITLE.MDC;1"
#define TITLE_TABLES_PATH "DATA\\TITLE.TAB;1"
#define TITLE_TABLES_SIZE 128
#define TITLE_MAX (256 * 1024) /* more than the picture can take */
#define TITLE_X 640            /* where the title waits in VRAM */
#define TITLE_FRAMES 1200      /* the title screen's longest wait */

#define HEAP_END 0x801e0000u /* the stack's 128 KiB above */
extern char __bss_end[];

static uint32_t vblank;
static uint8_t pad_buffers[2][34];

static void wait_vblank(void) {
    for (uint32_t n = 20000000; n && !bios_TestEvent(vblank); n--)
        ;
}

/* The buttons of the pad in port 1 as a 16-bit word (0 bits held); all
   released when there is no pad or its answer is not a pad's. */
static uint16_t pad_word(void) {
    const uint8_t *b = pad_buffers[0];
    if (b[0] != 0) return 0xffff;
    return (uint16_t)(b[2] | b[3] << 8);
}

/* ---- Text ---- */

/* Centred on the 320-pixel screen, 8 pixels a character. */
static void centred(int y, const char *s, uint32_t rgb) {
    int n = 0;
    while (s[n] && s[n] != '\n')
        n++;
    gfx_text(0, (GFX_WIDTH - 8 * n) / 2, y, s, rgb);
}

/* ---- Progress ---- */

static struct progress saved;    /* as loaded, shown on the title */
static struct progress progress; /* kept up to date, saved on pause */
static int card_status;
static char card_line[2][40]; /* the title's lines about it */

static void describe_progress(void) {
    switch (card_status) {
    case CARD_LOADED:
        bios_printf("vireo demo: saved progress: scene %d, best score %d, longest run %d frames, "
                    "saved %d times\n",
                    (int)saved.last_scene + 1, (int)saved.best_score, (int)saved.longest_run,
                    (int)saved.saves);
        gfx_decimal(gfx_append(gfx_decimal(gfx_append(card_line[0], "LAST TIME: SCENE "),
                                           saved.last_scene + 1),
                               ", BEST "),
                    saved.best_score);
        gfx_append(gfx_decimal(gfx_append(card_line[1], "LONGEST RUN "), saved.longest_run / 60),
                   " SECONDS");
        break;
    case CARD_EMPTY:
        bios_printf("vireo demo: no saved progress on card 1\n");
        gfx_append(card_line[0], "NO SAVED PROGRESS");
        break;
    case CARD_DAMAGED:
        bios_printf("vireo demo: the saved progress is damaged: starting afresh\n");
        gfx_append(card_line[0], "SAVED PROGRESS DAMAGED");
        gfx_append(card_line[1], "STARTING AFRESH");
        break;
    default:
        bios_printf("vireo demo: card 1 cannot be read\n");
        gfx_append(card_line[0], "MEMORY CARD UNREADABLE");
        break;
    }
}

static void save_progress(uint32_t scene, uint32_t score, uint32_t run) {
    progress.last_scene = scene;
    if (score > progress.best_score) progress.best_score = score;
    if (run > progress.longest_run) progress.longest_run = run;
    progress.saves++;
    if (card_save(&progress) == 0) {
        bios_printf("vireo demo: progress saved: scene %d, best score %d, longest run %d frames, "
                    "saved %d times\n",
                    (int)scene + 1, (int)progress.best_score, (int)progress.longest_run,
                    (int)progress.saves);
    } else {
        progress.saves--;
        bios_printf("vireo demo: progress not saved: no room on card 1 or no card\n");
    }
}

/* ---- Title ---- */

static void loading_screen(void) {
    gfx_begin_frame();
    centred(116, "LOADING", GFX_RGB(128, 128, 128));
    gfx_end_frame();
    gfx_flush();
}

/* Reads the title from the disc into the heap and decodes it into VRAM at
   (TITLE_X, 0). 0, or -1 when it is missing, unreadable or damaged. */
static int load_title(void) {
    uint32_t lba, size, tables_size;
    if (cd_init() != 0) {
        bios_printf("vireo demo: the CD-ROM drive does not answer\n");
        return -1;
    }
    if (cd_find_file(TITLE_STREAM_PATH, &lba, &size) != 0 || size == 0 || size > TITLE_MAX ||
        size % 4 || cd_find_file(TITLE_TABLES_PATH, &lba, &tables_size) != 0 ||
        tables_size != TITLE_TABLES_SIZE) {
        bios_printf("vireo demo: no title picture on the disc\n");
        return -1;
    }
    /* The heap's blocks are word-aligned, as DMA wants them. */
    uint32_t *stream = bios_malloc(size);
    uint32_t *tables = bios_malloc(TITLE_TABLES_SIZE);
    int result = -1;
    if (!stream || !tables) {
        bios_printf("vireo demo: no room for the title picture\n");
    } else {
        const int got = cd_read_file(TITLE_STREAM_PATH, stream, size);
        const int got_tables = cd_read_file(TITLE_TABLES_PATH, tables, TITLE_TABLES_SIZE);
        if (got != (int)size || got_tables != TITLE_TABLES_SIZE) {
            bios_printf("vireo demo: the title picture cannot be read\n");
        } else {
            bios_printf("vireo demo: title picture read from the disc: %d bytes\n", got);
            result = title_decode(stream, size / 4, tables, TITLE_X, 0);
            if (result != 0) bios_printf("vireo demo: the title picture does not decode\n");
        }
    }
    bios_free(tables);
    bios_free(stream);
    return result;
}

/* The title screen until START is pressed (or for TITLE_FRAMES). */
static void title_screen(int have_title) {
    if (have_title)
        gfx_set_backdrop(TITLE_X, 0);
    else
        gfx_set_background(GFX_RGB(40, 24, 64));
    uint16_t before = 0xffff;
    for (uint32_t frame = 0; frame < TITLE_FRAMES; frame++) {
        const uint16_t now = pad_word();
        const int start = (uint16_t)~now & before & PAD_START;
        before = now;
        gfx_begin_frame();
        if (!have_title) centred(60, "VIREO", GFX_RGB(255, 200, 80));
        centred(166, card_line[0], GFX_RGB(128, 128, 128));
        centred(176, card_line[1], GFX_RGB(128, 128, 128));
        if (frame / 30 % 2 == 0) centred(206, "PRESS START", GFX_RGB(160, 160, 160));
        gfx_end_frame();
        if (start) break;
    }
    gfx_set_background(GFX_RGB(16, 24, 48));
}

/* ---- Scenes ---- */

static void play(void) {
    static char caption[40];
    uint32_t frame = 0, run = 0, scene = 0, paused = 0, best = progress.best_score;
    /* Buttons still held from the title screen count once released. */
    uint16_t ignored = (uint16_t)~pad_word();
    scene_caption = caption;
    bios_printf("vireo demo: scene 1: lights and glass\n");
    for (;;) {
        const uint32_t score = 100 * (scene_stats.turned / 256);
        if (score > best) best = score;
        gfx_decimal(gfx_append(gfx_decimal(gfx_append(caption, "SCORE "), score), "  BEST "), best);

        const uint16_t pad = pad_word();
        ignored &= (uint16_t)~pad;
        scene_frame(pad | ignored, frame++);
        if (!scene_stats.paused) run++;
        if (scene_stats.scene != scene) {
            scene = scene_stats.scene;
            bios_printf(scene ? "vireo demo: scene 2: fog\n"
                              : "vireo demo: scene 1: lights and glass\n");
        }
        if (scene_stats.paused != paused) {
            paused = scene_stats.paused;
            if (paused) {
                bios_printf("vireo demo: paused at frame %d\n", (int)frame - 1);
                save_progress(scene, score, run);
            } else {
                bios_printf("vireo demo: resumed\n");
            }
        }
    }
}

int main(void) {
    bios_printf("vireo demo: starting\n");
    /* The heap: from the end of the program to the stack's area. */
    const uint32_t heap = ((uint32_t)__bss_end + 15) & ~15u;
    bios_InitHeap((void *)heap, HEAP_END - heap);

    vblank = bios_OpenEvent(EVENT_VBLANK, SPEC_INTERRUPT, MODE_MARK, 0);
    bios_EnableEvent(vblank);
    bios_StartRCnt(3);
    bios_InitPAD(pad_buffers[0], sizeof pad_buffers[0], pad_buffers[1], sizeof pad_buffers[1]);
    bios_StartPAD();
    bios_ExitCriticalSection();

    gfx_init(wait_vblank);
    scene_init();
    loading_screen();

    card_start();
    card_status = card_load(&saved);
    progress = saved;
    describe_progress();

    const int have_title = load_title() == 0;
    title_screen(have_title);
    play();
    return 0;
}
