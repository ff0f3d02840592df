// The graphics core: the draw surface, the current colour, fills, points,
// blits, the 180-degree turn and page flips through the chosen back end.
#include "graphics.h"

#include <cutils/properties.h>
#include <pthread.h>

#include <stdio.h>
#include <string.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

struct gr_colour {
  unsigned char r, g, b, a;
};

// Drawing state: changed from the main thread and test workers without a
// common lock, as the program draws. gr_draw and s_rotate_type keep their
// own names; gr_testing_reset() puts all of it back.
struct gr_core_state {
  gr_colour colour;
  gr_backend* backend;
  int tp_flag;  // the touch-drawing flag (gr_tp_flag)
};

static gr_core_state s_gr = {{255, 255, 255, 255}, NULL, 0};
static GRSurface* gr_draw = NULL;
static int s_rotate_type = -1;

int gr_tp_flag_get(void) {
  return s_gr.tp_flag;
}
int gr_rotate_get(void) {
  return s_rotate_type;
}

int gr_init_backend(gr_backend* backend) {
  GRSurface* surface = backend ? backend->init(backend) : NULL;
  if (surface == NULL) return -1;
  s_gr.backend = backend;
  gr_draw = surface;
  return 0;
}

int gr_init(void) {
  freetype_init();
  gr_initRotate();
  gr_backend* adf = open_adf();
  if (adf && gr_init_backend(adf) == 0) return 0;
  if (adf) adf->exit(adf);
  if (gr_init_backend(open_fbdev()) == 0) return 0;
  s_gr.backend = NULL;
  gr_draw = NULL;
  return -1;
}

int gr_fb_width(void) {
  return gr_draw ? gr_draw->width : 0;
}
int gr_fb_height(void) {
  return gr_draw ? gr_draw->height : 0;
}
int gr_get_width(GRSurface* surface) {
  return surface ? surface->width : 0;
}
int gr_get_height(GRSurface* surface) {
  return surface ? surface->height : 0;
}
gr_backend* gr_backend_get(void) {
  return s_gr.backend;
}
GRSurface* gr_draw_get(void) {
  return gr_draw;
}

void gr_color(unsigned char r, unsigned char g, unsigned char b,
              unsigned char a) {
  s_gr.colour = {r, g, b, a};
}

void gr_tp_flag(int flag) {
  s_gr.tp_flag = flag;
}

// n / 255 for 0 <= n <= 255 * 255, without a divide: exact over that
// range, and every step fits in 16 bits, so the loops below vectorise on
// 16-bit lanes.
static inline unsigned div255(unsigned n) {
  return (n + 1 + (n >> 8)) >> 8;
}

static inline unsigned char blend(unsigned char colour, unsigned char old,
                                  unsigned a) {
  return (unsigned char)div255(colour * a + old * (255 - a));
}

#if defined(__x86_64__) && defined(__GNUC__)
static bool have_avx2(void) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Eight pixels at a time with AVX2, for processors that have it (chosen at
// run time); returns how many pixels it wrote.
__attribute__((target("avx2"))) static int write_run_avx2(
    unsigned char* __restrict px, int count, uint32_t rgb) {
  const __m256i keep = _mm256_set1_epi32((int)0xff000000u);
  const __m256i colour = _mm256_set1_epi32((int)rgb);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i* p = (__m256i*)(px + (size_t)i * 4);
    __m256i old = _mm256_loadu_si256(p);
    _mm256_storeu_si256(p,
                        _mm256_or_si256(_mm256_and_si256(old, keep), colour));
  }
  return i;
}
#endif

