// The frame on display and PNG screenshots of it.
#include <devices/sim_devices.h>

#include "sim_files.h"

#include <platform/phone_root.h>
#include <platform/root_files.h>

#include <fcntl.h>
#include <limits.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int sim_display_frame(struct sim_frame* frame) {
  char text[PATH_MAX + 128], node[PATH_MAX];
  memset(frame, 0, sizeof *frame);
  if (sim_read_file(SIM_DISPLAY_RECORD, text, sizeof text) <= 0 ||
      !sim_word_str(text, "node", node, sizeof node))
    return -1;
  long offset = sim_word_long(text, "offset", -1);
  int w = (int)sim_word_long(text, "width", 0),
      h = (int)sim_word_long(text, "height", 0);
  int pitch = (int)sim_word_long(text, "pitch", 0),
      bytes = (int)sim_word_long(text, "pixel_bytes", 0);
  if (offset < 0 || w <= 0 || h <= 0 || bytes <= 0 || pitch < w * bytes)
    return -1;
  size_t len = (size_t)pitch * (size_t)h;
  uint8_t* pixels = (uint8_t*)malloc(len);
  int fd = phone_open_regular(node, O_RDONLY, 0);
  ssize_t got = fd < 0 || pixels == NULL ? -1 : pread(fd, pixels, len, offset);
  if (fd >= 0) close(fd);
  if (got != (ssize_t)len) {
    free(pixels);
    return -1;
  }
  *frame = {w, h, pitch, bytes, pixels};
  return 0;
}

void sim_frame_free(struct sim_frame* frame) {
  free(frame->pixels);
  frame->pixels = NULL;
}

// A host path outside the phone root, as a user names an output file.
static bool outside_root(const char* path) {
  const char* root = phone_root();
  size_t n = strlen(root);
  return path[0] == '/' &&
         !(n > 0 && strncmp(path, root, n) == 0 && path[n] == '/');
}

// The PNG file: one under the root is written beneath it (a link of the root
// never leads the picture out); one the user named elsewhere is theirs.
static FILE* open_png(const char* path) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  // host-write: a file the user named outside the root is the user's own.
  int fd = outside_root(path) ? open(path, flags | O_CLOEXEC, 0644)
                              : phone_open_regular(path, flags, 0644);
  FILE* f = fd < 0 ? NULL : fdopen(fd, "wb");
  if (f == NULL && fd >= 0) close(fd);
  return f;
}

static void remove_png(const char* path) {
  if (outside_root(path))
    unlink(path);  // host-write: the user's own output file, half written
  else
    phone_unlink(path);
}

int sim_png_write(const char* path, const uint8_t* pixels, int width,
                  int height, int pitch, int pixel_bytes) {
  if (pixels == NULL || width <= 0 || height <= 0 || pixel_bytes < 3 ||
      pitch < width * pixel_bytes)
    return -1;
  FILE* f = open_png(path);
  if (f == NULL) return -1;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  uint8_t* row = (uint8_t*)malloc((size_t)width * 3);
  int rc = -1;
  if (png && info && row && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
      const uint8_t* src = pixels + (size_t)y * pitch;
      for (int x = 0; x < width; x++)
        memcpy(row + x * 3, src + x * pixel_bytes, 3);
      png_write_row(png, row);
    }
    png_write_end(png, NULL);
    rc = 0;
  }
  png_destroy_write_struct(png ? &png : NULL, info ? &info : NULL);
  free(row);
  if (fclose(f) != 0) rc = -1;
  if (rc != 0) remove_png(path);
  return rc;
}

int sim_screenshot(const char* png_path) {
  struct sim_frame frame;
  if (sim_display_frame(&frame) != 0) return -1;
  if (frame.pixel_bytes < 3) {  // a 16-bit frame has no R, G, B bytes to read
    sim_frame_free(&frame);
    return -1;
  }
  int rc = sim_png_write(png_path, frame.pixels, frame.width, frame.height,
                         frame.pitch, frame.pixel_bytes);
  sim_frame_free(&frame);
  return rc;
}
