// Cases 7 (with 8), 6, 50 and 49, the camera tests: the board's camera
// library shows the camera's live preview through its engineering test
// hooks; each frame is turned (and for the front camera mirrored) to the
// screen's orientation and copied between the title and the buttons while
// the operator judges it. The back camera's flash blinks meanwhile.
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <cutils/properties.h>

#include "camera_hal_abi.h"
#include "camera_items.h"
#include "case_tables.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "item_wait.h"
#include "output_devices.h"
#include "platform/phone_root.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseFlash = 8;
const int kMessageRow = 3;

// One instance serves all four cameras. The main thread fills in the id and the hooks before init
// can start frames; after that the library's frame callback shares the gated fields with it.
struct camera_state {
  int camera_id;
  void* library;
  eng_tst_camera_init_fn init;
  eng_tst_camera_deinit_fn deinit;
  eng_test_camera_close_fn close;
  // The frame gate: frames are drawn only while `open`, into `buffer`
  // (`buffer_len` bytes); both change under `gate`.
  pthread_mutex_t gate;
  int open;
  unsigned char* buffer;
  size_t buffer_len;
  int buffer_pixel_bytes;  // the screen's, noted by the main thread
  unsigned long frames;
};

camera_state s_camera = {
    0, nullptr, nullptr, nullptr, nullptr, PTHREAD_MUTEX_INITIALIZER,
    0, nullptr, 0,       0,       0};

// Everything but the gate's mutex back to the start.
void camera_reset(void) {
  // The mutex itself is left alone because it is held here and stays valid for the whole program.
  pthread_mutex_lock(&s_camera.gate);
  s_camera.camera_id = 0;
  s_camera.library = nullptr;
  s_camera.init = nullptr;
  s_camera.deinit = nullptr;
  s_camera.close = nullptr;
  s_camera.open = 0;
  s_camera.buffer = nullptr;
  s_camera.buffer_len = 0;
  s_camera.buffer_pixel_bytes = 0;
  s_camera.frames = 0;
  pthread_mutex_unlock(&s_camera.gate);
}

// Because a frame holds the gate until it is presented, closing it waits for the frame in progress
// and turns away later ones.
void set_gate(int open) {
  pthread_mutex_lock(&s_camera.gate);
  s_camera.open = open;
  pthread_mutex_unlock(&s_camera.gate);
}

// A missing surface, or a pixel size other than 2, counts as 4 bytes.
int pixel_bytes(void) {
  GRSurface* s = gr_draw_get();
  return s != nullptr && s->pixel_bytes == 2 ? 2 : 4;  // RGB565 or 4 bytes
}

// The pixel size the frame functions work in: the one the main thread noted
// for a running preview (the frame thread reads it under the gate), else the
// screen's.
int frame_pixel_bytes(void) {
  // Zero means that no preview has noted a size since the last reset.
  return s_camera.buffer_pixel_bytes > 0 ? s_camera.buffer_pixel_bytes
                                         : pixel_bytes();
}

// The monotonic clock keeps a change of the wall clock out of the measured frame time.
double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

// Blocks the caller for the second in which the operator can read the text.
void show_message(const char* text) {
  ui_set_color(UI_COLOR_RED);
  ui_show_text(kMessageRow, 0, text);
  gr_flip();
  item_wait_ms(1000);
}

// A board name that is one plain file-name component.
bool plain_platform(const char* name) {
  // The name becomes part of a library path, so beyond this check only letters, digits, '_', '.'
  // and '-' are let through; a slash fails.
  if (!phone_is_plain_name(name)) return false;
  for (const char* c = name; *c != '\0'; c++) {
    bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
              (*c >= '0' && *c <= '9') || *c == '_' || *c == '.' || *c == '-';
    if (!ok) return false;
  }
  return true;
}