// Writes R, G, B of `count` 4-byte pixels, leaving each fourth byte. Each
// pixel is one 32-bit word (copied in and out with memcpy, so rows need no
// particular alignment), masked and written whole; on x86 with AVX2, eight
// words at a time.
static void write_run(unsigned char* __restrict px, int count, gr_colour c) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint32_t rgb =
      (uint32_t)c.r | ((uint32_t)c.g << 8) | ((uint32_t)c.b << 16);
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2()) i = write_run_avx2(px, count, rgb);
#endif
  for (; i < count; i++) {
    uint32_t w;
    memcpy(&w, px + (size_t)i * 4, 4);
    w = (w & 0xff000000u) | rgb;
    memcpy(px + (size_t)i * 4, &w, 4);
  }
#else
  for (int i = 0; i < count; i++, px += 4)
    px[0] = c.r, px[1] = c.g, px[2] = c.b;
#endif
}

// div255 on the two 16-bit halves of a word at once (each half at most
// 255 * 255, so no carry crosses into the other half).
static inline uint32_t div255_pair(uint32_t n) {
  return ((n + 0x00010001u + ((n >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels at a time as 16-bit lanes of AVX2, for processors that have
// it (chosen at run time); returns how many pixels it blended.
__attribute__((target("avx2"))) static int blend_run_avx2(
    unsigned char* __restrict px, int count, gr_colour c) {
  const unsigned a = c.a, ia = 255 - c.a;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i ia16 = _mm256_set1_epi16((short)ia);
  const short r = (short)(c.r * a), g = (short)(c.g * a), b = (short)(c.b * a);
  const __m256i ca =
      _mm256_setr_epi16(r, g, b, 0, r, g, b, 0, r, g, b, 0, r, g, b, 0);
  const __m256i keep = _mm256_set1_epi32((int)0xff000000u);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    unsigned char* p = px + (size_t)i * 4;
    __m256i old = _mm256_loadu_si256((const __m256i*)p);
    __m256i lo = _mm256_unpacklo_epi8(old, zero);
    __m256i hi = _mm256_unpackhi_epi8(old, zero);
    lo = _mm256_add_epi16(_mm256_mullo_epi16(lo, ia16), ca);
    hi = _mm256_add_epi16(_mm256_mullo_epi16(hi, ia16), ca);
    lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(lo, one), _mm256_srli_epi16(lo, 8)),
        8);
    hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(hi, one), _mm256_srli_epi16(hi, 8)),
        8);
    // Unpacking and packing both work within each 128-bit half, so the
    // bytes come back in their places.
    __m256i v = _mm256_packus_epi16(lo, hi);
    v = _mm256_or_si256(_mm256_andnot_si256(keep, v),
                        _mm256_and_si256(keep, old));
    _mm256_storeu_si256((__m256i*)p, v);
  }
  return i;
}
#endif

// Blends R, G, B of `count` 4-byte pixels with the colour at alpha c.a
// ((colour * a + old * (255 - a)) / 255 per channel), leaving each fourth
// byte. Every step fits 16 bits, so on x86 the pixels are worked on as
// 16-bit vector lanes (AVX2 where the processor has it, else SSE2);
// elsewhere, and for the last pixels, R and B are blended together as the
// two 16-bit halves of one word, G alone.
static void blend_run(unsigned char* __restrict px, int count, gr_colour c) {
  const unsigned a = c.a, ia = 255 - c.a;
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2()) i = blend_run_avx2(px, count, c);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i ia16 = _mm_set1_epi16((short)ia);
  // The colour's share of each byte of two pixels (the fourth byte's is 0),
  // and the kept fourth bytes.
  const short r = (short)(c.r * a), g = (short)(c.g * a), b = (short)(c.b * a);
  const __m128i ca = _mm_setr_epi16(r, g, b, 0, r, g, b, 0);
  const __m128i keep = _mm_set1_epi32((int)0xff000000u);
  for (; i + 4 <= count; i += 4) {
    unsigned char* p = px + (size_t)i * 4;
    __m128i old = _mm_loadu_si128((const __m128i*)p);
    __m128i lo = _mm_unpacklo_epi8(old, zero),
            hi = _mm_unpackhi_epi8(old, zero);
    lo = _mm_add_epi16(_mm_mullo_epi16(lo, ia16), ca);
    hi = _mm_add_epi16(_mm_mullo_epi16(hi, ia16), ca);
    lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
    __m128i v = _mm_packus_epi16(lo, hi);
    v = _mm_or_si128(_mm_andnot_si128(keep, v), _mm_and_si128(keep, old));
    _mm_storeu_si128((__m128i*)p, v);
  }
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint32_t rb_a = c.r * a | (c.b * a) << 16, g_a = c.g * a;
  for (; i < count; i++) {
    uint32_t w;
    memcpy(&w, px + (size_t)i * 4, 4);
    uint32_t rb = div255_pair(rb_a + (w & 0x00ff00ffu) * ia);
    uint32_t g = div255_pair(g_a + ((w >> 8) & 0xffu) * ia);
    w = (w & 0xff000000u) | rb | (g << 8);
    memcpy(px + (size_t)i * 4, &w, 4);
  }
