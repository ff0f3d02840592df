// The simulated phone's camera library: eng_tst_camera_init starts a thread
// that delivers frames of a test pattern (four quadrants: red top left,
// green top right, blue bottom left, white bottom right) in the pixel size
// asked for (4 bytes R, G, B, A; 2 bytes RGB565) through the callback;
// eng_tst_camera_deinit stops and joins it; eng_test_camera_close records
// the call.
#include "fake_camera.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "camera_hal_abi.h"

namespace {

// The mutex guards the settings, journal and counters shared with the frame thread. The frame
// size, pixel size and callback are set before that thread is created and stay fixed while it
// runs, so it reads them without the lock.
struct fake_camera_state {
  pthread_mutex_t mutex;
  int init_result, width, height, frames, interval_ms;
  std::string journal;
  int delivered;       // since the library was loaded or reset
  int preview_frames;  // of the running preview
  bool running;
  // Says that a thread is there to be joined. It stays true after the thread has ended by reaching
  // its frame limit, until deinit.
  bool started;
  pthread_t thread;
  int frame_w, frame_h, pixel_bytes;
  camera_frame_cb cb;
};

fake_camera_state s_cam = {PTHREAD_MUTEX_INITIALIZER,
                           0,
                           0,
                           0,
                           -1,
                           33,
                           std::string(),
                           0,
                           0,
                           false,
                           false,
                           pthread_t(),
                           0,
                           0,
                           4,
                           nullptr};

// Takes the mutex itself, so a caller must not already hold it.
void note(const std::string& line) {
  pthread_mutex_lock(&s_cam.mutex);
  s_cam.journal += line + "\n";
  pthread_mutex_unlock(&s_cam.mutex);
}

void put_pixel(unsigned char* at, int p, unsigned r, unsigned g, unsigned b) {
  if (p == 2) {
    // Keeps the top 5, 6 and 5 bits and stores the low byte first: pure red is 0xF800, written as
    // 00 F8, and pure green is 0x07E0, written as E0 07.
    unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    at[0] = (unsigned char)(v & 0xff);
    at[1] = (unsigned char)(v >> 8);
  } else {
    at[0] = (unsigned char)r;
    at[1] = (unsigned char)g;
    at[2] = (unsigned char)b;
    for (int i = 3; i < p; i++) at[i] = 0xff;
  }
}

std::vector<unsigned char> pattern(int w, int h, int p) {
  // A negative side counts as 0, which gives an empty frame, and the loops below then write
  // nothing.
  std::vector<unsigned char> f((size_t)(w > 0 ? w : 0) * (h > 0 ? h : 0) * p);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // An odd size gives the extra column or row to the right or bottom: at width 5, columns 0
      // and 1 are left and 2 to 4 are right.
      bool right = x >= w / 2, bottom = y >= h / 2;
      unsigned r = (!bottom && !right) || (bottom && right) ? 255 : 0;
      unsigned g = (!bottom && right) || (bottom && right) ? 255 : 0;
      unsigned b = bottom ? 255 : 0;
      put_pixel(&f[((size_t)y * w + x) * p], p, r, g, b);
    }
  return f;
}

// A negative limit means no limit, and a limit of 0 ends the thread before its first frame.
bool keep_running(void) {
  pthread_mutex_lock(&s_cam.mutex);
  bool run = s_cam.running &&
             (s_cam.frames < 0 || s_cam.preview_frames < s_cam.frames);
  pthread_mutex_unlock(&s_cam.mutex);
  return run;
}

