/* The demo's scenes (scene.h). */
#include "scene.h"

#include "../hw/hw.h"
#include "gfx.h"
#include "gte.h"

struct scene_stats scene_stats;
const char *scene_caption;

/* VRAM places of the textures: pages right of the two display buffers,
   colour tables below them. */
#define CRATE_X 384
#define FONT_X 448
#define FLOOR_X 512
#define CRATE_CLUT_X 320
#define FONT_CLUT_X 336
#define CLUT_Y 256

#define H 320       /* projection distance */
#define NEAR 120    /* polygons with a vertex nearer than this are dropped */
#define FLOOR_Y 200 /* the floor plane */
#define TEXT_Z 0
#define FLOOR_Z (GFX_OT_LEN - 2)
#define BACKGROUND GFX_RGB(16, 24, 48)

/* sin of i / 256 of a turn, 4.12, for the first quarter. */
static const int16_t quarter[65] = {
    0,    101,  201,  301,  401,  501,  601,  700,  799,  897,  995,  1092, 1189,
    1285, 1380, 1474, 1567, 1660, 1751, 1842, 1931, 2019, 2106, 2191, 2276, 2359,
    2440, 2520, 2598, 2675, 2751, 2824, 2896, 2967, 3035, 3102, 3166, 3229, 3290,
    3349, 3406, 3461, 3513, 3564, 3612, 3659, 3703, 3745, 3784, 3822, 3857, 3889,
    3920, 3948, 3973, 3996, 4017, 4036, 4052, 4065, 4076, 4085, 4091, 4095, 4096};

static int sine(int a) {
    a &= 255;
    if (a < 64) return quarter[a];
    if (a < 128) return quarter[128 - a];
    if (a < 192) return -quarter[a - 128];
    return -quarter[256 - a];
}
static int cosine(int a) {
    return sine(a + 64);
}

static void mat_mul(const gte_mat *a, const gte_mat *b, gte_mat *out) {
    gte_mat r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = (int16_t)((a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                                   a->m[i][2] * b->m[2][j]) >>
                                  12);
    *out = r;
}

/* Rotation about x by pitch, then about y by yaw (both in 256ths of a
   turn): Rx(pitch) x Ry(yaw). */
static void rotation(int pitch, int yaw, gte_mat *out) {
    const int sp = sine(pitch), cp = cosine(pitch), sy = sine(yaw), cy = cosine(yaw);
    const gte_mat rx = {
        {{4096, 0, 0}, {0, (int16_t)cp, (int16_t)-sp}, {0, (int16_t)sp, (int16_t)cp}}};
    const gte_mat ry = {
        {{(int16_t)cy, 0, (int16_t)sy}, {0, 4096, 0}, {(int16_t)-sy, 0, (int16_t)cy}}};
    mat_mul(&rx, &ry, out);
}

/* ---- Models ---- */

/* Crates: vertex n has x, y, z negative or positive by its bits 0, 1, 2. */
#define CRATE(s)                                                                                   \
    {                                                                                              \
        {-s, -s, -s, 0}, {s, -s, -s, 0}, {-s, s, -s, 0}, {s, s, -s, 0}, {-s, -s, s, 0},            \
            {s, -s, s, 0}, {-s, s, s, 0}, {s, s, s, 0},                                            \
    }
static const gte_vec crate_vertices[8] = CRATE(140);
static const gte_vec small_crate_vertices[8] = CRATE(80);
/* Faces as seen from outside: top-left, top-right, bottom-left,
   bottom-right; with the face normal. */
static const struct {
    uint8_t v[4];
    gte_vec normal;
} crate_faces[6] = {
    {{0, 1, 2, 3}, {0, 0, -4096, 0}}, {{5, 4, 7, 6}, {0, 0, 4096, 0}},
    {{4, 0, 6, 2}, {-4096, 0, 0, 0}}, {{1, 5, 3, 7}, {4096, 0, 0, 0}},
    {{4, 5, 0, 1}, {0, -4096, 0, 0}}, {{2, 3, 6, 7}, {0, 4096, 0, 0}},
};

/* The pyramid: apex, then the base corners front-left, front-right,
   back-right, back-left; normals point away from its middle. */