#else
  for (; i < count; i++) {
    unsigned char* q = px + (size_t)i * 4;
    q[0] = (unsigned char)div255(c.r * a + q[0] * ia);
    q[1] = (unsigned char)div255(c.g * a + q[1] * ia);
    q[2] = (unsigned char)div255(c.b * a + q[2] * ia);
  }
#endif
}

void gr_clear(void) {
  GRSurface* s = gr_draw;
  if (s == NULL) return;
  gr_colour c = s_gr.colour;
  if (c.r == c.g && c.g == c.b) {
    memset(s->data, c.r, (size_t)s->height * s->row_bytes);
    return;
  }
  for (int y = 0; y < s->height; y++)
    write_run(s->data + (size_t)y * s->row_bytes, s->width, c);
}

void gr_fill(int x1, int y1, int x2, int y2) {
  GRSurface* s = gr_draw;
  gr_colour c = s_gr.colour;
  if (s == NULL || c.a == 0) return;
  if (x1 < 0 || x1 >= s->width || y1 < 0 || y1 >= s->height || x2 < 1 ||
      x2 > s->width || y2 < 1 || y2 > s->height || x2 <= x1)
    return;
  for (int y = y1; y < y2; y++) {
    unsigned char* px = s->data + (size_t)y * s->row_bytes + (size_t)x1 * 4;
    if (c.a == 255)
      write_run(px, x2 - x1, c);
    else
      blend_run(px, x2 - x1, c);
  }
}

void gr_draw_point(int x, int y) {
  GRSurface* s = gr_draw;
  gr_colour c = s_gr.colour;
  if (s == NULL || c.a == 0 || x < 0 || y < 0 || x >= s->width ||
      y >= s->height)
    return;
  unsigned char* px = s->data + (size_t)y * s->row_bytes + (size_t)x * 4;
  if (c.a == 255)
    write_run(px, 1, c);
  else
    blend_run(px, 1, c);
}

// A w x h block at (x, y) lies wholly inside `s`.
static bool block_inside(const GRSurface* s, int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && x < s->width && y < s->height && w > 0 && h > 0 &&
         (long long)x + w <= s->width && (long long)y + h <= s->height;
}

void gr_blit(GRSurface* source, int sx, int sy, int w, int h, int dx, int dy) {
  GRSurface* s = gr_draw;
  if (s == NULL || source == NULL) return;
  if (source->pixel_bytes != s->pixel_bytes) {
    printf("gr_blit: source has wrong format\n");
    return;
  }
  if (!block_inside(s, dx, dy, w, h) || !block_inside(source, sx, sy, w, h))
    return;
  size_t px = (size_t)s->pixel_bytes;
  for (int i = 0; i < h; i++)
    memmove(s->data + (size_t)(dy + i) * s->row_bytes + dx * px,
            source->data + (size_t)(sy + i) * source->row_bytes + sx * px,
            (size_t)w * px);
}

