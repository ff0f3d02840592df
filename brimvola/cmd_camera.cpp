// Commands 5 and 6: the cameras, through the test hooks of the camera
// library.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cutils/properties.h>

#include <initializer_list>

#include "camera_lib.h"
#include "handlers.h"
#include "key_input.h"
#include "platform/phone_root.h"

#include "brim_log.h"

namespace {

// Drives the cameras through three hooks looked up in the board's camera library. testmipiCamParal
// lends camera_command a frame buffer for one request and frees it afterwards. Init loads the
// library, which fills cam_hooks, and starts the sensor held in s_cam; read and deinit use the
// hooks of the last load, so init has to come first. A sensor is chosen before init. The judged
// step loads the library itself and reports its result in the reply byte.
enum { CAM_INIT = 1, CAM_READ = 2, CAM_DEINIT = 3, CAM_SENSOR = 4 };
enum {
  CAM_JUDGED = 32,
  JUDGED_CLOSE = 3,
  JUDGED_CAMERA1 = 1,
  JUDGED_CAMERA0 = 0
};

const char kVendorHw[] = "/vendor/lib/hw";
const char kSystemHw[] = "/system/lib/hw";
const char* const kBoardProperties[] = {"ro.hardware", "ro.product.board",
                                        "ro.board.platform", "ro.arch"};

struct camera_state {
  int sensor_id;  // for the life of the process; set by sub-command 4
};

camera_state s_cam = {0};

// Goes through phone_path just as dlopen does in loadlibrary_camera_so, so the file tested is the
// file opened.
bool readable(const char* path) {
  return access(phone_path(path), R_OK) == 0;
}

// Copies the first CAM_REPLY_SIZE bytes of the frame, zeros past its end.
void copy_frame(const unsigned char* frame, int image_size,
                unsigned char* rsp) {
  // The size comes from the hook and is clamped at both ends: -5 copies nothing, 100 copies 100
  // bytes and adds 668 zeros, 5000 copies 768.
  int n = image_size < 0 ? 0 : image_size;
  if (n > CAM_REPLY_SIZE) n = CAM_REPLY_SIZE;
  memcpy(rsp, frame, (size_t)n);
  memset(rsp + n, 0, (size_t)(CAM_REPLY_SIZE - n));
}

int read_frame(unsigned char* frame, unsigned char* rsp, int rsp_size) {
  // copy_frame fills all CAM_REPLY_SIZE bytes however short the image is, so a smaller reply
  // buffer is refused before the hook runs.
  if (cam_hooks.read_cam_buf == nullptr || rsp_size < CAM_REPLY_SIZE) return -1;
  // The hook may point `buf` at its own frame; ours is freed by the caller.
  unsigned char* buf = frame;
  // Starting at 0 means a hook that sets no size yields a reply of zeros instead of stray bytes.
  int image_size = 0;
  if (cam_hooks.read_cam_buf(&buf, CAM_FRAME_SIZE, &image_size) < 0 ||
      buf == nullptr)
    return -1;
  BLOGD_AS("testmipiCamParal", "testmipiCamParal  rec_image_size = %d",
           image_size);
  copy_frame(buf, image_size, rsp);
  return CAM_REPLY_SIZE;
}

// The judged camera step: the reply byte is 0 when it ran, 1 when the
// library or its hook is missing or failed.
int judged_step(unsigned char sub, unsigned char* rsp) {
  BLOGD_AS("skd_testCamParal", "testCamParal  data[0] = %d, sensor_id=%d",
           CAM_JUDGED, s_cam.sensor_id);
  int ok = loadlibrary_camera_so() == 0;
  if (sub == JUDGED_CLOSE) {
    // The hook is called only after a load that returned 0, which guarantees that its pointer is
    // set.
    ok = ok && cam_hooks.deinit() >= 0;
    BLOGD_AS("skd_testCamParal", "testCamParal close.........");
    // Input is closed even when the load or the hook failed.
    inputClose();
  } else if (sub == JUDGED_CAMERA1) {
    BLOGD_AS("skd_testCamParal", "testCamParal test camera 1");
  } else if (sub == JUDGED_CAMERA0) {
    BLOGD_AS("skd_testCamParal", "testCamParal test camera 0");
  }
  rsp[0] = ok ? 0 : 1;
  // The length is 1 on failure too; the daemon reads the outcome from the byte, not from the
  // return value.
  return 1;
}

int camera_command(const unsigned char* req, unsigned char* frame,
                   unsigned char* rsp, int rsp_size) {
  switch (req[0]) {
    case CAM_INIT:
      // A successful load guarantees all three hooks, so init can be called without a null check.
      if (loadlibrary_camera_so() != 0) return -1;
      return cam_hooks.init(s_cam.sensor_id, 0, 0) < 0 ? -1 : 0;
    case CAM_READ:
      return read_frame(frame, rsp, rsp_size);
    case CAM_DEINIT: {
      // Nothing is loaded here: without an earlier load there is no camera to stop, and the answer
      // is -1.
      if (cam_hooks.deinit == nullptr) return -1;
      int ret = cam_hooks.deinit();
      // The choice falls back to sensor 0 even if the hook failed, so sub-command 4 must be sent
      // again before another sensor is started.
      s_cam.sensor_id = 0;
      return ret < 0 ? -1 : 0;
    }
    case CAM_SENSOR:
      // Takes effect at the next init; a camera already running is not switched.
      s_cam.sensor_id = req[1];
      return 0;
    case CAM_JUDGED:
      return judged_step(req[1], rsp);
    default:
      return 0;
  }
}

}  // namespace

