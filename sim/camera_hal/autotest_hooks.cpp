// The camera library's auto-test hooks: init records the sensor id, a read
// fills a test pattern, each hook answers the result a test set. The frame
// a read may substitute is the library's own and is never to be freed.
#include "autotest_hooks.h"

#include <pthread.h>

#include "brimvola_camera_abi.h"

namespace {

const int kOwnFrameSize = 1024;

// The mutex guards all the other fields; each hook holds it while it uses them.
struct autotest_camera {
  pthread_mutex_t mutex;
  int init_result, read_result, deinit_result, image_size, own_frame;
  int sensor;
  unsigned char frame[kOwnFrameSize];
};

autotest_camera s_at = {PTHREAD_MUTEX_INITIALIZER, 0, 0, 0, -1, 0, -1, {}};

}  // namespace

extern "C" {

// Offset 0 gives 3 and offset 37 gives 262, cut to 6; in the library's own frame those bytes are
// 252 and 249.
unsigned char fake_autotest_camera_pattern(int i, int own_frame) {
  unsigned char v = (unsigned char)((i * 7) + 3);
  return own_frame ? (unsigned char)~v : v;
}

void fake_autotest_camera_setup(int init_result, int read_result,
                                int deinit_result, int image_size,
                                int own_frame) {
  pthread_mutex_lock(&s_at.mutex);
  s_at.init_result = init_result;
  s_at.read_result = read_result;
  s_at.deinit_result = deinit_result;
  s_at.image_size = image_size;
  s_at.own_frame = own_frame;
  // Forgets the earlier sensor, so a test can tell whether init ran after this setup.
  s_at.sensor = -1;
  pthread_mutex_unlock(&s_at.mutex);
}

int fake_autotest_camera_sensor(void) {
  pthread_mutex_lock(&s_at.mutex);
  int id = s_at.sensor;
  pthread_mutex_unlock(&s_at.mutex);
  return id;
}

int brimvola_camera_init(int sensor_id, int arg1, int arg2) {
  (void)arg1;
  (void)arg2;
  pthread_mutex_lock(&s_at.mutex);
  // Recorded even when the result to return is a failure.
  s_at.sensor = sensor_id;
  int result = s_at.init_result;
  pthread_mutex_unlock(&s_at.mutex);
  return result;
}

int brimvola_read_cam_buf(unsigned char** buf, int size, int* image_size) {
  pthread_mutex_lock(&s_at.mutex);
  int result = s_at.read_result;
  int reported = s_at.image_size < 0 ? size : s_at.image_size;
  // A negative result leaves the buffer, the caller's pointer and the image size untouched.
  if (result >= 0) {
    unsigned char* frame = *buf;
    int n = size;
    if (s_at.own_frame) {
      // The size asked for is ignored here: the whole static frame is filled and the caller's
      // pointer is replaced.
      frame = s_at.frame;
      n = kOwnFrameSize;
      *buf = frame;
    }
    for (int i = 0; i < n; i++)
      frame[i] = fake_autotest_camera_pattern(i, s_at.own_frame);
    // Never reports more bytes than were filled: a request for 4096 answered with the own frame
    // reports 1024.
    if (reported > n) reported = n;
    *image_size = reported;
  }
  pthread_mutex_unlock(&s_at.mutex);
  return result;
}

#ifndef FAKE_CAMERA_WITHOUT_DEINIT
// Left out of the build when FAKE_CAMERA_WITHOUT_DEINIT is defined, for a library that lacks this
// hook.
int brimvola_camera_deinit(void) {
  pthread_mutex_lock(&s_at.mutex);
  int result = s_at.deinit_result;
  pthread_mutex_unlock(&s_at.mutex);
  return result;
}
#endif

}  // extern "C"