// The hooks point into the library's code, so they are cleared together with the handle. Calling
// this with nothing loaded is harmless, which lets camera_item call it both before and after a
// test.
void unload_library(void) {
  if (s_camera.library != nullptr) dlclose(s_camera.library);
  s_camera.library = nullptr;
  s_camera.init = nullptr;
  s_camera.deinit = nullptr;
  s_camera.close = nullptr;
}

// Hands an already turned frame to draw_frame. The pixels are borrowed from the rotation buffer
// and are used only during the present call.
struct oriented_frame {
  const unsigned char* pixels;
  int width;
  int height;
};

void draw_frame(GRSurface* surface, void* arg) {
  const oriented_frame* f = static_cast<const oriented_frame*>(arg);
  // The surface's row pitch is converted to pixels since it may exceed the visible width: 2944
  // bytes at 4 bytes per pixel give a pitch of 736, even on a screen 720 wide.
  int p = surface->pixel_bytes > 0 ? surface->pixel_bytes : 4;
  pic_copy(surface->data, surface->row_bytes / p, f->pixels, f->width,
           f->height);
}

// Runs one camera test from title to saved result. A library, hook or memory failure is saved as
// 2, like a preview that could not start, so every path ends with the library unloaded and a
// result stored.
int camera_item(int id, const char* title, int case_id) {
  // This must come before the reset, which overwrites the handle without closing it.
  unload_library();
  camera_reset();
  s_camera.camera_id = id;
  ui_fill_locked();
  ui_show_title(title);
  gr_flip();
  int ret = camera_test_init();
  if (ret == 0) {
    // One full screen of pixels, for example 720 x 1280 x 4 = 3686400 bytes. Turning a frame keeps
    // its pixel count, so the same limit holds for either orientation.
    size_t len =
        (size_t)gr_fb_width() * (size_t)gr_fb_height() * (size_t)pixel_bytes();
    unsigned char* buffer = static_cast<unsigned char*>(calloc(1, len));
    if (buffer == nullptr) {
      LOGE_FAIL("rotation buffer of %zu bytes", len);
      ret = 2;
    } else {
      // Pointer, length and pixel size change together under the gate, so a frame can't pair a new
      // buffer with an old length.
      pthread_mutex_lock(&s_camera.gate);
      s_camera.buffer = buffer;
      s_camera.buffer_len = len;
      s_camera.buffer_pixel_bytes = pixel_bytes();
      pthread_mutex_unlock(&s_camera.gate);
      ret = test_camera_start();
      // The preview stopped before test_camera_start returned.
      pthread_mutex_lock(&s_camera.gate);
      // The buffer is withdrawn under the gate before it is freed; a callback arriving now finds
      // it closed and null and returns.
      s_camera.open = 0;
      s_camera.buffer = nullptr;
      s_camera.buffer_len = 0;
      pthread_mutex_unlock(&s_camera.gate);
      free(buffer);
    }
  } else {
    ret = 2;
  }
  unload_library();
  save_result((uint8_t)case_id, (uint8_t)ret);
  // The back camera's answer also covers the flash that blinked during the preview, so case 8 gets
  // the same result where it is supported.
  if (id == 0 && test_case_support(kCaseFlash))
    save_result(kCaseFlash, (uint8_t)ret);
  return ret;
}

}  // namespace