static const gte_vec pyramid_vertices[5] = {
    {0, -200, 0, 0},    {-150, 100, -150, 0}, {150, 100, -150, 0},
    {150, 100, 150, 0}, {-150, 100, 150, 0},
};
static const gte_vec pyramid_normals[5] = {
    {0, -4096, 0, 0},      {-2731, 1365, -2731, 0}, {2731, 1365, -2731, 0},
    {2731, 1365, 2731, 0}, {-2731, 1365, 2731, 0},
};
/* Triangles clockwise on the screen when seen from outside. */
static const uint8_t pyramid_faces[6][3] = {
    {0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}, {1, 2, 4}, {3, 4, 2},
};

/* The glass panel: a quad standing across the view, double-sided. */
static const gte_vec glass_vertices[4] = {
    {-130, -190, 0, 0},
    {130, -190, 0, 0},
    {-130, 150, 0, 0},
    {130, 150, 0, 0},
};

#define FLOOR_N 6 /* tiles a side */
#define FLOOR_TILE 200
static gte_vec floor_vertices[(FLOOR_N + 1) * (FLOOR_N + 1)];

/* ---- Textures ---- */

static uint16_t crate_texture[16 * 64]; /* 64 x 64 texels, 4 bits each */
static uint16_t crate_clut[16];
static uint16_t floor_texture[64 * 64]; /* 64 x 64, 15-bit */
static uint16_t crate_page, crate_clut_word, floor_page;

static uint16_t bgr(int r, int g, int b) {
    return (uint16_t)(r | g << 5 | b << 10);
}

static void make_textures(void) {
    /* The crate: 8 x 8 checks of two woods in a dark frame. */
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            unsigned index = ((x >> 3) ^ (y >> 3)) & 1 ? 1 : 2;
            if (x < 3 || y < 3 || x > 60 || y > 60) index = 3;
            crate_texture[y * 16 + x / 4] |= (uint16_t)(index << (x & 3) * 4);
        }
    crate_clut[1] = bgr(28, 16, 6);
    crate_clut[2] = bgr(30, 26, 18);
    crate_clut[3] = bgr(10, 5, 2);
    /* The floor: red across, green down, blue fading out, with a grid
       line on the tile's edges. */
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            uint16_t c = bgr(x / 2, y / 2, 31 - (x + y) / 4);
            if (x == 0 || y == 0) c = bgr(31, 31, 31);
            floor_texture[y * 64 + x] = c;
        }
    gfx_load_image(CRATE_X, 0, 16, 64, crate_texture);
    gfx_load_image(CRATE_CLUT_X, CLUT_Y, 16, 1, crate_clut);
    gfx_load_image(FLOOR_X, 0, 64, 64, floor_texture);
    crate_page = gfx_tpage(CRATE_X, 0, GFX_TEX4, GFX_BLEND_HALF);
    crate_clut_word = gfx_clut(CRATE_CLUT_X, CLUT_Y);
    floor_page = gfx_tpage(FLOOR_X, 0, GFX_TEX15, GFX_BLEND_HALF);
}

/* ---- Lighting ---- */

/* Light directions (towards the lights) in the world, one a row: a key
   light from the upper left front, a fill light from the right back. */
static const gte_mat world_lights = {{{-1774, -2364, -2896}, {2896, -1024, 2660}, {0, 0, 0}}};
/* Light colours, one a column: warm white and pale blue. */
static const gte_mat light_colours = {{{3900, 900, 0}, {3700, 1200, 0}, {3300, 2000, 0}}};

/* Depth cueing of scene 2: none at 900, full at 3300. */
#define FOG_NEAR 900
#define FOG_FAR 3300

/* ---- State ---- */

static struct {
    int yaw, pitch, distance;
    uint32_t spin;
    uint16_t previous; /* the last pad word, for presses */
    uint32_t scene, paused;
} view;

/* Screen positions and depths of a model's vertices. */
static uint32_t sxy[(FLOOR_N + 1) * (FLOOR_N + 1)];
static uint16_t sz[(FLOOR_N + 1) * (FLOOR_N + 1)];