void gr_rotate_180(GRSurface* destination, GRSurface* source) {
  if (destination == NULL || source == NULL ||
      destination->width != source->width ||
      destination->height != source->height || source->pixel_bytes != 4 ||
      destination->pixel_bytes != 4)
    return;
  int w = source->width, h = source->height;
  for (int i = 0; i < h; i++) {
    const uint32_t* src =
        (const uint32_t*)(source->data + (size_t)i * source->row_bytes);
    uint32_t* dst = (uint32_t*)(destination->data +
                                (size_t)(h - 1 - i) * destination->row_bytes);
    for (int j = 0; j < w; j++) dst[w - 1 - j] = src[j];
  }
}

// Flips come from the main thread and from camera frame threads: one lock
// keeps the back end's buffer switch and gr_draw in step.
static pthread_mutex_t s_flip_mutex = PTHREAD_MUTEX_INITIALIZER;

static void flip_locked(void) {
  if (s_gr.backend == NULL || gr_draw == NULL) return;
  GRSurface* shown = gr_draw;
  GRSurface* next = s_gr.backend->flip(s_gr.backend);
  if (next == NULL) return;
  gr_draw = next;
  // A single-buffered back end gives the same surface back: nothing to copy.
  if (s_gr.tp_flag || next == shown || next->data == shown->data) return;
  size_t shown_len = (size_t)shown->height * shown->row_bytes;
  size_t next_len = (size_t)next->height * next->row_bytes;
  memcpy(next->data, shown->data, shown_len < next_len ? shown_len : next_len);
}

void gr_flip(void) {
  pthread_mutex_lock(&s_flip_mutex);
  flip_locked();
  pthread_mutex_unlock(&s_flip_mutex);
}

void gr_present_frame(void (*draw)(GRSurface* surface, void* arg), void* arg) {
  pthread_mutex_lock(&s_flip_mutex);
  if (s_gr.backend != NULL && gr_draw != NULL) {
    draw(gr_draw, arg);
    int tp_flag = s_gr.tp_flag;
    s_gr.tp_flag = 1;
    flip_locked();
    s_gr.tp_flag = tp_flag;
  }
  pthread_mutex_unlock(&s_flip_mutex);
}

int gr_initRotate(void) {
  if (s_rotate_type != -1) return s_rotate_type;
  static const struct {
    const char* value;
    int type;
    const char* message;
  } kRotations[] = {
      {"0", 0, "rotate: rotate 0 support"},
      {"90", 1, "warning: rotate 90 not support"},
      {"180", 2, "rotate: rotate 180 support"},
      {"270", 3, "rotate: rotate 270 not support"},
  };
  char value[PROPERTY_VALUE_MAX];
  property_get("ro.sf.hwrotation", value, "0");
  printf("in %s: ro.sf.hwrotation=%s\n", __func__, value);
  for (const auto& r : kRotations) {
    if (strcmp(value, r.value) == 0) {
      printf("%s\n", r.message);
      s_rotate_type = r.type;
    }
  }
  return s_rotate_type;
}

void gr_testing_reset(void) {
  s_gr = {{255, 255, 255, 255}, NULL, 0};
  gr_draw = NULL;
  s_rotate_type = -1;
}

void text_blend(const unsigned char* src, int src_pitch, unsigned char* dst,
                int dst_row_bytes, int width, int height) {
  gr_colour c = s_gr.colour;
  for (int row = 0; row < height; row++) {
    const unsigned char* cov = src + (size_t)row * src_pitch;
    unsigned char* px = dst + (size_t)row * dst_row_bytes;
    for (int i = 0; i < width; i++, px += 4) {
      unsigned a = c.a == 255 ? cov[i] : div255(cov[i] * c.a);
      if (a == 0) continue;
      if (a == 255) {
        px[0] = c.r, px[1] = c.g, px[2] = c.b;
      } else {
        px[0] = blend(c.r, px[0], a);
        px[1] = blend(c.g, px[1], a);
        px[2] = blend(c.b, px[2], a);
      }
    }
  }
}