// Loads the board's library and looks up its three hooks; 0 means that all of them are usable.
// When a hook is missing the library stays loaded, and camera_item unloads it.
int camera_test_init(void) {
  char platform[PROPERTY_VALUE_MAX];
  property_get("ro.board.platform", platform, "");
  char path[CAMERA_LIB_PATH_MAX];
  int n =
      snprintf(path, sizeof(path), "%scamera.%s.so", CAMERA_LIB_DIR, platform);
  char host[PATH_MAX];
  // The tests run in this order so that dlopen is reached only with a checked name, an untruncated
  // path and a successfully mapped host path. A snprintf result equal to the buffer size already
  // means truncation.
  if (!plain_platform(platform) || n < 0 || n >= (int)sizeof(path) ||
      phone_path_r(path, host, sizeof(host)) != 0 ||
      (s_camera.library = dlopen(host, RTLD_NOW)) == nullptr) {
    LOGE("%s: camera library \"%s\" not loaded: %s\n", __func__, platform,
         plain_platform(platform) ? dlerror() : "not a plain name");
    show_message("动态库加载失败");
    return CAMERA_LIB_MISSING;
  }
  s_camera.init = reinterpret_cast<eng_tst_camera_init_fn>(
      dlsym(s_camera.library, CAMERA_SYM_INIT));
  s_camera.deinit = reinterpret_cast<eng_tst_camera_deinit_fn>(
      dlsym(s_camera.library, CAMERA_SYM_DEINIT));
  s_camera.close = reinterpret_cast<eng_test_camera_close_fn>(
      dlsym(s_camera.library, CAMERA_SYM_CLOSE));
  // All three are required up front, since a preview that was started without a way to stop it
  // could not be ended.
  if (s_camera.init == nullptr || s_camera.deinit == nullptr ||
      s_camera.close == nullptr) {
    LOGE("%s: test hooks missing in %s\n", __func__, path);
    show_message("动态库中未找到测试接口");
    return CAMERA_HOOK_MISSING;
  }
  return 0;
}

// Runs previews until the operator passes or fails the camera. Needs the hooks from
// camera_test_init and a buffer already set in s_camera.
int test_camera_start(void) {
  int width = gr_fb_width();
  if (width > CAMERA_PREVIEW_MAX_W) width = CAMERA_PREVIEW_MAX_W;
  // The preview has to fit between the title and the buttons, so both heights come off the screen
  // before the library's maximum is applied.
  int height = gr_fb_height() - ui_geo.title_height - ui_geo.button_height;
  if (height > CAMERA_PREVIEW_MAX_H) height = CAMERA_PREVIEW_MAX_H;
  int p = pixel_bytes();
  for (;;) {
    // Opened before init, since a frame delivered while init is still running would otherwise be
    // dropped.
    set_gate(1);
    int ret =
        s_camera.init(s_camera.camera_id, width, height, p, camera_draw_cb);
    if (ret != 0) {
      // Closed before the one-second message, so that no frame can be drawn over it.
      set_gate(0);
      LOGE("%s: eng_tst_camera_init failed: %d\n", __func__, ret);
      show_message("预览失败");
      s_camera.close();
      return 2;
    }
    pthread_t flash;
    bool flashing = false;
    if (s_camera.camera_id == 0 && test_case_support(kCaseFlash)) {
      // Raised before the thread is created, so the worker can't find a stale 0 when it starts.
      flashthread_run.store(1);
      flashing = pthread_create(&flash, nullptr, flash_thread, nullptr) == 0;
      if (!flashing) LOGE("%s: flash worker not started\n", __func__);
    }
    int result = ui_handle_button("成功", "拍照", "失败");
    // No frame is drawn once the gate is closed, so none can arrive late.
    set_gate(0);
    // Called with the gate released: a callback still under way can take the mutex, see that it is
    // closed and return, rather than block the shutdown.
    s_camera.deinit();
    if (flashing) {
      flashthread_run.store(0);
      pthread_join(flash, nullptr);
      // Comes after the join, when the worker can no longer switch the flashes back on.
      close_flash_light(-1);
    }
    // The middle button restarts the preview: the camera has been through deinit but not close,
    // and the loop runs init again after a second. The flash worker is started afresh too.
    if (result == BUTTON_MIDDLE) {
      LOGD("%s: switch to capture\n", __func__);
      item_wait_ms(1000);
      continue;
    }
    s_camera.close();
    // An answer that is neither pass nor fail is counted as 2.
    return result == BUTTON_PASS || result == BUTTON_FAIL ? result : 2;
  }
}