void scene_init(void) {
    set_status(get_status() | 0x40000000); /* coprocessor 2 usable */
    make_textures();
    gfx_font_load(FONT_X, 0, FONT_CLUT_X, CLUT_Y);
    gfx_set_background(BACKGROUND);

    for (int z = 0; z <= FLOOR_N; z++)
        for (int x = 0; x <= FLOOR_N; x++) {
            gte_vec *v = &floor_vertices[z * (FLOOR_N + 1) + x];
            v->x = (int16_t)((x - FLOOR_N / 2) * FLOOR_TILE);
            v->y = FLOOR_Y;
            v->z = (int16_t)((z - FLOOR_N / 2) * FLOOR_TILE);
        }

    GTE_CTC2(24, (GFX_WIDTH / 2) << 16);
    GTE_CTC2(25, (GFX_HEIGHT / 2) << 16);
    GTE_CTC2(26, H);
    GTE_CTC2(27, 0);
    GTE_CTC2(28, 0);
    GTE_CTC2(29, 4096 / 24); /* OTZ = the mean depth / 8 */
    GTE_CTC2(30, 4096 / 32);
    gte_set_colour(&light_colours, 400, 400, 560);
    GTE_CTC2(21, 16 * 16); /* the far colour: the background, 8.4 */
    GTE_CTC2(22, 24 * 16);
    GTE_CTC2(23, 48 * 16);

    RCNT_MODE(2) = 0x200; /* counter 2 at the system clock / 8 */

    view.yaw = 20;
    view.pitch = 18;
    view.distance = 1500;
    view.spin = 0;
    view.previous = 0xffff;
    view.scene = 0;
    view.paused = 0;
    scene_stats.turned = 0;
}

/* Projects n vertices with the GTE's current rotation, three at a time. */
static void project(const gte_vec *v, int n) {
    uint32_t xy[3];
    for (int i = 0; i < n; i += 3) {
        const int b = i + 1 < n ? i + 1 : i, c = i + 2 < n ? i + 2 : i;
        gte_load3(&v[i], &v[b], &v[c]);
        GTE_RTPT();
        GTE_SWC2(12, &xy[0]);
        GTE_SWC2(13, &xy[1]);
        GTE_SWC2(14, &xy[2]);
        sxy[i] = xy[0];
        sz[i] = (uint16_t)GTE_MFC2(17);
        if (b != i) {
            sxy[b] = xy[1];
            sz[b] = (uint16_t)GTE_MFC2(18);
        }
        if (c != i) {
            sxy[c] = xy[2];
            sz[c] = (uint16_t)GTE_MFC2(19);
        }
    }
}

/* Twice the signed screen area of three projected vertices by NCLIP:
   positive when they run clockwise on the screen. */
static int32_t area(int a, int b, int c) {
    GTE_MTC2(12, sxy[a]);
    GTE_MTC2(13, sxy[b]);
    GTE_MTC2(14, sxy[c]);
    GTE_NCLIP();
    return (int32_t)GTE_MFC2(24);
}

static int too_near(const uint8_t *v, int n) {
    for (int i = 0; i < n; i++)
        if (sz[v[i]] < NEAR) return 1;
    return 0;
}

/* The table entry of a quad by AVSZ4. */
static uint32_t depth4(int a, int b, int c, int d) {
    GTE_MTC2(16, sz[a]);
    GTE_MTC2(17, sz[b]);
    GTE_MTC2(18, sz[c]);
    GTE_MTC2(19, sz[d]);
    GTE_AVSZ4();
    return GTE_MFC2(7) & 0xffff;
}

/* Puts an object with model rotation (pitch, yaw) at world position p
   into the GTE: rotation camera x model, translation camera x p + the
   view distance; the light matrix turned into the model's frame. */
static void place(const gte_mat *camera, int pitch, int yaw, int px, int py, int pz) {
    gte_mat model, both, lights;
    rotation(pitch, yaw, &model);
    mat_mul(camera, &model, &both);
    const int tx = (camera->m[0][0] * px + camera->m[0][1] * py + camera->m[0][2] * pz) >> 12;
    const int ty = (camera->m[1][0] * px + camera->m[1][1] * py + camera->m[1][2] * pz) >> 12;
    const int tz = (camera->m[2][0] * px + camera->m[2][1] * py + camera->m[2][2] * pz) >> 12;
    gte_set_rotation(&both, tx, ty, tz + view.distance);
    mat_mul(&world_lights, &model, &lights);
    gte_set_light(&lights);
}

/* A crate at the GTE's current placement: back faces culled by NCLIP,
   depth by AVSZ4, each face lit by NCCS (or by NCDS with fog). */