void* frame_thread(void*) {
  // Drawn once and handed out for every frame; the buffer is released when the thread ends, so the
  // callback's pointer is not valid after that.
  std::vector<unsigned char> frame =
      pattern(s_cam.frame_w, s_cam.frame_h, s_cam.pixel_bytes);
  while (keep_running()) {
    // Called without the mutex, so the callback can use the test controls without a deadlock. The
    // frame is counted only after the callback returns.
    s_cam.cb(s_cam.frame_w, s_cam.frame_h, frame.data());
    pthread_mutex_lock(&s_cam.mutex);
    s_cam.delivered++;
    s_cam.preview_frames++;
    // Copied so that the sleep happens unlocked. A stop during the sleep is noticed only when it
    // ends.
    int pause = s_cam.interval_ms;
    pthread_mutex_unlock(&s_cam.mutex);
    if (pause > 0) {
      struct timespec ts = {pause / 1000, (long)(pause % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

int eng_tst_camera_init(int camera_id, int width, int height, int pixel_bytes,
                        camera_frame_cb cb) {
  // Noted before the checks, so refused calls appear in the journal too.
  note("init " + std::to_string(camera_id) + " " + std::to_string(width) + " " +
       std::to_string(height) + " " + std::to_string(pixel_bytes));
  if (s_cam.init_result != 0) return s_cam.init_result;
  if (s_cam.started) return -1;  // a preview runs already
  // Each side falls back on its own: a request for 480 x 640 with nothing set gives frames of 640
  // x 480.
  s_cam.frame_w = s_cam.width > 0 ? s_cam.width : height;
  s_cam.frame_h = s_cam.height > 0 ? s_cam.height : width;
  s_cam.pixel_bytes = pixel_bytes == 2 ? 2 : 4;
  s_cam.cb = cb;
  // The frame limit applies to each preview anew, while the delivered total carries on.
  s_cam.preview_frames = 0;
  // Must be set before the thread exists, or its first check could end it at once.
  s_cam.running = true;
  if (pthread_create(&s_cam.thread, nullptr, frame_thread, nullptr) != 0)
    return -1;
  s_cam.started = true;
  return 0;
}

#ifndef FAKE_CAMERA_WITHOUT_DEINIT
int eng_tst_camera_deinit(void) {
  note("deinit");
  pthread_mutex_lock(&s_cam.mutex);
  s_cam.running = false;
  // Released before the join, because the thread needs the mutex to see the flag and to finish its
  // current frame.
  pthread_mutex_unlock(&s_cam.mutex);
  if (s_cam.started) pthread_join(s_cam.thread, nullptr);
  s_cam.started = false;
  return 0;
}
#endif

int eng_test_camera_close(void) {
  note("close");
  return 0;
}

// The result and size matter at the next init, but a running preview picks up a new limit or pause
// with its next frame.
void fake_camera_setup(int init_result, int width, int height, int frames,
                       int interval_ms) {
  pthread_mutex_lock(&s_cam.mutex);
  s_cam.init_result = init_result;
  s_cam.width = width;
  s_cam.height = height;
  s_cam.frames = frames;
  s_cam.interval_ms = interval_ms;
  pthread_mutex_unlock(&s_cam.mutex);
}

int fake_camera_journal(char* out, int len) {
  pthread_mutex_lock(&s_cam.mutex);
  std::string j = s_cam.journal;
  pthread_mutex_unlock(&s_cam.mutex);
  // A null out or a len of 0 only asks for the length, which leaves out the terminator: a journal
  // of one "deinit" line returns 7.
  if (out != nullptr && len > 0) snprintf(out, (size_t)len, "%s", j.c_str());
  return (int)j.size();
}

int fake_camera_frames(void) {
  pthread_mutex_lock(&s_cam.mutex);
  int n = s_cam.delivered;
  pthread_mutex_unlock(&s_cam.mutex);
  return n;
}

// Does not stop a running preview: its thread goes on, now without a limit, and counts again from
// 0.
void fake_camera_reset(void) {
  pthread_mutex_lock(&s_cam.mutex);
  s_cam.init_result = 0;
  s_cam.width = s_cam.height = 0;
  s_cam.frames = -1;
  s_cam.interval_ms = 33;
  s_cam.journal.clear();
  s_cam.delivered = 0;
  s_cam.preview_frames = 0;
  pthread_mutex_unlock(&s_cam.mutex);
}

}  // extern "C"