// Called by the camera library for each frame. It holds the gate from the check to the present, so
// neither the buffer nor the open state can change while a frame is being turned and drawn.
void camera_draw_cb(int width, int height, unsigned char* data) {
  double start = now_ms();
  LOGD("%s: frame %d x %d\n", __func__, width, height);
  if (width < 1 || height < 1)
    LOGE("%s: frame size %d x %d\n", __func__, width, height);
  pthread_mutex_lock(&s_camera.gate);
  if (!s_camera.open || s_camera.buffer == nullptr || data == nullptr) {
    pthread_mutex_unlock(&s_camera.gate);
    return;
  }
  // The screen's surface changes at every flip: the frame thread never
  // reads it for its format.
  int p = frame_pixel_bytes();
  // Computed in 64 bits because the sizes come from the library: 40000 x 40000 x 4 is 6400000000,
  // too much for an int. A negative side counts as 0, and the loops further on then copy nothing.
  int64_t need =
      (int64_t)(width > 0 ? width : 0) * (height > 0 ? height : 0) * p;
  if (need > (int64_t)s_camera.buffer_len) {
    LOGE("%s: frame %d x %d larger than the screen, dropped\n", __func__, width,
         height);
    pthread_mutex_unlock(&s_camera.gate);
    return;
  }
  // Working copies, because pic_rotate swaps them for a quarter turn and the later steps need the
  // turned size.
  int w = width, h = height;
  switch (s_camera.camera_id) {
    // Camera 1 is turned by 90 and then mirrored, camera 3 only turned by 90, and cameras 0 and 2
    // are turned by 270. Mirroring has to use the swapped width and height.
    case 1:
      pic_rotate(s_camera.buffer, data, &w, &h, 90);
      pic_mirror(s_camera.buffer, w, h);
      break;
    case 3:
      pic_rotate(s_camera.buffer, data, &w, &h, 90);
      break;
    default:
      pic_rotate(s_camera.buffer, data, &w, &h, 270);
      break;
  }
  oriented_frame f = {s_camera.buffer, w, h};
  // The main thread may be drawing its buttons as the wait begins.
  ui_draw_lock();
  gr_present_frame(draw_frame, &f);
  ui_draw_unlock();
  s_camera.frames++;
  // Copied while the gate is held so that the log line, written after the unlock, names this
  // frame.
  unsigned long frames = s_camera.frames;
  pthread_mutex_unlock(&s_camera.gate);
  LOGD("%s: frame %lu camera_draw_cb use %3.1f ms\n", __func__, frames,
       now_ms() - start);
}

namespace {

// One pixel of T-sized bytes moved; fixed-size copies compile to plain
// loads and stores without asking for alignment.
template <typename T>
inline void move_px(unsigned char* dst, size_t d, const unsigned char* src,
                    size_t s) {
  memcpy(dst + d * sizeof(T), src + s * sizeof(T), sizeof(T));
}

// Writes a turned copy; the two buffers must not overlap, as source pixels would be overwritten
// before they are read. For 90 and 270 each output row is h pixels long.
template <typename T>
void rotate_px(unsigned char* dst, const unsigned char* src, int w, int h,
               int degree) {
  if (degree == 90) {
    // Output row i is source column w-1-i read downwards, a counter-clockwise turn. With w=3 and
    // h=2, the rows 0 1 2 / 3 4 5 become 2 5 / 1 4 / 0 3.
    for (int i = 0; i < w; i++)
      for (int j = 0; j < h; j++)
        move_px<T>(dst, (size_t)i * h + j, src, (size_t)j * w + (w - 1 - i));
  } else if (degree == 270) {
    // Source row i becomes output column h-1-i, a clockwise turn: the same 3 x 2 picture becomes 3
    // 0 / 4 1 / 5 2.
    for (int i = 0; i < h; i++)
      for (int j = 0; j < w; j++)
        move_px<T>(dst, (size_t)j * h + (h - 1 - i), src, (size_t)i * w + j);
  } else {
    // A half turn is the pixel sequence reversed: 0 1 2 3 4 5 becomes 5 4 3 2 1 0.
    for (int k = 0; k < w * h; k++)
      move_px<T>(dst, (size_t)k, src, (size_t)(w * h - 1 - k));
  }
}

template <typename T>
void mirror_px(unsigned char* data, int width, int height) {
  for (int y = 0; y < height; y++) {
    unsigned char* row = data + (size_t)y * width * sizeof(T);
    // Swaps in place from both ends up to the middle: with width 5, columns 0 and 4 and then 1 and
    // 3 change places, and column 2 stays. Going the full width would undo every swap.
    for (int x = 0; x < width / 2; x++) {
      T a, b;
      memcpy(&a, row + (size_t)x * sizeof(T), sizeof(T));
      memcpy(&b, row + (size_t)(width - 1 - x) * sizeof(T), sizeof(T));
      memcpy(row + (size_t)x * sizeof(T), &b, sizeof(T));
      memcpy(row + (size_t)(width - 1 - x) * sizeof(T), &a, sizeof(T));
    }
  }
}

}  // namespace