static void draw_crate(const gte_vec *vertices, int fog) {
    project(vertices, 8);
    uint32_t faces = 0;
    for (int f = 0; f < 6; f++) {
        const uint8_t *v = crate_faces[f].v;
        if (area(v[0], v[1], v[2]) <= 0) {
            scene_stats.culled++;
            continue;
        }
        if (too_near(v, 4)) continue;
        const uint32_t z = depth4(v[0], v[1], v[2], v[3]);
        gte_load1(&crate_faces[f].normal);
        GTE_MTC2(6, 0x2c808080);
        if (fog) {
            int32_t mean = (sz[v[0]] + sz[v[1]] + sz[v[2]] + sz[v[3]]) / 4;
            int32_t cue = (mean - FOG_NEAR) * 4096 / (FOG_FAR - FOG_NEAR);
            GTE_MTC2(8, cue < 0 ? 0 : cue > 4096 ? 4096 : cue);
            GTE_NCDS();
        } else {
            GTE_NCCS();
        }
        struct gfx_poly p;
        p.rgb[0] = GTE_MFC2(22);
        for (int i = 0; i < 4; i++)
            p.xy[i] = sxy[v[i]];
        p.uv[0] = GFX_UV(0, 0);
        p.uv[1] = GFX_UV(63, 0);
        p.uv[2] = GFX_UV(0, 63);
        p.uv[3] = GFX_UV(63, 63);
        p.tpage = crate_page;
        p.clut = crate_clut_word;
        gfx_add_poly(z, GFX_TEXTURED | GFX_QUAD, &p);
        faces++;
    }
    if (faces > scene_stats.crate_faces) scene_stats.crate_faces = faces;
    scene_stats.drawn += faces;
}

/* The pyramid: each face by RTPT, NCLIP, AVSZ3 and NCCT on its three
   vertex normals, drawn as a Gouraud triangle. */
static void draw_pyramid(void) {
    for (int f = 0; f < 6; f++) {
        const uint8_t *v = pyramid_faces[f];
        gte_load3(&pyramid_vertices[v[0]], &pyramid_vertices[v[1]], &pyramid_vertices[v[2]]);
        GTE_RTPT();
        GTE_NCLIP();
        if ((int32_t)GTE_MFC2(24) <= 0) {
            scene_stats.culled++;
            continue;
        }
        if (GTE_MFC2(17) < NEAR || GTE_MFC2(18) < NEAR || GTE_MFC2(19) < NEAR) continue;
        struct gfx_poly p;
        GTE_SWC2(12, &p.xy[0]);
        GTE_SWC2(13, &p.xy[1]);
        GTE_SWC2(14, &p.xy[2]);
        GTE_AVSZ3();
        const uint32_t z = GTE_MFC2(7) & 0xffff;
        gte_load3(&pyramid_normals[v[0]], &pyramid_normals[v[1]], &pyramid_normals[v[2]]);
        GTE_MTC2(6, 0x30b4d250); /* its own colour */
        GTE_NCCT();
        GTE_SWC2(20, &p.rgb[0]);
        GTE_SWC2(21, &p.rgb[1]);
        GTE_SWC2(22, &p.rgb[2]);
        gfx_add_poly(z, GFX_GOURAUD, &p);
        scene_stats.drawn++;
    }
}

/* The glass: semi-transparent (half and half), Gouraud-coloured from pale
   cyan at the top to deep blue at the bottom, seen from both sides. */
static void draw_glass(void) {
    static const uint8_t v[4] = {0, 1, 2, 3};
    project(glass_vertices, 4);
    if (too_near(v, 4)) return;
    struct gfx_poly p;
    for (int i = 0; i < 4; i++)
        p.xy[i] = sxy[i];
    p.rgb[0] = p.rgb[1] = GFX_RGB(150, 230, 255);
    p.rgb[2] = p.rgb[3] = GFX_RGB(20, 60, 200);
    p.tpage = gfx_tpage(0, 0, GFX_TEX4, GFX_BLEND_HALF);
    gfx_add_poly(depth4(0, 1, 2, 3), GFX_QUAD | GFX_GOURAUD | GFX_SEMI, &p);
    scene_stats.drawn++;
}

