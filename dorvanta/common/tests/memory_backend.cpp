/*
 * Implements the display callbacks of the graphics core over plain memory, so that tests can look
 * at what was presented. Setup fills the callback table and points the surfaces at their pixels;
 * init then hands out the current surface, and each flip copies it, records it and returns the
 * surface to draw next. The records are shared between the flipping thread and the test under the
 * lock. Setup writes them without it, so it must finish before another thread can flip.
 */
#include "memory_backend.h"

#include <string.h>

static GRSurface* mem_init(gr_backend* backend) {
  memory_backend* b = (memory_backend*)backend;
  b->inits++;
  return &b->surfaces[b->current];
}

static GRSurface* mem_flip(gr_backend* backend) {
  memory_backend* b = (memory_backend*)backend;
  GRSurface* shown = &b->surfaces[b->current];
  {
    // The block releases the lock before notify_all, so a woken waiter can take it at once.
    std::lock_guard<std::mutex> hold(b->lock);
    b->last_presented.assign(shown->data,
                             shown->data + (size_t)b->row_bytes * b->height);
    b->first_pixels.push_back(surface_rgb(shown, 0, 0));
    b->last_presented_surface = shown;
    b->flips++;
  }
  b->flipped.notify_all();
  // With two buffers current runs 0, 1, 0; with one, or while the flag is set, the same surface is
  // handed out again.
  if (!gr_tp_flag_get()) b->current = (b->current + 1) % b->buffers;
  return &b->surfaces[b->current];
}

static void mem_blank(gr_backend*, bool) {}
static void mem_exit(gr_backend* backend) {
  ((memory_backend*)backend)->exits++;
}

void memory_backend_setup(memory_backend* b, int width, int height,
                          int row_bytes, int buffers) {
  b->base = {mem_init, mem_flip, mem_blank, mem_exit};
  b->width = width;
  b->height = height;
  b->row_bytes = row_bytes ? row_bytes : width * 4;
  // Must be 1 or 2: it is the modulus in mem_flip, and only two surfaces exist.
  b->buffers = buffers;
  b->current = 0;
  b->inits = b->flips = b->exits = 0;
  b->last_presented.clear();
  b->first_pixels.clear();
  b->last_presented_surface = nullptr;
  for (int i = 0; i < 2; i++) {
    b->pixels[i].assign((size_t)b->row_bytes * height, 0);
    // The surface borrows the vector's storage, so a later setup can leave earlier data pointers
    // dangling.
    b->surfaces[i] = {width, height, b->row_bytes, 4, b->pixels[i].data()};
  }
}

uint32_t surface_rgb(const GRSurface* s, int x, int y) {
  const uint8_t* p = s->data + (size_t)y * s->row_bytes + (size_t)x * 4;
  return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
}

std::vector<uint32_t> memory_backend_first_pixels(const memory_backend* b) {
  std::lock_guard<std::mutex> hold(b->lock);
  return b->first_pixels;
}

bool memory_backend_wait_flips(memory_backend* b, size_t count,
                               std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(b->lock);
  // The count runs from setup, so frames flipped before the call count too and may end the wait
  // immediately.
  return b->flipped.wait_for(hold, limit,
                             [&] { return b->first_pixels.size() >= count; });
}

uint32_t memory_backend_presented_rgb(const memory_backend* b, int x, int y) {
  std::lock_guard<std::mutex> hold(b->lock);
  const uint8_t* p =
      b->last_presented.data() + (size_t)y * b->row_bytes + (size_t)x * 4;
  return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
}