// Turns src into dst and, for 90 and 270, exchanges the caller's width and height. The caller
// guarantees that dst has room for the whole picture; nothing is checked here.
void pic_rotate(unsigned char* dst, const unsigned char* src, int* width,
                int* height, int degree) {
  if (dst == nullptr || src == nullptr || width == nullptr ||
      height == nullptr) {
    LOGE("pic rotate error, data is NULL\n");
    return;
  }
  int w = *width, h = *height, p = frame_pixel_bytes();
  if (degree == 90 || degree == 270 || degree == 180) {
    if (p == 2)
      rotate_px<uint16_t>(dst, src, w, h, degree);
    else
      rotate_px<uint32_t>(dst, src, w, h, degree);
  } else if (w > 0 && h > 0) {
    memcpy(dst, src, (size_t)w * h * p);
  }
  if (degree == 90 || degree == 270) {
    *width = h;
    *height = w;
  }
}

void pic_mirror(unsigned char* data, int width, int height) {
  if (data == nullptr) {
    LOGE("pic mirror error, data is NULL\n");
    return;
  }
  if (frame_pixel_bytes() == 2)
    mirror_px<uint16_t>(data, width, height);
  else
    mirror_px<uint32_t>(data, width, height);
}

// Clips the picture to the area between title and buttons. The target advances by row_pixels and
// the source by its own width, so clipped columns are skipped properly: with width 800 and a pitch
// of 720, 720 pixels are copied and the next source row starts at 800.
void pic_copy(unsigned char* dst, int row_pixels, const unsigned char* src,
              int width, int rows) {
  if (dst == nullptr || src == nullptr) {
    LOGE("pic copy error, data is NULL\n");
    return;
  }
  int p = pixel_bytes();
  int max_rows = gr_fb_height() - ui_geo.button_height - ui_geo.title_height;
  // Rows that would run over the buttons are cut off; a negative row count simply leaves the loop
  // empty.
  if (rows > max_rows) rows = max_rows;
  int copy = width < row_pixels ? width : row_pixels;
  if (copy <= 0) return;
  for (int y = 0; y < rows; y++)
    memcpy(dst + ((size_t)(ui_geo.title_height + y) * row_pixels) * p,
           src + (size_t)y * width * p, (size_t)copy * p);
}

// The four entry points differ only in camera id, title and case number. Id 0 alone runs the flash
// and also saves case 8.
int test_bcamera_start(void) {
  return camera_item(0, "- 后置摄像头", 7);
}
int test_fcamera_start(void) {
  return camera_item(1, "- 前置摄像头", 6);
}
int test_acamera_start(void) {
  return camera_item(2, "- 后置辅摄像头", 50);
}
int test_facamera_start(void) {
  return camera_item(3, "- 前置辅摄像头", 49);
}