/* The floor: 15-bit tiles behind everything else. */
static void draw_floor(const gte_mat *camera) {
    gte_set_rotation(camera, 0, 0, view.distance);
    project(floor_vertices, (FLOOR_N + 1) * (FLOOR_N + 1));
    for (int z = 0; z < FLOOR_N; z++)
        for (int x = 0; x < FLOOR_N; x++) {
            const int i = z * (FLOOR_N + 1) + x;
            /* Far edge first, so the tile reads the right way up. */
            const uint8_t v[4] = {(uint8_t)(i + FLOOR_N + 1), (uint8_t)(i + FLOOR_N + 2),
                                  (uint8_t)i, (uint8_t)(i + 1)};
            if (too_near(v, 4)) continue;
            struct gfx_poly p;
            for (int k = 0; k < 4; k++)
                p.xy[k] = sxy[v[k]];
            p.rgb[0] = GFX_RGB(128, 128, 128);
            p.uv[0] = GFX_UV(0, 0);
            p.uv[1] = GFX_UV(63, 0);
            p.uv[2] = GFX_UV(0, 63);
            p.uv[3] = GFX_UV(63, 63);
            p.tpage = floor_page;
            p.clut = 0;
            gfx_add_poly(FLOOR_Z, GFX_TEXTURED | GFX_RAW | GFX_QUAD, &p);
            scene_stats.drawn++;
        }
}

static void draw_text(uint32_t frame) {
    char line[40];
    gfx_decimal(gfx_append(line, "FRAME "), frame);
    gfx_text(TEXT_Z, 8, 14, line, GFX_RGB(128, 128, 128));
    gfx_decimal(gfx_append(line, "CYCLES "), scene_stats.cycles);
    gfx_text(TEXT_Z, 8, 24, line, GFX_RGB(128, 128, 128));
    if (scene_caption) gfx_text(TEXT_Z, 8, 34, scene_caption, GFX_RGB(128, 128, 128));
    gfx_text(TEXT_Z, 8, 222, view.scene ? "SCENE 2: FOG" : "SCENE 1: LIGHTS AND GLASS",
             GFX_RGB(128, 120, 40));
    if (view.paused) gfx_text(TEXT_Z, 136, 116, "PAUSED", GFX_RGB(128, 40, 40));
}

static uint32_t counter(void) {
    return RCNT_VALUE(2) & 0xffff;
}

void scene_frame(uint16_t pad_word, uint32_t frame) {
    const uint32_t start = counter();
    const uint16_t held = (uint16_t)~pad_word;
    const uint16_t pressed = held & view.previous; /* held now, released before */
    view.previous = pad_word;

    if (pressed & PAD_START) view.paused ^= 1;
    if (pressed & PAD_TRIANGLE) view.scene ^= 1;
    const int turn = (held & PAD_LEFT ? 2 : 0) - (held & PAD_RIGHT ? 2 : 0);
    view.yaw += turn;
    scene_stats.turned += (uint32_t)(turn < 0 ? -turn : turn);
    if (held & PAD_UP && view.pitch < 60) view.pitch += 1;
    if (held & PAD_DOWN && view.pitch > -20) view.pitch -= 1;
    if (held & PAD_CROSS && view.distance > 700) view.distance -= 16;
    if (held & PAD_CIRCLE && view.distance < 3000) view.distance += 16;
    if (!view.paused) view.spin++;

    scene_stats.drawn = scene_stats.culled = scene_stats.crate_faces = 0;
    scene_stats.scene = view.scene;
    scene_stats.paused = view.paused;

    gfx_begin_frame();
    gte_mat camera;
    rotation(view.pitch, view.yaw, &camera);
    draw_floor(&camera);
    if (view.scene == 0) {
        place(&camera, (int)view.spin / 2, (int)view.spin, -300, -40, 0);
        draw_crate(crate_vertices, 0);
        place(&camera, 0, -(int)view.spin, 300, 0, 80);
        draw_pyramid();
        place(&camera, 0, -20, 0, 0, -340);
        draw_glass();
    } else {
        for (int k = 0; k < 9; k++) {
            const int x = (k % 3 - 1) * 380, z = (k / 3 - 1) * 380;
            place(&camera, (int)view.spin + k * 28, (int)view.spin * 2 + k * 40, x, 60, z);
            draw_crate(small_crate_vertices, 1);
        }
    }
    draw_text(frame);
    const uint32_t end = counter();
    /* The counter runs from 0 to 0xfffe and starts again. */
    scene_stats.cycles = 8 * (end >= start ? end - start : end + 0xffff - start);
    gfx_end_frame();
}