camera_hooks cam_hooks = {nullptr, nullptr, nullptr};

void camera_cmd_reset(void) {
  s_cam = camera_state{0};
  cam_hooks = camera_hooks{nullptr, nullptr, nullptr};
}

int find_cam_lib_path(char* path, int size) {
  // Both directories are tried for one property before the next is read. If ro.hardware is "abc",
  // camera.abc.so is looked for in the vendor and then the system directory, and only then does
  // ro.product.board count.
  for (const char* name : kBoardProperties) {
    char value[PROPERTY_VALUE_MAX];
    // property_get returns the value's length, so with no default an unset or empty property gives
    // 0 and is skipped.
    if (property_get(name, value, nullptr) <= 0) continue;
    for (const char* dir : {kVendorHw, kSystemHw}) {
      snprintf(path, (size_t)size, "%s/%s.%s.so", dir, "camera", value);
      if (readable(path)) return 0;
    }
  }
  snprintf(path, (size_t)size, "%s/%s.default.so", kVendorHw, "camera");
  if (readable(path)) return 0;
  // The last candidate is not tested: if it is absent too, the dlopen in loadlibrary_camera_so
  // fails and logs the path.
  snprintf(path, (size_t)size, "%s/%s.default.so", kSystemHw, "camera");
  return 0;
}

int loadlibrary_camera_so(void) {
  char path[CAM_LIB_PATH_SIZE];
  find_cam_lib_path(path, sizeof path);
  BLOGD("path =%s", path);
  // Cleared first, so a failed load leaves no hooks from an earlier one behind.
  cam_hooks = camera_hooks{nullptr, nullptr, nullptr};
  // Opened at every call and never closed: the hooks stay valid.
  void* lib = dlopen(phone_path(path), RTLD_NOW);
  if (lib == nullptr) {
    const char* err = dlerror();
    BLOGE("load:module=%s \n %s", path, err != nullptr ? err : "unknow");
    return -1;
  }
  // Hooks are stored as they are found. If a later one is missing, the earlier ones stay set, so
  // after -1 a caller has to check the pointer it wants to use.
  cam_hooks.read_cam_buf =
      (brimvola_read_cam_buf_fn)dlsym(lib, BRIMVOLA_READ_CAM_BUF);
  if (cam_hooks.read_cam_buf == nullptr) {
    BLOGE("atcamera_get_image_from_buf is null");
    return -1;
  }
  cam_hooks.init = (brimvola_camera_init_fn)dlsym(lib, BRIMVOLA_CAMERA_INIT);
  if (cam_hooks.init == nullptr) {
    BLOGE("eng_tst_camera_init is null");
    return -1;
  }
  BLOGD("eng_tst_camera_init.");
  cam_hooks.deinit =
      (brimvola_camera_deinit_fn)dlsym(lib, BRIMVOLA_CAMERA_DEINIT);
  if (cam_hooks.deinit == nullptr) {
    BLOGE("eng_tst_camera_init is null");
    return -1;
  }
  BLOGD("eng_tst_camera_deinit.");
  return 0;
}

int testmipiCamParal(unsigned char* req, int len, unsigned char* rsp,
                     int rsp_size) {
  (void)len;
  // At 600 KB the frame is kept off the stack. It lives for this one request, so read_frame copies
  // the reply out before the buffer is freed.
  unsigned char* frame = (unsigned char*)malloc(CAM_FRAME_SIZE);
  if (frame == nullptr) return -1;
  BLOGD(
      "testmipiCamParal  data[0] = %d, data[1] = %d,  rsp_size =%d, "
      "sensor_id=%d",
      req[0], req[1], rsp_size, s_cam.sensor_id);
  int count = camera_command(req, frame, rsp, rsp_size);
  free(frame);
  return count;
}
