// A display back end in memory for tests of the graphics core: one or two
// malloc'ed buffers of a chosen size; each flip keeps a copy of the frame
// it presented and the colour of its first pixel. Flips may come from a
// test item's worker thread: what they record is kept under a lock, and a
// test can wait for a number of flips.
#pragma once

#include "graphics.h"

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct memory_backend {
  gr_backend base;  // first, so the back end pointer is the record's
  int width, height, row_bytes, buffers;
  std::vector<uint8_t> pixels[2];
  GRSurface surfaces[2];
  int current;
  int inits, flips, exits;
  std::vector<uint8_t> last_presented;  // guarded by lock
  GRSurface* last_presented_surface;
  std::vector<uint32_t> first_pixels;  // guarded by lock: (0, 0) of each flip
  mutable std::mutex lock;
  std::condition_variable flipped;  // signalled per flip
};

// Sets up `b` for a width x height display with rows of row_bytes (0 means
// width x 4) and one or two buffers.
void memory_backend_setup(memory_backend* b, int width, int height,
                          int row_bytes, int buffers);

// The pixel at (x, y) of the last presented frame as 0xRRGGBB.
uint32_t memory_backend_presented_rgb(const memory_backend* b, int x, int y);

// The first pixel (0xRRGGBB) of every frame presented so far, in order.
std::vector<uint32_t> memory_backend_first_pixels(const memory_backend* b);

// True once `count` frames in all have been presented (within `limit`).
bool memory_backend_wait_flips(memory_backend* b, size_t count,
                               std::chrono::milliseconds limit);

// The pixel at (x, y) of a surface as 0xRRGGBB.
uint32_t surface_rgb(const GRSurface* s, int x, int y);
